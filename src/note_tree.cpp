/*
 * Turns a flat list of page summaries and sidebar groups into the visible rows of a tree, and
 * answers lookups on it. set_notes must run first: it fills the id index, then the child, group
 * and root lists, which hold summary positions instead of copies. list_rows walks those lists,
 * guided by the expanded ids, to produce the rows and the end of each visible subtree. toggle and
 * reveal change only the expanded ids and rebuild the rows from the same lists, so they rely on
 * the slice matching the one last given to set_notes.
 */
#include "src/note_tree.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace note_tree {
namespace {

TreeRow page_row(std::size_t note, std::size_t depth, bool has_children) {
  TreeRow row;
  row.note = note;
  row.depth = depth;
  row.has_children = has_children;
  return row;
}

// The row keeps its page's index, but `empty` stops it from counting as a page, so searches for
// the page's own row pass over it.
TreeRow page_placeholder(std::size_t note, std::size_t depth) {
  TreeRow row = page_row(note, depth, false);
  row.empty = true;
  return row;
}

TreeRow group_row(std::size_t group, bool has_children, bool empty) {
  TreeRow row;
  row.group = group;
  row.has_children = has_children;
  row.empty = empty;
  return row;
}

TreeRow spacer_row() {
  TreeRow row;
  row.spacer = true;
  return row;
}

}  // namespace

// Entries past size_ keep their old strings; zeroed slots are what make them unreachable.
void IdIndex::clear() {
  size_ = 0;
  std::fill(slots_.begin(), slots_.end(), 0);
}

// Slot counts are powers of two, which the mask in slot_of depends on. With 16 slots, a ninth id
// asks for 18 and gets 32.
void IdIndex::reserve(std::size_t count) {
  // At most half the slots in use keeps probe runs short.
  if (count * 2 > slots_.size()) grow(std::bit_ceil(std::max<std::size_t>(count * 2, 16)));
  if (entries_.size() < count) entries_.resize(count);
}

// Entries stay where they are and only the slots are filled again, because an id's slot depends on
// the table's size.
void IdIndex::grow(std::size_t slot_count) {
  slots_.assign(slot_count, 0);
  for (std::size_t e = 0; e < size_; ++e)
    slots_[slot_of(entries_[e].first)] = static_cast<std::uint32_t>(e + 1);
}

// Returns the id's slot or the free slot where it would go. The slots must not be empty, and the
// loop ends because reserve keeps at least half of them free. With 16 slots, a probe that starts
// at 15 goes on at 0.
std::size_t IdIndex::slot_of(std::string_view id) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = IdHash{}(id)&mask;; slot = (slot + 1) & mask) {
    std::uint32_t entry = slots_[slot];
    if (entry == 0 || entries_[entry - 1].first == id) return slot;
  }
}

bool IdIndex::emplace(std::string_view id, std::size_t value) {
  // Room is made before the slot is looked up, since growing would leave a slot number found
  // earlier pointing at the wrong place.
  reserve(size_ + 1);
  std::size_t slot = slot_of(id);
  if (slots_[slot] != 0) return false;
  entries_[size_].first.assign(id);
  entries_[size_].second = value;
  slots_[slot] = static_cast<std::uint32_t>(++size_);
  return true;
}

std::optional<std::size_t> IdIndex::find(std::string_view id) const {
  if (slots_.empty()) return std::nullopt;
  std::uint32_t entry = slots_[slot_of(id)];
  if (entry == 0) return std::nullopt;
  return entries_[entry - 1].second;
}

void NoteTree::set_notes(Summaries summaries) {
  index.clear();
  index.reserve(summaries.size());
  // All ids are indexed before any parent is looked up, because a child may come before its parent
  // in the summaries.
  for (std::size_t i = 0; i < summaries.size(); ++i) index.emplace(summaries[i].id, i);

  // Cleared in place: a refresh over much the same pages reuses the lists' storage.
  children.resize(summaries.size());
  for (auto& list : children) list.clear();
  roots.clear();
  group_pages.resize(groups.size());
  for (auto& list : group_pages) list.clear();
  IdIndex group_positions;
  group_positions.reserve(groups.size());
  for (std::size_t g = 0; g < groups.size(); ++g) group_positions.emplace(groups[g].id, g);

  for (std::size_t i = 0; i < summaries.size(); ++i) {
    const store::NoteSummary& summary = summaries[i];
    // A page whose parent is not listed is shown as a root page.
    if (summary.parent_id) {
      // A listed parent takes precedence over the page's own group, so a child page appears under
      // its parent only.
      if (auto parent = index.find(*summary.parent_id)) {
        children[*parent].push_back(i);
        continue;
      }
    }
    if (summary.group_id) {
      if (auto group = group_positions.find(*summary.group_id)) {
        group_pages[*group].push_back(i);
        continue;
      }
    }
    roots.push_back(i);
  }

  // Forgetting stale ids and marking the open pages is one pass over the expanded ids.
  std::vector<char> open(summaries.size(), 0);
  std::erase_if(expanded, [&](const std::string& id) {
    if (std::optional<std::size_t> note = index.find(id)) {
      open[*note] = 1;
      return false;
    }
    // An id that is not a page survives only as a group; collapsing it here would close groups on
    // each refresh.
    return !group_positions.contains(id);
  });
  list_rows(summaries, open);
}

void NoteTree::rebuild(Summaries summaries) {
  std::vector<char> open(summaries.size(), 0);
  for (const std::string& id : expanded) {
    std::optional<std::size_t> note = index.find(id);
    // The index dates from the last set_notes, so a position may lie outside a shorter slice.
    if (note && *note < open.size()) open[*note] = 1;
  }
  list_rows(summaries, open);
}

void NoteTree::list_rows(Summaries summaries, const std::vector<char>& open) {
  rows.clear();
  auto list_pages = [&](const std::vector<std::size_t>& section) {
    // Depth first, each page before its children, children in summary order. Only pages reached
    // from a root are listed, so a cycle of parent links (never reachable from a root) is skipped.
    std::vector<std::pair<std::size_t, std::size_t>> stack;
    // Pushed in reverse so that the first page of the section is popped first; the children below
    // are pushed the same way.
    for (auto it = section.rbegin(); it != section.rend(); ++it) stack.emplace_back(*it, 0);
    while (!stack.empty()) {
      auto [note, depth] = stack.back();
      stack.pop_back();
      if (note >= summaries.size() || note >= children.size()) continue;
      const std::vector<std::size_t>& kids = children[note];
      rows.push_back(page_row(note, depth, !kids.empty()));
      if (!open[note]) continue;
      if (kids.empty()) rows.push_back(page_placeholder(note, depth + 1));
      for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.emplace_back(*it, depth + 1);
    }
  };

  list_pages(roots);
  for (std::size_t g = 0; g < groups.size(); ++g) {
    bool has_pages = g < group_pages.size() && !group_pages[g].empty();
    // A spacer separates a group header from pages or a placeholder above it. Headers of collapsed
    // groups follow one another without one, and a header in the first row has none.
    if (!rows.empty() && (rows.back().is_page() || rows.back().empty)) rows.push_back(spacer_row());
    rows.push_back(group_row(g, has_pages, false));
    if (!expanded.contains(groups[g].id)) continue;
    if (!has_pages) {
      rows.push_back(group_row(g, false, true));
      continue;
    }
    list_pages(group_pages[g]);
  }

  // From the bottom up, each row's end is the furthest end among the deeper rows right below it.
  subtree_ends.assign(summaries.size(), 0);
  // For A at depth 0, its children B and C at depth 1, then D at depth 0, in rows 0 to 3, the walk
  // stacks D, C and B with their own rows as ends. A then pops B and C and takes end 2, while D
  // stays because it is no deeper.
  std::vector<std::pair<std::size_t, std::size_t>> stack;  // (depth, end)
  for (std::size_t r = rows.size(); r-- > 0;) {
    const TreeRow& row = rows[r];
    // No subtree reaches across a group header or spacer, so the ends gathered below are dropped.
    if (row.group || row.spacer) {
      stack.clear();
      continue;
    }
    std::size_t end = r;
    while (!stack.empty() && stack.back().first > row.depth) {
      end = std::max(end, stack.back().second);
      stack.pop_back();
    }
    // A placeholder records no end of its own, but it is stacked, so an open childless page ends
    // at its placeholder.
    if (row.is_page() && row.note < subtree_ends.size()) subtree_ends[row.note] = end;
    stack.emplace_back(row.depth, end);
  }
}

void NoteTree::toggle(std::string_view id, Summaries summaries) {
  // The id is not checked: one that names nothing stays in the set until the next set_notes drops
  // it.
  if (auto it = expanded.find(id); it != expanded.end()) {
    expanded.erase(it);
  } else {
    expanded.emplace(id);
  }
  rebuild(summaries);
}

// Climbs from the page to its topmost listed ancestor, expanding each parent on the way but not
// the page itself.
std::optional<std::size_t> NoteTree::reveal(std::string_view id, Summaries summaries) {
  std::optional<std::size_t> found = note_index(id);
  if (!found || *found >= summaries.size()) return std::nullopt;
  const std::size_t page = *found;

  // A damaged file may link parents in a cycle: a chain longer than the page count is one.
  bool added = false;
  std::size_t current = page;
  for (std::size_t steps = 0; steps < summaries.size(); ++steps) {
    const std::optional<std::string>& parent_id = summaries[current].parent_id;
    std::optional<std::size_t> parent = parent_id ? note_index(*parent_id) : std::nullopt;
    if (!parent || *parent >= summaries.size()) {
      // Only the topmost ancestor's group matters, as that is where set_notes placed the whole
      // branch.
      if (const auto& group = summaries[current].group_id) added |= expanded.emplace(*group).second;
      break;
    }
    added |= expanded.emplace(*parent_id).second;
    current = *parent;
  }
  if (added) rebuild(summaries);

  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (rows[r].is_page() && rows[r].note == page) return r;
  }
  // A page in a parent cycle, or below one, has an index but no row, and ends up here.
  return std::nullopt;
}

std::optional<std::size_t> NoteTree::note_index(std::string_view id) const {
  return index.find(id);
}

std::optional<TreeRow> NoteTree::subtree_end(std::size_t note) const {
  if (note >= subtree_ends.size() || rows.empty()) return std::nullopt;
  std::size_t end = subtree_ends[note];
  if (end >= rows.size()) return std::nullopt;
  return rows[end];
}

std::size_t NoteTree::subtree_count(std::string_view id) const {
  std::optional<std::size_t> page = note_index(id);
  if (!page) return 0;
  // No subtree holds more pages than there are; a count reaching that is going round a cycle.
  std::size_t count = 0;
  std::vector<std::size_t> stack{*page};
  while (!stack.empty() && count < children.size()) {
    std::size_t note = stack.back();
    stack.pop_back();
    ++count;
    // Walks the child lists instead of the rows, so collapsed pages are counted too.
    if (note < children.size()) stack.insert(stack.end(), children[note].begin(), children[note].end());
  }
  return count;
}

std::optional<std::size_t> NoteTree::last_root() const {
  if (roots.empty()) return std::nullopt;
  return roots.back();
}

}  // namespace note_tree
