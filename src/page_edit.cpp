#include "src/page_edit.h"

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

namespace page_edit {

namespace {

constexpr std::string_view kBlankLine = "\n\n";

using Slices = std::vector<std::pair<size_t, size_t>>;

bool is_white(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

// The written page and the byte range of every block in it that writes more than white space.
struct Written {
  std::string page;
  Slices slices;
};

Written write(const blocks::Document& doc) {
  Written out;
  for (const blocks::Block& block : doc.blocks) {
    out.page += block.gap;
    const std::string markdown = blocks::markdown_after(block, block.gap);
    if (!is_white(markdown)) out.slices.emplace_back(out.page.size(), out.page.size() + markdown.size());
    out.page += markdown;
  }
  out.page += doc.trailing;
  return out;
}

Slices slices_of(const blocks::Document& doc) {
  Slices slices;
  size_t at = 0;
  for (const blocks::Block& block : doc.blocks) {
    at += block.gap.size();
    const std::string markdown = blocks::markdown_after(block, block.gap);
    if (!is_white(markdown)) slices.emplace_back(at, at + markdown.size());
    at += markdown.size();
  }
  return slices;
}

bool written_reads_back(const Written& written) {
  return slices_of(blocks::Document::parse(written.page)) == written.slices;
}

// Writes the edited document with the gaps the edit gave, when the page then reads back as its blocks;
// else with those at `seams` (the indexes of blocks whose gap the edit set or whose neighbour it
// changed) kept only where the two neighbours read back as themselves; else with separating gaps there.
Result<std::string> write_edited(blocks::Document& doc, std::initializer_list<size_t> seams) {
  Written written = write(doc);
  if (written_reads_back(written)) return std::move(written.page);
  const auto mend = [&](auto&& rule) {
    for (size_t seam : seams)
      if (seam > 0 && seam < doc.blocks.size())
        doc.blocks[seam].gap = rule(doc.blocks[seam - 1], doc.blocks[seam], doc.blocks[seam].gap);
  };
  mend(blocks::safe_gap);
  written = write(doc);
  if (written_reads_back(written)) return std::move(written.page);
  mend(blocks::separating_gap);
  written = write(doc);
  if (written_reads_back(written)) return std::move(written.page);
  return fail(std::string(kOneBlockMessage));
}

}  // namespace

Result<std::string> update(blocks::Document doc, size_t index, blocks::Block block) {
  block.gap = doc.blocks[index].gap;
  doc.blocks[index] = std::move(block);
  return write_edited(doc, {index, index + 1});
}

Result<std::string> insert(blocks::Document doc, size_t index, blocks::Block block) {
  block.gap = index == 0 ? std::string() : std::string(kBlankLine);
  if (index == 0) doc.blocks.front().gap = blocks::taken_over_gap(kBlankLine, doc.blocks.front().gap);
  doc.blocks.insert(doc.blocks.begin() + static_cast<ptrdiff_t>(index), std::move(block));
  return write_edited(doc, {index, index + 1});
}

Result<std::string> remove(blocks::Document doc, size_t index) {
  std::string gap = std::move(doc.blocks[index].gap);
  doc.blocks.erase(doc.blocks.begin() + static_cast<ptrdiff_t>(index));
  if (index < doc.blocks.size()) doc.blocks[index].gap = blocks::taken_over_gap(gap, doc.blocks[index].gap);
  if (doc.blocks.empty()) {
    doc.blocks.push_back(blocks::Block::new_(blocks::Kind::Paragraph{}, ""));
    doc.blocks.back().gap.clear();
  }
  if (auto written = write_edited(doc, {index})) return std::move(*written);
  return fail(std::string(kDeleteJoinsMessage));
}

Result<std::string> move(blocks::Document doc, size_t index, size_t target) {
  if (target == index) return write(doc).page;
  blocks::Block moved = std::move(doc.blocks[index]);
  doc.blocks.erase(doc.blocks.begin() + static_cast<ptrdiff_t>(index));
  moved.gap = target == 0 ? std::string() : std::string(kBlankLine);
  doc.blocks.insert(doc.blocks.begin() + static_cast<ptrdiff_t>(target), std::move(moved));
  // The page starts without a gap; an indented item that comes first keeps its column.
  doc.blocks.front().gap = blocks::taken_over_gap("", doc.blocks.front().gap);
  if (target == 0 && doc.blocks.size() > 1)
    doc.blocks[1].gap = blocks::taken_over_gap(kBlankLine, doc.blocks[1].gap);
  // The block that followed the moved one now stands where it stood, or one further when the block went
  // up past it.
  const size_t follower = target < index ? index + 1 : index;
  if (auto written = write_edited(doc, {follower, target, target + 1})) return std::move(*written);
  return fail(std::string(kMoveJoinsMessage));
}

}  // namespace page_edit
