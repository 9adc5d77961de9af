/*
 * Keeps layout results from frame to frame in a dense vector, indexed by a hash table of entry
 * numbers. During a frame, a result that is found and kept, or recorded, is stamped with the
 * current frame and counted once in `live_`. `finish` then drops the entries without that stamp,
 * which renumbers the rest, so handles do not outlive it.
 */
#include "gui/layout_memo.h"

namespace gui {

LayoutKeyBuilder& LayoutKeyBuilder::add_text(std::string_view s) {
  return add(text_bytes_key(s));
}

LayoutMemo::Handle LayoutMemo::find(LayoutKey key, const LayoutInput& input, bool perform) const {
  if (slots_.empty()) return 0;
  // The capacity is a power of two, so the mask wraps the probe; an empty slot always remains to
  // end it.
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = key & mask;; i = (i + 1) & mask) {
    const std::uint32_t slot = slots_[i];
    if (slot == 0) return 0;
    const Entry& e = entries_[slot - 1];
    if (e.key == key && e.input == input && (!perform || e.result.performed)) return slot;
  }
}

// Gives the matching slot, or the empty one where the pair belongs. `slots_` must not be empty
// here, or the mask would wrap around.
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
  // Looked up after any growth, which moves slots: a ninth entry needs 18, so 16 slots become
  // bit_ceil(36) = 64.
  const std::size_t i = slot_of(key, input);
  Entry* entry = nullptr;
  if (slots_[i] != 0) {
    entry = &entries_[slots_[i] - 1];
    if (entry->frame != frame_) {
      entry->frame = frame_;
      ++live_;
    }
    if (!result.performed || entry->result.performed) return slots_[i];
    // Upgraded in place, so handles already given out stay valid.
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
    // Indexed by old handle; 0 stays 0. Dropping the second of three entries gives {0, 1, 0, 2}.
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
    // With no entries left this still makes one empty slot.
    rebuild_slots(std::bit_ceil(entries_.size() * 2 + 1));
  }
  // Makes every stamp stale at once, without touching the entries.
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
