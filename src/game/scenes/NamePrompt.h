#pragma once
// The name prompt: the player's name on the world board, typed on the keyboard or on the
// prompt's own keys (a finger, or the pad's D-pad and A). It checks a name as the board does
// before sending it, says why one is not taken, and stays up until the board has answered
// (a name someone else has is told apart) or the player leaves it.
//
//   keyboard  letters (Shift for capitals), digits, space, '_', '-', '.', Backspace; Enter
//             sends; Esc leaves
//   pad       D-pad moves over the keys, A presses one, X deletes, Start sends, B leaves
#include <functional>
#include <string>
#include <vector>

#include "engine/DisplayObject.h"
#include "engine/Input.h"
#include "engine/Text.h"

namespace level1 {

class NamePrompt {
 public:
  struct Actions {
    std::function<std::string(const std::string& name)> problem;  // "" when the board takes it
    std::function<void(const std::string& name)> send;            // the board is asked
    std::function<void()> closed;                                 // the prompt went
  };
  explicit NamePrompt(Actions a) : actions_(std::move(a)) {}
  ~NamePrompt() { close(); }

  // Up over everything, with the name so far (the player's present name, or nothing).
  void open(const std::string& name = "");
  void close();
  bool shown() const { return static_cast<bool>(root_); }
  // The board's answer to the name sent: "named", "nameTaken", "nameRefused", "nameFailed".
  void answer(const std::string& what);

  // The keys of the prompt's keyboard, row by row ("<" deletes, "^" capitals, "OK" sends).
  static const std::vector<std::vector<std::string>>& keys();
  const std::string& name() const { return name_; }

 private:
  void build();
  void type(const std::string& key);
  void refresh();
  void say(const std::string& words, bool bad);
  bool onKey(const std::string& k);
  bool onPad(const std::string& b);
  void moveFocus(int dx, int dy);
  void submit();

  Actions actions_;
  eng::Ref<eng::Group> root_, keysGroup_;
  eng::Ref<eng::Text> field_, note_;
  eng::Ref<eng::DisplayObject> focus_;
  eng::Input::Handle input_;
  std::string name_;
  bool capitals_ = true;  // the next letter typed on the prompt's keys is a capital
  bool sending_ = false;
  int row_ = 0, col_ = 0;
};

// The number of characters (not bytes) of a UTF-8 text, and the text without its last one.
size_t utf8Length(const std::string& s);
std::string dropLastChar(const std::string& s);

}  // namespace level1
