// The editor's view on the headless backend: rows with their gutter tools, markers, checkboxes and
// content by kind, the pointer handlers of the rows, the slash menu's place and keys, the end area,
// and the editor's key bindings reaching their actions in their own contexts.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <typeindex>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "gui/div.h"
#include "gui/test/test_platform.h"
#include "input/actions.h"
#include "kit/popup_menu.h"
#include "src/block_editor.h"
#include "tests/ui/support/editor_harness.h"
#include "tests/ui/support/editor_screen.h"

namespace {

using block_editor::BlockEditor;
using gui::test::SceneQuery;
using tarvic_ui::menu::Menu;
using ui_test::EditorHarness;
using namespace std::chrono_literals;

// The midpoint of a box in the box's own coordinates: origin (10, 20) with size 40 by 8 gives (30,
// 24). The tests aim the pointer with it.
gui::Point centre(const gui::Bounds& b) {
  return {b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2};
}

// Looks the id up in the scene as it stands at the call and returns a copy of the bounds, so a box
// taken before a change has to be fetched again after it. An id that was not painted gives
// nullopt, and the tests that dereference the result directly rely on the element being there.
std::optional<gui::Bounds> painted(EditorHarness& h, const std::string& id) {
  const auto element = SceneQuery(h.window().scene()).find(id);
  if (!element) return std::nullopt;
  return element->bounds;
}

// The line heights of the text painted inside element `id`.
std::vector<float> line_heights(EditorHarness& h, const std::string& id) {
  std::vector<float> heights;
  const auto element = SceneQuery(h.window().scene()).find(id);
  // An element that was not painted gives an empty list, so a caller must check for that before it
  // reads the first height.
  if (!element) return heights;
  const auto& primitives = h.window().scene().primitives();
  // An element owns the half-open range [first, last) of the scene's flat list of primitives. The
  // second bound keeps the walk inside the list, and primitives other than text lines are skipped.
  for (size_t i = element->first; i < element->last && i < primitives.size(); ++i)
    if (const auto* line = std::get_if<gui::TextLine>(&primitives[i])) heights.push_back(line->line_height);
  return heights;
}

std::string text_of(EditorHarness& h, const std::string& id) {
  return SceneQuery(h.window().scene()).text_of(id);
}

TEST(BlockEditorViewTest, HoveringARowFadesItsToolsInAndLeavingFadesThemOut) {
  EditorHarness h("first\n\nsecond");
  gui::test::TestInput input(h.cx(), h.window());
  const std::string first = h.block(0).id;
  const std::string second = h.block(1).id;
  // The tools are in the tree at opacity 0 already.
  ASSERT_TRUE(painted(h, "add-" + first));
  ASSERT_TRUE(painted(h, "drag-" + first));
  // The tween exists before the pointer has touched the row; at() would throw if it were made only
  // on the first hover.
  EXPECT_EQ(h.editor().handle_tweens.at(first).value(), 0.0f);

  const gui::Bounds row = *painted(h, "block-" + first);
  input.mouse_move(centre(row));
  EXPECT_EQ(h.editor().hovered_row, first);
  EXPECT_EQ(h.editor().handle_tweens.at(first).target(), 1.0f);
  h.cx().advance_clock(60ms);
  // Together with the next step this brackets the fade's length: still running at 60 ms, finished
  // by 60 + 80 = 140 ms. A new duration outside that range means changing these steps too.
  const float halfway = h.editor().handle_tweens.at(first).value();
  EXPECT_GT(halfway, 0.0f);
  EXPECT_LT(halfway, 1.0f);
  // The fade keeps asking for frames by itself until it ends.
  h.cx().advance_clock(80ms);
  EXPECT_EQ(h.editor().handle_tweens.at(first).value(), 1.0f);
  EXPECT_FALSE(h.editor().handle_tweens.at(first).moving());

  // Straight into the next row: the first fades out, the second in.
  input.mouse_move(centre(*painted(h, "block-" + second)));
  EXPECT_EQ(h.editor().hovered_row, second);
  // Well past the 140 ms by which a fade is known to end, so both the fade out and the fade in
  // have settled.
  h.cx().advance_clock(200ms);
  EXPECT_EQ(h.editor().handle_tweens.at(first).value(), 0.0f);
  EXPECT_EQ(h.editor().handle_tweens.at(second).value(), 1.0f);
  ASSERT_TRUE(painted(h, "add-" + first));
}

TEST(BlockEditorViewTest, TheAddButtonAddsABlockAfterItsRow) {
  EditorHarness h("first\n\nsecond");
  gui::test::TestInput input(h.cx(), h.window());
  const std::string first = h.block(0).id;
  // Hovers the row first, the way a real pointer reaches the button inside it.
  input.mouse_move(centre(*painted(h, "block-" + first)));
  input.click(centre(*painted(h, "add-" + first)));
  // The new block takes index 1 and becomes active, while "second" moves from index 1 to 2.
  // Checking the id at index 0 shows that the clicked row itself stayed in place.
  ASSERT_EQ(h.block_count(), 3u);
  EXPECT_EQ(h.block(0).id, first);
  EXPECT_EQ(h.block(2).text(), "second");
  EXPECT_EQ(h.active_index(), 1u);
}

TEST(BlockEditorViewTest, ClickingACheckboxTogglesTheTaskAsOneUndoStep) {
  EditorHarness h("- [ ] buy milk\n- [x] done");
  gui::test::TestInput input(h.cx(), h.window());
  const std::string id = h.block(0).id;
  EXPECT_EQ(text_of(h, "check-" + id), "☐");
  EXPECT_EQ(text_of(h, "check-" + h.block(1).id), "☑");
  // Counted just before the click, so that any steps already on the stack do not matter and only
  // the difference of one is tested.
  const size_t steps = h.editor().undo.size();
  input.click(centre(*painted(h, "check-" + id)));
  EXPECT_EQ(h.block(0).kind, blocks::Kind(blocks::Kind::Task{true}));
  EXPECT_EQ(h.value(), "- [x] buy milk\n- [x] done");
  EXPECT_EQ(h.editor().undo.size(), steps + 1);
  EXPECT_EQ(text_of(h, "check-" + id), "☑");
  EXPECT_EQ(h.count(block_editor::EditorEvent::Changed), 1u);

  // Passing false steps backwards through the history. The id is read again from the block
  // afterwards, so the check does not depend on undo keeping the old one.
  h.with([](BlockEditor& e, gui::Window& w, auto& c) { e.history(false, w, c); });
  EXPECT_EQ(h.value(), "- [ ] buy milk\n- [x] done");
  EXPECT_EQ(text_of(h, "check-" + h.block(0).id), "☐");
}

TEST(BlockEditorViewTest, RawMarkdownShowsRenderedUntilClickedThenItsTextWithTheCaretAtTheEnd) {
  const std::string table = "| a | b |\n| --- | --- |\n| 1 | 2 |";
  EditorHarness h("intro\n\n" + table + "\n\nafter");
  gui::test::TestInput input(h.cx(), h.window());
  ASSERT_EQ(h.block_count(), 3u);
  // A table is kept as one raw block. Its row paints either "md-" (the rendered form) or
  // "block-cell-" (the editable text), and the checks below follow the switch from one to the
  // other and back.
  ASSERT_TRUE(h.block(1).kind.is<blocks::Kind::Source>());
  const std::string id = h.block(1).id;
  ASSERT_TRUE(painted(h, "source-" + id));
  ASSERT_TRUE(painted(h, "md-" + id));
  EXPECT_FALSE(painted(h, "block-cell-" + id));

  input.click(centre(*painted(h, "source-" + id)));
  EXPECT_EQ(h.active_index(), 1u);
  EXPECT_TRUE(h.input_focused(1));
  // The caret is a byte offset into the text, so the end is the size of the string.
  EXPECT_EQ(h.caret(), h.block(1).text().size());
  EXPECT_FALSE(painted(h, "md-" + id));
  ASSERT_TRUE(painted(h, "block-cell-" + id));
  EXPECT_EQ(h.input_text(1), table);

  // Another block active: the rendered form again.
  h.activate(0, 0);
  EXPECT_TRUE(painted(h, "md-" + id));
}

TEST(BlockEditorViewTest, EveryKindShowsItsMarkerAndTextSize) {
  // Blocks are addressed by position from here on: 0 to 2 are the headings, 3 the paragraph, 4 the
  // bullet, 5 the numbered item, 6 the quote, 7 the code and 8 the divider. Adding a block in the
  // middle shifts every later index.
  EditorHarness h(
      "# One\n\n## Two\n\n### Three\n\nplain\n\n- bullet\n\n3. third\n\n> quoted\n\n```\ncode\n```\n\n---");
  ASSERT_EQ(h.block_count(), 9u);
  struct Case {
    size_t block;
    float size;
    std::string marker;  // the row's text besides its content
  };
  const std::vector<Case> cases{
      {0, 30, ""},  {1, 27, ""},   {2, 24, ""},  {3, 22, ""},
      {4, 22, "•"}, {5, 22, "3."}, {6, 22, "▎"}, {7, 19, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    const std::string id = h.block(c.block).id;
    const std::vector<float> heights = line_heights(h, "block-cell-" + id);
    ASSERT_FALSE(heights.empty());
    // Line height is the text size times 1.6, so size 30 gives 48 px and size 22 gives 35.2 px.
    // Only the first line of the cell is measured.
    EXPECT_FLOAT_EQ(heights.front(), c.size * 1.6f);
    const std::string row_text = text_of(h, "block-" + id);
    const std::string cell_text = text_of(h, "block-cell-" + id);
    if (c.marker.empty()) {
      // Without a marker the row must paint no text beyond its content, so the two strings have to
      // match exactly.
      EXPECT_EQ(row_text, cell_text);
    } else {
      // The marker is painted before the content, so it is a prefix of the row's text. Both size()
      // and substr() count bytes, which keeps the comparison right for "•", three bytes long in
      // UTF-8.
      EXPECT_EQ(row_text.substr(0, c.marker.size()), c.marker);
    }
  }
  // The divider is a 2 px rule with 12 px above and below.
  const std::string divider = h.block(8).id;
  const auto rule = painted(h, "divider-" + divider);
  ASSERT_TRUE(rule);
  EXPECT_EQ(rule->size.height, 2.0f);
  // The whole row is 34 px: the rule, its two margins, and 8 px more.
  EXPECT_EQ(painted(h, "block-" + divider)->size.height, 2.0f + 24 + 8);
  // The code frame is padded by 30 px and its bounds recorded.
  const std::string code = h.block(7).id;
  // One line of code at size 19 is 30.4 px high; with 30 px above and 30 px below, the cell comes
  // to 90.4 px.
  EXPECT_EQ(painted(h, "block-cell-" + code)->size.height, 19 * 1.6f + 60);
  EXPECT_TRUE(h.editor().row_bounds->contains("__code-" + code));
}

TEST(BlockEditorViewTest, ANumberedBlockShowsTheNumberOfItsOwnKind) {
  // The numbers are deliberately out of sequence: each row has to show 1, 7 and 2 as written, not
  // a count of its position.
  EditorHarness h("1. one\n\n7. seven\n\n2. two");
  ASSERT_EQ(h.block_count(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const auto* numbered = h.block(i).kind.get<blocks::Kind::Numbered>();
    ASSERT_TRUE(numbered);
    const std::string row = text_of(h, "block-" + h.block(i).id);
    // The row's text holds one painted piece per line, the number first, so cutting at the first
    // line break leaves just the marker. Without a line break the whole text would be compared.
    EXPECT_EQ(row.substr(0, row.find('\n')), std::to_string(numbered->number) + ".");
  }
}

TEST(BlockEditorViewTest, PressesInTheRowActivateOnlyRightOfTheGutterAndOnlyWithTheLeftButton) {
  EditorHarness h("first\n\nsecond");
  gui::test::TestInput input(h.cx(), h.window());
  const std::string second = h.block(1).id;
  const gui::Bounds row = *painted(h, "block-" + second);
  const float y = centre(row).y;

  // In the gutter, clear of both tools: nothing becomes active.
  input.click({row.origin.x + 55, y});
  EXPECT_EQ(h.active_index(), std::nullopt);
  EXPECT_EQ(h.editor().press, std::nullopt);

  // The right button does nothing in the editor.
  h.with([&](BlockEditor& e, gui::Window& w, auto& c) { e.select_block(h.block(0).id, w, c); });
  input.mouse_down({row.origin.x + 70, y}, gui::MouseButton::Right);
  input.mouse_up({row.origin.x + 70, y}, gui::MouseButton::Right);
  EXPECT_EQ(h.editor().selected, h.block(0).id);
  EXPECT_EQ(h.active_index(), 0u);

  // A double click right of the gutter activates the block (the right press above opened the
  // input's own menu: a fresh page).
  EditorHarness g("first\n\nsecond");
  gui::test::TestInput pointer(g.cx(), g.window());
  const gui::Bounds other = *painted(g, "block-" + g.block(1).id);
  // The last argument is the click count; press and release both carry 2, as in the second half of
  // a double click.
  pointer.mouse_down({other.origin.x + 70, centre(other).y}, gui::MouseButton::Left, 2);
  pointer.mouse_up({other.origin.x + 70, centre(other).y}, gui::MouseButton::Left, 2);
  EXPECT_EQ(g.active_index(), 1u);
  EXPECT_EQ(g.editor().selected, std::nullopt);
  EXPECT_GE(g.count(block_editor::EditorEvent::Focused), 1u);
}

TEST(BlockEditorViewTest, TheDragHandleSelectsItsBlockAsAWhole) {
  EditorHarness h("first\n\nsecond");
  gui::test::TestInput input(h.cx(), h.window());
  const std::string second = h.block(1).id;
  // Press and release at the same point is a click, not a drag, and it selects the block as a
  // whole. Focus then sits on the editor's own handle instead of in the block's input.
  input.click(centre(*painted(h, "drag-" + second)));
  EXPECT_EQ(h.editor().selected, second);
  EXPECT_EQ(h.editor().active, second);
  EXPECT_TRUE(h.editor().focus_handle.is_focused(h.window()));
  // Shown as selected while the editor holds the focus.
  const auto quads = SceneQuery(h.window().scene()).quads_of("block-" + second);
  // Only the presence of a painted quad is checked, not its colour.
  ASSERT_FALSE(quads.empty());
}

TEST(BlockEditorViewTest, AnActiveBlockBelowTheWindowStillTakesTheKeys) {
  std::string page;
  for (int i = 0; i < 120; ++i) page += "block " + std::to_string(i) + "\n\n";
  EditorHarness h(page);
  h.activate(110, 0);
  // A precondition: with 120 blocks the neighbour of the active one is not painted, which shows
  // that this part of the page lies outside the painted rows. If the window grew enough to paint
  // it, typing below would no longer exercise that case.
  ASSERT_FALSE(painted(h, "block-" + h.block(109).id));
  h.type("x");
  // The caret was put at offset 0, so the typed letter lands in front of the block's own text.
  EXPECT_EQ(h.block(110).text(), "xblock 110");
}

TEST(BlockEditorViewTest, DraggingAHandleSelectsItsBlockAndFadesEveryRowsTools) {
  EditorHarness h("first\n\nsecond");
  gui::test::TestInput input(h.cx(), h.window());
  const std::string first = h.block(0).id;
  input.mouse_move(centre(*painted(h, "block-" + first)));
  h.cx().advance_clock(200ms);
  // The tools must be fully shown before the drag starts, otherwise the fade to 0 checked below
  // would prove nothing.
  ASSERT_EQ(h.editor().handle_tweens.at(first).value(), 1.0f);
  const gui::Point grip = centre(*painted(h, "drag-" + first));
  input.mouse_down(grip);
  // A move of 10 px with the button held is enough to turn the press into a drag, where the click
  // in the test above stayed a plain selection.
  input.mouse_move({grip.x, grip.y + 10}, gui::MouseButton::Left);
  ASSERT_TRUE(h.app().has_active_drag());
  EXPECT_EQ(h.editor().selected, first);
  // The drag overrides the hover: the target drops to 0 as soon as it begins, and the release
  // comes only after the fade has been checked.
  EXPECT_EQ(h.editor().handle_tweens.at(first).target(), 0.0f);
  h.cx().advance_clock(200ms);
  EXPECT_EQ(h.editor().handle_tweens.at(first).value(), 0.0f);
  input.mouse_up({grip.x, grip.y + 10});
  EXPECT_FALSE(h.app().has_active_drag());
}

TEST(BlockEditorViewTest, TheEndAreaIsAsTallAsOneLineAndAMarginAndActivatesTheLastEmptyParagraph) {
  EditorHarness h("text");
  gui::test::TestInput input(h.cx(), h.window());
  // An empty paragraph last.
  h.activate(0, 4);
  h.key("enter");
  const auto end = painted(h, "document-end");
  ASSERT_TRUE(end);
  // One line of body text is 22 * 1.6 = 35.2 px, and the margin adds 24 px.
  EXPECT_FLOAT_EQ(end->size.height, 59.2f);
  // Taken after Enter has already made the empty paragraph, so an equal count after the click
  // shows that the paragraph was reused and no second one was appended.
  const size_t blocks = h.block_count();
  input.click(centre(*end));
  EXPECT_EQ(h.block_count(), blocks);
  EXPECT_EQ(h.active_index(), blocks - 1);

  h.with([](BlockEditor& e, gui::Window&, auto& c) { e.set_end_space(300, c); });
  // The given space replaces the default height; it is not added to the 59.2 px.
  EXPECT_FLOAT_EQ(painted(h, "document-end")->size.height, 300.0f);
}

TEST(BlockEditorViewTest, TheSlashMenuHangsUnderTheActiveRowAndTakesUpDownAndEscape) {
  EditorHarness h("above");
  h.activate(0, 5);
  h.key("enter");
  h.type("/");
  const std::string id = h.block(1).id;
  const auto anchor = painted(h, "slash-menu-anchor");
  ASSERT_TRUE(anchor);
  const gui::Bounds row = *painted(h, "block-" + id);
  // The anchor is at the row's bottom edge and 36 px in from its left edge, so it follows the
  // height of the row the slash was typed in.
  EXPECT_FLOAT_EQ(anchor->origin.y, row.origin.y + row.size.height);
  EXPECT_FLOAT_EQ(anchor->origin.x, row.origin.x + 36);

  // Held by reference, so each later read sees the menu as the last key left it.
  const Menu& menu = h.editor().slash_menu.read(h.app());
  // Entry 0 is the group label, which cannot be chosen, so the highlight starts at 1. The keys
  // below take it to 2, back to 1 and then round to the last entry.
  EXPECT_EQ(menu.highlighted(), 1u);
  h.key("down");
  EXPECT_EQ(menu.highlighted(), 2u);
  // The caret stays right after the slash, which shows that the arrow went to the menu and not to
  // the block's input.
  EXPECT_EQ(h.caret(), 1u);
  h.key("up");
  h.key("up");
  // Up from the first entry wraps to "Fechar menu".
  EXPECT_EQ(menu.highlighted(), menu.items().size() - 1);
  EXPECT_EQ(h.caret(), 1u);

  h.key("escape");
  EXPECT_FALSE(h.editor().slash_open);
  EXPECT_FALSE(menu.is_open());
  EXPECT_FALSE(painted(h, "slash-menu-anchor"));
  // The key went no further: the block keeps its text, the caret and the focus.
  EXPECT_EQ(h.block(1).text(), "/");
  EXPECT_EQ(h.active_index(), 1u);
  EXPECT_TRUE(h.input_focused(1));

  // Closed, Up and Down no longer move the menu's highlight.
  const auto highlight = menu.highlighted();
  h.key("down");
  h.key("up");
  EXPECT_EQ(menu.highlighted(), highlight);
  EXPECT_FALSE(h.editor().slash_open);
}

TEST(BlockEditorViewTest, TheSlashMenuFiltersByTheQueryAndChoosesWithEnterOrThePointer) {
  struct Case {
    std::string typed;
    std::vector<std::string> entries;
  };
  // The query matches anywhere in a label and ignores case, so "lis" finds both "Lista" and
  // "Checklist". A second slash is dropped from it. Accents do count: "tít" finds the three
  // headings, "titulo" finds nothing.
  const std::vector<Case> cases{
      {"/lis", {"Lista", "Lista numerada", "Checklist"}},
      {"//cód", {"Código"}},
      {"/tít", {"Título 1", "Título 2", "Título 3"}},
      {"/titulo", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EditorHarness h;
    h.activate(0, 0);
    h.type(c.typed);
    h.cx().advance_clock(300ms);
    std::vector<std::string> shown;
    for (const auto& [label, kind] : h.editor().filtered_kinds()) shown.emplace_back(label);
    EXPECT_EQ(shown, c.entries);
    // The rows painted in the open menu.
    const std::string painted_text = SceneQuery(h.window().scene()).all_text();
    for (const std::string& entry : c.entries)
      EXPECT_NE(painted_text.find(entry), std::string::npos) << entry;
    // A query without matches leaves the menu open with a message in place of the entries.
    if (c.entries.empty()) {
      EXPECT_NE(painted_text.find("Nenhum bloco encontrado"), std::string::npos);
    }
  }

  // Enter chooses the highlighted entry.
  {
    EditorHarness h;
    h.activate(0, 0);
    h.type("/lis");
    // The highlight begins on the first match, "Lista", so one step down reaches "Lista numerada".
    // Choosing it also removes the typed "/lis", which is why the block ends up empty.
    h.key("down");
    h.key("enter");
    EXPECT_EQ(h.block(0).kind, blocks::Kind(blocks::Kind::Numbered{1}));
    EXPECT_EQ(h.block(0).text(), "");
    EXPECT_FALSE(h.editor().slash_open);
  }
  // So does a click on an entry.
  {
    EditorHarness h;
    gui::test::TestInput input(h.cx(), h.window());
    h.activate(0, 0);
    h.type("/tít");
    h.cx().advance_clock(300ms);
    // Entry 3 of the menu (after the group label) is "Título 3".
    const auto item = SceneQuery(h.window().scene()).find("menu-item#3");
    ASSERT_TRUE(item);
    // Position 0 means the label is the first text in the entry, so the click below is known to
    // land on the right heading.
    EXPECT_EQ(SceneQuery(h.window().scene()).text_of("menu-item#3").find("Título 3"), 0u);
    input.click(centre(item->bounds));
    EXPECT_EQ(h.block(0).kind, blocks::Kind(blocks::Kind::Heading{3}));
    EXPECT_EQ(h.block(0).text(), "");
    EXPECT_FALSE(h.editor().slash_open);
    EXPECT_EQ(h.value(), "### ");
  }
}

TEST(BlockEditorViewTest, TheTypeMenuConvertsTheActiveBlockAndChecksItsKind) {
  EditorHarness h("5. fifth\n\nplain");
  const std::string numbered = h.block(0).id;
  h.with([&](BlockEditor& e, gui::Window& w, auto& c) { e.select_block(numbered, w, c); });
  // Collects the labels of the entries drawn with the check icon. A list is returned so that a
  // stale second check would show up as well as a missing one.
  const auto checked = [&] {
    std::vector<std::string> labels;
    for (const auto& item : h.editor().type_menu.read(h.app()).items())
      if (item.icon_path == std::optional<std::string>("iconoir/regular/check.svg"))
        labels.push_back(item.label);
    return labels;
  };
  EXPECT_EQ(checked(), std::vector<std::string>{"Lista numerada"});
  const auto activate = [&](size_t index) {
    h.editor().type_menu.update(h.app(), [&](Menu& m, gui::Context<Menu>& c) { m.activate(index, c); });
    h.settle();
  };
  // The kind it already has: nothing changes.
  const size_t steps = h.editor().undo.size();
  // This 5 is the entry's index in the menu, while the 5 in the next line is the list number from
  // the text. Choosing the kind the block already has must keep that number and must not add an
  // undo step.
  activate(5);
  EXPECT_EQ(h.block(0).kind, blocks::Kind(blocks::Kind::Numbered{5}));
  EXPECT_EQ(h.editor().undo.size(), steps);
  // Another kind converts and moves the check.
  activate(7);
  EXPECT_TRUE(h.block(0).kind.is<blocks::Kind::Quote>());
  EXPECT_EQ(h.block(0).text(), "fifth");
  EXPECT_EQ(checked(), std::vector<std::string>{"Citação"});
  EXPECT_EQ(h.value(), "> fifth\n\nplain");
}

// ---- key bindings ----

// A window whose root holds the editor inside a box that hears every action on its way down (capture
// phase, letting it go on): what a keystroke dispatched, whoever handles it afterwards.
struct Recorder {
  gui::Entity<BlockEditor> editor;
  // Not owned: it points at the harness's own log, which has to outlive this view and the handlers
  // it builds.
  std::vector<std::string>* log;

  gui::AnyElement render(gui::Window&, gui::Context<Recorder>&) {
    gui::Div root = gui::div().id("recorder").size_full();
    // Makes one handler per action name. The pointer and the name are captured by value, so a
    // handler stays usable after render has returned and does not refer back to this view.
    const auto hear = [log = log](auto name) {
      return [log, name](const auto&, gui::Window&, gui::App&) { log->push_back(std::string(name)); };
    };
    // Listeners are tied to one action type each, so only the actions listed here are ever
    // recorded. A keystroke that dispatches another action leaves the log empty, and a new editor
    // action needs its own line before a test can see it.
    gui::Div heard =
        std::move(root)
            .capture_action<block_editor::SelectDocument>(hear(block_editor::SelectDocument::NAME))
            .capture_action<block_editor::FormatBold>(hear(block_editor::FormatBold::NAME))
            .capture_action<block_editor::FormatItalic>(hear(block_editor::FormatItalic::NAME))
            .capture_action<block_editor::FormatUnderline>(hear(block_editor::FormatUnderline::NAME))
            .capture_action<block_editor::FormatCode>(hear(block_editor::FormatCode::NAME))
            .capture_action<block_editor::PastePlain>(hear(block_editor::PastePlain::NAME))
            .capture_action<input::state::Copy>(hear(input::state::Copy::NAME))
            .capture_action<input::state::Cut>(hear(input::state::Cut::NAME))
            .capture_action<input::state::Paste>(hear(input::state::Paste::NAME))
            .capture_action<input::state::SelectAll>(hear(input::state::SelectAll::NAME));
    return gui::AnyElement(std::move(heard).child(gui::AnyElement(editor)));
  }
};

// Opens a window with the recorder around an editor and returns, for each keystroke, the names of
// the recorded actions it dispatched. The recorder keeps the address of the log, so an instance
// must stay where it was built.
class BindingHarness {
 public:
  BindingHarness() {
    // Bindings are registered before the window opens. The editor's come last, after those of the
    // input, because both bind some of the same keys and the tests expect the editor's to win.
    input::state::init(cx_.app());
    kit::popup_menu::init(cx_.app());
    block_editor::init(cx_.app());
    window_ = &cx_.open_window({800, 1200}, [&](gui::Window& window, gui::App& app) {
      // The editor has to exist before the recorder, which takes a handle to it.
      editor_ = app.new_entity<BlockEditor>(
          [&](gui::Context<BlockEditor>& c) { return BlockEditor::new_(window, c); });
      recorder_ = app.new_entity<Recorder>([&](auto&) { return Recorder{*editor_, &log}; });
      return gui::AnyView(*recorder_);
    });
    input_.emplace(cx_, *window_);
    // Runs last because with() needs both the window and the editor in place. The text gives two
    // blocks: "alpha beta" at index 0 and "gamma" at index 1.
    with([](BlockEditor& e, gui::Window& w, auto& c) { e.set_value("alpha beta\n\ngamma", w, c); });
  }
  template <class F>
  void with(F&& fn) {
    editor_->update(cx_.app(), [&](BlockEditor& e, gui::Context<BlockEditor>& c) { fn(e, *window_, c); });
    // Lets work queued by the callback finish, so the caller sees the settled state.
    cx_.run_until_parked();
  }
  std::vector<std::string> press(std::string_view keystroke) {
    // Clearing first makes the result belong to this keystroke alone; the return value is a copy
    // that a later press does not touch.
    log.clear();
    input_->keystroke(keystroke);
    return log;
  }
  gui::App& app() { return cx_.app(); }
  gui::Window& window() { return *window_; }
  const BlockEditor& editor() { return editor_->read(cx_.app()); }

  // Declared ahead of the application context, so it is destroyed after it and the recorder's
  // pointer stays valid while the views are torn down.
  std::vector<std::string> log;

 private:
  gui::test::TestAppContext cx_;
  gui::Window* window_ = nullptr;
  std::optional<gui::Entity<BlockEditor>> editor_;
  std::optional<gui::Entity<Recorder>> recorder_;
  std::optional<gui::test::TestInput> input_;
};

TEST(BlockEditorBindingsTest, EighteenBindingsInTheirOrderAndContexts) {
  const auto bindings = block_editor::key_bindings();
  ASSERT_EQ(bindings.size(), 18u);
  // Position matters here: the list is compared index by index. The repeated pairs are separate
  // bindings, not slips: select-all and copy each take four of the eighteen places.
  const std::vector<std::pair<std::string, std::string>> expected{
      {"cmd-a", "blocks::SelectDocument"},
      {"ctrl-a", "blocks::SelectDocument"},
      {"cmd-a", "blocks::SelectDocument"},
      {"ctrl-a", "blocks::SelectDocument"},
      {"cmd-c", "input::Copy"},
      {"ctrl-c", "input::Copy"},
      {"cmd-c", "input::Copy"},
      {"ctrl-c", "input::Copy"},
      {"cmd-x", "input::Cut"},
      {"ctrl-x", "input::Cut"},
      {"cmd-v", "input::Paste"},
      {"ctrl-v", "input::Paste"},
      {"cmd-shift-v", "blocks::PastePlain"},
      {"ctrl-shift-v", "blocks::PastePlain"},
      {"cmd-b", "blocks::FormatBold"},
      {"cmd-i", "blocks::FormatItalic"},
      {"cmd-u", "blocks::FormatUnderline"},
      {"cmd-e", "blocks::FormatCode"},
  };
  for (size_t i = 0; i < bindings.size(); ++i) {
    SCOPED_TRACE(i);
    // Both sides go through unparse(), so the comparison is between normalised spellings and not
    // between the strings as typed.
    EXPECT_EQ(bindings[i].keystroke.unparse(), gui::Keystroke::parse(expected[i].first)->unparse());
    EXPECT_EQ(bindings[i].action->name(), expected[i].second);
  }
  // The six actions are registered and build from any JSON value.
  for (const char* name : {"blocks::FormatBold", "blocks::FormatItalic", "blocks::FormatUnderline",
                           "blocks::FormatCode", "blocks::PastePlain", "blocks::SelectDocument"}) {
    SCOPED_TRACE(name);
    // The number 42 stands for an arbitrary payload: these actions take no data, so building them
    // must succeed whatever the value is.
    const auto built = gui::ActionRegistry::global().build(name, nlohmann::ordered_json(42));
    ASSERT_TRUE(built);
    EXPECT_EQ((*built)->name(), name);
    EXPECT_TRUE((*built)->equals(*(*built)->clone()));
    const auto* docs = gui::ActionRegistry::global().docs(name);
    ASSERT_TRUE(docs);
    EXPECT_TRUE(docs->documentation.empty());
  }
  // Equality has to tell action types apart, even though neither action was given any data.
  EXPECT_FALSE(block_editor::FormatBold().equals(block_editor::FormatItalic()));
}

TEST(BlockEditorBindingsTest, InsideABlockInputEveryKeyReachesTheEditorsAction) {
  BindingHarness h;
  h.with([](BlockEditor& e, gui::Window& w, auto& c) { e.activate(0, 0, w, c); });
  struct Case {
    std::string keystroke;
    std::string action;
  };
  const std::vector<Case> cases{
      {"cmd-a", "blocks::SelectDocument"},
      {"ctrl-a", "blocks::SelectDocument"},
      {"cmd-c", "input::Copy"},
      {"ctrl-c", "input::Copy"},
      {"cmd-x", "input::Cut"},
      {"ctrl-x", "input::Cut"},
      {"cmd-v", "input::Paste"},
      {"ctrl-v", "input::Paste"},
      {"cmd-shift-v", "blocks::PastePlain"},
      {"ctrl-shift-v", "blocks::PastePlain"},
      {"cmd-b", "blocks::FormatBold"},
      {"cmd-i", "blocks::FormatItalic"},
      {"cmd-u", "blocks::FormatUnderline"},
      {"cmd-e", "blocks::FormatCode"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keystroke);
    // Activated again for every key, since an earlier one such as select-all or cut may have moved
    // the focus, the selection or the text.
    h.with([](BlockEditor& e, gui::Window& w, auto& cx) { e.activate(0, 0, w, cx); });
    ASSERT_TRUE(h.editor().state(0).read(h.app()).focus_handle().is_focused(h.window()));
    const auto heard = h.press(c.keystroke);
    ASSERT_FALSE(heard.empty());
    // The editor's binding wins over the input's own (its "cmd-a" is the input's select-all).
    EXPECT_EQ(heard.front(), c.action);
  }
  // The formatting keys have no control-key form.
  for (const char* keystroke : {"ctrl-b", "ctrl-i", "ctrl-u", "ctrl-e"}) {
    SCOPED_TRACE(keystroke);
    // Other recorded actions are allowed here, and so is none at all; only the editor's formatting
    // actions are ruled out.
    for (const std::string& heard : h.press(keystroke)) EXPECT_FALSE(heard.starts_with("blocks::Format"));
  }
}

TEST(BlockEditorBindingsTest, WithTheEditorFocusedItsOwnContextBindsSelectCopyAndPasteButNotFormatting) {
  BindingHarness h;
  // Selecting a block as a whole moves the focus from its input to the editor itself, so the keys
  // below are matched in the editor's own context.
  h.with([&](BlockEditor& e, gui::Window& w, auto& c) { e.select_block(e.document.blocks[1].id, w, c); });
  ASSERT_TRUE(h.editor().focus_handle.is_focused(h.window()));
  EXPECT_EQ(h.press("cmd-a"), std::vector<std::string>{"blocks::SelectDocument"});
  EXPECT_EQ(h.press("ctrl-a"), std::vector<std::string>{"blocks::SelectDocument"});
  EXPECT_EQ(h.press("cmd-c"), std::vector<std::string>{"input::Copy"});
  EXPECT_EQ(h.press("ctrl-x"), std::vector<std::string>{"input::Cut"});
  EXPECT_EQ(h.press("cmd-v"), std::vector<std::string>{"input::Paste"});
  EXPECT_EQ(h.press("cmd-shift-v"), std::vector<std::string>{"blocks::PastePlain"});
  // Select-all focused the first block's input: select the block again to hold the focus in the editor.
  h.with([&](BlockEditor& e, gui::Window& w, auto& c) { e.select_block(e.document.blocks[1].id, w, c); });
  ASSERT_TRUE(h.editor().focus_handle.is_focused(h.window()));
  // "cmd-b" is not the editor's without an input: the window's own binding may take it.
  EXPECT_TRUE(h.press("cmd-b").empty());
  const auto path = h.window().context_stack();
  // Asks the keymap directly for everything bound to the key along the current focus path, which
  // covers bindings the recorder does not listen for.
  const auto matches = h.app().keymap().bindings_for_input(*gui::Keystroke::parse("cmd-b"), path);
  for (const gui::KeyBinding* binding : matches) EXPECT_NE(binding->action->name(), "blocks::FormatBold");
}

TEST(BlockEditorBindingsTest, CopyWithNothingSelectedAcrossBlocksLetsTheInputCopyItsSelection) {
  BindingHarness h;
  h.with([](BlockEditor& e, gui::Window& w, auto& c) {
    e.activate(0, 0, w, c);
    // Bytes 0 to 5 of "alpha beta" are "alpha". The selection lies within one input, so the editor
    // has no selection of its own across blocks and the copy must come from the input.
    e.state(0).update(c.app(), [](input::state::InputState& s, auto& ic) { s.set_byte_selection(0, 5, ic); });
  });
  h.press("cmd-c");
  const auto item = h.app().read_from_clipboard();
  ASSERT_TRUE(item);
  EXPECT_EQ(item->text(), "alpha");
}

// ---- screenshots with the real fonts ----

namespace screenshots {

// The screenshot helper relies on positions in this text: block 4 must be the first list item, and
// the last two blocks must be the footnote's reference and its definition.
const char* const kEveryKind =
    "# Título de primeiro nível\n\n"
    "## Título de segundo nível\n\n"
    "### Título de terceiro nível\n\n"
    "Um parágrafo com **negrito**, *itálico*, ~~riscado~~, `código` e um [link](https://example.com).\n\n"
    "- Um item de lista\n"
    "- Outro item\n\n"
    "1. Primeiro passo\n"
    "2. Segundo passo\n\n"
    "- [ ] Tarefa por fazer\n"
    "- [x] Tarefa feita\n\n"
    "> Uma citação que diz algo curto.\n\n"
    "```cpp\nint main() {\n  return 0;\n}\n```\n\n"
    "---\n\n"
    "| Coluna | Valor |\n| --- | --- |\n| a | 1 |\n| b | 2 |\n\n"
    "Uma frase com nota[^1].\n\n"
    "[^1]: O texto da nota.";

// Whether the picture holds pixels of more than one colour in the band of rows [top, bottom).
bool has_drawing(const QImage& image, int top, int bottom) {
  // The leftmost pixel of the band's first row serves as the background colour, so top must lie
  // inside the image. Every second pixel in both directions is sampled, and an empty band counts
  // as having no drawing.
  const QRgb first = image.pixel(0, top);
  for (int y = top; y < bottom && y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2)
      if (image.pixel(x, y) != first) return true;
  return false;
}

// Returns void because the fatal ASSERT checks need it. They leave only this helper, so anything
// added to a calling test after the call would still run.
void shoot_every_kind(bool light) {
  ui_test::EditorScreen screen({780, 1180}, light);
  screen.with([](BlockEditor& e, gui::Window& w, auto& c) { e.set_value(kEveryKind, w, c); });
  const auto& blocks = screen.editor().read(screen.app()).document.blocks;
  // Guards the fixed indexes used below, block 4 and the last two.
  ASSERT_GE(blocks.size(), 14u);
  // Hover the code block so its tools show.
  std::optional<std::string> code;
  for (const auto& block : blocks)
    if (block.kind.is<blocks::Kind::Code>()) code = block.id;
  ASSERT_TRUE(code);
  // And a bullet row, so that its gutter tools show.
  const std::string bullet = blocks[4].id;
  // The hover state is written directly because one pointer could not be over the code block and a
  // bullet row at the same time.
  screen.with([&](BlockEditor& e, gui::Window&, auto&) {
    e.hovered_code = code;
    e.hovered_row = bullet;
  });
  screen.advance(300ms);
  const QImage image = screen.shoot(light ? "block_editor_every_kind_light" : "block_editor_every_kind_dark");
  ASSERT_FALSE(image.isNull());
  // Each half is checked on its own, so a page drawn only at the top fails; a picture 1180 px high
  // is split into rows 0 to 589 and 590 to 1179.
  EXPECT_TRUE(has_drawing(image, 0, image.height() / 2));
  EXPECT_TRUE(has_drawing(image, image.height() / 2, image.height()));
  // The text is drawn in the real fonts: the first heading is wider than it is in monospace.
  const auto heading = gui::test::SceneQuery(screen.window().scene()).find("block-" + blocks[0].id);
  ASSERT_TRUE(heading);
  // The measured value is the row's height, which must exceed one heading line of 30 * 1.6 = 48
  // px.
  EXPECT_GT(heading->bounds.size.height, 30 * 1.6f);
  EXPECT_TRUE(gui::test::SceneQuery(screen.window().scene()).find("code-tools-" + *code));
  // The footnote's reference and its definition are separate raw blocks: each shows its rendered form.
  const gui::test::SceneQuery scene(screen.window().scene());
  const size_t last = blocks.size() - 1;
  // In the rendered form the marker [^1] appears as [1], and the reference and definition are
  // matched separately because they are two blocks.
  EXPECT_EQ(scene.text_of("md-" + blocks[last - 1].id), "Uma frase com nota[1].");
  EXPECT_NE(scene.text_of("md-" + blocks[last].id).find("O texto da nota."), std::string::npos);
}

TEST(BlockEditorViewScreenshots, EveryKindLight) {
  shoot_every_kind(true);
}

TEST(BlockEditorViewScreenshots, EveryKindDark) {
  shoot_every_kind(false);
}

TEST(BlockEditorViewScreenshots, SlashMenuOpen) {
  ui_test::EditorScreen screen({780, 720}, false);
  screen.with([](BlockEditor& e, gui::Window& w, auto& c) {
    e.set_value("# Uma nota\n\nAlgumas palavras antes do menu.", w, c);
    // The caret goes to the end of the paragraph, so Enter starts an empty block after it and the
    // slash opens the menu there.
    e.activate(1, e.document.blocks[1].text().size(), w, c);
  });
  screen.key("enter");
  screen.type("/");
  screen.advance(300ms);
  const QImage image = screen.shoot("block_editor_slash_menu");
  ASSERT_FALSE(image.isNull());
  const auto anchor = gui::test::SceneQuery(screen.window().scene()).find("slash-menu-anchor");
  ASSERT_TRUE(anchor);
  const std::string text = gui::test::SceneQuery(screen.window().scene()).all_text();
  for (const char* label : {"Blocos básicos", "Texto", "Título 1", "Checklist", "Divisor", "Fechar menu"})
    EXPECT_NE(text.find(label), std::string::npos) << label;
}

// The task boxes are plain glyphs in the text colour, never colour emoji.
TEST(BlockEditorViewScreenshots, TaskBoxesDrawInTheTextColour) {
  // The dark theme matters: the ink count below takes light pixels for text, which would fail to
  // tell text from page in the light theme.
  ui_test::EditorScreen screen({480, 200}, false);
  screen.with(
      [](BlockEditor& e, gui::Window& w, auto& c) { e.set_value("- [x] Feito\n- [ ] Por fazer", w, c); });
  screen.advance(300ms);
  const QImage image = screen.shoot("block_editor_task_boxes");
  ASSERT_FALSE(image.isNull());
  const auto& blocks = screen.editor().read(screen.app()).document.blocks;
  ASSERT_EQ(blocks.size(), 2u);
  // The scene measures in logical pixels and the picture may be denser. A picture 960 px wide
  // gives a factor of 2, so a box at x = 10 is read from pixel 20.
  const double scale = static_cast<double>(image.width()) / 480;
  for (const auto& block : blocks) {
    SCOPED_TRACE(block.text());
    const auto check = gui::test::SceneQuery(screen.window().scene()).find("check-" + block.id);
    ASSERT_TRUE(check);
    const QRect area(static_cast<int>(check->bounds.origin.x * scale),
                     static_cast<int>(check->bounds.origin.y * scale),
                     static_cast<int>(check->bounds.size.width * scale),
                     static_cast<int>(check->bounds.size.height * scale));
    int coloured = 0, ink = 0;
    // QRect's bottom() and right() are the last row and column inside the area, hence the
    // inclusive comparison; the image size bounds the walk as well.
    for (int y = area.top(); y <= area.bottom() && y < image.height(); ++y)
      for (int x = area.left(); x <= area.right() && x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        // Very dark pixels are left out because their saturation says little: (10, 5, 5) is half
        // saturated yet looks black.
        if (c.hsvSaturation() > 60 && c.value() > 40) ++coloured;
        if (c.lightness() > 120) ++ink;  // light text on the dark page
      }
    EXPECT_EQ(coloured, 0);
    // Without this an area with nothing drawn in it would pass the colour check.
    EXPECT_GT(ink, 10);
  }
}

}  // namespace screenshots

}  // namespace
