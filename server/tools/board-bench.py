#!/usr/bin/env python3
"""board-bench BUILD_DIR [RUN.json]: the leaderboard's figures on this machine, loopback only.

- the top ten and a player's rank at 1,000,000 players: rows seeded with generate_series,
  p99 over 2,000 queries each (pgbench, one client, latencies from its log);
- the load tool: 50 concurrent clients (50 players, each on its own connection, in 5
  processes) submitting verified runs for 10 s (at most 20,000 requests) while 5 more read the
  top ten; submissions per second, the top-ten p99 and where the CPU went;
- the replay check's CPU of a two-minute run (board-long-run plays one with a bot;
  board-replay replays it, median of 10).
RUN.json is a submission or run record for the load tool to submit (the game's outbox entry);
without one, a scripted run of about 23 s is played headless offline to make it."""
import hashlib, hmac, http.client, json, multiprocessing, os, secrets, socket, statistics, subprocess, sys, tempfile, threading, time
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


def cpu_by_part(server_pid, gone):
    """CPU seconds so far of the server, its replay workers, PostgreSQL and the rest (the load
    tool's processes, `gone`, count themselves)."""
    parts = {}
    hz = os.sysconf("SC_CLK_TCK")
    for p in os.listdir("/proc"):
        if not p.isdigit():
            continue
        try:
            text = open(f"/proc/{p}/stat").read()
        except OSError:
            continue
        comm = text[text.index("(") + 1:text.rindex(")")]
        f = text[text.rindex(")") + 2:].split()
        ppid, cpu = int(f[1]), (int(f[11]) + int(f[12])) / hz
        pid = int(p)
        if pid in gone:
            continue
        part = ("load tool" if pid == os.getpid() else "server (HTTP, HMAC, SQL)" if pid == server_pid
                else "replay workers" if ppid == server_pid else "PostgreSQL" if comm == "postgres" else "the rest")
        parts[pid] = (part, cpu)
    return parts


def cpu_used(before, after):
    """CPU seconds by part between two cpu_by_part() readings (processes that ended between them
    are not counted)."""
    used = {}
    for pid, (part, cpu) in after.items():
        used[part] = used.get(part, 0) + cpu - (before[pid][1] if pid in before else 0)
    return used


LOAD_PROCESSES, LOAD_SECONDS, MAX_REQUESTS = 5, 10, 20000


class Connection:
    """One kept-alive connection of the load tool: TCP_NODELAY, and each request (its headers
    and its body together) in one send, so that neither side waits for a delayed ACK."""

    def __init__(self, port, timeout=30):
        self.port, self.timeout, self.sock = port, timeout, None

    def request(self, method, path, body=b"", headers=None):
        """The answer's status (its body is read and dropped); raises OSError or
        http.client.HTTPException when the connection fails."""
        if self.sock is None:
            self.sock = socket.create_connection(("127.0.0.1", self.port), self.timeout)
            self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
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


def load_process(port, players, n_readers, run, score, start_at, max_requests, queue):
    """A share of the load tool's clients: each submitting client on its own kept-alive
    connection, submitting distinct runs' records (a fresh id each) in turn; readers asking for
    the top ten. Loopback only; stops at the deadline or after max_requests submissions."""
    statuses, reads, done, sent = {}, [], [0], [0]
    lock = threading.Lock()
    body_head = json.dumps({"run": run, "score": score})[:-1]  # the id goes in last
    path = f"/v1/boards/{bt.BOARD_NAME}/scores"

    def request(conn, method, url, body=None, headers=None):
        for attempt in range(2):
            try:
                return conn.request(method, url, body or b"", headers)
            except (OSError, http.client.HTTPException):
                conn.close()
                if attempt:
                    return 0

    def submitter(pl, deadline):
        conn = Connection(port)
        key = pl["secret"].encode()
        while time.time() < deadline:
            with lock:
                if sent[0] >= max_requests:
                    break
                sent[0] += 1
            body = (body_head + ', "id": "%s"}' % secrets.token_hex(8)).encode()
            t, nonce = int(time.time()), secrets.token_hex(16)
            sig = hmac.new(key, f"POST\n{path}\n{t}\n{nonce}\n".encode() + body, hashlib.sha256).hexdigest()
            status = request(conn, "POST", path, body, {
                "Content-Type": "application/json", "X-Brawlorix-Player": pl["id"], "X-Brawlorix-Time": str(t),
                "X-Brawlorix-Nonce": nonce, "X-Brawlorix-Signature": sig})
            with lock:
                statuses[status] = statuses.get(status, 0) + 1
                if status in (200, 201):
                    done[0] += 1
        conn.close()

    def reader(deadline):
        conn = Connection(port)
        while time.time() < deadline:
            t0 = time.perf_counter()
            request(conn, "GET", f"/v1/boards/{bt.BOARD_NAME}/top?n=10")
            with lock:
                reads.append((time.perf_counter() - t0) * 1000)
        conn.close()

    time.sleep(max(0, start_at - time.time()))
    t0, c0 = time.time(), time.process_time()
    deadline = t0 + LOAD_SECONDS
    threads = [threading.Thread(target=submitter, args=(p, deadline)) for p in players]
    threads += [threading.Thread(target=reader, args=(deadline,)) for _ in range(n_readers)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    queue.put({"statuses": statuses, "reads": reads, "done": done[0], "elapsed": time.time() - t0,
               "cpu": time.process_time() - c0})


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
        # A replay's CPU in a worker: the run, then the start-up again for the next one.
        cpu = lambda r: f"{r['cpuMsMedian']:.0f} ms + {r['resetMsMedian']:.0f} ms"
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
        # The workers get warm before the clock starts.
        warmup = [threading.Thread(target=bt.submit, args=(server, p, run, score)) for p in players[:os.cpu_count() * 2]]
        for t in warmup:
            t.start()
        for t in warmup:
            t.join()
        # Clients in LOAD_PROCESSES processes (one interpreter cannot sign, send and read 500
        # requests a second), each on its own kept-alive connection.
        groups = [players[k::LOAD_PROCESSES] for k in range(LOAD_PROCESSES)]
        readers = [5 // LOAD_PROCESSES + (1 if k < 5 % LOAD_PROCESSES else 0) for k in range(LOAD_PROCESSES)]
        per_process = MAX_REQUESTS // LOAD_PROCESSES
        queue = multiprocessing.Queue()
        start_at = time.time() + 1.0
        procs = [multiprocessing.Process(target=load_process, args=(server.port, g, n, run, score, start_at, per_process, queue))
                 for g, n in zip(groups, readers)]
        cpu0 = cpu_by_part(server.proc.pid, [])
        for pr in procs:
            pr.start()
        results = [queue.get() for _ in procs]
        for pr in procs:
            pr.join()
        used = cpu_used(cpu0, cpu_by_part(server.proc.pid, [pr.pid for pr in procs]))
        used["load tool"] = used.get("load tool", 0) + sum(r["cpu"] for r in results)
        elapsed = max(r["elapsed"] for r in results)
        statuses, reads, done = {}, [], [0]
        for r in results:
            for k, v in r["statuses"].items():
                statuses[k] = statuses.get(k, 0) + v
            reads += r["reads"]
            done[0] += r["done"]
        print("answers during the load:", statuses)
        print(f"CPU during the load ({os.cpu_count()} cores, {elapsed:.1f} s), per verified submission:")
        for part in sorted(used, key=lambda k: -used[k]):
            print(f"  {part}: {used[part] / elapsed:.1f} cores, {used[part] * 1000 / max(1, done[0]):.1f} ms")
        print("| measure | goal | measured |")
        print("|---|---|---|")
        print(f"| replay check of a two-minute run ({rep['frames']} frames, score {rep['score']}), CPU (run + start-up again), median of 10 | <= 100 ms | {cpu(rep)} |")
        print(f"| replay check of the load tool's run ({short['frames']} frames), CPU (run + start-up again), median of 10 | | {cpu(short)} |")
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
