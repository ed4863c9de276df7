/*
 * Plays back a recorded run in the live game under an overlay of buttons and status text. start()
 * builds the overlay and hooks up input and the frame step; step() waits for the title to settle,
 * has play pressed, then queues the record's input shifted to the frame of that press. The queued
 * events are also kept in expected_, which the touch, key and pad handlers consult through
 * fromRecord(): a match is let through to the game, anything else belongs to the watcher. ended()
 * closes the playback and compares the scores, and the destructor puts the app's speed back.
 */
#include "game/scenes/Watching.h"

#include <cmath>

#include "engine/App.h"
#include "engine/Display.h"
#include "engine/EventLog.h"
#include "engine/Shapes.h"
#include "engine/Stage.h"
#include "game/Launch.h"
#include "game/services/AdService.h"

namespace level1 {

using namespace eng;

namespace {
const Color kGreen = Color::rgb255(120, 214, 160);
const Color kGold = Color::rgb255(255, 214, 90);
const Color kOrange = Color::rgb255(242, 120, 75);
const Color kBand = Color{0.07f, 0.05f, 0.12f, 0.78f};
const Color kKey = Color::rgb255(58, 48, 84);
constexpr int kSkipSpeed = 64;

// anchorX picks which part of the text sits at x: 0 its left edge, 0.5 its middle, 1 its right
// edge, so the score at W - 10 grows leftwards as it gains digits.
Ref<Text> label(const std::string& s, double x, double y, double size, Color c, double anchorX = 0.5) {
  auto t = Text::create(s, x, y, "ArcadeClassic", size);
  t->fill = c;
  t->anchorX = anchorX;
  return t;
}
}  // namespace

// play_ is kept as a reference, so the caller's WatchPlay must outlive this object. Nothing is
// shown or subscribed until start().
Watching::Watching(RunState& run, const WatchPlay& play, std::function<void()> leave)
    : run_(run), play_(play), leave_(std::move(leave)) {}

// The speed belongs to the app, not to this overlay, so it would otherwise outlast a watch left at
// x4 or during a skip. The offer goes with root_, its parent.
Watching::~Watching() {
  eng::app().setSpeed(1);
  frames_.cancel();
  input_.reset();
  if (root_) root_->removeSelf();
}

// Adds to root_, which must exist by then. The watcher's touch is claimed in every phase, so it
// does not reach the shade behind and raise the leave offer; only the release runs the action.
void Watching::button(const std::string& name, const std::string& text, double x, double y, double w,
                      std::function<void()> action) {
  auto b = Rect::create(x, y, w, 26);
  b->fill = kKey;
  b->name = name;
  b->myName = name;
  b->onTouch([this, action](TouchEvent& e) {
    if (fromRecord(e)) return false;  // the record's finger goes on to the game
    if (e.phase == TouchPhase::Ended) action();
    return true;
  });
  root_->insert(b);
  root_->insert(label(text, x, y + 1, 15, Color{1, 1, 1, 1}));
}

void Watching::start() {
  const double W = contentWidth(), H = contentHeight();
  root_ = Group::create("watching");
  // Everything the watcher touches outside the buttons offers to leave.
  auto shade = Rect::create(W / 2, H / 2, W, H);
  shade->fill = Color{0, 0, 0, 0};
  // The fill is fully transparent, yet the shade has to receive touches.
  shade->isHitTestable = true;
  shade->name = "watchShade";
  shade->onTouch([this](TouchEvent& e) {
    if (fromRecord(e)) return false;
    if (e.phase == TouchPhase::Began) {
      if (over_ || play_.attract) leave_();
      else offerLeave();
    }
    return true;
  });
  root_->insert(shade);
  // Below the field, clear of the bar and the score at the top: who, how far, then the buttons.
  const double infoY = H - 60;
  auto info = Rect::create(W / 2, infoY, W, 32);
  info->fill = kBand;
  root_->insert(info);
  root_->insert(label(play_.attract ? "Today's best" : "Watching", 10, infoY, 14, kGreen, 0));
  auto name = label(play_.name, W / 2, infoY, 18, Color{1, 1, 1, 1});
  name->name = "watchName";
  root_->insert(name);
  score_ = label("0", W - 10, infoY, 20, kGold, 1);
  score_->name = "watchScore";
  root_->insert(score_);
  status_ = label("", W / 2, infoY - 30, 14, kOrange);
  status_->name = "watchStatus";
  root_->insert(status_);
  // 44 high around H - 22, it reaches from H - 44 to the bottom edge; the info band, 32 high
  // around H - 60, ends at H - 44, so the two meet without overlapping.
  auto foot = Rect::create(W / 2, H - 22, W, 44);
  foot->fill = kBand;
  root_->insert(foot);
  const int speeds[] = {1, 2, 4};
  if (play_.attract) {
    root_->insert(label("Press any key to play", W / 2, H - 22, 16, kOrange));
  } else {
  // Centres at 40, 92 and 144 with a width of 46 leave gaps of 6 between the buttons.
  for (int i = 0; i < 3; ++i)
    button("speed" + std::to_string(speeds[i]), "x" + std::to_string(speeds[i]), 40 + i * 52, H - 22, 46,
           [this, s = speeds[i]] { setSpeed(s); });
  button("skip", "Skip", W - 110, H - 22, 60, [this] { skip(); });
  button("leave", "Leave", W - 42, H - 22, 60, [this] { leave_(); });
  }
  stage().insert(root_);
  // Comes after the buttons are in root_, since it also colours the chosen one.
  setSpeed(1);

  input_ = input().listen(
      {.key =
           [this](const KeyEvent& k) {
             // Tested before the release check below, so that the record's key releases reach the
             // game as well as its presses.
             if (fromRecord("key", k.name, k.down)) return false;
             if (!k.down) return true;
             if (play_.attract) {
               leave_();
             } else if (offer_ || over_) {
               // After the end any key leaves; while the offer is open only the confirming keys
               // do, escape closes it and other keys are swallowed.
               if (k.name == "return" || k.name == "space" || k.name == "keypad_enter" || over_) leave_();
               else if (k.name == "escape") closeOffer();
             } else {
               offerLeave();
             }
             return true;
           },
       .pad =
           [this](const PadEvent& p) {
             if (fromRecord("pad", p.button, true)) return false;
             if (play_.attract) {
               leave_();
             } else if (offer_ || over_) {
               if (p.button == "a" || over_) leave_();
               else if (p.button == "b") closeOffer();
             } else {
               offerLeave();
             }
             return true;
           }});
  frames_ = eng::frames.subscribe([this](const FrameEvent&) { step(); });
  events().emit("watch", {{"what", "start"}, {"name", play_.name}, {"boardScore", play_.boardScore}});
}

void Watching::step() {
  const long now = eng::clock().frame();
  if (shownAt_ < 0) shownAt_ = now;
  // With the first step at frame 100, the press is asked for at frame 159, the 60th step, and for
  // frame 160.
  if (pressAt_ < 0 && now - shownAt_ >= kMenuFrames - 1) {
    // Play pressed as the service's replay presses it; the record's input from the next frame.
    const std::optional<long> pressed = game::pressPlay(now + 1);
    // pressAt_ stays negative here, so the next step tries again.
    if (!pressed) {
      status_->setText("This run cannot be watched");
      return;
    }
    pressAt_ = *pressed;
    // The press is two touches, Began one frame before Ended. Their NAN coordinates make
    // fromRecord() accept them at any position.
    for (long f : {*pressed - 1, *pressed})
      expected_.push_back({f, ScriptLine::Touch, static_cast<int>(f == *pressed ? TouchPhase::Ended : TouchPhase::Began),
                           NAN, NAN, false, ""});
    for (ScriptLine l : parseScript(play_.input)) {
      // Record frames count from the press: with pressAt_ at 160, an input at frame 30 is queued
      // for frame 190.
      l.frame += pressAt_;
      lastInput_ = std::max(lastInput_, l.frame);
      expected_.push_back({l.frame, static_cast<int>(l.kind), static_cast<int>(l.phase), l.x, l.y, l.down, l.name});
      // Moved from last, after expected_ has copied the line's name and values.
      eng::app().queueInput(std::move(l));
    }
  }
  if (score_) score_->setText(std::to_string(run_.score));
  // The attract mode goes back to the title a little after the run's end.
  if (over_ && play_.attract && now - endedAt_ == 120) leave_();
}

// Frame, phase and position must all agree, so a watcher's touch elsewhere in the same frame is
// still told apart.
bool Watching::fromRecord(const TouchEvent& e) const {
  const long now = eng::clock().frame();
  for (const Expected& x : expected_)
    if (x.frame == now && x.kind == ScriptLine::Touch && x.phase == static_cast<int>(e.phase) &&
        (std::isnan(x.x) || (std::abs(x.x - e.x) < 1e-6 && std::abs(x.y - e.y) < 1e-6)))
      return true;
  return false;
}

// Any kind but "key" is looked up as a pad press, for which `down` is ignored.
bool Watching::fromRecord(const std::string& kind, const std::string& what, bool down) const {
  const long now = eng::clock().frame();
  const int k = kind == "key" ? ScriptLine::Key : ScriptLine::Pad;
  for (const Expected& x : expected_)
    if (x.frame == now && x.kind == k && x.name == what && (k == ScriptLine::Pad || x.down == down)) return true;
  return false;
}

// Needs the root_ that start() makes. Once the run is over, every request becomes x1. The skip
// speed matches no button, so all three then show the plain colour.
void Watching::setSpeed(int framesPerFrame) {
  if (over_) framesPerFrame = 1;
  speed_ = framesPerFrame;
  eng::app().setSpeed(framesPerFrame);
  for (int s : {1, 2, 4})
    for (auto& c : root_->children())
      if (c->name == "speed" + std::to_string(s))
        static_cast<Rect&>(*c).fill = s == framesPerFrame ? kOrange : kKey;
  events().emit("watch", {{"what", "speed"}, {"speed", framesPerFrame}});
}

void Watching::skip() {
  if (over_) return;
  status_->setText("Skipping to the end");
  setSpeed(kSkipSpeed);
}

// Does nothing when an offer is already up or the run is over. The run plays on beneath the card.
void Watching::offerLeave() {
  if (offer_ || over_) return;
  const double W = contentWidth(), H = contentHeight();
  offer_ = Group::create("watchOffer");
  auto card = Rect::create(W / 2, H / 2, W - 60, 110);
  card->fill = Color::rgb255(28, 22, 44);
  offer_->insert(card);
  offer_->insert(label("Leave this run?", W / 2, H / 2 - 28, 20, kOrange));
  auto add = [&](const char* name, const char* text, double x, std::function<void()> fn, Color c) {
    auto b = Rect::create(x, H / 2 + 16, 100, 32);
    b->fill = c;
    b->name = name;
    b->onTouch([this, fn](TouchEvent& e) {
      if (fromRecord(e)) return false;
      if (e.phase == TouchPhase::Ended) fn();
      return true;
    });
    offer_->insert(b);
    offer_->insert(label(text, x, H / 2 + 17, 18, Color{1, 1, 1, 1}));
  };
  add("watchLeave", "Leave", W / 2 - 58, [this] { leave_(); }, Color::rgb255(210, 77, 87));
  add("watchStay", "Watch", W / 2 + 58, [this] { closeOffer(); }, kKey);
  root_->insert(offer_);
  events().emit("watch", {{"what", "offerLeave"}});
}

// Harmless with no offer open; clearing offer_ lets offerLeave() open a new one.
void Watching::closeOffer() {
  if (offer_) offer_->removeSelf();
  offer_ = nullptr;
}

// Only the first call counts. From then on over_ turns skip() and offerLeave() into no-ops and
// makes a touch on the shade leave at once.
void Watching::ended(long score) {
  if (over_) return;
  closeOffer();
  setSpeed(1);
  over_ = true;
  // The recorded run's last ad is not the watcher's: it goes, and the overlay is on top.
  ads::service().hide();
  if (root_) root_->toFront();
  const bool matches = score == play_.boardScore;
  if (score_) score_->setText(std::to_string(score));
  status_->setText(matches ? "Watched to the end  -  tap to leave" : "recorded on another version");
  status_->y = contentHeight() / 2 + 10;  // over the score screen's middle, clear of its buttons
  status_->setSize(16);
  events().emit("watch", {{"what", "end"}, {"score", score}, {"boardScore", play_.boardScore}, {"matches", matches}});
}

}  // namespace level1
