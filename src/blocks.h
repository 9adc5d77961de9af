#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

// A page as a sequence of blocks, read from Markdown and written back to it. Every block keeps the exact
// Markdown it was read from until it changes, so that an untouched page comes back byte for byte.
// Everything here is an in-memory value: no input or output, no shared state.
namespace blocks {

// The inline styles of a run of text.
struct Marks {
  bool bold = false;
  bool italic = false;
  bool strike = false;
  bool underline = false;
  bool code = false;
  std::optional<std::string> link;

  bool operator==(const Marks&) const = default;
};

// A half-open byte range of a block's text.
struct Range {
  size_t start = 0;
  size_t end = 0;
  bool operator==(const Range&) const = default;
};

struct Span {
  Range range;
  Marks marks;
  bool operator==(const Span&) const = default;
};

// What a block is. The order of the variants is part of the model.
struct Kind {
  struct Paragraph {
    bool operator==(const Paragraph&) const = default;
  };
  struct Heading {
    uint8_t level = 1;  // the Markdown depth as parsed, 1 to 6
    bool operator==(const Heading&) const = default;
  };
  struct Bullet {
    bool operator==(const Bullet&) const = default;
  };
  struct Numbered {
    uint32_t number = 1;  // written before the item
    bool operator==(const Numbered&) const = default;
  };
  struct Task {
    bool checked = false;
    bool operator==(const Task&) const = default;
  };
  struct Quote {
    bool operator==(const Quote&) const = default;
  };
  struct Code {
    std::string language;  // empty: none
    bool operator==(const Code&) const = default;
  };
  struct Divider {
    bool operator==(const Divider&) const = default;
  };
  // Markdown the model does not represent, kept unchanged; the block's text is that Markdown.
  struct Source {
    bool operator==(const Source&) const = default;
  };
  using Value = std::variant<Paragraph, Heading, Bullet, Numbered, Task, Quote, Code, Divider, Source>;

  Value value;

  Kind() = default;
  template <class V>
  requires std::is_constructible_v<Value, V&&> Kind(V&& v)
      : value(std::forward<V>(v)) {}  // NOLINT: a variant converts implicitly

  template <class V>
  bool is() const {
    return std::holds_alternative<V>(value);
  }
  template <class V>
  const V* get() const {
    return std::get_if<V>(&value);
  }
  bool operator==(const Kind&) const = default;
};

// One character (code point) of a block's text with its marks.
using CharMarks = std::vector<std::pair<char32_t, Marks>>;

// The style names of `Block::format` and `Block::is_formatted`; any other name means inline code.
inline constexpr std::string_view kBold = "bold";
inline constexpr std::string_view kItalic = "italic";
inline constexpr std::string_view kStrike = "strike";
inline constexpr std::string_view kUnderline = "underline";

class Document;

class Block {
 public:
  std::string id;  // a fresh version-4 UUID whenever a block value is created
  Kind kind;
  // The text before this block in the page: from the end of the previous block (or the page start).
  std::string gap;

  // A fresh id, the kind and text, one unmarked span over the text, no kept Markdown, gap "\n\n".
  static Block new_(Kind kind, std::string_view text);

  // The plain text: no markers, no escapes; a hard line break is a line feed.
  const std::string& text() const { return content_->text; }
  // Style runs over the text: in order, without holes, the last ending at the text's length.
  const std::vector<Span>& spans() const { return content_->spans; }
  // The Markdown the block was read from, while it is unchanged since reading.
  const std::optional<std::string>& source() const { return content_->source; }

  CharMarks chars() const;
  // Rebuilds text and spans from the characters (neighbours with equal marks share a span) and drops
  // the kept Markdown.
  void assign(const CharMarks& chars);
  // Replaces the text; unchanged characters keep their marks and new ones take the marks of the
  // character after the change (else the one before). Nothing happens for an equal text.
  void edit(std::string_view text);
  // A new block with this kind and gap, a fresh id and the text and marks of [start, end).
  Block slice(size_t start, size_t end) const;
  // Drops the kept Markdown, so that the block is written from its model.
  void invalidate();
  // A divider is written as "---" whatever it holds: one that holds text becomes a paragraph to keep it.
  void keep_text_visible();
  bool is_formatted(size_t start, size_t end, std::string_view style) const;
  void append_marked(std::string_view text, const Marks& marks);
  // Toggles one style over [start, end).
  void format(size_t start, size_t end, std::string_view style);

  // The block's Markdown without its gap: the kept Markdown, else the canonical form.
  std::string markdown() const;

  // Whether the block is unchanged since it was read (it has kept Markdown).
  bool is_untouched() const { return content_->source.has_value(); }

 private:
  friend class Document;
  // Text, spans and kept Markdown are immutable once shared: copies of a block (undo snapshots of a
  // document) share them until one of the copies changes.
  struct Content {
    std::string text;
    std::vector<Span> spans;
    std::optional<std::string> source;
    // The spans are as `assign` builds them (no equal neighbours, no empty span but a last one), so that text
    // can be appended to the last one without rebuilding them all. Spans read from Markdown are not.
    bool rebuilt = false;
  };
  Content& content();  // a private copy, made on first change
  std::shared_ptr<const Content> content_ = std::make_shared<Content>();
};

// A place in a document: a block index and a byte offset into that block's text.
struct Position {
  size_t block = 0;
  size_t offset = 0;
  auto operator<=>(const Position&) const = default;
};

class Document {
 public:
  std::vector<Block> blocks;  // never empty after parsing or editing
  std::string trailing;       // the Markdown after the last block

  // Never fails: content the model cannot hold becomes Source blocks, and writing the result back
  // without changes gives `input` unchanged.
  static Document parse(std::string_view input);
  // An empty list gives one empty paragraph; the first gap is emptied; no trailing text.
  static Document from_blocks(std::vector<Block> blocks);

  // Every block's gap and Markdown, then the trailing text. Next to a changed block a gap is written as
  // it stands wherever the two blocks read back as themselves, else as `safe_gap` makes it, so that the
  // blocks neither run together nor split on reading.
  std::string markdown() const;

  std::vector<Block> fragment(Position a, Position b) const;
  // Enter over [start, end) of block `index`; returns the index of the block the caret goes to.
  size_t split(size_t index, size_t start, size_t end);
  // Backspace at the start of block `index`; returns the caret, or nothing when no join took place.
  std::optional<Position> merge_previous(size_t index);
  void remove(size_t index);
  bool move_to(std::string_view id, std::string_view target, bool after);
  Position replace_selection(Position a, Position b, std::string_view text);
  Position replace_fragment(Position a, Position b, std::vector<Block> pasted);
};

// The Markdown of `spans` (consecutive spans of `text`) with the styles of `level` (0 link, 1 bold,
// 2 italic, 3 strike, 4 underline, 5 code, 6 plain text) and the deeper ones applied.
std::string encode_spans(std::string_view text, std::span<const Span> spans, int level);

// The gap `taken` for a block whose gap was `own`, as when a block takes over the gap of one removed
// before it: its lines, with the blanks `own` ends with in place of its own, so that an indented item
// keeps its column.
std::string taken_over_gap(std::string_view taken, std::string_view own);
// The block's Markdown as it stands after `gap`: a rewritten item that the gap sets at a column has its
// continuation lines at that column too. Under it they would read as lazy lines, which keep the blanks
// a line opens with after an empty line.
std::string markdown_after(const Block& block, std::string_view gap);
// The gap to write between two blocks whose neighbourhood changed: `gap` itself wherever the two blocks
// then read back as themselves, else `separating_gap`.
std::string safe_gap(const Block& previous, const Block& next, const std::string& gap);
// How `block` is written beside `previous` (written with `previous_gap` when that is not null: the
// previous block moved to another column, and so may this one): `safe_gap` of its own gap, then its
// kept Markdown, unless no gap keeps that apart from a changed neighbour (an indented code block after a
// paragraph that became a list item reads as the item's text), when it is written from its model.
struct Beside {
  std::string gap;
  std::string markdown;
};
Beside write_beside(const Block& previous, const std::string* previous_gap, const Block& block);
// Whether the two blocks read back as two, each as itself, when the page writes them side by side: with
// their own gap when both are untouched, else with the gap `safe_gap` gives.
bool stand_apart(const Block& previous, const Block& next);
// A gap that keeps two blocks apart: a gap without a blank line is kept only between items of one list
// family (bullet/task, or numbered); otherwise a blank line is written. An item indented deeper than
// the block before it is moved to that block's column, so that it does not nest under it.
std::string separating_gap(const Block& previous, const Block& next, const std::string& gap);
// The grouping key of a span at `level`: the link destination at level 0, "true" or "false" of the
// level's flag at 1 to 5.
std::string encode_spans_key(const Marks& marks, int level);

}  // namespace blocks
