#!/usr/bin/env python3
"""Long pipelined streams of pings against the running app.

Starts tavrix on Xvfb in a fresh home, switches its MCP server on through the
stored switch of the settings row, reads the address and the token from
mcp_endpoint.json, and drives N streams in a row: each one keep-alive
connection on which M authenticated pings (with the headers an HTTP client
library adds) are written back to back by one thread while another reads the
replies as they come. A stream is whole when every reply came, byte for byte
and in order; it has stalled when no byte came for --stall seconds before the
end. A stalled stream tells how many whole requests its writer had sent, so
that a server holding requests apart from a client that stopped sending.

Then the back-pressure: a client that writes a stream and never reads (how
much it could send before the server stopped reading it, and the server's
memory meanwhile), and a client that reads part of its replies and leaves,
after which a fresh connection must be answered.

Prints each stream's time, replies per second and the server's resident
memory, the memory before the first stream and after the last, and exits
non-zero when a stream was not whole, the memory grew by more than
--rss-slack MB, or the back-pressure did not hold.

Usage: pipelined_pings_app.py BUILD_DIR [--streams 20] [--pings 200000]
       [--display :N] [--stall 10] [--read-chunk BYTES] [--read-pause S]
       [--writer-gives-up S]
"""

import argparse
import bisect
import glob
import json
import os
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
from urllib.parse import urlparse


def rss_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


class Pings:
    """A stream's request bytes, the reply bytes expected, and where each ends."""

    def __init__(self, count, token):
        head = (f"Host: 127.0.0.1\r\nAuthorization: Bearer {token}\r\nContent-Type: application/json\r\n"
                f"Accept: application/json, text/event-stream\r\n").encode()
        requests, replies = [], []
        self.request_ends, self.reply_ends = [], []
        sent = got = 0
        for i in range(1, count + 1):
            body = b'{"jsonrpc":"2.0","id":%d,"method":"ping"}' % i
            request = b"POST /mcp HTTP/1.1\r\n" + head + b"Content-Length: %d\r\n\r\n" % len(body) + body
            answer = b'{"jsonrpc":"2.0","id":%d,"result":{}}' % i
            reply = (b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: %d\r\n"
                     b"Connection: keep-alive\r\n\r\n" % len(answer)) + answer
            requests.append(request)
            replies.append(reply)
            sent += len(request)
            got += len(reply)
            self.request_ends.append(sent)
            self.reply_ends.append(got)
        self.count = count
        self.requests = b"".join(requests)
        self.replies = b"".join(replies)


class Stream:
    """One connection: a writer thread sends every request, this thread reads.

    The socket has no timeout: Python's sendall counts the whole send against
    it, and a writer that gives up halfway looks like a server that stopped
    answering. The reader waits with select instead."""

    def __init__(self, port, pings, stall_s, chunk=1 << 20, pause_s=0.0, give_up_s=None):
        self.port, self.pings, self.stall_s, self.chunk, self.pause_s = port, pings, stall_s, chunk, pause_s
        self.give_up_s = give_up_s
        self.answered = 0
        self.sent = 0
        self.failure = None
        self.seconds = 0.0

    def run(self, read_until=None):
        """Reads every reply, or only the first read_until of them."""
        sock = socket.create_connection(("127.0.0.1", self.port))
        start = time.monotonic()
        writer = threading.Thread(target=self._write, args=(sock,), daemon=True)
        writer.start()
        replies = self.pings.replies
        total = len(replies) if read_until is None else self.pings.reply_ends[read_until - 1]
        pos = 0
        try:
            while pos < total:
                if not select.select([sock], [], [], self.stall_s)[0]:
                    self.failure = f"stalled: no byte for {self.stall_s:g} s"
                    break
                chunk = sock.recv(min(self.chunk, total - pos))
                if not chunk:
                    self.failure = "the server closed the connection"
                    break
                if replies[pos:pos + len(chunk)] != chunk:
                    self.failure = "a reply out of order or wrong: " + repr(chunk[:120])
                    break
                pos += len(chunk)
                if self.pause_s:
                    time.sleep(self.pause_s)
        finally:
            self.seconds = time.monotonic() - start
            self.answered = bisect.bisect_right(self.pings.reply_ends, pos)
            if self.failure and self.failure.startswith("stalled"):
                whole = bisect.bisect_right(self.pings.request_ends, self.sent)
                self.failure += f"; {whole:,} whole requests sent; queues {socket_queues(self.port)}"
            close(sock)
            writer.join(10)

    def _write(self, sock):
        view = memoryview(self.pings.requests)
        start = time.monotonic()
        try:
            while self.sent < len(view):
                if self.give_up_s is not None and time.monotonic() - start > self.give_up_s:
                    return
                self.sent += sock.send(view[self.sent:self.sent + (1 << 20)])
        except OSError:
            pass


def never_reads(port, pings, pid, quiet_s=3.0):
    """A client that writes a stream and never reads: bytes it could send, and the server's memory growth."""
    before = rss_kb(pid)
    sock = socket.create_connection(("127.0.0.1", port))
    sent = [0]

    def write():
        view = memoryview(pings.requests)
        try:
            while sent[0] < len(view):
                sent[0] += sock.send(view[sent[0]:sent[0] + (1 << 16)])
        except OSError:
            pass

    writer = threading.Thread(target=write, daemon=True)
    writer.start()
    last, still = -1, time.monotonic()
    while time.monotonic() - still < quiet_s and sent[0] < len(pings.requests):
        time.sleep(0.1)
        if sent[0] != last:
            last, still = sent[0], time.monotonic()
    grown = rss_kb(pid) - before
    close(sock)
    writer.join(10)
    return sent[0], grown


def close(sock):
    """Closes both ways, which also wakes a writer blocked in send."""
    try:
        sock.shutdown(socket.SHUT_RDWR)
    except OSError:
        pass
    sock.close()


def socket_queues(port):
    """Both ends' kernel queues (receive, send), as ss shows them."""
    try:
        out = subprocess.run(["ss", "-tn", f"( sport = :{port} or dport = :{port} )"], capture_output=True,
                             text=True, timeout=5).stdout
    except (OSError, subprocess.SubprocessError):
        return "unknown (no ss)"
    return " | ".join(" ".join(line.split()[1:5]) for line in out.splitlines()[1:])


class App:
    def __init__(self, build, display):
        self.build, self.display = build, display
        self.home = tempfile.mkdtemp(prefix="tavrin-pings-")
        run = os.path.join(self.home, "run")
        os.makedirs(run, mode=0o700)
        self.env = dict(os.environ, HOME=self.home, XDG_DATA_HOME=os.path.join(self.home, "data"),
                        XDG_CACHE_HOME=os.path.join(self.home, "cache"),
                        XDG_CONFIG_HOME=os.path.join(self.home, "config"), XDG_RUNTIME_DIR=run, DISPLAY=display,
                        QT_QPA_PLATFORM="xcb")
        self.proc = None

    def start(self):
        self.proc = subprocess.Popen([os.path.join(self.build, "bin", "tavrix")], env=self.env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^Tavrin$"],
                                env=self.env, capture_output=True, timeout=120)
        if window.returncode != 0:
            raise SystemExit("no window titled Tavrin appeared")

    def stop(self):
        if self.proc:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
            self.proc = None

    def switch_mcp_on(self):
        """Stores the switch on in the settings row; the next start restores the server."""
        stores = glob.glob(os.path.join(self.home, "data", "**", "tavrix.sqlite"), recursive=True)
        if not stores:
            raise SystemExit("the app made no store")
        out = subprocess.run(["sqlite3", "-batch", stores[0], "UPDATE app_stats SET mcp_enabled = 1; SELECT changes();"],
                             capture_output=True, text=True, check=True).stdout.strip()
        if out != "1":
            raise SystemExit("no settings row to switch the server on: " + out)

    def endpoint(self, wait_s=60):
        deadline = time.monotonic() + wait_s
        while time.monotonic() < deadline:
            found = glob.glob(os.path.join(self.home, "**", "mcp_endpoint.json"), recursive=True)
            if found:
                with open(found[0]) as f:
                    data = json.load(f)
                return urlparse(data["url"]).port, data["token"]
            time.sleep(0.1)
        raise SystemExit("the app wrote no mcp_endpoint.json")

    def close(self):
        self.stop()
        shutil.rmtree(self.home, ignore_errors=True)


def measure(app, a):
    app.start()
    time.sleep(1)
    app.stop()
    app.switch_mcp_on()
    app.start()
    port, token = app.endpoint()
    pid = app.proc.pid
    pings = Pings(a.pings, token)
    # A short stream first, so that "before" is a server that has answered.
    Stream(port, Pings(100, token), a.stall).run()
    time.sleep(2)
    before = rss_kb(pid)
    print(f"port {port}, {a.streams} streams of {a.pings:,} pings ({len(pings.requests) / 1e6:.1f} MB each, "
          f"replies {len(pings.replies) / 1e6:.1f} MB), rss before {before / 1024:.1f} MB", flush=True)
    results = []
    for n in range(1, a.streams + 1):
        s = Stream(port, pings, a.stall, a.read_chunk, a.read_pause, a.writer_gives_up)
        s.run()
        results.append(s)
        rate = s.answered / s.seconds if s.seconds else 0
        print(f"  stream {n:2d}: {s.answered:,} of {a.pings:,} in {s.seconds:.2f} s, {rate:,.0f} replies/s, "
              f"rss {rss_kb(pid) / 1024:.1f} MB" + (f"  FAIL {s.failure}" if s.failure else ""), flush=True)
    time.sleep(2)
    after = rss_kb(pid)
    whole = sum(1 for s in results if s.answered == a.pings and not s.failure)
    times = sorted(s.seconds for s in results)
    median = times[len(times) // 2]
    grew = (after - before) / 1024
    print(f"{whole} of {a.streams} streams answered whole and in order; per stream median {median:.2f} s "
          f"({times[0]:.2f}-{times[-1]:.2f}), {a.pings / median:,.0f} replies/s; rss before {before / 1024:.1f} MB, "
          f"after {after / 1024:.1f} MB ({grew:+.1f} MB)", flush=True)
    ok = whole == a.streams and grew <= a.rss_slack

    sent, grown = never_reads(port, pings, pid)
    held = sent < len(pings.requests)
    print(f"a client that never reads: stopped at {sent / 1e6:.1f} MB sent of {len(pings.requests) / 1e6:.1f} MB, "
          f"server rss {grown / 1024:+.1f} MB meanwhile" + ("" if held else "  FAIL: never stopped"), flush=True)
    part = Stream(port, pings, a.stall)
    part.run(read_until=10_000)
    fresh = Stream(port, Pings(100, token), a.stall)
    fresh.run()
    answered = fresh.answered == 100 and not fresh.failure
    print(f"a client that read {part.answered:,} replies and left; a fresh connection then: "
          + ("answered" if answered else f"FAIL {fresh.failure}"), flush=True)
    time.sleep(2)
    print(f"rss at the end {rss_kb(pid) / 1024:.1f} MB")
    return ok and held and answered


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build")
    parser.add_argument("--streams", type=int, default=20)
    parser.add_argument("--pings", type=int, default=200_000)
    parser.add_argument("--display", help="an X display to use; a fresh Xvfb when not given")
    parser.add_argument("--stall", type=float, default=10.0, help="seconds without a byte that count as a stall")
    parser.add_argument("--read-chunk", type=int, default=1 << 20, help="bytes the reader takes at a time")
    parser.add_argument("--read-pause", type=float, default=0.0, help="seconds the reader rests after each read")
    parser.add_argument("--writer-gives-up", type=float, metavar="S",
                        help="the writer stops S seconds after it began, as Python's sendall does on a socket with "
                             "a timeout: shows what such a client sees")
    parser.add_argument("--rss-slack", type=float, default=20.0, help="MB the resident memory may grow by")
    a = parser.parse_args()

    xvfb = None
    display = a.display
    if not display:
        r, w = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                                pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        display = ":" + os.read(r, 32).decode().strip()
        os.close(r)
    app = App(os.path.abspath(a.build), display)
    try:
        ok = measure(app, a)
    finally:
        app.close()
        if xvfb:
            xvfb.terminate()
            xvfb.wait()
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
