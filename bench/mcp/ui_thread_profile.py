#!/usr/bin/env python3
"""Where the running app's UI thread spends its time under the soak.

Prepares and starts tavrix as running_app_load.py does (its own Xvfb, a
settled copy of the store, MCP switched on), runs the 20 SDK clients
walking every tool for SECONDS, and meanwhile:

  - counts the UI (main) thread's CPU time over the run from
    /proc/PID/task/PID/stat, and gives it per call;
  - AT seconds in, records the UI thread with perf for RECORD seconds
    (call graphs through DWARF: use a build with debug information and
    frame pointers) and folds the samples by the outermost tavrin:: frame
    called from Qt or the event loop, then by the innermost tavrin:: frame.

Usage: ui_thread_profile.py BUILD_DIR STORE [--seconds 60] [--at 40] [--record 12] [--no-perf] [--idle] [--keep FILE]
       ui_thread_profile.py --fold PERF_SCRIPT_TEXT
"""

import argparse
import collections
import os
import re
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import running_app_load as load  # noqa: E402


def thread_cpu_s(pid, tid):
    with open("/proc/%d/task/%d/stat" % (pid, tid)) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def threads_cpu_s(pid):
    """Each live thread's CPU seconds, by tid: (name, seconds)."""
    out = {}
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/comm" % (pid, tid)) as f:
                name = f.read().strip()
            out[int(tid)] = (name, thread_cpu_s(pid, int(tid)))
        except OSError:
            pass
    return out


def busiest_threads(before, after, seconds, rows=8):
    by_name = collections.Counter()
    for tid, (name, s) in after.items():
        by_name[name] += s - before.get(tid, (name, 0.0))[1]
    return ", ".join("%s %.0f %%" % (n, 100 * s / seconds) for n, s in by_name.most_common(rows))


def process_cpu_s(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


FRAME = re.compile(r"^\s+[0-9a-f]+\s+(.*?)(?:\s+\((.*)\))?\s*$")


def symbol(raw):
    # "tavrin::widgets::ToolbarRow::paintEvent(QPaintEvent*)+0x12" -> name without arguments
    name = re.sub(r"\+0x[0-9a-f]+$", "", raw)
    depth, out = 0, []
    for ch in name:
        if ch in "(<":
            depth += 1
        elif ch in ")>":
            depth -= 1
        elif depth == 0:
            out.append(ch)
    return "".join(out).strip() or name


def fold(script_text):
    """Samples of `perf script`, each a list of frames, innermost first."""
    samples, frames = [], []
    for line in script_text.splitlines():
        if not line.strip():
            if frames:
                samples.append(frames)
            frames = []
            continue
        m = FRAME.match(line)
        if m:
            frames.append(symbol(m.group(1)))
    if frames:
        samples.append(frames)
    return samples


def outermost_app_frame(frames):
    # From the outside in: past main and the app's own start-up frames to a
    # frame of Qt (the event loop), then the first tavrin:: frame after it.
    seen_outside, first = False, None
    for name in reversed(frames):
        if name.startswith("tavrin::"):
            if seen_outside:
                return name
            first = first or name
        elif name.startswith("Q") or "qt" in name.lower():
            seen_outside = True
    # A stack cut short by the recorded bytes has no event loop under it.
    if first and not seen_outside:
        return first
    return "(no tavrin:: frame: Qt, the kernel, the event loop)"


def innermost_app_frame(frames):
    for name in frames:
        if name.startswith("tavrin::"):
            return name
    return "(no tavrin:: frame)"


def table(title, counts, total, rows=30):
    print(title)
    for name, n in counts.most_common(rows):
        print("  %5.1f %%  %s" % (100.0 * n / total, name))


def report(script_text):
    samples = fold(script_text)
    if samples:
        total = len(samples)
        print("%d samples of the UI thread" % total)
        table("by the outermost tavrin:: frame:", collections.Counter(map(outermost_app_frame, samples)), total)
        table("by the innermost tavrin:: frame:", collections.Counter(map(innermost_app_frame, samples)), total)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--fold":
        # the text of `perf script --no-inline -F comm,tid,time,ip,sym` of a recording made before
        with open(sys.argv[2]) as f:
            report(f.read())
        return
    p = argparse.ArgumentParser()
    p.add_argument("build")
    p.add_argument("store")
    p.add_argument("--seconds", type=int, default=60)
    p.add_argument("--at", type=float, default=40)
    p.add_argument("--record", type=float, default=12)
    p.add_argument("--no-perf", action="store_true")
    p.add_argument("--idle", action="store_true")
    # keeps the text of `perf script` there, for --fold or a closer look
    p.add_argument("--keep", default=None)
    p.add_argument("--display", default=None)
    a = p.parse_args()
    display = a.display or ":%d" % (80 + os.getpid() % 9)
    xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    out_dir = tempfile.mkdtemp(prefix="tavrin-ui-profile-")
    try:
        time.sleep(1.0)
        home, data, ids = load.prepare(a.build, a.store, display)
        since = time.time() - 1
        proc = load.start(a.build, home, display)
        ep = load.endpoint(data, since)
        print("load %s" % open("/proc/loadavg").read().split()[0])
        result = {}
        ui0, all0 = thread_cpu_s(proc.pid, proc.pid), process_cpu_s(proc.pid)
        threads0 = threads_cpu_s(proc.pid)
        if a.idle:
            # no clients: what the UI thread spends with nothing asked of it
            runner = threading.Thread(target=lambda: time.sleep(a.seconds))
            result["got"] = {"calls": 0}
        else:
            runner = threading.Thread(
                target=lambda: result.update(got=load.soak_run(ep["url"], ep["token"], a.seconds, ids, 0)))
        runner.start()
        perf_data = os.path.join(out_dir, "ui.data")
        if not a.no_perf:
            time.sleep(a.at)
            subprocess.run(["perf", "record", "-q", "-F", "499", "--call-graph", "dwarf,16384", "-t", str(proc.pid),
                            "-o", perf_data, "--", "sleep", str(a.record)],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        runner.join()
        ui1, all1 = thread_cpu_s(proc.pid, proc.pid), process_cpu_s(proc.pid)
        threads1 = threads_cpu_s(proc.pid)
        got = result.get("got")
        load.stop(proc)
        if a.idle:
            print("  idle: UI thread %.1f s CPU over %d s (%.0f %% of a core)" % (ui1 - ui0, a.seconds, 100 * (ui1 - ui0) / a.seconds))
            print("  threads by name, share of a core: " + busiest_threads(threads0, threads1, a.seconds))
        elif got:
            calls = got["calls"]
            print("  UI thread: %.1f s CPU over the run, %.2f ms per call (%.0f %% of a core); "
                  "the whole process %.2f ms per call" %
                  (ui1 - ui0, 1000 * (ui1 - ui0) / calls, 100 * (ui1 - ui0) / a.seconds, 1000 * (all1 - all0) / calls))
        print("load %s" % open("/proc/loadavg").read().split()[0])
        if not a.no_perf and os.path.exists(perf_data):
            text = subprocess.run(["perf", "script", "-i", perf_data, "--no-inline", "-F", "comm,tid,time,ip,sym"],
                                  capture_output=True, text=True).stdout
            if a.keep:
                with open(a.keep, "w") as f:
                    f.write(text)
            report(text)
        load.shutil.rmtree(home, ignore_errors=True)
    finally:
        xvfb.terminate()
        xvfb.wait()
        load.shutil.rmtree(out_dir, ignore_errors=True)


if __name__ == "__main__":
    main()
