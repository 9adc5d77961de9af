// An agent editing one page block by block through the real MCP client, with a second agent changing
// the page in between.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { executable, Client, StdioClientTransport, temporaryDatabase } from './support/harness.mjs';

const BLOCK_CONFLICT = 'Note changed externally (revision conflict)';

const temporaryFolderPrefix = 'velmora-blocks-';

async function connect(t, db) {
  const transport = new StdioClientTransport({ command: executable, args: ['mcp'], env: { VELMORA_DB: db }, stderr: 'pipe' });
  const client = new Client({ name: 'velmora-blocks-test', version: '1.0.0' });
  await client.connect(transport);
  t.after(() => client.close());
  const call = async (name, args = {}) => {
    const result = await client.callTool({ name, arguments: args });
    if (result.isError) throw new Error(result.content[0].text);
    assert.deepEqual(JSON.parse(result.content[0].text), result.structuredContent);
    return result.structuredContent;
  };
  const refusal = async (name, args = {}) => {
    const result = await client.callTool({ name, arguments: args });
    assert.equal(result.isError, true, `${name} should have failed`);
    return result.content[0].text;
  };
  return { call, refusal };
}

const markdowns = (view) => view.blocks.map((block) => block.markdown);

test('read blocks, update, insert, move and delete one, with a stale revision refused in between', async (t) => {
  const db = temporaryDatabase(t, temporaryFolderPrefix);
  const agent = await connect(t, db);
  const other = await connect(t, db);

  const page = await agent.call('create_note', {
    title: 'Plano',
    markdown: '# Plano\n\nRascunho *inicial*.\n\n- [ ] ler\n- [x] escrever\n\n```sh\nmake\n```\n',
  });
  let view = await agent.call('get_note_blocks', { id: page.id });
  assert.equal(view.revision, 1);
  assert.deepEqual(view.blocks[1], { index: 1, kind: { type: 'paragraph' }, text: 'Rascunho inicial.', markdown: 'Rascunho *inicial*.' });
  assert.deepEqual(view.blocks.map((block) => block.kind), [
    { type: 'heading', level: 1 },
    { type: 'paragraph' },
    { type: 'task', checked: false },
    { type: 'task', checked: true },
    { type: 'code', language: 'sh' },
  ]);

  view = await agent.call('edit_note_block', { id: page.id, expected_revision: 1, index: 1, action: 'update', markdown: 'Versão **final**.' });
  assert.equal(view.revision, 2);
  assert.deepEqual(markdowns(view), ['# Plano', 'Versão **final**.', '- [ ] ler', '- [x] escrever', '```sh\nmake\n```']);

  view = await agent.call('edit_note_block', { id: page.id, expected_revision: 2, index: 4, action: 'insert', markdown: '- [ ] revisar' });
  assert.deepEqual(markdowns(view), ['# Plano', 'Versão **final**.', '- [ ] ler', '- [x] escrever', '- [ ] revisar', '```sh\nmake\n```']);

  // Someone else changes the page: the agent's revision is stale and nothing is written.
  const changed = await other.call('patch_note', { id: page.id, old_text: 'make', new_text: 'make test', expected_revision: 3 });
  assert.equal(changed.revision, 4);
  assert.equal(await agent.refusal('edit_note_block', { id: page.id, expected_revision: 3, index: 0, action: 'delete' }), BLOCK_CONFLICT);
  assert.equal((await agent.call('get_note', { id: page.id })).revision, 4);

  view = await agent.call('get_note_blocks', { id: page.id });
  view = await agent.call('edit_note_block', { id: page.id, expected_revision: view.revision, index: 5, action: 'move', target_index: 0 });
  assert.equal(view.revision, 5);
  assert.deepEqual(markdowns(view), ['```sh\nmake test\n```', '# Plano', 'Versão **final**.', '- [ ] ler', '- [x] escrever', '- [ ] revisar']);

  view = await agent.call('edit_note_block', { id: page.id, expected_revision: 5, index: 3, action: 'delete' });
  assert.equal(view.revision, 6);
  const note = await agent.call('get_note', { id: page.id });
  assert.equal(note.markdown, '```sh\nmake test\n```\n\n# Plano\n\nVersão **final**.\n\n- [x] escrever\n\n- [ ] revisar\n');
  assert.deepEqual(markdowns(view), ['```sh\nmake test\n```', '# Plano', 'Versão **final**.', '- [x] escrever', '- [ ] revisar']);
});
