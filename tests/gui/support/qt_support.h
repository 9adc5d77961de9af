#pragma once

// Helpers of the Qt backend tests: the application on the offscreen platform, real font files, and
// pixel checks that describe what a person would see.

#include <QColor>
#include <QImage>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace gui::qt {
class QtTextSystem;
}

namespace testing_support {

// Starts Qt on the offscreen platform unless the test runs under a real display on purpose; from
// then on a Qt warning fails the test that caused it.
void start_offscreen_qt();

inline constexpr const char* kJetBrainsMonoRegular =
    "/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Regular.ttf";
inline constexpr const char* kJetBrainsMonoBold =
    "/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Bold.ttf";
inline constexpr const char* kNotoColorEmoji = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";

std::vector<std::byte> read_file_bytes(const std::filesystem::path& path);

// One Qt text system with JetBrains Mono (regular, bold) and Noto Color Emoji registered from memory,
// shared by the tests: Qt registers application fonts for the whole process anyway.
gui::qt::QtTextSystem& qt_text_system_with_fonts();

// Where screenshots are kept for a person to look at: <build>/screenshots/<name>.png.
std::filesystem::path screenshot_path(const std::string& name);

// A pixel is "coloured" when its channels differ clearly, i.e. it is no shade of grey.
bool is_coloured(QColor color);
int count_pixels(const QImage& image, const QRect& area, bool (*predicate)(QColor));

}  // namespace testing_support
