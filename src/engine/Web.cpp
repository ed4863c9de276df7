// The browser build's platform (see Web.h). The page (web/index.html, web/page.js) mounts the
// documents folder on IndexedDB before the game starts, sizes the canvas and shows the notices;
// web/library.js holds the functions the game calls in the page.
#include "engine/Web.h"

#include <emscripten.h>

#include <string>

#include <SDL.h>

#include "engine/App.h"
#include "engine/Audio.h"
#include "engine/EventLog.h"
#include "engine/Image.h"
#include "engine/Render.h"
#include "engine/Time.h"

// The page's side of these (web/library.js, linked with --js-library).
extern "C" {
void brawlorix_count_frame(double simulated);
void brawlorix_loop_ended();
void brawlorix_sync_documents(const char* name);
void brawlorix_share(const char* text, const char* link);
void brawlorix_vibrate(int ms);
int brawlorix_picture_ready(const char* path, int w, int h);
int brawlorix_take_picture(const char* path);
}

namespace {

void tick() {
  bool running = eng::app().windowTick();
  brawlorix_count_frame(double(eng::clock().frame()));
  // The sound device once the first frame is on the screen (see installServices): the page
  // shows a frame when the task that drew it ends, so the device opens in the next one.
  static int ticks = 0;
  if (ticks < 2 && ++ticks == 2) eng::audio().openDevice();
  if (!running) {
    emscripten_cancel_main_loop();
    brawlorix_loop_ended();
  }
}

}  // namespace

// Called by the page when a copy to IndexedDB failed.
extern "C" EMSCRIPTEN_KEEPALIVE void brawlorix_web_save_failed(const char* name, const char* why) {
  eng::events().emit("file", {{"action", "syncFailed"}, {"name", name}, {"error", why}});
  eng::console(std::string("could not save ") + name + ": the browser did not store it (" + why + ")");
}

// Called by the page when the canvas's box changed (a resize, a rotation): its backing store
// becomes w x h pixels, and the game letterboxes its picture in it from the next frame.
extern "C" EMSCRIPTEN_KEEPALIVE void brawlorix_web_resize(int w, int h) {
  if (SDL_Window* win = eng::renderer().window(); win && w > 0 && h > 0) SDL_SetWindowSize(win, w, h);
}

// Called by the page when content that came after the title is in the resources folder: a
// picture asked for before it arrived is looked for again.
extern "C" EMSCRIPTEN_KEEPALIVE void brawlorix_web_content_arrived() { eng::Texture::forgetMissing(); }

// Called by the page when the last of those bundles is in.
namespace {
bool g_contentComplete = false;
}
extern "C" EMSCRIPTEN_KEEPALIVE void brawlorix_web_content_complete() {
  g_contentComplete = true;
  eng::Texture::forgetMissing();
}

namespace eng::web {

void runMainLoop() {
  // A page may stay open for hours: the log goes to the console and is not also kept.
  events().keep = false;
  emscripten_set_main_loop(tick, 0, 1);
}

void documentsChanged(std::string_view name) { brawlorix_sync_documents(std::string(name).c_str()); }

void share(const std::string& text, const std::string& link) { brawlorix_share(text.c_str(), link.c_str()); }

void vibrate(int ms) { brawlorix_vibrate(ms); }

bool contentComplete() { return g_contentComplete; }

SDL_Texture* pictureTexture(SDL_Renderer* r, const std::string& path, int w, int h) {
  if (!r || !brawlorix_picture_ready(path.c_str(), w, h)) return nullptr;
  // A texture of the size and format the decoder's pixels would have made, filled by the
  // browser while bound (the renderer keeps track of what is bound).
  SDL_Texture* t = SDL_CreateTexture(r, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, w, h);
  if (!t) return nullptr;
  if (SDL_GL_BindTexture(t, nullptr, nullptr) != 0) {
    SDL_DestroyTexture(t);
    return nullptr;
  }
  const bool filled = brawlorix_take_picture(path.c_str()) != 0;
  SDL_GL_UnbindTexture(t);
  if (!filled) {
    SDL_DestroyTexture(t);
    return nullptr;
  }
  return t;
}

}  // namespace eng::web
