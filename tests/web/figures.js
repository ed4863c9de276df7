// The web build's figures on an emulated phone (390x844 CSS px, DPR 3, touch), against the page
// scripts/host serves (`scripts/web figures` starts one): for each link profile, a first visit
// with an empty cache gives the bytes that arrive before the title (as sent: compressed) and the
// time until the title takes a press (the loader gone, the game's first frame drawn), with the
// steps on the way; then 20 s of the game's bot playing (the page again, with ?demo=1) under the
// CPU throttle give the frames drawn per second and how busy the page's thread was. Figures, not passes or fails: nothing here asserts on time.
//
//   node tests/web/figures.js <page address> [seconds of play]
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');

const [address, playSeconds = '20'] = process.argv.slice(2);
if (!address) {
  console.error('usage: figures.js <page address> [seconds of play]');
  process.exit(2);
}
const PHONE = {width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true};
const CPU = 4;
const LINKS = [
  {name: '10 Mbit/s, 40 ms', down: 10e6 / 8, up: 5e6 / 8, latency: 40},
  {name: '1.6 Mbit/s, 150 ms', down: 1.6e6 / 8, up: 750e3 / 8, latency: 150},
];
const SEED = 20270102;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const load = () => os.loadavg().map((v) => v.toFixed(1)).join(' ');

async function run(link, play) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'brawlorix-figures-'));
  const args = ['--disable-dev-shm-usage', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist',
                '--ignore-certificate-errors', '--disable-background-networking', '--disable-component-update',
                '--no-first-run', '--disable-sync'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true,
                                          acceptInsecureCerts: true, args, userDataDir: profile});
  try {
    const page = await browser.newPage();
    await page.setViewport(PHONE);
    const cdp = await page.createCDPSession();
    await cdp.send('Network.enable');
    await cdp.send('Network.setCacheDisabled', {cacheDisabled: true});
    await cdp.send('Network.emulateNetworkConditions',
                   {offline: false, downloadThroughput: link.down, uploadThroughput: link.up, latency: link.latency});
    await cdp.send('Emulation.setCPUThrottlingRate', {rate: CPU});
    // Every response's bytes as sent, and when the last of the program's and the content's came.
    let bytes = 0, first = 0;
    const names = {}, ends = {};
    cdp.on('Network.requestWillBeSent', (e) => {
      if (!first) first = e.timestamp;
      names[e.requestId] = e.request.url.replace(/^.*\//, '').replace(/\?.*$/, '');
    });
    cdp.on('Network.loadingFinished', (e) => {
      bytes += e.encodedDataLength;
      const n = names[e.requestId] || '';
      const kind = /\.wasm$/.test(n) ? 'program' : /-[12]x\.[0-9a-f]+\.data$/.test(n) ? 'content' : null;
      if (kind && !(kind in ends)) ends[kind] = e.timestamp - first;  // not the offline copy's fetch later
    });
    const t0 = Date.now();
    await page.goto(address + '?sw=0', {waitUntil: 'domcontentloaded'});
    await page.waitForFunction(() => window.Module && Module.drawnFrames > 0 &&
                               document.getElementById('loader').style.display === 'none', {timeout: 180000, polling: 50});
    const seconds = (Date.now() - t0) / 1000;
    const before = bytes;
    // The figures of play come after the title or just before it: their time too.
    await page.waitForFunction(() => window.brawlorixMarks.play !== undefined, {timeout: 15000, polling: 50}).catch(() => {});
    const marks = await page.evaluate(() => window.brawlorixMarks);
    const result = {link: link.name, bytes: before, seconds, marks, ends};
    if (play) {
      // Play: the same page again with the game's own bot playing (runs one after another, as a
      // player would: enemies from every side, punches, power-ups), a seed for the same enemies
      // each time, and no input (which would end the demo).
      await page.goto(address + '?sw=0&demo=1&seed=' + SEED, {waitUntil: 'domcontentloaded'});
      await page.waitForFunction(() => window.Module && Module.gameFrame >= 120, {timeout: 180000, polling: 100});
      await cdp.send('Performance.enable');
      const metrics = async () => Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
      const m0 = await metrics();
      const start = await page.evaluate(() => Module.drawnFrames);
      const t1 = Date.now();
      await sleep(Number(playSeconds) * 1000);
      const drawn = (await page.evaluate(() => Module.drawnFrames)) - start;
      const wall = (Date.now() - t1) / 1000;
      const m1 = await metrics();
      result.fps = drawn / wall;
      // The share of the wall-clock time the page's thread was busy (tasks, of which script).
      result.busy = (m1.TaskDuration - m0.TaskDuration) / wall;
      result.script = (m1.ScriptDuration - m0.ScriptDuration) / wall;
      result.canvas = await page.$eval('#canvas', (c) => c.width + 'x' + c.height);
    }
    return result;
  } finally {
    await browser.close();
    fs.rmSync(profile, {recursive: true, force: true});
  }
}

(async () => {
  console.log(`figures on ${os.cpus().length} cores, load average ${load()} (1, 5, 15 min)`);
  for (let i = 0; i < LINKS.length; i++) {
    const r = await run(LINKS[i], i === 0);
    const s = (ms) => (ms / 1000).toFixed(2);
    console.log(`figure  ${r.link}, CPU x${CPU}, 390x844 DPR 3: ${(r.bytes / 1e6).toFixed(2)} MB before the title, ` +
                `title interactive after ${r.seconds.toFixed(2)} s` +
                ` (program in at ${(r.ends.program || 0).toFixed(2)} s, compiled at ${s(r.marks.program)} s; content in at ` +
                `${(r.ends.content || 0).toFixed(2)} s; the music decoded at ${s(r.marks.music || 0)} s; game started at ${s(r.marks.runtime)} s, first frame at ${s(r.marks.title)} s; ` +
                `the figures of play in at ${r.marks.play !== undefined ? s(r.marks.play) + ' s' : 'none'})` +
                (r.fps !== undefined ? `, ${r.fps.toFixed(1)} frames/s over ${playSeconds} s of play (canvas ${r.canvas}; ` +
                 `the page's thread busy ${(100 * r.busy).toFixed(0)}% of the time, ${(100 * r.script).toFixed(0)}% in script)` : ''));
  }
  console.log(`load average at the end ${load()}`);
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
