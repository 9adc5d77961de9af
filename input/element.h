// The element that lays out and paints one input's text: its size request, the layout pass that shapes
// the visible rows and places caret, selection and scroll, and the painting of backgrounds, inline-code
// chips, selection, text and caret.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gui/element.h"
#include "gui/text_system.h"
#include "gui/window.h"
#include "input/state.h"

namespace input::element {

// The caret's width, and its height as a multiple of the font size (at most the line height).
inline constexpr float kCaretWidth = 1.5f;
inline constexpr float kCaretHeightPerFontSize = 1.2f;
// A soft-wrapped input wraps this much inside its width; the caret keeps this far from the right edge.
inline constexpr float kRightInset = 10;
using text_wrapper::kInlinePadding;
using text_wrapper::kInlineScale;
inline constexpr float kChipRadius = 4;
// A selected empty line still shows a block this wide.
inline constexpr float kMinSelectionWidth = 6;
// Masked text ("*" per character) sits this much lower than plain text.
inline constexpr float kMaskedTextDrop = 3;
inline constexpr std::string_view kMaskCharacter = "*";
// A plain multi-line input showing this many rows or more keeps the caret three rows from the edges.
inline constexpr size_t kLongViewRows = 24;
inline constexpr float kLongViewMarginRows = 3;
// An auto-grow input is as tall as its rows and leaves scrolling to what holds it: only the rows the
// enclosing clip shows, and this many more on either side, are laid out and painted.
inline constexpr float kClippedMarginRows = 10;

// What the layout pass hands to painting.
struct PrepaintState {
  state::LastLayout last_layout;
  // The element's bounds moved by the scroll offset: where the text's own origin lies.
  gui::Bounds bounds;
  gui::Point scroll_offset;
  gui::Size scroll_size;
  // Vertical scroll not applied; painting adds it.
  std::optional<gui::Bounds> cursor_bounds;
  // A closed outline in window coordinates.
  std::optional<std::vector<gui::Point>> selection_path;
};

class TextElement final : public gui::Element {
 public:
  // The placeholder is the state's, read when the element is laid out.
  explicit TextElement(gui::Entity<state::InputState> input) : input_(std::move(input)) {}

  gui::LayoutId request_layout(gui::Window& window, gui::App& app) override;
  void prepaint(gui::Bounds bounds, gui::Window& window, gui::App& app) override;
  void paint(gui::Bounds bounds, gui::Window& window, gui::App& app) override;

  // Shapes one display row: the glyphs of the input's inline font ranges are scaled and padded.
  static gui::ShapedLine shape_inline_line(const state::InputState& input, std::string_view text,
                                           std::span<const gui::TextRun> runs, size_t start,
                                           gui::Window& window, float font_size);
  // The outline covering the text from `start` to `end` over the painted lines; none when empty.
  static std::optional<std::vector<gui::Point>> layout_match_range(size_t start, size_t end,
                                                                   const state::LastLayout& layout,
                                                                   gui::Point origin);

 private:
  PrepaintState layout(gui::Bounds bounds, gui::Window& window, gui::App& app);
  // Keeps the window root's record of the focused input in step with this paint.
  void record_focused_input(bool focused, gui::Window& window, gui::App& app) const;

  gui::Entity<state::InputState> input_;
  std::optional<PrepaintState> prepaint_;
};

}  // namespace input::element
