#!/usr/bin/env python3
"""Soak test: a long headless session of the real game with replays, watching its memory.

The game plays run after run (play, punch at all four sides for a while, lose, replay) for
--frames frames on the virtual clock, as fast as the CPU allows. The resident set size (RSS,
from /proc) is sampled every --every frames; after the first --warmup frames it must not grow
by more than --limit-mb. Prints the samples' summary; exits 1 when the memory grew more.

  tools/soak/soak.py --game build/release/src/game/brawlorix              # 1,000,000 frames
  tools/soak/soak.py --game build/release/src/game/brawlorix --frames 200000 --every 5000
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

CYCLE = 2400  # frames from one play to the next: the run, the score screen, the replay


def script(frames):
    lines = []
    ends = [(160, 200), (240, 284), (160, 370), (80, 284)]
    for c in range(frames // CYCLE + 1):
        t = c * CYCLE
        lines.append(f"{t + 45} tap 90 409")  # play
        # Punch at all four sides in turn: knock-outs, power-ups, sounds, particles.
        for i, f in enumerate(range(t + 100, t + 1600, 10)):
            x, y = ends[i % 4]
            lines.append(f"{f} swipe 160 284 {x} {y}")
        for r in range(1700, 2300, 50):  # replay, once the score screen is up
            lines.append(f"{t + r} tap 125 459")
    return "\n".join(lines) + "\n"


def rss_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--game", required=True)
    ap.add_argument("--resources")
    ap.add_argument("--frames", type=int, default=1_000_000)
    ap.add_argument("--warmup", type=int, default=10_000)
    ap.add_argument("--every", type=int, default=10_000)
    ap.add_argument("--limit-mb", type=float, default=5.0)
    args = ap.parse_args()

    base = tempfile.mkdtemp(prefix="brawlorix-soak-", dir="/dev/shm" if os.path.isdir("/dev/shm") else None)
    try:
        docs = os.path.join(base, "docs")
        os.makedirs(docs)
        script_file = os.path.join(base, "soak.txt")
        with open(script_file, "w") as f:
            f.write(script(args.frames))
        cmd = [args.game, "--headless", "--seed", "1", "--frames", str(args.frames), "--ads", "unloaded",
               "--documents", docs, "--script", script_file, "--events", "-"]
        if args.resources:
            cmd += ["--resources", args.resources]
        env = dict(os.environ, SDL_AUDIODRIVER="dummy", SDL_VIDEODRIVER="dummy")
        start = time.monotonic()
        p = subprocess.Popen(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, bufsize=1 << 16)
        frame_of = re.compile(r'^\{"frame":(\d+)')
        samples = []  # (frame, rss in kB)
        runs = 0
        next_sample = args.every
        for line in p.stdout:
            m = frame_of.match(line)
            if not m:
                continue
            frame = int(m.group(1))
            if '"type":"scoreScreen"' in line:
                runs += 1
            if frame >= next_sample:
                samples.append((frame, rss_kb(p.pid)))
                next_sample = (frame // args.every + 1) * args.every
        rc = p.wait()
        elapsed = time.monotonic() - start
        if rc != 0:
            print(f"soak: the game exited {rc}")
            return 1
        after = [s for s in samples if s[0] >= args.warmup]
        if not after:
            print("soak: too few frames to measure")
            return 1
        first, last = after[0], after[-1]
        peak = max(after, key=lambda s: s[1])
        growth_mb = (peak[1] - first[1]) / 1024
        print(f"soak: {samples[-1][0]} frames, {runs} runs, {elapsed:.0f} s")
        print(f"  RSS at frame {first[0]}: {first[1] / 1024:.1f} MB; at frame {last[0]}: {last[1] / 1024:.1f} MB;"
              f" peak {peak[1] / 1024:.1f} MB at frame {peak[0]}")
        print(f"  growth after warm-up: {growth_mb:.1f} MB (limit {args.limit_mb} MB)")
        return 0 if growth_mb <= args.limit_mb else 1
    finally:
        shutil.rmtree(base, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
