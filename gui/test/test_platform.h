// The headless backend: a fake clock, a frame pump, synthetic input, a deterministic monospace
// text system and an in-memory clipboard. Nothing here sleeps or needs a display.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/app.h"
#include "gui/platform.h"
#include "gui/scene.h"
#include "gui/text_system.h"
#include "gui/window.h"

namespace gui::test {

class FakeClock final : public Clock {
 public:
  Instant now() const override { return now_; }
  void advance(Duration by) { now_ += by; }

 private:
  Instant now_{std::chrono::hours(1)};
};

// Every character is `advance` wide; ascent 0.8 and descent 0.2 of the font size; a character
// "\t" is as wide as four; emoji (U+1F000 and above) are twice as wide and marked as emoji.
class TestTextSystem final : public TextSystem {
 public:
  explicit TestTextSystem(float advance_per_em = 0.5f) : advance_per_em_(advance_per_em) {}

  Result<void> add_font(std::span<const std::byte> data) override;
  std::vector<std::string> all_font_families() const override { return families_; }
  Result<FontId> resolve_font(const Font& font) override;
  FontMetrics metrics(FontId font, float font_size) const override;
  LineLayout layout_line(std::string_view text, float font_size, std::span<const FontRun> runs) override;
  std::optional<Bounds> character_bounds(FontId font, float font_size, char32_t ch) override;
  float advance(FontId font, float font_size, char32_t ch) override;

  // Families known without font data (the test fonts register by name).
  void add_family(std::string family) {
    families_.push_back(std::move(family));
    fonts_changed();
  }
  // A family known by name that counts as registered from font data (the fallback family).
  void register_family(std::string family) {
    families_.push_back(family);
    note_registered_family(std::move(family));
    fonts_changed();
  }

 private:
  float advance_per_em_;
  std::vector<std::string> families_{"Test Mono"};
  std::vector<std::pair<std::string, FontWeight>> faces_;
};

class TestPlatform;

class TestWindow final : public PlatformWindow {
 public:
  TestWindow(TestPlatform& platform, const WindowOptions& options);

  Bounds bounds() const override { return bounds_; }
  Size content_size() const override { return bounds_.size; }
  float scale_factor() const override { return 2; }
  Point mouse_position() const override { return mouse_position_; }
  Modifiers modifiers() const override { return modifiers_; }
  bool is_active() const override { return active_; }
  bool is_visible() const override { return visible_; }
  bool is_minimized() const override { return minimized_; }

  void set_title(std::string_view title) override { title_ = std::string(title); }
  void set_cursor(CursorStyle cursor) override { cursor_ = cursor; }
  void request_frame() override { frame_requested_ = true; }
  void draw(const Scene& scene) override { ++draw_count_, last_scene_size_ = scene.size(); }
  void set_input_handler(std::shared_ptr<PlatformInputHandler> handler) override {
    input_handler_ = std::move(handler);
  }
  void show_character_palette() override { ++character_palette_requests_; }
  void show() override { visible_ = true; }
  void hide() override { visible_ = false; }
  void activate() override { set_active(true); }
  void minimize() override { minimized_ = true; }
  void zoom() override {}
  void start_window_move() override { ++window_moves_; }
  void set_always_on_top(bool v) override { always_on_top_ = v; }
  void set_opacity(float v) override { opacity_ = v; }
  void set_background_appearance(WindowBackgroundAppearance a) override { appearance_ = a; }

  // ---- for tests ----
  bool take_frame_request() { return std::exchange(frame_requested_, false); }
  void resize(Size size);
  // The window becomes active or inactive, as when the user switches windows.
  void set_active(bool active);
  void set_mouse(Point p) { mouse_position_ = p; }
  void set_modifiers(Modifiers m) { modifiers_ = m; }
  PlatformInputHandler* input_handler() const { return input_handler_.get(); }
  const std::string& title() const { return title_; }
  CursorStyle cursor() const { return cursor_; }
  int draw_count() const { return draw_count_; }
  int character_palette_requests() const { return character_palette_requests_; }
  int window_moves() const { return window_moves_; }
  bool always_on_top() const { return always_on_top_; }
  float opacity() const { return opacity_; }

 private:
  Bounds bounds_;
  std::string title_;
  Point mouse_position_;
  Modifiers modifiers_;
  bool active_ = true, visible_ = true, minimized_ = false, frame_requested_ = false, always_on_top_ = false;
  float opacity_ = 1;
  WindowBackgroundAppearance appearance_ = WindowBackgroundAppearance::Opaque;
  CursorStyle cursor_ = CursorStyle::Arrow;
  int draw_count_ = 0, character_palette_requests_ = 0, window_moves_ = 0;
  std::size_t last_scene_size_ = 0;
  std::shared_ptr<PlatformInputHandler> input_handler_;
};

class TestPlatform final : public Platform, private Waker {
 public:
  TestPlatform();
  ~TestPlatform() override;

  void run(std::function<void()> on_launch) override { on_launch(); }
  void quit() override { quit_requested_ = true; }
  const Clock& clock() const override { return clock_; }
  Waker& waker() override { return *this; }
  TextSystem& text_system() override { return text_system_; }
  Result<std::unique_ptr<PlatformWindow>> open_window(const WindowOptions& options) override;
  std::vector<PlatformDisplay> displays() const override { return {{1, {{0, 0}, {1440, 900}}, true}}; }
  bool write_to_clipboard(const ClipboardItem& item) override {
    if (refuse_clipboard_writes_) return false;
    clipboard_ = item;
    return true;
  }
  std::optional<ClipboardItem> read_from_clipboard() override { return clipboard_; }
  std::unique_ptr<TrayIcon> create_tray_icon(TrayIconOptions options) override;
  void prompt_for_paths(PathPromptOptions options,
                        std::function<void(std::optional<std::vector<std::string>>)> done) override;
  void activate(bool) override { ++activations_; }
  void hide_app() override {}
  void set_cursor_style(CursorStyle) override {}

  FakeClock& fake_clock() { return clock_; }
  TestTextSystem& test_text_system() { return text_system_; }
  Result<InstanceClaim> claim_instance(const std::string& socket_path) override;

  bool quit_requested() const { return quit_requested_; }
  // The desktop or a termination signal ends the program.
  void request_quit_from_outside() {
    if (quit_request_) quit_request_();
  }
  // The scripted answer every file dialog gives at once from now on; without one, a dialog stays
  // open until `answer_path_prompt`.
  void set_path_prompt_answer(std::optional<std::vector<std::string>> paths) {
    path_answer_ = std::move(paths);
  }
  // The options of every dialog opened so far.
  const std::vector<PathPromptOptions>& path_prompts() const { return path_prompts_; }
  // Answers the oldest dialog still open; false when none is.
  bool answer_path_prompt(std::optional<std::vector<std::string>> paths);
  std::optional<TrayIconOptions>& tray_icon() { return tray_; }
  // Makes every later clipboard write fail and leave the clipboard as it was, as a system may.
  void refuse_clipboard_writes(bool refuse) { refuse_clipboard_writes_ = refuse; }
  void reopen() {
    if (reopen_) reopen_();
  }
  // Another process already runs at `claim_instance`'s socket (it answers every claim with
  // `HandedOver`), or none does.
  void set_running_instance(bool running) { running_instance_ = running; }
  const std::vector<std::string>& claimed_sockets() const { return claimed_sockets_; }

 private:
  void wake() override {}
  void wake_at(Instant) override {}

  FakeClock clock_;
  TestTextSystem text_system_;
  std::optional<ClipboardItem> clipboard_;
  std::optional<std::optional<std::vector<std::string>>> path_answer_;
  std::vector<PathPromptOptions> path_prompts_;
  std::deque<std::function<void(std::optional<std::vector<std::string>>)>> open_prompts_;
  std::vector<std::string> claimed_sockets_;
  bool running_instance_ = false;
  std::optional<TrayIconOptions> tray_;
  bool quit_requested_ = false;
  bool refuse_clipboard_writes_ = false;
  int activations_ = 0;
};

// A test's app: a headless platform, an app on it, and the frame pump.
class TestAppContext {
 public:
  TestAppContext();
  ~TestAppContext();

  App& app() { return *app_; }
  TestPlatform& platform() { return *platform_; }
  FakeClock& clock() { return platform_->fake_clock(); }

  // Opens a window of `size` whose root view `build` creates, and draws its first frame.
  Window& open_window(Size size, std::function<AnyView(Window&, App&)> build);

  // Runs due tasks, flushes effects and draws every window that asked for a frame, until
  // nothing is left to do at the current time.
  void run_until_parked();
  // Moves the fake clock forward in steps that stop at each timer, running what becomes due.
  void advance_clock(Duration by);
  // Draws one frame of `window` (frame requests from animations included).
  void draw(Window& window);

 private:
  std::unique_ptr<TestPlatform> platform_;
  std::unique_ptr<App> app_;
};

// Synthetic input for one window; each call dispatches the event, then pumps frames.
class TestInput {
 public:
  TestInput(TestAppContext& cx, Window& window) : cx_(cx), window_(window) {}

  void mouse_move(Point p, std::optional<MouseButton> pressed = std::nullopt, Modifiers m = {});
  void mouse_down(Point p, MouseButton button = MouseButton::Left, int click_count = 1, Modifiers m = {});
  void mouse_up(Point p, MouseButton button = MouseButton::Left, int click_count = 1, Modifiers m = {});
  // Move, press and release at p.
  void click(Point p, MouseButton button = MouseButton::Left, int click_count = 1, Modifiers m = {});
  // Press at `from`, move in `steps` to `to` with the button held, release there.
  void drag(Point from, Point to, int steps = 4);
  void scroll(Point p, Point delta_pixels, Modifiers m = {});
  // "cmd-shift-z" or a single key ("a"); a key that produces text sends it as key_char unless cmd
  // or ctrl is held. Returns whether the window handled it.
  bool keystroke(std::string_view keystroke);
  // Sends each character as a key press ("héllo"): the text lands in the focused input handler.
  void type(std::string_view text);

 private:
  bool dispatch(PlatformInput event);
  TestAppContext& cx_;
  Window& window_;
};

// Queries over a window's painted scene.
class SceneQuery {
 public:
  explicit SceneQuery(const Scene& scene) : scene_(scene) {}
  // The element whose id path ends with `id` (a path "a/b" matches its last components); none
  // when no element or more than one match.
  std::optional<PaintedElement> find(std::string_view id) const;
  std::vector<PaintedElement> find_all(std::string_view id) const;
  // The text painted by the element (its shaped lines joined by "\n"), or by the whole scene.
  std::string text_of(std::string_view id) const;
  std::string all_text() const;
  std::vector<Quad> quads_of(std::string_view id) const;

 private:
  const Scene& scene_;
};

}  // namespace gui::test
