#!/usr/bin/env python3
"""What the running app gives back when its video backdrop is taken away.

Starts tavrix on its own Xvfb (1920 x 1080, with openbox) with the default
pack, a test video (made with ffmpeg) among the stored scenes but none
active. Reads resident memory and threads after settling, then, through the
hero panel's wallpaper button and the ambient dialog's background strip
(clicked with xdotool), makes the video the active background and then the
theme's own backdrop again, CYCLES times, reading after each (SETTLE s).
The store is read beside each step, to tell the click landed.

Besides the totals, per step: the resident memory by mapping (/proc/PID/smaps:
anonymous, heap, each file) that changed by more than 1 MiB since the start,
and the names of threads added or gone.

Usage: video_removal.py BUILD_DIR [--settle 10] [--cycles 2] [--display :NN]
                        [--stacks FILE]
"""

import argparse
import collections
import os
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from animated_surfaces import App, Display, apply, make_home, make_video, status  # noqa: E402

# Spots in the 1360 x 860 window and in the ambient dialog, from their layout:
# the hero panel's last corner button, and the strip's tiles (theme, marble,
# then the stored scenes).
WALLPAPER_BUTTON = (1322, 64)
THEME_TILE = (52, 149)
FIRST_SCENE_TILE = (192, 149)
DIALOG_CLOSE = (407, 33)


def smaps(pid):
    """Resident KiB by mapping name ([anon] for nameless ones)."""
    got = collections.Counter()
    name = None
    with open("/proc/%d/smaps" % pid) as f:
        for line in f:
            first = line.split(None, 1)[0]
            if "-" in first and not first.endswith(":"):
                parts = line.split(None, 5)
                name = parts[5].strip() if len(parts) > 5 else "[anon]"
            elif first == "Rss:":
                got[name] += int(line.split()[1])
    return got


def threads(pid):
    out = collections.Counter()
    for t in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/comm" % (pid, t)) as f:
                out[f.read().strip()] += 1
        except OSError:
            pass
    return out


def active_scene(store):
    with sqlite3.connect("file:%s?mode=ro" % store, uri=True) as c:
        return c.execute("SELECT ambient_active_scene_path FROM app_stats WHERE id = 'singleton'").fetchone()[0]


def media_libraries(maps):
    words = ("gst", "libav", "libsw", "ffmpeg", "pulse", "pipewire", "Multimedia", "x264", "asound")
    return sorted(k for k in maps if any(w in os.path.basename(k) for w in words))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("build")
    p.add_argument("--settle", type=float, default=10.0)
    p.add_argument("--cycles", type=int, default=2)
    p.add_argument("--display", default=":%d" % (70 + os.getpid() % 9))
    p.add_argument("--stacks", help="a file for every thread's stack at the end (gdb)")
    a = p.parse_args()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    build = os.path.abspath(a.build)
    root = tempfile.mkdtemp(prefix="tavrin-video-removal-")
    display = Display(a.display)
    app = None
    try:
        video = os.path.join(root, "backdrop.mp4")
        make_video(video)
        home = make_home(root, "home")
        app = App(build, display, home)
        app.start()
        time.sleep(6.0)
        app.stop()
        apply(app.store, {"companion_json": '{"guideSeen":11}', "ambient_tuning_json": "{}",
                          "theme_pack_id": "default", "ambient_scenes_json": '[{"path":"%s","kind":"video"}]' % video})
        window = app.start()
        pid = app.proc.pid

        def click(win, spot):
            display.xdotool("mousemove", "--window", win, str(spot[0]), str(spot[1]))
            time.sleep(0.4)
            display.xdotool("click", "1")

        def choose(tile):
            # Hovered first: the corner buttons fade in on hover.
            display.xdotool("mousemove", "--window", window, str(WALLPAPER_BUTTON[0] - 30), str(WALLPAPER_BUTTON[1]))
            time.sleep(0.5)
            click(window, WALLPAPER_BUTTON)
            dialog = display.window("^Ambient scene")
            time.sleep(1.0)
            if tile:
                click(dialog, tile)
                time.sleep(1.0)
            click(dialog, DIALOG_CLOSE)
            time.sleep(0.5)
            display.xdotool("mousemove", "--window", window, "1355", "855")

        rows = []
        first_maps = None

        def read(label):
            nonlocal first_maps
            time.sleep(a.settle)
            rss, count = status(pid)
            maps, names = smaps(pid), threads(pid)
            if first_maps is None:
                first_maps, first_names = maps, names
                read.first_names = first_names
                read.media_at_start = media_libraries(maps)
            rows.append((label, rss, count, active_scene(app.store) or "-"))
            print("%-40s rss %7.1f MiB  threads %3d  active %s" % (label, rss, count,
                                                                  "video" if rows[-1][3] == video else rows[-1][3]))
            diff = {k: maps.get(k, 0) - first_maps.get(k, 0) for k in set(maps) | set(first_maps)}
            big = sorted(((v, k) for k, v in diff.items() if abs(v) >= 1024), reverse=True)
            for v, k in big[:6]:
                print("    %+8.1f MiB  %s" % (v / 1024.0, k))
            # Files mapped since the start are the libraries the media
            # backend loads (its plugins and what they link); the rest is ours.
            fresh = [k for k in maps if k not in first_maps and k.startswith("/")]
            anon = diff.get("[anon]", 0) + diff.get("[heap]", 0)
            print("    anonymous + heap %+.1f MiB; files mapped since the start %+.1f MiB (%d, of them %d gst plugins)"
                  % (anon / 1024.0, sum(maps[k] for k in fresh) / 1024.0, len(fresh),
                     sum(1 for k in fresh if "/gstreamer-1.0/" in k)))
            more = names - read.first_names
            fewer = read.first_names - names
            if more or fewer:
                print("    threads added %s  gone %s" % (dict(more), dict(fewer)))
            sys.stdout.flush()

        read("start, no video")
        print("    media libraries mapped at start: %s" % (read.media_at_start or "none"))
        choose(None)
        read("ambient dialog opened and closed")
        for cycle in range(1, a.cycles + 1):
            choose(FIRST_SCENE_TILE)
            read("video active (%d)" % cycle)
            choose(THEME_TILE)
            read("back to the theme backdrop (%d)" % cycle)

        if a.stacks:
            # Every thread's stack at the end, to tell whose the kept ones are.
            with open(a.stacks, "w") as out:
                subprocess.run(["gdb", "-p", str(pid), "-batch", "-ex", "thread apply all bt 12"],
                               stdout=out, stderr=subprocess.DEVNULL)
        print()
        print("| step | memory | threads |")
        print("|---|---|---|")
        for label, rss, count, _ in rows:
            print("| %s | %.0f MB | %d |" % (label, rss, count))
    finally:
        if app:
            app.stop()
        display.close()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
