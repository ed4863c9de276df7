#!/usr/bin/env python3
"""board-bench BUILD_DIR [RUN.json]: the leaderboard's figures on this machine, loopback only.

- the top ten and a player's rank at 1,000,000 players: rows seeded with generate_series,
  p99 over 2,000 queries each (pgbench, one client, latencies from its log);
- the load tool: 50 concurrent clients submitting verified runs for 10 s (at most 20,000
  requests) while 5 more read the top ten; submissions per second and the top-ten p99;
- the replay check's CPU of a two-minute run (board-long-run plays one with a bot;
  board-replay replays it, median of 10).
RUN.json is a submission or run record for the load tool to submit (the game's outbox entry);
without one, a scripted run of about 23 s is played headless offline to make it."""
import json, os, secrets, statistics, subprocess, sys, tempfile, threading, time
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../tests/server"))
import board_test as bt

BUILD = os.path.abspath(sys.argv[1])
bt.BUILD, bt.GAME, bt.BOARD = BUILD, os.path.join(BUILD, "src/game/brawlorix"), os.path.join(BUILD, "server/brawlorix-board")
PGBIN = "/usr/lib/postgresql/%s/bin" % sorted(os.listdir("/usr/lib/postgresql"))[-1]


def p99(values):
    values = sorted(values)
    return values[min(len(values) - 1, int(len(values) * 0.99))]


def pgbench(pg, sql, n=2000):
    work = tempfile.mkdtemp()
    script = os.path.join(work, "q.sql")
    open(script, "w").write(sql)
    as_ = ["runuser", "-u", "postgres", "--"] if os.getuid() == 0 else []
    os.chmod(work, 0o777)
    os.chmod(script, 0o644)
    subprocess.run(as_ + [PGBIN + "/pgbench", "-h", pg, "-U", "board", "-n", "-f", script, "-t", str(n), "-c", "1",
                          "-l", "--log-prefix=" + os.path.join(work, "log"), "board"], check=True, capture_output=True, cwd=work)
    lat = []
    for f in os.listdir(work):
        if f.startswith("log"):
            lat += [int(l.split()[2]) / 1000.0 for l in open(os.path.join(work, f))]
    return p99(lat)


def main():
    work = tempfile.mkdtemp(prefix="board-bench.")
    pg = subprocess.run([os.path.join(bt.HERE, "pg-start")], check=True, capture_output=True, text=True).stdout.strip()
    server = bt.Server(pg, work, ["--submits-per-minute", "1000000", "--registers-per-minute", "1000000",
                                  "--workers", str(os.cpu_count())])
    try:
        server.start()
        # A verified run to submit: the given one, or a scripted run played offline.
        if len(sys.argv) > 2:
            entry = json.load(open(sys.argv[2]))
        else:
            docs = os.path.join(work, "docs")
            os.makedirs(docs)
            bt.play(docs, "http://127.0.0.1:9", bt.run_script(), 1600)
            entry = bt.outbox(docs)[0]
        run, score = entry.get("run", entry), entry.get("score")
        runfile = os.path.join(work, "run.json")
        json.dump(run, open(runfile, "w"))
        replay = lambda f: json.loads(subprocess.run([os.path.join(BUILD, "server/tools/board-replay"), f, "--repeat", "10"],
                                                     capture_output=True, text=True).stdout.strip().splitlines()[-1])
        short = replay(runfile)
        score = score if score is not None else short["score"]
        longfile = os.path.join(work, "long.json")
        subprocess.run([os.path.join(BUILD, "server/tools/board-long-run"), longfile, "7200"], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        rep = replay(longfile)

        # A million players on the board.
        bt.psql(pg, "INSERT INTO players (public_id, name) SELECT md5(g::text), 'P' || g FROM generate_series(1, 1000000) g")
        bt.psql(pg, "INSERT INTO best_scores (board_id, player_id, score, submission_id) "
                    "SELECT 1, id, (random() * random() * 5000)::bigint, id FROM players")
        bt.psql(pg, "INSERT INTO score_counts (board_id, score, players) SELECT board_id, score, count(*) FROM best_scores "
                    "GROUP BY board_id, score ON CONFLICT (board_id, score) DO UPDATE SET players = score_counts.players + EXCLUDED.players")
        bt.psql(pg, "VACUUM ANALYZE")
        top_sql = ("SELECT b.score, p.name, b.player_id FROM best_scores b JOIN players p ON p.id = b.player_id "
                   "WHERE b.board_id = 1 ORDER BY b.score DESC, b.submission_id LIMIT 10;\n")
        rank_sql = ("\\set pid random(1, 1000000)\n"
                    "SELECT 1 + coalesce(sum(players), 0) FROM score_counts WHERE board_id = 1 AND score > "
                    "(SELECT score FROM best_scores WHERE board_id = 1 AND player_id = :pid);\n")
        top_p99, rank_p99 = pgbench(pg, top_sql), pgbench(pg, rank_sql)

        # The load tool: 50 submitting clients, 5 readers, bounded in time and count.
        players = [bt.register(server, f"Load{i}") for i in range(50)]
        # The workers get warm (each decodes the game's pictures once) before the clock starts.
        warmup = [threading.Thread(target=bt.submit, args=(server, p, run, score)) for p in players[:os.cpu_count() * 2]]
        for t in warmup:
            t.start()
        for t in warmup:
            t.join()
        statuses = {}
        stop, lock = threading.Event(), threading.Lock()
        done, reads, sent = [0], [], [0]
        deadline = time.time() + 10

        def submitter(pl):
            while not stop.is_set() and time.time() < deadline:
                with lock:
                    if sent[0] >= 20000:
                        return
                    sent[0] += 1
                status, _ = bt.submit(server, pl, run, score)
                with lock:
                    statuses[status] = statuses.get(status, 0) + 1
                if status in (200, 201):
                    with lock:
                        done[0] += 1

        def reader():
            while not stop.is_set() and time.time() < deadline:
                t0 = time.perf_counter()
                bt.call("GET", server.url(f"/v1/boards/{bt.BOARD_NAME}/top?n=10"))
                with lock:
                    reads.append((time.perf_counter() - t0) * 1000)

        threads = [threading.Thread(target=submitter, args=(p,)) for p in players] + [threading.Thread(target=reader) for _ in range(5)]
        t0 = time.time()
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        elapsed = time.time() - t0
        print("answers during the load:", statuses)
        print("| measure | goal | measured |")
        print("|---|---|---|")
        print(f"| replay check of a two-minute run ({rep['frames']} frames, score {rep['score']}), CPU, median of 10 | <= 100 ms | {rep['cpuMsMedian']:.0f} ms |")
        print(f"| replay check of the load tool's run ({short['frames']} frames), CPU, median of 10 | | {short['cpuMsMedian']:.0f} ms |")
        print(f"| verified submissions per second, 50 concurrent clients, {os.cpu_count()} replay workers | >= 500 | {done[0] / elapsed:.0f} |")
        print(f"| top ten over HTTP during that load, p99 | | {p99(reads):.1f} ms |")
        print(f"| top ten of a board with 1,000,000 players, p99 (database) | <= 2 ms | {top_p99:.2f} ms |")
        print(f"| a player's rank at 1,000,000 players, p99 (database) | <= 5 ms | {rank_p99:.2f} ms |")
        print("| acknowledged scores lost to kill -9, 10 trials under load | 0 | see board_test.py (server.board_end_to_end) |")
    finally:
        server.stop()
        subprocess.run([os.path.join(bt.HERE, "pg-stop"), pg])


if __name__ == "__main__":
    main()
