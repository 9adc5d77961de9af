// An agent's whole session through the real MCP client: pages, hierarchy, presentation, preferences,
// selection and window requests; and two agents at once on one database.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { executable, Client, StdioClientTransport, temporaryDatabase } from './support/harness.mjs';

const UPDATE_CONFLICT = 'Note changed externally or was deleted. Read it again before updating (revision conflict).';

const temporaryFolderPrefix = 'velmora-agent-';

async function connect(t, db) {
  const transport = new StdioClientTransport({ command: executable, args: ['mcp'], env: { VELMORA_DB: db }, stderr: 'pipe' });
  const client = new Client({ name: 'velmora-agent-test', version: '1.0.0' });
  await client.connect(transport);
  t.after(() => client.close());
  // A successful call gives its value (the text item holds the same value as JSON text); a failed one
  // throws its message.
  let text = '';
  const call = async (name, args = {}) => {
    const result = await client.callTool({ name, arguments: args });
    if (result.isError) throw new Error(result.content[0].text);
    text = result.content[0].text;
    assert.deepEqual(JSON.parse(text), result.structuredContent);
    return result.structuredContent;
  };
  // The message of a call that must fail.
  const refusal = async (name, args = {}) => {
    const result = await client.callTool({ name, arguments: args });
    assert.equal(result.isError, true, `${name} should have failed`);
    assert.equal(result.structuredContent, undefined);
    return result.content[0].text;
  };
  return { client, call, refusal, lastText: () => text };
}

test('an agent session over pages, hierarchy, presentation, preferences and the window', async (t) => {
  const { call, refusal, lastText } = await connect(t, temporaryDatabase(t, temporaryFolderPrefix));

  const group = await call('create_sidebar_group', { title: ' Projetos ' });
  assert.equal(group.title, 'Projetos');
  const page = await call('create_note', { title: 'Plano', markdown: '# Plano\n\nrascunho', group_id: group.id });
  assert.equal(page.revision, 1);
  const child = await call('create_note', { title: 'Tarefas', markdown: '- [ ] ler', parent_id: page.id });
  assert.equal(child.parent_id, page.id);
  assert.equal(
    await refusal('create_note', { title: 'x', markdown: '', parent_id: page.id, group_id: group.id }),
    'A page cannot have both parent_id and group_id',
  );

  let tree = await call('get_sidebar_tree');
  assert.deepEqual(Object.keys(tree), ['root_ids', 'groups', 'pages', 'selected_note_id']);
  assert.deepEqual(tree.root_ids, []);
  assert.deepEqual(tree.groups, [{ id: group.id, title: 'Projetos', page_ids: [page.id] }]);
  const byId = Object.fromEntries(tree.pages.map((p) => [p.id, p]));
  assert.deepEqual(byId[page.id].child_ids, [child.id]);
  assert.equal(byId[page.id].group_id, group.id);
  assert.equal(byId[child.id].group_id, null);
  assert.equal(tree.selected_note_id, null);

  // The right revision wins; a stale one is refused and the page stays as the first update left it.
  const updated = await call('update_note', { id: page.id, title: 'Plano', markdown: '# Plano\n\nversão 2', expected_revision: 1 });
  assert.equal(updated.revision, 2);
  assert.equal(
    await refusal('update_note', { id: page.id, title: 'Perdido', markdown: 'perdido', expected_revision: 1 }),
    UPDATE_CONFLICT,
  );
  assert.deepEqual(await call('get_note', { id: page.id }), updated);

  const patched = await call('patch_note', { id: page.id, old_text: 'versão 2', new_text: 'versão 3', expected_revision: 2 });
  assert.equal(patched.markdown, '# Plano\n\nversão 3');
  assert.equal(patched.revision, 3);

  // Out to the root and back under its parent; each move raises the child's revision.
  const rooted = await call('move_note', { parent_id: null, id: child.id, expected_revision: 1 });
  assert.equal(rooted.parent_id, null);
  assert.deepEqual((await call('get_sidebar_tree')).root_ids, [child.id]);
  const back = await call('move_note', { parent_id: page.id, id: child.id, expected_revision: 2 });
  assert.equal(back.revision, 3);

  // Icon from the search, cover from the presets; neither touches the revision.
  const found = await call('search_page_icons', { kind: 'icon', query: 'calendar', limit: 5 });
  assert.ok(found.total >= 1);
  assert.deepEqual(Object.keys(found), ['items', 'total', 'next_offset']);
  const icon = found.items[0];
  const emojis = await call('search_page_icons', { kind: 'emoji', query: 'foguete' });
  assert.ok(emojis.items.length >= 1);
  assert.deepEqual(Object.keys(emojis.items[0]), ['kind', 'value', 'name', 'category', 'tone']);
  let presentation = await call('set_note_icon', { id: page.id, kind: icon.kind, value: icon.value });
  assert.equal(presentation.icon, `velmora:icon:svg:${icon.value}`);
  const { presets } = await call('list_cover_presets');
  assert.equal(presets.length, 40);
  presentation = await call('set_note_cover', { id: page.id, kind: 'preset', value: presets[8].id });
  assert.deepEqual(presentation, {
    id: page.id,
    icon: `velmora:icon:svg:${icon.value}`,
    cover: `velmora:cover:${presets[8].id}`,
    group_id: group.id,
  });
  presentation = await call('set_note_icon', { id: page.id, kind: 'emoji', value: emojis.items[0].value });
  assert.equal(presentation.icon, emojis.items[0].value);
  assert.equal((await call('get_note', { id: page.id })).revision, 3);
  tree = await call('get_sidebar_tree');
  assert.equal(tree.pages.find((p) => p.id === page.id).cover, `velmora:cover:${presets[8].id}`);

  // Preferences: the numbers reach the agent as JSON numbers through double precision.
  const prefs = await call('update_preferences', { opacity: 80, theme: 'light', content_font: 'serif' });
  assert.equal(prefs.opacity, 80);
  assert.equal(prefs.theme, 'light');
  assert.match(lastText(), /^\{"opacity":80\.0,"content_width":100\.0,"font_size":22\.0,"sidebar_width":206\.0,/);
  assert.deepEqual(await call('get_preferences'), prefs);
  assert.equal(await refusal('update_preferences', { opacity: 101 }), 'opacity must be a number between 25 and 100');

  // Selection and the window request.
  assert.deepEqual(await call('select_note', { id: child.id }), await call('get_note', { id: child.id }));
  assert.equal((await call('get_sidebar_tree')).selected_note_id, child.id);
  assert.deepEqual(await call('show_panel'), { requested: true });

  // A page with children is kept unless the whole subtree is asked for.
  assert.equal(
    await refusal('delete_note', { id: page.id, expected_revision: 3 }),
    'This note has child notes. Move or delete its children first.',
  );
  assert.deepEqual(await call('delete_note', { id: page.id, expected_revision: 3, include_children: true }), { deleted: true });
  tree = await call('get_sidebar_tree');
  assert.deepEqual(tree.pages, []);
  assert.deepEqual(tree.groups, [{ id: group.id, title: 'Projetos', page_ids: [] }]);
  assert.deepEqual(await call('list_notes'), { notes: [] });
});

test('two agents on one database: the second update from the same revision is refused and nothing is lost', async (t) => {
  const db = temporaryDatabase(t, temporaryFolderPrefix);
  const first = await connect(t, db);
  const second = await connect(t, db);

  const note = await first.call('create_note', { title: 'Compartilhada', markdown: 'início' });
  // Both read the same revision.
  const seenByFirst = await first.call('get_note', { id: note.id });
  const seenBySecond = await second.call('get_note', { id: note.id });
  assert.deepEqual(seenByFirst, seenBySecond);

  const saved = await first.call('update_note', { id: note.id, title: 'Compartilhada', markdown: 'do primeiro', expected_revision: seenByFirst.revision });
  assert.equal(
    await second.refusal('update_note', { id: note.id, title: 'Compartilhada', markdown: 'do segundo', expected_revision: seenBySecond.revision }),
    UPDATE_CONFLICT,
  );
  assert.equal(
    await second.refusal('patch_note', { id: note.id, old_text: 'primeiro', new_text: 'segundo', expected_revision: seenBySecond.revision }),
    UPDATE_CONFLICT,
  );
  // The first agent's text is there for both; the second reads again and then succeeds.
  const reread = await second.call('get_note', { id: note.id });
  assert.deepEqual(reread, saved);
  const merged = await second.call('patch_note', { id: note.id, old_text: 'primeiro', new_text: 'primeiro e do segundo', expected_revision: reread.revision });
  assert.equal(merged.markdown, 'do primeiro e do segundo');
  assert.deepEqual(await first.call('get_note', { id: note.id }), merged);
});
