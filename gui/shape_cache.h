// A bounded cache of shaped text across frames: views rebuild their elements on every frame, and
// the same text in the same style shapes to the same glyphs, so only new or changed text is shaped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "gui/text_system.h"

namespace gui {

// What shaped text depends on: the text, every field of every run, the size, the wrap width and the
// row limit.
struct ShapeKey {
  std::string text;
  std::vector<TextRun> runs;
  float font_size = 0;
  std::optional<float> wrap_width;
  std::optional<std::size_t> line_clamp;
};

// Least recently used entries leave first once `capacity` entries are held.
class ShapeCache {
 public:
  explicit ShapeCache(std::size_t capacity) : capacity_(capacity) {}

  using Lines = std::shared_ptr<const std::vector<WrappedLine>>;

  // The lines shaped for this input, if cached; a hit becomes the most recently used entry.
  Lines find(std::string_view text, std::span<const TextRun> runs, float font_size,
             std::optional<float> wrap_width, std::optional<std::size_t> line_clamp);
  void insert(ShapeKey key, Lines lines);
  void clear();
  std::size_t size() const { return entries_.size(); }
  std::size_t capacity() const { return capacity_; }

 private:
  struct Entry {
    std::uint64_t hash;
    ShapeKey key;
    Lines lines;
  };
  using Entries = std::list<Entry>;

  std::size_t capacity_;
  Entries entries_;  // most recently used first
  std::unordered_multimap<std::uint64_t, Entries::iterator> index_;
};

}  // namespace gui
