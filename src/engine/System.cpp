/*
 * Carries requests for alerts, links, sharing and vibration to the desktop or the browser, and
 * reports the platform's name. The windowed flag gates them all: alerts, links and shares emit
 * their event first and reach SDL only when it is set, while vibrate() just returns. The flag, the
 * platform override and the share notice are process-wide state.
 */
#include "engine/System.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include <SDL.h>
#include <nlohmann/json.hpp>

#include "engine/EventLog.h"
#include "engine/Preferences.h"
#ifdef __EMSCRIPTEN__
#include "engine/Web.h"
#endif

namespace eng {

namespace {

bool windowed = false;
std::string platformOverride;

std::function<void(std::string_view)>& shareNotice() {
  static std::function<void(std::string_view)> notice;
  return notice;
}

// A link we are willing to hand to the desktop: a known scheme and no control characters
// or spaces (which xdg-open and friends could read as something else).
bool isOpenableURL(std::string_view url) {
  static const char* kSchemes[] = {"http://", "https://", "itms-apps://", "itms://", "market://"};
  bool known = std::any_of(std::begin(kSchemes), std::end(kSchemes), [&](const char* s) {
    std::string_view scheme(s);
    // A bare scheme is refused too: something must follow it. The length test also keeps the loop
    // below within url.
    if (url.size() <= scheme.size()) return false;
    for (size_t i = 0; i < scheme.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
    return true;
  });
  return known && std::none_of(url.begin(), url.end(), [](char c) {
           // Without the cast, bytes from 0x80 up would be negative where char is signed, and
           // UTF-8 text would fail the test.
           auto u = static_cast<unsigned char>(c);
           return u <= 0x20 || u == 0x7f;
         });
}

}  // namespace

void setWindowed(bool w) { windowed = w; }
bool isWindowed() { return windowed; }

std::string platformName() {
  if (!platformOverride.empty()) return platformOverride;
  if (const char* env = std::getenv("BRAWLORIX_PLATFORM"); env && *env) return env;
  return SDL_GetPlatform();
}

void setPlatformName(std::string name) { platformOverride = std::move(name); }

int showAlert(std::string_view title, std::string_view message, const std::vector<std::string>& given) {
  // This copy, like t and m below, owns the characters that the SDL structures point to, so it
  // must outlive the message box call.
  std::vector<std::string> buttons = given.empty() ? std::vector<std::string>{"OK"} : given;
  events().emit("alert", {{"title", title}, {"message", message}, {"buttons", buttons}});
  if (!windowed) return 0;

  std::string t(title), m(message);
  std::vector<SDL_MessageBoxButtonData> data;
  for (size_t i = 0; i < buttons.size(); ++i) {
    Uint32 flags = 0;
    if (i == 0) flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    // With Yes and No, Return gives 0 and Escape gives 1; a single button gets both flags.
    if (i + 1 == buttons.size()) flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    data.push_back({flags, int(i), buttons[i].c_str()});
  }
  SDL_MessageBoxData box{SDL_MESSAGEBOX_INFORMATION, SDL_GetKeyboardFocus(), t.c_str(), m.c_str(),
                         int(data.size()), data.data(), nullptr};
  int pressed = 0;
  // SDL reports -1 when the box is closed without a choice, which counts as the first button.
  if (SDL_ShowMessageBox(&box, &pressed) != 0 || pressed < 0 || pressed >= int(buttons.size())) return 0;
  return pressed;
}

bool openURL(std::string_view url) {
  bool ok = isOpenableURL(url);
  events().emit("openURL", {{"url", url}, {"opened", ok}});
  if (!ok) {
    console("openURL: refused a link that is not a web or store address");
    return false;
  }
  if (windowed) {
    std::string u(url);
    if (SDL_OpenURL(u.c_str()) != 0) return false;
  }
  // Headless, an accepted link also ends here, though nothing was opened.
  return true;
}

void share(const ShareRequest& r) {
  events().emit("share",
                {{"service", r.service}, {"message", r.message}, {"images", r.images}, {"links", r.links}});
  if (!windowed) return;
#ifdef __EMSCRIPTEN__
  web::share(r.message, r.links.empty() ? std::string() : r.links.front());
  return;
#endif
  std::string text = r.message;
  // The space goes in only between two parts: "Hi" and a link are joined by one, while a link
  // alone stands without it.
  if (!r.links.empty()) text += (text.empty() ? "" : " ") + r.links.front();
  SDL_SetClipboardText(text.c_str());
  if (shareNotice()) shareNotice()("Copied to the clipboard");
}

void setShareNotice(std::function<void(std::string_view)> notice) { shareNotice() = std::move(notice); }

void vibrate(int ms, double strength) {
  if (!windowed || !preferences().vibration || ms <= 0) return;
  strength = std::clamp(strength, 0.0, 1.0);
#ifdef __EMSCRIPTEN__
  web::vibrate(ms);
#endif
  // Scales to SDL's 16-bit motor range, so 0.5 becomes 32767; the clamp above keeps the product
  // within Uint16.
  const auto level = static_cast<Uint16>(strength * 0xffff);
  for (int i = 0, n = SDL_NumJoysticks(); i < n; ++i)
    if (SDL_GameController* c = SDL_GameControllerFromInstanceID(SDL_JoystickGetDeviceInstanceID(i)))
      SDL_GameControllerRumble(c, level, level, static_cast<Uint32>(ms));
}

}  // namespace eng
