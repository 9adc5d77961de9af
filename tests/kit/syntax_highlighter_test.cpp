// The syntax highlighter over the shipped grammars: styles per language, injections, edits and the
// time limits.
#include "kit/syntax_highlighter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "kit/theme.h"

namespace {

using kit::ByteRange;
using kit::HighlightRun;
using kit::HighlightStyle;
using kit::LanguageRegistry;
using kit::SyntaxHighlighter;

const kit::HighlightTheme& light() {
  static const auto theme = kit::Theme::default_light().highlight_theme();
  return *theme;
}

// The registry as the program amends it: C++ stacks C's highlight query under its own.
LanguageRegistry& registry() {
  static LanguageRegistry registry = [] {
    LanguageRegistry r = LanguageRegistry::shipped();
    auto c = r.language("c");
    auto cpp = r.language("cpp");
    cpp->highlight_query = c->highlight_query + "\n" + cpp->highlight_query;
    r.register_language(*cpp);
    return r;
  }();
  return registry;
}

std::vector<HighlightRun> highlight(std::string_view language, std::string_view text) {
  auto highlighter = SyntaxHighlighter::create(language, registry());
  if (!highlighter) return {};
  highlighter->set_text(text);
  return highlighter->styles({0, text.size()}, light());
}

// The style of the run at `offset`, empty when the byte is unstyled.
HighlightStyle style_at(const std::vector<HighlightRun>& runs, std::size_t offset) {
  for (const auto& [range, style] : runs) {
    if (range.start <= offset && offset < range.end) return style;
  }
  return {};
}

// The style of the first byte of `token` in `text`.
HighlightStyle style_of(const std::vector<HighlightRun>& runs, std::string_view text,
                        std::string_view token) {
  auto at = text.find(token);
  EXPECT_NE(at, std::string_view::npos) << token;
  return style_at(runs, at == std::string_view::npos ? text.size() : at);
}

// The theme's style of a capture name; the names sharing its colours, for failure messages.
HighlightStyle theme_style(std::string_view name) {
  const HighlightStyle* style = light().style(name);
  return style ? *style : HighlightStyle{};
}
std::string names_of(const HighlightStyle& style) {
  std::string names;
  for (const auto& [name, candidate] : light().styles) {
    if (candidate == style) names += name + " ";
  }
  return names.empty() ? "(unstyled)" : names;
}

struct Check {
  std::string_view token;
  std::string_view style;  // a style of the theme; names sharing a colour share a style
};

struct Sample {
  std::string_view language;
  std::string_view text;
  std::vector<Check> checks;
};

// A few real-world lines per language with a grammar, and where its keywords, strings and
// comments (where it has them) begin.
const std::vector<Sample>& samples() {
  static const std::vector<Sample> table = {
      {"bash",
       "#!/bin/bash\n# greet\nif [ -n \"$1\" ]; then\n  echo \"hello $1\"\nfi\n",
       {{"if", "keyword"}, {"\"hello", "string"}, {"# greet", "comment"}}},
      {"c",
       "/* add */\nint add(int a, int b) { return a + b; }\nconst char *s = \"hi\";\n",
       {{"return", "keyword"}, {"\"hi\"", "string"}, {"/* add", "comment"}}},
      {"cpp",
       "// box\nnamespace app {\ntemplate <typename T> class Box { T v; };\n}\nauto s = \"x\";\n",
       {{"namespace", "keyword"}, {"\"x\"", "string"}, {"// box", "comment"}}},
      {"csharp",
       "// entry\nusing System;\nclass App { static void Main() { Console.WriteLine(\"hi\"); } }\n",
       {{"class", "keyword"}, {"\"hi\"", "string"}, {"// entry", "comment"}}},
      {"css",
       "/* layout */\n@media screen { .box { color: red; content: \"x\"; } }\n",
       {{"@media", "keyword"}, {"\"x\"", "string"}, {"/* layout", "comment"}}},
      {"elixir",
       "# math\ndefmodule Math do\n  def hi, do: IO.puts(\"x\")\nend\n",
       {{"defmodule", "keyword"}, {"\"x\"", "string"}, {"# math", "comment"}}},
      {"go",
       "// Package main\npackage main\n\nimport \"fmt\"\n\nfunc main() { fmt.Println(\"hi\") }\n",
       {{"package", "keyword"}, {"\"fmt\"", "string"}, {"// Package", "comment"}}},
      {"html",
       "<!-- nav -->\n<a href=\"/home\">Home</a>\n",
       {{"a href", "tag"}, {"/home", "string"}, {"<!-- nav", "comment"}}},
      {"java",
       "// app\npublic class App { String s = \"hi\"; }\n",
       {{"public", "keyword"}, {"\"hi\"", "string"}, {"// app", "comment"}}},
      {"javascript",
       "// util\nexport function f() { return 'x'; }\n",
       {{"export", "keyword"}, {"'x'", "string"}, {"// util", "comment"}}},
      {"jsdoc", "/**\n * @param {string} name the name\n */", {{"@param", "keyword"}, {"string}", "type"}}},
      {"json",
       "{\"name\": \"x\", \"ok\": true, \"n\": 1}\n",
       {{"\"x\"", "string"}, {"true", "constant"}, {"1}", "number"}}},
      {"make",
       "# build\nall: main.o\n\tcc -o app main.o\nX = hello\n",
       {{"hello", "string"}, {"# build", "comment"}}},
      {"markdown",
       "# Title\n\nSome `code` here.\n\n```python\nimport os\n```\n",
       {{"`code`", "text.literal"}, {"```", "text.literal"}, {"import", "keyword"}}},
      {"markdown_inline",
       "Some *emph* and `code` and [a](http://x.y).",
       {{"`code`", "text.literal"}, {"emph", ""}}},
      {"python",
       "# tool\ndef f():\n    return \"x\"\n",
       {{"def", "keyword"}, {"\"x\"", "string"}, {"# tool", "comment"}}},
      {"ruby",
       "# tool\ndef f\n  \"x\"\nend\n",
       {{"def", "keyword"}, {"\"x\"", "string"}, {"# tool", "comment"}}},
      {"rust",
       "// tool\nfn main() { let s = \"x\"; }\n",
       {{"fn", "keyword"}, {"\"x\"", "string"}, {"// tool", "comment"}}},
      {"scala",
       "// tool\nobject App { val s = \"x\" }\n",
       {{"object", "keyword"}, {"\"x\"", "string"}, {"// tool", "comment"}}},
      {"sql",
       "-- users\nSELECT name FROM users WHERE id = 'x';\n",
       {{"SELECT", "keyword"}, {"'x'", "string"}, {"-- users", "comment"}}},
      {"swift",
       "// tool\nfunc f() -> String { return \"x\" }\n",
       {{"func", "keyword"}, {"\"x\"", "string"}, {"// tool", "comment"}}},
      {"toml",
       "# conf\n[server]\nname = \"x\"\nok = true\n",
       {{"\"x\"", "string"}, {"true", "boolean"}, {"# conf", "comment"}}},
      {"tsx",
       "// t\ninterface A { x: string }\nconst s = 'x';\n",
       {{"interface", "keyword"}, {"'x'", "string"}, {"// t", "comment"}}},
      {"typescript",
       "// t\ninterface A { x: string }\nconst s = 'x';\n",
       {{"interface", "keyword"}, {"'x'", "string"}, {"// t", "comment"}}},
      {"yaml",
       "# conf\nname: \"x\"\nok: true\n",
       {{"\"x\"", "string"}, {"true", "boolean"}, {"# conf", "comment"}}},
      {"zig",
       "// z\nconst std = @import(\"std\");\npub fn main() void {}\n",
       {{"const", "keyword"}, {"\"std\"", "string"}, {"// z", "comment"}}},
      {"ejs",
       "<%# note %><% if (user) { %><h1><%= 'hi' %></h1><% } %>",
       {{"if", "keyword"}, {"'hi'", "string"}, {"note", "comment"}, {"h1", "tag"}}},
      {"erb",
       "<%# note %><% if user %><p><%= 'hi' %></p><% end %>",
       {{"if", "keyword"}, {"'hi'", "string"}, {"note", "comment"}, {"p>", "tag"}}},
  };
  return table;
}

TEST(SyntaxHighlighter, EveryLanguageWithAGrammarStylesItsKeywordsStringsAndComments) {
  for (const Sample& sample : samples()) {
    SCOPED_TRACE(std::string(sample.language));
    auto runs = highlight(sample.language, sample.text);
    for (const Check& check : sample.checks) {
      HighlightStyle found = style_of(runs, sample.text, check.token);
      EXPECT_EQ(found, theme_style(check.style))
          << "token " << check.token << " has the style of " << names_of(found);
    }
  }
  // Keywords, strings and comments are told apart by colour.
  EXPECT_NE(theme_style("keyword"), theme_style("string"));
  EXPECT_NE(theme_style("keyword"), theme_style("comment"));
  EXPECT_NE(theme_style("string"), theme_style("comment"));
}

TEST(SyntaxHighlighter, EveryShippedQueryCompiles) {
  for (const std::string& name : registry().names()) {
    auto language = registry().compiled(name);
    ASSERT_NE(language, nullptr) << name;
    EXPECT_TRUE(language->errors.empty()) << name << ": " << language->errors.front();
    if (language->config.grammar) {
      EXPECT_TRUE(language->highlights.has_value()) << name;
    }
  }
}

}  // namespace
