#!/usr/bin/env python3
"""The MCP server of the running app under load, as outside clients meet it.

Starts tavrix on its own Xvfb (1920 x 1080) over a copy of the store given,
once to let it settle (text index, sweeps), then switches MCP on in the store
and starts it again. Then, by mode:

  soak: 20 SDK clients (load_client.mjs every_tool) walking every tool from
        the moment the endpoint is written: a first run of WARMUP seconds,
        then one of SECONDS. Gives calls/s, p50/p99/max per run, the slowest
        single calls, and the resident memory after the warm-up and at the
        end (sampled every second).
  wrk:  create_task from wrk over 1 and over 20 connections, DURATION
        seconds each, ROUNDS times: p50/p99/max and requests/s.
  peer: the same wrk rounds against the app and, turn about, against a
        Node server writing the same row with better-sqlite3
        (node_peer/create_task_peer.mjs) over a copy of the same settled
        store; then the app's requests/s over the peer's, per round.
        The peer needs `npm install` in bench/mcp/node_peer once.

STORE "fresh" starts from no store: the app makes its own at the first start.

Stores: bench_timeline_input_store FILE 30000 makes the realistic one.
The SDK client lives in tests/peers/node (TAVRIN_PEERS_DIR/node when set).

Usage: running_app_load.py BUILD_DIR STORE soak [--warmup 60] [--seconds 90]
       running_app_load.py BUILD_DIR STORE wrk [--duration 3] [--rounds 3] [--settle 5]
       running_app_load.py BUILD_DIR STORE peer [--duration 3] [--rounds 3] [--settle 5]
"""

import argparse
import json
import os
import re
import shutil
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TOKEN = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"


def peers_dir():
    env = os.environ.get("TAVRIN_PEERS_DIR")
    return os.path.join(env, "node") if env else os.path.join(HERE, "..", "..", "tests", "peers", "node")


def app_env(home, display):
    return dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
                XDG_CACHE_HOME=os.path.join(home, "cache"), XDG_CONFIG_HOME=os.path.join(home, "config"),
                XDG_RUNTIME_DIR=os.path.join(home, "run"), DISPLAY=display, QT_QPA_PLATFORM="xcb")


def rss_mb(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) / 1024
    except OSError:
        pass
    return None


def start(build, home, display):
    # APP_LOG: a file that takes what the app writes to its error output.
    log = os.environ.get("APP_LOG")
    err = open(log, "a") if log else subprocess.DEVNULL
    return subprocess.Popen([os.path.join(build, "bin", "tavrix")], env=app_env(home, display),
                            stdout=subprocess.DEVNULL, stderr=err)


def stop(proc):
    proc.terminate()
    try:
        proc.wait(20)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def endpoint(data, since, timeout=60):
    path = os.path.join(data, "mcp_endpoint.json")
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        try:
            if os.path.getmtime(path) >= since:
                with open(path) as f:
                    return json.load(f)
        except (OSError, ValueError):
            pass
        time.sleep(0.01)
    raise RuntimeError("no MCP endpoint written")


def prepare(build, store, display):
    home = tempfile.mkdtemp(prefix="tavrin-mcp-load-")
    data = os.path.join(home, "data", "Tavrin Pro")
    os.makedirs(data)
    os.makedirs(os.path.join(home, "run"), mode=0o700)
    db = os.path.join(data, "tavrix.sqlite")
    if store != "fresh":
        shutil.copy(store, db)
    # The first start brings the store up to date and makes its settings row.
    proc = start(build, home, display)
    time.sleep(15)
    stop(proc)
    with sqlite3.connect(db) as c:
        c.execute("UPDATE app_stats SET mcp_enabled = 1, mcp_token = ?", (TOKEN,))
        # A user of years has closed the first start's tour (its card animates).
        c.execute("UPDATE app_stats SET companion_json = json_set(coalesce(companion_json, '{}'), '$.guideSeen', 11)")
        ids = [r[0] for r in c.execute("SELECT id FROM task_blocks WHERE deleted = 0 ORDER BY start DESC LIMIT 8")]
    return home, data, ids


def percentile(values, q):
    if not values:
        return 0.0
    s = sorted(values)
    return s[min(len(s) - 1, int(q * len(s)))]


def soak_run(url, token, seconds, ids, first_hour):
    out = subprocess.run(["node", "load_client.mjs", url, token, "every_tool", "20", str(seconds), str(first_hour),
                          ",".join(ids)], cwd=peers_dir(), capture_output=True, text=True)
    try:
        got = json.loads(out.stdout.strip().splitlines()[-1])
    except (ValueError, IndexError):
        # node cuts its long line short when it exits on errors
        print("  %d s: failed: %s" % (seconds, out.stderr.strip()[-600:]))
        return None
    times = [t for ts in got["times"].values() for t in ts]
    slowest = sorted(((max(ts), name) for name, ts in got["times"].items()), reverse=True)[:5]
    print("  %d s: %.0f calls/s, p50 %.1f ms, p99 %.1f ms, max %.0f ms, errors %d" %
          (seconds, got["perSecond"], percentile(times, 0.5), percentile(times, 0.99), max(times), got["errors"]))
    print("    slowest: " + ", ".join("%s %.0f ms" % (n, t) for t, n in slowest))
    return got


def growth(first, second):
    """The tools whose median grew most from the first run to the second."""
    rows = []
    for name, ts in second["times"].items():
        before = first["times"].get(name)
        if before and ts:
            rows.append((statistics.median(ts) - statistics.median(before), name, statistics.median(before),
                         statistics.median(ts)))
    rows.sort(reverse=True)
    print("    grew most (median ms, first → second): " +
          ", ".join("%s %.1f → %.1f" % (n, a, b) for _, n, a, b in rows[:8]))


def heap_mb(pid, log, trim=False):
    """glibc's own count of the app's heap: gdb has the app print
    malloc_stats() to its error output (the file `log`). MB in use (mapped
    blocks too) and MB the heap holds but does not use; with trim, then
    malloc_trim(0) gives back what it can."""
    start = os.path.getsize(log)
    subprocess.run(["gdb", "-p", str(pid), "-batch", "-ex", "call (void)malloc_stats()"]
                   + (["-ex", "call (int)malloc_trim(0)"] if trim else []), capture_output=True)
    with open(log) as f:
        f.seek(start)
        text = f.read()
    m = re.search(r"Total \(incl. mmap\):\s+system bytes\s+=\s+(\d+)\s+in use bytes\s+=\s+(\d+)", text)
    if not m:
        return float("nan"), float("nan")
    system, used = int(m.group(1)) / 1048576, int(m.group(2)) / 1048576
    return used, system - used


def soak(build, store, display, warmup, seconds, show_heap=False):
    home, data, ids = prepare(build, store, display)
    try:
        since = time.time() - 1
        log = os.path.join(home, "app.log")
        if show_heap:
            os.environ["APP_LOG"] = log
            open(log, "w").close()
        proc = start(build, home, display)
        ep = endpoint(data, since)
        samples = []
        done = threading.Event()

        def sample():
            while not done.is_set():
                samples.append((time.monotonic(), rss_mb(proc.pid)))
                time.sleep(1)

        threading.Thread(target=sample, daemon=True).start()
        print("load %s" % open("/proc/loadavg").read().split()[0])
        first = soak_run(ep["url"], ep["token"], warmup, ids, 0)
        after_warmup = rss_mb(proc.pid)
        # The trims make resident memory a saw: the median of the last ten
        # samples beside the single reading.
        warm_median = statistics.median(m for _, m in samples[-10:] if m is not None)
        if show_heap:
            print("  heap after warm-up: in use %.0f MB, held unused %.0f MB" % heap_mb(proc.pid, log))
        second = soak_run(ep["url"], ep["token"], seconds, ids, 1_000_000)
        at_end = rss_mb(proc.pid)
        end_median = statistics.median(m for _, m in samples[-10:] if m is not None)
        if first and second:
            growth(first, second)
        with sqlite3.connect(os.path.join(data, "tavrix.sqlite")) as c:
            columns = [r[1] for r in c.execute("PRAGMA table_info(task_blocks)") if r[1].endswith("_json")]
            marks = ",".join("?" * len(ids))
            sizes = {col: c.execute("SELECT max(length(CAST(\"%s\" AS BLOB))) FROM task_blocks WHERE id IN (%s)" % (col, marks),
                                    ids).fetchone()[0] or 0 for col in columns}
            count = c.execute("SELECT count(*) FROM task_blocks").fetchone()[0]
        print("    rows %d; the walked tasks' largest JSON columns, KB: %s" %
              (count, ", ".join("%s %.0f" % (col[:-5], n / 1024) for col, n in sorted(sizes.items(), key=lambda x: -x[1])[:6])))
        if show_heap:
            print("  heap at end: in use %.0f MB, held unused %.0f MB" % heap_mb(proc.pid, log))
            heap_mb(proc.pid, log, trim=True)
            print("  resident MB after malloc_trim %.0f" % rss_mb(proc.pid))
        done.set()
        print("  resident MB every 10 s: " + " ".join("%.0f" % m for t, m in samples[::10] if m is not None))
        print("  resident MB after warm-up %.0f, at end %.0f (%+.0f %%), peak %.0f" %
              (after_warmup, at_end, 100 * (at_end - after_warmup) / after_warmup,
               max(m for _, m in samples if m is not None)))
        print("  resident MB, median of the last 10 s: after warm-up %.0f, at end %.0f (%+.0f %%)" %
              (warm_median, end_median, 100 * (end_median - warm_median) / warm_median))
        print("load %s" % open("/proc/loadavg").read().split()[0])
        stop(proc)
    finally:
        shutil.rmtree(home, ignore_errors=True)


LAT = re.compile(r"^\s+(50|75|90|99)%\s+([\d.]+)(us|ms|s)\s*$")


def wrk_run(url, token, connections, duration, first_hour):
    env = dict(os.environ, TOKEN=token, FIRST_HOUR=str(first_hour))
    out = subprocess.run(["wrk", "-t1", "-c%d" % connections, "-d%ds" % duration, "--latency", "-s",
                          os.path.join(HERE, "create_task.lua"), url], env=env, capture_output=True, text=True).stdout
    lat = {}
    for line in out.splitlines():
        m = LAT.match(line)
        if m:
            lat[m.group(1)] = float(m.group(2)) * {"us": 0.001, "ms": 1, "s": 1000}[m.group(3)]
    rps = re.search(r"Requests/sec:\s+([\d.]+)", out)
    mx = re.search(r"Latency\s+\S+\s+\S+\s+(\S+)", out)
    errors = re.search(r"Non-2xx or 3xx responses: (\d+)", out)
    per_second = float(rps.group(1)) if rps else 0
    print("  %2d conn: %6.0f req/s, p50 %.2f ms, p99 %.2f ms, max %s%s" %
          (connections, per_second, lat.get("50", 0), lat.get("99", 0), mx.group(1) if mx else "?",
           ", non-2xx %s" % errors.group(1) if errors else ""))
    return per_second


def start_peer(db):
    proc = subprocess.Popen(["node", os.path.join(HERE, "node_peer", "create_task_peer.mjs"), db, "0", TOKEN],
                            stdout=subprocess.PIPE, text=True)
    line = proc.stdout.readline().split()
    if len(line) != 2 or line[0] != "listening":
        stop(proc)
        raise RuntimeError("the Node peer did not start (npm install in bench/mcp/node_peer)")
    return proc, line[1]


def wrk(build, store, display, duration, rounds, settle=5, with_peer=False):
    home, data, _ = prepare(build, store, display)
    peer_home = tempfile.mkdtemp(prefix="tavrin-mcp-peer-")
    peer_proc = None
    try:
        if with_peer:
            peer_db = os.path.join(peer_home, "peer.sqlite")
            with sqlite3.connect(os.path.join(data, "tavrix.sqlite")) as c:
                c.execute("VACUUM INTO ?", (peer_db,))
            peer_proc, peer_url = start_peer(peer_db)
        since = time.time() - 1
        proc = start(build, home, display)
        ep = endpoint(data, since)
        time.sleep(settle)
        print("load %s" % open("/proc/loadavg").read().split()[0])
        hour = 0
        ratios = {1: [], 20: []}
        for _ in range(rounds):
            for connections in (1, 20):
                if with_peer:
                    print("  app ", end="")
                app = wrk_run(ep["url"], ep["token"], connections, duration, hour)
                if with_peer:
                    print("  peer", end="")
                    node = wrk_run(peer_url, TOKEN, connections, duration, hour)
                    if node:
                        ratios[connections].append(app / node)
                hour += 200_000
        if with_peer:
            for connections, r in ratios.items():
                print("  %2d conn: app / peer %s" % (connections, ", ".join("%.2f" % x for x in r)))
        print("load %s" % open("/proc/loadavg").read().split()[0])
        stop(proc)
    finally:
        if peer_proc:
            stop(peer_proc)
        shutil.rmtree(home, ignore_errors=True)
        shutil.rmtree(peer_home, ignore_errors=True)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("build")
    p.add_argument("store")
    p.add_argument("mode", choices=["soak", "wrk", "peer"])
    p.add_argument("--warmup", type=int, default=60)
    p.add_argument("--seconds", type=int, default=90)
    p.add_argument("--duration", type=int, default=3)
    p.add_argument("--rounds", type=int, default=3)
    p.add_argument("--display", default=None)
    # soak: glibc's heap figures (in use, free but kept) read through gdb
    p.add_argument("--heap", action="store_true")
    # wrk: seconds between the endpoint and the first round (0: the writes
    # meet the app's start).
    p.add_argument("--settle", type=float, default=5)
    a = p.parse_args()
    display = a.display or ":%d" % (90 + os.getpid() % 9)
    xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(1.0)
        if a.mode == "soak":
            soak(a.build, a.store, display, a.warmup, a.seconds, a.heap)
        else:
            wrk(a.build, a.store, display, a.duration, a.rounds, a.settle, a.mode == "peer")
    finally:
        xvfb.terminate()
        xvfb.wait()


if __name__ == "__main__":
    main()
