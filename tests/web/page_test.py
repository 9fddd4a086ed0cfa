#!/usr/bin/env python3
"""The game's page in a real browser: Debian's chromium, headless, driven by
Selenium, the page served from 127.0.0.1.

    page_test.py SITE_DIR WASM_HEADLESS_JS [NODE]

Checks that the page loads without console errors and shows the instruction
texts after the intro (the canvas, pixel for pixel, is the screen that
kalvex-headless draws for the same seed); that keys typed into the browser
leave the instruction screen, steer and fire; that Enter pauses (two pictures
a second apart are the same) and another key resumes; that the frame
rectangles, the status line and the sight have the game's colours; and that
a replay played in the page ends with the same trace line as kalvex-headless
on the same file. At several window sizes the picture is the largest that
fits with the screen's shape, and a screenshot sampled at the centre of every
game pixel is the game's screen; in fullscreen the bar is hidden. While the
page is hidden the game's tick stands still, and the recording made across
the pause still replays to the page's trace. As a phone (portrait and
landscape, touch, device pixel ratio 2.6) the on-screen controls are shown
beside or under the picture, and touches leave the instruction screen,
steer, fire (two at once), repeat a held direction and scroll nothing. A
virtual controller steers and fires. The settings panel lists the game keys
of the program's binding table, and a key moved to one plays it. Reports (and does not judge, as it
depends on the machine) the time to the first frame, the frame period and
the page's processor time over WEB_PACING_SECONDS (default 5) of play, also
with the processor slowed four times.

Ends with status 77 (skipped) when chromium, chromedriver or Selenium is
missing.
"""
import http.server
import base64
import json
import math
import os
import shutil
import socketserver
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import zlib

SKIP = 77
SEED = 5
PALETTE = [0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
           0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF]

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.keys import Keys
except ImportError:
    print("page: skipped: Selenium for python3 is missing (Debian package python3-selenium)")
    sys.exit(SKIP)

failures = []


def check(ok, what):
    print(("ok    " if ok else "FAIL  ") + what)
    if not ok:
        failures.append(what)


# The picture the game gave the page, as colour indices, and their FNV-1a
# 64-bit hash (the trace's "screen"), with the frame and tick of the last
# frame end, in one go: the game does not run while the script does.
SNAPSHOT_JS = """
const c = kalvex.picture();
const d = c.data;
const pal = arguments[0];
const index = new Map(pal.map((v, i) => [v, i]));
const idx = new Uint8Array(c.width * c.height);
let unknown = 0;
for (let p = 0, i = 0; i < idx.length; ++i, p += 4) {
  const v = (d[p] << 16) | (d[p + 1] << 8) | d[p + 2];
  const k = index.get(v);
  if (k === undefined) ++unknown;
  idx[i] = k === undefined ? 255 : k;
}
// The hash in 32-bit halves: BigInt over every pixel is slow.
let lo = 0x84222325 >>> 0, hi = 0xcbf29ce4 >>> 0;
for (let i = 0; i < idx.length; ++i) {
  lo = (lo ^ idx[i]) >>> 0;
  // (hi:lo) * 0x100000001b3 mod 2^64 = (hi:lo) * 0x1b3 + (lo << 40)
  const l0 = lo & 0xffff, l1 = lo >>> 16;
  const a0 = l0 * 0x1b3, a1 = l1 * 0x1b3 + (a0 >>> 16);
  const nlo = ((a1 & 0xffff) << 16 | (a0 & 0xffff)) >>> 0;
  const carry = Math.floor(a1 / 65536);
  const nhi = (Math.imul(hi, 0x1b3) + carry + ((lo << 8) >>> 0)) >>> 0;
  lo = nlo; hi = nhi;
}
const hex = hi.toString(16).padStart(8, '0') + lo.toString(16).padStart(8, '0');
return {state: kalvex.state(), hash: hex, unknown: unknown,
        trace: kalvex.lastTrace(),
        sample: arguments[1].map(([x, y]) => idx[y * c.width + x])};
"""


# A screenshot (a PNG data URL) sampled at the centre of every game pixel of
# the picture, against the game's own screen. Scaling by a fraction blends
# neighbours into a pixel's edges, never into its middle by half or more: in
# each colour channel the sample may be off the pixel's own value by at most
# half the largest difference to a neighbour (so a pixel among equal ones is
# exact). Returns the number of game pixels off by more, and the first.
CENTRES_JS = """
const [url, done] = arguments;
const L = kalvex.layout();
const img = new Image();
img.onload = () => {
  const c = document.createElement('canvas');
  c.width = img.width; c.height = img.height;
  const g = c.getContext('2d');
  g.drawImage(img, 0, 0);
  const d = g.getImageData(0, 0, c.width, c.height).data;
  const s = kalvex.picture();
  const sd = s.data;
  const W = s.width, H = s.height;
  const sx = c.width / document.documentElement.clientWidth;
  let bad = 0, first = null;
  for (let y = 0; y < H; ++y) {
    const py = Math.round(L.y * sx) + Math.floor((y + 0.5) * L.height / H);
    for (let x = 0; x < W; ++x) {
      const px = Math.round(L.x * sx) + Math.floor((x + 0.5) * L.width / W);
      const p = (py * c.width + px) * 4, q = (y * W + x) * 4;
      for (let k = 0; k < 3; ++k) {
        let spread = 0;
        for (let ny = Math.max(y - 1, 0); ny <= Math.min(y + 1, H - 1); ++ny)
          for (let nx = Math.max(x - 1, 0); nx <= Math.min(x + 1, W - 1); ++nx)
            spread = Math.max(spread, Math.abs(sd[(ny * W + nx) * 4 + k] - sd[q + k]));
        if (Math.abs(d[p + k] - sd[q + k]) > spread / 2 + 1) {
          ++bad;
          if (!first) first = [x, y, [d[p], d[p + 1], d[p + 2]], [sd[q], sd[q + 1], sd[q + 2]]];
          break;
        }
      }
    }
  }
  done({bad: bad, first: first});
};
img.src = url;
"""

# Where the picture, the bar and the controls are, in CSS pixels.
GEOMETRY_JS = """
const r = (e) => { const b = e.getBoundingClientRect(); return [b.left, b.top, b.right, b.bottom]; };
const bar = document.getElementById('bar');
return {view: r(document.getElementById('view')), bar: bar.hidden ? null : r(bar),
        size: [document.documentElement.clientWidth, document.documentElement.clientHeight],
        controls: document.getElementById('touch').hidden ? [] :
          [...document.querySelectorAll('#touch .ctl')].map(r),
        layout: kalvex.layout(), scrollY: window.scrollY, scrollX: window.scrollX};
"""


def overlap(a, b):
    return a[0] < b[2] - 0.5 and b[0] < a[2] - 0.5 and a[1] < b[3] - 0.5 and b[1] < a[3] - 0.5


def centre(r):
    return ((r[0] + r[2]) / 2, (r[1] + r[3]) / 2)


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def serve(site):
    handler = lambda *a, **k: Quiet(*a, directory=site, **k)  # noqa: E731
    httpd = socketserver.TCPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=httpd.serve_forever, daemon=True).start()
    return httpd


def browser(profile, size):
    chromium = shutil.which("chromium") or "/usr/bin/chromium"
    driver = shutil.which("chromedriver") or "/usr/bin/chromedriver"
    if not os.path.exists(chromium) or not os.path.exists(driver):
        print("page: skipped: chromium or chromedriver is missing (Debian packages chromium, chromium-driver)")
        sys.exit(SKIP)
    o = webdriver.ChromeOptions()
    for a in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
              "--disable-component-update", "--disable-sync", f"--user-data-dir={profile}",
              f"--window-size={size[0]},{size[1]}"]:
        o.add_argument(a)
    if os.getuid() == 0:
        o.add_argument("--no-sandbox")
    o.binary_location = chromium
    o.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    d = webdriver.Chrome(service=Service(driver), options=o)
    # The page has the focus, as a page being played has.
    d.execute_cdp_cmd("Emulation.setFocusEmulationEnabled", {"enabled": True})
    return d


def emulate(d, w, h, dpr=1, mobile=False):
    d.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                      {"width": w, "height": h, "deviceScaleFactor": dpr, "mobile": mobile})
    d.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": mobile, "maxTouchPoints": 5})


def touch(d, kind, points):
    """Touches through the DevTools protocol: points are (id, x, y), those down after the event."""
    d.execute_cdp_cmd("Input.dispatchTouchEvent",
                      {"type": kind, "touchPoints": [{"x": x, "y": y, "id": i} for i, x, y in points]})


def wait_frames_stop(d):
    """Waits (8 s at most) until no frame ends for a second: the game's pause
    has begun at its next poll. A hit flash holds one frame for 550 ms, and a
    pause key typed just before a lost ship waits in the buffer through the
    Be-Ready phase, as it always did: neither is the pause. Returns the frame
    it stands at."""
    end, last, since = time.time() + 8, -1, time.time()
    while time.time() < end:
        f_now = d.execute_script("return kalvex.state().frame")
        if f_now != last:
            last, since = f_now, time.time()
        elif time.time() - since >= 1.0:
            break
        time.sleep(0.1)
    return last


def trace(d):
    return json.loads(d.execute_script("return kalvex.lastTrace()"))


def wait_trace(d, cond, timeout):
    """The first trace line within timeout for which cond holds, else the last one."""
    end, t = time.time() + timeout, trace(d)
    while not cond(t) and time.time() < end:
        time.sleep(0.05)
        t = trace(d)
    return t


def pacing(d, seconds, what):
    """Prints the frame period and the main thread's load over some seconds of
    play (the page's Performance domain enabled before: enabling it stalls the
    page for a moment)."""
    m0 = {m["name"]: m["value"] for m in d.execute_cdp_cmd("Performance.getMetrics", {})["metrics"]}
    w0 = time.time()
    n0 = len(d.execute_script("return kalvex.frameTimes()"))
    time.sleep(seconds)
    times = d.execute_script("return kalvex.frameTimes()")
    m1 = {m["name"]: m["value"] for m in d.execute_cdp_cmd("Performance.getMetrics", {})["metrics"]}
    wall = time.time() - w0
    periods = sorted(b - a for a, b in zip(times[max(n0 - 1, 0):], times[max(n0, 1):]))
    median = statistics.median(periods) if periods else 0
    if periods:
        print(f"page{what}: {len(periods)} frames over {wall:.1f} s: period median {median:.2f} ms, "
              f"p95 {periods[int(len(periods) * 0.95)]:.2f} ms, max {periods[-1]:.2f} ms")
    print(f"page{what}: main thread busy {100 * (m1['TaskDuration'] - m0['TaskDuration']) / wall:.1f} % "
          f"(script {100 * (m1['ScriptDuration'] - m0['ScriptDuration']) / wall:.1f} %)")
    return median


PAD_JS = """
const [connected, pressed, axes] = arguments;
if (!window.__pads) {
  window.__pads = [];
  Object.defineProperty(navigator, 'getGamepads', {value: () => window.__pads, configurable: true});
}
window.__pads = [{id: 'Virtual pad', index: 0, connected: connected, mapping: 'standard', timestamp: performance.now(),
                  axes: axes, buttons: Array.from({length: 17}, (_, i) => ({pressed: pressed.includes(i),
                                                                              value: pressed.includes(i) ? 1 : 0}))}];
"""


def check_gamepad(d):
    """A virtual controller (the browser's standard layout) steers and fires
    by the window's table; its stick has the dead zone; it comes and goes."""
    pad = lambda pressed=(), axes=(0, 0, 0, 0), on=True: d.execute_script(PAD_JS, on, list(pressed), list(axes))  # noqa: E731
    status = lambda: d.execute_script("return document.getElementById('status').textContent")  # noqa: E731
    pad()
    wait_for(d, "return document.getElementById('status').textContent.includes('connected')", 5, "a controller connects")
    check(status() == "Controller connected: Virtual pad", f"plugging a controller in says so ({status()!r})")
    t = trace(d)
    pad(pressed=[14])  # the D-pad's left
    t1 = wait_trace(d, lambda u: u["shipx"] < t["shipx"], 5)
    pad()
    y = t1["shipy"]
    pad(axes=[0.2, 0.24, 0, 0])  # inside the dead zone: nothing
    time.sleep(0.3)
    t2 = trace(d)
    pad(axes=[0.1, 0.9, 0, 0])  # the stick down
    t3 = wait_trace(d, lambda u: u["shipy"] > t2["shipy"], 5)
    pad()
    pad(pressed=[0])  # south: fire
    t4 = wait_trace(d, lambda u: u["skott"] != 0, 5)
    pad()
    check(t1["shipx"] < t["shipx"] and t2["shipy"] == y and t3["shipy"] > y and t4["skott"] != 0,
          f"the controller's D-pad steers left ({t['shipx']} -> {t1['shipx']}), the stick in its dead zone "
          f"does nothing ({y} -> {t2['shipy']}), out of it down (-> {t3['shipy']}), south fires ({t4['skott']})")
    pad(on=False)
    wait_for(d, "return document.getElementById('status').textContent.includes('disconnected')", 5,
             "unplugging the controller says so")
    wait_for(d, "return document.getElementById('status').textContent === ''", 5, "the message goes away")


# The settings panel's key rows: each one's game key, text, full label and key.
BINDING_ROWS_JS = """
return [...document.querySelectorAll('#bindings tr')].map((r) =>
  [r.dataset.action, r.cells[0].textContent, r.title, r.querySelector('button').textContent]);
"""


def bind(d, action, key):
    """Gives `key` to a game key in the settings panel (open); returns what the page keeps."""
    d.find_element("css selector", f"#bindings tr[data-action={action}] button").click()
    press(d, key)
    return json.loads(d.execute_script("return localStorage.getItem('kalvex-settings')"))["keys"]


def check_settings(d):
    """The settings panel offers the game keys of the binding table, as the
    program gives them; a key moved there plays the game key; a key given to
    a second game key swaps the two; the page keeps the keys by their game
    key's name."""
    d.find_element("id", "setup").click()
    table = d.execute_script("return kalvex.pageKeys().bindings")
    rows = d.execute_script(BINDING_ROWS_JS)
    check(len(table) >= 6 and [r[0] for r in rows] == [b["name"] for b in table]
          and [r[2] for r in rows] == [b["label"] for b in table] and all(r[1] and r[3] for r in rows),
          f"the settings panel lists the program's game keys ({[r[0] for r in rows]}, "
          f"program: {[b['name'] for b in table]})")
    help_before = d.find_element("id", "help").text
    saved = bind(d, "up", "w")
    d.find_element("id", "close").click()
    help_after = d.find_element("id", "help").text
    check(help_before.startswith("Arrows steer") and help_after.startswith("Left/Right/W/Down steer"),
          f"the help line names the keys in force ({help_before!r}, then {help_after!r})")
    y0 = trace(d)["shipy"]
    press(d, "w")
    t = wait_trace(d, lambda u: u["shipy"] < y0, 5)
    check(saved == {"up": "w"} and t["shipy"] < y0,
          f"W set for steering up in the settings is kept ({saved}) and steers up ({y0} -> {t['shipy']})")
    # Fire takes W, steering up takes fire's Space.
    d.find_element("id", "setup").click()
    swapped = bind(d, "fire", "w")
    shown = {r[0]: r[3] for r in d.execute_script(BINDING_ROWS_JS)}
    d.find_element("id", "close").click()
    wait_trace(d, lambda u: u["skott"] == 0, 5)
    press(d, "w")
    t1 = wait_trace(d, lambda u: u["skott"] != 0, 5)
    y0 = trace(d)["shipy"]
    press(d, Keys.SPACE)
    t2 = wait_trace(d, lambda u: u["shipy"] < y0, 5)
    check(swapped == {"up": " ", "fire": "w"} and (shown["up"], shown["fire"]) == ("Space", "W")
          and t1["skott"] != 0 and t2["shipy"] < y0,
          f"W given to fire swaps it with steering up ({swapped}, shown {shown['up']}, {shown['fire']}): W fires "
          f"({t1['skott']}), Space steers up ({y0} -> {t2['shipy']})")
    d.find_element("id", "setup").click()
    back = bind(d, "up", "w")
    d.find_element("id", "close").click()
    check(back == {"up": "w"}, f"W given back to steering up leaves fire on its own key ({back})")
    # Whole multiples only: the largest that fits.
    choose = "const s = document.getElementById('scaling'); s.value = arguments[0]; s.dispatchEvent(new Event('change'))"
    d.execute_script(choose, "whole")
    whole = d.execute_script("const L = kalvex.layout(); return [L.width, L.height]")
    d.execute_script(choose, "sharp")
    sharp = d.execute_script("const L = kalvex.layout(); return [L.width, L.height]")
    k = sharp[0] // 640
    check(whole == [640 * k, 480 * k] and sharp[0] > whole[0],
          f"whole multiples only show {k}x ({whole}), sharp scaling fills the space ({sharp})")


def check_sizes(d, shots):
    """In the game's pause (the picture stands still): the picture's size and
    every game pixel's colour at each size, and fullscreen."""
    for w, h, dpr in [(1920, 937, 1), (1280, 720, 1), (800, 600, 1), (800, 600, 2), (500, 400, 3), (500, 400, 1)]:
        emulate(d, w, h, dpr)
        # The page lays out again when the browser tells it of a new size or
        # ratio; the emulated ratio alone fires no event in headless
        # chromium (neither a resize nor a change of the resolution media
        # query), so the test gives the page its resize. Then two frames for
        # the picture to be painted.
        d.execute_script("window.dispatchEvent(new Event('resize'))")
        wait_for(d, f"const L = kalvex.layout(); return L.dpr === {dpr} && "
                 f"L.cssWidth <= {w} && document.documentElement.clientWidth === {w}", 5,
                 f"the page lays out at {w} x {h}, device pixel ratio {dpr}")
        d.execute_async_script("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(done))")
        time.sleep(0.1)
        g = d.execute_script(GEOMETRY_JS)
        v, top = g["view"], g["bar"][1]
        vw, vh = v[2] - v[0], v[3] - v[1]
        # In whole device pixels: the height above the bar, then the width.
        want = math.floor(min(w * dpr, math.floor(top * dpr) * 4 / 3)) / dpr
        check(abs(vw - want) <= 1 and abs(vh - vw * 3 / 4) <= 1 and v[3] <= top + 0.01 and v[0] >= 0,
              f"at {w} x {h} the picture is the largest 4:3 above the bar ({vw:.1f} x {vh:.1f}, want {want:.1f} wide)")
        shot = d.execute_cdp_cmd("Page.captureScreenshot", {"format": "png"})["data"]
        if shots:
            with open(os.path.join(shots, f"page-{w}x{h}@{dpr}.png"), "wb") as f:
                f.write(base64.b64decode(shot))
        # Below 1.4 device pixels a game pixel, the device pixel nearest to
        # a game pixel's centre may lie in its soft edge: 800 x 600 is checked
        # at a device pixel ratio of 2, and looked at at 1, as 500 x 400 is.
        if vw * dpr >= 1.4 * 640:
            r = d.execute_async_script(CENTRES_JS, "data:image/png;base64," + shot)
            check(r["bad"] == 0, f"at {w} x {h}, device pixel ratio {dpr}, every game pixel of the screenshot has "
                  f"its colour (wrong: {r['bad']}, first {r['first']})")
    d.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
    d.find_element("id", "fullscreen").click()
    time.sleep(0.5)
    g = d.execute_script(GEOMETRY_JS)
    v, (w, h) = g["view"], g["size"]
    in_full = d.execute_script("return !!document.fullscreenElement")
    check(in_full and g["bar"] is None and abs((v[2] - v[0]) - min(w, h * 4 / 3)) <= 1,
          f"in fullscreen the bar is hidden and the picture fills {w} x {h} ({v})")
    if shots:
        d.save_screenshot(os.path.join(shots, "page-fullscreen.png"))
    d.execute_script("document.exitFullscreen()")
    time.sleep(0.3)


def check_page_pause(d):
    """Hidden, the page stands still: no tick passes; shown again, it goes on."""
    d.execute_cdp_cmd("Emulation.setFocusEmulationEnabled", {"enabled": False})
    d.execute_cdp_cmd("Page.setWebLifecycleState", {"state": "frozen"})
    d.execute_cdp_cmd("Page.setWebLifecycleState", {"state": "active"})
    time.sleep(0.3)
    a = d.execute_script("return [document.visibilityState, kalvex.state().tick]")
    time.sleep(1.5)
    b = d.execute_script("return [document.visibilityState, kalvex.state().tick]")
    check(a[0] == "hidden" and a == b, f"while the page is hidden no tick passes ({a} -> {b})")
    d.execute_cdp_cmd("Emulation.setFocusEmulationEnabled", {"enabled": True})
    if d.execute_script("return document.getElementById('prompt').classList.contains('shown')"):
        d.find_element("id", "prompt").click()
    wait_for(d, "return kalvex.state().tick > %d" % b[1], 5, "the game goes on when the page is shown again")


def stop_server_when_cached(d, httpd):
    """Waits for the service worker's copy of the site, then stops the server:
    what the page loads from then on comes from that copy."""
    ready = d.execute_async_script("""
        const done = arguments[0];
        navigator.serviceWorker.ready.then(() => caches.keys()).then((k) => done(k)).catch((e) => done(String(e)));""")
    check(isinstance(ready, list) and len(ready) == 1 and ready[0].startswith("kalvex-"),
          f"the service worker keeps the site in one cache of the build's name ({ready})")
    httpd.shutdown()
    httpd.server_close()


def check_touch(d, url, shots):
    """As a phone: the controls, a tap, steering, firing, two touches at once,
    a held direction's repeats, sliding to another direction, no scrolling."""
    emulate(d, 412, 915, 2.6, True)
    d.get(f"{url}?seed={SEED}")
    wait_for(d, "return window.kalvex && kalvex.firstFrameMs() !== null", 20,
             "the phone's page starts (offline, from the service worker's copy)")
    d.execute_script("document.getElementById('setup').click()")
    up = d.execute_script("return document.querySelector('#bindings tr[data-action=up] button').textContent")
    d.execute_script("document.getElementById('close').click()")
    check(up == "W", f"a new visit reads the settings: steering up is {up!r}")
    d.execute_script("kalvex.traceEnable()")
    for w, h in [(412, 915), (915, 412)]:
        emulate(d, w, h, 2.6, True)
        time.sleep(0.3)
        g = d.execute_script(GEOMETRY_JS)
        on_picture = [c for c in g["controls"] if overlap(c, g["view"])]
        small = [c for c in g["controls"] if min(c[2] - c[0], c[3] - c[1]) < 48]
        check(len(g["controls"]) == 6 and not on_picture and not small,
              f"at {w} x {h} (touch) the six controls are shown, at least 48 px, none over the picture "
              f"({len(g['controls'])} shown, {len(on_picture)} over it, {len(small)} small)")
        if shots:
            d.save_screenshot(os.path.join(shots, f"phone-{w}x{h}.png"))
    # Play in landscape: the layout changed under the running game.
    wait_for(d, "return kalvex.state().frame >= 160", 30, "the phone's intro ends")
    g = d.execute_script(GEOMETRY_JS)
    pad, fire = g["controls"][0], g["controls"][1]
    vx, vy = centre(g["view"])
    touch(d, "touchStart", [(1, vx, vy)])
    touch(d, "touchEnd", [])
    t = wait_trace(d, lambda t: t["start"] > 1, 5)
    check(t["start"] > 1, "a tap on the picture leaves the instruction screen")
    t = wait_trace(d, lambda t: t["start"] == 0, 5)
    third = (pad[2] - pad[0]) / 3
    left = (pad[0] + third / 2, (pad[1] + pad[3]) / 2)
    up = ((pad[0] + pad[2]) / 2, pad[1] + third / 2)
    right = (pad[2] - third / 2, (pad[1] + pad[3]) / 2)
    x0 = t["shipx"]
    touch(d, "touchStart", [(1, *left)])
    time.sleep(0.1)
    touch(d, "touchEnd", [])
    t = wait_trace(d, lambda t: t["shipx"] < x0, 5)
    check(t["shipx"] < x0, f"the pad's left arrow steers left ({x0} -> {t['shipx']})")
    # Two fingers: up held on the pad, then fire with the other.
    y0 = t["shipy"]
    touch(d, "touchStart", [(1, *up)])
    t = wait_trace(d, lambda t: t["shipy"] < y0, 5)
    touch(d, "touchStart", [(1, *up), (2, *centre(fire))])
    t2 = wait_trace(d, lambda t: t["skott"] != 0, 5)
    touch(d, "touchEnd", [])
    check(t["shipy"] < y0 and t2["skott"] != 0, f"two touches steer up and fire at once ({y0} -> {t['shipy']}, "
          f"shot {t2['skott']})")
    # A direction held for 1.5 s repeats as a held key does; sliding to
    # another direction is that direction's keystroke.
    rec = lambda: d.execute_script("return kalvex.replay()").splitlines()  # noqa: E731
    n0 = len(rec())
    touch(d, "touchStart", [(1, *right)])
    time.sleep(1.5)
    touch(d, "touchMove", [(1, *up)])
    time.sleep(0.2)
    touch(d, "touchEnd", [])
    time.sleep(0.2)
    new = " ".join(rec()[n0:])
    check(new.count("right") >= 5 and "up" in new.split("right")[-1],
          f"a held direction repeats ({new.count('right')} rights) and a slide gives the new direction")
    g = d.execute_script(GEOMETRY_JS)
    check(g["scrollX"] == 0 and g["scrollY"] == 0, "nothing scrolled")
    # II pauses; at this fractional device pixel ratio too every game pixel
    # has its colour.
    pause = centre(g["controls"][2])
    touch(d, "touchStart", [(1, *pause)])
    touch(d, "touchEnd", [])
    last = wait_frames_stop(d)
    shot = d.execute_cdp_cmd("Page.captureScreenshot", {"format": "png"})["data"]
    r = d.execute_async_script(CENTRES_JS, "data:image/png;base64," + shot)
    check(d.execute_script("return kalvex.state().frame") == last and r["bad"] == 0,
          f"II pauses, and at 915 x 412, device pixel ratio 2.6, every game pixel has its colour (wrong: {r['bad']}, "
          f"first {r['first']})")
    if shots:
        with open(os.path.join(shots, "phone-915x412-play.png"), "wb") as f:
            f.write(base64.b64decode(shot))


def wait_for(d, cond_js, timeout, what):
    end = time.time() + timeout
    while time.time() < end:
        if d.execute_script(cond_js):
            return True
        time.sleep(0.05)
    check(False, what + " (timed out)")
    return False


def snapshot(d, points=()):
    return d.execute_script(SNAPSHOT_JS, PALETTE, [list(p) for p in points])


def headless_trace(js, node, args):
    out = subprocess.run([node, js, "--trace", "-"] + args, stdout=subprocess.PIPE, check=True)
    return [json.loads(line) for line in out.stdout.splitlines()]


def read_png(path):
    """(width, height, palette, indices) of an 8-bit palette PNG whose chunks
    are whole, else None."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    pos, chunks = 8, {}
    while pos < len(data):
        n = int.from_bytes(data[pos:pos + 4], "big")
        kind = data[pos + 4:pos + 8].decode("latin-1")
        if zlib.crc32(data[pos + 4:pos + 8 + n]) != int.from_bytes(data[pos + 8 + n:pos + 12 + n], "big"):
            return None
        chunks[kind] = chunks.get(kind, b"") + data[pos + 8:pos + 8 + n]
        pos += 12 + n
    ihdr = chunks["IHDR"]
    w, h, depth, colour = int.from_bytes(ihdr[0:4], "big"), int.from_bytes(ihdr[4:8], "big"), ihdr[8], ihdr[9]
    if depth != 8 or colour != 3:
        return None
    plte = chunks["PLTE"]
    palette = [int.from_bytes(plte[i:i + 3], "big") for i in range(0, len(plte), 3)]
    raw = zlib.decompress(chunks["IDAT"])
    rows = [raw[y * (w + 1):(y + 1) * (w + 1)] for y in range(h)]
    if any(r[0] != 0 for r in rows):
        return None
    return w, h, palette, b"".join(r[1:] for r in rows)


# Plays a WebM (base64) in a <video> of the page: its size and duration once
# the browser has read it to the end (a recording's duration is known only
# then).
PLAY_VIDEO_JS = """
const [data, done] = [arguments[0], arguments[arguments.length - 1]];
const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
const v = document.createElement("video");
v.muted = true;
const finish = (error) => done({ w: v.videoWidth, h: v.videoHeight, duration: v.duration, error: error || null });
v.onerror = () => finish(String(v.error && v.error.message));
v.onloadedmetadata = () => {
  if (Number.isFinite(v.duration)) return finish();
  v.ondurationchange = () => { if (Number.isFinite(v.duration)) finish(); };
  v.currentTime = 1e9;
};
v.src = URL.createObjectURL(new Blob([bytes], { type: "video/webm" }));
setTimeout(() => finish("timed out"), 10000);
"""


def check_record(d, seconds, shots):
    """The Record video button records a WebM of the game's picture at twice
    its size that the browser plays back."""
    with tempfile.TemporaryDirectory() as downloads:
        d.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
        button = d.find_element("id", "record")
        button.click()
        check(button.text == "Stop video", f"Record video starts a recording (the button says {button.text!r})")
        time.sleep(seconds)
        button.click()
        end, files = time.time() + 10, []
        while time.time() < end and not files:
            files = [f for f in os.listdir(downloads) if f.endswith(".webm")]
            time.sleep(0.1)
        check(bool(files), "Stop video downloads a .webm file")
        if not files:
            return
        time.sleep(0.5)  # the download is written out
        with open(os.path.join(downloads, files[0]), "rb") as f:
            data = f.read()
        if shots:
            shutil.copy(os.path.join(downloads, files[0]), os.path.join(shots, "page-video.webm"))
    r = d.execute_async_script(PLAY_VIDEO_JS, base64.b64encode(data).decode("ascii"))
    check(r["error"] is None and r["w"] == 1280 and r["h"] == 960 and 0.5 * seconds < r["duration"] < 3 * seconds,
          f"the browser plays the recorded video back: 1280 x 960, {seconds} s ({r})")


def press(d, key, hold=0.06):
    ActionChains(d).key_down(key).pause(hold).key_up(key).perform()


def main():
    site, wasm = sys.argv[1], sys.argv[2]
    node = sys.argv[3] if len(sys.argv) > 3 else "node"
    pacing_s = float(os.environ.get("WEB_PACING_SECONDS", "5"))
    shots = os.environ.get("WEB_SHOTS_DIR")
    if not os.path.exists(os.path.join(site, "kalvex.wasm")):
        print(f"page: FAIL: no page built in {site}")
        return 1
    # The icons are fetched on a first visit: their data deflated, not stored
    # as the build's own PNG writer leaves it.
    for n in (192, 512):
        path = os.path.join(site, f"icon-{n}.png")
        icon, size = read_png(path), os.path.getsize(path)
        check(icon is not None and icon[:2] == (n, n) and size < n * n // 20,
              f"icon-{n}.png is a {n} x {n} palette PNG, its data deflated ({size} bytes)")
    # The frames of the intro and the instruction screen, as kalvex-headless
    # draws them for the page's seed.
    reference = {t["frame"]: t for t in headless_trace(wasm, node, ["--seed", str(SEED), "--frames", "400"])}

    httpd = serve(site)
    url = f"http://127.0.0.1:{httpd.server_address[1]}/"
    with tempfile.TemporaryDirectory() as profile:
        d = browser(profile, (1400, 1100))
        try:
            t0 = time.time()
            d.get(f"{url}?seed={SEED}")
            wait_for(d, "return kalvex.firstFrameMs() !== null", 20, "the first frame is shown")
            print(f"page: first frame {d.execute_script('return kalvex.firstFrameMs()'):.0f} ms after the page "
                  f"began loading ({time.time() - t0:.2f} s to get here)")
            d.execute_script("kalvex.traceEnable()")
            d.execute_cdp_cmd("Performance.enable", {})

            # The instruction screen: the canvas is kalvex-headless's screen.
            wait_for(d, "return kalvex.state().frame >= 170", 30, "the intro ends")
            s = snapshot(d)
            f = s["state"]["frame"]
            wanted = {reference[k]["screen"] for k in (f - 1, f, f + 1) if k in reference}
            check(s["unknown"] == 0, "every canvas pixel has one of the 16 colours")
            check(s["hash"] in wanted, f"the instruction screen (frame {f}) is the one kalvex-headless draws")
            if shots:
                d.save_screenshot(os.path.join(shots, "page-1400x1100.png"))

            # Keys: leave the instruction screen, then the Be-Ready phase.
            canvas = d.find_element("id", "view")
            canvas.click()
            press(d, Keys.SPACE)
            # The Be-Ready step takes 30 frames.
            wait_for(d, "return kalvex.state().frame > %d" % (f + 80), 30, "the game starts after a key")
            # Colours: the frame rectangles, the status line, the sight at the
            # centre before any steering.
            tr = json.loads(d.execute_script("return kalvex.lastTrace()"))
            sx, sy = int(tr["shipx"]), int(tr["shipy"])
            pts = [(0, 100), (1, 101), (2, 102), (320, 479)]
            pts += [(sx - 4, sy), (sx + 4, sy), (sx, sy - 4), (sx, sy + 4)]
            pts += [(sx - 2, sy), (sx + 2, sy), (sx, sy - 2), (sx, sy + 2)]
            pts += [(x, y) for y in range(0, 16) for x in range(136, 520, 2)]
            got = snapshot(d, pts)["sample"]
            frame_ok = got[0:4] in ([1, 9, 1, 1], [7, 15, 7, 7])
            check(frame_ok, f"the frame rectangles are blue, light blue, blue (got {got[0:4]})")
            # The sight's arms: light blue near the centre, blue beyond (a
            # star may cover one pixel).
            check(got[4:8].count(1) >= 3 and got[8:12].count(9) >= 3,
                  f"the sight at ({sx}, {sy}) is blue outside, light blue inside (got {got[4:12]})")
            check(15 in got[12:], "the status line has white text")
            if shots:
                d.save_screenshot(os.path.join(shots, "page-play-1400x1100.png"))

            # The Screenshot button downloads the screen as a palette PNG of
            # the 16 colours, pixel values the colour indices.
            with tempfile.TemporaryDirectory() as downloads:
                d.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
                d.find_element("id", "shot").click()
                end, files = time.time() + 10, []
                while time.time() < end and not files:
                    files = [f for f in os.listdir(downloads) if f.endswith(".png")]
                    time.sleep(0.1)
                png = read_png(os.path.join(downloads, files[0])) if files else None
            check(png is not None and png[0:2] == (640, 480) and png[2] == PALETTE and max(png[3]) <= 15
                  and png[3][100 * 640] == 1 and png[3][101 * 640 + 1] == 9,
                  "the Screenshot button downloads the screen as a palette PNG" +
                  (f" ({files[0]})" if files else ""))

            check_record(d, 2, shots)

            # Steering and firing.
            x0 = tr["shipx"]
            press(d, Keys.ARROW_LEFT)
            x1, end = x0, time.time() + 5
            while x1 >= x0 and time.time() < end:
                time.sleep(0.1)
                x1 = json.loads(d.execute_script("return kalvex.lastTrace()"))["shipx"]
            check(x1 < x0, f"the left arrow steers the sight left ({x0} -> {x1})")
            press(d, Keys.ARROW_RIGHT)
            press(d, Keys.SPACE)
            fired = False
            end = time.time() + 5
            while time.time() < end and not fired:
                fired = json.loads(d.execute_script("return kalvex.lastTrace()"))["skott"] != 0
                time.sleep(0.01)
            check(fired, "the space bar fires")
            check_gamepad(d)
            check_settings(d)

            # Pacing and processor time over some seconds of play, also with
            # the processor four times slower.
            pacing(d, pacing_s, "")
            d.execute_cdp_cmd("Emulation.setCPUThrottlingRate", {"rate": 4})
            # Reported, not asserted: timings depend on the machine and its load.
            pacing(d, 4, " (processor / 4)")
            d.execute_cdp_cmd("Emulation.setCPUThrottlingRate", {"rate": 1})

            # Pause: Enter stops the picture, another key resumes it.
            press(d, Keys.ENTER)
            # The pause begins at the game's next poll: the frames stop.
            wait_frames_stop(d)
            a = snapshot(d)
            time.sleep(1.0)
            b = snapshot(d)
            check(a["hash"] == b["hash"] and a["state"]["frame"] == b["state"]["frame"],
                  "Enter pauses: two pictures a second apart are the same")
            check_sizes(d, shots)
            press(d, "x")
            wait_for(d, "return kalvex.state().frame > %d" % b["state"]["frame"], 5, "another key resumes the game")
            check(d.execute_script("return kalvex.state().frame") > b["state"]["frame"], "another key resumes the game")
            check_page_pause(d)

            # The page's recording of the game typed above, replayed by
            # kalvex-headless, ends with the page's last trace line.
            rec = d.execute_script("return [kalvex.replay(), kalvex.lastTrace()]")
            with tempfile.NamedTemporaryFile("w", suffix=".replay", delete=False) as f_:
                f_.write(rec[0])
                rec_path = f_.name
            out = subprocess.run([node, wasm, "--keys", rec_path, "--trace", "-"], stdout=subprocess.PIPE)
            os.unlink(rec_path)
            last = out.stdout.splitlines()[-1].decode() if out.returncode == 0 and out.stdout else ""
            check(rec[0].count("\n") > 5 and last == rec[1],
                  "the page's recording replays in kalvex-headless to the page's last trace line")

            # A replay played in the page (at full speed) ends with the same
            # trace line as kalvex-headless on the same file.
            replay = "seed 4242\nmode vga\n151 space\n200 left\n230 space\n260 up\n300 enter\n320 esc\n" \
                     "400 right\n420 space\n600 down\n650 space\nend 1500\n"
            with tempfile.NamedTemporaryFile("w", suffix=".replay", delete=False) as f_:
                f_.write(replay)
                replay_path = f_.name
            want = subprocess.run([node, wasm, "--keys", replay_path, "--trace", "-"], stdout=subprocess.PIPE,
                                  check=True).stdout.splitlines()[-1].decode()
            os.unlink(replay_path)
            # The replay runs in the same page (no reload), and says so
            # beside the buttons.
            d.execute_script("window.samePage = true; kalvex.playReplay(arguments[0], true)", replay)
            wait_for(d, "return kalvex.firstFrameMs() !== null", 20, "the replay starts")
            d.execute_script("kalvex.traceEnable()")
            mode = d.execute_script("return document.getElementById('mode').textContent")
            wait_for(d, "return kalvex.state().ended", 120, "the replay ends")
            got_line = d.execute_script("return kalvex.lastTrace()")
            check(got_line == want, "the replay's last trace line is kalvex-headless's")
            if got_line != want:
                print("  page:     " + got_line[:200])
                print("  headless: " + want[:200])
            again = d.find_element("id", "again")
            shown = again.is_displayed()
            again.click()
            wait_for(d, "return kalvex.firstFrameMs() !== null && kalvex.state().frame > 5", 20, "a new game starts")
            check(mode.startswith("Replay") and shown and d.execute_script(
                  "return window.samePage === true && document.getElementById('mode').textContent === ''"),
                  f"a replay shows {mode!r}; at its end Play again starts a game in the same page")

            # Replays get the native programs' limits and errors, each in the
            # status line: a NUL byte is refused, not an early end; an
            # oversized file is refused; three hours of a held arrow (3 MB)
            # plays.
            for data_js, want_status in (
                    ("'seed 1\\nmode vga\\n151 sp\\u0000ace\\nend 300\\n'",
                     "replay line 3: unknown key 'sp\\x00ace'"),
                    ("new Uint8Array(64 * 1024 * 1024 + 1)", "replay: the file is larger than 64 MiB")):
                d.execute_script(f"kalvex.playReplay({data_js}, true)")
                wait_for(d, "return document.getElementById('status').textContent !== ''", 20, want_status)
                got_status = d.execute_script("return document.getElementById('status').textContent")
                check(got_status == want_status, f"a bad replay is refused in the status line ({got_status!r})")
            d.execute_script("""
                const lines = ["seed 1\\nmode vga\\n"];
                for (let t = 151; t < 300000; ++t) lines.push(t + " left\\n");
                lines.push("end 300000\\n");
                kalvex.playReplay(lines.join(""), true);""")
            wait_for(d, "return kalvex.state().frame > 300 || document.getElementById('status').textContent !== ''",
                     60, "a 3 MB replay plays")
            got_status = d.execute_script("return document.getElementById('status').textContent")
            check(got_status == "" and d.execute_script("return kalvex.state().frame") > 300,
                  f"a 3 MB replay plays ({got_status!r})")

            # The phone loads the page with the server stopped: from the
            # service worker's copy.
            stop_server_when_cached(d, httpd)
            check_touch(d, url, shots)

            errors = [e for e in d.get_log("browser") if e["level"] == "SEVERE"]
            check(not errors, "no console errors" + (f": {errors[:3]}" if errors else ""))
        finally:
            d.quit()
            httpd.shutdown()
            httpd.server_close()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
