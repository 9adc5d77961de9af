// Moving blocks by drag and drop: where a dragged block would land, the drop as one undo step, drags
// that end elsewhere or come from another editor, and the drag view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/test/test_platform.h"
#include "tests/ui/support/editor_harness.h"

namespace {

using block_editor::BlockDrag;
using block_editor::BlockEditor;
using block_editor::EditorEvent;
using block_editor::insertion_target;
using ui_test::EditorHarness;

using Rows = std::vector<std::pair<std::string, gui::Bounds>>;
using Target = std::optional<std::pair<std::string, bool>>;

// A row of height 50 whose centre is at `centre`.
gui::Bounds row_at(float centre) {
  return gui::Bounds{{0, centre - 25}, {600, 50}};
}

TEST(InsertionTargetTest, ThePointerLandsBeforeTheFirstRowWhoseCentreIsBelowIt) {
  const Rows rows = {{"a", row_at(100)}, {"b", row_at(150)}, {"c", row_at(200)}};
  const std::pair<float, Target> cases[] = {
      {-500, Target{{"a", false}}}, {90, Target{{"a", false}}},  {99.9f, Target{{"a", false}}},
      {100, Target{{"b", false}}},  {120, Target{{"b", false}}}, {150, Target{{"c", false}}},
      {199, Target{{"c", false}}},  {200, Target{{"c", true}}},  {230, Target{{"c", true}}},
      {5000, Target{{"c", true}}},
  };
  for (const auto& [y, expected] : cases) EXPECT_EQ(insertion_target(rows, y), expected) << "y = " << y;
  EXPECT_EQ(insertion_target({}, 100), std::nullopt);
  EXPECT_EQ(insertion_target({{"only", row_at(100)}}, 100), (Target{{"only", true}}));
}

class BlockDragTest : public ::testing::Test {
 protected:
  EditorHarness h{"one\n\ntwo\n\nthree\n"};

  std::string id(size_t index) { return h.block(index).id; }
  // Rows 50 px high, centres at 100, 150, 200, as the view would record them.
  // Rows of fixed places, 50 px apart. Every drawn frame records the real rows again, so the places are
  // put back inside each update that reads them.
  void paint_rows() {
    fixed_rows_ = true;
    h.with([&](BlockEditor& e, auto&, auto&) { place_rows(e); });
  }
  void place_rows(BlockEditor& e) {
    if (!fixed_rows_) return;
    if (first_row_only_) {
      e.row_bounds->clear();
      (*e.row_bounds)[e.document.blocks[0].id] = row_at(100);
      return;
    }
    for (size_t i = 0; i < e.document.blocks.size(); ++i) {
      (*e.row_bounds)[e.document.blocks[i].id] = row_at(100 + 50 * static_cast<float>(i));
    }
  }
  bool fixed_rows_ = false;
  bool first_row_only_ = false;
  BlockDrag drag_of(size_t index) {
    return BlockDrag{id(index), h.block(index).text(), h.entity().entity_id()};
  }
  void move_pointer(const BlockDrag& drag, gui::Point at) {
    const gui::DragMoveEvent<BlockDrag> event{gui::MouseMoveEvent{at, gui::MouseButton::Left, {}},
                                              gui::Bounds{{0, 0}, {600, 400}}, drag};
    h.with([&](BlockEditor& e, auto&, auto& c) {
      place_rows(e);
      e.update_drop_target(event, c);
    });
  }
  void drop(const BlockDrag& drag) {
    h.with([&](BlockEditor& e, gui::Window& w, auto& c) {
      place_rows(e);
      e.drop_block(drag, w, c);
    });
  }
  std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (const auto& block : h.editor().document.blocks) out.push_back(block.text());
    return out;
  }
};

TEST_F(BlockDragTest, DroppingMovesTheBlockAsOneUndoStep) {
  paint_rows();
  h.activate(1, 1);
  const BlockDrag drag = drag_of(0);
  move_pointer(drag, {300, 230});
  EXPECT_EQ(h.editor().drop_target, (Target{{id(2), true}}));
  drop(drag);
  EXPECT_EQ(texts(), (std::vector<std::string>{"two", "three", "one"}));
  EXPECT_EQ(h.value(), "two\n\nthree\n\none\n");
  EXPECT_FALSE(h.editor().drop_target);
  EXPECT_EQ(h.editor().undo.size(), 1u);
  EXPECT_EQ(h.count(EditorEvent::Changed), 1u);
  EXPECT_EQ(h.editor().selected, drag.id);

  // Undo restores the order and the block that was active; redo moves it again.
  h.with([](BlockEditor& e, gui::Window& w, auto& c) { e.history(false, w, c); });
  EXPECT_EQ(texts(), (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(h.editor().active, id(1));
  EXPECT_FALSE(h.editor().selected);
  h.with([](BlockEditor& e, gui::Window& w, auto& c) { e.history(true, w, c); });
  EXPECT_EQ(texts(), (std::vector<std::string>{"two", "three", "one"}));
}

TEST_F(BlockDragTest, DroppingABlockBesideItselfChangesNothing) {
  paint_rows();
  const BlockDrag drag = drag_of(1);
  // Before itself, after itself, before the next block, after the previous block.
  const std::pair<std::string, bool> places[] = {
      {id(1), false}, {id(1), true}, {id(2), false}, {id(0), true}};
  for (const auto& place : places) {
    h.with([&](BlockEditor& e, auto&, auto&) { e.drop_target = place; });
    drop(drag);
    EXPECT_EQ(texts(), (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_TRUE(h.editor().undo.empty());
    EXPECT_EQ(h.count(EditorEvent::Changed), 0u);
    EXPECT_EQ(h.editor().selected, drag.id);
    EXPECT_FALSE(h.editor().drop_target);
  }
  // Without a planned place nothing happens at all.
  h.with([](BlockEditor& e, auto&, auto& c) { e.clear_selection(c); });
  drop(drag);
  EXPECT_FALSE(h.editor().selected);
}

TEST_F(BlockDragTest, PlanningFollowsThePointerAndIgnoresOtherEditorsDrags) {
  paint_rows();
  const BlockDrag drag = drag_of(2);
  move_pointer(drag, {300, 10});
  EXPECT_EQ(h.editor().drop_target, (Target{{id(0), false}}));
  move_pointer(drag, {300, 120});
  EXPECT_EQ(h.editor().drop_target, (Target{{id(1), false}}));
  // The root's edges count as inside; sideways out of the column the indicator goes.
  move_pointer(drag, {600, 120});
  EXPECT_EQ(h.editor().drop_target, (Target{{id(1), false}}));
  move_pointer(drag, {601, 120});
  EXPECT_FALSE(h.editor().drop_target);
  // Below the root's bounds still plans: only x is checked.
  move_pointer(drag, {0, 900});
  EXPECT_EQ(h.editor().drop_target, (Target{{id(2), true}}));

  BlockDrag foreign = drag;
  foreign.editor = drag.editor + 1000;
  move_pointer(foreign, {300, 10});
  EXPECT_EQ(h.editor().drop_target, (Target{{id(2), true}}));
  drop(foreign);
  EXPECT_EQ(h.editor().drop_target, (Target{{id(2), true}}));
  EXPECT_EQ(texts(), (std::vector<std::string>{"one", "two", "three"}));
}

TEST_F(BlockDragTest, ADragEndingElsewhereLeavesThePageAndTheNextDragPlansAfresh) {
  paint_rows();
  const BlockDrag drag = drag_of(0);
  move_pointer(drag, {300, 230});
  // Released outside the editor: no drop reaches it.
  h.settle();
  EXPECT_EQ(texts(), (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_TRUE(h.editor().undo.empty());
  EXPECT_EQ(h.editor().drop_target, (Target{{id(2), true}}));

  const BlockDrag next = drag_of(2);
  move_pointer(next, {300, 10});
  EXPECT_EQ(h.editor().drop_target, (Target{{id(0), false}}));
  drop(next);
  EXPECT_EQ(texts(), (std::vector<std::string>{"three", "one", "two"}));
}

TEST_F(BlockDragTest, RowsWithoutRecordedBoundsAreLeftOutAndVanishedIdsMoveNothing) {
  first_row_only_ = true;
  paint_rows();
  const BlockDrag drag = drag_of(2);
  move_pointer(drag, {300, 300});
  EXPECT_EQ(h.editor().drop_target, (Target{{id(0), true}}));
  drop(drag);
  EXPECT_EQ(texts(), (std::vector<std::string>{"one", "three", "two"}));

  const BlockDrag gone{"no-such-block", "x", h.entity().entity_id()};
  h.events().clear();
  h.with(
      [&](BlockEditor& e, auto&, auto&) { e.drop_target = std::make_pair(e.document.blocks[0].id, false); });
  drop(gone);
  EXPECT_EQ(texts(), (std::vector<std::string>{"one", "three", "two"}));
  EXPECT_EQ(h.count(EditorEvent::Changed), 0u);
  EXPECT_EQ(h.editor().undo.size(), 1u);
}

// The drag view alone in a headless window.
std::string drag_view_text(std::string preview) {
  gui::test::TestAppContext cx;
  gui::Window& window = cx.open_window({400, 200}, [&](gui::Window&, gui::App& app) {
    return gui::AnyView(app.new_entity<BlockDrag>([&](gui::Context<BlockDrag>&) {
      return BlockDrag{"id", preview, 1};
    }));
  });
  cx.run_until_parked();
  return gui::test::SceneQuery(window.scene()).all_text();
}

TEST(BlockDragViewTest, TheChipShowsThePreviewOnOneLineCutWithAnEllipsis) {
  EXPECT_EQ(drag_view_text("A short block"), "A short block");
  EXPECT_EQ(drag_view_text(""), "");
  const std::string cut = drag_view_text(std::string(60, 'x'));
  EXPECT_EQ(cut.find('\n'), std::string::npos);
  EXPECT_LT(cut.size(), 60u);
  EXPECT_TRUE(cut.ends_with("…")) << cut;
  // A block of several lines (code, a line break) runs on in the one line.
  EXPECT_EQ(drag_view_text("const a = 1;\nconst b = 2;"), "const a = 1; const b = 2;");
}

}  // namespace
