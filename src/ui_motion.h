// The animated copy of the sidebar's visible rows that its virtual list shows: on expand and
// collapse, rows that appear grow from nothing and rows that disappear shrink away in place;
// every other change replaces the rows at once.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "gui/clock.h"
#include "gui/list.h"
#include "src/note_tree.h"

namespace ui_motion {

inline constexpr float kRowHeight = 31;
inline constexpr std::chrono::milliseconds kRowAnimation{180};

// A timed scalar eased out cubically; a plain copyable value read against the clock's now.
class Tween {
 public:
  explicit Tween(float value = 0) : from_(value), to_(value) {}

  // Restarts from the current value towards a new target; an unchanged target changes nothing.
  void set(gui::Instant now, gui::Duration duration, float target);
  float value(gui::Instant now) const;
  bool moving(gui::Instant now) const;
  float target() const { return to_; }

 private:
  gui::Instant start_{};
  gui::Duration duration_{};
  float from_;
  float to_;
};

struct AnimatedRow {
  note_tree::TreeRow row;
  std::string key;
  // Height factor: 1 full height, 0 gone.
  Tween height{1};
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

struct TreeMotion {
  // In display order, rows still shrinking away included.
  std::vector<AnimatedRow> rows;

  // Brings the rows in step with the tree's: at once without animation, else growing the rows
  // that appear and shrinking in place the ones that go.
  void sync(const note_tree::NoteTree& tree, note_tree::Summaries summaries, bool animate, gui::Instant now);
  // The runs of rows whose height factor changed since the last call.
  std::vector<IndexRange> changed_ranges(gui::Instant now);
  bool moving(gui::Instant now) const;
  // Drops the rows that finished shrinking; true when it dropped any.
  bool advance(gui::Instant now);
};

// Syncs the motion and gives the list one item per row, keeping the row at the top of the view
// there when rows above it appear or vanish.
void sync_list(TreeMotion& motion, gui::ListState& list, const note_tree::NoteTree& tree,
               note_tree::Summaries summaries, bool animate, gui::Instant now);
// One frame's step, before the list is drawn: drops finished rows (re-measuring the list) or else
// re-measures only the rows whose height changed. Returns whether any row was moving, so the
// caller asks for another frame.
bool step_list(TreeMotion& motion, gui::ListState& list, gui::Instant now);

}  // namespace ui_motion
