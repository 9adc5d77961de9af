// The page's Markdown compared with a stored text piece by piece: after an edit only the pieces of the
// changed blocks are written again (and those of the items their change moves to another column), and
// only those are read against the stored text, since the pieces before them still match its start and
// the pieces after them its end.
#include <algorithm>
#include <iterator>
#include <string_view>
#include <unordered_map>

#include "src/block_editor.h"

namespace block_editor {

PageMarkdown::Piece PageMarkdown::write(const blocks::Block* previous, const Moved& previous_moved,
                                        const blocks::Block* block) {
  // As `blocks::Document::markdown` writes the page: a gap next to a changed or moved block is written
  // safe.
  Piece piece{block, previous, 0, std::nullopt, nullptr, previous_moved};
  const bool plain_gap = !previous || (!previous_moved && block->is_untouched() && previous->is_untouched());
  if (plain_gap && block->source()) {
    piece.length = block->gap.size() + block->source()->size();
    return piece;
  }
  std::string text;
  if (plain_gap) {
    text = block->gap + blocks::markdown_after(*block, block->gap);
  } else {
    blocks::Beside written = blocks::write_beside(*previous, previous_moved.get(), *block);
    if (written.gap != block->gap) piece.moved = std::make_shared<const std::string>(written.gap);
    text = std::move(written.gap) + written.markdown;
  }
  piece.length = text.size();
  piece.text = std::move(text);
  return piece;
}

bool PageMarkdown::same_gap(const Moved& a, const Moved& b) {
  return a == b || (a && b && *a == *b);
}

bool PageMarkdown::matches(size_t index, size_t offset) const {
  const Piece& piece = pieces_[index];
  if (offset + piece.length > stored_.size()) return false;
  const std::string_view at = std::string_view(stored_).substr(offset, piece.length);
  if (piece.text) return at == *piece.text;
  const std::string& gap = piece.block->gap;
  return at.substr(0, gap.size()) == gap && at.substr(gap.size()) == *piece.block->source();
}

void PageMarkdown::restart() {
  front_ = front_bytes_ = 0;
  back_ = 0;
  back_bytes_ = page_.trailing().size();
  tail_ok_ = std::string_view(stored_).ends_with(page_.trailing());
}

void PageMarkdown::follow(const SharedDocument& page) {
  const auto& old_chunks = page_.chunks_;
  const auto& new_chunks = page.chunks_;
  if (started_ && old_chunks == new_chunks && page_.trailing() == page.trailing()) return;

  // The blocks both versions hold as the very same chunks, at the start and at the end.
  size_t same_start = 0, chunks_before = 0;
  const size_t least = std::min(old_chunks.size(), new_chunks.size());
  if (started_) {
    while (chunks_before < least && old_chunks[chunks_before] == new_chunks[chunks_before])
      same_start += new_chunks[chunks_before++]->size();
  }
  size_t same_end = 0;
  if (started_) {
    for (size_t k = 0; k < least - chunks_before; ++k) {
      const auto& a = old_chunks[old_chunks.size() - 1 - k];
      const auto& b = new_chunks[new_chunks.size() - 1 - k];
      if (a != b) break;
      same_end += b->size();
    }
  }
  const size_t m = pieces_.size();
  const size_t n = page.size();
  // The pieces written again: those of the changed blocks and the one after them, whose gap is
  // written from the block before it, and further on those an item moved by them moves in turn.
  size_t old_end = same_end == 0 ? m : m - same_end + 1;
  size_t new_end = same_end == 0 ? n : n - same_end + 1;

  // The blocks the written pieces are made from: theirs and the one before the first of them.
  const size_t first_held = same_start == 0 ? 0 : same_start - 1;
  std::vector<const blocks::Block*> now;
  now.reserve(new_end - first_held);
  {
    size_t index = 0;
    for (const auto& chunk : new_chunks) {
      if (index + chunk->size() <= first_held || index >= new_end) {
        index += chunk->size();
        continue;
      }
      for (const auto& block : *chunk) {
        if (index >= first_held && index < new_end) now.push_back(block.get());
        ++index;
      }
    }
  }

  // A piece is written from its block, the one before it and the gap that one was written with: one
  // whose two blocks are the same values as before, after the same gap, is taken over.
  std::unordered_map<const blocks::Block*, size_t> old_at;
  for (size_t i = same_start; i < old_end; ++i) old_at.emplace(pieces_[i].block, i);
  std::vector<Piece> written;
  written.reserve(new_end - same_start);
  Moved moved = same_start == 0 ? nullptr : pieces_[same_start - 1].moved;
  for (size_t i = same_start; i < new_end; ++i) {
    const blocks::Block* block = now[i - first_held];
    const blocks::Block* previous = i == 0 ? nullptr : now[i - 1 - first_held];
    const auto found = old_at.find(block);
    if (found != old_at.end() && pieces_[found->second].previous == previous &&
        same_gap(pieces_[found->second].after, moved))
      written.push_back(std::move(pieces_[found->second]));
    else
      written.push_back(write(previous, moved, block));
    moved = written.back().moved;
  }
  // The pieces after the change were written after the gaps written before: while the last piece
  // written moves its block otherwise than before, the next one is written again.
  for (; same_end > 0 && old_end < m && !same_gap(pieces_[old_end].after, moved); ++old_end, ++new_end) {
    const Piece& next = pieces_[old_end];
    written.push_back(write(next.previous, moved, next.block));
    moved = written.back().moved;
  }

  // The known matches shrink to the pieces kept: the front to those before the change, the back to
  // those after it.
  if (front_ > same_start) {
    for (size_t i = same_start; i < front_; ++i) front_bytes_ -= pieces_[i].length;
    front_ = same_start;
  }
  if (m - back_ < old_end) {
    for (size_t i = m - back_; i < old_end; ++i) back_bytes_ -= pieces_[i].length;
    back_ = m - old_end;
  }
  for (size_t i = same_start; i < old_end; ++i) total_ -= pieces_[i].length;
  for (const Piece& piece : written) total_ += piece.length;
  // The pieces after the change move only when the number of blocks changed.
  const size_t common = std::min(old_end - same_start, written.size());
  std::move(written.begin(), written.begin() + static_cast<std::ptrdiff_t>(common),
            pieces_.begin() + static_cast<std::ptrdiff_t>(same_start));
  if (written.size() < old_end - same_start) {
    pieces_.erase(pieces_.begin() + static_cast<std::ptrdiff_t>(same_start + common),
                  pieces_.begin() + static_cast<std::ptrdiff_t>(old_end));
  } else {
    pieces_.insert(pieces_.begin() + static_cast<std::ptrdiff_t>(same_start + common),
                   std::make_move_iterator(written.begin() + static_cast<std::ptrdiff_t>(common)),
                   std::make_move_iterator(written.end()));
  }
  const bool trailing_changed = !started_ || page_.trailing() != page.trailing();
  total_ = total_ - (started_ ? page_.trailing().size() : 0) + page.trailing().size();
  page_ = page;
  if (trailing_changed || !started_) {
    started_ = true;
    back_ = 0;
    back_bytes_ = page_.trailing().size();
    tail_ok_ = std::string_view(stored_).ends_with(page_.trailing());
  }
}

bool PageMarkdown::differs(const SharedDocument& page, const std::string& stored) {
  follow(page);
  if (stored != stored_) {
    stored_ = stored;
    restart();
  }
  if (!tail_ok_ || total_ != stored_.size()) return true;
  const size_t n = pieces_.size();
  while (front_ + back_ < n && matches(front_, front_bytes_)) front_bytes_ += pieces_[front_++].length;
  while (front_ + back_ < n) {
    const size_t index = n - 1 - back_;
    const size_t length = pieces_[index].length;
    if (back_bytes_ + length > stored_.size() || !matches(index, stored_.size() - back_bytes_ - length))
      break;
    back_bytes_ += length;
    ++back_;
  }
  return front_ + back_ < n;
}

std::string PageMarkdown::text(const SharedDocument& page) {
  follow(page);
  std::string out;
  out.reserve(total_);
  for (const Piece& piece : pieces_) {
    if (piece.text) {
      out += *piece.text;
    } else {
      out += piece.block->gap;
      out += *piece.block->source();
    }
  }
  out += page_.trailing();
  return out;
}

bool BlockEditor::value_differs(const std::string& markdown) const {
  return page_markdown.differs(synced_page, markdown);
}

}  // namespace block_editor
