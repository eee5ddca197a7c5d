// The yardstick of the benchmarks: a minimal MCP server built with the same
// SDK, stateless Streamable HTTP with JSON replies on 127.0.0.1, answering
// ping, a create_task tool that stores nothing, and a bulk_set_color, a
// get_board, a get_task_streak and a search_everything that answer fixed
// texts. Given a file of tool definitions it lists those
// instead, and answers get_settings with a fixed text too. Prints its url on
// the first line of stdout and serves until killed.
//
//   node minimal_server.mjs [tools.json]
import { readFileSync } from "node:fs";
import { createServer } from "node:http";
import { Server } from "@modelcontextprotocol/sdk/server/index.js";
import { StreamableHTTPServerTransport } from "@modelcontextprotocol/sdk/server/streamableHttp.js";
import { CallToolRequestSchema, ListToolsRequestSchema } from "@modelcontextprotocol/sdk/types.js";

const builtIn = [
  {
    name: "create_task",
    description: "Add a task.",
    inputSchema: {
      type: "object",
      properties: { title: { type: "string" }, start: { type: "string" } },
      required: ["title"],
    },
  },
  {
    name: "bulk_set_color",
    description: "Give several tasks the same colour.",
    inputSchema: {
      type: "object",
      properties: { ids: { type: "array", items: { type: "string" } }, color: { type: "integer" } },
      required: ["ids", "color"],
    },
  },
  {
    name: "get_board",
    description: "Read a board.",
    inputSchema: { type: "object", properties: { id: { type: "string" } } },
  },
  {
    name: "search_everything",
    description: "Search across everything written down.",
    inputSchema: { type: "object", properties: { query: { type: "string" } }, required: ["query"] },
  },
  {
    name: "get_task_streak",
    description: "Current streak for a repeating task.",
    inputSchema: { type: "object", properties: { id: { type: "string" } }, required: ["id"] },
  },
];

const tools = process.argv[2] ? JSON.parse(readFileSync(process.argv[2], "utf8")) : builtIn;
const settingsText =
  "Notifications: on.\nClear attachments: never.\nRetention: keep everything.\nStreak grace: off.\n" +
  "Pomodoro: off.\nAmbient sound: none at volume 0.5.\nSecond clock offset: not set.";
const boardText = ["Board for the moodboard:"]
  .concat(Array.from({ length: 100 }, (_, i) => `  [card-${i}] note \u2014 card ${i} at (${40 + i * 28}, 40)`))
  .join("\n");

const searchText = Array.from(
  { length: 40 },
  (_, i) => `Task: Budget review ${i} \u2014 Draft the budget and review the plan with the team  [task-${i}]`,
).join("\n");

let made = 0;

function mcpServer() {
  const server = new Server({ name: "minimal", version: "1.0.0" }, { capabilities: { tools: {} } });
  server.setRequestHandler(ListToolsRequestSchema, async () => ({ tools }));
  server.setRequestHandler(CallToolRequestSchema, async (request) => {
    if (request.params.name === "get_settings")
      return { content: [{ type: "text", text: settingsText }], isError: false };
    if (request.params.name === "get_board") return { content: [{ type: "text", text: boardText }], isError: false };
    if (request.params.name === "bulk_set_color")
      return { content: [{ type: "text", text: "Recoloured 20 tasks." }], isError: false };
    if (request.params.name === "search_everything")
      return { content: [{ type: "text", text: searchText }], isError: false };
    if (request.params.name === "get_task_streak")
      return { content: [{ type: "text", text: '"Daily": 0 days streak.' }], isError: false };
    const { title, start } = request.params.arguments ?? {};
    made += 1;
    return { content: [{ type: "text", text: `Created: ${title} at ${start} [${made}]` }], isError: false };
  });
  return server;
}

const http = createServer(async (req, res) => {
  // Stateless: a fresh server and transport per request, as the SDK intends.
  const server = mcpServer();
  const transport = new StreamableHTTPServerTransport({ sessionIdGenerator: undefined, enableJsonResponse: true });
  res.on("close", () => {
    transport.close();
    server.close();
  });
  try {
    await server.connect(transport);
    await transport.handleRequest(req, res);
  } catch (error) {
    if (!res.headersSent) {
      res.writeHead(500, { "Content-Type": "application/json" });
      res.end(JSON.stringify({ error: String(error) }));
    }
  }
});

http.listen(0, "127.0.0.1", () => {
  console.log(`http://127.0.0.1:${http.address().port}/mcp`);
});
