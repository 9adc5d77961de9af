// The sidebar's tree as plain data: the flat list of visible rows built from the page summaries
// and the sidebar groups, and the lookups the sidebar's commands, keys and drag and drop need.
// The tree keeps indices into the summaries slice it was last set from; every call that reads
// pages takes that slice again, and an index that does not fit it is treated as naming nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "src/store.h"

namespace note_tree {

// One visible row: a page, a group header, the spacer before a group, or the placeholder of an
// expanded group or page that holds nothing.
struct TreeRow {
  // The page's summary index (for a page placeholder, its page); meaningless on groups and spacers.
  std::size_t note = 0;
  // Position in the tree's groups of a group header or an empty-group placeholder.
  std::optional<std::size_t> group;
  bool spacer = false;
  bool empty = false;
  std::size_t depth = 0;
  // A page with child pages (shown or not), or a group with at least one page.
  bool has_children = false;

  bool is_page() const { return !group && !spacer && !empty; }

  bool operator==(const TreeRow&) const = default;
};

// Lets the id maps and sets be searched with a string_view without building a string.
struct IdHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view id) const { return std::hash<std::string_view>{}(id); }
};
using IdSet = std::unordered_set<std::string, IdHash, std::equal_to<>>;

// Id to index in one flat open-addressed table: a lookup touches one slot and one entry, and
// refilling it with the same ids reuses the stored strings instead of allocating them again.
class IdIndex {
 public:
  // Forgets every id but keeps the storage.
  void clear();
  void reserve(std::size_t count);
  // Adds the id unless it is already there (the first value stays); true when added.
  bool emplace(std::string_view id, std::size_t value);
  std::optional<std::size_t> find(std::string_view id) const;
  bool contains(std::string_view id) const { return find(id).has_value(); }
  std::size_t size() const { return size_; }

 private:
  std::size_t slot_of(std::string_view id) const;
  void grow(std::size_t slot_count);

  std::vector<std::pair<std::string, std::size_t>> entries_;  // the first size_ are in use
  std::size_t size_ = 0;
  std::vector<std::uint32_t> slots_;  // 0 free, else entry position + 1
};

using Summaries = std::span<const store::NoteSummary>;

struct NoteTree {
  // Ids of the pages and groups whose contents are shown; the one state kept across set_notes.
  IdSet expanded;
  // The visible rows, top to bottom.
  std::vector<TreeRow> rows;
  // Assigned by the owner before it calls set_notes.
  std::vector<store::SidebarGroup> groups;
  // Per group (by position), its root pages in summary order.
  std::vector<std::vector<std::size_t>> group_pages;
  // Note id to summary index.
  IdIndex index;
  // Per summary, its child pages in summary order.
  std::vector<std::vector<std::size_t>> children;
  // Root pages of no known group, in summary order.
  std::vector<std::size_t> roots;
  // Per summary, the row index of the last row of a visible page's visible subtree; 0 when hidden.
  std::vector<std::size_t> subtree_ends;

  // Rebuilds every lookup from the summaries and `groups`, forgets expanded ids that name
  // nothing any more, then rebuilds the rows.
  void set_notes(Summaries summaries);
  // Recomputes the rows and subtree ends from the lookups and `expanded`.
  void rebuild(Summaries summaries);
  // Expands a collapsed page or group, collapses an expanded one.
  void toggle(std::string_view id, Summaries summaries);
  // Expands the page's ancestors and its root's group (rebuilding only when that added an id) and
  // returns the index of the page's row; none for an unknown page.
  std::optional<std::size_t> reveal(std::string_view id, Summaries summaries);
  std::optional<std::size_t> note_index(std::string_view id) const;
  // The last visible row of the page's visible subtree (its own row when collapsed or childless).
  std::optional<TreeRow> subtree_end(std::size_t note) const;
  // Pages in the page's whole subtree, itself included, whatever is expanded; 0 for an unknown id.
  std::size_t subtree_count(std::string_view id) const;
  std::optional<std::size_t> last_root() const;

 private:
  // The rows and subtree ends, given which summaries are expanded pages.
  void list_rows(Summaries summaries, const std::vector<char>& open);
};

}  // namespace note_tree
