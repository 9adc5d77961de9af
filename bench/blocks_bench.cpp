// The block model on large pages: reading and writing a 2 MB page against cmark-gfm's own parse of the
// same bytes, inputs on which cmark-gfm alone grows faster than the text, and the cost of an undo
// snapshot (a document copy) after one edit.
#include <benchmark/benchmark.h>
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "src/blocks.h"
#include "src/markdown_positions.h"

namespace {

constexpr size_t kLargePage = 2'000'000;

std::string repeated(const std::string& unit, size_t size) {
  std::string out;
  out.reserve(size + unit.size());
  while (out.size() < size) out += unit;
  return out;
}

const std::string& spec_page() {
  static const std::string page = [] {
    std::ifstream in(VELMORA_BINARY_DIR "/npm/node_modules/commonmark-spec/spec.txt", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return repeated(text.str(), kLargePage);
  }();
  return page;
}

void BM_BlocksParseAndWrite(benchmark::State& state) {
  const std::string& page = spec_page();
  for (auto _ : state) {
    const blocks::Document doc = blocks::Document::parse(page);
    std::string markdown = doc.markdown();
    benchmark::DoNotOptimize(markdown);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_BlocksParseAndWrite)->Unit(benchmark::kMillisecond);

// The yardstick: cmark-gfm parsing the same bytes with the same extensions and nothing else.
void BM_CmarkGfmParse(benchmark::State& state) {
  const std::string& page = spec_page();
  cmark_gfm_core_extensions_ensure_registered();
  for (auto _ : state) {
    cmark_parser* parser = cmark_parser_new(CMARK_OPT_FOOTNOTES | CMARK_OPT_UNSAFE);
    for (const char* name : {"table", "strikethrough", "autolink", "tasklist"})
      cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
    cmark_parser_feed(parser, page.data(), page.size());
    cmark_node* root = cmark_parser_finish(parser);
    benchmark::DoNotOptimize(root);
    cmark_node_free(root);
    cmark_parser_free(parser);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_CmarkGfmParse)->Unit(benchmark::kMillisecond);

// Inputs on which cmark-gfm 0.29 on its own is superlinear; the time should grow about linearly
// with the size (0.5, 1 and 2 MB).
const char* const kPathological[] = {
    "![[]()",      // nested image brackets: quadratic in the bracket handling
    "a@b.",        // e-mail autolink candidates
    "[",           // unclosed brackets
    "*a_",         // unmatched emphasis delimiters
    "a|b\n-|-\n",  // one long table
    ">",           // deeply nested block quotes
    "*word* ",     // emphasis on every word
    "[l](u) ",     // a line of links
    "`a",          // unmatched code span openers
    "<b>x",        // inline HTML tags
    "~~a",         // unmatched strikethrough delimiters
    "a@b.c ",      // e-mail addresses between blanks
};

void BM_Pathological(benchmark::State& state) {
  const std::string input = repeated(kPathological[state.range(0)], static_cast<size_t>(state.range(1)));
  for (auto _ : state) {
    const blocks::Document doc = blocks::Document::parse(input);
    benchmark::DoNotOptimize(doc.blocks.data());
  }
  state.SetLabel(kPathological[state.range(0)]);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}
BENCHMARK(BM_Pathological)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {500'000, 1'000'000, 2'000'000}})
    ->Unit(benchmark::kMillisecond);

// The worst a run can cost: the same inputs cut into paragraphs that each stay just under the marker
// bound, so that none of them is hidden from the parser.
std::string paragraphs_under_the_bound(const std::string& unit, size_t size,
                                       size_t bound = markdown_positions::kMaxInlineMarkersPerRun) {
  std::string paragraph;
  for (;;) {
    std::string next = paragraph + unit;
    std::replace(next.begin(), next.end(), '\n', ' ');
    if (next.size() > size || markdown_positions::inline_marker_weight(next) > bound) break;
    paragraph = std::move(next);
  }
  return repeated(paragraph + "\n\n", size);
}

void BM_PathologicalUnderTheBound(benchmark::State& state) {
  const std::string input =
      paragraphs_under_the_bound(kPathological[state.range(0)], static_cast<size_t>(state.range(1)));
  for (auto _ : state) {
    const blocks::Document doc = blocks::Document::parse(input);
    benchmark::DoNotOptimize(doc.blocks.data());
  }
  state.SetLabel(kPathological[state.range(0)]);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}
BENCHMARK(BM_PathologicalUnderTheBound)
    ->ArgsProduct({{0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11}, {500'000, 1'000'000, 2'000'000}})
    ->Unit(benchmark::kMillisecond);

// Runs made of markers are hidden once their weight passes a lower floor: paragraphs that each stay
// just under it are what such input can cost at most.
void BM_DenseUnderTheFloor(benchmark::State& state) {
  const std::string input =
      paragraphs_under_the_bound(kPathological[state.range(0)], static_cast<size_t>(state.range(1)),
                                 markdown_positions::kDenseRunWeightFloor);
  for (auto _ : state) {
    const blocks::Document doc = blocks::Document::parse(input);
    benchmark::DoNotOptimize(doc.blocks.data());
  }
  state.SetLabel(kPathological[state.range(0)]);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}
BENCHMARK(BM_DenseUnderTheFloor)
    ->ArgsProduct({{0, 2, 3, 5, 10}, {500'000, 1'000'000, 2'000'000}})
    ->Unit(benchmark::kMillisecond);

// An undo snapshot: copying a 2 MB page in which one block was just edited shares the text of every
// other block instead of copying it.
void BM_DocumentCopyAfterOneEdit(benchmark::State& state) {
  blocks::Document doc = blocks::Document::parse(spec_page());
  const size_t middle = doc.blocks.size() / 2;
  for (auto _ : state) {
    blocks::Document snapshot = doc;
    doc.blocks[middle].edit(doc.blocks[middle].text() + "x");
    benchmark::DoNotOptimize(snapshot.blocks.data());
  }
  state.counters["blocks"] = static_cast<double>(doc.blocks.size());
}
BENCHMARK(BM_DocumentCopyAfterOneEdit)->Unit(benchmark::kMicrosecond);

}  // namespace
