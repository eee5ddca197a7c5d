#!/usr/bin/env python3
"""Resident memory of the app before, during and after far zooms.

Starts tavrix on its own Xvfb (1920 x 1080) over the store given (made by
bench_timeline_input_store), lets it settle, and reads its memory at Days
(the zoom it opens at). Then presses Ctrl+Minus (real key presses through
xdotool) step by step out to the farthest zoom, reading the memory at each
step once the frames stop, and Ctrl+= back to where it began; reads it
again at once and after SETTLE seconds, and once more after asking the
allocator to hand back what it keeps (malloc_trim through gdb).
Memory is the resident set of /proc/PID/smaps_rollup: all of it, its
anonymous part (the heap) and the part that maps the file.

Usage: far_zoom_memory.py BUILD_DIR STORE [--steps N] [--settle SECONDS]
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

FRAME = re.compile(r"timeline-frame (\d+) pps=(\S+) ")


def rollup(pid):
    got = {}
    with open("/proc/%d/smaps_rollup" % pid) as f:
        for line in f:
            m = re.match(r"(\w+):\s+(\d+) kB", line)
            if m:
                got[m.group(1)] = int(m.group(2)) / 1024.0
    return got


class App:
    def __init__(self, build, store, display):
        self.display = display
        self.home = tempfile.mkdtemp(prefix="tavrin-zoom-")
        data = os.path.join(self.home, "data", "Tavrin Pro")
        os.makedirs(data)
        os.makedirs(os.path.join(self.home, "run"), mode=0o700)
        shutil.copy(store, os.path.join(data, "tavrix.sqlite"))
        self.env = dict(os.environ, HOME=self.home, XDG_DATA_HOME=os.path.join(self.home, "data"),
                        XDG_CACHE_HOME=os.path.join(self.home, "cache"),
                        XDG_CONFIG_HOME=os.path.join(self.home, "config"), XDG_RUNTIME_DIR=os.path.join(self.home, "run"),
                        DISPLAY=display, TAVRIN_FRAME_TIMES="1", QT_QPA_PLATFORM="xcb")
        self.build = build
        self.proc = None
        self.pending = b""
        self.frames = 0
        self.pps = None

    def start(self):
        self.proc = subprocess.Popen([os.path.join(self.build, "bin", "tavrix")], env=self.env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        os.set_blocking(self.proc.stderr.fileno(), False)

    def read(self):
        try:
            chunk = self.proc.stderr.read()
        except BlockingIOError:
            chunk = None
        if chunk:
            self.pending += chunk
            *lines, self.pending = self.pending.split(b"\n")
            for line in lines:
                m = FRAME.search(line.decode(errors="replace"))
                if m:
                    self.frames += 1
                    self.pps = float(m.group(2))

    def quiet(self, seconds=1.0, most=30.0):
        """Until no frame has come for `seconds`."""
        end = time.monotonic() + most
        while time.monotonic() < end:
            n = self.frames
            for _ in range(int(seconds / 0.05)):
                time.sleep(0.05)
                self.read()
            if self.frames == n:
                return

    def stop(self):
        if self.proc:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()

    def keys(self, chord):
        subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Tavrin$", "windowactivate", "--sync"],
                       env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["xdotool", "key", "--clearmodifiers", chord], env=self.env)


def show(label, pid, pps):
    r = rollup(pid)
    print("%-26s rss %7.1f MiB  anonymous %7.1f  file %7.1f  (pps %s)" %
          (label, r.get("Rss", 0), r.get("Anonymous", 0), r.get("Rss", 0) - r.get("Anonymous", 0), pps))
    sys.stdout.flush()
    return r.get("Rss", 0)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("build")
    p.add_argument("store")
    p.add_argument("--steps", type=int, default=40)
    p.add_argument("--settle", type=float, default=60.0)
    a = p.parse_args()
    display = ":%d" % (80 + os.getpid() % 9)
    xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wm = None
    app = None
    try:
        time.sleep(1.0)
        wm = subprocess.Popen(["openbox"], env=dict(os.environ, DISPLAY=display), stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
        time.sleep(0.5)
        app = App(a.build, a.store, display)
        # A first start brings the store up to date; the second is measured.
        app.start()
        app.quiet(3.0, 60.0)
        app.stop()
        app.start()
        time.sleep(5.0)
        app.quiet(2.0, 60.0)
        pid = app.proc.pid
        first = show("Days, settled", pid, app.pps)
        days_pps = app.pps
        most = first
        out = 0
        for _ in range(a.steps):
            before = app.pps
            app.keys("ctrl+minus")
            app.quiet(0.6)
            if app.pps == before:
                break
            out += 1
            most = max(most, show("out %d" % out, pid, app.pps))
        time.sleep(2.0)
        most = max(most, show("farthest, 2 s later", pid, app.pps))
        for _ in range(out + 5):
            if days_pps is not None and app.pps is not None and app.pps >= days_pps * 0.999:
                break
            app.keys("ctrl+equal")
            app.quiet(0.6)
        back = show("back at Days", pid, app.pps)
        time.sleep(a.settle)
        app.read()
        later = show("%.0f s later" % a.settle, pid, app.pps)
        # What the allocator keeps of what was let go, handed back (as glibc's malloc_trim does).
        subprocess.run(["gdb", "-p", str(pid), "-batch", "-ex", "call (int) malloc_trim(0)"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        trimmed = show("trimmed", pid, app.pps)
        print("first Days %.1f MiB; most %.1f; back %.1f (%+.1f); later %.1f (%+.1f); trimmed %.1f (%+.1f)" %
              (first, most, back, back - first, later, later - first, trimmed, trimmed - first))
    finally:
        if app:
            app.stop()
            shutil.rmtree(app.home, ignore_errors=True)
        if wm:
            wm.terminate()
        xvfb.terminate()


if __name__ == "__main__":
    main()
