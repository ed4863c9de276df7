#!/usr/bin/env python3
"""board-down BUILD_DIR [--seconds 60]: what a queued score costs while the board is down.

The real game, headless, plays one run offline (its score waits in the outbox beside the
player's identity), then a second launch runs for --seconds with the board's URL on a port
where nothing listens, under strace (connect calls only). Printed: the connection attempts to
the board, the CPU of the thread that made them (the online client's network thread) and of
the whole process (headless, the frame loop runs unpaced, so that is a core), and whether the
identity and the queued score are as they were."""
import json, os, secrets, shutil, signal, socket, subprocess, sys, tempfile, time
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../tests/server"))
import board_test as bt

BUILD = os.path.abspath(sys.argv[1])
bt.BUILD, bt.GAME = BUILD, os.environ.get("BRAWLORIX_GAME") or os.path.join(BUILD, "src/game/brawlorix")
SECONDS = float(sys.argv[sys.argv.index("--seconds") + 1]) if "--seconds" in sys.argv else 60.0
TICK = os.sysconf("SC_CLK_TCK")


def cpu_seconds(stat_path):
    text = open(stat_path).read()
    fields = text[text.rindex(")") + 2:].split()
    return (int(fields[11]) + int(fields[12])) / TICK  # utime + stime


def main():
    work = tempfile.mkdtemp(prefix="board-down.", dir=os.path.join(BUILD, "tests"))
    try:
        docs = os.path.join(work, "docs")
        os.makedirs(docs)
        ident = json.dumps({"id": secrets.token_hex(16), "secret": secrets.token_hex(32)})
        with open(os.path.join(docs, "leaderboardPlayer.json"), "w") as f:
            f.write(ident)
        port = bt.free_port()  # nothing listens there
        url = f"http://127.0.0.1:{port}"
        bt.play(docs, url, bt.run_script(), 1600)
        box = open(os.path.join(docs, "leaderboardOutbox.json")).read()
        queued = json.loads(box)
        if len(queued) != 1:
            raise SystemExit(f"the run left no score queued: {box[:200]}")
        trace = os.path.join(work, "connect.trace")
        env = dict(os.environ, BRAWLORIX_LEADERBOARD_URL=url, SDL_AUDIODRIVER="dummy", SDL_VIDEODRIVER="dummy")
        game = subprocess.Popen(["strace", "-f", "--seccomp-bpf", "-e", "trace=connect", "-o", trace, bt.GAME,
                                 "--headless", "--frames", "2000000000", "--ads", "unloaded", "--documents", docs],
                                env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        pid = None
        for _ in range(200):  # the game is strace's child
            kids = open(f"/proc/{game.pid}/task/{game.pid}/children").read().split()
            if kids:
                pid = int(kids[0])
                break
            time.sleep(0.05)
        t0 = time.monotonic()
        time.sleep(SECONDS)
        wall = time.monotonic() - t0
        threads = {int(t): cpu_seconds(f"/proc/{pid}/task/{t}/stat") for t in os.listdir(f"/proc/{pid}/task")}
        total = cpu_seconds(f"/proc/{pid}/stat")
        os.kill(pid, signal.SIGKILL)
        game.wait()
        attempts, by_thread = 0, {}
        for line in open(trace):
            if f"sin_port=htons({port})" in line:
                attempts += 1
                tid = int(line.split()[0])
                by_thread[tid] = by_thread.get(tid, 0) + 1
        net = max(by_thread, key=by_thread.get) if by_thread else None
        net_cpu = threads.get(net, 0.0)
        same_identity = open(os.path.join(docs, "leaderboardPlayer.json")).read() == ident
        still_queued = open(os.path.join(docs, "leaderboardOutbox.json")).read() == box
        print(f"load average: {'%.0f, %.0f, %.0f' % os.getloadavg()} on {os.cpu_count()} cores")
        print(f"board down for {wall:.0f} s, a score queued: {attempts} connection attempts to the board; "
              f"the network thread used {net_cpu:.2f} s of CPU ({100 * net_cpu / wall:.2f} % of a core); "
              f"the whole headless process {100 * total / wall:.0f} % (its frame loop runs unpaced); "
              f"identity unchanged: {same_identity}; the score still queued: {still_queued}")
        return 0 if same_identity and still_queued else 1
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
