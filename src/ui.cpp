#include "src/ui.h"

#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>

#include "base/utf8.h"
#include "kit/root.h"
#include "src/app_theme.h"
#include "src/macos.h"
#include "src/mcp_presence.h"
#include "src/uuid.h"

namespace ui {

GUI_REGISTER_ACTION(NewNote);
GUI_REGISTER_ACTION(QuitApp);
GUI_REGISTER_ACTION(ReadMode);
GUI_REGISTER_ACTION(HidePanel);
GUI_REGISTER_ACTION(ToggleSidebar);

namespace {

constexpr float TREE_OVERDRAW = 32;

std::optional<std::string> read_setting(store::Store& store, std::string_view key) {
  auto value = store.setting(key);
  if (!value) return std::nullopt;
  return *value;
}

std::optional<float> finite_float(std::string_view text) {
  float value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

note_tree::IdSet read_id_set(const std::optional<std::string>& stored) {
  note_tree::IdSet ids;
  if (!stored) return ids;
  const auto json = nlohmann::json::parse(*stored, nullptr, false);
  if (!json.is_array()) return ids;
  for (const auto& item : json)
    if (!item.is_string()) return {};
  for (const auto& item : json) ids.insert(item.get<std::string>());
  return ids;
}

// The largest prefix of `text` of at most `limit` bytes that ends at a character boundary.
std::string_view cut_at_character(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace

std::vector<gui::KeyBinding> key_bindings() {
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

float stored_number(const std::optional<std::string>& stored, float fallback, float minimum, float maximum) {
  float value = fallback;
  if (stored)
    if (auto parsed = finite_float(*stored)) value = *parsed;
  return std::clamp(value, minimum, maximum);
}

std::size_t content_font_index(const std::optional<std::string>& key) {
  if (!key) return 0;
  for (std::size_t i = 0; i < CONTENT_FONTS.size(); ++i)
    if (CONTENT_FONTS[i].key == *key) return i;
  return 0;
}

std::string recovery_title(std::string_view title) {
  return std::string(cut_at_character(title, MAX_TITLE_BYTES - RECOVERY_SUFFIX.size())) +
         std::string(RECOVERY_SUFFIX);
}

Result<std::filesystem::path> write_recovery_file(const std::filesystem::path& database_folder,
                                                  const std::optional<std::filesystem::path>& home,
                                                  std::string_view title, std::string_view markdown) {
  const std::string name =
      "velmora-recovery-" + std::to_string(std::time(nullptr)) + "-" + uuid::v4().substr(0, 8) + ".md";
  std::vector<std::filesystem::path> folders{database_folder};
  if (home) folders.push_back(*home);
  std::string last_failure = "no folder to write to";
  for (const auto& folder : folders) {
    const auto path = folder / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
      last_failure = "cannot create " + utf8::repair(path.native());
      continue;
    }
    out << title << "\n\n" << markdown;
    out.flush();
    if (out) return path;
    out.close();
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    last_failure = "cannot write " + utf8::repair(path.native());
  }
  return std::unexpected(Error(last_failure));
}

// ---- Construction ----

Panel::Panel(store::Store moved_store, gui::Window& window, Cx& cx)
    : store(std::move(moved_store)),
      tree_focus(cx.app()),
      delete_focus(cx.app()),
      drag_step_at(cx.app().clock().now()),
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
        return tarvic_ui::slider::Slider::new_(DEFAULT_OPACITY, c).bounds(MIN_OPACITY, MAX_OPACITY).step(0);
      })),
      width_slider(cx.new_entity<tarvic_ui::slider::Slider>([&](gui::Context<tarvic_ui::slider::Slider>& c) {
        return tarvic_ui::slider::Slider::new_(DEFAULT_CONTENT_WIDTH, c)
            .bounds(MIN_CONTENT_WIDTH, MAX_CONTENT_WIDTH)
            .step(0);
      })),
      focus_handle(cx.app()),
      tree_list(0, gui::ListAlignment::Top, TREE_OVERDRAW),
      tree_motion(cx.app().clock()),
      sidebar_tween(tarvic_ui::motion::Tween::new_(1, cx.app().clock())),
      page_popup_tween(tarvic_ui::motion::Tween::new_(0, cx.app().clock())),
      last_edit(cx.app().clock().now()),
      last_poll(cx.app().clock().now()) {}

Panel Panel::new_(store::Store store, gui::Window& window, Cx& cx) {
  gui::App& app = cx.app();

  // 1. The theme first, so that every child view is born in it.
  const bool light = read_setting(store, "theme") == std::optional<std::string>("light");
  app_theme::apply(light, app);
  const float opacity =
      stored_number(read_setting(store, "opacity"), DEFAULT_OPACITY, MIN_OPACITY, MAX_OPACITY);
  const float font_size =
      stored_number(read_setting(store, "font_size"), DEFAULT_FONT_SIZE, MIN_FONT_SIZE, MAX_FONT_SIZE);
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
  panel.sidebar_tween = tarvic_ui::motion::Tween::new_(sidebar ? 1 : 0, app.clock());
  panel.opacity_slider.update(app, [&](auto& s, auto& c) { s.set_values({opacity}, c); });
  panel.width_slider.update(app, [&](auto& s, auto& c) { s.set_values({content_width}, c); });
  panel.font_index = content_font_index(read_setting(panel.store, "content_font"));

  // 4. Sidebar data.
  if (auto listed = panel.store.list_summaries()) panel.summaries = std::move(*listed);
  if (auto groups = panel.store.list_groups()) panel.tree.groups = std::move(*groups);
  panel.tree.expanded = read_id_set(read_setting(panel.store, "expanded_notes"));
  panel.tree.set_notes(panel.summaries);

  // 5. The first page and the last show request seen.
  std::optional<store::Note> first;
  {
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
  panel.editor.update(app, [&](block_editor::BlockEditor& e, auto& c) {
    e.set_scroll_handle(panel.document_scroll);
    e.set_font_size(font_size, c);
    e.set_font_family(std::string(CONTENT_FONTS[panel.font_index].family), c);
  });
  panel.subscribe_children(cx);

  // 14. The first page.
  if (first) panel.load(std::move(*first), window, cx);

  // 15. The quit hook.
  panel.subscriptions.push_back(cx.on_app_quit([](Panel& self, Cx& c) { self.preserve_on_quit(c); }));

  // 16. Focus and the native window.
  panel.focus_handle.focus(window);
  macos::configure(window, pinned, opacity / 100);
  macos::appearance(window, light);
  return panel;
}

void Panel::subscribe_children(Cx& cx) {
  using block_editor::EditorEvent;
  using input::state::InputEvent;
  subscriptions.push_back(
      cx.subscribe<EditorEvent>(editor, [](Panel& self, auto, const EditorEvent& event, Cx& c) {
        if (event == EditorEvent::Changed) {
          self.changed(c);
        } else {
          self.editor_focused = true;
          c.notify();
        }
      }));
  subscriptions.push_back(
      cx.subscribe<InputEvent>(title_input, [](Panel& self, auto, const InputEvent& event, Cx& c) {
        if (event.is<InputEvent::Focus>()) {
          self.editor.update(c.app(), [](block_editor::BlockEditor& e, auto& ec) { e.clear_selection(ec); });
        } else if (event.is<InputEvent::Change>()) {
          self.changed(c);
        }
      }));
}

// ---- Banner ----

void Panel::show_error(std::string message) {
  error = std::move(message);
  save_failed = false;
}

void Panel::show_save_error(std::string message) {
  error = std::string(SAVE_FAILED_PREFIX) + message;
  save_failed = true;
}

void Panel::clear_save_error() {
  if (!save_failed) return;
  error.reset();
  save_failed = false;
}

void Panel::write_setting(std::string_view key, std::string value, Cx& cx) {
  auto written = store.set_setting(key, value);
  if (!written) {
    show_error(written.error().message);
    cx.notify();
    return;
  }
  if (!preferences) return;
  // Keep the held record in step with the row just written, read the way the store reads it.
  auto& p = *preferences;
  const std::optional<std::string> stored(value);
  if (key == "opacity") {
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
    p.theme = value == "light" ? "light" : "dark";
  } else if (key == "content_font") {
    p.content_font = CONTENT_FONTS[content_font_index(stored)].key;
  }
}

// ---- Quit ----

void Panel::preserve_on_quit(Cx& cx) {
  if (save(cx) || !dirty) return;
  gui::App& app = cx.app();
  const std::string typed = title_input.read(app).value();
  const std::string title = recovery_title(typed);
  const std::string body = editor.read(app).value();
  auto created = store.create(title, body);
  if (created) return;
  std::fprintf(stderr, "%s%s\n", PRESERVE_FAILED_PREFIX.data(), created.error().message.c_str());
  // The store took nothing: the edits go to a file instead, so that quitting never loses them.
  std::optional<std::filesystem::path> home;
  if (const char* value = std::getenv("HOME"); value && *value) home = std::filesystem::path(value);
  const auto database_folder = store.assets_dir().parent_path();
  auto file = write_recovery_file(database_folder, home, title, body);
  if (file)
    std::fprintf(stderr, "%s%s\n", RECOVERY_FILE_PREFIX.data(), utf8::repair(file->native()).c_str());
  else
    std::fprintf(stderr, "%s%s\n", PRESERVE_FAILED_PREFIX.data(), file.error().message.c_str());
  std::fflush(stderr);
}

std::optional<gui::Entity<Panel>> panel_of(gui::Window& window, gui::App& app) {
  if (auto root = kit::root_of(window, app)) return root->read(app).view_as<Panel>();
  if (auto direct = window.root().downcast<Panel>()) return *direct;
  return std::nullopt;
}

}  // namespace ui
