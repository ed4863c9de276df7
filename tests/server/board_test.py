#!/usr/bin/env python3
"""The leaderboard end to end, on a private PostgreSQL and the real service:
the headless game plays a run with the online provider on, offline first (the score waits in
the outbox) and then with the server up (it is sent, replayed, stored and shown on the
world panel); tampered scores, tampered input and a replayed request are refused; the API's
errors; kill -9 of the server under load loses no acknowledged score; a restart loses nothing.

usage: board_test.py BUILD_DIR"""
import hashlib, hmac, json, os, secrets, shutil, signal, socket, subprocess, sys, tempfile, threading, time
import urllib.request, urllib.error

BUILD = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else ""
HERE = os.path.dirname(os.path.abspath(__file__))
# The programs as CMake built them (a multi-configuration generator puts them in a folder of
# the configuration), else where a single-configuration build puts them.
GAME = os.environ.get("BRAWLORIX_GAME") or os.path.join(BUILD, "src/game/brawlorix")
BOARD = os.environ.get("BRAWLORIX_BOARD") or os.path.join(BUILD, "server/brawlorix-board")
BOARD_NAME = "brawlorix.best.scores"
failures = []


def check(cond, what):
    print(("ok   " if cond else "FAIL ") + what, flush=True)
    if not cond:
        failures.append(what)


class Server:
    def __init__(self, pg, work, extra=()):
        self.pg, self.work, self.extra, self.proc = pg, work, list(extra), None
        self.database, self.up, self.any_health = "board", False, False
        os.makedirs(work, exist_ok=True)
        self.key = os.path.join(work, "key")
        if not os.path.exists(self.key):
            with open(self.key, "w") as f:
                f.write(secrets.token_hex(32))

    def start(self):
        portfile = os.path.join(self.work, "port")
        if os.path.exists(portfile):
            os.remove(portfile)
        log = open(os.path.join(self.work, "server.log"), "a")
        self.proc = subprocess.Popen([BOARD, "--database", f"postgresql:///{self.database}?host={self.pg}&user=board",
                                      "--key-file", self.key, "--listen", "127.0.0.1:" + str(getattr(self, "port", 0)),
                                      "--port-file", portfile, "--workers", "4"] + self.extra, stderr=log)
        # Generous bounds: on a machine shared with builds, a start-up may take seconds.
        for _ in range(1200):
            if os.path.exists(portfile) or self.proc.poll() is not None:
                break
            time.sleep(0.05)
        self.port = int(open(portfile).read())
        for _ in range(1200):
            try:
                if call("GET", self.url("/v1/health"))[0] in ((200, 503) if self.any_health else (200,)):
                    return
            except OSError:
                pass
            time.sleep(0.05)
        raise RuntimeError("the server does not answer")

    def start_quietly(self):
        try:
            self.start()
            self.up = True
        except (RuntimeError, OSError, ValueError):
            self.up = False

    def kill(self):
        self.proc.send_signal(signal.SIGKILL)
        self.proc.wait()

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait()

    def url(self, path):
        return f"http://127.0.0.1:{self.port}{path}"


def call(method, url, body=None, headers=None, raw=None):
    data = raw if raw is not None else (json.dumps(body).encode() if body is not None else None)
    req = urllib.request.Request(url, data=data, method=method, headers=headers or {})
    req.add_header("Content-Type", "application/json")
    try:
        with urllib.request.urlopen(req, timeout=30) as r:
            return r.status, json.loads(r.read() or b"null")
    except urllib.error.HTTPError as e:
        text = e.read()
        try:
            return e.code, json.loads(text)
        except ValueError:
            return e.code, text


def signed(server, player, method, path, body_bytes, nonce=None, t=None, secret=None):
    nonce = nonce or secrets.token_hex(16)
    t = t or int(time.time())
    text = f"{method}\n{path}\n{t}\n{nonce}\n".encode() + body_bytes
    sig = hmac.new((secret or player["secret"]).encode(), text, hashlib.sha256).hexdigest()
    headers = {"X-Brawlorix-Player": player["id"], "X-Brawlorix-Time": str(t), "X-Brawlorix-Nonce": nonce,
               "X-Brawlorix-Signature": sig}
    return call(method, server.url(path), headers=headers, raw=body_bytes)


def submit(server, player, run, score, cid=None, board=BOARD_NAME):
    body = json.dumps({"id": cid or secrets.token_hex(8), "score": score, "run": run}).encode()
    return signed(server, player, "POST", f"/v1/boards/{board}/scores", body)


def register(server, name=None):
    status, j = call("POST", server.url("/v1/players"), {"name": name} if name else None)
    assert status == 201, (status, j)
    return j


def issue_seed(server, player):
    """A seed ticket for the player's next run."""
    status, j = signed(server, player, "POST", f"/v1/players/{player['id']}/seeds", b"{}")
    assert status == 201 and 1 <= j["seed"] <= 2147483647, (status, j)
    return j["seed"]


def scored(runs, work, processes=8):
    """The score each run replays to (None for one that does not), by board-replay in a few
    processes at once."""
    folder = tempfile.mkdtemp(dir=work)
    files = []
    for i, r in enumerate(runs):
        files.append(os.path.join(folder, f"{i}.json"))
        with open(files[-1], "w") as f:
            json.dump(r, f)
    chunks = [files[k::processes] for k in range(processes)]
    procs = [subprocess.Popen([os.path.join(BUILD, "server/tools/board-replay")] + c, stdout=subprocess.PIPE, text=True)
             for c in chunks if c]
    by_file = {}
    for pr in procs:
        out, _ = pr.communicate()
        for line in out.splitlines():
            if line.startswith("{"):
                j = json.loads(line)
                by_file[j["file"]] = j["score"] if j["ok"] else None
    shutil.rmtree(folder, ignore_errors=True)
    return [by_file.get(f) for f in files]


def ticketed(server, players, base, work, each=1):
    """Runs on seeds issued to the players (`each` apiece, at most 5), with the scores they
    replay to: [(player, run, score)], runs that do not replay left out."""
    runs = [(p, dict(base, seed=issue_seed(server, p))) for p in players for _ in range(each)]
    scores = scored([r for _, r in runs], work)
    return [(p, r, s) for (p, r), s in zip(runs, scores) if s is not None]


def run_script():
    # Play, then swipes round the four sides until an enemy gets through.
    lines = ["60 tap 90 408.9"]
    sides = [(160, 284, 160, 220), (160, 284, 230, 284), (160, 284, 160, 350), (160, 284, 90, 284)]
    f, i = 100, 0
    while f < 1400:
        lines.append("%d swipe %d %d %d %d" % ((f,) + sides[i % 4]))
        f, i = f + 9, i + 1
    return "\n".join(lines) + "\n"


def play(docs, url, script_text, frames, extra=(), seed=7):
    script = os.path.join(docs, "..", "run.script")
    with open(script, "w") as f:
        f.write(script_text)
    env = dict(os.environ, BRAWLORIX_LEADERBOARD_URL=url, SDL_AUDIODRIVER="dummy", SDL_VIDEODRIVER="dummy")
    events = os.path.join(docs, "..", "events.jsonl")
    subprocess.run([GAME, "--headless", "--seed", str(seed), "--ads", "unloaded", "--documents", docs, "--script", script,
                    "--frames", str(frames), "--events", events] + list(extra), env=env, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return [json.loads(l) for l in open(events)]


def outbox(docs):
    p = os.path.join(docs, "leaderboardOutbox.json")
    return json.load(open(p)) if os.path.exists(p) else []


def workers_of(server):
    """The pids of the server's live replay workers (its child processes)."""
    pids = []
    for p in os.listdir("/proc"):
        try:
            text = open(f"/proc/{p}/stat").read() if p.isdigit() else ""
        except OSError:
            continue
        fields = text[text.rindex(")") + 2:].split() if text else []
        if fields and fields[0] != "Z" and int(fields[1]) == server.proc.pid:
            pids.append(int(p))
    return pids


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def psql(pg, sql):
    bindir = sorted(d for d in os.listdir("/usr/lib/postgresql"))[-1]
    cmd = [f"/usr/lib/postgresql/{bindir}/bin/psql", "-h", pg, "-U", "board", "-d", "board", "-At", "-c", sql]
    return subprocess.run(cmd, check=True, capture_output=True, text=True).stdout.strip()


def _comm(p):
    try:
        return open(f"/proc/{p}/comm").read().strip()
    except OSError:
        return ""


def _cmdline_or_parent(p):
    """The command line of a process and of its parent (a backend's own names no folder)."""
    try:
        return open(f"/proc/{p}/cmdline").read() + " " + open(f"/proc/{_ppid(p)}/cmdline").read()
    except OSError:
        return ""


def pg_pids(pg):
    """The processes of the private PostgreSQL (its postmaster and every backend)."""
    return [int(p) for p in os.listdir("/proc") if p.isdigit() and _comm(p) == "postgres" and pg in _cmdline_or_parent(p)]


def _ppid(p):
    try:
        text = open(f"/proc/{p}/stat").read()
        return int(text[text.rindex(")") + 2:].split()[1])
    except (OSError, ValueError, IndexError):
        return -1


def health_within(server, seconds):
    """The health answer, or None when none comes within `seconds`."""
    try:
        req = urllib.request.Request(server.url("/v1/health"))
        with urllib.request.urlopen(req, timeout=seconds) as r:
            return r.status, json.loads(r.read())
    except urllib.error.HTTPError as e:
        return e.code, json.loads(e.read())
    except OSError:
        return None


def main():
    work = tempfile.mkdtemp(prefix="brawlorix-board-test.", dir=os.path.join(BUILD, "tests") if BUILD else None)
    pg = subprocess.run([os.path.join(HERE, "pg-start")], check=True, capture_output=True, text=True).stdout.strip()
    server = Server(pg, work, ["--submits-per-minute", "600", "--registers-per-minute", "100000",
                               "--registers-per-minute-all", "100000", "--statement-timeout-ms", "1000"])
    extra = []
    try:
        # Two services starting at once on an empty database both come up.
        psql(pg, "CREATE DATABASE twins")
        twins = []
        for i in range(2):
            w = os.path.join(work, f"twin{i}")
            os.makedirs(w)
            t = Server(pg, w, ["--workers", "1"])
            t.database = "twins"
            twins.append(t)
        starters = [threading.Thread(target=t.start_quietly) for t in twins]
        for th in starters:
            th.start()
        for th in starters:
            th.join()
        check(all(t.up for t in twins), f"two services started together on an empty database both come up: "
                                        f"{[t.proc.poll() for t in twins]}")
        for t in twins:
            t.stop()

        server.start()
        docs = os.path.join(work, "docs")
        os.makedirs(docs)
        offline = f"http://127.0.0.1:{free_port()}"

        # 1. A launch without the server makes no identity; one with it registers.
        nobody = os.path.join(work, "nobody")
        os.makedirs(nobody)
        play(nobody, offline, "", 200)
        check(not os.path.exists(os.path.join(nobody, "leaderboardPlayer.json")), "no identity is made without the server")
        for _ in range(5):  # the leaderboard button registers the player
            play(docs, server.url(""), "60 tap 90 478.9\n", 20000)
            if os.path.exists(os.path.join(docs, "leaderboardPlayer.json")):
                break
        ident = json.load(open(os.path.join(docs, "leaderboardPlayer.json")))
        check(len(ident["id"]) == 32 and len(ident["secret"]) == 64, "the player's id and secret are kept")

        # 2. A whole run offline on a seed issued to the player: the score waits in the outbox;
        # the next launch, with the server up, sends it and it is acknowledged.
        seed = issue_seed(server, ident)
        ev = play(docs, offline, run_script(), 1600, seed=seed)
        screen = [e for e in ev if e["type"] == "scoreScreen"]
        check(len(screen) == 1 and screen[0]["score"] > 0, "the scripted run ends on the score screen with a score")
        score = screen[0]["score"] if screen else -1
        box = outbox(docs)
        check(len(box) == 1 and box[0]["score"] == score and box[0]["run"]["seed"] == seed,
              "offline, the score waits in the outbox, its run on the issued seed")
        entry = box[0] if box else None
        # (A headless launch lasts well under a second; on a busy machine the answer may come
        # after it quits: the entry then stays for the next launch, as it should.)
        for _ in range(5):
            play(docs, server.url(""), "", 20000)
            if outbox(docs) == []:
                break
        check(outbox(docs) == [], "with the server back, the outbox is acknowledged and emptied")
        evtext = open(os.path.join(work, "events.jsonl")).read()
        check(ident["secret"] not in evtext and ident["secret"] not in open(os.path.join(work, "server.log")).read(),
              "the secret is in neither the game's events nor the server's log")
        status, top = call("GET", server.url(f"/v1/boards/{BOARD_NAME}/top?n=10&player={ident['id']}"))
        check(status == 200 and any(e["score"] == score and e["you"] for e in top["entries"]),
              "the world top ten holds the run's score")
        status, me = call("GET", server.url(f"/v1/boards/{BOARD_NAME}/players/{ident['id']}"))
        check(status == 200 and me["best"] == score and me["rank"] == 1, "the player's rank and best")
        stored = json.loads(psql(pg, "SELECT run::text FROM submissions ORDER BY id DESC LIMIT 1"))
        check(stored == entry["run"], "the stored run is the record itself")

        # 3. The leaderboard button shows the world's board.
        # (The answer comes from the network thread while the headless menu runs at full speed:
        # on a busy machine it may come after the dump, so a launch is tried a few times.)
        def panel(url, wanted):
            dump = ""
            for _ in range(4):
                play(docs, url, "60 tap 90 478.9\n", 40000, ["--dump", "39999:" + os.path.join(work, "panel.json")])
                dump = open(os.path.join(work, "panel.json")).read()
                if '"Loading"' not in dump:
                    break
            return all(w in dump for w in wanted)
        check(panel(server.url(""), ['"World best"', f'"{score}"', "#1"]), "the panel shows the world's top ten and the rank")
        check(panel(offline, ['"offline"', f'"{score}"']), "unreachable, the panel says offline and shows the local top ten")

        # 4. One run, one entry; proofs; seeds.
        run = entry["run"]
        p = register(server, "Cheat")
        status, j = submit(server, p, run, score)
        check(status == 409 and j["error"] == "duplicate_run", f"the same run under a second player: 409 duplicate_run ({status})")
        respelt = json.dumps({"run": dict(reversed(list(run.items()))), "score": score, "id": secrets.token_hex(8)}, indent=3)
        status, j = signed(server, p, "POST", f"/v1/boards/{BOARD_NAME}/scores", respelt.encode())
        check(status == 409 and j["error"] == "duplicate_run", "the same run written differently is the same run")
        fresh = ticketed(server, [p], run, work, each=5)
        check(len(fresh) == 5, "runs on five issued seeds replay")
        (_, r1, s1), (_, r2, s2), (_, r3, s3), (_, r4, s4), (_, r5, s5) = fresh
        status, j = submit(server, p, r1, s1 + 1)
        check(status == 422 and j["error"] == "run_not_verified" and str(s1) not in j["message"],
              f"a tampered score is refused (422) without telling the replayed score: {j.get('message')}")
        status, j = submit(server, p, r1, s1)
        check(status == 422 and j["error"] == "unknown_seed", "the refusal used the seed up (422 unknown_seed)")
        bad = dict(r2, input="\n".join(l for l in r2["input"].splitlines() if "began" not in l))
        status, j = submit(server, p, bad, s2)
        check(status == 422 and j["error"] == "run_not_verified", "a tampered input log is refused (422)")
        body = json.dumps({"id": secrets.token_hex(8), "score": s3, "run": r3}).encode()
        nonce, t = secrets.token_hex(16), int(time.time())
        first = signed(server, p, "POST", f"/v1/boards/{BOARD_NAME}/scores", body, nonce, t)
        again = signed(server, p, "POST", f"/v1/boards/{BOARD_NAME}/scores", body, nonce, t)
        check(first[0] == 201 and again[0] == 409 and again[1]["error"] == "replayed_request",
              f"the same request twice: stored once, then refused (409): {first[0]} {again[0]}")
        status, j = submit(server, p, r3, s3, cid=json.loads(body)["id"])
        check(status == 200 and j["duplicate"], "a resend with a fresh signature is acknowledged as stored")
        status, j = submit(server, p, dict(r4, build="0.0-other"), s4)
        check(status == 409 and j["error"] == "unknown_build", "a run of another build is refused (409)")
        status, j = submit(server, p, dict(run, seed=123456789), score)
        check(status == 422 and j["error"] == "unknown_seed", "a seed never issued: 422 unknown_seed")
        status, j = submit(server, register(server), r4, s4)
        check(status == 422 and j["error"] == "unknown_seed", "a seed issued to another player: 422 unknown_seed")
        for _ in range(6):
            issue_seed(server, p)
        status, j = submit(server, p, r4, s4)
        check(status == 422 and j["error"] == "unknown_seed", "a sixth ticket drops the oldest unused one")

        # A better score replaces the best and moves the rank.
        q = register(server, "Climber")
        for _ in range(4):  # seeds until two of five runs differ in score (a new five drop the last)
            runs = sorted(ticketed(server, [q], run, work, each=5), key=lambda x: x[2])
            if runs and runs[0][2] < runs[-1][2]:
                break
        low, high = runs[0], runs[-1]
        check(low[2] < high[2], f"runs of two scores to climb with: {low[2]} and {high[2]}")
        # A pacer holds the higher score: the first run ranks below it, the better one beside it.
        psql(pg, f"INSERT INTO players (public_id, name) VALUES ('{'f' * 32}', 'Pacer')")
        psql(pg, f"INSERT INTO best_scores (board_id, player_id, score, submission_id) SELECT 1, id, {high[2]}, 0 "
                 f"FROM players WHERE name = 'Pacer'")
        psql(pg, f"INSERT INTO score_counts (board_id, score, players) VALUES (1, {high[2]}, 1) "
                 "ON CONFLICT (board_id, score) DO UPDATE SET players = score_counts.players + 1")
        status, j = submit(server, q, low[1], low[2])
        status2, j2 = submit(server, q, high[1], high[2])
        status3, me = call("GET", server.url(f"/v1/boards/{BOARD_NAME}/players/{q['id']}"))
        above = int(psql(pg, f"SELECT count(*) FROM best_scores WHERE board_id = 1 AND score > {high[2]}"))
        check(status == 201 and status2 == 201 and j2["newBest"] and j2["best"] == high[2] and me["best"] == high[2]
              and me["rank"] == above + 1 and j2["rank"] < j["rank"],
              f"a better score replaces the best and moves the rank: {status} {j} / {status2} {j2} / {me}")
        counts = psql(pg, "SELECT count(*) FROM (SELECT score, count(*) n FROM best_scores GROUP BY score) b "
                          "FULL JOIN score_counts c USING (score) WHERE coalesce(b.n, 0) <> coalesce(c.players, 0)")
        check(counts == "0", "the counts per score match the best scores")

        # The replay workers: a run left suspended is refused without burning CPU; workers
        # killed from outside are replaced and the run they were given is replayed by a new one.
        (_, r, _), = ticketed(server, [p], run, work)
        status, j = submit(server, p, dict(r, input="30 suspend\n" + r["input"]), 1)
        check(status == 422 and "suspended" in j.get("message", ""), f"a run left suspended is refused (422): {j}")
        for pid in workers_of(server):
            os.kill(pid, signal.SIGKILL)
        after = ticketed(server, [register(server) for i in range(8)], run, work)
        results = [None] * len(after)

        def send(i):
            results[i] = submit(server, after[i][0], after[i][1], after[i][2])
        senders = [threading.Thread(target=send, args=(i,)) for i in range(len(after))]
        for t in senders:
            t.start()
        for t in senders:
            t.join()
        check(len(after) == 8 and all(r[0] == 201 for r in results),
              f"with its workers killed, valid runs are still stored: {[r[0] for r in results]}")
        time.sleep(0.5)
        # Replays are batch work: the replacements, like the first workers, run at a niceness
        # 10 above the service's, so its request threads go first on a busy machine.
        nices = {os.getpriority(os.PRIO_PROCESS, pid) - os.getpriority(os.PRIO_PROCESS, server.proc.pid)
                 for pid in workers_of(server)}
        check(nices == {10}, f"the replay workers run 10 nicer than the service: {nices}")
        live = {str(pid) for pid in workers_of(server)}
        left = [d for d in os.listdir("/dev/shm") if d.startswith("brawlorix-replay-") and d[17:] not in live
                and not os.path.exists(f"/proc/{d[17:]}")] if os.path.isdir("/dev/shm") else []
        check(left == [], f"no replay folder of a killed worker is left: {left}")

        # The second run of a launch (after replay, in a fresh game scene) proves itself too.
        docs2 = os.path.join(work, "docs2")
        os.makedirs(docs2)
        second = register(server, "Second")
        seed2 = issue_seed(server, second)
        # The first run scores nothing; the interstitial of the first run end closes by itself
        # (300 frames, headless); replay; the second run plays the scripted swipes.
        ev = play(docs2, offline, "60 tap 90 408.9\n700 tap 125 458.9\n" +
                  "".join("%d %s\n" % (int(l.split(" ", 1)[0]) + 940, l.split(" ", 1)[1]) for l in run_script().splitlines()),
                  3600, seed=seed2)
        starts = [e for e in ev if e["type"] == "startGame"]
        box2 = outbox(docs2)
        check(len(starts) == 2 and len(box2) == 1, "a second run in the same launch is queued")
        if box2:
            status, j = submit(server, second, box2[0]["run"], box2[0]["score"])
            check(status == 201, f"the second run of a launch replays to its score: {status} {j}")
        status, j = call("GET", server.url(f"/v1/boards/{BOARD_NAME}/players/{ident['id']}/around?n=2"))
        check(status == 200 and any(e["you"] and e["score"] == score for e in j["entries"]),
              "the entries around a player hold the player")

        # Any board id: the path is signed as sent and checked in one canonical form.
        psql(pg, "INSERT INTO boards (name) VALUES ('Saison été #1'), ('trials')")
        (_, r, sc), = ticketed(server, [p], run, work)
        body = json.dumps({"id": secrets.token_hex(8), "score": sc, "run": r}).encode()
        status, j = signed(server, p, "POST", "/v1/boards/Saison%20%C3%A9t%C3%A9%20%231/scores", body)
        check(status == 201, f"a board id outside the unreserved characters takes a submission: {status} {j}")
        status, j = call("GET", server.url("/v1/boards/Saison%20%C3%A9t%C3%A9%20%231/top"))
        check(status == 200 and [e["score"] for e in j["entries"]] == [sc], "and shows it")

        # Names: Unicode letters, unique regardless of case.
        status, j = call("POST", server.url("/v1/players"), {"name": "café"})
        check(status == 201 and j["name"] == "café", "a name with a letter outside ASCII")
        status, j2 = call("POST", server.url("/v1/players"), {"name": "CAFÉ"})
        check(status == 409 and j2["error"] == "name_taken", "a name taken in another case: 409 name_taken")
        status, j2 = signed(server, p, "PUT", f"/v1/players/{p['id']}/name", json.dumps({"name": "Café"}).encode())
        check(status == 409 and j2["error"] == "name_taken", "renaming to a taken name: 409 name_taken")
        unnamed = [register(server)["name"] for _ in range(3)]
        check(len(set(unnamed)) == 3 and all(n.startswith("Player ") for n in unnamed), f"players without a name get distinct ones: {unnamed}")

        # 5. Errors: each clear, each changing nothing; hostile bodies leave the service up.
        before = psql(pg, "SELECT count(*) FROM submissions")
        path = f"/v1/boards/{BOARD_NAME}/scores"
        (_, r, sc), = ticketed(server, [p], run, work)
        deep = json.dumps({"id": "abcdefgh3", "score": sc, "run": r})[:-1] + ', "x": ' + "[" * 70000 + "]" * 70000 + "}"
        deep_run = json.dumps({"id": "abcdefgh4", "score": sc, "run": dict(r, x=None)})
        deep_run = deep_run.replace('"x": null', '"x": ' + "[" * 70000 + "]" * 70000)
        cases = [
            ("malformed JSON", signed(server, p, "POST", path, b"{not json"), 400),
            ("wrong types", signed(server, p, "POST", path, json.dumps({"id": "abcdefgh1", "score": "9", "run": r}).encode()), 400),
            ("a bad run record", signed(server, p, "POST", path, json.dumps({"id": "abcdefgh2", "score": 1, "run": {"seed": -1}}).encode()), 400),
            ("70,000 nested arrays beside the run", signed(server, p, "POST", path, deep.encode()), 400),
            ("70,000 nested arrays inside the run", signed(server, p, "POST", path, deep_run.encode()), 400),
            ("an extra key in the run", submit(server, p, dict(r, padding="x" * 100000), sc), 400),
            ("a screen larger than the game's", submit(server, p, dict(r, screen=[8192, 8192]), sc), 400),
            ("an oversized body", signed(server, p, "POST", path, b"{" + b" " * (2 << 20) + b"}"), 413),
            ("a bad signature", signed(server, p, "POST", path, body, secret="0" * 64), 401),
            ("a stale time", signed(server, p, "POST", path, body, t=int(time.time()) - 3600), 401),
            ("an unknown board", submit(server, p, r, sc, board="nope"), 404),
            ("a board name that is not UTF-8", call("GET", server.url("/v1/boards/%FF%FE/top")), (400, 404)),
            ("a board name that is not UTF-8, signed", submit(server, p, r, sc, board="%C3%28"), (400, 404)),
            ("a bad name", call("POST", server.url("/v1/players"), {"name": "x" * 40}), 400),
            ("a name that is not a letter", call("POST", server.url("/v1/players"), {"name": "a\u2603b"}), 400),
            ("a deep registration", call("POST", server.url("/v1/players"), raw=b"[" * 50000 + b"]" * 50000), 400),
        ]
        for what, (status, j), want in cases:
            check((status in want if isinstance(want, tuple) else status == want) and isinstance(j, dict) and "error" in j,
                  f"{what}: {want} ({status})")
        check(psql(pg, "SELECT count(*) FROM submissions") == before, "refused requests store nothing")
        check(health_within(server, 5)[0] == 200, "the service lives through them")
        status, j = signed(server, p, "PUT", f"/v1/players/{p['id']}/name", json.dumps({"name": "Renamed"}).encode())
        check(status == 200 and j["name"] == "Renamed", "a player renames themselves")
        # Too many submissions or seed tickets from one player: 429. On a service of its own
        # that allows one a minute after a burst of ten, so the count does not depend on how
        # fast the requests go (at the main service's 600 a minute, 10 a second come back).
        limited = Server(pg, os.path.join(work, "limited"), ["--workers", "1", "--submits-per-minute", "1"])
        limited.start()
        try:
            lp = register(limited)
            statuses = [submit(limited, lp, dict(r, build="x"), 1)[0] for _ in range(12)]
            tickets = [signed(limited, lp, "POST", f"/v1/players/{lp['id']}/seeds", b"{}")[0] for _ in range(12)]
        finally:
            limited.stop()
        check(statuses[:10] == [409] * 10 and statuses[-1] == 429,
              f"too many submissions from one player: 429 after the burst ({statuses})")
        check(tickets[:10] == [201] * 10 and tickets[-1] == 429,
              f"too many seed tickets for one player: 429 after the burst ({tickets})")

        # Health tells the truth within its time: a frozen database, a disk short of room.
        frozen = pg_pids(pg)
        for pid in frozen:
            os.kill(pid, signal.SIGSTOP)
        try:
            # PostgreSQL stays frozen until the answer is in: an answer at all is one that did
            # not wait for the database. (How long it took is printed, not checked: the service
            # gives its probe 1.5 s.)
            t0 = time.perf_counter()
            h = health_within(server, 20)
            took = time.perf_counter() - t0
            read = call("GET", server.url(f"/v1/boards/{BOARD_NAME}/top"))[0]
        finally:
            for pid in frozen:
                os.kill(pid, signal.SIGCONT)
        print(f"figure: health with PostgreSQL frozen answered in {took:.2f} s", flush=True)
        check(h is not None and h[0] == 503 and not h[1]["ok"] and not h[1]["database"],
              f"with PostgreSQL frozen, health says so while it is frozen: {h}")
        check(read == 503, f"and a read is cut from our side and answered 503, not left waiting: {read}")
        for _ in range(40):
            h = health_within(server, 5)
            if h and h[0] == 200:
                break
            time.sleep(0.25)
        check(h is not None and h[0] == 200 and h[1]["database"], "and says it is back once it thaws")
        full = Server(pg, os.path.join(work, "full"), ["--workers", "1", "--min-free-disk", str(1 << 49)])
        full.any_health = True
        full.start_quietly()
        h = health_within(full, 20) if full.up else None
        full.stop()
        check(h is not None and h[0] == 503 and not h[1]["disk"] and h[1]["database"],
              f"health reports a disk without the headroom asked for: {h}")

        # Registrations: per address (many players behind one address share its limit) and from
        # everyone together (many addresses share that one).
        def register_from(srv, address):
            import http.client
            conn = http.client.HTTPConnection("127.0.0.1", srv.port, timeout=30, source_address=(address, 0))
            conn.request("POST", "/v1/players", body=b"{}", headers={"Content-Type": "application/json"})
            status = conn.getresponse().status
            conn.close()
            return status
        per = Server(pg, os.path.join(work, "per"), ["--workers", "1", "--registers-per-minute", "1"])
        per.start()
        one = [register_from(per, "127.0.0.2") for _ in range(12)]
        other = register_from(per, "127.0.0.3")
        per.stop()
        check(one.count(201) == 10 and one[-1] == 429 and other == 201,
              f"registrations from one address are limited, another address has its own: {one} {other}")
        everyone = Server(pg, os.path.join(work, "all"), ["--workers", "1", "--registers-per-minute-all", "1"])
        everyone.start()
        spread = [register_from(everyone, f"127.0.1.{i + 1}") for i in range(12)]
        everyone.stop()
        check(spread.count(201) == 10 and spread[-1] == 429,
              f"registrations from many addresses share a limit of their own: {spread}")

        # 6. kill -9 under load, ten times: every acknowledged score is stored. (The runs go to a
        # board of their own, each on a seed issued to its player, five a player: every one
        # distinct, and every one a run the service replays.)
        players, lock = [], threading.Lock()

        def enrol(count):
            for _ in range(count):
                pl = register(server)
                tickets = [dict(run, seed=issue_seed(server, pl)) for _ in range(5)]
                with lock:
                    players.extend((pl, r) for r in tickets)
        enrolling = [threading.Thread(target=enrol, args=(60,)) for _ in range(8)]
        for t in enrolling:
            t.start()
        for t in enrolling:
            t.join()
        pool = [(pl, r, sc) for (pl, r), sc in zip(players, scored([r for _, r in players], work)) if sc is not None]
        acked, it = [], iter(pool)
        lost_total = 0
        for trial in range(10):
            stop = threading.Event()

            def worker():
                while not stop.is_set():
                    with lock:
                        nxt = next(it, None)
                    if nxt is None:
                        return
                    pl, r, sc = nxt
                    cid = secrets.token_hex(8)
                    try:
                        status, j = submit(server, pl, r, sc, cid=cid, board="trials")
                    except OSError:
                        continue
                    if status in (200, 201):
                        with lock:
                            acked.append((pl["id"], cid))

            threads = [threading.Thread(target=worker) for _ in range(8)]
            for th in threads:
                th.start()
            # Killed once this trial has some acknowledged (whatever the machine's speed), with
            # the next submissions in flight.
            with lock:
                wanted = len(acked) + 120  # about what a second of load acknowledged
            for _ in range(1200):
                with lock:
                    if len(acked) >= wanted:
                        break
                if not any(th.is_alive() for th in threads):
                    break
                time.sleep(0.025)
            server.kill()
            stop.set()
            for th in threads:
                th.join()
            server.start()
            stored = set(psql(pg, "SELECT p.public_id || ' ' || s.client_id FROM submissions s JOIN players p ON p.id = s.player_id").split("\n"))
            lost_total += sum(1 for a in acked if f"{a[0]} {a[1]}" not in stored)
        check(len(acked) > 0 and lost_total == 0, f"kill -9 ten times under load: {len(acked)} acknowledged, {lost_total} lost")

        # 7. A restart loses nothing: every entry of both boards and the first player's standing
        # are the same after it. (The whole board, not its top ten: other players' runs on other
        # seeds may score more than the first player's and push it out of the ten.)
        def board_state():
            state = []
            for b in (BOARD_NAME, "trials"):
                status, top = call("GET", server.url(f"/v1/boards/{b}/top?n=100&player={ident['id']}"))
                state.append((status, top))
            state.append(call("GET", server.url(f"/v1/boards/{BOARD_NAME}/players/{ident['id']}")))
            return state
        players_on_board = int(psql(pg, "SELECT count(*) FROM best_scores WHERE board_id = 1"))
        before = board_state()
        server.stop()
        server.start()
        after = board_state()
        (status, top), (status_daily, daily), (status_me, me) = after
        check(players_on_board <= 100 and status == 200 and len(top["entries"]) == players_on_board
              and any(e["you"] and e["score"] == score for e in top["entries"])
              and status_me == 200 and me["best"] == score and status_daily == 200 and len(daily["entries"]) > 0
              and after == before, f"after a restart the board is whole: {players_on_board} players, {me}")
    finally:
        server.stop()
        subprocess.run([os.path.join(HERE, "pg-stop"), pg])
        if not failures:
            shutil.rmtree(work, ignore_errors=True)
        else:
            print("kept", work)
    print("%d failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
