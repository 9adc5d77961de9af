/*
 * Builds the notes panel from its stored settings, connects its child views to its handlers and
 * keeps unsaved text when the program quits. Panel::new_ reads the settings, constructs the panel,
 * fills the sidebar tree, subscribes to the children and then loads the first page. From there
 * control arrives through the subscriptions, which forward menu, slider, input and editor events
 * to Panel methods. write_setting changes the stored row first and the held preferences record
 * second, so the two agree. On quit, preserve_on_quit tries a normal save, then a new recovery
 * note, then a plain file.
 */
#include "src/ui.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>

#include "base/utf8.h"
#include "gui/div.h"
#include "gui/media.h"
#include "kit/root.h"
#include "src/app_theme.h"
#include "src/macos.h"
#include "src/mcp_presence.h"
#include "src/uuid.h"
#include "tarvic-ui/src/button.h"
#include "tarvic-ui/src/context_menu.h"

namespace ui {

GUI_REGISTER_ACTION(NewNote);
GUI_REGISTER_ACTION(QuitApp);
GUI_REGISTER_ACTION(ReadMode);
GUI_REGISTER_ACTION(HidePanel);
GUI_REGISTER_ACTION(ToggleSidebar);

namespace {

constexpr float TREE_OVERDRAW = 32;

// Treats a failed read like a key without a row, so callers need only one fallback and a bad read
// does not stop the panel from opening.
std::optional<std::string> read_setting(store::Store& store, std::string_view key) {
  auto value = store.setting(key);
  if (!value) return std::nullopt;
  return *value;
}

// Turns a stored JSON array of strings into a set; missing, malformed or wrongly shaped text gives
// an empty set, and repeated ids collapse into one.
note_tree::IdSet read_id_set(const std::optional<std::string>& stored) {
  note_tree::IdSet ids;
  if (!stored) return ids;
  // The last argument turns exceptions off: malformed text then yields a discarded value, which
  // fails the is_array test below.
  const auto json = nlohmann::json::parse(*stored, nullptr, false);
  if (!json.is_array()) return ids;
  // All items are checked before the first is converted, because get<std::string> throws on
  // another type. One wrong item drops the whole list: ["a", 3] gives an empty set, not {"a"}.
  for (const auto& item : json)
    if (!item.is_string()) return {};
  for (const auto& item : json) ids.insert(item.get<std::string>());
  return ids;
}

// The largest prefix of `text` of at most `limit` bytes that ends at a character boundary.
std::string_view cut_at_character(std::string_view text, std::size_t limit) {
  // Besides saving work, this return guarantees that text[limit] exists when the loop below reads
  // it.
  if (text.size() <= limit) return text;
  // Steps back while the first byte after the cut is a UTF-8 continuation byte. For "aé" (61 C3
  // A9) and limit 2, byte 2 is A9, so the end moves to 1; byte 1 is C3, a lead byte, so the result
  // is "a".
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// Follows the same all-or-nothing rule as read_id_set, but keeps the stored order and any
// duplicates.
std::vector<std::string> read_string_list(const std::optional<std::string>& stored) {
  std::vector<std::string> list;
  if (!stored) return list;
  const auto json = nlohmann::json::parse(*stored, nullptr, false);
  if (!json.is_array()) return list;
  for (const auto& item : json)
    if (!item.is_string()) return {};
  for (const auto& item : json) list.push_back(item.get<std::string>());
  return list;
}

constexpr float MENU_TRIGGER_SIZE = 20;
constexpr float MENU_TRIGGER_RADIUS = 4;
constexpr float MENU_TRIGGER_ICON = 16;
constexpr std::uint32_t MENU_TRIGGER_HOVER = 0x414141;
constexpr std::uint32_t MENU_TRIGGER_COLOUR = 0xA3A3A3;
constexpr std::string_view MORE_ICON = "iconoir/regular/more-horiz.svg";

// The 20 px "more" box that opens a sidebar row's menu.
tarvic_ui::menu::TriggerBuilder more_trigger() {
  // The open flag is ignored, so the box looks the same with its menu open or closed. The lambda
  // captures nothing and can outlive this call.
  return [](bool, gui::Window&, gui::App&) {
    return gui::AnyElement(
        gui::div()
            .size(MENU_TRIGGER_SIZE)
            .flex()
            .items_center()
            .justify_center()
            .rounded(MENU_TRIGGER_RADIUS)
            .hover([](gui::StyleBuilder style) {
              return std::move(style).bg(app_theme::neutral(MENU_TRIGGER_HOVER));
            })
            .child(gui::AnyElement(gui::svg()
                                       .path(std::string(MORE_ICON))
                                       .size(MENU_TRIGGER_ICON)
                                       .text_color(app_theme::neutral(MENU_TRIGGER_COLOUR)))));
  };
}

constexpr float NOTE_MENU_WIDTH = 200;
constexpr float NOTE_CONTEXT_MENU_WIDTH = 224;
constexpr float GROUP_MENU_WIDTH = 248;
constexpr float FONT_MENU_WIDTH = 272;

// Items carry no id of their own: the subscription hands group_action only the activated index, so
// a change of order here must be matched there.
std::vector<tarvic_ui::menu::MenuItem> group_menu_items() {
  using tarvic_ui::menu::MenuItem;
  std::vector<MenuItem> items;
  items.push_back(MenuItem::new_("Renomear grupo").icon("iconoir/regular/edit-pencil.svg"));
  items.push_back(MenuItem::new_("Adicionar nota").icon("iconoir/regular/plus.svg"));
  items.push_back(MenuItem::new_("Excluir grupo (manter notas)").icon("iconoir/regular/trash.svg"));
  return items;
}

// Builds one radio item per CONTENT_FONTS entry, in table order, because the selected index goes
// to choose_content_font as it is.
std::vector<tarvic_ui::menu::MenuItem> font_menu_items(std::size_t current) {
  std::vector<tarvic_ui::menu::MenuItem> items;
  for (std::size_t i = 0; i < CONTENT_FONTS.size(); ++i)
    items.push_back(tarvic_ui::menu::MenuItem::radio(0, std::string(CONTENT_FONTS[i].label), i == current)
                        .close_on_click(true));
  return items;
}

}  // namespace

// Both the row menu and the right-click menu are built from this list and share one handler, so an
// index means the same page action in either. Keep the order in step with note_action.
std::vector<tarvic_ui::menu::MenuItem> note_menu_items() {
  using tarvic_ui::menu::MenuItem;
  std::vector<MenuItem> items;
  items.push_back(MenuItem::new_("Renomear").icon("iconoir/regular/edit-pencil.svg"));
  items.push_back(MenuItem::new_("Adicionar nota filha").icon("iconoir/regular/plus.svg"));
  items.push_back(MenuItem::new_("Mover para raiz").icon("iconoir/regular/page.svg"));
  // The separator is an element of the vector too: it takes position 3, which puts the delete item
  // at 4.
  items.push_back(MenuItem::separator());
  items.push_back(MenuItem::new_("Excluir nota").icon("iconoir/regular/trash.svg").destructive());
  return items;
}

std::vector<gui::KeyBinding> key_bindings() {
  // Matches an Input nested inside the panel's key context. Only the second cmd-enter binding uses
  // it; the other bindings name no context.
  const std::string input_context = std::string(KEY_CONTEXT) + " > Input";
  std::vector<gui::KeyBinding> bindings;
  bindings.emplace_back("cmd-enter", ReadMode{});
  bindings.emplace_back("cmd-enter", ReadMode{}, std::string_view(input_context));
  bindings.emplace_back("cmd-shift-b", ToggleSidebar{});
  bindings.emplace_back("cmd-n", NewNote{});
  bindings.emplace_back("cmd-b", ToggleSidebar{});
  bindings.emplace_back("escape", HidePanel{});
  bindings.emplace_back("cmd-q", QuitApp{});
  return bindings;
}

// Gives the fallback for a missing or unparsable value and clamps the result, fallback included.
// With fallback 15 and bounds 10 to 20, "25" gives 20 and no value gives 15. The minimum must not
// exceed the maximum, as std::clamp requires.
float stored_number(const std::optional<std::string>& stored, float fallback, float minimum, float maximum) {
  float value = fallback;
  // Read as the preferences read it, so that the record the polls compare with agrees.
  if (stored)
    if (auto parsed = preferences::parse_finite_float(*stored)) value = *parsed;
  return std::clamp(value, minimum, maximum);
}

// A missing or unknown key selects entry 0, so callers can index CONTENT_FONTS with the result
// without a check.
std::size_t content_font_index(const std::optional<std::string>& key) {
  if (!key) return 0;
  for (std::size_t i = 0; i < CONTENT_FONTS.size(); ++i)
    if (CONTENT_FONTS[i].key == *key) return i;
  return 0;
}

// Shortens the title before adding the suffix, so the sum stays within MAX_TITLE_BYTES. With a
// limit of 512 and a suffix of 12 bytes, say, at most 500 bytes of the title remain. The suffix
// must not be longer than the limit, or the unsigned subtraction would wrap.
std::string recovery_title(std::string_view title) {
  return std::string(cut_at_character(title, MAX_TITLE_BYTES - RECOVERY_SUFFIX.size())) +
         std::string(RECOVERY_SUFFIX);
}

// Tries the database folder, then the home folder if there is one, and returns the path of the
// first file written in full. If each attempt fails, the error describes the last one.
Result<std::filesystem::path> write_recovery_file(const std::filesystem::path& database_folder,
                                                  const std::optional<std::filesystem::path>& home,
                                                  std::string_view title, std::string_view markdown) {
  // The time alone would repeat within one second, and opening with trunc would then overwrite the
  // earlier file; the eight UUID characters keep the names apart.
  const std::string name =
      "velmora-recovery-" + std::to_string(std::time(nullptr)) + "-" + uuid::v4().substr(0, 8) + ".md";
  std::vector<std::filesystem::path> folders{database_folder};
  if (home) folders.push_back(*home);
  std::string last_failure = "no folder to write to";
  for (const auto& folder : folders) {
    const auto path = folder / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
      // A path may hold bytes that are not valid UTF-8, so it is repaired before it goes into a
      // message.
      last_failure = "cannot create " + utf8::repair(path.native());
      continue;
    }
    out << title << "\n\n" << markdown;
    // The stream buffers its output, so a full disk may show up only here. Without the flush, the
    // test below could report success for text that never reached the file.
    out.flush();
    if (out) return path;
    // A partial file is closed and removed so that it can't be taken for a complete recovery. A
    // failed removal is ignored, and the next folder is still tried.
    out.close();
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    last_failure = "cannot write " + utf8::repair(path.native());
  }
  return std::unexpected(Error(last_failure));
}

// ---- Construction ----

Panel::Panel(store::Store moved_store, gui::Window& window, Cx& cx)
    : icon_picker(cx.new_entity<icon_picker::IconPicker>([&](gui::Context<icon_picker::IconPicker>& c) {
        // This reads moved_store, so it must run before `store` takes the value over. Members are
        // initialised in declaration order, whatever the order of this list, so the class must
        // declare icon_picker before store.
        return icon_picker::IconPicker::new_(read_string_list(read_setting(moved_store, "recent_page_icons")),
                                             window, c);
      })),
      store(std::move(moved_store)),
      tree_focus(cx.app()),
      note_menu(cx.new_entity<tarvic_ui::menu::Menu>([](gui::Context<tarvic_ui::menu::Menu>& c) {
        return tarvic_ui::menu::Menu::new_(note_menu_items(), c)
            .motion(true)
            .align(tarvic_ui::menu::Align::End)
            .width(NOTE_MENU_WIDTH)
            .trigger(more_trigger());
      })),
      note_context_menu(cx.new_entity<tarvic_ui::menu::Menu>([](gui::Context<tarvic_ui::menu::Menu>& c) {
        // Has the same items as note_menu but sets no trigger, since it opens by right click and
        // not from the row's "more" box.
        return tarvic_ui::context_menu::ContextMenu::menu(note_menu_items(), c)
            .motion(true)
            .width(NOTE_CONTEXT_MENU_WIDTH);
      })),
      delete_focus(cx.app()),
      drag_step_at(cx.app().clock().now()),
      group_menu(cx.new_entity<tarvic_ui::menu::Menu>([](gui::Context<tarvic_ui::menu::Menu>& c) {
        return tarvic_ui::menu::Menu::new_(group_menu_items(), c)
            .motion(true)
            .align(tarvic_ui::menu::Align::End)
            .width(GROUP_MENU_WIDTH)
            .trigger(more_trigger());
      })),
      group_name_input(
          cx.new_entity<input::state::InputState>([&](gui::Context<input::state::InputState>& c) {
            return input::state::InputState::new_(window, c).placeholder(std::string(GROUP_NAME_PLACEHOLDER));
          })),
      title_input(cx.new_entity<input::state::InputState>([&](gui::Context<input::state::InputState>& c) {
        return input::state::InputState::new_(window, c).placeholder(std::string(TITLE_PLACEHOLDER));
      })),
      editor(cx.new_entity<block_editor::BlockEditor>([&](gui::Context<block_editor::BlockEditor>& c) {
        return block_editor::BlockEditor::new_(window, c);
      })),
      opacity_slider(cx.new_entity<tarvic_ui::slider::Slider>([&](gui::Context<tarvic_ui::slider::Slider>&
                                                                      c) {
        // The default is only a starting value; Panel::new_ sets the stored one after
        // construction. The popovers further down are built from the slider entities, so both
        // sliders must be declared before them.
        return tarvic_ui::slider::Slider::new_(DEFAULT_OPACITY, c).bounds(MIN_OPACITY, MAX_OPACITY).step(0);
      })),
      width_slider(cx.new_entity<tarvic_ui::slider::Slider>([&](gui::Context<tarvic_ui::slider::Slider>& c) {
        return tarvic_ui::slider::Slider::new_(DEFAULT_CONTENT_WIDTH, c)
            .bounds(MIN_CONTENT_WIDTH, MAX_CONTENT_WIDTH)
            .step(0);
      })),
      opacity_popover(slider_popover(opacity_slider, "Opacidade", "iconoir/regular/droplet-half.svg", cx)),
      width_popover(
          slider_popover(width_slider, "Largura", "iconoir/regular/align-horizontal-spacing.svg", cx)),
      font_menu(cx.new_entity<tarvic_ui::menu::Menu>([&](gui::Context<tarvic_ui::menu::Menu>& c) {
        // By now moved_store has been emptied into `store`, so the setting is read from the
        // member, which must be declared before font_menu.
        return tarvic_ui::menu::Menu::new_(
                   font_menu_items(content_font_index(read_setting(store, "content_font"))), c)
            .motion(true)
            .side(tarvic_ui::menu::Side::Top)
            .align(tarvic_ui::menu::Align::Start)
            .width(FONT_MENU_WIDTH)
            .trigger([](bool open, gui::Window&, gui::App&) {
              return gui::AnyElement(
                  tarvic_ui::button::Button::icon("content-font", "iconoir/regular/text.svg")
                      .size(tarvic_ui::button::ButtonSize::IconSm)
                      .variant(open ? tarvic_ui::button::ButtonVariant::Secondary
                                    : tarvic_ui::button::ButtonVariant::Ghost));
            });
      })),
      focus_handle(cx.app()),
      tree_list(0, gui::ListAlignment::Top, TREE_OVERDRAW),
      tree_motion(cx.app().clock()),
      sidebar_tween(tarvic_ui::motion::Tween::new_(1, cx.app().clock())),
      page_popup_tween(tarvic_ui::motion::Tween::new_(0, cx.app().clock())),
      last_edit(cx.app().clock().now()),
      last_poll(cx.app().clock().now()),
      window_handle(window.handle()) {}

// Settings needed before the panel exists are read from the parameter; once it is moved into the
// constructor, reads go through panel.store. Failed reads fall back to defaults or empty data, so
// this function has no error result.
Panel Panel::new_(store::Store store, gui::Window& window, Cx& cx) {
  gui::App& app = cx.app();

  // 1. The theme first, so that every child view is born in it.
  const bool light = read_setting(store, "theme") == std::optional<std::string>("light");
  // Only the exact text "light" selects the light theme; a missing row, a failed read or other
  // text gives the dark one.
  app_theme::apply(light, app);
  const float opacity =
      stored_number(read_setting(store, "opacity"), DEFAULT_OPACITY, MIN_OPACITY, MAX_OPACITY);
  const float font_size =
      stored_number(read_setting(store, "font_size"), DEFAULT_FONT_SIZE, MIN_FONT_SIZE, MAX_FONT_SIZE);
  // The sidebar shows unless the row says "false", so a new database starts with it open. The
  // always_on_top setting below follows the same rule.
  const bool sidebar = read_setting(store, "sidebar") != std::optional<std::string>("false");
  const float sidebar_width = stored_number(read_setting(store, "sidebar_width"), DEFAULT_SIDEBAR_WIDTH,
                                            MIN_SIDEBAR_WIDTH, MAX_SIDEBAR_WIDTH);
  const float content_width = stored_number(read_setting(store, "content_width"), DEFAULT_CONTENT_WIDTH,
                                            MIN_CONTENT_WIDTH, MAX_CONTENT_WIDTH);
  const bool pinned = read_setting(store, "always_on_top") != std::optional<std::string>("false");

  // 2, 3. Child views (the panel's constructor makes them) and the content font.
  Panel panel(std::move(store), window, cx);
  panel.light = light;
  panel.font_size = font_size;
  panel.sidebar = sidebar;
  panel.sidebar_width = sidebar_width;
  panel.pinned = pinned;
  // Replaces the constructor's tween, which starts at 1, so that a hidden sidebar begins at 0
  // instead of having to move there.
  panel.sidebar_tween = tarvic_ui::motion::Tween::new_(sidebar ? 1 : 0, app.clock());
  // The stored values were clamped to the same limits that the constructor gave the sliders as
  // bounds.
  panel.opacity_slider.update(app, [&](auto& s, auto& c) { s.set_values({opacity}, c); });
  panel.width_slider.update(app, [&](auto& s, auto& c) { s.set_values({content_width}, c); });
  panel.font_index = content_font_index(read_setting(panel.store, "content_font"));

  // 4. Sidebar data.
  if (auto listed = panel.store.list_summaries()) panel.summaries = std::move(*listed);
  // A failed listing leaves the groups empty, as it does the summaries above, and the panel still
  // opens.
  if (auto groups = panel.store.list_groups()) panel.tree.groups = std::move(*groups);
  panel.tree.expanded = read_id_set(read_setting(panel.store, "expanded_notes"));
  panel.tree.set_notes(panel.summaries);

  // 5. The first page and the last show request seen.
  std::optional<store::Note> first;
  {
    // Prefers the page recorded in selected_note and falls back to the first summary in sidebar
    // order if that page is gone. `target` points into panel.summaries, so the vector must not
    // change before the page is read. With no pages, or if the read fails, `first` stays empty and
    // no page is loaded.
    const auto selected = read_setting(panel.store, "selected_note");
    const store::NoteSummary* target = nullptr;
    for (const auto& summary : panel.summaries)
      if (selected && summary.id == *selected) target = &summary;
    if (!target && !panel.summaries.empty()) target = &panel.summaries.front();
    if (target)
      if (auto read = panel.store.get(target->id)) first = std::move(*read);
  }
  panel.panel_request = read_setting(panel.store, "panel_request");

  // 6. Agent presence.
  if (auto connected = mcp_presence::connected(panel.store.mcp_sessions_dir())) panel.agent = *connected;

  // 9. Preferences as last read.
  if (auto read = preferences::Preferences::read(panel.store)) panel.preferences = std::move(*read);

  // 11-13. Subscriptions, row motion and the editor's scroll handle.
  panel.sync_tree_motion(false);
  // The editor gets the panel's own scroll handle and the stored font before the first page is
  // loaded into it.
  panel.editor.update(app, [&](block_editor::BlockEditor& e, auto& c) {
    e.set_scroll_handle(panel.document_scroll);
    e.set_font_size(font_size, c);
    e.set_font_family(std::string(CONTENT_FONTS[panel.font_index].family), c);
  });
  // The callbacks receive the panel as `self` and must not capture `panel`: it is a local returned
  // by value, and a reference to it would dangle.
  panel.subscribe_children(cx);

  // 14. The first page.
  if (first) panel.load(std::move(*first), window, cx);

  // 15. The quit hook.
  panel.subscriptions.push_back(cx.on_app_quit([](Panel& self, Cx& c) { self.preserve_on_quit(c); }));

  // 16. Focus and the native window.
  panel.focus_handle.focus(window);
  // The setting and its slider hold a percentage while the window takes a fraction: 85 becomes
  // 0.85.
  macos::configure(window, pinned, opacity / 100);
  macos::appearance(window, light);
  return panel;
}

void Panel::subscribe_children(Cx& cx) {
  using block_editor::EditorEvent;
  using input::state::InputEvent;
  using tarvic_ui::menu::MenuEvent;
  using tarvic_ui::popover::PopoverEvent;
  using tarvic_ui::slider::SliderEvent;

  // 11.1 The page menus: one handler for the row's menu and the right-click menu.
  auto note_menu_event = [](Panel& self, auto, const MenuEvent& event, Cx& c) {
    if (event.kind == MenuEvent::Kind::Activated) {
      // An activation without a target page is dropped, since note_action needs an id.
      if (!self.note_menu_target) return;
      // A copy, so that the id stays valid even if note_action changes or clears note_menu_target
      // while it runs.
      const std::string id = *self.note_menu_target;
      // Subscription callbacks get no window, but the action needs one; with_window supplies it.
      self.with_window(c, [&](gui::Window& w) { self.note_action(event.index, id, w, c); });
    } else if (event.kind == MenuEvent::Kind::OpenChanged) {
      self.note_menu_open = event.open;
      c.notify();
    }
  };
  subscriptions.push_back(cx.subscribe<MenuEvent>(note_menu, note_menu_event));
  subscriptions.push_back(cx.subscribe<MenuEvent>(note_context_menu, note_menu_event));

  // 11.2 The slider popovers.
  subscriptions.push_back(
      cx.subscribe<PopoverEvent>(opacity_popover, [](Panel& self, auto, const PopoverEvent& event, Cx& c) {
        // Only opening matters here; closing is ignored. The flag tells the shared handler which
        // slider is meant: true for opacity, false for width.
        if (event.open) self.slider_popover_opened(true, c);
      }));
  subscriptions.push_back(
      cx.subscribe<PopoverEvent>(width_popover, [](Panel& self, auto, const PopoverEvent& event, Cx& c) {
        if (event.open) self.slider_popover_opened(false, c);
      }));

  // 11.3 The content-font menu.
  subscriptions.push_back(
      cx.subscribe<MenuEvent>(font_menu, [](Panel& self, auto, const MenuEvent& event, Cx& c) {
        if (event.kind == MenuEvent::Kind::RadioSelected) {
          self.choose_content_font(event.index, c);
        } else if (event.kind == MenuEvent::Kind::OpenChanged && event.open) {
          self.font_menu_opened(c);
        }
      }));

  // 11.4 The group-name input ends its edit on Enter and on blur.
  subscriptions.push_back(
      cx.subscribe<InputEvent>(group_name_input, [](Panel& self, auto, const InputEvent& event, Cx& c) {
        if (event.is<InputEvent::PressEnter>()) {
          // The rename ends before the focus moves to the tree. That move can blur the input and
          // bring the Blur branch into play, so finish_group_rename has to cope with a second call
          // for the same edit.
          self.finish_group_rename(c);
          self.with_window(c, [&](gui::Window& w) { self.tree_focus.focus(w); });
        } else if (event.is<InputEvent::Blur>()) {
          self.finish_group_rename(c);
        }
      }));

  // 11.5 The group menu.
  subscriptions.push_back(
      cx.subscribe<MenuEvent>(group_menu, [](Panel& self, auto, const MenuEvent& event, Cx& c) {
        if (event.kind == MenuEvent::Kind::Activated) {
          self.with_window(c, [&](gui::Window& w) { self.group_action(event.index, w, c); });
        } else if (event.kind == MenuEvent::Kind::OpenChanged) {
          self.group_menu_open = event.open;
          c.notify();
        }
      }));

  // 11.6 The icon picker.
  subscriptions.push_back(cx.subscribe<icon_picker::PickerEvent>(
      icon_picker, [](Panel& self, auto, const icon_picker::PickerEvent& event, Cx& c) {
        // A Pick event carries the chosen value and is stored directly; the other kind carries no
        // value used here and leads to choose_icon.
        if (const auto* pick = std::get_if<icon_picker::PickerEvent::Pick>(&event.kind))
          self.set_page_icon(pick->value, c);
        else
          self.choose_icon(c);
      }));

  subscriptions.push_back(
      cx.subscribe<EditorEvent>(editor, [](Panel& self, auto, const EditorEvent& event, Cx& c) {
        if (event == EditorEvent::Changed) {
          self.changed(c);
        } else {
          // Any event other than Changed is taken as the editor gaining focus, so a new
          // EditorEvent value would land here unless it gets its own branch.
          self.editor_focused = true;
          c.notify();
        }
      }));
  subscriptions.push_back(
      cx.subscribe<InputEvent>(title_input, [](Panel& self, auto, const InputEvent& event, Cx& c) {
        if (event.is<InputEvent::Focus>()) {
          // Entering the title drops the editor's block selection, so the page does not show a
          // selection in the body while the title has the focus.
          self.editor.update(c.app(), [](block_editor::BlockEditor& e, auto& ec) { e.clear_selection(ec); });
        } else if (event.is<InputEvent::Change>()) {
          // Title and body edits meet in the same method, so both follow one path from here.
          self.changed(c);
        }
      }));
  subscriptions.push_back(cx.subscribe<SliderEvent>(
      opacity_slider,
      [](Panel& self, auto, const SliderEvent& event, Cx& c) { self.opacity_changed(event, c); }));
  subscriptions.push_back(cx.subscribe<SliderEvent>(
      width_slider,
      [](Panel& self, auto, const SliderEvent& event, Cx& c) { self.width_changed(event, c); }));
}

// ---- Banner ----

void Panel::show_error(std::string message) {
  error = std::move(message);
  // A general message replaces a save failure. Were the flag left set, the next clear_save_error
  // would wipe this unrelated message.
  save_failed = false;
}

// Sets the flag that lets clear_save_error recognise this message later and remove it.
void Panel::show_save_error(std::string message) {
  error = std::string(SAVE_FAILED_PREFIX) + message;
  save_failed = true;
}

void Panel::clear_save_error() {
  // Leaves a banner from show_error in place, because a cleared save failure says nothing about
  // other errors.
  if (!save_failed) return;
  error.reset();
  save_failed = false;
}

// Writes the row first; if that fails, the banner shows the reason and the held record keeps its
// old value. Keys without a branch below, such as expanded_notes, change only the row.
void Panel::write_setting(std::string_view key, std::string value, Cx& cx) {
  auto written = store.set_setting(key, value);
  if (!written) {
    show_error(written.error().message);
    cx.notify();
    return;
  }
  // Without a held record there is nothing to bring in step; the row itself is already written.
  if (!preferences) return;
  // Keep the held record in step with the row just written, read the way the store reads it.
  auto& p = *preferences;
  const std::optional<std::string> stored(value);
  if (key == "opacity") {
    // The held value serves as the fallback, so text that does not parse leaves it unchanged. A
    // number above the maximum is held as the maximum, although the row keeps the text as given.
    p.opacity = stored_number(stored, p.opacity, MIN_OPACITY, MAX_OPACITY);
  } else if (key == "content_width") {
    p.content_width = stored_number(stored, p.content_width, MIN_CONTENT_WIDTH, MAX_CONTENT_WIDTH);
  } else if (key == "font_size") {
    p.font_size = stored_number(stored, p.font_size, MIN_FONT_SIZE, MAX_FONT_SIZE);
  } else if (key == "sidebar_width") {
    p.sidebar_width = stored_number(stored, p.sidebar_width, MIN_SIDEBAR_WIDTH, MAX_SIDEBAR_WIDTH);
  } else if (key == "sidebar") {
    p.sidebar = value != "false";
  } else if (key == "always_on_top") {
    p.always_on_top = value != "false";
  } else if (key == "theme") {
    // Reduces the text to one of two names, by the same test that Panel::new_ applies at start.
    p.theme = value == "light" ? "light" : "dark";
  } else if (key == "content_font") {
    // Takes the key from the table instead of the written text, so an unknown key is held as that
    // of the first font.
    p.content_font = CONTENT_FONTS[content_font_index(stored)].key;
  }
}

// ---- Quit ----

void Panel::preserve_on_quit(Cx& cx) {
  // save runs first, and `dirty` is read only if it fails. A failed save with no unsaved edits
  // leaves nothing to rescue.
  if (save(cx) || !dirty) return;
  gui::App& app = cx.app();
  const std::string typed = title_input.read(app).value();
  const std::string title = recovery_title(typed);
  const std::string body = editor.read(app).value();
  // Creating a page takes no expected revision, unlike Store::update, so a revision conflict can't
  // block it. The edits become a separate page and the original stays as stored.
  auto created = store.create(title, body);
  if (created) return;
  // The prefix is printed through data(), so it must end in a NUL, as a string literal does.
  std::fprintf(stderr, "%s%s\n", PRESERVE_FAILED_PREFIX.data(), created.error().message.c_str());
  // The store took nothing: the edits go to a file instead, so that quitting never loses them.
  std::optional<std::filesystem::path> home;
  // An empty HOME counts as unset; as an empty path it would put the recovery file in the working
  // directory.
  if (const char* value = std::getenv("HOME"); value && *value) home = std::filesystem::path(value);
  // The assets folder lies beside the database, so its parent is the database's own folder.
  const auto database_folder = store.assets_dir().parent_path();
  auto file = write_recovery_file(database_folder, home, title, body);
  if (file)
    std::fprintf(stderr, "%s%s\n", RECOVERY_FILE_PREFIX.data(), utf8::repair(file->native()).c_str());
  else
    std::fprintf(stderr, "%s%s\n", PRESERVE_FAILED_PREFIX.data(), file.error().message.c_str());
  std::fflush(stderr);
}

// Finds the panel whether it sits inside a kit root or is itself the window's root view. If there
// is a kit root, its answer is final, also when it holds another kind of view.
std::optional<gui::Entity<Panel>> panel_of(gui::Window& window, gui::App& app) {
  if (auto root = kit::root_of(window, app)) return root->read(app).view_as<Panel>();
  if (auto direct = window.root().downcast<Panel>()) return *direct;
  return std::nullopt;
}

}  // namespace ui
