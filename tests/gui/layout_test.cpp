// Layout golden tests: each file under tests/gui/layout/ holds a tree of boxes (one per line,
// nested by two blanks, with style words) and, after a line "---", the laid-out bounds of every
// box in window coordinates ("x y width height"), nested the same way. Run with
// VELMORA_UPDATE_GOLDEN=1 to write the actual output into the files (then check every number).
#include "gui/layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using gui::Length;
using gui::Style;

// A box with chars=10 has a full width of 80 and, on a single line, a height of 20.
constexpr float GLYPH_WIDTH = 8;
constexpr float LINE_HEIGHT = 20;

// One line of a case's tree. Children are indices into Case::boxes rather than pointers, so they
// stay valid while that vector grows. A box with measure or chars is laid out as a leaf: run_case
// hands the engine its measuring callback and no children.
struct Box {
  int depth = 0;
  Style style;
  // Takes precedence over chars when both are given.
  std::optional<gui::Size> measure;  // fixed content size
  std::optional<int> chars;          // text of n characters, wrapped by whole characters
  std::vector<int> children;
  // Set by the overflow word, whatever its value; it adds the content size to the box's output
  // line.
  bool show_content = false;
};

// The suffix picks the unit: "50%" gives percent(50), "2rem" gives rems(2), and a bare number is
// pixels. std::stof throws when no number leads the text, so a word that takes a length needs a
// value.
Length parse_length(const std::string& v) {
  if (v == "auto") return gui::auto_length();
  if (v.ends_with("%")) return gui::percent(std::stof(v.substr(0, v.size() - 1)));
  if (v.ends_with("rem")) return gui::rems(std::stof(v.substr(0, v.size() - 3)));
  return gui::px(std::stof(v));
}

// Returns an empty string on success and an error message otherwise. Words are applied in the
// order written and later ones overwrite earlier ones: "p=4 pl=10" pads 10 on the left and 4
// elsewhere, while "pl=10 p=4" pads 4 all round.
std::string apply_word(Box& box, const std::string& word) {
  Style& s = box.style;
  auto eq = word.find('=');
  // Without "=", eq is npos, so substr(0, eq) yields the whole word as the key and the value is
  // empty.
  std::string key = word.substr(0, eq), v = eq == std::string::npos ? "" : word.substr(eq + 1);
  // Parsed on demand: words such as "row" have no value, and reading one up front would make
  // std::stof throw.
  auto len = [&] { return parse_length(v); };
  using namespace gui;
  // Sets nothing, so that a box with the default style can still have a line of its own; an empty
  // line would be skipped.
  if (key == "div") return "";
  if (key == "row")
    s.flex_direction = FlexDirection::Row;
  else if (key == "col")
    s.flex_direction = FlexDirection::Column;
  else if (key == "row-reverse")
    s.flex_direction = FlexDirection::RowReverse;
  else if (key == "col-reverse")
    s.flex_direction = FlexDirection::ColumnReverse;
  else if (key == "wrap")
    s.flex_wrap = FlexWrap::Wrap;
  else if (key == "none")
    s.display = Display::None;
  else if (key == "absolute")
    s.position = Position::Absolute;
  else if (key == "w")
    s.size.width = len();
  else if (key == "h")
    s.size.height = len();
  else if (key == "min-w")
    s.rare_layout_to_set().min_size.width = len();
  else if (key == "min-h")
    s.rare_layout_to_set().min_size.height = len();
  else if (key == "max-w")
    s.rare_layout_to_set().max_size.width = len();
  else if (key == "max-h")
    s.rare_layout_to_set().max_size.height = len();
  else if (key == "aspect")
    s.rare_layout_to_set().aspect_ratio = std::stof(v);
  else if (key == "p")
    s.padding = Edges<Length>::all(len());
  else if (key == "px")
    s.padding.left = s.padding.right = len();
  else if (key == "py")
    s.padding.top = s.padding.bottom = len();
  else if (key == "pt")
    s.padding.top = len();
  else if (key == "pr")
    s.padding.right = len();
  else if (key == "pb")
    s.padding.bottom = len();
  else if (key == "pl")
    s.padding.left = len();
  else if (key == "m")
    s.rare_layout_to_set().margin = Edges<Length>::all(len());
  else if (key == "mx")
    s.rare_layout_to_set().margin.left = s.rare_layout_to_set().margin.right = len();
  else if (key == "my")
    s.rare_layout_to_set().margin.top = s.rare_layout_to_set().margin.bottom = len();
  else if (key == "mt")
    s.rare_layout_to_set().margin.top = len();
  else if (key == "mr")
    s.rare_layout_to_set().margin.right = len();
  else if (key == "mb")
    s.rare_layout_to_set().margin.bottom = len();
  else if (key == "ml")
    s.rare_layout_to_set().margin.left = len();
  else if (key == "gap")
    s.gap = {len(), len()};
  else if (key == "gap-x")
    s.gap.width = len();
  else if (key == "gap-y")
    s.gap.height = len();
  else if (key == "grow")
    s.flex_grow = std::stof(v);
  else if (key == "shrink")
    s.flex_shrink = std::stof(v);
  else if (key == "basis")
    s.flex_basis = len();
  else if (key == "top")
    s.rare_layout_to_set().inset.top = len();
  else if (key == "right")
    s.rare_layout_to_set().inset.right = len();
  else if (key == "bottom")
    s.rare_layout_to_set().inset.bottom = len();
  else if (key == "left")
    s.rare_layout_to_set().inset.left = len();
  else if (key == "border")
    s.border_widths = EdgesF::all(std::stof(v));
  else if (key == "border-l")
    s.border_widths.left = std::stof(v);
  else if (key == "border-t")
    s.border_widths.top = std::stof(v);
  else if (key == "overflow") {
    // A value other than hidden or scroll means Visible, and the content size is reported for it
    // too.
    auto o = v == "hidden" ? Overflow::Hidden : v == "scroll" ? Overflow::Scroll : Overflow::Visible;
    s.overflow_x = s.overflow_y = o;
    box.show_content = true;
  } else if (key == "measure") {
    // "measure=50x20" splits at index 2 into a width of 50 and a height of 20.
    auto x = v.find('x');
    box.measure = gui::Size{std::stof(v.substr(0, x)), std::stof(v.substr(x + 1))};
  } else if (key == "chars") {
    box.chars = std::stoi(v);
  } else if (key == "items" || key == "self") {
    AlignItems a = v == "start"      ? AlignItems::Start
                   : v == "end"      ? AlignItems::End
                   : v == "center"   ? AlignItems::Center
                   : v == "baseline" ? AlignItems::Baseline
                                     : AlignItems::Stretch;
    // The cast for self relies on AlignSelf listing the AlignItems values in the same order, one
    // place later. Reordering or extending just one of the two enums would make self= pick a
    // different alignment than items=.
    if (key == "items")
      s.align_items = a;
    else
      s.align_self = static_cast<AlignSelf>(static_cast<int>(a) + 1);
  } else if (key == "justify") {
    s.justify_content = v == "end"       ? JustifyContent::End
                        : v == "center"  ? JustifyContent::Center
                        : v == "between" ? JustifyContent::SpaceBetween
                        : v == "around"  ? JustifyContent::SpaceAround
                        : v == "evenly"  ? JustifyContent::SpaceEvenly
                                         : JustifyContent::Start;
  } else if (key == "content") {
    // The fallback here is Stretch, whereas justify falls back to Start.
    s.align_content = v == "end"       ? AlignContent::End
                      : v == "center"  ? AlignContent::Center
                      : v == "between" ? AlignContent::SpaceBetween
                      : v == "around"  ? AlignContent::SpaceAround
                      : v == "start"   ? AlignContent::Start
                                       : AlignContent::Stretch;
  } else {
    return "unknown style word: " + word;
  }
  return "";
}

// Rounds to two decimals so that float noise does not reach the golden text: 33.3333 prints as
// "33.33" and 50 as "50".
std::string format_number(float v) {
  std::ostringstream out;
  float rounded = std::round(v * 100) / 100;
  // A value such as -0.001 rounds to negative zero, which compares equal to 0 and is replaced by
  // the positive one.
  if (rounded == 0) rounded = 0;  // no "-0"
  out << rounded;
  return out.str();
}

// The boxes are in pre-order: the root is at index 0 and a parent comes before its children.
// run_case depends on this both to build the tree and to print it.
struct Case {
  gui::Size viewport;
  std::vector<Box> boxes;
  std::string expected;
  std::string header;  // everything before "---", kept when updating
};

// Lays the case out as one frame of `engine`, in `viewport`. With `keyed`, measured boxes name their
// content, so that a later frame may reuse their layout.
// Without `look`, only the root's bounds are asked for, so that reused subtrees stay as the last
// frame left them.
std::string run_case(Case& c, gui::LayoutEngine& engine, gui::Size viewport, bool keyed, bool look = true) {
  // Starts a new frame. What the engine remembers of the frame before outlives this call, which is
  // what lets the tests pass one engine in repeatedly and see layouts reused.
  engine.clear();
  std::vector<gui::LayoutId> ids(c.boxes.size());
  // Children first: boxes are in pre-order, so build from the end.
  for (int i = static_cast<int>(c.boxes.size()) - 1; i >= 0; --i) {
    Box& b = c.boxes[i];
    if (b.measure || b.chars) {
      auto measure = b.measure;
      auto chars = b.chars;
      // The key is built from all that the callback's answer depends on besides the widths it is
      // offered: the fixed size and the character count, with -1 for whichever is absent. A new
      // input to the callback must go into the key as well, or a stale layout could be reused. A
      // key of 0 marks the content as unkeyed.
      ids[i] = engine.request_measured_layout(
          b.style, 16,
          [measure, chars](std::optional<float> kw, std::optional<float>, gui::AvailableSpace aw,
                           gui::AvailableSpace) -> gui::Size {
            if (measure) return *measure;
            float full = static_cast<float>(*chars) * GLYPH_WIDTH;
            // A width already decided wins over the available one; with neither, the text stays on
            // one line.
            auto width = kw ? kw : aw;
            if (!width || *width >= full) return {full, LINE_HEIGHT};
            // Ten characters in a width of 50 fit 6 to a row, and (10 + 5) / 6 gives 2 rows, so
            // the size is 48 x 40. The minimum of 1 keeps a width below one glyph from causing a
            // division by zero.
            int per_row = std::max(1, static_cast<int>(*width / GLYPH_WIDTH));
            int rows = (*chars + per_row - 1) / per_row;
            return {static_cast<float>(per_row) * GLYPH_WIDTH, static_cast<float>(rows) * LINE_HEIGHT};
          },
          keyed ? gui::LayoutKeyBuilder()
                      .add_floats(measure ? measure->width : -1, measure ? measure->height : -1)
                      .add(static_cast<std::uint64_t>(chars.value_or(-1)))
                      .key()
                : 0);
    } else {
      std::vector<gui::LayoutId> children;
      // Children have higher indices than their parent, so the backward loop has already filled in
      // their ids.
      for (int child : b.children) children.push_back(ids[child]);
      ids[i] = engine.request_layout(b.style, 16, children);
    }
  }
  // The first box is the root, so a case needs at least one box.
  engine.compute_layout(ids[0], viewport);
  std::string out;
  for (std::size_t i = 0; i < (look ? c.boxes.size() : 1); ++i) {
    auto bounds = engine.layout_bounds(ids[i]);
    out += std::string(c.boxes[i].depth * 2, ' ') + format_number(bounds.origin.x) + " " +
           format_number(bounds.origin.y) + " " + format_number(bounds.size.width) + " " +
           format_number(bounds.size.height);
    if (c.boxes[i].show_content) {
      auto content = engine.content_size(ids[i]);
      out += " content " + format_number(content.width) + " " + format_number(content.height);
    }
    out += "\n";
  }
  return out;
}

// The reference run: a new engine and no keys, so nothing can come from an earlier frame.
std::string run_case(Case& c) {
  gui::LayoutEngine engine;
  return run_case(c, engine, c.viewport, false);
}

// Reads the tree up to "---" and the expected bounds after it. It appends to the case, so the
// caller passes an empty one; on an error the case is left partly filled.
std::string parse_case(const std::string& text, Case& c) {
  std::istringstream in(text);
  std::string line;
  // Indices of the boxes still open, outermost first: the entry at position n is the latest box at
  // depth n.
  std::vector<int> stack;
  bool expected = false;
  while (std::getline(in, line)) {
    if (expected) {
      // Kept verbatim, blank lines and "#" included. Each line gets its newline back, so a file
      // without a final one still matches the output of run_case.
      c.expected += line + "\n";
      continue;
    }
    // Added before the check below, so the header ends with the "---" line and the header plus
    // fresh output makes a complete file.
    c.header += line + "\n";
    if (line == "---") {
      expected = true;
      continue;
    }
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string first;
    words >> first;
    if (first == "viewport") {
      words >> c.viewport.width >> c.viewport.height;
      continue;
    }
    Box box;
    box.depth = static_cast<int>(line.find_first_not_of(' ') / 2);
    // The word is cleared before each read because a read at the end of the line leaves the string
    // untouched; without that the last word would repeat forever.
    for (std::string word = first; !word.empty(); word.clear(), words >> word) {
      auto error = apply_word(box, word);
      if (!error.empty()) return error;
    }
    while (static_cast<int>(stack.size()) > box.depth) stack.pop_back();
    // The stack now holds just the ancestors. After boxes at depths 0, 1 and 2, a line at depth 1
    // pops two entries and leaves the root as its parent.
    int index = static_cast<int>(c.boxes.size());
    if (!stack.empty()) c.boxes[stack.back()].children.push_back(index);
    stack.push_back(index);
    c.boxes.push_back(std::move(box));
  }
  if (!expected) return "missing ---";
  return "";
}

class LayoutGolden : public ::testing::TestWithParam<std::string> {};

TEST_P(LayoutGolden, MatchesTheExpectedBounds) {
  fs::path path = fs::path(VELMORA_SOURCE_DIR) / "tests/gui/layout" / GetParam();
  std::ifstream file(path);
  std::stringstream text;
  // A file that cannot be opened leaves the text empty, which parse_case reports as "missing ---".
  text << file.rdbuf();
  Case c;
  auto error = parse_case(text.str(), c);
  ASSERT_EQ(error, "") << path;
  auto actual = run_case(c);
  // In update mode the file is rewritten and nothing is compared, so the test passes whatever the
  // output.
  if (std::getenv("VELMORA_UPDATE_GOLDEN")) {
    std::ofstream(path) << c.header << actual;
    return;
  }
  EXPECT_EQ(actual, c.expected) << path;
}

// The same tree drawn again takes the last frame's layout (children laid out when asked for); a
// frame in another viewport and one back again lay out as a fresh engine does.
TEST_P(LayoutGolden, ReusedLayoutsMatchFreshOnes) {
  fs::path path = fs::path(VELMORA_SOURCE_DIR) / "tests/gui/layout" / GetParam();
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  Case c;
  ASSERT_EQ(parse_case(text.str(), c), "") << path;
  // Both dimensions change, in opposite directions: 200 x 100 becomes 237 x 77. The file has no
  // bounds for this size, so a separate engine supplies them.
  const gui::Size other{c.viewport.width + 37, c.viewport.height - 23};
  gui::LayoutEngine fresh;
  const std::string at_other = run_case(c, fresh, other, true);

  // One engine serves all the frames below, and their order matters, since each check is about
  // what the preceding frames left behind.
  gui::LayoutEngine engine;
  EXPECT_EQ(run_case(c, engine, c.viewport, true), c.expected) << "first frame";
  EXPECT_EQ(run_case(c, engine, c.viewport, true), c.expected) << "unchanged";
  // Equal bounds alone would also come from an engine that lays everything out anew; this shows
  // that reuse took place.
  EXPECT_GT(engine.reused_count(), 0u);
  EXPECT_EQ(run_case(c, engine, other, true), at_other) << "other viewport";
  EXPECT_EQ(run_case(c, engine, c.viewport, true), c.expected) << "back again";
  EXPECT_EQ(run_case(c, engine, c.viewport, true), c.expected) << "unchanged again";
  // Subtrees nobody looked at for two frames are placed as the frame before them left them.
  run_case(c, engine, c.viewport, true, false);
  run_case(c, engine, c.viewport, true, false);
  EXPECT_EQ(run_case(c, engine, c.viewport, true), c.expected) << "after frames that looked at the root only";
  // Unkeyed measures are never reused.
  EXPECT_EQ(run_case(c, engine, c.viewport, false), c.expected) << "unkeyed";
}

std::vector<std::string> golden_files() {
  std::vector<std::string> out;
  for (auto& e : fs::directory_iterator(fs::path(VELMORA_SOURCE_DIR) / "tests/gui/layout"))
    if (e.path().extension() == ".txt") out.push_back(e.path().filename().string());
  // Directory iteration has no specified order; sorting keeps the order of the tests and of the
  // shared-engine run stable.
  std::sort(out.begin(), out.end());
  return out;
}

// One engine through every case in turn, twice: what it recalls of earlier trees (their styles,
// their layouts) never leaks into another tree.
TEST(LayoutGoldenInTurn, OneEngineLaysOutEveryCaseAsAFreshOne) {
  std::vector<Case> cases;
  for (const std::string& name : golden_files()) {
    std::ifstream file(fs::path(VELMORA_SOURCE_DIR) / "tests/gui/layout" / name);
    std::stringstream text;
    text << file.rdbuf();
    ASSERT_EQ(parse_case(text.str(), cases.emplace_back()), "") << name;
  }
  // Without this, a directory with no cases would let the test pass with nothing checked.
  ASSERT_FALSE(cases.empty());
  gui::LayoutEngine engine;
  // The second pass meets trees the engine has already seen, and lays out the first case right
  // after the last one.
  for (int pass = 0; pass < 2; ++pass)
    for (std::size_t i = 0; i < cases.size(); ++i) {
      Case& c = cases[i];
      EXPECT_EQ(run_case(c, engine, c.viewport, true), c.expected) << i << " pass " << pass;
    }
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique.
// "a-b.txt" becomes "a_b", so a file "a_b.txt" beside it would clash.
INSTANTIATE_TEST_SUITE_P(Cases, LayoutGolden, ::testing::ValuesIn(golden_files()), [](const auto& info) {
  // Drops the four characters of ".txt", the extension golden_files selects by.
  auto name = info.param.substr(0, info.param.size() - 4);
  for (auto& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
});

}  // namespace
