// The service worker: the game plays offline after one visit. Each build is a new worker (its
// version below changes with the game's files); it caches the page and the game's files on
// install and takes over on the next start, when the old version's cache goes.
'use strict';
const VERSION = '@VERSION@';
const CACHE = 'brawlorix-' + VERSION;
const SHELL = @SHELL@;

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    await cache.addAll(SHELL.map((u) => new Request(u, {cache: 'reload'})));
    // The game's files as this version names them, in the density this device used before (a
    // first visit's page keeps its own density once it runs), so an update plays offline too.
    const files = await (await cache.match('files.json')).json();
    const names = files.names;
    const wanted = ['brawlorix.js', 'brawlorix.wasm', 'brawlorix-music.mp3'];
    for (const key of await caches.keys()) {
      if (!key.startsWith('brawlorix-') || key === CACHE) continue;
      const kept = (await (await caches.open(key)).keys()).map((r) => r.url);
      for (const density of ['1x', '2x']) {
        if (kept.some((u) => u.includes('/brawlorix-' + density + '.')))
          for (const n of ['.data', '-play.data', '-screens.data', '-later.data']) wanted.push('brawlorix-' + density + n);
      }
    }
    await cache.addAll(Array.from(new Set(wanted)).map((n) => names[n]));
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const key of await caches.keys())
      if (key.startsWith('brawlorix-') && key !== CACHE) await caches.delete(key);
    await self.clients.claim();
  })());
});

// The game's own files come from the cache, and what is not there yet from the network (and is
// kept); the board's calls (/v1/) always go to the network.
self.addEventListener('fetch', (event) => {
  const url = new URL(event.request.url);
  if (event.request.method !== 'GET' || url.origin !== self.location.origin || url.pathname.includes('/v1/')) return;
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    const hit = await cache.match(event.request, {ignoreSearch: true});
    if (hit) return hit;
    const answer = await fetch(event.request);
    if (answer.ok && /\.[0-9a-f]{12}\./.test(url.pathname)) cache.put(event.request, answer.clone());
    return answer;
  })());
});
