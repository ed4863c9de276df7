// The loader: checks what the browser can do, sizes the canvas, tells the game its screen,
// mounts the saved progress on IndexedDB, shows the download's progress (every byte: the content
// of this device's density and the program), then starts the game.
(function () {
  'use strict';
  const loader = document.getElementById('loader');
  const fill = document.getElementById('fill');
  const status = document.getElementById('status');
  const canvas = document.getElementById('canvas');
  const noticeBox = document.getElementById('notice');
  const safeArea = document.getElementById('safe-area');
  const query = new URLSearchParams(window.location.search);
  const recentErrors = [];

  function fail(message) {
    loader.classList.add('failed');
    loader.style.display = 'flex';
    status.textContent = message;
  }

  // The game's drawing context, made on its canvas while the program is still downloading:
  // the game takes it up (a context of its own would cost the start a tenth of a second on a
  // phone), with the attributes the game asks for and its extensions turned on as the game
  // would turn them on.
  function makeContext() {
    try {
      const gl = canvas.getContext('webgl', {alpha: false, depth: false, stencil: false, antialias: false});
      if (!gl) return null;
      for (const name of gl.getSupportedExtensions() || []) {
        if (!name.includes('lose_context') && !name.includes('debug')) gl.getExtension(name);
      }
      return gl;
    } catch (e) {
      return null;
    }
  }

  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    fail('This browser cannot run WebAssembly, which Brawlorix needs. ' +
         'Please open the page in a current browser.');
    return;
  }

  // The pictures come at two densities: "@2x" for 1.5 or more pixels per content unit (320 x 480
  // units fit the screen), the plain ones below. The canvas never holds more pixels than the
  // pictures have: past 2 pixels per unit its backing store stays at 2 and the browser scales it
  // up, alike across and down.
  const MOST_PER_UNIT = 2;
  const perUnit = (w, h) => (h / w > 1.5 ? w / 320 : h / 480);

  // The canvas's box in CSS pixels (inside the safe area; a page wider than 3:4 gets a 9:16
  // column) and its backing store in pixels, scaled by one factor both ways.
  function layout() {
    const area = safeArea.getBoundingClientRect();
    const aw = Math.max(1, area.width), ah = Math.max(1, area.height);
    let w = aw, h = ah;
    if (w / h > 3 / 4) w = h * 9 / 16;
    const dpr = window.devicePixelRatio || 1;
    let scale = dpr;
    const units = perUnit(w * dpr, h * dpr);
    if (units > MOST_PER_UNIT) scale *= MOST_PER_UNIT / units;
    const pw = Math.max(1, Math.round(w * scale)), ph = Math.max(1, Math.round(h * scale));
    // The box follows the rounded backing store, so the two scale alike to the last pixel.
    const cw = pw / scale, ch = ph / scale;
    return {pw, ph, cw, ch, left: area.left + (aw - cw) / 2, top: area.top + (ah - ch) / 2,
            density: perUnit(pw, ph) >= 1.5 ? 2 : 1};
  }

  // A canvas told the size it has already would still throw its drawing buffer away and make it
  // anew (the game's start tells it once more): such writes are let go.
  for (const side of ['width', 'height']) {
    const own = Object.getOwnPropertyDescriptor(HTMLCanvasElement.prototype, side);
    if (!own || !own.get || !own.set) continue;
    Object.defineProperty(canvas, side, {
      configurable: true,
      get() { return own.get.call(this); },
      set(value) { if (own.get.call(this) !== value >>> 0) own.set.call(this, value); },
    });
  }

  let placed = null;
  function place(box) {
    canvas.style.width = box.cw + 'px';
    canvas.style.height = box.ch + 'px';
    canvas.style.left = box.left + 'px';
    canvas.style.top = box.top + 'px';
    canvas.width = box.pw;
    canvas.height = box.ph;
    placed = box;
  }
  const first = layout();
  place(first);
  let resizeQueued = false;
  function relayout() {
    if (resizeQueued) return;
    resizeQueued = true;
    requestAnimationFrame(() => {
      resizeQueued = false;
      const box = layout();
      const sized = box.pw !== placed.pw || box.ph !== placed.ph;
      place(box);
      if (sized && window.Module && Module.calledRun) Module.ccall('brawlorix_web_resize', null, ['number', 'number'], [box.pw, box.ph]);
    });
  }
  window.addEventListener('resize', relayout);
  if (screen.orientation) screen.orientation.addEventListener('change', relayout);

  // A few of the game's own options may come from the address (for tests and demos):
  // ?seed=N, ?ads=loaded|unloaded, ?ad-frames=N; ?events=1 writes the event log to the console;
  // ?demo=1 has the game's bot play.
  function gameArguments() {
    const args = ['--screen', first.pw + 'x' + first.ph, '--resources', '/resources', '--documents', '/documents'];
    if (query.get('events') === '1') args.push('--events', '-');
    if (query.get('demo') === '1') args.push('--demo');  // the bot plays until the first input
    const allowed = {'seed': /^\d{1,18}$/, 'ads': /^(loaded|unloaded)$/, 'ad-frames': /^\d{1,9}$/};
    for (const [name, pattern] of Object.entries(allowed)) {
      const v = query.get(name);
      if (v !== null && pattern.test(v)) args.push('--' + name, v);
    }
    return args;
  }

  let noticeTimer = 0;
  function showNotice(message) {
    noticeBox.textContent = message;
    noticeBox.classList.add('shown');
    clearTimeout(noticeTimer);
    noticeTimer = setTimeout(() => noticeBox.classList.remove('shown'), 2200);
  }

  // Browsers keep sound off until the player touches the page: wake the audio on the first
  // touch, click or key.
  function unlockAudio() {
    const ctx = window.Module && Module.SDL2 && Module.SDL2.audioContext;
    if (ctx && ctx.state !== 'running') ctx.resume();
    if (ctx && ctx.state === 'running') {
      for (const type of ['touchend', 'pointerdown', 'keydown']) window.removeEventListener(type, unlockAudio, true);
    }
  }
  for (const type of ['touchend', 'pointerdown', 'keydown']) window.addEventListener(type, unlockAudio, true);

  // On a phone, the first tap asks for the whole screen and portrait, where the browser allows
  // (an installed app has both from its manifest already).
  function wholeScreen() {
    window.removeEventListener('touchend', wholeScreen, true);
    const installed = window.matchMedia('(display-mode: fullscreen), (display-mode: standalone)').matches;
    const root = document.documentElement;
    if (installed || document.fullscreenElement || !root.requestFullscreen) return;
    root.requestFullscreen({navigationUI: 'hide'})
      .then(() => (screen.orientation && screen.orientation.lock ? screen.orientation.lock('portrait') : null))
      .catch(() => {})
      .finally(relayout);
  }
  if (window.matchMedia('(pointer: coarse)').matches) window.addEventListener('touchend', wholeScreen, true);

  // The service worker keeps the game for offline play (only on secure pages).
  if ('serviceWorker' in navigator && window.isSecureContext && query.get('sw') !== '0') {
    navigator.serviceWorker.register('sw.js').catch((e) => console.warn('no offline play: ' + e.message));
  }

  // The download's progress: the title's files and the program, as their streams are read;
  // the bar shows both against their sizes in files.json.
  // (What comes after the title counts only when the title waits for it: the other arenas, for
  // a player who chose one of them.)
  const progress = {data: 0, program: 0, play: 0, later: 0, music: 0, total: 1, laterCounted: false};
  // When each step ended (ms since the page started), for the figures.
  const marks = window.brawlorixMarks = {};
  function showProgress() {
    const done = progress.data + progress.program + (progress.laterCounted ? progress.later : 0);
    fill.style.width = Math.min(100, 100 * done / progress.total) + '%';
    const mb = (n) => (n / 1048576).toFixed(1);
    if (!loader.classList.contains('failed')) status.textContent = `Downloading… ${mb(done)} of ${mb(progress.total)} MB`;
  }

  function counted(body, onBytes) {
    const reader = body.getReader();
    return new ReadableStream({
      async pull(controller) {
        const {done, value} = await reader.read();
        if (done) {
          controller.close();
          return;
        }
        onBytes(value.byteLength);
        controller.enqueue(value);
      },
      cancel(reason) { return reader.cancel(reason); },
    });
  }

  function start(files) {
    const names = files.names;
    const density = first.density + 'x';
    const data = 'brawlorix-' + density + '.data';
    const play = 'brawlorix-' + density + '-play.data';
    const screens = 'brawlorix-' + density + '-screens.data';
    const later = 'brawlorix-' + density + '-later.data';
    const used = ['brawlorix.js', 'brawlorix.wasm', data, play, screens, later, 'brawlorix-music.mp3'];
    const pictures = new Map();
    const title = fetchTitle(names[data], files.bytes[data], (files.title || {})[density] || [], pictures);
    // What the title does not show comes in three bundles, each written into the resources
    // folder file by file, once: the hero's back and side views, which the enemies wear too
    // ("play", asked for as soon as the game starts, while it builds its title; the game makes
    // those figures when they are there and a press of play waits for them), the sounds and the
    // other screens' pictures ("screens", next; the game takes them up when they came), then
    // the other arenas ("later", after the title; the game looks again for the pictures it missed).
    const bundles = {};
    function fetchBundle(name, index, counter, decodes, then) {
      if (!bundles[name]) {
        bundles[name] = new Promise((resolve) => {
          let tries = 0;
          const attempt = () => {
            let got = 0;
            fetch(names[name], {credentials: 'same-origin'})
              .then((answer) => {
                if (!answer.ok) throw new Error('HTTP ' + answer.status);
                const stream = counted(answer.body, (n) => {
                  got += n;
                  progress[counter] += n;
                  if (loader.style.display !== 'none') showProgress();
                });
                return new Response(stream).arrayBuffer();
              })
              .then((buffer) => {
                let at = 0;
                for (const f of index || []) {
                  const path = '/resources/' + f.path;
                  FS.mkdirTree(path.substring(0, path.lastIndexOf('/')));
                  FS.writeFile(path, new Uint8Array(buffer, at, f.bytes));
                  if (decodes) decodePicture(pictures, path, new Uint8Array(buffer, at, f.bytes));
                  at += f.bytes;
                }
                if (Module.calledRun) Module.ccall('brawlorix_web_content_arrived', null, [], []);
                resolve();
              })
              .catch((e) => {
                // Tried again, less and less often: the game waits for the figures.
                progress[counter] -= got;
                console.warn(name + ' did not load (' + e.message + '); trying again');
                setTimeout(attempt, Math.min(10000, 1000 * 2 ** tries++));
              });
          };
          attempt();
        });
      }
      bundles[name].then(then);
    }
    // The figures' and the screens' pictures are decoded by the browser too (a figure's first
    // appearance then costs the frame no decoding); the arenas, large and one of them shown, not.
    const fetchPlay = (then) => fetchBundle(play, (files.play || {})[density], 'play', true, then);
    const fetchScreens = (then) => fetchPlay(() => fetchBundle(screens, (files.screens || {})[density], 'play', true, then));
    const fetchLater = (then) => fetchBundle(later, (files.later || {})[density], 'later', false, then);
    progress.total = names[data] ? files.bytes[data] + files.bytes['brawlorix.wasm'] : 1;
    window.Module = {
      canvas: canvas,
      pictures: pictures,
      arguments: gameArguments(),
      showNotice: showNotice,
      locateFile: (name) => names[name] || name,
      // The program compiles while it downloads; its bytes count on the bar.
      instantiateWasm: (imports, done) => {
        fetch(names['brawlorix.wasm'], {credentials: 'same-origin'})
          .then((answer) => {
            if (!answer.ok) throw new Error('HTTP ' + answer.status);
            const stream = counted(answer.body, (n) => { progress.program += n; showProgress(); });
            return WebAssembly.instantiateStreaming(new Response(stream, {headers: {'Content-Type': 'application/wasm'}}), imports);
          })
          .then((made) => {
            marks.program = performance.now();
            done(made.instance, made.module);
          })
          .catch((e) => fail('Could not load the game (' + e.message + '). Check the connection and reload.'));
        return {};
      },
      // The game's console lines (and, with ?events=1, its event log as JSON Lines).
      print: (line) => console.log(line),
      printErr: (line) => {
        recentErrors.push(line);
        if (recentErrors.length > 5) recentErrors.shift();
        console.warn(line);
      },
      preRun: [function () {
        if (!probeWebGL()) {
          addRunDependency('webgl');  // never given: the game does not start
          return;
        }
        // The title's files, written into the resources folder when they came.
        addRunDependency('title');
        title.then((write) => {
          write();
          removeRunDependency('title');
        });
        // The documents folder lives in IndexedDB; read it back before the game starts.
        FS.mkdir('/documents');
        FS.mount(IDBFS, {}, '/documents');
        addRunDependency('documents');
        FS.syncfs(true, (err) => {
          if (err) console.warn('could not read the saved progress: ' + (err.message || err));
          // A player who chose another arena sees it on the title: its picture comes first.
          let arena = '1';
          try { arena = FS.readFile('/documents/selectedArena.data', {encoding: 'utf8'}).trim(); } catch (e) { /* a first visit */ }
          if (arena !== '' && arena !== '1') {
            progress.total += files.bytes[later] || 0;
            progress.laterCounted = true;
            addRunDependency('later');
            fetchLater(() => removeRunDependency('later'));
          }
          removeRunDependency('documents');
        });
      }],
      onRuntimeInitialized: () => {
        marks.runtime = performance.now();
        gameDraws = true;
        fill.style.width = '100%';
        // Everything the title needs is here: the figures of play and the music come while the
        // game builds it. The music, decoded by the browser, becomes the game's own file, which
        // the game starts when it is there (a page has no sound before the player's first touch).
        fetchPlay(() => { marks.play = performance.now(); });
        fetchScreens(() => { marks.screens = performance.now(); });
        fetchMusic(names['brawlorix-music.mp3']).then((bytes) => {
          if (!bytes) return;
          FS.mkdirTree('/resources/audio');
          FS.writeFile('/resources/audio/track3.wav', bytes);
        });
      },
      postRun: [function () {
        // The first drawn frame hides the loader (in the frame's own task, so the page shows
        // both at once); no frame at all means the game could not start.
        const shown = () => {
          if (marks.title !== undefined) return;
          loader.style.display = 'none';
          marks.title = performance.now();
          nameTheApp();
          canvas.focus();
          fetchScreens(() => fetchLater(() => {
            Module.ccall('brawlorix_web_content_complete', null, [], []);
            keepForOffline(files.version, used.filter((n) => names[n]).map((n) => names[n]));
          }));
        };
        Module.onFirstFrame = shown;
        if (Module.drawnFrames > 0) shown();
        setTimeout(() => {
          if (marks.title === undefined) fail('Brawlorix could not start. ' + recentErrors.join(' '));
        }, 5000);
      }],
      onAbort: (what) => fail('Brawlorix stopped: ' + what + '. Reload the page to play again.'),
      onGameEnded: () => fail('The game has ended. Reload the page to play again.'),
    };
    const s = document.createElement('script');
    s.src = names['brawlorix.js'];
    s.onload = () => setTimeout(probeWebGL, 0);
    document.body.appendChild(s);
  }

  // A picture to the browser's decoder (off the page's thread); the game takes it up as a
  // texture when it draws it (library.js) and decodes the file itself when it asks first.
  function decodePicture(pictures, path, bytes) {
    if (!window.createImageBitmap || !/\.png$/.test(path)) return;
    const entry = {bitmap: null, texture: null, width: 0, height: 0};
    pictures.set(path, entry);
    createImageBitmap(new Blob([bytes], {type: 'image/png'}), {premultiplyAlpha: 'none', colorSpaceConversion: 'none'})
      .then((bitmap) => {
        if (pictures.get(path) !== entry) {
          bitmap.close();  // the game decoded it itself meanwhile
          return;
        }
        entry.bitmap = bitmap;
        entry.width = bitmap.width;
        entry.height = bitmap.height;
        upload(entry);
      })
      .catch(() => { if (pictures.get(path) === entry) pictures.delete(path); });
  }

  // A decoded picture becomes a texture in the game's drawing context while the game has not
  // started yet (the page's thread is idle then, waiting for the program); the game adopts it
  // (library.js). Once the game draws, the context's state is the game's: the pixels wait.
  let gameDraws = false;
  function upload(entry) {
    const gl = window.Module && Module.preinitializedWebGLContext;
    if (!gl || gameDraws || !entry.bitmap) return;
    const texture = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, texture);
    for (const [name, value] of [[gl.TEXTURE_MIN_FILTER, gl.LINEAR], [gl.TEXTURE_MAG_FILTER, gl.LINEAR],
                                 [gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE], [gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE]])
      gl.texParameteri(gl.TEXTURE_2D, name, value);
    // The pixels as the file holds them: not premultiplied, no colour conversion, top row first.
    gl.pixelStorei(gl.UNPACK_COLORSPACE_CONVERSION_WEBGL, gl.NONE);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, entry.bitmap);
    gl.pixelStorei(gl.UNPACK_COLORSPACE_CONVERSION_WEBGL, gl.BROWSER_DEFAULT_WEBGL);
    gl.bindTexture(gl.TEXTURE_2D, null);
    entry.bitmap.close();
    entry.bitmap = null;
    entry.texture = texture;
  }

  // The title's files, one bundle read into one buffer as it streams in: each picture goes to
  // the browser's decoder as soon as its last byte is there (Module.pictures, which the game
  // takes up as textures: library.js), the rest waits for the file system. The promise gives
  // the function that writes the files; the bundle is asked for again, less and less often,
  // until it comes.
  function fetchTitle(url, size, index, pictures) {
    const decode = (path, bytes) => decodePicture(pictures, path, bytes);
    return new Promise((resolve) => {
      let tries = 0;
      const attempt = () => {
        const buffer = new Uint8Array(size);
        let got = 0, next = 0, start = 0;
        fetch(url, {credentials: 'same-origin'})
          .then((answer) => {
            if (!answer.ok) throw new Error('HTTP ' + answer.status);
            const reader = answer.body.getReader();
            const pump = () => reader.read().then(({done, value}) => {
              if (done) return;
              if (got + value.byteLength > size) throw new Error('more bytes than listed');
              buffer.set(value, got);
              got += value.byteLength;
              progress.data = got;
              showProgress();
              while (next < index.length && start + index[next].bytes <= got) {
                decode('/resources/' + index[next].path, buffer.subarray(start, start + index[next].bytes));
                start += index[next++].bytes;
              }
              return pump();
            });
            return pump();
          })
          .then(() => {
            if (got !== size) throw new Error('fewer bytes than listed');
            resolve(() => {
              let at = 0;
              for (const f of index) {
                const path = '/resources/' + f.path;
                FS.mkdirTree(path.substring(0, path.lastIndexOf('/')));
                FS.writeFile(path, buffer.subarray(at, at + f.bytes));
                at += f.bytes;
              }
            });
          })
          .catch((e) => {
            progress.data = 0;
            console.warn('the title did not load (' + e.message + '); trying again');
            setTimeout(attempt, Math.min(10000, 1000 * 2 ** tries++));
          });
      };
      attempt();
    });
  }

  // Asked once both downloads are on their way (the first WebGL context of a page starts the
  // browser's drawing, up to a second on a phone, which must not hold the requests back); the
  // game waits for the answer, and without WebGL never starts and the page says why.
  let webgl;
  function probeWebGL() {
    if (webgl === undefined) {
      const gl = makeContext();
      webgl = !!gl;
      if (gl) {
        Module.preinitializedWebGLContext = gl;
        for (const entry of Module.pictures.values()) upload(entry);
      }
    }
    if (!webgl) {
      fail('This browser has WebGL turned off or missing, which Brawlorix needs to draw. ' +
           'Please turn on hardware acceleration or open the page in another browser.');
    }
    return webgl;
  }

  // The music comes beside the content: the browser decodes it (off the page's thread, while the
  // rest downloads) and the game gets plain samples, which cost it nothing to read; where the
  // browser cannot decode it, the game decodes the file itself. Nothing when it did not come.
  function fetchMusic(name) {
    if (!name) return Promise.resolve(null);
    return fetch(name, {credentials: 'same-origin'})
      .then((answer) => {
        if (!answer.ok) throw new Error('HTTP ' + answer.status);
        return new Response(counted(answer.body, (n) => { progress.music += n; })).arrayBuffer();
      })
      .then((mp3) => {
        const bytes = new Uint8Array(mp3);
        const Offline = window.OfflineAudioContext || window.webkitOfflineAudioContext;
        if (!Offline) return bytes;
        return new Offline(1, 1, 44100).decodeAudioData(mp3.slice(0)).then(wave, () => bytes);
      })
      .then((bytes) => {
        marks.music = performance.now();
        return bytes;
      })
      .catch((e) => {
        console.warn('no music: ' + e.message);
        return null;
      });
  }

  // A decoded sound (mono, or the first two channels mixed) as a 16-bit mono WAV file at its rate.
  function wave(sound) {
    const n = sound.length, channels = sound.numberOfChannels;
    const out = new DataView(new ArrayBuffer(44 + 2 * n));
    const text = (at, t) => { for (let i = 0; i < t.length; i++) out.setUint8(at + i, t.charCodeAt(i)); };
    text(0, 'RIFF'); out.setUint32(4, 36 + 2 * n, true); text(8, 'WAVE');
    text(12, 'fmt '); out.setUint32(16, 16, true); out.setUint16(20, 1, true); out.setUint16(22, 1, true);
    out.setUint32(24, sound.sampleRate, true); out.setUint32(28, 2 * sound.sampleRate, true);
    out.setUint16(32, 2, true); out.setUint16(34, 16, true);
    text(36, 'data'); out.setUint32(40, 2 * n, true);
    const samples = new Int16Array(out.buffer, 44, n);  // little-endian on every browser's machine
    const first = sound.getChannelData(0), second = channels > 1 ? sound.getChannelData(1) : null;
    for (let i = 0; i < n; i++) {
      const v = second ? (first[i] + second[i]) / 2 : first[i];
      samples[i] = v >= 1 ? 32767 : v <= -1 ? -32767 : Math.round(v * 32767);
    }
    return new Uint8Array(out.buffer);
  }

  // The app's manifest and the page's icon, named once the game is up (the browser fetches
  // their pictures at once).
  function nameTheApp() {
    for (const [rel, href, extra] of [['manifest', 'manifest.webmanifest', {}],
                                      ['icon', 'icon-192.png', {type: 'image/png', sizes: '192x192'}]]) {
      // (The page names an empty icon until then: no request for one at all.)
      const named = document.querySelector('link[rel="' + rel + '"]');
      if (named) named.remove();
      const link = document.createElement('link');
      link.rel = rel;
      for (const [k, v] of Object.entries(extra)) link.setAttribute(k, v);
      link.href = href;
      document.head.appendChild(link);
    }
  }

  // The files this device plays with go into this version's offline cache (from the browser's
  // own cache: nothing downloads twice). The service worker keeps the rest of the page.
  function keepForOffline(version, urls) {
    if (!window.caches || !window.isSecureContext) return;
    caches.open('brawlorix-' + version).then((cache) => cache.addAll(urls)).catch(() => {});
  }

  // One tab at a time plays on this browser's saved game (two would write over each other's
  // progress): the first holds a lock for its life; another says so, writes nothing, and starts
  // the game once the first one is closed.
  function oneTab(then) {
    if (!navigator.locks) {
      then();
      return;
    }
    const play = () => {
      window.brawlorixTab = 'playing';
      then();
      return new Promise(() => {});  // held until the page goes
    };
    navigator.locks.request('brawlorix-saved-game', {ifAvailable: true}, (lock) => {
      if (lock) return play();
      window.brawlorixTab = 'waiting';
      const bar = document.getElementById('bar');
      bar.style.display = 'none';
      status.textContent = 'Brawlorix is already open in another tab. Play there, or close it and the game starts here.';
      return navigator.locks.request('brawlorix-saved-game', () => {
        bar.style.display = '';
        status.textContent = 'Loading…';
        return play();
      }).catch(() => {});
    }).catch(() => {
      if (!window.brawlorixTab) then();  // no lock to be had (an insecure page): one tab as before
    });
  }

  window.addEventListener('error', (e) => {
    if (e.target && e.target.tagName === 'SCRIPT') fail('Could not load the game. Check the connection and reload.');
  }, true);

  // The page names this build's files itself (web/stage.py writes them in, and has the browser
  // start on the program at once); files.json is the fallback.
  (window.brawlorixFiles ? Promise.resolve({ok: true, json: () => window.brawlorixFiles}) : fetch('files.json', {cache: 'no-cache'}))
    .then((answer) => {
      if (!answer.ok) throw new Error('HTTP ' + answer.status);
      return answer.json();
    })
    .then((files) => oneTab(() => start(files)))
    .catch(() => fail('Could not load the game. Check the connection and reload.'));
})();
