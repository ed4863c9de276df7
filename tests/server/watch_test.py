#!/usr/bin/env python3
"""Watching the board's runs end to end, on a private PostgreSQL and the real service, with
the headless game on both ends:

- one player's game plays the day's daily from its title: the service replays and stores it,
  and the game's score screen shows the day's rank, the board's own;
- another player's game opens the leaderboard, switches to today's board, taps the top entry
  and watches that run to its end: the final score the overlay shows is the board's, the run
  reaches it on this build ("matches"), nothing is sent to the board, and the watcher's files
  are byte for byte what they were before the launch (checksums).

usage: watch_test.py BUILD_DIR"""
import hashlib, json, os, secrets, shutil, subprocess, sys, tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import board_test as bt
import daily_test as dt
from board_test import call, check

# The leaderboard button, the panel's Today tab and its first entry, in content units (the
# game's default screen, 320 wide).
LEADERBOARD, TODAY, FIRST = (90, 478.9), (222, 121.4), (160, 169.4)


def checksums(docs):
    out = {}
    for root, _, files in os.walk(docs):
        for name in files:
            p = os.path.join(root, name)
            out[os.path.relpath(p, docs)] = hashlib.sha256(open(p, "rb").read()).hexdigest()
    return out


def watch_script(wait):
    """The leaderboard, its Today tab, then (once the board has answered) the first entry."""
    return "60 tap %g %g\n90 tap %g %g\n%d tap %g %g\n" % (LEADERBOARD + TODAY + (wait,) + FIRST)


def main():
    work = tempfile.mkdtemp(prefix="brawlorix-watch-test.", dir=os.path.join(bt.BUILD, "tests") if bt.BUILD else None)
    pg = subprocess.run([os.path.join(bt.HERE, "pg-start")], check=True, capture_output=True, text=True).stdout.strip()
    server = None
    try:
        os.makedirs(os.path.join(work, "board"))
        with open(os.path.join(work, "board", "key"), "w") as f:
            f.write(secrets.token_hex(32))
        # (The replays at the service's own priority, as in the daily's test.)
        server = bt.Server(pg, os.path.join(work, "board"), ["--submits-per-minute", "600", "--registers-per-minute", "600",
                                                             "--replay-nice", "0"])
        server.start()
        status, today = call("GET", server.url("/v1/daily"))
        check(status == 200, f"the day: {today}")

        # 1. The daily, played by one player's game: stored, its rank on the score screen.
        docs_a = os.path.join(work, "player")
        os.makedirs(docs_a)
        ev = dt.play_daily(server, docs_a) or []
        ident = json.load(open(os.path.join(docs_a, "leaderboardPlayer.json"))) if ev else {"id": "none"}
        status, me = call("GET", server.url(f"/v1/boards/{today['board']}/players/{ident['id']}"))
        ranks = [e for e in ev if e["type"] == "dailyRank"]
        check(ev and ranks and ranks[-1]["rank"] == me.get("rank") and ranks[-1]["best"] == me.get("best"),
              f"the score screen shows the day's rank the board gives: {ranks} {me}")
        status, top = call("GET", server.url(f"/v1/boards/{today['board']}/top?n=10"))
        first = (top.get("entries") or [{}])[0]
        check(status == 200 and first.get("run"), f"today's top entry names its run: {top}")
        status, stored = call("GET", server.url("/v1/runs/" + first.get("run", "0" * 64)))
        check(status == 200 and stored.get("score") == first.get("score"), f"its record: {status}")

        # 2. Another player watches it from the panel's Today tab. A first launch makes the
        #    watcher's profile and identity; the second watches, and leaves them as they were.
        docs_b = os.path.join(work, "watcher")
        os.makedirs(docs_b)
        bt.play(docs_b, server.url(""), "# nothing\n", 600)
        before = checksums(docs_b)
        check("leaderboardPlayer.json" in before, f"the watcher has a profile and an identity: {sorted(before)}")
        end = None
        for wait in (1500, 4000, 9000):  # the board's answers come in real time, the frames faster
            ev = bt.play(docs_b, server.url(""), watch_script(wait), wait + 60 * 60 * 6)
            ends = [e for e in ev if e["type"] == "watch" and e.get("what") == "end"]
            if ends:
                end = ends[-1]
                break
        check(end is not None, "the watcher's game plays today's best run to its end")
        end = end or {}
        check(end.get("score") == first.get("score") and end.get("boardScore") == first.get("score")
              and end.get("matches") is True,
              f"the final score on the overlay is the board's: {end} against {first.get('score')}")
        sent = [e for e in ev if e["type"] == "leaderboard" and e.get("what") in ("queued", "acknowledged")]
        check(not sent, f"watching sends nothing: {sent}")
        check(checksums(docs_b) == before, "the watcher's files are unchanged")
    finally:
        if server:
            server.stop()
        subprocess.run([os.path.join(bt.HERE, "pg-stop"), pg])
        if not bt.failures:
            shutil.rmtree(work, ignore_errors=True)
        else:
            print("kept", work)
    print("watch end to end:", "FAILED" if bt.failures else "ok")
    return 1 if bt.failures else 0


if __name__ == "__main__":
    sys.exit(main())
