// Reading stored preferences leniently and updating them strictly, on a real database.
#include "src/preferences.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>

#include "src/store.h"
#include "tests/common/temp_dir.h"

namespace {

using nlohmann::ordered_json;
using preferences::Preferences;
using testing_support::TempDir;

// GoogleTest builds a new fixture object for each test, so no test sees another's members. The
// tests compare two views of the same database: settings() returns the raw rows of the table, and
// read() returns what the lenient reader makes of them.
class PreferencesTest : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, which is why the tests use store
  // without checking that it holds a value.
  void SetUp() override {
    auto opened = store::Store::open(dir / "notes.sqlite3");
    ASSERT_TRUE(opened) << opened.error().message;
    store.emplace(std::move(*opened));
  }

  std::map<std::string, std::string> settings() {
    std::map<std::string, std::string> rows;
    // The query needs no ORDER BY, because the map sorts by key and callers compare whole maps.
    auto stmt = store->connection().prepare("SELECT key,value FROM settings");
    EXPECT_TRUE(stmt) << stmt.error().message;
    while (*stmt->step()) rows[*stmt->text(0)] = *stmt->text(1);
    return rows;
  }

  // A failed read is recorded as a test failure and the defaults are returned. ASSERT_TRUE can't
  // be used here, since it needs a function returning void.
  Preferences read() {
    auto prefs = Preferences::read(*store);
    EXPECT_TRUE(prefs) << prefs.error().message;
    return prefs.value_or(Preferences{});
  }

  // Members are destroyed in reverse order, so store goes before the directory object its database
  // was opened in. Keep dir declared first.
  TempDir dir;
  std::optional<store::Store> store;
};

TEST_F(PreferencesTest, EmptyTableReadsAsTheDefaults) {
  const Preferences prefs = read();
  EXPECT_EQ(prefs.opacity, 94.0f);
  EXPECT_EQ(prefs.content_width, 100.0f);
  EXPECT_EQ(prefs.font_size, 22.0f);
  EXPECT_EQ(prefs.sidebar_width, 206.0f);
  EXPECT_TRUE(prefs.sidebar);
  EXPECT_TRUE(prefs.always_on_top);
  EXPECT_EQ(prefs.theme, "dark");
  EXPECT_EQ(prefs.content_font, "sans");
  // This compares two values that would change together if a default changed, so the literals
  // above are what pin the defaults.
  EXPECT_EQ(prefs, Preferences{});
}

// Text that doesn't parse as a whole to a finite number gives the field's default, while a finite
// number outside the range moves to the nearest bound. For opacity, "abc" and "inf" read as 94,
// but "10" reads as 25 and "250" as 100.
TEST_F(PreferencesTest, StoredNumbersParseStrictlyAndClamp) {
  struct Case {
    const char* key;
    const char* stored;
    float expected;
  };
  const Case cases[] = {
      {"opacity", "50", 50},         {"opacity", "87.5", 87.5},       {"opacity", "10", 25},
      {"opacity", "250", 100},       {"opacity", "abc", 94},          {"opacity", "NaN", 94},
      {"opacity", "nan", 94},        {"opacity", "inf", 94},          {"opacity", "-inf", 94},
      {"opacity", "infinity", 94},   {"opacity", " 50", 94},          {"opacity", "50 ", 94},
      {"opacity", "", 94},           {"opacity", "+60", 60},          {"opacity", "-50", 25},
      {"opacity", "6e1", 60},        {"opacity", ".5E2", 50},         {"opacity", "50.", 50},
      {"opacity", "5e", 94},         {"opacity", "+-50", 94},         {"opacity", "0x40", 94},
      {"opacity", "50,5", 94},       {"opacity", "1e50", 94},  // too large for a float: infinite
      {"opacity", "1e-50", 25},                                // too small for a float: zero, then clamped
      {"content_width", "39", 40},   {"content_width", "100.5", 100}, {"font_size", "13", 14},
      {"font_size", "41", 40},       {"font_size", "18.25", 18.25},   {"sidebar_width", "179", 180},
      {"sidebar_width", "500", 420}, {"sidebar_width", "inf", 206},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(store->set_setting(c.key, c.stored));
    // Going through the JSON form lets the key string pick the field, so one table serves all the
    // numeric preferences. Widening a float to double and narrowing it again loses nothing.
    const float got = read().to_json().at(c.key).get<float>();
    EXPECT_EQ(got, c.expected) << c.key << " = \"" << c.stored << "\"";
    // Unparsable text makes this key read as its default again, so an earlier case's number
    // doesn't stay in effect while other keys are tested.
    ASSERT_TRUE(store->set_setting(c.key, "not a number"));
  }
}

// Choices match by case and without trimming, and anything else falls back to the default. A flag
// here turns off only for the exact text "false"; "0", "False" and an empty string leave it on.
TEST_F(PreferencesTest, StoredChoicesAndFlagsMatchExactly) {
  struct Case {
    const char* key;
    const char* stored;
    const char* expected;
  };
  const Case cases[] = {
      {"theme", "light", "light"},       {"theme", "Light", "dark"},
      {"theme", "dark", "dark"},         {"theme", "", "dark"},
      {"theme", "light ", "dark"},       {"content_font", "serif", "serif"},
      {"content_font", "mono", "mono"},  {"content_font", "Mono", "sans"},
      {"content_font", "comic", "sans"}, {"sidebar", "false", "false"},
      {"sidebar", "False", "true"},      {"sidebar", "0", "true"},
      {"sidebar", "", "true"},           {"always_on_top", "false", "false"},
      {"always_on_top", "no", "true"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(store->set_setting(c.key, c.stored));
    const ordered_json json = read().to_json();
    const ordered_json& got = json.at(c.key);
    // Flags are JSON booleans and choices are strings, so both become std::string to share one
    // expected column. That also makes the comparison go by content and not by pointer.
    EXPECT_EQ(got.is_boolean() ? (got.get<bool>() ? "true" : "false") : got.get<std::string>(), c.expected)
        << c.key << " = \"" << c.stored << "\"";
  }
}

TEST_F(PreferencesTest, JsonFormKeepsTheFieldOrderAndWidensFloats) {
  // The dump follows insertion order because the type is ordered_json; the plain json type would
  // sort the keys.
  EXPECT_EQ(Preferences{}.to_json().dump(),
            R"({"opacity":94.0,"content_width":100.0,"font_size":22.0,"sidebar_width":206.0,)"
            R"("sidebar":true,"always_on_top":true,"theme":"dark","content_font":"sans"})");
  Preferences prefs;
  prefs.opacity = 25.1f;
  prefs.font_size = 18.5f;
  const ordered_json json = prefs.to_json();
  // 25.1 has no exact float, so widening the nearest one to double exposes the extra digits. 18.5
  // is exact and prints unchanged.
  EXPECT_EQ(json.at("opacity").dump(), "25.100000381469727");
  EXPECT_EQ(json.at("font_size").dump(), "18.5");
}

// Only the keys named in the change get rows, with numbers in their shortest form: 94.0 is stored
// as "94" and 4e1 as "40".
TEST_F(PreferencesTest, UpdateStoresShortestNumbersAndReadsBack) {
  struct Case {
    const char* changes;
    std::map<std::string, std::string> stored;
  };
  const Case cases[] = {
      {R"({"opacity":100})", {{"opacity", "100"}}},
      {R"({"opacity":94.0})", {{"opacity", "94"}}},
      {R"({"opacity":94.5})", {{"opacity", "94.5"}}},
      {R"({"opacity":25})", {{"opacity", "25"}}},  // both bounds are inside the range
      {R"({"content_width":4e1})", {{"content_width", "40"}}},
      {R"({"font_size":18.25,"sidebar_width":420})", {{"font_size", "18.25"}, {"sidebar_width", "420"}}},
      {R"({"sidebar":false,"always_on_top":true})", {{"sidebar", "false"}, {"always_on_top", "true"}}},
      {R"({"theme":"light","content_font":"mono"})", {{"theme", "light"}, {"content_font", "mono"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.changes);
    // The whole table is compared below, so rows left by the previous case would fail this one.
    ASSERT_TRUE(store->connection().execute_batch("DELETE FROM settings"));
    auto updated = Preferences::update(*store, ordered_json::parse(c.changes));
    ASSERT_TRUE(updated) << updated.error().message;
    EXPECT_EQ(settings(), c.stored);
    EXPECT_EQ(*updated, read());
  }

  // The table isn't cleared first, so the last case's rows are still there. Literal values check
  // the returned object itself, not just its agreement with read().
  auto updated = Preferences::update(*store, ordered_json::parse(R"({"opacity":100,"theme":"light"})"));
  ASSERT_TRUE(updated);
  EXPECT_EQ(updated->opacity, 100.0f);
  EXPECT_EQ(updated->theme, "light");
}

// Updating is stricter than reading: a content_width stored as "100.5" reads as 100, but an update
// outside a range is refused, not clamped.
TEST_F(PreferencesTest, UpdateRefusesBadChangesAndWritesNothing) {
  struct Case {
    ordered_json changes;
    const char* message;
  };
  // JSON text can't express these two values, so they are placed in the object directly.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {ordered_json::array(), "preferences must be an object"},
      {"opacity", "preferences must be an object"},
      {nullptr, "preferences must be an object"},
      {ordered_json::object(), "Provide at least one preference"},
      {{{"opacity", 100.5}}, "opacity must be a number between 25 and 100"},
      {{{"opacity", 24.999}}, "opacity must be a number between 25 and 100"},
      {{{"opacity", "50"}}, "opacity must be a number between 25 and 100"},
      {{{"opacity", nan}}, "opacity must be a number between 25 and 100"},
      {{{"opacity", inf}}, "opacity must be a number between 25 and 100"},
      {{{"content_width", 39}}, "content_width must be a number between 40 and 100"},
      {{{"font_size", 40.5}}, "font_size must be a number between 14 and 40"},
      {{{"sidebar_width", true}}, "sidebar_width must be a number between 180 and 420"},
      {{{"sidebar", "false"}}, "sidebar must be a boolean"},
      {{{"always_on_top", 1}}, "always_on_top must be a boolean"},
      {{{"theme", "Light"}}, R"(Invalid theme; choose from ["dark", "light"])"},
      {{{"theme", 1}}, R"(Invalid theme; choose from ["dark", "light"])"},
      {{{"content_font", "comic"}}, R"(Invalid content_font; choose from ["sans", "serif", "mono"])"},
      {{{"zoom", 1}}, "Unknown preference: zoom"},
      // The object's key order decides which failure is reported, and a valid key before a bad one
      // is not written either.
      {ordered_json::parse(R"({"font_size":18,"theme":"blue"})"),
       R"(Invalid theme; choose from ["dark", "light"])"},
      {ordered_json::parse(R"({"zoom":1,"opacity":"x"})"), "Unknown preference: zoom"},
      {ordered_json::parse(R"({"opacity":"x","zoom":1})"), "opacity must be a number between 25 and 100"},
      {ordered_json::parse(R"({"sidebar":0,"theme":"x"})"), "sidebar must be a boolean"},
  };
  // 30 differs from the default of 22 and from the 18 tried in one case, so an overwritten or
  // deleted row would show.
  ASSERT_TRUE(store->set_setting("font_size", "30"));
  for (const auto& c : cases) {
    auto updated = Preferences::update(*store, c.changes);
    ASSERT_FALSE(updated) << c.changes.dump();
    EXPECT_EQ(updated.error().message, c.message) << c.changes.dump();
    // Checking the full table after each case ties a stray write to the change that caused it. The
    // extra parentheses keep the macro from splitting its argument at the template's comma.
    EXPECT_EQ(settings(), (std::map<std::string, std::string>{{"font_size", "30"}})) << c.changes.dump();
  }
}

}  // namespace
