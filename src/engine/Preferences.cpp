/*
 * Turns the app's preferences into JSON text and back, loads and saves them through the files
 * layer, and applies changes to one shared Preferences object. Loading takes each part it can use
 * and remembers whether the file was there but unreadable. Saving consults that memory, so the
 * load has to come before the first save for it to count. The setters compare against the shared
 * object and save only when something differs. Fitting a window to the displays is plain
 * arithmetic and touches none of this state.
 */
#include "Preferences.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "EventLog.h"
#include "Files.h"

namespace eng {

namespace {
constexpr size_t kMaxFileSize = 16 * 1024;  // the file is a few lines; anything bigger is not ours
}

Preferences& preferences() {
  // Starts with the defaults; loadPreferences returns a value and does not store it here.
  static Preferences p;
  return p;
}

std::string preferencesText(const Preferences& p) {
  nlohmann::ordered_json j;
  j["version"] = 1;
  if (p.window) {
    const WindowPlacement& w = *p.window;
    j["window"] = {{"x", w.x}, {"y", w.y}, {"width", w.width}, {"height", w.height}, {"fullscreen", w.fullscreen}};
  }
  j["sound"] = {{"on", p.sound.on}, {"music", p.sound.music}, {"effects", p.sound.effects}};
  if (!p.vibration) j["vibration"] = false;  // on is the default: files that never turned it off stay as they were
  return j.dump(1) + "\n";
}

Preferences parsePreferences(const std::string& text) {
  Preferences p;
  if (text.size() > kMaxFileSize) return p;
  // Our file is three levels deep at most: refuse deeper text before building it.
  nlohmann::json j;
  try {
    // With exceptions off, malformed text gives a discarded value, which the is_object() test
    // below turns away. The catch is there for the callback's own throw.
    j = nlohmann::json::parse(
        text,
        [](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
          if (depth > 4) throw std::runtime_error("too deep");
          return true;
        },
        false);
  } catch (...) {
    return p;
  }
  // The object test has to come first, because value() throws on anything else. A missing version
  // reads as null, which is not 1, so it gives the defaults too.
  if (!j.is_object() || j.value("version", nlohmann::json()) != 1) return p;
  // The range is checked before rounding, so the conversion to int cannot overflow: 540.6 becomes
  // 541, while a width of 0.6 is refused for being below 1.
  auto whole = [](const nlohmann::json& o, const char* k, int lo, int hi) -> std::optional<int> {
    auto it = o.find(k);
    if (it == o.end() || !it->is_number()) return std::nullopt;
    double v = it->get<double>();
    if (!std::isfinite(v) || v < lo || v > hi) return std::nullopt;
    return int(std::lround(v));
  };
  if (auto w = j.find("window"); w != j.end() && w->is_object()) {
    auto x = whole(*w, "x", -100000, 100000), y = whole(*w, "y", -100000, 100000);
    auto wd = whole(*w, "width", 1, 100000), ht = whole(*w, "height", 1, 100000);
    // A placement needs all four numbers; with one missing or out of range the whole window is
    // dropped. Only "fullscreen" may be absent, and then it is false.
    if (x && y && wd && ht) {
      WindowPlacement wp{*x, *y, *wd, *ht, false};
      if (auto f = w->find("fullscreen"); f != w->end() && f->is_boolean()) wp.fullscreen = f->get<bool>();
      p.window = wp;
    }
  }
  if (auto s = j.find("sound"); s != j.end() && s->is_object()) {
    if (auto on = s->find("on"); on != s->end() && on->is_boolean()) p.sound.on = on->get<bool>();
    // Unlike the window's numbers, a level out of range is pulled in rather than refused: 1.7
    // becomes 1 and -0.2 becomes 0. A wrong type leaves the default.
    auto level = [&](const char* k, double& out) {
      auto it = s->find(k);
      if (it == s->end() || !it->is_number()) return;
      double v = it->get<double>();
      if (std::isfinite(v)) out = std::clamp(v, 0.0, 1.0);
    };
    level("music", p.sound.music);
    level("effects", p.sound.effects);
  }
  if (auto v = j.find("vibration"); v != j.end() && v->is_boolean()) p.vibration = v->get<bool>();
  return p;
}

namespace {
bool unreadable = false;  // this launch found the file there but could not read it
}

Preferences loadPreferences() {
  // Read no more than the file can be: a larger one is not ours, and gives the defaults.
  auto r = files::readDocumentChecked(kPreferencesFile, kMaxFileSize);
  unreadable = r.status == files::ReadStatus::Failed;
  if (unreadable) console(std::string("preferences: cannot read ") + kPreferencesFile + " (" + r.error + "); it is left as it is");
  return r.status == files::ReadStatus::Ok && !r.tooLarge ? parsePreferences(r.text) : Preferences{};
}

bool savePreferences(const Preferences& p) {
  if (unreadable) return false;
  if (files::writeDocument(kPreferencesFile, preferencesText(p))) return true;
  console(std::string("preferences: cannot write ") + kPreferencesFile);
  return false;
}

std::optional<WindowPlacement> fitPlacement(const WindowPlacement& saved, const std::vector<DisplayArea>& displays,
                                            int minW, int minH) {
  // The shared area, or 0 when the two only touch. A window at x 1800, 540 wide, shares 120
  // columns with a display spanning 0 to 1920. On equal areas the earlier display in the list
  // wins.
  auto overlap = [&](const DisplayArea& d) {
    long w = std::min<long>(long(saved.x) + saved.width, long(d.x) + d.w) - std::max(saved.x, d.x);
    long h = std::min<long>(long(saved.y) + saved.height, long(d.y) + d.h) - std::max(saved.y, d.y);
    return w > 0 && h > 0 ? w * h : 0L;
  };
  const DisplayArea* best = nullptr;
  for (auto& d : displays)
    if (d.w > 0 && d.h > 0 && overlap(d) > 0 && (!best || overlap(d) > overlap(*best))) best = &d;
  if (!best || saved.width <= 0 || saved.height <= 0) return std::nullopt;
  WindowPlacement p = saved;
  // Too large for the display: shrunk in its own shape.
  const double scale = std::min({1.0, double(best->w) / p.width, double(best->h) / p.height});
  // A 540x960 window on a 1920x720 display gets scale 0.75 and becomes 405x720. Rounding down
  // keeps it within the display.
  if (scale < 1) {
    p.width = std::max(1, int(std::floor(p.width * scale)));
    p.height = std::max(1, int(std::floor(p.height * scale)));
  }
  // The minimum is applied first and the display's size last, so a display smaller than the
  // minimum wins. This cap also keeps the upper bounds of the clamps below from falling under
  // their lower bounds, which std::clamp requires.
  p.width = std::min(std::max(p.width, minW), std::max(best->w, 1));
  p.height = std::min(std::max(p.height, minH), std::max(best->h, 1));
  p.x = std::clamp(p.x, best->x, best->x + best->w - p.width);
  p.y = std::clamp(p.y, best->y, best->y + best->h - p.height);
  return p;
}

void setSound(const Audio::Settings& s) {
  // Applied first and then read back, so that what is compared and saved is what audio() reports,
  // not what was passed in.
  audio().setSettings(s);
  if (preferences().sound == audio().settings()) return;
  preferences().sound = audio().settings();
  savePreferences(preferences());
}

void setVibration(bool on) {
  if (preferences().vibration == on) return;
  preferences().vibration = on;
  savePreferences(preferences());
}

}  // namespace eng
