#!/usr/bin/env python3
"""Every screen of the game in three aspect ratios, and one contact sheet of them all.

    tools/screens/screens.py [--game build/release/src/game/brawlorix] [--out build/release/screens]

Plays the real game headless (fresh documents, seed 1, scripted keys) to each screen on a
16:9 phone, a 4:3 tablet and a 19.5:9 phone, saves <aspect>-<screen>.png, then contact.png:
one row per aspect, one column per screen, in the order of SCREENS below. Only the Python
standard library is used (the PNGs are read and written with zlib)."""
import argparse
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

ASPECTS = [("16x9", 540, 960), ("4x3", 768, 1024), ("19.5x9", 540, 1170)]
SCREENS = ["title", "heroes", "arenas", "run", "knockout", "continue", "housead", "countdown", "pause", "score"]
ROW_HEIGHT = 400  # pixels of each picture on the sheet


def content_size(w, h):
    # 320 wide on anything taller than 3:2, 480 high otherwise (the game's own rule).
    return (320.0, 320.0 * h / w) if h / w > 1.5 else (480.0 * w / h, 480.0)


def keys(frame, name):
    return f"{frame} key down {name}\n{frame + 1} key up {name}\n"


WORK = None  # the output folder: the sessions' documents live there while they run


def run(game, args, script, docs_preset=None, env=None):
    docs = tempfile.mkdtemp(prefix="docs-", dir=WORK)
    try:
        for name, text in (docs_preset or {}).items():
            with open(os.path.join(docs, name), "w") as f:
                f.write(text)
        with open(os.path.join(docs, "script.txt"), "w") as f:
            f.write(script)
        events = os.path.join(docs, "events.jsonl")
        cmd = [game, "--headless", "--seed", "1", "--documents", docs, "--script", os.path.join(docs, "script.txt"),
               "--events", events] + args
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300,
                       env=dict(os.environ, **(env or {})))
        with open(events) as f:
            return [json.loads(line) for line in f if line.strip()]
    finally:
        shutil.rmtree(docs, ignore_errors=True)


def first(events, kind):
    return next((e["frame"] for e in events if e["type"] == kind), None)


def shoot(game, out, tag, w, h):
    W, H = content_size(w, h)
    screen = ["--screen", f"{w}x{h}"]
    shot = lambda name, f: ["--screenshot", f"{f}:{os.path.join(out, f'{tag}-{name}.png')}"]
    play = f"50 tap {W / 2 - 70:.0f} {H - 160:.0f}\n"
    punches = "".join(keys(f, ["up", "right", "down", "left"][i % 4]) for i, f in enumerate(range(70, 400, 9)))
    # The menus and the shops (with hits to spend, and a too dear candidate's notice).
    run(game, screen + ["--frames", "90"] + shot("title", 85), "")
    run(game, screen + ["--frames", "100"] + shot("heroes", 98),
        f"50 tap {W / 2:.0f} {H - 90:.0f}\n" + keys(75, "right") + keys(80, "return"), {"hits.data": "120"})
    run(game, screen + ["--frames", "100"] + shot("arenas", 98),
        f"50 tap {W / 2 + 70:.0f} {H - 160:.0f}\n" + "".join(keys(f, "right") for f in (70, 74, 78, 82)) +
        keys(86, "return"), {"hits.data": "120"})
    # A run: where its first knock-out and its defeat fall, then the same run shot there.
    dry = run(game, screen + ["--frames", "1500", "--ad-frames", "5000"], play + punches)
    ko, offer = first(dry, "knockout"), first(dry, "offerContinue")
    if ko is None or offer is None:
        sys.exit(f"{tag}: the scripted run has no knock-out or no continue offer")
    script = play + punches + keys(offer + 20, "return") + keys(offer + 340, "return")
    run(game, screen + ["--frames", str(offer + 360), "--ad-frames", "5000"] + shot("run", ko - 20) +
        shot("knockout", ko + 4) + shot("continue", offer + 15) + shot("housead", offer + 335) +
        shot("countdown", offer + 346), script)
    run(game, screen + ["--frames", "200"] + shot("pause", 190), play + keys(150, "escape"))
    # The score screen on its own: no continue offer, no interstitial over it.
    quiet = {"BRAWLORIX_INTERSTITIALS": "0"}
    dry = run(game, screen + ["--frames", "1500", "--ads", "unloaded"], play + punches, env=quiet)
    score = first(dry, "scoreScreen")
    if score is None:
        sys.exit(f"{tag}: the scripted run reaches no score screen")
    run(game, screen + ["--frames", str(score + 100), "--ads", "unloaded"] + shot("score", score + 98), play + punches,
        env=quiet)


def read_png(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    i, idat = 8, b""
    while i < len(data):
        n = struct.unpack(">I", data[i:i + 4])[0]
        kind, chunk = data[i + 4:i + 8], data[i + 8:i + 8 + n]
        i += 12 + n
        if kind == b"IHDR":
            w, h, depth, colour = struct.unpack(">IIBB", chunk[:10])
        elif kind == b"IDAT":
            idat += chunk
    bpp = {6: 4, 2: 3}[colour]
    raw, stride, rows, prev, p = zlib.decompress(idat), w * bpp, [], bytearray(w * bpp), 0
    for _ in range(h):
        kind, line = raw[p], bytearray(raw[p + 1:p + 1 + stride])
        p += 1 + stride
        for x in range(stride):
            a = line[x - bpp] if x >= bpp else 0
            b = prev[x]
            c = prev[x - bpp] if x >= bpp else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    return w, h, bpp, rows


def write_png(path, w, h, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + bytes(r) for r in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def contact_sheet(out):
    gap, rows_out, width = 8, [], 0
    grid = []
    for tag, _, _ in ASPECTS:
        row = []
        for name in SCREENS:
            w, h, bpp, px = read_png(os.path.join(out, f"{tag}-{name}.png"))
            sw = max(1, round(w * ROW_HEIGHT / h))
            row.append((sw, [bytes(b for x in range(sw) for b in px[y * h // ROW_HEIGHT][(x * w // sw) * bpp:(x * w // sw) * bpp + 3])
                             for y in range(ROW_HEIGHT)]))
        grid.append(row)
        width = max(width, sum(sw for sw, _ in row) + gap * (len(row) + 1))
    background = bytes([40, 36, 52]) * width
    for row in grid:
        rows_out += [bytearray(background) for _ in range(gap)]
        lines = [bytearray(background) for _ in range(ROW_HEIGHT)]
        x = gap
        for sw, pic in row:
            for y in range(ROW_HEIGHT):
                lines[y][x * 3:(x + sw) * 3] = pic[y]
            x += sw + gap
        rows_out += lines
    rows_out += [bytearray(background) for _ in range(gap)]
    write_png(os.path.join(out, "contact.png"), width, len(rows_out), rows_out)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(os.path.dirname(here))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--game", default=os.path.join(root, "build/release/src/game/brawlorix"))
    ap.add_argument("--out", default=os.path.join(root, "build/release/screens"))
    a = ap.parse_args()
    os.makedirs(a.out, exist_ok=True)
    global WORK
    WORK = a.out
    for tag, w, h in ASPECTS:
        shoot(a.game, a.out, tag, w, h)
    contact_sheet(a.out)
    print(os.path.join(a.out, "contact.png"), f"({len(ASPECTS)} aspects x {len(SCREENS)} screens: {', '.join(SCREENS)})")


if __name__ == "__main__":
    main()
