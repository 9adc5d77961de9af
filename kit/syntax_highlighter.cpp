#include "kit/syntax_highlighter.h"

#include <tree_sitter/api.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>

namespace kit {

namespace {

using Clock = std::chrono::steady_clock;

// A time budget handed to the runtime's progress callbacks; the runtime stops when it runs out.
struct Budget {
  Clock::time_point deadline;
  bool exhausted = false;
  bool spent() {
    if (!exhausted && Clock::now() >= deadline) exhausted = true;
    return exhausted;
  }
};

bool parse_progress(TSParseState* state) {
  return static_cast<Budget*>(state->payload)->spent();
}
bool query_progress(TSQueryCursorState* state) {
  return static_cast<Budget*>(state->payload)->spent();
}

struct CursorDeleter {
  void operator()(TSQueryCursor* cursor) const { ts_query_cursor_delete(cursor); }
};
using CursorPtr = std::unique_ptr<TSQueryCursor, CursorDeleter>;

// Bounds the runtime's in-progress matches, which a deeply nested text can otherwise grow.
constexpr std::uint32_t QUERY_MATCH_LIMIT = 256;

bool is_continuation_byte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

TextPoint point_at(std::string_view text, std::size_t offset) {
  std::string_view head = text.substr(0, offset);
  return end_point(head);
}

TSPoint ts_point(TextPoint point) {
  return {point.row, point.column};
}

const char* read_text(void* payload, std::uint32_t byte, TSPoint, std::uint32_t* bytes_read) {
  auto* text = static_cast<const std::string*>(payload);
  if (byte >= text->size()) {
    *bytes_read = 0;
    return "";
  }
  *bytes_read = static_cast<std::uint32_t>(text->size() - byte);
  return text->data() + byte;
}

TSTree* parse(TSParser* parser, const TSTree* old_tree, const std::string& text, Budget& budget) {
  TSInput input{const_cast<std::string*>(&text), read_text, TSInputEncodingUTF8, nullptr};
  TSParseOptions options{&budget, parse_progress};
  return ts_parser_parse_with_options(parser, old_tree, input, options);
}

// The ranges of `node` the injected language reads: the whole node, or the node without its named
// children's ranges (the gaps between them). Anonymous children are tokens of the text itself.
void content_ranges(TSNode node, bool include_children, std::vector<TSRange>& out) {
  TSRange whole{ts_node_start_point(node), ts_node_end_point(node), ts_node_start_byte(node),
                ts_node_end_byte(node)};
  std::uint32_t children = ts_node_named_child_count(node);
  if (include_children || children == 0) {
    out.push_back(whole);
    return;
  }
  TSRange gap{whole.start_point, {}, whole.start_byte, 0};
  for (std::uint32_t i = 0; i < children; ++i) {
    TSNode child = ts_node_named_child(node, i);
    gap.end_byte = ts_node_start_byte(child);
    gap.end_point = ts_node_start_point(child);
    if (gap.end_byte > gap.start_byte) out.push_back(gap);
    gap.start_byte = ts_node_end_byte(child);
    gap.start_point = ts_node_end_point(child);
  }
  gap.end_byte = whole.end_byte;
  gap.end_point = whole.end_point;
  if (gap.end_byte > gap.start_byte) out.push_back(gap);
}

// Sorted, without empty or overlapping ranges, as the parser's included ranges must be.
void normalise(std::vector<TSRange>& ranges) {
  std::sort(ranges.begin(), ranges.end(),
            [](const TSRange& a, const TSRange& b) { return a.start_byte < b.start_byte; });
  std::vector<TSRange> kept;
  for (const TSRange& r : ranges) {
    if (r.end_byte <= r.start_byte) continue;
    if (!kept.empty() && r.start_byte < kept.back().end_byte) {
      if (r.end_byte > kept.back().end_byte) {
        kept.back().end_byte = r.end_byte;
        kept.back().end_point = r.end_point;
      }
      continue;
    }
    kept.push_back(r);
  }
  ranges = std::move(kept);
}

// An injection's language name as a query gives it (a fence's info string, a set value): its first
// word in lower case.
std::string injection_name(std::string_view name) {
  std::size_t start = 0;
  while (start < name.size() && std::isspace(static_cast<unsigned char>(name[start]))) ++start;
  std::size_t end = start;
  while (end < name.size() && !std::isspace(static_cast<unsigned char>(name[end]))) ++end;
  std::string word(name.substr(start, end - start));
  for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return word;
}

bool is_internal_capture(std::string_view name) {
  return name.starts_with('_') || name.starts_with("injection.") || name.starts_with("local.");
}

}  // namespace

TextPoint end_point(std::string_view text) {
  TextPoint point;
  std::size_t line_start = 0;
  for (std::size_t i = text.find('\n'); i != std::string_view::npos; i = text.find('\n', i + 1)) {
    ++point.row;
    line_start = i + 1;
  }
  point.column = static_cast<std::uint32_t>(text.size() - line_start);
  return point;
}

TextEdit narrow_edit(const TextEdit& edit, std::string_view old_text, std::string_view new_text) {
  std::size_t start = std::min(edit.start_byte, std::min(old_text.size(), new_text.size()));
  std::size_t old_end = std::clamp(edit.old_end_byte, start, old_text.size());
  std::size_t new_end = std::clamp(edit.new_end_byte, start, new_text.size());
  // Common prefix inside the edit, backed up to a character boundary.
  std::size_t limit = std::min(old_end, new_end) - start;
  std::size_t prefix = 0;
  while (prefix < limit && old_text[start + prefix] == new_text[start + prefix]) ++prefix;
  while (prefix > 0 && start + prefix < new_text.size() && is_continuation_byte(new_text[start + prefix])) {
    --prefix;
  }
  start += prefix;
  // Common suffix of what is left, moved forward to a character boundary.
  std::size_t suffix = 0;
  std::size_t suffix_limit = std::min(old_end, new_end) - start;
  while (suffix < suffix_limit && old_text[old_end - 1 - suffix] == new_text[new_end - 1 - suffix]) ++suffix;
  while (suffix > 0 && new_end - suffix < new_text.size() &&
         is_continuation_byte(new_text[new_end - suffix])) {
    --suffix;
  }
  old_end -= suffix;
  new_end -= suffix;
  TextEdit narrowed;
  narrowed.start_byte = start;
  narrowed.old_end_byte = old_end;
  narrowed.new_end_byte = new_end;
  narrowed.start_point = point_at(new_text, start);
  narrowed.old_end_point = point_at(old_text, old_end);
  narrowed.new_end_point = point_at(new_text, new_end);
  return narrowed;
}

void SyntaxHighlighter::ParserDeleter::operator()(TSParser* parser) const {
  ts_parser_delete(parser);
}
void SyntaxHighlighter::TreeDeleter::operator()(TSTree* tree) const {
  ts_tree_delete(tree);
}

std::optional<SyntaxHighlighter> SyntaxHighlighter::create(std::string_view language,
                                                           const LanguageRegistry& registry) {
  auto compiled = registry.compiled(language);
  if (!compiled || compiled->config.grammar == nullptr) return std::nullopt;
  return SyntaxHighlighter(std::move(compiled), registry);
}

SyntaxHighlighter::SyntaxHighlighter(std::shared_ptr<const CompiledLanguage> language,
                                     const LanguageRegistry& registry)
    : registry_(&registry), language_(std::move(language)), parser_(ts_parser_new()) {
  ts_parser_set_language(parser_.get(), language_->config.grammar);
}

SyntaxHighlighter::SyntaxHighlighter(SyntaxHighlighter&&) noexcept = default;
SyntaxHighlighter& SyntaxHighlighter::operator=(SyntaxHighlighter&&) noexcept = default;
SyntaxHighlighter::~SyntaxHighlighter() = default;

void SyntaxHighlighter::edit(const TextEdit& edit, std::string_view new_text) {
  TextEdit narrowed = narrow_edit(edit, text_, new_text);
  text_.assign(new_text);
  reparse(&narrowed);
}

void SyntaxHighlighter::set_text(std::string_view new_text) {
  TextEdit whole;
  whole.old_end_byte = text_.size();
  whole.new_end_byte = new_text.size();
  whole.old_end_point = end_point(text_);
  whole.new_end_point = end_point(new_text);
  edit(whole, new_text);
}

void SyntaxHighlighter::reparse(const TextEdit* edit) {
  if (tree_ && edit) {
    TSInputEdit ts_edit{static_cast<std::uint32_t>(edit->start_byte),
                        static_cast<std::uint32_t>(edit->old_end_byte),
                        static_cast<std::uint32_t>(edit->new_end_byte),
                        ts_point(edit->start_point),
                        ts_point(edit->old_end_point),
                        ts_point(edit->new_end_point)};
    // The kept tree follows the text even when the parse below is cut off, so that the next
    // parse can still reuse it.
    ts_tree_edit(tree_.get(), &ts_edit);
  }
  injected_.clear();
  Budget budget{Clock::now() + parse_limit_};
  TSTree* tree = parse(parser_.get(), tree_.get(), text_, budget);
  if (tree == nullptr) {
    // Start the next parse afresh instead of resuming this one over a text that has moved on.
    ts_parser_reset(parser_.get());
    parse_timed_out_ = true;
    return;
  }
  tree_.reset(tree);
  parse_timed_out_ = !parse_injections(budget.deadline);
  if (parse_timed_out_) injected_.clear();
}

bool SyntaxHighlighter::parse_injections(Clock::time_point deadline) {
  std::unique_ptr<TSParser, ParserDeleter> parser(ts_parser_new());
  struct Host {
    std::shared_ptr<const CompiledLanguage> language;
    const TSTree* tree;
    int depth;
  };
  std::vector<Host> hosts{{language_, tree_.get(), 0}};
  for (std::size_t h = 0; h < hosts.size(); ++h) {
    Host host = hosts[h];
    if (!host.language->injections || host.depth >= MAX_INJECTION_DEPTH) continue;
    const SyntaxQuery& query = *host.language->injections;
    auto content = query.capture_index("injection.content");
    if (!content) continue;
    auto language_capture = query.capture_index("injection.language");
    const auto& allowed = host.language->config.injection_languages;

    struct Injection {
      std::string language;
      std::vector<TSRange> ranges;
    };
    std::vector<Injection> injections;
    std::map<std::pair<std::uint32_t, std::string>, std::size_t> combined;

    Budget budget{deadline};
    CursorPtr cursor(ts_query_cursor_new());
    ts_query_cursor_set_match_limit(cursor.get(), QUERY_MATCH_LIMIT);
    TSQueryCursorOptions options{&budget, query_progress};
    ts_query_cursor_exec_with_options(cursor.get(), query.get(), ts_tree_root_node(host.tree), &options);
    TSQueryMatch match;
    while (ts_query_cursor_next_match(cursor.get(), &match)) {
      if (!query.satisfied(match, text_)) continue;
      std::string name;
      if (auto set = query.setting(match.pattern_index, "injection.language")) name = std::string(*set);
      std::vector<TSNode> nodes;
      for (std::uint16_t i = 0; i < match.capture_count; ++i) {
        const TSQueryCapture& capture = match.captures[i];
        if (capture.index == *content) {
          nodes.push_back(capture.node);
        } else if (language_capture && capture.index == *language_capture) {
          auto start = ts_node_start_byte(capture.node);
          auto end = ts_node_end_byte(capture.node);
          name = text_.substr(start, end - start);
        }
      }
      std::string resolved = registry_->resolve(injection_name(name));
      if (resolved == PLAIN_TEXT_LANGUAGE || nodes.empty()) continue;
      if (!allowed.empty() && std::find(allowed.begin(), allowed.end(), resolved) == allowed.end()) continue;
      bool include_children = query.setting(match.pattern_index, "injection.include-children").has_value();
      std::vector<TSRange> ranges;
      for (TSNode node : nodes) content_ranges(node, include_children, ranges);
      if (query.setting(match.pattern_index, "injection.combined")) {
        auto key = std::make_pair(std::uint32_t{match.pattern_index}, resolved);
        auto [it, inserted] = combined.try_emplace(key, injections.size());
        if (inserted) injections.push_back({resolved, {}});
        auto& target = injections[it->second].ranges;
        target.insert(target.end(), ranges.begin(), ranges.end());
      } else {
        injections.push_back({resolved, std::move(ranges)});
      }
    }
    if (budget.exhausted) return false;

    for (Injection& injection : injections) {
      auto language = registry_->compiled(injection.language);
      if (!language || language->config.grammar == nullptr) continue;
      normalise(injection.ranges);
      if (injection.ranges.empty()) continue;
      ts_parser_set_language(parser.get(), language->config.grammar);
      ts_parser_set_included_ranges(parser.get(), injection.ranges.data(),
                                    static_cast<std::uint32_t>(injection.ranges.size()));
      Budget parse_budget{deadline};
      TSTree* tree = parse(parser.get(), nullptr, text_, parse_budget);
      if (tree == nullptr) return false;
      injected_.push_back({language, TreePtr(tree), host.depth + 1});
      hosts.push_back({language, tree, host.depth + 1});
    }
  }
  return true;
}

std::vector<HighlightRun> SyntaxHighlighter::styles(ByteRange range, const HighlightTheme& theme) {
  query_timed_out_ = false;
  std::vector<HighlightRun> runs;
  range.end = std::min(range.end, text_.size());
  range.start = std::min(range.start, range.end);
  if (parse_timed_out_ || !tree_ || range.start == range.end) return runs;

  // Style ids: 0 is unstyled, the others index `palette`.
  std::vector<const HighlightStyle*> palette{nullptr};
  // A "none" capture takes the style off what it covers.
  constexpr std::uint16_t CLEAR = 0xFFFF;
  auto style_id = [&](std::string_view capture) -> std::uint16_t {
    if (capture == "none") return CLEAR;
    if (is_internal_capture(capture)) return 0;
    const HighlightStyle* style = theme.style(capture);
    if (style == nullptr) return 0;
    auto it = std::find(palette.begin(), palette.end(), style);
    if (it == palette.end()) it = palette.insert(palette.end(), style);
    return static_cast<std::uint16_t>(it - palette.begin());
  };

  struct Hit {
    std::uint32_t start;
    std::uint32_t end;
    std::uint32_t pattern;
    std::uint16_t style;
  };
  std::vector<std::uint16_t> paint(range.end - range.start, 0);
  std::vector<Hit> hits;
  Budget budget{Clock::now() + query_limit_};

  auto highlight_layer = [&](const CompiledLanguage& language, const TSTree* tree) {
    if (!language.highlights) return true;
    const SyntaxQuery& query = *language.highlights;
    std::vector<std::uint16_t> ids(query.capture_count());
    for (std::uint32_t i = 0; i < query.capture_count(); ++i) ids[i] = style_id(query.capture_name(i));
    CursorPtr cursor(ts_query_cursor_new());
    ts_query_cursor_set_match_limit(cursor.get(), QUERY_MATCH_LIMIT);
    ts_query_cursor_set_byte_range(cursor.get(), static_cast<std::uint32_t>(range.start),
                                   static_cast<std::uint32_t>(range.end));
    TSQueryCursorOptions options{&budget, query_progress};
    ts_query_cursor_exec_with_options(cursor.get(), query.get(), ts_tree_root_node(tree), &options);
    hits.clear();
    TSQueryMatch match;
    std::uint32_t capture_index = 0;
    while (ts_query_cursor_next_capture(cursor.get(), &match, &capture_index)) {
      const TSQueryCapture& capture = match.captures[capture_index];
      std::uint16_t id = ids[capture.index];
      if (id == 0) continue;
      if (!query.satisfied(match, text_)) {
        ts_query_cursor_remove_match(cursor.get(), match.id);
        continue;
      }
      std::uint32_t start = ts_node_start_byte(capture.node);
      std::uint32_t end = ts_node_end_byte(capture.node);
      if (end > start) hits.push_back({start, end, match.pattern_index, id});
    }
    if (budget.exhausted) return false;
    // Outer captures first so inner ones paint over them; of captures of one node the latest
    // pattern paints last and so wins, as the queries' general-to-specific order expects.
    std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
      std::uint32_t la = a.end - a.start;
      std::uint32_t lb = b.end - b.start;
      if (la != lb) return la > lb;
      return a.pattern < b.pattern;
    });
    for (const Hit& hit : hits) {
      std::size_t start = std::max<std::size_t>(hit.start, range.start);
      std::size_t end = std::min<std::size_t>(hit.end, range.end);
      if (end > start) {
        std::fill(paint.begin() + static_cast<std::ptrdiff_t>(start - range.start),
                  paint.begin() + static_cast<std::ptrdiff_t>(end - range.start),
                  hit.style == CLEAR ? std::uint16_t{0} : hit.style);
      }
    }
    return true;
  };

  // Injected layers paint over their hosts: they come after them, outermost first.
  bool done = highlight_layer(*language_, tree_.get());
  for (std::size_t i = 0; done && i < injected_.size(); ++i) {
    done = highlight_layer(*injected_[i].language, injected_[i].tree.get());
  }
  if (!done) {
    query_timed_out_ = true;
    return runs;
  }

  for (std::size_t i = 0; i < paint.size();) {
    std::uint16_t id = paint[i];
    std::size_t j = i + 1;
    while (j < paint.size() && paint[j] == id) ++j;
    if (id != 0) runs.push_back({{range.start + i, range.start + j}, *palette[id]});
    i = j;
  }
  return runs;
}

std::string SyntaxHighlighter::syntax_tree() const {
  if (!tree_ || parse_timed_out_) return {};
  char* form = ts_node_string(ts_tree_root_node(tree_.get()));
  std::string result(form);
  std::free(form);
  return result;
}

std::vector<std::string> SyntaxHighlighter::injected_languages() const {
  std::vector<std::string> names;
  for (const Layer& layer : injected_) names.push_back(layer.language->config.name);
  return names;
}

}  // namespace kit
