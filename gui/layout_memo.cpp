#include "gui/layout_memo.h"

#include <bit>
#include <cstring>

namespace gui {

LayoutKeyBuilder& LayoutKeyBuilder::add_text(std::string_view s) {
  // Eight bytes a step with one multiply and a rotation (which carries the top bits, that a multiply
  // never moves down, into the next step; each step maps distinct states to distinct states, so
  // texts of one length that differ in one word keep different states), the last eight overlapping
  // the ones before instead of a tail byte by byte, and the key's own mix once: every text of a
  // frame goes through here.
  constexpr std::uint64_t MULTIPLIER = 0x9fb21c651e98df25ull;
  const char* p = s.data();
  const std::size_t n = s.size();
  auto load8 = [](const char* at) {
    std::uint64_t w;
    std::memcpy(&w, at, 8);
    return w;
  };
  auto load4 = [](const char* at) {
    std::uint32_t w;
    std::memcpy(&w, at, 4);
    return std::uint64_t{w};
  };
  std::uint64_t h = (static_cast<std::uint64_t>(n) + 1) * MULTIPLIER;
  if (n >= 8) {
    for (std::size_t i = 0; i + 8 < n; i += 8) h = std::rotl((h ^ load8(p + i)) * MULTIPLIER, 29);
    h = std::rotl((h ^ load8(p + n - 8)) * MULTIPLIER, 29);
  } else if (n >= 4) {
    h = std::rotl((h ^ (load4(p) | load4(p + n - 4) << 32)) * MULTIPLIER, 29);
  } else if (n > 0) {
    const auto byte = [&](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(p[i])}; };
    h = std::rotl((h ^ (byte(0) | byte(n / 2) << 8 | byte(n - 1) << 16)) * MULTIPLIER, 29);
  }
  return add(h);
}

LayoutMemo::Handle LayoutMemo::find(LayoutKey key, const LayoutInput& input, bool perform) const {
  if (slots_.empty()) return 0;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = key & mask;; i = (i + 1) & mask) {
    const std::uint32_t slot = slots_[i];
    if (slot == 0) return 0;
    const Entry& e = entries_[slot - 1];
    if (e.key == key && e.input == input && (!perform || e.result.performed)) return slot;
  }
}

std::size_t LayoutMemo::slot_of(LayoutKey key, const LayoutInput& input) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = key & mask;
  for (; slots_[i] != 0; i = (i + 1) & mask) {
    const Entry& e = entries_[slots_[i] - 1];
    if (e.key == key && e.input == input) break;
  }
  return i;
}

void LayoutMemo::rebuild_slots(std::size_t capacity) {
  slots_.assign(capacity, 0);
  for (std::size_t e = 0; e < entries_.size(); ++e)
    slots_[slot_of(entries_[e].key, entries_[e].input)] = static_cast<std::uint32_t>(e + 1);
}

LayoutMemo::Handle LayoutMemo::record(LayoutKey key, const LayoutInput& input, const Result& result,
                                      std::span<const Placement> children) {
  // At most half the slots taken, so that probes stay short.
  if (slots_.size() < (entries_.size() + 1) * 2) rebuild_slots(std::bit_ceil((entries_.size() + 1) * 4));
  const std::size_t i = slot_of(key, input);
  Entry* entry = nullptr;
  if (slots_[i] != 0) {
    entry = &entries_[slots_[i] - 1];
    if (entry->frame != frame_) {
      entry->frame = frame_;
      ++live_;
    }
    if (!result.performed || entry->result.performed) return slots_[i];
    entry->result = result;
  } else {
    entry = &entries_.emplace_back(Entry{key, input, result, frame_});
    ++live_;
    slots_[i] = static_cast<std::uint32_t>(entries_.size());
  }
  entry->result.first_placement = static_cast<std::uint32_t>(placements_.size());
  entry->result.placement_count = static_cast<std::uint32_t>(children.size());
  placements_.insert(placements_.end(), children.begin(), children.end());
  return slots_[i];
}

void LayoutMemo::finish() {
  if (live_ != entries_.size()) {
    // Some results were not found again: keep the others, with their placements.
    spare_entries_.clear();
    spare_placements_.clear();
    moved_.assign(entries_.size() + 1, 0);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      const Entry& e = entries_[i];
      if (e.frame != frame_) continue;
      Entry& kept = spare_entries_.emplace_back(e);
      moved_[i + 1] = static_cast<Handle>(spare_entries_.size());
      kept.result.first_placement = static_cast<std::uint32_t>(spare_placements_.size());
      const auto from = placements_.begin() + e.result.first_placement;
      spare_placements_.insert(spare_placements_.end(), from, from + e.result.placement_count);
    }
    // The children's results move with their entries; a dropped one is looked up again.
    for (Placement& p : spare_placements_) p.result = moved_[p.result];
    entries_.swap(spare_entries_);
    placements_.swap(spare_placements_);
    rebuild_slots(std::bit_ceil(entries_.size() * 2 + 1));
  }
  ++frame_;
  live_ = 0;
}

void LayoutMemo::clear() {
  entries_.clear();
  slots_.clear();
  placements_.clear();
  live_ = 0;
}

}  // namespace gui
