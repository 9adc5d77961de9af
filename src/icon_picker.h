// The icon picker of the page header: emoji with categories and skin tones, the Iconoir set with a
// Portuguese search aid, and the upload tab; and the drawing of any stored icon value.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"
#include "gui/app.h"
#include "gui/element.h"
#include "gui/scroll.h"
#include "gui/window.h"
#include "input/state.h"

namespace icon_picker {

// Grid geometry: every line (heading or choices) has one height; a cell takes at least this width.
inline constexpr float LINE_HEIGHT = 40;
inline constexpr float CELL_HEIGHT = 36;
inline constexpr float CELL_MIN_WIDTH = 36;
inline constexpr float CELL_RADIUS = 5;
inline constexpr float GRID_MAX_WIDTH = 382;  // the inner width of the 408 px popup
inline constexpr float GRID_WIDTH_MARGIN = 50;
inline constexpr std::size_t MIN_COLUMNS = 4;
inline constexpr std::size_t START_COLUMNS = 10;
inline constexpr float GRID_HEIGHT_MARGIN = 198;
inline constexpr float TONE_ROW_HEIGHT = 34;
inline constexpr float GRID_MIN_HEIGHT = 72;
inline constexpr float GRID_MAX_HEIGHT = 280;
inline constexpr float EMOJI_CELL_ICON = 25;
inline constexpr float ICON_CELL_ICON = 21;
inline constexpr float UPLOAD_PREVIEW = 72;
inline constexpr float IMAGE_CORNER_SHARE = 0.08f;

inline constexpr std::size_t CATEGORY_COUNT = 9;
inline constexpr unsigned ALL_TONES = 6;

enum class Tab : std::uint8_t { Emoji = 0, Icons = 1, Upload = 2 };

struct Choice {
  std::string value;  // the stored icon value a click chooses
  std::string label;  // the status line's text
  bool operator==(const Choice&) const = default;
};

struct Row {
  struct Heading {
    std::string text;
    bool operator==(const Heading&) const = default;
  };
  struct Choices {
    std::vector<Choice> choices;
    bool operator==(const Choices&) const = default;
  };
  std::variant<Heading, Choices> line;
  bool operator==(const Row&) const = default;
};

struct PickerEvent {
  // A value chooses that icon; none removes the page icon.
  struct Pick {
    std::optional<std::string> value;
    bool operator==(const Pick&) const = default;
  };
  // The user wants to upload an image; the owner opens the file dialog.
  struct Upload {
    bool operator==(const Upload&) const = default;
  };
  std::variant<Pick, Upload> kind;
  bool operator==(const PickerEvent&) const = default;
};

// Emoji categories: heading and the Iconoir name of the category bar's icon.
struct Category {
  std::string_view heading;
  std::string_view icon;
};
extern const std::array<Category, CATEGORY_COUNT> CATEGORIES;

// The emoji text with every skin-tone modifier (U+1F3FB..U+1F3FF) removed.
std::string base(std::string_view emoji);
// The glyph of a skin tone 0..6: the raised hand, followed by its modifier for 1..5.
std::string tone_glyph(unsigned tone);
// The tone row's label: the glyph for 0..5, "Todos" for 6.
std::string tone_label(unsigned tone);
// The English search term of a folded icon query: its synonym, or the query itself.
std::string_view icon_term(std::string_view query);
// The status label of an icon value or asset path: its file name without ".svg", hyphens as blanks.
std::string icon_label(std::string_view value_or_path);
// Choices per grid line and the grid's height for a window viewport.
std::size_t columns_for(float viewport_width);
float grid_height(float viewport_height, bool tone_open);
// The index a random version-4 UUID (16 random bytes, before its version and variant bits are set)
// picks among `count` choices; count > 0.
std::size_t random_index(std::span<const std::uint8_t, 16> random, std::size_t count);

// Where a stored icon value's image or icon comes from, once checked.
struct ImageFile {
  std::filesystem::path path;
  int width = 0;
  int height = 0;
};

// Checks an image named by outside data (the database, which agents write) before anything draws it:
// an absolute path to a regular file (opened without blocking, never a FIFO or a device, no symbolic
// link), at most the store's import limit, whose header declares sane dimensions and which decodes.
// Answers are kept by (path, modification time, size), so a frame that draws it again does not decode.
Result<ImageFile> load_image_file(const std::string& path);
// How many decodes `load_image_file` has done in this thread (the cache's misses).
std::size_t image_decodes();

// Whether an SVG icon value's asset path names one of the embedded Iconoir icons.
bool embedded_icon(std::string_view asset_path);

// Draws a stored icon value at `size` px: an emoji in the colour emoji font, a tinted Iconoir icon or
// an image file; anything that cannot be drawn safely shows a placeholder ("icon-placeholder").
gui::AnyElement render_icon(std::string_view value, float size);

class IconPicker {
 public:
  using Cx = gui::Context<IconPicker>;

  static IconPicker new_(std::vector<std::string> recent, gui::Window& window, Cx& cx);

  void reset(std::optional<std::string> current, gui::Window& window, Cx& cx);
  void set_recent(std::vector<std::string> list, Cx& cx);
  void choose(std::optional<std::string> value, Cx& cx);
  void rebuild(Cx& cx);
  void section(std::string heading, std::vector<Choice> choices);
  gui::AnyElement row(std::size_t index, gui::Window& window, gui::App& app) const;
  gui::AnyElement render(gui::Window& window, Cx& cx);

  // Chooses one of the choices the grid shows, at random; nothing when it shows none.
  void random_pick(Cx& cx);
  // The same with given random bytes.
  void pick_with(std::span<const std::uint8_t, 16> random, Cx& cx);

  Tab tab = Tab::Emoji;
  std::optional<std::size_t> category;
  unsigned tone = 0;
  bool tone_open = false;
  gui::Entity<input::state::InputState> search;
  std::string query;
  std::vector<std::string> recent;
  std::optional<std::string> current;
  std::vector<Row> rows;
  std::size_t columns = START_COLUMNS;
  std::string hover_label;
  gui::ScrollHandle scroll;

 private:
  IconPicker(gui::Entity<input::state::InputState> search_state, gui::WeakEntity<IconPicker> self)
      : search(std::move(search_state)), self_(std::move(self)) {}

  void rebuild_emoji();
  void rebuild_icons();
  gui::AnyElement render_tab_bar(gui::Window& window, Cx& cx);
  gui::AnyElement render_search_row(gui::Window& window, Cx& cx);
  gui::AnyElement render_tone_row(gui::Window& window, Cx& cx);
  gui::AnyElement render_grid(float height, gui::Window& window, Cx& cx);
  gui::AnyElement render_category_bar(gui::Window& window, Cx& cx);
  gui::AnyElement render_upload(float height, gui::Window& window, Cx& cx);

  gui::WeakEntity<IconPicker> self_;
  gui::Subscription search_subscription_;
};

}  // namespace icon_picker
