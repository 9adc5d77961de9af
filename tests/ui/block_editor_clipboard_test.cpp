// Copy, cut and paste in the editor against the headless in-memory clipboard: the range each one takes,
// the three flavours a copy writes, the flavour a paste prefers, and the page afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/macos.h"
#include "src/rich_clipboard.h"
#include "tests/ui/support/block_text.h"
#include "tests/ui/support/editor_harness.h"

namespace {

using block_editor::BlockEditor;
using block_editor::EditorEvent;
using block_editor::TextSelection;
using ui_test::describe;
using ui_test::EditorHarness;

// Gives nothing when the clipboard holds no text of this type, which lets a test tell an absent
// flavour from a wrong one. The HTML byte limit is passed for all types.
std::optional<std::string> flavour(EditorHarness& h, std::string_view type) {
  macos::ClipboardString read = macos::clipboard_string(type, h.app(), rich_clipboard::kMaxHtmlBytes);
  if (!read.has_text()) return std::nullopt;
  return read.text;
}

// Sets the editor's own selection across blocks. A position is a block index and a byte offset
// into that block's text, and the anchor may come after the focus.
void select(EditorHarness& h, blocks::Position anchor, blocks::Position focus) {
  h.with([&](BlockEditor& e, gui::Window&, auto& c) { e.apply_text_selection({anchor, focus}, c); });
}

// Needs at least one block: with none, the unsigned subtraction would wrap round.
void select_all(EditorHarness& h) {
  const size_t last = h.block_count() - 1;
  select(h, {0, 0}, {last, h.block(last).text().size()});
}

// Selects bytes [start, end) inside the active block's input.
void select_in_block(EditorHarness& h, size_t index, size_t start, size_t end) {
  // Unlike select(), this leaves the editor's selection across blocks alone and works on the input
  // of one block, which is therefore activated first.
  h.activate(index, start);
  h.editor().state(index).update(
      h.app(), [&](input::state::InputState& input, auto& c) { input.set_byte_selection(start, end, c); });
  h.settle();
}

// Returns whether the editor handled the command. False means that the block's input may still act
// on it.
bool copy(EditorHarness& h, bool cut = false) {
  return h.with([&](BlockEditor& e, gui::Window& w, auto& c) { return e.copy_rich(cut, w, c); });
}

// The result has the same meaning as for copy(). With `plain` set, only plain text is pasted.
bool paste(EditorHarness& h, bool plain = false) {
  return h.with([&](BlockEditor& e, gui::Window& w, auto& c) { return e.paste_clipboard(plain, w, c); });
}

// Replaces the whole clipboard. A flavour passed as nullopt is left out, and with all three left
// out the item has no entries. The assertion inside only ends this helper, so the calling test
// carries on after a failure.
void put_on_clipboard(EditorHarness& h, std::optional<std::string> plain, std::optional<std::string> html,
                      std::optional<std::string> markdown) {
  gui::ClipboardItem item;
  if (plain) item.entries.push_back({std::string(macos::PLAIN_TEXT_MIME), *plain});
  if (html) item.entries.push_back({std::string(macos::HTML_MIME), *html});
  if (markdown) item.entries.push_back({std::string(macos::MARKDOWN_MIME), *markdown});
  ASSERT_TRUE(h.app().write_to_clipboard(item));
}

// One string for each block: its kind, a bar, then its text with any marks, as in "p|ab
// [b]cXYd[]".
std::vector<std::string> page(EditorHarness& h) {
  return describe(h.editor().document.blocks);
}

// ---- the range ----

TEST(BlockEditorClipboardRange, TheSelectionAcrossBlocksThenTheSelectedBlockThenTheActiveInput) {
  EditorHarness h("alpha\n\nbeta\n\ngamma");
  // Turns the range into a pair of positions, which can be compared with == and with nullopt.
  const auto range = [&]() -> std::optional<std::pair<blocks::Position, blocks::Position>> {
    const auto r = h.editor().clipboard_range(h.app());
    if (!r) return std::nullopt;
    return std::pair{r->start, r->end};
  };
  using P = blocks::Position;
  EXPECT_EQ(range(), std::nullopt);  // nothing active

  // Bytes 1 to 3 of "beta", selected in the block's input, come back as positions in block 1.
  select_in_block(h, 1, 1, 3);
  EXPECT_EQ(range(), (std::pair{P{1, 1}, P{1, 3}}));
  h.activate(2, 4);
  EXPECT_EQ(range(), (std::pair{P{2, 4}, P{2, 4}}));  // a caret: an empty range

  select(h, {2, 3}, {0, 2});  // dragged upwards: the ends come ordered
  EXPECT_EQ(range(), (std::pair{P{0, 2}, P{2, 3}}));

  // Selecting a block takes over from the earlier drag: the range is now all 4 bytes of "beta" and
  // no longer runs from {0, 2} to {2, 3}.
  h.with([&](BlockEditor& e, gui::Window& w, auto& c) { e.select_block(e.document.blocks[1].id, w, c); });
  EXPECT_EQ(range(), (std::pair{P{1, 0}, P{1, 4}}));
  // A selected block that is gone gives no range, even with a block active.
  h.with([&](BlockEditor& e, gui::Window&, auto&) { e.selected = "no such block"; });
  EXPECT_EQ(range(), std::nullopt);
}

// ---- copy and cut ----

TEST(BlockEditorCopy, WritesPlainTextHtmlAndMarkdownOfTheRange) {
  EditorHarness h("a **bold**\n\n---\n\n- item\n- [x] done\n\nend");
  // Offsets count the text without its marks: 2 in "a bold" is just before "bold", and 2 in "end"
  // is after "en". The list items are blocks 2 and 3.
  select(h, {0, 2}, {4, 2});
  ASSERT_TRUE(copy(h));
  // Blocks are joined by an empty line and the divider adds empty text between two such joins,
  // hence four line breaks before "item".
  EXPECT_EQ(flavour(h, macos::PLAIN_TEXT_TYPE), "bold\n\n\n\nitem\n\ndone\n\nen");
  EXPECT_EQ(flavour(h, macos::HTML_TYPE),
            "<meta charset=\"utf-8\"><div><p><strong>bold</strong></p><hr><ul><li>item</li><li "
            "data-checked=\"true\"><input type=\"checkbox\" disabled checked>done</li></ul><p>en</p></div>");
  // Neighbouring list items are joined by a single line break in Markdown, unlike in the plain
  // text.
  EXPECT_EQ(flavour(h, macos::MARKDOWN_TYPE), "**bold**\n\n---\n\n- item\n- [x] done\n\nen");
  // Copying changes nothing in the editor.
  EXPECT_EQ(h.value(), "a **bold**\n\n---\n\n- item\n- [x] done\n\nend");
  EXPECT_TRUE(h.editor().undo.empty());
  EXPECT_TRUE(h.events().empty());
}

TEST(BlockEditorCopy, AParagraphADividerAndAParagraphJoinWithEmptySeparators) {
  EditorHarness h("a\n\n---\n\nb");
  select_all(h);
  ASSERT_TRUE(copy(h));
  EXPECT_EQ(flavour(h, macos::PLAIN_TEXT_TYPE), "a\n\n\n\nb");
}

TEST(BlockEditorCopy, ARangeTouchingTheNeighboursOnlyAtTheirEdgesLeavesThemOut) {
  EditorHarness h("one\n\ntwo\n\nthree");
  // The range runs from the end of "one" to the start of "three", so both give an empty piece. If
  // they were kept, the plain text would have blank lines before and after "two".
  select(h, {0, 3}, {2, 0});
  ASSERT_TRUE(copy(h));
  EXPECT_EQ(flavour(h, macos::PLAIN_TEXT_TYPE), "two");
  EXPECT_EQ(flavour(h, macos::MARKDOWN_TYPE), "two");
}

// A divider or an empty paragraph at an end of the range has no text to touch at its edge: it is
// copied, since a cut of the same range takes it away.
TEST(BlockEditorCopy, BlocksWithoutTextAtTheEndsOfTheRangeAreCopied) {
  // `pasted` is what an empty editor shows after the cut range is pasted into it.
  struct Case {
    std::string page;
    blocks::Position anchor, focus;
    std::vector<std::string> pasted;
  };
  // The second case is dragged upwards, from the end of "text" to the divider, so the order of the
  // ends must not matter either.
  const std::vector<Case> cases{
      {"---\n\ntext\n\n---", {0, 0}, {2, 0}, {"hr|", "p|text", "hr|"}},
      {"---\n\ntext", {1, 4}, {0, 0}, {"hr|", "p|text"}},
      {"text\n\n---", {0, 0}, {1, 0}, {"p|text", "hr|"}},
      // Blocks with text are still left out where the range only touches their edge.
      {"one\n\n---\n\nthree", {0, 3}, {2, 0}, {"hr|"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    EditorHarness h(c.page);
    select(h, c.anchor, c.focus);
    // Cuts rather than copies, because the clipboard must hold all that the cut removes.
    ASSERT_TRUE(copy(h, true));
    const std::optional<std::string> plain = flavour(h, macos::PLAIN_TEXT_TYPE);
    const std::optional<std::string> html = flavour(h, macos::HTML_TYPE);
    const std::optional<std::string> md = flavour(h, macos::MARKDOWN_TYPE);
    // Each harness has an app of its own, so the three flavours are carried over to the second one
    // by hand.
    EditorHarness target;
    // A paste needs an active block, even on an empty page.
    target.activate(0, 0);
    put_on_clipboard(target, plain, html, md);
    ASSERT_TRUE(paste(target));
    EXPECT_EQ(page(target), c.pasted);
  }
}

TEST(BlockEditorCopy, InsideOneCodeBlockOnlyPlainTextIsWritten) {
  EditorHarness h("```py\nx = 1\ny = 2\n```\n\npara");
  // Old content in all three flavours: the copy must replace the whole clipboard, or a later paste
  // would pick the stale Markdown.
  put_on_clipboard(h, "old", "<p>old</p>", "old");
  // Seven bytes: five for "x = 1", one for the line break and one for "y".
  select_in_block(h, 0, 0, 7);
  ASSERT_TRUE(copy(h));
  EXPECT_EQ(flavour(h, macos::PLAIN_TEXT_TYPE), "x = 1\ny");
  EXPECT_EQ(flavour(h, macos::HTML_TYPE), std::nullopt);
  EXPECT_EQ(flavour(h, macos::MARKDOWN_TYPE), std::nullopt);
  // Pasted into a paragraph, that copy is plain text: two paragraphs, no code block.
  h.activate(1, 4);
  // The caret is at the end of "para", so the first pasted line joins it and the second becomes a
  // paragraph of its own.
  ASSERT_TRUE(paste(h));
  EXPECT_EQ(page(h), (std::vector<std::string>{"code:py|x = 1\ny = 2", "p|parax = 1", "p|y"}));
  // A code block selected as a whole is copied with all three flavours.
  h.with([&](BlockEditor& e, gui::Window& w, auto& c) { e.select_block(e.document.blocks[0].id, w, c); });
  ASSERT_TRUE(copy(h));
  EXPECT_EQ(flavour(h, macos::MARKDOWN_TYPE), "```py\nx = 1\ny = 2\n```");
  EXPECT_EQ(flavour(h, macos::HTML_TYPE),
            "<meta charset=\"utf-8\"><div><pre><code class=\"language-py\">x = 1\ny = 2</code></pre></div>");
}

TEST(BlockEditorCopy, NothingToCopyGoesOnToTheInput) {
  EditorHarness h("abc");
  // Known content, to show that a refused copy or cut leaves the clipboard as it was.
  put_on_clipboard(h, "before", std::nullopt, std::nullopt);
  EXPECT_FALSE(copy(h));  // no block active
  h.activate(0, 1);
  EXPECT_FALSE(copy(h));  // a caret only
  EXPECT_FALSE(copy(h, true));
  EXPECT_EQ(flavour(h, macos::PLAIN_TEXT_TYPE), "before");
  EXPECT_EQ(h.value(), "abc");
  EXPECT_TRUE(h.editor().undo.empty());
}

TEST(BlockEditorCut, RemovesTheRangeAsOneEditWithTheCaretWhereItBegan) {
  EditorHarness h("first\n\nsecond\n\nthird");
  select(h, {0, 2}, {2, 3});
  ASSERT_TRUE(copy(h, true));
  // "rst" is what follows byte 2 of "first", and "thi" is the first 3 bytes of "third". What is
  // left, "fi" and "rd", joins into one paragraph with the caret between them at 2.
  EXPECT_EQ(flavour(h, macos::PLAIN_TEXT_TYPE), "rst\n\nsecond\n\nthi");
  EXPECT_EQ(page(h), std::vector<std::string>{"p|fird"});
  // One undo entry for three blocks, so a single cmd-z brings them all back.
  EXPECT_EQ(h.editor().undo.size(), 1u);
  EXPECT_EQ(h.count(EditorEvent::Changed), 1u);
  EXPECT_EQ(h.active_index(), 0u);
  EXPECT_EQ(h.caret(), 2u);
  EXPECT_FALSE(h.editor().text_selection);
  h.key("cmd-z");
  EXPECT_EQ(h.value(), "first\n\nsecond\n\nthird");
}

TEST(BlockEditorCut, AWholeSelectedDividerLeavesAnEmptyParagraph) {
  EditorHarness h("a\n\n---\n\nb");
  h.with([&](BlockEditor& e, gui::Window& w, auto& c) { e.select_block(e.document.blocks[1].id, w, c); });
  ASSERT_TRUE(copy(h, true));
  EXPECT_EQ(flavour(h, macos::MARKDOWN_TYPE), "---");
  // The divider is replaced and not taken out, so the page keeps three blocks and the caret has a
  // paragraph to go to.
  EXPECT_EQ(page(h), (std::vector<std::string>{"p|a", "p|", "p|b"}));
  EXPECT_FALSE(h.editor().selected);
  EXPECT_EQ(h.active_index(), 1u);
}

TEST(BlockEditorCut, AClipboardThatRefusesTheWriteLosesNothing) {
  EditorHarness h("first\n\nsecond");
  select(h, {0, 1}, {1, 2});
  // From here on the platform turns down writes. The cut may only delete once its text is on the
  // clipboard.
  h.cx().platform().refuse_clipboard_writes(true);
  EXPECT_TRUE(copy(h, true));  // handled, so that the input's own cut does not delete either
  EXPECT_EQ(h.value(), "first\n\nsecond");
  EXPECT_TRUE(h.editor().undo.empty());
  EXPECT_EQ(h.count(EditorEvent::Changed), 0u);
  // Inside a code block, where only plain text is written.
  h.set_value("```\ncode\n```");
  // Takes the other way through the copy, with the range inside one code block, and the text must
  // survive there as well.
  select_in_block(h, 0, 0, 2);
  EXPECT_TRUE(copy(h, true));
  EXPECT_EQ(h.block(0).text(), "code");
}

// ---- paste ----

TEST(BlockEditorPaste, ACopyComesBackAsTheSameBlocksAndMarks) {
  // The accented letters take more than one byte in UTF-8, so offsets counted in characters would
  // cut in the wrong place. The numbered list starts at 3 to check that its number survives.
  const std::string markdown =
      "# Título\n\nTexto **negrito**, *itálico*, ~~riscado~~, <u>sublinhado</u>, `código` e "
      "[link](https://example.com) e ***[tudo](#x)***\n\n## Dois\n\n### Três\n\n- um\n- dois\n\n3. três\n4. "
      "quatro\n\n- [ ] aberta\n- [x] feita\n\n> citação **forte**\n\n```rust\nfn main() "
      "{}\n```\n\n---\n\nfim";
  EditorHarness source(markdown);
  // The source page itself is the expected result, so this tests the round trip and not how the
  // Markdown is parsed.
  const std::vector<std::string> blocks = page(source);
  select_all(source);
  ASSERT_TRUE(copy(source));
  const std::optional<std::string> plain = flavour(source, macos::PLAIN_TEXT_TYPE);
  const std::optional<std::string> html = flavour(source, macos::HTML_TYPE);
  const std::optional<std::string> md = flavour(source, macos::MARKDOWN_TYPE);

  // Through the private Markdown flavour.
  EditorHarness target;
  target.activate(0, 0);
  put_on_clipboard(target, plain, html, md);
  ASSERT_TRUE(paste(target));
  EXPECT_EQ(page(target), blocks);
  // The caret ends after the last pasted block, "fim", which is 3 bytes long.
  EXPECT_EQ(target.active_index(), blocks.size() - 1);
  EXPECT_EQ(target.caret(), 3u);
  EXPECT_EQ(target.editor().undo.size(), 1u);
  EXPECT_EQ(target.count(EditorEvent::Changed), 1u);

  // Through the HTML alone, as another application that keeps only HTML would give it back.
  EditorHarness from_html;
  from_html.activate(0, 0);
  // The plain text is there as well, so getting the same blocks back shows that the HTML was used.
  put_on_clipboard(from_html, plain, html, std::nullopt);
  ASSERT_TRUE(paste(from_html));
  EXPECT_EQ(page(from_html), blocks);
}

TEST(BlockEditorPaste, MarkdownIsPreferredOverHtmlAndHtmlOverPlainText) {
  EditorHarness h;
  h.activate(0, 0);
  // Each flavour says something different, so the resulting page tells which one was taken.
  put_on_clipboard(h, "plain", "<h2>html</h2>", "## markdown");
  ASSERT_TRUE(paste(h));
  EXPECT_EQ(page(h), std::vector<std::string>{"h2|markdown"});
  h.set_value("");
  h.activate(0, 0);
  put_on_clipboard(h, "plain\ntext", "<h2>html</h2>", std::nullopt);
  ASSERT_TRUE(paste(h));
  EXPECT_EQ(page(h), std::vector<std::string>{"h2|html"});
  // HTML without blocks falls back to the plain text.
  h.set_value("");
  h.activate(0, 0);
  put_on_clipboard(h, "plain\ntext", "<div> </div>", std::nullopt);
  ASSERT_TRUE(paste(h));
  EXPECT_EQ(page(h), (std::vector<std::string>{"p|plain", "p|text"}));
}

TEST(BlockEditorPaste, PlainTextLinesBecomeParagraphs) {
  EditorHarness h;
  h.activate(0, 0);
  // A CR LF pair counts as one line break. The final break opens a third, empty paragraph, and the
  // caret ends up there.
  put_on_clipboard(h, "one\r\ntwo\n", std::nullopt, std::nullopt);
  ASSERT_TRUE(paste(h));
  EXPECT_EQ(page(h), (std::vector<std::string>{"p|one", "p|two", "p|"}));
  EXPECT_EQ(h.active_index(), 2u);
  EXPECT_EQ(h.caret(), 0u);
  EXPECT_EQ(h.value(), "one\n\ntwo\n\n");

  // A single line goes in at the caret, taking the marks around it.
  h.set_value("ab **cd**");
  // Offset 4 of "ab cd" lies between "c" and "d", inside the bold part, so "XY" turns bold and the
  // caret moves on to 6.
  h.activate(0, 4);
  put_on_clipboard(h, "XY", std::nullopt, std::nullopt);
  ASSERT_TRUE(paste(h));
  EXPECT_EQ(page(h), std::vector<std::string>{"p|ab [b]cXYd[]"});
  EXPECT_EQ(h.caret(), 6u);

  // Without the plain-text type, the framework's own clipboard text serves.
  h.set_value("");
  h.activate(0, 0);
  ASSERT_TRUE(h.app().write_to_clipboard(gui::ClipboardItem::plain_text("fw")));
  ASSERT_TRUE(paste(h));
  EXPECT_EQ(h.value(), "fw");
}

TEST(BlockEditorPaste, PastedBlocksJoinTheTextAroundTheRange) {
  EditorHarness h("head tail\n\nnext");
  // Splits the block after "head ". The first pasted paragraph joins that part and the last joins
  // "tail", with the caret after "C", where the pasted text ends.
  h.activate(0, 5);
  put_on_clipboard(h, std::nullopt, "<p>A</p><h2>B</h2><p>C</p>", std::nullopt);
  ASSERT_TRUE(paste(h));
  EXPECT_EQ(page(h), (std::vector<std::string>{"p|head A", "h2|B", "p|Ctail", "p|next"}));
  EXPECT_EQ(h.active_index(), 2u);
  EXPECT_EQ(h.caret(), 1u);

  // A non-paragraph first or last block keeps head and tail apart; a selection across blocks is replaced.
  h.set_value("head\n\nmiddle\n\ntail end");
  // Takes away "ad", the whole middle block and "tail", which leaves "he" and " end" on either
  // side of the pasted list.
  select(h, {0, 2}, {2, 4});
  put_on_clipboard(h, std::nullopt, "<ul><li>x</li><li>y</li></ul>", std::nullopt);
  ASSERT_TRUE(paste(h));
  EXPECT_EQ(page(h), (std::vector<std::string>{"p|he", "ul|x", "ul|y", "p| end"}));
  EXPECT_EQ(h.active_index(), 2u);
  EXPECT_EQ(h.caret(), 1u);
  EXPECT_FALSE(h.editor().text_selection);
}

TEST(BlockEditorPaste, CodeAndSourceBlocksAndPlainPasteTakeTheTextUnchanged) {
  // Pairs of a page and the text of its single block afterwards. The CR LF is kept as it is,
  // unlike in a paste into a paragraph.
  const std::vector<std::pair<std::string, std::string>> blocks{
      {"```js\nab\n```", "ax\r\ny\nb"},
      {"<div>raw</div>", "<x\r\ny\ndiv>raw</div>"},
  };
  for (const auto& [page_text, text] : blocks) {
    SCOPED_TRACE(page_text);
    EditorHarness h(page_text);
    h.activate(0, 1);
    put_on_clipboard(h, "x\r\ny\n", "<h1>html</h1>", "# markdown");
    ASSERT_TRUE(paste(h));
    ASSERT_EQ(h.block_count(), 1u);
    EXPECT_EQ(h.block(0).text(), text);
    // The caret was at 1 and the pasted text is 5 bytes long, counting the CR.
    EXPECT_EQ(h.caret(), 6u);
  }
  EditorHarness h("para");
  h.activate(0, 4);
  put_on_clipboard(h, " one\ntwo", "<h1>html</h1>", "# markdown");
  // A plain paste keeps the line break inside the one paragraph. Its 8 bytes move the caret from 4
  // to 12.
  ASSERT_TRUE(paste(h, true));
  EXPECT_EQ(page(h), std::vector<std::string>{"p|para one\ntwo"});
  EXPECT_EQ(h.caret(), 12u);
  // Nothing but HTML on the clipboard: a plain paste has nothing to paste.
  put_on_clipboard(h, std::nullopt, "<h1>html</h1>", std::nullopt);
  EXPECT_FALSE(paste(h, true));
}

TEST(BlockEditorPaste, WhatLandsInADividerLandsInAParagraph) {
  // `plain_paste` chooses the kind of paste, and `page` is the whole page expected afterwards.
  struct Case {
    std::string name;
    std::optional<std::string> plain;
    std::optional<std::string> html;
    bool plain_paste;
    std::vector<std::string> page;
  };
  // The second and third cases paste the same two lines: a plain paste keeps them in one
  // paragraph, an ordinary one makes two.
  const std::vector<Case> cases{
      {"a line", "x", std::nullopt, false, {"p|a", "p|x", "p|b"}},
      {"a plain paste", "x\ny", std::nullopt, true, {"p|a", "p|x\ny", "p|b"}},
      {"lines", "x\ny", std::nullopt, false, {"p|a", "p|x", "p|y", "p|b"}},
      {"blocks", std::nullopt, "<h2>t</h2>", false, {"p|a", "h2|t", "p|b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorHarness h("a\n\n---\n\nb");
    // The divider is selected as a whole block, so the paste replaces it and the neighbours stay
    // as they are.
    h.with([&](BlockEditor& e, gui::Window& w, auto& cx) { e.select_block(e.document.blocks[1].id, w, cx); });
    put_on_clipboard(h, c.plain, c.html, std::nullopt);
    ASSERT_TRUE(paste(h, c.plain_paste));
    EXPECT_EQ(page(h), c.page);
  }
  // A selection from a divider into the next block: the rest of that block joins a paragraph.
  EditorHarness h("a\n\n---\n\nbcd");
  // Covers the divider and the "b" of "bcd", so "cd" is left to follow the pasted "x".
  select(h, {1, 0}, {2, 1});
  put_on_clipboard(h, "x", std::nullopt, std::nullopt);
  ASSERT_TRUE(paste(h));
  EXPECT_EQ(page(h), (std::vector<std::string>{"p|a", "p|xcd"}));
}

TEST(BlockEditorPaste, NothingUsableChangesNothing) {
  EditorHarness h("abc");
  put_on_clipboard(h, "x", std::nullopt, std::nullopt);
  EXPECT_FALSE(paste(h));  // no block active
  h.activate(0, 1);
  // HTML without any blocks and no plain text to fall back on.
  put_on_clipboard(h, std::nullopt, "<div></div>", std::nullopt);
  EXPECT_FALSE(paste(h));
  // Writes a clipboard item with no entries at all.
  put_on_clipboard(h, std::nullopt, std::nullopt, std::nullopt);
  EXPECT_FALSE(paste(h));
  EXPECT_EQ(h.value(), "abc");
  EXPECT_TRUE(h.editor().undo.empty());
  EXPECT_EQ(h.count(EditorEvent::Changed), 0u);
}

TEST(BlockEditorPaste, PlainTextOverTheClipboardLimitIsNotPasted) {
  EditorHarness h("abc");
  h.activate(0, 1);
  // One byte over the limit, the smallest text that must be refused.
  put_on_clipboard(h, std::string(macos::MAX_CLIPBOARD_TEXT_BYTES + 1, 'x'), std::nullopt, std::nullopt);
  EXPECT_TRUE(paste(h));  // handled: the input does not paste it either
  EXPECT_EQ(h.value(), "abc");
  EXPECT_TRUE(h.editor().undo.empty());
}

TEST(BlockEditorPaste, HostileHtmlFallsBackToThePlainTextAndKeepsThePage) {
  // Filled with as many tags as fit within the byte limit, so the HTML is not turned away for its
  // size alone.
  std::string bold;
  while (bold.size() + 3 <= rich_clipboard::kMaxHtmlBytes) bold += "<b>";
  std::string divs;
  // Nested 100,000 levels deep with the text at the bottom, where code that recurses once per
  // level could run out of stack.
  for (int i = 0; i < 100'000; ++i) divs += "<div>";
  divs += "deep";
  // Pointers, so the loop does not copy these large strings.
  for (const std::string* html : {&bold, &divs}) {
    EditorHarness h("# Page\n\nbefore after\n\n- item");
    // Offset 7 is just after "before ", so the fallback text lands between the two words and the
    // blocks around it stay untouched.
    h.activate(1, 7);
    put_on_clipboard(h, "fallback ", *html, std::nullopt);
    ASSERT_TRUE(paste(h));
    EXPECT_EQ(page(h), (std::vector<std::string>{"h1|Page", "p|before fallback after", "ul|item"}));
    EXPECT_EQ(h.editor().undo.size(), 1u);
  }
}

}  // namespace
