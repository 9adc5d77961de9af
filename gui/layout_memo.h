// What the layout engine learnt about subtrees in the last frame, by a key of everything their
// layout depends on (styles, structure, measured content): views rebuild their whole tree every
// frame, and an unchanged subtree offered the same space takes the same size, so a row that did
// not change is not laid out again, nor its children unless they are looked at.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "gui/geometry.h"

namespace gui {

// The space offered to a node on one axis: pixels, or none for "as much as the content wants".
using AvailableSpace = std::optional<float>;

// What a node is laid out in: the sizes its parent fixed, the space available to it, and the
// parent's content-box size (for percentages).
struct LayoutInput {
  std::optional<float> known[2];
  AvailableSpace available[2];
  std::optional<float> parent[2];
  friend bool operator==(const LayoutInput&, const LayoutInput&) = default;
};

// A subtree's layout key: 0 means unknown (its layout cannot be reused).
using LayoutKey = std::uint64_t;

// The key of a text's bytes, copied into `to` on the way when COPY (a text lent to an element is
// copied and keyed at once, so each byte is read once). Eight bytes a step with one
// multiply and a rotation (which carries the top bits, that a multiply never moves down, into the
// next step; each step maps distinct states to distinct states, so texts of one length that differ in
// one word keep different states), the last eight overlapping the ones before instead of a tail byte
// by byte.
template <bool COPY = false>
inline std::uint64_t text_bytes_key(std::string_view text, char* to = nullptr) {
  constexpr std::uint64_t MULTIPLIER = 0x9fb21c651e98df25ull;
  const char* from = text.data();
  const std::size_t n = text.size();
  auto step = [](std::uint64_t h, std::uint64_t word) { return std::rotl((h ^ word) * MULTIPLIER, 29); };
  auto take8 = [&](std::size_t at) {
    std::uint64_t w;
    std::memcpy(&w, from + at, 8);
    if constexpr (COPY) std::memcpy(to + at, &w, 8);
    return w;
  };
  auto take4 = [&](std::size_t at) {
    std::uint32_t w;
    std::memcpy(&w, from + at, 4);
    if constexpr (COPY) std::memcpy(to + at, &w, 4);
    return std::uint64_t{w};
  };
  std::uint64_t h = (static_cast<std::uint64_t>(n) + 1) * MULTIPLIER;
  if (n >= 8) {
    for (std::size_t i = 0; i + 8 < n; i += 8) h = step(h, take8(i));
    return step(h, take8(n - 8));
  }
  if (n >= 4) return step(h, take4(0) | take4(n - 4) << 32);
  if (n == 0) return h;
  if constexpr (COPY) {
    // One to three bytes: these three cover them, without a call.
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
  const auto byte = [&](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(from[i])}; };
  return step(h, byte(0) | byte(n / 2) << 8 | byte(n - 1) << 16);
}

// Builds a key from parts, in order.
class LayoutKeyBuilder {
 public:
  LayoutKeyBuilder& add(std::uint64_t v) {
    // A 64-bit multiply-rotate mix: every part moves every bit of the key.
    h_ = (h_ ^ (v * 0x9e3779b97f4a7c15ull)) * 0xbf58476d1ce4e5b9ull;
    h_ ^= h_ >> 31;
    return *this;
  }
  LayoutKeyBuilder& add_float(float v) { return add(float_bits(v)); }
  // Two floats as one part.
  LayoutKeyBuilder& add_floats(float a, float b) { return add(float_bits(a) << 32 | float_bits(b)); }
  LayoutKeyBuilder& add_optional(std::optional<float> v) {
    return add(v ? std::uint64_t{1} << 32 | float_bits(*v) : 0);
  }
  LayoutKeyBuilder& add_text(std::string_view s);
  // Never 0, which means unknown.
  LayoutKey key() const { return h_ ? h_ : 1; }
  // -0 and 0 lay out alike: one key.
  static std::uint64_t float_bits(float v) { return v == 0 ? 0 : std::bit_cast<std::uint32_t>(v); }

 private:
  std::uint64_t h_ = 0x243f6a8885a308d3ull;
};

class LayoutMemo {
 public:
  // Where a performed layout put one child, and what the child took: enough to place it again
  // without running the flexbox algorithm over its siblings.
  struct Placement {
    LayoutInput input;  // the child's performed layout input
    Point location;     // relative to the parent's border box
    Size size;
    Size content;
    Bounds extent;  // relative to the child's own origin
    // The child's own performed result for its input, when the memo holds one (0: look it up).
    std::uint32_t result = 0;
  };
  struct Result {
    Size size;
    // A performed layout also knows the node's content extent and where its subtree paints
    // (relative to the node's own origin), and where it placed its children.
    bool performed = false;
    Size content;
    Bounds extent;
    std::uint32_t first_placement = 0, placement_count = 0;
  };
  // Names one result until the next `finish`; 0 names none.
  using Handle = std::uint32_t;

  // The last frame's result for `key` in `input`; a performed one when `perform`.
  Handle find(LayoutKey key, const LayoutInput& input, bool perform) const;
  const Result& result(Handle handle) const { return entries_[handle - 1].result; }
  // The children's placements of a performed result found in this memo.
  std::span<const Placement> placements(const Result& result) const {
    return {placements_.data() + result.first_placement, result.placement_count};
  }
  const Placement& placement(std::uint32_t index) const { return placements_[index]; }
  // Keeps a result of the last frame for the next one, as this frame found it again.
  void keep(Handle handle) {
    Entry& e = entries_[handle - 1];
    if (e.frame != frame_) {
      e.frame = frame_;
      ++live_;
    }
  }
  // Notes a result of this frame. A performed result takes the placements of its children, in
  // order. Each key and input is kept once: a performed result before one that is not, else the
  // one kept first (alike keys and inputs lay out alike).
  // Returns the result kept for the key and input.
  Handle record(LayoutKey key, const LayoutInput& input, const Result& result,
                std::span<const Placement> children = {});
  // Ends a frame: the results it kept or recorded are the ones found from now on.
  void finish();
  void clear();
  std::size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    LayoutKey key;
    LayoutInput input;
    Result result;
    std::uint32_t frame;  // the latest frame that kept or recorded it
  };
  std::size_t slot_of(LayoutKey key, const LayoutInput& input) const;
  void rebuild_slots(std::size_t capacity);
  // Entries stay from frame to frame, so that an unchanged frame copies nothing: one that no frame
  // kept is dropped at its end.
  std::vector<Entry> entries_;
  std::vector<Placement> placements_;
  // Open addressing over entries_: entry index + 1, 0 for an empty slot.
  std::vector<std::uint32_t> slots_;
  std::vector<Entry> spare_entries_;  // scratch for dropping entries
  std::vector<Placement> spare_placements_;
  std::vector<Handle> moved_;  // scratch: where each entry went when some were dropped
  std::uint32_t frame_ = 1;
  std::size_t live_ = 0;  // entries kept or recorded this frame
};

}  // namespace gui
