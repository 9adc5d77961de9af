// Code blocks as the editor shows them: a block too big for one frame's parse is coloured over the
// next frames on its own, and offscreen pictures of highlighted code and of a block drag.
#include <gtest/gtest.h>

#include <QImage>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "gui/input_event.h"
#include "gui/test/test_platform.h"
#include "src/block_editor.h"
#include "tests/ui/support/editor_harness.h"
#include "tests/ui/support/editor_screen.h"

namespace {

using block_editor::BlockEditor;
using ui_test::EditorHarness;
using namespace std::chrono_literals;

// A fenced JavaScript block of `lines` lines, a comment and a function in turn.
std::string javascript_block(int lines) {
  std::string out = "```javascript\n";
  for (int i = 0; i < lines / 2; ++i)
    out += "// Total " + std::to_string(i) + "\nfunction f(a) { return [a, `t${a}`, \"s\"]; }\n";
  return out + "```";
}

size_t coloured_runs(EditorHarness& h, size_t index) {
  size_t coloured = 0;
  for (const auto& [range, style] : h.editor().state(index).read(h.app()).inline_highlights())
    if (style.color) ++coloured;
  return coloured;
}

// The first parse of 5,000 lines overruns one frame's limit: the block shows plain, and the frames the
// editor asks for go on with the parse until the block is coloured, with no key or pointer event.
TEST(CodeHighlightView, ABigCodeBlockIsColouredOverTheNextFramesWithoutFurtherEvents) {
  EditorHarness h;
  h.set_value("Antes.\n\n" + javascript_block(5'000));
  ASSERT_EQ(h.block_count(), 2u);
  const auto pending = [&] { return h.editor().inputs.at(h.block(1).id).highlight.pending(); };
  for (int round = 0; round < 200 && pending(); ++round) h.settle();
  ASSERT_FALSE(pending());
  EXPECT_GT(coloured_runs(h, 1), 5'000u);
  // The input draws its runs only when they cover its text without a gap.
  size_t covered = 0;
  for (const auto& [range, style] : h.editor().state(1).read(h.app()).inline_highlights()) {
    ASSERT_EQ(range.start, covered);
    covered = range.end;
  }
  EXPECT_EQ(covered, h.block(1).text().size());
  // Once coloured, frames stop: nothing is left to draw. The frame that shows the colours may still
  // be due when the parse ended on a settle's last frame: it is drawn first.
  h.settle();
  const std::uint64_t frames = h.window().frame_count();
  h.settle();
  EXPECT_EQ(h.window().frame_count(), frames);
}

// Whether the picture holds at least `count` pixels within a small distance of `rgb`.
bool has_colour(const QImage& image, std::uint32_t rgb, int count) {
  const int r = static_cast<int>(rgb >> 16 & 0xFF), g = static_cast<int>(rgb >> 8 & 0xFF),
            b = static_cast<int>(rgb & 0xFF);
  int found = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - r) + std::abs(c.green() - g) + std::abs(c.blue() - b) <= 24 && ++found >= count)
        return true;
    }
  return false;
}

constexpr const char* kCodePage =
    "Um bloco de código:\n\n"
    "```cpp\n"
    "// Soma os valores positivos.\n"
    "#include <vector>\n\n"
    "template <typename T>\n"
    "T total(const std::vector<T>& values) {\n"
    "  T sum{};\n"
    "  for (const auto& value : values) {\n"
    "    if (value < 0) continue;\n"
    "    sum += value * 2 + 0x1F;\n"
    "  }\n"
    "  return sum > 10 ? sum : T{};  // \"pequeno\"\n"
    "}\n"
    "```";

// Keyword and comment colours of the two highlight themes.
struct Look {
  bool light;
  const char* name;
  std::uint32_t keyword;
  std::uint32_t comment;
};

TEST(CodeHighlightViewScreenshots, AHighlightedCodeBlockInLightAndDark) {
  for (const Look look : {Look{true, "code_block_light", 0x0433FF, 0x007FFF},
                          Look{false, "code_block_dark", 0xC28B12, 0x9E9E9E}}) {
    SCOPED_TRACE(look.name);
    ui_test::EditorScreen screen({780, 520}, look.light);
    screen.with([](BlockEditor& e, gui::Window& w, auto& c) { e.set_value(kCodePage, w, c); });
    const QImage image = screen.shoot(look.name);
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(has_colour(image, look.keyword, 40));
    EXPECT_TRUE(has_colour(image, look.comment, 40));
  }
}

gui::Point centre(const gui::Bounds& b) {
  return {b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2};
}

// The first block dragged by its handle to below the last: the chip with its preview follows the
// pointer, readable on either look, and the drop indicator shows under the last row.
TEST(CodeHighlightViewScreenshots, ABlockDragInProgressShowsItsDropIndicator) {
  for (const bool light : {true, false}) {
    SCOPED_TRACE(light ? "light" : "dark");
    ui_test::EditorScreen screen({780, 420}, light);
    screen.with([](BlockEditor& e, gui::Window& w, auto& c) {
      e.set_value("Primeiro bloco, arrastado.\n\nSegundo bloco.\n\nTerceiro bloco.\n\nQuarto bloco.", w, c);
    });
    const auto& editor = screen.editor().read(screen.app());
    const std::string first = editor.document.blocks[0].id;
    const std::string last = editor.document.blocks[3].id;
    const auto handle = gui::test::SceneQuery(screen.window().scene()).find("drag-" + first);
    ASSERT_TRUE(handle);
    ASSERT_TRUE(editor.row_bounds->contains(last));
    const gui::Bounds row = editor.row_bounds->at(last);
    const gui::Point from = centre(handle->bounds);
    const gui::Point to{row.origin.x + 200, row.origin.y + row.size.height * 0.75f};

    gui::MouseMoveEvent hover;
    hover.position = from;
    screen.window().dispatch_event(gui::PlatformInput(hover));
    gui::MouseDownEvent down;
    down.position = from;
    screen.window().dispatch_event(gui::PlatformInput(down));
    for (int step = 1; step <= 8; ++step) {
      gui::MouseMoveEvent move;
      move.pressed_button = gui::MouseButton::Left;
      const float t = static_cast<float>(step) / 8;
      move.position = {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t};
      screen.window().dispatch_event(gui::PlatformInput(move));
      screen.advance(16ms);
    }
    ASSERT_TRUE(screen.app().has_active_drag());
    const auto& dragged = screen.editor().read(screen.app());
    ASSERT_TRUE(dragged.drop_target);
    EXPECT_EQ(*dragged.drop_target, std::make_pair(last, true));

    const QImage image = screen.shoot(light ? "block_editor_drag_light" : "block_editor_drag_dark");
    ASSERT_FALSE(image.isNull());
    const int scale = image.width() / 780;
    const auto at = [&](float x, float y) {
      return image.pixelColor(static_cast<int>(x * static_cast<float>(scale)),
                              static_cast<int>(y * static_cast<float>(scale)));
    };
    const int page = at(4, 4).lightness();
    // The indicator: a 2 px bar 5 px below the last row, from the gutter's end to the row's right edge,
    // in a grey far from the page's.
    int bar = 0;
    for (float x = row.origin.x + 70; x < row.right() - 10; x += 1)
      if (std::abs(at(x, row.bottom() + 4).lightness() - page) > 80) ++bar;
    EXPECT_GT(bar, static_cast<int>(row.size.width) / 2);
    // The chip (24 px below and 20 px right of the pointer) shows the preview in the page's text
    // colour, far from the chip's own grey.
    const int chip = at(to.x + 22, to.y + 26).lightness();
    int ink = 0;
    for (float y = to.y + 28; y < to.y + 44; y += 1)
      for (float x = to.x + 28; x < to.x + 200; x += 1)
        if (std::abs(at(x, y).lightness() - chip) > 100) ++ink;
    EXPECT_GT(ink, 100);

    gui::MouseUpEvent up;
    up.position = to;
    screen.window().dispatch_event(gui::PlatformInput(up));
    screen.advance(16ms);
  }
}

}  // namespace
