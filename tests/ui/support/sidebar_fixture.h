// Small page fixtures for the sidebar tree, its motion and its drop planning.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "src/note_tree.h"
#include "src/store.h"

namespace ui_test {

inline store::NoteSummary page(std::string id, std::optional<std::string> parent = std::nullopt,
                               std::optional<std::string> group = std::nullopt) {
  store::NoteSummary summary;
  summary.group_id = std::move(group);
  summary.title = "Title " + id;
  summary.id = std::move(id);
  summary.parent_id = std::move(parent);
  summary.revision = 1;
  return summary;
}

struct TreeFixture {
  std::vector<store::NoteSummary> summaries;
  std::vector<store::SidebarGroup> groups;
  std::vector<std::string> expanded;

  note_tree::NoteTree build() const {
    note_tree::NoteTree tree;
    tree.groups = groups;
    tree.expanded.insert(expanded.begin(), expanded.end());
    tree.set_notes(summaries);
    return tree;
  }
};

// One line per row: "a" a page at depth 0, "..b" a page at depth 1, "+" after a page with
// children (or a group with pages), "[g]" a group header, "(g)" an empty-group placeholder,
// "..-a" the placeholder under page a, "~" a spacer.
inline std::string describe(const note_tree::NoteTree& tree, const std::vector<store::NoteSummary>& summaries,
                            const note_tree::TreeRow& row) {
  std::string line(row.depth * 2, '.');
  if (row.spacer) {
    line += "~";
  } else if (row.group) {
    const std::string& id = tree.groups[*row.group].id;
    line += row.empty ? "(" + id + ")" : "[" + id + "]";
  } else {
    line += (row.empty ? "-" : "") + summaries[row.note].id;
  }
  if (row.has_children) line += "+";
  return line;
}

inline std::vector<std::string> describe(const note_tree::NoteTree& tree,
                                         const std::vector<store::NoteSummary>& summaries) {
  std::vector<std::string> lines;
  for (const note_tree::TreeRow& row : tree.rows) lines.push_back(describe(tree, summaries, row));
  return lines;
}

}  // namespace ui_test
