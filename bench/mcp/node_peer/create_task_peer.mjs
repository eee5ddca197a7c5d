// The peer the running app's create_task is measured beside: an MCP server
// built with the npm SDK, stateless Streamable HTTP with JSON replies on
// 127.0.0.1 (as tests/peers/node/minimal_server.mjs), whose create_task
// writes with better-sqlite3 over a copy of the app's store (its schema,
// indexes and text-index triggers), tuned as the app's writer is (WAL,
// synchronous NORMAL). Each call finds a lane free for the hour, writes the
// row the app writes, and answers with one line.
//
// Usage: node create_task_peer.mjs STORE PORT TOKEN   (prints "listening URL")
// Install once: cd bench/mcp/node_peer && npm install
import { createServer } from "node:http";
import { openCreate } from "./peer_create.mjs";
import { Server } from "@modelcontextprotocol/sdk/server/index.js";
import { StreamableHTTPServerTransport } from "@modelcontextprotocol/sdk/server/streamableHttp.js";
import { CallToolRequestSchema, ListToolsRequestSchema } from "@modelcontextprotocol/sdk/types.js";

const [store, port, token] = process.argv.slice(2);
if (!store || !port || !token) {
  console.error("usage: node create_task_peer.mjs STORE PORT TOKEN");
  process.exit(2);
}

const { create } = openCreate(store);

const tools = [
  {
    name: "create_task",
    description: "Add a task.",
    inputSchema: {
      type: "object",
      properties: { title: { type: "string" }, start: { type: "string" } },
      required: ["title"],
    },
  },
];

function mcpServer() {
  const server = new Server({ name: "create-task-peer", version: "1.0.0" }, { capabilities: { tools: {} } });
  server.setRequestHandler(ListToolsRequestSchema, async () => ({ tools }));
  server.setRequestHandler(CallToolRequestSchema, async (request) => {
    const { title, start } = request.params.arguments ?? {};
    const at = Date.parse(start);
    if (request.params.name !== "create_task" || typeof title !== "string" || !(at >= 0))
      return { content: [{ type: "text", text: "Give a title and a start." }], isError: true };
    const s = Math.floor(at / 1000);
    const made = create(title, s, s + 3600);
    return { content: [{ type: "text", text: `Created: "${title}" (${made.id}) ${start}, lane ${made.lane}` }], isError: false };
  });
  return server;
}

const http = createServer(async (req, res) => {
  if (req.headers.authorization !== "Bearer " + token) {
    res.writeHead(401, { "Content-Type": "application/json" });
    res.end(JSON.stringify({ error: "unauthorized" }));
    return;
  }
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
http.keepAliveTimeout = 60000;
http.listen(Number(port), "127.0.0.1", () => console.log("listening http://127.0.0.1:" + http.address().port + "/mcp"));
