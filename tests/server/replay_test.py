#!/usr/bin/env python3
"""Replays one after another in one warm process give what a new process gives: a run
played headless offline (its outbox entry) and variants of it (another hero, seed, pool and
controls; fewer swipes; a suspend with no resume, which is refused) are each replayed alone in
a process of their own, then in mixed orders in one process, and every replay must reach the
same verdict, score, frame count and event-log hash as the lone one, with the process back in
its warm state after each run. A bot's long run replays to its score; a run over its CPU limit
kills the process (SIGXCPU).

usage: replay_test.py BUILD_DIR"""
import json, os, shutil, signal, subprocess, sys, tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import board_test as bt

BUILD = os.path.abspath(sys.argv[1])
bt.BUILD, bt.GAME = BUILD, os.environ.get("BRAWLORIX_GAME") or os.path.join(BUILD, "src/game/brawlorix")
REPLAY = os.environ.get("BRAWLORIX_BOARD_REPLAY") or os.path.join(BUILD, "server/tools/board-replay")
LONG_RUN = os.environ.get("BRAWLORIX_LONG_RUN") or os.path.join(BUILD, "server/tools/board-long-run")
failures = []


def check(cond, what):
    print(("ok   " if cond else "FAIL ") + what, flush=True)
    if not cond:
        failures.append(what)


def replay(files, *extra, events=True):
    p = subprocess.Popen([REPLAY] + files + (["--events"] if events else []) + list(extra), stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, text=True)
    out, _ = p.communicate()
    # A process killed on its CPU limit leaves its scratch folder: it goes here.
    for base in ("/dev/shm", tempfile.gettempdir()):
        shutil.rmtree(os.path.join(base, f"board-replay-{p.pid}"), ignore_errors=True)
    return p.returncode, [json.loads(l) for l in out.splitlines() if l.startswith("{")]


def verdict(line):
    return line["ok"], line["score"], line["frames"], line["error"], line.get("eventHash")


def main():
    work = tempfile.mkdtemp(prefix="brawlorix-replay-test.")
    try:
        docs = os.path.join(work, "docs")
        os.makedirs(docs)
        bt.play(docs, "http://127.0.0.1:9", bt.run_script(), 1600)
        entry = bt.outbox(docs)[0]
        run = entry["run"]
        lines = run["input"].splitlines()
        variants = {
            "played": run,
            "other": dict(run, hero=3, seed=11, pool=list(reversed(run["pool"])), swipe=False),
            "fewer": dict(run, input="\n".join(l for i, l in enumerate(lines) if i % 6 < 3) + "\n"),
            "suspended": dict(run, input="30 suspend\n" + run["input"]),
        }
        files = {}
        for name, r in variants.items():
            files[name] = os.path.join(work, name + ".json")
            json.dump(r, open(files[name], "w"))

        alone = {}
        for name, f in files.items():
            _, out = replay([f])
            alone[name] = verdict(out[0])
        check(alone["played"][:2] == (True, entry["score"]), f"the played run replays to its score: {alone['played'][:2]}")
        check(alone["other"][0] and alone["fewer"][0], "the variants replay to a score")
        check(len({alone[n][4] for n in ("played", "other", "fewer")}) == 3, "the variants play differently")
        check(not alone["suspended"][0] and "suspended" in alone["suspended"][3],
              f"a run left suspended is refused at once: {alone['suspended'][3]}")

        for order in (["other", "played", "fewer", "played"],
                      ["suspended", "played", "other", "suspended", "fewer", "other", "played"]):
            rc, out = replay([files[n] for n in order])
            check(len(out) == len(order), f"{len(order)} replays in one process")
            same = [n for n, l in zip(order, out) if verdict(l) == alone[n]]
            check(len(same) == len(order), f"in the order {order} every replay is as alone ({same} are)")
            check(all(l["pristine"] for l in out), "the process is back in its warm state after every run")

        # As the server's workers replay: without the event hash, the log keeps only what the
        # replay reads.
        order = ["other", "suspended", "played", "fewer"]
        _, out = replay([files[n] for n in order], events=False)
        check([verdict(l)[:4] for l in out] == [alone[n][:4] for n in order], "without the event hash, the same verdicts")

        # A bot's two-minute run, its touches timed to the enemies to the frame, replays to the
        # score it was played to.
        bot = os.path.join(work, "bot.json")
        subprocess.run([LONG_RUN, bot, "7200"], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        claimed = json.load(open(bot))["score"]
        _, out = replay([bot])
        check(out and out[0]["ok"] and out[0]["score"] == claimed,
              f"the bot's run replays to its score {claimed}: {out and (out[0]['score'], out[0]['frames'])}")

        rc, out = replay([files["played"]], "--cpu-ms", "1")
        check(rc == -signal.SIGXCPU and not out, f"a run over its CPU limit ends the process with SIGXCPU ({rc})")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f"{len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
