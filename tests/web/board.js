// The world board in the browser, on a phone page (390x844 CSS px, 3 device pixels each, touch):
//   1. a run played by touch is submitted to the board behind the page's own origin (scripts/host)
//      and acknowledged, and the leaderboard panel shows the player's world rank;
//   2. a page served without a board (a plain file server) shows the board offline;
//   3. a hostile board named by ?board= on another loopback origin (CORS): an answer larger than
//      the limit and one that never ends read as offline, and the page keeps drawing meanwhile;
//      a score it cannot take yet waits in the outbox (IndexedDB) and goes after a reload;
//   4. a second tab on the same origin says the game is open in another tab and writes nothing;
//      it starts the game once the first is closed.
// Called by browser-test.js with its helpers.
'use strict';
const {execFileSync, spawn} = require('child_process');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');

const PHONE = {width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true};
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Helpers of browser-test.js, given with the call.
let findObject, centre;

// The native game's display trees at the page's screen size: the title, and the score screen of
// a run left alone, for where the buttons are.
function nativeTrees(nativeGame, screen, outDir) {
  fs.mkdirSync(outDir, {recursive: true});
  const docs = fs.mkdtempSync(path.join(os.tmpdir(), 'brawlorix-board-'));
  try {
    const title = path.join(outDir, 'board-title.json'), score = path.join(outDir, 'board-score.json');
    execFileSync(nativeGame, ['--headless', '--seed', '1', '--screen', screen, '--documents', docs, '--frames', '61',
                              '--dump', `60:${title}`], {stdio: 'ignore'});
    const titleTree = JSON.parse(fs.readFileSync(title, 'utf8'));
    const play = centre(findObject(titleTree, 'ui.playBtn'));
    const script = path.join(docs, 'play.txt');
    fs.writeFileSync(script, `50 tap ${play.x} ${play.y}\n`);
    execFileSync(nativeGame, ['--headless', '--seed', '1', '--screen', screen, '--documents', docs, '--ads', 'unloaded',
                              '--script', script, '--frames', '601', '--dump', `600:${score}`], {stdio: 'ignore'});
    return {title: titleTree, score: JSON.parse(fs.readFileSync(score, 'utf8'))};
  } finally {
    fs.rmSync(docs, {recursive: true, force: true});
  }
}

// A phone page of the game: its event log from the console, touches in content units.
class Phone {
  constructor(page, cdp) {
    this.page = page;
    this.cdp = cdp;
    this.events = [];
    this.lines = [];
    page.on('console', (m) => {
      const text = m.text();
      this.lines.push(text);
      if (text.startsWith('{')) {
        try {
          this.events.push(JSON.parse(text));
        } catch (e) { /* not an event line */ }
      }
    });
    page.on('pageerror', (e) => console.log('page error: ' + e.message));
  }
  static async open(browser) {
    const page = await browser.newPage();
    await page.setViewport(PHONE);
    return new Phone(page, await page.createCDPSession());
  }
  of(type, what) { return this.events.filter((e) => e.type === type && (what === undefined || e.what === what)); }
  async until(fn, timeout = 20000) {
    const end = Date.now() + timeout;
    while (Date.now() < end) {
      if (fn()) return true;
      await sleep(50);
    }
    return false;
  }
  async load(url, nativeGame, outDir) {
    this.events = [];
    await this.page.goto(url, {waitUntil: 'load'});
    await this.page.waitForFunction(() => window.Module && Module.gameFrame >= 60, {timeout: 60000});
    if (!this.trees) {
      const screen = await this.page.evaluate(() => Module.arguments[Module.arguments.indexOf('--screen') + 1]);
      this.trees = nativeTrees(nativeGame, screen, outDir);
      this.W = this.trees.title.content.width;
      this.H = this.trees.title.content.height;
    }
    this.box = await this.page.$eval('#canvas', (c) => {
      const r = c.getBoundingClientRect();
      return {left: r.left, top: r.top, w: r.width, h: r.height};
    });
  }
  toPage(p) {
    const s = Math.min(this.box.w / this.W, this.box.h / this.H);
    return {x: this.box.left + (this.box.w - this.W * s) / 2 + p.x * s, y: this.box.top + (this.box.h - this.H * s) / 2 + p.y * s};
  }
  async touch(type, p) {
    const q = this.toPage(p);
    await this.cdp.send('Input.dispatchTouchEvent', {type, touchPoints: type === 'touchEnd' ? [] : [{x: q.x, y: q.y, id: 1}]});
  }
  async tap(p) {
    await this.touch('touchStart', p);
    await sleep(60);
    await this.touch('touchEnd', p);
    await sleep(60);
  }
  async tapButton(tree, name) { await this.tap(centre(findObject(this.trees[tree], name))); }
  async swipe(dx, dy) {
    const from = {x: this.W / 2, y: this.H / 2};
    await this.touch('touchStart', from);
    await sleep(40);
    await this.touch('touchMove', {x: from.x + dx / 2, y: from.y + dy / 2});
    await sleep(40);
    await this.touch('touchEnd', {x: from.x + dx, y: from.y + dy});
    await sleep(40);
  }
  // Swipes at the newest enemy until `count` are knocked out (or 40 s went by).
  async knockOut(count) {
    const end = Date.now() + 40000;
    while (this.of('knockout').length < count && Date.now() < end) {
      const last = this.of('spawn').slice(-1)[0];
      const t = {up: [0, -60], down: [0, 60], left: [-60, 0], right: [60, 0]}[last && last.dir] || [0, -60];
      await this.swipe(t[0], t[1]);
      await sleep(120);
    }
  }
  // The score screen, clear of the house interstitial that may come first.
  async scoreScreen(count) {
    if (!(await this.until(() => this.of('scoreScreen').length >= count, 60000))) return false;
    await sleep(1500);
    const shown = () => this.of('ads').filter((e) => e.call === 'show' && e.adType === 'interstitial').length;
    const closed = () => this.of('adEvent').filter((e) => e.phase === 'closed' && e.adType === 'interstitial').length;
    for (let i = 0; i < 40 && shown() > closed(); i++) {
      await this.tap({x: this.W - 28, y: 30});
      await sleep(250);
    }
    await sleep(500);
    return true;
  }
  async shot(name, outDir, shotsDir) {
    const file = path.join(outDir, name);
    await this.page.screenshot({path: file});
    if (shotsDir) {
      fs.mkdirSync(shotsDir, {recursive: true});
      fs.copyFileSync(file, path.join(shotsDir, name));
    }
  }
}

// 1. A run on the phone, submitted and ranked.
async function rankedRun(browser, base, ctx) {
  const {check, nativeGame, outDir, shotsDir} = ctx;
  const phone = await Phone.open(browser);
  await phone.load(base + '?events=1&ads=unloaded', nativeGame, outDir);
  check(await phone.page.evaluate(() => Module.boardUrl === location.origin),
        `the phone page plays on the board at its own origin (${await phone.page.evaluate(() => Module.boardUrl)})`);
  // The launch's first game scene was made before the board's seed ticket came: that run is
  // kept on the phone only. A run left alone scores nothing; replay makes a scene on a ticket.
  await phone.tapButton('title', 'ui.playBtn');
  check(await phone.scoreScreen(1), 'a first run left alone ends on the score screen');
  await phone.tapButton('score', 'ui.replayBtn');
  await phone.until(() => phone.of('startGame').length >= 2, 4000);
  if (phone.of('startGame').length < 2) {
    await sleep(1000);
    await phone.tapButton('title', 'ui.playBtn');
  }
  check(await phone.until(() => phone.of('startGame').length >= 2), 'replay starts a second run');
  await phone.knockOut(2);
  const knockouts = phone.of('knockout').length;
  check(knockouts >= 1, `swipes on the phone knock enemies out (${knockouts})`);
  check(await phone.scoreScreen(2), 'the second run ends on the score screen');
  check(await phone.until(() => phone.of('leaderboard', 'queued').length > 0, 5000), 'its best score is queued for the board');
  // The first score that goes to the board offers the player a name: this one keeps the given one.
  check(await phone.until(() => phone.of('namePrompt', 'open').length > 0, 5000), 'the first score sent offers a name');
  await phone.page.keyboard.press('Escape');
  check(await phone.until(() => phone.of('namePrompt', 'closed').length > 0, 5000), 'Esc closes the name prompt');
  check(await phone.until(() => phone.of('leaderboard', 'acknowledged').length > 0, 60000),
        `the board acknowledges it (${JSON.stringify(phone.of('leaderboard').map((e) => e.what))})`);
  const sent = phone.of('leaderboard', 'acknowledged')[0] || {};
  const outbox = await phone.page.evaluate(() => {
    try { return JSON.parse(FS.readFile('/documents/leaderboardOutbox.json', {encoding: 'utf8'})).length; } catch (e) { return -1; }
  });
  check(outbox === 0, `the outbox is empty once the board has the score (${outbox} left)`);
  // The title of the next run has the leaderboard: the world's board, with the player's rank.
  await phone.tapButton('score', 'ui.replayBtn');
  await sleep(2500);
  await phone.tapButton('title', 'ui.gameCenterBtn');
  check(await phone.until(() => phone.of('leaderboard', 'world').length > 0, 20000), 'the leaderboard opens on the world board');
  const world = phone.of('leaderboard', 'world')[0] || {};
  check(Number.isInteger(world.rank) && world.rank >= 1, `the panel shows the player's world rank (#${world.rank}, score ${sent.score})`);
  await sleep(700);
  await phone.shot('board-world-phone.png', outDir, shotsDir);
  const top = await phone.page.evaluate(async () => (await fetch('/v1/boards/brawlorix.best.scores/top?n=10')).json());
  check(top.entries && top.entries.some((e) => e.score === sent.score),
        `the board lists the score (${JSON.stringify((top.entries || []).slice(0, 3))})`);
  // The identity stays in the saved game: a reload plays as the same player.
  const id = await phone.page.evaluate(() => JSON.parse(FS.readFile('/documents/leaderboardPlayer.json', {encoding: 'utf8'})).id);
  await phone.load(base + '?events=1&ads=unloaded', nativeGame, outDir);
  await sleep(1500);
  const again = await phone.page.evaluate(() => JSON.parse(FS.readFile('/documents/leaderboardPlayer.json', {encoding: 'utf8'})).id);
  check(id && id === again, 'after a reload the page plays as the same player');
  await dailyAndWatching(phone, ctx);
  await phone.page.close();
  return phone.trees;
}

// The day's daily from the page's title, its rank on the score screen, then today's board in
// the panel and its best run watched to its end, the profile's files untouched by watching.
async function dailyAndWatching(phone, ctx) {
  const {check, outDir, shotsDir} = ctx;
  await sleep(1500);  // the title's entrance
  phone.events = [];
  await phone.tap({x: phone.W / 2, y: phone.H - 230});  // the Daily, above the menu's six
  check(await phone.until(() => phone.of('daily', 'play').length > 0, 20000),
        `the title's Daily starts the day's run (${JSON.stringify(phone.of('daily'))})`);
  const day = phone.of('daily', 'play')[0] || {};
  check(/^daily-\d{4}-\d{2}-\d{2}$/.test(day.board || ''), `on the day's board (${day.board})`);
  await phone.knockOut(1);
  check(await phone.scoreScreen(1), 'the daily run ends on the score screen');
  check(await phone.until(() => phone.of('dailyRank').length > 0, 60000),
        `the score screen shows the day's rank (${JSON.stringify(phone.of('dailyRank'))})`);
  await phone.shot('daily-score-phone.png', outDir, shotsDir);
  await phone.tapButton('score', 'ui.replayBtn');
  await sleep(2500);
  const files = async () => phone.page.evaluate(() => {
    const out = {};
    for (const name of FS.readdir('/documents')) {
      if (name === '.' || name === '..') continue;
      try { out[name] = FS.readFile('/documents/' + name, {encoding: 'utf8'}); } catch (e) { /* a folder */ }
    }
    return out;
  });
  phone.events = [];
  await phone.tapButton('title', 'ui.gameCenterBtn');
  check(await phone.until(() => phone.of('leaderboard', 'world').length > 0, 20000), 'the leaderboard opens');
  await sleep(500);
  await phone.page.keyboard.press('ArrowRight');  // today's board
  check(await phone.until(() => phone.of('leaderboard', 'world').some((e) => e.board === 'today'), 20000),
        `the panel switches to today's board (${JSON.stringify(phone.of('leaderboard'))})`);
  await sleep(500);
  await phone.shot('daily-panel-phone.png', outDir, shotsDir);
  const before = await files();
  phone.events = [];
  await phone.page.keyboard.press('ArrowDown');
  await phone.page.keyboard.press('Enter');
  check(await phone.until(() => phone.of('watch', 'start').length > 0, 20000),
        `today's best run is watched (${JSON.stringify(phone.of('watch'))})`);
  const watched = phone.of('watch', 'start')[0] || {};
  check(await phone.until(() => phone.of('watch', 'end').length > 0, 90000), 'the watched run plays to its end');
  const end = phone.of('watch', 'end')[0] || {};
  check(end.matches === true && end.score === watched.boardScore,
        `its score on the overlay is the board's (${end.score} of ${watched.boardScore})`);
  const after = await files();
  check(JSON.stringify(before) === JSON.stringify(after), 'watching changes none of the profile\'s files');
}

// A small board of our own on another loopback origin: it answers CORS preflights, registers,
// issues no tickets, and answers the top list as it is told.
function hostileBoard(topAnswer, scoresStatus = 404) {
  const server = http.createServer((req, res) => {
    const cors = {'Access-Control-Allow-Origin': req.headers.origin || '*', 'Access-Control-Allow-Headers': '*',
                  'Access-Control-Allow-Methods': 'GET, POST, PUT', 'Access-Control-Max-Age': '600'};
    server.seen.push(req.method + ' ' + req.url);
    if (req.method === 'OPTIONS') {
      res.writeHead(204, cors);
      res.end();
    } else if (req.method === 'POST' && req.url === '/v1/players') {
      res.writeHead(201, {...cors, 'Content-Type': 'application/json'});
      res.end(JSON.stringify({id: 'h1', secret: 'hostile', name: 'Player'}));
    } else if (req.method === 'POST' && req.url.endsWith('/scores')) {
      req.resume();
      res.writeHead(scoresStatus, {...cors, 'Content-Type': 'application/json'});
      res.end(scoresStatus === 201 ? '{"accepted":true}' : '{"error":"unavailable"}');
    } else if (req.url.includes('/top')) {
      topAnswer(req, res, cors);
    } else if (req.url.startsWith('/v1/boards/') && req.url.includes('/players/')) {
      res.writeHead(200, {...cors, 'Content-Type': 'application/json'});
      res.end('{"rank":1,"best":3}');
    } else {
      res.writeHead(404, {...cors, 'Content-Type': 'application/json'});
      res.end('{"error":"not_found"}');
    }
  });
  server.seen = [];
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// 2. and 3. The board offline: no board behind the page, or one that misbehaves; a score
// waiting in the outbox across a reload.
async function offlineBoards(browser, ctx) {
  const {check, nativeGame, outDir, shotsDir, site} = ctx;
  // A plain file server on loopback, as scripts/web serves the build for a quick look.
  const port = 18600 + Math.floor(Math.random() * 300);
  const plain = spawn('python3', ['-m', 'http.server', String(port), '--bind', '127.0.0.1', '--directory', site], {stdio: 'ignore'});
  try {
    await sleep(1000);
    const phone = await Phone.open(browser);
    await phone.load(`http://127.0.0.1:${port}/?events=1&sw=0`, nativeGame, outDir);
    await sleep(1500);
    await phone.tapButton('title', 'ui.gameCenterBtn');
    check(await phone.until(() => phone.of('leaderboard', 'offline').length > 0, 20000) && !phone.of('leaderboard', 'world').length,
          'a page served without a board shows the board offline');
    await sleep(700);
    await phone.shot('board-offline-phone.png', outDir, shotsDir);
    await phone.page.close();

    const cases = [
      {name: 'a good answer', expect: 'world', answer: (req, res, cors) => {
        res.writeHead(200, {...cors, 'Content-Type': 'application/json'});
        res.end('{"entries":[{"rank":1,"name":"Far","score":3,"you":true}]}');
      }},
      {name: 'an answer larger than 64 KB', expect: 'offline', answer: (req, res, cors) => {
        res.writeHead(200, {...cors, 'Content-Type': 'application/json'});
        res.end('{"entries":[],"pad":"' + 'x'.repeat(1 << 20) + '"}');
      }},
      {name: 'an answer that never ends', expect: 'offline', drips: true, answer: (req, res, cors) => {
        res.writeHead(200, {...cors, 'Content-Type': 'application/json'});
        const drip = setInterval(() => { if (!res.write(' ')) clearInterval(drip); }, 200);
        req.on('close', () => clearInterval(drip));
      }},
    ];
    for (const c of cases) {
      const board = await hostileBoard(c.answer);
      const at = `http://127.0.0.1:${board.address().port}`;
      const p = await Phone.open(browser);
      p.trees = phone.trees;
      p.W = phone.W;
      p.H = phone.H;
      await p.load(`http://127.0.0.1:${port}/?events=1&sw=0&board=${encodeURIComponent(at)}`, nativeGame, outDir);
      await sleep(1000);
      const before = await p.page.evaluate(() => Module.drawnFrames);
      const t0 = Date.now();
      await p.tapButton('title', 'ui.gameCenterBtn');
      const told = await p.until(() => p.of('leaderboard', 'offline').length > 0 || p.of('leaderboard', 'world').length > 0, 30000);
      const seconds = (Date.now() - t0) / 1000;
      const drawn = (await p.page.evaluate(() => Module.drawnFrames)) - before;
      const asked = board.seen.some((s) => s.startsWith('GET /v1/boards/') && s.includes('/top'));
      check(told && asked && p.of('leaderboard', c.expect).length > 0 && board.seen.some((s) => s.startsWith('OPTIONS')),
            `${c.name} from a board on another origin (CORS, ?board=) reads ${c.expect} (${seconds.toFixed(1)} s)`);
      if (c.expect === 'world') await sleep(700), await p.shot('board-world-cors.png', outDir, shotsDir);
      // Not a speed: only that the frames go on while an answer drips in (the page never waits on it).
      if (c.drips) check(drawn > 10, `the page keeps drawing while the answer drips (${drawn} frames in ${seconds.toFixed(1)} s)`);
      await p.page.close();
      board.close();
    }
    // A score the board cannot take waits in the outbox, in IndexedDB: after a reload it goes to
    // the board once that takes it.
    const scoresRefused = await hostileBoard(() => {}, 503);
    const q = await Phone.open(browser);
    Object.assign(q, {trees: phone.trees, W: phone.W, H: phone.H});
    await q.load(`http://127.0.0.1:${port}/?events=1&sw=0&ads=unloaded&board=http://127.0.0.1:${scoresRefused.address().port}`, nativeGame, outDir);
    await q.tapButton('title', 'ui.playBtn');
    await q.knockOut(1);
    await q.scoreScreen(1);
    check(await q.until(() => q.of('leaderboard', 'retry').length > 0, 20000),
          `a score the board refuses for now waits (${JSON.stringify(q.of('leaderboard').map((e) => e.what))})`);
    await sleep(1500);  // the outbox is copied to IndexedDB
    const scoresTaken = await hostileBoard(() => {}, 201);
    await q.load(`http://127.0.0.1:${port}/?events=1&sw=0&board=http://127.0.0.1:${scoresTaken.address().port}`, nativeGame, outDir);
    check(await q.until(() => q.of('leaderboard', 'acknowledged').length > 0, 20000) &&
          scoresTaken.seen.some((r) => r.startsWith('POST /v1/boards/')),
          'after a reload the waiting score goes to the board that takes it');
    await q.page.close();
    scoresRefused.close();
    scoresTaken.close();

    // A link cannot send the player's signed requests to a board elsewhere.
    const p = await Phone.open(browser);
    p.trees = phone.trees;
    p.W = phone.W;
    p.H = phone.H;
    await p.load(`http://127.0.0.1:${port}/?events=1&sw=0&board=${encodeURIComponent('https://board.example/')}`, nativeGame, outDir);
    check(await p.page.evaluate(() => Module.boardUrl === location.origin), '?board= naming another host is refused');
    await p.page.close();
  } finally {
    plain.kill();
  }
}

// 4. Two tabs on one saved game.
async function twoTabs(browser, base, ctx) {
  const {check, outDir, shotsDir} = ctx;
  const first = await browser.newPage();
  await first.setViewport(PHONE);
  await first.goto(base + '?seed=1', {waitUntil: 'load'});
  await first.waitForFunction(() => window.Module && Module.gameFrame >= 30, {timeout: 60000});
  const second = await browser.newPage();
  await second.setViewport(PHONE);
  await second.goto(base + '?seed=1', {waitUntil: 'load'});
  await second.waitForFunction(() => window.brawlorixTab === 'waiting', {timeout: 20000}).catch(() => {});
  await sleep(2000);
  const held = await second.evaluate(() => ({
    tab: window.brawlorixTab, started: !!(window.Module && Module.calledRun),
    text: document.getElementById('status').textContent,
  }));
  check(held.tab === 'waiting' && !held.started && /open in another tab/.test(held.text),
        `a second tab says the game is open in another tab and starts nothing ("${held.text}")`);
  const shot = path.join(outDir, 'board-second-tab.png');
  await second.screenshot({path: shot});
  if (shotsDir) fs.copyFileSync(shot, path.join(shotsDir, 'board-second-tab.png'));
  await first.close();
  const took = await second.waitForFunction(() => window.Module && Module.drawnFrames > 0, {timeout: 60000}).then(() => true, () => false);
  check(took && (await second.evaluate(() => window.brawlorixTab)) === 'playing', 'once the first tab is closed, the second starts the game');
  await second.close();
}

module.exports = async function boardChecks(base, ctx) {
  ({findObject, centre} = ctx);
  const browser = await ctx.launch();
  try {
    await rankedRun(browser, base, ctx);
    await offlineBoards(browser, ctx);
    await twoTabs(browser, base, ctx);
  } finally {
    await browser.close();
  }
};
