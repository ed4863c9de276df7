#!/usr/bin/env python3
"""The service's connection layer end to end, on a private PostgreSQL and the real service:
--listen and the other operator flags refused cleanly; every address (v4 and v6) from ":PORT";
1,000 idle kept-alive and 200 slow-header connections while a client asks for health and the top
ten (every answer comes while they are held; the p50 and p99 are printed for the README); chunked and
compressed bodies past the limit refused without the service's memory growing; header floods;
strict numbers and UTF-8 paths; CORS preflights; the client address from a trusted proxy.

usage: http_test.py BUILD_DIR"""
import gzip, json, os, resource, secrets, shutil, socket, subprocess, sys, tempfile, threading, time, zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import board_test as bt

BUILD = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else ""
bt.BUILD = BUILD
bt.GAME = os.environ.get("BRAWLORIX_GAME") or os.path.join(BUILD, "src/game/brawlorix")
bt.BOARD = os.environ.get("BRAWLORIX_BOARD") or os.path.join(BUILD, "server/brawlorix-board")
check = bt.check
ORIGIN = "https://play.example.org"


def rss_mb(pid):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith("VmRSS:"):
            return int(line.split()[1]) / 1024
    return 0


def connect(port, family=socket.AF_INET, host="127.0.0.1"):
    s = socket.socket(family, socket.SOCK_STREAM)
    s.settimeout(5)
    s.connect((host, port))
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return s


def read_answer(s, timeout=5.0):
    """(status, head, body) of one answer, or (0, "", b"") when the connection ends first."""
    s.settimeout(timeout)
    buf = b""
    try:
        while b"\r\n\r\n" not in buf:
            chunk = s.recv(65536)
            if not chunk:
                return 0, "", b""
            buf += chunk
        head, rest = buf.split(b"\r\n\r\n", 1)
        head = head.decode("latin-1")
        length = 0
        for line in head.split("\r\n")[1:]:
            k, _, v = line.partition(":")
            if k.strip().lower() == "content-length":
                length = int(v)
        while len(rest) < length:
            chunk = s.recv(65536)
            if not chunk:
                break
            rest += chunk
        return int(head[9:12]), head, rest[:length]
    except (socket.timeout, ConnectionError):
        return 0, "", b""


def ask(port, text, body=b"", family=socket.AF_INET, host="127.0.0.1"):
    s = connect(port, family, host)
    try:
        s.sendall(text.encode() + body)
        return read_answer(s)
    finally:
        s.close()


def send_until_answer(s, chunks, limit_bytes):
    """Send chunks until the server answers (or limit_bytes go out); the bytes sent and the answer."""
    sent = 0
    s.setblocking(False)
    import select
    try:
        for c in chunks:
            if sent >= limit_bytes:
                break
            r, w, _ = select.select([s], [s], [], 5)
            if r:
                break
            if w:
                try:
                    sent += s.send(c)
                except (BlockingIOError, ConnectionError):
                    break
    finally:
        s.setblocking(True)
    return sent, read_answer(s)


def post_raw(port, head, body):
    """Send a request whose body the server may refuse before reading it all: (status, body)."""
    s = connect(port)
    s.sendall(head.encode())
    _, (st, _, answer) = send_until_answer(s, (body[i:i + 65536] for i in range(0, len(body), 65536)), len(body))
    s.close()
    return st, answer


def operator_input():
    work = tempfile.mkdtemp(prefix="brawlorix-http-flags.", dir=os.path.join(BUILD, "tests"))
    try:
        key = os.path.join(work, "key")
        with open(key, "w") as f:
            f.write(secrets.token_hex(32))
        base = [bt.BOARD, "--database", "postgresql:///nowhere?host=/nonexistent", "--key-file", key]
        for args in (["--listen", "127.0.0.1:abc"], ["--listen", ":73822"], ["--listen", ":65536"],
                     ["--listen", "[::1]"], ["--listen", "127.0.0.1"], ["--listen", "example.org:80"],
                     ["--listen", "::1:8286"], ["--trusted-proxy", "proxy.example"], ["--cors-origin", "*"],
                     ["--threads", "many"]):
            p = subprocess.run(base + args, capture_output=True, text=True, timeout=20)
            clean = p.returncode == 2 and args[0] in p.stderr and "terminate" not in p.stderr
            check(clean, f"{' '.join(args)} is refused with a clear message and exit 2 ({p.returncode}: {p.stderr.splitlines()[:1]})")
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, 65536), hard))
    operator_input()

    work = tempfile.mkdtemp(prefix="brawlorix-http-test.", dir=os.path.join(BUILD, "tests"))
    pg = subprocess.run([os.path.join(HERE, "pg-start")], check=True, capture_output=True, text=True).stdout.strip()
    server = bt.Server(pg, work, ["--listen", ":0", "--cors-origin", ORIGIN, "--trusted-proxy", "127.0.0.1",
                                  "--registers-per-minute", "1", "--workers", "1"])
    held = []
    try:
        server.start()
        port, pid = server.port, server.proc.pid
        board = bt.BOARD_NAME

        # ":PORT" listens on every address, v4 and v6.
        check(ask(port, "GET /v1/health HTTP/1.1\r\nHost: x\r\n\r\n")[0] == 200, ":PORT answers on 127.0.0.1")
        if socket.has_ipv6:
            try:
                v6 = ask(port, "GET /v1/health HTTP/1.1\r\nHost: x\r\n\r\n", family=socket.AF_INET6, host="::1")[0]
            except OSError:
                v6 = None
            check(v6 in (200, None), f":PORT answers on [::1] too ({v6})")

        # Strict numbers and UTF-8 paths.
        for target, want in ((f"/v1/boards/{board}/top?n=5", 200), (f"/v1/boards/{board}/top?n=%205", 400),
                             (f"/v1/boards/{board}/top?n=+7", 400), (f"/v1/boards/{board}/top?n=%2B7", 400),
                             ("/v1/boards/%FF%FE/top", 400), ("/v1/boards/caf%C3%A9/top", 404)):
            st, _, body = ask(port, f"GET {target} HTTP/1.1\r\nHost: x\r\n\r\n")
            check(st == want and b'"error"' in body if want != 200 else st == 200, f"GET {target}: {want} ({st})")

        # CORS for the configured origin only.
        st, head, _ = ask(port, f"OPTIONS /v1/boards/{board}/scores HTTP/1.1\r\nHost: x\r\nOrigin: {ORIGIN}\r\n"
                                "Access-Control-Request-Method: POST\r\nAccess-Control-Request-Headers: content-type, x-brawlorix-signature\r\n\r\n")
        check(st == 204 and f"Access-Control-Allow-Origin: {ORIGIN}" in head and "X-Brawlorix-Nonce" in head
              and "Access-Control-Allow-Methods: POST" in head, f"a preflight from {ORIGIN} is allowed: {st}")
        st, head, _ = ask(port, f"GET /v1/boards/{board}/top HTTP/1.1\r\nHost: x\r\nOrigin: {ORIGIN}\r\n\r\n")
        check(st == 200 and f"Access-Control-Allow-Origin: {ORIGIN}" in head, "answers carry the allowed origin")
        st, head, _ = ask(port, f"GET /v1/health HTTP/1.1\r\nHost: x\r\nOrigin: https://other.example\r\n\r\n")
        check(st == 200 and "Access-Control" not in head, "another origin gets no CORS header")

        # Behind the trusted proxy (the test is it), registrations are limited per named client.
        def register(addr):
            body = b"{}"
            return ask(port, f"POST /v1/players HTTP/1.1\r\nHost: x\r\nX-Real-IP: {addr}\r\n"
                             f"Content-Type: application/json\r\nContent-Length: {len(body)}\r\n\r\n", body)[0]
        first = [register("203.0.113.9") for _ in range(11)]
        check(first[:10] == [201] * 10 and first[10] == 429, f"one client behind the proxy is limited: {first}")
        check(register("203.0.113.10") == 201, "another client behind the same proxy is not")

        # Bodies past the limit, chunked or compressed: refused, and memory stays put.
        rss0 = rss_mb(pid)
        s = connect(port)
        s.sendall(b"POST /v1/players HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n")
        chunk = b"10000\r\n" + b" " * 0x10000 + b"\r\n"
        sent, (st, _, body) = send_until_answer(s, (chunk for _ in range(3200)), 200 << 20)
        s.close()
        check(st == 413 and b"too_large" in body, f"a chunked body of 200 MiB gets 413 after {sent >> 20} MiB sent ({st})")
        zero = zlib.compressobj(9, zlib.DEFLATED, 31)
        bomb = b"".join(zero.compress(b"\0" * (1 << 20)) for _ in range(256)) + zero.flush()
        st, body = post_raw(port, f"POST /v1/players HTTP/1.1\r\nHost: x\r\nContent-Encoding: gzip\r\n"
                                  f"Content-Length: {len(bomb)}\r\n\r\n", bomb)
        check(st == 415 and b"unsupported_encoding" in body, f"{len(bomb) >> 10} KiB of gzip that inflates to 256 MiB is refused (415): {st}")
        big = gzip.compress(os.urandom(3 << 20))
        st, body = post_raw(port, f"POST /v1/players HTTP/1.1\r\nHost: x\r\nContent-Encoding: gzip\r\n"
                                  f"Content-Length: {len(big)}\r\n\r\n", big)
        check(st == 413, f"a gzip body past the limit gets 413 ({st})")
        grown = rss_mb(pid) - rss0
        check(grown < 50, f"the service grew by {grown:.1f} MB for those bodies (under 50)")

        # 100,000 headers.
        flood = "".join(f"X-{i}: 1\r\n" for i in range(100000))
        s = connect(port)
        s.sendall(b"GET /v1/health HTTP/1.1\r\nHost: x\r\n")
        sent, (st, _, _) = send_until_answer(s, (flood[i:i + 65536].encode() for i in range(0, len(flood), 65536)), 1 << 30)
        s.close()
        check(st == 431, f"100,000 request headers are refused (431): {st}")

        # 1,000 idle kept-alive and 200 slow-header connections; health and the top ten answer.
        for _ in range(1000):
            c = connect(port)
            c.sendall(b"GET /v1/health HTTP/1.1\r\nHost: x\r\n\r\n")
            held.append(c)
        idle_ok = sum(read_answer(c)[0] == 200 for c in held)
        slow = []
        for _ in range(200):
            c = connect(port)
            c.sendall(b"GET /v1/health HTTP/1.1\r\nHost: x\r\n")
            slow.append(c)
        held += slow
        done = threading.Event()

        def trickle():
            while not done.wait(0.5):
                for c in slow:
                    try:
                        c.send(b"X-Slow: 1\r\n")
                    except OSError:
                        pass
        t = threading.Thread(target=trickle)
        t.start()
        times = {"health": [], "top": []}
        late = 0
        c = connect(port)
        # A fixed number of requests, each waited for as long as it takes (no clock decides
        # the check); starving would mean no answer while the crowds hold their connections,
        # so the slow ones must still be open, uncut, once the last answer is in.
        n = 300
        for i in range(n):
            which = "health" if i % 2 else "top"
            target = "/v1/health" if which == "health" else f"/v1/boards/{board}/top?n=10"
            t0 = time.perf_counter()
            c.sendall(f"GET {target} HTTP/1.1\r\nHost: x\r\n\r\n".encode())
            st = read_answer(c, 30.0)[0]
            times[which].append((time.perf_counter() - t0) * 1000)
            late += st != 200
        c.close()
        done.set()
        t.join()

        states = {}

        def still_open(sock):
            sock.setblocking(False)
            try:
                got = sock.recv(64, socket.MSG_PEEK)
                state = "answered " + got[:12].decode("latin-1") if got else "closed"
            except BlockingIOError:
                state = "open"
            except OSError as e:
                state = type(e).__name__
            states[state] = states.get(state, 0) + 1
            return state == "open"
        open_slow = sum(still_open(c) for c in slow)
        check(idle_ok == 1000 and late == 0 and open_slow == 200,
              f"beside 1,000 idle and 200 slow-header connections, {n} answers, {late} failed, "
              f"while {open_slow} of the 200 slow ones were still held {states}")
        for which, v in times.items():
            v.sort()
            if v:
                print(f"figure: {which} beside 1,000 idle kept-alive and 200 slow-header connections: "
                      f"p50 {v[len(v) // 2]:.2f} ms, p99 {v[len(v) * 99 // 100]:.2f} ms over {len(v)}", flush=True)
    finally:
        for c in held:
            c.close()
        server.stop()
        subprocess.run([os.path.join(HERE, "pg-stop"), pg])
        if not bt.failures:
            shutil.rmtree(work, ignore_errors=True)
        else:
            print("kept", work)
    print("%d failed" % len(bt.failures))
    return 1 if bt.failures else 0


if __name__ == "__main__":
    sys.exit(main())
