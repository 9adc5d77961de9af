#include "gui/layout_memo.h"

#include <bit>
#include <cstring>

namespace gui {

LayoutKeyBuilder& LayoutKeyBuilder::add_text(std::string_view s) {
  // Eight bytes at a time through the key's own mix: every text of a frame goes through here.
  add(static_cast<std::uint64_t>(s.size()));
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, s.data() + i, 8);
    add(word);
  }
  if (i < s.size()) {
    std::uint64_t tail = 0;
    std::memcpy(&tail, s.data() + i, s.size() - i);
    add(tail);
  }
  return *this;
}

const LayoutMemo::Result* LayoutMemo::find(LayoutKey key, const LayoutInput& input, bool perform) const {
  if (slots_.empty()) return nullptr;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = key & mask;; i = (i + 1) & mask) {
    const std::uint32_t slot = slots_[i];
    if (slot == 0) return nullptr;
    const Entry& e = entries_[slot - 1];
    if (e.key == key && e.input == input && (!perform || e.result.performed)) return &e.result;
  }
}

void LayoutMemo::record(LayoutKey key, const LayoutInput& input, const Result& result,
                        std::span<const Placement> children) {
  Entry& entry = recording_.emplace_back(Entry{key, input, result});
  entry.result.first_placement = static_cast<std::uint32_t>(recording_placements_.size());
  entry.result.placement_count = static_cast<std::uint32_t>(children.size());
  recording_placements_.insert(recording_placements_.end(), children.begin(), children.end());
}

void LayoutMemo::finish() {
  // Many nodes share a key (alike subtrees, such as the empty boxes of every row): each key and
  // input is kept once, a performed result before one that is not.
  entries_.clear();
  const std::size_t capacity = std::bit_ceil(recording_.size() * 2 + 1);
  slots_.assign(capacity, 0);
  const std::size_t mask = capacity - 1;
  for (const Entry& entry : recording_) {
    std::size_t i = entry.key & mask;
    for (; slots_[i] != 0; i = (i + 1) & mask) {
      Entry& kept = entries_[slots_[i] - 1];
      if (kept.key != entry.key || !(kept.input == entry.input)) continue;
      if (entry.result.performed && !kept.result.performed) kept.result = entry.result;
      break;
    }
    if (slots_[i] != 0) continue;
    entries_.push_back(entry);
    slots_[i] = static_cast<std::uint32_t>(entries_.size());
  }
  recording_.clear();
  placements_.swap(recording_placements_);
  recording_placements_.clear();
}

void LayoutMemo::clear() {
  entries_.clear();
  recording_.clear();
  slots_.clear();
  placements_.clear();
  recording_placements_.clear();
}

}  // namespace gui
