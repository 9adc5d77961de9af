// The notes window: start-up in window mode, the main view `Panel` with its autosave, loading and
// polling, the window's visibility and its actions.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "gui/action.h"
#include "gui/app.h"
#include "gui/clock.h"
#include "gui/element.h"
#include "gui/focus.h"
#include "gui/geometry.h"
#include "gui/list.h"
#include "gui/platform.h"
#include "gui/scroll.h"
#include "gui/task.h"
#include "gui/window.h"
#include "input/state.h"
#include "src/block_editor.h"
#include "src/covers.h"
#include "src/icon_picker.h"
#include "src/macos.h"
#include "src/note_tree.h"
#include "src/preferences.h"
#include "src/sidebar_drag.h"
#include "src/store.h"
#include "src/ui_motion.h"
#include "tarvic-ui/src/menu.h"
#include "tarvic-ui/src/motion.h"
#include "tarvic-ui/src/popover.h"
#include "tarvic-ui/src/slider.h"

namespace ui {

// ---- Window actions ----

struct NewNote : gui::UnitAction<NewNote> {
  static constexpr std::string_view NAME = "velmora::NewNote";
};
struct QuitApp : gui::UnitAction<QuitApp> {
  static constexpr std::string_view NAME = "velmora::QuitApp";
};
struct ReadMode : gui::UnitAction<ReadMode> {
  static constexpr std::string_view NAME = "velmora::ReadMode";
};
struct HidePanel : gui::UnitAction<HidePanel> {
  static constexpr std::string_view NAME = "velmora::HidePanel";
};
struct ToggleSidebar : gui::UnitAction<ToggleSidebar> {
  static constexpr std::string_view NAME = "velmora::ToggleSidebar";
};

// The main view's key context; the window's text inputs sit inside it.
inline constexpr std::string_view KEY_CONTEXT = "Velmora";

// The window's seven bindings, in binding order.
std::vector<gui::KeyBinding> key_bindings();

// ---- Start-up ----

inline constexpr std::string_view WINDOW_TITLE = "Velmora";
inline constexpr gui::Size MIN_WINDOW_SIZE{440, 320};
inline constexpr gui::Size DEFAULT_WINDOW_SIZE{780, 580};
// Where the window buttons sit on a see-through title bar; a Linux window manager keeps its own.
inline constexpr gui::Point WINDOW_BUTTONS_POSITION{12, 8};
inline constexpr std::string_view OPEN_WINDOW_MESSAGE = "Open Velmora window";

inline constexpr std::string_view WELCOME_TITLE = "Bem-vindo ao Velmora";
inline constexpr std::string_view WELCOME_BODY =
    "# Espaço para suas ideias\n"
    "\n"
    "Um bloco de notas mínimo, leve e local.\n"
    "\n"
    "Escreva aqui. Organize suas notas em páginas e subpáginas. Use **negrito**, *itálico*, listas e "
    "títulos sem sair do texto.\n"
    "\n"
    "## Seu agente também pode ajudar\n"
    "Pelo MCP, agentes podem criar, organizar e atualizar suas notas.\n"
    "\n"
    "> Só o necessário para pensar e escrever.";

// The tick task's wait between ticks.
inline constexpr std::chrono::milliseconds TICK_INTERVAL{100};
// Autosave runs once the last edit is older than this.
inline constexpr std::chrono::milliseconds AUTOSAVE_DELAY{350};
// The database is polled at most this often.
inline constexpr std::chrono::milliseconds POLL_INTERVAL{500};

// Window mode: runs the window until the application quits. Fails without a display or when the
// window cannot be opened.
Result<void> run(store::Store store);

// Whether this process can reach a display for its windows (Qt's platform choice and the variables
// it reads); the message says why not.
Result<void> check_display(const std::map<std::string, std::string>& environment);

// The launch step on an application whose platform already runs: fonts, views, keys, the welcome
// page, bounds, the window, the status item, activation and the tick task. Returns the window.
gui::Window& launch(gui::App& app, store::Store store);

// The tick task: a tick of the window's panel every `TICK_INTERVAL` plus the tick's own time, for as
// long as the window exists; it holds the status item until then.
gui::Task<void> tick_task(gui::App& app, gui::AnyWindowHandle window,
                          std::optional<macos::StatusItem> status);

// Creates the welcome page when the store lists no page; failures are ignored.
void ensure_welcome_page(store::Store& store);

// ---- Window bounds (setting `window_bounds`) ----

using WindowBounds = std::array<float, 4>;  // x, y, width, height

// Any JSON array of exactly four numbers; anything else is none.
std::optional<WindowBounds> parse_bounds(std::string_view text);
// A compact array, each number as the shortest text of the float, whole numbers with ".0".
std::string format_bounds(const WindowBounds& bounds);
// The stored bounds when they can be restored: finite, at least the minimum size, and overlapping
// one of `displays` by a positive area.
std::optional<gui::Bounds> restorable_bounds(std::optional<std::string_view> stored,
                                             const std::vector<gui::PlatformDisplay>& displays);

// ---- Stored settings read at construction ----

inline constexpr float DEFAULT_OPACITY = 94, MIN_OPACITY = 25, MAX_OPACITY = 100;
inline constexpr float DEFAULT_FONT_SIZE = 22, MIN_FONT_SIZE = 14, MAX_FONT_SIZE = 40;
inline constexpr float DEFAULT_SIDEBAR_WIDTH = 206, MIN_SIDEBAR_WIDTH = 180, MAX_SIDEBAR_WIDTH = 420;
inline constexpr float DEFAULT_CONTENT_WIDTH = 100, MIN_CONTENT_WIDTH = 40, MAX_CONTENT_WIDTH = 100;

// A stored number: a finite 32-bit float, else `fallback`; then clamped.
float stored_number(const std::optional<std::string>& stored, float fallback, float minimum, float maximum);

struct ContentFont {
  std::string_view key;
  std::string_view family;
  std::string_view label;
};
inline constexpr std::array<ContentFont, 3> CONTENT_FONTS = {{
    {"sans", "QX Legible Next", "Sans serif — QX Legible Next"},
    {"serif", "Libron", "Serifada — Libron"},
    {"mono", "JetBrains Mono", "Mono — JetBrains Mono"},
}};
std::size_t content_font_index(const std::optional<std::string>& key);

// ---- Texts ----

inline constexpr std::string_view BLANK_TITLE = "Sem título";
inline constexpr std::string_view SAVE_FAILED_PREFIX = "Não foi possível salvar: ";
inline constexpr std::string_view RECOVERY_SUFFIX = " (recuperação)";
inline constexpr std::string_view NEW_NOTE_TITLE = "Nova nota";
inline constexpr std::string_view TITLE_PLACEHOLDER = "Título da nota";
inline constexpr std::string_view GROUP_NAME_PLACEHOLDER = "Nome do grupo";
inline constexpr std::string_view PRESERVE_FAILED_PREFIX = "Failed to preserve pending note: ";
inline constexpr std::string_view RECOVERY_FILE_PREFIX = "Pending note written to: ";
inline constexpr std::size_t MAX_TITLE_BYTES = 512;

// `title` followed by the recovery suffix, the title cut at a character boundary so that the whole
// fits the store's title limit.
std::string recovery_title(std::string_view title);

// Writes unsaved edits that the store refused into a new file in the database's folder, or under
// `home` when that folder takes no file. Returns the file's path.
Result<std::filesystem::path> write_recovery_file(const std::filesystem::path& database_folder,
                                                  const std::optional<std::filesystem::path>& home,
                                                  std::string_view title, std::string_view markdown);

// ---- The main view ----

// Which page popup is open.
enum class PageAction : std::uint8_t { Icon = 0, Cover = 1 };

// A page deletion waiting for the user's answer.
struct PendingDelete {
  std::string id;
  std::string title;
  std::int64_t revision = 0;
  // The page itself and all its descendants.
  std::size_t count = 0;
};

// The payload of a page dragged in the sidebar, and the view of its drag preview.
struct NoteDrag {
  std::string id;
  std::string title;
  gui::AnyElement render(gui::Window& window, gui::App& app) const;
};

// The entries of a page row's menu and of the pages' right-click menu.
std::vector<tarvic_ui::menu::MenuItem> note_menu_items();

// A popover holding one slider, with its label and percentage above it.
gui::Entity<tarvic_ui::popover::Popover> slider_popover(gui::Entity<tarvic_ui::slider::Slider> slider,
                                                        std::string label, std::string icon,
                                                        gui::Context<class Panel>& cx);

// A cover preset's fill: solid when both colours are equal, else a linear gradient at its angle.
gui::Background cover_background(const covers::CoverPreset& preset);

class Panel {
 public:
  using Cx = gui::Context<Panel>;

  static Panel new_(store::Store store, gui::Window& window, Cx& cx);

  // ---- Loading, autosave and polling (ui_autosave.cpp) ----
  void load(store::Note note, gui::Window& window, Cx& cx);
  void changed(Cx& cx);
  bool save(Cx& cx);
  void select(std::string_view id, gui::Window& window, Cx& cx);
  void tick(gui::Window& window, Cx& cx);

  // ---- Visibility, read mode and new pages (ui_visibility.cpp) ----
  void visibility(bool show, gui::Window& window, Cx& cx);
  void read_mode(gui::Window& window, Cx& cx);
  void new_note(gui::Window& window, Cx& cx);

  // A window setting written by the window: the held preferences follow a preference key, so
  // that the next poll does not take the window's own write for an outside change. A failed
  // write puts the store's message in the banner.
  void write_setting(std::string_view key, std::string value, Cx& cx);

  // The quit hook's work: save, else keep the edits as a recovery page, else in a recovery file.
  void preserve_on_quit(Cx& cx);

  // Shows `message` in the banner (not a save failure).
  void show_error(std::string message);

  // ---- Layout (ui_render.cpp) ----
  gui::AnyElement render(gui::Window& window, Cx& cx);
  // The hover or press fade stored under `key`, heading to 1 while `active`; its value now.
  float interaction(const std::string& key, bool active);

  // ---- Footer, banner and window actions (ui_footer.cpp) ----
  void toggle_sidebar(Cx& cx);
  void toggle_theme(gui::Window& window, Cx& cx);
  void toggle_pin(gui::Window& window, Cx& cx);
  void step_font_size(float delta, Cx& cx);
  void choose_content_font(std::size_t index, Cx& cx);
  void opacity_changed(const tarvic_ui::slider::SliderEvent& event, Cx& cx);
  void width_changed(const tarvic_ui::slider::SliderEvent& event, Cx& cx);
  void slider_popover_opened(bool opacity, Cx& cx);
  void font_menu_opened(Cx& cx);
  // The banner's buttons: save again, or keep the edits as a new root page.
  void retry_save(Cx& cx);
  void keep_copy(gui::Window& window, Cx& cx);
  gui::AnyElement render_footer(gui::Window& window, Cx& cx);
  gui::AnyElement render_banner(gui::Window& window, Cx& cx);
  // The QuitApp effect: save, and quit only when the save succeeded.
  void quit(Cx& cx);
  // A number as settings hold it: the shortest decimal that reads back as the same float, without
  // exponent ("94", "87.5").
  static std::string setting_number(float value);

  // ---- Sidebar row motion and rows (ui_sidebar_rows.cpp) ----
  void sync_tree_motion(bool animate);
  // The row motion's frame step, run at the start of every render; true while a row still moves.
  bool step_tree_motion();
  // The "notes-tree" container: the tree list, its key handler and a page drag over its empty part.
  gui::AnyElement render_tree(gui::Window& window, Cx& cx);
  gui::AnyElement render_motion_row(std::size_t index, gui::Window& window, Cx& cx);
  gui::AnyElement render_tree_row(const note_tree::TreeRow& row, gui::Window& window, Cx& cx);
  gui::AnyElement render_group_row(std::size_t group, gui::Window& window, Cx& cx);
  void tree_key(const gui::KeyDownEvent& event, gui::Window& window, Cx& cx);
  // A row's hover or expand fade (`interaction`), asking for another frame while it moves.
  float row_fade(const std::string& key, bool active, gui::Window& window);

  // ---- Sidebar commands (ui_sidebar_commands.cpp) ----
  void note_action(std::size_t index, const std::string& id, gui::Window& window, Cx& cx);
  void group_action(std::size_t index, gui::Window& window, Cx& cx);
  void create_group(gui::Window& window, Cx& cx);
  void rename_group(const std::string& id, gui::Window& window, Cx& cx);
  void finish_group_rename(Cx& cx);
  void new_child(std::optional<std::string> parent_id, gui::Window& window, Cx& cx);
  void new_group_note(const std::string& group_id, gui::Window& window, Cx& cx);
  void move_note(const std::string& id, std::optional<std::string> parent_id, gui::Window& window, Cx& cx);
  void request_delete(const std::string& id, gui::Window& window, Cx& cx);
  void confirm_delete(gui::Window& window, Cx& cx);
  void toggle_note(const std::string& id, Cx& cx);
  void reveal_note(std::string_view id, Cx& cx);
  void persist_expansion();
  void refresh_tree(Cx& cx);

  // ---- Sidebar drag and drop (ui_sidebar_drag.cpp) ----
  void start_tree_drag(const std::string& id, Cx& cx);
  void update_tree_drop(const std::string& dragged, const note_tree::TreeRow& row, gui::Bounds row_bounds,
                        gui::Point pointer, Cx& cx);
  void step_tree_drag(gui::Window& window, Cx& cx);
  void schedule_drag_frame(gui::Window& window, Cx& cx);
  void commit_tree_drop(const std::string& dragged, gui::Window& window, Cx& cx);

  // ---- Page header and page popups (ui_page_header.cpp) ----
  // The page popup's frame step, run at the start of every render; true while its fade moves.
  bool step_page_popup();
  // The "panel-body" page area: the document scroll with the cover, icon, title and editor, or the
  // empty state without a loaded note.
  gui::AnyElement render_page_area(gui::Window& window, Cx& cx);
  gui::AnyElement render_cover(gui::Window& window, Cx& cx);
  gui::AnyElement render_page_icon(bool with_cover, gui::Window& window, Cx& cx);
  gui::AnyElement render_page_actions(gui::Window& window, Cx& cx);
  gui::AnyElement render_page_popup(gui::Window& window, Cx& cx);
  void open_icon_picker(gui::Window& window, Cx& cx);
  void dismiss_page_popup(Cx& cx);
  void choose_icon(Cx& cx);
  void choose_cover(Cx& cx);
  void set_page_icon(std::optional<std::string> value, Cx& cx);
  void set_page_cover(std::optional<std::string> value, Cx& cx);
  void remember_icon(const std::optional<std::string>& value, Cx& cx);

  // ---- state (in declared order) ----
  std::optional<PageAction> page_popup;
  bool header_hovered = false;
  std::optional<std::string> page_icon;
  gui::Entity<icon_picker::IconPicker> icon_picker;
  std::optional<std::string> page_cover;
  store::Store store;
  std::vector<store::NoteSummary> summaries;
  note_tree::NoteTree tree;
  gui::FocusHandle tree_focus;
  std::optional<std::string> hovered_row;
  gui::Entity<tarvic_ui::menu::Menu> note_menu;
  gui::Entity<tarvic_ui::menu::Menu> note_context_menu;
  std::optional<PendingDelete> pending_delete;
  gui::FocusHandle delete_focus;
  std::optional<sidebar_drag::Destination> pending_drop;
  std::optional<gui::Point> tree_drag_pointer;
  std::optional<std::string> dragged_note;
  bool drag_frame_scheduled = false;
  gui::Instant drag_step_at;
  std::optional<std::pair<std::string, gui::Instant>> hover_expand;
  std::optional<std::string> note_menu_target;
  bool note_menu_open = false;
  gui::Entity<tarvic_ui::menu::Menu> group_menu;
  std::optional<std::string> group_menu_target;
  bool group_menu_open = false;
  gui::Entity<input::state::InputState> group_name_input;
  std::optional<std::string> renaming_group;
  std::optional<std::int64_t> data_version;
  std::optional<preferences::Preferences> preferences;
  std::optional<store::Note> note;
  gui::Entity<input::state::InputState> title_input;
  gui::Entity<block_editor::BlockEditor> editor;
  gui::Entity<tarvic_ui::slider::Slider> opacity_slider;
  gui::Entity<tarvic_ui::slider::Slider> width_slider;
  gui::Entity<tarvic_ui::popover::Popover> opacity_popover;
  gui::Entity<tarvic_ui::popover::Popover> width_popover;
  gui::Entity<tarvic_ui::menu::Menu> font_menu;
  std::size_t font_index = 0;
  std::optional<float> pending_opacity;
  bool opacity_frame_scheduled = false;
  std::vector<gui::Subscription> subscriptions;
  gui::FocusHandle focus_handle;
  gui::ScrollHandle cover_scroll;
  gui::ScrollHandle document_scroll;
  gui::ListState tree_list;
  ui_motion::TreeMotion tree_motion;
  tarvic_ui::motion::Tween sidebar_tween;
  std::map<std::string, tarvic_ui::motion::Tween> interactions;
  tarvic_ui::motion::Tween page_popup_tween;
  std::optional<PageAction> page_popup_shown;
  bool editor_focused = false;
  bool sidebar = true;
  float sidebar_width = DEFAULT_SIDEBAR_WIDTH;
  bool pinned = true;
  bool light = false;
  std::optional<bool> agent;
  bool visible = true;
  std::optional<std::string> error;
  // The banner tells of a failed save: only that blocks autosave, reloads, page switches and quitting.
  bool save_failed = false;
  bool dirty = false;
  gui::Instant last_edit;
  gui::Instant last_poll;
  float font_size = DEFAULT_FONT_SIZE;
  std::optional<std::string> panel_request;
  std::optional<WindowBounds> saved_bounds;
  // The window the panel fills, for handlers that the framework calls without one.
  gui::AnyWindowHandle window_handle;

 private:
  Panel(store::Store store, gui::Window& window, Cx& cx);
  void subscribe_children(Cx& cx);
  void show_save_error(std::string message);
  void clear_save_error();
  void apply_preferences(preferences::Preferences read, gui::Window& window, Cx& cx);
  // The rest of a poll after the data version check; false when a read failed and the next poll
  // must read again.
  bool reread(gui::Window& window, Cx& cx);
  // Runs fn(window) with the panel's window while it is open.
  template <class F>
  void with_window(Cx& cx, F&& fn) {
    window_handle.update(cx.app(), [&](gui::Window& w, gui::App&) { fn(w); });
  }
};

// The window's root view is the ready-made views' root around the panel; this finds the panel.
std::optional<gui::Entity<Panel>> panel_of(gui::Window& window, gui::App& app);

}  // namespace ui
