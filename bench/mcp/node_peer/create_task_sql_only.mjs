// The peer's create_task without its server: the same statements and
// transaction as create_task_peer.mjs, run back to back over a copy of a
// settled store. What one call of the peer costs in SQLite alone, so the
// share of a round trip that is left for HTTP, JSON-RPC and hand-offs shows.
//
// Usage: node create_task_sql_only.mjs STORE [COUNT] [ROUNDS]
import crypto from "node:crypto";
import Database from "better-sqlite3";

const [store, countArg, roundsArg] = process.argv.slice(2);
if (!store) {
  console.error("usage: node create_task_sql_only.mjs STORE [COUNT] [ROUNDS]");
  process.exit(2);
}
const count = Number(countArg ?? 5000);
const rounds = Number(roundsArg ?? 3);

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
});

// Hours far past the bench's own, so no two creates meet.
let hour = 5_000_000;
for (let r = 0; r < rounds; ++r) {
  const t0 = process.hrtime.bigint();
  for (let i = 0; i < count; ++i, ++hour) {
    const s = 1893456000 + hour * 3600;
    create("sql " + i, s, s + 3600);
  }
  const us = Number(process.hrtime.bigint() - t0) / 1000 / count;
  console.log(`round ${r + 1}: ${us.toFixed(1)} us a create (${Math.round(1e6 / us)} a second)`);
}
db.close();
