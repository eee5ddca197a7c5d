#!/usr/bin/env python3
"""What a commit of one row costs a trigram full-text index of 30,000 rows,
by SQLite's own merging and by a few pages merged in each commit.

Builds a table and an external-content FTS5 index over it in one
transaction, then commits 3,000 rows one at a time and gives the CPU time of
each commit (the committing thread's, so a loaded machine's waits do not
count): p50, p99, p99.9, max, and the commits over 3 ms.

Usage: full_text_merging.py FILE [--automerge N] [--crisismerge N] [--merge PAGES]
  --automerge N  the index's automerge setting (SQLite's default 4; 0: off)
  --crisismerge N  segments a level holds before a commit merges it whole (16)
  --merge PAGES  an explicit merge of that many pages in every commit
"""

import argparse
import os
import random
import sqlite3
import time

WORDS = ["review", "budget", "meeting", "design", "call", "plan", "write", "report", "gym", "lunch", "email", "sprint"]


def main():
    p = argparse.ArgumentParser()
    p.add_argument("file")
    p.add_argument("--automerge", type=int, default=None)
    p.add_argument("--crisismerge", type=int, default=None)
    p.add_argument("--merge", type=int, default=0)
    a = p.parse_args()
    if os.path.exists(a.file):
        raise SystemExit("the file exists already")
    db = sqlite3.connect(a.file, isolation_level=None)
    db.execute("PRAGMA journal_mode = WAL")
    db.execute("PRAGMA synchronous = NORMAL")
    db.execute("PRAGMA wal_autocheckpoint = 0")  # the log's copies are not what is measured
    db.execute("CREATE TABLE t (id INTEGER PRIMARY KEY, title TEXT, description TEXT)")
    db.execute("CREATE VIRTUAL TABLE f USING fts5(title, description, content='t', tokenize='trigram')")
    rnd = random.Random(42)
    db.execute("BEGIN")
    for i in range(30000):
        db.execute("INSERT INTO t VALUES (?, ?, ?)", (i + 1, " ".join(rnd.choice(WORDS) for _ in range(3)) + " %d" % i,
                                                    " ".join(rnd.choice(WORDS) for _ in range(20))))
    db.execute("INSERT INTO f(rowid, title, description) SELECT id, title, description FROM t")
    db.execute("COMMIT")
    if a.automerge is not None:
        db.execute("INSERT INTO f(f, rank) VALUES ('automerge', ?)", (a.automerge,))
    if a.crisismerge is not None:
        db.execute("INSERT INTO f(f, rank) VALUES ('crisismerge', ?)", (a.crisismerge,))
    times = []
    for k in range(3000):
        start = time.thread_time()
        db.execute("BEGIN IMMEDIATE")
        db.execute("INSERT INTO t VALUES (?, ?, '')", (30001 + k, "wrk %d" % k))
        db.execute("INSERT INTO f(rowid, title, description) VALUES (?, ?, '')", (30001 + k, "wrk %d" % k))
        if a.merge:
            db.execute("INSERT INTO f(f, rank) VALUES ('merge', ?)", (a.merge,))
        db.execute("COMMIT")
        times.append((time.thread_time() - start) * 1000)
    s = sorted(times)
    print("automerge %s, merge %d: p50 %.3f ms, p99 %.2f ms, p99.9 %.2f ms, max %.1f ms; %d commits over 3 ms" %
          ("default" if a.automerge is None else a.automerge, a.merge, s[len(s) // 2], s[int(0.99 * len(s))],
           s[int(0.999 * len(s))], s[-1], sum(t > 3 for t in times)))


if __name__ == "__main__":
    main()
