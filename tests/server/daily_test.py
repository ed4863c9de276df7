#!/usr/bin/env python3
"""The daily challenge and the runs to watch, end to end on a private PostgreSQL and the real
service (and the headless game playing the daily from its title):

- the day's seed: the same on every request and on two copies of the service (drawn by both at
  once on a day nobody asked for), another the next day;
- a daily played by the game is replayed, stored on the day's board and named by its entry;
  its record fetched by that id replays to the stored score and holds nothing private;
- runs of another day, seed or pool, or without their day, and daily runs on other boards,
  are refused with 422 not_daily and store nothing; the day's board takes runs till ten
  minutes past its midnight and no longer; one best per player, played as often as one likes;
- hostile run ids (huge, not hex, traversal-like, many at once) are answered 404 or 400 and
  leave the service healthy; the answers are the same with the cache and without.

The service's daily clock is pinned with its test-only flag `--today` where a test needs
another day than the real one.

usage: daily_test.py BUILD_DIR"""
import hashlib, json, os, secrets, shutil, socket, subprocess, sys, tempfile, threading, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import board_test as bt
from board_test import call, check

DAY, NEXT_DAY = "2031-05-06", "2031-05-07"  # days pinned by --today, far from the real one


def canonical(run):
    """A record's canonical text as the service writes it (keys in order, no spaces)."""
    return json.dumps(run, sort_keys=True, separators=(",", ":"), ensure_ascii=False)


def shifted(run, k):
    """The same touches k frames later: another run of the same day."""
    lines = [l.split(" ", 1) for l in run["input"].splitlines() if l]
    return dict(run, input="".join("%d %s\n" % (int(f) + k, rest) for f, rest in lines))


def cut(run, frames):
    """The same run's touches up to a frame: a run of the day that scores less (or as much)."""
    lines = [l for l in run["input"].splitlines() if l and int(l.split(" ", 1)[0]) < frames]
    return dict(run, input="".join(l + "\n" for l in lines))


def daily_script():
    """The title's Daily, then swipes round the four sides (the run starts when the day's answer
    comes, so the swipes are spread over a long while)."""
    return "60 tap 160 338.9\n" + "".join(
        "%d %s\n" % (int(l.split(" ", 1)[0]) + 100, l.split(" ", 1)[1]) for l in bt.run_script().splitlines()[1:])


def play_daily(server, docs):
    """The game plays the day's daily from its title against `server` until the launch's own
    score is acknowledged: the events of the launch that stored it, or None.

    A headless launch plays its frames in a tenth of a second, so its score is acknowledged as
    it quits (the game gives a request under way two seconds). On a busy machine the board may
    take longer: the score then waits in the outbox and goes at the next launch's title, which
    plays the day again for an acknowledgement after its own score screen."""
    stored = None
    for _ in range(6):
        ev = bt.play(docs, server.url(""), daily_script(), 2600)
        shown = next((i for i, e in enumerate(ev) if e["type"] == "scoreScreen"), None)
        acks = [i for i, e in enumerate(ev)
                if e["type"] == "leaderboard" and e.get("what") == "acknowledged" and e.get("status") == 201]
        if acks:
            stored = ev
        if shown is not None and any(i > shown for i in acks):
            return ev
    return stored


def last_run(pg):
    stored = bt.psql(pg, "SELECT run::text FROM submissions ORDER BY id DESC LIMIT 1")
    return json.loads(stored)


def get(server, path):
    """Status, headers and body text of a GET on a fresh connection."""
    import http.client
    conn = http.client.HTTPConnection("127.0.0.1", server.port, timeout=30)
    conn.request("GET", path)
    r = conn.getresponse()
    out = r.status, dict((k.lower(), v) for k, v in r.getheaders()), r.read().decode("utf-8", "replace")
    conn.close()
    return out


def main():
    work = tempfile.mkdtemp(prefix="brawlorix-daily-test.", dir=os.path.join(bt.BUILD, "tests") if bt.BUILD else None)
    pg = subprocess.run([os.path.join(bt.HERE, "pg-start")], check=True, capture_output=True, text=True).stdout.strip()
    servers = []

    key = secrets.token_hex(32)

    def service(name, extra=()):
        """A copy of the service on the one database, with the one key (a player of one is a
        player of all)."""
        os.makedirs(os.path.join(work, name))
        with open(os.path.join(work, name, "key"), "w") as f:
            f.write(key)
        # (The replays at the service's own priority: on a busy machine a niced one can outlast the
        # two seconds a quitting game gives its last request.)
        s = bt.Server(pg, os.path.join(work, name), ["--submits-per-minute", "600", "--registers-per-minute", "600",
                                                     "--replay-nice", "0"] +
                      list(extra))
        s.start()
        servers.append(s)
        return s

    try:
        a = service("a")
        b = service("b", ["--workers", "1"])

        # 1. The day's seed: one for the day, the same on both copies, kept over a restart.
        answers = [call("GET", x.url("/v1/daily")) for x in (a, b, a, b)]
        today = answers[0][1]
        check(all(st == 200 and j == today for st, j in answers), f"one seed for the day on both copies: {answers}")
        check(today["board"] == "daily-" + today["day"] and 1 <= today["seed"] <= 2147483647
              and today["ends"] % 86400 == 0 and 0 < today["ends"] - time.time() <= 86400 + 600
              and time.strftime("%Y-%m-%d", time.gmtime(today["ends"] - 1)) == today["day"],
              f"the day, its board, its seed and its end (the next midnight, UTC): {today}")
        status, headers, _ = get(a, "/v1/daily")
        age = int(headers.get("cache-control", "max-age=-1").split("max-age=")[-1])
        check(0 <= age <= 3600 and age <= today["ends"] - time.time() + 1,
              f"caches may keep it, never past midnight: {headers.get('cache-control')}")
        # A day nobody asked for, asked of two copies at once: both hand out the one seed drawn.
        p1, p2 = service("p1", ["--workers", "1", "--today", DAY]), service("p2", ["--workers", "1", "--today", DAY])
        got, threads = [], []
        for i in range(16):
            threads.append(threading.Thread(target=lambda i=i: got.append(call("GET", (p1, p2)[i % 2].url("/v1/daily")))))
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        seeds = {j["seed"] for _, j in got}
        check(len(got) == 16 and all(st == 200 and j["day"] == DAY for st, j in got) and len(seeds) == 1,
              f"two copies asked at once on a new day agree on its seed: {sorted(seeds)}")
        check(bt.psql(pg, f"SELECT count(*) FROM daily_seeds WHERE day = '{DAY}'") == "1"
              and bt.psql(pg, f"SELECT count(*) FROM boards WHERE name = 'daily-{DAY}'") == "1",
              "one seed and one board for the day in the database")
        p3 = service("p3", ["--workers", "1", "--today", NEXT_DAY])
        status, nxt = call("GET", p3.url("/v1/daily"))
        check(status == 200 and nxt["day"] == NEXT_DAY and nxt["seed"] not in seeds and nxt["seed"] != today["seed"],
              f"the next day has a seed of its own: {nxt} after {sorted(seeds)}")
        p1.stop()
        p1.start()
        check(call("GET", p1.url("/v1/daily"))[1]["seed"] in seeds, "a restarted copy hands out the day's seed again")

        # 2. The game plays the daily from its title: replayed, stored on the day's board.
        docs = os.path.join(work, "docs")
        os.makedirs(docs)
        ev = play_daily(a, docs)
        check(ev is not None, "the game plays the day's daily and the board acknowledges its score")
        ev = ev or []
        played = [e for e in ev if e["type"] == "scoreScreen"]
        score = played[0]["score"] if played else -1
        ident = json.load(open(os.path.join(docs, "leaderboardPlayer.json")))
        rec = last_run(pg)
        check(rec.get("daily") == today["day"] and rec["seed"] == today["seed"],
              f"the stored run is the day's, on its seed: {rec.get('daily')} {rec.get('seed')}")
        check(bt.psql(pg, "SELECT b.name FROM submissions s JOIN boards b ON b.id = s.board_id ORDER BY s.id DESC LIMIT 1")
              == today["board"], "on the day's board")
        status, top = call("GET", a.url(f"/v1/boards/{today['board']}/top?n=10&player={ident['id']}"))
        mine = [e for e in top.get("entries", []) if e["you"]]
        check(status == 200 and len(mine) == 1 and mine[0]["score"] == score and len(mine[0].get("run", "")) == 64,
              f"the day's top ten holds the score with its run's id: {top}")
        run_id = mine[0]["run"] if mine else "0" * 64
        check(run_id == hashlib.sha256(canonical(rec).encode()).hexdigest(), "the id is the hash of the canonical record")
        status, me = call("GET", a.url(f"/v1/boards/{today['board']}/players/{ident['id']}"))
        status2, near = call("GET", a.url(f"/v1/boards/{today['board']}/players/{ident['id']}/around?n=3"))
        check(me.get("run") == run_id and any(e["you"] and e.get("run") == run_id for e in near.get("entries", [])),
              f"the player's standing and the entries around name it too: {me} {near}")

        # 3. The run to watch: the record, the name, the score, the board; nothing private.
        status, headers, text = get(a, "/v1/runs/" + run_id)
        body = json.loads(text) if status == 200 else {}
        check(status == 200 and sorted(body) == ["board", "name", "run", "score"] and body["run"] == rec
              and body["score"] == score and body["board"] == today["board"]
              and body["name"] == bt.psql(pg, f"SELECT name FROM players WHERE public_id = '{ident['id']}'"),
              f"GET /v1/runs/ID: the stored record with its name, score and board ({status}, {sorted(body)})")
        check(headers.get("cache-control") == "public, max-age=86400, immutable", f"cached by anyone for a day: {headers}")
        sub_id = bt.psql(pg, f"SELECT id FROM submissions WHERE run_hash = '{run_id}'")
        check(ident["id"] not in text and ident["secret"] not in text and '"id"' not in text and "client" not in text
              and '"player' not in text, f"no player id, secret or submission id in the answer (submission {sub_id})")
        check(hashlib.sha256(canonical(body.get("run", {})).encode()).hexdigest() == run_id,
              "the record fetched hashes to its id")
        check(bt.scored([body.get("run", {})], work, 1) == [score], "the record fetched replays to the stored score")
        again = [get(a, "/v1/runs/" + run_id)[2] for _ in range(3)]
        cold = service("cold", ["--workers", "1", "--run-cache-bytes", "0"])
        check(all(t == text for t in again) and get(cold, "/v1/runs/" + run_id)[2] == text,
              "the same answer from the cache, again and from a copy without one")

        # 4. Runs of the day: as often as one likes, one best per player.
        variants = [shifted(cut(rec, f), 1) for f in range(150, 1500, 90)]  # (none the game's own run)
        scores = bt.scored(variants, work)
        runs = sorted({s: r for r, s in zip(variants, scores) if s is not None}.items())
        check(len(runs) >= 2, f"runs of the day of at least two scores: {[s for s, _ in runs]}")
        (lo, lo_run), (hi, hi_run) = runs[0], runs[-1]
        p = bt.register(a, "Daily Dan")
        results = [bt.submit(a, p, r, s, board=today["board"]) for s, r in ((lo, lo_run), (hi, hi_run))]
        status, me = call("GET", a.url(f"/v1/boards/{today['board']}/players/{p['id']}"))
        top = call("GET", a.url(f"/v1/boards/{today['board']}/top?n=50&player={p['id']}"))[1]["entries"]
        check([st for st, _ in results] == [201, 201] and results[1][1]["newBest"] and me["best"] == hi
              and sum(e["you"] for e in top) == 1
              and me["run"] == hashlib.sha256(canonical(hi_run).encode()).hexdigest(),
              f"two runs of the day, the better one the player's one best: {[r for _, r in results]} {me}")
        if len(runs) >= 3:
            st, j = bt.submit(a, p, runs[1][1], runs[1][0], board=today["board"])
            check(st == 201 and not j["newBest"] and j["best"] == hi, f"a lesser run later keeps the best: {j}")
        status, j = bt.submit(a, bt.register(a), lo_run, lo, board=today["board"])
        check(status == 409 and j["error"] == "duplicate_run", "the same run under another player: 409 duplicate_run")

        # 5. Not the day's: 422 not_daily, nothing stored.
        spare = [r for s, r in runs[1:-1]] or [shifted(rec, 40)]
        base = spare[0]
        other_pool = list(base["pool"])
        other_pool[3] = other_pool[3] % 56 + 1
        yesterday = time.strftime("%Y-%m-%d", time.gmtime(today["ends"] - 2 * 86400))
        bt.psql(pg, "INSERT INTO boards (name) VALUES ('daily-test')")
        before = bt.psql(pg, "SELECT count(*) FROM submissions")
        q = bt.register(a, "Not Daily")
        ordinary_seed = bt.issue_seed(a, q)
        cases = [
            ("another day in the record", dict(base, daily=yesterday), today["board"]),
            ("another seed", dict(base, seed=base["seed"] % 2147483647 + 1), today["board"]),
            ("another pool", dict(base, pool=other_pool), today["board"]),
            ("no day in the record", {k: v for k, v in base.items() if k != "daily"}, today["board"]),
            ("a board of another day, its run's day too", dict(base, daily=yesterday), "daily-" + yesterday),
            ("a board of a day to come", dict(base, daily=NEXT_DAY), "daily-" + NEXT_DAY),
            ("a board named daily that is no day", base, "daily-test"),
            ("a daily's run on the world board", base, bt.BOARD_NAME),
            ("a daily's run on the world board on a ticket", dict(base, seed=ordinary_seed), bt.BOARD_NAME),
        ]
        for what, r, board in cases:
            status, j = bt.submit(a, q, r, 1, board=board)
            check(status == 422 and j.get("error") == "not_daily", f"{what}: 422 not_daily ({status} {j})")
        check(bt.psql(pg, "SELECT count(*) FROM submissions") == before, "and none is stored")

        # 6. Midnight: the day's board takes its runs for ten minutes more, then no more.
        # (A run of DAY, played by the game against the copy pinned to it, then others of it.)
        pd = os.path.join(work, "docs-day")
        os.makedirs(pd)
        check(play_daily(p1, pd) is not None, f"the game plays the daily of {DAY} on the copy pinned to it")
        day_rec = last_run(pg)
        late = [shifted(day_rec, k) for k in (3, 6)]
        late_scores = bt.scored(late, work, 2)
        grace = service("grace", ["--workers", "1", "--today", NEXT_DAY + "T00:09:30"])
        after = service("after", ["--workers", "1", "--today", NEXT_DAY + "T00:10:30"])
        r = bt.register(grace, "Night Owl")
        st1, j1 = bt.submit(grace, r, late[0], late_scores[0], board="daily-" + DAY)
        st2, j2 = bt.submit(after, r, late[1], late_scores[1], board="daily-" + DAY)
        check(day_rec.get("daily") == DAY and st1 == 201, f"9.5 minutes past its midnight the day takes a run: {st1} {j1}")
        check(st2 == 422 and j2.get("error") == "not_daily", f"10.5 minutes past it, no more: {st2} {j2}")
        # A run of the next day (played on the copy pinned to it) is refused by the day before.
        pn = os.path.join(work, "docs-next")
        os.makedirs(pn)
        check(play_daily(p3, pn) is not None, f"the game plays the daily of {NEXT_DAY} on the copy pinned to it")
        ahead = shifted(last_run(pg), 3)
        ahead_score = bt.scored([ahead], work, 1)[0]
        st3, j3 = bt.submit(p1, r, ahead, ahead_score or 0, board="daily-" + NEXT_DAY)
        st4, j4 = bt.submit(p3, r, ahead, ahead_score or 0, board="daily-" + NEXT_DAY)
        check(ahead.get("daily") == NEXT_DAY and st3 == 422 and j3.get("error") == "not_daily" and st4 == 201,
              f"a day to come takes nothing before it comes, and takes the run on the day: {st3} {j3} {st4} {j4}")

        # 7. Hostile run ids: answered at once, the service healthy after them.
        hostile = ["0" * 64, "F" * 64, run_id.upper(), "g" * 64, run_id[:63], run_id + "0", "x" * 10000,
                   "..%2F..%2F..%2Fetc%2Fpasswd", "%2E%2E", run_id[:60] + "%00ab", "%FF%FE", "a%2Fb", "'; DROP TABLE submissions; --"]
        t0 = time.time()
        statuses = [get(a, "/v1/runs/" + h.replace("'", "%27").replace(" ", "%20").replace(";", "%3B"))[0] for h in hostile]
        statuses.append(get(a, "/v1/runs/" + "a" * 100000)[0])
        statuses.append(get(a, "/v1/runs/../boards/x/top")[0])
        check(all(st in (400, 404, 414, 431) for st in statuses), f"hostile run ids: 400 or 404 ({statuses})")
        import http.client
        conn = http.client.HTTPConnection("127.0.0.1", a.port, timeout=30)

        def status_of(path):
            conn.request("GET", path)
            r = conn.getresponse()
            r.read()
            return r.status
        repeated = [status_of("/v1/runs/" + secrets.token_hex(32)) for _ in range(1500)]
        repeated += [status_of("/v1/runs/" + run_id) for _ in range(500)]
        conn.close()
        print("(2,016 hostile and repeated requests in %.2f s)" % (time.time() - t0), flush=True)
        check(repeated.count(404) == 1500 and repeated.count(200) == 500, "2,000 requests on one connection, unknown and known")
        check(bt.health_within(a, 5)[0] == 200 and bt.psql(pg, "SELECT count(*) FROM submissions") != "0",
              "the service is healthy after them and its data whole")
    finally:
        for s in servers:
            s.stop()
        subprocess.run([os.path.join(bt.HERE, "pg-stop"), pg])
        if not bt.failures:
            shutil.rmtree(work, ignore_errors=True)
        else:
            print("kept", work)
    print("%d failed" % len(bt.failures))
    return 1 if bt.failures else 0


if __name__ == "__main__":
    sys.exit(main())  # (board_test takes the build folder and the programs from the command line and environment)
