// The text input's rope against a plain std::string on the same edit trace, and the rope's indexed
// line and UTF-16 lookups.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "input/rope.h"

namespace {

// Replays one recorded list of edits on the rope and on a std::string, then times position lookups
// on an unedited rope. The text, the edits and the lookup offsets come from generators with fixed
// seeds, so both containers do identical work. The text and the edits are built once, on first
// use, and shared by the benchmarks that need them. Edits hold byte offsets into the text as the
// earlier edits left it, so they must be replayed in order from base_text.
constexpr size_t kTextBytes = 2'000'000;
constexpr size_t kTraceEdits = 250'000;
constexpr size_t kLookups = 100'000;

// A UTF-8 continuation byte has the form 10xxxxxx, so masking with 0xC0 gives 0x80. In "é" (C3 A9)
// offset 0 is a boundary and offset 1 is not. The end of the text counts as one, which stops the
// forward walk in trace.
bool boundary(const std::string& text, size_t i) {
  return i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
}

const std::string& base_text() {
  static const std::string text = [] {
    const std::vector<std::string> words = {"nota ",   "ação ",  "página ", "😀 ", "coração ",
                                            "linha\n", "texto ", "über ",   "x ", "\r\n"};
    std::mt19937 random(7);
    std::string out;
    while (out.size() < kTextBytes) out += words[random() % words.size()];
    // The last word is kept whole, so the text may run a few bytes past kTextBytes but never ends
    // inside a character.
    return out;
  }();
  return text;
}

struct Edit {
  bool insert;
  size_t start;
  size_t end;  // deletions only
  std::string text;
};

// A random mix of typing-sized inserts and deletes, generated against the evolving text so that every
// offset lies on a character boundary.
const std::vector<Edit>& trace() {
  static const std::vector<Edit> edits = [] {
    const std::vector<std::string> typed = {"a", "é", "😀", " ", "\n", "palavra", "ção"};
    std::mt19937 random(11);
    std::string text = base_text();
    std::vector<Edit> out;
    out.reserve(kTraceEdits);
    for (size_t i = 0; i < kTraceEdits; ++i) {
      // The + 1 lets an edit fall at the very end of the text, where an insert appends and a
      // deletion is empty.
      size_t at = random() % (text.size() + 1);
      while (!boundary(text, at)) --at;
      if (random() % 2 == 0) {
        Edit edit{true, at, at, typed[random() % typed.size()]};
        text.insert(at, edit.text);
        out.push_back(std::move(edit));
      } else {
        // Takes 1 to 8 bytes, clipped to the text, then widened to finish a character: an end 1
        // byte into a 4-byte emoji moves on to byte 4.
        size_t end = std::min(text.size(), at + 1 + random() % 8);
        while (!boundary(text, end)) ++end;
        text.erase(at, end - at);
        out.push_back({false, at, end, {}});
      }
    }
    return out;
  }();
  return edits;
}

void BM_RopeEditTrace(benchmark::State& state) {
  const auto& edits = trace();
  for (auto _ : state) {
    // Building the rope from the full text is timed along with the edits, as the string's copy is
    // in BM_StringEditTrace.
    input::rope::Rope rope(base_text());
    for (const auto& edit : edits) {
      if (edit.insert) {
        rope.insert(edit.start, edit.text);
      } else {
        rope.remove({edit.start, edit.end});
      }
    }
    benchmark::DoNotOptimize(rope.length());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * edits.size()));
}
BENCHMARK(BM_RopeEditTrace)->Unit(benchmark::kMillisecond);

void BM_StringEditTrace(benchmark::State& state) {
  const auto& edits = trace();
  for (auto _ : state) {
    std::string text = base_text();
    for (const auto& edit : edits) {
      if (edit.insert) {
        text.insert(edit.start, edit.text);
      } else {
        text.erase(edit.start, edit.end - edit.start);
      }
    }
    benchmark::DoNotOptimize(text.size());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * edits.size()));
}
// Held to one iteration because each edit shifts all the bytes behind it, across about 2 MB.
BENCHMARK(BM_StringEditTrace)->Unit(benchmark::kMillisecond)->Iterations(1);

std::vector<size_t> lookup_offsets(size_t length) {
  std::mt19937 random(13);
  std::vector<size_t> offsets(kLookups);
  // Offsets are not moved to character boundaries, so some fall inside a multi-byte character; the
  // end of the text can be drawn as well.
  for (auto& offset : offsets) offset = random() % (length + 1);
  return offsets;
}

void BM_RopeLineLookups(benchmark::State& state) {
  const input::rope::Rope rope(base_text());
  const auto offsets = lookup_offsets(rope.length());
  for (auto _ : state) {
    for (const size_t offset : offsets) {
      // One item is a pair of calls, offset to row and row back to its start.
      const size_t row = rope.line_of_offset(offset);
      benchmark::DoNotOptimize(rope.line_start(row));
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * offsets.size()));
}
BENCHMARK(BM_RopeLineLookups);

void BM_RopeUtf16Lookups(benchmark::State& state) {
  const input::rope::Rope rope(base_text());
  const auto offsets = lookup_offsets(rope.length());
  for (auto _ : state) {
    for (const size_t offset : offsets) {
      // The second lookup takes the first one's result, so each item is a round trip through
      // UTF-16 units.
      const size_t units = rope.offset_to_utf16(offset);
      benchmark::DoNotOptimize(rope.offset_from_utf16(units));
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * offsets.size()));
}
BENCHMARK(BM_RopeUtf16Lookups);

}  // namespace
