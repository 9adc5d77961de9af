// The sidebar's commands on a launched window over a real database: groups, new pages, moves,
// deletion with its confirmation, expansion and their effect on the store and the tree.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "tests/ui/support/sidebar_panel.h"

namespace {

using sidebar_test::PanelShell;
using Lines = std::vector<std::string>;

// The whole text the panel must show when a write carries a revision that is no longer the stored
// one. The move and deletion tests compare it for equality, so new wording in the store or the
// panel fails them.
constexpr std::string_view CONFLICT = "Note changed externally or was deleted (revision conflict)";

// Alfa with children Beta (which has Gama) and Delta; Epsilon at the root; group Casa with Zeta.
void family(store::Store& store) {
  // An ASSERT in this helper returns from the helper alone. Unless its caller checks for the
  // failure, the test goes on with a partly filled store and fails later on a missing title.
  auto alfa = store.create("Alfa", "a");
  auto beta = store.create_child("Beta", "b", alfa->id);
  ASSERT_TRUE(store.create_child("Gama", "g", beta->id));
  ASSERT_TRUE(store.create_child("Delta", "d", alfa->id));
  ASSERT_TRUE(store.create("Epsilon", "e"));
  auto casa = store.create_group("Casa");
  ASSERT_TRUE(store.create_in_group("Zeta", "z", casa->id));
  // Alfa is the page the panel starts with. Tests rely on it as the open page when they press Down
  // or expect a failed selection to change nothing.
  ASSERT_TRUE(store.select(alfa->id));
}

std::set<std::string> stored_expansion(PanelShell& shell) {
  const auto text = shell.setting("expanded_notes");
  EXPECT_TRUE(text);
  // The last argument turns exceptions off: malformed text gives a discarded value, which fails
  // the array check below with the text in its message instead of throwing out of the helper.
  const auto json = nlohmann::json::parse(text.value_or("null"), nullptr, false);
  EXPECT_TRUE(json.is_array()) << text.value_or("");
  // Compact: exactly the JSON writer's own form without spaces.
  EXPECT_EQ(*text, json.dump());
  // A set, because callers compare which ids are stored and not their order. An id stored twice
  // would pass unnoticed here.
  std::set<std::string> ids;
  if (json.is_array())
    for (const auto& id : json) ids.insert(id.get<std::string>());
  return ids;
}

// ---- Groups ----

TEST(SidebarGroups, ANewGroupIsNamedExpandedStoredAndOpensItsNameField) {
  PanelShell shell(family);
  shell.with([](ui::Panel& p, gui::Window& w, ui::Panel::Cx& c) { p.create_group(w, c); });
  // The group is looked up by its default title, which works because nothing in the family uses
  // that title.
  const std::string id = shell.id_of("Novo grupo");
  EXPECT_EQ(shell.panel().renaming_group, id);
  EXPECT_EQ(shell.panel().group_name_input.read(shell.app()).value(), "Novo grupo");
  EXPECT_TRUE(shell.focused(shell.panel().group_name_input.read(shell.app()).focus_handle()));
  EXPECT_TRUE(shell.panel().tree.expanded.contains(id));
  // The panel's own set and the saved setting are separate copies, so both are checked: an
  // expansion kept only in memory would pass the line above and fail here.
  EXPECT_TRUE(stored_expansion(shell).contains(id));
  // Its empty placeholder shows under the header, after the older group.
  const Lines rows = shell.rows();
  // Guards the iterator arithmetic below, since going two back from the end of a shorter vector is
  // undefined.
  ASSERT_GE(rows.size(), 2u);
  // In these lines brackets mark a group's header and parentheses the placeholder shown while the
  // group has no pages.
  EXPECT_EQ(Lines(rows.end() - 2, rows.end()), (Lines{"[Novo grupo]", "(Novo grupo)"}));
  EXPECT_FALSE(shell.panel().error);
}

TEST(SidebarGroups, FinishingTheNameStoresItUnlessItIsBlank) {
  struct Case {
    std::string typed;
    std::string stored;
  };
  // Blank names keep the default, and the fourth case makes blank include the no-break and
  // ideographic spaces, not just ASCII ones. The last case loses its outer spaces but keeps the
  // one between the words.
  const std::vector<Case> cases{{"Ideias", "Ideias"},
                                {"   ", "Novo grupo"},
                                {"", "Novo grupo"},
                                {"\u00a0\u3000 ", "Novo grupo"},
                                {"  Casa nova ", "Casa nova"}};
  for (const auto& c : cases) {
    // Each case gets its own shell, without the family, so the group it creates is the only one
    // and front() below must be it.
    PanelShell shell;
    shell.with([&](ui::Panel& p, gui::Window& w, ui::Panel::Cx& cx) {
      p.create_group(w, cx);
      // Setting the value needs the input's own context, ic, and not the panel's cx, which is why
      // it happens inside update.
      p.group_name_input.update(cx.app(), [&](auto& s, auto& ic) { s.set_value(c.typed, w, ic); });
      p.finish_group_rename(cx);
    });
    const auto groups = shell.other().list_groups();
    ASSERT_EQ(groups->size(), 1u);
    // The trimmed name has to reach the database as well as the panel's tree, which the next line
    // checks separately.
    EXPECT_EQ(groups->front().title, c.stored) << "typed '" << c.typed << "'";
    EXPECT_EQ(shell.panel().tree.groups.front().title, c.stored);
    EXPECT_FALSE(shell.panel().renaming_group);
    EXPECT_FALSE(shell.panel().error);
  }
}

TEST(SidebarGroups, EnterInTheNameFieldStoresTheNameAndLeavesTheFocusInTheTree) {
  PanelShell shell(family);
  shell.with([](ui::Panel& p, gui::Window& w, ui::Panel::Cx& c) { p.create_group(w, c); });
  // Selects the suggested name first, so that the typed text replaces it instead of being added to
  // it.
  shell.input().keystroke("cmd-a");
  shell.input().type("Projetos");
  ASSERT_TRUE(shell.input().keystroke("enter"));
  // Lets the work queued by the key finish before the panel's state is read.
  shell.cx().run_until_parked();
  EXPECT_FALSE(shell.id_of("Projetos").empty());
  EXPECT_FALSE(shell.panel().renaming_group);
  // The same Enter must not reach the tree once the focus is back there: it would open the editor.
  EXPECT_TRUE(shell.focused(shell.panel().tree_focus));
  EXPECT_FALSE(shell.panel().editor_focused);
  // The tree's keys work at once: Down goes from the open Alfa (collapsed) to the next root page.
  shell.input().keystroke("down");
  shell.cx().run_until_parked();
  EXPECT_EQ(shell.open_title(), "Epsilon");
}

TEST(SidebarGroups, StartingAnotherNameEditFinishesTheFirst) {
  PanelShell shell(family);
  const std::string casa = shell.id_of("Casa");
  shell.with([&](ui::Panel& p, gui::Window& w, ui::Panel::Cx& c) {
    p.create_group(w, c);
    p.group_name_input.update(c.app(), [&](auto& s, auto& ic) { s.set_value("Projetos", w, ic); });
    // Nothing here calls finish_group_rename, so rename_group itself must store the typed Projetos
    // before it takes over the field.
    p.rename_group(casa, w, c);
  });
  EXPECT_FALSE(shell.id_of("Projetos").empty());
  EXPECT_EQ(shell.panel().renaming_group, casa);
  // One input serves every group's rename, so it must be reloaded with the second group's title.
  // Left alone, it would still hold Projetos and would store that as Casa's name.
  EXPECT_EQ(shell.panel().group_name_input.read(shell.app()).value(), "Casa");
  // An id that names no group ends the edit and starts none.
  shell.with([&](ui::Panel& p, gui::Window& w, ui::Panel::Cx& c) { p.rename_group("no-such-group", w, c); });
  EXPECT_FALSE(shell.panel().renaming_group);
}

TEST(SidebarGroups, TheGroupMenuRenamesAddsAPageAndDeletesKeepingThePages) {
  PanelShell shell(family);
  const std::string casa = shell.id_of("Casa");
  // Without a target nothing happens.
  shell.with([&](ui::Panel& p, gui::Window& w, ui::Panel::Cx& c) { p.group_action(2, w, c); });
  // Action 2 deletes, so a count still at one shows that the missing target stopped it.
  EXPECT_EQ(shell.other().list_groups()->size(), 1u);

  shell.with([&](ui::Panel& p, gui::Window& w, ui::Panel::Cx& c) {
    // group_action works on this target and takes only a number: 0 starts a rename, 1 adds a page
    // to the group and 2 deletes the group.
    p.group_menu_target = casa;
    p.group_action(0, w, c);
  });
  EXPECT_EQ(shell.panel().renaming_group, casa);

  // The target is not set again here or before the deletion below, so the test also needs actions
  // 0 and 1 to leave it in place.
  shell.with([&](ui::Panel& p, gui::Window& w, ui::Panel::Cx& c) { p.group_action(1, w, c); });
  EXPECT_EQ(shell.open_title(), "Nova nota");
  // Two dots stand for each level of nesting, so ....Gama is two levels down, and a tilde comes
  // before each group.
  EXPECT_EQ(shell.stored_rows(),
            (Lines{"Alfa", "..Beta", "....Gama", "..Delta", "Epsilon", "~", "[Casa]", "Nova nota", "Zeta"}));

  // Deleting the group whose name is being typed drops the typed name; its pages stay as root pages.
  shell.with([&](ui::Panel& p, gui::Window& w, ui::Panel::Cx& c) {
    p.rename_group(casa, w, c);
    p.group_name_input.update(c.app(), [&](auto& s, auto& ic) { s.set_value("Outro nome", w, ic); });
    p.group_action(2, w, c);
  });
  EXPECT_FALSE(shell.panel().renaming_group);
  EXPECT_TRUE(shell.other().list_groups()->empty());
  // The typed name must have been dropped with the group. Finishing now has no edit to store and
  // must neither bring the group back nor report an error.
  shell.with([](ui::Panel& p, gui::Window&, ui::Panel::Cx& c) { p.finish_group_rename(c); });
  EXPECT_TRUE(shell.other().list_groups()->empty());
  const Lines rows = shell.stored_rows();
  // Compared as a set because the order of the released pages is not at issue. The absence of the
  // tilde and the header shows that no group is left.
  EXPECT_EQ(std::set<std::string>(rows.begin(), rows.end()),
            (std::set<std::string>{"Alfa", "..Beta", "....Gama", "..Delta", "Epsilon", "Zeta", "Nova nota"}));
  EXPECT_FALSE(shell.panel().error);
}

// ---- New pages ----

TEST(SidebarNewPages, ANewPageOpensWithItsTitleFocusedWhereverItIsMade) {
  struct Case {
    std::string name;
    // The shell is passed in so that a case can look up ids by title when it runs: every case has
    // a database of its own, so no id can be written into the table.
    std::function<void(PanelShell&, ui::Panel&, gui::Window&, ui::Panel::Cx&)> create;
    Lines stored;
  };
  const std::vector<Case> cases{
      {"under a page",
       [](PanelShell& s, ui::Panel& p, gui::Window& w, ui::Panel::Cx& c) {
         // Action 1 makes a child of the given page. Gama is two levels down, so the new page is
         // expected at three, with six dots.
         p.note_action(1, s.id_of("Gama"), w, c);
       },
       {"Alfa", "..Beta", "....Gama", "......Nova nota", "..Delta", "Epsilon", "~", "[Casa]", "Zeta"}},
      {"in a group",
       [](PanelShell& s, ui::Panel& p, gui::Window& w, ui::Panel::Cx& c) {
         p.new_group_note(s.id_of("Casa"), w, c);
       },
       {"Alfa", "..Beta", "....Gama", "..Delta", "Epsilon", "~", "[Casa]", "Nova nota", "Zeta"}},
      {"at the root",
       [](PanelShell&, ui::Panel& p, gui::Window& w, ui::Panel::Cx& c) { p.new_note(w, c); },
       {"Alfa", "..Beta", "....Gama", "..Delta", "Epsilon", "Nova nota", "~", "[Casa]", "Zeta"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PanelShell shell(family);
    shell.with([&](ui::Panel& p, gui::Window& w, ui::Panel::Cx& cx) { c.create(shell, p, w, cx); });
    EXPECT_EQ(shell.stored_rows(), c.stored);
    const std::string id = shell.id_of("Nova nota");
    const store::Note stored = *shell.other().get(id);
    EXPECT_EQ(stored.markdown, "");
    // The choice must also be saved, so that the stored selection and the open page name the same
    // id.
    EXPECT_EQ(shell.setting("selected_note"), id);
    ASSERT_TRUE(shell.panel().note);
    EXPECT_EQ(shell.panel().note->id, id);
    EXPECT_TRUE(shell.title_focused());
    EXPECT_TRUE(shell.panel().editor_focused);
    // Revealed: its row is in the panel's tree.
    const Lines rows = shell.rows();
    // Matching the end of the line accepts any indentation. Under Gama the row can only be listed
    // if Alfa, Beta and Gama were all expanded, as a child of a collapsed page has no row.
    EXPECT_NE(
        std::find_if(rows.begin(), rows.end(), [](const std::string& r) { return r.ends_with("Nova nota"); }),
        rows.end());
  }
}

TEST(SidebarNewPages, APageWhoseSelectionFailsStillShowsInTheTree) {
  // Two triggers are needed because the selection may be written as an insert or as an update of
  // an existing row. Both test the key, so other settings can still be written.
  PanelShell shell(family);
  // The window's selection write fails in the database itself; creating the page does not.
  ASSERT_TRUE(shell.other().connection().execute_batch(
      "CREATE TRIGGER no_select_insert BEFORE INSERT ON settings WHEN NEW.key = 'selected_note' "
      "BEGIN SELECT RAISE(ABORT, 'selection refused'); END;"
      "CREATE TRIGGER no_select_update BEFORE UPDATE ON settings WHEN NEW.key = 'selected_note' "
      "BEGIN SELECT RAISE(ABORT, 'selection refused'); END;"));
  // With no parent given, new_child makes a root page.
  shell.with([&](ui::Panel& p, gui::Window& w, ui::Panel::Cx& c) { p.new_child(std::nullopt, w, c); });
  ASSERT_TRUE(shell.panel().error);
  EXPECT_NE(shell.panel().error->find("selection refused"), std::string::npos) << *shell.panel().error;
  // The panel must not show a page whose selection was not stored, so the old one stays open.
  EXPECT_EQ(shell.open_title(), "Alfa");
  const Lines rows = shell.rows();
  // The page was created before the selection failed and is in the database, so the tree must be
  // reloaded on this path too.
  EXPECT_NE(std::find(rows.begin(), rows.end(), "Nova nota"), rows.end());
}

// ---- Every page command saves first ----

TEST(SidebarCommands, ACommandThatChangesPagesDoesNothingWhenTheSaveFails) {
  struct Case {
    std::string name;
    std::function<void(PanelShell&, ui::Panel&, gui::Window&, ui::Panel::Cx&)> run;
  };
  // The cases go through different entry points, and in note_action 2 moves a page to the root and
  // 4 asks to delete it. Each must save the open page before it acts.
  const std::vector<Case> cases{
      {"new child", [](PanelShell& s, ui::Panel& p, gui::Window& w,
                       ui::Panel::Cx& c) { p.new_child(s.id_of("Epsilon"), w, c); }},
      {"new group page", [](PanelShell& s, ui::Panel& p, gui::Window& w,
                            ui::Panel::Cx& c) { p.new_group_note(s.id_of("Casa"), w, c); }},
      {"move to root", [](PanelShell& s, ui::Panel& p, gui::Window& w,
                          ui::Panel::Cx& c) { p.note_action(2, s.id_of("Gama"), w, c); }},
      {"ask to delete", [](PanelShell& s, ui::Panel& p, gui::Window& w,
                           ui::Panel::Cx& c) { p.note_action(4, s.id_of("Epsilon"), w, c); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PanelShell shell(family);
    // Taken before saving is made to fail, so that it shows the pages as the family left them.
    const Lines before = shell.stored_rows();
    shell.make_save_fail();
    shell.with([&](ui::Panel& p, gui::Window& w, ui::Panel::Cx& cx) { c.run(shell, p, w, cx); });
    EXPECT_EQ(shell.stored_rows(), before);
    // Asking to delete writes nothing to the store by itself, so the rows above could not reveal
    // it. This is the check that matters for the last case.
    EXPECT_FALSE(shell.panel().pending_delete);
    EXPECT_TRUE(shell.panel().save_failed);
    ASSERT_TRUE(shell.panel().error);
    // Only the prefix is compared, which leaves the reason that follows it free to vary.
    EXPECT_TRUE(shell.panel().error->starts_with(ui::SAVE_FAILED_PREFIX)) << *shell.panel().error;
    // The edit must stay marked as unsaved after the failure, or a later save would skip it and
    // the text would be lost.
    EXPECT_TRUE(shell.panel().dirty);
  }
}

// ---- Moving to the root ----

TEST(SidebarMove, MovingToTheRootKeepsTheOpenPageOnItsNewRevision) {
  PanelShell shell(family);
  const std::string gama = shell.id_of("Gama");
  shell.with([&](ui::Panel& p, gui::Window& w, ui::Panel::Cx& c) {
    p.select(gama, w, c);
    p.note_action(2, gama, w, c);
  });
  EXPECT_EQ(shell.stored_rows(),
            (Lines{"Alfa", "..Beta", "..Delta", "Epsilon", "Gama", "~", "[Casa]", "Zeta"}));
  const store::Note stored = *shell.other().get(gama);
  ASSERT_TRUE(shell.panel().note);
  // The move gives the page a new revision. If the open copy kept the old one, the next save would
  // be refused as a conflict although nobody else had touched the page.
  EXPECT_EQ(shell.panel().note->revision, stored.revision);
  EXPECT_FALSE(shell.panel().note->parent_id);
  EXPECT_FALSE(shell.panel().error);
  // A later edit saves on that revision.
  shell.with([](ui::Panel& p, gui::Window& w, ui::Panel::Cx& c) {
    p.title_input.update(c.app(), [&](auto& s, auto& ic) { s.set_value("Gama solta", w, ic); });
    // The test reports the edit to the panel itself, so that save has a change to write.
    p.changed(c);
    EXPECT_TRUE(p.save(c));
  });
}

TEST(SidebarMove, MovesUseTheRevisionTheSidebarShows) {
  // Another process changes the page after the sidebar listed it: the move is refused, a root page
  // moved to the root included, and the tree stays as it was.
  for (const char* title : {"Gama", "Epsilon"}) {
    SCOPED_TRACE(title);
    PanelShell shell(family);
    const std::string id = shell.id_of(title);
    const store::Note current = *shell.other().get(id);
    // This write makes the revision listed in the sidebar stale, while the panel is not told of
    // it.
    ASSERT_TRUE(shell.other().update(id, current.title, "newer", current.revision));
    const Lines before = shell.rows();
    // move_note must send the revision the sidebar listed. Reading the newest one first would let
    // the move succeed and hide the other change.
    shell.with([&](ui::Panel& p, gui::Window& w, ui::Panel::Cx& c) { p.move_note(id, std::nullopt, w, c); });
    EXPECT_EQ(shell.panel().error, std::string(CONFLICT));
    // A refused move is not a failed save of the open page, so it must not raise that flag.
    EXPECT_FALSE(shell.panel().save_failed);
    EXPECT_EQ(shell.rows(), before);
    // Epsilon has no parent before or after, so for it only the error proves the refusal. For Gama
    // the parent must still be Beta.
    EXPECT_EQ(shell.other().get(id)->parent_id, current.parent_id);
  }
}

// ---- Deletion ----

TEST(SidebarDelete, AskingCountsTheSubtreeAndConfirmingReplacesTheOpenPage) {
  PanelShell shell(family);
  const std::string alfa = shell.id_of("Alfa");
  const std::string gama = shell.id_of("Gama");
  shell.with([&](ui::Panel& p, gui::Window& w, ui::Panel::Cx& c) {
    // Gama is opened because it lies under both Beta and Alfa, so the deletion confirmed below
    // takes the open page with it.
    p.select(gama, w, c);
    // Set by hand so that the check after confirming can show that it is cleared.
    p.note_menu_target = alfa;
    p.request_delete(shell.id_of("Beta"), w, c);
  });
  ASSERT_TRUE(shell.panel().pending_delete);
  EXPECT_EQ(shell.panel().pending_delete->title, "Beta");
  // The count includes the page itself: Beta and Gama make two.
  EXPECT_EQ(shell.panel().pending_delete->count, 2u);
  // A second request replaces the first without a cancel between them. Alfa, Beta, Gama and Delta
  // make the count of four.
  shell.with([&](ui::Panel& p, gui::Window& w, ui::Panel::Cx& c) { p.note_action(4, alfa, w, c); });
  const ui::PendingDelete pending = *shell.panel().pending_delete;
  EXPECT_EQ(pending.id, alfa);
  EXPECT_EQ(pending.title, "Alfa");
  // The revision is kept from the moment of asking, which lets confirm_delete notice a change made
  // while the question was on screen.
  EXPECT_EQ(pending.revision, shell.other().get(alfa)->revision);
  EXPECT_EQ(pending.count, 4u);
  EXPECT_TRUE(shell.focused(shell.panel().delete_focus));
  // Six pages, the tilde and the header of Casa make eight lines.
  EXPECT_EQ(shell.stored_rows().size(), 8u);  // nothing deleted yet

  shell.with([](ui::Panel& p, gui::Window& w, ui::Panel::Cx& c) { p.confirm_delete(w, c); });
  EXPECT_EQ(shell.stored_rows(), (Lines{"Epsilon", "~", "[Casa]", "Zeta"}));
  EXPECT_FALSE(shell.panel().pending_delete);
  EXPECT_FALSE(shell.panel().note_menu_target);
  EXPECT_TRUE(shell.focused(shell.panel().tree_focus));
  // The open page went with its ancestor: the first page in sidebar order opens.
  EXPECT_EQ(shell.open_title(), "Epsilon");
  EXPECT_EQ(shell.setting("selected_note"), shell.id_of("Epsilon"));
  EXPECT_FALSE(shell.panel().error);
  // Confirming again has nothing to do.
  shell.with([](ui::Panel& p, gui::Window& w, ui::Panel::Cx& c) { p.confirm_delete(w, c); });
  EXPECT_EQ(shell.stored_rows().size(), 4u);
}

TEST(SidebarDelete, DeletingAnotherPageKeepsTheOpenOneAndDeletingTheLastLeavesNone) {
  PanelShell shell([](store::Store& store) {
    auto one = store.create("Um", "1");
    ASSERT_TRUE(store.create("Dois", "2"));
    // Um is the open page, so the first deletion removes a page that is not open and the second
    // removes the open and last one.
    ASSERT_TRUE(store.select(one->id));
  });
  shell.with([&](ui::Panel& p, gui::Window& w, ui::Panel::Cx& c) {
    p.request_delete(shell.id_of("Dois"), w, c);
    p.confirm_delete(w, c);
  });
  EXPECT_EQ(shell.open_title(), "Um");
  EXPECT_EQ(shell.stored_rows(), (Lines{"Um"}));
  shell.with([&](ui::Panel& p, gui::Window& w, ui::Panel::Cx& c) {
    p.request_delete(shell.id_of("Um"), w, c);
    EXPECT_EQ(p.pending_delete->count, 1u);
    p.confirm_delete(w, c);
  });
  EXPECT_TRUE(shell.stored_rows().empty());
  EXPECT_FALSE(shell.panel().note);
  EXPECT_FALSE(shell.panel().dirty);
  // With no page left the setting is expected to hold an empty string, not to be absent or to keep
  // the id of the deleted page.
  EXPECT_EQ(shell.setting("selected_note"), "");
  EXPECT_TRUE(shell.rows().empty());
}

TEST(SidebarDelete, AskingForAMissingPageShowsNothingAndAStaleRevisionIsRefused) {
  PanelShell shell(family);
  shell.with([](ui::Panel& p, gui::Window& w, ui::Panel::Cx& c) { p.request_delete("no-such-page", w, c); });
  EXPECT_FALSE(shell.panel().pending_delete);
  EXPECT_FALSE(shell.panel().error);

  const std::string delta = shell.id_of("Delta");
  shell.with([&](ui::Panel& p, gui::Window& w, ui::Panel::Cx& c) { p.request_delete(delta, w, c); });
  const store::Note current = *shell.other().get(delta);
  // Changes the page after the request recorded its revision, so the confirmation below carries an
  // old one.
  ASSERT_TRUE(shell.other().update(delta, "Delta", "changed while asking", current.revision));
  shell.with([](ui::Panel& p, gui::Window& w, ui::Panel::Cx& c) { p.confirm_delete(w, c); });
  EXPECT_EQ(shell.panel().error, std::string(CONFLICT));
  // The request is dropped even when it is refused. Deleting after all takes a new request, which
  // records the current revision.
  EXPECT_FALSE(shell.panel().pending_delete);
  EXPECT_TRUE(shell.other().get(delta));
}

// ---- Expansion ----

TEST(SidebarExpansion, TogglesAreStoredAsCompactJsonDownToAnEmptyList) {
  PanelShell shell(family);
  const std::string alfa = shell.id_of("Alfa");
  const std::string beta = shell.id_of("Beta");
  const std::string casa = shell.id_of("Casa");
  // Collapse whatever start-up opened, then open two rows.
  const std::vector<std::string> opened(shell.panel().tree.expanded.begin(),
                                        shell.panel().tree.expanded.end());
  // Walks a copy because toggle_note changes tree.expanded, and erasing from the set while
  // iterating over it would invalidate the iterator.
  for (const std::string& id : opened)
    shell.with([&](ui::Panel& p, gui::Window&, ui::Panel::Cx& c) { p.toggle_note(id, c); });
  EXPECT_EQ(shell.setting("expanded_notes"), "[]");
  // A collapsed group shows its header alone, with neither its pages nor a placeholder.
  EXPECT_EQ(shell.rows(), (Lines{"Alfa", "Epsilon", "~", "[Casa]"}));

  shell.with([&](ui::Panel& p, gui::Window&, ui::Panel::Cx& c) {
    p.toggle_note(alfa, c);
    // toggle_note takes a group's id as well as a page's, and both kinds share the one stored
    // list.
    p.toggle_note(casa, c);
  });
  EXPECT_EQ(stored_expansion(shell), (std::set<std::string>{alfa, casa}));
  EXPECT_EQ(shell.rows(), (Lines{"Alfa", "..Beta", "..Delta", "Epsilon", "~", "[Casa]", "Zeta"}));

  // Revealing a hidden page opens its ancestors and stores them.
  shell.with([&](ui::Panel& p, gui::Window&, ui::Panel::Cx& c) { p.reveal_note(shell.id_of("Gama"), c); });
  // Beta joins the list and Gama does not: revealing opens the rows above a page, not the page
  // itself.
  EXPECT_EQ(stored_expansion(shell), (std::set<std::string>{alfa, beta, casa}));

  shell.with([&](ui::Panel& p, gui::Window&, ui::Panel::Cx& c) {
    p.toggle_note(alfa, c);
    p.toggle_note(beta, c);
    p.toggle_note(casa, c);
  });
  EXPECT_EQ(shell.setting("expanded_notes"), "[]");
}

TEST(SidebarExpansion, RefreshingRereadsTheStoreAndForgetsTheDataVersion) {
  PanelShell shell(family);
  // Written behind the panel's back, so the row can appear only if refresh_tree reads the store
  // again.
  ASSERT_TRUE(shell.other().create("Novo de fora", ""));
  shell.with([](ui::Panel& p, gui::Window&, ui::Panel::Cx& c) {
    // The number is arbitrary: it only has to be present, so that the check after the refresh can
    // see it gone.
    p.data_version = 42;
    p.refresh_tree(c);
    EXPECT_FALSE(p.data_version);
  });
  const Lines rows = shell.rows();
  EXPECT_NE(std::find(rows.begin(), rows.end(), "Novo de fora"), rows.end());
}

// ---- Scrolling the tree to what a command made ----

// Forty root pages, more than the sidebar shows at once.
void long_list(store::Store& store) {
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(store.create("Página " + std::to_string(i), ""));
  // Opens the first listed page, so the start does not depend on which page would be chosen by
  // default.
  ASSERT_TRUE(store.select(store.list_summaries()->front().id));
}

// Every command reloads the tree before it shows its page or group, and the reload forgets the
// rows' heights: the row must come into view all the same, above the view or below it.
TEST(SidebarReveal, TheRowACommandMadeOrMovedComesIntoView) {
  struct Case {
    std::string name;
    std::size_t start_row;  // the list's top row before the command
    std::function<void(PanelShell&, ui::Panel&, gui::Window&, ui::Panel::Cx&)> command;
    // The id of the row's element, given the shell once the command ran.
    std::function<std::string(PanelShell&)> element;
  };
  // The title is captured by value because the returned function outlives this call. The id is
  // looked up only when that function runs, since a new page has none before the command.
  const auto page_row = [](std::string title) {
    return [title](PanelShell& s) { return "tree-note-" + s.id_of(title); };
  };
  const std::vector<Case> cases{
      {"a new page at the end of the roots", 0,
       [](PanelShell&, ui::Panel& p, gui::Window& w, ui::Panel::Cx& c) { p.new_note(w, c); },
       page_row("Nova nota")},
      {"a new group after the others", 0,
       [](PanelShell&, ui::Panel& p, gui::Window& w, ui::Panel::Cx& c) { p.create_group(w, c); },
       [](PanelShell& s) { return "sidebar-group-" + s.id_of("Novo grupo"); }},
      {"a page dropped before the first one, above the view", 20,
       [](PanelShell& s, ui::Panel& p, gui::Window& w, ui::Panel::Cx& c) {
         // The destination is filled in by hand instead of by moving a pointer, because
         // commit_tree_drop reads the plan from pending_drop. This one means a root page placed
         // just before Página 0.
         p.pending_drop = sidebar_drag::Destination{.key = s.id_of("Página 0"),
                                                    .parent_id = std::nullopt,
                                                    .group_id = std::nullopt,
                                                    .anchor_id = s.id_of("Página 0"),
                                                    .edge = sidebar_drag::Edge::Before,
                                                    .depth = 0};
         p.commit_tree_drop(s.id_of("Página 35"), w, c);
       },
       page_row("Página 35")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PanelShell shell(long_list);
    shell.with([&](ui::Panel& p, gui::Window&, ui::Panel::Cx& cx) {
      p.tree_list.scroll_to({c.start_row, 0});
      // scroll_to changes only the list's state, so the panel is told to draw again from the new
      // position.
      cx.notify();
    });
    shell.with([&](ui::Panel& p, gui::Window& w, ui::Panel::Cx& cx) { c.command(shell, p, w, cx); });
    EXPECT_FALSE(shell.panel().error);
    const std::string element = c.element(shell);
    const auto row = shell.bounds(element);
    EXPECT_TRUE(row) << element << " is not drawn";
    // Goes on to the next case rather than leaving the test, and keeps the empty bounds from being
    // read below.
    if (!row) continue;
    const gui::Bounds list = shell.panel().tree_list.viewport_bounds();
    // Both edges are compared, so a row that is only partly in view fails.
    EXPECT_GE(row->top(), list.top());
    EXPECT_LE(row->bottom(), list.bottom());
  }
}

}  // namespace
