// Reading Markdown into blocks and writing it back unchanged gives every byte back, and every block
// holds its whole Markdown, so that editing one block as itself changes nothing: over every example of
// the CommonMark specification and over a corpus of GFM and awkward inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "src/blocks.h"
#include "src/page_edit.h"

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

struct Example {
  int number;
  int line;
  std::string markdown;
};

// The examples of spec.txt: the Markdown between a line of 32 backticks followed by "example" and the
// line holding a single full stop; "→" stands for a tab.
std::vector<Example> spec_examples(const std::string& spec) {
  const std::string fence = std::string(32, '`') + " example";
  std::vector<Example> examples;
  std::istringstream lines(spec);
  std::string line;
  int line_number = 0;
  bool inside = false;
  Example current{};
  while (std::getline(lines, line)) {
    ++line_number;
    if (!inside && line.starts_with(fence)) {
      inside = true;
      current = {static_cast<int>(examples.size()) + 1, line_number, ""};
    } else if (inside && line == ".") {
      inside = false;
      size_t at;
      while ((at = current.markdown.find("\u2192")) != std::string::npos)
        current.markdown.replace(at, 3, "\t");
      examples.push_back(current);
    } else if (inside) {
      current.markdown += line + "\n";
    }
  }
  return examples;
}

// The corpus: documents separated by lines "<<<" (a line ">>> name" names the next one); escapes
// \r, \0 and \t in the fixture stand for those bytes so that the file itself stays plain.
std::vector<std::pair<std::string, std::string>> corpus(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> docs;
  std::istringstream lines(text);
  std::string line, name, body;
  bool open = false;
  const auto close = [&] {
    if (!open) return;
    std::string decoded;
    for (size_t i = 0; i < body.size(); ++i) {
      if (body[i] == '\\' && i + 1 < body.size() &&
          (body[i + 1] == 'r' || body[i + 1] == '0' || body[i + 1] == 't' || body[i + 1] == 'B')) {
        const char c = body[i + 1];
        decoded += c == 'r'   ? std::string("\r")
                   : c == '0' ? std::string(1, '\0')
                   : c == 't' ? std::string("\t")
                              : std::string("\xEF\xBB\xBF");
        ++i;
        continue;
      }
      decoded += body[i];
    }
    docs.emplace_back(name, decoded);
    open = false;
  };
  while (std::getline(lines, line)) {
    if (line.starts_with(">>> ")) {
      close();
      name = line.substr(4);
      body.clear();
      open = true;
    } else if (open) {
      body += line + "\n";
    }
  }
  close();
  return docs;
}

TEST(BlocksRoundTrip, EveryCommonMarkExampleComesBackByteForByte) {
  const std::string spec = read_file(VELMORA_BINARY_DIR "/npm/node_modules/commonmark-spec/spec.txt");
  const auto examples = spec_examples(spec);
  ASSERT_GT(examples.size(), 600u);
  for (const Example& example : examples) {
    for (const std::string& markdown :
         {example.markdown, example.markdown.substr(0, example.markdown.size() - 1)}) {
      const blocks::Document doc = blocks::Document::parse(markdown);
      ASSERT_FALSE(doc.blocks.empty());
      EXPECT_EQ(doc.markdown(), markdown) << "example " << example.number << " (line " << example.line << ")";
    }
  }
}

TEST(BlocksRoundTrip, WholeSpecificationAndCrlfVariantComeBack) {
  const std::string spec = read_file(VELMORA_BINARY_DIR "/npm/node_modules/commonmark-spec/spec.txt");
  EXPECT_EQ(blocks::Document::parse(spec).markdown(), spec);
  std::string crlf, cr;
  for (char c : spec) {
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    cr += c == '\n' ? '\r' : c;
  }
  EXPECT_EQ(blocks::Document::parse(crlf).markdown(), crlf);
  EXPECT_EQ(blocks::Document::parse(cr).markdown(), cr);
}

TEST(BlocksRoundTrip, CorpusComesBackByteForByte) {
  const auto docs = corpus(read_file(VELMORA_SOURCE_DIR "/tests/core/fixtures/blocks_corpus.md"));
  ASSERT_GT(docs.size(), 20u);
  for (const auto& [name, markdown] : docs) {
    for (const std::string& variant : {markdown, markdown.substr(0, markdown.size() - 1)}) {
      const blocks::Document doc = blocks::Document::parse(variant);
      EXPECT_EQ(doc.markdown(), variant) << name;
    }
  }
}

bool is_blank_text(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// "kind index: text" of every block that writes more than white space. A fence left open runs to the
// page's end and holds the blank lines there, so a code block's final line feeds do not count.
std::vector<std::string> readable_blocks(const blocks::Document& doc) {
  std::vector<std::string> out;
  for (const blocks::Block& block : doc.blocks) {
    if (is_blank_text(block.markdown())) continue;
    std::string text = block.text();
    if (block.kind.is<blocks::Kind::Code>())
      while (!text.empty() && text.back() == '\n') text.pop_back();
    out.push_back(std::to_string(block.kind.value.index()) + ": " + text);
  }
  return out;
}

// The checks on one page: its blocks are slices of it in order, none of them empty unless the page is
// blank; each block's Markdown read alone is that one block, and putting it back in its place gives
// the page byte for byte; deleting a block and inserting its Markdown again gives the same blocks.
void check_blocks_hold_their_markdown(const std::string& markdown, const std::string& name) {
  const blocks::Document doc = blocks::Document::parse(markdown);
  std::string written;
  for (const blocks::Block& block : doc.blocks) {
    ASSERT_TRUE(block.source()) << name;
    written += block.gap + *block.source();
    if (!is_blank_text(markdown)) {
      EXPECT_FALSE(block.source()->empty()) << name << ": an empty block";
    }
  }
  EXPECT_EQ(written + doc.trailing, markdown) << name;
  const std::vector<std::string> expected = readable_blocks(doc);
  for (size_t i = 0; i < doc.blocks.size(); ++i) {
    const std::string own = doc.blocks[i].markdown();
    blocks::Document alone = blocks::Document::parse(own);
    ASSERT_EQ(alone.blocks.size(), 1u) << name << ", block " << i << ": " << own;
    EXPECT_EQ(alone.blocks[0].source(), own) << name << ", block " << i;
    auto updated = page_edit::update(doc, i, alone.blocks[0]);
    ASSERT_TRUE(updated) << name << ", update of block " << i;
    EXPECT_EQ(*updated, markdown) << name << ", update of block " << i;

    // Some deletions would change how the rest reads whatever the gap (two indented code blocks or two
    // runs of definitions with only the deleted block between them become one; list items indented under
    // the deleted first item nest): those are refused. Where the rest reads otherwise all the same (a
    // definition that other blocks use is gone), inserting the block again cannot restore the page.
    auto removed_page = page_edit::remove(doc, i);
    if (!removed_page) continue;
    const blocks::Document removed = blocks::Document::parse(*removed_page);
    std::vector<std::string> rest = readable_blocks(doc);
    const std::vector<std::string> deleted = readable_blocks(blocks::Document::parse(own));
    if (!deleted.empty()) rest.erase(std::find(rest.begin(), rest.end(), deleted.front()));
    if (readable_blocks(removed) != rest) continue;
    // An item's Markdown starts at its marker; the blanks before the marker stay in the gap. Put back
    // as a new block, at the first column, an indented item may read otherwise (lines that were lazy
    // under its deeper content now nest) or not fit among the items indented around it, and the
    // insert is then refused rather than nesting them.
    const std::string& gap = doc.blocks[i].gap;
    const std::string indent = gap.substr(gap.find_last_of("\r\n") + 1);
    const bool indented = !indent.empty() && is_blank_text(indent);
    if (indented && readable_blocks(alone) != readable_blocks(blocks::Document::parse(indent + own)))
      continue;
    const size_t at = std::min(i, removed.blocks.size());
    auto inserted = page_edit::insert(removed, at, blocks::Document::parse(own).blocks[0]);
    if (indented && !inserted) continue;
    ASSERT_TRUE(inserted) << name << ", insert of block " << i;
    EXPECT_EQ(readable_blocks(blocks::Document::parse(*inserted)), expected)
        << name << ", delete and insert of block " << i << ":\n"
        << *inserted;
  }
}

TEST(BlocksRoundTrip, EveryCommonMarkExampleHoldsWholeBlocks) {
  const std::string spec = read_file(VELMORA_BINARY_DIR "/npm/node_modules/commonmark-spec/spec.txt");
  for (const Example& example : spec_examples(spec))
    check_blocks_hold_their_markdown(example.markdown, "example " + std::to_string(example.number));
}

// Editing one block of a page changes that block only: every other block reads back with its kind and
// text, wherever it stands (indented list items with nested ones around them included).
TEST(BlocksRoundTrip, EditingOneCorpusBlockLeavesTheOthers) {
  for (const auto& [name, markdown] :
       corpus(read_file(VELMORA_SOURCE_DIR "/tests/core/fixtures/blocks_corpus.md"))) {
    const blocks::Document doc = blocks::Document::parse(markdown);
    for (size_t i = 0; i < doc.blocks.size(); ++i) {
      const blocks::Kind& kind = doc.blocks[i].kind;
      if (kind.is<blocks::Kind::Source>() || kind.is<blocks::Kind::Code>() ||
          kind.is<blocks::Kind::Divider>())
        continue;
      blocks::Document edited = doc;
      edited.blocks[i].edit("edited words");
      const std::string written = edited.markdown();
      const blocks::Document again = blocks::Document::parse(written);
      ASSERT_EQ(again.blocks.size(), doc.blocks.size()) << name << ", block " << i << ":\n" << written;
      for (size_t j = 0; j < doc.blocks.size(); ++j) {
        // Item numbers follow the list's start, which a rewritten first item may set.
        EXPECT_EQ(again.blocks[j].kind.value.index(), doc.blocks[j].kind.value.index())
            << name << ", block " << i << ":\n"
            << written;
        EXPECT_EQ(again.blocks[j].text(), j == i ? "edited words" : doc.blocks[j].text())
            << name << ", block " << i << ":\n"
            << written;
      }
    }
  }
}

TEST(BlocksRoundTrip, CorpusHoldsWholeBlocks) {
  for (const auto& [name, markdown] :
       corpus(read_file(VELMORA_SOURCE_DIR "/tests/core/fixtures/blocks_corpus.md")))
    check_blocks_hold_their_markdown(markdown, name);
}

}  // namespace
