#pragma once
// The browser build's platform: the page owns the frame loop, the documents folder lives on
// IndexedDB, and shares go through the browser. Only the web build compiles Web.cpp.
#include <string>
#include <string_view>

struct SDL_Renderer;
struct SDL_Texture;

namespace eng::web {

// Hand the frame loop to the browser: App::windowTick once per display frame, until it
// returns false. Never returns.
void runMainLoop();
// A document was written or removed: copy the documents folder to IndexedDB. Copies run one
// at a time; writes made meanwhile go with the next one. A failed copy is reported like a
// failed save (a console line and a "file" event).
void documentsChanged(std::string_view name);
// Share the text (and link): the Web Share API where the browser has it, otherwise the
// clipboard, with a visible "copied" notice on the page.
void share(const std::string& text, const std::string& link);
// navigator.vibrate where the browser has it.
void vibrate(int ms);
// Whether every bundle of content the page fetches after the title is in (till then a missing
// picture is not reported: it may be on its way).
bool contentComplete();
// The page decodes the title's pictures itself while the program is still downloading (off the
// page's thread): the texture of the picture at `path` (w x h pixels) made from the browser's
// pixels, once; null when the page has none ready (the game then decodes the file itself).
SDL_Texture* pictureTexture(SDL_Renderer* r, const std::string& path, int w, int h);

}  // namespace eng::web
