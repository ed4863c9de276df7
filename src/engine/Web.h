#pragma once
// The browser build's platform: the page owns the frame loop, the documents folder lives on
// IndexedDB, and shares go through the browser. Only the web build compiles Web.cpp.
#include <string>
#include <string_view>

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

}  // namespace eng::web
