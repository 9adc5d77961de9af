// The desktop the end-to-end tests run on: a fresh X server (each test re-runs itself alone in an
// X server of its own), a window manager that hands out the keyboard focus, the real `velmora` window started
// on a HOME of its own, and the X tools that type, paste and read the clipboard as a person's other programs
// would.
#pragma once

#include <sys/types.h>

#include <QImage>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/common/temp_dir.h"
#include "tests/ui/support/x11_session.h"

namespace e2e {

using namespace std::chrono_literals;

// The X session's pieces (programs in the background, the X tools, waiting) are the window tests' own.
using x11_session::Background;
using x11_session::read_text;
using x11_session::tool;
using x11_session::WAIT_LIMIT;
using x11_session::wait_until;

// Past the autosave delay (350 ms after the last edit, checked every 100 ms) and one poll (500 ms),
// with room for a loaded machine.
constexpr auto SETTLE = 1500ms;
// What a step that the window shows "at once" may take: within a poll and a frame.
constexpr auto VISIBLE_WITHIN = 1000ms;

// Where the pointer goes, in window coordinates. Every click of the tests is here, so that a change of
// the window's layout is mended in one place; everything else is driven by keys.
struct Box {
  int left, top, right, bottom;
};

struct Spot {
  int x;
  int y;
};
namespace spots {
// The page title field, right of the sidebar, below the row of the header's "Adicionar ícone" and
// "Adicionar capa" buttons.
constexpr Spot TITLE{400, 101};
// The first line of the first block of a page without cover or icon.
constexpr Spot FIRST_BLOCK{380, 157};
// The box of a task that is the first block of a page.
constexpr Spot FIRST_TASK_BOX{297, 157};
// Where the pointer rests when it must hover nothing.
constexpr Spot AWAY{700, 540};
// A spot of the save banner beside its buttons, and its colour.
constexpr Spot BANNER{700, 60};
constexpr unsigned BANNER_RGB = 0x482A27;
// The save banner's "Preservar como nova nota" button.
constexpr Spot BANNER_KEEP_COPY{200, 60};

// The window is 780 x 580 at first; the sidebar 206 wide with 12 of padding, whose column holds, 12
// apart: a 24 px drag row, the page menu (no height while closed, but a place of the column, so one
// more gap), the 30 px heading, the rows of the tree (31 px apart) and, at its foot, the agent
// indicator.
constexpr int WINDOW_HEIGHT = 580;
constexpr int SIDEBAR_WIDTH = 206;
constexpr int SIDEBAR_PADDING = 12;
constexpr int SIDEBAR_GAP = 12;
constexpr int HEADING_TOP = SIDEBAR_PADDING + 24 + 2 * SIDEBAR_GAP;
constexpr int HEADING_HEIGHT = 30;
constexpr int ROWS_TOP = HEADING_TOP + HEADING_HEIGHT + SIDEBAR_GAP;
constexpr int ROW_SLOT = 31;
// The heading's icon buttons (20 px boxes, 4 apart, inside its 8 px padding): new group, then new page.
constexpr Spot NEW_GROUP{SIDEBAR_WIDTH - SIDEBAR_PADDING - 8 - 20 - 4 - 10, HEADING_TOP + HEADING_HEIGHT / 2};
constexpr Spot NEW_PAGE{SIDEBAR_WIDTH - SIDEBAR_PADDING - 8 - 10, HEADING_TOP + HEADING_HEIGHT / 2};
// The top of the sidebar's row `index` (from 0, top down), and the middle of its title.
constexpr int row_top(int index) {
  return ROWS_TOP + index * ROW_SLOT;
}
constexpr Spot row(int index) {
  return {SIDEBAR_PADDING + 60, row_top(index) + ROW_SLOT / 2};
}
// A planned drop is drawn as a 2 px line in this colour across the row, at its top for a place
// before the row's page and 29 px down for the others.
constexpr unsigned DROP_LINE_RGB = 0xC4C4C4;
constexpr int DROP_LINE_BELOW = 29;
// A hovered row's controls at its right end (20 px boxes, 2 apart, 8 px from the end): "+", then "…".
constexpr Spot row_new_child(int index) {
  return {SIDEBAR_WIDTH - SIDEBAR_PADDING - 8 - 20 - 2 - 10, row(index).y};
}
constexpr Spot row_menu(int index) {
  return {SIDEBAR_WIDTH - SIDEBAR_PADDING - 8 - 10, row(index).y};
}
// The items of a row's menu opened by a right click at `row(index)`: 28 px apart, the first 20 px
// below the click; the separator before the last adds 8.
constexpr int RENAME_ITEM = 0;
constexpr int ADD_CHILD_ITEM = 1;
constexpr int DELETE_ITEM = 3;
constexpr Spot row_menu_item(int index, int item) {
  return {row(index).x + 60, row(index).y + 7 + item * 28 + (item == DELETE_ITEM ? 8 : 0)};
}
// The deletion dialog's "Excluir" button, at the right end of its card (380 wide, centred).
constexpr Spot CONFIRM_DELETE{780 / 2 + 380 / 2 - 20 - 33, 580 / 2 + 70 - 20 - 16};
// The agent indicator's 6 px dot, left in the column's foot; found by colour in this box.
constexpr Box AGENT_DOT_AREA{SIDEBAR_PADDING - 2, WINDOW_HEIGHT - 60, SIDEBAR_PADDING + 10,
                             WINDOW_HEIGHT - SIDEBAR_PADDING + 1};
constexpr unsigned AGENT_CONNECTED_RGB = 0xEEEEEE;
constexpr unsigned AGENT_IDLE_RGB = 0x666666;

// The footer, 36 px tall at the bottom of the page area, its controls 28 px wide and 8 apart from 12
// in: opacity, width, content font, theme on the left; A-, A+, pin, quit on the right.
constexpr int FOOTER_Y = WINDOW_HEIGHT - 18;
constexpr int FOOTER_LEFT = SIDEBAR_WIDTH + 12 + 14;
constexpr Spot OPACITY{FOOTER_LEFT, FOOTER_Y};
constexpr Spot WIDTH{FOOTER_LEFT + 36, FOOTER_Y};
constexpr Spot CONTENT_FONT{FOOTER_LEFT + 72, FOOTER_Y};
constexpr Spot THEME{FOOTER_LEFT + 108, FOOTER_Y};
constexpr int FOOTER_RIGHT = 780 - 12 - 14;
constexpr Spot PIN{FOOTER_RIGHT - 36, FOOTER_Y};
constexpr Spot LARGER{FOOTER_RIGHT - 36 - 14 - 8 - 19, FOOTER_Y};
constexpr Spot SMALLER{FOOTER_RIGHT - 36 - 14 - 8 - 38 - 8 - 19, FOOTER_Y};

// The content font menu's items, 28 px apart above its button, the last one 24 above the footer.
constexpr Spot font_item(int index) {
  return {CONTENT_FONT.x + 60, WINDOW_HEIGHT - 36 - 24 - (2 - index) * 28};
}
// The middle of the track of the slider whose popover `button` opens (224 wide, padding 12, aligned
// to the button's left; the track 28 above the footer).
constexpr Spot slider_middle(Spot button) {
  return {button.x - 14 + 112, WINDOW_HEIGHT - 36 - 22};
}

// The cover band: 160 px at the top of the page area.
constexpr int COVER_HEIGHT = 160;
constexpr Spot COVER{SIDEBAR_WIDTH + 200, COVER_HEIGHT / 2};
}  // namespace spots

// The box of the rows of `shot` whose longest run of exactly `rgb` (0xRRGGBB) is about `width` pixels
// long, or none: finds a bar of the window by its colour where its place follows the text, as the
// floating toolbar's does.
std::optional<Box> find_bar(const QImage& shot, unsigned rgb, int width);

// True in the copy of the test program that runs on the X server.
bool on_desktop();
// Re-runs the current test alone in an X server of its own and reports its outcome as this test's; skips
// without the X tools.
void rerun_on_desktop();

// The X tools, run to their end on the test's display.
void key(const std::string& keys);
void type(const std::string& text, int delay_ms = 15);
// Puts `content` on the clipboard as another program would, under the MIME type `target`; the holder
// stays in the background until it is replaced.
class ClipboardOffer {
 public:
  ClipboardOffer(const std::string& content, const std::string& target);
  ~ClipboardOffer();

 private:
  testing_support::TempDir dir_;
  std::unique_ptr<Background> holder_;
};
// The clipboard's content under `target`, or empty.
std::string clipboard(const std::string& target = "UTF8_STRING");

// openbox, which gives the window the focus the way a click would, for as long as this lives.
class WindowManager {
 public:
  WindowManager() : process_(x11_session::start_window_manager()) {}

 private:
  std::unique_ptr<Background> process_;
};

// The `velmora` window on a HOME of its own (the database under it, at the default place), and the
// path that agents use to reach the same database.
class App {
 public:
  App();
  ~App();

  std::filesystem::path home() const { return dir_ / "home"; }
  std::filesystem::path database() const;
  std::filesystem::path stderr_path() const { return dir_ / "window.err"; }

  // Starts the window (again) and waits for it to show: its X id, or empty.
  std::string start();
  std::string window() const { return window_; }
  pid_t pid() const { return process_ ? process_->pid() : 0; }
  bool running() { return process_ && process_->running(); }
  int stop();
  int kill_hard();
  // The X id of the shown window within `limit`, or empty.
  std::string visible_window(std::chrono::milliseconds limit = WAIT_LIMIT) const;
  // Waits for the shown window and drives it from then on (showing may give it a new X id).
  std::string find_window(std::chrono::milliseconds limit = WAIT_LIMIT);

  void focus();
  void click(Spot spot);
  void hover(Spot spot);
  void right_click(Spot spot);
  // A drag in its three parts, so that the window can be looked at while the button is held: the left
  // button pressed at `spot` after the pointer rested there; the pointer taken from `from` to `to` in
  // `steps` small moves, as a hand does; the button let go where the pointer is.
  void press(Spot spot);
  void glide(Spot from, Spot to, int steps = 12);
  void release();
  // press, glide and release.
  void drag(Spot from, Spot to, int steps = 12);
  // The window's pixels, and a copy under build/screenshots/e2e/<name>.png when a name is given.
  QImage screenshot(const std::string& name = "");
  // Waits until the window's picture differs from `before`; the time it took, or none.
  std::optional<std::chrono::milliseconds> wait_for_change(const QImage& before,
                                                           std::chrono::milliseconds limit = WAIT_LIMIT);
  // The editor's whole page as the window copies it (select all, copy) under `target`.
  std::string copied_page(const std::string& target);

 private:
  testing_support::TempDir dir_;
  std::unique_ptr<Background> process_;
  std::string window_;
};

}  // namespace e2e
