/*
 * Turns the source of a tree-sitter query into an object that can answer questions about text the
 * runtime itself does not evaluate. Compiling lets the library parse the source, then copies the
 * capture names and walks each pattern's predicate steps, sorting them into text conditions and
 * key-value settings. Both are stored by pattern index, so a match found later by running the
 * query leads straight to its conditions. Evaluation reads captured node text out of the caller's
 * buffer and changes nothing in the query.
 */
#include "kit/syntax_query.h"

#include <tree_sitter/api.h>

#include <algorithm>
#include <span>

namespace kit {

namespace {

const char* query_error_kind(TSQueryError error) {
  switch (error) {
    case TSQueryErrorSyntax:
      return "syntax error";
    case TSQueryErrorNodeType:
      return "unknown node type";
    case TSQueryErrorField:
      return "unknown field";
    case TSQueryErrorCapture:
      return "unknown capture";
    case TSQueryErrorStructure:
      return "impossible pattern";
    case TSQueryErrorLanguage:
      return "incompatible grammar";
    default:
      return "error";
  }
}

// Offsets are clamped, so a tree reaching past the text gives a shorter or empty view instead of
// an out-of-range `substr`. With 8 bytes of text, a node at 5..12 yields bytes 5..8 and a node at
// 10..12 yields an empty view. The view points into `text`.
std::string_view node_text(TSNode node, std::string_view text) {
  auto start = std::min<std::size_t>(ts_node_start_byte(node), text.size());
  auto end = std::clamp<std::size_t>(ts_node_end_byte(node), start, text.size());
  return text.substr(start, end - start);
}

// A regex in the queries' dialect, translated where ECMAScript spells it differently; none when
// it cannot be compiled, so that its predicate never holds.
std::shared_ptr<const std::regex> compile_regex(std::string_view pattern) {
  std::string source(pattern);
  auto flags = std::regex::ECMAScript | std::regex::optimize;
  if (source.starts_with("(?i)")) {
    source.erase(0, 4);
    flags |= std::regex::icase;
  }
  try {
    return std::make_shared<const std::regex>(source, flags);
  } catch (const std::regex_error&) {
    return nullptr;
  }
}

}  // namespace

void SyntaxQuery::QueryDeleter::operator()(TSQuery* query) const {
  ts_query_delete(query);
}

Result<SyntaxQuery> SyntaxQuery::compile(const TSLanguage* grammar, std::string_view source) {
  std::uint32_t error_offset = 0;
  TSQueryError error = TSQueryErrorNone;
  TSQuery* raw =
      ts_query_new(grammar, source.data(), static_cast<std::uint32_t>(source.size()), &error_offset, &error);
  if (raw == nullptr) {
    return fail(std::string("Query ") + query_error_kind(error) + " at byte " + std::to_string(error_offset));
  }
  SyntaxQuery query;
  // Ownership is taken before anything below can throw, so the raw query is freed on every way
  // out.
  query.query_.reset(raw);
  // Names are appended in id order, which makes a capture's id its index in `capture_names_`.
  for (std::uint32_t i = 0, n = ts_query_capture_count(raw); i < n; ++i) {
    std::uint32_t length = 0;
    const char* name = ts_query_capture_name_for_id(raw, i, &length);
    query.capture_names_.emplace_back(name, length);
  }
  auto string_at = [raw](std::uint32_t id) {
    std::uint32_t length = 0;
    const char* value = ts_query_string_value_for_id(raw, id, &length);
    return std::string(value, length);
  };
  std::uint32_t pattern_count = ts_query_pattern_count(raw);
  query.patterns_.resize(pattern_count);
  for (std::uint32_t p = 0; p < pattern_count; ++p) {
    std::uint32_t step_count = 0;
    const TSQueryPredicateStep* steps = ts_query_predicates_for_pattern(raw, p, &step_count);
    std::uint32_t i = 0;
    // The steps of all the pattern's predicates lie in one flat array, each predicate closed by a
    // Done step. `(#eq? @a "x")` is String, Capture, String, Done: with `i` at 0, `end` stops at
    // 3, `args` covers steps 1 and 2, and the next predicate starts at 4.
    while (i < step_count) {
      std::uint32_t end = i;
      while (end < step_count && steps[end].type != TSQueryPredicateStepTypeDone) ++end;
      // steps[i..end): name, then arguments.
      if (end > i && steps[i].type == TSQueryPredicateStepTypeString) {
        std::string name = string_at(steps[i].value_id);
        std::span args(steps + i + 1, steps + end);
        // `not-eq?` is stored as `eq?` with `negated` set, so evaluation needs one case per kind.
        bool negated = name.starts_with("not-");
        std::string base = negated ? name.substr(4) : name;
        bool first_is_capture = !args.empty() && args[0].type == TSQueryPredicateStepTypeCapture;
        if (name == "set!" && !args.empty() && args[0].type == TSQueryPredicateStepTypeString) {
          std::string value = args.size() > 1 && args[1].type == TSQueryPredicateStepTypeString
                                  ? string_at(args[1].value_id)
                                  : std::string();
          query.patterns_[p].settings.emplace_back(string_at(args[0].value_id), std::move(value));
        } else if (first_is_capture && args.size() >= 2 &&
                   (base == "eq?" || base == "match?" || base == "any-of?")) {
          // At least two arguments are required here, so an Eq predicate ends up with either
          // `other_capture` or a first value, which `satisfied` relies on when it calls `front()`.
          Predicate predicate;
          predicate.kind = base == "eq?"      ? Predicate::Kind::Eq
                           : base == "match?" ? Predicate::Kind::Match
                                              : Predicate::Kind::AnyOf;
          predicate.negated = negated;
          predicate.capture = args[0].value_id;
          for (auto arg : args.subspan(1)) {
            if (arg.type == TSQueryPredicateStepTypeCapture) {
              predicate.other_capture = arg.value_id;
            } else {
              predicate.values.push_back(string_at(arg.value_id));
            }
          }
          if (predicate.kind == Predicate::Kind::Match && !predicate.values.empty()) {
            predicate.regex = compile_regex(predicate.values.front());
          }
          query.patterns_[p].predicates.push_back(std::move(predicate));
        }
        // Other predicates (locals, offsets, editor-specific ones) do not narrow a highlight.
      }
      i = end + 1;
    }
  }
  return query;
}

std::optional<std::uint32_t> SyntaxQuery::capture_index(std::string_view name) const {
  auto it = std::find(capture_names_.begin(), capture_names_.end(), name);
  if (it == capture_names_.end()) return std::nullopt;
  return static_cast<std::uint32_t>(it - capture_names_.begin());
}

// All predicates of the pattern must pass, and the first failure ends the check. The match must
// come from this query, since its pattern index is used unchecked, and `text` must be what the
// tree's byte offsets refer to.
bool SyntaxQuery::satisfied(const TSQueryMatch& match, std::string_view text) const {
  const Pattern& pattern = patterns_[match.pattern_index];
  for (const Predicate& predicate : pattern.predicates) {
    auto capture_text = [&](std::uint32_t capture) -> std::optional<std::string_view> {
      for (std::uint16_t i = 0; i < match.capture_count; ++i) {
        if (match.captures[i].index == capture) return node_text(match.captures[i].node, text);
      }
      return std::nullopt;
    };
    auto subject = capture_text(predicate.capture);
    // Skipping applies to negated predicates as well, so an absent subject never rejects a match.
    if (!subject) continue;  // an optional capture that did not take part
    bool holds = false;
    switch (predicate.kind) {
      case Predicate::Kind::Eq:
        if (predicate.other_capture) {
          auto other = capture_text(*predicate.other_capture);
          holds = other && *other == *subject;
        } else {
          holds = *subject == predicate.values.front();
        }
        break;
      case Predicate::Kind::Match:
        // The search is unanchored: `foo` also holds for `xfoobar` unless the pattern carries `^`
        // and `$`. A null regex does not hold, so a plain `match?` rejects the match while
        // `not-match?` lets it through.
        holds = predicate.regex && std::regex_search(subject->begin(), subject->end(), *predicate.regex);
        break;
      case Predicate::Kind::AnyOf:
        holds =
            std::find(predicate.values.begin(), predicate.values.end(), *subject) != predicate.values.end();
        break;
    }
    // A predicate fails when its outcome equals its negation: equal texts give true, which passes
    // `eq?` (true against false) and fails `not-eq?` (true against true).
    if (holds == predicate.negated) return false;
  }
  return true;
}

// When a pattern sets a key twice, the first value wins. The returned view points into the query's
// own storage and must not outlive it.
std::optional<std::string_view> SyntaxQuery::setting(std::uint32_t pattern, std::string_view key) const {
  if (pattern >= patterns_.size()) return std::nullopt;
  for (const auto& [k, v] : patterns_[pattern].settings) {
    if (k == key) return std::string_view(v);
  }
  return std::nullopt;
}

}  // namespace kit
