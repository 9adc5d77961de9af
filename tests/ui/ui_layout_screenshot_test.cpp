// The whole window drawn offscreen with the real fonts over a real database: light and dark, the
// sidebar shown and hidden, the save banner, the delete confirmation and a slider popover. The PNGs
// go to <build>/screenshots/; the checks look at the colours a person would see where they should be.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "gui/qt/application.h"
#include "gui/qt/qt_platform.h"
#include "gui/qt/screenshot.h"
#include "gui/test/test_platform.h"
#include "src/app_theme.h"
#include "src/assets.h"
#include "src/ui.h"
#include "tests/common/temp_dir.h"
#include "tests/gui/support/shifted_platform.h"

namespace {

using namespace std::chrono_literals;

constexpr int SCALE = 2;

constexpr std::string_view PAGE =
    "# Plano da semana\n"
    "\n"
    "Notas rápidas para organizar o que importa. Cada bloco guarda uma ideia; o resto espera.\n"
    "\n"
    "## Prioridades\n"
    "\n"
    "- Revisar o rascunho do relatório\n"
    "- Marcar a conversa com a equipe\n"
    "- Separar uma hora para **ler** sem interrupções\n"
    "\n"
    "### Um trecho de código\n"
    "\n"
    "```cpp\n"
    "int soma(int a, int b) {\n"
    "  return a + b;  // sem surpresas\n"
    "}\n"
    "```\n"
    "\n"
    "> Só o necessário para pensar e escrever.\n";

void seed(store::Store& store, bool light) {
  const auto plan = store.create("Plano da semana", std::string(PAGE));
  ASSERT_TRUE(plan);
  ASSERT_TRUE(store.create("Leituras", "Livros e artigos."));
  const auto ideas = store.create("Ideias", "Ideias soltas.");
  ASSERT_TRUE(ideas);
  ASSERT_TRUE(store.create_child("Viagem", "Roteiro.", ideas->id));
  ASSERT_TRUE(store.select(plan->id));
  if (light) {
    ASSERT_TRUE(store.set_setting("theme", "light"));
  }
}

std::optional<gui::Bounds> scene_bounds(const gui::Scene& scene, std::string_view id) {
  if (auto found = gui::test::SceneQuery(scene).find(id)) return found->bounds;
  return std::nullopt;
}

// The launched window on Qt's offscreen platform with a clock the test moves forward.
class Screen {
 public:
  explicit Screen(bool light, const std::function<void(store::Store&)>& prepare = {}) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    gui::qt::application();
    platform_ = std::make_unique<gui::qt::QtPlatform>();
    shifted_ = std::make_unique<testing_support::ShiftedPlatform>(*platform_);
    app_ = std::make_unique<gui::App>(*shifted_);
    assets_ = std::make_shared<assets::Assets>();
    app_->set_asset_source(assets_);
    platform_->set_asset_source(assets_);
    platform_->set_run_ready([a = app_.get()] { a->update([](gui::App& x) { x.executor().run_ready(); }); });
    auto store = store::Store::open(dir_ / "notes.sqlite3");
    EXPECT_TRUE(store) << store.error().message;
    seed(*store, light);
    if (prepare) prepare(*store);
    window_ = &ui::launch(*app_, std::move(*store));
    settle();
  }
  ~Screen() {
    if (window_) app_->close_window(*window_);
  }

  gui::Window& window() { return *window_; }
  gui::Entity<ui::Panel> panel() { return *ui::panel_of(*window_, *app_); }
  template <class F>
  void with(F&& fn) {
    panel().update(*app_, [&](ui::Panel& p, ui::Panel::Cx& c) { fn(p, *window_, c); });
    settle();
  }
  void click(std::string_view id) {
    const auto found = scene_bounds(window_->scene(), id);
    ASSERT_TRUE(found) << id;
    const gui::Point at{found->origin.x + found->size.width / 2, found->origin.y + found->size.height / 2};
    gui::MouseDownEvent down;
    down.position = at;
    down.button = gui::MouseButton::Left;
    down.click_count = 1;
    window_->dispatch_event(gui::PlatformInput(down));
    gui::MouseUpEvent up;
    up.position = at;
    up.button = gui::MouseButton::Left;
    up.click_count = 1;
    window_->dispatch_event(gui::PlatformInput(up));
    settle();
  }
  void advance(gui::Duration by) {
    shifted_->advance(by);
    settle();
  }
  QImage shoot(const std::string& name) {
    settle();
    settle();
    const gui::Size size = window_->viewport_size();
    QImage image = gui::qt::render_scene(window_->scene(), size, SCALE, platform_->qt_text_system(), assets_,
                                         Qt::transparent);
    const auto folder = std::filesystem::path(VELMORA_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(gui::qt::save_png(image, folder / (name + ".png")));
    return image;
  }
  std::optional<gui::Bounds> bounds(std::string_view id) { return scene_bounds(window_->scene(), id); }

 private:
  void settle() {
    QCoreApplication::processEvents();
    platform_->run_ready_now();
    window_->refresh();
    window_->draw();
  }

  testing_support::TempDir dir_;
  std::unique_ptr<gui::qt::QtPlatform> platform_;
  std::unique_ptr<testing_support::ShiftedPlatform> shifted_;
  std::unique_ptr<gui::App> app_;
  std::shared_ptr<assets::Assets> assets_;
  gui::Window* window_ = nullptr;
};

QColor pixel(const QImage& image, float x, float y) {
  return image.pixelColor(static_cast<int>(x * SCALE), static_cast<int>(y * SCALE));
}

int grey_of(std::uint32_t dark) {
  return static_cast<int>(std::lround(app_theme::neutral(dark).to_rgba().r * 255));
}

void expect_grey(const QColor& c, int value, const std::string& where) {
  EXPECT_NEAR(c.red(), value, 2) << where;
  EXPECT_NEAR(c.green(), value, 2) << where;
  EXPECT_NEAR(c.blue(), value, 2) << where;
}

TEST(UiLayoutScreenshots, TheWholeWindowLightAndDark) {
  for (bool light : {false, true}) {
    Screen screen(light);
    const std::string mode = light ? "light" : "dark";
    for (int i = 0; i < 5; ++i) screen.advance(100ms);
    const QImage image = screen.shoot("window-" + mode);
    // The sidebar's fill, and the page's beside it, in the empty space under the text.
    expect_grey(pixel(image, 100, 470), grey_of(0x1B1B1B), mode + " sidebar");
    expect_grey(pixel(image, 700, 540), grey_of(0x161616), mode + " page");
    // The footer's top rule.
    const auto footer = screen.bounds("footer-controls");
    ASSERT_TRUE(footer);
    expect_grey(pixel(image, 500, footer->top() + 0.5f), grey_of(0x303030), mode + " footer rule");
    // Ink in the page: the title and the text are drawn.
    int inked = 0;
    for (int y = 80; y < 400; y += 2)
      for (int x = 300; x < 700; x += 2) inked += std::abs(pixel(image, x, y).red() - grey_of(0x161616)) > 60;
    EXPECT_GT(inked, 200) << mode;

    screen.with([](ui::Panel& p, gui::Window&, ui::Panel::Cx& c) { p.toggle_sidebar(c); });
    screen.advance(300ms);
    const QImage hidden = screen.shoot("window-sidebar-hidden-" + mode);
    expect_grey(pixel(hidden, 100, 470), grey_of(0x161616), mode + " no sidebar");
    EXPECT_TRUE(screen.bounds("show-sidebar"));
  }
}

TEST(UiLayoutScreenshots, BannerDialogAndSliderPopover) {
  for (bool light : {false, true}) {
    const std::string mode = light ? "light" : "dark";
    Screen screen(light);
    screen.with([](ui::Panel& p, gui::Window&, ui::Panel::Cx& c) {
      p.error = std::string(ui::SAVE_FAILED_PREFIX) +
                "Note changed externally or was deleted. Read it again before updating (revision conflict).";
      p.save_failed = true;
      c.notify();
    });
    const QImage banner = screen.shoot("window-banner-" + mode);
    const auto banner_bounds = screen.bounds("save-banner");
    ASSERT_TRUE(banner_bounds);
    const QColor fill = pixel(banner, banner_bounds->right() - 6, banner_bounds->top() + 6);
    EXPECT_EQ(fill.red(), light ? 0xFF : 0x48) << mode;
    EXPECT_EQ(fill.green(), light ? 0xE5 : 0x2A) << mode;
    screen.with([](ui::Panel& p, gui::Window&, ui::Panel::Cx& c) {
      p.error.reset();
      p.save_failed = false;
      c.notify();
    });

    screen.with([](ui::Panel& p, gui::Window&, ui::Panel::Cx& c) {
      p.pending_delete = ui::PendingDelete{"id", "Ideias", 1, 2};
      c.notify();
    });
    const QImage dialog = screen.shoot("window-delete-dialog-" + mode);
    // The veil darkens the sidebar; the card keeps its own fill.
    EXPECT_LT(pixel(dialog, 100, 470).red(), grey_of(0x1B1B1B) - 10) << mode;
    const auto card = screen.bounds("delete-note-card");
    ASSERT_TRUE(card);
    expect_grey(pixel(dialog, card->left() + 4, card->bottom() - 4), grey_of(0x202020), mode + " card");
    screen.with([](ui::Panel& p, gui::Window&, ui::Panel::Cx& c) {
      p.pending_delete.reset();
      c.notify();
    });

    screen.click("Opacidade");
    screen.advance(300ms);
    const QImage popover = screen.shoot("window-opacity-popover-" + mode);
    const auto trigger = screen.bounds("Opacidade");
    ASSERT_TRUE(trigger);
    // The panel opens above its trigger: what lies there is no longer the page's fill.
    int inked = 0;
    for (float y = trigger->top() - 70; y < trigger->top() - 8; y += 1)
      for (float x = trigger->left(); x < trigger->left() + 220; x += 1)
        inked += std::abs(pixel(popover, x, y).red() - grey_of(0x161616)) > 60;
    EXPECT_GT(inked, 100) << mode;
  }
}

// A window reopened on a database whose settings chose the serif font and a narrow window: the title,
// too long for its field, loads with the caret at its end but without the focus, and is drawn from its
// start, as the same title in a wide window begins. Typing into the focused field still follows the caret.
TEST(UiLayoutScreenshots, ALongTitleInANarrowSerifWindowIsDrawnFromItsStart) {
  const auto reopen = [](int width) {
    return std::make_unique<Screen>(false, [width](store::Store& s) {
      ASSERT_TRUE(s.set_setting("content_font", "serif"));
      ASSERT_TRUE(s.set_setting("window_bounds", "[40.0,40.0," + std::to_string(width) + ".0,580.0]"));
    });
  };
  const auto title_scroll = [](Screen& screen) {
    float x = 0;
    screen.with([&](ui::Panel& p, gui::Window&, ui::Panel::Cx& c) {
      x = p.title_input.read(c.app()).scroll_handle().offset().x;
    });
    return x;
  };
  const auto title_field = [](Screen& screen) {
    std::optional<gui::Bounds> field;
    screen.with([&](ui::Panel& p, gui::Window&, ui::Panel::Cx& c) {
      field = p.title_input.read(c.app()).input_bounds();
    });
    return *field;
  };
  auto wide = reopen(780);
  for (int i = 0; i < 5; ++i) wide->advance(100ms);
  const QImage whole = wide->shoot("window-title-serif-wide");
  const gui::Bounds whole_field = title_field(*wide);
  wide.reset();

  auto narrow = reopen(520);
  for (int i = 0; i < 5; ++i) narrow->advance(100ms);
  const QImage cut = narrow->shoot("window-title-serif-narrow");
  const gui::Bounds field = title_field(*narrow);
  EXPECT_EQ(title_scroll(*narrow), 0.0f);
  // The wide window's title fits; the narrow one's field shows only its first part.
  ASSERT_LT(field.size.width, whole_field.size.width);
  ASSERT_GT(field.size.width, 60.0f);
  // The first 60 px of both fields hold the same ink: "Plano".
  int compared = 0, differing = 0, inked = 0;
  for (float y = field.top(); y < field.bottom(); y += 0.5f)
    for (float x = 0; x < 60; x += 0.5f) {
      const QColor a = pixel(cut, field.left() + x, y);
      const QColor b = pixel(whole, whole_field.left() + x, whole_field.top() + (y - field.top()));
      ++compared;
      inked += a.red() > 128;
      differing += std::abs(a.red() - b.red()) > 64;
    }
  EXPECT_GT(inked, compared / 20);
  EXPECT_LT(differing, compared / 50) << differing << " of " << compared;

  // Typing into the focused field keeps the caret in view: the text moves left.
  narrow->with([](ui::Panel& p, gui::Window& w, ui::Panel::Cx& c) {
    p.title_input.update(c.app(), [&](input::state::InputState& s,
                                      gui::Context<input::state::InputState>& ic) { s.focus(w, ic); });
  });
  narrow->with([](ui::Panel& p, gui::Window& w, ui::Panel::Cx& c) {
    p.title_input.update(c.app(),
                         [&](input::state::InputState& s, gui::Context<input::state::InputState>& ic) {
                           s.insert(" que vem", w, ic);
                         });
  });
  narrow->shoot("window-title-serif-narrow-typing");
  EXPECT_LT(title_scroll(*narrow), -100.0f);
}

}  // namespace
