// The game's offline copy: every file of one build, in one cache named after the build's content hash.
// make_service_worker.py fills in VERSION and FILES when the site is built.
//
// A new build installs beside the old one: its files all come into a cache of their own first (addAll takes
// every file or none), and it takes over only when a page asks it to before the game's files load, or when
// no page is open. Its activation deletes the old cache. A page therefore never mixes the files of two
// builds. Progress lives in localStorage, which none of this touches.
"use strict";

const VERSION = "@VERSION@";
const FILES = @FILES@;
const PREFIX = "roadlink-";
const CACHE = PREFIX + VERSION;

self.addEventListener("install", (event) => {
  event.waitUntil(
    (async () => {
      const cache = await caches.open(CACHE);
      // Revalidated with the server, never taken from the browser's HTTP cache unchecked.
      await cache.addAll(FILES.map((file) => new Request(file, { cache: "no-cache" })));
      // The first build on this browser has no page running an older one: it takes over at once.
      if (!self.registration.active) await self.skipWaiting();
    })(),
  );
});

self.addEventListener("activate", (event) => {
  event.waitUntil(
    (async () => {
      for (const key of await caches.keys()) {
        if (key.startsWith(PREFIX) && key !== CACHE) await caches.delete(key);
      }
      await self.clients.claim();
    })(),
  );
});

// The page asks a waiting build to take over before it loads the game's files (roadlink-page.js).
self.addEventListener("message", (event) => {
  if (event.data === "activate") self.skipWaiting();
  else if (event.data === "version" && event.source) event.source.postMessage({ version: VERSION });
});

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(
    (async () => {
      const cache = await caches.open(CACHE);
      // A page opened with a query ("?debug") is still the cached page.
      const hit = await cache.match(request, { ignoreSearch: request.mode === "navigate" });
      return hit || fetch(request);
    })(),
  );
});
