// The game's side of the page (linked with --js-library): what src/engine/Web.cpp calls.
// The page itself (page.js) sets Module up before the game starts.
mergeInto(LibraryManager.library, {
  // What the page and its tests read: frames drawn, and the simulated frame they showed.
  brawlorix_count_frame: function (simulated) {
    Module.drawnFrames = (Module.drawnFrames || 0) + 1;
    Module.gameFrame = simulated;
    if (Module.drawnFrames === 1 && Module.onFirstFrame) Module.onFirstFrame();
  },

  brawlorix_loop_ended: function () {
    if (Module.onGameEnded) Module.onGameEnded();
  },

  // Copies of the documents folder to IndexedDB run one at a time; names written meanwhile go
  // with the next one. A failed copy is reported back for each name it carried.
  brawlorix_sync_documents: function (namePtr) {
    const sync = Module.documentSync || (Module.documentSync = {running: false, pending: []});
    sync.pending.push(UTF8ToString(namePtr));
    const start = () => {
      if (sync.running || sync.pending.length === 0) return;
      sync.running = true;
      const names = Array.from(new Set(sync.pending));
      sync.pending = [];
      FS.syncfs(false, (err) => {
        sync.running = false;
        if (err) {
          for (const n of names)
            Module.ccall('brawlorix_web_save_failed', null, ['string', 'string'], [n, String(err.message || err)]);
        }
        start();
      });
    };
    start();
  },

  // The pictures the page decoded while the program downloaded (page.js): one ready at this
  // size, and taken (once) into the texture bound now: the page's own texture of it takes the
  // bound one's name, or the decoded pixels fill the bound one.
  brawlorix_picture_ready__deps: ['$GL'],
  brawlorix_picture_ready: function (pathPtr, w, h) {
    const path = UTF8ToString(pathPtr);
    const p = Module['pictures'] && Module['pictures'].get(path);
    if (!p) return 0;
    if ((p.texture || p.bitmap) && p.width === w && p.height === h) return 1;
    // Not decoded yet (or not as the game reads it): the game decodes the file itself, and the
    // page lets go of its copy.
    Module['pictures'].delete(path);
    if (p.texture) GL.currentContext.GLctx.deleteTexture(p.texture);
    if (p.bitmap) p.bitmap.close();
    return 0;
  },

  brawlorix_take_picture__deps: ['$GL'],
  brawlorix_take_picture: function (pathPtr) {
    const path = UTF8ToString(pathPtr);
    const p = Module['pictures'] && Module['pictures'].get(path);
    if (!p) return 0;
    Module['pictures'].delete(path);
    const gl = GL.currentContext.GLctx;
    if (p.texture) {
      const bound = gl.getParameter(gl.TEXTURE_BINDING_2D);
      if (!bound || !bound.name || GL.textures[bound.name] !== bound) {
        gl.deleteTexture(p.texture);
        return 0;
      }
      p.texture.name = bound.name;
      GL.textures[bound.name] = p.texture;
      gl.bindTexture(gl.TEXTURE_2D, p.texture);
      gl.deleteTexture(bound);
      return 1;
    }
    if (!p.bitmap) return 0;
    // The pixels as the file holds them: not premultiplied, no colour conversion, top row first.
    gl.pixelStorei(gl.UNPACK_COLORSPACE_CONVERSION_WEBGL, gl.NONE);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, p.bitmap);
    gl.pixelStorei(gl.UNPACK_COLORSPACE_CONVERSION_WEBGL, gl.BROWSER_DEFAULT_WEBGL);
    p.bitmap.close();
    p.bitmap = null;
    return 1;
  },

  // A short buzz where the browser has the Vibration API; nothing elsewhere.
  brawlorix_vibrate: function (ms) {
    if (navigator.vibrate) navigator.vibrate(ms);
  },

  brawlorix_share: function (textPtr, linkPtr) {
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
  },
});
