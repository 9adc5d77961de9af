#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace input {

// A half-open byte range start..end with start never after end.
struct Range {
  size_t start = 0;
  size_t end = 0;

  size_t length() const { return end - start; }
  bool empty() const { return start == end; }
  bool operator==(const Range&) const = default;
};

}  // namespace input

namespace input::rope {

// Counts kept for every node, so that line and UTF-16 lookups descend the tree instead of scanning.
struct Summary {
  size_t bytes = 0;
  size_t utf16 = 0;
  size_t chars = 0;
  size_t line_feeds = 0;

  static Summary of(std::string_view text);
  Summary& operator+=(const Summary& other);
  bool operator==(const Summary&) const = default;
};

struct Node;
using NodePtr = std::shared_ptr<const Node>;

// One leaf of the rope: its text and the byte offset where it starts.
struct Chunk {
  std::string_view text;
  size_t start = 0;
};

// A code point of the text with the byte offset where it starts.
struct CodePoint {
  size_t offset = 0;
  char32_t value = 0;
  size_t length = 0;
};

// An immutable-node B-tree of UTF-8 text addressed by byte offsets. Copies share all nodes (O(1));
// an edit copies only the path to the leaves it touches (O(log n)). Leaves split only at character
// boundaries, so no code point straddles two chunks. The text must be valid UTF-8; edit offsets are
// clamped to the length and moved back to a character boundary.
class Rope {
 public:
  Rope();
  explicit Rope(std::string_view text);

  size_t length() const;
  bool empty() const { return length() == 0; }
  const Summary& summary() const;

  // Only the line feed ends a line: n line feeds make n + 1 lines.
  size_t line_count() const;
  // The byte offset where `row` starts; the text length for a row at or beyond the line count.
  size_t line_start(size_t row) const;
  // The line holding `offset` (clamped to the length): the line feeds before it.
  size_t line_of_offset(size_t offset) const;

  // UTF-16 code units before `offset` (clamped to the length).
  size_t offset_to_utf16(size_t offset) const;
  // The byte offset after `utf16` code units; the length beyond the end. A count that ends inside a
  // surrogate pair stops before that character.
  size_t offset_from_utf16(size_t utf16) const;
  // Code points before `offset` (clamped to the length).
  size_t offset_to_char_index(size_t offset) const;
  // The byte offset after `index` code points; the length beyond the end.
  size_t offset_from_char_index(size_t index) const;

  // The leaf holding `offset`; for the length itself, the last leaf.
  Chunk chunk_at(size_t offset) const;
  bool is_char_boundary(size_t offset) const;
  // The code point that starts at or contains `offset`; none at or past the end.
  std::optional<CodePoint> char_at(size_t offset) const;

  std::string to_string() const;
  std::string text_in(Range range) const;
  Rope slice(Range range) const;

  void insert(size_t offset, std::string_view text);
  void remove(Range range);
  void replace(Range range, std::string_view text);

  // How many levels the tree has (1 for a single leaf); for tests of the balancing.
  size_t depth() const;

 private:
  friend class ChunkCursor;
  explicit Rope(NodePtr root);
  Range clamp(Range range) const;

  NodePtr root_;
};

// Walks the leaves in either direction. It keeps the tree it walks alive, so it stays valid when the
// rope it came from is edited afterwards.
class ChunkCursor {
 public:
  // Positioned on the leaf holding `offset` (the last leaf for the length).
  ChunkCursor(const Rope& rope, size_t offset);

  Chunk chunk() const;
  bool next();
  bool prev();

 private:
  struct Level {
    const Node* node;
    size_t index;
  };
  NodePtr root_;
  std::vector<Level> path_;  // internal nodes from the root down, each with the child index taken
  const Node* leaf_ = nullptr;
  size_t leaf_start_ = 0;
};

// A caret over the code points: `next` yields the character after the position and moves past it,
// `prev` yields the character before it and moves in front of it.
class CharCursor {
 public:
  CharCursor(const Rope& rope, size_t offset);

  size_t offset() const { return offset_; }
  std::optional<CodePoint> next();
  std::optional<CodePoint> prev();

 private:
  ChunkCursor chunks_;
  size_t offset_;
  size_t length_;
};

// Decodes the code point starting at `index` of valid UTF-8 `text`; its byte length via `length`.
char32_t decode_at(std::string_view text, size_t index, size_t* length);

}  // namespace input::rope
