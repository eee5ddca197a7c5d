#!/usr/bin/env python3
"""From the window's appearance to the first blocks on the lanes, in the app.

Starts tavrix on its own Xvfb (1920 x 1080) over each store given, once to let
it settle (the text index, the sweeps) and then RUNS times, timing from the
moment the window titled "Tavrin" is mapped (polled with xdotool) to the
first frame of the timeline that holds a whole block (the canvas prints each
frame under TAVRIN_FRAME_TIMES, on the same monotonic clock). Also gives the
time from the program's start to each. Prints the median, min and max per
store, and their ratio to the first store's.

Stores: bench_timeline_input_store FILE N makes the realistic one (20 lanes
over five years); a store of one task is made the same way with N = 1.

Usage: first_lanes.py BUILD_DIR STORE [STORE ...] [--runs N]
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

FRAME = re.compile(r"timeline-frame (\d+) .* block=(-?\d+),(-?\d+),(\d+),(\d+) ")
TIMEOUT_S = 60.0


def now_us():
    return time.monotonic_ns() // 1000


def window_shown(display):
    r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Tavrin$"], env=dict(os.environ, DISPLAY=display),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return r.returncode == 0


def one_start(build, home, display):
    """(window ms from start, blocks ms from window) of one start of the app in `home`."""
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
               XDG_CACHE_HOME=os.path.join(home, "cache"), XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_RUNTIME_DIR=os.path.join(home, "run"), DISPLAY=display, TAVRIN_FRAME_TIMES="1",
               QT_QPA_PLATFORM="xcb")
    t0 = now_us()
    proc = subprocess.Popen([os.path.join(build, "bin", "tavrix")], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE)
    os.set_blocking(proc.stderr.fileno(), False)
    pending = b""
    shown = None
    blocks = None
    try:
        end = time.monotonic() + TIMEOUT_S
        while time.monotonic() < end and blocks is None:
            if shown is None and window_shown(display):
                shown = now_us()
            try:
                chunk = proc.stderr.read()
            except BlockingIOError:
                chunk = None
            if chunk:
                pending += chunk
                *lines, pending = pending.split(b"\n")
                for line in lines:
                    m = FRAME.search(line.decode(errors="replace"))
                    if m and int(m.group(4)) > 0 and blocks is None:
                        blocks = int(m.group(1))
            time.sleep(0.002)
        # A window seen only after the blocks were drawn counts from its frame.
        if blocks is not None and shown is None:
            shown = blocks
    finally:
        proc.terminate()
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
    if blocks is None or shown is None:
        return None
    return (shown - t0) / 1000, max(0, blocks - shown) / 1000


def measure(build, store, runs, display):
    home = tempfile.mkdtemp(prefix="tavrin-lanes-")
    try:
        data = os.path.join(home, "data", "Tavrin Pro")
        os.makedirs(data)
        os.makedirs(os.path.join(home, "run"), mode=0o700)
        shutil.copy(store, os.path.join(data, "tavrix.sqlite"))
        # The first start brings the store up to date (text index, sweeps), as a user's long-kept one is.
        one_start(build, home, display)
        time.sleep(1.0)
        got = []
        for _ in range(runs):
            r = one_start(build, home, display)
            if r is not None:
                got.append(r)
            time.sleep(0.5)
        return got
    finally:
        shutil.rmtree(home, ignore_errors=True)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("build")
    p.add_argument("stores", nargs="+")
    p.add_argument("--runs", type=int, default=7)
    a = p.parse_args()
    display = ":%d" % (90 + os.getpid() % 9)
    xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wm = None
    try:
        time.sleep(1.0)
        if shutil.which("openbox"):
            wm = subprocess.Popen(["openbox"], env=dict(os.environ, DISPLAY=display), stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
            time.sleep(0.5)
        first = None
        for store in a.stores:
            got = measure(a.build, store, a.runs, display)
            if not got:
                print("%s: no frame with blocks" % store)
                continue
            lanes = sorted(g[1] for g in got)
            win = sorted(g[0] for g in got)
            med = statistics.median(lanes)
            first = first if first is not None else med
            print("%s: window %.0f ms after start; first blocks %.0f ms after the window (min %.0f, max %.0f, %d runs)"
                  "; ratio to the first store %.2f" % (os.path.basename(store), statistics.median(win), med, lanes[0],
                                                       lanes[-1], len(lanes), med / first if first else 0))
            sys.stdout.flush()
    finally:
        if wm:
            wm.terminate()
        xvfb.terminate()


if __name__ == "__main__":
    main()
