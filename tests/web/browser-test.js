// The web build in a real browser: Debian's Chromium, headless, driven over the DevTools
// protocol, against the page as scripts/host serves it (nginx, TLS, the board behind /v1/):
//   1. waits for the title screen and compares the canvas with the native headless screenshot
//      of the same frame and screen size;
//   2. presses play by emulated touch and swipes at the first enemy until it is knocked out,
//      reading the game's event log from the console;
//   3. with hits put in the saved profile beforehand, buys a hero with the mouse, reloads the
//      page and finds the hero still owned and selected;
//   4. measures the frames per second over 10 s of play (a figure, not a pass or fail);
//   5. loads the page at 1280x800 and on a phone held in landscape, and finds the canvas in the
//      game's 9:16 shape with its pixels scaled alike across and down; Escape on the title
//      leaves the game running;
//   6. passes Chromium's installability check (manifest, icons, service worker), and after one
//      visit loads and plays with the network off.
//
//   7. with the served folder given, puts a new version there and finds it taken on the next
//      start, its old cache gone, and the game still playing offline after.
//   8. the world board on a phone page, offline boards, two tabs (board.js).
//
//   node tests/web/browser-test.js <page address> <native brawlorix> <output dir> [served folder]
// puppeteer-core comes from npm (scripts/web test installs it); the browser is /usr/bin/chromium.
'use strict';
const {spawn, execFileSync} = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');

const [pageAddress, nativeGame, outDir, servedDir] = process.argv.slice(2);
if (!pageAddress || !nativeGame || !outDir) {
  console.error('usage: browser-test.js <page address> <native brawlorix> <output dir>');
  process.exit(2);
}
fs.mkdirSync(outDir, {recursive: true});

// The phone the test plays on: a 405x720 page at one device pixel per CSS pixel. The page
// reports it to the game as a 405x720 screen, as the native run below is told.
const VIEW = {width: 405, height: 720};
const SEED = 1;
const TITLE_FRAME = 60;       // the title menu has slid in and settled by then
const TOLERANCE = 40;         // per channel: the two renderers filter and blend a little apart
const MOST_DIFFERENT = 0.01;  // share of pixels allowed beyond it (the hero breathes)

let failures = 0;
function check(ok, what) {
  console.log((ok ? 'ok     ' : 'FAILED ') + what);
  if (!ok) failures++;
  return ok;
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The native game, headless, at the same screen size: the title screenshot and a dump of
// the display tree, from which the test reads where the buttons are.
function nativeTitle() {
  const docs = fs.mkdtempSync(path.join(os.tmpdir(), 'brawlorix-web-'));
  const shot = path.join(outDir, 'title-native.png'), dump = path.join(outDir, 'title-native.json');
  execFileSync(nativeGame, ['--headless', '--seed', String(SEED), '--screen', `${VIEW.width}x${VIEW.height}`,
                            '--documents', docs, '--frames', String(TITLE_FRAME + 1),
                            '--screenshot', `${TITLE_FRAME}:${shot}`, '--dump', `${TITLE_FRAME}:${dump}`],
               {stdio: 'ignore'});
  // And the score screen of a run left alone after play, for its share button.
  const play = centre(findObject(JSON.parse(fs.readFileSync(dump, 'utf8')), 'ui.playBtn'));
  const script = path.join(docs, 'play.txt'), scoreDump = path.join(outDir, 'score-native.json');
  fs.writeFileSync(script, `50 tap ${play.x} ${play.y}\n`);
  execFileSync(nativeGame, ['--headless', '--seed', String(SEED), '--screen', `${VIEW.width}x${VIEW.height}`,
                            '--documents', docs, '--ads', 'unloaded', '--script', script, '--frames', '601',
                            '--dump', `600:${scoreDump}`], {stdio: 'ignore'});
  fs.rmSync(docs, {recursive: true, force: true});
  return {shot, tree: JSON.parse(fs.readFileSync(dump, 'utf8')), score: JSON.parse(fs.readFileSync(scoreDump, 'utf8'))};
}

function findObject(tree, name) {
  const walk = (o) => {
    if (o.name === name) return o;
    for (const c of o.children || []) {
      const f = walk(c);
      if (f) return f;
    }
    return null;
  };
  for (const o of tree.objects) {
    const f = walk(o);
    if (f) return f;
  }
  throw new Error('no ' + name + ' in the dump');
}
const centre = (o) => ({x: (o.bounds.xMin + o.bounds.xMax) / 2, y: (o.bounds.yMin + o.bounds.yMax) / 2});

class Game {
  constructor(page, cdp, tree) {
    this.page = page;
    this.cdp = cdp;
    this.events = [];
    this.W = tree.content.width;
    this.H = tree.content.height;
    page.on('console', (m) => {
      const text = m.text();
      if (text.startsWith('{')) {
        try {
          this.events.push(JSON.parse(text));
        } catch (e) { /* not an event line */ }
      }
    });
    page.on('pageerror', (e) => console.log('page error: ' + e.message));
  }
  ofType(type) { return this.events.filter((e) => e.type === type); }
  // Content units -> CSS pixels of the page, letterboxed as the game draws.
  toPage(p) {
    const s = Math.min(VIEW.width / this.W, VIEW.height / this.H);
    return {x: (VIEW.width - this.W * s) / 2 + p.x * s, y: (VIEW.height - this.H * s) / 2 + p.y * s};
  }
  async load(url) {
    this.events = [];
    await this.page.goto(url, {waitUntil: 'load'});
    await this.page.waitForFunction(() => window.Module && Module.drawnFrames > 0, {timeout: 60000});
  }
  async untilFrame(frame, timeout = 30000) {
    await this.page.waitForFunction((f) => Module.gameFrame >= f, {timeout}, frame);
  }
  async until(type, timeout = 20000) {
    const end = Date.now() + timeout;
    while (Date.now() < end) {
      if (this.ofType(type).length) return true;
      await sleep(50);
    }
    return false;
  }
  async touch(type, p) {
    const q = this.toPage(p);
    await this.cdp.send('Input.dispatchTouchEvent',
                        {type, touchPoints: type === 'touchEnd' ? [] : [{x: q.x, y: q.y, id: 1}]});
  }
  async tapTouch(p) {
    await this.touch('touchStart', p);
    await sleep(60);
    await this.touch('touchEnd', p);
    await sleep(60);
  }
  async swipeTouch(from, dx, dy) {
    await this.touch('touchStart', from);
    await sleep(40);
    await this.touch('touchMove', {x: from.x + dx / 2, y: from.y + dy / 2});
    await sleep(40);
    await this.touch('touchMove', {x: from.x + dx, y: from.y + dy});
    await sleep(40);
    await this.touch('touchEnd', {x: from.x + dx, y: from.y + dy});
    await sleep(40);
  }
  async click(p) {
    const q = this.toPage(p);
    await this.page.mouse.move(q.x, q.y);
    await this.page.mouse.down();
    await sleep(60);
    await this.page.mouse.up();
    await sleep(60);
  }
}

// Compare two PNGs inside the browser (its own decoder), returning the share of pixels that
// differ by more than the tolerance in any channel, and writing a picture of where.
async function comparePictures(browser, a, b, diffFile) {
  const page = await browser.newPage();
  const url = (f) => 'data:image/png;base64,' + fs.readFileSync(f).toString('base64');
  const result = await page.evaluate(async (ua, ub, tol) => {
    const load = (u) => new Promise((res, rej) => {
      const img = new Image();
      img.onload = () => res(img);
      img.onerror = rej;
      img.src = u;
    });
    const [ia, ib] = await Promise.all([load(ua), load(ub)]);
    if (ia.width !== ib.width || ia.height !== ib.height)
      return {sizeA: [ia.width, ia.height], sizeB: [ib.width, ib.height]};
    const pixels = (img) => {
      const c = document.createElement('canvas');
      c.width = img.width;
      c.height = img.height;
      const g = c.getContext('2d');
      g.drawImage(img, 0, 0);
      return g.getImageData(0, 0, img.width, img.height);
    };
    const da = pixels(ia), db = pixels(ib);
    const out = document.createElement('canvas');
    out.width = ia.width;
    out.height = ia.height;
    const g = out.getContext('2d');
    const diff = g.createImageData(ia.width, ia.height);
    let off = 0;
    const w = ia.width, h = ia.height;
    const apart = (i, j) => Math.max(Math.abs(da.data[i] - db.data[j]), Math.abs(da.data[i + 1] - db.data[j + 1]),
                                     Math.abs(da.data[i + 2] - db.data[j + 2]));
    for (let i = 0; i < da.data.length; i += 4) {
      // A pixel matches when it is close to the other picture's pixel there or right beside it:
      // the renderers place edges up to a pixel apart.
      const x = (i / 4) % w, y = Math.floor(i / 4 / w);
      let d = 255;
      for (let dy = -1; dy <= 1 && d > tol; dy++)
        for (let dx = -1; dx <= 1 && d > tol; dx++) {
          const nx = x + dx, ny = y + dy;
          if (nx >= 0 && ny >= 0 && nx < w && ny < h) d = Math.min(d, apart(i, 4 * (ny * w + nx)));
        }
      const bad = d > tol;
      if (bad) off++;
      diff.data[i] = bad ? 255 : da.data[i] / 3;
      diff.data[i + 1] = bad ? 0 : da.data[i + 1] / 3;
      diff.data[i + 2] = bad ? 0 : da.data[i + 2] / 3;
      diff.data[i + 3] = 255;
    }
    g.putImageData(diff, 0, 0);
    return {share: off / (da.data.length / 4), diff: out.toDataURL('image/png'), size: [ia.width, ia.height]};
  }, url(a), url(b), TOLERANCE);
  await page.close();
  if (result.diff) fs.writeFileSync(diffFile, Buffer.from(result.diff.split(',')[1], 'base64'));
  return result;
}

// Debian's Chromium, headless: WebGL on the CPU (no GPU in a headless run), the host's
// self-signed certificate accepted, no calls to the outside; no sandbox only for root, who
// cannot have one.
function launch(extra = [], userDataDir) {
  const args = ['--disable-dev-shm-usage', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist',
                '--ignore-certificate-errors', '--disable-background-networking', '--disable-component-update',
                '--no-first-run', '--disable-sync', ...extra];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return puppeteer.launch({executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true,
                           acceptInsecureCerts: true, args, userDataDir});
}

// The canvas as drawn: its box on the page and its backing store.
const canvasBox = (page) => page.$eval('#canvas', (c) => {
  const r = c.getBoundingClientRect();
  return {cssW: r.width, cssH: r.height, left: r.left, top: r.top, w: c.width, h: c.height};
});

// 5. Wide and landscape pages: the game's shape, its pixels scaled alike, Escape kept.
async function layoutChecks(base) {
  const browser = await launch();
  try {
    const views = [
      {name: '1280x800 window', view: {width: 1280, height: 800, deviceScaleFactor: 1}},
      {name: 'phone in landscape', view: {width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true, isLandscape: true}},
    ];
    for (const {name, view} of views) {
      const page = await browser.newPage();
      await page.setViewport(view);
      await page.goto(base + '?seed=' + SEED, {waitUntil: 'load'});
      await page.waitForFunction(() => window.Module && Module.gameFrame >= 60, {timeout: 60000});
      const box = await canvasBox(page);
      const across = box.w / box.cssW, down = box.h / box.cssH;
      check(Math.abs(across / down - 1) <= 0.01,
            `${name}: the canvas's pixels scale alike across and down (${box.w}x${box.h} over ${box.cssW.toFixed(1)}x${box.cssH.toFixed(1)} CSS px: ${across.toFixed(3)} and ${down.toFixed(3)})`);
      check(Math.abs(box.cssW / box.cssH / (9 / 16) - 1) <= 0.01 && box.cssH >= view.height - 1,
            `${name}: the game keeps its 9:16 shape, the page's full height (${box.cssW.toFixed(1)}x${box.cssH.toFixed(1)})`);
      // A 9:16 column is 320 content units across: at most 2 pixels each, the "@2x" pictures'.
      check(box.w <= 2 * 320 + 1, `${name}: no more pixels than the pictures' density needs (${box.w} across)`);
      const file = name.replace(/\W+/g, '-');
      await page.screenshot({path: path.join(outDir, `layout-${file}.png`)});
      if (view.isLandscape) {
        // Turned upright: the canvas fills the page again, still scaled alike, and the game draws on.
        await page.setViewport({...view, width: view.height, height: view.width, isLandscape: false});
        await sleep(800);
        const frame = await page.evaluate(() => Module.gameFrame);
        await page.waitForFunction((f) => Module.gameFrame > f + 10, {timeout: 10000}, frame).catch(() => {});
        const up = await canvasBox(page);
        const upAcross = up.w / up.cssW, upDown = up.h / up.cssH;
        check(Math.abs(upAcross / upDown - 1) <= 0.01 && Math.abs(up.cssW - view.height) <= 1 && Math.abs(up.cssH - view.width) <= 1,
              `${name}, turned upright: the canvas fills the page, scaled alike (${up.w}x${up.h} over ${up.cssW.toFixed(1)}x${up.cssH.toFixed(1)})`);
        await page.screenshot({path: path.join(outDir, 'layout-turned-upright.png')});
      }
      if (name.startsWith('1280')) {
        // Escape on the title, twice: the game goes on (a page is left by its tab).
        const before = await page.evaluate(() => Module.gameFrame);
        await page.keyboard.press('Escape');
        await sleep(300);
        await page.keyboard.press('Escape');
        await sleep(1000);
        const after = await page.evaluate(() => ({frame: Module.gameFrame, failed: document.getElementById('loader').classList.contains('failed')}));
        check(after.frame > before + 20 && !after.failed, `Escape on the title leaves the game running (frame ${before} -> ${after.frame})`);
      }
      await page.close();
    }
    const page = await browser.newPage();
    const lines = [];
    page.on('console', (m) => lines.push(m.text()));
    await page.setViewport({width: 405, height: 720, deviceScaleFactor: 1});
    await page.goto(base + '?seed=' + SEED, {waitUntil: 'load'});
    await page.waitForFunction(() => window.Module && Module.gameFrame >= 60, {timeout: 60000});
    check(!lines.some((l) => l.startsWith('{"')), `without ?events=1 the event log stays out of the console (${lines.length} console lines)`);
    await page.close();
  } finally {
    await browser.close();
  }
}

// 6. The app: installable, and playable offline after one visit.
async function appChecks(base, tree) {
  const profile = fs.mkdtempSync(path.join(outDir, 'profile-'));
  const browser = await launch([], profile);
  try {
    const page = await browser.newPage();
    await page.setViewport({...VIEW, deviceScaleFactor: 1, hasTouch: true});
    const cdp = await page.createCDPSession();
    const game = new Game(page, cdp, tree);
    await game.load(base + '?events=1&seed=' + SEED);
    await page.evaluate(() => navigator.serviceWorker.ready);
    // The page keeps this device's files for offline play once it runs.
    await page.waitForFunction(async () => {
      const files = await (await fetch('files.json')).json();
      const cache = await caches.open('brawlorix-' + files.version);
      return (await cache.keys()).length >= 8;
    }, {timeout: 30000, polling: 500});
    // The arenas the title does not show come after it, into the resources folder.
    await page.waitForFunction(() => FS.analyzePath('/resources/images/backgrounds/desert.png').exists, {timeout: 30000})
      .catch(() => {});
    check(await page.evaluate(() => FS.analyzePath('/resources/images/backgrounds/desert.png').exists &&
                                    !FS.analyzePath('/resources/images/backgrounds/desert@2x.png').exists),
          'the other arenas arrive after the title, at this page\'s density only');
    const installable = await cdp.send('Page.getInstallabilityErrors');
    const errors = installable.installabilityErrors.map((e) => e.errorId);
    check(errors.length === 0, `the manifest and service worker pass Chromium's installability check (${errors.join(', ') || 'no errors'})`);
    const manifest = await cdp.send('Page.getAppManifest');
    check(manifest.errors.length === 0 && /"icons"/.test(manifest.data || ''), 'the manifest reads without errors');

    await page.setOfflineMode(true);
    await game.load(base + '?events=1&seed=' + SEED);
    await game.untilFrame(TITLE_FRAME);
    await game.tapTouch(centre(findObject(tree, 'ui.playBtn')));
    check(await game.until('startGame'), 'with the network off the page loads again and play starts');
    check(await game.until('spawn'), 'with the network off an enemy comes');
    await (await page.$('#canvas')).screenshot({path: path.join(outDir, 'offline.png')});
    await page.setOfflineMode(false);

    if (servedDir) {
      // 7. A new version on the server (its files.json and worker name another version): the
      // open page goes on with the old one; the next start has the new one, only.
      const filesPath = path.join(servedDir, 'files.json'), swPath = path.join(servedDir, 'sw.js');
      const pagePath = path.join(servedDir, 'index.html');  // the page names the version too
      const files = JSON.parse(fs.readFileSync(filesPath, 'utf8'));
      const old = files.version, next = 'a1b2c3d4e5f6';
      files.version = next;
      fs.writeFileSync(filesPath, JSON.stringify(files));
      fs.writeFileSync(swPath, fs.readFileSync(swPath, 'utf8').replace(`'${old}'`, `'${next}'`));
      fs.writeFileSync(pagePath, fs.readFileSync(pagePath, 'utf8').replace(`"version":"${old}"`, `"version":"${next}"`));
      for (const f of [filesPath, swPath, pagePath]) for (const ext of ['.gz', '.br']) fs.rmSync(f + ext, {force: true});
      await page.evaluate(() => navigator.serviceWorker.getRegistration().then((r) => r.update()));
      await page.waitForFunction(() => navigator.serviceWorker.getRegistration().then((r) => !!r.waiting), {timeout: 30000, polling: 250})
        .catch(() => {});
      // The next start: every page of the game closed, then opened again.
      const blank = await browser.newPage();
      await page.close();
      await sleep(1000);
      const again = await browser.newPage();
      await blank.close();
      await again.setViewport({...VIEW, deviceScaleFactor: 1, hasTouch: true});
      await again.goto(base + '?seed=' + SEED, {waitUntil: 'load'});
      await again.waitForFunction(() => window.Module && Module.drawnFrames > 0, {timeout: 60000});
      await again.waitForFunction((v) => caches.keys().then((k) => k.length === 1 && k[0] === 'brawlorix-' + v), {timeout: 30000, polling: 250}, next)
        .catch(() => {});
      const keys = await again.evaluate(() => caches.keys());
      check(keys.length === 1 && keys[0] === 'brawlorix-' + next, `the next start takes the new version and drops the old one's cache (${keys.join(', ')})`);
      await again.waitForFunction(async (v) => (await (await caches.open('brawlorix-' + v)).keys()).length >= 10, {timeout: 30000, polling: 500}, next)
        .catch(() => {});
      await again.setOfflineMode(true);
      const cdp2 = await again.createCDPSession();
      const game2 = new Game(again, cdp2, tree);
      await game2.load(base + '?events=1&seed=' + SEED);
      await game2.untilFrame(TITLE_FRAME);
      await game2.tapTouch(centre(findObject(tree, 'ui.playBtn')));
      check(await game2.until('startGame'), 'after the update the game still starts with the network off');
      await again.setOfflineMode(false);
    }
  } finally {
    await browser.close();
    fs.rmSync(profile, {recursive: true, force: true});
  }
}

async function main() {
  const native = nativeTitle();
  const base = pageAddress.endsWith('/') ? pageAddress : pageAddress + '/';
  const browser = await launch();
  try {
    const page = await browser.newPage();
    await page.setViewport({...VIEW, deviceScaleFactor: 1, hasTouch: true});
    const cdp = await page.createCDPSession();
    const game = new Game(page, cdp, native.tree);

    // 1. The title screen, as the desktop draws it.
    await game.load(base + '?events=1&seed=' + SEED);
    await game.untilFrame(TITLE_FRAME);
    const webShot = path.join(outDir, 'title-web.png');
    await (await page.$('#canvas')).screenshot({path: webShot});
    const cmp = await comparePictures(browser, native.shot, webShot, path.join(outDir, 'title-diff.png'));
    check(cmp.share !== undefined && cmp.share <= MOST_DIFFERENT,
          `the title screen matches the native one (${cmp.share !== undefined ? (100 * cmp.share).toFixed(2) + '% of pixels apart' : 'sizes ' + cmp.sizeA + ' and ' + cmp.sizeB})`);
    check(game.ofType('scene').some((e) => e.name === 'level1'), 'the event log reaches the console');

    // 2. A knock-out by touch. Browsers hold the sound until the first touch; it wakes then.
    const audioState = () => page.evaluate(() => Module.SDL2 && Module.SDL2.audioContext && Module.SDL2.audioContext.state);
    // Headless Chromium lets sound start unasked: hold it as a phone's browser does.
    await page.evaluate(() => Module.SDL2.audioContext.suspend());
    const soundBefore = await audioState();
    await game.tapTouch(centre(findObject(native.tree, 'ui.playBtn')));
    check(await game.until('startGame'), 'play pressed by touch starts the game');
    await sleep(200);
    const soundAfter = await audioState();
    check(soundBefore === 'suspended' && soundAfter === 'running', `the sound runs after the first touch (${soundBefore} before, ${soundAfter} after)`);
    check(await game.until('spawn'), 'an enemy spawns');
    const firstSpawn = game.ofType('spawn')[0];
    const toward = {up: [0, -60], down: [0, 60], left: [-60, 0], right: [60, 0]}[firstSpawn && firstSpawn.dir] || [0, -60];
    const middle = {x: game.W / 2, y: game.H / 2};
    const end = Date.now() + 30000;
    while (!game.ofType('knockout').length && Date.now() < end) {
      await game.swipeTouch(middle, toward[0], toward[1]);
      await sleep(120);
    }
    check(game.ofType('punch').length > 0, 'swipes punch');
    check(game.ofType('knockout').length > 0, 'the first enemy is knocked out');

    // 4. Frames per second over 10 s of play (the test keeps swiping at the newest enemy).
    const before = await page.evaluate(() => ({drawn: Module.drawnFrames, game: Module.gameFrame}));
    const t0 = Date.now();
    while (Date.now() - t0 < 10000) {
      const last = game.ofType('spawn').slice(-1)[0];
      const t = {up: [0, -60], down: [0, 60], left: [-60, 0], right: [60, 0]}[last && last.dir] || [0, -60];
      await game.swipeTouch(middle, t[0], t[1]);
      await sleep(150);
    }
    const after = await page.evaluate(() => ({drawn: Module.drawnFrames, game: Module.gameFrame}));
    const seconds = (Date.now() - t0) / 1000;
    const fps = (after.drawn - before.drawn) / seconds, simulated = (after.game - before.game) / seconds;
    console.log(`figure  headless Chromium: ${fps.toFixed(1)} drawn frames/s, ${simulated.toFixed(1)} simulated frames/s over ${seconds.toFixed(1)} s of play`);
    fs.writeFileSync(path.join(outDir, 'fps.txt'), `${fps.toFixed(1)} drawn, ${simulated.toFixed(1)} simulated per second\n`);

    // 3. Hits in the saved profile, a purchase with the mouse, a reload.
    await game.load(base + '?events=1&seed=' + SEED);
    await page.evaluate(() => new Promise((resolve, reject) => {
      FS.writeFile('/documents/hits.data', '5000');
      FS.syncfs(false, (err) => (err ? reject(err) : resolve()));
    }));
    await game.load(base + '?events=1&seed=' + SEED);
    await game.untilFrame(TITLE_FRAME);
    const heroLayer = findObject(native.tree, 'heroSelectLayer');
    const inLayer = (name) => {  // where a button of the open hero screen is (the layer at y = 0)
      const c = centre(findObject(native.tree, name));
      return {x: c.x - heroLayer.x, y: c.y - heroLayer.y};
    };
    await game.click(centre(findObject(native.tree, 'ui.howToBtn')));
    await sleep(800);
    await game.click(inLayer('ui.nextBtn1'));
    await sleep(300);
    await game.click(inLayer('ui.readyBtn'));
    check(await game.until('buy', 5000), 'the mouse buys the next hero');
    await sleep(300);
    await game.click(inLayer('ui.readyBtn'));
    await sleep(1500);  // the choice is saved, and copied to IndexedDB
    await game.load(base + '?events=1&seed=' + SEED);
    await game.untilFrame(10);
    const saved = await page.evaluate(() => ({
      hero: FS.readFile('/documents/m.data', {encoding: 'utf8'}).trim(),
      owned: JSON.parse(FS.readFile('/documents/boughtCharacters.json', {encoding: 'utf8'})),
      hits: FS.readFile('/documents/hits.data', {encoding: 'utf8'}).trim(),
    }));
    check(saved.owned[1] === 1, 'after a reload the bought hero is still owned');
    check(saved.hero === '2', `after a reload the bought hero is still selected (m.data ${saved.hero})`);
    check(saved.hits === '4500', `after a reload the hits are 5000 less the price (${saved.hits})`);
    await (await page.$('#canvas')).screenshot({path: path.join(outDir, 'after-reload.png')});

    // A failed copy to IndexedDB is reported as a failed save.
    await page.evaluate(() => {
      FS.syncfs = (populate, done) => done(new Error('storage full'));
    });
    await game.click(centre(findObject(native.tree, 'ui.controls')));  // Swipe -> Tap, saved
    await sleep(500);
    await game.click(centre(findObject(native.tree, 'ui.controls')));  // and back
    await sleep(500);
    const failed = game.events.filter((e) => e.type === 'file' && e.action === 'syncFailed');
    check(failed.length > 0, 'a failed IndexedDB copy is reported like a failed save');

    // Share from the score screen: the clipboard (this browser has no share sheet) and a notice.
    await browser.defaultBrowserContext().overridePermissions(base, ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
    await game.load(base + '?events=1&seed=' + SEED);
    await game.untilFrame(TITLE_FRAME);
    await game.tapTouch(centre(findObject(native.tree, 'ui.playBtn')));
    check(await game.until('scoreScreen', 30000), 'a run left alone ends on the score screen');
    // The house interstitial may come first: its close button shows after a countdown.
    await sleep(1500);
    const adShown = () => game.ofType('ads').some((e) => e.call === 'show' && e.adType === 'interstitial');
    const adClosed = () => game.ofType('adEvent').some((e) => e.phase === 'closed' && e.adType === 'interstitial');
    for (let i = 0; i < 40 && adShown() && !adClosed(); i++) {
      await game.tapTouch({x: game.W - 28, y: 30});
      await sleep(250);
    }
    await sleep(500);
    await game.tapTouch(centre(findObject(native.score, 'ui.facebookBtn')));  // the score screen's share
    check(await game.until('share', 5000), 'the share button shares');
    await page.waitForFunction(() => document.getElementById('notice').classList.contains('shown'), {timeout: 5000}).catch(() => {});
    const notice = await page.$eval('#notice', (e) => e.textContent);
    await page.screenshot({path: path.join(outDir, 'share-notice.png')});
    check(notice === 'Copied to the clipboard', `a visible notice says the score was copied ("${notice}")`);
    const copied = await page.evaluate(() => navigator.clipboard.readText().catch((e) => 'unreadable: ' + e));
    check(copied.length > 0 && !copied.startsWith('unreadable'), `the clipboard holds the shared text ("${copied.slice(0, 50)}")`);
  } finally {
    await browser.close();
  }
  // The world board on a phone page (tests/web/board.js); SHOTS=DIR keeps copies of its pictures.
  await require('./board.js')(base, {launch, check, findObject, centre, nativeGame, outDir, site: servedDir, shotsDir: process.env.SHOTS});
  await layoutChecks(base);
  await appChecks(base, native.tree);
  {
    // Without WebGL the page says so instead of starting.
    const bare = await launch(['--disable-webgl']);
    try {
      const page = await bare.newPage();
      await page.goto(base, {waitUntil: 'load'});
      await page.waitForSelector('#loader.failed', {timeout: 10000}).catch(() => {});
      const message = await page.$eval('#status', (e) => e.textContent);
      check(/WebGL/.test(message), `without WebGL the page says so ("${message.slice(0, 60)}...")`);
    } finally {
      await bare.close();
    }
  }
  console.log(failures ? `${failures} check(s) failed` : 'all browser checks passed');
  process.exit(failures ? 1 : 0);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
