/*
 * Draws the leaderboard card over the stage and turns touches, keys and pad buttons into calls on
 * the callbacks in actions_. What lasts while the card is open (shade, card, hint, input listener)
 * hangs on root_ and is built once by show(); what changes hangs on body_, which frame() throws
 * away and rebuilds. So show() comes first: without root_, later answers are dropped. today_ holds
 * the chosen tab, and entries_ holds the world entries as drawn, so that a row number, touched or
 * focused, finds the run to watch.
 */
#include "game/services/OnlineLeaderboardPanel.h"

#include "engine/Display.h"
#include "engine/EventLog.h"
#include "engine/Shapes.h"
#include "engine/Stage.h"
#include "engine/Text.h"

namespace gameservices {

namespace {
constexpr double kCardHeight = 450;
// Ten world rows end at 110 + 9 * 26 = 344 below the card's top, clear of the notes at 388 and the
// foot line at 410.
constexpr double kRowTop = 110, kRowStep = 26;  // the first entry's line below the card's top
const eng::Color kTitle = eng::Color::rgb255(242, 120, 75);
const eng::Color kScore = eng::Color::rgb255(210, 77, 87);
const eng::Color kYou = eng::Color::rgb255(255, 214, 90);
const eng::Color kCard = eng::Color::rgb255(28, 22, 44);
const eng::Color kTabOff = eng::Color::rgb255(58, 48, 84);
const eng::Color kWatch = eng::Color::rgb255(120, 214, 160);

// x is the text's centre by default; row() passes 0 to start the text at x and 1 to end it there.
eng::Ref<eng::Text> text(const std::string& s, double x, double y, double size, eng::Color c, double anchorX = 0.5) {
  auto t = eng::Text::create(s, x, y, "ArcadeClassic", size);
  t->fill = c;
  t->anchorX = anchorX;
  return t;
}

double cardTop() { return eng::contentHeight() / 2 - kCardHeight / 2; }

// A touch target that takes the lift of a finger that went down on it.
template <class Fn>
void onLift(const eng::Ref<eng::DisplayObject>& o, Fn fn) {
  // Each phase is claimed by returning true, but only the lift runs fn.
  o->onTouch([fn](eng::TouchEvent& e) {
    if (e.phase == eng::TouchPhase::Ended) fn();
    return true;
  });
}
}  // namespace

// today_ is set before frame() runs because tabs() lights the tab that matches it. On a card
// already open only the body is replaced, back to "Loading".
void OnlineLeaderboardPanel::show(bool today) {
  today_ = today;
  if (!root_) {
    const double W = eng::contentWidth(), H = eng::contentHeight();
    root_ = eng::Group::create("leaderboard");
    auto shade = eng::Rect::create(W / 2, H / 2, W, H);
    shade->fill = eng::Color{0, 0, 0, 0.75f};
    shade->onTouch([this](eng::TouchEvent& e) {
      if (e.phase == eng::TouchPhase::Ended) close();
      return true;
    });
    root_->insert(shade);
    auto card = eng::Rect::create(W / 2, H / 2, W - 40, kCardHeight);
    card->fill = kCard;
    card->name = "leaderboardCard";
    card->onTouch([](eng::TouchEvent&) { return true; });  // a tap on the card keeps it open
    root_->insert(card);
    auto hint = text("Tap outside to close", W / 2, H / 2 + kCardHeight / 2 - 14, 12, eng::Color{1, 1, 1, 0.6f});
    root_->insert(hint);
    eng::stage().insert(root_);
    keys_ = eng::input().listen({.key =
                                     [this](const eng::KeyEvent& k) {
                                       if (!root_) return false;
                                       if (k.down) onKey(k.name);
                                       return true;  // nothing reaches the title beneath
                                     },
                                 .pad =
                                     [this](const eng::PadEvent& p) {
                                       if (!root_) return false;
                                       const std::string& b = p.button;
                                       // Pad buttons become key names so that onKey() holds the
                                       // only set of rules: "dpleft" loses its first two letters
                                       // and becomes "left", and a button with no mapping passes
                                       // under its own name.
                                       onKey(b == "a" ? "return" : b == "b" || b == "back" ? "escape" : b == "y" ? "n"
                                             : b.rfind("dp", 0) == 0 ? b.substr(2) : b);
                                       return true;
                                     }});
  }
  frame("World best");
  body_->insert(text("Loading", eng::contentWidth() / 2, eng::contentHeight() / 2, 20, eng::Color{1, 1, 1, 1}));
}

// Needs root_. The focus bar was a child of the old body and entries_ described its rows, so both
// are cleared with it; a kept index would point at rows no longer drawn.
void OnlineLeaderboardPanel::frame(const std::string& title) {
  if (body_) body_->removeSelf();
  body_ = eng::Group::create("leaderboardBody");
  focus_ = nullptr;
  focused_ = -1;
  entries_ = nlohmann::json::array();
  body_->insert(text(title, eng::contentWidth() / 2, cardTop() + 26, 28, kTitle));
  root_->insert(body_);
  tabs();
}

// "All time" and "Today", the chosen one lit; "Name" at the foot.
void OnlineLeaderboardPanel::tabs() {
  const double W = eng::contentWidth(), y = cardTop() + 62;
  struct Tab {
    const char* name;
    const char* label;
    double x;
    bool today;
  } const all[] = {{"tabAllTime", "All time", W / 2 - 62, false}, {"tabToday", "Today", W / 2 + 62, true}};
  for (const Tab& t : all) {
    auto r = eng::Rect::create(t.x, y, 116, 28);
    r->fill = t.today == today_ ? kTitle : kTabOff;
    r->name = t.name;
    r->myName = t.name;
    // today is copied into the closure, since t refers to a local array that is gone by the time
    // the tab is touched.
    onLift(r, [this, today = t.today] { choose(today); });
    body_->insert(r);
    body_->insert(text(t.label, t.x, y + 1, 16, eng::Color{1, 1, 1, 1}));
  }
  const double footY = eng::contentHeight() / 2 + kCardHeight / 2 - 40;
  auto name = eng::Rect::create(W - 62, footY, 70, 24);
  name->fill = kTabOff;
  name->name = "nameButton";
  name->myName = "nameButton";
  onLift(name, [this] {
    if (actions_.name) actions_.name();
  });
  body_->insert(name);
  body_->insert(text("Name", W - 62, footY + 1, 14, eng::Color{1, 1, 1, 1}));
}

// The "Loading" body goes up before switchTo is called, so an answer given from within that call
// is drawn over it and not wiped by it.
void OnlineLeaderboardPanel::choose(bool today) {
  if (today == today_ || !root_) return;
  today_ = today;
  eng::events().emit("leaderboard", {{"what", "tab"}, {"board", today ? "today" : "allTime"}});
  show(today);
  if (actions_.switchTo) actions_.switchTo(today);
}

// index counts lines from kRowTop. For a watchable row it must also be the entry's place in
// entries_, which is read at the lift, not when the row is drawn.
void OnlineLeaderboardPanel::row(int index, const std::string& left, const std::string& right, bool highlight,
                                 bool watchable) {
  const double W = eng::contentWidth(), y = cardTop() + kRowTop + index * kRowStep;
  if (watchable) {
    // The whole line is the button: a finger on it watches the run.
    auto hit = eng::Rect::create(W / 2, y, W - 48, kRowStep - 2);
    hit->fill = eng::Color{1, 1, 1, 0.04f};
    hit->name = "entry" + std::to_string(index + 1);
    onLift(hit, [this, index] {
      if (actions_.watch && index < static_cast<int>(entries_.size())) actions_.watch(entries_[index]);
    });
    body_->insert(hit);
    auto mark = eng::Polygon::create(30, y, {{0, -5}, {8, 0}, {0, 5}});
    mark->fill = kWatch;
    body_->insert(mark);
  }
  body_->insert(text(left, 42, y, 18, highlight ? kYou : eng::Color{1, 1, 1, 1}, 0));
  body_->insert(text(right, W - 36, y, 20, highlight ? kYou : kScore, 1));
}

void OnlineLeaderboardPanel::showWorld(const nlohmann::json& entries, const nlohmann::json& me, bool today,
                                       const std::string& day) {
  if (!root_) return;
  if (today != today_) return;  // an answer for the tab the player left
  frame(today ? "Today" : "World best");
  const double W = eng::contentWidth(), H = eng::contentHeight();
  if (today && !day.empty()) body_->insert(text("Daily  " + day, W / 2, cardTop() + 87, 13, eng::Color{1, 1, 1, 0.7f}));
  int i = 0;
  bool anyRun = false;
  for (auto& e : entries) {
    // A skipped item uses up no line: an object, a number and an object fill rows 0 and 1.
    if (!e.is_object() || i >= 10) continue;
    const bool watchable = e.contains("run") && e["run"].is_string();
    anyRun = anyRun || watchable;
    // Pushed in step with i, so entries_[n] is the entry drawn on row n.
    entries_.push_back(e);
    row(i++, std::to_string(e.value("rank", 0L)) + "  " + e.value("name", std::string()), std::to_string(e.value("score", 0L)),
        e.value("you", false), watchable);
  }
  if (i == 0) body_->insert(text(today ? "No daily scores yet" : "No scores yet", W / 2, H / 2 - 40, 20, eng::Color{1, 1, 1, 1}));
  // The rank may be null for a player without a standing, so its type is tested before it is read
  // as a number.
  const bool ranked = me.is_object() && me.contains("rank") && me["rank"].is_number();
  const std::string you = ranked ? "You  #" + std::to_string(me["rank"].get<long>()) + "   best " +
                                       std::to_string(me.value("best", 0L))
                                 : "You  not ranked yet";
  // Shifted left of centre because the Name button shares this line at the right.
  body_->insert(text(you, W / 2 - 30, H / 2 + kCardHeight / 2 - 40, 16, kYou));
  if (anyRun) body_->insert(text("Tap a run to watch it", W / 2, H / 2 + kCardHeight / 2 - 62, 12, kWatch));
}

void OnlineLeaderboardPanel::showOffline(const nlohmann::json& scores) {
  if (!root_) return;
  frame("Best scores");
  const double W = eng::contentWidth(), H = eng::contentHeight();
  body_->insert(text("offline", W / 2, cardTop() + 86, 14, eng::Color{1, 1, 1, 0.7f}));
  int i = 0;
  for (auto& e : scores) {
    if (!e.is_object() || i >= 10) continue;
    // Drawn one line lower than the world's rows, the first at 110 + 26 = 136, below the "offline"
    // note. The number is the place in the list, and entries_ stays empty, so these rows can't be
    // focused or watched.
    row(i + 1, std::to_string(i + 1) + "  " + e.value("date", std::string()), std::to_string(e.value("score", 0L)), false,
        false);
    ++i;
  }
  if (i == 0) body_->insert(text("No scores yet", W / 2, H / 2, 20, eng::Color{1, 1, 1, 1}));
}

// The note belongs to body_, so the next frame() removes it.
void OnlineLeaderboardPanel::say(const std::string& words) {
  if (!body_) return;
  auto t = text(words, eng::contentWidth() / 2, eng::contentHeight() / 2 + kCardHeight / 2 - 62, 13, kTitle);
  t->name = "panelNote";
  body_->insert(t);
  eng::events().emit("leaderboard", {{"what", "note"}, {"text", words}});
}

void OnlineLeaderboardPanel::focusRow(int index) {
  const int n = static_cast<int>(entries_.size());
  if (n == 0 || !body_) return;
  // Wraps at both ends: with 5 entries, 5 gives 0 and -1 gives 4. Adding n is needed because %
  // keeps the sign of a negative index.
  focused_ = (index % n + n) % n;
  // One bar serves the whole body: made at the first focus, then only moved.
  if (!focus_) {
    auto f = eng::Rect::create(eng::contentWidth() / 2, 0, eng::contentWidth() - 44, kRowStep);
    f->fill = eng::Color{1, 1, 1, 0.15f};
    f->name = "entryFocus";
    body_->insert(f);
    focus_ = f;
  }
  focus_->y = cardTop() + kRowTop + focused_ * kRowStep;
}

bool OnlineLeaderboardPanel::onKey(const std::string& k) {
  if (k == "escape") {
    close();
  } else if (k == "left" || k == "right") {
    choose(k == "right");
  } else if (k == "up" || k == "down") {
    // With nothing focused, down starts at the first row, and up passes -1, which focusRow() wraps
    // to the last.
    focusRow(focused_ < 0 ? (k == "down" ? 0 : -1) : focused_ + (k == "down" ? 1 : -1));
  } else if (k == "return" || k == "space" || k == "keypad_enter") {
    if (focused_ >= 0 && focused_ < static_cast<int>(entries_.size()) && entries_[focused_].contains("run") && actions_.watch)
      actions_.watch(entries_[focused_]);
  } else if (k == "n") {
    if (actions_.name) actions_.name();
  }
  return true;
}

// Can be called again when already closed. Dropping root_ is what makes show() build afresh and
// makes an answer still on its way do nothing.
void OnlineLeaderboardPanel::close() {
  if (root_) root_->removeSelf();
  root_.reset();
  body_.reset();
  focus_.reset();
  keys_.reset();
}

}  // namespace gameservices
