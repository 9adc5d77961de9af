// The layout memo keeps from frame to frame exactly the results a frame recorded or found again,
// the layout engine's table of recent styles never hands a node another node's style, however
// the styles of one frame follow each other in the next, and nodes of subtrees kept from the last
// frame stand where a fresh layout puts them, whichever is asked for first.
#include "gui/layout_memo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "gui/layout.h"

namespace {

using gui::LayoutInput;
using gui::LayoutMemo;

LayoutInput width_input(float width) {
  LayoutInput in;
  in.known[0] = width;
  in.available[0] = width;
  in.parent[0] = width;
  return in;
}

LayoutMemo::Result sized(float width, float height, bool performed = false) {
  LayoutMemo::Result r;
  r.size = {width, height};
  r.performed = performed;
  return r;
}

LayoutMemo::Placement placed_at(float x, std::uint32_t result = 0) {
  LayoutMemo::Placement p;
  p.input = width_input(10);
  p.location = {x, 0};
  p.size = {10, 20};
  p.result = result;
  return p;
}

// A text's key reads every byte: texts of every short length, each differing from the others in
// one byte anywhere (the head, the overlapping tail, the middle), all key apart; equal texts key alike.
TEST(LayoutKeys, TextsThatDifferInAnyOneByteKeyApart) {
  std::vector<std::string> texts;
  for (std::size_t length = 0; length <= 40; ++length) {
    const std::string base(length, 'a');
    texts.push_back(base);
    for (std::size_t at = 0; at < length; ++at) {
      std::string changed = base;
      changed[at] = 'b';
      texts.push_back(changed);
      changed[at] = static_cast<char>(0x80 | 'a');  // a high bit only
      texts.push_back(changed);
    }
  }
  auto key = [](const std::string& text) { return gui::LayoutKeyBuilder().add_text(text).key(); };
  std::vector<gui::LayoutKey> keys;
  for (const auto& text : texts) {
    EXPECT_EQ(key(text), key(std::string(text))) << text;
    keys.push_back(key(text));
  }
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end());
}

TEST(LayoutMemo, AResultLastsWhileEachFrameRecordsOrKeepsIt) {
  LayoutMemo memo;
  memo.record(1, width_input(100), sized(100, 20));
  memo.record(2, width_input(100), sized(100, 40));
  memo.finish();
  const LayoutMemo::Handle one = memo.find(1, width_input(100), false);
  ASSERT_NE(one, 0u);
  EXPECT_EQ(memo.result(one).size.height, 20);
  EXPECT_EQ(memo.find(1, width_input(90), false), 0u) << "another input";
  EXPECT_EQ(memo.find(1, width_input(100), true), 0u) << "a size is no performed layout";

  // The next frame finds the first again and not the second: only the first is left after it.
  memo.keep(one);
  memo.finish();
  EXPECT_NE(memo.find(1, width_input(100), false), 0u);
  EXPECT_EQ(memo.find(2, width_input(100), false), 0u);
  EXPECT_EQ(memo.size(), 1u);

  // A frame that neither keeps nor records it drops it.
  memo.finish();
  EXPECT_EQ(memo.find(1, width_input(100), false), 0u);
  EXPECT_EQ(memo.size(), 0u);
}

TEST(LayoutMemo, APerformedResultTakesThePlaceOfASizeAndNeverTheReverse) {
  LayoutMemo memo;
  const std::vector<LayoutMemo::Placement> children{placed_at(0), placed_at(10)};
  memo.record(7, width_input(50), sized(50, 20));
  memo.record(7, width_input(50), sized(50, 20, true), children);
  memo.finish();
  LayoutMemo::Handle h = memo.find(7, width_input(50), true);
  ASSERT_NE(h, 0u);
  ASSERT_EQ(memo.placements(memo.result(h)).size(), 2u);

  // Recorded as a size again (a frame that did not look at its children), it stays performed.
  EXPECT_EQ(memo.record(7, width_input(50), sized(50, 20)), h);
  memo.finish();
  h = memo.find(7, width_input(50), true);
  ASSERT_NE(h, 0u);
  const auto placements = memo.placements(memo.result(h));
  ASSERT_EQ(placements.size(), 2u);
  EXPECT_EQ(placements[1].location.x, 10);
  EXPECT_EQ(memo.size(), 1u);
}

// Placements name their children's own results; when other results are dropped those move, and
// a child's result that was dropped is named no more.
TEST(LayoutMemo, ChildrenResultsFollowTheirEntriesWhenOthersAreDropped) {
  LayoutMemo memo;
  memo.record(100, width_input(1), sized(1, 1));  // dropped in the second frame
  const LayoutMemo::Handle first = memo.record(1, width_input(10), sized(10, 20, true));
  const LayoutMemo::Handle second = memo.record(2, width_input(10), sized(10, 20, true));
  const std::vector<LayoutMemo::Placement> children{placed_at(0, first), placed_at(10, second)};
  const LayoutMemo::Handle parent = memo.record(3, width_input(20), sized(20, 20, true), children);
  memo.finish();

  memo.keep(memo.find(2, width_input(10), true));
  memo.keep(memo.find(3, width_input(20), true));
  memo.finish();
  ASSERT_EQ(memo.size(), 2u);
  const LayoutMemo::Handle kept_parent = memo.find(3, width_input(20), true);
  ASSERT_NE(kept_parent, 0u);
  EXPECT_NE(kept_parent, parent);  // it moved down
  const auto placements = memo.placements(memo.result(kept_parent));
  ASSERT_EQ(placements.size(), 2u);
  EXPECT_EQ(placements[0].result, 0u);
  EXPECT_EQ(placements[1].result, memo.find(2, width_input(10), true));
  EXPECT_EQ(placements[1].location.x, 10);
}

// ---- the engine's recent styles ----

gui::Style row_style(float height, float padding = 0) {
  gui::Style s;
  s.flex_direction = gui::FlexDirection::Row;
  s.size.height = gui::px(height);
  s.padding.left = gui::px(padding);
  s.flex_shrink = 0;
  return s;
}

// One frame of a column of rows, each row holding one measured leaf 30 wide: the rows' bounds as
// text, with the row's extent.
std::string frame(gui::LayoutEngine& engine, const std::vector<gui::Style>& rows, float rem = 16) {
  engine.clear();
  std::vector<gui::LayoutId> ids;
  for (const gui::Style& style : rows) {
    const gui::LayoutId leaf = engine.request_measured_layout(
        [](auto, auto, auto, auto) {
          return gui::Size{30, 10};
        },
        gui::LayoutKeyBuilder().add(30).key());
    const gui::LayoutId row_children[] = {leaf};
    ids.push_back(engine.request_layout(style, rem, row_children));
  }
  gui::Style column;
  column.flex_direction = gui::FlexDirection::Column;
  const gui::LayoutId root = engine.request_layout(column, rem, ids);
  engine.compute_layout(root, {400, 100000});
  std::string out;
  for (gui::LayoutId id : ids) {
    const gui::Bounds b = engine.layout_bounds(id);
    const auto extent = engine.layout_extent(id);
    const gui::Bounds leaf = engine.layout_bounds(id - 1);
    out +=
        std::to_string(b.origin.y) + " " + std::to_string(b.size.height) + " leaf " +
        std::to_string(leaf.origin.x) + " extent " +
        (extent ? std::to_string(extent->size.width) + "x" + std::to_string(extent->size.height) : "none") +
        "\n";
  }
  return out;
}

std::string fresh_frame(const std::vector<gui::Style>& rows, float rem = 16) {
  gui::LayoutEngine engine;
  return frame(engine, rows, rem);
}

TEST(LayoutStyles, StylesInAnotherOrderEachFrameLayOutAsInAFreshEngine) {
  const gui::Style a = row_style(20), b = row_style(30), c = row_style(20, 4);
  gui::Style rems = a;
  rems.padding.left = gui::rems(1);  // as c at a rem size of 4, unlike it at 16
  gui::Style shadowed = a;
  shadowed.box_shadow = std::vector<gui::BoxShadow>{{gui::rgb(0), {0, 6}, 3, 0}};
  gui::Style wider_shadow = shadowed;
  (*wider_shadow.box_shadow)[0].blur_radius = 9;
  // Alike but for a field kept apart with the rarely set ones; and one that holds those at their
  // defaults.
  gui::Style margined = a, margined_rems = a, taller = a, defaulted = a;
  margined.rare_layout_to_set().margin.left = gui::px(16);
  margined_rems.rare_layout_to_set().margin.left = gui::rems(1);  // as margined at 16 only
  taller.rare_layout_to_set().min_size.height = gui::px(40);
  defaulted.rare_layout_to_set();
  const std::vector<std::vector<gui::Style>> frames{
      {a, b, a, b, a, b},
      {b, a, a, c, rems, a},
      {a, b, a, b, a, b},
      {shadowed, a, wider_shadow, shadowed},
      {a, wider_shadow, c, b},
      {c, c, c, a, a, rems},
      {a, margined, defaulted, taller, margined_rems},
      {margined_rems, a, taller, a, defaulted, margined},
      {a, b, a, b, a, b},
  };
  gui::LayoutEngine engine;
  for (int pass = 0; pass < 2; ++pass)
    for (std::size_t f = 0; f < frames.size(); ++f) {
      EXPECT_EQ(frame(engine, frames[f]), fresh_frame(frames[f])) << "frame " << f << " pass " << pass;
      EXPECT_EQ(frame(engine, frames[f], 4), fresh_frame(frames[f], 4)) << "frame " << f << " pass " << pass;
    }
}

TEST(LayoutStyles, AFrameOfMoreStylesThanTheTableKeepsLayingOutAsAFreshEngine) {
  // Every row of its own height: the table fills past its bound and is emptied between frames.
  std::vector<gui::Style> rows;
  for (int i = 0; i < 1500; ++i) rows.push_back(row_style(10 + static_cast<float>(i % 1200) * 0.5f));
  std::vector<gui::Style> reversed(rows.rbegin(), rows.rend());
  gui::LayoutEngine engine;
  EXPECT_EQ(frame(engine, rows), fresh_frame(rows));
  EXPECT_EQ(frame(engine, reversed), fresh_frame(reversed));
  EXPECT_EQ(frame(engine, rows), fresh_frame(rows));
}

// A column of rows, each a padded row around a growing box around a measured leaf of the given
// width: every node's id, as requested (leaf, box, row, ..., then the column).
std::vector<gui::LayoutId> nested_rows(gui::LayoutEngine& engine, const std::vector<float>& widths) {
  engine.clear();
  gui::Style row = row_style(24, 3);
  row.align_items = gui::AlignItems::Center;
  gui::Style box;
  box.flex_grow = 1;
  box.padding.left = gui::px(2);
  std::vector<gui::LayoutId> all, rows;
  for (const float width : widths) {
    const gui::LayoutId leaf = engine.request_measured_layout(
        [width](auto, auto, auto, auto) {
          return gui::Size{width, 10};
        },
        gui::LayoutKeyBuilder().add_float(width).key());
    const gui::LayoutId leaves[] = {leaf};
    const gui::LayoutId inner = engine.request_layout(box, 16, leaves);
    const gui::LayoutId inners[] = {inner};
    rows.push_back(engine.request_layout(row, 16, inners));
    all.insert(all.end(), {leaf, inner, rows.back()});
  }
  gui::Style column;
  column.flex_direction = gui::FlexDirection::Column;
  const gui::LayoutId root = engine.request_layout(column, 16, rows);
  all.push_back(root);
  engine.compute_layout(root, {300, 10000});
  return all;
}

std::string bounds_text(const gui::Bounds& b) {
  return std::to_string(b.origin.x) + "," + std::to_string(b.origin.y) + " " + std::to_string(b.size.width) +
         "x" + std::to_string(b.size.height);
}

// Everything the engine tells of a node: its bounds, extent and content size, and which of its
// children reach a band across the second and third rows, with the bounds of each child.
std::string placed(gui::LayoutEngine& engine, gui::LayoutId id) {
  std::string out = bounds_text(engine.layout_bounds(id));
  const auto extent = engine.layout_extent(id);
  out += " extent " + (extent ? bounds_text(*extent) : "none");
  const gui::Size content = engine.content_size(id);
  out += " content " + std::to_string(content.width) + "x" + std::to_string(content.height);
  std::vector<gui::Bounds> children;
  const auto reaching = engine.children_reaching(id, {0, 2}, {{0, 30}, {300, 20}}, children);
  out += " reaching " + std::to_string(reaching.begin) + "-" + std::to_string(reaching.end);
  for (const gui::Bounds& child : children) out += " " + bounds_text(child);
  return out;
}

// Nodes of subtrees kept from the last frame are laid out only when asked for, whatever node is
// asked for first (a leaf deep inside, a row, the column): each stands where a fresh layout puts it,
// and a pass over a node's children finds the same children and bounds as in a fresh layout.
TEST(LayoutKeptSubtrees, NodesAskedForInAnyOrderStandWhereAFreshLayoutPutsThem) {
  const std::vector<std::vector<float>> frames{
      {30, 40, 50, 60}, {30, 40, 50, 60}, {30, 45, 50, 60}, {30, 45, 50, 60}, {30, 45, 50}, {30, 45, 50},
  };
  using Order = std::vector<gui::LayoutId> (*)(std::vector<gui::LayoutId>);
  const Order orders[] = {
      [](std::vector<gui::LayoutId> ids) { return ids; },
      [](std::vector<gui::LayoutId> ids) {
        std::reverse(ids.begin(), ids.end());
        return ids;
      },
      [](std::vector<gui::LayoutId> ids) {
        // The leaves first, from the last row up, then the rest.
        std::vector<gui::LayoutId> out;
        for (std::size_t i = ids.size() - 1; i >= 3; i -= 3) out.push_back(ids[i - 3]);
        for (std::size_t i = 0; i < ids.size(); ++i)
          if (i % 3 != 0 || i + 1 == ids.size()) out.push_back(ids[i]);
        return out;
      },
      [](std::vector<gui::LayoutId> ids) {
        // The boxes only, with the column: rows and leaves are never asked for.
        std::vector<gui::LayoutId> out;
        for (std::size_t i = 1; i < ids.size(); i += 3) out.push_back(ids[i]);
        out.push_back(ids.back());
        return out;
      },
  };
  for (std::size_t o = 0; o < std::size(orders); ++o) {
    gui::LayoutEngine engine;
    std::size_t reused = 0;
    for (std::size_t f = 0; f < frames.size(); ++f) {
      gui::LayoutEngine fresh;
      const std::vector<gui::LayoutId> expected_ids = nested_rows(fresh, frames[f]);
      const std::vector<gui::LayoutId> ids = nested_rows(engine, frames[f]);
      ASSERT_EQ(ids, expected_ids);
      for (const gui::LayoutId id : orders[o](ids))
        EXPECT_EQ(placed(engine, id), placed(fresh, id)) << "order " << o << " frame " << f << " node " << id;
      reused += engine.reused_count();
    }
    EXPECT_GT(reused, 0u) << "order " << o;
  }
}

}  // namespace
