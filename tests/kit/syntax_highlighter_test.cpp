// The syntax highlighter over the shipped grammars: styles per language, injections, edits and the
// time limits.
#include "kit/syntax_highlighter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <random>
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

// Limits no test run comes near, however loaded the machine: the limits have tests of their own.
constexpr std::chrono::seconds kNoLimit{60};

std::optional<SyntaxHighlighter> make(std::string_view language, const LanguageRegistry& from = registry()) {
  auto highlighter = SyntaxHighlighter::create(language, from);
  if (highlighter) highlighter->set_time_limits(kNoLimit, kNoLimit);
  return highlighter;
}

std::vector<HighlightRun> highlight(std::string_view language, std::string_view text) {
  auto highlighter = make(language);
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

TEST(SyntaxHighlighter, HtmlHighlightsItsScriptAsJavaScriptAndItsStyleAsCss) {
  std::string_view html =
      "<html>\n<style>\n  /* page */ body { margin: 0; }\n</style>\n"
      "<script>\n  // start\n  const greeting = 'hello';\n</script>\n<p class=\"note\">Hi</p>\n</html>\n";
  auto highlighter = make("html");
  highlighter->set_text(html);
  // The script's comment holds a JSDoc layer of its own.
  EXPECT_EQ(highlighter->injected_languages(), (std::vector<std::string>{"css", "javascript", "jsdoc"}));
  auto runs = highlighter->styles({0, html.size()}, light());
  EXPECT_EQ(style_of(runs, html, "const"), theme_style("keyword"));
  EXPECT_EQ(style_of(runs, html, "'hello'"), theme_style("string"));
  EXPECT_EQ(style_of(runs, html, "// start"), theme_style("comment"));
  EXPECT_EQ(style_of(runs, html, "/* page"), theme_style("comment"));
  EXPECT_EQ(style_of(runs, html, "margin"), theme_style("property"));
  EXPECT_EQ(style_of(runs, html, "note\""), theme_style("string"));
  EXPECT_EQ(style_of(runs, html, "p class"), theme_style("tag"));
  // Text between the tags is the page's own and stays unstyled.
  EXPECT_EQ(style_of(runs, html, "Hi<"), HighlightStyle{});
}

TEST(SyntaxHighlighter, ErbHighlightsItsCodeAsRubyAndItsMarkupAsHtml) {
  std::string_view erb =
      "<ul>\n<% @items.each do |item| %>\n  <li class=\"row\"><%= item.name.upcase %></li>\n<% end "
      "%>\n</ul>\n";
  auto highlighter = make("erb");
  highlighter->set_text(erb);
  // One combined layer each: the code pieces read as one Ruby program, the markup as one page.
  EXPECT_EQ(highlighter->injected_languages(), (std::vector<std::string>{"html", "ruby"}));
  auto runs = highlighter->styles({0, erb.size()}, light());
  EXPECT_EQ(style_of(runs, erb, "do |"), theme_style("keyword"));
  EXPECT_EQ(style_of(runs, erb, "end %>"), theme_style("keyword"));
  EXPECT_EQ(style_of(runs, erb, "<%="), theme_style("keyword"));
  EXPECT_EQ(style_of(runs, erb, "li class"), theme_style("tag"));
  EXPECT_EQ(style_of(runs, erb, "row\""), theme_style("string"));
  EXPECT_EQ(style_of(runs, erb, "@items"), theme_style("property"));
}

TEST(SyntaxHighlighter, InjectionsFollowTheRegistryNamesAndShortNames) {
  struct Case {
    std::string_view language;
    std::string_view text;
    std::vector<std::string> injected;
  };
  const std::vector<Case> cases = {
      // A fence's info string goes through the short names; an unknown one stays plain.
      {"markdown", "```js\nlet a = 1;\n```\n", {"javascript"}},
      {"markdown", "```COBOL\nMOVE A TO B.\n```\n", {}},
      {"markdown", "Para *graph*.\n", {"markdown_inline"}},
      {"javascript", "/** @returns {number} */\nfunction f() {}\n", {"jsdoc"}},
      {"ejs", "<p><%= name %></p>", {"html", "javascript"}},
      // The short name of an injection set by a query: YAML front matter is "yml".
      {"markdown", "---\ntitle: x\n---\n", {"yaml"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    auto highlighter = make(c.language);
    highlighter->set_text(c.text);
    auto injected = highlighter->injected_languages();
    std::sort(injected.begin(), injected.end());
    EXPECT_EQ(injected, c.injected);
  }
}

// The JSX rules the program appends to the JavaScript query: appended patterns outrank the
// shipped ones for the same node.
TEST(SyntaxHighlighter, AppendedPatternsOutrankTheShippedOnes) {
  LanguageRegistry amended = LanguageRegistry::shipped();
  auto javascript = amended.language("javascript");
  javascript->highlight_query +=
      "\n(jsx_opening_element (identifier) @tag (#match? @tag \"^[a-z][^.]*$\"))"
      "\n(jsx_closing_element (identifier) @tag (#match? @tag \"^[a-z][^.]*$\"))"
      "\n(jsx_self_closing_element (identifier) @tag (#match? @tag \"^[a-z][^.]*$\"))"
      "\n(jsx_attribute (property_identifier) @attribute)";
  amended.register_language(*javascript);
  std::string_view jsx = "const el = <div className=\"box\"><Item /></div>;\n";
  auto highlighter = make("javascript", amended);
  highlighter->set_text(jsx);
  auto runs = highlighter->styles({0, jsx.size()}, light());
  EXPECT_EQ(style_of(runs, jsx, "div className"), theme_style("tag"));
  EXPECT_EQ(style_of(runs, jsx, "className"), theme_style("attribute"));
  // A capitalised name is a component, not a tag: the shipped query's constructor style holds.
  EXPECT_EQ(style_of(runs, jsx, "Item"), theme_style("constructor"));
  EXPECT_EQ(style_of(runs, jsx, "div>"), theme_style("tag"));
  // The shipped registry is untouched by the amended copy.
  auto shipped = make("javascript");
  shipped->set_text(jsx);
  EXPECT_NE(style_of(shipped->styles({0, jsx.size()}, light()), jsx, "className"), theme_style("attribute"));
}

TEST(SyntaxHighlighter, EndPointCountsLineFeedsAndTheBytesAfterTheLast) {
  struct Case {
    std::string_view text;
    kit::TextPoint point;
  };
  const std::vector<Case> cases = {
      {"", {0, 0}}, {"abc", {0, 3}}, {"a\n", {1, 0}}, {"a\nbc\n\ndé", {3, 3}}, {"\r\n", {1, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(kit::end_point(c.text), c.point) << c.text;
}

TEST(SyntaxHighlighter, AWholeTextEditNarrowsToTheChangedSpan) {
  struct Case {
    std::string_view old_text;
    std::string_view new_text;
    std::size_t start, old_end, new_end;
    kit::TextPoint start_point;
  };
  const std::vector<Case> cases = {
      {"int a;\nint b;\n", "int a;\nint bc;\n", 12, 12, 13, {1, 5}},  // typed a character
      {"int a;\nint bc;\n", "int a;\nint b;\n", 12, 13, 12, {1, 5}},  // deleted it again
      {"abc", "abc", 3, 3, 3, {0, 3}},                                // nothing changed
      {"", "hello", 0, 0, 5, {0, 0}},                                 // from empty
      {"aaaa", "aaaaa", 4, 4, 5, {0, 4}},                             // repeats: the change at the end
      {"x = \"é\"", "x = \"è\"", 5, 7, 7, {0, 5}},                    // on character boundaries
      {"hello world", "", 0, 11, 0, {0, 0}},                          // cleared
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.old_text) + " -> " + std::string(c.new_text));
    kit::TextEdit whole{0,  c.old_text.size(),          c.new_text.size(),
                        {}, kit::end_point(c.old_text), kit::end_point(c.new_text)};
    kit::TextEdit narrowed = kit::narrow_edit(whole, c.old_text, c.new_text);
    EXPECT_EQ(narrowed.start_byte, c.start);
    EXPECT_EQ(narrowed.old_end_byte, c.old_end);
    EXPECT_EQ(narrowed.new_end_byte, c.new_end);
    EXPECT_EQ(narrowed.start_point, c.start_point);
    EXPECT_EQ(narrowed.old_end_point, kit::end_point(c.old_text.substr(0, c.old_end)));
    EXPECT_EQ(narrowed.new_end_point, kit::end_point(c.new_text.substr(0, c.new_end)));
  }
}

// Re-highlighting after edits gives what highlighting the final text afresh gives, also where an
// edit changes how the rest of the text parses.
TEST(SyntaxHighlighter, RunsAfterEditsMatchAFreshHighlight) {
  struct Case {
    std::string_view language;
    std::vector<std::string> texts;  // handed over one after another as whole texts
  };
  std::string cpp = "// head\nint main() {\n  int a = 1;\n  return a;\n}\nconst char* s = \"x\";\n";
  std::string opened = cpp;
  opened.insert(cpp.find("int a"), "/* ");
  std::string quoted = cpp;
  quoted.insert(cpp.find("return"), "\"");
  std::string html = "<p>Hi</p>\n<b>x</b>\n";
  std::string with_script = html + "<script>let a = 'q';</script>\n";
  const std::vector<Case> cases = {
      {"cpp", {cpp, opened, cpp}},
      {"cpp", {cpp, quoted, quoted + "x", cpp}},
      {"cpp", {cpp, "", cpp}},
      {"javascript", {"let a = 1;", "let a = 1;\n// c", "let ab = 1;\n// c", "let ab = '1;\n// c"}},
      {"html", {html, with_script, html}},
      {"markdown", {"# T\n", "# T\n\n```py\nimport x\n```\n", "# T\n\n```py\nimport x\n"}},
  };
  for (const Case& c : cases) {
    auto highlighter = make(c.language);
    for (std::size_t i = 0; i < c.texts.size(); ++i) {
      SCOPED_TRACE(std::string(c.language) + " step " + std::to_string(i));
      const std::string& text = c.texts[i];
      highlighter->set_text(text);
      auto fresh = make(c.language);
      fresh->set_text(text);
      EXPECT_EQ(highlighter->syntax_tree(), fresh->syntax_tree());
      EXPECT_EQ(highlighter->styles({0, text.size()}, light()), fresh->styles({0, text.size()}, light()));
    }
  }
}

TEST(SyntaxHighlighter, AThemeChangeRecomputesTheRunsFromTheSameParse) {
  static const auto dark_theme = kit::Theme::default_dark().highlight_theme();
  std::string_view text = "fn main() { let s = \"x\"; }\n";
  auto highlighter = make("rust");
  highlighter->set_text(text);
  auto in_light = highlighter->styles({0, text.size()}, light());
  auto in_dark = highlighter->styles({0, text.size()}, *dark_theme);
  EXPECT_NE(in_light, in_dark);
  EXPECT_EQ(style_of(in_dark, text, "let"), *dark_theme->style("keyword"));
  EXPECT_EQ(highlighter->styles({0, text.size()}, light()), in_light);
  // A part of the text: runs clipped to it.
  auto part = highlighter->styles({3, 9}, light());
  ASSERT_FALSE(part.empty());
  EXPECT_GE(part.front().first.start, 3u);
  EXPECT_LE(part.back().first.end, 9u);
}

TEST(SyntaxHighlighter, TextCutOffByATimeLimitShowsPlainUntilAnEditFitsAgain) {
  std::string text;
  while (text.size() < 200'000) text += "function f(a) { return [a, {b: (a + 1) * 2}, \"s\"]; }\n";
  using std::chrono::microseconds;
  struct Case {
    microseconds parse, query;
  };
  for (const Case& c : {Case{microseconds(0), kNoLimit}, Case{kNoLimit, microseconds(0)}}) {
    SCOPED_TRACE(c.parse.count());
    auto highlighter = make("javascript");
    highlighter->set_time_limits(c.parse, c.query);
    highlighter->set_text(text);
    EXPECT_TRUE(highlighter->styles({0, text.size()}, light()).empty());
    EXPECT_TRUE(highlighter->timed_out());
    // Once time allows it, the next text highlights in full.
    highlighter->set_time_limits(kNoLimit, kNoLimit);
    std::string edited = text + "// end\n";
    highlighter->set_text(edited);
    auto runs = highlighter->styles({0, edited.size()}, light());
    EXPECT_FALSE(highlighter->timed_out());
    EXPECT_EQ(style_of(runs, edited, "// end"), theme_style("comment"));
    EXPECT_EQ(style_of(runs, edited, "return"), theme_style("keyword"));
  }
}

// A text too big to parse within one call's limit: each call goes on where the last stopped, also
// while the text keeps changing, until it is highlighted as a fresh parse without limits does it.
TEST(SyntaxHighlighter, ACutOffParseGoesOnAcrossCallsUntilTheTextIsHighlighted) {
  std::string text;
  for (int i = 0; i < 2'500; ++i) {  // 5,000 lines
    text +=
        "/** Total " + std::to_string(i) + " @param {number} a */\nfunction f(a) { return [a, `t${a}`]; }\n";
  }
  // The shipped limit: what a frame may spend, which a cold parse of this text overruns.
  const std::chrono::microseconds small_limit = kit::PARSE_TIME_LIMIT;
  for (bool typing : {false, true}) {
    SCOPED_TRACE(typing ? "typing meanwhile" : "same text");
    auto highlighter = make("javascript");
    highlighter->set_time_limits(small_limit, kNoLimit);
    std::string current = text;
    highlighter->set_text(current);
    ASSERT_TRUE(highlighter->pending());
    EXPECT_TRUE(highlighter->styles({0, current.size()}, light()).empty());
    int calls = 1;
    while (highlighter->pending() && calls < 2'000) {
      if (typing) {
        current.insert(current.size() / 2, "x");
        highlighter->set_text(current);
      } else {
        highlighter->resume();
      }
      ++calls;
    }
    ASSERT_FALSE(highlighter->pending()) << calls << " calls";
    EXPECT_GE(calls, 2);
    auto fresh = make("javascript");
    fresh->set_text(current);
    EXPECT_EQ(highlighter->syntax_tree(), fresh->syntax_tree());
    EXPECT_EQ(highlighter->injected_languages(), fresh->injected_languages());
    auto runs = highlighter->styles({0, current.size()}, light());
    EXPECT_EQ(runs, fresh->styles({0, current.size()}, light()));
    EXPECT_EQ(style_of(runs, current, "return"), theme_style("keyword"));
  }
}

// A call with next to no time still moves on: the injection query over a text of many pieces goes on
// where the last call stopped instead of starting over, so even a starved highlighter (a busy
// machine) finishes, with the runs of an unhurried one.
TEST(SyntaxHighlighter, AStarvedHighlighterStillFinishesItsInjectionsAcrossCalls) {
  std::string text;
  for (int i = 0; i < 1'200; ++i)
    text += "/** Total " + std::to_string(i) + " @param {number} a */\nconst f" + std::to_string(i) +
            " = (a) => `t${a}` + /re+/g.source;\n";
  ASSERT_GT(text.size(), 4u * 16 * 1024);
  auto highlighter = make("javascript");
  highlighter->set_time_limits(std::chrono::microseconds(1), kNoLimit);
  highlighter->set_text(text);
  int calls = 1;
  for (; highlighter->pending() && calls < 200'000; ++calls) highlighter->resume();
  ASSERT_FALSE(highlighter->pending()) << calls << " calls";
  auto fresh = make("javascript");
  fresh->set_text(text);
  EXPECT_EQ(highlighter->injected_languages(), fresh->injected_languages());
  EXPECT_EQ(highlighter->styles({0, text.size()}, light()), fresh->styles({0, text.size()}, light()));
}

// Random keystrokes in JavaScript whose comments are injected JSDoc: the layers the edits missed
// are kept with their paint, and the runs stay those of highlighting each text afresh.
TEST(SyntaxHighlighter, RunsWithInjectionsAfterRandomEditsMatchAFreshHighlight) {
  std::string text;
  for (int i = 0; i < 30; ++i) {
    text += "// Step " + std::to_string(i) + "\n/** @param {string} s */\nconst v" + std::to_string(i) +
            " = (s) => `a${s}` + /re+/g.source; /* tail */\n";
  }
  const std::string pieces[] = {"/",      "*", "\n", "`", "\"", "x", "/** @returns {x} */",
                                "// c\n", "{", "}",  " "};
  std::mt19937 random(20251216);
  auto highlighter = make("javascript");
  highlighter->set_text(text);
  highlighter->styles({0, text.size()}, light());
  for (int step = 0; step < 300; ++step) {
    std::size_t at = std::uniform_int_distribution<std::size_t>(0, text.size())(random);
    if (random() % 3 == 0 && at < text.size()) {
      text.erase(at, std::min<std::size_t>(1 + random() % 4, text.size() - at));
    } else {
      text.insert(at, pieces[random() % std::size(pieces)]);
    }
    SCOPED_TRACE("step " + std::to_string(step));
    highlighter->set_text(text);
    auto fresh = make("javascript");
    fresh->set_text(text);
    ASSERT_EQ(highlighter->injected_languages(), fresh->injected_languages());
    ASSERT_EQ(highlighter->styles({0, text.size()}, light()), fresh->styles({0, text.size()}, light()));
  }
  EXPECT_FALSE(highlighter->injected_languages().empty());
}

// An embedded template's markup is parsed as one HTML layer, gathered from between all its tags: an
// edit far from the markup must still join new markup to that layer, and the first markup typed
// must be found where it was typed.
TEST(SyntaxHighlighter, EditsThatMakeOrJoinACombinedLayerMatchAFreshHighlight) {
  const std::string code = "<% total = items.sum %>";
  const std::vector<std::string> texts = {
      code,
      code + "<p>Total</p>",                  // the first markup: a new layer where the text changed
      "<b>Soma</b>" + code + "<p>Total</p>",  // markup far away joins the same layer
      "<b>Soma</b>" + code,                   // the first markup goes, the layer keeps the other
      code,
  };
  const auto html_layers = [](const std::vector<std::string>& languages) {
    return std::count(languages.begin(), languages.end(), "html");
  };
  auto highlighter = make("erb");
  for (std::size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    const std::string& text = texts[i];
    highlighter->set_text(text);
    auto fresh = make("erb");
    fresh->set_text(text);
    EXPECT_EQ(highlighter->injected_languages(), fresh->injected_languages());
    EXPECT_EQ(highlighter->styles({0, text.size()}, light()), fresh->styles({0, text.size()}, light()));
    EXPECT_EQ(html_layers(highlighter->injected_languages()), i == 0 || i == 4 ? 0 : 1);
  }
}

TEST(SyntaxHighlighter, DiffLinesAreStyledByTheirKind) {
  std::string_view diff =
      "diff --git a/x.c b/x.c\n--- a/x.c\n+++ b/x.c\n@@ -1,2 +1,2 @@\n int a;\n-int b;\n+int c;\n"
      "\\ No newline at end of file";
  auto highlighter = make("diff");
  ASSERT_TRUE(highlighter.has_value());
  highlighter->set_text(diff);
  auto runs = highlighter->styles({0, diff.size()}, light());
  struct Case {
    std::string_view line;
    std::string_view style;
  };
  for (const Case& c : std::vector<Case>{{"diff --git", "title"},
                                         {"--- a", "title"},
                                         {"+++ b", "title"},
                                         {"@@ -1", "keyword"},
                                         {"-int b", "variable.special"},
                                         {"+int c", "string"},
                                         {"\\ No", "comment"}}) {
    EXPECT_EQ(style_of(runs, diff, c.line), theme_style(c.style)) << c.line;
  }
  EXPECT_EQ(style_of(runs, diff, " int a"), HighlightStyle{});
  // Whole lines, and only as far as the range asked for.
  auto at = diff.find("+int c");
  auto part = highlighter->styles({at + 2, at + 4}, light());
  ASSERT_EQ(part.size(), 1u);
  EXPECT_EQ(part.front().first, (ByteRange{at + 2, at + 4}));
}

}  // namespace
