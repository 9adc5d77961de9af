// The page area and its header: cover, page icon, the two page actions and the page popups (icon
// picker and cover gallery), with the file flows that import an icon or a cover.

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <span>

#include "base/text_case.h"
#include "base/utf8.h"
#include "gui/div.h"
#include "gui/media.h"
#include "gui/overlay.h"
#include "gui/text.h"
#include "src/app_theme.h"
#include "src/ui.h"
#include "tarvic-ui/src/button.h"
#include "tarvic-ui/src/input.h"
#include "tarvic-ui/src/scroll_area.h"

namespace ui {

namespace {

using tarvic_ui::button::Button;
using tarvic_ui::button::ButtonSize;
using tarvic_ui::button::ButtonVariant;

// Document geometry.
constexpr float DOCUMENT_PADDING_LEFT = 20;
constexpr float DOCUMENT_PADDING_RIGHT = 78;
constexpr float DOCUMENT_PADDING_BOTTOM = 20;
constexpr float DOCUMENT_PADDING_TOP = 78;
constexpr float COVER_HEIGHT = 160;
constexpr float DOCUMENT_MIN_WIDTH = 100;
constexpr float DOCUMENT_GAP = 12;
constexpr std::uint32_t DOCUMENT_FADE = 0x161616;
// Height of the strip above the title. It serves as negative margin and as padding of the title
// area, and as the popup's distance from that area's top, so the three move together.
constexpr float TITLE_BAND = 38;
constexpr float TITLE_INDENT = 58;
constexpr float TITLE_WEIGHT = 700;
constexpr float TITLE_SIZE_STEP = 10;
// The title field's height is its text size times this share plus TITLE_FRAME_EXTRA. With a body
// font of 16 the title is 26, and the field is 26 * 1.4 + 2 = 38.4 high.
constexpr float TITLE_LINE_SHARE = 1.4f;
constexpr float TITLE_FRAME_EXTRA = 2;

// Empty state.
constexpr std::string_view EMPTY_HEADLINE = "Seu próximo pensamento começa aqui";
constexpr std::string_view EMPTY_HINT = "Crie uma nota ou peça ao seu agente pelo MCP.";
constexpr std::string_view EMPTY_NEW_LABEL = "Criar nota";
constexpr float EMPTY_GAP = 12;
constexpr float EMPTY_HEADLINE_SIZE = 24;
constexpr float EMPTY_HINT_SIZE = 14;
constexpr std::uint32_t EMPTY_HINT_COLOUR = 0xA3A3A3;

// Page icon.
constexpr float PAGE_ICON_SIZE = 93.6f;
// Measured from the top of the document column, which starts at 78 + 160 = 238 when there is a
// cover. The icon's top is then at 238 - 124.8 = 113.2 and its middle at 113.2 + 46.8 = 160, right
// on the cover's lower edge. A change to the cover height, the top padding or the icon size needs
// a new value here.
constexpr float PAGE_ICON_TOP_ON_COVER = -124.8f;
constexpr float PAGE_ICON_GAP = 12;
constexpr const char* EMOJI_FAMILY = "Apple Color Emoji";

// Cover band.
constexpr float CHANGE_COVER_INSET = 8;
constexpr std::string_view CHANGE_COVER_LABEL = "Alterar capa";
constexpr std::uint32_t COVER_PLACEHOLDER_FILL = 0x2A2A2A;
constexpr std::uint32_t COVER_PLACEHOLDER_INK = 0x858585;
constexpr float COVER_PLACEHOLDER_ICON = 32;
constexpr std::string_view COVER_PLACEHOLDER_ICON_PATH = "iconoir/regular/media-image-xmark.svg";

// Page actions.
constexpr std::string_view ACTIONS_FADE = "title-actions";
// Must stay within TITLE_BAND: 32 of its 38 leaves a gap of 6 between the actions and what follows
// in the title area.
constexpr float ACTIONS_HEIGHT = 32;
constexpr float ACTIONS_GAP = 4;
constexpr float ACTIONS_TEXT = 14;
constexpr float ACTIONS_WEIGHT = 400;
constexpr std::uint32_t ACTIONS_INK = 0x858585;
constexpr float ACTION_PADDING_X = 8;
constexpr float ACTION_GAP = 6;
constexpr float ACTION_RADIUS = 6;
constexpr float ACTION_ICON = 16;
constexpr std::uint32_t ACTION_HOVER_FILL = 0x2A2A2A;
constexpr std::uint32_t ACTION_HOVER_INK = 0xBCBCBC;
constexpr std::string_view ICON_ACTION_ICON = "iconoir/regular/emoji.svg";
constexpr std::string_view COVER_ACTION_ICON = "iconoir/regular/media-image.svg";

// Page popup.
constexpr std::uint64_t POPUP_FADE_MS = 160;
constexpr int POPUP_PRIORITY = 5;
constexpr float POPUP_WINDOW_MARGIN = 12;
constexpr float COVER_POPUP_WIDTH = 520;
constexpr float ICON_POPUP_WIDTH = 408;
constexpr float POPUP_PADDING = 12;
constexpr float POPUP_GAP = 8;
constexpr float POPUP_RADIUS = 8;
constexpr std::uint32_t POPUP_FILL = 0x202020;
constexpr std::uint32_t POPUP_BORDER = 0x414141;
constexpr float POPUP_TEXT = 14;
constexpr float POPUP_WEIGHT = 400;
constexpr float POPUP_SHADOW_ALPHA = 0.1f;

// Cover gallery.
constexpr std::string_view GALLERY_TAB = "Galeria";
constexpr std::string_view UPLOAD_COVER_LABEL = "Carregar";
constexpr std::string_view REMOVE_COVER_LABEL = "Remover";
constexpr std::string_view GALLERY_CAPTION = "Cor e gradiente";
constexpr float GALLERY_TAB_HEIGHT = 30;
constexpr float GALLERY_TAB_PADDING_X = 8;
constexpr float GALLERY_TAB_BORDER = 2;
constexpr std::uint32_t GALLERY_ACCENT = 0xEEEEEE;
constexpr std::uint32_t GALLERY_CAPTION_INK = 0xA3A3A3;
constexpr float GALLERY_HEIGHT_MARGIN = 160;
constexpr float GALLERY_MIN_HEIGHT = 60;
constexpr float GALLERY_MAX_HEIGHT = 220;
constexpr std::size_t GALLERY_COLUMNS = 4;
constexpr float GALLERY_GAP = 8;
constexpr float TILE_HEIGHT = 60;
constexpr float TILE_RADIUS = 6;
constexpr float TILE_BORDER = 2;
constexpr float TILE_LABEL_INSET = 4;
constexpr float TILE_LABEL_TEXT = 11;
constexpr float TILE_LABEL_RADIUS = 3;
constexpr float TILE_LABEL_PADDING_X = 4;
constexpr std::uint32_t TILE_LABEL_FILL = 0x161616A0;
constexpr float TILE_BADGE_SIZE = 20;
constexpr float TILE_BADGE_INSET = 6;
constexpr std::uint32_t TILE_BADGE_FILL = 0x161616B0;
constexpr float TILE_BADGE_ICON = 14;
constexpr std::string_view TILE_BADGE_ICON_PATH = "iconoir/regular/check.svg";

// Open-file flows.
constexpr std::string_view ICON_PROMPT = "Escolher ícone da página";
constexpr std::string_view COVER_PROMPT = "Escolher imagem de capa";
constexpr std::string_view COVER_EXTENSION_MESSAGE = "Escolha uma imagem PNG, JPG, WebP ou GIF.";
// Lower case and without the dot, the form lower_extension returns. COVER_EXTENSION_MESSAGE names
// these types to the user, so the two change together.
constexpr std::array<std::string_view, 5> COVER_EXTENSIONS = {"png", "jpg", "jpeg", "webp", "gif"};

// Recent icons.
constexpr std::string_view RECENT_ICONS_KEY = "recent_page_icons";
constexpr std::size_t MAX_RECENT_ICONS = 30;

using Paths = std::optional<std::vector<std::string>>;

// A single choice is what lets await_file take the front of the answer and ignore the rest.
gui::PathPromptOptions one_file(std::string_view prompt) {
  gui::PathPromptOptions options;
  options.files = true;
  options.directories = false;
  options.multiple = false;
  options.prompt = std::string(prompt);
  return options;
}

// The chosen file's extension, lower-cased; none without one or when it is not UTF-8 text.
std::optional<std::string> lower_extension(const std::string& path) {
  const std::string extension = std::filesystem::path(path).extension().string();
  // The extension still has its dot here, so "a.PNG" gives ".PNG" and later "png", while "a."
  // gives only "." and is turned away by the size test.
  if (extension.size() < 2 || !utf8::is_valid(extension)) return std::nullopt;
  return text_case::ascii_lower(std::string_view(extension).substr(1));
}

// Judges by the name alone; the file is not opened here. A path with no extension is refused.
bool admitted_cover(const std::string& path) {
  const auto extension = lower_extension(path);
  return extension &&
         std::find(COVER_EXTENSIONS.begin(), COVER_EXTENSIONS.end(), *extension) != COVER_EXTENSIONS.end();
}

// A read error, a missing setting, broken JSON or a single item that is not a string all give an
// empty list. remember_icon then starts a new list and writes it over the old value.
std::vector<std::string> recent_icons(store::Store& store) {
  auto stored = store.setting(RECENT_ICONS_KEY);
  if (!stored || !*stored) return {};
  const auto json = nlohmann::json::parse(**stored, nullptr, false);
  if (!json.is_array()) return {};
  std::vector<std::string> list;
  for (const auto& item : json) {
    if (!item.is_string()) return {};
    list.push_back(item.get<std::string>());
  }
  return list;
}

// The icon file's import, once the dialog answered, for the page that was open when it opened.
void finish_icon_import(Panel& panel, const std::string& note_id, const std::string& path, Panel::Cx& cx) {
  auto imported = panel.store.import_icon(note_id, path);
  if (!imported) {
    panel.show_error(imported.error().message);
    cx.notify();
    return;
  }
  // The user may have opened another page while the dialog was up. The import belongs to note_id,
  // so the icon on display changes only if that page is still the open one; the recent list and
  // the tree are updated either way.
  if (panel.note && panel.note->id == note_id) panel.page_icon = *imported;
  panel.remember_icon(*imported, cx);
  panel.refresh_tree(cx);
  cx.notify();
}

// The extension is checked before the store is called, so a refused file leaves the store
// untouched. As with icons, the shown cover changes only while the same page is open. The closing
// notify serves both the error and the success path.
void finish_cover_import(Panel& panel, const std::string& note_id, const std::string& path, Panel::Cx& cx) {
  if (!admitted_cover(path)) {
    panel.show_error(std::string(COVER_EXTENSION_MESSAGE));
    cx.notify();
    return;
  }
  auto imported = panel.store.import_cover(note_id, path);
  if (!imported) {
    panel.show_error(imported.error().message);
  } else if (panel.note && panel.note->id == note_id) {
    panel.page_cover = *imported;
  }
  cx.notify();
}

using Finish = void (*)(Panel&, const std::string&, const std::string&, Panel::Cx&);

// Waits for the dialog; a cancelled dialog or an empty choice changes nothing, and the answer is
// dropped once the panel is gone.
gui::Task<void> await_file(gui::WeakEntity<Panel> panel, gui::App& app, gui::PathPromptOptions options,
                           std::string note_id, Finish finish) {
  // The coroutine is suspended here for as long as the dialog is open. The weak panel, the options
  // and the id are taken by value, so they live in its frame; app is a reference and must outlive
  // the task.
  const Paths chosen = co_await app.prompt_for_paths(std::move(options));
  if (!chosen || chosen->empty()) co_return;
  const std::string path = chosen->front();
  panel.update(app, [&](Panel& self, Panel::Cx& cx) { finish(self, note_id, path, cx); });
}

// The panel must have an open note, since its id is read without a check; choose_icon and
// choose_cover test for it first. The id is copied before the dialog opens, which ties the answer
// to the page that asked for it.
void choose_file(Panel& panel, std::string_view prompt, Finish finish, Panel::Cx& cx) {
  cx.spawn([options = one_file(prompt), id = panel.note->id, finish](gui::WeakEntity<Panel> weak,
                                                                     gui::App& app) mutable {
      // The lambda is no coroutine itself: it moves its captures into await_file's parameters, so
      // nothing in the waiting task refers back to the lambda. Because the captures are moved out,
      // it can be called only once.
      return await_file(std::move(weak), app, std::move(options), std::move(id), finish);
    }).detach();
}

std::vector<gui::BoxShadow> popup_shadows() {
  const gui::Rgba shade{0, 0, 0, POPUP_SHADOW_ALPHA};
  return {gui::BoxShadow{shade, {0, 10}, 15, -3}, gui::BoxShadow{shade, {0, 4}, 6, -4}};
}

// Stands in for a cover value that is neither a known preset nor an image file that loads, so the
// band keeps its height and the button to change the cover stays in reach.
gui::AnyElement cover_placeholder() {
  return gui::AnyElement(
      gui::div()
          .id("cover-placeholder")
          .size_full()
          .bg(app_theme::neutral(COVER_PLACEHOLDER_FILL))
          .flex_row()
          .items_center()
          .justify_center()
          .child(gui::AnyElement(gui::svg()
                                     .path(std::string(COVER_PLACEHOLDER_ICON_PATH))
                                     .size(COVER_PLACEHOLDER_ICON)
                                     .flex_shrink_0()
                                     .text_color(app_theme::neutral(COVER_PLACEHOLDER_INK)))));
}

}  // namespace

// Equal colours give a flat fill, otherwise the gradient runs from color_a at 0 to color_b at 1.
// The cover band and the gallery tiles both use it, so a tile shows the colours the page will get.
gui::Background cover_background(const covers::CoverPreset& preset) {
  if (preset.color_a == preset.color_b) return gui::solid_background(gui::rgb(preset.color_a));
  return gui::linear_gradient(preset.angle, {gui::rgb(preset.color_a), 0}, {gui::rgb(preset.color_b), 1});
}

// page_popup is the popup that is wanted, page_popup_shown the one still drawn. Closing empties
// the first at once, while the second keeps its kind until the tween has run down to 0. The result
// tells whether the fade is still under way.
bool Panel::step_page_popup() {
  if (page_popup) page_popup_shown = page_popup;
  // The target must be set before moving is read. On the first step after a close the tween would
  // otherwise still be at rest, and page_popup_shown would be dropped without a fade.
  page_popup_tween.set(POPUP_FADE_MS, page_popup ? 1.0f : 0.0f);
  const bool moving = page_popup_tween.moving();
  if (!page_popup && !moving) page_popup_shown.reset();
  return moving;
}

// Without an open note this draws the empty state and returns early, so the code below can count
// on a note. The document is built from the inside out: title area, column, content with the
// cover, then the scroll area.
gui::AnyElement Panel::render_page_area(gui::Window& window, Cx& cx) {
  if (!note) {
    return gui::AnyElement(
        gui::div()
            .id("panel-body")
            .flex_1()
            .min_w(0)
            .min_h(0)
            .flex_col()
            .items_center()
            .justify_center()
            .gap(EMPTY_GAP)
            .child(gui::AnyElement(
                gui::div().text_size(EMPTY_HEADLINE_SIZE).child(gui::text(std::string(EMPTY_HEADLINE)))))
            .child(gui::AnyElement(gui::div()
                                       .text_size(EMPTY_HINT_SIZE)
                                       .text_color(app_theme::neutral(EMPTY_HINT_COLOUR))
                                       .child(gui::text(std::string(EMPTY_HINT)))))
            .child(Button::new_("empty-new", std::string(EMPTY_NEW_LABEL))
                       .on_click(cx.listener([](Panel& self, const gui::ClickEvent&, gui::Window& w, Cx& c) {
                         self.new_note(w, c);
                       }))));
  }

  const bool with_cover = page_cover.has_value();
  const float title_size = font_size + TITLE_SIZE_STEP;
  // The slider holds a percentage, so 80 makes the column 0.8 of the width available to it, though
  // not narrower than DOCUMENT_MIN_WIDTH.
  const float width_share = width_slider.read(cx.app()).value() / 100;

  // The negative margin lifts the area by 38 and the equal padding pushes its content back down,
  // so the content stays where it was while the hover zone also covers the strip with the page
  // actions. Without this, moving the pointer up to an action would leave the zone and fade the
  // actions out.
  auto title_area = gui::div()
                        .id("page-title")
                        .group("page-title")
                        .relative()
                        .margin_top(-TITLE_BAND)
                        .padding_top(TITLE_BAND)
                        .w_full()
                        .min_w(0)
                        .padding_left(TITLE_INDENT)
                        .font_weight(TITLE_WEIGHT)
                        .flex_col()
                        .on_hover(cx.listener([](Panel& self, bool hovered, gui::Window&, Cx& c) {
                          // Redraws only when the state really flips, not on repeated reports of
                          // the same one.
                          if (self.header_hovered == hovered) return;
                          self.header_hovered = hovered;
                          c.notify();
                        }));
  // Without a cover the icon is part of the title area's flow and pushes the title down. With a
  // cover it is placed in the column instead, where its offset is measured from the column's top.
  if (page_icon && !with_cover) title_area.child(render_page_icon(false, window, cx));
  title_area.child(render_page_actions(window, cx));
  // Tests the drawn popup rather than the wanted one, so the frame stays in the tree while it
  // fades out.
  if (page_popup_shown) title_area.child(render_page_popup(window, cx));
  title_area.child(gui::AnyElement(gui::div()
                                       .w_full()
                                       .min_w(0)
                                       .font_family(std::string(CONTENT_FONTS[font_index].family))
                                       .child(tarvic_ui::input::Input::new_(title_input)
                                                  .unstyled()
                                                  .pad_x(0)
                                                  .height(title_size * TITLE_LINE_SHARE + TITLE_FRAME_EXTRA)
                                                  .text_size(title_size))));

  // Being relative makes the column the reference for the absolutely placed icon that overlaps the
  // cover.
  auto column = gui::div()
                    .id("document-column")
                    .relative()
                    .min_w(DOCUMENT_MIN_WIDTH)
                    .w(gui::relative(width_share))
                    .self_center()
                    .flex_col()
                    .gap(DOCUMENT_GAP);
  if (page_icon && with_cover) column.child(render_page_icon(true, window, cx));
  column.child(gui::AnyElement(std::move(title_area)));
  column.child(gui::AnyElement(editor));

  // The cover is absolute and takes no room in the flow, so the top padding makes room for it: 78
  // + 160 = 238 with a cover, 78 without. Absolute placement also lets the band run edge to edge
  // past the side padding.
  auto content = gui::div()
                     .relative()
                     .w_full()
                     .flex_col()
                     .padding_left(DOCUMENT_PADDING_LEFT)
                     .padding_right(DOCUMENT_PADDING_RIGHT)
                     .padding_bottom(DOCUMENT_PADDING_BOTTOM)
                     .padding_top(DOCUMENT_PADDING_TOP + (with_cover ? COVER_HEIGHT : 0));
  if (with_cover) content.child(render_cover(window, cx));
  content.child(gui::AnyElement(std::move(column)));

  // The zero minimum height lets the body and its scroll area become smaller than the document, so
  // a long page scrolls instead of stretching the layout.
  return gui::AnyElement(
      gui::div()
          .id("panel-body")
          .flex_1()
          .min_w(0)
          .min_h(0)
          .flex_col()
          .child(tarvic_ui::scroll_area::ScrollArea::new_("document-scroll", document_scroll)
                     .flex_1()
                     .min_h(0)
                     .fade_color(app_theme::neutral(DOCUMENT_FADE))
                     .child(gui::AnyElement(std::move(content)))));
}

gui::AnyElement Panel::render_cover(gui::Window& window, Cx& cx) {
  (void)window;
  if (!page_cover) return {};
  auto band = gui::div()
                  .id("page-cover")
                  .group("page-cover")
                  .absolute()
                  .top(0)
                  .left(0)
                  .right(0)
                  .h(COVER_HEIGHT)
                  .overflow_hidden();
  // Presets are looked up first, so a value that names one is not tried as a file path.
  if (const auto preset = covers::preset(*page_cover)) {
    band.bg(cover_background(*preset));
  } else if (icon_picker::load_image_file(*page_cover)) {
    // Only a checked file reaches the image element: the value comes from the database.
    band.child(gui::AnyElement(gui::img(*page_cover).object_fit(gui::ObjectFit::Cover).size_full()));
  } else {
    band.child(cover_placeholder());
  }
  // The button is laid out all the time and only made visible while the pointer is over the band.
  // The group name here must match the one set on the band.
  band.child(gui::AnyElement(
      gui::div()
          .absolute()
          .right(CHANGE_COVER_INSET)
          .bottom(CHANGE_COVER_INSET)
          .opacity(0)
          .group_hover("page-cover", [](gui::StyleBuilder style) { return std::move(style).opacity(1); })
          .child(Button::new_("change-cover", std::string(CHANGE_COVER_LABEL))
                     .size(ButtonSize::Sm)
                     .variant(ButtonVariant::Primary)
                     .on_click(cx.listener([](Panel& self, const gui::ClickEvent&, gui::Window&, Cx& c) {
                       self.page_popup = PageAction::Cover;
                       c.notify();
                     })))));
  return gui::AnyElement(std::move(band));
}

gui::AnyElement Panel::render_page_icon(bool with_cover, gui::Window& window, Cx& cx) {
  (void)window;
  if (!page_icon) return {};
  auto icon = gui::div()
                  .id("page-icon")
                  .flex_row()
                  .items_center()
                  .justify_center()
                  .text_size(PAGE_ICON_SIZE)
                  .line_height(PAGE_ICON_SIZE)
                  .font_family(EMOJI_FAMILY)
                  .cursor_pointer()
                  .on_click(cx.listener([](Panel& self, const gui::ClickEvent&, gui::Window& w, Cx& c) {
                    self.open_icon_picker(w, c);
                  }));
  // Over a cover the icon leaves the flow and is a fixed square. Otherwise it takes a row of its
  // own at the start of the title area, with a gap below.
  if (with_cover)
    icon.absolute().left(TITLE_INDENT).top(PAGE_ICON_TOP_ON_COVER).size(PAGE_ICON_SIZE);
  else
    icon.self_start().h(PAGE_ICON_SIZE).margin_bottom(PAGE_ICON_GAP);
  icon.child(icon_picker::render_icon(*page_icon, PAGE_ICON_SIZE));
  return gui::AnyElement(std::move(icon));
}

gui::AnyElement Panel::render_page_actions(gui::Window& window, Cx& cx) {
  (void)window;
  // An open popup keeps the actions visible, since the pointer has usually left the title area for
  // the popup. Closing it lets them fade unless the title is hovered.
  const bool visible = header_hovered || page_popup.has_value();
  const float fade = interaction(std::string(ACTIONS_FADE), visible);

  // Holds views only. They point at constants and string literals, which last for the whole run,
  // so the array can be rebuilt each frame without copying text.
  struct Action {
    std::string_view icon;
    std::string_view label;
    PageAction popup;
  };
  // The wording follows the page's state: "Adicionar" while there is no icon or cover, "Alterar"
  // once there is one.
  const std::array<Action, 2> actions{{
      {ICON_ACTION_ICON, page_icon ? "Alterar ícone" : "Adicionar ícone", PageAction::Icon},
      {COVER_ACTION_ICON, page_cover ? "Alterar capa" : "Adicionar capa", PageAction::Cover},
  }};

  auto holder = gui::div()
                    .id("page-actions")
                    .absolute()
                    .left(TITLE_INDENT)
                    .right(0)
                    .top(0)
                    .h(ACTIONS_HEIGHT)
                    .flex_row()
                    .items_center()
                    .gap(ACTIONS_GAP)
                    .text_size(ACTIONS_TEXT)
                    .font_weight(ACTIONS_WEIGHT)
                    .text_color(app_theme::neutral(ACTIONS_INK))
                    .opacity(fade);
  for (std::size_t i = 0; i < actions.size(); ++i) {
    const Action& action = actions[i];
    holder.child(gui::AnyElement(
        gui::div()
            .id(gui::ElementId("page-action", i))
            .h(ACTIONS_HEIGHT)
            .padding_x(ACTION_PADDING_X)
            .flex_row()
            .items_center()
            .gap(ACTION_GAP)
            .rounded(ACTION_RADIUS)
            .cursor_pointer()
            .hover([](gui::StyleBuilder style) {
              return std::move(style)
                  .bg(app_theme::neutral(ACTION_HOVER_FILL))
                  .text_color(app_theme::neutral(ACTION_HOVER_INK));
            })
            // A press on an action is its own toggle, not a press outside the open popup; the rest of
            // the band is outside it.
            .capture_mouse_down(gui::MouseButton::Left, [](const gui::MouseDownEvent&, gui::Window& w,
                                                           gui::App&) { w.prevent_default(); })
            .on_click(cx.listener(
                [popup = action.popup](Panel& self, const gui::ClickEvent&, gui::Window& w, Cx& c) {
                  c.stop_propagation();
                  // Compares with the wanted popup, so a click during the closing fade opens it
                  // again. The press before this click was marked as handled, which kept the
                  // popup's outside-press handler from closing it; otherwise page_popup would
                  // already be empty here and the click would reopen what it should close.
                  if (self.page_popup == popup) {
                    self.page_popup.reset();
                    c.notify();
                  } else if (popup == PageAction::Icon) {
                    // The icon popup goes through open_icon_picker because the picker must be
                    // reset first; the cover gallery has no such state and needs only the flag.
                    self.open_icon_picker(w, c);
                  } else {
                    self.page_popup = PageAction::Cover;
                    c.notify();
                  }
                }))
            .child(gui::AnyElement(gui::svg()
                                       .path(std::string(action.icon))
                                       .size(ACTION_ICON)
                                       .flex_shrink_0()
                                       .text_color(app_theme::neutral(ACTIONS_INK))))
            .child(gui::AnyElement(
                gui::div().min_w(0).flex_shrink().truncate().child(gui::text(std::string(action.label)))))));
  }
  return gui::AnyElement(std::move(holder));
}

gui::AnyElement Panel::render_page_popup(gui::Window& window, Cx& cx) {
  if (!page_popup_shown) return {};
  // The kind is read from page_popup_shown, since page_popup is already empty while the popup
  // fades out.
  const PageAction shown = *page_popup_shown;
  const gui::Size viewport = window.viewport_size();
  const float wanted = shown == PageAction::Cover ? COVER_POPUP_WIDTH : ICON_POPUP_WIDTH;
  // Leaves a margin on both sides of a narrow window: at 400 wide the cover popup gets min(520,
  // 400 - 24) = 376.
  const float width = std::min(wanted, viewport.width - 2 * POPUP_WINDOW_MARGIN);

  auto frame =
      gui::div()
          .id("page-action-popup")
          .w(width)
          .opacity(page_popup_tween.value())
          .padding(POPUP_PADDING)
          .flex_col()
          .gap(POPUP_GAP)
          .rounded(POPUP_RADIUS)
          .bg(app_theme::neutral(POPUP_FILL))
          .border(1)
          .border_color(app_theme::neutral(POPUP_BORDER))
          .shadow(popup_shadows())
          .text_size(POPUP_TEXT)
          .font_weight(POPUP_WEIGHT)
          .occlude()
          .on_mouse_down_out(cx.listener([](Panel& self, const gui::MouseDownEvent&, gui::Window& w, Cx& c) {
            // A prevented default means the press landed on a page action, which does its own
            // toggling. The second test skips presses that arrive while the popup is already
            // fading out.
            if (w.default_prevented() || !self.page_popup) return;
            self.page_popup.reset();
            c.notify();
          }))
          // Escape inside the popup (the picker's search field) closes it instead of hiding the
          // window: the window's escape binding is caught on its way down.
          .capture_action<HidePanel>(cx.listener([](Panel& self, const HidePanel&, gui::Window&, Cx& c) {
            c.stop_propagation();
            self.page_popup.reset();
            c.notify();
          }))
          .on_key_down(cx.listener([](Panel& self, const gui::KeyDownEvent& event, gui::Window&, Cx& c) {
            // Handles escape when it arrives as a plain key event instead of as the HidePanel
            // action; other keys pass through untouched.
            if (event.keystroke.key != "escape") return;
            c.stop_propagation();
            self.page_popup.reset();
            c.notify();
          }));

  if (shown == PageAction::Icon) {
    // The picker is an entity held by the panel, so its state lasts from frame to frame while the
    // frame around it is built anew.
    frame.child(gui::AnyElement(icon_picker));
  } else {
    auto header =
        gui::div()
            .flex_row()
            .items_center()
            .gap(GALLERY_GAP)
            .child(gui::AnyElement(gui::div()
                                       .h(GALLERY_TAB_HEIGHT)
                                       .padding_x(GALLERY_TAB_PADDING_X)
                                       .flex_row()
                                       .items_center()
                                       .border_bottom(GALLERY_TAB_BORDER)
                                       .border_color(app_theme::neutral(GALLERY_ACCENT))
                                       .child(gui::text(std::string(GALLERY_TAB)))))
            .child(Button::new_("upload-cover", std::string(UPLOAD_COVER_LABEL))
                       .size(ButtonSize::Sm)
                       .variant(ButtonVariant::Ghost)
                       .on_click(cx.listener([](Panel& self, const gui::ClickEvent&, gui::Window&, Cx& c) {
                         // choose_cover does not close the popup itself, so it is closed here. It
                         // stays closed even if the file dialog is cancelled.
                         self.page_popup.reset();
                         self.choose_cover(c);
                         c.notify();
                       })))
            .child(gui::AnyElement(gui::div().flex_1()));
    // Offered only when there is a cover to remove; passing nullopt to set_page_cover clears it.
    if (page_cover)
      header.child(Button::new_("gallery-remove-cover", std::string(REMOVE_COVER_LABEL))
                       .size(ButtonSize::Sm)
                       .variant(ButtonVariant::Ghost)
                       .on_click(cx.listener([](Panel& self, const gui::ClickEvent&, gui::Window&, Cx& c) {
                         self.set_page_cover(std::nullopt, c);
                       })));

    auto grid = gui::div().flex_col().gap(GALLERY_GAP);
    const std::span<const covers::CoverPreset> presets(covers::PRESETS);
    // Cuts the presets into rows of four. Ten presets would start rows at 0, 4 and 8, and the last
    // would take min(4, 10 - 8) = 2; the min keeps subspan inside the list. Tiles share their
    // row's width evenly, so those in a short row come out wider.
    for (std::size_t start = 0; start < presets.size(); start += GALLERY_COLUMNS) {
      auto row = gui::div().flex_row().gap(GALLERY_GAP);
      for (const auto& preset : presets.subspan(start, std::min(GALLERY_COLUMNS, presets.size() - start))) {
        const std::string value = covers::stored_value(preset);
        // A page without a cover has an empty optional, which equals no value, so no tile is
        // marked.
        const bool selected = page_cover == value;
        // Each preset's id names its own hover group, so pointing at one tile reveals that tile's
        // label and not the others'.
        const std::string group(preset.id);
        // The border has the same width in every state and is transparent when idle, so selecting
        // or hovering a tile does not shift its content.
        auto tile =
            gui::div()
                .id("cover-preset-" + group)
                .group(group)
                .relative()
                .flex_1()
                .min_w(0)
                .h(TILE_HEIGHT)
                .rounded(TILE_RADIUS)
                .cursor_pointer()
                .bg(cover_background(preset))
                .border(TILE_BORDER)
                .border_color(selected ? app_theme::neutral(GALLERY_ACCENT).to_rgba() : gui::TRANSPARENT)
                .hover([](gui::StyleBuilder style) {
                  return std::move(style).border_color(app_theme::neutral(GALLERY_ACCENT));
                })
                .on_click(cx.listener([value](Panel& self, const gui::ClickEvent&, gui::Window&, Cx& c) {
                  // value was captured by copy because the click comes long after this loop's
                  // string is gone.
                  self.set_page_cover(value, c);
                }))
                .child(gui::AnyElement(
                    gui::div()
                        .absolute()
                        .top(TILE_LABEL_INSET)
                        .left(TILE_LABEL_INSET)
                        .rounded(TILE_LABEL_RADIUS)
                        .padding_x(TILE_LABEL_PADDING_X)
                        .bg(gui::rgba(TILE_LABEL_FILL))
                        .text_size(TILE_LABEL_TEXT)
                        .text_color(gui::WHITE)
                        .whitespace_nowrap()
                        .opacity(0)
                        .group_hover(group,
                                     [](gui::StyleBuilder style) { return std::move(style).opacity(1); })
                        .child(gui::text(std::string(preset.name)))));
        if (selected)
          tile.child(gui::AnyElement(gui::div()
                                         .absolute()
                                         .right(TILE_BADGE_INSET)
                                         .bottom(TILE_BADGE_INSET)
                                         .size(TILE_BADGE_SIZE)
                                         .rounded_full()
                                         .bg(gui::rgba(TILE_BADGE_FILL))
                                         .flex_row()
                                         .items_center()
                                         .justify_center()
                                         .child(gui::AnyElement(gui::svg()
                                                                    .path(std::string(TILE_BADGE_ICON_PATH))
                                                                    .size(TILE_BADGE_ICON)
                                                                    .flex_shrink_0()
                                                                    .text_color(gui::WHITE)))));
        row.child(gui::AnyElement(std::move(tile)));
      }
      grid.child(gui::AnyElement(std::move(row)));
    }
    // The gallery takes what the window leaves after the margin, within limits: a viewport 300
    // high gives 140, 1000 gives 840 and is cut to 220, 200 gives 40 and is raised to 60. Rows
    // that do not fit are reached by scrolling.
    const float gallery_height =
        std::clamp(viewport.height - GALLERY_HEIGHT_MARGIN, GALLERY_MIN_HEIGHT, GALLERY_MAX_HEIGHT);
    frame.child(gui::AnyElement(std::move(header)))
        .child(gui::AnyElement(gui::div()
                                   .text_color(app_theme::neutral(GALLERY_CAPTION_INK))
                                   .child(gui::text(std::string(GALLERY_CAPTION)))))
        .child(tarvic_ui::scroll_area::ScrollArea::new_("cover-gallery", cover_scroll)
                   .h(gallery_height)
                   .flex_shrink_0()
                   .child(gui::AnyElement(std::move(grid))));
  }

  // Anchored just below the action band, slid inside the window, and drawn above the page.
  return gui::AnyElement(
      gui::div()
          .absolute()
          .left(TITLE_INDENT)
          .top(TITLE_BAND)
          .child(gui::AnyElement(
              gui::deferred(gui::AnyElement(gui::anchored()
                                                .snap_to_window_with_margin(POPUP_WINDOW_MARGIN)
                                                .child(gui::AnyElement(std::move(frame)))))
                  .with_priority(POPUP_PRIORITY))));
}

void Panel::open_icon_picker(gui::Window& window, Cx& cx) {
  // The picker is reset to the page's current icon before it is shown, so nothing from an earlier
  // visit remains. The inner context c belongs to the picker; the notify below is the panel's own.
  icon_picker.update(cx.app(), [&](icon_picker::IconPicker& picker, icon_picker::IconPicker::Cx& c) {
    picker.reset(page_icon, window, c);
  });
  page_popup = PageAction::Icon;
  cx.notify();
}

// Closes without a fade. Emptying page_popup alone would leave the popup drawn until the tween ran
// out, so the drawn kind is cleared too and the tween is replaced by one resting at 0.
void Panel::dismiss_page_popup(Cx& cx) {
  page_popup.reset();
  page_popup_shown.reset();
  page_popup_tween = tarvic_ui::motion::Tween::new_(0, cx.app().clock());
  cx.notify();
}

// The note test guards choose_file, which reads the id unchecked. The popup starts closing at
// once, without waiting for the dialog's answer.
void Panel::choose_icon(Cx& cx) {
  if (!note) return;
  choose_file(*this, ICON_PROMPT, finish_icon_import, cx);
  page_popup.reset();
  cx.notify();
}

// Unlike choose_icon this leaves the popup alone; the upload button closes it before calling here.
void Panel::choose_cover(Cx& cx) {
  if (!note) return;
  choose_file(*this, COVER_PROMPT, finish_cover_import, cx);
}

// nullopt removes the icon. The store is written first, and the panel changes only if that worked:
// on failure the old icon and the open popup stay and the error is shown.
void Panel::set_page_icon(std::optional<std::string> value, Cx& cx) {
  if (!note) return;
  auto stored = store.set_icon(note->id, value ? std::optional<std::string_view>(*value) : std::nullopt);
  if (!stored) {
    show_error(stored.error().message);
    cx.notify();
    return;
  }
  // Copied rather than moved, because remember_icon still needs the value on the next line.
  page_icon = value;
  remember_icon(value, cx);
  refresh_tree(cx);
  page_popup.reset();
  cx.notify();
}

// Follows the same order as set_page_icon: store first, then the panel, and on failure only the
// error appears. Covers have no recent list and cause no tree refresh, so the value can be moved
// into place.
void Panel::set_page_cover(std::optional<std::string> value, Cx& cx) {
  if (!note) return;
  auto stored = store.set_cover(note->id, value ? std::optional<std::string_view>(*value) : std::nullopt);
  if (!stored) {
    show_error(stored.error().message);
    cx.notify();
    return;
  }
  page_cover = std::move(value);
  page_popup.reset();
  cx.notify();
}

// Keeps the list in order of last use without duplicates: choosing c from [a, b, c] gives [c, a,
// b]. Removing an icon passes nullopt and leaves the list alone. The replace handler used when
// saving keeps dump from throwing on text that is not valid UTF-8.
void Panel::remember_icon(const std::optional<std::string>& value, Cx& cx) {
  if (!value) return;
  std::vector<std::string> list = recent_icons(store);
  std::erase(list, *value);
  list.insert(list.begin(), *value);
  // With 30 entries stored, a new icon makes 31 and the one at the end, the longest unused, drops
  // out.
  if (list.size() > MAX_RECENT_ICONS) list.resize(MAX_RECENT_ICONS);
  // Best effort: the list only orders the picker's first line.
  (void)store.set_setting(
      RECENT_ICONS_KEY, nlohmann::json(list).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  // The list is moved away here, so this has to come after the setting was written from it. The
  // picker gets the new order even when that write failed.
  icon_picker.update(cx.app(), [&](icon_picker::IconPicker& picker, icon_picker::IconPicker::Cx& c) {
    picker.set_recent(std::move(list), c);
  });
  cx.notify();
}

}  // namespace ui
