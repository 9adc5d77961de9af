// One compiled tree-sitter query with the text predicates its patterns carry (#eq?, #match?,
// #any-of? and their negations) and the settings they declare (#set!). The runtime leaves both to
// its caller; this module evaluates them against the parsed text.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

struct TSLanguage;
struct TSQuery;
struct TSQueryMatch;

namespace kit {

class SyntaxQuery {
 public:
  // Compiles `source` for `grammar`; the error names the offset and kind of the first fault.
  static Result<SyntaxQuery> compile(const TSLanguage* grammar, std::string_view source);

  const TSQuery* get() const { return query_.get(); }
  std::uint32_t capture_count() const { return static_cast<std::uint32_t>(capture_names_.size()); }
  std::string_view capture_name(std::uint32_t index) const { return capture_names_[index]; }
  // The capture index of a name, or none when the query never names it.
  std::optional<std::uint32_t> capture_index(std::string_view name) const;

  // Whether the text predicates of the match's pattern hold for the text the tree was parsed from.
  bool satisfied(const TSQueryMatch& match, std::string_view text) const;
  // A value the pattern sets with #set! ("" for a key set without a value), or none.
  std::optional<std::string_view> setting(std::uint32_t pattern, std::string_view key) const;

 private:
  struct Predicate {
    enum class Kind { Eq, Match, AnyOf } kind;
    bool negated = false;
    std::uint32_t capture = 0;
    std::optional<std::uint32_t> other_capture;  // #eq? @a @b
    std::vector<std::string> values;
    std::shared_ptr<const std::regex> regex;  // null when the pattern text is no valid regex
  };
  struct Pattern {
    std::vector<Predicate> predicates;
    std::vector<std::pair<std::string, std::string>> settings;
  };
  struct QueryDeleter {
    void operator()(TSQuery* query) const;
  };

  std::unique_ptr<TSQuery, QueryDeleter> query_;
  std::vector<std::string> capture_names_;
  std::vector<Pattern> patterns_;
};

}  // namespace kit
