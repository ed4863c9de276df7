#!/usr/bin/env python3
"""board-bench BUILD_DIR [--workers 1,2,4,8,15] [--seconds 10] [--reader-nice N] [--worker-nice N]: the leaderboard's figures on
this machine, loopback only, each measured once.

- the replay check's CPU of a two-minute run (board-long-run plays one with a bot;
  board-replay replays it, median of 10) and of the load tool's run;
- a board of 1,000,000 players (rows seeded with generate_series), and on it, for each count
  of replay workers: the load tool's verified submissions per second (50 clients, each on its
  own kept-alive connection with TCP_NODELAY, in 5 processes, submitting distinct runs on
  seeds the service issued to their players, for at most --seconds and the runs prepared),
  while 5 more clients read the top ten and 5 a random player's rank over HTTP, each from a
  process of its own (p99 of each);
  the top ten and a rank in the database alone (pgbench, p99 of 2,000);
- kill -9 of PostgreSQL under load, 3 times, and of the service, 5 times: acknowledged
  submissions lost (0 expected).

Every run is made from the scripted run the game plays headless offline: the same input on
another seed is another run, and board-replay tells the score it replays to before it is sent."""
import hashlib, hmac, json, multiprocessing, os, random, secrets, signal, socket, subprocess, sys, tempfile, threading, time
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../tests/server"))
import board_test as bt

BUILD = os.path.abspath(sys.argv[1])
bt.BUILD, bt.GAME, bt.BOARD = BUILD, os.path.join(BUILD, "src/game/brawlorix"), os.path.join(BUILD, "server/brawlorix-board")
PGBIN = "/usr/lib/postgresql/%s/bin" % sorted(os.listdir("/usr/lib/postgresql"))[-1]
AS_PG = ["runuser", "-u", "postgres", "--"] if os.getuid() == 0 else []


def option(name, default):
    return sys.argv[sys.argv.index(name) + 1] if name in sys.argv else default


WORKERS = [int(w) for w in option("--workers", "1,2,4,8,15").split(",")]
# The readers' own niceness (a negative one needs root): with them ahead of everything else on
# the machine, their latencies are the service's and not their own wait for a core.
READER_NICE = int(option("--reader-nice", "0"))
# The replay workers' niceness, set once the service has started them (to see what the read
# path gains when the replays yield to it).
WORKER_NICE = int(option("--worker-nice", "0"))
LOAD_SECONDS = float(option("--seconds", "10"))
LOAD_PROCESSES, CLIENTS, READERS = 5, 50, 5
SERVICE_TRIALS = 5  # kill -9 of the service under load
RUNS_PER_WORKER_SECOND = 70  # runs prepared per worker and second of load (more than it replays)


def p99(values):
    values = sorted(values)
    return values[min(len(values) - 1, int(len(values) * 0.99))] if values else float("nan")


def pgbench(pg, sql, n=2000):
    work = tempfile.mkdtemp(dir=os.path.join(BUILD, "tests"))
    script = os.path.join(work, "q.sql")
    open(script, "w").write(sql)
    os.chmod(work, 0o777)
    os.chmod(script, 0o644)
    subprocess.run(AS_PG + [PGBIN + "/pgbench", "-h", pg, "-U", "board", "-n", "-f", script, "-t", str(n), "-c", "1",
                            "-l", "--log-prefix=" + os.path.join(work, "log"), "board"], check=True, capture_output=True, cwd=work)
    lat = []
    for f in os.listdir(work):
        if f.startswith("log"):
            lat += [int(l.split()[2]) / 1000.0 for l in open(os.path.join(work, f))]
    subprocess.run(["rm", "-rf", work])
    return p99(lat)


class Connection:
    """One kept-alive connection of the load tool: TCP_NODELAY, and each request (its headers
    and its body together) in one send, so that neither side waits for a delayed ACK."""

    def __init__(self, port, timeout=30):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def request(self, method, path, body=None, headers=None):
        """The answer's status (its body is read and dropped); raises OSError or
        http.client.HTTPException when the connection fails or the server closes it."""
        import http.client
        body = body or b""
        head = "%s %s HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: %d\r\n" % (method, path, len(body))
        head += "".join("%s: %s\r\n" % kv for kv in (headers or {}).items()) + "\r\n"
        self.sock.sendall(head.encode() + body)
        r = http.client.HTTPResponse(self.sock, method=method)
        r.begin()
        r.read()
        if r.will_close:
            self.close()
        return r.status

    def close(self):
        if self.sock is not None:
            self.sock.close()
            self.sock = None


def connection(port):
    return Connection(port)


def request(port, conn, method, url, body=None, headers=None):
    """The status of one request on a kept-alive connection (one new connection on a failure);
    0 when it fails twice."""
    import http.client
    for attempt in range(2):
        try:
            if conn[0] is None or conn[0].sock is None:
                conn[0] = connection(port)
            return conn[0].request(method, url, body, headers)
        except (OSError, http.client.HTTPException):
            if conn[0] is not None:
                conn[0].close()
            conn[0] = None
    return 0


def signed_headers(player, path, body):
    t, nonce = int(time.time()), secrets.token_hex(16)
    sig = hmac.new(player["secret"].encode(), f"POST\n{path}\n{t}\n{nonce}\n".encode() + body, hashlib.sha256).hexdigest()
    return {"Content-Type": "application/json", "X-Brawlorix-Player": player["id"], "X-Brawlorix-Time": str(t),
            "X-Brawlorix-Nonce": nonce, "X-Brawlorix-Signature": sig}


def load_process(port, shares, n_top, n_rank, rank_ids, board, seconds, start_at, queue, retry):
    """A share of the load tool's clients: each submitting client on its own kept-alive
    connection submits its runs (each on a seed issued to its player, a fresh id each) in turn;
    readers ask for the top ten or a random player's rank. Stops at the deadline or when the
    runs are used up."""
    statuses, tops, ranks, done, acked = {}, [], [], [0], []
    lock = threading.Lock()
    path = f"/v1/boards/{board}/scores"

    def submitter(items, deadline):
        conn = [None]
        for player, run, score in items:
            cid = secrets.token_hex(8)
            body = json.dumps({"id": cid, "score": score, "run": run}).encode()
            while time.time() < deadline:
                status = request(port, conn, "POST", path, body, signed_headers(player, path, body))
                with lock:
                    statuses[status] = statuses.get(status, 0) + 1
                    if status in (200, 201):
                        done[0] += 1
                        acked.append((player["id"], cid))
                if not retry or status in (200, 201) or 400 <= status < 500:
                    break
                time.sleep(0.05)  # the database is away: the same submission again shortly
            if time.time() >= deadline:
                break
        if conn[0] is not None:
            conn[0].close()

    def reader(out, urls, deadline):
        conn = [None]
        while time.time() < deadline:
            url = urls()
            t0 = time.perf_counter()
            request(port, conn, "GET", url)
            with lock:
                out.append((time.perf_counter() - t0) * 1000)
        if conn[0] is not None:
            conn[0].close()

    if READER_NICE and (n_top or n_rank):
        os.nice(READER_NICE)
    time.sleep(max(0, start_at - time.time()))
    t0, c0 = time.time(), time.process_time()
    deadline = t0 + seconds
    threads = [threading.Thread(target=submitter, args=(items, deadline)) for items in shares]
    threads += [threading.Thread(target=reader, args=(tops, lambda: f"/v1/boards/{board}/top?n=10", deadline))
                for _ in range(n_top)]
    threads += [threading.Thread(target=reader, args=(ranks, lambda: f"/v1/boards/{board}/players/{random.choice(rank_ids)}",
                                                      deadline)) for _ in range(n_rank)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    queue.put({"statuses": statuses, "tops": tops, "ranks": ranks, "done": done[0], "acked": acked,
               "elapsed": time.time() - t0, "cpu": time.process_time() - c0})


def load(server, items, board, seconds, rank_ids, n_top=READERS, n_rank=READERS, retry=False):
    """The load tool over `items` [(player, run, score)]: what it measured."""
    shares = [items[k::CLIENTS] for k in range(CLIENTS)]
    groups = [shares[k::LOAD_PROCESSES] for k in range(LOAD_PROCESSES)]
    queue = multiprocessing.Queue()
    start_at = time.time() + 1.0
    # Each reader in a process of its own: its latencies are not those of an interpreter whose
    # lock other threads hold (a waiting thread may wait out the 5 ms switch interval).
    procs = [multiprocessing.Process(target=load_process, args=(server.port, g, 0, 0, rank_ids, board, seconds, start_at,
                                                                queue, retry)) for g in groups]
    procs += [multiprocessing.Process(target=load_process, args=(server.port, [], 1, 0, rank_ids, board, seconds,
                                                                 start_at, queue, retry)) for _ in range(n_top)]
    procs += [multiprocessing.Process(target=load_process, args=(server.port, [], 0, 1, rank_ids, board, seconds,
                                                                 start_at, queue, retry)) for _ in range(n_rank)]
    for pr in procs:
        pr.start()
    results = [queue.get() for _ in procs]
    for pr in procs:
        pr.join()
    out = {"statuses": {}, "tops": [], "ranks": [], "done": 0, "acked": [], "elapsed": max(r["elapsed"] for r in results)}
    for r in results:
        for k, v in r["statuses"].items():
            out["statuses"][k] = out["statuses"].get(k, 0) + v
        for k in ("tops", "ranks", "acked"):
            out[k] += r[k]
        out["done"] += r["done"]
    return out


def prepare(server, run, n, work):
    """n runs on seeds issued to players made for them (5 each), with their scores."""
    players = []
    lock = threading.Lock()

    def make(count):
        for _ in range(count):
            p = bt.register(server)
            with lock:
                players.append(p)
    makers = [threading.Thread(target=make, args=(c,)) for c in [(n // 5 + 1) // 8 + 1] * 8]
    for t in makers:
        t.start()
    for t in makers:
        t.join()
    runs, jobs = [], [(p, k) for p in players for k in range(5)][:n]

    def issue(part):
        for p, _ in part:
            r = dict(run, seed=bt.issue_seed(server, p))
            with lock:
                runs.append((p, r))
    issuers = [threading.Thread(target=issue, args=(jobs[k::8],)) for k in range(8)]
    for t in issuers:
        t.start()
    for t in issuers:
        t.join()
    scores = bt.scored([r for _, r in runs], work, processes=max(1, os.cpu_count() - 1))
    return [(p, r, s) for (p, r), s in zip(runs, scores) if s is not None]


def restart_pg(pg):
    """PostgreSQL again after a kill -9 (once its last process is gone), with pg-start's settings."""
    for attempt in range(40):
        alive = [p for p in os.listdir("/proc") if p.isdigit() and bt._comm(p) == "postgres"
                 and pg in bt._cmdline_or_parent(p)]
        if not alive:
            r = subprocess.run(AS_PG + [PGBIN + "/pg_ctl", "-D", os.path.join(pg, "data"), "-l", os.path.join(pg, "server.log"),
                                        "-w", "-t", "60", "-o", f"-c listen_addresses='' -c unix_socket_directories='{pg}' "
                                        "-c max_connections=300 -c shared_buffers=256MB", "start"], capture_output=True)
            if r.returncode == 0:
                return
        time.sleep(0.25)
    raise RuntimeError("PostgreSQL does not start again: " + open(os.path.join(pg, "server.log")).read()[-2000:])


def main():
    work = tempfile.mkdtemp(prefix="board-bench.", dir=os.path.join(BUILD, "tests"))
    pg = subprocess.run([os.path.join(bt.HERE, "pg-start")], check=True, capture_output=True, text=True).stdout.strip()
    flags = ["--submits-per-minute", "1000000", "--registers-per-minute", "1000000", "--registers-per-minute-all",
             "100000000", "--bytes-per-day", str(1 << 40)]
    server = bt.Server(pg, work, flags + ["--workers", str(os.cpu_count())])
    rows = []
    print("load average at the start: %.0f, %.0f, %.0f on %d cores" % (os.getloadavg() + (os.cpu_count(),)), flush=True)
    try:
        server.start()
        docs = os.path.join(work, "docs")
        os.makedirs(docs)
        bt.play(docs, "http://127.0.0.1:9", bt.run_script(), 1600)
        run = bt.outbox(docs)[0]["run"]
        runfile = os.path.join(work, "run.json")
        json.dump(run, open(runfile, "w"))
        replay = lambda f: json.loads(subprocess.run([os.path.join(BUILD, "server/tools/board-replay"), f, "--repeat", "10"],
                                                     capture_output=True, text=True).stdout.strip().splitlines()[-1])
        cpu = lambda r: f"{r['cpuMsMedian']:.0f} ms + {r['resetMsMedian']:.0f} ms"
        short = replay(runfile)
        longfile = os.path.join(work, "long.json")
        subprocess.run([os.path.join(BUILD, "server/tools/board-long-run"), longfile, "7200"], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        rep = replay(longfile)
        rows.append(f"| replay check of a two-minute run ({rep['frames']} frames, score {rep['score']}), CPU (run + start-up again), median of 10 | <= 100 ms | {cpu(rep)} |")
        rows.append(f"| replay check of the load tool's run ({short['frames']} frames), CPU (run + start-up again), median of 10 | | {cpu(short)} |")

        # A million players on the board.
        bt.psql(pg, "INSERT INTO players (public_id, name) SELECT md5(g::text), 'P' || g FROM generate_series(1, 1000000) g")
        bt.psql(pg, "INSERT INTO best_scores (board_id, player_id, score, submission_id) "
                    "SELECT 1, id, (random() * random() * 5000)::bigint, id FROM players")
        bt.psql(pg, "INSERT INTO score_counts (board_id, score, players) SELECT board_id, score, count(*) FROM best_scores "
                    "GROUP BY board_id, score ON CONFLICT (board_id, score) DO UPDATE SET players = score_counts.players + EXCLUDED.players")
        bt.psql(pg, "VACUUM ANALYZE")
        rank_ids = [hashlib.md5(str(g).encode()).hexdigest() for g in random.sample(range(1, 1000001), 20000)]
        top_sql = ("SELECT b.score, p.name, b.player_id FROM best_scores b JOIN players p ON p.id = b.player_id "
                   "WHERE b.board_id = 1 ORDER BY b.score DESC, b.submission_id LIMIT 10;\n")
        rank_sql = ("\\set pid random(1, 1000000)\n"
                    "SELECT 1 + coalesce(sum(players), 0) FROM score_counts WHERE board_id = 1 AND score > "
                    "(SELECT score FROM best_scores WHERE board_id = 1 AND player_id = :pid);\n")
        top_db, rank_db = pgbench(pg, top_sql), pgbench(pg, rank_sql)

        # Runs for every load, prepared before any clock starts (tickets outlive a restart).
        need = sum(int(w * RUNS_PER_WORKER_SECOND * LOAD_SECONDS) + 200 for w in WORKERS)
        t0 = time.time()
        items = prepare(server, run, need, work)
        print(f"prepared {len(items)} runs on issued seeds in {time.time() - t0:.0f} s", flush=True)
        at = 0
        for w in WORKERS:
            server.stop()
            server.extra = flags + ["--workers", str(w)]
            server.start()
            if WORKER_NICE:
                for pid in bt.workers_of(server):
                    os.setpriority(os.PRIO_PROCESS, pid, WORKER_NICE)
            mine = items[at:at + int(w * RUNS_PER_WORKER_SECOND * LOAD_SECONDS) + 200]
            at += len(mine)
            warm, mine = mine[:2 * w], mine[2 * w:]  # every worker replays once before the clock starts
            threads = [threading.Thread(target=bt.submit, args=(server, p, r, s)) for p, r, s in warm]
            for t in threads:
                t.start()
            for t in threads:
                t.join()
            res = load(server, mine, bt.BOARD_NAME, LOAD_SECONDS, rank_ids)
            rate = res["done"] / res["elapsed"]
            print(f"{w} workers: {res['statuses']} in {res['elapsed']:.1f} s", flush=True)
            rows.append(f"| verified submissions per second, {CLIENTS} clients, {w} replay worker{'s' if w > 1 else ''}"
                        f"{' (runs used up)' if res['done'] >= len(mine) * 0.98 else ''} | | {rate:.0f} |")
            rows.append(f"| top ten over HTTP during that load ({READERS} more clients), p99 | <= 10 ms | {p99(res['tops']):.1f} ms |")
            rows.append(f"| a player's rank at 1,000,000 players over HTTP during that load ({READERS} more clients), p99 | <= 10 ms | {p99(res['ranks']):.1f} ms |")
        rows.append(f"| top ten of a board with 1,000,000 players, p99 (database, pgbench) | <= 2 ms | {top_db:.2f} ms |")
        rows.append(f"| a player's rank at 1,000,000 players, p99 (database, pgbench) | <= 5 ms | {rank_db:.2f} ms |")

        # kill -9 of PostgreSQL and of the service under load. Runs on seeds issued to players
        # made for them, on a board of their own.
        bt.psql(pg, "INSERT INTO boards (name) VALUES ('kill-bench')")
        kill_runs = prepare(server, run, 3000 + SERVICE_TRIALS * 800, work)
        at = [0]

        def kill_trials(what, trials, runs_each, kill):
            """`trials` times: the load tool (retrying) over the next runs while `kill` runs
            1.5 s in; the acknowledged submissions lost, of those acknowledged."""
            acked_all, lost = [], 0
            for trial in range(trials):
                part, at[0] = kill_runs[at[0]:at[0] + runs_each], at[0] + runs_each
                killer = threading.Timer(1.5, kill)
                killer.start()
                res = load(server, part, "kill-bench", 6.0, rank_ids, 0, 0, retry=True)
                killer.join()
                for _ in range(100):
                    if (bt.health_within(server, 2) or (0,))[0] == 200:
                        break
                    time.sleep(0.1)
                stored = set(bt.psql(pg, "SELECT p.public_id || ' ' || s.client_id FROM submissions s "
                                         "JOIN players p ON p.id = s.player_id").split("\n"))
                acked_all += res["acked"]
                lost += sum(1 for a in res["acked"] if f"{a[0]} {a[1]}" not in stored)
                print(f"{what} kill -9, trial {trial + 1}: {res['statuses']}", flush=True)
            return lost, len(acked_all)

        def kill_pg():
            for pid in bt.pg_pids(pg):
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:  # a backend that ended with its postmaster
                    pass
            restart_pg(pg)

        def kill_service():
            # Its replay workers go with it; it starts again on the same port and the clients
            # send again what was not acknowledged.
            server.kill()
            server.start()

        lost, acked = kill_trials("PostgreSQL", 3, 1000, kill_pg)
        rows.append(f"| acknowledged scores lost to kill -9 of PostgreSQL, 3 trials under load | 0 | {lost} of {acked} |")
        lost, acked = kill_trials("service", SERVICE_TRIALS, 800, kill_service)
        rows.append(f"| acknowledged scores lost to kill -9 of the service, {SERVICE_TRIALS} trials under load | 0 | {lost} of {acked} |")
    finally:
        server.stop()
        subprocess.run([os.path.join(bt.HERE, "pg-stop"), pg])
        subprocess.run(["rm", "-rf", work])
        print("load average at the end: %.0f, %.0f, %.0f on %d cores" % (os.getloadavg() + (os.cpu_count(),)))
        print("| measure | goal | measured |")
        print("|---|---|---|")
        for r in rows:
            print(r)


if __name__ == "__main__":
    main()
