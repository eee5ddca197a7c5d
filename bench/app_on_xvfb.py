"""The app on an X server of its own, for the probes that drive it as a user
would: the server and a window manager, a home holding a copy of a store,
and the app's start with what it prints under TAVRIN_FRAME_TIMES read as it
comes."""

import contextlib
import os
import re
import shutil
import subprocess
import tempfile
import time

FRAME = re.compile(r"timeline-frame (\d+) .* block=(-?\d+),(-?\d+),(\d+),(\d+) ")


def has_blocks(line):
    """Whether the line is a timeline frame holding a whole block."""
    m = FRAME.search(line)
    return bool(m) and int(m.group(4)) > 0


@contextlib.contextmanager
def display(name):
    """Xvfb (1920 x 1080) on the display name, with openbox when there is one."""
    xvfb = subprocess.Popen(["Xvfb", name, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wm = None
    try:
        time.sleep(1.0)
        if shutil.which("openbox"):
            wm = subprocess.Popen(["openbox"], env=dict(os.environ, DISPLAY=name), stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
            time.sleep(0.5)
        yield name
    finally:
        if wm:
            wm.terminate()
        xvfb.terminate()


@contextlib.contextmanager
def home_with(store, prefix):
    """A home for the app whose data folder holds a copy of the store (none: empty)."""
    home = tempfile.mkdtemp(prefix=prefix)
    try:
        data = os.path.join(home, "data", "Tavrin Pro")
        os.makedirs(data)
        os.makedirs(os.path.join(home, "run"), mode=0o700)
        if store:
            shutil.copy(store, os.path.join(data, "tavrix.sqlite"))
        yield home
    finally:
        shutil.rmtree(home, ignore_errors=True)


class App:
    """One start of tavrix in the home; its stderr lines gather in `lines`."""

    def __init__(self, build, home, display_name):
        self.display = display_name
        env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
                   XDG_CACHE_HOME=os.path.join(home, "cache"), XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_RUNTIME_DIR=os.path.join(home, "run"), DISPLAY=display_name, TAVRIN_FRAME_TIMES="1",
                   QT_QPA_PLATFORM="xcb")
        self.proc = subprocess.Popen([os.path.join(build, "bin", "tavrix")], env=env, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE)
        os.set_blocking(self.proc.stderr.fileno(), False)
        self.pending = b""
        self.lines = []

    def pump(self):
        try:
            chunk = self.proc.stderr.read()
        except BlockingIOError:
            chunk = None
        if chunk:
            self.pending += chunk
            *lines, self.pending = self.pending.split(b"\n")
            self.lines.extend(line.decode(errors="replace") for line in lines)

    def wait_for(self, test, timeout):
        """Whether a line printed from now on passes the test within the timeout."""
        end = time.monotonic() + timeout
        seen = len(self.lines)
        while time.monotonic() < end:
            self.pump()
            if any(test(line) for line in self.lines[seen:]):
                return True
            seen = len(self.lines)
            time.sleep(0.005)
        return False

    def idle(self, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            self.pump()
            time.sleep(0.005)

    def xdo(self, *args):
        """xdotool on the app's display; whether it succeeded."""
        return subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=self.display),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0

    def focus(self):
        self.xdo("search", "--sync", "--onlyvisible", "--name", "^Tavrin$", "windowactivate", "--sync")

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


def settle(build, home, display_name, empty=False, seconds=8.0):
    """A first start that brings the store up to date (text index, sweeps), as a user's long-kept one is."""
    app = App(build, home, display_name)
    try:
        app.wait_for((lambda l: l.startswith("timeline-frame")) if empty else has_blocks, 120)
        app.idle(seconds)
    finally:
        app.stop()
