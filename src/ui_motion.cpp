#include "src/ui_motion.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <unordered_map>
#include <utility>

namespace ui_motion {
namespace {

constexpr std::string_view kEmptyPrefix = "empty:";

std::string prefixed(bool empty, std::string_view kind, std::string_view id) {
  std::string key = empty ? std::string(kEmptyPrefix) : std::string();
  key += kind;
  key += id;
  return key;
}

// A row that has shrunk away.
bool finished(const AnimatedRow& row) {
  return row.height.target() == 0 && !row.height.moving();
}

// Which rows have shrunk away, read once: the clock moves on between reads, so whoever counts
// the dropped rows must drop exactly these.
std::vector<char> finished_rows(const std::vector<AnimatedRow>& rows) {
  std::vector<char> marks(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) marks[i] = finished(rows[i]);
  return marks;
}

// Drops the marked rows, keeping the order of the rest; true when it dropped any.
bool drop_marked(std::vector<AnimatedRow>& rows, const std::vector<char>& marks) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (marks[i]) continue;
    if (kept != i) rows[kept] = std::move(rows[i]);
    ++kept;
  }
  bool dropped = kept != rows.size();
  rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(kept), rows.end());
  return dropped;
}

}  // namespace

std::string motion_key(const note_tree::NoteTree& tree, note_tree::Summaries summaries, std::size_t row_ix) {
  if (row_ix >= tree.rows.size()) return {};
  const note_tree::TreeRow& row = tree.rows[row_ix];
  if (row.spacer) {
    // A spacer always comes right before its group's header.
    std::string key = "space:";
    if (row_ix + 1 < tree.rows.size()) {
      const auto& next = tree.rows[row_ix + 1].group;
      if (next && *next < tree.groups.size()) key += tree.groups[*next].id;
    }
    return key;
  }
  if (row.group) {
    if (*row.group >= tree.groups.size()) return {};
    return prefixed(row.empty, "group:", tree.groups[*row.group].id);
  }
  if (row.note >= summaries.size()) return {};
  return prefixed(row.empty, "page:", summaries[row.note].id);
}

std::string drop_marker_key(const note_tree::NoteTree& tree, note_tree::Summaries summaries,
                            const note_tree::TreeRow& row) {
  if (row.spacer) return {};
  if (row.group)
    return *row.group < tree.groups.size() ? prefixed(row.empty, "", tree.groups[*row.group].id) : "";
  return row.note < summaries.size() ? prefixed(row.empty, "", summaries[row.note].id) : "";
}

void TreeMotion::sync(const note_tree::NoteTree& tree, note_tree::Summaries summaries, bool animate) {
  std::vector<std::pair<std::string, note_tree::TreeRow>> fresh;
  fresh.reserve(tree.rows.size());
  for (std::size_t i = 0; i < tree.rows.size(); ++i)
    fresh.emplace_back(motion_key(tree, summaries, i), tree.rows[i]);

  if (!animate) {
    rows.clear();
    rows.reserve(fresh.size());
    for (auto& [key, row] : fresh)
      rows.push_back(AnimatedRow{
          .row = row, .key = std::move(key), .height = tarvic_ui::motion::Tween::new_(1, *clock_)});
    return;
  }

  std::unordered_map<std::string_view, std::size_t> fresh_keys;
  fresh_keys.reserve(fresh.size());
  for (std::size_t i = 0; i < fresh.size(); ++i) fresh_keys.emplace(fresh[i].first, i);

  // Rows that stay are put aside by the new row they become; rows that go follow the last staying
  // row above them (the absent rows right after it), so they shrink where they were.
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::vector<AnimatedRow> old = std::move(rows);
  rows.clear();
  std::vector<std::size_t> aside(fresh.size(), kNone);  // new row -> its old row
  std::vector<char> present(old.size(), 0);
  for (std::size_t p = 0; p < old.size(); ++p) {
    auto found = fresh_keys.find(old[p].key);
    present[p] = found != fresh_keys.end();
    old[p].height.set(kRowAnimationMs, present[p] ? 1.0f : 0.0f);
    if (present[p]) aside[found->second] = p;
  }
  auto append_leaving_from = [&](std::size_t q) {
    for (; q < old.size() && !present[q]; ++q) rows.push_back(std::move(old[q]));
  };

  rows.reserve(fresh.size() + old.size());
  append_leaving_from(0);
  for (std::size_t f = 0; f < fresh.size(); ++f) {
    auto& [key, row] = fresh[f];
    if (std::size_t p = aside[f]; p != kNone) {
      rows.push_back(std::move(old[p]));
      rows.back().row = row;
      append_leaving_from(p + 1);
    } else {
      AnimatedRow grown{
          .row = row, .key = key, .height = tarvic_ui::motion::Tween::new_(0, *clock_), .last_height = 0};
      grown.height.set(kRowAnimationMs, 1);
      rows.push_back(std::move(grown));
    }
  }
}

std::vector<IndexRange> TreeMotion::changed_ranges() {
  std::vector<IndexRange> ranges;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    float height = rows[i].height.value();
    if (height == rows[i].last_height) continue;
    rows[i].last_height = height;
    if (!ranges.empty() && ranges.back().end == i) {
      ranges.back().end = i + 1;
    } else {
      ranges.push_back({i, i + 1});
    }
  }
  return ranges;
}

bool TreeMotion::moving() const {
  return std::any_of(rows.begin(), rows.end(), [](const AnimatedRow& row) { return row.height.moving(); });
}

bool TreeMotion::advance() {
  return drop_marked(rows, finished_rows(rows));
}

void sync_list(TreeMotion& motion, gui::ListState& list, const note_tree::NoteTree& tree,
               note_tree::Summaries summaries, bool animate) {
  gui::ListOffset top = list.logical_scroll_top();
  std::optional<std::string> top_key;
  if (top.item_ix < motion.rows.size()) top_key = motion.rows[top.item_ix].key;
  motion.sync(tree, summaries, animate);
  if (top_key) {
    auto found = std::find_if(motion.rows.begin(), motion.rows.end(),
                              [&](const AnimatedRow& row) { return row.key == *top_key; });
    if (found != motion.rows.end()) top.item_ix = static_cast<std::size_t>(found - motion.rows.begin());
  }
  list.reset(motion.rows.size());
  list.scroll_to(top);
}

bool step_list(TreeMotion& motion, gui::ListState& list) {
  bool moving = motion.moving();
  // Rows dropped above the top of the view move the top row up by as many items; a dropped top
  // row (already of no height) hands the top to the row that follows it.
  gui::ListOffset top = list.logical_scroll_top();
  std::vector<char> shrunk = finished_rows(motion.rows);
  std::size_t dropped_above = 0;
  for (std::size_t i = 0; i < std::min(top.item_ix + 1, motion.rows.size()); ++i) {
    if (!shrunk[i]) continue;
    if (i == top.item_ix) {
      top.offset_in_item = 0;
    } else {
      ++dropped_above;
    }
  }
  if (drop_marked(motion.rows, shrunk)) {
    top.item_ix -= dropped_above;
    list.reset(motion.rows.size());
    list.scroll_to(top);
  } else {
    for (IndexRange range : motion.changed_ranges())
      list.splice(range.start, range.end, range.end - range.start);
  }
  return moving;
}

}  // namespace ui_motion
