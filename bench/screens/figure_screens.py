#!/usr/bin/env python3
"""The dashboard's figures, the knowledge graph and the recap, timed in the app.

Runs tavrix on its own Xvfb (1920 x 1080, openbox) over a copy of the store
given (figures_store.py makes the large one; "empty" starts with none), once to
settle (the text index, the sweeps, the first start's tour, which it skips) and
then RUNS times. What the user sees is read from Xvfb's own frame buffer
(-fbdir), so that any build can be measured alike, the one before a change as
well: a screen region counts as final from the moment it took the look it
still has at the end of the run, and the time is taken from the program's
start (tiles) or from the key or click (graph, recap).

  tiles   the dashboard pane from the start; --layout default (timer, daily,
          task streaks) or stats17 (the eleven statistic cards and the six
          lists and charts; those below the pane's fold run their reads too).
          Besides the pane's final look (which waits out the tiles'
          entrance), when each figure first showed the value it ends with:
          under TAVRIN_FRAME_TIMES each painted tile writes what it shows,
          on the same monotonic clock
  graph   Ctrl+G in the settled app to the knowledge graph drawn
  recap   the recap from the palette, then its "This month" chip to the poster
  picker  the recap's highlight picker opened: the UI thread's longest run
          without a pause (its CPU sampled every 10 ms) and its CPU share over
          the quiet seconds after

Usage: figure_screens.py BUILD_DIR STORE|empty MODE [--layout L] [--runs N]
"""

import argparse
import hashlib
import json
import os
import re
import shutil
import sqlite3
import statistics
import struct
import subprocess
import sys
import tempfile
import time

W, H = 1920, 1080
# Where the fixed 1360 x 860 window lands under openbox on this screen.
PANE = (300, 212, 1630, 525)        # the dashboard's tiles
TOUR_SKIP = (782, 666)              # "Skip" of the first start's tour
SHEET = (590, 250, 1330, 830)       # the knowledge graph's panel
RECAP = (820, 480, 1120, 620)       # the recap poster's period and first figures
MONTH = (1088, 249)                 # the recap's "This month" chip
PICK = (844, 429)                   # the recap's highlight button ("Flexing 4 of 4")
STATS17 = ["focused", "consistency", "dailyStreak", "taskStreaks", "level", "companion", "dayLoad", "personalBest",
           "lastCompleted", "sessionRing", "secondClock", "onThisDay", "pushed", "trend", "heatmap", "activity",
           "trackBreakdown"]


TILE_FRAME = re.compile(r"hero-tile (\d+) (\w+) ?(.*)$")


def now_us():
    return time.monotonic_ns() // 1000


class Frames:
    """Regions of Xvfb's frame buffer file (XWD), read as they are."""

    def __init__(self, path):
        self.f = open(path, "rb")
        v = struct.unpack(">25I", self.f.read(100))
        self.bpl = v[12]
        self.offset = v[0] + v[19] * 12

    def look(self, box):
        x0, y0, x1, y1 = box
        h = hashlib.md5()
        for y in range(y0, y1):
            self.f.seek(self.offset + y * self.bpl + x0 * 4)
            h.update(self.f.read((x1 - x0) * 4))
        return h.digest()


def final_after(frames, box, since, seconds):
    """When the region took the look it has `seconds` after `since` (µs), and
    when it first changed (the window's or the sheet's first frame there), in
    ms from since."""
    changed = since
    first = None
    last = frames.look(box)
    end = since + int(seconds * 1e6)
    while now_us() < end:
        cur = frames.look(box)
        if cur != last:
            changed = now_us()
            first = first or changed
            last = cur
        time.sleep(0.003)
    return (changed - since) / 1000, ((first or changed) - since) / 1000


class App:
    def __init__(self, build, home, display):
        self.build, self.home, self.display = build, home, display
        self.proc = None
        self.trace = os.path.join(home, "frames.log")

    def start(self):
        env = dict(os.environ, HOME=self.home, TAVRIN_FRAME_TIMES="1", XDG_DATA_HOME=os.path.join(self.home, "data"),
                   XDG_CACHE_HOME=os.path.join(self.home, "cache"), XDG_CONFIG_HOME=os.path.join(self.home, "config"),
                   XDG_RUNTIME_DIR=os.path.join(self.home, "run"), DISPLAY=self.display, QT_QPA_PLATFORM="xcb",
                   LD_LIBRARY_PATH=os.path.join(self.build, "lib"))
        t0 = now_us()
        with open(self.trace, "wb") as err:
            self.proc = subprocess.Popen([os.path.join(self.build, "bin", "tavrix")], env=env,
                                         stdout=subprocess.DEVNULL, stderr=err)
        return t0

    def figures_shown(self, t0):
        """Per tile kind, ms from t0 to the first frame of the run of frames
        that show what its last frame shows."""
        seen = {}
        with open(self.trace, encoding="utf-8", errors="replace") as f:
            for line in f:
                m = TILE_FRAME.match(line)
                if not m:
                    continue
                t, kind, shows = int(m.group(1)), m.group(2), m.group(3)
                last = seen.get(kind)
                if last is None or last[1] != shows:
                    seen[kind] = (t, shows)
        return {kind: (t - t0) / 1000 for kind, (t, _) in seen.items()}

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()

    def ui_cpu_ticks(self):
        with open("/proc/%d/task/%d/stat" % (self.proc.pid, self.proc.pid)) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])


def xdo(display, *args):
    subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=display), check=False)


def window_shown(display):
    return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Tavrin$"],
                          env=dict(os.environ, DISPLAY=display), stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0


def wait_window(display, timeout=60):
    end = time.monotonic() + timeout
    while time.monotonic() < end and not window_shown(display):
        time.sleep(0.02)


def set_layout(home, layout):
    db = sqlite3.connect(os.path.join(home, "data", "Tavrin Pro", "tavrix.sqlite"))
    text = None if layout == "default" else json.dumps([{"t": t, "s": "full"} for t in STATS17], separators=(",", ":"))
    db.execute("UPDATE app_stats SET hero_layout_json = ?", (text,))
    db.commit()
    db.close()


def within_a_minute(seconds):
    # The second clock's card turns with the minute: a run stays inside one.
    while time.localtime().tm_sec > 59 - seconds or time.localtime().tm_sec < 1:
        time.sleep(0.2)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("build")
    p.add_argument("store")
    p.add_argument("mode", choices=["tiles", "graph", "recap", "picker"])
    p.add_argument("--layout", default="default", choices=["default", "stats17"])
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--settle", type=float, default=25)
    p.add_argument("--display", type=int, default=90 + os.getpid() % 9)
    p.add_argument("--traces", help="a folder to keep each run's error output in (tiles)")
    a = p.parse_args()
    build = os.path.abspath(a.build)
    display = ":%d" % a.display
    work = tempfile.mkdtemp(prefix="tavrin-figures-")
    fbdir = os.path.join(work, "fb")
    os.makedirs(fbdir)
    xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "%dx%dx24" % (W, H), "-nolisten", "tcp", "-fbdir", fbdir],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wm = None
    app = None
    try:
        time.sleep(1.0)
        wm = subprocess.Popen(["openbox"], env=dict(os.environ, DISPLAY=display), stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
        time.sleep(0.5)
        frames = Frames(os.path.join(fbdir, "Xvfb_screen0"))
        home = os.path.join(work, "home")
        data = os.path.join(home, "data", "Tavrin Pro")
        os.makedirs(data)
        os.makedirs(os.path.join(home, "run"), mode=0o700)
        if a.store != "empty":
            shutil.copy(a.store, os.path.join(data, "tavrix.sqlite"))
        app = App(build, home, display)
        # The first start brings the store up to date and puts the tour away.
        app.start()
        wait_window(display)
        time.sleep(a.settle)
        xdo(display, "mousemove", str(TOUR_SKIP[0]), str(TOUR_SKIP[1]), "click", "1")
        time.sleep(2)
        app.stop()
        if a.mode == "tiles":
            set_layout(home, a.layout)
        time.sleep(1)
        got = []
        extra = []
        shown = []
        for _ in range(a.runs):
            xdo(display, "mousemove", "5", "5")
            if a.mode == "tiles":
                within_a_minute(14)
                t0 = app.start()
                got.append(final_after(frames, PANE, t0, 12))
                app.stop()
                shown.append(app.figures_shown(t0))
                if a.traces:
                    os.makedirs(a.traces, exist_ok=True)
                    with open(os.path.join(a.traces, "run%d.log" % len(shown)), "w") as out:
                        out.write("start %d\n" % t0)
                        with open(app.trace) as log:
                            out.write(log.read())
                time.sleep(0.5)
                continue
            app.start()
            wait_window(display)
            time.sleep(a.settle)
            if a.mode == "graph":
                t1 = now_us()
                xdo(display, "key", "ctrl+g")
                got.append(final_after(frames, SHEET, t1, 10))
            else:
                xdo(display, "key", "ctrl+k")
                time.sleep(1.0)
                xdo(display, "type", "Recap")
                time.sleep(1.0)
                xdo(display, "key", "Return")
                time.sleep(6)
                if a.mode == "recap":
                    xdo(display, "mousemove", str(MONTH[0]), str(MONTH[1]))
                    t1 = now_us()
                    xdo(display, "click", "1")
                    got.append(final_after(frames, RECAP, t1, 8))
                else:
                    # The UI thread's CPU sampled every 10 ms from the click:
                    # the longest stretch it ran without a pause, and its
                    # share of the quiet seconds after.
                    xdo(display, "mousemove", str(PICK[0]), str(PICK[1]))
                    tick = 1e6 / os.sysconf("SC_CLK_TCK")
                    samples = [(now_us(), app.ui_cpu_ticks())]
                    xdo(display, "click", "1")
                    while now_us() - samples[0][0] < 8e6:
                        time.sleep(0.01)
                        samples.append((now_us(), app.ui_cpu_ticks()))
                    longest, run_from = 0, None
                    for (t_a, c_a), (t_b, c_b) in zip(samples, samples[1:]):
                        busy = (c_b - c_a) * tick >= 0.8 * (t_b - t_a)
                        if busy and run_from is None:
                            run_from = t_a
                        if not busy and run_from is not None:
                            longest = max(longest, t_a - run_from)
                            run_from = None
                    quiet = [s for s in samples if s[0] - samples[0][0] >= 5e6]
                    got.append((longest / 1000, 0))
                    extra.append((quiet[-1][1] - quiet[0][1]) * tick / (quiet[-1][0] - quiet[0][0]) * 100)
            app.stop()
            time.sleep(0.5)
        what = {"tiles": "launch to the %s tiles final" % a.layout, "graph": "Ctrl+G to the graph drawn",
                "recap": "This month to the poster drawn",
                "picker": "the UI thread's longest run without a pause from the click on the picker"}[a.mode]
        finals = sorted(g[0] for g in got)
        print("%s, %s: median %.0f ms (min %.0f, max %.0f; %s)" % (os.path.basename(a.store), what,
                                                                    statistics.median(finals), finals[0], finals[-1],
                                                                    ", ".join("%.0f" % g for g in finals)))
        since = sorted(g[0] - g[1] for g in got)
        if a.mode == "tiles":
            print("  from the first frame there: median %.0f ms (min %.0f, max %.0f); that frame %.0f ms after" %
                  (statistics.median(since), since[0], since[-1], statistics.median(g[1] for g in got)))
        if shown:
            kinds = sorted(set().union(*shown), key=lambda k: statistics.median(s.get(k, 0) for s in shown))
            last = sorted(max(s.values(), default=0) for s in shown)
            print("  every figure shown: median %.0f ms (min %.0f, max %.0f; %s)" %
                  (statistics.median(last), last[0], last[-1], ", ".join("%.0f" % v for v in last)))
            for kind in kinds:
                vals = sorted(s[kind] for s in shown if kind in s)
                print("    %-15s %5.0f ms (%.0f-%.0f)" % (kind, statistics.median(vals), vals[0], vals[-1]))
        if extra:
            print("  UI thread CPU over the quiet seconds after (5 to 8 s): %s %%" % ", ".join("%.1f" % e for e in extra))
    finally:
        if app and app.proc and app.proc.poll() is None:
            app.stop()
        if wm:
            wm.terminate()
        xvfb.terminate()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
