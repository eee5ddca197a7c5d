#!/usr/bin/env python3
"""What each animated surface costs while the app sits idle.

Starts tavrix on its own Xvfb (1920 x 1080, with openbox) once per surface,
over a store whose settings row shows that surface (set with the sqlite3
shell before the start: the theme pack, the tuning, the ambient scene), lets
it settle, does the surface's one action if it has one (a tap on the
dashboard for the touch layer, the settings panel opened and scrolled), and
reads the process's CPU time over SECONDS, its resident memory and its
thread count. Beside them, in the same run: the anchors of bench_bare_repaint
(a bare window repainting a ready image at 30 fps, drawn as it is and a
quarter-size one scaled up) and a plain QMediaPlayer decoding the same test
video into a video sink (the video is made with ffmpeg at run time).

CPU is of one core, in per cent. "x bare" is the figure over the bare
repaint's of the same size in the same run.

Usage: animated_surfaces.py BUILD_DIR [--seconds N] [--only WORD ...]
                            [--maximised] [--display :NN]
"""

import argparse
import os
import signal
import shutil
import subprocess
import sys
import tempfile
import time

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
SETTLE_S = 8.0

# The packs whose dashboard shows a live scene (no backdrop image), with
# the kind they show.
SCENE_PACKS = [
    ("koi", "koiPond"), ("bunny", "bunnyMeadow"), ("bat", "noirRain"), ("misscat", "pastelDream"),
    ("cozyasmr", "cozyAsmr"), ("cafelofi", "cafeLofi"), ("dragonskies", "shonenEmbers"),
    ("pixelquest", "pixelQuest"), ("starlight", "magicalPrism"), ("sentinel", "skylineSignal"),
    ("matcha", "forestMist"),
]


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS


def status(pid):
    got = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            key, _, value = line.partition(":")
            got[key] = value.strip()
    return float(got["VmRSS"].split()[0]) / 1024.0, int(got["Threads"])


def measure(pid, seconds):
    """(CPU % of one core, RSS MiB, threads) over `seconds`."""
    c0, t0 = cpu_seconds(pid), time.monotonic()
    time.sleep(seconds)
    c1, t1 = cpu_seconds(pid), time.monotonic()
    rss, threads = status(pid)
    return 100.0 * (c1 - c0) / (t1 - t0), rss, threads


class Display:
    def __init__(self, name):
        self.name = name
        self.env = dict(os.environ, DISPLAY=name)
        self.xvfb = subprocess.Popen(["Xvfb", name, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1.0)
        self.wm = subprocess.Popen(["openbox"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(0.5)

    def xdotool(self, *args):
        return subprocess.run(["xdotool"] + list(args), env=self.env, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, text=True).stdout

    def window(self, title, most=60.0):
        end = time.monotonic() + most
        while time.monotonic() < end:
            out = self.xdotool("search", "--onlyvisible", "--name", title).split()
            if out:
                return out[0]
            time.sleep(0.1)
        raise RuntimeError("no window " + title)

    def close(self):
        self.wm.terminate()
        self.xvfb.terminate()


class App:
    def __init__(self, build, display, home):
        self.build, self.display, self.home = build, display, home
        self.env = dict(display.env, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
                        XDG_CACHE_HOME=os.path.join(home, "cache"), XDG_CONFIG_HOME=os.path.join(home, "config"),
                        XDG_RUNTIME_DIR=os.path.join(home, "run"), QT_QPA_PLATFORM="xcb")
        self.proc = None

    @property
    def store(self):
        return os.path.join(self.home, "data", "Tavrin Pro", "tavrix.sqlite")

    def start(self):
        self.proc = subprocess.Popen([os.path.join(self.build, "bin", "tavrix")], env=self.env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return self.display.window("^Tavrin$")

    def stop(self):
        if self.proc:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
            self.proc = None


def make_video(path):
    """A 30 s test picture with a tone, 1280 x 720 at 30 fps, as H.264 and AAC."""
    subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30:duration=30",
                    "-f", "lavfi", "-i", "sine=frequency=330:duration=30", "-c:v", "libx264", "-pix_fmt", "yuv420p",
                    "-c:a", "aac", "-shortest", path], check=True)


def make_home(root, name):
    home = os.path.join(root, name)
    for d in ("data", "config", "cache"):
        os.makedirs(os.path.join(home, d), exist_ok=True)
    os.makedirs(os.path.join(home, "run"), mode=0o700, exist_ok=True)
    return home


def sql_text(value):
    return "NULL" if value is None else "'" + value.replace("'", "''") + "'"


def surfaces(video):
    """(label, settings row changes, action) of every surface measured."""
    # The tour seen, and the tuning it leaves: the live wallpaper.
    seen = {"companion_json": '{"guideSeen":11}', "ambient_tuning_json": "{}"}
    out = [("marble (default pack)", dict(seen, theme_pack_id="default"), None)]
    for pack, kind in SCENE_PACKS:
        out.append(("scene %s (%s)" % (kind, pack), dict(seen, theme_pack_id=pack), None))
    out.append(("scene koiPond, glow off", dict(seen, theme_pack_id="koi", ambient_glow_enabled=0), None))
    out.append(("scene koiPond, static wallpaper",
                dict(seen, theme_pack_id="koi", ambient_tuning_json='{"staticWallpaper":true}'), None))
    out.append(("living image (summer)", dict(seen, theme_pack_id="summer"), None))
    scenes = '[{"path":%s,"kind":"video"}]' % ('"' + video + '"')
    out.append(("video backdrop", dict(seen, theme_pack_id="default", ambient_scenes_json=scenes,
                                       ambient_active_scene_path=video), None))
    out.append(("touch layer after a tap (marble)", dict(seen, theme_pack_id="default"), "tap"))
    out.append(("settings panel, previews in view", dict(seen, theme_pack_id="default"), "settings-previews"))
    out.append(("settings panel, previews scrolled away", dict(seen, theme_pack_id="default"), "settings-top"))
    # The idle clock over the marble and over a scene, after 10 s idle.
    idle = '{"clockWidgetEnabled":true,"idleClockAutoFullscreen":true,"idleClockTimeoutSeconds":10}'
    out.append(("idle clock over the marble", dict(seen, theme_pack_id="default", ambient_tuning_json=idle), "idle"))
    out.append(("idle clock over koiPond", dict(seen, theme_pack_id="koi", ambient_tuning_json=idle), "idle"))
    # A sheet that shows nothing moving: "Plan today" (Ctrl+P) over the marble.
    out.append(("sheet open, nothing moving (plan today)", dict(seen, theme_pack_id="default"), "sheet"))
    # The same sheet where nothing moves beneath it either: the marble as a still wallpaper.
    still = '{"staticWallpaper":true}'
    out.append(("still sheet: plan today over a still wallpaper",
                dict(seen, theme_pack_id="default", ambient_tuning_json=still), "sheet"))
    return out


def apply(store, changes):
    sets = ", ".join("%s = %s" % (k, v if isinstance(v, int) else sql_text(v)) for k, v in changes.items())
    subprocess.run(["sqlite3", store, "UPDATE app_stats SET %s WHERE id = 'singleton';" % sets], check=True)


def act(display, window, action):
    geometry = display.xdotool("getwindowgeometry", window)
    size = [l for l in geometry.splitlines() if "Geometry" in l][0].split()[1].split("x")
    w, h = int(size[0]), int(size[1])

    # Relative to the window: the position xdotool reports for a window
    # under openbox counts the frame twice, which put the gear's click on
    # the bar under it.
    def move(x, y, *then):
        display.xdotool("mousemove", "--window", window, str(x), str(y), *then)

    if action == "tap":
        # An empty spot of the dashboard, right of the tiles.
        move(int(w * 0.7), int(h * 0.25), "click", "1")
        # Away again, so that no hover moves anything.
        move(w - 5, h - 5)
        time.sleep(0.3)
    elif action == "idle":
        move(w - 5, h - 5)
        time.sleep(12.0)
    elif action == "sheet":
        display.xdotool("windowfocus", "--sync", window)
        display.xdotool("key", "--clearmodifiers", "ctrl+p")
        move(w - 5, h - 5)
        time.sleep(1.5)
    elif action.startswith("settings"):
        # The gear at the top bar's right end.
        move(w - 25, 17, "click", "1")
        time.sleep(2.0)
        if action == "settings-previews":
            # The appearance card's theme grid lies a few cards down.
            move(w // 2, h // 2)
            for _ in range(6):
                display.xdotool("click", "5")
                time.sleep(0.1)
        move(w - 5, h - 5)
        time.sleep(1.0)


def maximise(display, window):
    display.xdotool("windowmove", window, "0", "0")
    display.xdotool("windowsize", window, "1920", "1080")
    time.sleep(1.0)


def run_anchor(build, display, args, seconds, maximised):
    cmd = [os.path.join(build, "bin", "bench_bare_repaint")] + args
    proc = subprocess.Popen(cmd, env=display.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        if args[0] != "video":
            window = display.window("^bare repaint$")
            if maximised:
                maximise(display, window)
        time.sleep(3.0)
        return measure(proc.pid, seconds)
    finally:
        proc.terminate()
        proc.wait(10)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("build")
    p.add_argument("--seconds", type=float, default=60.0)
    p.add_argument("--only", nargs="*", default=[])
    p.add_argument("--maximised", action="store_true")
    p.add_argument("--display", default=":%d" % (80 + os.getpid() % 9))
    p.add_argument("--anchor-build", help="where bench_bare_repaint is, when not in BUILD_DIR")
    a = p.parse_args()
    # Stopped from outside, it still takes its display and apps down.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    build = os.path.abspath(a.build)
    anchor_build = os.path.abspath(a.anchor_build or a.build)
    root = tempfile.mkdtemp(prefix="tavrin-surfaces-")
    display = Display(a.display)
    try:
        video = os.path.join(root, "backdrop.mp4")
        make_video(video)
        # The store every surface starts from: made by a first start.
        template = make_home(root, "template")
        app = App(build, display, template)
        app.start()
        time.sleep(6.0)
        app.stop()

        rows = []
        for label, args in (("anchor: bare repaint of a ready image", ["full"]),
                            ("anchor: quarter-size image scaled up", ["quarter"]),
                            ("anchor: plain player of the video", ["video", video])):
            cpu, rss, threads = run_anchor(anchor_build, display, args, a.seconds, a.maximised)
            rows.append((label, cpu, rss, threads))
            print("%-44s cpu %6.1f %%  rss %6.1f MiB  threads %3d" % rows[-1])
            sys.stdout.flush()
        bare = rows[0][1]

        for label, changes, action in surfaces(video):
            if a.only and not any(w in label for w in a.only):
                continue
            home = os.path.join(root, "run-home")
            shutil.rmtree(home, ignore_errors=True)
            shutil.copytree(template, home)
            app = App(build, display, home)
            apply(app.store, changes)
            try:
                window = app.start()
                if a.maximised:
                    maximise(display, window)
                time.sleep(SETTLE_S)
                if action:
                    act(display, window, action)
                cpu, rss, threads = measure(app.proc.pid, a.seconds)
                extra = ""
                if label == "video backdrop":
                    # Then away to the marble: what the player held should be given back.
                    extra = " (removal: see video_release in bench/widgets/atmosphere)"
                rows.append((label, cpu, rss, threads))
                print("%-44s cpu %6.1f %%  rss %6.1f MiB  threads %3d  x bare %5.1f%s" %
                      (label, cpu, rss, threads, cpu / bare if bare > 0 else 0, extra))
                sys.stdout.flush()
            finally:
                app.stop()
        print()
        print("| idle for %.0f s%s | CPU of one core | x bare | memory | threads |" %
              (a.seconds, ", 1920 x 1080" if a.maximised else ", 1360 x 860"))
        print("|---|---|---|---|---|")
        for label, cpu, rss, threads in rows:
            print("| %s | %.1f %% | %.1f | %.0f MB | %d |" % (label, cpu, cpu / bare if bare > 0 else 0, rss, threads))
    finally:
        display.close()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
