// Settings rows and the change counter, on real database files.
#include <gtest/gtest.h>

#include <filesystem>

#include "src/store.h"
#include "tests/common/temp_dir.h"

namespace {
namespace fs = std::filesystem;
using testing_support::TempDir;

// Checks reading and writing of settings, singly and in batches, and the counter that reveals
// commits by other connections. SetUp opens a store on a fresh file, and the tests go through
// db(), dropping to raw SQL for states the setters do not produce. A read has two layers: the
// outer result carries errors, the inner optional tells a missing key from a stored value.
class StoreSettings : public testing::Test {
 protected:
  void SetUp() override {
    auto opened = store::Store::open(path());
    ASSERT_TRUE(opened) << opened.error().message;
    store.emplace(std::move(*opened));
  }
  fs::path path() const { return dir / "notes.sqlite3"; }
  store::Store& db() { return *store; }

  int64_t row_count(const std::string& key) {
    auto stmt = db().connection().prepare("SELECT count(*) FROM settings WHERE key=?1");
    EXPECT_TRUE(stmt && stmt->bind(1, key));
    EXPECT_TRUE(*stmt->step());
    return *stmt->int64(0);
  }

  // Members are destroyed in reverse order, so the store closes its file before the folder object
  // goes away.
  TempDir dir;
  std::optional<store::Store> store;
};

TEST_F(StoreSettings, MissingKeyIsNoneAndEmptyTextIsAValue) {
  auto missing = db().setting("never_written");
  ASSERT_TRUE(missing) << missing.error().message;
  EXPECT_FALSE(missing->has_value());

  ASSERT_TRUE(db().set_setting("empty", ""));
  auto empty = db().setting("empty");
  ASSERT_TRUE(empty);
  ASSERT_TRUE(empty->has_value());
  // The first star unwraps the result, the second the optional.
  EXPECT_EQ(**empty, "");
}

TEST_F(StoreSettings, WritingAKeyTwiceKeepsOneRowWithTheLaterValue) {
  ASSERT_TRUE(db().set_setting("theme", "dark"));
  ASSERT_TRUE(db().set_setting("theme", "light"));
  EXPECT_EQ(db().setting("theme")->value_or("?"), "light");
  EXPECT_EQ(row_count("theme"), 1);
}

TEST_F(StoreSettings, ValueWithAnotherStoredTypeIsAnError) {
  // X'2A' is a one-byte blob, and a TEXT column stores blobs without converting them.
  ASSERT_TRUE(db().connection().execute_batch("INSERT INTO settings VALUES ('n', X'2A')"));
  auto value = db().setting("n");
  ASSERT_FALSE(value);
  EXPECT_EQ(value.error().message, "Invalid column type Blob at index: 0, name: value");
}

TEST_F(StoreSettings, BatchWritesEveryPairInOrder) {
  // Key a appears twice, so its later value 3 must replace 1.
  ASSERT_TRUE(db().set_settings({{"a", "1"}, {"b", "2"}, {"a", "3"}}));
  EXPECT_EQ(db().setting("a")->value_or("?"), "3");
  EXPECT_EQ(db().setting("b")->value_or("?"), "2");
  EXPECT_TRUE(db().set_settings({}));
}

TEST_F(StoreSettings, BatchIsAllOrNothing) {
  ASSERT_TRUE(db().set_setting("a", "old"));
  // The trigger is temporary and exists only on this connection. RAISE(ABORT) undoes the failing
  // statement but keeps an open transaction open, so undoing the earlier pairs is left to
  // set_settings.
  ASSERT_TRUE(db().connection().execute_batch(
      "CREATE TEMP TRIGGER refuse BEFORE INSERT ON settings WHEN NEW.key = 'bad' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
  // The third pair fails after a and b were written, so a must return to old and b must vanish; c
  // comes after the failure.
  auto written = db().set_settings({{"a", "new"}, {"b", "2"}, {"bad", "x"}, {"c", "3"}});
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message, "refused");
  EXPECT_EQ(db().setting("a")->value_or("?"), "old");
  EXPECT_FALSE(db().setting("b")->has_value());
  EXPECT_FALSE(db().setting("c")->has_value());
  // The connection is usable again afterwards: no transaction was left open.
  EXPECT_TRUE(db().set_settings({{"b", "2"}}));
  EXPECT_EQ(db().setting("b")->value_or("?"), "2");
}

TEST_F(StoreSettings, DataVersionMovesOnlyForOtherConnectionsCommits) {
  auto first = db().data_version();
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_EQ(*db().data_version(), *first);

  ASSERT_TRUE(db().set_setting("own", "write"));
  ASSERT_TRUE(db().set_settings({{"own", "batch"}}));
  // Neither a single write nor a batch on this connection moves its own counter.
  EXPECT_EQ(*db().data_version(), *first);

  auto other = store::Store::open(path());
  ASSERT_TRUE(other);
  ASSERT_TRUE(other->set_setting("theirs", "write"));
  const int64_t after = *db().data_version();
  // Only the fact of a change is checked, not its size or direction.
  EXPECT_NE(after, *first);
  // Reading the counter does not move it, so a second read gives the same value.
  EXPECT_EQ(*db().data_version(), after);
  // The other connection sees the own writes and values written by this one.
  EXPECT_EQ(other->setting("own")->value_or("?"), "batch");
  EXPECT_EQ(db().setting("theirs")->value_or("?"), "write");
}

}  // namespace
