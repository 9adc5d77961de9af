#include "src/markdown_positions.h"

#include <cmark-gfm-core-extensions.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace markdown_positions {

// A bump allocator for the parser's memory, with the small blocks it frees (nodes, brackets and
// delimiters of its inline pass) kept for reuse. cmark-gfm's allocator functions take no context, so a
// new block comes from the innermost arena alive on the calling thread, or from the heap while none is;
// each block's header names where it came from, so that growing and freeing it never need to guess.
class ParseArena {
 public:
  // `input_bytes`: the size of the text to parse, which sizes the first chunk (a block parsed on its own
  // needs little).
  explicit ParseArena(size_t input_bytes)
      : previous_(current_),
        first_chunk_bytes_(
            std::clamp(std::bit_ceil(input_bytes * 16 + 1), kSmallestChunkBytes, kFirstChunkBytes)) {
    current_ = this;
  }
  ParseArena(const ParseArena&) = delete;
  ParseArena& operator=(const ParseArena&) = delete;
  ~ParseArena() {
    current_ = previous_;
    for (void* chunk : chunks_) std::free(chunk);
  }

  static cmark_mem* mem() { return &kMem; }

 private:
  struct alignas(16) Header {
    size_t size;
    ParseArena* owner;  // null: the heap
  };
  static constexpr size_t kAlignment = alignof(Header);
  static constexpr size_t kFirstChunkBytes = size_t{256} << 10;
  static constexpr size_t kSmallestChunkBytes = size_t{8} << 10;
  static constexpr size_t kLargestChunkBytes = size_t{8} << 20;
  // Blocks up to this size go back to a list of their size class when freed.
  static constexpr size_t kLargestReusedBytes = 512;
  static constexpr size_t kSizeClasses = kLargestReusedBytes / kAlignment + 1;

  static Header* header_of(void* block) { return static_cast<Header*>(block) - 1; }
  static size_t rounded(size_t size) { return (size + kAlignment - 1) & ~(kAlignment - 1); }

  // The parser cannot go on without memory, and its own allocator aborts then too.
  static void* checked(void* block) {
    if (!block) std::abort();
    return block;
  }

  static void* heap_block(size_t size) {
    auto* header = static_cast<Header*>(checked(std::malloc(sizeof(Header) + size)));
    header->size = size;
    header->owner = nullptr;
    return header + 1;
  }

  static void* new_block(size_t size) { return current_ ? current_->take(size) : heap_block(size); }

  void* take(size_t size) {
    if (size > SIZE_MAX / 4) std::abort();
    const size_t body = rounded(size);
    if (body != 0 && body <= kLargestReusedBytes) {
      if (void*& reused = free_lists_[body / kAlignment]) {
        void* block = reused;
        reused = *static_cast<void**>(block);
        header_of(block)->size = size;
        return block;
      }
    }
    const size_t needed = sizeof(Header) + body;
    if (static_cast<size_t>(limit_ - cursor_) < needed) {
      const size_t growth = std::min<size_t>(chunks_.size(), 5);
      const size_t chunk_bytes = std::max(std::min(first_chunk_bytes_ << growth, kLargestChunkBytes), needed);
      char* chunk = static_cast<char*>(checked(std::malloc(chunk_bytes)));
      chunks_.push_back(chunk);
      // A block too large for the rest of a chunk gets a chunk of its own and leaves the current one
      // in use.
      if (chunk_bytes == needed && cursor_) return place(chunk, size);
      cursor_ = chunk;
      limit_ = chunk + chunk_bytes;
    }
    last_ = place(cursor_, size);
    cursor_ += needed;
    return last_;
  }

  void* place(char* at, size_t size) {
    auto* header = reinterpret_cast<Header*>(at);
    header->size = size;
    header->owner = this;
    return header + 1;
  }

  // Grows the most recent block where it lies, when its chunk has room.
  bool grow_in_place(void* block, size_t size) {
    if (block != last_) return false;
    char* end = static_cast<char*>(block) + rounded(size);
    if (end > limit_) return false;
    header_of(block)->size = size;
    cursor_ = end;
    return true;
  }

  void recycle(void* block) {
    if (block == last_) {
      cursor_ = reinterpret_cast<char*>(header_of(block));
      last_ = nullptr;
      return;
    }
    const size_t body = rounded(header_of(block)->size);
    if (body == 0 || body > kLargestReusedBytes) return;
    void*& list = free_lists_[body / kAlignment];
    *static_cast<void**>(block) = list;
    list = block;
  }

  static void* allocate(size_t count, size_t size) {
    if (size != 0 && count > SIZE_MAX / 4 / size) std::abort();
    const size_t bytes = count * size;
    void* block = new_block(bytes);
    std::memset(block, 0, bytes);
    return block;
  }

  static void* reallocate(void* block, size_t size) {
    if (!block) return new_block(size);
    Header* header = header_of(block);
    ParseArena* owner = header->owner;
    if (!owner) {
      auto* moved = static_cast<Header*>(checked(std::realloc(header, sizeof(Header) + size)));
      moved->size = size;
      return moved + 1;
    }
    if (owner->grow_in_place(block, size)) return block;
    void* copy = owner->take(size);
    std::memcpy(copy, block, std::min(header->size, size));
    owner->recycle(block);
    return copy;
  }

  static void release(void* block) {
    if (!block) return;
    Header* header = header_of(block);
    if (header->owner)
      header->owner->recycle(block);
    else
      std::free(header);
  }

  static inline cmark_mem kMem = {allocate, reallocate, release};
  static inline thread_local ParseArena* current_ = nullptr;

  ParseArena* previous_;
  size_t first_chunk_bytes_;
  std::vector<void*> chunks_;
  char* cursor_ = nullptr;
  char* limit_ = nullptr;
  void* last_ = nullptr;  // the block just below `cursor_`, while it is in use
  void* free_lists_[kSizeClasses] = {};
};

bool starts_with_list_marker(std::string_view text) {
  const auto marker_end_ok = [&](size_t n) {
    return n == text.size() || text[n] == ' ' || text[n] == '\t' || text[n] == '\n' || text[n] == '\r';
  };
  if (text.empty()) return false;
  if (text[0] == '-' || text[0] == '*' || text[0] == '+') return marker_end_ok(1);
  size_t digits = 0;
  while (digits < text.size() && digits < 10 && text[digits] >= '0' && text[digits] <= '9') ++digits;
  if (digits == 0 || digits > 9 || digits >= text.size()) return false;
  return (text[digits] == '.' || text[digits] == ')') && marker_end_ok(digits + 1);
}

namespace {

// Each "@" makes the autolink extension rescan and split the text of its line, so the k-th "@" of a
// line weighs k times this; a line of a few addresses stays light.
constexpr size_t kAutolinkMarkerWeight = 8;
// Weights of the other markers, by what they cost the parser: an image opener costs most, a bracket
// opener and an underscore (intraword delimiter) more than the rest; a closing bracket is paid for with
// its opener.
constexpr size_t kImageMarkerWeight = 16;
// The parser's work on a line grows with the square of its quote depth: the k-th quote marker at a
// line's start weighs k times this.
constexpr size_t kQuoteMarkerWeight = 1;
constexpr size_t kBracketMarkerWeight = 2;
constexpr size_t kUnderscoreMarkerWeight = 2;
// Hidden bytes become blanks: the parser then sees blank lines and builds no node for them at all
// (many short lines of text would still cost it a node each), and the reader keeps the original text
// of the uncovered range as raw Markdown.
constexpr char kHiddenByte = ' ';

constexpr const char* kExtensions[] = {"table", "strikethrough", "autolink", "tasklist"};

bool is_blank_char(char c) {
  return c == ' ' || c == '\t';
}
bool is_line_end(char c) {
  return c == '\n' || c == '\r';
}

void ensure_extensions() {
  static std::once_flag once;
  std::call_once(once, [] { cmark_gfm_core_extensions_ensure_registered(); });
}

// Calls `visit(start, end)` for every line of `text`, without its line end; LF, CR and CRLF all end a
// line. The next LF and the next CR are each found with memchr and kept until passed, so that the scan
// stays linear and mostly inside memchr.
template <class Visit>
void for_each_line(std::string_view text, Visit&& visit) {
  const char* data = text.data();
  const size_t size = text.size();
  const auto next_of = [&](char c, size_t from) {
    const void* found = from < size ? std::memchr(data + from, c, size - from) : nullptr;
    return found ? static_cast<size_t>(static_cast<const char*>(found) - data) : size;
  };
  size_t next_lf = next_of('\n', 0);
  size_t next_cr = next_of('\r', 0);
  size_t start = 0;
  while (true) {
    if (next_lf < start) next_lf = next_of('\n', start);
    if (next_cr < start) next_cr = next_of('\r', start);
    size_t i = std::min(next_lf, next_cr);
    visit(start, i);
    if (i >= size) return;
    if (data[i] == '\r' && i + 1 < size && data[i + 1] == '\n') ++i;
    start = i + 1;
  }
}

size_t leading_blanks(std::string_view line) {
  size_t n = 0;
  while (n < line.size() && is_blank_char(line[n])) ++n;
  return n;
}

// A fence opener or closer: up to three blanks, then three or more backticks or tildes.
bool fence_of(std::string_view line, char& fence_char, size_t& fence_length) {
  const size_t indent = leading_blanks(line);
  if (indent > 3 || indent >= line.size()) return false;
  const char c = line[indent];
  if (c != '`' && c != '~') return false;
  size_t n = 0;
  while (indent + n < line.size() && line[indent + n] == c) ++n;
  if (n < 3) return false;
  fence_char = c;
  fence_length = n;
  return true;
}

// A line that starts a block of its own even after a paragraph line: a list item marker or an ATX
// heading, each after at most three blanks.
bool starts_unit(std::string_view line) {
  const size_t indent = leading_blanks(line);
  if (indent > 3) return false;
  const std::string_view rest = line.substr(indent);
  if (starts_with_list_marker(rest)) return true;
  size_t n = 0;
  while (n < rest.size() && rest[n] == '#') ++n;
  return n >= 1 && n <= 6 && (n == rest.size() || is_blank_char(rest[n]));
}

// An ATX heading line: up to three blanks, one to six "#", then a blank or the line's end.
bool is_atx_heading(std::string_view line) {
  const size_t indent = leading_blanks(line);
  if (indent > 3) return false;
  size_t n = 0;
  while (indent + n < line.size() && line[indent + n] == '#') ++n;
  return n >= 1 && n <= 6 && (indent + n == line.size() || is_blank_char(line[indent + n]));
}

// A setext underline: up to three blanks, a run of "=" or of "-", then only blanks.
bool is_setext_underline(std::string_view line) {
  const size_t indent = leading_blanks(line);
  if (indent > 3 || indent >= line.size()) return false;
  const char c = line[indent];
  if (c != '=' && c != '-') return false;
  size_t i = indent;
  while (i < line.size() && line[i] == c) ++i;
  while (i < line.size() && is_blank_char(line[i])) ++i;
  return i == line.size();
}

// What a byte is to the marker count: most bytes are plain text and cost nothing.
enum class ByteRole : uint8_t { kPlain, kBlank, kLineEnd, kAddress, kQuote, kMarker };

struct ByteTable {
  ByteRole role[256] = {};
  uint8_t weight[256] = {};
};

constexpr ByteTable kByteTable = [] {
  ByteTable table;
  const auto marker = [&](char c, size_t weight) {
    table.role[static_cast<unsigned char>(c)] = ByteRole::kMarker;
    table.weight[static_cast<unsigned char>(c)] = static_cast<uint8_t>(weight);
  };
  for (char c : {'*', '`', '<', '~', '&', '\\', ':', '|'}) marker(c, 1);
  marker('!', kImageMarkerWeight);
  marker('[', kBracketMarkerWeight);
  marker('_', kUnderscoreMarkerWeight);
  // Away from a line's start, ">" is an ordinary marker; the scan tells the two apart.
  marker('>', 1);
  table.role[static_cast<unsigned char>('>')] = ByteRole::kQuote;
  table.role[static_cast<unsigned char>('@')] = ByteRole::kAddress;
  table.role[static_cast<unsigned char>(' ')] = ByteRole::kBlank;
  table.role[static_cast<unsigned char>('\t')] = ByteRole::kBlank;
  table.role[static_cast<unsigned char>('\n')] = ByteRole::kLineEnd;
  table.role[static_cast<unsigned char>('\r')] = ByteRole::kLineEnd;
  return table;
}();

// The byte ranges to hide from the parser: runs of non-blank lines outside fenced code whose inline
// markers exceed the bound.
std::vector<std::pair<size_t, size_t>> ranges_to_hide(std::string_view text) {
  std::vector<std::pair<size_t, size_t>> hidden;
  bool in_fence = false;
  char open_char = 0;
  size_t open_length = 0;
  bool in_run = false;
  size_t run_start = 0, run_end = 0, run_weight = 0, run_bytes = 0;
  size_t dense_weight = 0;  // of the page's dense runs so far
  auto close_run = [&] {
    const bool dense =
        static_cast<double>(run_weight) > kDenseRunWeightPerByte * static_cast<double>(run_bytes);
    if (in_run && dense) dense_weight += run_weight;
    const bool hide = run_weight > kMaxInlineMarkersPerRun ||
                      (dense && (run_weight > kDenseRunWeightFloor || dense_weight > kDenseWeightPerPage));
    if (in_run && hide) hidden.emplace_back(run_start, run_end);
    in_run = false;
    run_weight = 0;
    run_bytes = 0;
  };
  for_each_line(text, [&](size_t start, size_t end) {
    const std::string_view line = text.substr(start, end - start);
    char fence_char = 0;
    size_t fence_length = 0;
    const bool fence = fence_of(line, fence_char, fence_length);
    if (in_fence) {
      if (fence && fence_char == open_char && fence_length >= open_length) in_fence = false;
      return;
    }
    if (fence) {
      close_run();
      in_fence = true;
      open_char = fence_char;
      open_length = fence_length;
      return;
    }
    if (leading_blanks(line) == line.size()) {
      close_run();
      return;
    }
    if (starts_unit(line)) close_run();
    if (!in_run) {
      in_run = true;
      run_start = start;
    }
    run_end = end;
    run_bytes += line.size();
    run_weight += inline_marker_weight(line);
  });
  close_run();
  return hidden;
}

}  // namespace

size_t inline_marker_weight(std::string_view text) {
  size_t weight = 0;
  size_t addresses_on_line = 0;
  bool line_start = true;  // only blanks and quote markers so far on this line
  size_t quote_depth = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (kByteTable.role[byte]) {
      case ByteRole::kPlain:
        line_start = false;
        break;
      case ByteRole::kBlank:
        break;
      case ByteRole::kLineEnd:
        addresses_on_line = 0;
        quote_depth = 0;
        line_start = true;
        break;
      case ByteRole::kAddress:
        weight += kAutolinkMarkerWeight * ++addresses_on_line;
        line_start = false;
        break;
      case ByteRole::kQuote:
        if (line_start) {
          weight += kQuoteMarkerWeight * ++quote_depth;
          break;
        }
        weight += kByteTable.weight[byte];
        break;
      case ByteRole::kMarker:
        weight += kByteTable.weight[byte];
        line_start = false;
        break;
    }
  }
  return weight;
}

bool may_hold_definition(std::string_view text) {
  // Only a line with "]:" can hold a definition; most texts have none at all.
  if (text.find("]:") == std::string_view::npos) return false;
  bool found = false;
  for_each_line(text, [&](size_t start, size_t end) {
    if (found) return;
    std::string_view line = text.substr(start, end - start);
    // Container markers before the label: blanks, ">" and list markers, in any order.
    while (!line.empty()) {
      if (is_blank_char(line[0]) || line[0] == '>') {
        line.remove_prefix(1);
      } else if ((line[0] == '-' || line[0] == '*' || line[0] == '+') && line.size() > 1 &&
                 is_blank_char(line[1])) {
        line.remove_prefix(2);
      } else if (line[0] >= '0' && line[0] <= '9') {
        size_t n = 0;
        while (n < line.size() && line[n] >= '0' && line[n] <= '9') ++n;
        if (n + 1 < line.size() && (line[n] == '.' || line[n] == ')') && is_blank_char(line[n + 1]))
          line.remove_prefix(n + 2);
        else
          break;
      } else {
        break;
      }
    }
    if (line.empty() || line[0] != '[') return;
    for (size_t i = line.find("]:"); i != std::string_view::npos; i = line.find("]:", i + 1)) {
      size_t backslashes = 0;
      while (backslashes < i && line[i - 1 - backslashes] == '\\') ++backslashes;
      if (backslashes % 2 == 0) found = true;
    }
  });
  return found;
}

Parsed::Parsed(Parsed&&) noexcept = default;
Parsed& Parsed::operator=(Parsed&&) noexcept = default;
Parsed::~Parsed() = default;

Parsed Parsed::parse(std::string_view input) {
  ensure_extensions();
  Parsed parsed;
  parsed.parsed_ = input;
  const auto hidden = ranges_to_hide(input);
  if (!hidden.empty()) {
    parsed.hidden_.assign(input);
    for (const auto& [start, end] : hidden)
      for (size_t i = start; i < end; ++i)
        if (!is_line_end(parsed.hidden_[i])) parsed.hidden_[i] = kHiddenByte;
    parsed.parsed_ = parsed.hidden_;
  }
  parsed.bom_ = parsed.parsed_.starts_with("\xEF\xBB\xBF");
  parsed.has_nul_ = input.find('\0') != std::string_view::npos;
  // A label may run over lines: any "]:" may end one.
  parsed.may_define_references_ = input.find("]:") != std::string_view::npos;
  for_each_line(parsed.parsed_, [&](size_t start, size_t) { parsed.line_starts_.push_back(start); });

  parsed.arena_ = std::make_unique<ParseArena>(input.size());
  parsed.parser_ = cmark_parser_new_with_mem(CMARK_OPT_FOOTNOTES | CMARK_OPT_UNSAFE, ParseArena::mem());
  if (!parsed.parser_) return parsed;
  for (const char* name : kExtensions)
    if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name))
      cmark_parser_attach_syntax_extension(parsed.parser_, extension);
  cmark_parser_feed(parsed.parser_, parsed.parsed_.data(), parsed.parsed_.size());
  parsed.root_ = cmark_parser_finish(parsed.parser_);
  if (!parsed.root_) return parsed;

  const std::string_view text = parsed.parsed_;
  std::vector<cmark_node*> children;
  for (cmark_node* child = cmark_node_first_child(parsed.root_); child; child = cmark_node_next(child)) {
    if (cmark_node_get_type(child) != CMARK_NODE_LIST) {
      children.push_back(child);
      continue;
    }
    for (cmark_node* item = cmark_node_first_child(child); item; item = cmark_node_next(item))
      children.push_back(item);
  }
  std::vector<TopNode> nodes;
  for (cmark_node* child : children) {
    const int start_line = cmark_node_get_start_line(child);
    if (start_line <= 0) continue;
    const size_t content_start =
        std::min(parsed.line_start(start_line) + ((start_line == 1 && parsed.bom_) ? 3 : 0), text.size());
    size_t start = parsed.column_offset(start_line, cmark_node_get_start_column(child));
    // The parser places a footnote definition after its label; the label belongs to it.
    if (cmark_node_get_type(child) == CMARK_NODE_FOOTNOTE_DEFINITION) start = content_start;
    // Blanks before a block's first line are its own (the indentation of an indented code block),
    // except before a list item's marker: they stay in the gap, so that an item written anew keeps
    // the column the items around it are nested by.
    if (cmark_node_get_type(child) != CMARK_NODE_ITEM && start >= content_start &&
        std::all_of(text.begin() + content_start, text.begin() + start, is_blank_char))
      start = content_start;

    const int end_line = cmark_node_get_end_line(child);
    const int end_column = cmark_node_get_end_column(child);
    size_t end = end_column <= 0
                     ? parsed.line_start(end_line)
                     : std::min(parsed.column_offset(end_line, end_column + 1), parsed.line_end(end_line));
    if (end_line <= 0) end = start;
    // The parser's end positions of some blocks are off: an HTML block that ends on a closing condition
    // ends a line early (or nowhere), a setext heading ends on the line after its underline, and an ATX
    // heading ends before its closing sequence and trailing blanks.
    if (const std::optional<size_t> exact = parsed.exact_end(child, start_line, end_line)) end = *exact;
    // An end on a following blank line moves back to the end of the last line with content.
    size_t content_end = end;
    while (content_end > start &&
           (is_blank_char(text[content_end - 1]) || is_line_end(text[content_end - 1])))
      --content_end;
    const auto line_end_at = std::find_if(text.begin() + content_end, text.begin() + end, is_line_end);
    if (line_end_at != text.begin() + end) end = static_cast<size_t>(line_end_at - text.begin());
    end = std::max(end, start);
    nodes.push_back({child, start, end, false});
  }
  // In input order; nodes starting together keep the parser's order (std::stable_sort would need a
  // temporary buffer API that newer compilers flag as deprecated).
  std::vector<size_t> order(nodes.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return nodes[a].start != nodes[b].start ? nodes[a].start < nodes[b].start : a < b;
  });
  std::vector<TopNode> sorted;
  sorted.reserve(nodes.size());
  for (size_t i : order) sorted.push_back(nodes[i]);
  nodes = std::move(sorted);
  size_t last_end = 0;
  size_t next_hidden = 0;
  for (TopNode& node : nodes) {
    if (node.start < last_end) {
      // A node the parser moved out of a container (a footnote definition inside a list item) is
      // already covered by its container.
      if (node.end <= last_end) continue;
      node.start = last_end;
    }
    while (next_hidden < hidden.size() && hidden[next_hidden].second <= node.start) ++next_hidden;
    for (size_t h = next_hidden; h < hidden.size() && hidden[h].first < std::max(node.end, node.start + 1);
         ++h)
      node.guarded = true;
    parsed.top_.push_back(node);
    last_end = node.end;
  }
  return parsed;
}

std::optional<size_t> Parsed::exact_end(cmark_node* node, int start_line, int end_line) const {
  switch (cmark_node_get_type(node)) {
    case CMARK_NODE_HTML_BLOCK: {
      // The block's literal holds each of its lines with a line end.
      const char* literal = cmark_node_get_literal(node);
      if (!literal) return std::nullopt;
      const std::string_view text(literal);
      int lines = 0;
      for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        if (is_line_end(text[i])) ++lines;
      }
      if (!text.empty() && !is_line_end(text.back())) ++lines;
      return line_end(start_line + std::max(lines, 1) - 1);
    }
    case CMARK_NODE_HEADING: {
      if (is_atx_heading(line_text(start_line))) return line_end(start_line);
      const int last = std::max(end_line, start_line);
      for (int line = start_line + 1; line <= last; ++line)
        if (is_setext_underline(line_text(line))) return line_end(line);
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

std::string_view Parsed::line_text(int line) const {
  const size_t start = line_start(line);
  return parsed_.substr(start, line_end(line) - start);
}

size_t Parsed::line_start(int line) const {
  if (line <= 0) return 0;
  if (static_cast<size_t>(line) > line_starts_.size()) return parsed_.size();
  return line_starts_[line - 1];
}

size_t Parsed::line_end(int line) const {
  if (line <= 0) return 0;
  if (static_cast<size_t>(line) >= line_starts_.size()) return parsed_.size();
  size_t end = line_starts_[line];
  if (end > 0 && parsed_[end - 1] == '\n') --end;
  if (end > 0 && parsed_[end - 1] == '\r') --end;
  return std::max(end, line_starts_[line - 1]);
}

// The byte offset of 1-based `column` on `line`. The parser counts a NUL byte as the three bytes of
// U+FFFD that it stands in for.
size_t Parsed::column_offset(int line, int column) const {
  const size_t start = line_start(line);
  const size_t end = line_end(line);
  if (column <= 1) return start;
  if (!has_nul_) return std::min(start + static_cast<size_t>(column - 1), end);
  size_t counted = 1;
  size_t pos = start;
  while (pos < end && counted < static_cast<size_t>(column)) {
    counted += parsed_[pos] == '\0' ? 3 : 1;
    ++pos;
  }
  return pos;
}

}  // namespace markdown_positions
