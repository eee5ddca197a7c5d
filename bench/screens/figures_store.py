#!/usr/bin/env python3
"""The store the dashboard's, the graph's and the recap's figures are measured on.

Starts from bench_timeline_input_store's (N tasks in 20 lanes over five years,
made first when the file does not exist) and adds what years of use leave
besides: notes written into a quarter of the tasks, 3,000 links between those
notes (in the descriptions and in the page blocks' texts), worked time on
14,000 finished tasks, three daily habits kept over the last 818 days, and the
settings row of 818 days opened. The same seed gives the same store.

Usage: figures_store.py BUILD_DIR OUT.sqlite [N]
"""

import datetime
import json
import os
import random
import sqlite3
import subprocess
import sys

LINKS = 3000
WORKED = 14000
OPEN_DAYS = 818
HABITS = ["Stretch", "Read 20 pages", "Water the plants"]
WORDS = ("write review plan call email draft budget report meeting team client design sketch refactor test "
         "garden groceries read book notes invoice travel hotel party gift clean kitchen bike bank weekly sync "
         "roadmap launch slides research paper chapter lecture study piano guitar yoga walk dog dinner recipe").split()


def iso(t):
    return t.strftime("%Y-%m-%dT%H:%M:%S.000")


def sentence(r, n):
    return " ".join(r.choice(WORDS) for _ in range(n)).capitalize()


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    build, out = sys.argv[1], sys.argv[2]
    n = int(sys.argv[3]) if len(sys.argv) > 3 else 100000
    if os.path.exists(out):
        print("the file exists already")
        return 2
    subprocess.run([os.path.join(build, "bin", "bench_timeline_input_store"), out, str(n)], check=True)
    r = random.Random(135)
    db = sqlite3.connect(out)
    now = datetime.datetime.now()
    rows = db.execute("SELECT rowid, id, title, start, \"end\", state, page_blocks_json FROM task_blocks "
                      "WHERE deleted = 0 ORDER BY rowid").fetchall()

    # Notes: a quarter of the tasks, some text in the description and a
    # paragraph in the page.
    noted = [row for k, row in enumerate(rows) if k % 4 == 1]
    notes = {}
    for row in noted:
        notes[row[1]] = sentence(r, 8 + r.randrange(20))
    # Links between notes: half in the description, half in a page text block.
    linked_in_page = {}
    for k in range(LINKS):
        src, dst = r.sample(noted, 2)
        token = " @[%s](%s)" % (dst[2], dst[1])
        if k % 2 == 0:
            notes[src[1]] += token
        else:
            linked_in_page.setdefault(src[1], []).append(token)
    by_id = {row[1]: row for row in rows}
    for task_id, text in notes.items():
        row = by_id[task_id]
        page = json.loads(row[6]) if row[6] else []
        extra = linked_in_page.get(task_id)
        if extra:
            page.append({"id": "n%d" % row[0], "k": "text", "b": sentence(r, 6) + "".join(extra)})
        db.execute("UPDATE task_blocks SET description = ?, page_blocks_json = ? WHERE rowid = ?",
                   (text, json.dumps(page, ensure_ascii=False, separators=(",", ":")), row[0]))

    # Worked time: 14,000 finished tasks, one or two segments within the block.
    done = [row for row in rows if row[5] == "completed"]
    for row in r.sample(done, min(WORKED, len(done))):
        start, end = row[3], row[4]
        segs = []
        half = start + (end - start) // 2
        for a, b in ([(start, half), (half, end)] if r.randrange(3) == 0 else [(start, end)]):
            segs.append({"start": iso(datetime.datetime.fromtimestamp(a)),
                         "end": iso(datetime.datetime.fromtimestamp(b))})
        db.execute("UPDATE task_blocks SET completed_segments_json = ? WHERE rowid = ?",
                   (json.dumps(segs, separators=(",", ":")), row[0]))

    # Three daily habits over the days opened, each day a task of its series.
    today = now.replace(hour=0, minute=0, second=0, microsecond=0)
    for h, title in enumerate(HABITS):
        family = "habit-%d" % h
        for d in range(OPEN_DAYS):
            day = today - datetime.timedelta(days=OPEN_DAYS - 1 - d)
            start = int((day + datetime.timedelta(hours=6 + h)).timestamp())
            end = start + 900
            past = end < now.timestamp()
            state = ("completed" if r.randrange(10) < 8 else "missed") if past else "upcoming"
            task_id = "%s-%d" % (family, d)
            created = start - 86400
            db.execute("INSERT INTO task_blocks (id, title, color_value, start, \"end\", original_planned_seconds, "
                       "state, root_task_id, recurrence_id, recurrence_interval_days, recurrence_rule, history_json, "
                       "created_at, updated_at, track_id, tags_json) VALUES (?, ?, ?, ?, ?, 900, ?, ?, ?, 1, 'daily', "
                       "?, ?, ?, 'default', '[\"habit\"]')",
                       (task_id, title, 0xFF22AA66, start, end, state, task_id, family,
                        json.dumps([{"timestamp": iso(datetime.datetime.fromtimestamp(created)), "type": "created",
                                     "detail": "Created"}]), created, created))

    days = [(today - datetime.timedelta(days=OPEN_DAYS - 1 - d)).strftime("%Y-%m-%d") for d in range(OPEN_DAYS)]
    db.execute("INSERT OR REPLACE INTO app_stats (id, last_opened_day, open_streak, best_open_streak, total_open_days, "
               "show_up_days_json) VALUES ('singleton', ?, ?, ?, ?, ?)",
               (int(today.timestamp()), OPEN_DAYS, OPEN_DAYS, OPEN_DAYS, json.dumps(days, separators=(",", ":"))))
    db.commit()
    db.execute("VACUUM")
    db.close()
    print("%d tasks, %d notes, %d links, %d with worked time, %d habit days in %s" %
          (n, len(notes), LINKS, min(WORKED, len(done)), OPEN_DAYS * len(HABITS), out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
