#pragma once
// The game scene: the one scene in which everything is shown and played, from the title
// menu through the run to the score screen. Every screen is built at create, each in its own
// layer, and shown by sliding or fading layers; replay goes through the reload scene, so an
// instance lives once: loaded -> created -> shown -> hidden -> destroyed.
//
// Level1 keeps the lifecycle, the layers and the wiring; the rest is in a few parts, each
// owning its objects and its state behind a small face, sharing only the RunState:
//   TitleMenu   the title, the best score, the six buttons with the press pattern, the
//               controls toggle, the arena behind the field
//   Shop        a shop screen (two of them: heroes and arenas): browse, buy with hits, Ok
//   PunchInput  the hero's views and body sensor, the swipe pad and tap zones, the fists and
//               the flash; every punch goes through punch(Dir, Via)
//   Waves       the enemy pool in the scene, the spawn chain and its ramps, the approach
//   Hits        what a fist or the shock wave does to an enemy: knock-back, jolt, dust, score
//   PowerMeter  the power bar, the power-up with its shock wave and shake, the emitters
//   EndOfRun    defeat, the continue offer and countdown, the interstitial cadence, the
//               score screen with replay and share
//   Pause       the pause of a run behind its overlay, the 3-2-1 on resuming, the sound
//   KeyControls the keyboard and the game controller, screen by screen
//   Demo        the attract mode: the bot's demo runs
// Parts talk through the RunState and plain calls wired here; none reaches into another's
// fields. The keys and the attract mode, which act on every screen, are handed the parts'
// faces together (Parts), not the scene. The hero's figures and the enemy pool are made once per launch and do not belong to
// the scene: an instance inserts their groups into its layers and leaves them alive.
#include <cstddef>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "engine/Scene.h"
#include "engine/Input.h"
#include "engine/Time.h"
#include "game/scenes/DailyPlay.h"
#include "game/scenes/Demo.h"
#include "game/scenes/EndOfRun.h"
#include "game/scenes/Hits.h"
#include "game/scenes/Keys.h"
#include "game/scenes/KeptMemory.h"
#include "game/scenes/Parts.h"
#include "game/scenes/Pause.h"
#include "game/scenes/PowerMeter.h"
#include "game/scenes/PunchInput.h"
#include "game/scenes/RunState.h"
#include "game/scenes/SceneKit.h"
#include "game/scenes/Shop.h"
#include "game/scenes/TitleMenu.h"
#include "game/scenes/Waves.h"
#include "game/scenes/Watching.h"

namespace startup {
struct Figures;
}

namespace level1 {

class Level1 : public eng::Scene, public KeptMemory<Level1> {
 public:
  // Scene load: the physics world (paused, no gravity), the seed, the sound bank, the
  // layers, the sheets and the parts.
  // The launch's long-lived figures and the rewarded video's hook, from start-up.
  explicit Level1(startup::Figures& figures);
  ~Level1() override;

  // The lifecycle.
  void create(eng::Group& view, const nlohmann::json& params) override;
  void show(eng::ScenePhase phase, const nlohmann::json& params) override;
  void hide(eng::ScenePhase phase) override;
  void destroy() override;
  void publishState(nlohmann::json& out) const override;

  // The instance that is live now (created and not yet destroyed), or nullptr. Outside
  // services reach the scene through it.
  static Level1* live();

  // Starts a run; the title menu calls it when play is pressed. Before start-up has made all
  // its figures (a page that shows its title first), the run starts once they are all there,
  // the title held still meanwhile.
  void startGame();
  // The title's Daily: the day's seed asked of the board; the daily is played in a fresh
  // instance, or, without the board, the player is told why and offered the normal run.
  void askDaily();
  // The note over the title while the daily is asked for, or why it cannot be played with
  // its offer of the normal run (null when neither shows).
  const eng::Ref<eng::Group>& dailyOffer() const;
  // A key's answer to that note: `play` starts the normal run it offers, otherwise the note
  // closes. False when no note shows.
  bool answerDailyNote(bool play);
  // The watching of a board's run this instance plays, or null.
  Watching* watching() { return watching_.get(); }
  // The daily this instance plays, or null.
  const DailyPlay* daily() const { return daily_ ? &*daily_ : nullptr; }

  // The parts and what they share.
  RunState& run() { return run_; }
  Layers& layers() { return *layers_; }
  TitleMenu& menu() { return *menu_; }
  Shop& heroShop() { return *heroShop_; }
  Shop& arenaShop() { return *arenaShop_; }
  PunchInput& punches() { return *punches_; }
  Waves& waves() { return *waves_; }
  Hits& hits() { return *hits_; }
  PowerMeter& meter() { return *meter_; }
  EndOfRun& endOfRun() { return *end_; }
  Pause& pause() { return *pause_; }
  Demo& demo() { return *demo_; }
  // The parts' faces together, as the keys, the attract mode and the tools' bots reach them.
  const Parts& parts() const { return *parts_; }

  // A run can be paused: started, not over, not a demo.
  bool pausable() const;
  // The pause overlay's "Title": the run ends where it stands (its hits and a new best are
  // saved as at its end) and the title comes back.
  void abandonRun();

 private:
  void buildShops();
  void drawArenaPreview(int arena);
  void showHint();
  void showNotice(const std::string& text);
  void dailyAnswer(const std::optional<DailyPlay>& daily, const std::string& why);
  void offerNormalRun(const std::string& why);
  void closeDailyNote();
  void figuresMade();

  startup::Figures& figures_;
  RunState run_;
  // The parts live in the scene object itself, whose memory is kept for the next instance
  // (KeptMemory): a replay's fresh scene allocates nothing for them.
  std::optional<Layers> layers_;
  std::optional<Sheets> sheets_;
  std::optional<TitleMenu> menu_;
  std::optional<Shop> heroShop_, arenaShop_;
  std::optional<PunchInput> punches_;
  std::optional<Waves> waves_;
  std::optional<PowerMeter> meter_;
  std::optional<Hits> hits_;
  std::optional<EndOfRun> end_;
  eng::Ref<eng::Image> shopHighlight_;  // the press highlight of both shops
  eng::Ref<eng::Image> arenaPreview_;   // the arena shop's picture of the arena browsed
  std::optional<Pause> pause_;
  std::optional<Parts> parts_;
  std::optional<KeyControls> keys_;
  std::optional<Demo> demo_;
  eng::Input::Handle listening_;
  eng::Clock::HookId suspendHook_ = 0, resumeHook_ = 0;
  eng::Ref<eng::Group> hint_;
  std::unique_ptr<TextRim> hintRim_;
  eng::Ref<eng::Text> notice_;
  std::optional<DailyPlay> daily_;  // the daily this instance plays
  std::optional<WatchPlay> watch_;  // the board's run this instance plays back
  std::unique_ptr<Watching> watching_;
  bool askingDaily_ = false;        // the board was asked for the day's seed
  eng::Ref<eng::Group> dailyNote_;  // "Loading the daily", or why the daily cannot be played
  eng::Ref<eng::Group> waitingToStart_;  // play was pressed before the enemies were all made
  eng::Subscription soundsToCome_;       // the sounds, when the page brings them after the title
};

// Define the game scene "level1" and the reload scene "levelLoad" with the scene manager.
void defineScenes();

}  // namespace level1
