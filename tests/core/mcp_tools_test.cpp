// The agent tools over a real store: which argument error wins, what each tool changes and the exact
// shape of what it returns.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "src/icon_catalog.h"
#include "src/mcp.h"
#include "tests/core/support/store_fixture.h"

namespace {
namespace fs = std::filesystem;
using mcp::Json;

// One message covers both a stale revision and a page that no longer exists, as the update_note
// rows with revision 9 and with the id "gone" show. patch_note ends in the same message when its
// revision is stale.
const std::string kUpdateConflict =
    "Note changed externally or was deleted. Read it again before updating (revision conflict).";
// Despite its name this also answers a move_note with a stale revision, so a change of the wording
// touches both tools.
const std::string kDeleteConflict = "Note changed externally or was deleted (revision conflict)";

// Keeps the order of the object, so the shape checks below fail on a moved key as well as on a
// missing or an added one.
std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& item : object.items()) keys.push_back(item.key());
  return keys;
}

// Each test starts from a root page "Page" at revision 1, a child page under it and one group with
// no pages in it. Tests send arguments as JSON text through ok() when the tool should succeed and
// through failure() when it should refuse.
class McpTools : public testing_support::StoreTest {
 protected:
  // Runs a tool with arguments written as JSON text, in which $note, $child and $group stand for the
  // ids of the fixture's page, its child and its group.
  Result<Json> call(const std::string& tool, std::string arguments) {
    // Built on each call from the fixture's members, so the ids are those of the running test. No
    // placeholder is the beginning of another, so the order of replacement does not matter.
    const std::pair<std::string, std::string> ids[] = {
        {"$note", note_.id}, {"$child", child_.id}, {"$group", group_.id}};
    for (const auto& [name, value] : ids) {
      // Repeats until the name is gone, because one text may hold it twice, as the reorder row
      // with "$note" listed two times does. It ends only because an id does not itself contain a
      // placeholder.
      for (size_t at; (at = arguments.find(name)) != std::string::npos;)
        arguments.replace(at, name.size(), value);
    }
    // Parsing comes after the replacement, so the ids go into the JSON text as they are and must
    // not need escaping.
    return mcp::call(db(), tool, Json::parse(arguments));
  }

  // Uses EXPECT because a fatal assertion cannot stand in a function that returns a value. On
  // failure the test goes on with a null Json, and the log shows the tool, its arguments and the
  // message.
  Json ok(const std::string& tool, const std::string& arguments) {
    auto result = call(tool, arguments);
    EXPECT_TRUE(result) << tool << " " << arguments << ": " << result.error().message;
    return result ? *result : Json();
  }

  // On an unexpected success the tool's answer is put into the text, so the mismatch shows what
  // the call returned.
  std::string failure(const std::string& tool, const std::string& arguments) {
    auto result = call(tool, arguments);
    return result ? "(succeeded) " + result->dump() : result.error().message;
  }

  void SetUp() override {
    // The base class goes first, since the lines below already use db().
    StoreTest::SetUp();
    auto note = db().create_child("Page", "body text", std::nullopt);
    // Fatal, because the next line dereferences the result. A fatal failure in SetUp also keeps
    // the test body from running.
    ASSERT_TRUE(note);
    note_ = *note;
    child_ = make("Child", note_.id);
    group_ = group("Favoritos");
  }

  // These are copies taken at the start. A later change in the store does not reach them, so
  // note_.revision stays at its first value and the tests ask revision_of() or db().get() instead.
  store::Note note_;
  store::Note child_;
  store::SidebarGroup group_;
};

// One refused call: the tool, its arguments with the fixture's placeholders, and the whole message
// expected.
struct PrecedenceCase {
  std::string tool;
  std::string arguments;
  std::string expected;
};

// Each row differs from a valid call in the arguments it names; the message shows which one is read
// first. Rows of one tool go from the first argument read to the store's own checks.
TEST_F(McpTools, ArgumentErrorPrecedence) {
  // Most rows hold several faults at once, and the expected message names the one met first.
  // move_note with {"id":5} complains about parent_id, so the destination is read before the id.
  // patch_note with the old text "absent" and new_text 5 reports the failed match, so the page is
  // loaded and searched before new_text is read. Changing the order in which a tool reads its
  // arguments therefore breaks rows here even when the same inputs stay refused.
  const std::vector<PrecedenceCase> cases = {
      {"get_note", R"({})", "Missing string argument: id"},
      {"get_note", R"({"id":5})", "Missing string argument: id"},
      {"get_note", R"({"id":""})", "Note not found"},

      {"update_note", R"({"expected_revision":0,"title":5})", "Missing string argument: id"},
      {"update_note", R"({"id":"$note","expected_revision":0,"markdown":5})",
       "Missing string argument: title"},
      {"update_note", R"({"id":"$note","title":"T","expected_revision":0})",
       "Missing string argument: markdown"},
      {"update_note", R"({"id":"$note","title":"T","markdown":"m","expected_revision":0})",
       "expected_revision must be a positive integer"},
      {"update_note", R"({"id":"$note","title":"T","markdown":"m","expected_revision":3.0})",
       "expected_revision must be a positive integer"},
      {"update_note", R"({"id":"$note","title":"  ","markdown":"m","expected_revision":9})",
       "Title must contain 1–512 bytes"},
      {"update_note", R"({"id":"$note","title":"T","markdown":"m","expected_revision":9})", kUpdateConflict},
      {"update_note", R"({"id":"gone","title":"T","markdown":"m","expected_revision":1})", kUpdateConflict},

      {"create_note", R"({"parent_id":null,"group_id":5,"title":5})",
       "parent_id must be a string when creating a note"},
      {"create_note", R"({"parent_id":3})", "parent_id must be a string when creating a note"},
      {"create_note", R"({"parent_id":"$note","group_id":null})",
       "A page cannot have both parent_id and group_id"},
      {"create_note", R"({"parent_id":"$note","group_id":"$group"})",
       "A page cannot have both parent_id and group_id"},
      {"create_note", R"({"group_id":null,"title":5})", "group_id must be a string"},
      {"create_note", R"({"group_id":"$group","markdown":"m"})", "Missing string argument: title"},
      {"create_note", R"({"title":"T"})", "Missing string argument: markdown"},
      {"create_note", R"({"title":"","markdown":""})", "Title must contain 1–512 bytes"},
      {"create_note", R"({"parent_id":"gone","title":"T","markdown":""})", "FOREIGN KEY constraint failed"},
      {"create_note", R"({"group_id":"gone","title":"T","markdown":""})", "FOREIGN KEY constraint failed"},

      {"patch_note", R"({"old_text":""})", "Missing string argument: id"},
      {"patch_note", R"({"id":"gone","old_text":5})", "Note not found"},
      {"patch_note", R"({"id":"$note","new_text":"x"})", "Missing string argument: old_text"},
      {"patch_note", R"({"id":"$note","old_text":"","new_text":5})",
       "old_text must match exactly one non-empty occurrence"},
      {"patch_note", R"({"id":"$note","old_text":"absent","new_text":5})",
       "old_text must match exactly one non-empty occurrence"},
      {"patch_note", R"({"id":"$note","old_text":"body","expected_revision":0})",
       "Missing string argument: new_text"},
      {"patch_note", R"({"id":"$note","old_text":"body","new_text":"b"})",
       "expected_revision must be a positive integer"},
      {"patch_note", R"({"id":"$note","old_text":"body","new_text":"b","expected_revision":7})",
       kUpdateConflict},

      {"move_note", R"({"id":5})", "parent_id must be a note ID or null"},
      {"move_note", R"({"parent_id":7,"id":5})", "parent_id must be a note ID or null"},
      {"move_note", R"({"parent_id":null,"expected_revision":0})", "Missing string argument: id"},
      {"move_note", R"({"parent_id":null,"id":"$note"})", "expected_revision must be a positive integer"},
      {"move_note", R"({"parent_id":"$child","id":"$note","expected_revision":9})",
       "A note cannot be moved into itself or one of its descendants"},
      {"move_note", R"({"parent_id":"gone","id":"$note","expected_revision":9})", "Parent note not found"},
      {"move_note", R"({"parent_id":null,"id":"$note","expected_revision":9})", kDeleteConflict},

      {"move_note_to_group", R"({"id":5})", "group_id must be a group ID or null"},
      {"move_note_to_group", R"({"group_id":[],"id":5})", "group_id must be a group ID or null"},
      {"move_note_to_group", R"({"group_id":null,"expected_revision":0})", "Missing string argument: id"},
      {"move_note_to_group", R"({"group_id":null,"id":"$note"})",
       "expected_revision must be a positive integer"},
      {"move_note_to_group", R"({"group_id":"gone","id":"gone","expected_revision":1})", "Note not found"},
      {"move_note_to_group", R"({"group_id":"gone","id":"$note","expected_revision":9})",
       "Note changed externally (revision conflict)"},
      {"move_note_to_group", R"({"group_id":"gone","id":"$note","expected_revision":1})", "Group not found"},

      {"delete_note", R"({"include_children":"yes","id":5})", "include_children must be a boolean"},
      {"delete_note", R"({"include_children":null})", "include_children must be a boolean"},
      {"delete_note", R"({"include_children":0})", "include_children must be a boolean"},
      {"delete_note", R"({"expected_revision":0})", "Missing string argument: id"},
      {"delete_note", R"({"id":"$note"})", "expected_revision must be a positive integer"},
      {"delete_note", R"({"id":"$child","expected_revision":9})", kDeleteConflict},
      {"delete_note", R"({"id":"$note","expected_revision":9,"include_children":true})", kDeleteConflict},

      {"reorder_sidebar", R"({"ids":5})", "Missing string argument: kind"},
      {"reorder_sidebar", R"({"kind":"pages","ids":5})", "kind must be notes or groups"},
      {"reorder_sidebar", R"({"kind":"notes"})", "ids must be an array"},
      {"reorder_sidebar", R"({"kind":"notes","ids":"$note","parent_id":7})", "ids must be an array"},
      {"reorder_sidebar", R"({"kind":"notes","ids":["$note",1],"parent_id":7})", "ids must contain strings"},
      {"reorder_sidebar", R"({"kind":"notes","ids":[],"parent_id":7,"group_id":7})",
       "parent_id must be an ID or null"},
      {"reorder_sidebar", R"({"kind":"notes","ids":[],"group_id":false})", "group_id must be an ID or null"},
      {"reorder_sidebar", R"({"kind":"groups","ids":[],"parent_id":"gone"})",
       "Groups exist only at root; choose one parent_id or group_id for pages"},
      {"reorder_sidebar", R"({"kind":"notes","ids":[],"parent_id":"gone","group_id":"gone"})",
       "Groups exist only at root; choose one parent_id or group_id for pages"},
      {"reorder_sidebar", R"({"kind":"notes","ids":[],"parent_id":"gone"})", "Parent note not found"},
      {"reorder_sidebar", R"({"kind":"notes","ids":[],"group_id":"gone"})", "Group not found"},
      {"reorder_sidebar", R"({"kind":"notes","ids":["$note","$note"]})",
       "ids must contain every current sibling exactly once; refresh get_sidebar_tree on conflict"},
      {"reorder_sidebar", R"({"kind":"notes","ids":["$child"],"parent_id":null})",
       "ids must contain every current sibling exactly once; refresh get_sidebar_tree on conflict"},

      {"create_sidebar_group", R"({})", "Missing string argument: title"},
      {"create_sidebar_group", R"({"title":"   "})", "Title must contain 1–512 bytes"},
      {"rename_sidebar_group", R"({"title":5})", "Missing string argument: id"},
      {"rename_sidebar_group", R"({"id":"gone"})", "Missing string argument: title"},
      {"rename_sidebar_group", R"({"id":"gone","title":""})", "Title must contain 1–512 bytes"},
      {"rename_sidebar_group", R"({"id":"gone","title":"T"})", "Group not found"},
      {"delete_sidebar_group", R"({"id":null})", "Missing string argument: id"},
      {"delete_sidebar_group", R"({"id":"gone"})", "Group not found"},

      {"get_note_presentation", R"({})", "Missing string argument: id"},
      {"get_note_presentation", R"({"id":"gone"})", "Note not found"},

      {"set_note_icon", R"({"value":5})", "Missing string argument: id"},
      {"set_note_icon", R"({"id":"gone"})", "Note not found"},
      {"set_note_icon", R"({"id":"gone","kind":"image","value":"relative.png"})", "Note not found"},
      {"set_note_icon", R"({"id":"$note","kind":"x"})", "value must be a string or null"},
      {"set_note_icon", R"({"id":"$note","value":false})", "value must be a string or null"},
      {"set_note_icon", R"({"id":"$note","value":"😀"})", "Missing string argument: kind"},
      {"set_note_icon", R"({"id":"$note","kind":null,"value":"😀"})", "Missing string argument: kind"},
      {"set_note_icon", R"({"id":"$note","kind":"emoji","value":"rosto"})",
       "Choose one complete emoji sequence from search_page_icons"},
      // The catalogue entry carries the variation selector; the bare base character is not a sequence of it.
      {"set_note_icon", R"({"id":"$note","kind":"emoji","value":"\u263a"})",
       "Choose one complete emoji sequence from search_page_icons"},
      {"set_note_icon", R"({"id":"$note","kind":"icon","value":"iconoir/regular/no-such-icon.svg"})",
       "Unknown Iconoir asset; search_page_icons first"},
      {"set_note_icon", R"({"id":"$note","kind":"icon","value":"velmora:icon:svg:iconoir/regular/home.svg"})",
       "Unknown Iconoir asset; search_page_icons first"},
      {"set_note_icon", R"({"id":"$note","kind":"image","value":"relative/photo.png"})",
       "Image path must be absolute and local; download remote images first"},
      {"set_note_icon", R"({"id":"$note","kind":"image","value":"https://example.com/photo.png"})",
       "Image path must be absolute and local; download remote images first"},
      {"set_note_icon", R"({"id":"$note","kind":"image","value":"/no/such/folder/photo.txt"})",
       "Escolha uma imagem PNG, JPG, WebP, GIF ou SVG."},
      {"set_note_icon", R"({"id":"$note","kind":"image","value":"/no/such/folder/photo.png"})",
       "No such file or directory (os error 2)"},
      {"set_note_icon", R"({"id":"$note","kind":"preset","value":"coral"})", "Invalid presentation kind"},
      {"set_note_icon", R"({"id":"$note","kind":"Emoji","value":"😀"})", "Invalid presentation kind"},

      {"set_note_cover", R"({"id":"gone","value":5})", "Note not found"},
      {"set_note_cover", R"({"id":"$note"})", "value must be a string or null"},
      {"set_note_cover", R"({"id":"$note","value":"coral"})", "Missing string argument: kind"},
      {"set_note_cover", R"({"id":"$note","kind":"emoji","value":"😀"})", "Invalid presentation kind"},
      {"set_note_cover", R"({"id":"$note","kind":"icon","value":"iconoir/regular/home.svg"})",
       "Invalid presentation kind"},
      {"set_note_cover", R"({"id":"$note","kind":"preset","value":"Coral"})",
       "Unknown cover preset; list_cover_presets first"},
      {"set_note_cover", R"({"id":"$note","kind":"preset","value":"velmora:cover:coral"})",
       "Unknown cover preset; list_cover_presets first"},
      {"set_note_cover", R"({"id":"$note","kind":"image","value":"cover.png"})",
       "Image path must be absolute and local; download remote images first"},

      {"search_page_icons", R"({"offset":-1,"limit":0,"query":5})", "offset must be a non-negative integer"},
      {"search_page_icons", R"({"offset":null})", "offset must be a non-negative integer"},
      {"search_page_icons", R"({"offset":1.0})", "offset must be a non-negative integer"},
      {"search_page_icons", R"({"limit":0,"kind":"flag"})", "limit must be between 1 and 200"},
      {"search_page_icons", R"({"limit":201,"kind":"emoji"})", "limit must be between 1 and 200"},
      {"search_page_icons", R"({"limit":null,"kind":"emoji"})", "limit must be a non-negative integer"},
      {"search_page_icons", R"({"limit":1e2,"kind":"emoji"})", "limit must be a non-negative integer"},
      {"search_page_icons", R"({"query":5,"kind":"flag"})", "query must be a string"},
      {"search_page_icons", R"({"query":null,"kind":"emoji"})", "query must be a string"},
      {"search_page_icons", R"({"query":"x"})", "Missing string argument: kind"},
      {"search_page_icons", R"({"kind":"flag"})", "kind must be emoji or icon"},

      {"update_preferences", R"({})", "Provide at least one preference"},
      {"update_preferences", R"({"opacity":100.5,"zoom":1})", "Unknown argument: zoom"},
      {"update_preferences", R"({"font_size":18,"theme":"sepia"})",
       R"(Invalid theme; choose from ["dark", "light"])"},
      {"update_preferences", R"({"opacity":100.5})", "opacity must be a number between 25 and 100"},
      {"update_preferences", R"({"sidebar":"false"})", "sidebar must be a boolean"},

      {"select_note", R"({"id":1})", "Missing string argument: id"},
      {"select_note", R"({"id":"gone"})", "Note not found"},
  };
  // The rows share one store and each expects the fixture's first state. That works because a
  // refused call changes nothing; a row that wrongly succeeded could make later ones fail as well,
  // so look at the first failure first.
  for (const PrecedenceCase& c : cases) {
    EXPECT_EQ(failure(c.tool, c.arguments), c.expected) << c.tool << " " << c.arguments;
  }
  // None of the refused calls changed anything.
  EXPECT_EQ(revision_of(note_.id), 1);
  // The text is checked besides the revision, so a write that forgot to raise the revision would
  // still be noticed.
  EXPECT_EQ(db().get(note_.id)->markdown, "body text");
  // Two pages and one group are what SetUp made. The create_note and create_sidebar_group rows
  // must not have added to them.
  EXPECT_EQ(query("SELECT COUNT(*) FROM notes"), "2");
  EXPECT_EQ(query("SELECT COUNT(*) FROM sidebar_groups"), "1");
  // The row with a valid font_size beside an invalid theme would leave a setting here if values
  // were written one by one as they are checked.
  EXPECT_EQ(query("SELECT COUNT(*) FROM settings"), "0");
  EXPECT_EQ(query("SELECT COUNT(*) FROM note_presentation"), "0");
  // The folder for copied images must not exist yet: the image rows fail before it is made, even
  // the one whose path passes the checks on its text and fails on the missing file.
  EXPECT_FALSE(fs::exists(db().assets_dir()));
}

TEST_F(McpTools, CreateNoteParentAndGroupMatrix) {
  const Json root = ok("create_note", R"({"title":"Root","markdown":"# r"})");
  // The answer has no group_id, which is why the grouped page below is looked up through
  // page_metadata.
  EXPECT_EQ(keys_of(root), (std::vector<std::string>{"id", "title", "markdown", "parent_id", "revision",
                                                     "created_at", "updated_at"}));
  // A root page carries parent_id as null; the key is not dropped.
  EXPECT_EQ(root["parent_id"], nullptr);
  EXPECT_EQ(root["revision"], 1);
  EXPECT_EQ(root["markdown"], "# r");

  const Json child = ok("create_note", R"({"title":"Sub","markdown":"","parent_id":"$note"})");
  EXPECT_EQ(child["parent_id"], note_.id);

  // The title comes back with its outer spaces. A page title of nothing but blanks is refused, yet
  // an accepted one is not trimmed, unlike a group title in GroupTools.
  const Json grouped = ok("create_note", R"({"markdown":"","group_id":"$group","title":"  Spaced  "})");
  EXPECT_EQ(grouped["parent_id"], nullptr);
  EXPECT_EQ(grouped["title"], "  Spaced  ");
  // Membership is read from the store itself, and the page made without a group must show none.
  EXPECT_EQ(db().page_metadata(grouped["id"].get<std::string>())->group_id, group_.id);
  EXPECT_EQ(db().page_metadata(root["id"].get<std::string>())->group_id, std::nullopt);

  // Refusals leave no page behind, whichever check refused.
  for (const char* arguments :
       {R"({"title":"X","markdown":"","parent_id":null})", R"({"title":"X","markdown":"","group_id":null})",
        R"({"title":"X","markdown":"","parent_id":"$note","group_id":"$group"})",
        R"({"title":"X","markdown":"","group_id":"gone"})",
        R"({"title":"X","markdown":"","parent_id":"gone"})"}) {
    // An explicit null is refused here although leaving the key out is fine. The two "gone" rows
    // are refused by the store's foreign keys, not by the argument readers, and must leave no page
    // either.
    EXPECT_FALSE(call("create_note", arguments)) << arguments;
  }
  // Five is the fixture's two pages plus Root, Sub and Spaced.
  EXPECT_EQ(query("SELECT COUNT(*) FROM notes"), "5");
}

TEST_F(McpTools, DeleteNoteRefusesChildrenUnlessAskedForTheSubtree) {
  // A third level, so that deleting the subtree has to go deeper than the direct children.
  const store::Note grandchild = make("Grandchild", child_.id);
  // Gives the deepest page a row in note_presentation, so that the count of zero at the end proves
  // something.
  ASSERT_TRUE(db().set_icon(grandchild.id, "😀"));
  const std::string children_message = "This note has child notes. Move or delete its children first.";
  EXPECT_EQ(failure("delete_note", R"({"id":"$note","expected_revision":1})"), children_message);
  // An explicit false must behave like the missing flag, which is the default the schema
  // announces.
  EXPECT_EQ(failure("delete_note", R"({"include_children":false,"id":"$note","expected_revision":1})"),
            children_message);
  // Both refusals keep the three pages, the root included.
  EXPECT_EQ(query("SELECT COUNT(*) FROM notes"), "3");

  // A stale revision of the root deletes nothing, even with the whole subtree asked for.
  EXPECT_EQ(failure("delete_note", R"({"include_children":true,"id":"$note","expected_revision":2})"),
            kDeleteConflict);
  EXPECT_EQ(query("SELECT COUNT(*) FROM notes"), "3");

  // The revision sent is the root's alone; the pages below it go along without a revision of their
  // own being asked for.
  EXPECT_EQ(ok("delete_note", R"({"include_children":true,"id":"$note","expected_revision":1})").dump(),
            R"({"deleted":true})");
  EXPECT_EQ(query("SELECT COUNT(*) FROM notes"), "0");
  // The grandchild's icon row has to go with its page.
  EXPECT_EQ(query("SELECT COUNT(*) FROM note_presentation"), "0");

  // A leaf goes without the flag.
  const store::Note leaf = make("Leaf");
  // This page has no placeholder, so its id is spliced in: the first raw string ends just after
  // the opening quote of the value and the last one starts with the closing quote.
  EXPECT_EQ(ok("delete_note", R"({"id":")" + leaf.id + R"(","expected_revision":1})").dump(),
            R"({"deleted":true})");
}

TEST_F(McpTools, PatchNoteReplacesExactlyOneOccurrence) {
  // Written through the store, which raises the revision from 1 to 2; the patch below must name 2.
  ASSERT_TRUE(db().update(note_.id, "Page", "aaa", 1));
  // Counted without overlap from the start, "aa" occurs once in "aaa": the first two letters go.
  Json patched = ok("patch_note", R"({"id":"$note","old_text":"aa","new_text":"b","expected_revision":2})");
  // The match takes letters one and two, "b" replaces them and the third letter stays: "b" + "a".
  EXPECT_EQ(patched["markdown"], "ba");
  EXPECT_EQ(patched["title"], "Page");
  // A patch counts as one ordinary update, so 2 becomes 3, and the title is carried over.
  EXPECT_EQ(patched["revision"], 3);

  ASSERT_TRUE(db().update(note_.id, "Page", "abab", 3));
  // "ab" stands at positions 0 and 2 of "abab". Two matches are refused, since nothing tells which
  // of them is meant. The revision is right, so the match alone causes the refusal.
  EXPECT_EQ(failure("patch_note", R"({"id":"$note","old_text":"ab","new_text":"x","expected_revision":4})"),
            "old_text must match exactly one non-empty occurrence");
  // An empty old_text gets the same answer as a text found twice or not at all.
  EXPECT_EQ(failure("patch_note", R"({"id":"$note","old_text":"","new_text":"x","expected_revision":4})"),
            "old_text must match exactly one non-empty occurrence");
  // "ba" stands only at position 1. An empty new_text is allowed and deletes the match, which
  // joins the outer "a" and "b" into "ab".
  patched = ok("patch_note", R"({"id":"$note","old_text":"ba","new_text":"","expected_revision":4})");
  EXPECT_EQ(patched["markdown"], "ab");

  // A matching text with a stale revision reaches the store, which refuses it and keeps the page.
  EXPECT_EQ(failure("patch_note", R"({"id":"$note","old_text":"ab","new_text":"zz","expected_revision":4})"),
            kUpdateConflict);
  EXPECT_EQ(db().get(note_.id)->markdown, "ab");
  // Five is revision 4 plus the one patch accepted since; the refused calls did not raise it.
  EXPECT_EQ(revision_of(note_.id), 5);
}

TEST_F(McpTools, UpdateNoteWithTheRightRevisionOnly) {
  // The page starts at revision 1, so this call matches and returns the page already at 2.
  const Json updated =
      ok("update_note", R"({"id":"$note","title":"New","markdown":"x","expected_revision":1})");
  EXPECT_EQ(updated["revision"], 2);
  EXPECT_EQ(updated["title"], "New");
  // The same number that worked a moment ago is now stale, which is how an agent that missed a
  // change finds out.
  EXPECT_EQ(failure("update_note", R"({"id":"$note","title":"Old","markdown":"y","expected_revision":1})"),
            kUpdateConflict);
  // Reading the page gives exactly what the update returned, so an agent can go on from the answer
  // without another read. It also shows that the refused call wrote nothing.
  EXPECT_EQ(ok("get_note", R"({"id":"$note"})"), updated);
}

TEST_F(McpTools, SidebarTreeShape) {
  // A tool without arguments still refuses a key it does not know.
  EXPECT_EQ(failure("get_sidebar_tree", R"({"depth":1})"), "Unknown argument: depth");
  const store::Note grandchild = make("Grandchild", child_.id);
  // A page in a group has no parent but must be listed under its group's page_ids and not in
  // root_ids.
  const store::Note grouped = *db().create_in_group("Grouped", "", group_.id);
  const store::Note loose = make("Another root");
  // A group without pages has to appear as well, with an empty list.
  const store::SidebarGroup empty = group("Empty");
  ASSERT_TRUE(db().set_icon(child_.id, "velmora:icon:svg:iconoir/regular/home.svg"));
  ASSERT_TRUE(db().set_cover(note_.id, "velmora:cover:mint"));
  ASSERT_TRUE(db().set_cover(grouped.id, "/x/cover.png"));
  // A cover set and then removed must read back as null, not as the old path.
  ASSERT_TRUE(db().set_cover(grouped.id, std::nullopt));
  // Points at a page that does not exist. The tree hands the stored id on without looking it up,
  // so whoever reads it must be ready for an unknown id.
  ASSERT_TRUE(db().set_setting("selected_note", "no-longer-there"));

  const Json tree = ok("get_sidebar_tree", "{}");
  EXPECT_EQ(keys_of(tree), (std::vector<std::string>{"root_ids", "groups", "pages", "selected_note_id"}));
  // Root pages by title: "Another root" before "Page"; the child and grandchild only under their parents.
  EXPECT_EQ(tree["root_ids"], Json::array({loose.id, note_.id}));
  // Compared as text, so the key order counts too. "Favoritos" was made first and stands first,
  // although "Empty" would lead by title.
  EXPECT_EQ(
      tree["groups"].dump(),
      Json::array({Json{{"id", group_.id}, {"title", "Favoritos"}, {"page_ids", Json::array({grouped.id})}},
                   Json{{"id", empty.id}, {"title", "Empty"}, {"page_ids", Json::array()}}})
          .dump());
  EXPECT_EQ(tree["selected_note_id"], "no-longer-there");

  // Five pages: Page, Child, Grandchild, Grouped and Another root. Fatal, since the lookups below
  // need them.
  ASSERT_EQ(tree["pages"].size(), 5u);
  // The map serves lookups by id, and the vector beside it keeps the order that the map loses.
  std::map<std::string, Json> pages;
  std::vector<std::string> order;
  for (const Json& page : tree["pages"]) {
    EXPECT_EQ(keys_of(page), (std::vector<std::string>{"id", "title", "parent_id", "group_id", "revision",
                                                       "icon", "cover", "child_ids"}));
    pages[page["id"]] = page;
    order.push_back(page["title"]);
  }
  // Flat, in the store's sidebar order (titles across all levels).
  EXPECT_EQ(order, (std::vector<std::string>{"Another root", "Child", "Grandchild", "Grouped", "Page"}));
  // child_ids holds direct children only: Page lists Child, and Grandchild appears one step
  // further down under Child.
  EXPECT_EQ(pages[note_.id]["child_ids"], Json::array({child_.id}));
  EXPECT_EQ(pages[note_.id]["cover"], "velmora:cover:mint");
  EXPECT_EQ(pages[note_.id]["group_id"], nullptr);
  EXPECT_EQ(pages[child_.id]["child_ids"], Json::array({grandchild.id}));
  EXPECT_EQ(pages[child_.id]["parent_id"], note_.id);
  EXPECT_EQ(pages[child_.id]["icon"], "velmora:icon:svg:iconoir/regular/home.svg");
  // The child has an icon but no cover, so one of the two being set does not fill in the other.
  EXPECT_EQ(pages[child_.id]["cover"], nullptr);
  // A page without children has an empty array here, not null.
  EXPECT_EQ(pages[grandchild.id]["child_ids"], Json::array());
  EXPECT_EQ(pages[grouped.id]["group_id"], group_.id);
  EXPECT_EQ(pages[grouped.id]["cover"], nullptr);
  // Setting and removing the cover left the revision at 1, and the move below relies on that.
  EXPECT_EQ(pages[grouped.id]["revision"], 1);

  // A grouped page moved under a parent leaves its group's list for the parent's children.
  ok("move_note", R"({"parent_id":"$note","id":")" + grouped.id + R"(","expected_revision":1})");
  const Json after = ok("get_sidebar_tree", "{}");
  // Index 0 is still "Favoritos", whose only page has just left.
  EXPECT_EQ(after["groups"][0]["page_ids"], Json::array());
  // The moved page went from a group to a parent, so the root list is the same as before.
  EXPECT_EQ(after["root_ids"], Json::array({loose.id, note_.id}));
}

TEST_F(McpTools, EmptyStoreTree) {
  // Takes the child along with the page, so no page is left. The revision is the fixture's first
  // one.
  ASSERT_TRUE(db().delete_subtree(note_.id, 1));
  ASSERT_TRUE(db().delete_group(group_.id));
  // An empty store still gives the four keys, with empty arrays and a null selection, so a reader
  // need not test for missing ones.
  EXPECT_EQ(ok("get_sidebar_tree", "{}").dump(),
            R"({"root_ids":[],"groups":[],"pages":[],"selected_note_id":null})");
}

TEST_F(McpTools, ReorderSidebarReturnsTheTreeAndKeepsRevisions) {
  // By title "Page" would come before "Second". Asking for the opposite order shows that the
  // stored order wins over the titles.
  const store::Note second = make("Second");
  // The list names both root pages, because a list that leaves out a sibling is refused. Child is
  // not among them, as it belongs to another level.
  const std::string reorder = R"({"kind":"notes","ids":[")" + second.id + R"(","$note"],"parent_id":null})";
  const Json tree = ok("reorder_sidebar", reorder);
  // The answer is the tree after the change, so the new order shows without a second call.
  EXPECT_EQ(tree["root_ids"], Json::array({second.id, note_.id}));
  // A new position is not a change of the page. A revision that an agent read earlier stays good
  // for its next update.
  EXPECT_EQ(revision_of(second.id), 1);
  EXPECT_EQ(revision_of(note_.id), 1);

  const store::SidebarGroup other_group = group("Other");
  // Groups are ordered by the same tool without parent_id or group_id, since they exist only at
  // the root.
  const Json groups =
      ok("reorder_sidebar", R"({"kind":"groups","ids":[")" + other_group.id + R"(","$group"]})");
  EXPECT_EQ(groups["groups"][0]["id"], other_group.id);
  // Ordering one level still returns the whole tree: Page, Child and Second make three. A list of
  // one child is complete here because Page has just that one.
  EXPECT_EQ(ok("reorder_sidebar", R"({"kind":"notes","ids":["$child"],"parent_id":"$note"})")["pages"].size(),
            3u);
}

TEST_F(McpTools, GroupTools) {
  // Group titles are trimmed on creation and, as the list further down shows, on renaming too.
  const Json made = ok("create_sidebar_group", R"({"title":"  Projects "})");
  EXPECT_EQ(keys_of(made), (std::vector<std::string>{"id", "title"}));
  EXPECT_EQ(made["title"], "Projects");
  EXPECT_EQ(ok("rename_sidebar_group", R"({"id":"$group","title":" Leituras "})").dump(),
            R"({"renamed":true})");

  // The child stood under Page. Joining a group takes it away from its parent, which is a change
  // of the page itself, so the revision rises and parent_id becomes null.
  const Json moved = ok("move_note_to_group", R"({"group_id":"$group","id":"$child","expected_revision":1})");
  EXPECT_EQ(moved["parent_id"], nullptr);
  EXPECT_EQ(moved["revision"], 2);  // promoted to a root page
  // A null group_id takes the page out of its group. It had no parent before and has none after.
  const Json regrouped = ok("move_note_to_group", R"({"group_id":null,"id":"$child","expected_revision":2})");
  EXPECT_EQ(regrouped["revision"], 2);  // a change of group alone keeps the revision
  // Puts the child back into the group, so that the listing below has one membership to show.
  // Revision 2 is still the right one.
  ok("move_note_to_group", R"({"group_id":"$group","id":"$child","expected_revision":2})");

  const Json listed = ok("list_sidebar_groups", "{}");
  EXPECT_EQ(keys_of(listed), (std::vector<std::string>{"groups", "memberships"}));
  // The new answer of the list must hold the very object that creation returned, and the renamed
  // group keeps its place in front of it.
  EXPECT_EQ(listed["groups"].dump(),
            Json::array({Json{{"id", group_.id}, {"title", "Leituras"}}, made}).dump());
  // One membership is expected: the root page without a group is left out. Fatal, because the next
  // lines index the first entry.
  ASSERT_EQ(listed["memberships"].size(), 1u);
  EXPECT_EQ(keys_of(listed["memberships"][0]),
            (std::vector<std::string>{"group_id", "icon", "id", "title", "parent_id", "revision"}));
  EXPECT_EQ(listed["memberships"][0]["id"], child_.id);

  EXPECT_EQ(ok("delete_sidebar_group", R"({"id":"$group"})").dump(),
            R"({"deleted":true,"notes_preserved":true})");
  // The group's page survives the group and becomes an ordinary root page, so the roots are Page
  // and Child.
  EXPECT_EQ(ok("get_sidebar_tree", "{}")["root_ids"].size(), 2u);
  // Once deleted, the group's id is answered like one that never existed.
  EXPECT_EQ(failure("rename_sidebar_group", R"({"id":"$group","title":"Again"})"), "Group not found");
}

TEST_F(McpTools, ListNotesNewestFirst) {
  ASSERT_TRUE(db().update(child_.id, "Child", "changed", 1));
  // Pushes the child's time stamp forward directly in the database, so that the order does not
  // depend on how close together the fixture's writes and this update were.
  sql("UPDATE notes SET updated_at=updated_at+10 WHERE id='" + child_.id + "'");
  const Json listed = ok("list_notes", "{}");
  EXPECT_EQ(keys_of(listed), (std::vector<std::string>{"notes"}));
  ASSERT_EQ(listed["notes"].size(), 2u);
  EXPECT_EQ(listed["notes"][0]["id"], child_.id);
  // The list carries the full text of each page, not just its title.
  EXPECT_EQ(listed["notes"][0]["markdown"], "changed");
  EXPECT_EQ(listed["notes"][1]["id"], note_.id);
}

TEST_F(McpTools, MoveNoteToTheRootAndBack) {
  // The child has a parent at first, so a null parent_id makes it a root page and raises the
  // revision from 1 to 2.
  const Json rooted = ok("move_note", R"({"parent_id":null,"id":"$child","expected_revision":1})");
  EXPECT_EQ(rooted["parent_id"], nullptr);
  EXPECT_EQ(rooted["revision"], 2);
  // Uses the revision that the first move returned; this second move raises it to 3.
  const Json back = ok("move_note", R"({"parent_id":"$note","id":"$child","expected_revision":2})");
  EXPECT_EQ(back["parent_id"], note_.id);
  // The page already stands under this parent, yet revision 2 is stale by now and the move is
  // refused all the same.
  EXPECT_EQ(failure("move_note", R"({"parent_id":"$note","id":"$child","expected_revision":2})"),
            kDeleteConflict);
}

// --- Presentation

TEST_F(McpTools, IconSequence) {
  // An object left open after the id; each call appends its remaining fields and the closing
  // brace.
  const std::string base = R"({"id":"$note",)";
  const auto& first_emoji = icon_catalog::emojis().front();
  Json set = ok("set_note_icon", base + R"("kind":"emoji","value":")" + first_emoji.value + R"("})");
  EXPECT_EQ(keys_of(set), (std::vector<std::string>{"id", "icon", "cover", "group_id"}));
  // An emoji is stored as the bare text, while the icon path below gains a prefix that tells the
  // two kinds apart.
  EXPECT_EQ(set["icon"], first_emoji.value);
  EXPECT_EQ(set["cover"], nullptr);

  // Gives the page a cover, so the icon changes that follow have something they could wrongly
  // overwrite.
  ASSERT_TRUE(db().set_cover(note_.id, "velmora:cover:gold"));
  set = ok("set_note_icon", base + R"("kind":"icon","value":"iconoir/solid/heart.svg"})");
  // The agent sends the plain catalogue path and the tool adds the prefix. A value that already
  // has the prefix is refused, as a row of the precedence table shows.
  EXPECT_EQ(set["icon"], "velmora:icon:svg:iconoir/solid/heart.svg");
  EXPECT_EQ(set["cover"], "velmora:cover:gold");  // the cover stays

  // null removes whatever the kind says, even a kind that would be refused or none at all.
  for (const char* removal :
       {R"("value":null})", R"("kind":"preset","value":null})", R"("kind":42,"value":null})"}) {
    // Each round sets an icon again; otherwise the second and third removals would pass with
    // nothing to remove.
    ASSERT_TRUE(db().set_icon(note_.id, "😀"));
    set = ok("set_note_icon", base + removal);
    EXPECT_EQ(set["icon"], nullptr) << removal;
    EXPECT_EQ(set["cover"], "velmora:cover:gold") << removal;
  }
  // Icons and covers do not count as changes to the page, so none of these calls raised the
  // revision.
  EXPECT_EQ(revision_of(note_.id), 1);
  // Reading the presentation gives the same object as the last change returned.
  EXPECT_EQ(ok("get_note_presentation", R"({"id":"$note"})"), set);
}

TEST_F(McpTools, CoverSequence) {
  const std::string base = R"({"id":"$note",)";
  ASSERT_TRUE(db().set_icon(note_.id, "😀"));
  // The preset's id goes in bare and comes out with the cover prefix. A prefixed or differently
  // capitalised id is refused elsewhere in the tests.
  Json set = ok("set_note_cover", base + R"("kind":"preset","value":"violet-mist"})");
  const Json expected = {
      {"id", note_.id}, {"icon", "😀"}, {"cover", "velmora:cover:violet-mist"}, {"group_id", nullptr}};
  EXPECT_EQ(set.dump(), expected.dump());
  // A cover cannot be an emoji, but with a null value the kind is not looked at and the cover is
  // simply removed.
  set = ok("set_note_cover", base + R"("kind":"emoji","value":null})");
  EXPECT_EQ(set["cover"], nullptr);
  EXPECT_EQ(set["icon"], "😀");
  EXPECT_EQ(revision_of(note_.id), 1);

  // A grouped root page shows its group; a child page never does.
  const Json grouped =
      ok("move_note_to_group", R"({"group_id":"$group","id":"$note","expected_revision":1})");
  EXPECT_EQ(ok("get_note_presentation", R"({"id":"$note"})")["group_id"], group_.id);
  // The parent's group is not passed down: the child reports null although the page above it is in
  // the group.
  EXPECT_EQ(ok("get_note_presentation", R"({"id":"$child"})")["group_id"], nullptr);
  // The page was at the root already, so joining a group changed no parent and the revision stays
  // at 1.
  EXPECT_EQ(grouped["revision"], 1);
}

// Binary mode keeps the \r\n in the image signature as it is. The stream is a temporary and closes
// at the end of the statement, so the bytes are in the file before a tool opens it.
void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST_F(McpTools, ImagesGoThroughTheImportChecks) {
  // The eight-byte PNG signature followed by plain text. The import accepts this, so it judges a
  // PNG without decoding the picture.
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "pixels";
  // The capital extension must be accepted too, and the copy below gets it in lower case.
  write_file(dir / "photo.PNG", png);
  const std::string base = R"({"id":"$note",)";
  const Json icon =
      ok("set_note_icon", base + R"("kind":"image","value":")" + (dir / "photo.PNG").string() + R"("})");
  const std::string value = icon["icon"];
  ASSERT_TRUE(value.starts_with("velmora:icon:image:"));
  // Cuts off the prefix, which leaves the path of the copy that the store made.
  const fs::path copy = value.substr(std::string("velmora:icon:image:").size());
  // The expected folder is made canonical because the stored path has its symbolic links resolved;
  // a temporary directory may be reached through one.
  EXPECT_EQ(copy.parent_path(), fs::canonical(db().assets_dir()));
  EXPECT_EQ(copy.extension(), ".png");

  const Json cover =
      ok("set_note_cover", base + R"("kind":"image","value":")" + (dir / "photo.PNG").string() + R"("})");
  // A cover image is stored as a bare path without a prefix, unlike an icon image, so the value
  // can be tested as a file directly.
  EXPECT_TRUE(fs::exists(cover["cover"].get<std::string>()));
  EXPECT_EQ(cover["icon"], value);
  EXPECT_EQ(revision_of(note_.id), 1);

  // Special files and wrong contents are refused by the import itself, without blocking on a pipe.
  ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);
  // Real PNG bytes under a .gif name: the contents must fit the format that the extension claims.
  write_file(dir / "fake.gif", png);
  for (const char* name : {"pipe.png", "fake.gif"}) {
    EXPECT_EQ(
        failure("set_note_cover", base + R"("kind":"image","value":")" + (dir / name).string() + R"("})"),
        "O arquivo não é uma imagem válida nesse formato.")
        << name;
  }
}

// A NUL byte would end the path where the system reads it: "<photo.png>\0.png" would open photo.png
// although the agent named another file. Such a text names no local file.
TEST_F(McpTools, ImagePathWithANulByteOpensNothing) {
  // The photo really exists and is acceptable, so a path cut at the NUL byte would succeed and the
  // test would notice.
  write_file(dir / "photo.png", std::string("\x89PNG\r\n\x1a\n", 8));
  // Built as a Json value and passed straight to mcp::call. The NUL is added as a one-character
  // string, because inside a plain literal it would end the text early.
  Json arguments = {{"id", note_.id},
                    {"kind", "image"},
                    {"value", (dir / "photo.png").string() + std::string(1, '\0') + ".png"}};
  for (const char* tool : {"set_note_icon", "set_note_cover"}) {
    auto result = mcp::call(db(), tool, arguments);
    // Fatal, because the next line reads the error, which a success does not have.
    ASSERT_FALSE(result) << tool;
    EXPECT_EQ(result.error().message, "Image path must be absolute and local; download remote images first");
  }
  // The refusal comes before the folder for copies is made, so nothing was imported under either
  // name.
  EXPECT_FALSE(fs::exists(db().assets_dir()));
}

// --- Catalogue tools

TEST_F(McpTools, SearchPagingAndMatching) {
  const Json all = ok("search_page_icons", R"({"kind":"emoji","query":"gesto"})");
  ASSERT_EQ(all["total"], 120);
  // No limit was given, so this also fixes the default page size of 50.
  EXPECT_EQ(all["items"].size(), 50u);
  // The next offset is the start plus the items returned, 0 + 50, and can be sent back as it is.
  EXPECT_EQ(all["next_offset"], 50);

  const Json last = ok("search_page_icons", R"({"kind":"emoji","query":"gesto","offset":100,"limit":50})");
  EXPECT_EQ(keys_of(last), (std::vector<std::string>{"items", "total", "next_offset"}));
  // 100 + 50 would reach past the total of 120, so 20 items are left and next_offset is null.
  EXPECT_EQ(last["items"].size(), 20u);
  EXPECT_EQ(last["total"], 120);
  EXPECT_EQ(last["next_offset"], nullptr);
  // Index 19 of the page from 100 is item 119 overall, so one search gives the same order however
  // it is paged.
  EXPECT_EQ(last["items"][19], ok("search_page_icons",
                                  R"({"kind":"emoji","query":"gesto","offset":119,"limit":1})")["items"][0]);

  // This page ends exactly at the total, 100 + 20 = 120, and must not offer another, empty page.
  // With a limit of 19 one item is left and the next offset is 119.
  const Json exact = ok("search_page_icons", R"({"kind":"emoji","query":"gesto","offset":100,"limit":20})");
  EXPECT_EQ(exact["next_offset"], nullptr);
  EXPECT_EQ(
      ok("search_page_icons", R"({"kind":"emoji","query":"gesto","offset":100,"limit":19})")["next_offset"],
      119);

  // Offsets past the end, up to the largest an agent can send, give no items and never wrap around.
  for (const std::string& offset :
       {std::string("120"), std::string("121"), std::to_string(std::numeric_limits<uint64_t>::max()),
        std::to_string(std::numeric_limits<uint64_t>::max() - 10)}) {
    // The largest offset less 10, plus the limit of 200, wraps around to 189 in 64 bits. An end
    // computed by plain addition would then lie before its start.
    const Json past =
        ok("search_page_icons", R"({"kind":"emoji","query":"gesto","limit":200,"offset":)" + offset + "}");
    EXPECT_EQ(past["items"], Json::array()) << offset;
    // The total counts the matches, not the items returned, so it stays at 120 on an empty page.
    EXPECT_EQ(past["total"], 120) << offset;
    EXPECT_EQ(past["next_offset"], nullptr) << offset;
  }

  // Emoji items carry the catalogue's fields; the query folds accents and capitals, and the exact
  // emoji text matches too.
  const Json smile = ok("search_page_icons", R"({"kind":"emoji","query":"ROSTO RISONHO","limit":1})");
  const auto& first = icon_catalog::emojis().front();
  // The expected item is built from the catalogue's first entry and compared as text, which also
  // fixes the key order and the two zeros as integers.
  const Json item = {
      {"kind", "emoji"}, {"value", first.value}, {"name", first.name}, {"category", 0}, {"tone", 0}};
  EXPECT_EQ(smile["items"][0].dump(), item.dump());
  EXPECT_EQ(
      ok("search_page_icons", R"({"kind":"emoji","query":")" + first.value + R"("})")["items"][0]["value"],
      first.value);
  EXPECT_EQ(ok("search_page_icons", R"({"kind":"emoji","query":"coração"})")["total"],
            ok("search_page_icons", R"({"kind":"emoji","query":"coracao"})")["total"]);

  // Icons: the empty query lists every path; a space stands for the hyphen of the names.
  const Json icons = ok("search_page_icons", R"({"kind":"icon","limit":200})");
  EXPECT_EQ(icons["total"], 1671);
  // An icon item has just kind and value, without the name, category and tone of an emoji item.
  EXPECT_EQ(icons["items"][0].dump(), R"({"kind":"icon","value":"iconoir/regular/accessibility-sign.svg"})");
  const Json arrows = ok("search_page_icons", R"({"kind":"icon","query":"arrow left","limit":200})");
  // Fatal, since with no matches the loop below would pass without testing anything.
  ASSERT_GT(arrows["total"], 0);
  EXPECT_EQ(arrows["total"], ok("search_page_icons", R"({"kind":"icon","query":"arrow-left"})")["total"]);
  for (const Json& item : arrows["items"]) {
    EXPECT_NE(item["value"].get<std::string>().find("arrow-left"), std::string::npos) << item;
  }
}

TEST_F(McpTools, CoverPresets) {
  const Json listed = ok("list_cover_presets", "{}");
  // Fatal, because the lines below index entries 0 and 4.
  ASSERT_EQ(listed["presets"].size(), 40u);
  // A plain colour is written as a gradient with the same colour twice. The text comparison also
  // shows that the angle is written as a floating-point number, 0.0.
  EXPECT_EQ(listed["presets"][0].dump(),
            R"({"id":"coral","name":"Coral","colors":["#e84c50","#e84c50"],"angle":0.0})");
  EXPECT_EQ(listed["presets"][4].dump(),
            R"({"id":"mint","name":"Menta","colors":["#36b5bc","#c6b1a9"],"angle":180.0})");
  for (const Json& preset : listed["presets"]) {
    EXPECT_EQ(keys_of(preset), (std::vector<std::string>{"id", "name", "colors", "angle"}));
    // Between two equal colours a direction has no meaning, so such presets keep the angle 0.
    // Compared as a Json number, 0 equals 0.0.
    if (preset["colors"][0] == preset["colors"][1]) {
      EXPECT_EQ(preset["angle"], 0) << preset;
    }
    // Every listed id is accepted as a cover.
    ok("set_note_cover",
       R"({"id":"$note","kind":"preset","value":")" + preset["id"].get<std::string>() + R"("})");
  }
  // The loop replaced the cover once per preset, so what remains is the last id in the list.
  EXPECT_EQ(db().presentation(note_.id)->cover, "velmora:cover:moonlight");
}

// --- Preferences, selection and window requests

TEST_F(McpTools, PreferenceNumbersAreWrittenThroughDoublePrecision) {
  // Nothing has been stored at this point, so these are the defaults. The numbers are written with
  // a decimal part even when they are whole.
  EXPECT_EQ(mcp::compact(ok("get_preferences", "{}")),
            R"({"opacity":94.0,"content_width":100.0,"font_size":22.0,"sidebar_width":206.0,)"
            R"("sidebar":true,"always_on_top":true,"theme":"dark","content_font":"sans"})");
  const Json updated =
      ok("update_preferences", R"({"opacity":25.1,"font_size":18,"theme":"light","sidebar":false})");
  // 25.1 has no exact single-precision form; the nearest one, widened to double, prints as
  // 25.100000381469727. 18 is exact and prints as 18.0. Preferences that were not named keep their
  // values.
  EXPECT_EQ(mcp::compact(updated),
            R"({"opacity":25.100000381469727,"content_width":100.0,"font_size":18.0,"sidebar_width":206.0,)"
            R"("sidebar":false,"always_on_top":true,"theme":"light","content_font":"sans"})");
  // The store keeps the short text "25.1", so the longer digits appear only in the answer and do
  // not pile up when a value is saved again.
  EXPECT_EQ(*db().setting("opacity"), "25.1");
  EXPECT_EQ(*db().setting("font_size"), "18");
  // Reading the stored text back must give the same numbers as the update returned.
  EXPECT_EQ(ok("get_preferences", "{}"), updated);

  // A refused batch writes none of its keys.
  EXPECT_FALSE(call("update_preferences", R"({"font_size":30,"content_font":"comic"})"));
  // font_size 30 was valid by itself and came first, but the bad font in the same call kept it
  // from being written.
  EXPECT_EQ(*db().setting("font_size"), "18");
}

TEST_F(McpTools, SelectNoteAndShowPanel) {
  const Json selected = ok("select_note", R"({"id":"$child"})");
  // The answer is the whole selected page, in the same form as a page read from the store.
  EXPECT_EQ(selected, Json(*db().get(child_.id)));
  EXPECT_EQ(*db().setting("selected_note"), child_.id);
  EXPECT_FALSE(call("select_note", R"({"id":"gone"})"));
  // A refused selection keeps the previous one and does not clear it.
  EXPECT_EQ(*db().setting("selected_note"), child_.id);
  EXPECT_EQ(ok("get_sidebar_tree", "{}")["selected_note_id"], child_.id);

  EXPECT_EQ(ok("show_panel", "{}").dump(), R"({"requested":true})");
  // The first star opens the store's result, the second the optional inside it, which is empty for
  // a setting that was never written.
  const std::string first = **db().setting("panel_request");
  EXPECT_EQ(ok("show_panel", "{}").dump(), R"({"requested":true})");
  const std::string second = **db().setting("panel_request");
  // Each request stores a new value, so a second one can be told from the first even though both
  // answers to the agent are the same.
  EXPECT_NE(first, second);
  EXPECT_EQ(second.size(), 36u);
  EXPECT_EQ(failure("show_panel", R"({"now":true})"), "Unknown argument: now");
}

}  // namespace
