#include "src/block_editor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "gui/div.h"
#include "input/actions.h"
#include "input/input.h"
#include "kit/theme.h"
#include "src/markdown_positions.h"
#include "src/uuid.h"

namespace block_editor {

using input::state::InputEvent;
using input::state::InputState;

bool same_text(const input::rope::Rope& rope, std::string_view text) {
  if (rope.length() != text.size()) return false;
  if (text.empty()) return true;
  input::rope::ChunkCursor chunks(rope, 0);
  size_t at = 0;
  while (at < text.size()) {
    const std::string_view piece = chunks.chunk().text;
    if (text.substr(at, piece.size()) != piece) return false;
    at += piece.size();
    if (at < text.size() && !chunks.next()) return false;
  }
  return true;
}

namespace {

// ---- reading a page again where it changed ----
//
// A page is read in pieces that start where the reader holds nothing open: at the start, and after a
// blank line that follows a block nothing can continue (a paragraph, a heading, a divider, a quote, a
// closed fenced code block). A piece the old page held with the same text reads as it read there, so
// only the pieces between them are read. Where anything could reach across pieces (link reference
// and footnote definitions, carriage returns, NUL bytes, a byte-order mark, runs the reader would
// hide for their weight), the page is read whole.

// How many times a changed stretch is read, each time longer, before the page is read whole.
constexpr size_t kMaxStretchReadings = 8;

bool is_blank_char(char c) {
  return c == ' ' || c == '\t';
}

// Whether `gap` holds only blanks and line ends, a blank line among them, and ends a line.
bool is_blank_line_gap(std::string_view gap) {
  if (gap.empty() || gap.back() != '\n') return false;
  size_t line_ends = 0;
  for (char c : gap) {
    if (c == '\n')
      ++line_ends;
    else if (!is_blank_char(c))
      return false;
  }
  return line_ends >= 2;
}

// The fence that opens or closes a fenced code block on `line`: its character and length, or 0.
size_t fence_length(std::string_view line, char& fence) {
  size_t at = 0;
  while (at < line.size() && at < 3 && line[at] == ' ') ++at;
  if (at >= line.size() || (line[at] != '`' && line[at] != '~')) return 0;
  fence = line[at];
  size_t length = 0;
  while (at + length < line.size() && line[at + length] == fence) ++length;
  return length >= 3 ? length : 0;
}

bool is_closed_fence(std::string_view source) {
  const size_t first_end = source.find('\n');
  const size_t last_start = source.rfind('\n');
  if (first_end == std::string_view::npos) return false;
  char open = 0, close = 0;
  const size_t opening = fence_length(source.substr(0, first_end), open);
  std::string_view last = source.substr(last_start + 1);
  const size_t closing = fence_length(last, close);
  if (opening == 0 || closing < opening || close != open) return false;
  // Only blanks may follow a closing fence.
  const size_t after = last.find_first_not_of(' ');
  last.remove_prefix(after == std::string_view::npos ? last.size() : after);
  last.remove_prefix(closing);
  return std::all_of(last.begin(), last.end(), is_blank_char);
}

// Whether nothing after a blank line can join `block`, as it was read.
bool closes_at_blank_line(const blocks::Block& block) {
  if (!block.source()) return false;
  const blocks::Kind& kind = block.kind;
  if (kind.is<blocks::Kind::Paragraph>() || kind.is<blocks::Kind::Heading>() ||
      kind.is<blocks::Kind::Divider>() || kind.is<blocks::Kind::Quote>())
    return true;
  return kind.is<blocks::Kind::Code>() && is_closed_fence(*block.source());
}

// Whether anything in `text` may reach across pieces.
bool reaches_across(std::string_view text) {
  return text.find("]:") != std::string_view::npos || text.find('\r') != std::string_view::npos ||
         text.find('\0') != std::string_view::npos || text.starts_with("\xEF\xBB\xBF");
}

// The reader hides a paragraph-like run of lines from the parser for its weight of inline markers:
// a run over its bound, a dense run over its floor, and any dense run once the page's dense runs so
// far pass their budget. Where runs begin depends on what precedes them (what the reader takes for a
// fence), so a part of a page read alone reads as it does in the page only while nothing could be
// hidden in either. This is a bound that holds wherever a text stands: every group of non-blank lines
// must stay under the bounds a run it holds could reach, and the weight of the groups that hold a dense
// line (every dense run has one) must stay within the budget. Groups end at blank lines, so the bound
// of a page is the sum of its parts' wherever they are cut after a blank line.
constexpr size_t kMayHide = SIZE_MAX;  // some group of lines could be hidden

// The weight of the groups of `text` that hold a dense line, or `kMayHide`.
size_t hiding_weight(std::string_view text) {
  using markdown_positions::kDenseRunWeightFloor;
  using markdown_positions::kDenseRunWeightPerByte;
  using markdown_positions::kMaxInlineMarkersPerRun;
  size_t total = 0;
  size_t group = 0;
  bool dense_line = false;
  bool may_hide = false;
  const auto close_group = [&] {
    if (group > kMaxInlineMarkersPerRun || (dense_line && group > kDenseRunWeightFloor)) may_hide = true;
    if (dense_line) total += group;
    group = 0;
    dense_line = false;
  };
  size_t at = 0;
  while (at < text.size() && !may_hide) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    if (std::all_of(line.begin(), line.end(), is_blank_char)) {
      close_group();
    } else {
      const size_t weight = markdown_positions::inline_marker_weight(line);
      group += weight;
      if (static_cast<double>(weight) > kDenseRunWeightPerByte * static_cast<double>(line.size()))
        dense_line = true;
    }
    at = end + 1;
  }
  close_group();
  return may_hide ? kMayHide : total;
}

bool hides_nothing(size_t weight) {
  return weight <= markdown_positions::kDenseWeightPerPage;
}

// Old blocks as a reading may take them: the blocks, the gap the first one has in `text` (empty when
// the text starts at its Markdown), the text after the last one, and the text they were read from.
struct OldBlocks {
  std::span<const blocks::Block> blocks;
  std::string_view first_gap;
  std::string_view trailing;
  std::string_view text;
};

bool is_blank_text(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == '\n' || is_blank_char(c); });
}

// `next` read again where it differs from `before`; none when it must be read whole. Blocks of
// `before` that are taken keep their ids, each at most once.
std::optional<blocks::Document> read_pieces(const OldBlocks& before, std::string_view next) {
  if (next.empty()) return std::nullopt;
  const std::string_view before_text = before.text;
  const auto gap_of = [&](size_t k) -> std::string_view {
    return k == 0 ? before.first_gap : std::string_view(before.blocks[k].gap);
  };
  // The old page's pieces: where each starts in the old text and at which block.
  struct Piece {
    size_t start = 0;
    size_t end = 0;
    size_t first = 0;
    size_t last = 0;  // one past
  };
  std::vector<Piece> pieces;
  size_t at = 0;
  for (size_t k = 0; k < before.blocks.size(); ++k) {
    const blocks::Block& block = before.blocks[k];
    const std::string_view gap = gap_of(k);
    // Only a page still made of what it was read from, in its places, is read in pieces.
    if (!block.source() || before_text.size() - at < gap.size() + block.source()->size() ||
        before_text.compare(at, gap.size(), gap) != 0 ||
        before_text.compare(at + gap.size(), block.source()->size(), *block.source()) != 0)
      return std::nullopt;
    const bool starts_piece =
        k == 0 || (closes_at_blank_line(before.blocks[k - 1]) && is_blank_line_gap(block.gap));
    if (starts_piece) {
      if (!pieces.empty()) pieces.back().end = at + gap.size(), pieces.back().last = k;
      pieces.push_back({k == 0 ? 0 : at + gap.size(), 0, k, 0});
    }
    at += gap.size() + block.source()->size();
  }
  if (pieces.empty() || before_text.substr(at) != before.trailing) return std::nullopt;
  pieces.back().end = before_text.size();
  pieces.back().last = before.blocks.size();

  // Pieces by their first line, in page order, with a cursor past the ones taken.
  struct Candidates {
    std::vector<size_t> pieces;
    size_t next = 0;
  };
  const auto first_line = [](std::string_view text) { return text.substr(0, text.find('\n')); };
  std::unordered_map<std::string_view, Candidates> by_line;
  by_line.reserve(pieces.size());
  for (size_t p = 0; p < pieces.size(); ++p)
    by_line[first_line(before_text.substr(pieces[p].start, pieces[p].end - pieces[p].start))]
        .pieces.push_back(p);
  std::vector<bool> taken(pieces.size(), false);
  // The old piece whose text `next` holds at `q`, not taken yet; the last piece only at the end.
  const auto piece_at = [&](size_t q) -> std::optional<size_t> {
    const auto found = by_line.find(first_line(next.substr(q)));
    if (found == by_line.end()) return std::nullopt;
    Candidates& candidates = found->second;
    while (candidates.next < candidates.pieces.size() && taken[candidates.pieces[candidates.next]])
      ++candidates.next;
    for (size_t c = candidates.next; c < candidates.pieces.size(); ++c) {
      const size_t p = candidates.pieces[c];
      const Piece& piece = pieces[p];
      const std::string_view text = before_text.substr(piece.start, piece.end - piece.start);
      const bool last = p + 1 == pieces.size();
      if (taken[p] || next.substr(q, text.size()) != text || (last && q + text.size() != next.size()))
        continue;
      return p;
    }
    return std::nullopt;
  };

  blocks::Document out;
  out.blocks.reserve(before.blocks.size());
  std::string gap;  // the text between the last block taken and the reading position
  const auto append = [&](blocks::Block block, bool first_of_piece) {
    if (first_of_piece) block.gap = std::move(gap) + block.gap;
    gap.clear();
    out.blocks.push_back(std::move(block));
  };
  size_t q = 0;
  while (q < next.size()) {
    if (const std::optional<size_t> p = piece_at(q)) {
      const Piece& piece = pieces[*p];
      taken[*p] = true;
      for (size_t k = piece.first; k < piece.last; ++k) {
        blocks::Block block = before.blocks[k];
        if (k == piece.first) block.gap = piece.first == 0 ? std::string(before.first_gap) : std::string();
        append(std::move(block), k == piece.first);
      }
      // The piece ends with the gap before the next piece's first block, or with the old page's end.
      gap = *p + 1 == pieces.size() ? before.trailing : before.blocks[piece.last].gap;
      q += piece.end - piece.start;
      continue;
    }
    // A changed stretch: up to the first later piece start, after which an old piece follows, where
    // the stretch read alone ends with a block nothing can continue.
    size_t end = next.size();
    std::optional<blocks::Document> stretch;
    size_t tries = 0;
    for (size_t line_end = next.find('\n', q);
         line_end != std::string_view::npos && line_end + 1 < next.size();
         line_end = next.find('\n', line_end + 1)) {
      // A piece starts after a blank line: the line that ends here holds only blanks.
      const size_t before_end = line_end == q ? std::string_view::npos : next.rfind('\n', line_end - 1);
      const size_t line_start = before_end == std::string_view::npos || before_end < q ? q : before_end + 1;
      if (!std::all_of(next.begin() + line_start, next.begin() + line_end, is_blank_char)) continue;
      const size_t r = line_end + 1;
      if (!piece_at(r)) continue;
      const std::string_view text = next.substr(q, r - q);
      if (is_blank_text(text)) {
        end = r;
        break;
      }
      // Each try reads the stretch again; a page changed that much is read whole.
      if (++tries > kMaxStretchReadings) return std::nullopt;
      blocks::Document read = blocks::Document::parse(text);
      if (!closes_at_blank_line(read.blocks.back()) || !is_blank_line_gap(read.trailing)) continue;
      end = r;
      stretch = std::move(read);
      break;
    }
    const std::string_view text = next.substr(q, end - q);
    if (is_blank_text(text)) {
      gap += text;
    } else {
      if (!stretch) stretch = blocks::Document::parse(text);
      for (size_t k = 0; k < stretch->blocks.size(); ++k) append(std::move(stretch->blocks[k]), k == 0);
      gap = std::move(stretch->trailing);
    }
    q = end;
  }
  if (out.blocks.empty()) return std::nullopt;
  out.trailing = std::move(gap);
  // The pieces read apart must give back the text byte for byte; anything else reads it whole.
  if (out.markdown() != next) return std::nullopt;
  return out;
}

// How many bytes `a` and `b` hold alike at their start, at most `most`: compared a stretch at a time,
// which is many times faster than a byte at a time over a page.
size_t common_prefix(std::string_view a, std::string_view b, size_t most) {
  constexpr size_t kStretch = 256;
  size_t at = 0;
  while (most - at >= kStretch && std::memcmp(a.data() + at, b.data() + at, kStretch) == 0) at += kStretch;
  while (at < most && a[at] == b[at]) ++at;
  return at;
}

// How many bytes `a` and `b` hold alike at their end, at most `most`.
size_t common_suffix(std::string_view a, std::string_view b, size_t most) {
  constexpr size_t kStretch = 256;
  size_t at = 0;
  while (most - at >= kStretch &&
         std::memcmp(a.data() + a.size() - at - kStretch, b.data() + b.size() - at - kStretch, kStretch) == 0)
    at += kStretch;
  while (at < most && a[a.size() - 1 - at] == b[b.size() - 1 - at]) ++at;
  return at;
}

// A page read again: the old blocks before `first` and from `last` on stay as they were, and
// `middle` holds the blocks between them, its trailing text being the gap before old block `last`
// (the page's trailing text when `last` is the end).
struct Reread {
  size_t first = 0;
  size_t last = 0;
  blocks::Document middle;
  size_t weight = kMayHide;  // the new text's `hiding_weight`, when it was found
};

// `next` read again where it differs from `before`, the page read from `before_text`; none when it
// must be read whole. Only the pieces around the bytes that changed are looked at, so a page changed
// in one place costs that place and a pass over the bytes; where the change does not end in a piece
// of its own, the whole page is read in pieces.
std::optional<Reread> read_changes(const blocks::Document& before, std::string_view before_text,
                                   std::optional<size_t> before_weight, std::string_view next) {
  if (next.empty() || before.blocks.empty() || reaches_across(next) || reaches_across(before_text))
    return std::nullopt;
  if (!before_weight) before_weight = hiding_weight(before_text);
  if (!hides_nothing(*before_weight)) return std::nullopt;
  const size_t m = before.blocks.size();
  const auto whole = [&]() -> std::optional<Reread> {
    const size_t weight = hiding_weight(next);
    if (!hides_nothing(weight)) return std::nullopt;
    auto read = read_pieces({before.blocks, before.blocks.front().gap, before.trailing, before_text}, next);
    if (!read) return std::nullopt;
    return Reread{0, m, std::move(*read), weight};
  };

  // The bytes both texts hold at their start and at their end, not overlapping.
  const size_t shorter = std::min(before_text.size(), next.size());
  const size_t prefix = common_prefix(before_text, next, shorter);
  const size_t suffix = common_suffix(before_text, next, shorter - prefix);

  // The last piece that starts at or before the first changed byte, and the first one after it that
  // starts in the unchanged end.
  size_t first = 0, window_start = 0;
  size_t last = m, window_end = before_text.size();
  size_t at = 0;
  for (size_t k = 0; k < m; ++k) {
    const blocks::Block& block = before.blocks[k];
    // Only a page still made of what it was read from, in its places, is read again in parts.
    if (!block.source() || before_text.size() - at < block.gap.size() + block.source()->size() ||
        before_text.compare(at, block.gap.size(), block.gap) != 0 ||
        before_text.compare(at + block.gap.size(), block.source()->size(), *block.source()) != 0)
      return std::nullopt;
    const size_t start = at + block.gap.size();
    if (last == m && k > 0 && closes_at_blank_line(before.blocks[k - 1]) && is_blank_line_gap(block.gap)) {
      if (start <= prefix) {
        first = k;
        window_start = start;
      } else if (start >= before_text.size() - suffix) {
        last = k;
        window_end = start;
      }
    }
    at = start + block.source()->size();
  }
  if (before_text.substr(at) != before.trailing) return std::nullopt;
  if (first == 0 && last == m) return whole();

  const std::string_view old_window = before_text.substr(window_start, window_end - window_start);
  const std::string_view new_window =
      next.substr(window_start, window_end + next.size() - before_text.size() - window_start);
  // The parts outside the window are the old page's, which hides nothing.
  const size_t window_weight = hiding_weight(new_window);
  if (window_weight == kMayHide) return std::nullopt;
  const size_t weight = *before_weight - hiding_weight(old_window) + window_weight;
  if (!hides_nothing(weight)) return std::nullopt;
  const std::string_view first_gap = before.blocks[first].gap;
  Reread out{first, last, {}, weight};
  if (is_blank_text(new_window)) {
    // The blocks between are gone: their text joins the gap before the next block, or the end.
    std::string gap = (first > 0 ? std::string(first_gap) : std::string()) + std::string(new_window);
    if (first > 0 && last < m && !is_blank_line_gap(gap)) return whole();
    out.middle.trailing = std::move(gap);
    return out;
  }
  const std::string_view window_trailing =
      last < m ? std::string_view(before.blocks[last].gap) : before.trailing;
  const std::span<const blocks::Block> window_blocks(before.blocks.data() + first, last - first);
  auto read = read_pieces(
      {window_blocks, first == 0 ? first_gap : std::string_view(), window_trailing, old_window}, new_window);
  // Before a piece that stays, the blocks read must end where nothing can continue them.
  if (!read ||
      (last < m && (!closes_at_blank_line(read->blocks.back()) || !is_blank_line_gap(read->trailing))))
    return whole();
  if (first > 0) read->blocks.front().gap = std::string(first_gap) + read->blocks.front().gap;
  out.middle = std::move(*read);
  return out;
}

// Gives each block of `now` that equals, in kind, text and marks, a block of `before` accepted by
// `reusable` that block's id; a block of `now` that already holds the id of a block of `before` keeps
// it when that block is accepted. Each block of `before` gives its id at most once; a block whose
// old id cannot be kept gets a fresh one. The blocks that hold an id of `before` are marked.
struct TakenOver {
  std::vector<bool> kept;   // by block of `now`
  std::vector<bool> taken;  // by block of `before`: its id went to a block of `now`
};
template <class Reusable>
TakenOver take_over_inputs(std::span<const blocks::Block> before, std::span<blocks::Block> now,
                           const Reusable& reusable) {
  std::unordered_map<std::string_view, size_t> old_index;
  old_index.reserve(before.size());
  for (size_t k = 0; k < before.size(); ++k) old_index.emplace(before[k].id, k);
  std::vector<bool> taken(before.size(), false);
  std::vector<bool> kept(now.size(), false);
  for (size_t i = 0; i < now.size(); ++i) {
    blocks::Block& block = now[i];
    const auto found = old_index.find(block.id);
    if (found == old_index.end()) continue;
    if (!taken[found->second] && reusable(before[found->second])) {
      taken[found->second] = true;
      kept[i] = true;
    } else {
      block.id = uuid::v4();
    }
  }

  // The old blocks left, by their text, in page order, with the first one not yet taken.
  struct Candidates {
    std::vector<size_t> blocks;
    size_t next = 0;
  };
  std::unordered_map<std::string_view, Candidates> by_text;
  by_text.reserve(before.size());
  for (size_t k = 0; k < before.size(); ++k)
    if (!taken[k]) by_text[before[k].text()].blocks.push_back(k);
  for (size_t i = 0; i < now.size(); ++i) {
    if (kept[i]) continue;
    blocks::Block& block = now[i];
    const auto found = by_text.find(block.text());
    if (found == by_text.end()) continue;
    Candidates& candidates = found->second;
    while (candidates.next < candidates.blocks.size() && taken[candidates.blocks[candidates.next]])
      ++candidates.next;
    for (size_t c = candidates.next; c < candidates.blocks.size(); ++c) {
      const size_t k = candidates.blocks[c];
      const blocks::Block& old = before[k];
      if (taken[k] || old.kind != block.kind || old.spans() != block.spans() || !reusable(old)) continue;
      taken[k] = true;
      block.id = old.id;
      kept[i] = true;
      break;
    }
  }
  return {std::move(kept), std::move(taken)};
}

// A code block at rest whose language, text and theme are those its input's colours were made
// from: the input keeps them, and the highlighting keeps neither parse nor a second copy of the runs.
bool colours_current(const code_highlight::CodeHighlight& cache, const blocks::Block& block, gui::App& app) {
  const auto* code = block.kind.get<blocks::Kind::Code>();
  if (!code || !cache.released || cache.text != block.text()) return false;
  if (cache.language != code_highlight::canonical(code->language)) return false;
  const auto& theme = kit::theme(app).highlight_theme();
  if (!cache.theme || !theme) return cache.theme == theme;
  return cache.theme == theme || *cache.theme == *theme;
}

}  // namespace

BlockEditor BlockEditor::new_(Window& window, Cx& cx) {
  using tarvic_ui::menu::Align;
  using tarvic_ui::menu::Menu;
  using tarvic_ui::menu::MenuEvent;
  auto type_menu = cx.new_entity<Menu>([weak = cx.weak_entity()](gui::Context<Menu>& mcx) {
    return Menu::new_(type_menu_items(blocks::Kind::Paragraph{}), mcx)
        .motion(true)
        .align(Align::Start)
        .width(kTypeMenuWidth)
        .trigger(block_kind_trigger(weak));
  });
  // The view places the slash menu itself, under the active row: its trigger only gives it a place.
  auto slash_menu = cx.new_entity<Menu>([](gui::Context<Menu>& mcx) {
    return Menu::new_({}, mcx)
        .motion(true)
        .scroll_area(true)
        .align(Align::Start)
        .width(kSlashMenuWidth)
        .trigger([](bool, gui::Window&, gui::App&) { return gui::AnyElement(gui::div().w(1).h(1)); });
  });
  BlockEditor editor{gui::FocusHandle(cx.app()), slash_menu, type_menu};
  editor.slash_subscription = cx.subscribe<MenuEvent>(
      slash_menu, [window = &window](BlockEditor& self, gui::Entity<Menu>, const MenuEvent& event, Cx& ecx) {
        self.on_slash_menu(event, *window, ecx);
      });
  editor.type_subscription = cx.subscribe<MenuEvent>(
      type_menu, [window = &window](BlockEditor& self, gui::Entity<Menu>, const MenuEvent& event, Cx& ecx) {
        self.on_type_menu(event, *window, ecx);
      });
  editor.document = blocks::Document::parse("");
  editor.sync_inputs(window, cx);
  return editor;
}

std::string BlockEditor::value() const {
  // The page as it is now, shared with the synced one: the pieces of its unchanged blocks are reused,
  // so that a page with many edited blocks is not written anew block by block.
  return page_markdown.text(SharedDocument::share(document, synced_page));
}

void BlockEditor::set_value(std::string markdown, Window& window, Cx& cx) {
  clear_text_selections(std::nullopt, cx);
  blocks::Document previous = std::move(document);
  std::optional<Reread> reread;
  if (loaded_markdown) reread = read_changes(previous, *loaded_markdown, loaded_weight, markdown);
  if (!reread) reread = Reread{0, previous.blocks.size(), blocks::Document::parse(markdown)};
  loaded_markdown = std::move(markdown);
  loaded_weight.reset();
  if (reread->weight != kMayHide) loaded_weight = reread->weight;
  hovered_code.reset();
  row_bounds->clear();
  close_type_menu(cx);
  active.reset();
  selected.reset();
  drop_target.reset();
  slash_open = false;
  sync_slash_menu(cx);
  undo.clear();
  redo.clear();

  // A page read again after a small change holds mostly the blocks it held: the blocks around the
  // change stay in place, and each new block that shows exactly what an idle input of the old page
  // shows takes over that block's id, and so its input; only the others get inputs of their own.
  // Building inputs is most of the cost of a reload. An input in use (focused, composing, selecting,
  // with a menu open) is left to go with its block.
  const size_t first = reread->first;
  const size_t last = reread->last;
  const size_t m = previous.blocks.size();
  const bool synced_in_order = synced_order_.size() == m;
  const auto record_of = [&](size_t k) -> std::pair<const std::string, BlockInput>* {
    const std::string& id = previous.blocks[k].id;
    if (synced_in_order && synced_order_[k]->first == id) return synced_order_[k];
    const auto found = inputs.find(id);
    return found == inputs.end() ? nullptr : &*found;
  };
  const auto idle = [&](const BlockInput& record, const blocks::Block& old) {
    const InputState& input = record.input.read(cx.app());
    if (input.focus_handle().is_focused(window) || input.marked_range() || input.is_selecting() ||
        input.active_popup() != input::state::ActivePopup::None)
      return false;
    if (record.language_menu && record.language_menu->read(cx.app()).is_open()) return false;
    return same_text(input.text(), old.text());
  };
  std::vector<blocks::Block>& middle = reread->middle.blocks;
  const std::span<const blocks::Block> old_window(previous.blocks.data() + first, last - first);
  const TakenOver taken_over = take_over_inputs(old_window, middle, [&](const blocks::Block& old) {
    const auto found = inputs.find(old.id);
    return found != inputs.end() && idle(found->second, old);
  });

  // The page: the old blocks before the change, the blocks read for it, the old blocks after it,
  // spliced in place so that only the blocks after the change move, and only when the count changed.
  const size_t n = first + middle.size() + (m - last);
  std::vector<std::pair<const std::string, BlockInput>*> order(n, nullptr);
  std::vector<std::string> gone;  // ids of old blocks whose inputs go
  const auto take_old = [&](size_t k, size_t at) {
    std::pair<const std::string, BlockInput>* record = record_of(k);
    blocks::Block& block = previous.blocks[k];
    if (record && idle(record->second, block)) {
      order[at] = record;
    } else {
      if (record) gone.push_back(block.id);
      block.id = uuid::v4();
    }
  };
  for (size_t k = 0; k < first; ++k) take_old(k, k);
  for (size_t k = last; k < m; ++k) take_old(k, k - last + first + middle.size());
  for (size_t k = 0; k < old_window.size(); ++k)
    if (!taken_over.taken[k]) gone.push_back(old_window[k].id);
  for (size_t i = 0; i < middle.size(); ++i)
    if (taken_over.kept[i]) order[first + i] = &*inputs.find(middle[i].id);
  if (last < m)
    previous.blocks[last].gap = std::move(reread->middle.trailing);
  else
    previous.trailing = std::move(reread->middle.trailing);
  const size_t replaced = std::min(last - first, middle.size());
  std::move(middle.begin(), middle.begin() + static_cast<std::ptrdiff_t>(replaced),
            previous.blocks.begin() + static_cast<std::ptrdiff_t>(first));
  const auto after_replaced = previous.blocks.begin() + static_cast<std::ptrdiff_t>(first + replaced);
  if (middle.size() > replaced)
    previous.blocks.insert(after_replaced,
                           std::make_move_iterator(middle.begin() + static_cast<std::ptrdiff_t>(replaced)),
                           std::make_move_iterator(middle.end()));
  else
    previous.blocks.erase(after_replaced, previous.blocks.begin() + static_cast<std::ptrdiff_t>(last));
  document = std::move(previous);

  for (const std::string& id : gone) inputs.erase(id);
  std::vector<bool> kept(n, false);
  for (size_t i = 0; i < n; ++i) {
    kept[i] = order[i] != nullptr;
    if (!kept[i])
      order[i] = &*inputs.emplace(document.blocks[i].id, make_input(document.blocks[i], window, cx)).first;
    order[i]->second.index = i;
  }
  // Records that belong to no block (left by an edit the page no longer holds).
  if (inputs.size() > n) {
    std::unordered_set<std::string_view> ids;
    ids.reserve(n);
    for (const blocks::Block& block : document.blocks) ids.insert(block.id);
    std::erase_if(inputs, [&](const auto& entry) { return !ids.contains(entry.first); });
  }
  synced_order_ = std::move(order);
  synced_page = SharedDocument::share(document, synced_page);

  for (size_t i = 0; i < n; ++i) {
    if (!kept[i]) {
      sync_block(i, window, cx);
      continue;
    }
    // A taken-over input already shows the block's text and styles; what a new input starts with is
    // the caret at the start and the placeholder of its place.
    const std::string_view placeholder = i + 1 == n ? kPlaceholder : std::string_view();
    const InputState& current = synced_order_[i]->second.input.read(cx.app());
    const bool placeholder_differs = current.placeholder_text() != placeholder;
    const bool caret_moved = current.selection_range() != input::Range{0, 0};
    if (!placeholder_differs && !caret_moved) continue;
    synced_order_[i]->second.input.update(cx.app(), [&](InputState& state, gui::Context<InputState>& icx) {
      if (caret_moved) state.set_byte_selection(0, 0, icx);
      if (placeholder_differs) state.set_placeholder(std::string(placeholder), window, icx);
    });
  }
  cx.notify();
}

void BlockEditor::focus(Window& window, Cx& cx) {
  const size_t index = active_index().value_or(0);
  activate(index, document.blocks[index].text().size(), window, cx);
}

void BlockEditor::read_mode(Window& window, Cx& cx) {
  flush(window, cx);
  clear_text_selections(std::nullopt, cx);
  close_type_menu(cx);
  active.reset();
  selected.reset();
  drop_target.reset();
  slash_open = false;
  sync_slash_menu(cx);
  cx.notify();
}

void BlockEditor::refresh_theme(Cx& cx) {
  // Every input's runs are computed again: code under the new highlight theme, marks in the new colours.
  for (const blocks::Block& block : document.blocks) {
    const auto found = inputs.find(block.id);
    if (found == inputs.end()) continue;
    apply_inline_styling(found->second, block, cx);
  }
  cx.notify();
}

void BlockEditor::set_font_family(std::string family, Cx& cx) {
  if (family == font_family) return;
  font_family = std::move(family);
  cx.notify();
}

void BlockEditor::set_font_size(float pixels, Cx& cx) {
  if (pixels == font_size) return;
  font_size = pixels;
  cx.notify();
}

void BlockEditor::set_end_space(float pixels, Cx& cx) {
  if (std::abs(pixels - end_space) <= kEndSpaceTolerance) return;
  end_space = pixels;
  cx.notify();
}

void BlockEditor::clear_selection(Cx& cx) {
  clear_text_selections(std::nullopt, cx);
  selected.reset();
  cx.notify();
}

void BlockEditor::activate(size_t index, size_t offset, Window& window, Cx& cx) {
  if (index >= document.blocks.size()) return;
  selected.reset();
  active = document.blocks[index].id;
  clear_text_selections(std::nullopt, cx);
  sync_inputs(window, cx);
  state(index).update(cx.app(), [&](InputState& input, gui::Context<InputState>& icx) {
    input.set_byte_selection(offset, offset, icx);
    input.focus(window, icx);
  });
  cx.emit(EditorEvent::Focused);
  cx.notify();
}

void BlockEditor::select_block(std::string id, Window& window, Cx& cx) {
  if (!inputs.contains(id)) return;
  clear_text_selections(std::nullopt, cx);
  active = id;
  selected = std::move(id);
  drop_target.reset();
  slash_open = false;
  sync_slash_menu(cx);
  close_type_menu(cx);
  sync_type_menu(cx);
  focus_handle.focus(window);
  cx.emit(EditorEvent::Focused);
  cx.notify();
}

void BlockEditor::focus_document_end(Window& window, Cx& cx) {
  const blocks::Block& last = document.blocks.back();
  if (last.kind.is<blocks::Kind::Paragraph>() && last.text().empty()) {
    activate(document.blocks.size() - 1, 0, window, cx);
    return;
  }
  add_after(std::nullopt, window, cx);
}

void BlockEditor::changed(Window& window, Cx& cx) {
  loaded_markdown.reset();
  loaded_weight.reset();
  sync_inputs(window, cx);
  cx.emit(EditorEvent::Changed);
  cx.notify();
}

void BlockEditor::flush(Window& window, Cx& cx) {
  // Ids first: a Change may restructure the page under the loop. A block whose input holds its text
  // would take nothing from the event, so only the others get one.
  std::vector<std::string> ids;
  for (const blocks::Block& block : document.blocks) {
    const auto found = inputs.find(block.id);
    if (found == inputs.end() || !same_text(found->second.input.read(cx.app()).text(), block.text()))
      ids.push_back(block.id);
  }
  for (const std::string& id : ids) input_event(id, InputEvent{InputEvent::Change{}}, window, cx);
}

BlockInput BlockEditor::make_input(const blocks::Block& block, Window& window, Cx& cx) {
  // The block's text goes in as the input is built: set afterwards, it would only tell the editor the
  // text it gave and redraw an input that was never drawn, once for each of thousands of blocks.
  auto input = cx.new_entity<InputState>([&](gui::Context<InputState>& icx) {
    return InputState::new_(window, icx)
        .auto_grow(kMinRows, kMaxRows)
        .block_mode(true)
        .initial_value(block.text(), icx.app());
  });
  BlockInput record{input, {}, std::nullopt, std::nullopt, 0, {}};
  record.subscription = cx.subscribe<InputEvent>(
      input,
      [id = block.id, window = &window](BlockEditor& self, gui::Entity<InputState>, const InputEvent& event,
                                        Cx& ecx) { self.input_event(id, event, *window, ecx); });
  return record;
}

void BlockEditor::sync_inputs(Window& window, Cx& cx) {
  // Only the blocks changed since the last sync are visited, and the blocks whose placeholder may have
  // changed: a page of thousands of blocks syncs after every keystroke.
  input::Range changed;
  const size_t n = document.blocks.size();
  const size_t m = synced_page.size();
  // An edit that changed one block in place names it: nothing else needs looking at.
  const std::optional<size_t> alone = std::exchange(edited_alone_, std::nullopt);
  SharedDocument page;
  if (alone && *alone < n && n == m && synced_order_.size() == m &&
      synced_order_[*alone]->first == document.blocks[*alone].id) {
    changed = {*alone, *alone + 1};
    page = SharedDocument::share_edited(document, synced_page, *alone);
  } else {
    page = SharedDocument::share(document, synced_page, &changed);
  }
  if (synced_order_.size() != m) changed = {0, n};

  // Records of unchanged blocks keep their places; with as many blocks as before, in place.
  std::vector<std::pair<const std::string, BlockInput>*> order;
  if (n == m && synced_order_.size() == m) {
    order = std::move(synced_order_);
  } else {
    order.resize(n);
    for (size_t i = 0; i < changed.start; ++i) order[i] = synced_order_[i];
    for (size_t i = changed.end; i < n; ++i) order[i] = synced_order_[i + m - n];
  }
  for (size_t i = changed.start; i < changed.end; ++i) {
    const blocks::Block& block = document.blocks[i];
    if (const auto found = inputs.find(block.id); found != inputs.end()) {
      order[i] = &*found;
    } else {
      order[i] = &*inputs.emplace(block.id, make_input(block, window, cx)).first;
    }
  }
  for (size_t i = changed.start; i < (n == m ? changed.end : n); ++i) order[i]->second.index = i;
  // Records of blocks that are gone, with their recorded bounds. Rows are drawn only for blocks with a
  // record, so bounds can outlive their block only where a record did.
  if (inputs.size() > n || row_bounds->size() > n) {
    std::unordered_set<std::string_view> ids;
    ids.reserve(n);
    for (const blocks::Block& block : document.blocks) ids.insert(block.id);
    std::erase_if(*row_bounds, [&](const auto& entry) { return !ids.contains(entry.first); });
    std::erase_if(inputs, [&](const auto& entry) { return !ids.contains(entry.first); });
  }
  synced_order_ = std::move(order);
  synced_page = std::move(page);

  for (size_t i = changed.start; i < changed.end; ++i) sync_block(i, window, cx);
  // The placeholder follows the last block: the new last one and the one that was last before.
  if (changed.end < n) sync_block(n - 1, window, cx);
  if (m > 0 && m - 1 < changed.start) sync_block(m - 1, window, cx);
}

void BlockEditor::sync_block(size_t index, Window& window, Cx& cx) {
  const blocks::Block& block = document.blocks[index];
  BlockInput& record = synced_order_[index]->second;
  const std::string_view placeholder =
      index + 1 == document.blocks.size() ? kPlaceholder : std::string_view();
  const bool is_code = block.kind.is<blocks::Kind::Code>();
  if (is_code && !record.language_menu) {
    using tarvic_ui::menu::Menu;
    using tarvic_ui::menu::MenuEvent;
    record.language_menu =
        cx.new_entity<Menu>([weak = cx.weak_entity(), id = block.id](gui::Context<Menu>& mcx) {
          return Menu::new_({}, mcx)
              .motion(true)
              .align(tarvic_ui::menu::Align::End)
              .width(kLanguageMenuWidth)
              .trigger(code_language_trigger(weak, id));
        });
    record.language_subscription = cx.subscribe<MenuEvent>(
        *record.language_menu,
        [id = block.id, window = &window](BlockEditor& self, gui::Entity<Menu>, const MenuEvent& event,
                                          Cx& ecx) { self.on_language_menu(id, event, *window, ecx); });
  }
  // The 31 rows of a language menu are built once they can be seen (its block in use or under the
  // pointer, where its trigger is drawn) and kept current from then on: a page of thousands of code
  // blocks builds only a few.
  if (is_code && (active == block.id || hovered_code == block.id ||
                  !record.language_menu->read(cx.app()).items().empty()))
    fill_language_menu(record, block, cx);
  if (!is_code && record.language_menu) {
    record.language_menu->update(cx.app(),
                                 [](tarvic_ui::menu::Menu& menu, gui::Context<tarvic_ui::menu::Menu>& mcx) {
                                   menu.set_open(false, mcx);
                                 });
  }

  const InputState& current = record.input.read(cx.app());
  const bool text_differs = !same_text(current.text(), block.text());
  const bool placeholder_differs = current.placeholder_text() != placeholder;
  if (text_differs || placeholder_differs) {
    record.input.update(cx.app(), [&](InputState& state, gui::Context<InputState>& icx) {
      if (text_differs) state.set_value(block.text(), window, icx);
      if (placeholder_differs) state.set_placeholder(std::string(placeholder), window, icx);
    });
  }
  apply_inline_styling(record, block, cx);
}

void BlockEditor::fill_language_menu(BlockInput& record, const blocks::Block& block, Cx& cx) {
  const auto* code = block.kind.get<blocks::Kind::Code>();
  if (!code || !record.language_menu) return;
  record.language_menu->update(cx.app(),
                               [&](tarvic_ui::menu::Menu& menu, gui::Context<tarvic_ui::menu::Menu>& mcx) {
                                 menu.set_items(code_language_items(code->language), mcx);
                               });
}

void BlockEditor::apply_inline_styling(BlockInput& record, const blocks::Block& block, Cx& cx) {
  // A code block's runs come from its highlighting, every other block's from its marks.
  const bool is_code = block.kind.is<blocks::Kind::Code>();
  if (is_code && colours_current(record.highlight, block, cx.app())) return;
  // The colours a code block had say nothing of what it shows once it is code again.
  if (!is_code) record.highlight = {};
  auto runs = is_code ? code_styles(record.highlight, block, cx.app()) : inline_styles(block);
  // Only the block being edited keeps its parse for the next keystroke.
  if (is_code && active != block.id) record.highlight.release();
  record.input.update(cx.app(), [&](InputState& state, gui::Context<InputState>& icx) {
    state.set_inline_styles(run_styles_.intern(runs), icx);
    state.set_inline_font_ranges(inline_fonts(block), icx);
  });
}

gui::Entity<InputState> BlockEditor::state(size_t index) const {
  return inputs.at(document.blocks.at(index).id).input;
}

std::optional<size_t> BlockEditor::active_index() const {
  if (!active) return std::nullopt;
  return index_of(*active);
}

std::optional<size_t> BlockEditor::index_of(std::string_view id) const {
  if (const auto found = inputs.find(std::string(id)); found != inputs.end()) {
    const size_t hint = found->second.index;
    if (hint < document.blocks.size() && document.blocks[hint].id == id) return hint;
  } else if (inputs.size() == document.blocks.size() && synced_page.size() == document.blocks.size()) {
    // In step with the page every block has its record: an id without one names no block.
    return std::nullopt;
  }
  for (size_t i = 0; i < document.blocks.size(); ++i) {
    if (document.blocks[i].id == id) return i;
  }
  return std::nullopt;
}

}  // namespace block_editor
