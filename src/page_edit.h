#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.h"
#include "src/blocks.h"

// The page-level block edits of the agent's block tools: one block of a page replaced, inserted, removed
// or moved, and the page written back with the gaps each edit gives, wherever the page then reads back
// as the edited blocks; only where those bytes would join or split blocks is a separating gap written.
namespace page_edit {

inline constexpr std::string_view kOneBlockMessage = "markdown must represent exactly one block";
inline constexpr std::string_view kMoveJoinsMessage =
    "move would join or split the blocks around it; use update_note instead";
inline constexpr std::string_view kDeleteJoinsMessage =
    "delete would join or split the blocks around it; use update_note instead";

// `block` replaces the block at `index` and takes over its gap. Fails when the page would not read
// back as the edited blocks.
Result<std::string> update(blocks::Document doc, size_t index, blocks::Block block);
// `block` goes in at `index` (at the end when `index` is the number of blocks) with no gap at the page
// start and one blank line elsewhere; inserted first, it pushes the old first block one blank line down.
// Fails when the page would not read back as the edited blocks.
Result<std::string> insert(blocks::Document doc, size_t index, blocks::Block block);
// The block that moves into the removed one's place takes over its gap. Fails when no gap keeps the
// blocks around the removed one apart (an indented block would nest in the item now before it, two
// indented code blocks would become one), so that a deletion never rewrites what the other blocks are.
Result<std::string> remove(blocks::Document doc, size_t index);
// The block at `index` ends at `target`: without a gap at the page start, one blank line elsewhere, and
// a block it displaces from the start one blank line down; the block behind its old place keeps its gap.
// Fails when no gap keeps the blocks apart in their new order (a block indented under an item it now
// follows would nest in it), so that a reorder never rewrites what the other blocks are.
Result<std::string> move(blocks::Document doc, size_t index, size_t target);

}  // namespace page_edit
