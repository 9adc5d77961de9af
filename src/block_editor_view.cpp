// The editor's drawing: the column of block rows with their gutter tools, markers, inputs, code frames
// and overlays, and every handler through which the editor hears keys and the pointer outside its
// block inputs.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "gui/animation.h"
#include "gui/canvas.h"
#include "gui/div.h"
#include "gui/media.h"
#include "gui/overlay.h"
#include "gui/text.h"
#include "input/actions.h"
#include "input/input.h"
#include "kit/markdown_view.h"
#include "kit/theme.h"
#include "src/app_theme.h"
#include "src/block_editor.h"
#include "src/code_highlight.h"
#include "tarvic-ui/src/button.h"
#include "tarvic-ui/src/tooltip.h"

namespace block_editor {

namespace {

using input::state::InputState;

// Row geometry.
constexpr float kColumnGap = 8;
constexpr float kRowGap = 8;
constexpr float kRowPaddingY = 4;
constexpr float kGutterWidth = 58;
constexpr float kRowRadius = 6;
constexpr float kLineHeight = 1.6f;
// Text sizes relative to the editor's font size.
constexpr float kHeading1Extra = 8;
constexpr float kHeading2Extra = 5;
constexpr float kHeadingDeeperExtra = 2;
constexpr float kCodeLess = 3;
constexpr float kHeadingWeight = 700;
// Gutter tools.
constexpr float kToolsTop = 4;
constexpr float kToolsGap = 4;
constexpr float kToolsTextSize = 20;
constexpr float kToolSize = 24;
constexpr float kToolIconSize = 18;
constexpr float kToolRadius = 4;
constexpr std::uint64_t kHoverFadeMs = 120;
constexpr std::string_view kAddIcon = "iconoir/regular/plus.svg";
constexpr std::string_view kGripIcon = "velmora/icons/grip-vertical.svg";
// Drop indicator.
constexpr float kDropHeight = 2;
constexpr float kDropOffset = -5;
constexpr int kDropPriority = 4;
// Markers.
constexpr std::string_view kBulletMarker = "•";
constexpr std::string_view kQuoteMarker = "▎";
constexpr std::string_view kUnchecked = "☐";
constexpr std::string_view kChecked = "☑";
// Divider.
constexpr float kDividerHeight = 2;
constexpr float kDividerMargin = 12;
// Code frame and its tools.
constexpr std::string_view kCodeFont = "JetBrains Mono";
constexpr float kCodePadding = 30;
constexpr float kCodeRadius = 6;
constexpr float kCodeToolsInset = 8;
constexpr float kCodeToolsGap = 4;
constexpr float kCodeToolsPadding = 4;
constexpr float kCodeToolsRadius = 6;
constexpr float kCodeToolsBorder = 1;
constexpr float kCodeToolsTextSize = 12;
constexpr std::string_view kInterfaceFont = "QX Legible Next";
constexpr std::string_view kCopyIcon = "iconoir/regular/copy.svg";
constexpr std::string_view kCopyTip = "Copiar código";
constexpr std::string_view kCopiedTip = "Código copiado";
// Slash menu holder and end area.
constexpr float kSlashAnchorLeft = 36;
constexpr float kEndAreaExtra = 24;
// Enter animations of the code tools and the toolbar.
constexpr auto kEnterDuration = std::chrono::milliseconds(120);

// Keys of the recorded bounds besides the block ids.
constexpr std::string_view kToolbarKey = "__toolbar";
constexpr std::string_view kCodeFramePrefix = "__code-";
constexpr std::string_view kCodeToolsPrefix = "__code-tools-";
constexpr std::string_view kCodeCopyPrefix = "__code-copy-";

// The greys of the dark look; every one passes through `app_theme::neutral`.
constexpr std::uint32_t kSelectedRow = 0x383838;
constexpr std::uint32_t kDropColour = 0xD4D4D4;
constexpr std::uint32_t kToolColour = 0x999999;
constexpr std::uint32_t kToolHover = 0x2C2C2C;
constexpr std::uint32_t kMarkerColour = 0xD4D4D4;
constexpr std::uint32_t kDividerColour = 0x414141;
constexpr std::uint32_t kCodeFrame = 0x202020;
constexpr std::uint32_t kCodeToolsBackground = 0x303030;
constexpr std::uint32_t kCodeToolsBorderColour = 0x414141;
constexpr std::uint32_t kCodeToolsText = 0xD4D4D4;

using Cx = gui::Context<BlockEditor>;

float text_size_for(const blocks::Kind& kind, float font_size) {
  if (const auto* heading = kind.get<blocks::Kind::Heading>()) {
    if (heading->level == 1) return font_size + kHeading1Extra;
    if (heading->level == 2) return font_size + kHeading2Extra;
    return font_size + kHeadingDeeperExtra;
  }
  if (kind.is<blocks::Kind::Code>()) return font_size - kCodeLess;
  return font_size;
}

float ease_out_cubic(float t) {
  const float rest = 1 - t;
  return 1 - rest * rest * rest;
}

gui::Animation enter_animation() {
  return gui::Animation{kEnterDuration}.with_easing(ease_out_cubic);
}

// The first `count` code points of `text`.
std::string leading_code_points(std::string_view text, size_t count) {
  size_t end = 0;
  size_t seen = 0;
  while (end < text.size()) {
    if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80) {
      if (seen == count) break;
      ++seen;
    }
    ++end;
  }
  return std::string(text.substr(0, end));
}

// An invisible layer over its parent that records the bounds it is painted at under `key`. A culled
// parent paints nothing, so only what is on screen gets recorded.
gui::AnyElement bounds_painter(std::shared_ptr<RowBounds> bounds, std::string key) {
  auto painter = gui::canvas(
      [](gui::Bounds, gui::Window&, gui::App&) { return 0; },
      [bounds = std::move(bounds), key = std::move(key)](gui::Bounds painted, int&, gui::Window&, gui::App&) {
        bounds->insert_or_assign(key, painted);
      });
  return gui::AnyElement(std::move(painter).absolute().top(0).left(0).right(0).bottom(0));
}

// The position of the block `id`, looked up first where the row was drawn.
std::optional<size_t> row_index(const BlockEditor& editor, std::string_view id, size_t drawn_at) {
  const auto& blocks = editor.document.blocks;
  if (drawn_at < blocks.size() && blocks[drawn_at].id == id) return drawn_at;
  for (size_t i = 0; i < blocks.size(); ++i)
    if (blocks[i].id == id) return i;
  return std::nullopt;
}

// A click on a task's checkbox: one undo step, the opposite state, the Markdown written anew.
void toggle_task(BlockEditor& editor, std::string_view id, size_t drawn_at, gui::Window& window, Cx& cx) {
  const std::optional<size_t> index = row_index(editor, id, drawn_at);
  if (!index) return;
  const auto* task = editor.document.blocks[*index].kind.get<blocks::Kind::Task>();
  if (!task) return;
  const bool checked = task->checked;
  editor.checkpoint(cx);
  blocks::Block& block = editor.document.blocks[*index];
  block.kind = blocks::Kind::Task{!checked};
  block.invalidate();
  editor.changed(window, cx);
}

// The three window-level listeners of a selection drag, registered again at every paint of the root.
void register_window_listeners(gui::Window& window, const gui::WeakEntity<BlockEditor>& weak) {
  window.on_mouse_event<gui::MouseMoveEvent>([weak](const gui::MouseMoveEvent& event,
                                                    gui::DispatchPhase phase, gui::Window& w, gui::App& app) {
    if (phase != gui::DispatchPhase::Capture) return;
    weak.update(app, [&](BlockEditor& editor, Cx& cx) { editor.extend_document_selection(event, w, cx); });
  });
  window.on_mouse_event<gui::MouseDownEvent>(
      [weak](const gui::MouseDownEvent& event, gui::DispatchPhase phase, gui::Window&, gui::App& app) {
        if (phase != gui::DispatchPhase::Capture || event.button != gui::MouseButton::Left) return;
        weak.update(app, [&](BlockEditor& editor, Cx& cx) {
          if (!editor.text_selection) return;
          const bool inside = std::ranges::any_of(
              *editor.row_bounds, [&](const auto& entry) { return entry.second.contains(event.position); });
          if (!inside) editor.clear_selection(cx);
        });
      });
  window.on_mouse_event<gui::MouseUpEvent>(
      [weak](const gui::MouseUpEvent& event, gui::DispatchPhase phase, gui::Window&, gui::App& app) {
        if (phase != gui::DispatchPhase::Capture || event.button != gui::MouseButton::Left) return;
        weak.update(app, [&](BlockEditor& editor, Cx& cx) {
          editor.drag_pointer.reset();
          const bool pressed = std::exchange(editor.press, std::nullopt).has_value();
          if (pressed && editor.text_selection) cx.stop_propagation();
        });
      });
}

// Everything the rows share in one render.
struct RenderContext {
  bool dragging = false;
  // The editor's own focus, or the block-type menu's focus or open state: a selected row shows so.
  bool selection_visible = false;
  std::optional<size_t> selection_toolbar;
  std::optional<size_t> active_index;
  std::shared_ptr<const kit::HighlightTheme> highlight_theme;
  bool dark = false;
};

// Rows farther than this from the visible part (at least; a viewport's height when it is taller) are
// drawn as spacers of their last height.
constexpr float kMinOverscan = 400;
// The average advance of a character in a font size, for guessing how a row wraps.
constexpr float kAverageAdvance = 0.5f;

// A row's height guessed from its block's text, before it is ever laid out: its lines wrapped at
// `text_width` (code keeps its own lines) plus the row's padding.
float estimated_row_height(const blocks::Block& block, float font_size, float text_width) {
  const std::string_view text = block.text();
  if (block.kind.is<blocks::Kind::Code>()) {
    const size_t lines = 1 + static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    return static_cast<float>(lines) * (font_size - kCodeLess) * kLineHeight + 2 * kCodePadding +
           2 * kRowPaddingY;
  }
  float lines = 0;
  size_t line_start = 0;
  const float per_line = std::max(1.0f, text_width / (font_size * kAverageAdvance));
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\n') continue;
    lines += std::max(1.0f, std::ceil(static_cast<float>(i - line_start) / per_line));
    line_start = i + 1;
  }
  return lines * font_size * kLineHeight + 2 * kRowPaddingY;
}

}  // namespace

// One row as the last frames left it: its block, its height and its top in the root (scroll-free).
struct RowSlot {
  // The block's value when the row was last looked at, as the synced page shares it: the same value
  // is the same block, unchanged, without comparing ids.
  std::shared_ptr<const blocks::Block> block;
  std::optional<float> height;
  float top = 0;
  // The height is a guess from the block's text: the row has never been laid out at this width.
  bool estimated = false;
  // This frame's layout node of the row; 0 when the row is part of a spacer.
  gui::LayoutId layout = 0;
};

struct RowLayouts {
  std::vector<RowSlot> slots;
  // The part of the root inside the visible area at the last prepaint, in root coordinates; none
  // before the first.
  std::optional<std::pair<float, float>> visible;
  float root_width = -1;
  float font_size = 0;
  std::string font_family;

  void forget_heights() {
    for (RowSlot& slot : slots) {
      slot.height.reset();
      slot.estimated = false;
    }
  }
  // Whether row `index` is known to lie far from the visible part; the slots follow the page's blocks.
  bool far_off(size_t index) const {
    if (!visible || index >= slots.size()) return false;
    const RowSlot& slot = slots[index];
    if (!slot.height) return false;
    const float margin = std::max(kMinOverscan, visible->second - visible->first);
    return slot.top + *slot.height < visible->first - margin || slot.top > visible->second + margin;
  }
};

namespace {

// A row that notes its layout node, so that the root's painter can read every row's height after
// layout, culled or not.
class MeasuredRow final : public gui::Element {
 public:
  MeasuredRow(gui::AnyElement row, std::shared_ptr<RowLayouts> layouts, size_t index)
      : row_(std::move(row)), layouts_(std::move(layouts)), index_(index) {}
  gui::LayoutId request_layout(gui::Window& window, gui::App& app) override {
    const gui::LayoutId id = row_.request_layout(window, app);
    if (index_ < layouts_->slots.size()) layouts_->slots[index_].layout = id;
    return id;
  }
  void prepaint(gui::Bounds, gui::Window& window, gui::App& app) override { row_.prepaint(window, app); }
  void paint(gui::Bounds, gui::Window& window, gui::App& app) override { row_.paint(window, app); }

 private:
  gui::AnyElement row_;
  std::shared_ptr<RowLayouts> layouts_;
  size_t index_;
};

// After layout: every drawn row's height and top, the spacers' rows placed after them, and the visible
// part. A spacer that came into view asks for one more frame, which draws its rows.
void measure_rows(RowLayouts& layouts, gui::Bounds root, gui::Window& window,
                  std::optional<gui::ScrollHandle> scroll) {
  if (root.size.width != layouts.root_width) {
    if (layouts.root_width >= 0) layouts.forget_heights();
    layouts.root_width = root.size.width;
  }
  const gui::Bounds mask = window.content_mask().value_or(gui::Bounds{{0, 0}, window.viewport_size()});
  const float visible_top = mask.origin.y - root.origin.y;
  const float visible_bottom = visible_top + mask.size.height;
  layouts.visible = std::pair{visible_top, visible_bottom};
  float next_top = 0;
  bool spacer_in_view = false;
  // How far the rows in view moved because rows above them, drawn for the first time, turned out
  // taller or shorter than their guess: the scroll follows, so that what is in view stays put.
  float shift_above = 0;
  for (RowSlot& slot : layouts.slots) {
    if (slot.layout != 0) {
      const gui::Bounds bounds = window.layout_bounds(slot.layout);
      slot.top = bounds.origin.y - root.origin.y;
      if (slot.estimated && slot.height && slot.top + bounds.size.height <= visible_top)
        shift_above += bounds.size.height - *slot.height;
      slot.height = bounds.size.height;
      slot.estimated = false;
    } else {
      slot.top = next_top;
      const float height = slot.height.value_or(0);
      if (slot.top + height >= visible_top && slot.top <= visible_bottom) spacer_in_view = true;
    }
    next_top = slot.top + slot.height.value_or(0) + kColumnGap;
  }
  if (shift_above != 0 && scroll) {
    const gui::Point offset = scroll->offset();
    scroll->set_offset({offset.x, offset.y - shift_above});
    spacer_in_view = true;
  }
  if (spacer_in_view) window.request_animation_frame();
}

}  // namespace

gui::AnyElement BlockEditor::render(Window& window, Cx& cx) {
  gui::App& app = cx.app();
  // 1. Whether any drag is in progress: the answer holds for every row.
  RenderContext shared;
  shared.dragging = app.has_active_drag();
  // 2. Overlay bounds exist only while their overlays are on screen.
  std::erase_if(*row_bounds, [](const auto& entry) {
    const std::string& key = entry.first;
    return key == kToolbarKey || key.starts_with(kCodeToolsPrefix) || key.starts_with(kCodeCopyPrefix);
  });
  {
    const tarvic_ui::menu::Menu& types = type_menu.read(app);
    shared.selection_visible =
        focus_handle.is_focused(window) || types.focus_handle().contains_focused(window) || types.is_open();
  }
  shared.selection_toolbar = selection_toolbar_index(cx);
  shared.active_index = active_index();
  {
    const kit::Theme& theme = kit::theme(app);
    shared.highlight_theme = theme.highlight_theme();
    shared.dark = theme.is_dark();
  }

  // Rows far from the visible part are drawn as spacers of their last height: a frame then costs what
  // is on screen, whatever the page holds. Rows that anything points at are always drawn.
  if (!row_layouts) row_layouts = std::make_shared<RowLayouts>();
  RowLayouts& layouts = *row_layouts;
  if (layouts.font_size != font_size || layouts.font_family != font_family) {
    layouts.forget_heights();
    layouts.font_size = font_size;
    layouts.font_family = font_family;
  }
  layouts.slots.resize(document.blocks.size());
  // A row never laid out at this width gets a guessed height, so that rows far from the visible part
  // are spacers from the first frame on: laying out every row of a page of thousands of blocks to
  // learn its height would cost the whole page at once. Before the first frame the top of the editor
  // is taken to be in view; a spacer found in view asks for one more frame, which draws its rows.
  {
    const float text_width =
        std::max(font_size, (layouts.root_width >= 0 ? layouts.root_width : window.viewport_size().width) -
                                kGutterWidth);
    if (!layouts.visible) layouts.visible = std::pair{0.0f, window.viewport_size().height};
    // Guessed rows sit right after the row before them, as the spacers they become are laid out.
    float next_top = 0;
    const auto follow = [&](size_t i, const std::shared_ptr<const blocks::Block>& block) {
      RowSlot& slot = layouts.slots[i];
      // A changed value of the same block keeps the row's height until the row is laid out again.
      if (slot.block != block) {
        if (!slot.block || slot.block->id != block->id) slot.height.reset();
        slot.block = block;
      }
      if (!slot.height) {
        slot.height = estimated_row_height(*block, font_size, text_width);
        slot.estimated = true;
      }
      if (slot.estimated) slot.top = next_top;
      next_top = slot.top + *slot.height + kColumnGap;
    };
    // The synced page holds every block as a shared value; a page changed since the sync (which every
    // edit ends with) is guessed anew.
    if (synced_page.size() == document.blocks.size()) {
      synced_page.each(follow);
    } else {
      for (size_t i = 0; i < document.blocks.size(); ++i) {
        layouts.slots[i].block.reset();
        follow(i, std::make_shared<const blocks::Block>(document.blocks[i]));
      }
    }
  }
  // The rows that anything points at, by position.
  const auto position = [&](const std::optional<std::string>& id) {
    return id ? index_of(*id) : std::nullopt;
  };
  const std::optional<size_t> selected_index = position(selected);
  const std::optional<size_t> hovered_index = position(hovered_row);
  const std::optional<size_t> hovered_code_index = position(hovered_code);
  const std::optional<size_t> drop_index =
      drop_target ? index_of(drop_target->first) : std::optional<size_t>();

  // 3. The root: the editor's key context and focus, its actions and the drop target of block drags.
  const auto format_with = [&cx](std::string_view style) {
    return cx.listener(
        [style](BlockEditor& self, const auto&, Window& w, Cx& lcx) { self.format(style, w, lcx); });
  };
  // A capture handler that stops the action when `effect` reports that it acted.
  const auto stop_when = [&cx](auto effect) {
    return cx.listener([effect](BlockEditor& self, const auto&, Window& w, Cx& lcx) {
      if (effect(self, w, lcx)) lcx.stop_propagation();
    });
  };
  const auto slash_step = [&cx](int step, bool to_end) {
    return cx.listener([step, to_end](BlockEditor& self, const auto&, Window& w, Cx& lcx) {
      if (self.slash_open) {
        self.slash_menu.update(lcx.app(),
                               [&](tarvic_ui::menu::Menu& menu, gui::Context<tarvic_ui::menu::Menu>& mcx) {
                                 menu.navigate(step, mcx);
                               });
        lcx.stop_propagation();
        lcx.notify();
        return;
      }
      if (self.collapse_document_selection(to_end, w, lcx)) lcx.stop_propagation();
    });
  };
  // Tab indents code; elsewhere it moves the focus on, and a selection across blocks must not stay
  // behind for the next typed text to replace.
  const auto indent_or_leave = [&cx](bool outdent) {
    return cx.listener([outdent](BlockEditor& self, const auto&, Window& w, Cx& lcx) {
      if (self.indent_code(outdent, w, lcx)) {
        lcx.stop_propagation();
        return;
      }
      if (self.text_selection) self.clear_text_selections(std::nullopt, lcx);
    });
  };
  // A move with a selection across blocks collapses it towards its side and goes no further.
  const auto collapse_towards = [&stop_when](bool to_end) {
    return stop_when([to_end](BlockEditor& self, Window& w, Cx& lcx) {
      return self.collapse_document_selection(to_end, w, lcx);
    });
  };
  const auto delete_selection = [&cx]() {
    return cx.listener([](BlockEditor& self, const auto&, Window& w, Cx& lcx) {
      if (!self.text_selection) return;
      self.replace_text_selection("", w, lcx);
      lcx.stop_propagation();
    });
  };

  gui::Div root =
      gui::div()
          .id("blocks")
          .key_context(kKeyContext)
          .track_focus(focus_handle)
          .on_action<FormatBold>(format_with(blocks::kBold))
          .on_action<FormatItalic>(format_with(blocks::kItalic))
          .on_action<FormatUnderline>(format_with(blocks::kUnderline))
          .on_action<FormatCode>(format_with("code"))
          .on_action<SelectDocument>(cx.listener(
              [](BlockEditor& self, const auto&, Window& w, Cx& lcx) { self.select_document(w, lcx); }))
          .on_action<PastePlain>(cx.listener([](BlockEditor& self, const auto&, Window& w, Cx& lcx) {
            if (!self.paste_clipboard(true, w, lcx)) lcx.propagate();
          }))
          .capture_action<input::state::IndentInline>(indent_or_leave(false))
          .capture_action<input::state::OutdentInline>(indent_or_leave(true))
          .capture_action<input::state::MoveUp>(slash_step(-1, false))
          .capture_action<input::state::MoveDown>(slash_step(1, true))
          .capture_action<input::state::MoveLeft>(collapse_towards(false))
          .capture_action<input::state::MoveRight>(collapse_towards(true))
          .capture_action<input::state::Escape>(
              cx.listener([](BlockEditor& self, const auto&, Window&, Cx& lcx) {
                if (!self.slash_open) return;
                self.dismiss_slash_menu(lcx);
                lcx.stop_propagation();
                lcx.notify();
              }))
          .capture_action<input::state::SelectAll>(cx.listener(
              [](BlockEditor& self, const auto&, Window& w, Cx& lcx) { self.select_document(w, lcx); }))
          .capture_action<input::state::Copy>(
              stop_when([](BlockEditor& self, Window& w, Cx& lcx) { return self.copy_rich(false, w, lcx); }))
          .capture_action<input::state::Cut>(
              stop_when([](BlockEditor& self, Window& w, Cx& lcx) { return self.copy_rich(true, w, lcx); }))
          .capture_action<input::state::Paste>(stop_when(
              [](BlockEditor& self, Window& w, Cx& lcx) { return self.paste_clipboard(false, w, lcx); }))
          .capture_action<input::state::Backspace>(delete_selection())
          .capture_action<input::state::Delete>(delete_selection())
          // The other moves and deletions would act on the focused input's share of a selection across
          // blocks alone, which the next typed text would then take for the whole: a move collapses the
          // selection like an arrow key, a deletion takes it away like Backspace.
          .capture_action<input::state::MoveHome>(collapse_towards(false))
          .capture_action<input::state::MoveToStart>(collapse_towards(false))
          .capture_action<input::state::MoveToStartOfLine>(collapse_towards(false))
          .capture_action<input::state::MoveToPreviousWord>(collapse_towards(false))
          .capture_action<input::state::MovePageUp>(collapse_towards(false))
          .capture_action<input::state::SelectLeft>(collapse_towards(false))
          .capture_action<input::state::SelectUp>(collapse_towards(false))
          .capture_action<input::state::SelectToStartOfLine>(collapse_towards(false))
          .capture_action<input::state::SelectToPreviousWordStart>(collapse_towards(false))
          .capture_action<input::state::SelectToStart>(collapse_towards(false))
          .capture_action<input::state::MoveEnd>(collapse_towards(true))
          .capture_action<input::state::MoveToEnd>(collapse_towards(true))
          .capture_action<input::state::MoveToEndOfLine>(collapse_towards(true))
          .capture_action<input::state::MoveToNextWord>(collapse_towards(true))
          .capture_action<input::state::MovePageDown>(collapse_towards(true))
          .capture_action<input::state::SelectRight>(collapse_towards(true))
          .capture_action<input::state::SelectDown>(collapse_towards(true))
          .capture_action<input::state::SelectToEndOfLine>(collapse_towards(true))
          .capture_action<input::state::SelectToNextWordEnd>(collapse_towards(true))
          .capture_action<input::state::SelectToEnd>(collapse_towards(true))
          .capture_action<input::state::DeleteToBeginningOfLine>(delete_selection())
          .capture_action<input::state::DeleteToEndOfLine>(delete_selection())
          .capture_action<input::state::DeleteToPreviousWordStart>(delete_selection())
          .capture_action<input::state::DeleteToNextWordEnd>(delete_selection())
          .on_drag_move<BlockDrag>(
              cx.listener([](BlockEditor& self, const gui::DragMoveEvent<BlockDrag>& event, Window&,
                             Cx& lcx) { self.update_drop_target(event, lcx); }))
          .on_drop<BlockDrag>(cx.listener([](BlockEditor& self, const BlockDrag& drag, Window& w, Cx& lcx) {
            self.drop_block(drag, w, lcx);
          }))
          .relative()
          .w_full()
          .min_w(0)
          .flex_col()
          .gap(kColumnGap)
          .text_size(font_size)
          .line_height(gui::relative(kLineHeight));

  // 4. The root's painter: draws nothing and registers the window-level listeners of a selection
  // drag. Before anything of the frame is painted it forgets the bounds of the frame before, so that
  // rows scrolled out of view (culled, never painted) leave no stale bounds behind for the hit tests:
  // what the map holds between frames is exactly what was on screen.
  root.child(gui::AnyElement(gui::canvas(
                                 [bounds = row_bounds, layouts = row_layouts, scroll = scroll_handle](
                                     gui::Bounds root_bounds, gui::Window& w, gui::App&) {
                                   bounds->clear();
                                   measure_rows(*layouts, root_bounds, w, scroll);
                                   return 0;
                                 },
                                 [weak = cx.weak_entity()](gui::Bounds, int&, gui::Window& w, gui::App&) {
                                   register_window_listeners(w, weak);
                                 })
                                 .absolute()
                                 .top(0)
                                 .left(0)
                                 .right(0)
                                 .bottom(0)));

  // 5. The rows.
  bool tweens_moving = false;
  bool highlight_pending = false;
  const gui::Clock& clock = app.clock();
  float spacer = -1;  // the height of the spacer being gathered; negative: none
  const auto flush_spacer = [&] {
    if (spacer < 0) return;
    root.child(gui::AnyElement(gui::div().w_full().h(spacer).flex_shrink_0()));
    spacer = -1;
  };
  for (size_t i = 0; i < document.blocks.size(); ++i) {
    RowSlot& slot = layouts.slots[i];
    slot.layout = 0;
    if (layouts.far_off(i) && shared.active_index != i && selected_index != i && hovered_index != i &&
        hovered_code_index != i && drop_index != i && shared.selection_toolbar != i) {
      spacer = spacer < 0 ? *slot.height : spacer + kColumnGap + *slot.height;
      continue;
    }
    const blocks::Block& block = document.blocks[i];
    const auto found = inputs.find(block.id);
    if (found == inputs.end()) continue;
    flush_spacer();
    const BlockInput& record = found->second;
    const std::string& id = block.id;
    const blocks::Kind& kind = block.kind;
    const bool is_code = kind.is<blocks::Kind::Code>();
    // A code block too big for one frame's parse goes on with it at every frame it is drawn, until
    // its colours are complete; a row out of view waits until it is drawn again.
    if (is_code && record.highlight.pending()) {
      apply_inline_styling(found->second, block, cx);
      highlight_pending = highlight_pending || record.highlight.pending();
    }

    // a. The hover fade.
    auto tween = handle_tweens.find(id);
    if (tween == handle_tweens.end())
      tween = handle_tweens.emplace(id, tarvic_ui::motion::Tween::new_(0, clock)).first;
    tween->second.set(kHoverFadeMs, !shared.dragging && hovered_row == id ? 1.0f : 0.0f);
    const float hover = tween->second.value();
    tweens_moving = tweens_moving || tween->second.moving();

    const bool is_active = shared.active_index == i;
    const bool shown_selected = selected == id && shared.selection_visible;
    bool toolbar_here = false;
    if (!is_code) {
      if (shared.selection_toolbar) {
        toolbar_here = *shared.selection_toolbar == i;
      } else if (is_active && !selected) {
        const InputState& state = record.input.read(app);
        toolbar_here = !state.selection_range().empty() && state.focus_handle().is_focused(window);
      }
    }
    const float size = text_size_for(kind, font_size);

    // b. The row and its press handler.
    gui::Div row =
        gui::div()
            .id("block-" + id)
            .capture_mouse_down(
                gui::MouseButton::Left,
                cx.listener([id](BlockEditor& self, const gui::MouseDownEvent& event, Window& w, Cx& lcx) {
                  if (event.button != gui::MouseButton::Left) return;
                  if (self.text_selection) {
                    const auto toolbar = self.row_bounds->find(std::string(kToolbarKey));
                    if (toolbar != self.row_bounds->end() && toolbar->second.contains(event.position)) return;
                  }
                  self.clear_text_selections(id, lcx);
                  const auto bounds = self.row_bounds->find(id);
                  if (bounds == self.row_bounds->end() || !bounds->second.contains(event.position) ||
                      event.position.x < bounds->second.origin.x + kGutterWidth)
                    return;
                  if (event.click_count == 1) self.press = self.point_in_document(event.position, w, lcx);
                  self.selected.reset();
                  self.active = id;
                  self.slash_open = false;
                  lcx.emit(EditorEvent::Focused);
                  lcx.notify();
                }))
            .on_hover(cx.listener([id](BlockEditor& self, bool entered, Window&, Cx& lcx) {
              if (entered) {
                self.hovered_row = id;
              } else if (self.hovered_row == id) {
                self.hovered_row.reset();
              }
              lcx.notify();
            }))
            .group("block-row")
            .relative()
            .rounded(kRowRadius)
            .w_full()
            .min_w(0)
            // A row is as tall as its text, whatever box the editor is given: squeezed, its input would
            // draw over the next row, and the heights and bounds kept from it would be wrong.
            .flex_shrink_0()
            .flex_row()
            .items_start()
            .gap(kRowGap)
            .padding_top(kRowPaddingY)
            .padding_bottom(kRowPaddingY)
            .padding_left(kGutterWidth)
            .text_size(size)
            .line_height(gui::relative(kLineHeight));
    if (shown_selected) row.bg(app_theme::neutral(kSelectedRow));

    // c. The row's bounds.
    row.child(bounds_painter(row_bounds, id));

    // d. The drop indicator, above the neighbouring rows.
    if (shared.dragging && drop_target && drop_target->first == id) {
      gui::Div bar = gui::div()
                         .absolute()
                         .left(kGutterWidth)
                         .right(0)
                         .h(kDropHeight)
                         .bg(app_theme::neutral(kDropColour));
      if (drop_target->second)
        bar.bottom(kDropOffset);
      else
        bar.top(kDropOffset);
      row.child(gui::AnyElement(gui::deferred(gui::AnyElement(std::move(bar))).with_priority(kDropPriority)));
    }

    // e. The gutter tools, built at every opacity so that fading never takes them out of the tree.
    const auto tool = [&](std::string tool_id, std::string_view icon, gui::CursorStyle cursor) {
      return gui::div()
          .id(std::move(tool_id))
          .size(kToolSize)
          .flex()
          .items_center()
          .justify_center()
          .rounded(kToolRadius)
          .cursor(cursor)
          .hover([](gui::StyleBuilder style) { return std::move(style).bg(app_theme::neutral(kToolHover)); })
          .child(gui::AnyElement(gui::svg()
                                     .path(std::string(icon))
                                     .size(kToolIconSize)
                                     .flex_shrink_0()
                                     .text_color(app_theme::neutral(kToolColour))));
    };
    gui::Div add =
        tool("add-" + id, kAddIcon, gui::CursorStyle::PointingHand)
            .on_click(cx.listener([id](BlockEditor& self, const gui::ClickEvent&, Window& w, Cx& lcx) {
              self.add_after(id, w, lcx);
              lcx.stop_propagation();
            }));
    BlockDrag payload{id, leading_code_points(block.text(), kDragPreviewChars), cx.entity_id()};
    gui::Div grip =
        tool("drag-" + id, kGripIcon, gui::CursorStyle::OpenHand)
            .on_click(cx.listener([id](BlockEditor& self, const gui::ClickEvent&, Window& w, Cx& lcx) {
              self.select_block(id, w, lcx);
              lcx.stop_propagation();
            }))
            .on_drag(
                std::move(payload),
                [weak = cx.weak_entity()](const BlockDrag& drag, gui::Point, gui::Window& w, gui::App& a) {
                  weak.update(a, [&](BlockEditor& self, Cx& lcx) {
                    self.select_block(drag.id, w, lcx);
                    lcx.notify();
                  });
                  auto view = a.new_entity<BlockDrag>([&](gui::Context<BlockDrag>&) { return drag.clone(); });
                  return std::function<gui::AnyElement(gui::Window&, gui::App&)>(
                      [view](gui::Window&, gui::App&) { return gui::AnyElement(view); });
                })
            .on_drag_start([](const gui::MouseMoveEvent&, gui::Window&, gui::App& a) {
              a.stop_propagation();
              return true;
            });
    row.child(gui::AnyElement(gui::div()
                                  .absolute()
                                  .top(kToolsTop)
                                  .left(0)
                                  .flex_row()
                                  .gap(kToolsGap)
                                  .text_size(kToolsTextSize)
                                  .text_color(app_theme::neutral(kToolColour))
                                  .opacity(hover)
                                  .child(gui::AnyElement(std::move(add)))
                                  .child(gui::AnyElement(std::move(grip)))));

    // f. and g. The marker or the task's checkbox.
    const auto marker = [&](std::string glyph) {
      return gui::AnyElement(gui::div()
                                 .flex_shrink_0()
                                 .font_family(font_family)
                                 .text_color(app_theme::neutral(kMarkerColour))
                                 .child(gui::text(std::move(glyph))));
    };
    if (kind.is<blocks::Kind::Bullet>()) {
      row.child(marker(std::string(kBulletMarker)));
    } else if (const auto* numbered = kind.get<blocks::Kind::Numbered>()) {
      row.child(marker(std::to_string(numbered->number) + "."));
    } else if (kind.is<blocks::Kind::Quote>()) {
      row.child(marker(std::string(kQuoteMarker)));
    } else if (const auto* task = kind.get<blocks::Kind::Task>()) {
      row.child(gui::AnyElement(
          gui::div()
              .id("check-" + id)
              .flex_shrink_0()
              .cursor(gui::CursorStyle::PointingHand)
              .on_click(cx.listener([id, i](BlockEditor& self, const gui::ClickEvent&, Window& w, Cx& lcx) {
                toggle_task(self, id, i, w, lcx);
                lcx.stop_propagation();
              }))
              .child(gui::text(std::string(task->checked ? kChecked : kUnchecked)))));
    }

    // h. The content.
    if (kind.is<blocks::Kind::Divider>()) {
      // The rule shows no text, but its input stays in the tree, out of sight: an active divider takes
      // its keys (Backspace or Enter on it) through that input like any block.
      row.child(gui::AnyElement(
          gui::div()
              .absolute()
              .top(0)
              .left(kGutterWidth)
              .size(0)
              .overflow_hidden()
              .opacity(0)
              .child(
                  input::input::Input::new_(record.input).appearance(false).bare_metrics().into_element())));
      row.child(gui::AnyElement(
          gui::div()
              .id("divider-" + id)
              .w_full()
              .h(kDividerHeight)
              .margin_top(kDividerMargin)
              .margin_bottom(kDividerMargin)
              .bg(app_theme::neutral(kDividerColour))
              .on_click(cx.listener([id, i](BlockEditor& self, const gui::ClickEvent&, Window& w, Cx& lcx) {
                if (const auto index = row_index(self, id, i)) self.activate(*index, 0, w, lcx);
              }))));
    } else if (kind.is<blocks::Kind::Source>() && !is_active && !text_selection) {
      kit::markdown_view::MarkdownStyle style;
      style.base_size = font_size;
      style.highlight_theme = shared.highlight_theme;
      style.dark = shared.dark;
      // A raw block is one block of its page: the definitions of its footnotes are other blocks.
      style.footnotes_elsewhere = true;
      // Its code is highlighted with the languages as code blocks have them (C++ over C, JSX).
      code_highlight::prepare_languages();
      row.child(gui::AnyElement(
          gui::div()
              .id("source-" + id)
              .font_family(font_family)
              .flex_1()
              .min_w(0)
              .overflow_hidden()
              .cursor_text()
              // On the press, not the release: the row's own press handler makes the block active, and
              // the next frame shows its input in place of this view, so a release would find nothing
              // here to complete a click on.
              .on_mouse_down(
                  gui::MouseButton::Left,
                  cx.listener([id, i](BlockEditor& self, const gui::MouseDownEvent&, Window& w, Cx& lcx) {
                    const auto index = row_index(self, id, i);
                    if (!index) return;
                    self.activate(*index, self.document.blocks[*index].text().size(), w, lcx);
                    // The input holds the focus now: the press must not hand it to the editor's root.
                    w.prevent_default();
                  }))
              .child(kit::markdown_view::markdown_view("md-" + id, block.markdown(), style))));
    } else {
      input::input::Input field = input::input::Input::new_(record.input).appearance(false).bare_metrics();
      field.style()
          .font_family(is_code ? std::string(kCodeFont) : font_family)
          .w_full()
          .min_w(0)
          .text_size(size)
          .line_height(gui::relative(kLineHeight));
      if (kind.is<blocks::Kind::Heading>()) field.style().font_weight(kHeadingWeight);
      gui::Div cell = gui::div().id("block-cell-" + id).flex_1().min_w(0);
      if (!is_code) {
        cell.child(std::move(field).into_element());
      } else {
        // i. The code frame and its tools.
        gui::Div frame = gui::Div(
            std::move(cell).on_hover(cx.listener([id](BlockEditor& self, bool entered, Window&, Cx& lcx) {
              if (entered) {
                self.hovered_code = id;
                // Its language menu is drawn from now on: it needs its rows.
                const auto found = self.inputs.find(id);
                const auto index = self.index_of(id);
                if (found != self.inputs.end() && found->second.language_menu && index &&
                    found->second.language_menu->read(lcx.app()).items().empty())
                  self.fill_language_menu(found->second, self.document.blocks[*index], lcx);
              } else if (self.hovered_code == id) {
                self.hovered_code.reset();
              }
              lcx.notify();
            })));
        frame.relative().bg(app_theme::neutral(kCodeFrame)).rounded(kCodeRadius).padding(kCodePadding);
        frame.child(bounds_painter(row_bounds, std::string(kCodeFramePrefix) + id));
        frame.child(std::move(field).into_element());
        const bool menu_open = record.language_menu && record.language_menu->read(app).is_open();
        if (record.language_menu && (hovered_code == id || menu_open)) {
          const bool copied = copied_code && copied_code->first == id;
          auto copy_button =
              tarvic_ui::button::Button::icon("copy-code-" + id, std::string(copied ? kCheckIcon : kCopyIcon))
                  .size(tarvic_ui::button::ButtonSize::IconXs)
                  .variant(tarvic_ui::button::ButtonVariant::Ghost)
                  .on_click([weak = cx.weak_entity(), id](const gui::ClickEvent&, gui::Window& w,
                                                          gui::App& a) {
                    weak.update(a, [&](BlockEditor& self, Cx& lcx) {
                      self.copy_code(id, lcx);
                      const auto input = self.inputs.find(id);
                      if (input != self.inputs.end())
                        input->second.input.update(a, [&](InputState& state, gui::Context<InputState>& icx) {
                          state.focus(w, icx);
                        });
                    });
                    a.stop_propagation();
                  });
          gui::Div copy_box = gui::div()
                                  .relative()
                                  .child(bounds_painter(row_bounds, std::string(kCodeCopyPrefix) + id))
                                  .child(gui::AnyElement(
                                      tarvic_ui::tooltip::Tooltip::new_(
                                          "copy-code-tip-" + id, std::string(copied ? kCopiedTip : kCopyTip))
                                          .child(gui::AnyElement(std::move(copy_button)))));
          gui::Div tools = gui::div()
                               .id("code-tools-" + id)
                               .absolute()
                               .top(kCodeToolsInset)
                               .right(kCodeToolsInset)
                               .flex_row()
                               .items_center()
                               .gap(kCodeToolsGap)
                               .padding(kCodeToolsPadding)
                               .rounded(kCodeToolsRadius)
                               .bg(app_theme::neutral(kCodeToolsBackground))
                               .border(kCodeToolsBorder)
                               .border_color(app_theme::neutral(kCodeToolsBorderColour))
                               .text_size(kCodeToolsTextSize)
                               .font_family(std::string(kInterfaceFont))
                               .text_color(app_theme::neutral(kCodeToolsText))
                               .child(bounds_painter(row_bounds, std::string(kCodeToolsPrefix) + id))
                               .child(gui::AnyElement(*record.language_menu))
                               .child(gui::AnyElement(std::move(copy_box)));
          frame.child(gui::AnyElement(gui::with_animation(
              "code-tools-enter-" + id, std::move(tools), enter_animation(),
              [](gui::Div element, float t) { return gui::Div(std::move(element).opacity(t)); })));
        }
        cell = std::move(frame);
      }
      row.child(gui::AnyElement(std::move(cell)));
    }

    // j. The floating toolbar.
    if (!shared.dragging && (shown_selected || toolbar_here)) {
      gui::Div holder =
          gui::div().absolute().top(0).left(0).right(0).bottom(0).child(toolbar(toolbar_here, cx));
      row.child(gui::AnyElement(gui::with_animation(
          "toolbar-enter-" + id, std::move(holder), enter_animation(),
          [](gui::Div element, float t) { return gui::Div(std::move(element).opacity(t)); })));
    }

    // k. The slash menu, right under the active row.
    if (!shared.dragging && is_active && slash_open) {
      row.child(gui::AnyElement(gui::div()
                                    .id("slash-menu-anchor")
                                    .absolute()
                                    .top(gui::relative(1))
                                    .left(kSlashAnchorLeft)
                                    .font_family(std::string(kInterfaceFont))
                                    .child(gui::AnyElement(slash_menu))));
    }

    root.child(gui::AnyElement(MeasuredRow(gui::AnyElement(std::move(row)), row_layouts, i)));
  }
  flush_spacer();

  // 6. Fades run to their end without further events, and so does a code block's highlighting.
  if (tweens_moving || highlight_pending) window.request_animation_frame();

  // 8. The end area.
  root.child(
      gui::AnyElement(gui::div()
                          .id("document-end")
                          .w_full()
                          .flex_shrink_0()
                          .h(std::max(end_space, font_size * kLineHeight + kEndAreaExtra))
                          .cursor_text()
                          .on_click(cx.listener([](BlockEditor& self, const gui::ClickEvent&, Window& w,
                                                   Cx& lcx) { self.focus_document_end(w, lcx); }))));
  return gui::AnyElement(std::move(root));
}

}  // namespace block_editor
