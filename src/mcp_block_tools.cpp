// The block tools and the block view of a page, as a tree and as text.
#include <string>
#include <type_traits>
#include <variant>

#include "base/try.h"
#include "src/blocks.h"
#include "src/json_text.h"
#include "src/mcp.h"
#include "src/mcp_internal.h"
#include "src/page_edit.h"

namespace mcp {
namespace {

// Reads and edits a page as a list of Markdown blocks. An edit loads the note, compares its
// revision with the expected one, parses the Markdown, checks the arguments against the action,
// lets `page_edit` produce the new page text and stores that under the same expected revision. The
// view of a page is built in two ways, as a JSON tree and as text appended directly, and both must
// keep the same keys in the same order.
constexpr std::string_view kBlockConflict = "Note changed externally (revision conflict)";
// `type` comes first, followed by the one extra field that some kinds carry: a level 2 heading
// becomes {"type":"heading","level":2}. `append_kind` writes the same shapes as text, so a change
// here needs the same change there.
Json kind_json(const ::blocks::Kind& kind) {
  using K = ::blocks::Kind;
  Json out = Json::object();
  std::visit(
      [&](const auto& value) {
        using V = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<V, K::Paragraph>) {
          out["type"] = "paragraph";
        } else if constexpr (std::is_same_v<V, K::Heading>) {
          out["type"] = "heading";
          out["level"] = static_cast<unsigned>(value.level);
        } else if constexpr (std::is_same_v<V, K::Bullet>) {
          out["type"] = "bullet";
        } else if constexpr (std::is_same_v<V, K::Numbered>) {
          out["type"] = "numbered";
          out["number"] = value.number;
        } else if constexpr (std::is_same_v<V, K::Task>) {
          out["type"] = "task";
          out["checked"] = value.checked;
        } else if constexpr (std::is_same_v<V, K::Quote>) {
          out["type"] = "quote";
        } else if constexpr (std::is_same_v<V, K::Code>) {
          out["type"] = "code";
          out["language"] = value.language;
        } else if constexpr (std::is_same_v<V, K::Divider>) {
          out["type"] = "divider";
        } else {
          // Catches every alternative not named above, so a kind added to the variant would
          // compile and be reported as "source" until it gets its own branch.
          out["type"] = "source";
        }
      },
      kind.value);
  return out;
}

// The single block an agent's Markdown stands for; whether it still stands alone once in the page is
// for the page edit to check.
Result<::blocks::Block> one_block(const Json& arguments) {
  auto markdown = str_arg(arguments, "markdown");
  TRY(markdown);
  ::blocks::Document fragment = ::blocks::Document::parse(*markdown);
  // Text that parses to no block, or to two or more, is refused here, before the page is touched.
  if (fragment.blocks.size() != 1) return fail(std::string(page_edit::kOneBlockMessage));
  return std::move(fragment.blocks.front());
}

// Returns the whole note; its Markdown is split into blocks only when the view is built.
Result<store::Note> get_note_blocks(store::Store& store, const Json& arguments) {
  auto id = str_arg(arguments, "id");
  TRY(id);
  return store.get(*id);
}

Result<store::Note> edit_note_block(store::Store& store, const Json& arguments) {
  auto id = str_arg(arguments, "id");
  TRY(id);
  auto note = store.get(*id);
  TRY(note);
  auto expected = revision(arguments);
  TRY(expected);
  // Block indexes have meaning only for the revision the agent read, so a mismatch fails before
  // any index is looked at.
  if (note->revision != *expected) return fail(std::string(kBlockConflict));
  ::blocks::Document doc = ::blocks::Document::parse(note->markdown);
  // Taken now because `doc` is moved into the page edit below. With three blocks, n is 3: index 3
  // is accepted for an insertion, while the other actions stop at 2.
  const size_t n = doc.blocks.size();
  auto index = index_arg(arguments, "index");
  TRY(index);
  auto action = str_arg(arguments, "action");
  TRY(action);
  // Only an insertion may name the place after the last block; checked before the action is known.
  if (*index > n || (*index == n && *action != "insert")) return fail("Block index out of range");

  // Presence alone counts: a key whose value is null still makes `member` return a pointer, so
  // "target_index": null is refused for an insertion too.
  const bool has_markdown = member(arguments, "markdown") != nullptr;
  const bool has_target = member(arguments, "target_index") != nullptr;
  // The Markdown of the entire page after the edit, filled by exactly one of the branches below.
  std::string page;
  if (*action == "insert" || *action == "update") {
    if (has_target) return fail("target_index is only valid for move");
    auto block = one_block(arguments);
    TRY(block);
    auto edited = *action == "update" ? page_edit::update(std::move(doc), *index, std::move(*block))
                                      : page_edit::insert(std::move(doc), *index, std::move(*block));
    TRY(edited);
    page = std::move(*edited);
  } else if (*action == "delete") {
    if (has_markdown || has_target) return fail("delete does not accept markdown or target_index");
    auto removed = page_edit::remove(std::move(doc), *index);
    TRY(removed);
    page = std::move(*removed);
  } else if (*action == "move") {
    if (has_markdown) return fail("move does not accept markdown");
    auto target = index_arg(arguments, "target_index");
    TRY(target);
    // The target must be the place of an existing block, so n is refused here although an
    // insertion may use it as its index.
    if (*target >= n) return fail("target_index out of range");
    auto moved = page_edit::move(std::move(doc), *index, *target);
    TRY(moved);
    page = std::move(*moved);
  } else {
    return fail("Unknown block action");
  }

  // Title and id go back as they were read. The expected revision is handed over again because the
  // comparison above covers only the moment of the read.
  return store.update(note->id, note->title, page, *expected);
}

// The block tools answer with the page's block view at the note's revision.
constexpr BlockToolHandler kBlockTools[] = {
    {"get_note_blocks", get_note_blocks},
    {"edit_note_block", edit_note_block},
};

// Text counterpart of `kind_json`: each literal must match, in key order and without spaces, what
// the compact form of that object would be.
void append_kind(std::string& out, const ::blocks::Kind& kind) {
  using K = ::blocks::Kind;
  std::visit(
      [&](const auto& value) {
        using V = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<V, K::Paragraph>) {
          out += R"({"type":"paragraph"})";
        } else if constexpr (std::is_same_v<V, K::Heading>) {
          out += R"({"type":"heading","level":)";
          json_text::append_unsigned(out, value.level);
          out += '}';
        } else if constexpr (std::is_same_v<V, K::Bullet>) {
          out += R"({"type":"bullet"})";
        } else if constexpr (std::is_same_v<V, K::Numbered>) {
          out += R"({"type":"numbered","number":)";
          json_text::append_unsigned(out, value.number);
          out += '}';
        } else if constexpr (std::is_same_v<V, K::Task>) {
          out += value.checked ? R"({"type":"task","checked":true})" : R"({"type":"task","checked":false})";
        } else if constexpr (std::is_same_v<V, K::Quote>) {
          out += R"({"type":"quote"})";
        } else if constexpr (std::is_same_v<V, K::Code>) {
          out += R"({"type":"code","language":)";
          // The language is the only free text in a kind, so it needs JSON escaping; the other
          // values are numbers or fixed literals.
          json_text::append_string(out, value.language);
          out += '}';
        } else if constexpr (std::is_same_v<V, K::Divider>) {
          out += R"({"type":"divider"})";
        } else {
          out += R"({"type":"source"})";
        }
      },
      kind.value);
}

}  // namespace

// The span refers to a constant array with static storage, so callers may keep it.
std::span<const BlockToolHandler> block_tools() {
  return kBlockTools;
}

// The compact text of `blocks(note)`, written block by block.
void append_blocks(std::string& out, const store::Note& note) {
  const ::blocks::Document doc = ::blocks::Document::parse(note.markdown);
  out += R"({"id":)";
  json_text::append_string(out, note.id);
  out += R"(,"revision":)";
  json_text::append_integer(out, note.revision);
  out += R"(,"blocks":[)";
  for (size_t i = 0; i < doc.blocks.size(); ++i) {
    const ::blocks::Block& block = doc.blocks[i];
    // The comma goes before every entry except the first, which leaves a page without blocks with
    // a well-formed empty array.
    out += i == 0 ? R"({"index":)" : R"(,{"index":)";
    json_text::append_unsigned(out, i);
    out += R"(,"kind":)";
    append_kind(out, block.kind);
    out += R"(,"text":)";
    json_text::append_string(out, block.text());
    out += R"(,"markdown":)";
    // When the block has source text, it is written straight from there; otherwise the Markdown is
    // generated by the call that `blocks` uses for every block.
    if (const auto& source = block.source()) {
      json_text::append_string(out, *source);
    } else {
      json_text::append_string(out, block.markdown());
    }
    out += '}';
  }
  out += "]}";
}

// Builds the view as a tree for callers that need a JSON value. Keys keep their insertion order,
// so the order of the assignments below is the order in the output and has to stay in step with
// `append_blocks`.
Json blocks(const store::Note& note) {
  const ::blocks::Document doc = ::blocks::Document::parse(note.markdown);
  Json entries = Json::array();
  for (size_t i = 0; i < doc.blocks.size(); ++i) {
    const ::blocks::Block& block = doc.blocks[i];
    Json entry = Json::object();
    // The position in this parse is the number `edit_note_block` takes as `index`. It holds for
    // this revision only: after an insertion at 1, the former block 1 is numbered 2.
    entry["index"] = i;
    entry["kind"] = kind_json(block.kind);
    entry["text"] = block.text();
    entry["markdown"] = block.markdown();
    entries.push_back(std::move(entry));
  }
  Json view = Json::object();
  view["id"] = note.id;
  view["revision"] = note.revision;
  view["blocks"] = std::move(entries);
  return view;
}

}  // namespace mcp
