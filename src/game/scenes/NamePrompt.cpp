/*
 * Puts up a card that edits one string, name_, and hands it over through the callbacks in
 * actions_. Keyboard, pad and finger input is turned into key names for type(), which edits the
 * string, or goes to moveFocus(), submit() or close(). submit() asks actions_.problem first, then
 * sets sending_, which stops typing until answer() clears it. root_ tells whether the prompt is
 * up: build() makes the objects, close() drops them with the input listener, and the next open()
 * builds them again.
 */
#include "game/scenes/NamePrompt.h"

#include <algorithm>
#include <cctype>

#include "engine/Display.h"
#include "engine/EventLog.h"
#include "engine/Shapes.h"
#include "engine/Stage.h"
#include "engine/Text.h"

namespace level1 {

namespace {
// Keys are 27 wide at a step of 28.5, which leaves 1.5 between neighbours; their height is
// kRowStep - 4 = 27, so the keys of the ten-key rows are square.
constexpr double kCardH = 340, kKeyW = 27, kKeyStep = 28.5, kRowStep = 31;
const eng::Color kTitle = eng::Color::rgb255(242, 120, 75);
const eng::Color kCard = eng::Color::rgb255(28, 22, 44);
const eng::Color kKey = eng::Color::rgb255(58, 48, 84);
const eng::Color kBad = eng::Color::rgb255(255, 120, 120);
const eng::Color kGood = eng::Color::rgb255(120, 214, 160);
// Counted in characters, not bytes. The limit is applied in type(); a name given to open() is
// taken at whatever length it has.
constexpr size_t kMaxChars = 16;

eng::Ref<eng::Text> text(const std::string& s, double x, double y, double size, eng::Color c) {
  auto t = eng::Text::create(s, x, y, "ArcadeClassic", size);
  t->fill = c;
  return t;
}
double top() { return eng::contentHeight() / 2 - kCardH / 2; }
// The centre of key (row, col) of the prompt's keyboard.
double keyX(size_t row, size_t col, size_t cols) {
  const double W = eng::contentWidth();
  // Ten keys centred on the screen: column 0 lies 4.5 * 28.5 = 128.25 left of the middle and
  // column 9 as far to the right. The 4 here and in keyWidth() is the number of ten-key rows in
  // keys(), so the three must change together.
  if (row < 4) return W / 2 + (static_cast<double>(col) - 4.5) * kKeyStep;
  // The last row shares a width of 280 among its keys: with three of them each gets 93.3, and the
  // centres lie at -93.3, 0 and +93.3 from the middle.
  const double wide = 280.0 / static_cast<double>(cols);
  return W / 2 - 140 + wide * (static_cast<double>(col) + 0.5);
}
double keyY(size_t row) { return top() + 132 + static_cast<double>(row) * kRowStep; }
double keyWidth(size_t row, size_t cols) { return row < 4 ? kKeyW : 280.0 / static_cast<double>(cols) - 2; }
}  // namespace

size_t utf8Length(const std::string& s) {
  size_t n = 0;
  // Continuation bytes of UTF-8 have the form 10xxxxxx and are skipped, so a two-byte letter such
  // as é adds 1, not 2.
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

std::string dropLastChar(const std::string& s) {
  // Without this return, size() - 1 would wrap round to a huge index on an empty text.
  if (s.empty()) return s;
  // Steps back from the last byte over continuation bytes to the one that starts the character.
  // For "aé", three bytes, it goes from 2 to 1 and keeps "a", so no half character is left behind.
  size_t at = s.size() - 1;
  while (at > 0 && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) --at;
  return s.substr(0, at);
}

const std::vector<std::vector<std::string>>& NamePrompt::keys() {
  static const std::vector<std::vector<std::string>> k = {
      {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"}, {"K", "L", "M", "N", "O", "P", "Q", "R", "S", "T"},
      {"U", "V", "W", "X", "Y", "Z", "0", "1", "2", "3"}, {"4", "5", "6", "7", "8", "9", "_", "-", ".", "<"},
      {"^", "Space", "OK"}};
  return k;
}

// Opening a prompt that is already up keeps its objects and only starts over with the new name.
// build() has to come before refresh() and say(), which do nothing without their text objects. An
// empty name starts with a capital, a present one goes on in small letters.
void NamePrompt::open(const std::string& name) {
  name_ = name;
  capitals_ = name_.empty();
  sending_ = false;
  row_ = col_ = 0;
  if (!root_) build();
  refresh();
  say("Letters  digits  space  _ - .", false);
  eng::events().emit("namePrompt", {{"what", "open"}});
}

void NamePrompt::build() {
  const double W = eng::contentWidth(), H = eng::contentHeight();
  root_ = eng::Group::create("namePrompt");
  auto shade = eng::Rect::create(W / 2, H / 2, W, H);
  shade->fill = eng::Color{0, 0, 0, 0.8f};
  // The shade covers the whole screen, so a tap released outside the card closes the prompt.
  shade->onTouch([this](eng::TouchEvent& e) {
    if (e.phase == eng::TouchPhase::Ended) close();
    return true;
  });
  root_->insert(shade);
  auto card = eng::Rect::create(W / 2, H / 2, W - 24, kCardH);
  card->fill = kCard;
  // The card takes the taps that miss a key; otherwise they would go on to the shade and close the
  // prompt.
  card->onTouch([](eng::TouchEvent&) { return true; });
  root_->insert(card);
  root_->insert(text("Your name on the board", W / 2, top() + 24, 20, kTitle));
  auto box = eng::Rect::create(W / 2, top() + 62, W - 60, 32);
  box->fill = eng::Color{0, 0, 0, 0.5f};
  root_->insert(box);
  field_ = text("", W / 2, top() + 63, 22, eng::Color{1, 1, 1, 1});
  field_->name = "nameField";
  root_->insert(field_);
  note_ = text("", W / 2, top() + 96, 13, eng::Color{1, 1, 1, 0.7f});
  note_->name = "nameNote";
  root_->insert(note_);
  keysGroup_ = eng::Group::create("nameKeys");
  const auto& rows = keys();
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size(); ++c) {
      const std::string& k = rows[r][c];
      auto key = eng::Rect::create(keyX(r, c, rows[r].size()), keyY(r), keyWidth(r, rows[r].size()), kRowStep - 4);
      key->fill = k == "OK" ? eng::Color::rgb255(210, 77, 87) : kKey;
      key->name = "key." + k;
      key->myName = k;
      key->onTouch([this, k, r, c](eng::TouchEvent& e) {
        if (e.phase == eng::TouchPhase::Ended) {
          // The focus follows the finger, so the arrows or the D-pad go on from the key last
          // tapped.
          row_ = static_cast<int>(r);
          col_ = static_cast<int>(c);
          type(k);
        }
        return true;
      });
      keysGroup_->insert(key);
      keysGroup_->insert(text(k == "<" ? "Del" : k == "^" ? "Aa" : k, key->x, key->y + 1, k.size() > 1 || k == "<" ? 15 : 17,
                              eng::Color{1, 1, 1, 1}));
    }
  auto f = eng::Rect::create(0, 0, kKeyW + 4, kRowStep);
  f->fill = eng::Color{1, 1, 1, 0.25f};
  f->alpha = 0;  // shown once the pad or the arrows move over the keys
  f->name = "keyFocus";
  focus_ = f;
  keysGroup_->insert(f);
  root_->insert(keysGroup_);
  root_->insert(text("Esc  or  a tap outside to leave", W / 2, top() + kCardH - 16, 12, eng::Color{1, 1, 1, 0.6f}));
  eng::stage().insert(root_);
  // Releases are answered with true but type nothing; only presses reach onKey().
  input_ = eng::input().listen({.key = [this](const eng::KeyEvent& k) { return !root_ || !k.down || onKey(k.name); },
                                .pad = [this](const eng::PadEvent& p) { return !root_ || onPad(p.button); }});
}

// The check on root_ makes a second call harmless, so the closed callback runs once for each
// opening, also when the destructor is what closes the prompt. The callback comes last, when
// shown() is already false.
void NamePrompt::close() {
  if (!root_) return;
  root_->removeSelf();
  root_.reset();
  keysGroup_.reset();
  field_.reset();
  note_.reset();
  focus_.reset();
  input_.reset();
  eng::events().emit("namePrompt", {{"what", "closed"}});
  if (actions_.closed) actions_.closed();
}

void NamePrompt::refresh() {
  // The underscore is a cursor for the eye and is not part of name_.
  if (field_) field_->setText(name_ + "_");
}

void NamePrompt::say(const std::string& words, bool bad) {
  if (!note_) return;
  note_->setText(words);
  note_->fill = bad ? kBad : eng::Color{1, 1, 1, 0.7f};
}

// The order of the tests matters: deleting and switching capitals come before the length check, so
// a full name can still be corrected. While a name is being sent typing is ignored, and name_
// stays what was sent.
void NamePrompt::type(const std::string& key) {
  if (sending_) return;
  if (key == "OK") return submit();
  if (key == "<") {
    name_ = dropLastChar(name_);
  } else if (key == "^") {
    capitals_ = !capitals_;
  } else if (utf8Length(name_) >= kMaxChars) {
    say("16  characters  at  most", true);
    return;
  } else if (key == "Space") {
    name_ += ' ';
  } else if (key.size() == 2 && key[1] == '\x01') {
    name_ += key[0];  // a letter of the keyboard, as it came
  } else if (key.size() == 1 && std::isupper(static_cast<unsigned char>(key[0]))) {
    // A letter of the prompt's keys: a capital first, then small ones (Aa switches).
    name_ += capitals_ ? key : std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(key[0]))));
    // One capital only: with capitals on, the prompt's A then B give "Ab".
    capitals_ = false;
  } else {
    name_ += key;  // typed as it is: a letter of the keyboard, a digit, _ - .
  }
  refresh();
  say("", false);
}

void NamePrompt::submit() {
  // An empty answer means the name is fine, and so does having no problem callback. Otherwise the
  // reason is shown after "The name", so it has to read on from there.
  const std::string why = actions_.problem ? actions_.problem(name_) : std::string();
  if (!why.empty()) {
    say("The name " + why, true);
    eng::events().emit("namePrompt", {{"what", "invalid"}, {"name", name_}, {"why", why}});
    return;
  }
  // Set before the send callback runs, because answer() drops whatever arrives while sending_ is
  // false, even a reply given at once.
  sending_ = true;
  say("Sending", false);
  eng::events().emit("namePrompt", {{"what", "send"}, {"name", name_}});
  if (actions_.send) actions_.send(name_);
}

// An answer that arrives after the prompt was closed is dropped. On a failure the prompt stays up
// with typing open again, and an answer not known here reads as the board being out of reach.
void NamePrompt::answer(const std::string& what) {
  if (!root_ || !sending_) return;
  sending_ = false;
  if (what == "named") {
    say("Saved", false);
    note_->fill = kGood;
    eng::events().emit("namePrompt", {{"what", "named"}, {"name", name_}});
    close();
    return;
  }
  say(what == "nameTaken"     ? "Someone has that name"
      : what == "nameRefused" ? "The board does not take that name"
                              : "The board cannot be reached  try later",
      true);
  eng::events().emit("namePrompt", {{"what", what}, {"name", name_}});
}

void NamePrompt::moveFocus(int dx, int dy) {
  const auto& rows = keys();
  const int nRows = static_cast<int>(rows.size());
  // The old row's length must be read before row_ changes, since the column is scaled from it.
  const int before = static_cast<int>(rows[static_cast<size_t>(row_)].size());
  row_ = (row_ + dy + nRows) % nRows;
  const int cols = static_cast<int>(rows[static_cast<size_t>(row_)].size());
  // From column 7 of ten down to the row of three: 7 * 3 / 10 = 2, the OK key; back up from there,
  // 2 * 10 / 3 = 6.
  if (cols != before) col_ = std::min(col_ * cols / before, cols - 1);  // the key below, in a row of wider keys
  // Adding cols before the remainder keeps a step left from column 0 from going negative: it lands
  // on the last key. Rows wrap the same way.
  col_ = (col_ + dx + cols) % cols;
  if (focus_) {
    focus_->alpha = 1;
    focus_->x = keyX(static_cast<size_t>(row_), static_cast<size_t>(col_), static_cast<size_t>(cols));
    focus_->y = keyY(static_cast<size_t>(row_));
    if (auto* r = dynamic_cast<eng::Rect*>(focus_.get())) r->width = keyWidth(static_cast<size_t>(row_), static_cast<size_t>(cols)) + 4;
  }
}

bool NamePrompt::onKey(const std::string& k) {
  if (k == "escape") {
    close();
  } else if (k == "return" || k == "keypad_enter") {
    submit();
  } else if (k == "backspace") {
    type("<");
  } else if (k == "space") {
    type("Space");
  } else if (k == "minus") {
    type(eng::input().isDown("left_shift") || eng::input().isDown("right_shift") ? "_" : "-");
  } else if (k == "period") {
    type(".");
  } else if (k.size() == 1 && std::isdigit(static_cast<unsigned char>(k[0]))) {
    type(k);
  } else if (k.size() == 1 && std::isalpha(static_cast<unsigned char>(k[0]))) {
    // A letter of the keyboard is typed as the keyboard gives it: small, or capital with Shift.
    const bool shift = eng::input().isDown("left_shift") || eng::input().isDown("right_shift");
    // The mark \x01 tells type() to keep the letter's case. Without it a Shift capital would look
    // like a key of the prompt and follow capitals_ instead.
    type(std::string(1, static_cast<char>(shift ? std::toupper(static_cast<unsigned char>(k[0]))
                                                : std::tolower(static_cast<unsigned char>(k[0])))) + "\x01");
  } else if (k == "left" || k == "right" || k == "up" || k == "down") {
    moveFocus(k == "right" ? 1 : k == "left" ? -1 : 0, k == "down" ? 1 : k == "up" ? -1 : 0);
  }
  return true;  // nothing reaches the game beneath
}

bool NamePrompt::onPad(const std::string& b) {
  if (b == "b" || b == "back") {
    close();
  } else if (b == "start") {
    submit();
  } else if (b == "x") {
    type("<");
  } else if (b == "a") {
    // The first A only brings the highlight up, by a move of (0, 0); a key is pressed once the
    // player can see which one it is.
    if (focus_ && focus_->alpha > 0) type(keys()[static_cast<size_t>(row_)][static_cast<size_t>(col_)]);
    else moveFocus(0, 0);
  } else if (b.rfind("dp", 0) == 0) {
    // The D-pad's buttons are named "dp" and a direction, so "dpleft" becomes "left".
    const std::string d = b.substr(2);
    moveFocus(d == "right" ? 1 : d == "left" ? -1 : 0, d == "down" ? 1 : d == "up" ? -1 : 0);
  }
  return true;
}

}  // namespace level1
