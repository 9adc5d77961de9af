// The animated copy of the sidebar's visible rows that its virtual list shows: on expand and
// collapse, rows that appear grow from nothing and rows that disappear shrink away in place;
// every other change replaces the rows at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gui/clock.h"
#include "gui/list.h"
#include "src/note_tree.h"
#include "tarvic-ui/src/motion.h"

namespace ui_motion {

inline constexpr float kRowHeight = 31;
inline constexpr std::uint64_t kRowAnimationMs = 180;

struct AnimatedRow {
  note_tree::TreeRow row;
  std::string key;
  // Height factor: 1 full height, 0 gone; eased out cubically, read from the motion's clock.
  tarvic_ui::motion::Tween height;
  // The height factor last reported by changed_ranges.
  float last_height = 1;
};

// Items [start, end) of the list.
struct IndexRange {
  std::size_t start = 0;
  std::size_t end = 0;
  bool operator==(const IndexRange&) const = default;
};

// The key that follows a row across rebuilds: "space:<group id>" for the spacer before a group,
// "[empty:]group:<id>" for group rows, "[empty:]page:<id>" for pages and their placeholders.
std::string motion_key(const note_tree::NoteTree& tree, note_tree::Summaries summaries, std::size_t row);
// The key compared with a planned drop's key: a row's page or group id, "empty:" first on a
// placeholder; empty for a spacer.
std::string drop_marker_key(const note_tree::NoteTree& tree, note_tree::Summaries summaries,
                            const note_tree::TreeRow& row);

class TreeMotion {
 public:
  // No rows; every row's tween reads `clock`, which must outlive the motion.
  explicit TreeMotion(const gui::Clock& clock) : clock_(&clock) {}

  // In display order, rows still shrinking away included.
  std::vector<AnimatedRow> rows;

  // Brings the rows in step with the tree's: at once without animation, else growing the rows
  // that appear and shrinking in place the ones that go.
  void sync(const note_tree::NoteTree& tree, note_tree::Summaries summaries, bool animate);
  // The runs of rows whose height factor changed since the last call.
  std::vector<IndexRange> changed_ranges();
  bool moving() const;
  // Drops the rows that finished shrinking; true when it dropped any.
  bool advance();

 private:
  const gui::Clock* clock_;
};

// Syncs the motion and gives the list one item per row, keeping the row at the top of the view
// there when rows above it appear or vanish.
void sync_list(TreeMotion& motion, gui::ListState& list, const note_tree::NoteTree& tree,
               note_tree::Summaries summaries, bool animate);
// One frame's step, before the list is drawn: drops finished rows (re-measuring the list) or else
// re-measures only the rows whose height changed. Returns whether any row was moving, so the
// caller asks for another frame.
bool step_list(TreeMotion& motion, gui::ListState& list);

}  // namespace ui_motion
