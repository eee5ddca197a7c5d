#!/usr/bin/env python3
"""The JSON export of every task, in the app: from the command to the save
dialog, then to the file written, and the app's memory meanwhile.

Starts tavrix on its own Xvfb over a copy of the store given (settled by a
first start), waits for the timeline's first blocks and a few quiet
seconds, then RUNS times: runs "Export everything as JSON" from the command
palette (the same export as Settings, Local Data, JSON), times from the
Enter to the dialog titled "Export Tavrin timeline" being mapped (polled
with xdotool), types a path there and times to the file's appearance (the
export writes to a temporary file and renames it once whole). The peak
resident memory over it (VmHWM, reset first through clear_refs) is given
beside the resident memory before. A last run cancels the dialog and checks
that nothing was written.

Usage: export_json_app.py BUILD_DIR STORE [--runs N] [--display :N]
"""

import argparse
import os
import shutil
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from app_on_xvfb import App, display, has_blocks, home_with, settle  # noqa: E402

DIALOG = "^Export Tavrin timeline$"


def kib(pid, field):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def one_run(app, out, cancel):
    pid = app.proc.pid
    app.focus()
    app.xdo("key", "ctrl+k")
    app.idle(1.0)
    app.xdo("type", "--delay", "30", "export everything as json")
    app.idle(1.5)
    rss_before = kib(pid, "VmRSS")
    with open("/proc/%d/clear_refs" % pid, "w") as f:
        f.write("5")
    t0 = time.monotonic()
    app.xdo("key", "Return")
    dialog = None
    while time.monotonic() - t0 < 60:
        if app.xdo("search", "--onlyvisible", "--name", DIALOG):
            dialog = time.monotonic() - t0
            break
        app.idle(0.005)
    if dialog is None:
        return None
    app.idle(0.5)
    app.xdo("search", "--onlyvisible", "--name", DIALOG, "windowactivate", "--sync")
    if cancel:
        app.xdo("key", "Escape")
        app.idle(3.0)
        return dialog * 1000, None, kib(pid, "VmHWM") / 1024, rss_before / 1024, os.path.exists(out)
    # The name field holds the proposed name, selected: a whole path replaces it.
    app.xdo("key", "ctrl+a")
    app.xdo("type", "--delay", "5", out)
    t1 = time.monotonic()
    app.xdo("key", "Return")
    written = None
    while time.monotonic() - t1 < 120:
        if os.path.exists(out):
            written = time.monotonic() - t1
            break
        app.idle(0.01)
    app.idle(2.0)
    return dialog * 1000, written, kib(pid, "VmHWM") / 1024, rss_before / 1024, os.path.getsize(out) if written else 0


def main():
    p = argparse.ArgumentParser()
    p.add_argument("build")
    p.add_argument("store")
    p.add_argument("--runs", type=int, default=3)
    p.add_argument("--settle", type=float, default=8.0)
    p.add_argument("--display", default=":%d" % (90 + os.getpid() % 9))
    p.add_argument("--keep", help="copy the last export here")
    a = p.parse_args()
    with display(a.display) as d, home_with(a.store, "tavrin-export-") as home:
        settle(a.build, home, d, seconds=a.settle)
        dialogs = []
        for r in range(a.runs + 1):
            cancel = r == a.runs
            out = os.path.join(home, "export-%d.json" % r)
            app = App(a.build, home, d)
            try:
                if not app.wait_for(has_blocks, 90):
                    print("run %d: no blocks" % (r + 1))
                    continue
                app.idle(a.settle)
                res = one_run(app, out, cancel)
            finally:
                app.stop()
            if res is None:
                print("run %d: no dialog" % (r + 1))
            elif cancel:
                print("cancelled: dialog %.0f ms; peak %.0f MiB from %.0f; file written: %s" % (res[0], res[2], res[3], res[4]))
            else:
                dialogs.append(res[0])
                print("run %d: dialog %.0f ms; file %s; peak %.0f MiB from %.0f (%.2fx); %d bytes"
                      % (r + 1, res[0], "after %.2f s" % res[1] if res[1] is not None else "never written",
                         res[2], res[3], res[2] / res[3], res[4]))
                if a.keep and res[1] is not None:
                    shutil.copy(out, a.keep)
            sys.stdout.flush()
        if dialogs:
            print("dialog median %.0f ms (min %.0f, max %.0f)" % (statistics.median(dialogs), min(dialogs), max(dialogs)))


if __name__ == "__main__":
    main()
