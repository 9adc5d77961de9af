// Code blocks' languages and the highlighting cache of each code block.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/syntax_highlighter.h"
#include "kit/theme.h"

namespace code_highlight {

// One language a code block can be set to: what its fence stores and what the menu shows.
struct Language {
  std::string_view id;
  std::string_view label;
};

inline constexpr size_t kLanguageCount = 31;
// The name a code block without a highlighter carries.
inline constexpr std::string_view kPlainText = "text";
inline constexpr std::string_view kPlainTextLabel = "Texto simples";
// Shown after a stored language the highlighter does not know.
inline constexpr std::string_view kUnknownSuffix = " (texto)";

// The languages offered, in menu order.
inline constexpr std::array<Language, kLanguageCount> LANGUAGES{{
    {"text", "Texto simples"},
    {"javascript", "JavaScript / JSX"},
    {"typescript", "TypeScript"},
    {"tsx", "TSX (React + TypeScript)"},
    {"bash", "Bash / Shell"},
    {"c", "C"},
    {"cpp", "C++"},
    {"csharp", "C#"},
    {"cmake", "CMake"},
    {"css", "CSS"},
    {"diff", "Diff"},
    {"ejs", "EJS"},
    {"elixir", "Elixir"},
    {"erb", "ERB"},
    {"go", "Go"},
    {"graphql", "GraphQL"},
    {"html", "HTML"},
    {"java", "Java"},
    {"json", "JSON"},
    {"make", "Makefile"},
    {"markdown", "Markdown"},
    {"proto", "Protocol Buffers"},
    {"python", "Python"},
    {"ruby", "Ruby"},
    {"rust", "Rust"},
    {"scala", "Scala"},
    {"sql", "SQL"},
    {"swift", "Swift"},
    {"toml", "TOML"},
    {"yaml", "YAML"},
    {"zig", "Zig"},
}};

// The canonical language name of a fence's info string ("text" when it names none we know).
std::string canonical(std::string_view info);
// What the language menu shows for a block's stored language.
std::string label(std::string_view language);
// The parse-tree point after `text`: its line feeds, and the bytes after the last one.
kit::TextPoint end_point(std::string_view text);

// The highlighter registry's amendments (JSX tags, C++ over C, the templates' injected languages),
// made once per process before anything is highlighted.
void prepare_languages();

// The tag and attribute rule stacked onto the JavaScript and TSX highlight queries.
extern const std::string_view kJsxHighlightRule;

// One code block's highlighting: the parse of its text kept across keystrokes, and the runs last
// computed, handed back unchanged while language, text and theme stay the same and no parse is
// left to finish.
struct CodeHighlight {
  // Held apart: most blocks of a page are no code block, and a parse is dropped while its block rests.
  std::unique_ptr<kit::SyntaxHighlighter> highlighter;
  std::string language;
  std::string text;
  std::vector<kit::HighlightRun> runs;
  std::shared_ptr<const kit::HighlightTheme> theme;

  // The runs of `text` in the stored `language` under `theme`.
  std::vector<kit::HighlightRun> styles(std::string_view language, std::string_view text,
                                        const std::shared_ptr<const kit::HighlightTheme>& theme);
  // Whether the last runs came from a parse cut off by its time limit (plain until it finishes):
  // the caller should ask again on a later frame, each call going on with the parse.
  bool pending() const { return highlighter && highlighter->pending(); }
  // Lets the parse go and keeps the runs: a block nobody edits needs no parse tree until its text,
  // language or theme changes, and then it is parsed whole again. A parse still going on is kept.
  void release();
  // The parse was let go and must be made again before the runs are computed anew.
  bool released = false;
};

}  // namespace code_highlight
