#include "input/history.h"

#include <utility>

namespace input::history {
namespace {

// Takes the newest change and every further change of its group off `from`, newest first, and pushes
// copies onto `to` in that order.
std::vector<change::Change> take_group(std::vector<change::Change>& from, std::vector<change::Change>& to) {
  std::vector<change::Change> group;
  if (from.empty()) return group;
  const size_t version = from.back().version;
  while (!from.empty() && from.back().version == version) {
    group.push_back(std::move(from.back()));
    from.pop_back();
  }
  for (const auto& change : group) to.push_back(change);
  return group;
}

}  // namespace

History::History(Instant now, std::optional<Duration> group_interval, size_t max_undos)
    : last_changed_at_(now), group_interval_(group_interval), max_undos_(max_undos) {}

void History::push(change::Change change, Instant now) {
  if (!recording_) return;
  // A change exactly one interval after the previous one still joins its group.
  if (!grouping_ && (!group_interval_ || now - last_changed_at_ > *group_interval_)) ++version_;
  last_changed_at_ = now;
  if (undos_.size() >= max_undos_) undos_.erase(undos_.begin());
  change.version = version_;
  undos_.push_back(std::move(change));
  redos_.clear();
}

std::vector<change::Change> History::undo() {
  return take_group(undos_, redos_);
}

std::vector<change::Change> History::redo() {
  return take_group(redos_, undos_);
}

void History::clear() {
  undos_.clear();
  redos_.clear();
}

}  // namespace input::history
