/*
 * Runs the GUI in tests with no screen and no real fonts. Text gets its widths from simple
 * arithmetic, and the platform records prompts, tray options and claimed sockets instead of acting
 * on them. An event goes from the input helper to the window, after which the app context runs
 * ready tasks and draws requested frames until nothing is left or its round limit is hit. Tests
 * then read elements, text and quads back from the scene. Time moves when a test advances the
 * clock, which stops at each deadline on the way.
 */
#include "gui/test/test_platform.h"

#include <algorithm>

#include "base/utf8.h"

namespace gui::test {

namespace {

// Decodes one UTF-8 sequence at `i`.
char32_t decode(std::string_view s, std::size_t i, std::size_t& len) {
  const utf8::CodePoint point = utf8::decode(s, i);
  len = point.length;
  return point.value;
}

// Code points from here up are flagged as emoji and take double width: U+1F600 does, U+2764 stays
// single.
constexpr char32_t FIRST_EMOJI = 0x1F000;
// Faces are numbered by registration; the face id carries the emoji flag for glyph ids.
constexpr int MAX_CLICK_STEPS = 8;

}  // namespace

// ---- text ----

Result<void> TestTextSystem::add_font(std::span<const std::byte> data) {
  if (data.empty()) return fail("Empty font data");
  fonts_changed();
  return {};
}

// A face is the pair of family and weight: the first pair resolved gets id 0, the next new one 1,
// and a repeat gets its old id. New pairs go at the end, which keeps earlier ids valid.
Result<FontId> TestTextSystem::resolve_font(const Font& font) {
  if (std::find(families_.begin(), families_.end(), font.family) == families_.end())
    return fail("Unknown font family: " + font.family);
  for (std::size_t i = 0; i < faces_.size(); ++i)
    if (faces_[i].first == font.family && faces_[i].second == font.weight) return static_cast<FontId>(i);
  faces_.push_back({font.family, font.weight});
  return static_cast<FontId>(faces_.size() - 1);
}

FontMetrics TestTextSystem::metrics(FontId, float font_size) const {
  return {0.8f * font_size, 0.2f * font_size, 0};
}

// A tab has a fixed width, not a stop that depends on the position in the line. At size 16 with
// 0.5 per em, a letter is 8 wide, a tab 32 and an emoji 16.
float TestTextSystem::advance(FontId, float font_size, char32_t ch) {
  float a = font_size * advance_per_em_;
  if (ch == '\t') return 4 * a;
  if (ch >= FIRST_EMOJI) return 2 * a;
  return a;
}

// Runs are laid end to end, with `i` and `x` carried from one to the next. Glyph indexes count
// UTF-8 bytes: in "éa" the glyphs start at 0 and 2.
LineLayout TestTextSystem::layout_line(std::string_view text, float font_size,
                                       std::span<const FontRun> runs) {
  LineLayout layout;
  layout.font_size = font_size;
  layout.ascent = 0.8f * font_size;
  layout.descent = 0.2f * font_size;
  layout.len = text.size();
  float x = 0;
  std::size_t i = 0;
  for (auto& run : runs) {
    ShapedRun shaped{run.font_id, std::nullopt, {}};
    std::size_t end = std::min(text.size(), i + run.len);
    while (i < end) {
      std::size_t len;
      char32_t cp = decode(text, i, len);
      shaped.glyphs.push_back({static_cast<std::uint32_t>(cp), {x, 0}, i, cp >= FIRST_EMOJI});
      x += advance(run.font_id, font_size, cp);
      i += len;
    }
    if (!shaped.glyphs.empty()) layout.runs.push_back(std::move(shaped));
  }
  layout.width = x;
  return layout;
}

std::optional<Bounds> TestTextSystem::character_bounds(FontId font, float font_size, char32_t ch) {
  // Blanks have an advance but no ink, so their box is empty rather than missing.
  if (ch == ' ' || ch == '\t') return Bounds{};
  return Bounds{{0, -0.7f * font_size}, {advance(font, font_size, ch), 0.7f * font_size}};
}

// ---- windows ----

TestWindow::TestWindow(TestPlatform&, const WindowOptions& options) {
  bounds_ = options.bounds ? *options.bounds : Bounds{{0, 0}, options.default_size};
  title_ = options.title;
  visible_ = options.show;
}

void TestWindow::resize(Size size) {
  bounds_.size = size;
  // The size is stored first so that the callback sees the new one.
  if (callbacks_.resize) callbacks_.resize();
}

void TestWindow::set_active(bool active) {
  active_ = active;
  if (callbacks_.active_status_change) callbacks_.active_status_change(active);
}

// ---- platform ----

TestPlatform::TestPlatform() = default;
TestPlatform::~TestPlatform() = default;

Result<std::unique_ptr<PlatformWindow>> TestPlatform::open_window(const WindowOptions& options) {
  return std::unique_ptr<PlatformWindow>(std::make_unique<TestWindow>(*this, options));
}

namespace {
class TestTrayIcon final : public TrayIcon {
 public:
  explicit TestTrayIcon(std::optional<TrayIconOptions>& slot) : slot_(slot) {}
  // The slot belongs to the platform, which must outlive the icon; emptying it shows a test that
  // the icon is gone.
  ~TestTrayIcon() override { slot_.reset(); }
  void set_tooltip(std::string_view tooltip) override {
    if (slot_) slot_->tooltip = std::string(tooltip);
  }

 private:
  std::optional<TrayIconOptions>& slot_;
};
}  // namespace

std::unique_ptr<TrayIcon> TestPlatform::create_tray_icon(TrayIconOptions options) {
  tray_ = std::move(options);
  return std::make_unique<TestTrayIcon>(tray_);
}

void TestPlatform::prompt_for_paths(PathPromptOptions options,
                                    std::function<void(std::optional<std::vector<std::string>>)> done) {
  path_prompts_.push_back(std::move(options));
  // A preset answer calls `done` before this returns; otherwise `done` waits for
  // `answer_path_prompt`.
  if (path_answer_)
    done(*path_answer_);
  else
    open_prompts_.push_back(std::move(done));
}

bool TestPlatform::answer_path_prompt(std::optional<std::vector<std::string>> paths) {
  if (open_prompts_.empty()) return false;
  auto done = std::move(open_prompts_.front());
  // Removed before the call, so a `done` that opens another prompt finds the queue already up to
  // date.
  open_prompts_.pop_front();
  done(std::move(paths));
  return true;
}

Result<InstanceClaim> TestPlatform::claim_instance(const std::string& socket_path) {
  claimed_sockets_.push_back(socket_path);
  return running_instance_ ? InstanceClaim::HandedOver : InstanceClaim::First;
}

// ---- app context and frame pump ----

TestAppContext::TestAppContext()
    : platform_(std::make_unique<TestPlatform>()), app_(std::make_unique<App>(*platform_)) {}

TestAppContext::~TestAppContext() {
  // The app was built on a reference to the platform, so it has to go first.
  app_.reset();
}

Window& TestAppContext::open_window(Size size, std::function<AnyView(Window&, App&)> build) {
  WindowOptions options;
  options.bounds = Bounds{{0, 0}, size};
  Window& window = app_->open_window(options, std::move(build));
  run_until_parked();
  return window;
}

void TestAppContext::draw(Window& window) {
  static_cast<TestWindow&>(window.platform_window()).take_frame_request();
  window.draw();
}

void TestAppContext::run_until_parked() {
  // Frames that keep asking for more (animations) stop after a few rounds; tests advance the clock.
  for (int round = 0; round < MAX_CLICK_STEPS; ++round) {
    // Tasks run before drawing so that frames show their effects. Drawing may ready more tasks, so
    // the loop ends early only after a round in which neither did anything.
    std::size_t steps = app_->update([](App& app) { return app.executor().run_ready(); });
    bool drew = false;
    for (auto* window : app_->windows()) {
      auto& tw = static_cast<TestWindow&>(window->platform_window());
      if (tw.take_frame_request()) {
        window->draw();
        drew = true;
      }
    }
    if (steps == 0 && !drew) return;
  }
}

void TestAppContext::advance_clock(Duration by) {
  Instant target = clock().now() + by;
  for (;;) {
    // Looked up again each time because a task may set a new timer. From 0, advancing 100 with
    // deadlines at 30 and 70 stops at 30, 70 and 100, running ready tasks at each stop.
    auto next = app_->executor().next_deadline();
    if (!next || *next > target) break;
    if (*next > clock().now()) clock().advance(*next - clock().now());
    run_until_parked();
  }
  if (target > clock().now()) clock().advance(target - clock().now());
  run_until_parked();
}

// ---- input ----

bool TestInput::dispatch(PlatformInput event) {
  auto& tw = static_cast<TestWindow&>(window_.platform_window());
  bool handled = tw.callbacks().input ? tw.callbacks().input(event) : window_.dispatch_event(event);
  cx_.run_until_parked();
  return handled;
}

void TestInput::mouse_move(Point p, std::optional<MouseButton> pressed, Modifiers m) {
  static_cast<TestWindow&>(window_.platform_window()).set_mouse(p);
  dispatch(MouseMoveEvent{p, pressed, m});
}

void TestInput::mouse_down(Point p, MouseButton button, int click_count, Modifiers m) {
  static_cast<TestWindow&>(window_.platform_window()).set_mouse(p);
  dispatch(MouseDownEvent{button, p, m, click_count, false});
}

void TestInput::mouse_up(Point p, MouseButton button, int click_count, Modifiers m) {
  static_cast<TestWindow&>(window_.platform_window()).set_mouse(p);
  dispatch(MouseUpEvent{button, p, m, click_count});
}

// The move comes first so that hover is up to date before the press. A `click_count` of 2 sends
// one down and up pair marked 2, not two pairs.
void TestInput::click(Point p, MouseButton button, int click_count, Modifiers m) {
  mouse_move(p, std::nullopt, m);
  mouse_down(p, button, click_count, m);
  mouse_up(p, button, click_count, m);
}

void TestInput::drag(Point from, Point to, int steps) {
  mouse_move(from);
  mouse_down(from);
  for (int i = 1; i <= steps; ++i) {
    // Goes from 1/steps to 1, so the last move lands on `to`: x from 0 to 100 in 4 steps gives 25,
    // 50, 75 and 100.
    float t = static_cast<float>(i) / static_cast<float>(steps);
    mouse_move({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t}, MouseButton::Left);
  }
  mouse_up(to);
}

void TestInput::scroll(Point p, Point delta_pixels, Modifiers m) {
  static_cast<TestWindow&>(window_.platform_window()).set_mouse(p);
  dispatch(ScrollWheelEvent{p, {delta_pixels, true}, m, TouchPhase::Moved});
}

bool TestInput::keystroke(std::string_view source) {
  auto parsed = Keystroke::parse(source);
  if (!parsed) return false;
  Keystroke k = std::move(*parsed);
  // Text is attached unless platform or control is held. Shift turns `a` into `A` but leaves `1`
  // as `1`; named keys such as `enter` get no text here.
  if (!k.modifiers.platform && !k.modifiers.control) {
    if (k.key == "space") {
      k.key_char.emplace(1, ' ');
    } else if (k.key.size() == 1 && k.modifiers.shift && k.key[0] >= 'a' && k.key[0] <= 'z') {
      k.key_char = std::string(1, static_cast<char>(k.key[0] - 'a' + 'A'));
    } else if (k.key.size() == 1 || static_cast<unsigned char>(k.key[0]) >= 0x80) {
      k.key_char = k.key;
    }
  }
  bool handled = dispatch(KeyDownEvent{k, false});
  dispatch(KeyUpEvent{k});
  return handled;
}

// Sends key-down events alone, unlike `keystroke`, which also sends the key-up. A newline becomes
// `enter` with no text attached.
void TestInput::type(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t len;
    decode(text, i, len);
    std::string c(text.substr(i, len));
    Keystroke k;
    k.key = c == "\n" ? "enter" : c == " " ? "space" : c;
    if (c != "\n") k.key_char = c;
    dispatch(KeyDownEvent{k, false});
    i += len;
  }
}

// ---- scene queries ----

namespace {
bool path_ends_with(std::string_view path, std::string_view id) {
  if (path.size() < id.size() || path.substr(path.size() - id.size()) != id) return false;
  // The match must start at a path segment: `row` finds `list/row` but not `arrow`.
  return path.size() == id.size() || path[path.size() - id.size() - 1] == '/';
}
}  // namespace

std::vector<PaintedElement> SceneQuery::find_all(std::string_view id) const {
  std::vector<PaintedElement> out;
  for (auto& e : scene_.elements())
    if (path_ends_with(e.id, id)) out.push_back(e);
  return out;
}

std::optional<PaintedElement> SceneQuery::find(std::string_view id) const {
  auto all = find_all(id);
  // Several matches count as not found, so `text_of` and `quads_of` come back empty for an
  // ambiguous id just as for a missing one.
  if (all.size() != 1) return std::nullopt;
  return all.front();
}

std::string SceneQuery::text_of(std::string_view id) const {
  auto e = find(id);
  if (!e) return {};
  std::string out;
  // The element's primitives are the half-open range from `first` to `last`, so equal values give
  // no text.
  for (std::size_t i = e->first; i < e->last; ++i)
    if (auto* t = std::get_if<TextLine>(&scene_.primitives()[i])) {
      if (!out.empty()) out += '\n';
      out += t->line->text;
    }
  return out;
}

std::string SceneQuery::all_text() const {
  std::string out;
  for (auto& p : scene_.primitives())
    if (auto* t = std::get_if<TextLine>(&p)) {
      if (!out.empty()) out += '\n';
      out += t->line->text;
    }
  return out;
}

std::vector<Quad> SceneQuery::quads_of(std::string_view id) const {
  std::vector<Quad> out;
  auto e = find(id);
  if (!e) return out;
  for (std::size_t i = e->first; i < e->last; ++i)
    if (auto* q = std::get_if<Quad>(&scene_.primitives()[i])) out.push_back(*q);
  return out;
}

}  // namespace gui::test
