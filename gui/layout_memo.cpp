#include "gui/layout_memo.h"

#include <bit>
#include <functional>

namespace gui {

LayoutKeyBuilder& LayoutKeyBuilder::add_text(std::string_view s) {
  add(static_cast<std::uint64_t>(s.size()));
  return add(static_cast<std::uint64_t>(std::hash<std::string_view>{}(s)));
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

void LayoutMemo::record(LayoutKey key, const LayoutInput& input, const Result& result) {
  recording_.push_back({key, input, result});
}

void LayoutMemo::finish() {
  entries_.swap(recording_);
  recording_.clear();
  std::size_t capacity = std::bit_ceil(entries_.size() * 2 + 1);
  slots_.assign(capacity, 0);
  const std::size_t mask = capacity - 1;
  for (std::size_t e = 0; e < entries_.size(); ++e) {
    std::size_t i = entries_[e].key & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = static_cast<std::uint32_t>(e + 1);
  }
}

void LayoutMemo::clear() {
  entries_.clear();
  recording_.clear();
  slots_.clear();
}

}  // namespace gui
