#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <vector>

#include "input/change.h"

namespace input::history {

using Instant = std::chrono::steady_clock::time_point;
using Duration = std::chrono::steady_clock::duration;

// Changes recorded within this interval of the previous one join its undo group.
inline constexpr Duration kGroupInterval = std::chrono::seconds(1);
// The undo stack keeps at most this many changes; the oldest goes first.
inline constexpr size_t kMaxUndos = 1000;

// The undo and redo stacks of one text input. Changes carry a group number (`version`); undo and redo
// move the newest whole group from one stack to the other.
class History {
 public:
  explicit History(Instant now, std::optional<Duration> group_interval = kGroupInterval,
                   size_t max_undos = kMaxUndos);

  // Records a change made by the user or the owner (not an undo or redo step): nothing while recording
  // is off. A new change invalidates what could be redone, so the redo stack is emptied.
  void push(change::Change change, Instant now);

  // The newest group, newest change first; copies go onto the other stack in that order. Empty when
  // there is nothing to take.
  std::vector<change::Change> undo();
  std::vector<change::Change> redo();

  // Forgets both stacks (a new text makes the recorded offsets meaningless).
  void clear();

  void set_recording(bool on) { recording_ = on; }
  bool recording() const { return recording_; }
  // While set, every recorded change joins the current group whatever the time.
  void set_grouping(bool on) { grouping_ = on; }
  bool grouping() const { return grouping_; }

  size_t version() const { return version_; }
  const std::vector<change::Change>& undos() const { return undos_; }
  const std::vector<change::Change>& redos() const { return redos_; }

 private:
  // Vectors, not deques: an empty deque allocates, and every input of a page keeps a history.
  std::vector<change::Change> undos_;
  std::vector<change::Change> redos_;
  Instant last_changed_at_;
  std::optional<Duration> group_interval_;
  size_t max_undos_;
  size_t version_ = 0;
  bool recording_ = true;
  bool grouping_ = false;
};

}  // namespace input::history
