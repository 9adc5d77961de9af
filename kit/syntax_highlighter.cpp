#include "kit/syntax_highlighter.h"

#include <tree_sitter/api.h>

#include "kit/diff_highlight.h"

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

// The paint of a "none" capture, which takes the style off what it covers.
constexpr std::uint16_t CLEAR_STYLE = 0xFFFF;

// The bytes of the whole text painted at once; what is painted is kept when the time runs out.
constexpr std::size_t PAINT_PIECE = 32 * 1024;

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

TSInputEdit ts_input_edit(const TextEdit& edit) {
  return {static_cast<std::uint32_t>(edit.start_byte),
          static_cast<std::uint32_t>(edit.old_end_byte),
          static_cast<std::uint32_t>(edit.new_end_byte),
          ts_point(edit.start_point),
          ts_point(edit.old_end_point),
          ts_point(edit.new_end_point)};
}

// Where a byte offset of the old text is after `edit`; inside the replaced part, its new end.
std::size_t moved(std::size_t offset, const TextEdit& edit) {
  if (offset <= edit.start_byte) return offset;
  if (offset >= edit.old_end_byte) return offset - edit.old_end_byte + edit.new_end_byte;
  return edit.new_end_byte;
}

// What a change from `start` to `end` can restyle: patterns match a node by its parent and siblings
// (a name by the value it is given), so the nodes a few levels above the change, short of the root.
constexpr int RESTYLED_LEVELS = 2;
ByteRange enclosing(const TSTree* tree, std::size_t start, std::size_t end) {
  TSNode root = ts_tree_root_node(tree);
  TSNode node = ts_node_descendant_for_byte_range(root, static_cast<std::uint32_t>(start),
                                                  static_cast<std::uint32_t>(end));
  for (int level = 0; level < RESTYLED_LEVELS; ++level) {
    TSNode parent = ts_node_parent(node);
    if (ts_node_is_null(parent) || ts_node_eq(parent, root)) break;
    node = parent;
  }
  return {std::min<std::size_t>(start, ts_node_start_byte(node)),
          std::max<std::size_t>(end, ts_node_end_byte(node))};
}

std::vector<ByteRange> byte_ranges(const std::vector<TSRange>& ranges) {
  std::vector<ByteRange> bytes;
  bytes.reserve(ranges.size());
  for (const TSRange& r : ranges) bytes.push_back({r.start_byte, r.end_byte});
  return bytes;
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

// The injection query over the top text runs over pieces of this many bytes: a piece always
// finishes, so a cut-off query goes on where it stopped on the next call instead of starting over,
// however little time each call gets.
constexpr std::uint32_t INJECTION_QUERY_PIECE = 16 * 1024;

// What one injection query match asks for.
struct FoundInjection {
  std::string language;
  std::vector<TSRange> ranges;
  std::uint32_t pattern = 0;
  bool combined = false;
};

// The matches of an injection query over one host tree, in the order the query gives them; the
// matches of a combining pattern in one language make one injection.
struct Injection {
  std::string language;
  std::vector<TSRange> ranges;
  bool combined = false;
};
struct Injections {
  std::vector<Injection> list;
  std::map<std::pair<std::uint32_t, std::string>, std::size_t> combined;

  void add(FoundInjection found) {
    if (!found.combined) {
      list.push_back({std::move(found.language), std::move(found.ranges), false});
      return;
    }
    auto key = std::make_pair(found.pattern, found.language);
    auto [it, inserted] = combined.try_emplace(key, list.size());
    if (inserted) list.push_back({std::move(found.language), {}, true});
    auto& target = list[it->second].ranges;
    target.insert(target.end(), found.ranges.begin(), found.ranges.end());
  }
};

// The matches of an injection `query` of a host in `host_language` over its `tree`, within `range`
// when one is given, added to `out` in the query's order; false when `budget` ran out first. With
// `owned`, a match counts only in the range where its first captured byte lies, so that pieces of
// one text side by side find each match once.
bool query_injections(const SyntaxQuery& query, const CompiledLanguage& host_language, const TSTree* tree,
                      std::optional<ByteRange> range, bool owned, const std::string& text,
                      const LanguageRegistry& registry, Budget& budget, std::vector<FoundInjection>& out) {
  auto content = query.capture_index("injection.content");
  if (!content) return true;
  auto language_capture = query.capture_index("injection.language");
  const auto& allowed = host_language.config.injection_languages;
  CursorPtr cursor(ts_query_cursor_new());
  ts_query_cursor_set_match_limit(cursor.get(), QUERY_MATCH_LIMIT);
  if (range) {
    ts_query_cursor_set_byte_range(cursor.get(), static_cast<std::uint32_t>(range->start),
                                   static_cast<std::uint32_t>(std::max(range->end, range->start + 1)));
  }
  TSQueryCursorOptions options{&budget, query_progress};
  ts_query_cursor_exec_with_options(cursor.get(), query.get(), ts_tree_root_node(tree), &options);
  TSQueryMatch match;
  while (ts_query_cursor_next_match(cursor.get(), &match)) {
    if (owned && range && match.capture_count > 0) {
      std::size_t first = SIZE_MAX;
      for (std::uint16_t i = 0; i < match.capture_count; ++i)
        first = std::min<std::size_t>(first, ts_node_start_byte(match.captures[i].node));
      if ((range->start > 0 && first < range->start) || (range->end < text.size() && first >= range->end))
        continue;
    }
    if (!query.satisfied(match, text)) continue;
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
        name = text.substr(start, end - start);
      }
    }
    std::string resolved = registry.resolve(injection_name(name));
    if (resolved == PLAIN_TEXT_LANGUAGE || nodes.empty()) continue;
    if (!allowed.empty() && std::find(allowed.begin(), allowed.end(), resolved) == allowed.end()) continue;
    bool include_children = query.setting(match.pattern_index, "injection.include-children").has_value();
    FoundInjection found{std::move(resolved),
                         {},
                         match.pattern_index,
                         query.setting(match.pattern_index, "injection.combined").has_value()};
    for (TSNode node : nodes) content_ranges(node, include_children, found.ranges);
    out.push_back(std::move(found));
  }
  return !budget.exhausted;
}

}  // namespace

// How far the injection query over the top text got, and what it found so far, for the tree and
// text it ran on.
struct SyntaxHighlighter::InjectionScan {
  std::uint32_t next_byte = 0;
  bool complete = false;
  Injections found;
};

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
  if (!compiled) return std::nullopt;
  if (compiled->config.grammar == nullptr && compiled->config.name != LINE_KIND_LANGUAGE) return std::nullopt;
  return SyntaxHighlighter(std::move(compiled), registry);
}

SyntaxHighlighter::SyntaxHighlighter(std::shared_ptr<const CompiledLanguage> language,
                                     const LanguageRegistry& registry)
    : registry_(&registry), language_(std::move(language)) {
  if (language_->config.grammar) {
    parser_.reset(ts_parser_new());
    ts_parser_set_language(parser_.get(), language_->config.grammar);
  }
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

void SyntaxHighlighter::resume() {
  if (parser_ && parse_timed_out_) reparse(nullptr);
}

void SyntaxHighlighter::follow_edit(const TextEdit& edit) {
  if (tree_) {
    // The kept tree follows the text even when the parse below is cut off, so that the next
    // parse can still reuse it.
    TSInputEdit ts_edit = ts_input_edit(edit);
    ts_tree_edit(tree_.get(), &ts_edit);
  }
  if (cache_) {
    cache_->move_with(edit);
  }
  // An injected parse cut off reads the bytes where they were before the edit.
  if (pending_injection_) {
    ts_parser_reset(injection_parser_.get());
    pending_injection_.reset();
  }
  // Layers the edit missed keep their trees; the others are parsed again when still injected.
  std::vector<Layer> kept;
  for (Layer& layer : injected_) {
    bool touched = std::any_of(layer.ranges.begin(), layer.ranges.end(), [&](const ByteRange& r) {
      return edit.start_byte <= r.end && edit.old_end_byte >= r.start;
    });
    for (ByteRange& r : layer.ranges) r = {moved(r.start, edit), moved(r.end, edit)};
    if (touched) {
      if (cache_) cache_->mark(layer.extent());
      ByteRange extent = layer.extent();
      dropped_ = dropped_
                     ? ByteRange{std::min(dropped_->start, extent.start), std::max(dropped_->end, extent.end)}
                     : extent;
      continue;
    }
    TSInputEdit ts_edit = ts_input_edit(edit);
    ts_tree_edit(layer.tree.get(), &ts_edit);
    kept.push_back(std::move(layer));
  }
  injected_ = std::move(kept);
}

void SyntaxHighlighter::reparse(const TextEdit* edit) {
  if (!parser_) return;  // styled by line kinds, nothing to parse
  // A scan of the injections holds for one tree of one text: only a call that parses nothing goes on.
  if (edit || pending_ || !tree_) scan_.reset();
  if (edit) {
    follow_edit(*edit);
  } else {
    cache_.reset();
  }
  Budget budget{Clock::now() + parse_limit_};
  bool was_cut_off = parse_timed_out_;
  // Whether this call parsed the top text: then it has moved on, and the injections keep to the time.
  const bool parses = pending_ || edit != nullptr || !tree_;
  if (pending_) {
    // Finish the parse cut off before: it makes progress however often the text changes meanwhile.
    TSTree* finished = parse(parser_.get(), pending_->base.get(), pending_->text, budget);
    if (finished == nullptr) {
      parse_timed_out_ = true;
      cache_.reset();
      return;
    }
    TreePtr tree(finished);
    bool same_text = pending_->text == text_;
    if (!same_text) {
      TextEdit whole;
      whole.old_end_byte = pending_->text.size();
      whole.new_end_byte = text_.size();
      TextEdit since = narrow_edit(whole, pending_->text, text_);
      TSInputEdit ts_edit = ts_input_edit(since);
      ts_tree_edit(tree.get(), &ts_edit);
    }
    pending_.reset();
    tree_ = std::move(tree);
    if (same_text) edit = nullptr;  // the tree is the text's: nothing left to parse
  }
  std::optional<ByteRange> changed;
  {
    if (edit != nullptr || !tree_) {
      TSTree* tree = parse(parser_.get(), tree_.get(), text_, budget);
      if (tree == nullptr) {
        // Kept, to be resumed on this same text by the next call.
        pending_ = PendingParse{text_, std::move(tree_)};
        parse_timed_out_ = true;
        cache_.reset();
        return;
      }
      // What the edit and the re-parse changed: only there can injections have appeared.
      if (tree_ && edit && !was_cut_off) {
        changed = ByteRange{edit->start_byte, edit->new_end_byte};
        std::uint32_t count = 0;
        TSRange* ranges = ts_tree_get_changed_ranges(tree_.get(), tree, &count);
        for (std::uint32_t i = 0; i < count; ++i) {
          changed->start = std::min<std::size_t>(changed->start, ranges[i].start_byte);
          changed->end = std::max<std::size_t>(changed->end, ranges[i].end_byte);
          if (cache_) cache_->mark(enclosing(tree, ranges[i].start_byte, ranges[i].end_byte));
        }
        std::free(ranges);
        if (cache_) cache_->mark(enclosing(tree, edit->start_byte, edit->new_end_byte));
      }
      tree_.reset(tree);
    }
  }
  if (was_cut_off) cache_.reset();
  // Injections can only have appeared or gone where the text changed, unless one gathers its
  // ranges from all over the text: while the text holds such a layer, it is queried whole. Without
  // one, a match of a combining pattern found where the text changed is the pattern's only match.
  bool query_changed_only = injections_complete_ && !combined_layers_;
  if (changed) {
    // Around the change, and over the layers it touched, which may be found there again.
    if (dropped_)
      changed = ByteRange{std::min(changed->start, dropped_->start), std::max(changed->end, dropped_->end)};
    changed =
        ByteRange{changed->start > 0 ? changed->start - 1 : 0, std::min(changed->end + 1, text_.size())};
  }
  dropped_.reset();
  parse_timed_out_ = !parse_injections(budget.deadline, query_changed_only ? changed : std::nullopt, parses);
  if (parse_timed_out_) cache_.reset();
}

void SyntaxHighlighter::Paint::mark(ByteRange range) {
  if (range.end <= range.start) return;
  if (dirty.end <= dirty.start) {
    dirty = range;
  } else {
    dirty = {std::min(dirty.start, range.start), std::max(dirty.end, range.end)};
  }
}

void SyntaxHighlighter::Paint::move_with(const TextEdit& edit) {
  auto at = ids.begin() + static_cast<std::ptrdiff_t>(std::min(edit.start_byte, ids.size()));
  auto old_end = ids.begin() + static_cast<std::ptrdiff_t>(std::min(edit.old_end_byte, ids.size()));
  at = ids.erase(at, old_end);
  ids.insert(at, edit.new_end_byte - edit.start_byte, std::uint16_t{0});
  if (dirty.end > dirty.start) dirty = {moved(dirty.start, edit), moved(dirty.end, edit)};
  // The bytes on either side of a change can join or leave a token: repaint them too.
  std::size_t start = edit.start_byte > 0 ? edit.start_byte - 1 : 0;
  mark({start, std::min(edit.new_end_byte + 1, ids.size())});
}

bool SyntaxHighlighter::scan_injections(const SyntaxQuery& query, Clock::time_point deadline,
                                        bool& progressed) {
  InjectionScan& scan = *scan_;
  const std::size_t size = text_.size();
  while (!scan.complete) {
    if (scan.next_byte >= size) {
      scan.complete = true;
      break;
    }
    if (progressed && Clock::now() >= deadline) return false;
    const ByteRange piece{scan.next_byte,
                          std::min<std::size_t>(size, scan.next_byte + INJECTION_QUERY_PIECE)};
    // The first step of a call runs to its end, so that every call moves on.
    Budget budget{progressed ? deadline : Clock::time_point::max()};
    std::vector<FoundInjection> found;
    if (!query_injections(query, *language_, tree_.get(), piece, true, text_, *registry_, budget, found))
      return false;
    for (FoundInjection& injection : found) scan.found.add(std::move(injection));
    scan.next_byte = static_cast<std::uint32_t>(piece.end);
    progressed = true;
  }
  return true;
}

bool SyntaxHighlighter::parse_injections(Clock::time_point deadline, std::optional<ByteRange> within,
                                         bool progressed) {
  // The layers kept from before, each taken again when an injection reads the same bytes in the
  // same language; the list is rebuilt in the order a fresh parse makes it.
  std::vector<Layer> stock = std::move(injected_);
  injected_.clear();
  injections_complete_ = false;
  std::multimap<std::size_t, std::size_t> stock_at;  // first byte -> index in `stock`
  for (std::size_t i = 0; i < stock.size(); ++i) stock_at.emplace(stock[i].ranges.front().start, i);
  auto cut_off = [&] {
    // What was parsed so far is kept for the next call to take.
    for (Layer& layer : stock) {
      if (layer.tree) injected_.push_back(std::move(layer));
    }
    return false;
  };
  struct Host {
    std::shared_ptr<const CompiledLanguage> language;
    const TSTree* tree;
    int depth;
  };
  std::vector<Host> hosts{{language_, tree_.get(), 0}};
  // Until this call has done some of the work a cut-off call leaves (`progressed`), the time left
  // does not stop the next step, so that even a call with no time left moves the work on.
  for (std::size_t h = 0; h < hosts.size(); ++h) {
    Host host = hosts[h];
    if (!host.language->injections || host.depth >= MAX_INJECTION_DEPTH) continue;
    const SyntaxQuery& query = *host.language->injections;
    Injections injections;
    if (host.depth == 0 && !within) {
      // The whole top text: a query cut off before goes on where it stopped.
      if (!scan_) scan_ = std::make_shared<InjectionScan>();
      if (!scan_injections(query, deadline, progressed)) return cut_off();
      injections = scan_->found;
    } else {
      // After an edit, matches are looked for only where the text changed (see the caller).
      Budget budget{progressed ? deadline : Clock::time_point::max()};
      std::vector<FoundInjection> found;
      if (!query_injections(query, *host.language, host.tree, host.depth == 0 ? within : std::nullopt, false,
                            text_, *registry_, budget, found))
        return cut_off();
      for (FoundInjection& injection : found) injections.add(std::move(injection));
      progressed = true;
    }

    // The layers in text order: those the query found, and after an edit queried only where the
    // text changed, the kept layers away from it, which the same query elsewhere finds again.
    struct Entry {
      std::size_t start;
      Injection* found;
      Layer* kept;
    };
    std::vector<Entry> entries;
    for (Injection& injection : injections.list) {
      std::size_t start = SIZE_MAX;
      for (const TSRange& r : injection.ranges) start = std::min<std::size_t>(start, r.start_byte);
      entries.push_back({start, &injection, nullptr});
    }
    if (within && host.depth == 0) {
      // Exactly the layers the query above could not have found: it finds a node when it overlaps
      // the range. One it found anyway (a node reaching the range by a part its layer leaves out)
      // is not kept a second time.
      const std::size_t query_end = std::max(within->end, within->start + 1);
      for (Layer& layer : stock) {
        ByteRange extent = layer.extent();
        if (!layer.tree || layer.depth != 1 || (extent.end > within->start && extent.start < query_end))
          continue;
        const bool found = std::any_of(entries.begin(), entries.end(), [&](const Entry& entry) {
          return entry.found && entry.start == extent.start &&
                 entry.found->language == layer.language->config.name;
        });
        if (!found) entries.push_back({extent.start, nullptr, &layer});
      }
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.start < b.start; });
    for (const Entry& entry : entries) {
      if (entry.kept) {
        const TSTree* host_tree = entry.kept->tree.get();
        injected_.push_back({entry.kept->language, std::move(entry.kept->tree), host.depth + 1,
                             entry.kept->ranges, entry.kept->combined});
        hosts.push_back({injected_.back().language, host_tree, host.depth + 1});
        continue;
      }
      Injection& injection = *entry.found;
      // Many small injections may each finish between the runtime's own checks of the time.
      if (progressed && Clock::now() >= deadline) return cut_off();
      auto language = registry_->compiled(injection.language);
      if (!language || language->config.grammar == nullptr) continue;
      normalise(injection.ranges);
      if (injection.ranges.empty()) continue;
      std::vector<ByteRange> ranges = byte_ranges(injection.ranges);
      Layer* reusable = nullptr;
      for (auto [it, end] = stock_at.equal_range(ranges.front().start); it != end && !reusable; ++it) {
        Layer& layer = stock[it->second];
        if (layer.tree && layer.language == language && layer.ranges == ranges) reusable = &layer;
      }
      TreePtr tree;
      if (reusable != nullptr) {
        tree = std::move(reusable->tree);
      } else {
        tree.reset(parse_injection(language, ranges, injection.ranges.data(), deadline));
        // A parse cut off goes on where it stopped on the next call.
        progressed = true;
        if (!tree) return cut_off();
        if (cache_) cache_->mark({ranges.front().start, ranges.back().end});
      }
      const TSTree* host_tree = tree.get();
      injected_.push_back({language, std::move(tree), host.depth + 1, std::move(ranges), injection.combined});
      hosts.push_back({language, host_tree, host.depth + 1});
    }
  }
  // Layers no longer injected leave their paint behind: it is painted again.
  for (const Layer& layer : stock) {
    if (layer.tree && cache_) cache_->mark(layer.extent());
  }
  injections_complete_ = true;
  scan_.reset();
  combined_layers_ = std::any_of(injected_.begin(), injected_.end(),
                                 [](const Layer& layer) { return layer.depth == 1 && layer.combined; });
  return true;
}

TSTree* SyntaxHighlighter::parse_injection(const std::shared_ptr<const CompiledLanguage>& language,
                                           const std::vector<ByteRange>& ranges, const void* ts_ranges,
                                           Clock::time_point deadline) {
  if (!injection_parser_) injection_parser_.reset(ts_parser_new());
  TSParser* parser = injection_parser_.get();
  bool resuming = pending_injection_ && pending_injection_->language == language.get() &&
                  pending_injection_->ranges == ranges;
  if (!resuming) {
    if (pending_injection_) ts_parser_reset(parser);
    pending_injection_.reset();
    ts_parser_set_language(parser, language->config.grammar);
    ts_parser_set_included_ranges(parser, static_cast<const TSRange*>(ts_ranges),
                                  static_cast<std::uint32_t>(ranges.size()));
  }
  Budget budget{deadline};
  TSTree* tree = parse(parser, nullptr, text_, budget);
  if (tree == nullptr) {
    pending_injection_ = PendingInjection{language.get(), ranges};
  } else {
    pending_injection_.reset();
  }
  return tree;
}

bool SyntaxHighlighter::paint_layer(const CompiledLanguage& language, const TSTree* tree, ByteRange range,
                                    const HighlightTheme& theme, Paint& paint, void* budget_payload) {
  if (!language.highlights) return true;
  auto& budget = *static_cast<Budget*>(budget_payload);
  // Many small layers may each finish between the runtime's own checks of the time.
  if (budget.spent()) return false;
  const SyntaxQuery& query = *language.highlights;
  // Style ids: 0 is unstyled, the others index the palette; a "none" capture takes the style off
  // what it covers. Each language's table is made once per computation.
  auto& ids = paint.id_tables[&language];
  if (ids.size() == query.capture_count())
    return paint_captures(query, tree, range, ids, paint, budget_payload);
  ids.assign(query.capture_count(), 0);
  for (std::uint32_t i = 0; i < query.capture_count(); ++i) {
    std::string_view capture = query.capture_name(i);
    if (capture == "none") {
      ids[i] = CLEAR_STYLE;
      continue;
    }
    const HighlightStyle* style = is_internal_capture(capture) ? nullptr : theme.style(capture);
    if (style == nullptr) continue;
    auto it = std::find(paint.palette.begin(), paint.palette.end(), *style);
    if (it == paint.palette.end()) it = paint.palette.insert(paint.palette.end(), *style);
    ids[i] = static_cast<std::uint16_t>(it - paint.palette.begin());
  }
  return paint_captures(query, tree, range, ids, paint, budget_payload);
}

bool SyntaxHighlighter::paint_captures(const SyntaxQuery& query, const TSTree* tree, ByteRange range,
                                       const std::vector<std::uint16_t>& ids, Paint& paint,
                                       void* budget_payload) {
  auto& budget = *static_cast<Budget*>(budget_payload);
  struct Hit {
    std::uint32_t start;
    std::uint32_t end;
    std::uint32_t pattern;
    std::uint16_t style;
  };
  std::vector<Hit> hits;
  CursorPtr cursor(ts_query_cursor_new());
  ts_query_cursor_set_match_limit(cursor.get(), QUERY_MATCH_LIMIT);
  ts_query_cursor_set_byte_range(cursor.get(), static_cast<std::uint32_t>(range.start),
                                 static_cast<std::uint32_t>(range.end));
  TSQueryCursorOptions options{&budget, query_progress};
  ts_query_cursor_exec_with_options(cursor.get(), query.get(), ts_tree_root_node(tree), &options);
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
    if (end <= start) continue;
    std::fill(paint.ids.begin() + static_cast<std::ptrdiff_t>(start - paint.offset),
              paint.ids.begin() + static_cast<std::ptrdiff_t>(end - paint.offset),
              hit.style == CLEAR_STYLE ? std::uint16_t{0} : hit.style);
  }
  return true;
}

bool SyntaxHighlighter::paint_layers(ByteRange range, const HighlightTheme& theme, Paint& paint,
                                     void* budget) {
  if (!paint_layer(*language_, tree_.get(), range, theme, paint, budget)) return false;
  // Injected layers paint over their hosts: they come after them, outermost first. A layer away
  // from the range has nothing to paint there.
  for (const Layer& layer : injected_) {
    ByteRange extent = layer.extent();
    ByteRange part{std::max(extent.start, range.start), std::min(extent.end, range.end)};
    if (part.end <= part.start) continue;
    if (!paint_layer(*layer.language, layer.tree.get(), part, theme, paint, budget)) return false;
  }
  return true;
}

std::vector<HighlightRun> SyntaxHighlighter::styles(ByteRange range, const HighlightTheme& theme) {
  query_timed_out_ = false;
  std::vector<HighlightRun> runs;
  range.end = std::min(range.end, text_.size());
  range.start = std::min(range.start, range.end);
  if (!parser_) return diff_styles(text_, range, theme);
  if (parse_timed_out_ || !tree_ || range.start == range.end) return runs;
  Budget budget{Clock::now() + query_limit_};
  bool whole = range.start == 0 && range.end == text_.size();

  Paint fresh;
  Paint* paint = &fresh;
  if (whole) {
    if (!cache_ || cache_->theme != theme) {
      cache_.emplace();
      cache_->ids.assign(text_.size(), 0);
      cache_->palette.emplace_back();
      cache_->theme = theme;
      cache_->dirty = range;
    }
    // Only what changed since the last runs is queried again; the rest keeps its paint. It is
    // painted a piece at a time, so that a text cut off by the limit goes on where it stopped.
    paint = &*cache_;
    while (paint->dirty.end > paint->dirty.start) {
      std::size_t end = std::min(paint->dirty.end, text_.size());
      ByteRange piece{paint->dirty.start, std::min(end, paint->dirty.start + PAINT_PIECE)};
      if (piece.end <= piece.start) break;
      std::fill(paint->ids.begin() + static_cast<std::ptrdiff_t>(piece.start),
                paint->ids.begin() + static_cast<std::ptrdiff_t>(piece.end), std::uint16_t{0});
      if (!paint_layers(piece, theme, *paint, &budget)) {
        query_timed_out_ = true;
        return runs;
      }
      paint->dirty = piece.end < end ? ByteRange{piece.end, end} : ByteRange{};
    }
    paint->dirty = {};
  } else {
    fresh.offset = range.start;
    fresh.ids.assign(range.end - range.start, 0);
    fresh.palette.emplace_back();
    if (!paint_layers(range, theme, fresh, &budget)) {
      query_timed_out_ = true;
      return runs;
    }
  }

  const auto& ids = paint->ids;
  // Counted first: a big text has thousands of runs, and growing the list step by step copies them
  // again and again.
  std::size_t count = 0;
  for (std::size_t i = 0; i < ids.size(); ++i)
    if (ids[i] != 0 && (i == 0 || ids[i - 1] != ids[i])) ++count;
  runs.reserve(count);
  for (std::size_t i = 0; i < ids.size();) {
    std::uint16_t id = ids[i];
    std::size_t j = i + 1;
    while (j < ids.size() && ids[j] == id) ++j;
    if (id != 0) runs.push_back({{paint->offset + i, paint->offset + j}, paint->palette[id]});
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
  if (parse_timed_out_) return names;
  for (const Layer& layer : injected_) names.push_back(layer.language->config.name);
  return names;
}

}  // namespace kit
