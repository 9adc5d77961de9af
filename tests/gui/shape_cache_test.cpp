// Shaped text is kept across calls: the same text in the same style is not shaped again, any change
// of what shaping depends on is, and the cache stays bounded and follows the fonts.
#include "gui/shape_cache.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gui/test/test_platform.h"

namespace {

using gui::TextRun;

// The monospace test text system, counting the lines its backend lays out.
class CountingTextSystem final : public gui::TextSystem {
 public:
  // Goes up by one for each line laid out. An unchanged count after a call to shape() therefore
  // means that the result came from the cache.
  int layouts = 0;

  // The cache is told of a change only once the inner system has taken the font; a font that is
  // refused leaves the cached shapes alone.
  Result<void> add_font(std::span<const std::byte> data) override {
    auto added = inner_.add_font(data);
    if (added) fonts_changed();
    return added;
  }
  std::vector<std::string> all_font_families() const override { return inner_.all_font_families(); }
  Result<gui::FontId> resolve_font(const gui::Font& font) override { return inner_.resolve_font(font); }
  gui::FontMetrics metrics(gui::FontId font, float size) const override { return inner_.metrics(font, size); }
  gui::LineLayout layout_line(std::string_view text, float size,
                              std::span<const gui::FontRun> runs) override {
    ++layouts;
    return inner_.layout_line(text, size, runs);
  }
  std::optional<gui::Bounds> character_bounds(gui::FontId font, float size, char32_t ch) override {
    return inner_.character_bounds(font, size, ch);
  }
  float advance(gui::FontId font, float size, char32_t ch) override { return inner_.advance(font, size, ch); }

 private:
  // Held by value, so each counting system starts with its own fonts and shares nothing with
  // another one in the same test.
  gui::test::TestTextSystem inner_;
};

// The length counts bytes of the text, and the runs passed along with a text have to add up to its
// size.
TextRun plain(std::size_t len) {
  TextRun r;
  r.len = len;
  r.font.family = "Test Mono";
  return r;
}

// The base case that the tests vary. Its single run covers 13 bytes, the newline and 4 more, which
// makes 18; a change to the text or the runs has to keep the two in step. An empty wrap means no
// wrapping, and an empty clamp no row limit.
struct Input {
  std::string text = "one two three\nfour";
  std::vector<TextRun> runs = {plain(18)};
  float size = 16;
  std::optional<float> wrap = 64;
  std::optional<std::size_t> clamp;
};

// Goes through shape_text, the entry point that consults the cache, and reaches the counted
// layout_line only when there is no entry.
std::vector<gui::WrappedLine> shape(gui::TextSystem& system, const Input& in) {
  return system.shape_text(in.text, in.size, in.runs, in.wrap, in.clamp);
}

TEST(ShapeCache, TheSameTextInTheSameStyleIsShapedOnce) {
  CountingTextSystem system;
  const auto first = shape(system, {});
  EXPECT_EQ(system.layouts, 2);  // two logical lines
  const auto again = shape(system, {});
  EXPECT_EQ(system.layouts, 2);
  // Stops the test on a mismatch, because the loop below indexes both results with the same i.
  ASSERT_EQ(again.size(), first.size());
  for (std::size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(again[i].unwrapped.text, first[i].unwrapped.text);
    EXPECT_EQ(again[i].wrap_boundaries, first[i].wrap_boundaries);
    EXPECT_EQ(again[i].unwrapped.width(), first[i].unwrapped.width());
  }
  // Eight characters of 8 px fill the 64 px exactly, so the first row may be as wide as the limit.
  EXPECT_EQ(first[0].row_count(), 2u);  // "one two " | "three" at 8 px a character
}

// Each case shapes a base input and then the same input with one field changed. The second call
// must lay out again, must return what an empty cache would give, and must leave the base entry in
// place.
TEST(ShapeCache, EveryFieldShapingDependsOnIsPartOfTheKey) {
  using Change = std::function<void(Input&)>;
  // The inner lambda copies the flag, since it runs long after this call has returned.
  const auto underline = [](bool wavy) {
    return [wavy](Input& in) { in.runs[0].underline = gui::UnderlineStyle{gui::rgb(0), 1, wavy}; };
  };
  struct Case {
    std::string name;
    Change change;
    // Applied to both inputs before the change. The wavy case uses it to start from a straight
    // underline, so that the two inputs differ in the wavy flag alone.
    Change base = [](Input&) {};
  };
  const std::vector<Case> cases = {
      {"text", [](Input& in) { in.text[0] = 'O'; }},
      {"size", [](Input& in) { in.size = 17; }},
      {"wrap width", [](Input& in) { in.wrap = 80; }},
      {"no wrapping", [](Input& in) { in.wrap.reset(); }},
      {"row limit", [](Input& in) { in.clamp = 1; }},
      {"run split",
       [](Input& in) {
         // Both parts look the same and still cover 3 + 15 = 18 bytes; only the place where the
         // text is divided differs.
         in.runs = {plain(3), plain(15)};
       }},
      {"family", [](Input& in) { in.runs[0].font.family = "Other"; }},
      {"weight", [](Input& in) { in.runs[0].font.weight = {gui::FontWeight::BOLD}; }},
      {"style", [](Input& in) { in.runs[0].font.style = gui::FontStyle::Italic; }},
      {"features", [](Input& in) { in.runs[0].font.features = {"calt"}; }},
      {"fallbacks", [](Input& in) { in.runs[0].font.fallbacks = {"Test Mono"}; }},
      {"colour", [](Input& in) { in.runs[0].color = gui::rgb(0xff0000); }},
      {"background", [](Input& in) { in.runs[0].background = gui::rgb(0xffff00); }},
      {"underline", underline(false)},
      {"wavy underline", underline(true), underline(false)},
      {"strike-through",
       [](Input& in) {
         in.runs[0].strikethrough = gui::StrikethroughStyle{gui::rgb(0), 1};
       }},
      {"run size", [](Input& in) { in.runs[0].font_size = 12; }},
  };
  for (const Case& c : cases) {
    // A new system for each case, so that entries left by an earlier case cannot answer for this
    // one.
    CountingTextSystem system;
    Input base, changed;
    c.base(base);
    c.base(changed);
    c.change(changed);
    shape(system, base);
    const int before = system.layouts;
    const auto lines = shape(system, changed);
    // Asks only for more layouts, not for a fixed number, as how many are needed may depend on the
    // field changed.
    EXPECT_GT(system.layouts, before) << c.name;
    // What comes back for the changed input is that input's own shaping.
    CountingTextSystem fresh;
    const auto expected = shape(fresh, changed);
    ASSERT_EQ(lines.size(), expected.size()) << c.name;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].wrap_boundaries, expected[i].wrap_boundaries) << c.name;
      ASSERT_EQ(lines[i].unwrapped.decorations.size(), expected[i].unwrapped.decorations.size()) << c.name;
      for (std::size_t d = 0; d < lines[i].unwrapped.decorations.size(); ++d) {
        // Colours and underlines do not move wrap boundaries, so a result wrongly reused from the
        // base input would show up only in the decorations.
        EXPECT_EQ(lines[i].unwrapped.decorations[d].color, expected[i].unwrapped.decorations[d].color)
            << c.name;
        EXPECT_EQ(lines[i].unwrapped.decorations[d].underline, expected[i].unwrapped.decorations[d].underline)
            << c.name;
      }
    }
    // And the base input is still there.
    const int after = system.layouts;
    // The changed input has to be stored beside the base one; had it replaced that entry, the
    // count would rise here.
    shape(system, base);
    EXPECT_EQ(system.layouts, after) << c.name;
  }
}

// Drives the cache directly with room for three entries. The stored line lists are empty, because
// only the presence of an entry matters.
TEST(ShapeCache, TheLeastRecentlyUsedEntryLeavesWhenFull) {
  gui::ShapeCache cache(3);
  const auto key = [](std::string text) {
    return gui::ShapeKey{text, {plain(text.size())}, 16, std::nullopt, std::nullopt};
  };
  // A lookup also counts as a use and makes the entry the most recent, so the order of the calls
  // below is part of the test. An entry with an empty line list is still a non-null hit.
  const auto find = [&](const std::string& text) {
    return cache.find(text, std::vector<TextRun>{plain(text.size())}, 16, std::nullopt, std::nullopt) !=
           nullptr;
  };
  for (const char* text : {"a", "b", "c"})
    cache.insert(key(text), std::make_shared<const std::vector<gui::WrappedLine>>());
  EXPECT_TRUE(find("a"));  // "a" is now the most recently used, "b" the least
  // The order from oldest to newest is now b, c, a, so the fourth entry pushes out "b".
  cache.insert(key("d"), std::make_shared<const std::vector<gui::WrappedLine>>());
  EXPECT_EQ(cache.size(), 3u);
  EXPECT_FALSE(find("b"));
  EXPECT_TRUE(find("a"));
  EXPECT_TRUE(find("c"));
  EXPECT_TRUE(find("d"));
}

TEST(ShapeCache, TheTextSystemsCacheIsBoundedAndDroppedWhenFontsChange) {
  CountingTextSystem system;
  // Each text is different, so the ten inserts beyond the limit each have to push out an older
  // entry.
  for (std::size_t i = 0; i < gui::SHAPE_CACHE_ENTRIES + 10; ++i) {
    Input in;
    in.text = "line " + std::to_string(i);
    in.runs = {plain(in.text.size())};
    shape(system, in);
  }
  EXPECT_EQ(system.cached_shapes(), gui::SHAPE_CACHE_ENTRIES);

  // Puts the default input into the cache, so that shaping it again at the end shows whether the
  // entry outlived the font change.
  shape(system, {});
  const std::byte font_data[] = {std::byte{1}};
  // Has to succeed, as a refused font would not clear the cache and the checks below would mean
  // nothing.
  ASSERT_TRUE(system.add_font(font_data));
  EXPECT_EQ(system.cached_shapes(), 0u);
  const int before = system.layouts;
  shape(system, {});
  // Both logical lines of the default input are laid out again.
  EXPECT_EQ(system.layouts, before + 2);
}

}  // namespace
