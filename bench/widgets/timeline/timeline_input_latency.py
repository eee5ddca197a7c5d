#!/usr/bin/env python3
"""Input to frame of the timeline in the app on Xvfb, over a realistic store.

Starts tavrix on its own Xvfb over a store of 100,000 tasks in 20 lanes over
five years (bench_timeline_input_store), brings the timeline to each zoom
(Days, Weeks, Months, Years) with Ctrl+wheel, and there sends through XTest:
Ctrl+wheel zoom steps, wheel pan steps, a middle-button pan and a block drag.
For every input it times, from the moment the input was sent:
  drawn:     the canvas's paint of the frame that shows it (the app prints
             each frame under TAVRIN_FRAME_TIMES, on the same clock);
  presented: the X server's damage of the window by that frame (XDamage).
Prints the median and the worst per zoom and kind, in milliseconds.

Usage: timeline_input_latency.py BUILD_DIR [--store FILE] [--steps N] [--each]
"""

import argparse
import ctypes
import math
import os
import re
import select
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

PRESETS = [("Days", 0.0010416666666666667), ("Weeks", 0.00021494708994708995),
           ("Months", 0.00005401234567901235), ("Years", 0.000005707762557077626)]
FRAME = re.compile(r"timeline-frame (\d+) pps=(\S+) origin=(-?\d+),(-?\d+) lanes=(\d+),(\d+),(\d+),(\d+) "
                   r"block=(-?\d+),(-?\d+),(\d+),(\d+) region=(\d+),(\d+),(\d+),(\d+) began=(\d+) input=(\d+) cpu=(\d+)")
TIMEOUT_S = 5.0
VERBOSE = False


def now_us():
    return time.monotonic_ns() // 1000


class Frame:
    def __init__(self, m):
        v = [float(g) for g in m.groups()]
        self.t = int(v[0])
        self.pps = v[1]
        self.origin = (int(v[2]), int(v[3]))
        self.lanes = tuple(int(x) for x in v[4:8])
        self.block = tuple(int(x) for x in v[8:12])
        self.region = tuple(int(x) for x in v[12:16])
        self.began = int(v[16])
        self.input = int(v[17])
        self.cpu = int(v[18])

    def whole(self):
        # A frame of the whole lanes, not a pulse or the playhead label's.
        return self.region[2] * self.region[3] >= 0.5 * self.lanes[2] * self.lanes[3]


class X11:
    """XTest input and XDamage reports on one window, through ctypes."""

    def __init__(self, display, window):
        self.x = ctypes.CDLL("libX11.so.6")
        self.xt = ctypes.CDLL("libXtst.so.6")
        self.xd = ctypes.CDLL("libXdamage.so.1")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.d = self.x.XOpenDisplay(display.encode())
        if not self.d:
            raise SystemExit("cannot open display " + display)
        vp, ul, i = ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int
        self.x.XFlush.argtypes = [vp]
        self.x.XSync.argtypes = [vp, i]
        self.x.XPending.argtypes = [vp]
        self.x.XNextEvent.argtypes = [vp, ctypes.c_char_p]
        self.x.XConnectionNumber.argtypes = [vp]
        self.x.XKeysymToKeycode.argtypes = [vp, ul]
        self.x.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.xt.XTestFakeButtonEvent.argtypes = [vp, ctypes.c_uint, i, ul]
        self.xt.XTestFakeMotionEvent.argtypes = [vp, i, i, i, ul]
        self.xt.XTestFakeKeyEvent.argtypes = [vp, ctypes.c_uint, i, ul]
        self.xd.XDamageQueryExtension.argtypes = [vp, ctypes.POINTER(i), ctypes.POINTER(i)]
        self.xd.XDamageCreate.argtypes = [vp, ul, i]
        self.xd.XDamageCreate.restype = ul
        base, err = i(), i()
        if not self.xd.XDamageQueryExtension(self.d, ctypes.byref(base), ctypes.byref(err)):
            raise SystemExit("no XDamage on " + display)
        self.damage_event = base.value  # + XDamageNotify (0)
        self.xd.XDamageCreate(self.d, window, 0)  # raw rectangles: an event per drawing
        self.x.XSync(self.d, 0)
        self.fd = self.x.XConnectionNumber(self.d)
        self.ctrl = self.x.XKeysymToKeycode(self.d, 0xFFE3)
        self.buf = ctypes.create_string_buffer(192)

    def damages(self):
        """(arrival µs, x, y, w, h) of the damage reports waiting."""
        out = []
        while self.x.XPending(self.d):
            self.x.XNextEvent(self.d, self.buf)
            if struct.unpack_from("i", self.buf.raw, 0)[0] == self.damage_event:
                # type, serial, send_event, display, drawable, damage, level, more, timestamp, area
                x, y, w, h = struct.unpack_from("hhHH", self.buf.raw, 72)
                out.append((now_us(), x, y, w, h))
        return out

    def move(self, x, y):
        self.xt.XTestFakeMotionEvent(self.d, -1, int(x), int(y), 0)

    def button(self, b, down):
        self.xt.XTestFakeButtonEvent(self.d, b, 1 if down else 0, 0)

    def click(self, b):
        self.button(b, True)
        self.button(b, False)

    def key(self, code, down):
        self.xt.XTestFakeKeyEvent(self.d, code, 1 if down else 0, 0)

    def flush(self):
        self.x.XFlush(self.d)


class App:
    def __init__(self, build, store, display):
        self.home = tempfile.mkdtemp(prefix="tavrin-input-")
        data = os.path.join(self.home, "data", "Tavrin Pro")
        os.makedirs(data)
        run = os.path.join(self.home, "run")
        os.makedirs(run, mode=0o700)
        shutil.copy(store, os.path.join(data, "tavrix.sqlite"))
        env = dict(os.environ, HOME=self.home, XDG_DATA_HOME=os.path.join(self.home, "data"),
                   XDG_CACHE_HOME=os.path.join(self.home, "cache"), XDG_CONFIG_HOME=os.path.join(self.home, "config"),
                   XDG_RUNTIME_DIR=run, DISPLAY=display, TAVRIN_FRAME_TIMES="1", QT_QPA_PLATFORM="xcb")
        self.proc = subprocess.Popen([os.path.join(build, "bin", "tavrix")], env=env, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE)
        os.set_blocking(self.proc.stderr.fileno(), False)
        self.pending = b""
        self.frames = []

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
                    self.frames.append(Frame(m))

    def close(self):
        self.proc.terminate()
        try:
            self.proc.wait(5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
        shutil.rmtree(self.home, ignore_errors=True)


class Driver:
    def __init__(self, app, x):
        self.app, self.x = app, x
        self.last = None  # the last whole frame

    def pump(self, seconds):
        """Reads frames and damage for this long, or until input is waiting."""
        end = time.monotonic() + seconds
        damages = []
        while True:
            left = end - time.monotonic()
            if left <= 0:
                return damages
            r, _, _ = select.select([self.app.proc.stderr.fileno(), self.x.fd], [], [], left)
            self.app.read()
            damages += self.x.damages()

    def settle(self, quiet=0.12, most=10.0):
        """Until no whole frame has come for `quiet` seconds."""
        end = time.monotonic() + most
        while time.monotonic() < end:
            n = len(self.app.frames)
            self.pump(quiet)
            self.keep_last()
            if len(self.app.frames) == n:
                return
        self.keep_last()

    def keep_last(self):
        for f in reversed(self.app.frames):
            if f.whole():
                self.last = f
                break

    def timed(self, send):
        """Sends the input; (drawn ms, presented ms) of the whole frame after it."""
        self.app.frames.clear()
        self.x.damages()
        t0 = now_us()
        send()
        self.x.flush()
        drawn = None
        damages = []
        end = time.monotonic() + TIMEOUT_S
        while time.monotonic() < end:
            damages += self.pump(0.002)
            if drawn is None:
                for f in self.app.frames:
                    if f.t >= t0 and f.whole():
                        drawn = f
                        break
            if drawn is not None:
                # The window's damage by that frame: the lanes' area, after it was drawn.
                lx, ly, lw, lh = drawn.lanes
                for t, x, y, w, h in damages:
                    if t >= drawn.t and w * h >= 0.5 * lw * lh:
                        self.last = drawn
                        heard = (drawn.input - t0) / 1000 if drawn.input >= t0 else None
                        return (drawn.t - t0) / 1000, (t - t0) / 1000, heard, (drawn.began - t0) / 1000, drawn.cpu / 1000
        return None

    # Screen points of the canvas.
    def centre(self):
        f = self.last
        return (f.origin[0] + f.lanes[0] + f.lanes[2] / 2, f.origin[1] + f.lanes[1] + f.lanes[3] / 2)

    def wheel(self, button, ctrl):
        def send():
            if ctrl:
                self.x.key(self.x.ctrl, True)
            self.x.click(button)
            if ctrl:
                self.x.key(self.x.ctrl, False)
        return send

    def zoom_to(self, target):
        cx, cy = self.centre()
        self.x.move(cx, cy)
        self.x.flush()
        for _ in range(200):
            ratio = math.log(self.last.pps / target)
            if abs(ratio) < 0.1:
                return True
            button = 5 if ratio > 0 else 4  # wheel down zooms out
            before = self.last.pps
            for _ in range(3):  # a notch lost to a busy machine is sent again
                self.timed(self.wheel(button, True))
                self.settle(0.05)
                if self.last.pps != before:
                    break
            if self.last.pps == before:
                return False
            # A notch that overshoots both ways: as near as it gets.
            if math.log(self.last.pps / target) * ratio < 0 and abs(math.log(self.last.pps / target)) < 0.25:
                return True
        return False


def summary(values):
    values = [v for v in values if v is not None]
    if not values:
        return "no frame"
    drawn = sorted(v[0] for v in values)
    shown = sorted(v[1] for v in values)
    line = (f"drawn median {statistics.median(drawn):6.1f}  worst {drawn[-1]:6.1f} | "
            f"presented median {statistics.median(shown):6.1f}  worst {shown[-1]:6.1f}  ({len(values)})")
    if VERBOSE:
        # Each as presented (heard by the canvas / paint begun / drawn,
        # and the UI thread's own time in the paint).
        line += "\n      in order: " + " ".join(
            f"{v[1]:.0f}({'-' if v[2] is None else f'{v[2]:.0f}'}/{v[3]:.0f}/{v[0]:.0f} cpu {v[4]:.0f})" for v in values)
    return line


def measure(build, store, steps):
    xvfb_r, xvfb_w = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(xvfb_w), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                            pass_fds=[xvfb_w], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(xvfb_w)
    display = ":" + os.read(xvfb_r, 32).decode().strip()
    app = None
    try:
        app = App(build, store, display)
        window = None
        env = dict(os.environ, DISPLAY=display)
        for _ in range(600):
            out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Tavrin$"], env=env,
                                 capture_output=True, text=True).stdout.split()
            if out:
                window = int(out[0])
                break
            time.sleep(0.05)
        if window is None:
            raise SystemExit("no window")
        x = X11(display, window)
        d = Driver(app, x)
        # The first view, and the list of all tasks after it.
        end = time.monotonic() + 60
        while d.last is None and time.monotonic() < end:
            d.pump(0.1)
            d.keep_last()
        d.settle(1.0, 30)
        if d.last is None:
            raise SystemExit("no timeline frame")
        print(f"store {store}, window {display} 1360x860, {steps} steps of each")
        for name, pps in PRESETS:
            if not d.zoom_to(pps):
                print(f"{name}: cannot reach the zoom (at {d.last.pps:.3g} px/s)")
                continue
            d.settle(0.3)
            print(f"{name} (at {d.last.pps:.3g} px/s, {d.last.pps * 86400:.1f} px a day)")
            cx, cy = d.centre()
            x.move(cx, cy)
            x.flush()
            zooms = []
            for i in range(steps):
                zooms.append(d.timed(d.wheel(4 if i % 2 == 0 else 5, True)))
                d.settle(0.05)
            print("  ctrl+wheel zoom ", summary(zooms))
            pans = []
            for i in range(steps):
                pans.append(d.timed(d.wheel(4 if (i // 5) % 2 == 0 else 5, False)))
                d.settle(0.05)
            print("  wheel pan       ", summary(pans))
            drags = []
            x.move(cx, cy)
            x.button(2, True)
            x.flush()
            d.settle(0.05)
            for i in range(steps):
                dx = 40 if (i // 5) % 2 == 0 else -40
                cx += dx
                drags.append(d.timed(lambda: x.move(cx, cy)))
                d.settle(0.03)
            x.button(2, False)
            x.flush()
            d.settle(0.2)
            print("  middle pan      ", summary(drags))
            bx, by, bw, bh = d.last.block
            if bw >= 6:
                ox, oy = d.last.origin
                px, py = ox + bx + bw / 2, oy + by + bh / 2
                x.move(px, py)
                x.button(1, True)
                x.flush()
                d.settle(0.05)
                moves = []
                for i in range(steps):
                    px += 12 if i < steps // 2 else -12
                    moves.append(d.timed(lambda: x.move(px, py)))
                    d.settle(0.03)
                x.key(x.x.XKeysymToKeycode(x.d, 0xFF1B), True)  # Escape: the drag is not written
                x.key(x.x.XKeysymToKeycode(x.d, 0xFF1B), False)
                x.button(1, False)
                x.flush()
                d.settle(0.3)
                how = "moved" if bw >= 20 else "resized: its grips meet"
                print("  block drag      ", summary(moves), f"(a block {bw} px wide, {how})")
            else:
                print("  block drag       no block 6 px wide or more in view")
    finally:
        if app:
            app.close()
        xvfb.terminate()
        xvfb.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build")
    parser.add_argument("--store", help="a store made by bench_timeline_input_store (made afresh if not given)")
    parser.add_argument("--steps", type=int, default=12)
    parser.add_argument("--each", action="store_true", help="also every figure, in order")
    parser.add_argument("--zooms", default="Days,Weeks,Months,Years", help="which zooms, by name")
    a = parser.parse_args()
    global VERBOSE
    VERBOSE = a.each
    global PRESETS
    PRESETS = [p for p in PRESETS if p[0] in a.zooms.split(",")]
    build = os.path.abspath(a.build)
    made = None
    store = a.store
    if not store:
        made = tempfile.mkdtemp(prefix="tavrin-store-")
        store = os.path.join(made, "tavrix.sqlite")
        subprocess.run([os.path.join(build, "bin", "bench_timeline_input_store"), store], check=True,
                       stdout=subprocess.DEVNULL)
    try:
        measure(build, store, a.steps)
    finally:
        if made:
            shutil.rmtree(made, ignore_errors=True)


if __name__ == "__main__":
    main()
