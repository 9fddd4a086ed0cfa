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
on the same file. Reports the time to the first frame, the frame period and
the page's processor time over WEB_PACING_SECONDS (default 5) of play.

Ends with status 77 (skipped) when chromium, chromedriver or Selenium is
missing.
"""
import http.server
import json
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


# The canvas as colour indices and their FNV-1a 64-bit hash (the trace's
# "screen"), with the frame and tick of the last frame end, in one go: the
# game does not run while the script does.
SNAPSHOT_JS = """
const c = document.getElementById('screen');
const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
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
    return webdriver.Chrome(service=Service(driver), options=o)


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
    """(width, height, palette, indices) of an 8-bit palette PNG, else None."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    pos, chunks = 8, {}
    while pos < len(data):
        n = int.from_bytes(data[pos:pos + 4], "big")
        kind = data[pos + 4:pos + 8].decode("latin-1")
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

            # The instruction screen: the canvas is kalvex-headless's screen.
            wait_for(d, "return kalvex.state().frame >= 170", 30, "the intro ends")
            s = snapshot(d)
            f = s["state"]["frame"]
            wanted = {reference[k]["screen"] for k in (f, f + 1) if k in reference}
            check(s["unknown"] == 0, "every canvas pixel has one of the 16 colours")
            check(s["hash"] in wanted, f"the instruction screen (frame {f}) is the one kalvex-headless draws")
            if shots:
                d.save_screenshot(os.path.join(shots, "page-1400x1100.png"))

            # Keys: leave the instruction screen, then the Be-Ready phase.
            canvas = d.find_element("id", "screen")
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

            # Pacing and processor time over some seconds of play.
            d.execute_cdp_cmd("Performance.enable", {})
            m0 = {m["name"]: m["value"] for m in d.execute_cdp_cmd("Performance.getMetrics", {})["metrics"]}
            w0 = time.time()
            n0 = len(d.execute_script("return kalvex.frameTimes()"))
            time.sleep(pacing_s)
            times = d.execute_script("return kalvex.frameTimes()")
            m1 = {m["name"]: m["value"] for m in d.execute_cdp_cmd("Performance.getMetrics", {})["metrics"]}
            wall = time.time() - w0
            periods = [b - a for a, b in zip(times[max(n0 - 1, 0):], times[max(n0, 1):])]
            if periods:
                periods.sort()
                print(f"page: {len(periods)} frames over {wall:.1f} s: period median {statistics.median(periods):.2f} ms, "
                      f"p95 {periods[int(len(periods) * 0.95)]:.2f} ms, max {periods[-1]:.2f} ms")
            print(f"page: main thread busy {100 * (m1['TaskDuration'] - m0['TaskDuration']) / wall:.1f} % "
                  f"(script {100 * (m1['ScriptDuration'] - m0['ScriptDuration']) / wall:.1f} %)")

            # Pause: Enter stops the picture, another key resumes it.
            press(d, Keys.ENTER)
            # The pause begins at the game's next poll: the frames stop.
            end, last = time.time() + 5, -1
            while time.time() < end:
                f_now = d.execute_script("return kalvex.state().frame")
                if f_now == last:
                    break
                last = f_now
                time.sleep(0.3)
            a = snapshot(d)
            time.sleep(1.0)
            b = snapshot(d)
            check(a["hash"] == b["hash"] and a["state"]["frame"] == b["state"]["frame"],
                  "Enter pauses: two pictures a second apart are the same")
            press(d, "x")
            wait_for(d, "return kalvex.state().frame > %d" % b["state"]["frame"], 5, "another key resumes the game")
            check(d.execute_script("return kalvex.state().frame") > b["state"]["frame"], "another key resumes the game")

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
            d.execute_script("kalvex.playReplay(arguments[0], true)", replay)
            wait_for(d, "return window.kalvex && kalvex.firstFrameMs() !== null", 20, "the page reloads for the replay")
            d.execute_script("kalvex.traceEnable()")
            wait_for(d, "return kalvex.state().ended", 120, "the replay ends")
            got_line = d.execute_script("return kalvex.lastTrace()")
            check(got_line == want, "the replay's last trace line is kalvex-headless's")
            if got_line != want:
                print("  page:     " + got_line[:200])
                print("  headless: " + want[:200])

            # A smaller window: still a whole-number scale, centred.
            d.set_window_size(800, 700)
            time.sleep(0.3)
            css = d.execute_script("const c = document.getElementById('screen'); return [c.clientWidth, c.clientHeight]")
            check(css == [640, 480], f"at 800 x 700 the picture is shown at 1x (got {css})")
            if shots:
                d.save_screenshot(os.path.join(shots, "page-800x700.png"))

            errors = [e for e in d.get_log("browser") if e["level"] == "SEVERE"]
            check(not errors, "no console errors" + (f": {errors[:3]}" if errors else ""))
        finally:
            d.quit()
            httpd.shutdown()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
