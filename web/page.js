// The loader: checks what the browser can do, tells the game its screen, mounts the saved
// progress on IndexedDB, shows the download's progress, then starts the game.
(function () {
  'use strict';
  const loader = document.getElementById('loader');
  const fill = document.getElementById('fill');
  const status = document.getElementById('status');
  const canvas = document.getElementById('canvas');
  const noticeBox = document.getElementById('notice');
  const recentErrors = [];

  function fail(message) {
    loader.classList.add('failed');
    loader.style.display = 'flex';
    status.textContent = message;
  }

  function hasWebGL() {
    try {
      const probe = document.createElement('canvas');
      return !!(probe.getContext('webgl') || probe.getContext('experimental-webgl'));
    } catch (e) {
      return false;
    }
  }

  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    fail('This browser cannot run WebAssembly, which Brawlorix needs. ' +
         'Please open the page in a current browser.');
    return;
  }
  if (!hasWebGL()) {
    fail('This browser has WebGL turned off or missing, which Brawlorix needs to draw. ' +
         'Please turn on hardware acceleration or open the page in another browser.');
    return;
  }

  // The phone's screen as the game sees it: the page in device pixels, in portrait (a wide page
  // gets a 9:16 column, letterboxed). The density is held below 3 pixels per content unit, so
  // the game picks at most its "@2x" images (the page ships no others); the canvas itself still
  // draws at the full device pixel ratio.
  function screenSize() {
    const dpr = window.devicePixelRatio || 1;
    let w = Math.max(1, window.innerWidth), h = Math.max(1, window.innerHeight);
    if (w / h > 3 / 4) w = h * 9 / 16;
    w *= dpr;
    h *= dpr;
    const perUnit = h / w > 1.5 ? w / 320 : h / 480;
    const most = 2.95;
    if (perUnit > most) {
      w *= most / perUnit;
      h *= most / perUnit;
    }
    return Math.max(1, Math.round(w)) + 'x' + Math.max(1, Math.round(h));
  }

  // A few of the game's own options may come from the address (for tests and demos):
  // ?seed=N, ?ads=loaded|unloaded, ?ad-frames=N.
  function gameArguments() {
    const args = ['--screen', screenSize(), '--resources', '/resources', '--documents', '/documents',
                  '--events', '-'];
    const query = new URLSearchParams(window.location.search);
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

  window.Module = {
    canvas: canvas,
    arguments: gameArguments(),
    showNotice: showNotice,
    // The event log and the game's console lines (JSON Lines on standard output).
    print: (line) => console.log(line),
    printErr: (line) => {
      recentErrors.push(line);
      if (recentErrors.length > 5) recentErrors.shift();
      console.warn(line);
    },
    preRun: [function () {
      // The documents folder lives in IndexedDB; read it back before the game starts.
      FS.mkdir('/documents');
      FS.mount(IDBFS, {}, '/documents');
      addRunDependency('documents');
      FS.syncfs(true, (err) => {
        if (err) console.warn('could not read the saved progress: ' + (err.message || err));
        removeRunDependency('documents');
      });
    }],
    setStatus: (text) => {
      const m = /\((\d+(?:\.\d+)?)\/(\d+)\)/.exec(text || '');
      if (m) fill.style.width = Math.min(100, 100 * Number(m[1]) / Math.max(1, Number(m[2]))) + '%';
      const mb = (n) => (Number(n) / 1048576).toFixed(1);
      if (text && !loader.classList.contains('failed'))
        status.textContent = m ? `Downloading… ${mb(m[1])} of ${mb(m[2])} MB` : text;
    },
    onRuntimeInitialized: () => {
      fill.style.width = '100%';
    },
    postRun: [function () {
      // The first drawn frame hides the loader; no frame at all means the game could not start.
      let waited = 0;
      const check = () => {
        if (Module.drawnFrames > 0) {
          loader.style.display = 'none';
          canvas.focus();
          return;
        }
        if ((waited += 100) > 5000) {
          fail('Brawlorix could not start. ' + recentErrors.join(' '));
          return;
        }
        setTimeout(check, 100);
      };
      check();
    }],
    onAbort: (what) => fail('Brawlorix stopped: ' + what + '. Reload the page to play again.'),
    onGameEnded: () => fail('The game has ended. Reload the page to play again.'),
  };
  window.addEventListener('error', (e) => {
    if (e.target && e.target.tagName === 'SCRIPT') fail('Could not load the game. Check the connection and reload.');
  }, true);

  for (const src of ['brawlorix.data.js', 'brawlorix.js']) {
    const s = document.createElement('script');
    s.src = src;
    s.async = false;  // in order: the content package first
    document.body.appendChild(s);
  }
})();
