// The browser build's platform (see Web.h). The page (web/index.html, web/page.js) mounts the
// documents folder on IndexedDB before the game starts and shows the notices.
#include "engine/Web.h"

#include <emscripten.h>

#include <string>

#include "engine/App.h"
#include "engine/EventLog.h"
#include "engine/Time.h"

namespace {

// What the page and its tests read: frames drawn, and the simulated frame they showed.
EM_JS(void, brawlorix_count_frame, (double simulated), {
  Module.drawnFrames = (Module.drawnFrames || 0) + 1;
  Module.gameFrame = simulated;
});

EM_JS(void, brawlorix_loop_ended, (), {
  if (Module.onGameEnded) Module.onGameEnded();
});

EM_JS(void, brawlorix_sync_documents, (const char* name), {
  const sync = Module.documentSync || (Module.documentSync = {running: false, pending: []});
  sync.pending.push(UTF8ToString(name));
  const start = () => {
    if (sync.running || sync.pending.length === 0) return;
    sync.running = true;
    const names = Array.from(new Set(sync.pending));
    sync.pending = [];
    FS.syncfs(false, (err) => {
      sync.running = false;
      if (err) {
        for (const n of names) Module.ccall('brawlorix_web_save_failed', null, ['string', 'string'], [n, String(err.message || err)]);
      }
      start();
    });
  };
  start();
});

EM_JS(void, brawlorix_vibrate, (int ms), {
  if (navigator.vibrate) navigator.vibrate(ms);
});

EM_JS(void, brawlorix_share, (const char* textPtr, const char* linkPtr), {
  const text = UTF8ToString(textPtr), link = UTF8ToString(linkPtr);
  const notice = (m) => { if (Module.showNotice) Module.showNotice(m); };
  const whole = link ? (text ? text + ' ' + link : link) : text;
  const fallbackCopy = () => {
    // The old way, for pages without the asynchronous clipboard (or its permission).
    const area = document.createElement('textarea');
    area.value = whole;
    area.setAttribute('readonly', 'readonly');
    area.style.position = 'fixed';
    area.style.opacity = '0';
    document.body.appendChild(area);
    area.select();
    let ok = false;
    try { ok = document.execCommand('copy'); } catch (e) { ok = false; }
    area.remove();
    notice(ok ? 'Copied to the clipboard' : 'Could not copy to the clipboard');
  };
  const copy = () => {
    if (navigator.clipboard && navigator.clipboard.writeText) {
      navigator.clipboard.writeText(whole).then(() => notice('Copied to the clipboard'), fallbackCopy);
    } else {
      fallbackCopy();
    }
  };
  if (navigator.share) {
    const data = link ? {text: text, url: link} : {text: text};
    // A dismissed sheet is the player's answer; any other failure falls back to the clipboard.
    navigator.share(data).catch((e) => { if (!e || e.name !== 'AbortError') copy(); });
  } else {
    copy();
  }
});

void tick() {
  bool running = eng::app().windowTick();
  brawlorix_count_frame(double(eng::clock().frame()));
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

namespace eng::web {

void runMainLoop() {
  // A page may stay open for hours: the log goes to the console and is not also kept.
  events().keep = false;
  emscripten_set_main_loop(tick, 0, 1);
}

void documentsChanged(std::string_view name) { brawlorix_sync_documents(std::string(name).c_str()); }

void share(const std::string& text, const std::string& link) { brawlorix_share(text.c_str(), link.c_str()); }

void vibrate(int ms) { brawlorix_vibrate(ms); }

}  // namespace eng::web
