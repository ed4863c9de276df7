#pragma once
// A shop screen: parked one screen above, slid down by the title menu; browse with
// wrap-around, buy the candidate with hits, Ok to take it and slide back up. One class serves
// the heroes and the arenas; a Config holds what differs between them.
#include <functional>
#include <memory>
#include <vector>
#include <string>

#include "game/scenes/RunState.h"
#include "game/scenes/KeptMemory.h"
#include "game/scenes/SceneKit.h"

namespace level1 {

class Shop {
 public:
  struct Config {
    std::string what;       // "hero" or "arena": the buy event's `what` and the dump names' prefix
    std::string number;     // the buttons' names: "nextBtn<number>", "next<number>Image", ...
    std::string readyName;  // "readyBtn" or "readyBtn2"
    int count = 1;          // the candidates are 1 to count
    long price = 0;         // hits
    eng::Ref<eng::Group> layer;
    int RunState::*candidate = nullptr;  // the one browsed to, in the run state
    eng::Point centre;                   // of the preview
    double browseY = 0, readyY = 0, priceY = 0;
    // What the screen shows above its background: built once, redrawn after each browse.
    std::function<void(Shop&)> buildPreview;
    std::function<void(int)> browse;
    // Labels between the browse buttons and the Ok button.
    std::function<void(Shop&)> buildLabels;
    std::function<bool(int)> owns;
    // The purchase (the candidate and the hits left) and the taking of an owned candidate.
    std::function<void(int, long)> buy;
    std::function<void(int)> take;
    // What the screen names a candidate by, and the choice saved before the shop opened
    // (where leaving without taking goes back to).
    std::function<const std::string&(int)> nameOf;  // in a buffer the next call writes over
    std::function<int()> saved;
    double nameY = 0;
    double noticeY = 0;  // where "Not enough hits" shows (0: under the price)
  };

  Shop(RunState& run, Layers& layers, const Sheets& sheets, Config config);
  void build();
  // Slides down over the menu.
  void open();
  // Where it rests: down over the menu, or parked above (neither while it slides).
  bool isOpen() const { return config_.layer && config_.layer->y == 0; }
  bool isClosed() const { return config_.layer && config_.layer->y == -layers_.H; }
  // The highlight shared by both shops (made once both are built).
  void setHighlight(eng::Ref<eng::Image> highlight) { highlight_ = std::move(highlight); }
  void insert(const eng::Ref<eng::DisplayObject>& o) { config_.layer->insert(o); }
  // For keys and pads: the browse button that way (+1 next, -1 back) and Ok/Buy.
  eng::Ref<eng::DisplayObject> browseButton(int step) const { return step > 0 ? nextBtn : backBtn; }
  eng::Ref<eng::DisplayObject> readyButton() const { return readyBtn; }
  // Esc or a pad's B: back to the title without taking, the saved choice shown again.
  void leave();

  eng::Ref<eng::Image> background, nextBtn, backBtn, nextImage, backImage, readyBtn;
  eng::Ref<eng::Text> hitsText, okText, buyText, priceText;

 private:
  bool onButton(eng::TouchEvent& e);
  void showOwnership();
  void purchase(int candidate);
  void close();
  void buildFaces();
  void showName();
  void tooDear();
  void celebrate();
  void stepFaces();

  RunState& run_;
  Layers& layers_;
  const Sheets& sheets_;
  Config config_;
  eng::Ref<eng::Image> highlight_;
  Press press_;

  // Decorations: the candidate's name, "Owned", the shortfall notice, the purchase's confetti.
  eng::Ref<eng::Text> nameText_, ownedText_, noticeText_, unlockedText_;
  std::unique_ptr<TextRim> nameRim_, noticeRim_, unlockedRim_;
  struct Flake {
    eng::Ref<eng::Rect> rect;
    double vx = 0, vy = 0, spin = 0;
  };
  KeptRoom<std::vector<Flake>, Shop, 4> flakes_;  // the room kept for the next instance
  int noticeAge_ = -1, partyAge_ = -1;
  eng::Subscription facesTick_;
};

}  // namespace level1
