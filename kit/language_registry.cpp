/*
 * Keeps a mutex-guarded map of languages by name, filled from a table of linked grammars and
 * embedded query files, and compiles an entry's queries when they are first asked for. Lookups go
 * through resolve, which takes and releases the lock itself, and then lock again to read the maps.
 * The mutex is not recursive, so resolve must not be called with it held. Compiled languages are
 * handed out as shared pointers and stay valid for their holders after the entry is replaced.
 */
#include "kit/language_registry.h"

#include <algorithm>
#include <utility>

#include "kit/grammar_queries.h"

extern "C" {
const TSLanguage* tree_sitter_bash(void);
const TSLanguage* tree_sitter_c(void);
const TSLanguage* tree_sitter_cpp(void);
const TSLanguage* tree_sitter_c_sharp(void);
const TSLanguage* tree_sitter_css(void);
const TSLanguage* tree_sitter_embedded_template(void);
const TSLanguage* tree_sitter_elixir(void);
const TSLanguage* tree_sitter_go(void);
const TSLanguage* tree_sitter_html(void);
const TSLanguage* tree_sitter_java(void);
const TSLanguage* tree_sitter_javascript(void);
const TSLanguage* tree_sitter_jsdoc(void);
const TSLanguage* tree_sitter_json(void);
const TSLanguage* tree_sitter_make(void);
const TSLanguage* tree_sitter_markdown(void);
const TSLanguage* tree_sitter_markdown_inline(void);
const TSLanguage* tree_sitter_python(void);
const TSLanguage* tree_sitter_ruby(void);
const TSLanguage* tree_sitter_rust(void);
const TSLanguage* tree_sitter_scala(void);
const TSLanguage* tree_sitter_sql(void);
const TSLanguage* tree_sitter_swift(void);
const TSLanguage* tree_sitter_toml(void);
const TSLanguage* tree_sitter_tsx(void);
const TSLanguage* tree_sitter_typescript(void);
const TSLanguage* tree_sitter_yaml(void);
const TSLanguage* tree_sitter_zig(void);
}

namespace kit {

namespace {

// The name is also matched against QueryFile::language, so both must spell a language alike for
// its queries to load.
struct ShippedLanguage {
  const char* name;
  const TSLanguage* (*grammar)();  // null: no usable grammar package, shown as plain text
  std::vector<std::string> injection_languages;
};

// Built on the first call, not during static initialisation. Two rows may share a grammar: "ejs"
// and "erb" differ only in name and in the languages they inject.
const std::vector<ShippedLanguage>& shipped_languages() {
  static const std::vector<ShippedLanguage> table = {
      {"bash", tree_sitter_bash, {}},
      {"c", tree_sitter_c, {}},
      {"cmake", nullptr, {}},
      {"cpp", tree_sitter_cpp, {}},
      {"csharp", tree_sitter_c_sharp, {}},
      {"css", tree_sitter_css, {}},
      {"diff", nullptr, {}},
      {"ejs", tree_sitter_embedded_template, {"html", "javascript"}},
      {"elixir", tree_sitter_elixir, {}},
      {"erb", tree_sitter_embedded_template, {"html", "ruby"}},
      {"go", tree_sitter_go, {}},
      {"graphql", nullptr, {}},
      {"html", tree_sitter_html, {"javascript", "css"}},
      {"java", tree_sitter_java, {}},
      {"javascript", tree_sitter_javascript, {"jsdoc"}},
      {"jsdoc", tree_sitter_jsdoc, {}},
      {"json", tree_sitter_json, {}},
      {"make", tree_sitter_make, {}},
      {"markdown", tree_sitter_markdown, {}},
      {"markdown_inline", tree_sitter_markdown_inline, {}},
      {"proto", nullptr, {}},
      {"python", tree_sitter_python, {}},
      {"ruby", tree_sitter_ruby, {}},
      {"rust", tree_sitter_rust, {}},
      {"scala", tree_sitter_scala, {}},
      {"sql", tree_sitter_sql, {}},
      {"swift", tree_sitter_swift, {}},
      {"text", nullptr, {}},
      {"toml", tree_sitter_toml, {}},
      {"tsx", tree_sitter_tsx, {"jsdoc"}},
      {"typescript", tree_sitter_typescript, {"jsdoc"}},
      {"yaml", tree_sitter_yaml, {}},
      {"zig", tree_sitter_zig, {}},
  };
  return table;
}

// The short names the registry also accepts, each with its registry name.
constexpr std::pair<std::string_view, std::string_view> SHORT_NAMES[] = {
    {"sh", "bash"},
    {"c++", "cpp"},
    {"cs", "csharp"},
    {"scss", "css"},
    {"ex", "elixir"},
    {"js", "javascript"},
    {"jsonc", "json"},
    {"makefile", "make"},
    {"md", "markdown"},
    {"mdx", "markdown"},
    {"markdown-inline", "markdown_inline"},
    {"protobuf", "proto"},
    {"py", "python"},
    {"rb", "ruby"},
    {"rs", "rust"},
    {"ts", "typescript"},
    {"yml", "yaml"},
};

}  // namespace

LanguageRegistry LanguageRegistry::shipped() {
  LanguageRegistry registry;
  for (const auto& shipped : shipped_languages()) {
    LanguageConfig config;
    config.name = shipped.name;
    config.grammar = shipped.grammar ? shipped.grammar() : nullptr;
    config.injection_languages = shipped.injection_languages;
    if (config.grammar) {
      for (const QueryFile& file : shipped_query_files()) {
        if (file.language != config.name) continue;
        // A kind other than "highlights" and "injections" lands in the locals query.
        std::string& target = file.kind == "highlights"   ? config.highlight_query
                              : file.kind == "injections" ? config.injection_query
                                                          : config.locals_query;
        target = file.text;
      }
    }
    // The key is copied from config.name before the config is moved from, because a pair builds
    // its first member before its second.
    registry.entries_.emplace(config.name, std::move(config));
  }
  return registry;
}

LanguageRegistry& LanguageRegistry::global() {
  static LanguageRegistry registry = shipped();
  return registry;
}

// A mutex can be neither copied nor moved, so the copy gets a fresh one and reads the other's maps
// under the other's lock. shipped() needs this constructor to return its local by value. The
// compiled languages are shared with the source, not compiled again.
LanguageRegistry::LanguageRegistry(const LanguageRegistry& other) {
  std::lock_guard lock(other.mutex_);
  entries_ = other.entries_;
  compiled_ = other.compiled_;
}

// Registered names win over short names: an entry registered as "js" is found before "js" can map
// to "javascript". The mapped name is not checked against the entries, so callers must still
// handle a failed find.
std::string LanguageRegistry::resolve(std::string_view name) const {
  {
    std::lock_guard lock(mutex_);
    if (entries_.contains(name)) return std::string(name);
  }
  for (const auto& [short_name, registry_name] : SHORT_NAMES) {
    if (short_name == name) return std::string(registry_name);
  }
  return std::string(PLAIN_TEXT_LANGUAGE);
}

std::optional<LanguageConfig> LanguageRegistry::language(std::string_view name) const {
  std::string resolved = resolve(name);
  std::lock_guard lock(mutex_);
  auto it = entries_.find(resolved);
  // An unknown name resolves to "text" as well, so the second test tells it apart from a request
  // for "text" itself: "foo" gives none, "text" gives its entry.
  if (it == entries_.end() || (resolved == PLAIN_TEXT_LANGUAGE && name != PLAIN_TEXT_LANGUAGE)) {
    return std::nullopt;
  }
  return it->second;
}

void LanguageRegistry::register_language(LanguageConfig config) {
  std::lock_guard lock(mutex_);
  // The erase and the replacement happen under one lock, so compiled() cannot store the old
  // entry's queries between them.
  compiled_.erase(config.name);
  // The key needs a string of its own, since the config moves into the map with its name still in
  // it.
  std::string name = config.name;
  entries_.insert_or_assign(std::move(name), std::move(config));
}

std::vector<std::string> LanguageRegistry::names() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> result;
  for (const auto& [name, _] : entries_) result.push_back(name);
  return result;
}

// The lock is held while compiling, so two threads cannot compile the same entry twice, and other
// calls that need the lock wait meanwhile.
std::shared_ptr<const CompiledLanguage> LanguageRegistry::compiled(std::string_view name) const {
  std::string resolved = resolve(name);
  std::lock_guard lock(mutex_);
  if (auto it = compiled_.find(resolved); it != compiled_.end()) return it->second;
  auto entry = entries_.find(resolved);
  if (entry == entries_.end()) return nullptr;
  if (resolved == PLAIN_TEXT_LANGUAGE && name != PLAIN_TEXT_LANGUAGE) return nullptr;
  auto language = std::make_shared<CompiledLanguage>();
  language->config = entry->second;
  if (const TSLanguage* grammar = language->config.grammar) {
    // An empty source leaves the query absent without an error. A failed one adds an error such as
    // "css highlight query: " plus the message, and the other query is still tried.
    auto compile = [&](const std::string& source, std::optional<SyntaxQuery>& target, const char* what) {
      if (source.empty()) return;
      auto query = SyntaxQuery::compile(grammar, source);
      if (query) {
        target = std::move(*query);
      } else {
        language->errors.push_back(resolved + " " + what + ": " + query.error().message);
      }
    };
    compile(language->config.highlight_query, language->highlights, "highlight query");
    compile(language->config.injection_query, language->injections, "injection query");
  }
  // Stored even when a query failed or there is no grammar, so the same failure is not repeated on
  // every request.
  compiled_.emplace(resolved, language);
  return language;
}

}  // namespace kit
