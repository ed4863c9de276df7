#!/usr/bin/env python3
"""The submission queue on a private PostgreSQL and the real service (--queue) with replay
worker hosts (brawlorix-board --queue-worker): a submission is answered 202 with its entry and
its verdict is the synchronous path's answer; a worker host killed (-9) while it holds runs
loses none of them (each goes to another host once its lease has expired); with three hosts
taking runs at once every run gets exactly one verdict and one stored score; the game's outbox
keeps a queued score until its verdict; rate limits shared by two copies of the service count
once.

usage: queue_test.py BUILD_DIR"""
import json, os, secrets, signal, subprocess, sys, tempfile, threading, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import board_test as bt
from board_test import check

LEASE = 3  # seconds: a dead host's runs come back after this


class WorkerHost:
    """A replay worker host: only the database and the build it replays."""

    def __init__(self, pg, work, name, workers=2, database="board"):
        self.log = open(os.path.join(work, f"{name}.log"), "a")
        self.proc = subprocess.Popen([bt.BOARD, "--queue-worker", "--database", f"postgresql:///{database}?host={pg}&user=board",
                                      "--workers", str(workers), "--lease-seconds", str(LEASE)], stderr=self.log)
        self.name = None
        for _ in range(200):  # its name, once it is up: host:pid
            text = open(self.log.name).read()
            if "replay worker host up" in text:
                for line in text.splitlines():
                    if "replay worker host up" in line and f":{self.proc.pid}" in line:
                        self.name = json.loads(line)["host"]
            if self.name or self.proc.poll() is not None:
                break
            time.sleep(0.05)
        assert self.name, open(self.log.name).read()[-2000:]

    def kill(self):
        self.proc.send_signal(signal.SIGKILL)
        self.proc.wait()

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(30)


def status(server, player, entry):
    return bt.signed(server, player, "GET", f"/v1/submissions/{entry}", b"")


def verdict(server, player, entry, seconds=60):
    """The entry's final answer, once it is decided (None past `seconds`)."""
    end = time.time() + seconds
    while time.time() < end:
        st, j = status(server, player, entry)
        if not (st == 200 and j == {"state": "pending"}):
            return st, j
        time.sleep(0.1)
    return None


def undecided(pg):
    return int(bt.psql(pg, "SELECT count(*) FROM queued_submissions WHERE answer_status IS NULL"))


def wait_all_decided(pg, seconds):
    end = time.time() + seconds
    while time.time() < end and undecided(pg) > 0:
        time.sleep(0.2)
    return undecided(pg) == 0


def main():
    work = tempfile.mkdtemp(prefix="brawlorix-queue-test.", dir=os.path.join(bt.BUILD, "tests"))
    pg = subprocess.run([os.path.join(bt.HERE, "pg-start")], check=True, capture_output=True, text=True).stdout.strip()
    server = bt.Server(pg, work, ["--queue", "--submits-per-minute", "100000", "--registers-per-minute", "100000",
                                  "--registers-per-minute-all", "10000000", "--statement-timeout-ms", "2000",
                                  "--max-queue-seconds", "2"])
    hosts, others = [], []
    try:
        server.start()
        docs = os.path.join(work, "docs")
        os.makedirs(docs)
        bt.play(docs, "http://127.0.0.1:9", bt.run_script(), 1600)
        base = bt.outbox(docs)[0]["run"]
        players = [bt.register(server) for _ in range(40)]
        runs = bt.ticketed(server, players, base, work, each=5)
        check(len(runs) >= 150, f"runs on issued seeds with their scores: {len(runs)}")

        # 1. No worker host up: answered at once, pending until a host decides it.
        (p, run, score), runs = runs[0], runs[1:]
        cid = secrets.token_hex(8)
        st, j = bt.submit(server, p, run, score, cid)
        check(st == 202 and isinstance(j.get("pending"), int), f"a submission is answered 202 with its entry: {st} {j}")
        entry = j.get("pending")
        check(status(server, p, entry) == (200, {"state": "pending"}), "its status is pending while no host replays")
        check(bt.submit(server, p, run, score, cid) == (202, {"pending": entry}), "a resend gets the same entry")
        check(status(server, players[1], entry)[0] == 404, "another player's status is not found")
        (p2, run2, score2), runs = runs[0], runs[1:]
        st, j2 = bt.submit(server, p2, run2, score2 + 7)
        check(st == 202, "a tampered score is queued too (only a replay tells)")
        st, j3 = bt.submit(server, p2, dict(run2, seed=123), score2)
        check(st == 422 and j3["error"] == "unknown_seed", f"a seed never issued is refused at once: {st} {j3}")

        # Health tells when runs wait too long for a verdict (here 2 s: no worker host is up).
        st, h = bt.call("GET", server.url("/v1/health"))
        check(st == 200 and h["queue"] is True and 0 <= h["queueOldestSeconds"] < 2,
              f"health with runs just queued: {st} {h}")
        time.sleep(2.2)
        st, h = bt.call("GET", server.url("/v1/health"))
        check(st == 503 and h["queue"] is False and h["queueOldestSeconds"] >= 2 and h["database"] is True,
              f"health fails once a run has waited past the bound: {st} {h}")

        hosts.append(WorkerHost(pg, work, "hostA"))
        st, j = verdict(server, p, entry) or (0, None)
        check(st == 201 and j["accepted"] and j["best"] == score and j["rank"] >= 1,
              f"the verdict is the synchronous path's answer: {st} {j}")
        st, j = verdict(server, p2, j2["pending"]) or (0, None)
        check(st == 422 and j["error"] == "run_not_verified" and str(score2) not in j["message"],
              f"a tampered score's verdict is a refusal that tells no score: {st} {j}")
        check(bt.psql(pg, f"SELECT count(*) FROM seed_tickets WHERE seed = {run2['seed']}") == "0",
              "the refusal used the seed up")
        check(bt.submit(server, p, run, score, cid) == (202, {"pending": entry}) and verdict(server, p, entry)[0] == 201,
              "a resend after the verdict gets its entry, and the entry its verdict")
        st, h = bt.call("GET", server.url("/v1/health"))
        check(st == 200 and h["queue"] is True and h["queueOldestSeconds"] is None,
              f"health is good again once a host has decided every run: {st} {h}")

        # 2. Three hosts take runs at once; host A is killed -9 while it holds runs.
        hosts += [WorkerHost(pg, work, "hostB"), WorkerHost(pg, work, "hostC")]
        acked, lock = [], threading.Lock()

        def submitter(items):
            for pl, r, s in items:
                st, j = bt.submit(server, pl, r, s)
                if st == 202:
                    with lock:
                        acked.append((pl, j["pending"], s))
        batch = runs[:150]
        threads = [threading.Thread(target=submitter, args=(batch[k::10],)) for k in range(10)]
        for t in threads:
            t.start()
        held = []
        end = time.time() + 30
        while time.time() < end and not held:  # A holds a lease: kill it there
            rows = bt.psql(pg, "SELECT id, extract(epoch FROM lease_until) FROM queued_submissions WHERE answer_status IS NULL "
                               f"AND lease_token IS NOT NULL AND leased_by = '{hosts[0].name}'")
            if rows:
                hosts[0].kill()
                held = [(int(i), float(u)) for i, u in (l.split("|") for l in bt.psql(
                    pg, "SELECT id, extract(epoch FROM lease_until) FROM queued_submissions WHERE answer_status IS NULL "
                        f"AND lease_token IS NOT NULL AND leased_by = '{hosts[0].name}'").splitlines() if l)]
        for t in threads:
            t.join()
        check(len(acked) == len(batch), f"every submission answered 202: {len(acked)} of {len(batch)}")
        check(len(held) > 0, f"host A was killed holding runs: {len(held)}")
        check(wait_all_decided(pg, 180), "every queued run gets its verdict after the kill")
        time.sleep(0.5)
        left = subprocess.run(["pgrep", "-P", str(hosts[0].proc.pid)], capture_output=True, text=True).stdout.split()
        check(left == [], "the killed host's replay processes went with it")
        once = bt.psql(pg, "SELECT count(*), count(*) FILTER (WHERE verdicts = 1) FROM queued_submissions").split("|")
        check(once[0] == once[1], f"every run has exactly one verdict: {once[1]} of {once[0]}")
        stored = bt.psql(pg, "SELECT count(*), count(DISTINCT (player_id, client_id)) FROM submissions").split("|")
        accepted = bt.psql(pg, "SELECT count(*) FROM queued_submissions WHERE answer_status = 201")
        check(stored[0] == stored[1] == accepted, f"one stored score per accepted verdict: {stored} {accepted}")
        for i, until in held:
            row = bt.psql(pg, "SELECT attempts, extract(epoch FROM decided_at), decided_by, answer_status FROM "
                              f"queued_submissions WHERE id = {i}").split("|")
            check(int(row[0]) >= 2 and float(row[1]) >= until and row[2] != hosts[0].name and row[3] == "201",
                  f"a run the dead host held went to another host after its lease: {row}")
        bad = [a for a in acked if (verdict(server, a[0], a[1], 5) or (0,))[0] != 201]
        check(bad == [], f"every acknowledged submission is stored: {len(bad)} not")
        counts = bt.psql(pg, "SELECT string_agg(decided_by || '=' || n, ' ') FROM (SELECT decided_by, count(*) n "
                             "FROM queued_submissions GROUP BY decided_by) d")
        print("verdicts by host:", counts, flush=True)

        # 3. The game's outbox keeps a queued score until its verdict.
        gd = os.path.join(work, "gamedocs")
        os.makedirs(gd)
        for _ in range(5):
            bt.play(gd, server.url(""), "60 tap 90 478.9\n", 20000)
            if os.path.exists(os.path.join(gd, "leaderboardPlayer.json")):
                break
        ident = json.load(open(os.path.join(gd, "leaderboardPlayer.json")))
        seed = bt.issue_seed(server, ident)
        bt.play(gd, "http://127.0.0.1:9", bt.run_script(), 1600, seed=seed)
        events = []
        for _ in range(8):
            events += bt.play(gd, server.url(""), "", 20000)
            if bt.outbox(gd) == []:
                break
        whats = [e.get("what") for e in events if e.get("type") == "leaderboard"]
        check(bt.outbox(gd) == [] and "pending" in whats and "acknowledged" in whats,
              f"the game keeps a queued score until its verdict, then drops it: {whats[-6:]}")

        # 4. Two copies of the service share their rate buckets: 10 registrations a burst from one
        # address, not 10 from each.
        for shared in (False, True):
            db = "limits" + ("shared" if shared else "own")
            bt.psql(pg, f"CREATE DATABASE {db}")
            pair = []
            for i in range(2):
                o = bt.Server(pg, os.path.join(work, f"{db}{i}"), ["--queue", "--registers-per-minute", "6"] +
                              (["--shared-limits"] if shared else []))
                o.database = db
                o.start()
                others.append(o)
                pair.append(o)
            got = [bt.call("POST", pair[k % 2].url("/v1/players"))[0] for k in range(24)]
            if shared:
                check(got.count(201) == 10 and got.count(429) == 14, f"two copies with shared limits give one burst: {got}")
            else:
                check(got.count(201) == 20, f"(two copies with limits of their own give a burst each: {got.count(201)})")
    finally:
        for h in hosts:
            if h.proc.poll() is None:
                h.stop()
        for o in others:
            o.stop()
        server.stop()
        subprocess.run([os.path.join(bt.HERE, "pg-stop"), pg])
        if not bt.failures:
            subprocess.run(["rm", "-rf", work])
    if bt.failures:
        print("FAILED:", *bt.failures, sep="\n  ")
        sys.exit(1)


if __name__ == "__main__":
    main()
