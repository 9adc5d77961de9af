// Copy, cut and paste of blocks as plain text, HTML and Markdown.
#include <algorithm>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "src/block_editor.h"
#include "src/macos.h"
#include "src/rich_clipboard.h"

namespace block_editor {

namespace {

using blocks::Block;
using blocks::Kind;
using blocks::Position;

constexpr std::string_view kBlockSeparator = "\n\n";

std::string plain_text(const std::vector<Block>& pieces) {
  std::string out;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) out += kBlockSeparator;
    out += pieces[i].text();
  }
  return out;
}

// One paragraph per line of a plain text ("\r\n" counts as one line break).
std::vector<Block> paragraphs(std::string_view text) {
  std::string normal;
  normal.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    normal += text[i];
  }
  std::vector<Block> out;
  size_t start = 0;
  while (true) {
    const size_t end = normal.find('\n', start);
    out.push_back(Block::new_(Kind::Paragraph{}, std::string_view(normal).substr(start, end - start)));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

// What the clipboard offers under one type, as the paste uses it.
struct Flavour {
  std::optional<std::string> text;
  bool too_large = false;
};

Flavour read_flavour(std::string_view type, gui::App& app, size_t max_bytes) {
  macos::ClipboardString read = macos::clipboard_string(type, app, max_bytes);
  if (read.has_text()) return {std::move(read.text), false};
  return {std::nullopt, read.too_large()};
}

}  // namespace

std::optional<BlockEditor::ClipboardRange> BlockEditor::clipboard_range(gui::App& app) const {
  const size_t count = document.blocks.size();
  const auto clamp = [&](Position p) {
    return Position{p.block, std::min(p.offset, document.blocks[p.block].text().size())};
  };
  if (text_selection) {
    const auto [start, end] = text_selection->ordered();
    if (end.block >= count) return std::nullopt;
    return ClipboardRange{clamp(start), clamp(end)};
  }
  if (selected) {
    const auto index = index_of(*selected);
    if (!index) return std::nullopt;
    return ClipboardRange{{*index, 0}, {*index, document.blocks[*index].text().size()}};
  }
  if (const auto index = active_index()) {
    const auto found = inputs.find(document.blocks[*index].id);
    if (found == inputs.end()) return std::nullopt;
    const input::Range range = found->second.input.read(app).selection_range();
    const size_t from = std::min(range.start, range.end), to = std::max(range.start, range.end);
    return ClipboardRange{clamp({*index, from}), clamp({*index, to})};
  }
  return std::nullopt;
}

bool BlockEditor::copy_rich(bool cut, Window& window, Cx& cx) {
  const auto range = clipboard_range(cx.app());
  if (!range) return false;
  const Position start = range->start, end = range->end;
  if (start == end && !selected) return false;

  const std::vector<Block> pieces = document.fragment(start, end);
  std::string plain = plain_text(pieces);
  bool written = false;
  if (start.block == end.block && !selected && document.blocks[start.block].kind.is<Kind::Code>()) {
    written = macos::write_plain_clipboard(plain, cx.app());
  } else {
    std::string html = rich_clipboard::to_html(pieces);
    std::string markdown = blocks::Document::from_blocks(pieces).markdown();
    written = macos::write_rich_clipboard(std::move(plain), std::move(html), std::move(markdown), cx.app());
  }
  // What could not reach the clipboard is not cut: the command is still handled, so that the input's
  // own cut does not delete it either.
  if (!cut || !written) return true;

  checkpoint(cx);
  document.replace_selection(start, end, "");
  clear_text_selections(std::nullopt, cx);
  changed(window, cx);
  activate(start.block, start.offset, window, cx);
  return true;
}

bool BlockEditor::paste_clipboard(bool plain, Window& window, Cx& cx) {
  const auto range = clipboard_range(cx.app());
  if (!range) return false;
  gui::App& app = cx.app();

  Flavour text = read_flavour(macos::PLAIN_TEXT_TYPE, app, macos::MAX_CLIPBOARD_TEXT_BYTES);
  if (!text.text && !text.too_large)
    if (auto item = app.read_from_clipboard())
      if (auto framework_text = item->text()) text.text = utf8::repair(*framework_text);

  // Replaces the range with `pasted` (or with the plain text when there are no blocks) as one edit.
  const auto apply = [&](std::optional<std::vector<Block>> pasted) {
    checkpoint(cx);
    // A divider holds no text: what lands in it lands in a paragraph.
    Block& first = document.blocks[range->start.block];
    if (first.kind.is<Kind::Divider>()) {
      first.kind = Kind::Paragraph{};
      first.invalidate();
    }
    const Position caret = pasted ? document.replace_fragment(range->start, range->end, std::move(*pasted))
                                  : document.replace_selection(range->start, range->end, *text.text);
    clear_text_selections(std::nullopt, cx);
    changed(window, cx);
    activate(caret.block, caret.offset, window, cx);
    return true;
  };
  // Text over the clipboard limit is not pasted here, nor left for the input to paste.
  const auto paste_text = [&] {
    if (text.too_large) return true;
    if (!text.text) return false;
    return apply(std::nullopt);
  };

  const Kind& start_kind = document.blocks[range->start.block].kind;
  if (plain || start_kind.is<Kind::Code>() || start_kind.is<Kind::Source>()) return paste_text();

  std::vector<Block> pasted;
  if (Flavour markdown = read_flavour(macos::MARKDOWN_TYPE, app, rich_clipboard::kMaxHtmlBytes);
      markdown.text) {
    pasted = blocks::Document::parse(*markdown.text).blocks;
  } else if (Flavour html = read_flavour(macos::HTML_TYPE, app, rich_clipboard::kMaxHtmlBytes); html.text) {
    pasted = rich_clipboard::from_html(*html.text);
  }
  if (!pasted.empty()) return apply(std::move(pasted));

  if (text.too_large) return true;
  if (!text.text) return false;
  if (text.text->find('\n') != std::string::npos) return apply(paragraphs(*text.text));
  return paste_text();
}

}  // namespace block_editor
