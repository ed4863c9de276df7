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
        self.key = os.path.join(work, "key")
        if not os.path.exists(self.key):
            with open(self.key, "w") as f:
                f.write(secrets.token_hex(32))

    def start(self):
        portfile = os.path.join(self.work, "port")
        if os.path.exists(portfile):
            os.remove(portfile)
        log = open(os.path.join(self.work, "server.log"), "a")
        self.proc = subprocess.Popen([BOARD, "--database", f"postgresql:///board?host={self.pg}&user=board",
                                      "--key-file", self.key, "--listen", "127.0.0.1:" + str(getattr(self, "port", 0)),
                                      "--port-file", portfile, "--workers", "4"] + self.extra, stderr=log)
        for _ in range(300):
            if os.path.exists(portfile):
                break
            time.sleep(0.05)
        self.port = int(open(portfile).read())
        for _ in range(100):
            try:
                if call("GET", self.url("/v1/health"))[0] == 200:
                    return
            except OSError:
                pass
            time.sleep(0.05)
        raise RuntimeError("the server does not answer")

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


def register(server, name="Tester"):
    status, j = call("POST", server.url("/v1/players"), {"name": name})
    assert status == 201, (status, j)
    return j


def run_script():
    # Play, then swipes round the four sides until an enemy gets through.
    lines = ["60 tap 90 408.9"]
    sides = [(160, 284, 160, 220), (160, 284, 230, 284), (160, 284, 160, 350), (160, 284, 90, 284)]
    f, i = 100, 0
    while f < 1400:
        lines.append("%d swipe %d %d %d %d" % ((f,) + sides[i % 4]))
        f, i = f + 9, i + 1
    return "\n".join(lines) + "\n"


def play(docs, url, script_text, frames, extra=()):
    script = os.path.join(docs, "..", "run.script")
    with open(script, "w") as f:
        f.write(script_text)
    env = dict(os.environ, BRAWLORIX_LEADERBOARD_URL=url, SDL_AUDIODRIVER="dummy", SDL_VIDEODRIVER="dummy")
    events = os.path.join(docs, "..", "events.jsonl")
    subprocess.run([GAME, "--headless", "--seed", "7", "--ads", "unloaded", "--documents", docs, "--script", script,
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


def main():
    work = tempfile.mkdtemp(prefix="brawlorix-board-test.")
    pg = subprocess.run([os.path.join(HERE, "pg-start")], check=True, capture_output=True, text=True).stdout.strip()
    server = Server(pg, work, ["--submits-per-minute", "600", "--registers-per-minute", "600"])
    try:
        server.start()
        docs = os.path.join(work, "docs")
        os.makedirs(docs)

        # 1. A whole run with the server unreachable: the score waits in the outbox.
        offline = f"http://127.0.0.1:{free_port()}"
        ev = play(docs, offline, run_script(), 1600)
        screen = [e for e in ev if e["type"] == "scoreScreen"]
        check(len(screen) == 1 and screen[0]["score"] > 0, "the scripted run ends on the score screen with a score")
        score = screen[0]["score"] if screen else -1
        box = outbox(docs)
        check(len(box) == 1 and box[0]["score"] == score, "offline, the score waits in the outbox")
        entry = box[0] if box else None
        secret = json.load(open(os.path.join(docs, "leaderboardPlayer.json"))).get("secret", "") if os.path.exists(
            os.path.join(docs, "leaderboardPlayer.json")) else ""
        check(secret == "", "no identity is made without the server")

        # 2. The next launch, with the server up: the outbox goes out and is acknowledged.
        # (A headless launch lasts well under a second; on a busy machine the answer may come
        # after it quits: the entry then stays for the next launch, as it should.)
        for _ in range(5):
            play(docs, server.url(""), "", 20000)
            if outbox(docs) == []:
                break
        check(outbox(docs) == [], "with the server back, the outbox is acknowledged and emptied")
        ident = json.load(open(os.path.join(docs, "leaderboardPlayer.json")))
        check(len(ident["id"]) == 32 and len(ident["secret"]) == 64, "the player's id and secret are kept")
        evtext = open(os.path.join(work, "events.jsonl")).read()
        check(ident["secret"] not in evtext and ident["secret"] not in open(os.path.join(work, "server.log")).read(),
              "the secret is in neither the game's events nor the server's log")
        status, top = call("GET", server.url(f"/v1/boards/{BOARD_NAME}/top?n=10&player={ident['id']}"))
        check(status == 200 and any(e["score"] == score and e["you"] for e in top["entries"]),
              "the world top ten holds the run's score")
        status, me = call("GET", server.url(f"/v1/boards/{BOARD_NAME}/players/{ident['id']}"))
        check(status == 200 and me["best"] == score and me["rank"] == 1, "the player's rank and best")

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

        # 4. Proof: tampered scores and input are refused; so is a request sent twice.
        run = entry["run"]
        p = register(server, "Cheat")
        status, j = submit(server, p, run, score + 1)
        check(status == 422 and j["error"] == "run_not_verified", "a tampered score is refused (422)")
        bad = dict(run, input="\n".join(l for l in run["input"].splitlines() if "began" not in l))
        status, j = submit(server, p, bad, score)
        check(status == 422, "a tampered input log is refused (422)")
        body = json.dumps({"id": secrets.token_hex(8), "score": score, "run": run}).encode()
        nonce, t = secrets.token_hex(16), int(time.time())
        first = signed(server, p, "POST", f"/v1/boards/{BOARD_NAME}/scores", body, nonce, t)
        again = signed(server, p, "POST", f"/v1/boards/{BOARD_NAME}/scores", body, nonce, t)
        check(first[0] == 201 and again[0] == 409 and again[1]["error"] == "replayed_request",
              "the same request twice: stored once, then refused (409)")
        status, j = submit(server, p, run, score, cid=json.loads(body)["id"])
        check(status == 200 and j["duplicate"], "a resend with a fresh signature is acknowledged as stored")
        status, j = submit(server, p, dict(run, build="0.0-other"), score)
        check(status == 409 and j["error"] == "unknown_build", "a run of another build is refused (409)")

        # The replay workers: a run left suspended is refused without burning CPU; workers
        # killed from outside are replaced and the run they were given is replayed by a new one.
        status, j = submit(server, p, dict(run, input="30 suspend\n" + run["input"]), score)
        check(status == 422 and "suspended" in j.get("message", ""), f"a run left suspended is refused (422): {j}")
        for pid in workers_of(server):
            os.kill(pid, signal.SIGKILL)
        after = [register(server, f"After{i}") for i in range(8)]
        results = [None] * len(after)

        def send(i):
            results[i] = submit(server, after[i], run, score)
        senders = [threading.Thread(target=send, args=(i,)) for i in range(len(after))]
        for t in senders:
            t.start()
        for t in senders:
            t.join()
        check(all(r[0] == 201 for r in results), f"with its workers killed, valid runs are still stored: {[r[0] for r in results]}")

        # The second run of a launch (after replay, in a fresh game scene) proves itself too.
        docs2 = os.path.join(work, "docs2")
        os.makedirs(docs2)
        # The first run scores nothing; the interstitial of the first run end closes by itself
        # (300 frames, headless); replay; the second run plays the scripted swipes.
        ev = play(docs2, offline, "60 tap 90 408.9\n700 tap 125 458.9\n" +
                  "".join("%d %s\n" % (int(l.split(" ", 1)[0]) + 940, l.split(" ", 1)[1]) for l in run_script().splitlines()),
                  3600)
        starts = [e for e in ev if e["type"] == "startGame"]
        box2 = outbox(docs2)
        check(len(starts) == 2 and len(box2) == 1, "a second run in the same launch is queued")
        if box2:
            status, j = submit(server, register(server, "Second"), box2[0]["run"], box2[0]["score"])
            check(status == 201, "the second run of a launch replays to its score")
        status, j = call("GET", server.url(f"/v1/boards/{BOARD_NAME}/players/{ident['id']}/around?n=2"))
        check(status == 200 and any(e["you"] and e["score"] == score for e in j["entries"]),
              "the entries around a player hold the player")

        # 5. Errors: each clear, each changing nothing.
        before = psql(pg, "SELECT count(*) FROM submissions")
        path = f"/v1/boards/{BOARD_NAME}/scores"
        cases = [
            ("malformed JSON", signed(server, p, "POST", path, b"{not json"), 400),
            ("wrong types", signed(server, p, "POST", path, json.dumps({"id": "abcdefgh1", "score": "9", "run": run}).encode()), 400),
            ("a bad run record", signed(server, p, "POST", path, json.dumps({"id": "abcdefgh2", "score": 1, "run": {"seed": -1}}).encode()), 400),
            ("an oversized body", signed(server, p, "POST", path, b"{" + b" " * (2 << 20) + b"}"), 413),
            ("a bad signature", signed(server, p, "POST", path, body, secret="0" * 64), 401),
            ("a stale time", signed(server, p, "POST", path, body, t=int(time.time()) - 3600), 401),
            ("an unknown board", submit(server, p, run, score, board="nope"), 404),
            ("a bad name", call("POST", server.url("/v1/players"), {"name": "x" * 40}), 400),
        ]
        for what, (status, j), want in cases:
            check(status == want and isinstance(j, dict) and "error" in j, f"{what}: {want}")
        check(psql(pg, "SELECT count(*) FROM submissions") == before, "refused requests store nothing")
        status, j = signed(server, p, "PUT", f"/v1/players/{p['id']}/name", json.dumps({"name": "Renamed"}).encode())
        check(status == 200 and j["name"] == "Renamed", "a player renames themselves")
        statuses = [submit(server, p, dict(run, build="x"), 1)[0] for _ in range(120)]
        check(429 in statuses, "too many submissions from one player: 429")

        # 6. kill -9 under load, ten times: every acknowledged score is stored.
        acked, lock = [], threading.Lock()
        players = [register(server, f"Load{i}") for i in range(8)]
        lost_total = 0
        for trial in range(10):
            stop = threading.Event()

            def worker(pl):
                while not stop.is_set():
                    cid = secrets.token_hex(8)
                    try:
                        status, j = submit(server, pl, run, score, cid=cid)
                    except OSError:
                        continue
                    if status in (200, 201):
                        with lock:
                            acked.append((pl["id"], cid))

            threads = [threading.Thread(target=worker, args=(pl,)) for pl in players]
            for th in threads:
                th.start()
            time.sleep(1.0)
            server.kill()
            stop.set()
            for th in threads:
                th.join()
            server.start()
            stored = set(psql(pg, "SELECT p.public_id || ' ' || s.client_id FROM submissions s JOIN players p ON p.id = s.player_id").split("\n"))
            lost_total += sum(1 for a in acked if f"{a[0]} {a[1]}" not in stored)
        check(len(acked) > 0 and lost_total == 0, f"kill -9 ten times under load: {len(acked)} acknowledged, {lost_total} lost")

        # 7. A restart loses nothing.
        server.stop()
        server.start()
        status, top = call("GET", server.url(f"/v1/boards/{BOARD_NAME}/top?n=10&player={ident['id']}"))
        check(status == 200 and any(e["you"] and e["score"] == score for e in top["entries"]), "after a restart the board is whole")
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
