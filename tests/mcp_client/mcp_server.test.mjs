// A real, independently written MCP client (the SDK's Client over its stdio transport) drives `velmora mcp`.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { executable, Client, StdioClientTransport, McpError, temporaryDatabase } from './support/harness.mjs';

// Starts the server on the given database (else one in a fresh temporary folder) and connects a client.
async function connect(t, db = temporaryDatabase(t)) {
  const transport = new StdioClientTransport({
    command: executable,
    args: ['mcp'],
    env: { VELMORA_DB: db },
    stderr: 'pipe',
  });
  let stderr = '';
  transport.stderr.on('data', (chunk) => (stderr += chunk));
  const client = new Client({ name: 'velmora-test-client', version: '1.0.0' });
  await client.connect(transport);
  return { client, sessions: `${db}.mcp-sessions`, stderr: () => stderr };
}

const lockFiles = (folder) => (fs.existsSync(folder) ? fs.readdirSync(folder).filter((n) => n.endsWith('.lock')) : []);

test('handshake: version, instructions and a presence lock file for the session', async (t) => {
  const { client, sessions, stderr } = await connect(t);
  assert.deepEqual(client.getServerVersion(), { name: 'velmora', title: 'Velmora', version: '0.2.0' });
  assert.deepEqual(client.getServerCapabilities(), { tools: {} });
  assert.match(client.getInstructions(), /^Velmora: minimal native Markdown notes/);
  assert.match(client.getInstructions(), /sync while the app runs\.$/);

  // Replies come in order, so once ping is answered the initialized notification has been handled.
  assert.deepEqual(await client.ping(), {});
  const locks = lockFiles(sessions);
  assert.equal(locks.length, 1);
  assert.match(locks[0], /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\.lock$/);

  await client.close();
  assert.deepEqual(lockFiles(sessions), []);
  assert.equal(stderr(), '');
});

test('tools/list gives the 25 tools in catalogue order', async (t) => {
  const { client } = await connect(t);
  const { tools, nextCursor } = await client.listTools();
  assert.equal(nextCursor, undefined);
  assert.equal(tools.length, 25);
  assert.equal(tools[0].name, 'get_sidebar_tree');
  assert.equal(tools[24].name, 'show_panel');
  const deleteNote = tools.find((tool) => tool.name === 'delete_note');
  assert.deepEqual(deleteNote.annotations, { readOnlyHint: false, destructiveHint: true, openWorldHint: false });
  assert.deepEqual(deleteNote.inputSchema.required, ['id', 'expected_revision']);
  assert.deepEqual(tools.filter((tool) => tool.annotations.destructiveHint).map((tool) => tool.name), ['delete_note']);
  await client.close();
});

test('a tool call answers with a tool result, and an unknown tool with error -32602', async (t) => {
  const { client } = await connect(t);
  const refused = await client.callTool({ name: 'list_notes', arguments: { all: true } });
  assert.equal(refused.isError, true);
  assert.deepEqual(refused.content, [{ type: 'text', text: 'Unknown argument: all' }]);
  assert.equal(refused.structuredContent, undefined);

  await assert.rejects(client.callTool({ name: 'no_such_tool', arguments: {} }), (error) => {
    assert.ok(error instanceof McpError);
    assert.equal(error.code, -32602);
    assert.match(error.message, /Unknown tool/);
    return true;
  });

  // The server goes on after both.
  assert.deepEqual(await client.ping(), {});
  await client.close();
});

test('two servers on one database hold two lock files until each closes', async (t) => {
  const db = temporaryDatabase(t);
  const first = await connect(t, db);
  const second = await connect(t, db);
  await first.client.ping();
  await second.client.ping();
  const both = lockFiles(first.sessions);
  assert.equal(both.length, 2);
  await first.client.close();
  const left = lockFiles(second.sessions);
  assert.equal(left.length, 1);
  assert.ok(both.includes(left[0]));
  await second.client.close();
  assert.deepEqual(lockFiles(second.sessions), []);
});
