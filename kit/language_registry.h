// The syntax highlighter's language registry: per registry name a grammar (none for a language
// shown as plain text), its highlight, injection and locals queries and the languages its
// injections may name. Entries can be read and registered again; the queries of an entry are
// compiled on first use and kept until the entry is replaced.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/syntax_query.h"

struct TSLanguage;

namespace kit {

// The registry name of plain text, which every unknown name resolves to.
inline constexpr std::string_view PLAIN_TEXT_LANGUAGE = "text";

struct LanguageConfig {
  std::string name;
  const TSLanguage* grammar = nullptr;  // none: the language shows as plain text
  std::string highlight_query;
  std::string injection_query;
  std::string locals_query;
  // The languages the injection query may inject; empty lets it name any registered language.
  std::vector<std::string> injection_languages;
};

// A registered language with its queries compiled; a query that failed to compile is absent and
// its error kept.
struct CompiledLanguage {
  LanguageConfig config;
  std::optional<SyntaxQuery> highlights;
  std::optional<SyntaxQuery> injections;
  std::vector<std::string> errors;
};

class LanguageRegistry {
 public:
  // The registry every language ships in: the grammars compiled into this program and the query
  // files of their packages.
  static LanguageRegistry shipped();
  // The process-wide registry, shipped at first use.
  static LanguageRegistry& global();

  LanguageRegistry() = default;
  LanguageRegistry(const LanguageRegistry& other);
  LanguageRegistry& operator=(const LanguageRegistry&) = delete;

  // The registry name of a registry name or one of the short names it also accepts; "text" for
  // any other name. Exact: the caller lower-cases.
  std::string resolve(std::string_view name) const;
  // A copy of the entry under a registry name or short name; none for an unknown name.
  std::optional<LanguageConfig> language(std::string_view name) const;
  // Adds the entry, or replaces the one of the same name (dropping its compiled queries).
  void register_language(LanguageConfig config);
  // Every registry name, sorted.
  std::vector<std::string> names() const;
  // The entry under a registry name or short name with its queries compiled; none for an unknown
  // name.
  std::shared_ptr<const CompiledLanguage> compiled(std::string_view name) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, LanguageConfig, std::less<>> entries_;
  mutable std::map<std::string, std::shared_ptr<const CompiledLanguage>, std::less<>> compiled_;
};

}  // namespace kit
