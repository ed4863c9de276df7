/*
 * Draws the leaderboard as an overlay in two layers: root_ holds the shade, the card and the hint
 * for as long as the panel is open, and body_ holds the title and rows, which are replaced at each
 * change. show must come first, and the provider's answer then swaps "Loading" for the world or
 * the local scores. An answer that arrives after closing finds no root_ and is dropped.
 */
#include "game/services/OnlineLeaderboardPanel.h"

#include "engine/Display.h"
#include "engine/Shapes.h"
#include "engine/Stage.h"
#include "engine/Text.h"

namespace gameservices {

namespace {
constexpr double kCardHeight = 400;
const eng::Color kTitle = eng::Color::rgb255(242, 120, 75);
const eng::Color kScore = eng::Color::rgb255(210, 77, 87);
const eng::Color kYou = eng::Color::rgb255(255, 214, 90);

eng::Ref<eng::Text> text(const std::string& s, double x, double y, double size, eng::Color c, double anchorX = 0.5) {
  auto t = eng::Text::create(s, x, y, "ArcadeClassic", size);
  t->fill = c;
  t->anchorX = anchorX;
  return t;
}
}  // namespace

void OnlineLeaderboardPanel::show() {
  // Calling this while the panel is open keeps the existing layers and only puts the body back to
  // "Loading".
  if (!root_) {
    const double W = eng::contentWidth(), H = eng::contentHeight();
    root_ = eng::Group::create("leaderboard");
    auto shade = eng::Rect::create(W / 2, H / 2, W, H);
    shade->fill = eng::Color{0, 0, 0, 0.75f};
    shade->onTouch([this](eng::TouchEvent& e) {
      // Closes when the touch ends, not when it begins.
      if (e.phase == eng::TouchPhase::Ended) close();
      return true;
    });
    root_->insert(shade);
    auto card = eng::Rect::create(W / 2, H / 2, W - 40, kCardHeight);
    card->fill = eng::Color::rgb255(28, 22, 44);
    root_->insert(card);
    auto hint = text("Tap to close", W / 2, H / 2 + kCardHeight / 2 - 18, 14, eng::Color{1, 1, 1, 0.7f});
    root_->insert(hint);
    eng::stage().insert(root_);
  }
  frame("World best");
  body_->insert(text("Loading", eng::contentWidth() / 2, eng::contentHeight() / 2, 20, eng::Color{1, 1, 1, 1}));
}

void OnlineLeaderboardPanel::frame(const std::string& title) {
  // The old body goes first, or its texts would stay under the new ones. root_ must exist by now,
  // since the new body is inserted into it.
  if (body_) body_->removeSelf();
  body_ = eng::Group::create("leaderboardBody");
  body_->insert(text(title, eng::contentWidth() / 2, eng::contentHeight() / 2 - kCardHeight / 2 + 28, 28, kTitle));
  root_->insert(body_);
}

void OnlineLeaderboardPanel::row(int index, const std::string& left, const std::string& right, bool highlight) {
  // Rows are 26 apart and the card's top edge is 200 above the centre: row 0 lies 130 above the
  // centre and row 9 lies 104 below it, clear of the player's line at 148 below.
  const double W = eng::contentWidth(), y = eng::contentHeight() / 2 - kCardHeight / 2 + 70 + index * 26;
  // Anchor 0 makes the left text start at the margin, and anchor 1 makes the right text end at the
  // other one, whatever their lengths.
  body_->insert(text(left, 36, y, 18, highlight ? kYou : eng::Color{1, 1, 1, 1}, 0));
  body_->insert(text(right, W - 36, y, 20, highlight ? kYou : kScore, 1));
}

void OnlineLeaderboardPanel::showWorld(const nlohmann::json& entries, const nlohmann::json& me) {
  if (!root_) return;
  frame("World best");
  const double W = eng::contentWidth(), H = eng::contentHeight();
  int i = 0;
  for (auto& e : entries) {
    // i counts drawn rows only, so a skipped entry leaves no gap and the limit of ten applies to
    // what is shown.
    if (!e.is_object() || i >= 10) continue;
    row(i++, std::to_string(e.value("rank", 0L)) + "  " + e.value("name", std::string()), std::to_string(e.value("score", 0L)),
        e.value("you", false));
  }
  if (i == 0) body_->insert(text("No scores yet", W / 2, H / 2 - 40, 20, eng::Color{1, 1, 1, 1}));
  // Without a numeric rank, which includes a null me, the player is shown as not ranked.
  const bool ranked = me.is_object() && me.contains("rank") && me["rank"].is_number();
  const std::string you = ranked ? "You  #" + std::to_string(me["rank"].get<long>()) + "   best " +
                                       std::to_string(me.value("best", 0L))
                                 : "You  not ranked yet";
  body_->insert(text(you, W / 2, H / 2 + kCardHeight / 2 - 52, 18, kYou));
}

void OnlineLeaderboardPanel::showOffline(const nlohmann::json& scores) {
  if (!root_) return;
  frame("Best scores");
  const double W = eng::contentWidth(), H = eng::contentHeight();
  body_->insert(text("offline", W / 2, H / 2 - kCardHeight / 2 + 52, 14, eng::Color{1, 1, 1, 0.7f}));
  int i = 0;
  for (auto& e : scores) {
    if (!e.is_object() || i >= 10) continue;
    // Rows start at 1 here because the "offline" line sits 148 above the centre, close to where
    // row 0 would be; row 1 is at 104 above.
    row(i + 1, std::to_string(i + 1) + "  " + e.value("date", std::string()), std::to_string(e.value("score", 0L)), false);
    ++i;
  }
  if (i == 0) body_->insert(text("No scores yet", W / 2, H / 2, 20, eng::Color{1, 1, 1, 1}));
}

// Does nothing when the panel is already closed, so the destructor can call it after a tap has
// closed it. Resetting root_ is what makes shown false and lets show build the layers again.
void OnlineLeaderboardPanel::close() {
  if (root_) root_->removeSelf();
  root_.reset();
  body_.reset();
}

}  // namespace gameservices
