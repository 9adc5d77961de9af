// Undo and redo over the whole page. Each step is a whole page, built from the blocks of the step
// before it: an edit of one block costs one block and one chunk, not a copy of the page.
#include <algorithm>

#include "src/block_editor.h"

namespace block_editor {

using input::state::InputState;

namespace {

// The same block value: a block's text, marks and kept Markdown are shared until the block changes, so
// the shared text's address tells whether they changed.
bool unchanged(const blocks::Block& now, const blocks::Block& kept) {
  return &now.text() == &kept.text() && now.id == kept.id && now.gap == kept.gap && now.kind == kept.kind;
}

}  // namespace

std::vector<const blocks::Block*> SharedDocument::blocks() const {
  std::vector<const blocks::Block*> out;
  out.reserve(size_);
  for (const auto& chunk : chunks_) {
    for (const auto& block : *chunk) out.push_back(block.get());
  }
  return out;
}

blocks::Document SharedDocument::document() const {
  blocks::Document out;
  out.blocks.reserve(size_);
  for (const auto& chunk : chunks_) {
    for (const auto& block : *chunk) out.blocks.push_back(*block);
  }
  out.trailing = trailing_;
  return out;
}

SharedDocument SharedDocument::share(const blocks::Document& document, const SharedDocument& base,
                                     input::Range* changed) {
  const std::vector<blocks::Block>& now = document.blocks;
  const size_t n = now.size();
  const size_t m = base.size_;

  // The blocks both pages hold unchanged at their start (p) and at their end (s).
  size_t p = 0;
  for (const auto& chunk : base.chunks_) {
    size_t j = 0;
    while (j < chunk->size() && p < n && unchanged(now[p], *(*chunk)[j])) ++j, ++p;
    if (j < chunk->size()) break;
  }
  size_t s = 0;
  const size_t most = std::min(n, m) - p;
  for (auto chunk = base.chunks_.rbegin(); chunk != base.chunks_.rend() && s < most; ++chunk) {
    size_t j = (*chunk)->size();
    while (j > 0 && s < most && unchanged(now[n - 1 - s], *(**chunk)[j - 1])) --j, ++s;
    if (j > 0) break;
  }

  if (changed) *changed = {p, n - s};
  SharedDocument out;
  out.trailing_ = document.trailing;
  out.size_ = n;
  if (p == n && n == m) {
    out.chunks_ = base.chunks_;
    return out;
  }

  // Chunks that lie wholly in the unchanged start or end are kept; the ones between are rebuilt from
  // the kept blocks they hold and copies of the changed blocks.
  size_t chunk_start = 0;
  size_t c = 0;
  for (; c < base.chunks_.size() && chunk_start + base.chunks_[c]->size() <= p; ++c) {
    out.chunks_.push_back(base.chunks_[c]);
    chunk_start += base.chunks_[c]->size();
  }
  const size_t first = chunk_start;  // where the rebuilt part starts, in both pages
  std::vector<std::shared_ptr<const blocks::Block>> kept;
  for (; c < base.chunks_.size() && chunk_start < m - s; ++c) {
    kept.insert(kept.end(), base.chunks_[c]->begin(), base.chunks_[c]->end());
    chunk_start += base.chunks_[c]->size();
  }
  const size_t end_in_base = chunk_start;
  const size_t end_in_now = end_in_base + n - m;

  std::vector<std::shared_ptr<const blocks::Block>> middle;
  middle.reserve(end_in_now - first);
  for (size_t i = first; i < end_in_now; ++i) {
    if (i < p) {
      middle.push_back(kept[i - first]);
    } else if (i >= n - s) {
      middle.push_back(kept[i - n + m - first]);
    } else {
      middle.push_back(std::make_shared<const blocks::Block>(now[i]));
    }
  }
  const size_t pieces = (middle.size() + kSharedChunkBlocks - 1) / kSharedChunkBlocks;
  for (size_t k = 0; k < pieces; ++k) {
    const size_t from = middle.size() * k / pieces;
    const size_t to = middle.size() * (k + 1) / pieces;
    out.chunks_.push_back(std::make_shared<const Chunk>(middle.begin() + static_cast<std::ptrdiff_t>(from),
                                                        middle.begin() + static_cast<std::ptrdiff_t>(to)));
  }
  for (; c < base.chunks_.size(); ++c) out.chunks_.push_back(base.chunks_[c]);
  return out;
}

SharedDocument SharedDocument::share_edited(const blocks::Document& document, const SharedDocument& base,
                                            size_t index) {
  SharedDocument out;
  out.chunks_ = base.chunks_;
  out.trailing_ = document.trailing;
  out.size_ = base.size_;
  size_t start = 0;
  for (auto& chunk : out.chunks_) {
    if (index < start + chunk->size()) {
      auto copy = std::make_shared<Chunk>(*chunk);
      (*copy)[index - start] = std::make_shared<const blocks::Block>(document.blocks[index]);
      chunk = std::move(copy);
      break;
    }
    start += chunk->size();
  }
  return out;
}

Snapshot BlockEditor::snapshot(Cx& cx) const {
  Snapshot out;
  out.document = SharedDocument::share(document, synced_page);
  out.active = active;
  out.selected = selected;
  out.text_selection = text_selection;
  if (const std::optional<size_t> index = active_index()) {
    const auto found = inputs.find(document.blocks[*index].id);
    if (found != inputs.end()) out.caret = found->second.input.read(cx.app()).cursor();
  }
  return out;
}

void BlockEditor::checkpoint(Cx& cx) {
  undo.push_back(snapshot(cx));
  if (undo.size() > kUndoLimit) undo.erase(undo.begin());
  redo.clear();
}

void BlockEditor::checkpoint_synced(Cx& cx) {
  // A page of another length than the synced one has changed since the sync: share it as usual.
  if (synced_page.size() != document.blocks.size()) {
    checkpoint(cx);
    return;
  }
  Snapshot step;
  step.document = synced_page;
  step.active = active;
  step.selected = selected;
  step.text_selection = text_selection;
  if (const std::optional<size_t> index = active_index()) {
    const auto found = inputs.find(document.blocks[*index].id);
    if (found != inputs.end()) step.caret = found->second.input.read(cx.app()).cursor();
  }
  undo.push_back(std::move(step));
  if (undo.size() > kUndoLimit) undo.erase(undo.begin());
  redo.clear();
}

void BlockEditor::history(bool forward, Window& window, Cx& cx) {
  std::vector<Snapshot>& from = forward ? redo : undo;
  std::vector<Snapshot>& to = forward ? undo : redo;
  if (from.empty()) return;
  Snapshot restored = std::move(from.back());
  from.pop_back();
  to.push_back(snapshot(cx));
  document = restored.document.document();
  active = restored.active;
  slash_open = false;
  sync_slash_menu(cx);
  changed(window, cx);
  restore_view(restored, window, cx);
}

void BlockEditor::restore_view(const Snapshot& restored, Window& window, Cx& cx) {
  if (!restored.text_selection) {
    if (restored.selected) {
      select_block(*restored.selected, window, cx);
    } else if (const std::optional<size_t> index = active_index()) {
      activate(*index, restored.caret, window, cx);
    }
    return;
  }
  const size_t anchor = restored.text_selection->anchor.block;
  if (anchor < document.blocks.size()) {
    state(anchor).update(cx.app(),
                         [&](InputState& input, gui::Context<InputState>& icx) { input.focus(window, icx); });
  }
  apply_text_selection(*restored.text_selection, cx);
}

}  // namespace block_editor
