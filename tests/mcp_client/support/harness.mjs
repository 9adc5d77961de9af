// What every MCP client test needs: the binary under test, the SDK from the unpacked npm packages, and a
// temporary database folder removed after the test.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

export const executable = process.env.VELMORA_EXECUTABLE;
const npmDir = process.env.VELMORA_NPM_DIR;
assert.ok(executable, 'VELMORA_EXECUTABLE must name the velmora binary');
assert.ok(npmDir, 'VELMORA_NPM_DIR must name the unpacked node_modules folder');

// ESM ignores NODE_PATH, so the SDK is imported by its absolute path.
const sdk = (file) => pathToFileURL(path.join(npmDir, '@modelcontextprotocol/sdk/dist/esm', file)).href;
export const { Client } = await import(sdk('client/index.js'));
export const { StdioClientTransport } = await import(sdk('client/stdio.js'));
export const { McpError } = await import(sdk('types.js'));

// A database path in a fresh folder named with `prefix`, removed when the test ends.
export function temporaryDatabase(t, prefix = 'velmora-mcp-') {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  return path.join(dir, 'notes.sqlite3');
}
