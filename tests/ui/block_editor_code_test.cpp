// Code blocks in the editor: Tab and shift-Tab, the language choice, highlighting while typing and the
// copy button's state.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "gui/test/test_platform.h"
#include "kit/theme.h"
#include "src/macos.h"
#include "tests/ui/support/editor_harness.h"

namespace {

using block_editor::BlockEditor;
using block_editor::code_indent;
using block_editor::EditorEvent;
using ui_test::EditorHarness;
using namespace std::chrono_literals;

// Checks code blocks on two levels: code_indent and code_language_items are called directly with
// plain text, then a BlockEditor is driven through EditorHarness on a page whose block 1 is code.
// The fixture tests put the caret in a block with activate, run an operation through h.with, then
// compare up to four places that must agree: the block's text, its input, the Markdown value and
// the undo stack. Operations such as indent_code and convert take no block id and act on the block
// in use, so activate has to come first; set_code_language and copy_code name their block by id.
struct IndentCase {
  std::string_view name;
  std::string_view text;
  // Byte offsets, not characters: "é\nü" is 5 bytes long, so selecting all of it is {0, 5}. A
  // caret is a range whose start equals its end.
  input::Range selection;
  bool outdent;
  std::string_view expected;
  // Where the same selection must lie after the edit. For "one\ntwo\nthree" with {1, 11}, the
  // start moves by its own line's two blanks to 3 and the end by all three lines' blanks to 17.
  input::Range expected_selection;
};

TEST(CodeIndentTest, TabAndShiftTabOverCaretsAndSelections) {
  const IndentCase cases[] = {
      {"caret mid-line inserts at the caret", "abcd", {2, 2}, false, "ab  cd", {4, 4}},
      {"caret at a line start", "a\nb", {2, 2}, false, "a\n  b", {4, 4}},
      {"caret in an empty text", "", {0, 0}, false, "  ", {2, 2}},
      {"three lines each indented", "one\ntwo\nthree", {1, 11}, false, "  one\n  two\n  three", {3, 17}},
      {"a line starting at the selection's end is untouched",
       "ab\ncd\nef",
       {0, 6},
       false,
       "  ab\n  cd\nef",
       {2, 10}},
      {"a partial line selection indents the whole line", "abc\ndef", {1, 2}, false, "  abc\ndef", {3, 4}},
      {"selection starting at a line start moves behind the blanks",
       "ab\ncd",
       {3, 5},
       false,
       "ab\n  cd",
       {5, 7}},
      {"outdent a leading tab", "\tx", {2, 2}, true, "x", {1, 1}},
      {"outdent three blanks removes two", "   x", {4, 4}, true, " x", {2, 2}},
      {"outdent a single blank", " x", {2, 2}, true, "x", {1, 1}},
      {"outdent with no blanks changes nothing", "x", {1, 1}, true, "x", {1, 1}},
      {"outdent with the caret inside the blanks", "  x", {1, 1}, true, "x", {0, 0}},
      {"outdent a tab before blanks removes only the tab", "\t  x", {0, 0}, true, "  x", {0, 0}},
      {"outdent blanks before a tab removes the blanks", " \tx", {3, 3}, true, "\tx", {2, 2}},
      {"outdent over lines", "  a\n b\nc\n\td", {0, 11}, true, "a\nb\nc\nd", {0, 7}},
      {"outdent of the caret's line only", "  a\n  b", {6, 6}, true, "  a\nb", {4, 4}},
      {"tab over a multi-byte line", "é\nü", {0, 5}, false, "  é\n  ü", {2, 9}},
  };
  for (const IndentCase& c : cases) {
    // Returns the new text and the moved selection together. Both are checked, because a right
    // text with a stale selection would leave the next key acting on the wrong bytes.
    const auto [text, selection] = code_indent(c.text, c.selection, c.outdent);
    EXPECT_EQ(text, c.expected) << c.name;
    EXPECT_EQ(selection.start, c.expected_selection.start) << c.name;
    EXPECT_EQ(selection.end, c.expected_selection.end) << c.name;
  }
}

TEST(CodeIndentTest, LanguageItemsCheckTheCanonicalRow) {
  // Spelling and case must not matter: all three tags lead to row 1, the row whose label is
  // "JavaScript / JSX".
  for (std::string_view stored : {"js", "JS", "jsx"}) {
    const auto items = block_editor::code_language_items(stored);
    ASSERT_EQ(items.size(), 31u);
    for (size_t i = 0; i < items.size(); ++i) {
      // Rows keep the order of LANGUAGES, which lets the menu report its choice as a bare index
      // into that table.
      EXPECT_EQ(items[i].label, code_highlight::LANGUAGES[i].label);
      // The icon doubles as the check mark, so exactly one row may carry it.
      EXPECT_EQ(items[i].icon_path.has_value(), i == 1) << stored << " row " << i;
    }
    EXPECT_EQ(items[1].icon_path, "iconoir/regular/check.svg");
  }
  // A tag the table doesn't know checks row 0 rather than leaving the menu without a choice.
  const auto unknown = block_editor::code_language_items("cobol");
  EXPECT_TRUE(unknown[0].icon_path.has_value());
  EXPECT_EQ(std::count_if(unknown.begin(), unknown.end(),
                          [](const auto& item) { return item.icon_path.has_value(); }),
            1);
}

class CodeBlockTest : public ::testing::Test {
 protected:
  // Three blocks: 0 is "Intro", 1 is the code, 2 is "End". The code text is "let a\n  b", 9 bytes:
  // five for the first line, one for the line break and three for the second line, so offset 9 is
  // its end.
  EditorHarness h{"Intro\n\n```js\nlet a\n  b\n```\n\nEnd\n"};

  const input::state::InputState& code_input() { return h.editor().state(1).read(h.app()); }
  // Returns whether the editor took the key. False leaves the key to the input, true consumes it
  // even if the text stays as it was.
  bool indent(bool outdent) {
    return h.with([&](BlockEditor& e, gui::Window& w, auto& c) { return e.indent_code(outdent, w, c); });
  }
  void select(size_t start, size_t end) {
    // Sets the selection on the input itself, in bytes, then settles so that the editor has
    // handled what the input reports before the test goes on.
    h.editor().state(1).update(
        h.app(), [&](input::state::InputState& s, auto& c) { s.set_byte_selection(start, end, c); });
    h.settle();
  }
};

TEST_F(CodeBlockTest, TabWithACaretIndentsAtTheCaretAsOneUndoStep) {
  h.activate(1, 2);
  ASSERT_EQ(h.with([](BlockEditor& e, gui::Window& w, auto& c) { return e.focused_code_index(w, c); }), 1u);
  EXPECT_TRUE(indent(false));
  EXPECT_EQ(h.block(1).text(), "le  t a\n  b");
  // The text lives in both the block and its input; an indent that wrote only one of them would be
  // undone or lost at the next sync.
  EXPECT_EQ(h.input_text(1), "le  t a\n  b");
  // The caret was at 2 and the two blanks went in before it, so it ends at 4.
  EXPECT_EQ(code_input().selection_range().start, 4u);
  EXPECT_EQ(code_input().selection_range().end, 4u);
  EXPECT_EQ(h.editor().undo.size(), 1u);
  EXPECT_EQ(h.count(EditorEvent::Changed), 1u);
  EXPECT_EQ(h.value(), "Intro\n\n```js\nle  t a\n  b\n```\n\nEnd\n");

  // The false asks for undo; true would be redo.
  h.with([](BlockEditor& e, gui::Window& w, auto& c) { e.history(false, w, c); });
  EXPECT_EQ(h.block(1).text(), "let a\n  b");
}

TEST_F(CodeBlockTest, ShiftTabOverASelectionOutdentsEveryLineAndKeepsTheKeyWhenNothingChanges) {
  h.activate(1, 0);
  // Covers the whole text, 0 to 9. Line one has no blanks to lose and line two loses two, so the
  // end moves from 9 to 7 while the start stays at 0.
  select(0, 9);
  EXPECT_TRUE(indent(true));
  EXPECT_EQ(h.block(1).text(), "let a\nb");
  EXPECT_EQ(code_input().selection_range().start, 0u);
  EXPECT_EQ(code_input().selection_range().end, 7u);
  EXPECT_EQ(h.editor().undo.size(), 1u);

  // Nothing left to take away: the key is consumed, no step and no change.
  h.events().clear();
  EXPECT_TRUE(indent(true));
  EXPECT_EQ(h.block(1).text(), "let a\nb");
  EXPECT_EQ(h.editor().undo.size(), 1u);
  EXPECT_EQ(h.count(EditorEvent::Changed), 0u);
}

TEST_F(CodeBlockTest, TabOutsideACodeBlockOrOverASelectionAcrossBlocksGoesToTheInput) {
  // Block 0 is a paragraph, so the editor must decline the key and leave the text alone.
  h.activate(0, 1);
  EXPECT_FALSE(indent(false));
  EXPECT_EQ(h.block(0).text(), "Intro");

  h.activate(1, 1);
  h.with([](BlockEditor& e, auto&, auto&) {
    // Each end is a block index and an offset: from offset 2 in "Intro" to offset 3 in the code.
    // The caret is in the code block, yet the selection reaching outside it is enough to decline.
    e.text_selection = block_editor::TextSelection{{0, 2}, {1, 3}};
  });
  EXPECT_FALSE(indent(false));
  EXPECT_EQ(h.block(1).text(), "let a\n  b");
  EXPECT_TRUE(h.editor().undo.empty());

  // A selection held inside the code block alone is no obstacle.
  h.with([](BlockEditor& e, auto&, auto&) {
    e.text_selection = block_editor::TextSelection{{1, 0}, {1, 3}};
  });
  EXPECT_TRUE(indent(false));
  // Taking the key also drops the editor's own selection, whose offsets were measured before the
  // indent.
  EXPECT_FALSE(h.editor().text_selection);
}

TEST_F(CodeBlockTest, ChoosingALanguageRewritesTheFenceAsOneStepAndReturnsToTheCaret) {
  h.activate(1, 3);
  const std::string id = h.block(1).id;
  h.with([&](BlockEditor& e, gui::Window& w, auto& c) { e.set_code_language(id, "python", w, c); });
  EXPECT_EQ(h.value(), "Intro\n\n```python\nlet a\n  b\n```\n\nEnd\n");
  EXPECT_EQ(h.editor().undo.size(), 1u);
  // Choosing from a menu takes the focus away from the text, so the editor has to give it back
  // along with the caret, still at 3.
  EXPECT_TRUE(h.input_focused(1));
  EXPECT_EQ(h.caret(), 3u);
  // The highlight cache must carry the new language too, or the code would keep colours computed
  // for the old one.
  EXPECT_EQ(h.editor().inputs.at(id).highlight.language, "python");
  // The menu's check follows the choice.
  const auto& items = h.editor().inputs.at(id).language_menu->read(h.app()).items();
  ASSERT_EQ(items.size(), 31u);
  // Row 22 is Python and row 1 the former JavaScript, so the check has moved and not merely been
  // added.
  EXPECT_TRUE(items[22].icon_path.has_value());
  EXPECT_FALSE(items[1].icon_path.has_value());

  // The language already chosen: no step, the caret comes back where it was.
  h.activate(1, 5);
  h.with([&](BlockEditor& e, gui::Window& w, auto& c) { e.set_code_language(id, "python", w, c); });
  EXPECT_EQ(h.editor().undo.size(), 1u);
  EXPECT_EQ(h.caret(), 5u);
  EXPECT_TRUE(h.input_focused(1));

  // One undo reaches "js" again, which also shows that choosing "python" a second time left no
  // step on the stack.
  h.with([](BlockEditor& e, gui::Window& w, auto& c) { e.history(false, w, c); });
  EXPECT_EQ(h.value(), "Intro\n\n```js\nlet a\n  b\n```\n\nEnd\n");

  // Not a code block, or no block at all: nothing.
  const std::string intro = h.block(0).id;
  h.with([&](BlockEditor& e, gui::Window& w, auto& c) {
    e.set_code_language(intro, "rust", w, c);
    e.set_code_language("missing", "rust", w, c);
  });
  EXPECT_EQ(h.value(), "Intro\n\n```js\nlet a\n  b\n```\n\nEnd\n");
}

TEST_F(CodeBlockTest, TheLanguageMenuChoosesByIndexAndItsTriggerShowsTheLabel) {
  const std::string id = h.block(1).id;
  const auto menu = *h.editor().inputs.at(id).language_menu;
  // A window of its own holds only the menu, so all_text returns the trigger's label and none of
  // the page's text.
  gui::Window& shown =
      h.cx().open_window({400, 100}, [&](gui::Window&, gui::App&) { return gui::AnyView(menu); });
  h.settle();
  EXPECT_EQ(gui::test::SceneQuery(shown.scene()).all_text(), "JavaScript / JSX");

  h.activate(1, 2);
  const auto choose = [&](size_t index) {
    // Emits the event the menu itself sends on a choice, so the path under test runs from the
    // editor's subscription to the rewritten fence.
    menu.update(h.app(), [&](tarvic_ui::menu::Menu&, auto& c) {
      c.emit(tarvic_ui::menu::MenuEvent::activated(index));
    });
    h.settle();
  };
  choose(24);
  EXPECT_EQ(h.value(), "Intro\n\n```rust\nlet a\n  b\n```\n\nEnd\n");
  EXPECT_EQ(h.caret(), 2u);
  // The scene is a snapshot of the last draw; without a new draw the query could still read the
  // old label.
  h.cx().draw(shown);
  EXPECT_EQ(gui::test::SceneQuery(shown.scene()).all_text(), "Rust");
  // An index past the table chooses nothing.
  choose(31);
  EXPECT_EQ(h.editor().undo.size(), 1u);

  // Once the block is no longer code the trigger falls back to plain text.
  h.with([](BlockEditor& e, gui::Window& w, auto& c) { e.convert(blocks::Kind::Paragraph{}, w, c); });
  h.cx().draw(shown);
  EXPECT_EQ(gui::test::SceneQuery(shown.scene()).all_text(), "Texto simples");
}

TEST_F(CodeBlockTest, TheCodeIsHighlightedAsTheUserTypes) {
  const auto keyword = *kit::theme(h.app()).highlight_theme()->style("keyword");
  const auto colour_at = [&](size_t offset) -> std::optional<gui::Rgba> {
    // Runs are half open: a run {0, 3} colours offsets 0, 1 and 2. An offset outside all runs, or
    // in a run without a colour, gives nullopt.
    for (const auto& [range, style] : code_input().inline_highlights()) {
      if (range.start <= offset && offset < range.end) return style.color;
    }
    return std::nullopt;
  };
  EXPECT_EQ(colour_at(0), keyword.color->to_rgba());

  h.activate(1, 9);
  h.type("\nconst c");
  EXPECT_EQ(h.block(1).text(), "let a\n  b\nconst c");
  // The typed line break sits at offset 9, so offset 10 is the "c" of "const", a keyword that
  // exists only after the typing.
  EXPECT_EQ(colour_at(10), keyword.color->to_rgba());
  EXPECT_EQ(h.editor().inputs.at(h.block(1).id).highlight.text, "let a\n  b\nconst c");

  // A sync with nothing changed hands back the cached runs without computing them.
  const std::string id = h.block(1).id;
  h.with([&](BlockEditor& e, gui::Window& w, auto& c) {
    // Plants a run no highlighter would produce for this text, one byte wide and without colour.
    // If the sync computed the runs anew, "let" would come back coloured and the planted run would
    // be gone.
    e.inputs.at(id).highlight.runs = {{{0, 1}, kit::HighlightStyle{}}};
    e.sync_inputs(w, c);
    e.refresh_theme(c);
  });
  // The cached run, and the rest of the text unstyled so that the runs cover it.
  ASSERT_EQ(code_input().inline_highlights().size(), 2u);
  EXPECT_EQ(code_input().inline_highlights()[0].first.end, 1u);
  EXPECT_FALSE(code_input().inline_highlights()[1].second.color);

  // A theme switch recomputes them under the new styles.
  kit::Theme::change(kit::ThemeMode::Light, h.app());
  h.with([](BlockEditor& e, auto&, auto& c) { e.refresh_theme(c); });
  const auto light_keyword = *kit::theme(h.app()).highlight_theme()->style("keyword");
  EXPECT_EQ(colour_at(0), light_keyword.color->to_rgba());
}

TEST_F(CodeBlockTest, ABlockTurnedBackIntoCodeAtRestGetsItsColoursAgain) {
  const auto keyword = *kit::theme(h.app()).highlight_theme()->style("keyword");
  // A paragraph without marks has no run at all, so no colour either.
  const auto first_colour = [&]() -> std::optional<gui::Rgba> {
    const auto runs = code_input().inline_highlights();
    // Guards the empty case, since at(0) on an empty list would throw.
    return runs.empty() ? std::nullopt : runs.at(0).second.color;
  };
  ASSERT_EQ(first_colour(), keyword.color->to_rgba());
  // Same text and language as the colours it had at rest: the paragraph's runs must not stay.
  h.activate(1, 0);
  h.with([](BlockEditor& e, gui::Window& w, auto& c) { e.convert(blocks::Kind::Paragraph{}, w, c); });
  EXPECT_FALSE(first_colour());
  h.with([](BlockEditor& e, gui::Window& w, auto& c) { e.convert(blocks::Kind::Code{"js"}, w, c); });
  // Moving to another block leaves the code at rest again, the state in which its first colours
  // were checked.
  h.activate(0, 0);
  EXPECT_EQ(h.value(), "Intro\n\n```js\nlet a\n  b\n```\n\nEnd\n");
  EXPECT_EQ(first_colour(), keyword.color->to_rgba());
}

TEST_F(CodeBlockTest, CopyWritesTheCodeAndShowsTheCopiedStateFor1500Ms) {
  const std::string id = h.block(1).id;
  h.with([&](BlockEditor& e, auto&, auto& c) { e.copy_code(id, c); });
  EXPECT_EQ(macos::clipboard_string(macos::PLAIN_TEXT_TYPE, h.app()).text, "let a\n  b");
  // Holds the block's id and the instant of the copy. The instant tells two copies of the same
  // block apart, which the id alone could not.
  ASSERT_TRUE(h.editor().copied_code);
  EXPECT_EQ(h.editor().copied_code->first, id);

  // The first copy is due to expire at 1500 ms. The second, made at 1000 ms, must last until 2500
  // ms.
  h.cx().advance_clock(1000ms);
  h.with([&](BlockEditor& e, auto&, auto& c) { e.copy_code(id, c); });
  const gui::Instant second = h.editor().copied_code->second;
  // The first copy's timer finds the later copy and leaves it.
  h.cx().advance_clock(1499ms);
  ASSERT_TRUE(h.editor().copied_code);
  EXPECT_EQ(h.editor().copied_code->second, second);
  h.cx().advance_clock(1ms);
  EXPECT_FALSE(h.editor().copied_code);

  // Only code blocks copy.
  const std::string intro = h.block(0).id;
  h.with([&](BlockEditor& e, auto&, auto& c) { e.copy_code(intro, c); });
  EXPECT_FALSE(h.editor().copied_code);
  // The clipboard still holds the code, so the refused copy of "Intro" wrote nothing.
  EXPECT_EQ(macos::clipboard_string(macos::PLAIN_TEXT_TYPE, h.app()).text, "let a\n  b");
}

TEST_F(CodeBlockTest, ABlockAtRestKeepsItsColoursButNotItsParseUntilItIsEditedOrRestyled) {
  const std::string id = h.block(1).id;
  // Looks the record up on each call, so every check reads the cache as it is then and not a
  // reference kept from before an edit.
  const auto cache = [&]() -> const code_highlight::CodeHighlight& {
    return h.editor().inputs.at(id).highlight;
  };
  const auto keyword = *kit::theme(h.app()).highlight_theme()->style("keyword");
  const auto first_colour = [&] { return code_input().inline_highlights().at(0).second.color; };
  // Nobody edits it: the colours stay in its input, the parse tree and the cache's runs are gone.
  EXPECT_FALSE(cache().highlighter);
  EXPECT_TRUE(cache().runs.empty());
  EXPECT_EQ(first_colour(), keyword.color->to_rgba());

  // Typing in it parses it whole again, and the block in use keeps its parse for the next key.
  h.activate(1, 9);
  h.type("\nconst c");
  // Keeping the highlighter is what spares the next key a parse from nothing; only the block in
  // use pays for holding it.
  ASSERT_TRUE(cache().highlighter);
  EXPECT_EQ(cache().text, "let a\n  b\nconst c");
  EXPECT_EQ(first_colour(), keyword.color->to_rgba());

  // Restyled while another block is in use, it lets the parse go again; a theme switch colours it
  // from a fresh parse.
  h.activate(0, 0);
  h.with([](BlockEditor& e, auto&, auto& c) { e.refresh_theme(c); });
  EXPECT_FALSE(cache().highlighter);
  kit::Theme::change(kit::ThemeMode::Light, h.app());
  h.with([](BlockEditor& e, auto&, auto& c) { e.refresh_theme(c); });
  const auto light_keyword = *kit::theme(h.app()).highlight_theme()->style("keyword");
  EXPECT_EQ(first_colour(), light_keyword.color->to_rgba());
  EXPECT_FALSE(cache().highlighter);
}

TEST_F(CodeBlockTest, TheLanguageMenuGetsItsRowsWhenItsBlockIsHoveredOrEdited) {
  const auto rows = [&](size_t index) {
    return h.editor().inputs.at(h.block(index).id).language_menu->read(h.app()).items().size();
  };
  // A second page with two code blocks, so that filling one menu can be told from filling both.
  EditorHarness page("```js\nlet a\n```\n\n```python\nb = 1\n```");
  const auto page_rows = [&](size_t index) {
    return page.editor().inputs.at(page.block(index).id).language_menu->read(page.app()).items().size();
  };
  // Drawn but never hovered or edited: the menus exist, without rows.
  EXPECT_EQ(page_rows(0), 0u);
  EXPECT_EQ(page_rows(1), 0u);
  gui::test::TestInput input(page.cx(), page.window());
  const auto cell = gui::test::SceneQuery(page.window().scene()).find("block-cell-" + page.block(1).id);
  ASSERT_TRUE(cell);
  // The pointer has to land on the drawn cell, since hovering is found from the scene's bounds;
  // its centre keeps clear of the neighbouring block.
  input.mouse_move(cell->bounds.center());
  page.settle();
  EXPECT_EQ(page.editor().hovered_code, page.block(1).id);
  EXPECT_EQ(page_rows(1), 31u);
  // Only the hovered block's menu was filled; the other still waits for its own hover or edit.
  EXPECT_EQ(page_rows(0), 0u);

  // An edit of the block in use fills its menu, and the rows follow its language from then on.
  EXPECT_EQ(rows(1), 0u);
  h.activate(1, 0);
  // Activation alone isn't asserted to fill the menu; the rows are counted after an edit.
  h.type("x");
  ASSERT_EQ(rows(1), 31u);
  const std::string id = h.block(1).id;
  h.with([&](BlockEditor& e, gui::Window& w, auto& c) { e.set_code_language(id, "python", w, c); });
  const auto& items = h.editor().inputs.at(id).language_menu->read(h.app()).items();
  EXPECT_TRUE(items[22].icon_path.has_value());
  EXPECT_FALSE(items[1].icon_path.has_value());
}

}  // namespace
