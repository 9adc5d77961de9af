// The slash menu filtered by what is typed after the slash and chosen from with Enter, and the
// block-type menu converting the active block, each checked against the page's Markdown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/support/editor_harness.h"

namespace {

using block_editor::BlockEditor;
using tarvic_ui::menu::ItemKind;
using tarvic_ui::menu::Menu;
using ui_test::EditorHarness;

const Menu& slash_menu(EditorHarness& h) {
  return h.editor().slash_menu.read(h.app());
}

// The labels of the slash menu's block entries, between its group label and its separator.
std::vector<std::string> slash_entries(EditorHarness& h) {
  std::vector<std::string> labels;
  for (const tarvic_ui::menu::MenuItem& item : slash_menu(h).items()) {
    if (item.variant.kind == ItemKind::Separator) break;
    if (item.variant.kind == ItemKind::Normal) labels.push_back(item.label);
  }
  return labels;
}

template <class F>
void update_menu(EditorHarness& h, const gui::Entity<Menu>& menu, F&& fn) {
  menu.update(h.app(), [&](Menu& m, gui::Context<Menu>& c) { fn(m, c); });
  h.settle();
}

struct FilterCase {
  std::string typed;
  std::vector<std::string> entries;
};

TEST(BlockEditorMenusTest, TheTextAfterTheSlashesFiltersTheMenuAndHighlightsTheFirstEntry) {
  const std::vector<std::string> headings{"Título 1", "Título 2", "Título 3"};
  const std::vector<FilterCase> cases{
      {"/",
       {"Texto", "Título 1", "Título 2", "Título 3", "Lista", "Lista numerada", "Checklist", "Citação",
        "Código", "Divisor"}},
      // A substring anywhere in the label: the checklist holds "lis" too.
      {"/lis", {"Lista", "Lista numerada", "Checklist"}},
      {"/LIS", {"Lista", "Lista numerada", "Checklist"}},
      {"//cód", {"Código"}},
      {"/tít", headings},
      {"/TÍT", headings},
      // Accents are not folded away.
      {"/titulo", {}},
      {"/cod", {}},
  };
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.typed);
    EditorHarness h;
    h.activate(0, 0);
    h.type(c.typed);
    EXPECT_TRUE(h.editor().slash_open);
    EXPECT_TRUE(slash_menu(h).is_open());
    EXPECT_EQ(slash_entries(h), c.entries);
    const auto& items = slash_menu(h).items();
    ASSERT_GE(items.size(), 3u);
    EXPECT_EQ(items.front().label, "Blocos básicos");
    EXPECT_EQ(items.front().variant.kind, ItemKind::GroupLabel);
    EXPECT_EQ(items.back().label, "Fechar menu");
    EXPECT_EQ(items.back().shortcut_text, std::optional<std::string>("esc"));
    EXPECT_EQ(items[items.size() - 2].variant.kind, ItemKind::Separator);
    if (c.entries.empty()) {
      ASSERT_EQ(items.size(), 4u);
      EXPECT_EQ(items[1].label, "Nenhum bloco encontrado");
      EXPECT_EQ(items[1].variant.kind, ItemKind::GroupLabel);
      EXPECT_EQ(slash_menu(h).highlighted(), std::optional<size_t>(3));
    } else {
      EXPECT_EQ(slash_menu(h).highlighted(), std::optional<size_t>(1));
    }
  }
}

TEST(BlockEditorMenusTest, SlashEntriesShowTheirTypesIconAndMarkdownHint) {
  EditorHarness h;
  h.activate(0, 0);
  h.type("/");
  const auto& items = slash_menu(h).items();
  ASSERT_EQ(items.size(), 13u);
  EXPECT_EQ(items[1].icon_path, std::optional<std::string>("iconoir/regular/text.svg"));
  EXPECT_EQ(items[1].shortcut_text, std::nullopt);
  EXPECT_EQ(items[3].shortcut_text, std::optional<std::string>("##"));
  EXPECT_EQ(items[9].icon_path, std::optional<std::string>("iconoir/regular/code-brackets.svg"));
  EXPECT_EQ(items[9].shortcut_text, std::optional<std::string>("```"));
  EXPECT_EQ(items[10].shortcut_text, std::optional<std::string>("---"));
}

TEST(BlockEditorMenusTest, EnterChoosesTheHighlightedEntryAndClearsTheQuery) {
  EditorHarness h("before");
  h.activate(0, 6);
  h.key("enter");
  h.type("/tít");
  h.key("enter");
  EXPECT_EQ(h.block_count(), 2u);
  EXPECT_EQ(h.block(1).kind, blocks::Kind(blocks::Kind::Heading{1}));
  EXPECT_FALSE(h.editor().slash_open);
  EXPECT_FALSE(slash_menu(h).is_open());
  EXPECT_EQ(h.active_index(), 1u);
  EXPECT_TRUE(h.input_focused(1));
  EXPECT_EQ(h.caret(), 0u);
  EXPECT_EQ(h.value(), "before\n\n# ");
  h.type("Plan");
  EXPECT_EQ(h.value(), "before\n\n# Plan");

  // Down moves the highlight to the second heading; the caret stays where it was.
  EditorHarness g("above");
  g.activate(0, 5);
  g.key("enter");
  g.type("/tít");
  g.key("down");
  EXPECT_EQ(slash_menu(g).highlighted(), std::optional<size_t>(2));
  EXPECT_EQ(g.active_index(), 1u);
  EXPECT_EQ(g.caret(), 5u);  // bytes
  g.key("enter");
  EXPECT_EQ(g.value(), "above\n\n## ");
  // One undo step takes the conversion back to the typed query.
  g.key("cmd-z");
  EXPECT_TRUE(g.block(1).kind.is<blocks::Kind::Paragraph>());
  EXPECT_EQ(g.value(), "above\n\n/tít");
}

TEST(BlockEditorMenusTest, UpAndDownWrapInTheOpenSlashMenuAndEscapeClosesIt) {
  EditorHarness h("above");
  h.activate(0, 5);
  h.key("enter");
  h.type("/tít");
  // Up from the first heading wraps to "Fechar menu", the last entry; Down wraps back.
  h.key("up");
  EXPECT_EQ(slash_menu(h).highlighted(), std::optional<size_t>(5));
  EXPECT_EQ(h.active_index(), 1u);
  h.key("down");
  EXPECT_EQ(slash_menu(h).highlighted(), std::optional<size_t>(1));
  h.key("escape");
  EXPECT_FALSE(h.editor().slash_open);
  EXPECT_FALSE(slash_menu(h).is_open());
  EXPECT_FALSE(slash_menu(h).tween().moving());
  EXPECT_EQ(h.value(), "above\n\n/tít");
  // With the menu closed, Up goes back to moving between blocks.
  h.key("up");
  h.key("up");
  EXPECT_EQ(h.active_index(), 0u);
}

TEST(BlockEditorMenusTest, ChoosingCloseMenuKeepsTheTypedTextAndTypingReopensIt) {
  EditorHarness h;
  h.activate(0, 0);
  h.type("/titulo");
  h.key("enter");  // nothing matched: the highlight is on "Fechar menu"
  EXPECT_FALSE(h.editor().slash_open);
  EXPECT_EQ(h.block_count(), 1u);
  EXPECT_EQ(h.value(), "/titulo");
  h.type("s");
  EXPECT_TRUE(h.editor().slash_open);
  EXPECT_TRUE(slash_menu(h).is_open());
  // Enter with the menu closed again splits the block as usual.
  h.key("enter");
  h.key("enter");
  EXPECT_EQ(h.block_count(), 2u);
}

TEST(BlockEditorMenusTest, DeleteAtTheEndOfTheQueryJoinsTheNextBlockAndClosesTheMenu) {
  // The next block's text is a query too: chosen from the menu, it would be cleared with the slash.
  EditorHarness h("lista");
  h.activate(0, 0);
  h.key("enter");
  h.key("up");
  ASSERT_EQ(h.active_index(), 0u);
  h.type("/");
  ASSERT_TRUE(slash_menu(h).is_open());
  h.key("delete");
  ASSERT_EQ(h.block_count(), 1u);
  EXPECT_EQ(h.block(0).text(), "/lista");
  EXPECT_FALSE(h.editor().slash_open);
  EXPECT_FALSE(slash_menu(h).is_open());
  // Enter is an ordinary Enter again: it splits, and the joined text stays.
  h.key("enter");
  ASSERT_EQ(h.block_count(), 2u);
  EXPECT_EQ(h.block(0).text(), "/");
  EXPECT_EQ(h.block(1).text(), "lista");
  EXPECT_TRUE(h.block(1).kind.is<blocks::Kind::Paragraph>());
}

TEST(BlockEditorMenusTest, ChoosingInTheBlockTypeMenuConvertsTheActiveBlock) {
  EditorHarness h("hello\n\nworld");
  h.activate(1, 2);
  const gui::Entity<Menu> menu = h.editor().type_menu;
  update_menu(h, menu, [](Menu& m, auto& c) {
    m.set_open(true, c);
    m.activate(2, c);  // "Título 2"
  });
  EXPECT_EQ(h.value(), "hello\n\n## world");
  EXPECT_FALSE(menu.read(h.app()).is_open());
  const auto& items = menu.read(h.app()).items();
  ASSERT_EQ(items.size(), 10u);
  EXPECT_EQ(items[2].icon_path, std::optional<std::string>("iconoir/regular/check.svg"));
  EXPECT_EQ(items[0].icon_path, std::optional<std::string>("iconoir/regular/text.svg"));
  EXPECT_EQ(items[1].icon_path, std::optional<std::string>("iconoir/regular/text-size.svg"));

  // Choosing the kind the block has changes nothing.
  const size_t steps = h.editor().undo.size();
  update_menu(h, menu, [](Menu& m, auto& c) { m.activate(2, c); });
  EXPECT_EQ(h.editor().undo.size(), steps);
  EXPECT_EQ(h.value(), "hello\n\n## world");

  // A block selected as a whole stays selected, and a divider keeps the text in a paragraph after it.
  h.with([&](BlockEditor& e, gui::Window& w, auto& c) { e.select_block(e.document.blocks[0].id, w, c); });
  update_menu(h, menu, [](Menu& m, auto& c) { m.activate(9, c); });
  EXPECT_EQ(h.editor().selected, h.block(0).id);
  EXPECT_EQ(h.value(), "---\n\nhello\n\n## world");
}

TEST(BlockEditorMenusTest, TheBlockTypeMenuMarksTheCurrentKind) {
  struct Case {
    std::string markdown;
    std::optional<size_t> checked;
  };
  const std::vector<Case> cases{
      {"5. five", 5},
      {"- [x] done", 6},
      {"```js\nlet a\n```", 8},
      {"#### deep", std::nullopt},  // a heading deeper than the table shows as Markdown
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.markdown);
    EditorHarness h(c.markdown);
    h.with([&](BlockEditor& e, gui::Window& w, auto& cx) { e.select_block(e.document.blocks[0].id, w, cx); });
    const auto& items = h.editor().type_menu.read(h.app()).items();
    ASSERT_EQ(items.size(), 10u);
    for (size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i].icon_path == std::optional<std::string>("iconoir/regular/check.svg"), c.checked == i)
          << i;
    }
  }
  EXPECT_EQ(block_editor::kind_display(blocks::Kind::Heading{4}),
            (std::pair<std::string_view, std::string_view>{"Markdown", "iconoir/regular/code-brackets.svg"}));

  // Choosing "Lista numerada" for a list that starts at 5 changes nothing.
  EditorHarness h("5. five");
  h.activate(0, 0);
  update_menu(h, h.editor().type_menu, [](Menu& m, auto& c) { m.activate(5, c); });
  EXPECT_EQ(h.value(), "5. five");
}

}  // namespace
