// Page records, listings, creation, update and deletion on a real database file.
#include <gtest/gtest.h>

#include <barrier>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <thread>

#include "tests/core/support/store_fixture.h"

namespace {
using testing_support::StoreTest;

// Creates, reads, lists, updates and deletes pages, and checks the rules that tie these together.
// A change names the revision it was based on and succeeds only if that is still the stored one,
// raising it by one. Failed calls are followed by counts or full comparisons to show that nothing
// was written. The later tests bring in further connections: two threads racing on one page, and a
// trace hook that attempts a write between two statements of the store.
constexpr const char* kUpdateConflict =
    "Note changed externally or was deleted. Read it again before updating (revision conflict).";
// move_note answers a stale revision with this text too, which the racing test relies on.
constexpr const char* kDeleteConflict = "Note changed externally or was deleted (revision conflict)";

// Adds nothing to the fixture and serves as the suite's name. The last test uses it from outside
// the unnamed namespace, which works within the same source file.
class StoreNotes : public StoreTest {};

// std::string's own repeat constructor takes a single char, while "€" occupies three bytes in
// UTF-8.
std::string repeat(const std::string& piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST_F(StoreNotes, EmptyDatabaseListsNothing) {
  auto notes = db().list();
  ASSERT_TRUE(notes) << notes.error().message;
  EXPECT_TRUE(notes->empty());
  auto summaries = db().list_summaries();
  ASSERT_TRUE(summaries) << summaries.error().message;
  EXPECT_TRUE(summaries->empty());
}

// The title limit counts bytes, not characters: 170 euro signs are 510 bytes and pass, 171 are 513
// and fail. It is measured on the untrimmed text, so 512 letters between two spaces fail as 514
// bytes. A title made up of blanks fails too, Unicode spaces included.
TEST_F(StoreNotes, TitleAndBodyLimits) {
  const std::string title_error = "Title must contain 1–512 bytes";
  struct Case {
    std::string name;
    std::string title;
    size_t body_bytes;
    std::string error;  // empty: accepted
  } cases[] = {
      {"512 bytes", std::string(512, 'a'), 0, ""},
      {"513 bytes", std::string(513, 'a'), 0, title_error},
      {"514 bytes that trim to 512", " " + std::string(512, 'a') + " ", 0, title_error},
      {"170 three-byte characters", repeat("€", 170), 0, ""},
      {"171 three-byte characters", repeat("€", 171), 0, title_error},
      {"empty", "", 0, title_error},
      {"blanks only", "   \t\n", 0, title_error},
      {"no-break spaces only", "\u00A0\u00A0", 0, title_error},
      {"ideographic space only", "\u3000", 0, title_error},
      {"surrounding blanks", "  kept  ", 0, ""},
      {"body of 2,000,000 bytes", "t", 2'000'000, ""},
      {"body of 2,000,001 bytes", "t", 2'000'001, "Note exceeds 2 MB"},
      {"title checked before body", "", 2'000'001, title_error},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string body(c.body_bytes, 'x');
    // Taken anew for each row, because accepted rows and the update targets leave their pages in
    // the table.
    const std::string count_before = query("SELECT count(*) FROM notes");
    auto created = db().create(c.title, body);
    if (c.error.empty()) {
      ASSERT_TRUE(created) << created.error().message;
      // Unlike a group title, a page title keeps its surrounding blanks.
      EXPECT_EQ(created->title, c.title);
      EXPECT_EQ(created->markdown.size(), c.body_bytes);
      // The same limits hold for an update.
      auto updated = db().update(created->id, c.title, body, created->revision);
      EXPECT_TRUE(updated) << updated.error().message;
    } else {
      ASSERT_FALSE(created);
      EXPECT_EQ(created.error().message, c.error);
      EXPECT_EQ(query("SELECT count(*) FROM notes"), count_before);
      // Made after the count comparison, since it adds a row of its own.
      const store::Note target = make("target");
      auto updated = db().update(target.id, c.title, body, target.revision);
      ASSERT_FALSE(updated);
      EXPECT_EQ(updated.error().message, c.error);
      EXPECT_EQ(revision_of(target.id), 1);
    }
  }
}

TEST_F(StoreNotes, NewPageHasRevisionOneAndEqualTimes) {
  auto created = db().create("  Página  ", "# corpo");
  ASSERT_TRUE(created) << created.error().message;
  // The fixed 4 and the [89ab] are the version and variant digits of a random UUID.
  EXPECT_TRUE(std::regex_match(
      created->id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
  EXPECT_EQ(created->title, "  Página  ");
  EXPECT_EQ(created->markdown, "# corpo");
  EXPECT_EQ(created->parent_id, std::nullopt);
  EXPECT_EQ(created->revision, 1);
  EXPECT_EQ(created->created_at, created->updated_at);
  // Merely a floor, to catch a time left at zero or at some small value.
  EXPECT_GT(created->created_at, 1'600'000'000);
  // The reply of a creation has to equal the record as it is read back.
  EXPECT_EQ(*db().get(created->id), *created);

  auto child = db().create_child("child", "", created->id);
  ASSERT_TRUE(child);
  EXPECT_EQ(child->parent_id, created->id);
}

TEST_F(StoreNotes, MissingPageIsNotFound) {
  auto note = db().get("no-such-id");
  ASSERT_FALSE(note);
  EXPECT_EQ(note.error().message, "Note not found");
}

TEST_F(StoreNotes, StoredValueOfTheWrongTypeIsAnError) {
  const store::Note note = make("n");
  // SQLite keeps text in an integer column when it cannot convert it, so this update goes through
  // and the error appears at the next read.
  sql("UPDATE notes SET revision='abc' WHERE id='" + note.id + "'");
  auto read = db().get(note.id);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message, "Invalid column type Text at index: 3, name: revision");
  auto summaries = db().list_summaries();
  ASSERT_FALSE(summaries);
  EXPECT_EQ(summaries.error().message, "Invalid column type Text at index: 3, name: revision");
  // A listing does not skip an unreadable row; it fails as a whole.
  EXPECT_FALSE(db().list());
}

TEST_F(StoreNotes, ListIsNewestChangeFirstThenLaterInsertion) {
  const store::Note a = make("a");
  const store::Note b = make("b");
  const store::Note c = make("c");
  // Fixed times, because pages made in quick succession could share one. Here b and c tie at 100
  // and c was inserted later, so the order is a, c, b.
  sql("UPDATE notes SET updated_at=100 WHERE id IN ('" + b.id + "','" + c.id + "')");
  sql("UPDATE notes SET updated_at=200 WHERE id='" + a.id + "'");
  auto notes = db().list();
  ASSERT_TRUE(notes);
  ASSERT_EQ(notes->size(), 3u);
  EXPECT_EQ((*notes)[0].id, a.id);
  EXPECT_EQ((*notes)[1].id, c.id);
  EXPECT_EQ((*notes)[2].id, b.id);
  EXPECT_EQ((*notes)[0].markdown, "");
}

TEST_F(StoreNotes, SummariesAreInSidebarOrder) {
  // Ids fixed, so that the tie between "A" and "a" is decided by id in byte order.
  sql("INSERT INTO notes(id,title,markdown) VALUES ('id-3','b',''),('id-2','a',''),('id-1','A',''),"
      "('id-4','Ä',''),('id-5','z','')");
  // Without positions the title decides, ignoring case for ASCII letters: "A" and "a" tie and id-1
  // precedes id-2. "Ä" is not treated as a form of "a" and comes after "z".
  EXPECT_EQ(titles(std::nullopt), (std::vector<std::string>{"A", "a", "b", "z", "Ä"}));
  sql("INSERT INTO sidebar_note_order VALUES ('id-5', 0)");
  // One positioned page goes ahead of those without a position, whatever its title.
  EXPECT_EQ(titles(std::nullopt), (std::vector<std::string>{"z", "A", "a", "b", "Ä"}));
  sql("INSERT INTO sidebar_note_order VALUES ('id-3', 1), ('id-4', 7)");
  // Positions may have gaps: 0, 1 and 7 order z, b and Ä, and the two remaining pages follow by
  // title.
  EXPECT_EQ(titles(std::nullopt), (std::vector<std::string>{"z", "b", "Ä", "A", "a"}));
}

TEST_F(StoreNotes, SummaryCarriesIconAndGroupOfRootPagesOnly) {
  const store::SidebarGroup g = group("G");
  auto root = db().create_in_group("root", "body", g.id);
  ASSERT_TRUE(root) << root.error().message;
  const store::Note child = make("child", root->id);
  // A stale membership of a child page is ignored.
  sql("INSERT INTO sidebar_membership VALUES ('" + child.id + "','" + g.id + "')");
  ASSERT_TRUE(db().set_icon(root->id, "🌊"));
  ASSERT_TRUE(db().set_cover(child.id, "velmora:cover:x"));
  auto summaries = db().list_summaries();
  ASSERT_TRUE(summaries);
  ASSERT_EQ(summaries->size(), 2u);
  // The fields are group, icon, id, title, parent and revision. The child has a membership row and
  // a cover, but neither its group nor its icon is filled.
  EXPECT_EQ((*summaries)[0],
            (store::NoteSummary{std::nullopt, std::nullopt, child.id, "child", root->id, 1}));
  EXPECT_EQ((*summaries)[1], (store::NoteSummary{g.id, "🌊", root->id, "root", std::nullopt, 1}));
}

TEST_F(StoreNotes, JsonFormsKeepKeyOrderAndWriteNulls) {
  // The comparison is on the dumped text because key order is part of what is checked;
  // ordered_json keeps the order of insertion, while the default json type sorts its keys. An
  // absent value is written as null, not left out.
  const store::Note note{"i", "T", "m", std::nullopt, 3, 10, 20};
  EXPECT_EQ(
      nlohmann::ordered_json(note).dump(),
      R"({"id":"i","title":"T","markdown":"m","parent_id":null,"revision":3,"created_at":10,"updated_at":20})");
  const store::Note child{"c", "T", "", "i", 1, 1, 1};
  EXPECT_EQ(nlohmann::ordered_json(child)["parent_id"], "i");
  const store::NoteSummary summary{std::nullopt, std::nullopt, "i", "T", std::nullopt, 2};
  EXPECT_EQ(nlohmann::ordered_json(summary).dump(),
            R"({"group_id":null,"icon":null,"id":"i","title":"T","parent_id":null,"revision":2})");
  const store::NoteSummary full{"g", "★", "i", "T", "p", 2};
  EXPECT_EQ(nlohmann::ordered_json(full).dump(),
            R"({"group_id":"g","icon":"★","id":"i","title":"T","parent_id":"p","revision":2})");
  EXPECT_EQ(nlohmann::ordered_json(store::SidebarGroup{"g", "Grupo"}).dump(),
            R"({"id":"g","title":"Grupo"})");
}

TEST_F(StoreNotes, UpdateNamesTheStoredRevision) {
  const store::Note note = make("old");
  // Sets the time back, so that the update must produce a larger one even within the same second.
  sql("UPDATE notes SET updated_at=5 WHERE id='" + note.id + "'");
  auto updated = db().update(note.id, "new", "body", 1);
  ASSERT_TRUE(updated) << updated.error().message;
  EXPECT_EQ(updated->revision, 2);
  EXPECT_EQ(updated->title, "new");
  EXPECT_EQ(updated->markdown, "body");
  EXPECT_GT(updated->updated_at, 5);
  EXPECT_EQ(updated->created_at, note.created_at);

  // The same call again is stale: it fails and changes nothing.
  auto stale = db().update(note.id, "newer", "other", 1);
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error().message, kUpdateConflict);
  EXPECT_EQ(*db().get(note.id), *updated);

  // The update made it revision 2, so 2 is the value that permits the deletion.
  ASSERT_TRUE(db().delete_(note.id, 2));
  // Revision 2 was the last one stored, but the page is gone; the caller gets the same message as
  // for a stale revision.
  auto gone = db().update(note.id, "t", "", 2);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().message, kUpdateConflict);
}

TEST_F(StoreNotes, DeleteRefusesPagesWithChildrenAndStaleRevisions) {
  const store::Note parent = make("parent");
  const store::Note child = make("child", parent.id);
  // The revision is the current one, so the child alone causes the refusal.
  auto refused = db().delete_(parent.id, parent.revision);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "This note has child notes. Move or delete its children first.");
  EXPECT_EQ(query("SELECT count(*) FROM notes"), "2");

  // A wrong revision and an unknown id give the same message, because neither finds a matching
  // row.
  auto stale = db().delete_(child.id, child.revision + 1);
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error().message, kDeleteConflict);
  auto missing = db().delete_("missing", 1);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, kDeleteConflict);

  ASSERT_TRUE(db().delete_(child.id, child.revision));
  // The icon and the position below give the parent rows in two more tables, so that the zero
  // counts at the end show a removal. Neither raises the revision, so the one from its creation
  // still permits the deletion.
  ASSERT_TRUE(db().set_icon(parent.id, "x"));
  sql("INSERT INTO sidebar_note_order VALUES ('" + parent.id + "', 0)");
  ASSERT_TRUE(db().delete_(parent.id, parent.revision));
  EXPECT_EQ(query("SELECT count(*) FROM notes"), "0");
  EXPECT_EQ(query("SELECT count(*) FROM note_presentation"), "0");
  EXPECT_EQ(query("SELECT count(*) FROM sidebar_note_order"), "0");
}

TEST_F(StoreNotes, DeleteSubtreeRemovesEveryLevelAndItsRows) {
  const store::SidebarGroup g = group("G");
  auto root = db().create_in_group("root", "", g.id);
  ASSERT_TRUE(root);
  // The tree has three levels below the root: a and b, then a1, then a1x. "outside" belongs to
  // none of them and must survive.
  const store::Note a = make("a", root->id);
  const store::Note b = make("b", root->id);
  const store::Note a1 = make("a1", a.id);
  const store::Note a1x = make("a1x", a1.id);
  const store::Note outside = make("outside");
  // This and the next two lines give descendants rows in the presentation and order tables; the
  // membership row belongs to the root.
  ASSERT_TRUE(db().set_icon(a1x.id, "i"));
  ASSERT_TRUE(db().set_cover(b.id, "c"));
  ASSERT_TRUE(db().reorder_sidebar({b.id, a.id}, false, root->id, std::nullopt));
  ASSERT_TRUE(db().update(a1.id, "a1", "changed", 1));  // descendants' revisions are not checked

  auto stale = db().delete_subtree(root->id, root->revision + 1);
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error().message, kDeleteConflict);
  EXPECT_EQ(query("SELECT count(*) FROM notes"), "6");

  ASSERT_TRUE(db().delete_subtree(root->id, root->revision));
  // group_concat joins the ids of all remaining pages, so equality with one id also proves that a
  // single page is left.
  EXPECT_EQ(query("SELECT group_concat(id) FROM notes"), outside.id);
  for (const char* table : {"note_presentation", "sidebar_membership", "sidebar_note_order"}) {
    EXPECT_EQ(query(std::string("SELECT count(*) FROM ") + table), "0") << table;
  }
  auto missing = db().delete_subtree(root->id, root->revision);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, kDeleteConflict);
}

TEST_F(StoreNotes, DeleteSubtreeStopsAtALoopInStoredParents) {
  const store::Note a = make("a");
  const store::Note b = make("b", a.id);
  const store::Note c = make("c", b.id);
  // Written directly, since a move would be refused: a is now under c, c under b and b under a.
  sql("UPDATE notes SET parent_id='" + c.id + "' WHERE id='" + a.id + "'");
  // Walking down from a gives b, c and then a again. The loop must be found before anything is
  // deleted, or the deletion undone, as the three pages remain.
  auto deleted = db().delete_subtree(a.id, a.revision);
  ASSERT_FALSE(deleted);
  EXPECT_EQ(deleted.error().message, "The note hierarchy contains a cycle");
  EXPECT_EQ(query("SELECT count(*) FROM notes"), "3");
  // The connection is still usable: the failed transaction was rolled back.
  EXPECT_TRUE(db().create("after", ""));
}

TEST_F(StoreNotes, UnknownParentOrGroupLeavesNoPage) {
  auto child = db().create_child("c", "", std::string("missing"));
  ASSERT_FALSE(child);
  EXPECT_EQ(child.error().message, "FOREIGN KEY constraint failed");
  auto grouped = db().create_in_group("g", "", "missing");
  ASSERT_FALSE(grouped);
  EXPECT_EQ(grouped.error().message, "FOREIGN KEY constraint failed");
  // Filing a page in a group writes the page and its membership. When the membership fails, the
  // page must be undone with it.
  EXPECT_EQ(query("SELECT count(*) FROM notes"), "0");

  const store::SidebarGroup g = group("G");
  auto filed = db().create_in_group("g", "", g.id);
  ASSERT_TRUE(filed) << filed.error().message;
  EXPECT_EQ(filed->parent_id, std::nullopt);
  EXPECT_EQ(query("SELECT group_id FROM sidebar_membership WHERE note_id='" + filed->id + "'"), g.id);
}

// The window and an agent each hold a connection and, round after round, both change the same page
// from the revision they just read. Every other round the change is a move, which reads before it
// writes inside its transaction: a deferred transaction would fail there with a busy error.
TEST_F(StoreNotes, TwoConnectionsRacingOnOnePage) {
  const store::Note parent = make("parent");
  const store::Note note = make("shared", parent.id);
  constexpr int kRounds = 60;
  // Each thread fills its own tally, so no lock is needed; the main thread reads them after both
  // have been joined. Problems are collected as text because a failed ASSERT inside a thread would
  // merely leave that function.
  struct Tally {
    int accepted = 0;
    std::vector<std::string> rejections;
    std::vector<std::string> faults;
  };
  // Each round has two meeting points for both threads: after reading and after writing.
  std::barrier<> both(2);
  auto racer = [&](store::Store& s, const std::string& who, Tally& tally) {
    for (int i = 0; i < kRounds; ++i) {
      auto current = s.get(note.id);
      both.arrive_and_wait();  // both have read the same revision
      // Even without a page to change, the thread must arrive a second time; otherwise the other
      // one would wait there forever.
      if (!current) {
        tally.faults.push_back("get: " + current.error().message);
        both.arrive_and_wait();
        continue;
      }
      const int64_t expected = current->revision;
      // Both threads use the same operation in a round, 30 updates and 30 moves in all. The move
      // names the parent the page already has, which still raises the revision and so competes
      // like an update. If both read 7, one writes 8 and the other's 7 no longer matches.
      auto changed = i % 2 == 1 ? s.move_note(note.id, parent.id, expected)
                                : s.update(note.id, who + std::to_string(i), "", expected);
      if (changed) {
        ++tally.accepted;
        if (changed->revision != expected + 1) tally.faults.push_back("revision did not rise by one");
      } else {
        tally.rejections.push_back(changed.error().message);
      }
      both.arrive_and_wait();  // the round is over before either reads again
    }
  };
  // Each thread gets a connection of its own, so the two meet in the database file and not in a
  // shared Store object.
  store::Store window = other();
  store::Store agent = other();
  Tally window_tally, agent_tally;
  std::thread first([&] { racer(window, "window", window_tally); });
  std::thread second([&] { racer(agent, "agent", agent_tally); });
  first.join();
  second.join();
  // The message is evaluated only when the assertion fails, so front() is not called on an empty
  // list.
  ASSERT_TRUE(window_tally.faults.empty()) << window_tally.faults.front();
  ASSERT_TRUE(agent_tally.faults.empty()) << agent_tally.faults.front();
  // Exactly one side wins each round; the other gets the conflict message of its operation.
  EXPECT_EQ(window_tally.accepted + agent_tally.accepted, kRounds);
  std::vector<std::string> rejections = window_tally.rejections;
  rejections.insert(rejections.end(), agent_tally.rejections.begin(), agent_tally.rejections.end());
  EXPECT_EQ(rejections.size(), static_cast<size_t>(kRounds));
  for (const std::string& message : rejections) {
    EXPECT_TRUE(message == kUpdateConflict || message == kDeleteConflict) << message;
  }
  // Every accepted change raised the revision by exactly one; no rejected one changed it.
  EXPECT_EQ(revision_of(note.id), 1 + kRounds);
  // The moves named this same parent each time, so the page must still be under it.
  EXPECT_EQ(db().get(note.id)->parent_id, parent.id);
}

}  // namespace

namespace {

// Another process writes the note the moment the store starts reading a note back: the reply of a write
// must still show that write, not the later one.
class WriteBetweenStatements {
 public:
  // Opens a second connection to the same file and registers this object as the trace callback's
  // context on the watched one. SQLite keeps the bare pointer, so the object must stay where it is
  // while the hook is set, and the watched store must outlive it.
  WriteBetweenStatements(store::Store& store, const std::filesystem::path& db, std::string id)
      : other_(*store::Store::open(db)), id_(std::move(id)) {
    // Without waiting: while the first write holds its lock, the other write simply fails.
    (void)other_.connection().set_busy_timeout(0);
    sqlite3_trace_v2(store.connection().handle(), SQLITE_TRACE_STMT, &WriteBetweenStatements::on_statement,
                     this);
    // Kept so that the destructor can remove the hook from the same connection.
    db_ = store.connection().handle();
  }
  // Turns tracing off; otherwise the next statement on that connection would call into a destroyed
  // object.
  ~WriteBetweenStatements() { sqlite3_trace_v2(db_, 0, nullptr, nullptr); }
  // True once the other connection's update has been accepted.
  bool interfered() const { return interfered_; }

 private:
  // SQLite calls this as a statement begins to run, with its SQL text as the last argument. An
  // UPDATE or INSERT arms the hook; the next SELECT fires it before that SELECT has read anything.
  // Were the write already committed by then, the other update would succeed and the SELECT would
  // read back "Other". While the write's transaction is open, the lock makes it fail at once.
  static int on_statement(unsigned, void* self_pointer, void*, void* sql_pointer) {
    auto* self = static_cast<WriteBetweenStatements*>(self_pointer);
    const std::string_view sql(static_cast<const char*>(sql_pointer));
    if (self->armed_ && sql.starts_with("SELECT")) {
      // Disarmed first, so one write of the store provokes one attempt. The calls below run on the
      // other connection, which has no hook, and so do not come back here.
      self->armed_ = false;
      auto current = self->other_.get(self->id_);
      if (current)
        self->interfered_ =
            self->other_.update(self->id_, "Other", "other agent", current->revision).has_value();
    }
    // Comes after the check above and stays in force across statements of other kinds, such as a
    // COMMIT, until a SELECT follows.
    if (sql.starts_with("UPDATE") || sql.starts_with("INSERT")) self->armed_ = true;
    return 0;
  }

  store::Store other_;
  std::string id_;
  sqlite3* db_ = nullptr;
  bool armed_ = false;
  bool interfered_ = false;
};

}  // namespace

TEST_F(StoreNotes, ReplyOfAWriteShowsThatWrite) {
  const store::Note note = *db().create("Page", "mine");
  const store::Note parent = *db().create("Parent", "");
  {
    // The block ends the hook's life before the next one is set on the same connection.
    WriteBetweenStatements other(db(), path(), note.id);
    auto updated = db().update(note.id, "Page", "mine, edited", 1);
    ASSERT_TRUE(updated) << updated.error().message;
    EXPECT_EQ(updated->markdown, "mine, edited");
    EXPECT_EQ(updated->revision, 2);
    // False means that the other write did not get in before the reply was read, so the text and
    // revision above belong to this update.
    EXPECT_FALSE(other.interfered());
  }
  {
    WriteBetweenStatements other(db(), path(), note.id);
    // Revision 2 comes from the update in the first block. The move must return 3 with the text
    // unchanged; had the other write slipped in, the text would be "other agent".
    auto moved = db().move_note(note.id, parent.id, 2);
    ASSERT_TRUE(moved) << moved.error().message;
    EXPECT_EQ(moved->markdown, "mine, edited");
    EXPECT_EQ(moved->revision, 3);
    EXPECT_EQ(moved->parent_id, parent.id);
    EXPECT_FALSE(other.interfered());
  }
}
