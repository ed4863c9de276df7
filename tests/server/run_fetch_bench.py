#!/usr/bin/env python3
"""run_fetch_bench.py BUILD_DIR [--requests N] [--clients C]: the figures of the runs to watch
on this machine, loopback only (a benchmark, not a test: it asserts nothing).

A board of 1,000,000 players (rows seeded with generate_series, each best score with a
submission of its own and a run id, so the index the fetch goes through holds a million), its
top ten holding real run records the headless game recorded (the scripted run cut at ten
lengths, about the size of a run to the score screen). Then, C clients in processes of their
own, each on one kept-alive connection with TCP_NODELAY, N requests each:
- `GET /v1/runs/{id}` of a random entry of the top ten, from the service's cache (the default)
  and without it (`--run-cache-bytes 0`: every request reads PostgreSQL and writes the record
  out again);
- `GET /v1/boards/{board}/top?n=10` (which names the runs) beside them, for comparison;
printing p50 and p99 of each, and the machine's load average before and after."""
import json, multiprocessing, os, random, socket, subprocess, sys, tempfile, time, hashlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import board_test as bt

BUILD = os.path.abspath(sys.argv[1])
bt.BUILD = BUILD
bt.GAME = os.environ.get("BRAWLORIX_GAME") or os.path.join(BUILD, "src/game/brawlorix")
bt.BOARD = os.environ.get("BRAWLORIX_BOARD") or os.path.join(BUILD, "server/brawlorix-board")


def option(name, default):
    return int(sys.argv[sys.argv.index(name) + 1]) if name in sys.argv else default


REQUESTS, CLIENTS = option("--requests", 4000), option("--clients", 5)


def pct(values, q):
    values = sorted(values)
    return values[min(len(values) - 1, int(len(values) * q))] if values else float("nan")


def client(port, paths, n, seed, out):
    """One kept-alive connection: n GETs of random paths, each request in one send; the
    latencies in ms (a status other than 200 counts as a failure)."""
    import http.client
    rnd = random.Random(seed)
    sock = socket.create_connection(("127.0.0.1", port), 30)
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    lat, bad = [], 0
    for _ in range(n):
        path = rnd.choice(paths)
        t0 = time.perf_counter()
        sock.sendall(("GET %s HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" % path).encode())
        r = http.client.HTTPResponse(sock, method="GET")
        r.begin()
        r.read()
        lat.append((time.perf_counter() - t0) * 1000)
        bad += r.status != 200
    sock.close()
    out.put((lat, bad))


def measure(port, paths):
    out = multiprocessing.Queue()
    procs = [multiprocessing.Process(target=client, args=(port, paths, REQUESTS, i, out)) for i in range(CLIENTS)]
    for p in procs:
        p.start()
    results = [out.get() for _ in procs]
    for p in procs:
        p.join()
    lat = [x for l, _ in results for x in l]
    return pct(lat, 0.5), pct(lat, 0.99), sum(b for _, b in results), len(lat)


def cut(run, frames):
    lines = [l for l in run["input"].splitlines() if l and int(l.split(" ", 1)[0]) < frames]
    return dict(run, input="".join(l + "\n" for l in lines))


def main():
    work = tempfile.mkdtemp(prefix="run-fetch-bench.", dir=os.path.join(BUILD, "tests"))
    pg = subprocess.run([os.path.join(bt.HERE, "pg-start")], check=True, capture_output=True, text=True).stdout.strip()
    print("load average at the start: %.0f, %.0f, %.0f on %d cores" % (os.getloadavg() + (os.cpu_count(),)), flush=True)
    servers = []
    try:
        docs = os.path.join(work, "docs")
        os.makedirs(docs)
        bt.play(docs, "http://127.0.0.1:9", bt.run_script(), 1600)
        run = bt.outbox(docs)[0]["run"]
        top = [cut(run, 1340 - 40 * i) for i in range(10)]
        canon = [json.dumps(r, sort_keys=True, separators=(",", ":")) for r in top]
        ids = [hashlib.sha256(c.encode()).hexdigest() for c in canon]
        assert len(set(ids)) == 10, "ten distinct records"
        print("top-ten records: %d to %d bytes" % (min(map(len, canon)), max(map(len, canon))), flush=True)

        key = bt.Server(pg, os.path.join(work, "s")).key  # (the copies below share its folder and key)
        subprocess.run([bt.BOARD, "--database", f"postgresql:///board?host={pg}&user=board", "--key-file", key,
                        "--migrate-only"], check=True, stderr=subprocess.DEVNULL)
        t0 = time.time()
        bt.psql(pg, "INSERT INTO players (public_id, name) SELECT md5(g::text), 'P' || g FROM generate_series(1, 1000000) g")
        bt.psql(pg, "INSERT INTO submissions (board_id, player_id, client_id, score, build, seed, replay_frames, run, run_hash) "
                    "SELECT 1, id, 'c' || id, (random() * random() * 5000)::bigint, 'b', 1, 1, '{}', "
                    "md5(id::text) || md5((-id)::text) FROM players")
        bt.psql(pg, "INSERT INTO best_scores (board_id, player_id, score, submission_id) "
                    "SELECT 1, player_id, score, id FROM submissions")
        # The top ten: real records, scores above everyone's.
        for i, (c, h) in enumerate(zip(canon, ids)):
            bt.psql(pg, "WITH s AS (UPDATE submissions SET score = %d, run = '%s'::jsonb, run_hash = '%s' "
                        "WHERE player_id = %d RETURNING id, score) UPDATE best_scores b SET score = s.score FROM s "
                        "WHERE b.submission_id = s.id" % (10000 - i, c.replace("'", "''"), h, 1 + i * 99991))
        bt.psql(pg, "INSERT INTO score_counts (board_id, score, players) SELECT board_id, score, count(*) FROM best_scores "
                    "GROUP BY board_id, score")
        bt.psql(pg, "VACUUM ANALYZE")
        print("a board of 1,000,000 players made in %.0f s" % (time.time() - t0), flush=True)

        rows = []
        for label, extra in (("cached", []), ("not cached (--run-cache-bytes 0)", ["--run-cache-bytes", "0"])):
            s = bt.Server(pg, os.path.join(work, "s"), ["--workers", "1"] + extra)
            s.start()
            servers.append(s)
            status, j = bt.call("GET", s.url("/v1/boards/brawlorix.best.scores/top?n=10"))
            assert status == 200 and [e.get("run") for e in j["entries"]] == ids, j
            for path in ["/v1/runs/" + i for i in ids]:  # the cache warm, or PostgreSQL's
                assert bt.call("GET", s.url(path))[0] == 200
            p50, p99, bad, n = measure(s.port, ["/v1/runs/" + i for i in ids])
            rows.append((f"GET /v1/runs/ID of a top-ten entry, {label}", p50, p99, bad, n))
            if not extra:
                p50, p99, bad, n = measure(s.port, ["/v1/boards/brawlorix.best.scores/top?n=10"])
                rows.append(("GET top?n=10 (naming the runs)", p50, p99, bad, n))
            s.stop()
        print("load average at the end: %.0f, %.0f, %.0f on %d cores" % (os.getloadavg() + (os.cpu_count(),)))
        print(f"{CLIENTS} clients, {REQUESTS} requests each, kept-alive connections, loopback")
        for what, p50, p99, bad, n in rows:
            print(f"| {what} | p50 {p50:.2f} ms | p99 {p99:.2f} ms | {bad} of {n} not 200 |")
    finally:
        for s in servers:
            s.stop()
        subprocess.run([os.path.join(bt.HERE, "pg-stop"), pg])
        subprocess.run(["rm", "-rf", work])


if __name__ == "__main__":
    main()
