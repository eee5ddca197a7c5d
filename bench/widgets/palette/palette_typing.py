#!/usr/bin/env python3
"""From the last key of a search typed into the command palette to the last
change of its list, in the app.

Starts tavrix on its own Xvfb over a copy of the store given, once to let it
settle, then RUNS times: waits for the timeline's first frame with blocks
and a few quiet seconds, opens the palette (Ctrl+K), types WORD with
xdotool at a person's pace (--delay ms between keys) and reads what the
palette prints under TAVRIN_FRAME_TIMES on the steady clock: the field's
text at each change ("palette-query") and each rebuild of its list
("palette-list" with its rows). Each run is a fresh start, so no answer the
search kept of an earlier run is reused. Prints per run and the median: the
last key to the last change of the list, and the rows then shown; when the
last query's search began ("palette-search") and how many searches ran.

The store: bench_timeline_input_store FILE 100000 (101 titles hold
"zephyr"); an empty store is a new file the app makes itself (--empty).

Usage: palette_typing.py BUILD_DIR (STORE | --empty) [--word W] [--runs N] [--delay MS] [--display :N]
"""

import argparse
import os
import re
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from app_on_xvfb import App, display, has_blocks, home_with, settle  # noqa: E402

TRACE = re.compile(r"^(palette-query|palette-search|palette-list) (\d+) (\d+)$")


def one_run(build, home, display, word, delay, settle, empty):
    app = App(build, home, display)
    try:
        if not app.wait_for((lambda l: l.startswith("timeline-frame")) if empty else has_blocks, 90):
            return None
        app.idle(settle)
        app.focus()
        app.xdo("key", "ctrl+k")
        app.idle(1.5)
        app.lines.clear()
        app.xdo("type", "--delay", str(delay), word)
        app.idle(4.0)
        events = [(m.group(1), int(m.group(2)), int(m.group(3))) for m in map(TRACE.match, app.lines) if m]
        keys = [t for kind, t, n in events if kind == "palette-query" and n == len(word)]
        if not keys:
            return None
        last_key = keys[-1]
        lists = [(t, n) for kind, t, n in events if kind == "palette-list" and t >= last_key]
        if not lists:
            return None
        app.xdo("key", "Escape")
        searched = [t for kind, t, n in events if kind == "palette-search" and n == len(word)]
        begun = (searched[-1] - last_key) / 1000 if searched else float("nan")
        return (lists[-1][0] - last_key) / 1000, lists[-1][1], len(lists), begun, len(
            [1 for kind, t, n in events if kind == "palette-search"])
    finally:
        app.stop()


def main():
    p = argparse.ArgumentParser()
    p.add_argument("build")
    p.add_argument("store", nargs="?")
    p.add_argument("--empty", action="store_true")
    p.add_argument("--word", default="zephyr")
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--delay", type=int, default=120)
    p.add_argument("--settle", type=float, default=4.0)
    p.add_argument("--display", default=":%d" % (90 + os.getpid() % 9))
    a = p.parse_args()
    if not a.empty and not a.store:
        p.error("a store or --empty")
    with display(a.display) as d, home_with(None if a.empty else a.store, "tavrin-palette-") as home:
        settle(a.build, home, d, a.empty)
        got = []
        for r in range(a.runs):
            res = one_run(a.build, home, d, a.word, a.delay, a.settle, a.empty)
            print("run %d: %s" % (r + 1, "no answer" if res is None else
                                  "last key to last list change %.0f ms, %d rows, %d rebuilds after the key; "
                                  "its search began %.0f ms after the key, %d searches in all" % res))
            sys.stdout.flush()
            if res:
                got.append(res[0])
        if got:
            print("median %.0f ms (min %.0f, max %.0f, %d runs)" % (statistics.median(got), min(got), max(got), len(got)))


if __name__ == "__main__":
    main()
