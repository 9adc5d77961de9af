// A launched window over a real database for the sidebar's commands and drag and drop: a second
// connection that plays another process, and the sidebar tree written out by page titles.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gui/test/test_platform.h"
#include "src/macos.h"
#include "src/note_tree.h"
#include "src/store.h"
#include "src/ui.h"
#include "tests/common/temp_dir.h"
#include "tests/ui/support/panel_shell.h"

namespace sidebar_test {

using namespace std::chrono_literals;

// One line per row, indented two dots per level: a page by its title, "[title]" a group header,
// "(title)" an empty group's placeholder, "-title" the placeholder under an empty expanded page,
// "~" the spacer before a group.
inline std::vector<std::string> outline(const note_tree::NoteTree& tree,
                                        const std::vector<store::NoteSummary>& summaries) {
  std::vector<std::string> lines;
  for (const note_tree::TreeRow& row : tree.rows) {
    std::string line(row.depth * 2, '.');
    if (row.spacer) {
      line += "~";
    } else if (row.group) {
      const std::string& title = tree.groups[*row.group].title;
      line += row.empty ? "(" + title + ")" : "[" + title + "]";
    } else {
      line += (row.empty ? "-" : "") + summaries[row.note].title;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// The window's panel over a real database file, with another process's connection beside it.
class PanelShell : public ui_test::PanelShell {
 public:
  using ui_test::PanelShell::PanelShell;

  // Another process's connection to the same file.
  store::Store& other() {
    if (!other_) other_.emplace(std::move(*store::Store::open(path())));
    return *other_;
  }

  // The panel's tree as it shows now.
  std::vector<std::string> rows() { return outline(panel().tree, panel().summaries); }
  // The stored hierarchy as the other connection reads it, every parent and group expanded: parents,
  // groups and sibling order in one picture.
  std::vector<std::string> stored_rows() {
    auto summaries = other().list_summaries();
    auto groups = other().list_groups();
    EXPECT_TRUE(summaries && groups);
    note_tree::NoteTree tree;
    tree.groups = *groups;
    for (const auto& s : *summaries)
      if (s.parent_id) tree.expanded.insert(*s.parent_id);
    for (const auto& g : *groups) tree.expanded.insert(g.id);
    tree.set_notes(*summaries);
    return outline(tree, *summaries);
  }
  std::optional<std::string> setting(std::string_view key) {
    auto value = other().setting(key);
    EXPECT_TRUE(value);
    return value ? *value : std::nullopt;
  }
  // The id of the page or group titled `title`, as the other connection reads it.
  std::string id_of(std::string_view title) {
    const auto summaries = other().list_summaries();
    for (const auto& s : summaries.value_or(std::vector<store::NoteSummary>{}))
      if (s.title == title) return s.id;
    const auto groups = other().list_groups();
    for (const auto& g : groups.value_or(std::vector<store::SidebarGroup>{}))
      if (g.title == title) return g.id;
    ADD_FAILURE() << "nothing titled " << title;
    return {};
  }
  std::string open_title() { return panel().note ? panel().note->title : std::string("<none>"); }
  bool focused(const gui::FocusHandle& handle) { return handle.is_focused(window()); }
  bool title_focused() { return focused(panel().title_input.read(app()).focus_handle()); }

  // The open page gets unsaved edits that another process then makes stale, so the next save fails.
  void make_save_fail() {
    with([](ui::Panel& p, gui::Window& w, ui::Panel::Cx& c) {
      p.title_input.update(c.app(), [&](auto& s, auto& ic) { s.set_value("Edited here", w, ic); });
      p.changed(c);
    });
    ASSERT_TRUE(panel().dirty);
    const store::Note& open = *panel().note;
    ASSERT_TRUE(other().update(open.id, open.title, "changed elsewhere", open.revision));
  }

 private:
  std::optional<store::Store> other_;
};

}  // namespace sidebar_test
