// One document holding every construct the Markdown view draws, rendered with real fonts through
// Qt's offscreen platform, light and dark; the pictures are kept under the build tree for a person
// to look at, and checked for what they must show.
#include <gtest/gtest.h>

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/div.h"
#include "gui/qt/application.h"
#include "gui/qt/qt_platform.h"
#include "gui/qt/screenshot.h"
#include "kit/markdown_view.h"
#include "kit/theme.h"
#include "tests/common/qt_warnings.h"

namespace {

constexpr const char* kSansFamily = "Atkinson Hyperlegible Next";
constexpr float kWidth = 720;
constexpr float kHeight = 1500;
constexpr float kPadding = 24;

constexpr const char* kFonts[] = {
    "@expo-google-fonts/atkinson-hyperlegible-next/400Regular/AtkinsonHyperlegibleNext_400Regular.ttf",
    "@expo-google-fonts/atkinson-hyperlegible-next/400Regular_Italic/"
    "AtkinsonHyperlegibleNext_400Regular_Italic.ttf",
    "@expo-google-fonts/atkinson-hyperlegible-next/700Bold/AtkinsonHyperlegibleNext_700Bold.ttf",
    "@expo-google-fonts/atkinson-hyperlegible-next/700Bold_Italic/"
    "AtkinsonHyperlegibleNext_700Bold_Italic.ttf",
    "@expo-google-fonts/jetbrains-mono/400Regular/JetBrainsMono_400Regular.ttf",
    "@expo-google-fonts/jetbrains-mono/700Bold/JetBrainsMono_700Bold.ttf",
};
// Symbols the text faces lack (the task boxes).
constexpr const char* kFallbackFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

constexpr std::string_view kDocument = R"md(# Release notes

A paragraph with **strong**, *emphasis*, ~~struck~~ and `inline code`, a [link](https://example.com),
an autolink https://example.org, inline <kbd>HTML</kbd> and an image ![diagram of the flow](flow.png).
A hard break follows\
on the next line; a footnote reference[^1].

## Lists

- First bullet
- Second bullet
  - Nested bullet
    - Deeper still
3. Third, numbered
4. Fourth

- [ ] An open task
- [x] A finished task

> A quoted line with **weight**.
>
> > And a quote inside it.

### A table

| Name | Count | Price |
|:-----|:-----:|------:|
| Apples | 3 | 1.20 |
| Oranges, a long cell | 12 | 10.00 |
| Pears | | 0.5 |

#### Code

```python
def total(items):
    # Sum what is left.
    return sum(i.price for i in items if i.count > 0)
```

    indented code, plain

---

<details>
  <summary>HTML block</summary>
</details>

##### Fifth level
###### Sixth level

[^1]: The footnote's text, listed at the end.
)md";

std::vector<std::byte> read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::byte> bytes(chars.size());
  for (std::size_t i = 0; i < chars.size(); ++i) bytes[i] = static_cast<std::byte>(chars[i]);
  return bytes;
}

struct Page {
  kit::markdown_view::MarkdownStyle style;
  gui::AnyElement render(gui::Window&, gui::Context<Page>& cx) {
    const kit::Theme& theme = kit::theme(cx.app());
    return gui::div()
        .size_full()
        .flex_col()
        .padding(kPadding)
        .bg(theme.color("background"))
        .text_color(theme.color("foreground"))
        .font_family(kSansFamily)
        .line_height(gui::relative(1.6f))
        .child(kit::markdown_view::markdown_view("md", kDocument, style));
  }
};

int distance(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

QColor to_qcolor(gui::Hsla colour) {
  const gui::Rgba c = colour.to_rgba();
  return QColor::fromRgbF(c.r, c.g, c.b, c.a);
}

int count_near(const QImage& image, const QRect& area, QColor colour, int tolerance) {
  int count = 0;
  const QRect clipped = area.intersected(image.rect());
  for (int y = clipped.top(); y <= clipped.bottom(); ++y)
    for (int x = clipped.left(); x <= clipped.right(); ++x)
      if (distance(image.pixelColor(x, y), colour) <= tolerance) ++count;
  return count;
}

QRect to_qrect(gui::Bounds b, float scale) {
  return QRect(static_cast<int>(b.left() * scale), static_cast<int>(b.top() * scale),
               static_cast<int>(b.size.width * scale), static_cast<int>(b.size.height * scale));
}

class MarkdownViewScreenshot : public ::testing::TestWithParam<kit::ThemeMode> {};

TEST_P(MarkdownViewScreenshot, EveryConstructInOneDocument) {
  testing_support::fail_on_qt_warnings();
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  gui::qt::application();
  gui::qt::QtPlatform platform;
  const std::filesystem::path npm(VELMORA_BINARY_DIR "/npm/node_modules");
  for (const char* font : kFonts)
    ASSERT_TRUE(platform.text_system().add_font(read_bytes(npm / font))) << font;
  ASSERT_TRUE(platform.text_system().add_font(read_bytes(kFallbackFont)));
  gui::App app(platform);
  const kit::ThemeMode mode = GetParam();
  kit::Theme::change(mode, app);
  const bool dark = mode == kit::ThemeMode::Dark;

  kit::markdown_view::MarkdownStyle style;
  style.base_size = 16;
  style.highlight_theme = kit::theme(app).highlight_theme();
  style.dark = dark;
  auto page = app.new_entity<Page>([&](gui::Context<Page>&) { return Page{style}; });
  gui::WindowOptions options;
  options.bounds = gui::Bounds{{0, 0}, {kWidth, kHeight}};
  gui::Window& window = app.open_window(options, [&](gui::Window&, gui::App&) { return gui::AnyView(page); });
  QCoreApplication::processEvents();
  platform.run_ready_now();
  window.draw();
  auto image = gui::qt::screenshot(window);
  ASSERT_TRUE(image);
  const std::filesystem::path folder = std::filesystem::path(VELMORA_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(
      gui::qt::save_png(*image, folder / (dark ? "markdown_view_dark.png" : "markdown_view_light.png")));

  const float scale = static_cast<float>(image->width()) / kWidth;
  const kit::Theme& theme = kit::theme(app);
  const QColor background = to_qcolor(theme.color("background"));
  const QColor code_background = to_qcolor(theme.color("muted.background"));
  const QColor link = to_qcolor(theme.color("link"));
  const auto element = [&](std::string_view suffix) -> std::optional<gui::PaintedElement> {
    for (const auto& e : window.scene().elements())
      if (e.id.ends_with(suffix)) return e;
    return std::nullopt;
  };
  // The view fills the width inside the padding and ends before the window does.
  const auto view = element("/md");
  ASSERT_TRUE(view);
  EXPECT_FLOAT_EQ(view->bounds.size.width, kWidth - 2 * kPadding);
  EXPECT_LT(view->bounds.bottom(), kHeight);
  // The code block and the table header sit on the code background; links show in their colour.
  bool code_seen = false, table_seen = false;
  for (const auto& e : window.scene().elements()) {
    const std::string_view last = std::string_view(e.id).substr(e.id.rfind('/') + 1);
    if (last.starts_with("code#") && !code_seen) {
      code_seen = true;
      const QRect box = to_qrect(e.bounds, scale);
      EXPECT_GT(count_near(*image, box, code_background, 6), box.width() * box.height() / 2);
    }
    if (last.starts_with("table#") && !table_seen) {
      table_seen = true;
      EXPECT_GT(e.bounds.size.height, 4 * 16);
    }
  }
  EXPECT_TRUE(code_seen && table_seen);
  EXPECT_GT(count_near(*image, image->rect(), link, 40), 50);
  EXPECT_GT(count_near(*image, image->rect(), background, 6), image->width() * image->height() / 2);
}

INSTANTIATE_TEST_SUITE_P(Modes, MarkdownViewScreenshot,
                         ::testing::Values(kit::ThemeMode::Light, kit::ThemeMode::Dark),
                         [](const auto& info) {
                           return info.param == kit::ThemeMode::Dark ? "Dark" : "Light";
                         });

}  // namespace
