#!/usr/bin/env python3
"""The WebAssembly kalvex-headless under node against the native one: the
same seeds and key scripts, in both screen modes, must give the same trace,
line for line, screen hash included.

    determinism.py NATIVE_HEADLESS WASM_HEADLESS_JS [NODE]
"""
import concurrent.futures
import hashlib
import os
import random
import subprocess
import sys
import tempfile

# (seed, mode, ticks): 56,000 ticks in all.
RUNS = [(3, "vga", 16000), (7922, "ega", 16000), (48813, "vga", 12000), (1, "ega", 12000)]


def key_script(seed, ticks):
    """Play from the instruction screen on: steering, bursts of fire, pauses
    (idle ticks), quitting and answering the prompt, odd key codes."""
    rnd = random.Random(seed)
    keys = ["left", "right", "up", "down", "space", "space", "space", "enter", "esc", "y", "code:200", "a", "0"]
    lines, t = ["151 space"], 151
    while t < ticks:
        t += rnd.randint(1, 40)
        k = rnd.choice(keys)
        lines.append(f"{t} {k}")
        if k == "enter":
            t += rnd.randint(1, 30)
            lines.append(f"{t} esc")
    return "\n".join(lines) + "\n"


def digest(cmd):
    out = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
    if out.returncode != 0:
        raise SystemExit(f"determinism: {' '.join(cmd)} ended with {out.returncode}: {out.stderr.decode()[:300]}")
    lines = out.stdout.splitlines()
    return hashlib.sha256(out.stdout).hexdigest(), len(lines), lines


def main():
    native, wasm = sys.argv[1], sys.argv[2]
    node = sys.argv[3] if len(sys.argv) > 3 else "node"
    if not os.access(native, os.X_OK):
        print(f"determinism: skipped: no native build at {native} (build the ci-release preset first)")
        return 77
    failures = 0
    with tempfile.TemporaryDirectory() as work, concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
        jobs = []
        for seed, mode, ticks in RUNS:
            path = os.path.join(work, f"keys-{seed}.txt")
            with open(path, "w") as f:
                f.write(key_script(seed, ticks))
            args = ["--seed", str(seed), "--mode", mode, "--keys", path, "--frames", str(ticks), "--trace", "-"]
            jobs.append(((seed, mode, ticks), pool.submit(digest, [native] + args), pool.submit(digest, [node, wasm] + args)))
        for (seed, mode, ticks), a, b in jobs:
            (da, na, la), (db, nb, lb) = a.result(), b.result()
            if da != db:
                failures += 1
                first = next((i for i, (x, y) in enumerate(zip(la, lb)) if x != y), min(na, nb))
                print(f"determinism: seed {seed} {mode}: traces differ from line {first + 1}")
            else:
                print(f"determinism: seed {seed} {mode}: {na} trace lines, {ticks} ticks, identical")
            if na < 100:
                failures += 1
                print(f"determinism: seed {seed} {mode}: only {na} trace lines")
        failures += same_file_modes(native, [node, wasm], work)
        failures += no_progress_off_a_terminal(native, [node, wasm])
    return 1 if failures else 0


def same_file_modes(native, wasm, work):
    """The files each runner makes (a trace, a shot folder and its shots) get
    the same permissions under the same umask. Returns the failures."""
    modes = []
    old = os.umask(0o022)
    try:
        for name, cmd in (("native", [native]), ("wasm", wasm)):
            out = os.path.join(work, f"files-{name}")
            trace = os.path.join(work, f"trace-{name}.jsonl")
            subprocess.run(cmd + ["--frames", "3", "--trace", trace, "--shot", "2", "--out", out], check=True)
            modes.append([os.stat(p).st_mode & 0o777 for p in (trace, out, os.path.join(out, "frame-000002.png"))])
    finally:
        os.umask(old)
    if modes[0] != modes[1] or modes[0][0] != 0o644:
        print(f"determinism: file modes (trace, shot folder, shot) differ: native {[oct(m) for m in modes[0]]}, "
              f"wasm {[oct(m) for m in modes[1]]}")
        return 1
    print(f"determinism: the trace, shot folder and shot have the native modes {[oct(m) for m in modes[0]]}")
    return 0


def no_progress_off_a_terminal(native, wasm):
    """Asked for, the progress line still goes only to a terminal: standard
    error here is a pipe, and stays empty. Returns the failures."""
    failures = 0
    for name, cmd in (("native", [native]), ("wasm", wasm)):
        out = subprocess.run(cmd + ["--progress", "--frames", "2000"], stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE, check=True)
        if out.stderr:
            failures += 1
            print(f"determinism: {name}: standard error, a pipe, got {out.stderr[:80]!r}")
    if not failures:
        print("determinism: no progress line on a pipe from either runner")
    return failures


if __name__ == "__main__":
    sys.exit(main())
