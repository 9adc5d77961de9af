#include "src/code_highlight.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <mutex>
#include <utility>

#include "base/text_case.h"
#include "kit/language_registry.h"

namespace code_highlight {

namespace {

// Names people write in fences that the registry knows under another name.
constexpr std::pair<std::string_view, std::string_view> ALIASES[] = {
    {"jsx", "javascript"}, {"c#", "csharp"},      {"shell", "bash"}, {"shellscript", "bash"},
    {"zsh", "bash"},       {"plaintext", "text"}, {"plain", "text"},
};

// Stored names that mean plain text on purpose, and so get no " (texto)" mark.
constexpr std::string_view PLAIN_NAMES[] = {"text", "plain", "plaintext"};

// The embedded-template languages and what their template code is written in.
constexpr std::pair<std::string_view, std::string_view> TEMPLATE_LANGUAGES[] = {
    {"ejs", "javascript"},
    {"erb", "ruby"},
};
constexpr std::string_view TEMPLATE_CONTENT_LANGUAGE = "html";
constexpr std::string_view TEMPLATE_SCRIPT_PLACEHOLDER = "javascript";

// The length of the white space (Unicode White_Space) at `text`'s `at`, 0 when there is none.
size_t space_at(std::string_view text, size_t at) {
  int32_t i = static_cast<int32_t>(at);
  UChar32 c = 0;
  U8_NEXT(text.data(), i, static_cast<int32_t>(text.size()), c);
  return c >= 0 && u_isUWhiteSpace(c) ? static_cast<size_t>(i) - at : 0;
}

// The first word of `info`, words being separated by white space.
std::string_view first_word(std::string_view info) {
  size_t start = 0;
  while (start < info.size()) {
    const size_t space = space_at(info, start);
    if (space == 0) break;
    start += space;
  }
  size_t end = start;
  while (end < info.size() && space_at(info, end) == 0) {
    const auto byte = static_cast<unsigned char>(info[end]);
    end += byte < 0x80 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
  }
  return info.substr(start, std::min(end, info.size()) - start);
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace

const std::string_view kJsxHighlightRule =
    R"((jsx_opening_element (identifier) @tag (#match? @tag "^[a-z][^.]*$"))
(jsx_closing_element (identifier) @tag (#match? @tag "^[a-z][^.]*$"))
(jsx_self_closing_element (identifier) @tag (#match? @tag "^[a-z][^.]*$"))

(jsx_attribute (property_identifier) @attribute)
(jsx_opening_element (["<" ">"]) @punctuation.bracket)
(jsx_closing_element (["</" ">"]) @punctuation.bracket)
(jsx_self_closing_element (["<" "/>"]) @punctuation.bracket)
)";

std::string canonical(std::string_view info) {
  std::string word = text_case::ascii_lower(first_word(info));
  for (const auto& [alias, name] : ALIASES) {
    if (word == alias) {
      word = name;
      break;
    }
  }
  return kit::LanguageRegistry::global().resolve(word);
}

std::string label(std::string_view language) {
  if (language.empty()) return std::string(kPlainTextLabel);
  const std::string name = canonical(language);
  if (name == kPlainText) {
    bool plain = false;
    for (std::string_view plain_name : PLAIN_NAMES) plain = plain || language == plain_name;
    if (!plain) return std::string(language) + std::string(kUnknownSuffix);
  }
  for (const Language& row : LANGUAGES) {
    if (row.id == name) return std::string(row.label);
  }
  return std::string(language);
}

kit::TextPoint end_point(std::string_view text) {
  kit::TextPoint point;
  size_t line_start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++point.row;
      line_start = i + 1;
    }
  }
  point.column = static_cast<uint32_t>(text.size() - line_start);
  return point;
}

void prepare_languages() {
  static std::once_flag ONCE;
  std::call_once(ONCE, [] {
    kit::LanguageRegistry& registry = kit::LanguageRegistry::global();
    // Read before anything is registered again: every amendment starts from the shipped entries.
    const auto c = registry.language("c");
    auto cpp = registry.language("cpp");
    auto javascript = registry.language("javascript");
    const auto typescript = registry.language("typescript");
    auto tsx = registry.language("tsx");
    const std::string jsx(kJsxHighlightRule);

    if (c && cpp) {
      // The C++ query names only what C lacks; C's rules cover the rest.
      cpp->highlight_query = c->highlight_query + "\n" + cpp->highlight_query;
      registry.register_language(std::move(*cpp));
    }
    if (javascript) {
      javascript->highlight_query += "\n" + jsx;
      registry.register_language(std::move(*javascript));
    }
    if (typescript && tsx) {
      tsx->highlight_query = typescript->highlight_query + "\n" + jsx;
      registry.register_language(std::move(*tsx));
    }
    for (const auto& [name, script] : TEMPLATE_LANGUAGES) {
      auto entry = registry.language(name);
      if (!entry) continue;
      entry->injection_languages = {std::string(TEMPLATE_CONTENT_LANGUAGE), std::string(script)};
      entry->injection_query =
          replace_all(std::move(entry->injection_query), TEMPLATE_SCRIPT_PLACEHOLDER, script);
      registry.register_language(std::move(*entry));
    }
  });
}

std::vector<kit::HighlightRun> CodeHighlight::styles(
    std::string_view stored_language, std::string_view new_text,
    const std::shared_ptr<const kit::HighlightTheme>& new_theme) {
  prepare_languages();
  const std::string name = canonical(stored_language);
  const bool text_changed = text != new_text;
  const auto same_theme = [&] {
    if (!theme || !new_theme) return theme == new_theme;
    return theme == new_theme || *theme == *new_theme;
  };
  // A released parse is made again from the whole text, as for a new language.
  const bool language_changed = language != name || (released && (text_changed || !same_theme()));
  if (language_changed) {
    highlighter.reset();
    released = false;
    if (name != kPlainText) {
      if (auto made = kit::SyntaxHighlighter::create(name))
        highlighter = std::make_unique<kit::SyntaxHighlighter>(std::move(*made));
    }
    language = name;
  }
  if (language_changed || text_changed) {
    if (highlighter) {
      const std::string_view old_text = language_changed ? std::string_view() : std::string_view(text);
      kit::TextEdit edit;
      edit.start_byte = 0;
      edit.old_end_byte = old_text.size();
      edit.new_end_byte = new_text.size();
      edit.start_point = {0, 0};
      edit.old_end_point = end_point(old_text);
      edit.new_end_point = end_point(new_text);
      highlighter->edit(edit, new_text);
    }
    text = new_text;
  }
  // A parse cut off by its time limit goes on where it stopped: the runs are not final until it ends.
  const bool resuming = !language_changed && !text_changed && pending();
  if (resuming) highlighter->resume();
  if (!language_changed && !text_changed && !resuming && same_theme()) return runs;

  runs.clear();
  if (highlighter) {
    static const kit::HighlightTheme kNoTheme;
    runs = highlighter->styles({0, text.size()}, new_theme ? *new_theme : kNoTheme);
  } else if (!text.empty()) {
    runs.push_back({{0, text.size()}, kit::HighlightStyle{}});
  }
  theme = new_theme;
  return runs;
}

void CodeHighlight::release() {
  if (!highlighter || pending()) return;
  highlighter.reset();
  // The block's input holds the runs; they are made again with the parse.
  runs.clear();
  runs.shrink_to_fit();
  released = true;
}

}  // namespace code_highlight
