// Editing blocks and documents: a block's text and marks, and the document operations the editor and
// the agent tools use.
#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "base/utf8.h"
#include "src/blocks.h"
#include "src/blocks_internal.h"
#include "src/uuid.h"

namespace blocks {

namespace {

bool* flag(Marks& marks, std::string_view style) {
  if (style == kBold) return &marks.bold;
  if (style == kItalic) return &marks.italic;
  if (style == kStrike) return &marks.strike;
  if (style == kUnderline) return &marks.underline;
  return &marks.code;
}

bool flag(const Marks& marks, std::string_view style) {
  return *flag(const_cast<Marks&>(marks), style);
}

CharMarks chars_between(const CharMarks& all, size_t from, size_t to) {
  from = std::min(from, all.size());
  to = std::clamp(to, from, all.size());
  return CharMarks(all.begin() + static_cast<ptrdiff_t>(from), all.begin() + static_cast<ptrdiff_t>(to));
}

CharMarks concatenated(CharMarks a, const CharMarks& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A block kept as it was written may read as one with a new neighbour: an indented code block after a
// list item nests in it, two indented code blocks become one, a fence left open takes in what follows.
// Written from its model, a block keeps apart from the other: `first` is tried first (the block that
// moved), then the later block of the pair, then the earlier.
void keep_apart(std::vector<Block>& blocks, size_t seam, std::optional<size_t> first = std::nullopt) {
  if (seam == 0 || seam >= blocks.size()) return;
  for (const size_t index : {first.value_or(seam), seam, seam - 1}) {
    if (stand_apart(blocks[seam - 1], blocks[seam])) return;
    blocks[index].invalidate();
  }
}

}  // namespace

void Block::keep_text_visible() {
  if (kind.is<Kind::Divider>() && !text().empty()) {
    kind = Kind::Paragraph{};
    invalidate();
  }
}

Block Block::new_(Kind kind, std::string_view text) {
  Block block;
  block.id = uuid::v4();
  block.kind = std::move(kind);
  block.gap = kNewBlockGap;
  block.content_ = std::make_shared<Content>(
      Content{std::string(text), {Span{{0, text.size()}, {}}}, {}, utf8::is_valid(text)});
  return block;
}

Block::Content& Block::content() {
  if (content_.use_count() != 1) content_ = std::make_shared<Content>(*content_);
  // Every content is made as a mutable object; only shared ones are left alone.
  return const_cast<Content&>(*content_);
}

CharMarks Block::chars() const {
  CharMarks out;
  const std::string& text = content_->text;
  const std::vector<Span>& spans = content_->spans;
  out.reserve(text.size());
  size_t span = 0;
  for (size_t i = 0; i < text.size();) {
    const size_t first = i;
    const char32_t cp = decode(text, i);
    while (span < spans.size() && spans[span].range.end <= first) ++span;
    if (span < spans.size() && spans[span].range.start <= first)
      out.emplace_back(cp, spans[span].marks);
    else
      out.emplace_back(cp, Marks{});
  }
  return out;
}

void Block::assign(const CharMarks& chars) {
  Content& c = content();
  c.text.clear();
  c.spans.clear();
  c.source.reset();
  c.rebuilt = true;
  for (const auto& [cp, marks] : chars) {
    const size_t start = c.text.size();
    append_utf8(c.text, cp);
    if (!c.spans.empty() && c.spans.back().marks == marks)
      c.spans.back().range.end = c.text.size();
    else
      c.spans.push_back({{start, c.text.size()}, marks});
  }
}

void Block::edit(std::string_view text) {
  if (text == content_->text) return;
  const CharMarks old = chars();
  const std::vector<char32_t> now = code_points(text);
  size_t prefix = 0;
  while (prefix < old.size() && prefix < now.size() && old[prefix].first == now[prefix]) ++prefix;
  size_t suffix = 0;
  while (suffix < old.size() - prefix && suffix < now.size() - prefix &&
         old[old.size() - 1 - suffix].first == now[now.size() - 1 - suffix])
    ++suffix;
  const Marks inherited = prefix < old.size() ? old[prefix].second
                          : prefix > 0        ? old[prefix - 1].second
                                              : Marks{};
  CharMarks next(old.begin(), old.begin() + static_cast<ptrdiff_t>(prefix));
  for (size_t i = prefix; i < now.size() - suffix; ++i) next.emplace_back(now[i], inherited);
  next.insert(next.end(), old.end() - static_cast<ptrdiff_t>(suffix), old.end());
  assign(next);
}

Block Block::slice(size_t start, size_t end) const {
  const CharMarks all = chars();
  const size_t from = char_count(content_->text, start);
  const size_t to = std::max(from, char_count(content_->text, end));
  Block piece = *this;
  piece.id = uuid::v4();
  piece.assign(
      CharMarks(all.begin() + static_cast<ptrdiff_t>(from), all.begin() + static_cast<ptrdiff_t>(to)));
  return piece;
}

void Block::invalidate() {
  if (content_->source) content().source.reset();
}

bool Block::is_formatted(size_t start, size_t end, std::string_view style) const {
  // For an empty range (a caret) this asks for spans strictly around it.
  bool any = false;
  for (const Span& span : content_->spans) {
    if (span.range.start >= end || span.range.end <= start) continue;
    if (!flag(span.marks, style)) return false;
    any = true;
  }
  return any;
}

void Block::append_marked(std::string_view text, const Marks& marks) {
  Content& c = content();
  c.source.reset();
  // Importers append many short runs to one block: extend the last span in place, in time of the
  // appended text, while the spans are as rebuilding makes them and the run is valid UTF-8.
  if (c.rebuilt && !c.spans.empty() && c.spans.back().range.end == c.text.size() && utf8::is_valid(text)) {
    while (!c.spans.empty() && c.spans.back().range.start == c.spans.back().range.end) c.spans.pop_back();
    if (text.empty()) return;
    const size_t start = c.text.size();
    c.text += text;
    if (!c.spans.empty() && c.spans.back().marks == marks && c.spans.back().range.end == start)
      c.spans.back().range.end = c.text.size();
    else
      c.spans.push_back({{start, c.text.size()}, marks});
    return;
  }
  CharMarks all = chars();
  for (size_t i = 0; i < text.size();) all.emplace_back(decode(text, i), marks);
  assign(all);
}

void Block::format(size_t start, size_t end, std::string_view style) {
  if (start >= end) return;
  const bool on = !is_formatted(start, end, style);
  CharMarks all = chars();
  const std::string& text = content_->text;
  size_t offset = 0;
  for (auto& entry : all) {
    if (offset >= start && offset < end) *flag(entry.second, style) = on;
    decode(text, offset);
  }
  assign(all);
}

Document Document::from_blocks(std::vector<Block> list) {
  Document doc;
  doc.blocks = std::move(list);
  if (doc.blocks.empty()) doc.blocks.push_back(Block::new_(Kind::Paragraph{}, ""));
  doc.blocks.front().gap.clear();
  return doc;
}

std::vector<Block> Document::fragment(Position a, Position b) const {
  const Position first = std::min(a, b), last = std::max(a, b);
  std::vector<Block> pieces;
  for (size_t i = first.block; i <= last.block && i < blocks.size(); ++i) {
    const Block& block = blocks[i];
    const size_t start = i == first.block ? first.offset : 0;
    const size_t end = i == last.block ? last.offset : block.text().size();
    // A block the selection only touches at its edge is not copied; a block without text (a divider,
    // an empty paragraph) has no edge apart from the block itself, and a cut takes it away.
    if (first.block != last.block && !block.text().empty()) {
      if (i == first.block && start == block.text().size()) continue;
      if (i == last.block && end == 0) continue;
    }
    pieces.push_back(block.slice(start, end));
  }
  return pieces;
}

size_t Document::split(size_t index, size_t start, size_t end) {
  Block& block = blocks[index];
  const Kind& kind = block.kind;
  const bool list_item = kind.is<Kind::Bullet>() || kind.is<Kind::Numbered>() || kind.is<Kind::Task>();
  if (block.text().empty() && (list_item || kind.is<Kind::Quote>())) {
    // Enter in an empty list item or quote ends the list or quote.
    block.kind = Kind::Paragraph{};
    block.invalidate();
    return index;
  }
  const CharMarks all = block.chars();
  const size_t from = char_count(block.text(), start);
  const size_t to = std::max(from, char_count(block.text(), end));
  Kind next_kind = kind;
  if (kind.is<Kind::Heading>() || kind.is<Kind::Divider>())
    next_kind = Kind::Paragraph{};
  else if (const auto* numbered = kind.get<Kind::Numbered>())
    next_kind = Kind::Numbered{saturating_add(numbered->number, 1)};
  else if (kind.is<Kind::Task>())
    next_kind = Kind::Task{false};
  Block next = Block::new_(std::move(next_kind), "");
  next.assign(chars_between(all, to, all.size()));
  // A new item stands at the column of the one it was split from: at another column, the items after
  // it would read as the start of another list, or nest under it.
  next.gap = list_item ? taken_over_gap("\n", block.gap) : std::string(kNewBlockGap);
  block.assign(chars_between(all, 0, from));
  blocks.insert(blocks.begin() + static_cast<ptrdiff_t>(index) + 1, std::move(next));
  return index + 1;
}

std::optional<Position> Document::merge_previous(size_t index) {
  if (index == 0 || index >= blocks.size()) return std::nullopt;
  const auto joinable = [](const Block& b) {
    return !b.kind.is<Kind::Divider>() && !b.kind.is<Kind::Source>();
  };
  if (!joinable(blocks[index]) || !joinable(blocks[index - 1])) return std::nullopt;
  const CharMarks removed = blocks[index].chars();
  blocks.erase(blocks.begin() + static_cast<ptrdiff_t>(index));
  Block& previous = blocks[index - 1];
  const size_t caret = previous.text().size();
  previous.assign(concatenated(previous.chars(), removed));
  keep_apart(blocks, index);
  return Position{index - 1, caret};
}

void Document::remove(size_t index) {
  const std::string gap = blocks[index].gap;
  blocks.erase(blocks.begin() + static_cast<ptrdiff_t>(index));
  if (index < blocks.size()) {
    // The follower takes the spacing before the removed block, unless that would join it to the
    // block before.
    const std::string taken = taken_over_gap(gap, blocks[index].gap);
    blocks[index].gap = index > 0 ? safe_gap(blocks[index - 1], blocks[index], taken) : taken;
    keep_apart(blocks, index);
  }
  if (blocks.empty()) {
    blocks.push_back(Block::new_(Kind::Paragraph{}, ""));
    blocks.back().gap.clear();
  }
}

bool Document::move_to(std::string_view id, std::string_view target, bool after) {
  const auto find = [&](std::string_view wanted) {
    return std::find_if(blocks.begin(), blocks.end(), [&](const Block& b) { return b.id == wanted; });
  };
  const auto from_it = find(id), to_it = find(target);
  if (from_it == blocks.end() || to_it == blocks.end()) return false;
  const size_t from = static_cast<size_t>(from_it - blocks.begin());
  size_t destination = static_cast<size_t>(to_it - blocks.begin()) + (after ? 1 : 0);
  if (destination > from) --destination;
  if (destination == from) return false;
  std::vector<std::string> gaps;
  gaps.reserve(blocks.size());
  for (const Block& b : blocks) gaps.push_back(b.gap);
  Block moving = std::move(blocks[from]);
  blocks.erase(blocks.begin() + static_cast<ptrdiff_t>(from));
  blocks.insert(blocks.begin() + static_cast<ptrdiff_t>(destination), std::move(moving));
  // The page's leading text stays first, without the blanks that set the old first item at its column:
  // before an indented code block they would be read as code. Other gaps become one blank line, except
  // text that is not blank, which stays where it stood. An item keeps its column: its continuation
  // lines stand at theirs, and a paragraph after it at a column short of its text would nest in it.
  blocks[0].gap = taken_over_gap(gaps[0], blocks[0].gap);
  for (size_t i = 1; i < blocks.size(); ++i)
    blocks[i].gap = !is_all_blank(gaps[i]) ? gaps[i] : taken_over_gap(kNewBlockGap, blocks[i].gap);
  // The blocks that are new neighbours: the moved one with those around it, and the two that stood
  // around its old place.
  const size_t old_follower = from < destination ? from : from + 1;
  for (const size_t seam : {destination, destination + 1, old_follower})
    keep_apart(blocks, seam, destination);
  return true;
}

Position Document::replace_selection(Position a, Position b, std::string_view text) {
  const Position first = std::min(a, b), last = std::max(a, b);
  Block& head = blocks[first.block];
  const CharMarks head_chars = head.chars();
  const CharMarks tail_chars = blocks[last.block].chars();
  const size_t f = char_count(head.text(), first.offset);
  const size_t l = char_count(blocks[last.block].text(), last.offset);
  const Marks inherited = f < head_chars.size() ? head_chars[f].second
                          : f > 0               ? head_chars[f - 1].second
                                                : Marks{};
  CharMarks result = chars_between(head_chars, 0, f);
  for (size_t i = 0; i < text.size();) result.emplace_back(decode(text, i), inherited);
  result = concatenated(std::move(result), chars_between(tail_chars, l, tail_chars.size()));
  head.assign(result);
  if (last.block > first.block)
    blocks.erase(blocks.begin() + static_cast<ptrdiff_t>(first.block) + 1,
                 blocks.begin() + static_cast<ptrdiff_t>(last.block) + 1);
  Block& edited = blocks[first.block];
  if (edited.text().empty() && !edited.kind.is<Kind::Code>()) edited.kind = Kind::Paragraph{};
  edited.keep_text_visible();
  if (last.block > first.block) keep_apart(blocks, first.block + 1);
  return Position{first.block, first.offset + text.size()};
}

Position Document::replace_fragment(Position a, Position b, std::vector<Block> pasted) {
  const Position first = std::min(a, b), last = std::max(a, b);
  if (pasted.empty()) return replace_selection(first, last, "");
  const Block& start_block = blocks[first.block];
  const Block& end_block = blocks[last.block];
  Block head = start_block.slice(0, first.offset);
  Block tail = end_block.slice(last.offset, end_block.text().size());
  IdSource ids;
  for (Block& block : pasted) {
    block.id = ids.next();
    block.invalidate();
  }
  const bool join_head = !head.text().empty() && pasted.front().kind.is<Kind::Paragraph>();
  const bool join_tail = !tail.text().empty() && pasted.back().kind.is<Kind::Paragraph>();
  std::vector<Block> list = std::move(pasted);
  if (join_head) {
    list.front().assign(concatenated(head.chars(), list.front().chars()));
    list.front().kind = start_block.kind;
    list.front().keep_text_visible();
  } else if (!head.text().empty()) {
    list.insert(list.begin(), std::move(head));
  }
  const Position caret{first.block + list.size() - 1, list.back().text().size()};
  if (join_tail)
    list.back().assign(concatenated(list.back().chars(), tail.chars()));
  else if (!tail.text().empty())
    list.push_back(std::move(tail));
  list.front().gap = start_block.gap;
  blocks.erase(blocks.begin() + static_cast<ptrdiff_t>(first.block),
               blocks.begin() + static_cast<ptrdiff_t>(last.block) + 1);
  const size_t inserted = list.size();
  blocks.insert(blocks.begin() + static_cast<ptrdiff_t>(first.block), std::make_move_iterator(list.begin()),
                std::make_move_iterator(list.end()));
  keep_apart(blocks, first.block);
  keep_apart(blocks, first.block + inserted);
  return caret;
}

}  // namespace blocks
