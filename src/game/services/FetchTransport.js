// The page's side of the board's transport (linked with --js-library): one fetch an exchange,
// its body read as a stream and cut past the limit, the whole exchange cut at its deadline;
// the answer goes back to the game (brawlorix_fetch_done) from the page's event loop, between
// frames.
mergeInto(LibraryManager.library, {
  brawlorix_fetch_start__deps: ['malloc', 'free'],
  brawlorix_fetch_start: function (id, methodPtr, urlPtr, headersPtr, bodyPtr, maxBody, deadlineMs) {
    const method = UTF8ToString(methodPtr), url = UTF8ToString(urlPtr);
    const body = bodyPtr ? UTF8ToString(bodyPtr) : undefined;
    const headers = {};
    for (const line of UTF8ToString(headersPtr).split('\n')) {
      const colon = line.indexOf(':');
      if (colon > 0) headers[line.slice(0, colon)] = line.slice(colon + 1).trim();
    }
    const open = Module.boardFetches || (Module.boardFetches = new Map());
    const controller = new AbortController();
    let over = false;
    const finish = (status, bytes, why) => {
      if (over) return;
      over = true;
      clearTimeout(timer);
      open.delete(id);
      const n = bytes ? bytes.length : 0;
      const bodyAt = _malloc(Math.max(1, n));
      if (n) HEAPU8.set(bytes, bodyAt);
      const whySize = lengthBytesUTF8(why) + 1, whyAt = _malloc(whySize);
      stringToUTF8(why, whyAt, whySize);
      try {
        _brawlorix_fetch_done(id, status, bodyAt, n, whyAt);
      } finally {
        _free(bodyAt);
        _free(whyAt);
      }
    };
    const timer = setTimeout(() => {
      controller.abort();
      finish(0, null, 'no answer within the deadline');
    }, deadlineMs);
    // Cancelled: nothing goes back to the game.
    open.set(id, () => {
      over = true;
      clearTimeout(timer);
      open.delete(id);
      controller.abort();
    });
    const read = async () => {
      const answer = await fetch(url, {method: method, headers: headers, body: body, signal: controller.signal,
                                       redirect: 'manual', cache: 'no-store', credentials: 'omit', mode: 'cors'});
      if (answer.type === 'opaqueredirect' || answer.status === 0) return finish(0, null, 'redirected');
      const declared = Number(answer.headers.get('Content-Length'));
      if (declared > maxBody) {
        controller.abort();
        return finish(0, null, 'the answer is too large');
      }
      const parts = [];
      let size = 0;
      if (answer.body) {
        const reader = answer.body.getReader();
        for (;;) {
          const {done, value} = await reader.read();
          if (done) break;
          size += value.byteLength;
          if (size > maxBody) {
            controller.abort();
            return finish(0, null, 'the answer is too large');
          }
          parts.push(value);
        }
      }
      const all = new Uint8Array(size);
      let at = 0;
      for (const p of parts) {
        all.set(p, at);
        at += p.byteLength;
      }
      finish(answer.status, all, '');
    };
    read().catch((e) => finish(0, null, String((e && e.message) || e || 'no answer').slice(0, 200)));
  },

  brawlorix_fetch_cancel: function (id) {
    const open = Module.boardFetches;
    const cancel = open && open.get(id);
    if (cancel) cancel();
  },

  // The board's address: ?board= when it names an http(s) origin on the page's own host or a
  // loopback host, else the settings' choice, else the page's own origin. Kept on the module
  // for the page (Module.boardUrl). An address the game allocates; the caller frees it.
  brawlorix_board_url__deps: ['malloc'],
  brawlorix_board_url: function (fallbackPtr) {
    const fallback = UTF8ToString(fallbackPtr);
    let chosen = '';
    const asked = new URLSearchParams(location.search).get('board');
    if (asked) {
      let u = null;
      try { u = new URL(asked); } catch (e) { u = null; }
      const loopback = (h) => h === 'localhost' || h === '[::1]' || /^127\.\d+\.\d+\.\d+$/.test(h);
      if (u && (u.protocol === 'https:' || u.protocol === 'http:') && !u.username && !u.password && !u.search && !u.hash &&
          (u.hostname === location.hostname || loopback(u.hostname))) {
        chosen = u.origin + u.pathname.replace(/\/+$/, '');
      } else {
        console.warn('leaderboard: ?board= names no board this page may use; it plays on its own');
      }
    }
    if (!chosen) chosen = fallback;
    if (!chosen && /^https?:$/.test(location.protocol)) chosen = location.origin;
    Module.boardUrl = chosen;
    const size = lengthBytesUTF8(chosen) + 1, at = _malloc(size);
    stringToUTF8(chosen, at, size);
    return at;
  },
});
