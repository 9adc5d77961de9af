// The syntax highlighter: parses one text with a registered language's grammar, keeps the parse
// tree across edits so that a re-parse reuses what did not change, parses the languages its
// injection query names inside it, and turns the highlight queries' captures into byte ranges
// styled by a highlight theme. Parsing and querying are each cut off after a time limit; a text
// cut off shows plain, and a cut-off parse is kept and resumed by the next call, so that a text too
// big for one frame becomes highlighted after a few.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/language_registry.h"
#include "kit/theme.h"

struct TSParser;
struct TSTree;

namespace kit {

struct ByteRange {
  std::size_t start = 0;
  std::size_t end = 0;
  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

using HighlightRun = std::pair<ByteRange, HighlightStyle>;

struct TextPoint {
  std::uint32_t row = 0;
  std::uint32_t column = 0;  // bytes after the row's start
  friend bool operator==(const TextPoint&, const TextPoint&) = default;
};

struct TextEdit {
  std::size_t start_byte = 0;
  std::size_t old_end_byte = 0;
  std::size_t new_end_byte = 0;
  TextPoint start_point;
  TextPoint old_end_point;
  TextPoint new_end_point;
  friend bool operator==(const TextEdit&, const TextEdit&) = default;
};

// How long one re-parse (the text and its injected languages) and one computation of runs may take
// before they are cut off, so that a hostile or huge text costs a frame no more than their sum.
inline constexpr std::chrono::microseconds PARSE_TIME_LIMIT{25'000};
inline constexpr std::chrono::microseconds QUERY_TIME_LIMIT{20'000};
// The language without a grammar whose lines are styled by their kind (see diff_highlight.h).
inline constexpr std::string_view LINE_KIND_LANGUAGE = "diff";
// Injections inside injections go this deep at most (Markdown code fences in HTML in ERB ...).
inline constexpr int MAX_INJECTION_DEPTH = 4;

// The point after `text`: its line feeds and the bytes after the last one.
TextPoint end_point(std::string_view text);

// The part of `edit` that really changed: the edit shrunk by the common prefix and suffix of the
// old and the new text inside it (kept on UTF-8 character boundaries), with its points.
TextEdit narrow_edit(const TextEdit& edit, std::string_view old_text, std::string_view new_text);

class SyntaxHighlighter {
 public:
  // A highlighter for a language of `registry` with a grammar (a registry name or short name), or
  // for diff's line kinds; none for plain text, an unknown name or another entry without a
  // grammar. The registry outlives it.
  static std::optional<SyntaxHighlighter> create(
      std::string_view language, const LanguageRegistry& registry = LanguageRegistry::global());

  SyntaxHighlighter(SyntaxHighlighter&&) noexcept;
  SyntaxHighlighter& operator=(SyntaxHighlighter&&) noexcept;
  ~SyntaxHighlighter();

  const std::string& language() const { return language_->config.name; }

  // Tells of one edit of the last text and re-parses `new_text`. The edit is narrowed to what
  // changed first, so an edit covering the whole text re-parses only around the change.
  void edit(const TextEdit& edit, std::string_view new_text);
  // The same with an edit covering the whole last text.
  void set_text(std::string_view new_text);

  // The styled runs over `range` of the last text under `theme`, sorted and disjoint; unstyled
  // bytes have no run. Empty when the last parse or this computation was cut off.
  std::vector<HighlightRun> styles(ByteRange range, const HighlightTheme& theme);

  // Whether the last parse or the last computation of runs ran out of time.
  bool timed_out() const { return parse_timed_out_ || query_timed_out_; }
  // Whether a parse or the runs of the whole text were cut off and wait for `resume` (or the next
  // edit) and `styles` to go on with them: the caller should ask again on a later frame.
  bool pending() const {
    return parser_ != nullptr && (parse_timed_out_ || (query_timed_out_ && cache_.has_value()));
  }
  // Goes on with a cut-off parse of the last text, within the parse time limit; nothing when none
  // is pending.
  void resume();
  // The last parse tree's form, for checks; "" without one.
  std::string syntax_tree() const;
  // The injected languages of the last parse, outermost first.
  std::vector<std::string> injected_languages() const;

  void set_time_limits(std::chrono::microseconds parse, std::chrono::microseconds query) {
    parse_limit_ = parse;
    query_limit_ = query;
  }

 private:
  struct ParserDeleter {
    void operator()(TSParser* parser) const;
  };
  struct TreeDeleter {
    void operator()(TSTree* tree) const;
  };
  using TreePtr = std::unique_ptr<TSTree, TreeDeleter>;
  struct Layer {
    std::shared_ptr<const CompiledLanguage> language;
    TreePtr tree;
    int depth = 0;
    // The bytes the layer's parser read, following the edits; an edit touching none of them
    // leaves the layer's tree as a fresh parse would make it.
    std::vector<ByteRange> ranges;
    // Made of the matches of a combining pattern, which may lie anywhere in the host's text.
    bool combined = false;
    ByteRange extent() const { return {ranges.front().start, ranges.back().end}; }
  };
  // A host parse cut off: the text it reads and the tree it started from, kept until it finishes.
  struct PendingParse {
    std::string text;
    TreePtr base;
  };
  // An injected parse cut off, identified by its language and the bytes it reads.
  struct PendingInjection {
    const CompiledLanguage* language = nullptr;
    std::vector<ByteRange> ranges;
  };

  // Style ids per byte from `offset` on, indexing `palette` (0: unstyled), computed under `theme`;
  // `dirty` is what edits changed since.
  struct Paint {
    std::size_t offset = 0;
    std::vector<std::uint16_t> ids;
    std::vector<HighlightStyle> palette;
    HighlightTheme theme;
    ByteRange dirty;
    // Per language, the palette id of each of its captures under `theme`.
    std::map<const CompiledLanguage*, std::vector<std::uint16_t>> id_tables;
    void mark(ByteRange range);
    void move_with(const TextEdit& edit);
  };

  SyntaxHighlighter(std::shared_ptr<const CompiledLanguage> language, const LanguageRegistry& registry);
  bool paint_layer(const CompiledLanguage& language, const TSTree* tree, ByteRange range,
                   const HighlightTheme& theme, Paint& paint, void* budget);
  bool paint_captures(const SyntaxQuery& query, const TSTree* tree, ByteRange range,
                      const std::vector<std::uint16_t>& ids, Paint& paint, void* budget);
  void reparse(const TextEdit* edit);
  void follow_edit(const TextEdit& edit);
  bool parse_injections(std::chrono::steady_clock::time_point deadline, std::optional<ByteRange> within,
                        bool progressed);
  bool scan_injections(const SyntaxQuery& query, std::chrono::steady_clock::time_point deadline,
                       bool& progressed);
  TSTree* parse_injection(const std::shared_ptr<const CompiledLanguage>& language,
                          const std::vector<ByteRange>& ranges, const void* ts_ranges,
                          std::chrono::steady_clock::time_point deadline);
  bool paint_layers(ByteRange range, const HighlightTheme& theme, Paint& paint, void* budget);

  const LanguageRegistry* registry_;
  std::shared_ptr<const CompiledLanguage> language_;
  std::unique_ptr<TSParser, ParserDeleter> parser_;
  TreePtr tree_;
  std::optional<PendingParse> pending_;
  std::unique_ptr<TSParser, ParserDeleter> injection_parser_;
  std::optional<PendingInjection> pending_injection_;
  // The injected layers of the last parse in painting order; after a cut-off, those parsed so far.
  std::vector<Layer> injected_;
  // Whether `injected_` is the complete list for the text, none meaning the text has none.
  bool injections_complete_ = false;
  // Whether the complete list holds a layer of the top text made by a combining pattern.
  bool combined_layers_ = false;
  // The injection query over the whole top text so far, when a call was cut off during it or after it.
  struct InjectionScan;
  std::shared_ptr<InjectionScan> scan_;
  // The bytes of the layers the edits since the last injection query dropped.
  std::optional<ByteRange> dropped_;
  std::string text_;
  std::optional<Paint> cache_;
  bool parse_timed_out_ = false;
  bool query_timed_out_ = false;
  std::chrono::microseconds parse_limit_ = PARSE_TIME_LIMIT;
  std::chrono::microseconds query_limit_ = QUERY_TIME_LIMIT;
};

}  // namespace kit
