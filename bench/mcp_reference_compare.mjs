#!/usr/bin/env node
// `velmora mcp` against the reference filesystem MCP server, side by side in one run: get_note of a 2 KB
// page against read_text_file of the same bytes, and tools/list against tools/list. Both servers run
// pinned to one CPU, by default with the client on the same CPU: waking a process on another CPU costs
// an interprocessor interrupt, which on a virtual machine can outweigh the request itself. Each request
// is timed from writing its line to reading its reply, and each server's own CPU time per request is
// read from /proc over the whole batch.
//
// The reference server is installed from npm into a temporary folder when the script runs; it is no
// part of the build, the tests or the lock file.
//
//   node bench/mcp_reference_compare.mjs <velmora executable> [server cpu] [client cpu] [rounds]
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync, mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const REFERENCE_PACKAGE = "@modelcontextprotocol/server-filesystem@2026.8.31";
const REQUESTS_PER_ROUND = 2000;
const WARM_UP = 200;
const PAGE_BYTES = 2048;

const [velmora, serverCpu = "2", clientCpu = serverCpu, roundsText = "5"] = process.argv.slice(2);
if (!velmora) {
  console.error("usage: node bench/mcp_reference_compare.mjs <velmora executable> [server cpu] [client cpu] [rounds]");
  process.exit(2);
}
const rounds = Number(roundsText);
execFileSync("taskset", ["-cp", clientCpu, String(process.pid)], { stdio: "ignore" });

const folder = mkdtempSync(join(tmpdir(), "mcp-compare-"));
process.on("exit", () => rmSync(folder, { recursive: true, force: true }));

console.log(`installing ${REFERENCE_PACKAGE} into ${folder}`);
execFileSync("npm", ["install", "--prefix", folder, "--no-save", "--no-package-lock", "--no-audit", "--no-fund",
                     REFERENCE_PACKAGE], { stdio: "ignore" });
const referenceEntry = join(folder, "node_modules/@modelcontextprotocol/server-filesystem/dist/index.js");

// The same 2 KB of Markdown for both: a file for the reference server, a page for velmora.
const words = ["nota", "página", "texto", "linha", "coração", "über", "**negrito**", "_itálico_", "`código`"];
let page = "# Página de teste\n\n";
for (let i = 0; page.length < PAGE_BYTES; ++i) page += words[i % words.length] + (i % 12 === 11 ? "\n\n" : " ");
const data = join(folder, "data");
mkdirSync(data);
const pagePath = join(data, "page.md");
writeFileSync(pagePath, page);

// One server over pipes: a line out, a line back.
class Server {
  constructor(command, args, env) {
    this.child = spawn("taskset", ["-c", serverCpu, command, ...args], { env, stdio: ["pipe", "pipe", "ignore"] });
    this.buffer = "";
    this.waiting = null;
    this.child.stdout.setEncoding("utf8");
    this.child.stdout.on("data", (chunk) => {
      this.buffer += chunk;
      let newline;
      while (this.waiting && (newline = this.buffer.indexOf("\n")) >= 0) {
        const line = this.buffer.slice(0, newline);
        this.buffer = this.buffer.slice(newline + 1);
        const resolve = this.waiting;
        this.waiting = null;
        resolve(line);
      }
    });
  }
  request(message) {
    return new Promise((resolve) => {
      this.waiting = resolve;
      this.child.stdin.write(JSON.stringify(message) + "\n");
    });
  }
  // User plus system CPU time of the server process so far, in microseconds. taskset execs the server,
  // so the child's pid is the server's.
  cpuMicroseconds() {
    const fields = readFileSync(`/proc/${this.child.pid}/stat`, "utf8").split(") ")[1].split(" ");
    return ((Number(fields[11]) + Number(fields[12])) / 100) * 1e6;  // clock ticks of 10 ms
  }
  async start() {
    const reply = await this.request({ jsonrpc: "2.0", id: 0, method: "initialize",
      params: { protocolVersion: "2025-06-18", capabilities: {}, clientInfo: { name: "compare", version: "1" } } });
    if (!JSON.parse(reply).result) throw new Error(`initialize failed: ${reply}`);
    this.child.stdin.write(JSON.stringify({ jsonrpc: "2.0", method: "notifications/initialized" }) + "\n");
  }
  stop() {
    this.child.stdin.end();
    this.child.kill();
  }
}

function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.floor((sorted.length * p) / 100))];
}

// One round: warm-up requests, then timed ones; the round trip's median and 99th percentile and the
// server's CPU time per request.
async function round(server, message, check) {
  for (let i = 0; i < WARM_UP; ++i) check(await server.request(message));
  const samples = [];
  const cpuBefore = server.cpuMicroseconds();
  for (let i = 0; i < REQUESTS_PER_ROUND; ++i) {
    const started = process.hrtime.bigint();
    const reply = await server.request(message);
    samples.push(Number(process.hrtime.bigint() - started) / 1000);
    check(reply);
  }
  const cpu = (server.cpuMicroseconds() - cpuBefore) / REQUESTS_PER_ROUND;
  samples.sort((a, b) => a - b);
  return { median: percentile(samples, 50), p99: percentile(samples, 99), cpu };
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

const succeeded = (reply) => {
  const parsed = JSON.parse(reply);
  if (parsed.error || parsed.result?.isError) throw new Error(`request failed: ${reply.slice(0, 300)}`);
};

const database = join(folder, "notes.sqlite3");
const ours = new Server(velmora, ["mcp"], { VELMORA_DB: database, PATH: process.env.PATH });
await ours.start();
const created = JSON.parse(await ours.request({ jsonrpc: "2.0", id: 1, method: "tools/call",
  params: { name: "create_note", arguments: { title: "Página", markdown: page } } }));
const noteId = created.result.structuredContent.id;

const reference = new Server(process.execPath, [referenceEntry, data], { PATH: process.env.PATH });
await reference.start();

const cases = [
  ["get_note vs read_text_file",
   { jsonrpc: "2.0", id: 2, method: "tools/call", params: { name: "get_note", arguments: { id: noteId } } },
   { jsonrpc: "2.0", id: 2, method: "tools/call", params: { name: "read_text_file", arguments: { path: pagePath } } }],
  ["tools/list", { jsonrpc: "2.0", id: 3, method: "tools/list" }, { jsonrpc: "2.0", id: 3, method: "tools/list" }],
];

const format = (value) => value.toFixed(1).padStart(8);
console.log(`server on CPU ${serverCpu}, client on CPU ${clientCpu}; ${rounds} rounds of ${REQUESTS_PER_ROUND} requests`);
console.log("case                         server      rtt median  rtt p99   server CPU/request (µs, median of rounds)");
for (const [name, ourMessage, theirMessage] of cases) {
  const results = { velmora: [], reference: [] };
  for (let r = 0; r < rounds; ++r) {
    results.velmora.push(await round(ours, ourMessage, succeeded));
    results.reference.push(await round(reference, theirMessage, succeeded));
  }
  const summary = {};
  for (const [server, list] of Object.entries(results)) {
    summary[server] = {
      median: median(list.map((x) => x.median)),
      p99: median(list.map((x) => x.p99)),
      cpu: median(list.map((x) => x.cpu)),
    };
    const s = summary[server];
    console.log(`${name.padEnd(28)} ${server.padEnd(10)} ${format(s.median)} ${format(s.p99)} ${format(s.cpu)}`);
  }
  console.log(`${"".padEnd(28)} ratio      ${format(summary.reference.median / summary.velmora.median)}x`
              + `${"".padEnd(9)} ${format(summary.reference.cpu / summary.velmora.cpu)}x`);
}
ours.stop();
reference.stop();
