"use strict";
// The page's offline copy: the site's files are kept in a cache named by
// the build (the version below is a digest of the files, written in at build
// time), served from there first, so that after one visit the game starts
// with no network. A new build is a new service worker with a new cache name:
// it fetches the new files, takes over, and deletes the old cache.
const CACHE = "kalvex-@KALVEX_SITE_VERSION@";
// What the game needs to start; the large icon is kept once the browser asks
// for it. The page is kept under both of its names from one fetch.
const FILES = ["./", "kalvex.js", "kalvex.wasm", "manifest.webmanifest", "icon-192.png"];

// Each file is asked of the server again ("no-cache"), never taken unasked
// from the browser's cache, which may hold another build's; a file the page
// has just loaded then comes back as "not modified", not a second download.
function keep(c, f) {
  return fetch(new Request(f, { cache: "no-cache" })).then((r) => {
    if (!r.ok) throw new Error(`${f}: ${r.status}`);
    return f === "./" ? Promise.all([c.put("index.html", r.clone()), c.put(f, r)]) : c.put(f, r);
  });
}

self.addEventListener("install", (e) => {
  e.waitUntil(caches.open(CACHE).then((c) => Promise.all(FILES.map((f) => keep(c, f))))
    .then(() => self.skipWaiting()));
});

self.addEventListener("activate", (e) => {
  e.waitUntil(caches.keys()
    .then((keys) => Promise.all(keys.filter((k) => k.startsWith("kalvex-") && k !== CACHE).map((k) => caches.delete(k))))
    .then(() => self.clients.claim()));
});

self.addEventListener("fetch", (e) => {
  const url = new URL(e.request.url);
  if (e.request.method !== "GET" || url.origin !== self.location.origin) return;
  // The address's query (?seed=N) does not name another file.
  e.respondWith(caches.open(CACHE).then((c) => c.match(e.request, { ignoreSearch: true }).then((hit) => hit ||
    fetch(e.request).then((r) => {
      if (r.ok) c.put(e.request, r.clone());
      return r;
    }))));
});
