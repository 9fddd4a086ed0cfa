#!/usr/bin/env python3
"""Compares the picture a window shows (an XWD file of the X server's root)
with the game's own screenshot of it (a palette PNG).

  picture_check.py XWD PNG X Y W H [--box BX BY BW BH] [--heights]

X Y W H is where the picture should be on the screen. Every screen pixel of
it must be a palette colour of a game pixel under it or, within one screen
pixel of the edge between game pixels, a colour between those of the
neighbours that meet there; with --box, the pixels of that rectangle must
instead differ from the picture (a message drawn over it), and are skipped.
With --heights, the visible height of every game row that stands out from its
neighbours in some column (its colour over the rows above and below, counted
with the share of blended screen rows) must be the same within one screen
row, and so for the columns. Prints one line and exits 1 on the first fault.
"""
import struct
import sys
import zlib


def read_xwd(path):
    d = open(path, "rb").read()
    h = struct.unpack(">25I", d[:100])
    offset = h[0] + h[19] * 12
    width, height, order, bpp, line = h[4], h[5], h[7], h[11] // 8, h[12]

    def pixel(x, y):
        p = d[offset + y * line + x * bpp: offset + y * line + x * bpp + bpp]
        if order == 0:
            return (p[2], p[1], p[0])
        return (p[bpp - 3], p[bpp - 2], p[bpp - 1])

    return width, height, pixel


def read_png(path):
    d = open(path, "rb").read()
    pos, idat, palette = 8, b"", []
    width = height = depth = 0
    while pos < len(d):
        n, kind = struct.unpack(">I4s", d[pos: pos + 8])
        body = d[pos + 8: pos + 8 + n]
        if kind == b"IHDR":
            width, height, depth = struct.unpack(">IIB", body[:9])
        elif kind == b"PLTE":
            palette = [tuple(body[i: i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    raw = zlib.decompress(idat)
    stride = (width * depth + 7) // 8
    rows, prev, i = [], bytearray(stride), 0
    for _ in range(height):
        f, line = raw[i], bytearray(raw[i + 1: i + 1 + stride])
        i += 1 + stride
        for x in range(stride):
            a = line[x - 1] if x >= 1 else 0
            b, c = prev[x], prev[x - 1] if x >= 1 else 0
            if f == 1:
                line[x] = (line[x] + a) & 255
            elif f == 2:
                line[x] = (line[x] + b) & 255
            elif f == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        if depth == 8:
            rows.append([palette[v] for v in line])
        else:  # 4 bits
            rows.append([palette[(line[x // 2] >> (4 - 4 * (x % 2))) & 15] for x in range(width)])
        prev = line
    return width, height, rows


def fail(msg):
    print("FAIL: " + msg)
    sys.exit(1)


def main():
    args = sys.argv[1:]
    xwd, png = args[0], args[1]
    px, py, pw, ph = map(int, args[2:6])
    box = None
    if "--box" in args:
        i = args.index("--box")
        bx, by, bw, bh = map(int, args[i + 1: i + 5])
        box = (bx, by, bx + bw, by + bh)
    heights = "--heights" in args
    _, _, screen = read_xwd(xwd)
    sw, sh, game = read_png(png)

    # The game column (row) under a screen pixel's centre, and whether the
    # pixel is within one screen pixel of an edge between game pixels.
    def under(d, p0, size, n):
        centre = (d - p0 + 0.5) * n / size
        g = min(n - 1, int(centre))
        near = abs(centre - round(centre)) * size / n <= 1.0
        return g, near

    inside_box = 0
    for y in range(py, py + ph):
        gy, near_y = under(y, py, ph, sh)
        for x in range(px, px + pw):
            gx, near_x = under(x, px, pw, sw)
            v = screen(x, y)
            if box and box[0] <= x < box[2] and box[1] <= y < box[3]:
                inside_box += v != game[gy][gx]
                continue
            if v == game[gy][gx]:
                continue
            if not (near_x or near_y):
                fail(f"screen pixel {x},{y} is {v}, inside game pixel {gx},{gy} of {game[gy][gx]}")
            near = [game[j][i] for j in range(max(0, gy - 1), min(sh, gy + 2))
                    for i in range(max(0, gx - 1), min(sw, gx + 2))]
            for ch in range(3):
                lo, hi = min(c[ch] for c in near), max(c[ch] for c in near)
                if not lo <= v[ch] <= hi:
                    fail(f"screen pixel {x},{y} is {v}, not a blend of the game pixels around {gx},{gy}")
    if box and inside_box == 0:
        fail("the box shows the picture as it is: no message over it")

    if heights:
        measured = []
        # A game row that stands alone in a column (two rows of one other colour
        # above and below it), and the same for columns.
        for axis in ("rows", "columns"):
            n_along, n_across = (sh, sw) if axis == "rows" else (sw, sh)
            p_along, size_along = (py, ph) if axis == "rows" else (px, pw)
            p_across, size_across = (px, pw) if axis == "rows" else (py, ph)
            found = {}
            for r in range(2, n_along - 2):
                for c in range(0, n_across, 3):
                    g = (lambda a: game[a][c]) if axis == "rows" else (lambda a: game[c][a])
                    a, b, d = g(r - 1), g(r), g(r + 1)
                    # Two of the same colour on either side: the screen rows
                    # summed over blend only a and b.
                    if a != d or a == b or g(r - 2) != a or g(r + 2) != a:
                        continue
                    ch = max(range(3), key=lambda k: abs(b[k] - a[k]))
                    if abs(b[ch] - a[ch]) < 64:
                        continue
                    across = p_across + int((c + 0.5) * size_across / n_across)
                    lo = p_along + int((r - 1) * size_along / n_along)
                    hi = p_along + int((r + 2) * size_along / n_along) + 1
                    total = 0.0
                    for s in range(lo, min(hi, p_along + size_along)):
                        v = screen(across, s) if axis == "rows" else screen(s, across)
                        total += (v[ch] - a[ch]) / (b[ch] - a[ch])
                    found.setdefault(r, total)
                    break
            if len(found) < 20:
                fail(f"only {len(found)} {axis} to measure")
            low, high = min(found.values()), max(found.values())
            if high - low > 1.0 + 1e-6:
                fail(f"{axis} of heights {low:.3f} to {high:.3f} screen pixels: more than one apart")
            measured.append(f"{len(found)} {axis} {low:.3f}..{high:.3f}")
        print("heights: " + ", ".join(measured))


main()
