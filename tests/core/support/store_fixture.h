#pragma once

// A store on a fresh database file, with helpers that look at the stored rows directly.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "src/store.h"
#include "tests/common/temp_dir.h"

namespace store {
// Readable failure output: records print as their JSON forms.
inline void PrintTo(const Note& note, std::ostream* out) {
  *out << nlohmann::ordered_json(note).dump();
}
inline void PrintTo(const NoteSummary& summary, std::ostream* out) {
  *out << nlohmann::ordered_json(summary).dump();
}
inline void PrintTo(const SidebarGroup& group, std::ostream* out) {
  *out << nlohmann::ordered_json(group).dump();
}
}  // namespace store

namespace testing_support {

class StoreTest : public testing::Test {
 protected:
  void SetUp() override {
    auto opened = store::Store::open(path());
    ASSERT_TRUE(opened) << opened.error().message;
    store_.emplace(std::move(*opened));
  }

  std::filesystem::path path() const { return dir / "notes.sqlite3"; }
  store::Store& db() { return *store_; }

  // A second connection to the same file, as another process would have.
  store::Store other() {
    auto opened = store::Store::open(path());
    EXPECT_TRUE(opened) << opened.error().message;
    return std::move(*opened);
  }

  store::Note make(const std::string& title, std::optional<std::string> parent = std::nullopt) {
    auto note = db().create_child(title, "", parent);
    EXPECT_TRUE(note) << note.error().message;
    return note ? *note : store::Note{};
  }

  store::SidebarGroup group(const std::string& title) {
    auto made = db().create_group(title);
    EXPECT_TRUE(made) << made.error().message;
    return made ? *made : store::SidebarGroup{};
  }

  void sql(const std::string& batch) { ASSERT_TRUE(db().connection().execute_batch(batch)) << batch; }

  // The first column of the first row as text ("NULL" for NULL, numbers in decimal).
  std::string query(const std::string& text) {
    auto stmt = db().connection().prepare(text);
    EXPECT_TRUE(stmt) << text;
    if (!stmt) return "?";
    auto row = stmt->step();
    if (!row || !*row) return "<no row>";
    if (stmt->is_null(0)) return "NULL";
    if (auto value = stmt->int64(0)) return std::to_string(*value);
    return *stmt->text(0);
  }

  int64_t revision_of(const std::string& id) {
    auto note = db().get(id);
    EXPECT_TRUE(note) << note.error().message;
    return note ? note->revision : -1;
  }

  // Titles of one sibling set in sidebar order.
  std::vector<std::string> titles(std::optional<std::string> parent,
                                  std::optional<std::string> group = std::nullopt) {
    auto summaries = db().list_summaries();
    EXPECT_TRUE(summaries) << summaries.error().message;
    std::vector<std::string> out;
    if (!summaries) return out;
    for (const auto& summary : *summaries) {
      if (summary.parent_id == parent && summary.group_id == group) out.push_back(summary.title);
    }
    return out;
  }

  TempDir dir;

 private:
  std::optional<store::Store> store_;
};

}  // namespace testing_support
