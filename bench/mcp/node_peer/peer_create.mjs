// The peer's write of create_task, shared by its server and its SQL-only
// loop: finds a lane free for the hour and writes the row the app writes,
// in one transaction, tuned as the app's writer is (WAL, synchronous NORMAL).
import crypto from "node:crypto";
import Database from "better-sqlite3";

export function openCreate(store) {
  const db = new Database(store);
  db.pragma("journal_mode = WAL");
  db.pragma("synchronous = NORMAL");
  db.pragma("cache_size = -16384");

  const lanes = db.prepare("SELECT DISTINCT track_id AS t FROM task_blocks WHERE deleted = 0 AND unscheduled = 0").all().map((r) => r.t);
  if (lanes.length === 0) lanes.push("default");
  const busy = db.prepare(
    "SELECT DISTINCT track_id AS t FROM task_blocks WHERE deleted = 0 AND unscheduled = 0 AND start < ? AND start > ? - 7200 AND \"end\" > ?");
  const insert = db.prepare(
    `INSERT INTO task_blocks (id, title, color_value, start, "end", original_planned_seconds, root_task_id,
       history_json, created_at, updated_at, track_id)
     VALUES (@id, @title, @color, @start, @end, @planned, @id, @history, @now, @now, @lane)`);
  const create = db.transaction((title, start, end) => {
    const taken = new Set(busy.all(end, start, start).map((r) => r.t));
    const lane = lanes.find((l) => !taken.has(l)) ?? lanes[0];
    const now = Math.floor(Date.now() / 1000);
    const id = crypto.randomUUID();
    insert.run({
      id, title, color: 4291973374, start, end, planned: end - start, now, lane,
      history: JSON.stringify([{ timestamp: new Date(now * 1000).toISOString(), type: "created", detail: "Created" }]),
    });
    return { id, lane };
  });
  return { db, create };
}
