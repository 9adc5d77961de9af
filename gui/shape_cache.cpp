/*
 * Finds earlier shaped text by hashing everything that shaped it, then comparing the full input,
 * so a hash collision costs one more comparison and never returns the wrong lines. Entries sit in
 * a list ordered by last use, and a multimap from hash to list iterator leads to them. Both must
 * change together, as an index entry that outlives its list node would dangle. Inserting does not
 * look for an equal entry, so it belongs after a failed lookup.
 */
#include "gui/shape_cache.h"

#include <algorithm>
#include <bit>
#include <functional>

namespace gui {

namespace {

void mix(std::uint64_t& h, std::uint64_t v) {
  // The boost-style combine, widened to 64 bits.
  h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
}

void mix(std::uint64_t& h, std::string_view s) {
  mix(h, std::hash<std::string_view>{}(s));
}

// Hashes the bit pattern, so 0.0f and -0.0f hash apart though they compare equal; that can only
// cause a miss.
void mix(std::uint64_t& h, float f) {
  mix(h, static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(f)));
}

void mix(std::uint64_t& h, const Rgba& c) {
  for (float f : {c.r, c.g, c.b, c.a}) mix(h, f);
}

std::uint64_t hash_of(std::string_view text, std::span<const TextRun> runs, float font_size,
                      std::optional<float> wrap_width, std::optional<std::size_t> line_clamp) {
  std::uint64_t h = 0;
  mix(h, text);
  mix(h, font_size);
  mix(h, wrap_width ? *wrap_width : -1.0f);
  // All bits set stands for no limit, which keeps it apart from a limit of 0.
  mix(h, line_clamp ? static_cast<std::uint64_t>(*line_clamp) : ~std::uint64_t{0});
  for (const TextRun& run : runs) {
    mix(h, static_cast<std::uint64_t>(run.len));
    mix(h, run.font.family);
    mix(h, run.font.weight.value);
    mix(h, static_cast<std::uint64_t>(run.font.style));
    for (const auto& feature : run.font.features) mix(h, feature);
    for (const auto& fallback : run.font.fallbacks) mix(h, fallback);
    mix(h, run.color);
    if (run.background) mix(h, *run.background);
    if (run.underline) {
      mix(h, run.underline->color);
      mix(h, run.underline->thickness);
      mix(h, static_cast<std::uint64_t>(run.underline->wavy));
    }
    if (run.strikethrough) {
      mix(h, run.strikethrough->color);
      mix(h, run.strikethrough->thickness);
    }
    if (run.font_size) mix(h, *run.font_size);
  }
  return h;
}

// Decides a hit together with the key's other fields: a run field left out here could return lines
// shaped for another style.
bool same_run(const TextRun& a, const TextRun& b) {
  return a.len == b.len && a.font == b.font && a.color == b.color && a.background == b.background &&
         a.underline == b.underline && a.strikethrough == b.strikethrough && a.font_size == b.font_size;
}

bool same_input(const ShapeKey& key, std::string_view text, std::span<const TextRun> runs, float font_size,
                std::optional<float> wrap_width, std::optional<std::size_t> line_clamp) {
  if (key.text != text || key.font_size != font_size || key.wrap_width != wrap_width ||
      key.line_clamp != line_clamp || key.runs.size() != runs.size())
    return false;
  for (std::size_t i = 0; i < runs.size(); ++i)
    if (!same_run(key.runs[i], runs[i])) return false;
  return true;
}

}  // namespace

ShapeCache::Lines ShapeCache::find(std::string_view text, std::span<const TextRun> runs, float font_size,
                                   std::optional<float> wrap_width, std::optional<std::size_t> line_clamp) {
  const std::uint64_t hash = hash_of(text, runs, font_size, wrap_width, line_clamp);
  auto [first, last] = index_.equal_range(hash);
  for (auto it = first; it != last; ++it) {
    const Entries::iterator entry = it->second;
    if (!same_input(entry->key, text, runs, font_size, wrap_width, line_clamp)) continue;
    // Splicing moves the node without copying it, so the iterator held in the index stays valid.
    entries_.splice(entries_.begin(), entries_, entry);
    return entry->lines;
  }
  return nullptr;
}

void ShapeCache::insert(ShapeKey key, Lines lines) {
  const std::uint64_t hash = hash_of(key.text, key.runs, key.font_size, key.wrap_width, key.line_clamp);
  // Makes room before adding: at capacity 2 with 2 entries, one leaves and the new one makes 2
  // again. A capacity of 0 acts as 1.
  while (!entries_.empty() && entries_.size() >= std::max<std::size_t>(capacity_, 1)) {
    const Entries::iterator oldest = std::prev(entries_.end());
    // Other entries may share this hash, so the iterator picks the right one, and it must go
    // before the list node it points to.
    auto [first, last] = index_.equal_range(oldest->hash);
    for (auto it = first; it != last; ++it)
      if (it->second == oldest) {
        index_.erase(it);
        break;
      }
    entries_.erase(oldest);
  }
  entries_.push_front({hash, std::move(key), std::move(lines)});
  index_.emplace(hash, entries_.begin());
}

void ShapeCache::clear() {
  entries_.clear();
  index_.clear();
}

}  // namespace gui
