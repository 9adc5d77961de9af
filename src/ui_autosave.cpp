// Loading a page, keeping track of unsaved edits, saving under the page's revision and the tick that
// saves shortly after the last edit and polls for other processes' changes.

#include <cmath>
#include <nlohmann/json.hpp>

#include "base/utf8.h"
#include "src/app_theme.h"
#include "src/macos.h"
#include "src/mcp_presence.h"
#include "src/ui.h"

namespace ui {

namespace {

// Keeps the order x, y, width, height of `WindowBounds`, so `tick` compares and stores one and the
// same value.
WindowBounds bounds_of(const gui::Bounds& b) {
  return {b.origin.x, b.origin.y, b.size.width, b.size.height};
}

// Compares the floats exactly, without tolerance: a move by a fraction of a unit already counts as
// new bounds.
bool same_bounds(const WindowBounds& a, const WindowBounds& b) {
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!(a[i] == b[i])) return false;
  return true;
}

}  // namespace

// Throws away whatever the title input and the editor held, without looking at `dirty`. Callers
// settle unsaved edits first: `select` saves them, `reread` returns before this point while any
// exist, and `keep_copy` has already stored them as another page.
void Panel::load(store::Note loaded, gui::Window& window, Cx& cx) {
  gui::App& app = cx.app();
  if (auto presentation = store.presentation(loaded.id)) {
    page_icon = std::move(presentation->icon);
    page_cover = std::move(presentation->cover);
  } else {
    // A failed read shows the page bare rather than under the icon and cover of the page just
    // left.
    page_icon.reset();
    page_cover.reset();
  }
  title_input.update(app,
                     [&](input::state::InputState& s, auto& c) { s.set_value(loaded.title, window, c); });
  editor.update(app, [&](block_editor::BlockEditor& e, auto& c) { e.set_value(loaded.markdown, window, c); });
  // Comes after both `set_value` calls: a `changed()` run in between would compare the new text
  // with the old note and report an edit.
  dirty = false;
  error.reset();
  save_failed = false;
  // An open page popup fades out: it belonged to the page just left.
  page_popup.reset();
  cover_scroll.set_offset({0, 0});
  document_scroll.set_offset({0, 0});
  // Copied out because `loaded` is moved into `note` before `reveal_note` needs the id.
  const std::string id = loaded.id;
  note = std::move(loaded);
  reveal_note(id, cx);
  editor_focused = false;
  cx.notify();
}

// Works by comparison, not by counting edits: typing a letter and deleting it again leaves `dirty`
// false. `last_edit` moves on either way, so continued typing keeps pushing the autosave back.
void Panel::changed(Cx& cx) {
  gui::App& app = cx.app();
  // The editor compares its page with the stored text where it changed, without writing it out.
  dirty = note &&
          (title_input.read(app).value() != note->title || editor.read(app).value_differs(note->markdown));
  last_edit = app.clock().now();
  cx.notify();
}

// The result tells the caller whether it may leave the page; `select` and `quit` stop on false.
// After a failed save the answer stays false even if the edit is undone, until a later save
// succeeds or the flag is cleared.
bool Panel::save(Cx& cx) {
  // Only a failed save holds anything back; any other banner leaves saving alone.
  if (!dirty) return !save_failed;
  if (!note) return true;
  gui::App& app = cx.app();
  const std::string typed = title_input.read(app).value();
  // Only the stored title gets the replacement text; the input keeps what was typed.
  const std::string title = utf8::is_all_white_space(typed) ? std::string(BLANK_TITLE) : typed;
  const std::string body = editor.read(app).value();
  auto saved = store.update(note->id, title, body, note->revision);
  if (!saved) {
    show_save_error(saved.error().message);
    cx.notify();
    return false;
  }
  // The note returned by the store replaces the held one, so the next save goes out under the
  // revision that came back with it.
  note = std::move(*saved);
  refresh_tree(cx);
  dirty = false;
  clear_save_error();
  cx.notify();
  return true;
}

// The save comes first: if it fails, neither the store's selection nor the page on screen changes,
// and the banner already tells why.
void Panel::select(std::string_view id, gui::Window& window, Cx& cx) {
  if (!save(cx)) return;
  auto selected = store.select(id);
  if (!selected) {
    show_error(selected.error().message);
    cx.notify();
    return;
  }
  load(std::move(*selected), window, cx);
}

// The steps up to autosave run on every tick; those after the gate run at most once per
// `POLL_INTERVAL`. Autosave precedes the poll so that the poll compares pages after the latest
// edits have been written.
void Panel::tick(gui::Window& window, Cx& cx) {
  gui::App& app = cx.app();
  // One reading serves both delays. With ticks about 100 ms apart, an edit made at 0 ms is still
  // held at 300 ms and saved at 400 ms.
  const gui::Instant now = app.clock().now();

  // 1. Drag clean-up.
  if (!app.has_active_drag()) {
    // Tested before the reset, so an idle tick asks for no redraw.
    if (pending_drop.has_value()) cx.notify();
    pending_drop.reset();
    hover_expand.reset();
    tree_drag_pointer.reset();
    dragged_note.reset();
  }

  // 2, 3. The Dock's show request, then the status item's toggle.
  if (macos::take_show()) {
    visibility(true, window, cx);
    app.platform().activate(true);
  }
  // A hidden window is shown; a visible one is shown again if minimized and hidden otherwise.
  if (macos::take_toggle()) visibility(visible ? macos::is_minimized(window) : true, window, cx);

  // 4. Autosave.
  if (dirty && !save_failed && now - last_edit > AUTOSAVE_DELAY) (void)save(cx);

  // 5. Poll gate.
  if (now - last_poll < POLL_INTERVAL) return;
  // Set before the work, so a poll that fails also waits the full interval before the next.
  last_poll = now;

  // 6. Agent presence.
  std::optional<bool> connected;
  // A failed read leaves the value empty, a third state beside connected and not connected.
  if (auto read = mcp_presence::connected(store.mcp_sessions_dir())) connected = *read;
  if (connected != agent) {
    agent = connected;
    cx.notify();
  }

  // 7. A show request from an agent.
  if (auto request = store.setting("panel_request"); request && *request != panel_request) {
    // Remembering the value makes a request count once; the setting has to change before it shows
    // the window again.
    panel_request = std::move(*request);
    visibility(true, window, cx);
  }

  // 8. Window bounds.
  const WindowBounds current = bounds_of(window.bounds());
  if (!saved_bounds || !same_bounds(*saved_bounds, current)) {
    if (auto written = store.set_setting("window_bounds", format_bounds(current)); !written) {
      show_error(written.error().message);
      cx.notify();
    }
    // Recorded even after a failed write, so the same bounds are not retried at each poll.
    saved_bounds = current;
  }

  // 9. Change check.
  std::optional<std::int64_t> version;
  if (auto read = store.data_version()) version = *read;
  // While a banner is up, the reread goes ahead even at an unchanged version. An unreadable
  // version also never counts as unchanged.
  if (version && version == data_version && !error) return;
  data_version = version;

  // A read that failed is tried again at the next poll rather than taken as empty.
  if (!reread(window, cx)) data_version.reset();
}

// Touches a control only where its value differs, so a change to one preference does not disturb
// the others.
void Panel::apply_preferences(preferences::Preferences read, gui::Window& window, Cx& cx) {
  gui::App& app = cx.app();
  preferences = std::move(read);
  const auto& p = *preferences;
  if (opacity_slider.read(app).value() != p.opacity) {
    opacity_slider.update(app, [&](auto& s, auto& c) { s.set_values({p.opacity}, c); });
    // A slider move may still have a frame scheduled; emptying its value keeps that frame from
    // putting the older opacity back.
    pending_opacity.reset();
    macos::opacity(window, p.opacity / 100);
  }
  if (width_slider.read(app).value() != p.content_width)
    width_slider.update(app, [&](auto& s, auto& c) { s.set_values({p.content_width}, c); });
  if (font_size != p.font_size) {
    font_size = p.font_size;
    editor.update(app, [&](block_editor::BlockEditor& e, auto& c) { e.set_font_size(p.font_size, c); });
  }
  sidebar = p.sidebar;
  sidebar_width = p.sidebar_width;
  if (pinned != p.always_on_top) {
    pinned = p.always_on_top;
    macos::set_pinned(window, pinned);
  }
  const bool now_light = p.theme == "light";
  if (now_light != light) {
    light = now_light;
    app_theme::apply(light, app);
    editor.update(app, [](block_editor::BlockEditor& e, auto& c) { e.refresh_theme(c); });
    macos::appearance(window, light);
  }
  const std::size_t index = content_font_index(p.content_font);
  if (index != font_index) {
    font_index = index;
    editor.update(app, [&](block_editor::BlockEditor& e, auto& c) {
      e.set_font_family(std::string(CONTENT_FONTS[index].family), c);
    });
    font_menu.update(app, [&](tarvic_ui::menu::Menu& m, auto& c) { m.select_radio(index, c); });
  }
  cx.notify();
}

// Failed reads of preferences, presentation or groups only clear `complete`, so the remaining
// steps still refresh. Without the page list nothing further can be decided, hence the early
// return.
bool Panel::reread(gui::Window& window, Cx& cx) {
  bool complete = true;

  // 10. Preferences.
  if (auto read = preferences::Preferences::read(store)) {
    if (read != preferences) apply_preferences(std::move(*read), window, cx);
  } else {
    complete = false;
  }

  // 11. Pages.
  auto listed = store.list_summaries();
  if (!listed) {
    show_error(listed.error().message);
    cx.notify();
    return false;
  }

  // 12. The open page's icon and cover.
  if (note) {
    if (auto presentation = store.presentation(note->id)) {
      page_icon = std::move(presentation->icon);
      page_cover = std::move(presentation->cover);
    } else {
      complete = false;
    }
    cx.notify();
  }

  // 13. Groups.
  auto groups = store.list_groups();
  if (!groups) complete = false;
  // When the group read failed, the tree's groups are compared with themselves, so only the page
  // list can trigger the rebuild.
  const auto& held_groups = groups ? *groups : tree.groups;
  if (*listed != summaries || held_groups != tree.groups) {
    summaries = std::move(*listed);
    if (groups) tree.groups = std::move(*groups);
    tree.set_notes(summaries);
    sync_tree_motion(false);
    cx.notify();
  }

  // 14. Unsaved edits and a failed save are never overwritten.
  if (dirty || save_failed) return complete;

  // 15. The page to show.
  auto selected = store.setting("selected_note");
  if (!selected) return false;
  // Order of choice: the stored selection, then the page already open, then the first page listed.
  // A selection that names no listed page thus leaves the open page in place.
  const store::NoteSummary* target = nullptr;
  for (const auto& summary : summaries)
    if (*selected && summary.id == **selected) target = &summary;
  if (!target && note)
    for (const auto& summary : summaries)
      if (summary.id == note->id) target = &summary;
  if (!target && !summaries.empty()) target = &summaries.front();

  // 16. Reload decision.
  if (!target && !note) return complete;
  // `load` rewinds the scroll and refills the editor, so an unchanged revision must not reach it.
  if (target && note && target->id == note->id && target->revision == note->revision) return complete;

  // 17. Reload.
  if (!target) {
    note.reset();
    cx.notify();
    return complete;
  }
  auto read = store.get(target->id);
  // The page may have become unreadable since the list was taken; false makes the next poll list
  // again.
  if (!read) return false;
  load(std::move(*read), window, cx);
  return complete;
}

}  // namespace ui
