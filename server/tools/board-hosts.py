#!/usr/bin/env python3
"""board-hosts BUILD_DIR [--seconds 8] [--limit 900] [--loopback] [--keep-up]: the board on
separate hosts of this machine, started and ended by this script, and its figures measured there.

Hosts: a PostgreSQL primary; a streaming replica made from it with pg_basebackup -R; two service
hosts (brawlorix-board --queue --shared-limits --replica-url, behind nginx as a trusted proxy);
up to four replay worker hosts (brawlorix-board --queue-worker, each pinned to two cores of its
own, two replay processes each); Debian's nginx in front of the two services. Each host is a
network namespace on a bridge of its own (10.231.0.0/24) when this machine allows them (run as
root), else an address of its own on loopback (127.0.231.N, --loopback). The load tool is the
clients, outside every host, talking to nginx only (and to a service host directly for its health).

Measured: verified submissions per second with 1, 2 and 4 worker hosts (a backlog queued through
nginx first, then the hosts started together; verdicts counted in the database over the window),
with 5 clients reading the top ten over HTTP through nginx the while (p99; the services' health
tells where reads went); kill -9 of a worker host and of a service host while 20 clients submit
(every acknowledged submission verified exactly once, none lost); the replica stopped under reads
(how long until reads are on the primary, and what the reads saw meanwhile).

Everything is ended on exit (processes, namespaces, the bridge, the folders), and the whole run is
bounded by --limit seconds."""
import hashlib, hmac, http.client, json, multiprocessing, os, random, secrets, shutil, signal, socket, subprocess
import sys, tempfile, threading, time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../tests/server"))
import board_test as bt

BUILD = os.path.abspath(sys.argv[1])
bt.BUILD = BUILD
bt.GAME = os.environ.get("BRAWLORIX_GAME") or os.path.join(BUILD, "src/game/brawlorix")
bt.BOARD = BOARD = os.environ.get("BRAWLORIX_BOARD") or os.path.join(BUILD, "server/brawlorix-board")
PGBIN = "/usr/lib/postgresql/%s/bin" % sorted(os.listdir("/usr/lib/postgresql"))[-1]
AS_PG = ["runuser", "-u", "postgres", "--"] if os.getuid() == 0 else []


def option(name, default):
    return sys.argv[sys.argv.index(name) + 1] if name in sys.argv else default


SECONDS = float(option("--seconds", "8"))
LIMIT = int(option("--limit", "900"))
LEASE = 5
# Runs queued per worker host and second of the window, more than a host verifies (--backlog).
BACKLOG = float(option("--backlog", "150"))
BOARD_NAME = bt.BOARD_NAME
NAMES = ["primary", "replica", "svc1", "svc2", "work1", "work2", "work3", "work4", "nginx"]
NET = "10.231.0"


def p(q, values):
    values = sorted(values)
    return values[min(len(values) - 1, int(len(values) * q))] if values else float("nan")


class Hosts:
    """The hosts: a namespace each on a bridge, or an address each on loopback."""

    def __init__(self, loopback):
        self.netns = not loopback and os.getuid() == 0 and self._try_netns()
        self.addr = {n: (f"{NET}.{10 + i}" if self.netns else f"127.0.231.{10 + i}") for i, n in enumerate(NAMES)}
        self.made = []
        if self.netns:
            run(["ip", "link", "add", "brx0", "type", "bridge"])
            self.made.append(("link", "brx0"))
            run(["ip", "addr", "add", f"{NET}.1/24", "dev", "brx0"])
            run(["ip", "link", "set", "brx0", "up"])
            for i, n in enumerate(NAMES):
                ns = "brx-" + n
                run(["ip", "netns", "add", ns])
                self.made.append(("netns", ns))
                run(["ip", "link", "add", f"vbrx{i}", "type", "veth", "peer", "name", "eth0", "netns", ns])
                run(["ip", "link", "set", f"vbrx{i}", "master", "brx0", "up"])
                run(["ip", "-n", ns, "addr", "add", self.addr[n] + "/24", "dev", "eth0"])
                run(["ip", "-n", ns, "link", "set", "eth0", "up"])
                run(["ip", "-n", ns, "link", "set", "lo", "up"])

    @staticmethod
    def _try_netns():
        r = subprocess.run(["ip", "netns", "add", "brx-probe"], capture_output=True)
        if r.returncode != 0:
            return False
        subprocess.run(["ip", "netns", "del", "brx-probe"], capture_output=True)
        return True

    def on(self, name, argv):
        """argv run on that host."""
        return (["ip", "netns", "exec", "brx-" + name] if self.netns else []) + argv

    def end(self):
        for kind, what in reversed(self.made):
            if kind == "netns":
                subprocess.run(["ip", "netns", "del", what], capture_output=True)
            else:
                subprocess.run(["ip", "link", "del", what], capture_output=True)


def run(argv, **kw):
    return subprocess.run(argv, check=True, capture_output=True, text=True, **kw)


class Pg:
    """A PostgreSQL host: the primary (initdb) or a streaming replica of it (pg_basebackup -R)."""

    def __init__(self, hosts, name, work, primary=None):
        self.hosts, self.name, self.dir = hosts, name, os.path.join(work, name)
        self.addr = hosts.addr[name]
        os.makedirs(self.dir)
        if os.getuid() == 0:
            shutil.chown(self.dir, "postgres")
        os.chmod(self.dir, 0o700)
        data = os.path.join(self.dir, "data")
        if primary is None:
            run(AS_PG + [PGBIN + "/initdb", "-D", data, "-U", "board", "-A", "trust", "--no-sync", "-E", "UTF8"])
            with open(os.path.join(data, "pg_hba.conf"), "a") as f:
                for net in (f"{NET}.0/24", "127.0.0.0/8"):
                    f.write(f"host all all {net} trust\nhost replication all {net} trust\n")
        else:
            run(hosts.on(name, AS_PG + [PGBIN + "/pg_basebackup", "-h", primary.addr, "-U", "board", "-D", data, "-R",
                                        "-X", "stream", "-c", "fast"]))

    def start(self):
        # Durability as in production: fsync and synchronous commit stay on.
        run(self.hosts.on(self.name, AS_PG + [
            PGBIN + "/pg_ctl", "-D", os.path.join(self.dir, "data"), "-l", os.path.join(self.dir, "server.log"), "-w", "-t",
            "60", "-o", f"-c listen_addresses='{self.addr}' -c unix_socket_directories='{self.dir}' -c max_connections=400 "
                        "-c shared_buffers=256MB -c hot_standby=on -c wal_level=replica -c max_wal_senders=5", "start"]))

    def stop(self, mode="fast"):
        subprocess.run(self.hosts.on(self.name, AS_PG + [PGBIN + "/pg_ctl", "-D", os.path.join(self.dir, "data"), "-m", mode,
                                                         "-w", "stop"]), capture_output=True)

    def url(self):
        return f"postgresql://board@{self.addr}:5432/board"

    def sql(self, text):
        return run([PGBIN + "/psql", "-h", self.addr, "-U", "board", "-d", "board", "-At", "-c", text]).stdout.strip()


class Proc:
    def __init__(self, hosts, name, argv, work, cpus=None):
        self.name = name
        self.log = open(os.path.join(work, name + ".log"), "a")
        argv = (["taskset", "-c", cpus] if cpus else []) + argv
        self.proc = subprocess.Popen(hosts.on(name, argv), stdout=self.log, stderr=self.log)

    def alive(self):
        return self.proc.poll() is None

    def kill(self):
        if self.alive():
            self.proc.send_signal(signal.SIGKILL)
            self.proc.wait()

    def stop(self):
        if self.alive():
            self.proc.terminate()
            try:
                self.proc.wait(20)
            except subprocess.TimeoutExpired:
                self.kill()


class Endpoint:
    """What the test helpers of board_test call a server: an address that answers HTTP."""

    def __init__(self, host, port):
        self.host, self.port = host, port

    def url(self, path):
        return f"http://{self.host}:{self.port}{path}"


def wait_http(ep, seconds=30):
    end = time.time() + seconds
    while time.time() < end:
        try:
            if bt.call("GET", ep.url("/v1/health"))[0] == 200:
                return True
        except OSError:
            pass
        time.sleep(0.1)
    return False


class Connection:
    """One kept-alive connection, TCP_NODELAY, each request in one send."""

    def __init__(self, host, port):
        self.sock = socket.create_connection((host, port), 10)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def request(self, method, path, body=b"", headers=None):
        head = "%s %s HTTP/1.1\r\nHost: board\r\nContent-Length: %d\r\n" % (method, path, len(body))
        head += "".join("%s: %s\r\n" % kv for kv in (headers or {}).items()) + "\r\n"
        self.sock.sendall(head.encode() + body)
        r = http.client.HTTPResponse(self.sock, method=method)
        r.begin()
        data = r.read()
        if r.will_close:
            self.close()
        return r.status, data

    def close(self):
        if self.sock:
            self.sock.close()
            self.sock = None


def ask(ep, conn, method, path, body=b"", headers=None):
    """(status, body) on a kept-alive connection, once more on a new one when it fails; 0 when both do."""
    for _ in range(2):
        try:
            if conn[0] is None or conn[0].sock is None:
                conn[0] = Connection(ep.host, ep.port)
            return conn[0].request(method, path, body, headers)
        except (OSError, http.client.HTTPException):
            if conn[0]:
                conn[0].close()
            conn[0] = None
    return 0, b""


def signed_headers(player, method, path, body):
    t, nonce = int(time.time()), secrets.token_hex(16)
    sig = hmac.new(player["secret"].encode(), f"{method}\n{path}\n{t}\n{nonce}\n".encode() + body, hashlib.sha256).hexdigest()
    return {"Content-Type": "application/json", "X-Brawlorix-Player": player["id"], "X-Brawlorix-Time": str(t),
            "X-Brawlorix-Nonce": nonce, "X-Brawlorix-Signature": sig}


def submit_all(ep, items, clients, deadline, acked, statuses, lock, pause=0.0):
    """Each client submits its share in turn; a submission that gets no answer (or 502/503) is sent
    again (a fresh signature, the same id) until it is answered or the deadline passes."""
    path = f"/v1/boards/{BOARD_NAME}/scores"

    def client(share):
        conn = [None]
        for player, run_, score in share:
            cid = secrets.token_hex(8)
            body = json.dumps({"id": cid, "score": score, "run": run_}).encode()
            while time.time() < deadline:
                st, data = ask(ep, conn, "POST", path, body, signed_headers(player, "POST", path, body))
                with lock:
                    statuses[st] = statuses.get(st, 0) + 1
                if st == 202:
                    with lock:
                        acked.append((player, cid, json.loads(data)["pending"]))
                    time.sleep(pause)  # a steady stream of players, not a burst
                    break
                if 400 <= st < 500:
                    break
                time.sleep(0.05)
            if time.time() >= deadline:
                break
        if conn[0]:
            conn[0].close()
    threads = [threading.Thread(target=client, args=(items[k::clients],)) for k in range(clients)]
    for t in threads:
        t.start()
    return threads


def reader_process(host, port, path, seconds, start_at, q):
    ep = Endpoint(host, port)
    out, lock = [], threading.Lock()

    def reader():
        conn = [None]
        end = start_at + seconds
        while time.time() < end:
            t0 = time.perf_counter()
            st, _ = ask(ep, conn, "GET", path)
            with lock:
                out.append((time.time(), (time.perf_counter() - t0) * 1000, st))
    time.sleep(max(0, start_at - time.time()))
    threads = [threading.Thread(target=reader) for _ in range(5)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    q.put(out)


def readers(ep, path, seconds, start_at):
    """5 clients reading `path` from their own process: [(time, ms, status)] when joined."""
    q = multiprocessing.Queue()
    pr = multiprocessing.Process(target=reader_process, args=(ep.host, ep.port, path, seconds, start_at, q))
    pr.start()
    return pr, q


def cpu_of_tree(pid):
    """CPU seconds of a process and its live descendants."""
    stats = {}
    for q in os.listdir("/proc"):
        if q.isdigit():
            try:
                text = open(f"/proc/{q}/stat").read()
            except OSError:
                continue
            f = text[text.rindex(")") + 2:].split()
            stats[int(q)] = (int(f[1]), int(f[11]) + int(f[12]))
    tree, total, grew = {pid}, 0, True
    while grew:
        more = {q for q, (pp, _) in stats.items() if pp in tree} - tree
        grew = bool(more)
        tree |= more
    total = sum(stats[q][1] for q in tree if q in stats)
    return total / os.sysconf("SC_CLK_TCK")


def main():
    work = tempfile.mkdtemp(prefix="board-hosts.", dir=os.path.join(BUILD, "tests"))
    os.chmod(work, 0o755)
    hosts = procs = None
    procs, pgs, rows, notes = [], [], [], []
    signal.signal(signal.SIGALRM, lambda *_: (_ for _ in ()).throw(TimeoutError("past --limit")))
    signal.signal(signal.SIGTERM, lambda *_: (_ for _ in ()).throw(KeyboardInterrupt()))
    signal.alarm(LIMIT)
    load0 = os.getloadavg()
    try:
        hosts = Hosts("--loopback" in sys.argv)
        A = hosts.addr
        print(f"hosts: {'network namespaces on a bridge' if hosts.netns else 'loopback addresses'}: "
              + ", ".join(f"{n} {A[n]}" for n in NAMES), flush=True)
        primary = Pg(hosts, "primary", work)
        pgs.append(primary)
        primary.start()
        run([PGBIN + "/createdb", "-h", A["primary"], "-U", "board", "board"])
        key = os.path.join(work, "board.key")
        open(key, "w").write(secrets.token_hex(32))
        # The schema first, so the replica starts with it.
        run([BOARD, "--database", primary.url(), "--key-file", key, "--migrate-only"])
        replica = Pg(hosts, "replica", work, primary)
        pgs.append(replica)
        replica.start()
        flags = ["--key-file", key, "--queue", "--shared-limits", "--trusted-proxy", A["nginx"],
                 "--submits-per-minute", "1000000", "--registers-per-minute", "1000000",
                 "--registers-per-minute-all", "100000000", "--bytes-per-day", str(1 << 40), "--threads", "32"]

        def service(name):
            pr = Proc(hosts, name, [BOARD, "--database", primary.url(), "--replica-url", replica.url(),
                                    "--listen", f"{A[name]}:8286"] + flags, work)
            procs.append(pr)
            return pr
        svc = {n: service(n) for n in ("svc1", "svc2")}
        for n in svc:
            assert wait_http(Endpoint(A[n], 8286)), open(os.path.join(work, n + ".log")).read()[-3000:]
        ngdir = os.path.join(work, "nginx")
        os.makedirs(os.path.join(ngdir, "logs"))
        open(os.path.join(ngdir, "nginx.conf"), "w").write(f"""
worker_processes 2;
pid {ngdir}/nginx.pid;
error_log {ngdir}/logs/error.log warn;
events {{ worker_connections 4096; }}
http {{
  access_log off;
  client_body_temp_path {ngdir}/body;
  proxy_temp_path {ngdir}/proxy;
  upstream board {{
    server {A['svc1']}:8286 max_fails=1 fail_timeout=5s;
    server {A['svc2']}:8286 max_fails=1 fail_timeout=5s;
    keepalive 128;
  }}
  server {{
    listen {A['nginx']}:8080;
    location /v1/ {{
      proxy_pass http://board;
      proxy_bind {A['nginx']};               # from its own address: the one the services trust
      proxy_http_version 1.1;
      proxy_set_header Connection "";
      proxy_set_header Host $host;
      proxy_set_header X-Real-IP $remote_addr;
      proxy_next_upstream error timeout;
      proxy_connect_timeout 1s;
      client_max_body_size 1m;
    }}
  }}
}}
""")
        procs.append(Proc(hosts, "nginx", ["nginx", "-p", ngdir, "-c", "nginx.conf", "-e", f"{ngdir}/logs/error.log",
                                           "-g", "daemon off;"], work))
        front = Endpoint(A["nginx"], 8080)
        assert wait_http(front), open(os.path.join(ngdir, "logs/error.log")).read()[-2000:]

        # Runs: the scripted run on seeds issued (through nginx) to players made for them.
        docs = os.path.join(work, "docs")
        os.makedirs(docs)
        bt.play(docs, "http://127.0.0.1:9", bt.run_script(), 1600)
        base = bt.outbox(docs)[0]["run"]
        need = int(BACKLOG * SECONDS * (1 + 2 + 4 + 4)) + 4 * 100 + 2 * 1500 + 200
        t0 = time.time()
        players, lock = [], threading.Lock()

        def make(k):
            for _ in range(k):
                pl = bt.register(front)
                with lock:
                    players.append(pl)
        ts = [threading.Thread(target=make, args=(need // 5 // 16 + 1,)) for _ in range(16)]
        [t.start() for t in ts]
        [t.join() for t in ts]
        # Registrations count by the client's address, which nginx names: the load tool's, not nginx's.
        counted = primary.sql("SELECT string_agg(DISTINCT key, ' ') FROM rate_buckets WHERE scope = 'registers'")
        rows.append(f"| registrations through nginx are counted by the address of | the client | {counted} "
                    f"(nginx is {A['nginx']}) |")
        print(rows[-1], flush=True)
        jobs = [(pl, k) for pl in players for k in range(5)][:need]
        raw = []

        def issue(part):
            for pl, _ in part:
                r = dict(base, seed=bt.issue_seed(front, pl))
                with lock:
                    raw.append((pl, r))
        ts = [threading.Thread(target=issue, args=(jobs[k::16],)) for k in range(16)]
        [t.start() for t in ts]
        [t.join() for t in ts]
        scores = bt.scored([r for _, r in raw], work, processes=8)
        items = [(pl, r, s) for (pl, r), s in zip(raw, scores) if s is not None]
        random.shuffle(items)
        print(f"prepared {len(items)} runs on issued seeds for {len(players)} players in {time.time() - t0:.0f} s",
              flush=True)
        at = 0

        def worker_host(k):
            cpus = f"{2 * k},{2 * k + 1}"
            pr = Proc(hosts, f"work{k + 1}", [BOARD, "--queue-worker", "--database", primary.url(), "--workers", "2",
                                                "--lease-seconds", str(LEASE)], work, cpus)
            procs.append(pr)
            return pr

        def undecided():
            return int(primary.sql("SELECT count(*) FROM queued_submissions WHERE answer_status IS NULL"))

        def decided_between(a, b):
            return int(primary.sql(f"SELECT count(*) FROM queued_submissions WHERE answer_status IS NOT NULL AND "
                                   f"decided_at >= to_timestamp({a}) AND decided_at < to_timestamp({b})"))

        # 1. Verified submissions per second with 1, 2 and 4 worker hosts.
        top_path = f"/v1/boards/{BOARD_NAME}/top?n=10"
        def window(k, what):
            nonlocal at
            backlog = items[at:at + int(BACKLOG * SECONDS * k) + 100]
            at += len(backlog)
            acked, statuses = [], {}
            ts = submit_all(front, backlog, 20, time.time() + 120, acked, statuses, threading.Lock())
            [t.join() for t in ts]
            wh = [worker_host(i) for i in range(k)]
            # The clock starts once every host has replayed a few runs (its processes warm).
            t_up, d0 = time.time(), decided_between(0, time.time() + 3600)
            while time.time() < t_up + 30 and decided_between(0, time.time() + 3600) < d0 + 6 * k:
                time.sleep(0.1)
            start_at = time.time() + 1
            reads = readers(front, top_path, SECONDS, start_at)
            load_a = os.getloadavg()[0]
            time.sleep(max(0, start_at - time.time()))
            cpu0 = sum(cpu_of_tree(w.proc.pid) for w in wh)
            where = []
            end = start_at + SECONDS
            while time.time() < end:
                for n in svc:
                    h = bt.call("GET", f"http://{A[n]}:8286/v1/health")[1]
                    where.append(h.get("reads"))
                time.sleep(0.5)
            pr, q = reads
            lat = q.get()
            pr.join()
            cpu = sum(cpu_of_tree(w.proc.pid) for w in wh) - cpu0
            got = decided_between(start_at, end)
            left = int(primary.sql("SELECT count(*) FROM queued_submissions WHERE answer_status IS NULL"))
            rate = got / SECONDS
            ok = [l for _, l, st in lat if st == 200]
            rows.append(f"| verified submissions per second, {k} worker host{'s' if k > 1 else ''} (2 replay processes "
                        f"each, on 2 cores of its own), {SECONDS:.0f} s{'' if left else ' (backlog used up)'} | | {rate:.0f} "
                        f"({cpu / SECONDS:.1f} cores busy on the worker hosts, {1000 * cpu / max(got, 1):.0f} ms of CPU a "
                        f"verdict; load average {load_a:.0f}) |")
            rows.append(f"| top ten over HTTP through nginx during {what} (5 clients), p50 / p99, reads from "
                        f"{' and '.join('the ' + w for w in sorted(set(map(str, where))))} | <= 10 ms | "
                        f"{p(0.5, ok):.1f} / {p(0.99, ok):.1f} ms ({len(ok)} reads, {len(lat) - len(ok)} failed) |")
            print(rows[-2], rows[-1], f"load {load_a:.0f}", f"submit statuses {statuses}", sep="\n", flush=True)
            for w in wh:
                w.stop()
            # What is left of the backlog is decided by the next count's hosts: none is lost.

        for k in (1, 2, 4):
            window(k, "that load")

        def drain(seconds):
            wh = [worker_host(i) for i in range(4)]
            end = time.time() + seconds
            while time.time() < end and undecided() > 0:
                time.sleep(0.25)
            for w in wh:
                w.stop()
        drain(180)

        # 2. kill -9 of a worker host and of a service host while 20 clients submit.
        def trial(what, kill):
            wh = [worker_host(i) for i in range(2)]
            time.sleep(1)
            nonlocal at
            part = items[at:at + 1500]
            at += len(part)
            acked, statuses, lk = [], {}, threading.Lock()
            deadline = time.time() + 6
            ts = submit_all(front, part, 20, deadline, acked, statuses, lk, pause=0.07)
            time.sleep(2)
            kill(wh)
            [t.join() for t in ts]
            end = time.time() + 120
            while time.time() < end and undecided() > 0:
                time.sleep(0.25)
            waiting = undecided()
            ids = ",".join(str(a[2]) for a in acked) or "0"
            res = primary.sql(f"SELECT count(*), count(*) FILTER (WHERE verdicts = 1), count(*) FILTER (WHERE answer_status = 201), "
                              f"count(*) FILTER (WHERE attempts > 1) FROM queued_submissions WHERE id IN ({ids})").split("|")
            stored = int(primary.sql("SELECT count(*) FROM submissions s JOIN queued_submissions q ON q.player_id = s.player_id "
                                     f"AND q.client_id = s.client_id WHERE q.id IN ({ids})"))
            lost = len(acked) - stored - waiting
            rows.append(f"| kill -9 of {what} while 20 clients submit: acknowledged (202) submissions lost; verified "
                        f"exactly once | 0; all | {lost} of {len(acked)}; {res[1]} of {res[0]} one verdict, {res[2]} accepted, "
                        f"{res[3]} taken again after their lease{f', {waiting} still waiting' if waiting else ''} |")
            print(rows[-1], f"statuses {statuses}", flush=True)
            for w in wh:
                w.stop()
        trial("a worker host", lambda wh: wh[0].kill())
        trial("a service host", lambda wh: svc["svc1"].kill())
        svc["svc1"] = service("svc1")
        assert wait_http(Endpoint(A["svc1"], 8286))

        # 3. The replica frozen (SIGSTOP: it answers nothing, connections stay open), then thawed;
        # then stopped: how soon reads are on the primary, and back on the replica.
        def replica_pids():
            return [int(q) for q in os.listdir("/proc") if q.isdigit() and bt._comm(q) == "postgres"
                    and replica.dir in bt._cmdline_or_parent(q)]

        def where_svc2():
            return bt.call("GET", f"http://{A['svc2']}:8286/v1/health")[1].get("reads")

        def until(what, seconds):
            t = time.time()
            while time.time() < t + seconds:
                if where_svc2() == what:
                    return time.time() - t
                time.sleep(0.02)
            return None
        start_at = time.time() + 1
        pr, q = readers(Endpoint(A["svc2"], 8286), top_path, 9, start_at)
        time.sleep(max(0, start_at - time.time()) + 2)
        frozen = time.time()
        pids = replica_pids()
        for x in pids:
            os.kill(x, signal.SIGSTOP)
        off = until("primary", 10)
        time.sleep(max(0, frozen + 3 - time.time()))
        for x in pids:
            os.kill(x, signal.SIGCONT)
        on = until("replica", 10)
        lat = q.get()
        pr.join()
        # (the reads that ended while it was frozen, or after, having started before it thawed)
        during = [(t, l, st) for t, l, st in lat if t >= frozen and t - l / 1000 <= frozen + 3]
        rows.append(f"| the replica frozen (SIGSTOP) under reads: reads on the primary after; back on the replica "
                    f"after it thaws | <= 2 s | {off if off is not None else float('nan'):.2f} s; "
                    f"{on if on is not None else float('nan'):.2f} s ({len(during)} reads begun while frozen, "
                    f"{sum(1 for x in during if x[2] != 200)} failed, slowest {max([l for _, l, _ in during] or [0]):.0f} ms) |")
        print(rows[-1], flush=True)

        # The replica stopped under reads: how soon reads are on the primary again.
        start_at = time.time() + 1
        pr, q = readers(Endpoint(A["svc2"], 8286), top_path, 6, start_at)
        time.sleep(max(0, start_at - time.time()) + 2)
        stopped = time.time()
        replica.stop("immediate")
        back = None
        while time.time() < stopped + 10:
            h = bt.call("GET", f"http://{A['svc2']}:8286/v1/health")[1]
            if h.get("reads") == "primary":
                back = time.time() - stopped
                break
            time.sleep(0.02)
        lat = q.get()
        pr.join()
        after = [(t, l, st) for t, l, st in lat if t >= stopped]
        failed = [x for x in after if x[2] != 200]
        rows.append(f"| the replica stopped (pg_ctl stop -m immediate) under reads: reads on the primary after | <= 2 s | "
                    f"{back:.2f} s ({len(after)} reads after the stop, {len(failed)} failed, slowest "
                    f"{max([l for _, l, _ in after] or [0]):.0f} ms) |" if back is not None else
                    "| the replica stopped: reads on the primary after | <= 2 s | not within 10 s |")
        print(rows[-1], flush=True)
        # The same load as four hosts make, the reads on the primary now.
        drain(60)
        window(4, "the load of 4 worker hosts again, the replica stopped,")
    finally:
        signal.alarm(0)
        for pr in reversed(procs):
            pr.stop()
        for g in reversed(pgs):
            g.stop("immediate")
        if hosts:
            hosts.end()
        if "--keep" not in sys.argv:
            shutil.rmtree(work, ignore_errors=True)
        print("load average at the start: %.0f, %.0f, %.0f; at the end: %.0f, %.0f, %.0f on %d cores"
              % (load0 + os.getloadavg() + (os.cpu_count(),)))
        print("| measure | goal | measured |\n|---|---|---|")
        for r in rows:
            print(r)


if __name__ == "__main__":
    main()
