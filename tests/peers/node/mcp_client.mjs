// A real MCP client for the tests: reads the endpoint file, connects over
// Streamable HTTP with the bearer token, initializes, lists the tools and
// calls one tool, or several one after another. Prints one JSON object on
// stdout: "call" is the first call's result, "calls" all of them in order.
//
//   node mcp_client.mjs <endpoint or config file> <tool name> <arguments as JSON>
//   node mcp_client.mjs <endpoint file> --calls '[{"name": …, "arguments": {…}}, …]'
import { readFileSync } from "node:fs";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";

const [endpointFile, toolName, toolArgs] = process.argv.slice(2);
if (!endpointFile || !toolName || (toolName === "--calls" && !toolArgs)) {
  console.error("usage: node mcp_client.mjs <endpoint file> (<tool name> [arguments JSON] | --calls <calls JSON>)");
  process.exit(2);
}
const calls =
  toolName === "--calls" ? JSON.parse(toolArgs) : [{ name: toolName, arguments: JSON.parse(toolArgs ?? "{}") }];

// The app's endpoint file, or the client configuration the settings copy
// ({"mcpServers": {"tavrin": {"url", "headers"}}}), used as given.
const endpoint = JSON.parse(readFileSync(endpointFile, "utf8"));
const server = endpoint.mcpServers?.tavrin;
const transport = new StreamableHTTPClientTransport(new URL(server ? server.url : endpoint.url), {
  requestInit: { headers: server ? server.headers : { Authorization: `Bearer ${endpoint.token}` } },
});
const client = new Client({ name: "tavrin-peer-test", version: "1.0.0" });

try {
  await client.connect(transport);
  const listed = await client.listTools();
  const called = [];
  for (const { name, arguments: args } of calls) called.push(await client.callTool({ name, arguments: args ?? {} }));
  const pinged = await client.ping();
  console.log(
    JSON.stringify({
      serverVersion: client.getServerVersion(),
      capabilities: client.getServerCapabilities(),
      tools: listed.tools.map((t) => ({ name: t.name, title: t.title, annotations: t.annotations })),
      call: called[0],
      calls: called,
      ping: pinged,
    }),
  );
  await client.close();
} catch (error) {
  console.error(`mcp client failed: ${error?.stack ?? error}`);
  process.exit(1);
}
