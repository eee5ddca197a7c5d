// Load for the benchmarks: <clients> SDK clients over Streamable HTTP, each
// making <calls> calls one after another, all clients at once. Connecting is
// not timed. Prints {"calls", "seconds", "perSecond"} on stdout.
//
//   node load_client.mjs <url> <token or -> <ping|tools_list|get_settings|create_task|bulk_set_color|get_board|get_task_streak|search_everything|every_tool> <clients> <calls> [first hour] [ids]
//
// Task i of a run starts i hours after the first hour (counted from
// 2030-01-01T00:00Z), so that no two tasks of a run, or of runs given
// different first hours, overlap. bulk_set_color recolours the ids given as
// one comma-separated argument, each call with the next colour;
// get_task_streak reads the streak of the first id; search_everything looks
// for the ids joined by spaces. every_tool runs for <calls> seconds instead:
// each client walks the whole tool list from its own place, giving every
// required argument a value of its type (the ids for ids, times for times);
// refusals are answers, only a protocol or transport failure fails the run
// (after it, with the times of every call per tool and the errors printed).
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";

const [url, token, kind, clientsText, callsText] = process.argv.slice(2);
const clients = Number(clientsText ?? 1);
const calls = Number(callsText ?? 100);
const firstHour = Number(process.argv[7] ?? 0);
const ids = (process.argv[8] ?? "").split(",").filter((id) => id.length > 0);

async function connect() {
  const headers = token && token !== "-" ? { Authorization: `Bearer ${token}` } : {};
  const transport = new StreamableHTTPClientTransport(new URL(url), { requestInit: { headers } });
  const client = new Client({ name: "tavrin-load", version: "1.0.0" });
  await client.connect(transport);
  return client;
}

let soakCalls = 0;
let soakErrors = 0;
const soakFirstErrors = [];
const soakTimes = {}; // tool name: the milliseconds of each call

function argumentsFor(tool, index, i) {
  const args = {};
  const props = tool.inputSchema?.properties ?? {};
  // Tools that destroy get ids nothing has, so the store stays as it is.
  const destroys = tool.annotations?.destructiveHint === true;
  for (const key of tool.inputSchema?.required ?? []) {
    const type = props[key]?.type;
    const lower = key.toLowerCase();
    if (type === "string" && lower.endsWith("id"))
      args[key] = destroys ? "soak-nothing" : ids[(index + i) % Math.max(ids.length, 1)] ?? "x";
    else if (type === "string" && /start|end|date|time|day|at$/.test(lower))
      args[key] = new Date(Date.UTC(2031, 0, 1) + ((index * 7919 + i) % 50_000) * 3_600_000).toISOString();
    else if (type === "string") args[key] = `soak ${index}-${i}`;
    else if (type === "integer" || type === "number") args[key] = 1;
    else if (type === "boolean") args[key] = false;
    else if (type === "array") args[key] = props[key]?.items?.type === "string" && lower.includes("id") ? ids.slice(0, 2) : [];
    else args[key] = {};
  }
  return args;
}

async function soak(client, index) {
  const { tools } = await client.listTools();
  const until = Date.now() + calls * 1000;
  for (let i = 0; Date.now() < until; ++i) {
    const tool = tools[(index * 9 + i) % tools.length];
    const begun = process.hrtime.bigint();
    try {
      await client.callTool({ name: tool.name, arguments: argumentsFor(tool, index, i) });
    } catch (error) {
      // A refused argument is an answer; any other failure is counted.
      if (error?.code !== -32602) {
        ++soakErrors;
        if (soakFirstErrors.length < 5) soakFirstErrors.push(`${tool.name}: ${error?.message ?? error}`);
      }
    }
    (soakTimes[tool.name] ??= []).push(Number(process.hrtime.bigint() - begun) / 1e6);
    ++soakCalls;
  }
}

async function drive(client, index) {
  if (kind === "every_tool") return soak(client, index);
  for (let i = 0; i < calls; ++i) {
    if (kind === "ping") {
      await client.ping();
    } else if (kind === "tools_list") {
      const listed = await client.listTools();
      if (listed.tools.length === 0) throw new Error("no tools listed");
    } else if (kind === "get_settings") {
      const result = await client.callTool({ name: "get_settings", arguments: {} });
      if (result.isError) throw new Error(result.content?.[0]?.text ?? "tool error");
    } else if (kind === "get_board") {
      const result = await client.callTool({ name: "get_board", arguments: {} });
      if (result.isError) throw new Error(result.content?.[0]?.text ?? "tool error");
    } else if (kind === "get_task_streak") {
      const result = await client.callTool({ name: "get_task_streak", arguments: { id: ids[0] } });
      if (result.isError) throw new Error(result.content?.[0]?.text ?? "tool error");
    } else if (kind === "search_everything") {
      const result = await client.callTool({ name: "search_everything", arguments: { query: ids.join(" ") } });
      if (result.isError) throw new Error(result.content?.[0]?.text ?? "tool error");
    } else if (kind === "bulk_set_color") {
      const color = 0xff000000 + ((index * calls + i) % 0x1000000);
      const result = await client.callTool({ name: "bulk_set_color", arguments: { ids, color } });
      if (result.isError) throw new Error(result.content?.[0]?.text ?? "tool error");
    } else {
      const start = new Date(Date.UTC(2030, 0, 1, 0, 0, 0) + (firstHour + index * calls + i) * 3_600_000);
      const result = await client.callTool({
        name: "create_task",
        arguments: { title: `Load ${index}-${i}`, start: start.toISOString() },
      });
      if (result.isError) throw new Error(result.content?.[0]?.text ?? "tool error");
    }
  }
}

try {
  const all = await Promise.all(Array.from({ length: clients }, connect));
  const begun = process.hrtime.bigint();
  await Promise.all(all.map((c, i) => drive(c, i)));
  const seconds = Number(process.hrtime.bigint() - begun) / 1e9;
  await Promise.all(all.map((c) => c.close()));
  const total = kind === "every_tool" ? soakCalls : clients * calls;
  const out = { calls: total, seconds, perSecond: total / seconds };
  if (kind === "every_tool") Object.assign(out, { errors: soakErrors, firstErrors: soakFirstErrors, times: soakTimes });
  console.log(JSON.stringify(out));
  if (soakErrors > 0) {
    console.error(`load failed: ${soakErrors} errors, first: ${soakFirstErrors.join("; ")}`);
    process.exit(1);
  }
} catch (error) {
  console.error(`load failed: ${error?.stack ?? error}`);
  process.exit(1);
}
