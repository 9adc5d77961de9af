// The language registry: its names and short names, the entries without a grammar, and reading an
// entry and registering it again.
#include "kit/language_registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/syntax_highlighter.h"
#include "kit/theme.h"

namespace {

using kit::LanguageRegistry;

// The comparison covers order as well as content, so names() has to give this alphabetical
// sequence, and a language added to the registry needs its place in the list. Short names such as
// "sh" are absent because they are not entries.
TEST(LanguageRegistry, ShipsExactlyTheRegistryNames) {
  const std::vector<std::string> names = {"bash",       "c",       "cmake", "cpp",      "csharp",
                                          "css",        "diff",    "ejs",   "elixir",   "erb",
                                          "go",         "graphql", "html",  "java",     "javascript",
                                          "jsdoc",      "json",    "make",  "markdown", "markdown_inline",
                                          "proto",      "python",  "ruby",  "rust",     "scala",
                                          "sql",        "swift",   "text",  "toml",     "tsx",
                                          "typescript", "yaml",    "zig"};
  EXPECT_EQ(LanguageRegistry::shipped().names(), names);
}

TEST(LanguageRegistry, ResolvesShortNamesAndEverythingElseToText) {
  const LanguageRegistry registry = LanguageRegistry::shipped();
  struct Case {
    std::string_view name;
    std::string_view resolved;
  };
  // Matching is exact and case-sensitive: "js" resolves but "JS" falls to "text". A name that is
  // already an entry, such as "tsx", resolves to itself, while "jsx" is neither an entry nor a
  // short name and falls to "text" too.
  const std::vector<Case> cases = {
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
      {"tsx", "tsx"},
      {"erb", "erb"},
      {"jsdoc", "jsdoc"},
      {"cobol", "text"},
      {"", "text"},
      {"JS", "text"},
      {"jsx", "text"},
      {"text", "text"},
  };
  for (const Case& c : cases) EXPECT_EQ(registry.resolve(c.name), c.resolved) << c.name;
  EXPECT_EQ(registry.language("py")->name, "python");
  // Unlike resolve(), language() has no fallback to "text", so a caller has to handle an empty
  // result for an unknown name.
  EXPECT_FALSE(registry.language("cobol").has_value());
}

TEST(LanguageRegistry, LanguagesWithoutAGrammarKeepTheirEntryAndShowPlain) {
  const LanguageRegistry registry = LanguageRegistry::shipped();
  // "protobuf" is a short name, so this also checks that the lookup reaches the "proto" entry
  // through it.
  for (std::string_view name : {"cmake", "diff", "graphql", "proto", "protobuf", "text"}) {
    SCOPED_TRACE(std::string(name));
    auto entry = registry.language(name);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->grammar, nullptr);
    EXPECT_TRUE(entry->highlight_query.empty());
    // Diff alone is styled by its line kinds instead.
    EXPECT_EQ(kit::SyntaxHighlighter::create(name, registry).has_value(), name == "diff");
  }
  // The names come from the registry itself, so each lookup is dereferenced unchecked. An entry
  // that has a grammar must also bring a highlight query.
  for (const std::string& name : registry.names()) {
    auto entry = registry.language(name);
    if (!entry->grammar) continue;
    EXPECT_FALSE(entry->highlight_query.empty()) << name;
  }
  // The embedded templates read their code as the language they embed.
  EXPECT_EQ(registry.language("erb")->injection_languages, (std::vector<std::string>{"html", "ruby"}));
  EXPECT_EQ(registry.language("ejs")->injection_languages, (std::vector<std::string>{"html", "javascript"}));
  EXPECT_NE(registry.language("erb")->injection_query.find("\"ruby\""), std::string::npos);
}

TEST(LanguageRegistry, AnEntryReadAndRegisteredAgainReplacesTheShippedOne) {
  LanguageRegistry registry = LanguageRegistry::shipped();
  const auto theme = kit::Theme::default_light().highlight_theme();
  std::string_view json = "{\"a\": 1}";
  // The registry is captured by reference and a new highlighter is made on each call, so the
  // result reflects whatever is registered at that moment. The first run stands for the key, which
  // holds as long as the opening brace gets no run of its own; no runs at all count as the plain
  // style.
  auto style_of_key = [&] {
    auto highlighter = kit::SyntaxHighlighter::create("json", registry);
    // Generous limits keep a slow machine from cutting the highlighting short and changing the
    // result.
    highlighter->set_time_limits(std::chrono::seconds(60), std::chrono::seconds(60));
    highlighter->set_text(json);
    auto runs = highlighter->styles({0, json.size()}, *theme);
    return runs.empty() ? kit::HighlightStyle{} : runs.front().second;
  };
  EXPECT_EQ(style_of_key(), *theme->style("string"));
  // Kept to compare with the result after registering again: a different one shows that the
  // earlier compiled form is not served for the new query.
  auto before = registry.compiled("json");

  // Read through a short name, yet the entry carries the name "json", so registering it replaces
  // that language and adds no "jsonc" entry.
  auto entry = registry.language("jsonc");
  ASSERT_TRUE(entry.has_value());
  entry->highlight_query = "(pair key: (_) @keyword)";
  registry.register_language(*entry);
  EXPECT_EQ(registry.language("json")->highlight_query, "(pair key: (_) @keyword)");
  EXPECT_NE(registry.compiled("json"), before);
  EXPECT_EQ(style_of_key(), *theme->style("keyword"));

  // A query the grammar cannot read leaves the language plain, with the fault named.
  entry->highlight_query = "(no_such_node) @keyword";
  registry.register_language(*entry);
  auto broken = registry.compiled("json");
  ASSERT_EQ(broken->errors.size(), 1u);
  // Offsets in the message count from zero: the parenthesis is byte 0, so the unknown node name
  // starts at byte 1.
  EXPECT_EQ(broken->errors.front(), "json highlight query: Query unknown node type at byte 1");
  EXPECT_EQ(style_of_key(), kit::HighlightStyle{});
}

}  // namespace
