#!/usr/bin/env python3
"""Kill -9 test of the saved profile.

Runs the real game headless through four sessions (a first launch, purchases of a hero and
an arena, the end of a run with a new best score, the same with the online board on but down,
so the score goes into the online outbox beside the player's identity) and kills it with SIGKILL, at every point
of every document write (before the temporary is made, written but not synced, synced but
not renamed, renamed but the folder not synced) and at random moments. After each kill it
checks every file, launches the game again on the same folder and checks again:

  corrupt       a file that does not parse, or a temporary left after the next launch
  lost          a file missing or holding a value the session never had (progress lost)
  half-applied  hits spent without the hero or arena owned, or owned without the hits spent
  unclean       the next launch did not exit 0, or logged an error

Usage: killtest.py --game build/release/src/game/brawlorix [--random N] [--jobs J] [--short]
The short form (scripts/test) kills at every write point once and a few random moments;
by hand, --random 500 or more.
"""
import argparse
import concurrent.futures
import json
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

FILES = ["boughtCharacters.json", "boughtArenas.json", "controls.json", "defSet.json",
         "highScore1.data", "hits.data", "m.data", "selectedArena.data", "leaderboard.json",
         "purchase.json", "leaderboardOutbox.json", "leaderboardPlayer.json"]
TEMPORARY = re.compile(r"^\.(.+)\.[A-Za-z0-9]{6}$")


def flags(ones, total, owned=()):
    a = [1 if i < ones else 0 for i in range(total)]
    for i in owned:
        a[i - 1] = 1
    return a


def compact(v):
    return json.dumps(v, separators=(",", ":"))


# A complete profile of a player with some progress.
PLAYER = {
    "boughtCharacters.json": compact(flags(1, 56, [9])),
    "boughtArenas.json": compact(flags(4, 11)),
    "controls.json": compact({"swipe": 1}),
    "defSet.json": compact({"adCounter": 3, "appID": 0}),
    "highScore1.data": "0",
    "hits.data": "2500",
    "m.data": "1",
    "selectedArena.data": "1",
}


def taps(*steps):
    return "".join(f"{f} tap {x} {y}\n" for f, x, y in steps)


def swipes():
    lines = ["45 tap 90 409"]  # play
    ends = [(160, 200), (240, 284), (160, 370), (80, 284)]
    for i, f in enumerate(range(100, 900, 10)):
        x, y = ends[i % 4]
        lines.append(f"{f} swipe 160 284 {x} {y}")
    return "\n".join(lines) + "\n"


SESSIONS = {
    # Everything start-up and the first game scene write on an empty folder.
    "first-launch": {"preset": {}, "script": "", "frames": 60},
    # The hero screen: next (hero 2), buy, Ok; the arena screen: next four times (arena 5), buy, Ok.
    "purchase": {"preset": PLAYER, "frames": 240, "script": taps(
        (45, 160, 479), (70, 260, 284), (80, 160, 469), (90, 160, 469),
        (110, 230, 409), (135, 260, 509), (140, 260, 509), (145, 260, 509), (150, 260, 509),
        (160, 160, 509), (170, 160, 509))},
    # Play, punch a few enemies, lose: the score screen saves the hits and the best score.
    "end-of-run": {"preset": PLAYER, "script": swipes(), "frames": 1100, "ads": "unloaded"},
    # The same with the online board on (a port where nothing listens): the new best waits in
    # the outbox; the identity is never written, so it must stay as it was.
    "online-end-of-run": {"preset": dict(PLAYER, **{
        "leaderboardPlayer.json": compact({"id": "0123456789abcdef0123456789abcdef", "secret": "5e" * 32}),
        "leaderboardOutbox.json": "[]"}), "script": swipes(), "frames": 1100, "ads": "unloaded",
        "env": {"BRAWLORIX_LEADERBOARD_URL": "http://127.0.0.1:9"}},
}


def read(folder, name):
    try:
        with open(os.path.join(folder, name), "rb") as f:
            return f.read().decode("utf-8", "replace")
    except FileNotFoundError:
        return None
    except IsADirectoryError:
        return "<folder>"


def parses(name, text):
    if name.endswith(".json"):
        try:
            json.loads(text)
            return True
        except ValueError:
            return False
    return re.fullmatch(r"\s*\d+\s*", text) is not None


def run_game(args, session, folder, crash=None, kill_after=None, events=None):
    cmd = [args.game, "--headless", "--seed", "1", "--frames", str(session["frames"]),
           "--documents", folder]
    if args.resources:
        cmd += ["--resources", args.resources]
    if session.get("ads"):
        cmd += ["--ads", session["ads"]]
    if session.get("script"):
        script = os.path.join(folder, "..", "script.txt")
        with open(script, "w") as f:
            f.write(session["script"])
        cmd += ["--script", script]
    if events:
        cmd += ["--events", events]
    env = dict(os.environ, SDL_AUDIODRIVER="dummy", SDL_VIDEODRIVER="dummy")
    env.pop("BRAWLORIX_CRASH_AT_WRITE", None)
    env.pop("BRAWLORIX_LEADERBOARD_URL", None)
    env.update(session.get("env") or {})
    if crash:
        env["BRAWLORIX_CRASH_AT_WRITE"] = crash
    p = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if kill_after is not None:
        time.sleep(kill_after)
        p.send_signal(signal.SIGKILL)
    return p.wait()


def prepare(base, preset):
    folder = os.path.join(base, "docs")
    os.makedirs(folder)
    for name, text in preset.items():
        with open(os.path.join(folder, name), "w") as f:
            f.write(text)
    return folder


def reference(args, name, session, work):
    """The clean run: its duration and every text each file held along the way."""
    base = tempfile.mkdtemp(prefix=f"ref-{name}-", dir=work)
    folder = prepare(base, session["preset"])
    events = os.path.join(base, "events.jsonl")
    start = time.monotonic()
    rc = run_game(args, session, folder, events=events)
    duration = time.monotonic() - start
    if rc != 0:
        sys.exit(f"{name}: the clean run exited {rc}")
    allowed = {f: {session["preset"].get(f)} for f in FILES}
    with open(events) as f:
        for line in f:
            e = json.loads(line)
            if e.get("type") == "write" and e.get("ok", True):
                allowed[e["file"]].add(e["text"])
    for f in FILES:
        allowed[f].add(read(folder, f))  # the leaderboard is written without a write event
    # How many document writes the session makes: the crash point past the last never fires.
    writes = 0
    while True:
        b = tempfile.mkdtemp(prefix=f"count-{name}-", dir=work)
        rc = run_game(args, session, prepare(b, session["preset"]), crash=f"{writes + 1}:0")
        shutil.rmtree(b, ignore_errors=True)
        if rc != -signal.SIGKILL:
            break
        writes += 1
    shutil.rmtree(base, ignore_errors=True)
    return {"duration": duration, "allowed": allowed, "writes": writes}


def purchase_state(folder):
    try:
        hits = int(read(folder, "hits.data"))
        heroes = json.loads(read(folder, "boughtCharacters.json"))
        arenas = json.loads(read(folder, "boughtArenas.json"))
        return hits, heroes[1], arenas[4]
    except (TypeError, ValueError, IndexError, KeyError):
        return None


def comparable(name, text):
    """The outbox's entries without their ids, which each run draws afresh."""
    if name != "leaderboardOutbox.json" or text is None:
        return text
    try:
        return compact([{k: v for k, v in e.items() if k != "id"} for e in json.loads(text)])
    except (ValueError, AttributeError, TypeError):
        return text


def check(name, folder, ref, stage):
    problems = []
    for f in FILES:
        text = comparable(f, read(folder, f))
        if text is None:
            if ref["allowed"][f] == {None} or None in ref["allowed"][f]:
                continue
            problems.append(("lost", f"{stage}: {f} is missing"))
        elif not parses(f, text):
            problems.append(("corrupt", f"{stage}: {f} holds {text[:40]!r}"))
        elif text not in {comparable(f, t) for t in ref["allowed"][f]}:
            problems.append(("lost", f"{stage}: {f} holds {text[:60]!r}, a value the session never had"))
    # A purchase is all or nothing across a restart: start-up completes one a kill cut short.
    if name == "purchase" and stage == "after the next launch":
        state = purchase_state(folder)
        if state not in {(2500, 0, 0), (2000, 1, 0), (1000, 1, 1)}:
            problems.append(("half-applied", f"{stage}: hits, hero 2, arena 5 = {state}"))
    return problems


def trial(args, name, session, ref, work, crash=None, kill_after=None):
    base = tempfile.mkdtemp(prefix=f"t-{name}-", dir=work)
    folder = prepare(base, session["preset"])
    rc = run_game(args, session, folder, crash=crash, kill_after=kill_after)
    killed = rc == -signal.SIGKILL
    what = f"{name} {'write ' + crash if crash else f'at {kill_after:.3f}s'}"
    problems = [(k, f"{what}: {m}") for k, m in check(name, folder, ref, "after the kill")]
    if crash and rc != -signal.SIGKILL:
        problems.append(("unclean", f"{what}: was not killed (exit {rc})"))
    # The next launch: a plain start, which must clean up and leave a sound profile.
    events = os.path.join(base, "next.jsonl")
    rc = run_game(args, {"frames": 30, "env": session.get("env")}, folder, events=events)
    if rc != 0:
        problems.append(("unclean", f"{what}: the next launch exited {rc}"))
    with open(events) as f:
        errors = [line for line in f if '"type":"error"' in line]
    if errors:
        problems.append(("unclean", f"{what}: the next launch logged {errors[0].strip()}"))
    if os.path.exists(os.path.join(folder, "purchase.json")):
        problems.append(("half-applied", f"{what}: the purchase record is still there after the next launch"))
    for f in os.listdir(folder):
        if TEMPORARY.match(f):
            problems.append(("corrupt", f"{what}: the temporary {f} is still there after the next launch"))
    problems += [(k, f"{what}: {m}") for k, m in check(name, folder, ref, "after the next launch")]
    shutil.rmtree(base, ignore_errors=True)
    return problems, killed


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--game", required=True)
    ap.add_argument("--resources")
    ap.add_argument("--random", type=int, default=None, help="random kills (default 500, or 12 with --short)")
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--short", action="store_true")
    ap.add_argument("--seed", type=int, default=None)
    args = ap.parse_args()
    randoms = args.random if args.random is not None else (12 if args.short else 500)
    rng = random.Random(args.seed)
    work = tempfile.mkdtemp(prefix="brawlorix-kill-")
    try:
        refs = {n: reference(args, n, s, work) for n, s in SESSIONS.items()}
        jobs = []
        for n, s in SESSIONS.items():
            points = range(4) if not args.short or n != "first-launch" else (1, 2)
            for w in range(1, refs[n]["writes"] + 1):
                for p in points:
                    jobs.append((n, f"{w}:{p}", None))
        names = list(SESSIONS)
        for i in range(randoms):
            n = names[i % len(names)]
            jobs.append((n, None, rng.uniform(0, refs[n]["duration"] * 1.1)))
        counts = {"corrupt": 0, "lost": 0, "half-applied": 0, "unclean": 0}
        shown = 0
        landed = 0
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            futures = [pool.submit(trial, args, n, SESSIONS[n], refs[n], work, c, k) for n, c, k in jobs]
            for (n, crash, _), fut in zip(jobs, futures):
                problems, killed = fut.result()
                landed += killed and not crash
                for kind, message in problems:
                    counts[kind] += 1
                    if shown < 20:
                        print(f"  {kind}: {message}")
                        shown += 1
        targeted = sum(1 for j in jobs if j[1])
        print(f"kill test: {len(jobs)} trials ({targeted} at write points: " +
              ", ".join(f"{n} {refs[n]['writes']} writes" for n in SESSIONS) +
              f"; {randoms} at random moments, {landed} of them while the game ran)")
        print("  " + ", ".join(f"{v} {k}" for k, v in counts.items()))
        return 1 if any(counts.values()) else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
