// Code-block languages: the names a fence may carry, what the menu shows for them, and the per-block
// highlighting cache over the real grammars.
#include "src/code_highlight.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "kit/language_registry.h"
#include "kit/theme.h"

namespace {

using code_highlight::canonical;
using code_highlight::CodeHighlight;
using code_highlight::label;

// Each call asks the default theme anew, so a test can pass light() to the cache and read its
// expected styles from a second light() call.
std::shared_ptr<const kit::HighlightTheme> light() {
  return kit::Theme::default_light().highlight_theme();
}
std::shared_ptr<const kit::HighlightTheme> dark() {
  return kit::Theme::default_dark().highlight_theme();
}

// The text a run covers, for readable expectations.
std::set<std::string> covered(const std::vector<kit::HighlightRun>& runs, std::string_view text) {
  // A set drops order and repeats, so it answers whether a word has a run of its own, not where or
  // how often.
  std::set<std::string> out;
  // Ranges are half-open byte offsets, so end minus start is the length to cut out.
  for (const auto& [range, style] : runs)
    out.insert(std::string(text.substr(range.start, range.end - range.start)));
  return out;
}

// Looks up the word's first occurrence only and returns the style of the first run that holds it
// whole. The word must occur in the text, and a test that means a later occurrence has to pass a
// longer, unique string.
std::optional<kit::HighlightStyle> style_of(const std::vector<kit::HighlightRun>& runs, std::string_view text,
                                            std::string_view word) {
  const size_t at = text.find(word);
  for (const auto& [range, style] : runs) {
    // Containment rather than equality: neighbours of one style may share a run that is wider than
    // the word.
    if (range.start <= at && at + word.size() <= range.end) return style;
  }
  // An empty optional never equals a style, so a word without a run, or one split between two
  // runs, fails the caller's comparison.
  return std::nullopt;
}

TEST(CodeHighlightTest, TheLanguageTableHoldsThirtyOneRowsInMenuOrder) {
  // Asserted before the rows are read, so that the fixed positions 3 and 21 are known to be in
  // range.
  ASSERT_EQ(code_highlight::LANGUAGES.size(), 31u);
  EXPECT_EQ(code_highlight::LANGUAGES.front().id, "text");
  EXPECT_EQ(code_highlight::LANGUAGES.front().label, "Texto simples");
  EXPECT_EQ(code_highlight::LANGUAGES[3].label, "TSX (React + TypeScript)");
  EXPECT_EQ(code_highlight::LANGUAGES[21].label, "Protocol Buffers");
  EXPECT_EQ(code_highlight::LANGUAGES.back().id, "zig");
  // Every id is a registry name, so a stored choice comes back as itself.
  for (const auto& row : code_highlight::LANGUAGES) EXPECT_EQ(canonical(row.id), row.id) << row.id;
}

// The first word ends at whitespace and nowhere else: "\tts\t{1,3}" gives "ts" and so
// "typescript", while "javascript,ts" stays one unknown name and falls back to "text". The
// no-break space, bytes C2 A0, counts as whitespace too, hence "go" from the last case.
TEST(CodeHighlightTest, CanonicalTakesTheFirstWordLowerCasedThroughAliasesAndShortNames) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"js", "javascript"},
      {"JS", "javascript"},
      {"jsx", "javascript"},
      {"  Rust  ", "rust"},
      {"python title=\"a.py\"", "python"},
      {"\tts\t{1,3}", "typescript"},
      {"c#", "csharp"},
      {"C#", "csharp"},
      {"cs", "csharp"},
      {"shell", "bash"},
      {"shellscript", "bash"},
      {"zsh", "bash"},
      {"sh", "bash"},
      {"plaintext", "text"},
      {"plain", "text"},
      {"c++", "cpp"},
      {"scss", "css"},
      {"ex", "elixir"},
      {"jsonc", "json"},
      {"Makefile", "make"},
      {"md", "markdown"},
      {"mdx", "markdown"},
      {"markdown-inline", "markdown_inline"},
      {"protobuf", "proto"},
      {"py", "python"},
      {"rb", "ruby"},
      {"rs", "rust"},
      {"yml", "yaml"},
      {"jsdoc", "jsdoc"},
      {"diff", "diff"},
      {"cobol", "text"},
      {"", "text"},
      {"   ", "text"},
      {"javascript,ts", "text"},
      {"\xC2\xA0go", "go"},
  };
  for (const auto& [info, expected] : cases) EXPECT_EQ(canonical(info), expected) << "info: " << info;
}

// The plain-text names are matched with their case: "text" gets the menu label, but "TEXT" is
// shown as typed with the mark. Language names ignore case, so "JS" and "js" read alike. "jsdoc"
// and "markdown_inline" come back bare, with neither a menu label nor the mark.
TEST(CodeHighlightTest, LabelShowsTheRowsLabelOrMarksUnknownNamesAsText) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"js", "JavaScript / JSX"},
      {"JS", "JavaScript / JSX"},
      {"jsx", "JavaScript / JSX"},
      {"cobol", "cobol (texto)"},
      {"TEXT", "TEXT (texto)"},
      {"Plain", "Plain (texto)"},
      {"text", "Texto simples"},
      {"plain", "Texto simples"},
      {"plaintext", "Texto simples"},
      {"", "Texto simples"},
      {"jsdoc", "jsdoc"},
      {"markdown_inline", "markdown_inline"},
      {"cpp", "C++"},
      {"c++", "C++"},
      {"sh", "Bash / Shell"},
      {"proto", "Protocol Buffers"},
      {"make", "Makefile"},
      {"python title", "Python"},
  };
  for (const auto& [language, expected] : cases) EXPECT_EQ(label(language), expected) << language;
}

TEST(CodeHighlightTest, EndPointCountsLineFeedsAndTheBytesAfterTheLastOne) {
  EXPECT_EQ(code_highlight::end_point(""), (kit::TextPoint{0, 0}));
  EXPECT_EQ(code_highlight::end_point("abc"), (kit::TextPoint{0, 3}));
  EXPECT_EQ(code_highlight::end_point("ab\n"), (kit::TextPoint{1, 0}));
  // Columns are bytes, not characters: after the second line feed come the two bytes of é and one
  // of z, so the point is row 2, column 3.
  EXPECT_EQ(code_highlight::end_point("ab\nc\n\xC3\xA9z"), (kit::TextPoint{2, 3}));
  // The carriage return stands before the line feed, so it adds neither a row nor a column.
  EXPECT_EQ(code_highlight::end_point("\r\n"), (kit::TextPoint{1, 0}));
}

TEST(CodeHighlightTest, PlainTextHasNoRunWhenEmptyAndOneUnstyledRunOtherwise) {
  CodeHighlight cache;
  EXPECT_TRUE(cache.styles("", "", light()).empty());
  const auto runs = cache.styles("cobol", "MOVE A TO B", light());
  ASSERT_EQ(runs.size(), 1u);
  // The single run spans the whole text, 11 bytes, so plain text is still covered from end to end.
  EXPECT_EQ(runs[0].first, (kit::ByteRange{0, 11}));
  EXPECT_EQ(runs[0].second, kit::HighlightStyle{});
  EXPECT_FALSE(cache.highlighter);
  // The cache keeps the canonical name, not the "cobol" it was given.
  EXPECT_EQ(cache.language, "text");
}

TEST(CodeHighlightTest, KnownLanguagesAreColouredWithTheThemesSyntaxStyles) {
  CodeHighlight cache;
  const std::string code = "// note\nfunction f() { return \"s\"; }\n";
  const auto runs = cache.styles("JS", code, light());
  ASSERT_TRUE(cache.highlighter);
  EXPECT_EQ(cache.language, "javascript");
  EXPECT_EQ(style_of(runs, code, "// note"), *light()->style("comment"));
  EXPECT_EQ(style_of(runs, code, "return"), *light()->style("keyword"));
  EXPECT_EQ(style_of(runs, code, "\"s\""), *light()->style("string"));
}

TEST(CodeHighlightTest, UnchangedInputsReturnTheCachedRunsAndAChangeRecomputesThem) {
  CodeHighlight cache;
  const std::string code = "let a = 1;\n";
  const auto first = cache.styles("js", code, light());
  ASSERT_FALSE(first.empty());
  // A marker run shows whether the next call computed anything.
  cache.runs = {{{0, 1}, kit::HighlightStyle{}}};
  // The earlier call said "js" and this one says "javascript": names are compared after
  // canonicalising, so the marker survives.
  const auto hit = cache.styles("javascript", code, light());
  ASSERT_EQ(hit.size(), 1u);
  EXPECT_EQ(hit[0].first, (kit::ByteRange{0, 1}));
  // The same theme by value, held elsewhere, is a hit too.
  EXPECT_EQ(cache.styles("js", code, std::make_shared<kit::HighlightTheme>(*light())).size(), 1u);

  // The theme changed: runs from the same parse under the dark styles.
  const auto darker = cache.styles("js", code, dark());
  // The marker planted above covers only the first byte, so finding "let" whole in a run shows
  // that the runs were computed again.
  EXPECT_EQ(style_of(darker, code, "let"), *dark()->style("keyword"));
  EXPECT_EQ(cache.theme, dark());

  // The text changed: the tree is edited, not rebuilt, and the new text is coloured.
  const std::string typed = "let a = 1;\nconst b = 2;\n";
  const auto again = cache.styles("js", typed, dark());
  EXPECT_EQ(cache.text, typed);
  EXPECT_EQ(style_of(again, typed, "const"), *dark()->style("keyword"));
  EXPECT_NE(cache.highlighter->syntax_tree().find("lexical_declaration"), std::string::npos);

  // The language changed: a new highlighter for the new language.
  const auto as_python = cache.styles("py", typed, dark());
  EXPECT_EQ(cache.language, "python");
  EXPECT_EQ(cache.highlighter->language(), "python");
  // Text and theme are the same in both calls, so a difference can come only from the language.
  EXPECT_NE(as_python, again);
  // And to plain text: no highlighter, one plain run.
  const auto as_text = cache.styles("text", typed, dark());
  EXPECT_FALSE(cache.highlighter);
  ASSERT_EQ(as_text.size(), 1u);
}

// A block too big for one frame's parse: plain at first, then each sync with the same text goes on
// with the parse instead of handing the plain runs back as final, until the block is coloured.
TEST(CodeHighlightTest, ABigBlockCutOffByTheParseLimitIsColouredAfterFurtherSyncs) {
  std::string code;
  // Two lines a round, 5,000 in all, to make the first call stop at the limit with the parse
  // unfinished.
  for (int i = 0; i < 2'500; ++i) {
    code += "// Total " + std::to_string(i) + "\nfunction f(a) { return [a, `t${a}`, \"s\"]; }\n";
  }
  CodeHighlight cache;
  auto runs = cache.styles("javascript", code, light());
  ASSERT_TRUE(cache.pending());
  // An unfinished parse gives no run at all, unlike plain text, which gives one unstyled run.
  // Callers tell the two apart by pending().
  EXPECT_TRUE(runs.empty());
  int syncs = 1;
  // The cap turns a parse that never ends into a failure with its sync count instead of a hang.
  while (cache.pending() && syncs < 1'000) {
    runs = cache.styles("javascript", code, light());
    ++syncs;
  }
  ASSERT_FALSE(cache.pending()) << syncs << " syncs";
  EXPECT_EQ(style_of(runs, code, "function"), *light()->style("keyword"));
  // The counter ends at 2499, so this comment belongs to the last pair and shows that the runs
  // reach the end of the block.
  EXPECT_EQ(style_of(runs, code, "// Total 2499"), *light()->style("comment"));
  // Once done, an unchanged sync is a cache hit again.
  cache.runs = {{{0, 1}, kit::HighlightStyle{}}};
  EXPECT_EQ(cache.styles("javascript", code, light()).size(), 1u);
}

TEST(CodeHighlightTest, TheRegistryAmendmentsAreMadeOnceAndKeepTheShippedQueries) {
  // A separate registry without the amendments serves as the baseline for what the global one
  // should hold.
  const kit::LanguageRegistry shipped = kit::LanguageRegistry::shipped();
  code_highlight::prepare_languages();
  // The second call must change nothing: a rule appended twice would break the exact string
  // comparisons below.
  code_highlight::prepare_languages();
  const kit::LanguageRegistry& registry = kit::LanguageRegistry::global();
  const std::string jsx(code_highlight::kJsxHighlightRule);

  EXPECT_EQ(registry.language("cpp")->highlight_query,
            shipped.language("c")->highlight_query + "\n" + shipped.language("cpp")->highlight_query);
  EXPECT_EQ(registry.language("javascript")->highlight_query,
            shipped.language("javascript")->highlight_query + "\n" + jsx);
  // TSX takes TypeScript's highlight query in place of its own and adds the JSX rule, but keeps
  // its own grammar.
  EXPECT_EQ(registry.language("tsx")->highlight_query,
            shipped.language("typescript")->highlight_query + "\n" + jsx);
  EXPECT_EQ(registry.language("tsx")->grammar, shipped.language("tsx")->grammar);
  // The JSX rule goes to the TSX entry alone; TypeScript's own query stays as shipped.
  EXPECT_EQ(registry.language("typescript")->highlight_query,
            shipped.language("typescript")->highlight_query);
  EXPECT_EQ(registry.language("ejs")->injection_languages, (std::vector<std::string>{"html", "javascript"}));
  EXPECT_EQ(registry.language("erb")->injection_languages, (std::vector<std::string>{"html", "ruby"}));
  EXPECT_EQ(registry.language("erb")->injection_query.find("javascript"), std::string::npos);
  EXPECT_NE(registry.language("erb")->injection_query.find("\"ruby\""), std::string::npos);
  // Pins the rule's length in bytes, so an edit to its text has to update this number as well.
  EXPECT_EQ(jsx.size(), 437u);
}

TEST(CodeHighlightTest, EveryOfferedLanguageWithAGrammarCompilesItsQueriesAndHighlights) {
  code_highlight::prepare_languages();
  for (const auto& row : code_highlight::LANGUAGES) {
    const auto compiled = kit::LanguageRegistry::global().compiled(row.id);
    ASSERT_TRUE(compiled) << row.id;
    // Failures are added without stopping, so one run reports the query errors of each language in
    // the table.
    for (const std::string& error : compiled->errors) ADD_FAILURE() << row.id << ": " << error;
    // A row may have no grammar, and then there is no highlight query to expect.
    if (compiled->config.grammar) {
      EXPECT_TRUE(compiled->highlights) << row.id;
    }
  }
}

TEST(CodeHighlightTest, JsxTagsAttributesAndBracketsAreColoured) {
  for (std::string_view language : {"jsx", "tsx"}) {
    CodeHighlight cache;
    const std::string code = "const x = <div className=\"a\"><Foo.Bar /></div>;\n";
    const auto runs = cache.styles(language, code, light());
    EXPECT_EQ(style_of(runs, code, "div"), *light()->style("tag")) << language;
    EXPECT_EQ(style_of(runs, code, "className"), *light()->style("attribute")) << language;
  }
}

TEST(CodeHighlightTest, JsxBracketsOfEveryElementFormAreCaptured) {
  auto brackets = std::make_shared<kit::HighlightTheme>();
  // The only style in this theme, so text under other captures yields no run and the result holds
  // brackets alone.
  brackets->styles["punctuation.bracket"] = kit::HighlightStyle{gui::Hsla{0.5f, 1, 0.5f, 1}, {}, {}};
  CodeHighlight cache;
  const std::string code = "x = <a><b/></a>;\n";
  const auto runs = cache.styles("javascript", code, brackets);
  std::string painted;
  for (const auto& [range, style] : runs) painted += code.substr(range.start, range.end - range.start) + " ";
  // Neighbouring brackets share a run.
  EXPECT_EQ(painted, "< >< /></ > ");
}

TEST(CodeHighlightTest, CppTakesCsRulesAndTemplatesHighlightTheirInjectedCode) {
  CodeHighlight cpp;
  const std::string code = "#include <x>\nint main() { return 0; }\n";
  const auto runs = cpp.styles("c++", code, light());
  EXPECT_EQ(style_of(runs, code, "return"), *light()->style("keyword"));
  EXPECT_EQ(style_of(runs, code, "0"), *light()->style("number"));

  CodeHighlight erb;
  const std::string page = "<p><%= if x then 1 end %></p>\n";
  // The runs are not needed here; the call is made to build the highlighter and parse the page,
  // which the next line reads.
  erb.styles("erb", page, light());
  const auto injected = erb.highlighter->injected_languages();
  EXPECT_NE(std::find(injected.begin(), injected.end(), "ruby"), injected.end());
  EXPECT_EQ(std::find(injected.begin(), injected.end(), "javascript"), injected.end());
}

TEST(CodeHighlightTest, AnEmptyCodeBlockOfAKnownLanguageHasNoRuns) {
  CodeHighlight cache;
  EXPECT_TRUE(cache.styles("rust", "", light()).empty());
  // Unlike plain text, a known language gets its highlighter even for empty text, and the same
  // cache then colours what is typed into the block.
  EXPECT_TRUE(cache.highlighter);
  const std::set<std::string> words = covered(cache.styles("rust", "fn f() {}", light()), "fn f() {}");
  EXPECT_TRUE(words.contains("fn"));
}

}  // namespace
