# Writes the service worker into the site with the site's version: a digest of
# every file it caches, so that any change of them is a new cache.
#   cmake -DSITE=DIR -DTEMPLATE=sw.js -P site_version.cmake
set(digests "")
foreach(f index.html kalvex.js kalvex.wasm manifest.webmanifest icon-192.png icon-512.png)
  file(SHA256 "${SITE}/${f}" d)
  string(APPEND digests "${d}")
endforeach()
string(SHA256 version "${digests}")
string(SUBSTRING "${version}" 0 16 KALVEX_SITE_VERSION)
configure_file("${TEMPLATE}" "${SITE}/sw.js.tmp" @ONLY)
file(RENAME "${SITE}/sw.js.tmp" "${SITE}/sw.js")
