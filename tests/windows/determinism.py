#!/usr/bin/env python3
"""The Windows kalvex-headless.exe under Wine against the native one: the
same seeds and key scripts (a game played and chaotic input), in both screen
modes, must give the same trace, line for line, stars and screen hash
included, and the same PNG shots, byte for byte.

    determinism.py NATIVE_HEADLESS WINDOWS_HEADLESS_EXE [WINE]
"""
import concurrent.futures
import filecmp
import hashlib
import os
import random
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "web"))
import determinism as web_determinism  # noqa: E402  (the web build's play script)

TICKS = 20000
# (seed, mode, script): both modes played and chaotic, 80,000 ticks in all.
RUNS = [(3, "vga", "play"), (7922, "ega", "play"), (48813, "vga", "chaos"), (1, "ega", "chaos")]
# Frames shot by both: spread over the run.
SHOTS = f"1-{TICKS}/1999"


def play_script(seed):
    """A game played from the instruction screen on, as the web build's test plays it."""
    return web_determinism.key_script(seed, TICKS)


def chaos_script(seed):
    """Keys of every kind at random, several a tick, from tick 1 on; but for
    those that end the program ('0', then 'n'), so that it runs to the end."""
    rnd = random.Random(seed * 7 + 1)
    lines, t = [], 0
    while t < TICKS:
        t += rnd.randint(1, 12)
        keys = []
        for _ in range(rnd.randint(1, 4)):
            r = rnd.random()
            if r < 0.5:
                keys.append(rnd.choice(["left", "right", "up", "down", "space", "enter", "esc", "y"]))
            elif r < 0.8:
                keys.append(f"code:{rnd.choice([c for c in range(1, 256) if c not in (ord('0'), ord('n'))])}")
            else:
                keys.append(f"ext:{rnd.randint(1, 255)}")
        lines.append(f"{t} " + " ".join(keys))
    return "\n".join(lines) + "\n"


def run(cmd, out_dir):
    os.makedirs(out_dir)
    out = subprocess.run(cmd + ["--out", out_dir], stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
    if out.returncode != 0:
        raise SystemExit(f"determinism: {' '.join(cmd)} ended with {out.returncode}: {out.stderr.decode()[:300]}")
    return hashlib.sha256(out.stdout).hexdigest(), out.stdout.splitlines()


def main():
    native, exe = sys.argv[1], sys.argv[2]
    wine = sys.argv[3] if len(sys.argv) > 3 else "wine"
    if not os.access(native, os.X_OK):
        print(f"determinism: skipped: no native build at {native} (build the ci-release preset first)")
        return 77
    failures = 0
    with tempfile.TemporaryDirectory() as work, concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
        jobs = []
        for i, (seed, mode, script) in enumerate(RUNS):
            path = os.path.join(work, f"keys-{i}.txt")
            with open(path, "w", newline="\n") as f:
                f.write(play_script(seed) if script == "play" else chaos_script(seed))
            args = ["--seed", str(seed), "--mode", mode, "--keys", path, "--frames", str(TICKS),
                    "--trace", "-", "--trace-stars", "--shot", SHOTS]
            a, b = os.path.join(work, f"native-{i}"), os.path.join(work, f"windows-{i}")
            jobs.append(((seed, mode, script, a, b), pool.submit(run, [native] + args, a),
                         pool.submit(run, [wine, exe] + args, b)))
        for (seed, mode, script, a, b), na, wi in jobs:
            (da, la), (db, lb) = na.result(), wi.result()
            what = f"seed {seed} {mode} {script}"
            if da != db:
                failures += 1
                first = next((i for i, (x, y) in enumerate(zip(la, lb)) if x != y), min(len(la), len(lb)))
                print(f"determinism: {what}: traces differ from line {first + 1}")
                continue
            shots = sorted(os.listdir(a))
            match, mismatch, errors = filecmp.cmpfiles(a, b, shots, shallow=False)
            if mismatch or errors or sorted(os.listdir(b)) != shots or not shots:
                failures += 1
                print(f"determinism: {what}: shots differ: {(mismatch + errors)[:5]}")
                continue
            print(f"determinism: {what}: {len(la)} trace lines and {len(shots)} shots identical")
            if len(la) < 100:
                failures += 1
                print(f"determinism: {what}: only {len(la)} trace lines")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
