// The peer's create_task without its server: the same statements and
// transaction as create_task_peer.mjs, run back to back over a copy of a
// settled store. What one call of the peer costs in SQLite alone, so the
// share of a round trip that is left for HTTP, JSON-RPC and hand-offs shows.
//
// Usage: node create_task_sql_only.mjs STORE [COUNT] [ROUNDS]
import { openCreate } from "./peer_create.mjs";

const [store, countArg, roundsArg] = process.argv.slice(2);
if (!store) {
  console.error("usage: node create_task_sql_only.mjs STORE [COUNT] [ROUNDS]");
  process.exit(2);
}
const count = Number(countArg ?? 5000);
const rounds = Number(roundsArg ?? 3);

const { db, create } = openCreate(store);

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
