// The page header of the main view on the headless backend over a real database: the page area's
// geometry, the cover and the page icon, the page popups' motion and exclusivity, the cover gallery,
// the open-file flows through the store's import, the recent icons, and pages whose stored icon and
// cover name things that must never be opened.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QImage>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "gui/qt/application.h"
#include "gui/qt/qt_platform.h"
#include "gui/qt/screenshot.h"
#include "gui/test/test_platform.h"
#include "src/app_theme.h"
#include "src/assets.h"
#include "src/icon_catalog.h"
#include "src/macos.h"
#include "src/ui.h"
#include "tests/common/png_fixture.h"
#include "tests/common/temp_dir.h"
#include "tests/gui/support/shifted_platform.h"

namespace {

using namespace std::chrono_literals;
using testing_support::TempDir;
using ui::PageAction;

// The panel's own refusal for a file extension it does not admit. The store answers with another
// text when the content is wrong, so comparing with this one shows which of the two checks
// refused.
constexpr std::string_view WRONG_COVER = "Escolha uma imagem PNG, JPG, WebP ou GIF.";

// A launched window on a database in a temporary folder, and a second connection that plays the agent.
class Header {
 public:
  explicit Header(const std::function<void(store::Store&)>& prepare = {}) {
    (void)macos::take_show();
    (void)macos::take_toggle();
    auto store = store::Store::open(path());
    EXPECT_TRUE(store) << store.error().message;
    // Seeding happens before the launch, on the connection the window then takes over, so the
    // panel finds the pages, the selection and the settings when it first loads.
    if (prepare) prepare(*store);
    window_ = &ui::launch(cx_.app(), std::move(*store));
    // The input helper needs the launched window, which is why it sits in an optional and is
    // filled only here.
    input_.emplace(cx_, *window_);
    settle();
  }

  std::filesystem::path path() const { return dir_ / "notes.sqlite3"; }
  const TempDir& dir() const { return dir_; }
  gui::test::TestAppContext& cx() { return cx_; }
  gui::test::TestPlatform& platform() { return cx_.platform(); }
  gui::App& app() { return cx_.app(); }
  gui::Window& window() { return *window_; }
  gui::test::TestInput& input() { return *input_; }
  // Needs the window to be open, as the result is dereferenced unchecked. After closing the
  // window, a test can still use recent(), which reads the database and not the panel.
  gui::Entity<ui::Panel> entity() { return *ui::panel_of(*window_, app()); }
  const ui::Panel& panel() { return entity().read(app()); }
  void settle() { cx_.run_until_parked(); }

  template <class F>
  decltype(auto) with(F&& fn) {
    // The guard settles when with() returns, after the update has ended and its result exists.
    // Callers thus see the work the change set off as done, and one return statement serves both
    // void and value callbacks.
    struct Settle {
      Header& h;
      ~Settle() { h.settle(); }
    } settle{*this};
    return entity().update(app(), [&](ui::Panel& p, ui::Panel::Cx& c) { return fn(p, *window_, c); });
  }

  store::Store& agent() {
    // Opened on first use and then kept. Reading through a separate connection shows that a change
    // reached the database and not just the panel's memory.
    if (!agent_) agent_.emplace(std::move(*store::Store::open(path())));
    return *agent_;
  }
  store::Presentation presentation(const std::string& id) { return *agent().presentation(id); }
  std::string open_id() { return panel().note->id; }

  // Where an element was painted in the last frame; fails the test when it was not.
  gui::Bounds bounds(std::string_view id) {
    const auto found = gui::test::SceneQuery(window_->scene()).find(id);
    EXPECT_TRUE(found) << id;
    // A missing element is recorded as a failure and gives empty bounds, so the test carries on
    // with zeros instead of reading an empty optional.
    return found ? found->bounds : gui::Bounds{};
  }
  // Unlike bounds(), this does not fail the test when nothing is found, so it also serves to check
  // that something is absent.
  bool painted(std::string_view id) { return !gui::test::SceneQuery(window_->scene()).find_all(id).empty(); }
  void click(std::string_view id) {
    // The position comes from the last drawn frame, so a change of layout has to be settled or
    // drawn before a click on what it moved.
    const gui::Bounds b = bounds(id);
    input_->click({b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2});
  }
  // The order matters: the clock moves first, the frame then samples the motions at the new time,
  // and settling runs the work that the frame asked for.
  void advance(gui::Duration by) {
    cx_.advance_clock(by);
    cx_.draw(*window_);
    settle();
  }
  std::vector<std::string> recent() {
    const auto stored = agent().setting("recent_page_icons");
    // A setting that was never written, or that cannot be read, counts as an empty list. Text that
    // is not JSON would throw in the next line, so tests that store such text let the panel
    // rewrite it first.
    if (!stored || !*stored) return {};
    return nlohmann::json::parse(**stored).get<std::vector<std::string>>();
  }

 private:
  // Declared first and so destroyed last: the connections and the window are gone before the
  // folder with their database is.
  TempDir dir_;
  gui::test::TestAppContext cx_;
  gui::Window* window_ = nullptr;
  std::optional<gui::test::TestInput> input_;
  std::optional<store::Store> agent_;
};

std::string write_png(const std::filesystem::path& path, int width = 64, int height = 32,
                      const char* format = "PNG") {
  QImage picture(width, height, QImage::Format_ARGB32);
  picture.fill(QColor(60, 140, 220));
  // The format is passed explicitly, so the bytes do not depend on the file's name. That lets a
  // test put a real PNG under a name such as capa.tiff or one without an extension.
  EXPECT_TRUE(picture.save(QString::fromStdString(path.string()), format));
  return path.string();
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  // The stream is a temporary that closes at the end of the statement, so the file is complete
  // when the function returns.
  std::ofstream(path, std::ios::binary) << bytes;
}

// Collects the sources of the picture primitives in the frame. An empty result means the painter
// is given no picture to load.
std::vector<std::string> image_sources(const gui::Scene& scene) {
  std::vector<std::string> sources;
  for (const auto& primitive : scene.primitives())
    if (const auto* image = std::get_if<gui::Image>(&primitive)) sources.push_back(image->source);
  return sources;
}

// Ends the test program when the guarded work has not returned in time: a read that blocks on a
// pipe or a device would otherwise hang the suite instead of failing it.
class Watchdog {
 public:
  explicit Watchdog(std::chrono::seconds limit) {
    thread_ = std::thread([this, limit] {
      std::unique_lock lock(mutex_);
      // The wait checks done_ under the lock, so work that ends before the thread starts waiting
      // is noticed too. It yields false only when the limit has passed with done_ still false.
      if (!done_cv_.wait_for(lock, limit, [this] { return done_; })) {
        std::fputs("The page with a hostile icon or cover did not render: it blocked\n", stderr);
        // Leaves the process with status 3 without running destructors, since a normal exit could
        // wait on the very read that is stuck.
        std::_Exit(3);
      }
    });
  }
  ~Watchdog() {
    {
      // The flag is set under the lock and the lock released before the notification, so the woken
      // thread can take it at once. Joining last keeps the mutex and the condition alive until the
      // thread has finished with them.
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    done_cv_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  std::thread thread_;
};

// ---- The page area ----

TEST(PageArea, WithoutAPageShowsTheEmptyStateWhoseButtonCreatesOne) {
  Header h([](store::Store& store) {
    const auto group = store.create_group("Grupo");
    const auto note = store.create_in_group("Só", "x", group->id);
    // Deleting names the revision it was decided on, so the one returned by the creation is passed
    // along.
    ASSERT_TRUE(store.delete_subtree(note->id, note->revision));
  });
  // The grouped page kept the welcome page away; with it gone nothing is open.
  h.with([](ui::Panel& p, gui::Window&, ui::Panel::Cx& c) {
    // The panel's page is cleared directly, so the empty state shows whatever page the launch had
    // opened.
    p.note.reset();
    c.notify();
  });
  const gui::test::SceneQuery scene(h.window().scene());
  EXPECT_FALSE(scene.find("document-scroll"));
  const std::string text = scene.text_of("panel-body");
  EXPECT_NE(text.find("Seu próximo pensamento começa aqui"), std::string::npos);
  EXPECT_NE(text.find("Crie uma nota ou peça ao seu agente pelo MCP."), std::string::npos);
  EXPECT_EQ(scene.text_of("empty-new"), "Criar nota");
  h.click("empty-new");
  ASSERT_TRUE(h.panel().note);
  EXPECT_TRUE(h.painted("document-column"));
}

TEST(PageArea, ACoverAddsItsHeightAboveTheColumnAndSpansTheScrollArea) {
  Header h;
  const gui::Bounds scroll = h.bounds("document-scroll");
  // Without a cover the column starts 78 px below the top of the scroll area; the same number has
  // to return once the cover is removed.
  EXPECT_EQ(h.bounds("document-column").origin.y - scroll.origin.y, 78);
  EXPECT_FALSE(h.painted("page-cover"));

  h.with([](ui::Panel& p, gui::Window&, ui::Panel::Cx& c) { p.set_page_cover("velmora:cover:coral", c); });
  // The band's 160 px are added to the 78 above the column: 78 + 160 = 238.
  EXPECT_EQ(h.bounds("document-column").origin.y - scroll.origin.y, 238);
  const gui::Bounds cover = h.bounds("page-cover");
  EXPECT_EQ(cover.origin.y, scroll.origin.y);
  EXPECT_EQ(cover.origin.x, scroll.origin.x);
  EXPECT_EQ(cover.size.height, 160);
  // Across the paddings: the whole width of the scroll area.
  EXPECT_EQ(cover.size.width, scroll.size.width);

  h.with([](ui::Panel& p, gui::Window&, ui::Panel::Cx& c) { p.set_page_cover(std::nullopt, c); });
  EXPECT_EQ(h.bounds("document-column").origin.y - scroll.origin.y, 78);
}

TEST(PageArea, TheColumnFollowsTheWidthSliderButNeverNarrowerThan100) {
  Header h;
  h.with([](ui::Panel& p, gui::Window&, ui::Panel::Cx& c) {
    // The width lives in the slider's own entity, not in a field of the panel, so it is set there,
    // and the panel is then told to redraw.
    p.width_slider.update(c.app(), [](auto& s, auto& sc) { s.set_values({40}, sc); });
    c.notify();
  });
  const gui::Bounds scroll = h.bounds("document-scroll");
  // The column's share is taken from the width between the paddings, 20 px on the left and 78 px
  // on the right.
  const float inner = scroll.size.width - 20 - 78;
  const gui::Bounds column = h.bounds("document-column");
  // 40 % of that inner width, not of the whole scroll area.
  EXPECT_NEAR(column.size.width, inner * 0.4f, 0.5f);
  // Centred between the paddings.
  EXPECT_NEAR(column.origin.x - (scroll.origin.x + 20), scroll.origin.x + 20 + inner - column.right(), 0.5f);

  // A narrow window: 40 % of what is left would be far below 100 px.
  h.with([](ui::Panel& p, gui::Window&, ui::Panel::Cx& c) {
    p.sidebar_width = 420;
    c.notify();
  });
  auto& test_window = static_cast<gui::test::TestWindow&>(h.window().platform_window());
  test_window.resize({440, 400});
  h.settle();
  const gui::Bounds narrow_scroll = h.bounds("document-scroll");
  // Makes sure the case really tests the lower limit. Below a scroll width of 348 px, where (348 -
  // 98) x 0.4 = 100, the plain share is too small; at 240 px, for example, it would be 56.8.
  ASSERT_LT((narrow_scroll.size.width - 98) * 0.4f, 100);
  EXPECT_EQ(h.bounds("document-column").size.width, 100);
}

TEST(PageArea, TheTitleFieldIsTenPixelsLargerThanTheText) {
  Header h;
  h.with([](ui::Panel& p, gui::Window&, ui::Panel::Cx& c) {
    // The size is set on the panel itself; the title's expected height follows from it as 38 + (20
    // + 10) x 1.4 = 80 px.
    p.font_size = 20;
    c.notify();
  });
  const gui::Bounds title = h.bounds("page-title");
  const gui::Bounds column = h.bounds("document-column");
  // The title area reaches 38 px above the column into the band of the page actions; below the
  // band the unstyled field is as tall as its line of (20 + 10) x 1.4 px.
  EXPECT_EQ(title.origin.y, column.origin.y - 38);
  EXPECT_NEAR(title.size.height, 38 + 30 * 1.4f, 0.5f);
  const gui::Bounds actions = h.bounds("page-actions");
  EXPECT_EQ(actions.origin.y, title.origin.y);
  // The actions start 58 px into the title area, the same inset that the page icon is expected at.
  EXPECT_EQ(actions.origin.x, title.origin.x + 58);
  EXPECT_EQ(actions.size.height, 32);
}

TEST(PageArea, HoverOverTheTitleAreaIsCopiedIntoTheHeaderFlag) {
  Header h;
  EXPECT_FALSE(h.panel().header_hovered);
  const gui::Bounds title = h.bounds("page-title");
  // 50 px down is below the 38 px band of the actions, so the pointer is over the title itself and
  // the flag cannot come from hovering an action.
  h.input().mouse_move({title.origin.x + 80, title.origin.y + 50});
  EXPECT_TRUE(h.panel().header_hovered);
  h.input().mouse_move({title.origin.x + 80, title.bottom() + 200});
  EXPECT_FALSE(h.panel().header_hovered);
}

// ---- Cover and icon placement ----

TEST(PageHeader, AnIconOnACoverStraddlesItsEdgeAndWithoutOneSitsAboveTheTitle) {
  Header h([](store::Store& store) {
    // The launch opens the page that is selected in the store, so the seeded page is selected
    // last, once its icon and cover are in place.
    const auto note = store.create("Página", "texto");
    ASSERT_TRUE(store.set_icon(note->id, "🐱"));
    ASSERT_TRUE(store.set_cover(note->id, "velmora:cover:mint"));
    ASSERT_TRUE(store.select(note->id));
  });
  const gui::Bounds cover = h.bounds("page-cover");
  const gui::Bounds icon = h.bounds("page-icon");
  const gui::Bounds title = h.bounds("page-title");
  EXPECT_NEAR(icon.size.width, 93.6f, 0.01f);
  // Half of the icon, 46.8 px, lies above the cover's lower edge and half below it; with a cover
  // 160 px high the icon starts 113.2 px below the cover's top.
  EXPECT_NEAR(icon.origin.y + icon.size.height / 2, cover.bottom(), 0.01f);
  EXPECT_NEAR(icon.origin.x, title.origin.x + 58, 0.01f);
  // In the column, not inside the title area.
  EXPECT_LT(icon.origin.y, title.origin.y);

  h.with([](ui::Panel& p, gui::Window&, ui::Panel::Cx& c) { p.set_page_cover(std::nullopt, c); });
  const gui::Bounds moved = h.bounds("page-icon");
  const gui::Bounds title_after = h.bounds("page-title");
  // Without a cover the icon moves into the title area, starting right below the 38 px band, so
  // that it does not cover the page actions.
  EXPECT_NEAR(moved.origin.y, title_after.origin.y + 38, 0.01f);
  EXPECT_NEAR(moved.size.height, 93.6f, 0.01f);
  EXPECT_NEAR(moved.origin.x, title_after.origin.x + 58, 0.01f);
  // The column lifts by the cover's height.
  EXPECT_NEAR(title.origin.y - title_after.origin.y, 160, 0.01f);
}

TEST(PageHeader, PresetsAreFlatExactlyWhenTheirColoursAreEqual) {
  for (const auto& preset : covers::PRESETS) {
    const gui::Background fill = ui::cover_background(preset);
    // Equal colours must give a solid fill; otherwise the gradient runs from the first colour at 0
    // to the second at 1, at the preset's angle.
    if (preset.color_a == preset.color_b) {
      EXPECT_EQ(fill.kind, gui::Background::Kind::Solid) << preset.id;
      EXPECT_EQ(fill.solid, gui::rgb(preset.color_a)) << preset.id;
    } else {
      EXPECT_EQ(fill.kind, gui::Background::Kind::LinearGradient) << preset.id;
      EXPECT_EQ(fill.angle, preset.angle) << preset.id;
      EXPECT_EQ(fill.from, (gui::LinearColorStop{gui::rgb(preset.color_a), 0})) << preset.id;
      EXPECT_EQ(fill.to, (gui::LinearColorStop{gui::rgb(preset.color_b), 1})) << preset.id;
    }
  }
  const auto mint = covers::preset("velmora:cover:mint");
  ASSERT_TRUE(mint);
  EXPECT_EQ(ui::cover_background(*mint).kind, gui::Background::Kind::LinearGradient);
  EXPECT_EQ(ui::cover_background(*mint).angle, 180);
  // An angle on equal colours changes nothing.
  covers::CoverPreset tilted = covers::PRESETS[0];
  tilted.angle = 45;
  EXPECT_EQ(ui::cover_background(tilted).kind, gui::Background::Kind::Solid);
}

// ---- Page actions and popups ----

// The labels are drawn through the actions' hover fade (`ui::Panel::interaction`, "title-actions").
TEST(PageActions, LabelsFollowWhetherThePageHasAnIconAndACover) {
  Header h;
  const gui::Bounds title = h.bounds("page-title");
  // The labels appear only after hovering, so the pointer goes over the title before they are
  // read.
  h.input().mouse_move({title.origin.x + 80, title.origin.y + 50});
  // Long enough for the hover fade to finish, after which the labels are drawn in full.
  h.advance(200ms);
  ASSERT_TRUE(h.panel().interactions.contains("title-actions"));
  const gui::test::SceneQuery before(h.window().scene());
  EXPECT_EQ(before.text_of("page-action#0"), "Adicionar ícone");
  EXPECT_EQ(before.text_of("page-action#1"), "Adicionar capa");
  h.with([](ui::Panel& p, gui::Window&, ui::Panel::Cx& c) {
    p.set_page_icon("🐱", c);
    p.set_page_cover("velmora:cover:gold", c);
  });
  // The cover moves the title area down: the pointer follows it.
  h.advance(16ms);
  const gui::Bounds moved = h.bounds("page-title");
  h.input().mouse_move({moved.origin.x + 80, moved.origin.y + 50});
  h.advance(200ms);
  const gui::test::SceneQuery after(h.window().scene());
  EXPECT_EQ(after.text_of("page-action#0"), "Alterar ícone");
  EXPECT_EQ(after.text_of("page-action#1"), "Alterar capa");
  // Away from the title area and with no popup open they fade out again.
  h.input().mouse_move({moved.origin.x + 80, moved.bottom() + 300});
  h.advance(200ms);
  // Once the fade has returned to rest the label's text is no longer drawn, so the query finds the
  // empty string although the action exists.
  EXPECT_EQ(gui::test::SceneQuery(h.window().scene()).text_of("page-action#0"), "");
}

TEST(PageHeader, TheChangeCoverButtonShowsWhileThePointerIsOverTheCover) {
  Header h;
  h.with([](ui::Panel& p, gui::Window&, ui::Panel::Cx& c) { p.set_page_cover("velmora:cover:gold", c); });
  // Before the pointer reaches the cover, no label is painted for the button.
  EXPECT_EQ(gui::test::SceneQuery(h.window().scene()).text_of("change-cover"), "");
  const gui::Bounds cover = h.bounds("page-cover");
  h.input().mouse_move({cover.origin.x + 40, cover.origin.y + 40});
  EXPECT_EQ(gui::test::SceneQuery(h.window().scene()).text_of("change-cover"), "Alterar capa");
  const gui::Bounds button = h.bounds("change-cover");
  // The button keeps 8 px from the right and lower edges of the cover.
  EXPECT_NEAR(cover.right() - button.right(), 8, 0.01f);
  EXPECT_NEAR(cover.bottom() - button.bottom(), 8, 0.01f);
  EXPECT_EQ(button.size.height, 28);
}

TEST(PagePopup, OpensSwitchesAtOnceAndFadesOutOver160Ms) {
  Header h;
  h.click("page-action#0");
  // Two fields describe the popup: page_popup is the one that is wanted, page_popup_shown the one
  // still being drawn. They agree while it is open and part while it fades out.
  EXPECT_EQ(h.panel().page_popup, PageAction::Icon);
  EXPECT_EQ(h.panel().page_popup_shown, PageAction::Icon);
  // The click only sets the target; the value follows with the clock, so the popup is painted
  // before its fade has ended.
  EXPECT_EQ(h.panel().page_popup_tween.target(), 1);
  EXPECT_TRUE(h.painted("page-action-popup"));
  h.advance(200ms);
  EXPECT_EQ(h.panel().page_popup_tween.value(), 1);
  EXPECT_NEAR(h.bounds("page-action-popup").size.width, 408, 0.01f);

  // The other action switches at once: no fade between the two.
  h.click("page-action#1");
  EXPECT_EQ(h.panel().page_popup, PageAction::Cover);
  EXPECT_EQ(h.panel().page_popup_shown, PageAction::Cover);
  // The value stays at 1 across the switch, because the popup is already open and only its content
  // and width change, from 408 to 520 px.
  EXPECT_EQ(h.panel().page_popup_tween.value(), 1);
  EXPECT_NEAR(h.bounds("page-action-popup").size.width, 520, 0.01f);
  EXPECT_TRUE(h.painted("cover-gallery"));

  // The same action again closes it; the closing popup keeps its content while it fades.
  h.click("page-action#1");
  EXPECT_FALSE(h.panel().page_popup);
  // The wanted popup is gone at once, while the shown one keeps the gallery in place until the
  // fade ends.
  EXPECT_EQ(h.panel().page_popup_shown, PageAction::Cover);
  h.advance(100ms);
  // 100 of the 160 ms have passed, so the content is still painted with the value somewhere below
  // 1.
  EXPECT_TRUE(h.painted("cover-gallery"));
  EXPECT_LT(h.panel().page_popup_tween.value(), 1);
  h.advance(100ms);
  // At 200 ms the fade is over, and reaching its end clears the shown popup and takes it out of
  // the frame.
  EXPECT_FALSE(h.panel().page_popup_shown);
  EXPECT_FALSE(h.painted("page-action-popup"));
}

TEST(PagePopup, DismissRemovesItAtOnceWithoutAFade) {
  Header h;
  h.click("page-action#1");
  h.advance(200ms);
  // Unlike the closing click, dismissing resets the wanted popup, the shown one and the tween
  // together, so nothing is left to be drawn even though the clock has not moved.
  h.with([](ui::Panel& p, gui::Window&, ui::Panel::Cx& c) { p.dismiss_page_popup(c); });
  EXPECT_FALSE(h.panel().page_popup);
  EXPECT_FALSE(h.panel().page_popup_shown);
  EXPECT_EQ(h.panel().page_popup_tween.value(), 0);
  EXPECT_FALSE(h.panel().page_popup_tween.moving());
  EXPECT_FALSE(h.painted("page-action-popup"));
}

TEST(PagePopup, APressOutsideClosesItAndAPressInsideDoesNot) {
  Header h;
  h.click("page-action#1");
  h.advance(200ms);
  const gui::Bounds popup = h.bounds("page-action-popup");
  h.input().click({popup.origin.x + 20, popup.origin.y + 15});  // on the "Galeria" label
  EXPECT_EQ(h.panel().page_popup, PageAction::Cover);
  // The right button counts as well, anywhere outside.
  const gui::Bounds editor_area = h.bounds("document-scroll");
  // The button is pressed and not released: the press alone has to close the popup.
  h.input().mouse_down({editor_area.origin.x + 30, editor_area.bottom() - 10}, gui::MouseButton::Right);
  EXPECT_FALSE(h.panel().page_popup);

  // The band of the actions beside them is outside too: only the actions toggle the popup.
  h.click("page-action#1");
  h.advance(200ms);
  ASSERT_EQ(h.panel().page_popup, PageAction::Cover);
  const gui::Bounds band = h.bounds("page-actions");
  // Guards the click that follows. With more than 20 px free to the right of the last action, a
  // point 10 px from the band's end is certainly beside the action and not on it.
  ASSERT_GT(band.right() - h.bounds("page-action#1").right(), 20);
  h.input().click({band.right() - 10, band.origin.y + band.size.height / 2});
  EXPECT_FALSE(h.panel().page_popup);
}

TEST(PagePopup, EscapeInsideThePickerClosesItAndKeepsTheWindow) {
  Header h;
  h.click("page-action#0");
  h.with([](ui::Panel& p, gui::Window& w, ui::Panel::Cx& c) {
    // The focus sits in the picker's search field, so Escape starts from inside the popup. It has
    // to stop there, because Escape on the panel itself hides the window.
    p.icon_picker.read(c.app()).search.update(c.app(), [&](auto& s, auto& sc) { s.focus(w, sc); });
  });
  h.input().keystroke("escape");
  EXPECT_FALSE(h.panel().page_popup);
  EXPECT_TRUE(h.panel().visible);
}

TEST(PagePopup, ThePageIconAndTheCoverButtonOpenTheirPopups) {
  Header h([](store::Store& store) {
    const auto note = store.create("Página", "");
    ASSERT_TRUE(store.set_icon(note->id, "velmora:icon:svg:iconoir/regular/star.svg"));
    ASSERT_TRUE(store.set_cover(note->id, "velmora:cover:ocean"));
    ASSERT_TRUE(store.select(note->id));
  });
  h.with([](ui::Panel& p, gui::Window& w, ui::Panel::Cx& c) {
    // The picker opens on the tab of the current value, its search cleared.
    p.icon_picker.read(c.app()).search.update(c.app(),
                                              [&](auto& s, auto& sc) { s.set_value("gato", w, sc); });
  });
  h.click("page-icon");
  EXPECT_EQ(h.panel().page_popup, PageAction::Icon);
  // The stored value is an SVG icon, so the picker opens on the icons tab.
  EXPECT_EQ(h.panel().icon_picker.read(h.app()).tab, icon_picker::Tab::Icons);
  // The text typed before the opening must be gone, or the picker would start out filtered by an
  // old search.
  EXPECT_EQ(h.panel().icon_picker.read(h.app()).search.read(h.app()).value(), "");
  // A second click on the icon keeps it open.
  h.click("page-icon");
  // The icon opens the popup and does not toggle it, unlike the page actions, where a second click
  // closes it.
  EXPECT_EQ(h.panel().page_popup, PageAction::Icon);

  h.click("change-cover");
  EXPECT_EQ(h.panel().page_popup, PageAction::Cover);
  EXPECT_TRUE(h.painted("cover-preset-ocean"));
}

TEST(PagePopup, LoadingAnotherPageLetsItFadeOut) {
  std::string other;
  Header h([&](store::Store& store) {
    const auto first = store.create("Uma", "");
    other = store.create("Outra", "")->id;
    // Creating the second page must not decide which one opens, so the first is selected
    // explicitly.
    ASSERT_TRUE(store.select(first->id));
  });
  h.click("page-action#1");
  h.advance(200ms);
  h.with([&](ui::Panel& p, gui::Window& w, ui::Panel::Cx& c) { p.select(other, w, c); });
  EXPECT_EQ(h.open_id(), other);
  EXPECT_FALSE(h.panel().page_popup);
  // Changing the page counts as closing and not as dismissing: the shown popup stays for the fade
  // and is gone 200 ms later.
  EXPECT_EQ(h.panel().page_popup_shown, PageAction::Cover);
  h.advance(200ms);
  EXPECT_FALSE(h.panel().page_popup_shown);
}

// ---- Cover gallery ----

TEST(CoverGallery, ATileSetsThePresetRemoverClearsItAndOnlyTheChosenTileIsMarked) {
  Header h;
  const std::string id = h.open_id();
  h.click("page-action#1");
  h.advance(200ms);
  const gui::test::SceneQuery gallery(h.window().scene());
  EXPECT_NE(gallery.text_of("page-action-popup").find("Galeria"), std::string::npos);
  EXPECT_NE(gallery.text_of("page-action-popup").find("Cor e gradiente"), std::string::npos);
  EXPECT_EQ(gallery.text_of("upload-cover"), "Carregar");
  // With no cover set there is nothing to remove, so the button is missing. It is used further
  // down, once a preset has been chosen.
  EXPECT_FALSE(gallery.find("gallery-remove-cover"));
  std::size_t tiles = 0;
  // Counts the tiles that were painted. Rows scrolled out of view leave none behind, so the test
  // asks for more than four and not for the whole table.
  for (const auto& preset : covers::PRESETS)
    tiles += gallery.find("cover-preset-" + std::string(preset.id)).has_value();
  EXPECT_GT(tiles, 4u);  // the rows in view

  h.click("cover-preset-mint");
  // One click has to reach three places: the database, the panel's copy of the cover, and the
  // popup, which closes.
  EXPECT_EQ(h.presentation(id).cover, "velmora:cover:mint");
  EXPECT_EQ(h.panel().page_cover, "velmora:cover:mint");
  EXPECT_FALSE(h.panel().page_popup);
  // The band shows the gradient of the preset.
  bool gradient = false;
  // The band may be made of several quads, so one of them carrying the preset's background is
  // enough.
  for (const auto& quad : gui::test::SceneQuery(h.window().scene()).quads_of("page-cover"))
    gradient |= quad.background == ui::cover_background(*covers::preset("velmora:cover:mint"));
  EXPECT_TRUE(gradient);

  h.click("page-action#1");
  h.advance(200ms);
  // A new query is needed here, since the earlier one describes the frame drawn before the cover
  // was chosen.
  const gui::test::SceneQuery marked(h.window().scene());
  // A tile without quads gives a default colour, which says nothing about its border. That is why
  // the marked tile is first required to have painted something.
  const auto border_of = [&](std::string_view tile) {
    const auto quads = marked.quads_of(tile);
    return quads.empty() ? gui::Rgba{} : quads.front().border_color;
  };
  ASSERT_FALSE(marked.quads_of("cover-preset-mint").empty());
  EXPECT_GT(border_of("cover-preset-mint").a, 0);
  EXPECT_TRUE(marked.find("cover-preset-mint"));
  EXPECT_EQ(border_of("cover-preset-coral").a, 0);
  h.click("gallery-remove-cover");
  EXPECT_FALSE(h.presentation(id).cover);
  EXPECT_FALSE(h.panel().page_cover);
  EXPECT_FALSE(h.panel().page_popup);
}

TEST(CoverGallery, AnUnknownPresetIsTakenAsAPathAndNoTileIsSelected) {
  Header h([](store::Store& store) {
    const auto note = store.create("Página", "");
    // The store takes the value without knowing a preset of that name, so the panel is left to
    // cope with it when it draws.
    ASSERT_TRUE(store.set_cover(note->id, "velmora:cover:no-such-preset"));
    ASSERT_TRUE(store.select(note->id));
  });
  EXPECT_TRUE(h.painted("page-cover/cover-placeholder"));
  h.click("page-action#1");
  h.advance(200ms);
  const gui::test::SceneQuery scene(h.window().scene());
  for (const auto& preset : covers::PRESETS) {
    const auto tile = scene.quads_of("cover-preset-" + std::string(preset.id));
    // Tiles out of view have no quads and are passed over; those that were painted must have a
    // fully transparent border.
    if (!tile.empty()) {
      EXPECT_EQ(tile.front().border_color.a, 0) << preset.id;
    }
  }
}

TEST(CoverGallery, NarrowAndShortWindowsShrinkIt) {
  Header h;
  auto& test_window = static_cast<gui::test::TestWindow&>(h.window().platform_window());
  h.with([](ui::Panel& p, gui::Window&, ui::Panel::Cx& c) {
    // The field is set directly instead of toggling, so no slide is under way when the window is
    // measured.
    p.sidebar = false;
    c.notify();
  });
  test_window.resize({500, 200});
  h.settle();
  h.click("page-action#1");
  // The popup's usual 520 px do not fit a window of 500, so it takes the window's width less 24:
  // 476.
  EXPECT_NEAR(h.bounds("page-action-popup").size.width, 500 - 24, 0.01f);
  EXPECT_NEAR(h.bounds("cover-gallery").size.height, 60, 0.01f);
  // The popup stays open during this resize, so the gallery has to follow the window while it is
  // shown, from 60 px at a height of 200 to 140 px at 300.
  test_window.resize({780, 300});
  h.settle();
  EXPECT_NEAR(h.bounds("cover-gallery").size.height, 140, 0.01f);
}

// ---- Open-file flows ----

TEST(CoverUpload, AnImageIsImportedAndDrawnFillingTheBand) {
  Header h;
  const std::string id = h.open_id();
  const std::string png = write_png(h.dir() / "capa.png", 300, 50);
  // The answer is laid ready before the click, so the dialog is answered as soon as it is asked
  // for and the import is done when the click has settled.
  h.platform().set_path_prompt_answer(std::vector<std::string>{png});
  h.click("page-action#1");
  h.click("upload-cover");
  // An ASSERT, because the next line reads the first prompt.
  ASSERT_EQ(h.platform().path_prompts().size(), 1u);
  const auto& options = h.platform().path_prompts()[0];
  EXPECT_EQ(options.prompt, "Escolher imagem de capa");
  EXPECT_TRUE(options.files);
  EXPECT_FALSE(options.directories);
  EXPECT_FALSE(options.multiple);
  EXPECT_FALSE(h.panel().page_popup);
  // The message is streamed only when the expectation fails, and then the optional does hold a
  // text.
  EXPECT_FALSE(h.panel().error) << *h.panel().error;

  const auto stored = h.presentation(id).cover;
  ASSERT_TRUE(stored);
  // The cover is stored as an absolute path; the refusal of relative ones is tested further down.
  EXPECT_TRUE(stored->starts_with("/"));
  EXPECT_NE(*stored, png);  // a copy in the assets folder
  EXPECT_EQ(h.panel().page_cover, stored);
  std::vector<gui::Image> drawn;
  for (const auto& primitive : h.window().scene().primitives())
    if (const auto* image = std::get_if<gui::Image>(&primitive)) drawn.push_back(*image);
  // The page has no picture as its icon, so the cover must be the single image in the frame.
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].source, *stored);
  // The picture is 300 x 50, a shape unlike the band's. This fit scales it until it fills the band
  // and cuts off what hangs over, which leaves no empty strips.
  EXPECT_EQ(drawn[0].fit, gui::ObjectFit::Cover);
  EXPECT_EQ(drawn[0].bounds, h.bounds("page-cover"));
}

TEST(CoverUpload, OnlyTheFiveImageExtensionsAreAdmitted) {
  Header h;
  const std::string id = h.open_id();
  const std::string svg_text =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"><rect width=\"4\" "
      "height=\"4\"/></svg>";
  struct Case {
    const char* name;
    bool admitted;
  };
  for (const Case& c :
       {Case{"capa.svg", false}, Case{"capa.SVG", false}, Case{"capa", false}, Case{"capa.tiff", false},
        Case{"capa.", false}, Case{"capa.PNG", true}, Case{"capa.Jpeg", true}}) {
    SCOPED_TRACE(c.name);
    const auto path = h.dir() / c.name;
    // The files hold valid content, SVG text under the SVG names and a real picture under the
    // others, so a refusal can only come from the extension. The JPEG case gets JPEG bytes, since
    // the store checks the content against the format.
    if (std::string(c.name).find("svg") != std::string::npos ||
        std::string(c.name).find("SVG") != std::string::npos)
      write_file(path, svg_text);
    else
      write_png(path, 64, 32, c.admitted && std::string(c.name).ends_with("Jpeg") ? "JPEG" : "PNG");
    h.with([](ui::Panel& p, gui::Window&, ui::Panel::Cx& c2) {
      // The error and the cover of the previous case are cleared, so that each result belongs to
      // its own file.
      p.error.reset();
      p.set_page_cover(std::nullopt, c2);
    });
    h.platform().set_path_prompt_answer(std::vector<std::string>{path.string()});
    h.with([](ui::Panel& p, gui::Window&, ui::Panel::Cx& cx) { p.choose_cover(cx); });
    // The admitted names are written in capitals or mixed case, which shows that case is ignored.
    // A missing extension and a lone final dot are both refused, and the page stays without a
    // cover.
    if (c.admitted) {
      EXPECT_FALSE(h.panel().error.has_value());
      EXPECT_TRUE(h.presentation(id).cover);
    } else {
      EXPECT_EQ(h.panel().error, std::optional<std::string>(WRONG_COVER));
      EXPECT_FALSE(h.presentation(id).cover);
      EXPECT_FALSE(h.panel().page_cover);
    }
  }
}

TEST(CoverUpload, AStoreRefusalShowsItsMessage) {
  Header h;
  const std::string id = h.open_id();
  // The name passes the panel's check of the extension, so the refusal has to come from the store,
  // which looks at the content.
  write_file(h.dir() / "fake.png", "not a png at all");
  h.platform().set_path_prompt_answer(std::vector<std::string>{(h.dir() / "fake.png").string()});
  h.with([](ui::Panel& p, gui::Window&, ui::Panel::Cx& c) { p.choose_cover(c); });
  EXPECT_EQ(h.panel().error, std::optional<std::string>("O arquivo não é uma imagem válida nesse formato."));
  EXPECT_FALSE(h.presentation(id).cover);
}

TEST(IconUpload, AnImageBecomesThePageIconARecentAndASidebarIcon) {
  Header h;
  const std::string id = h.open_id();
  const std::string png = write_png(h.dir() / "icone.png");
  // The popup is opened first so that the test can see the upload close it.
  h.click("page-action#0");
  h.platform().set_path_prompt_answer(std::vector<std::string>{png});
  h.with([](ui::Panel& p, gui::Window&, ui::Panel::Cx& c) { p.choose_icon(c); });
  ASSERT_EQ(h.platform().path_prompts().size(), 1u);
  EXPECT_EQ(h.platform().path_prompts()[0].prompt, "Escolher ícone da página");
  EXPECT_FALSE(h.platform().path_prompts()[0].multiple);
  EXPECT_FALSE(h.panel().page_popup);

  const auto icon = h.presentation(id).icon;
  ASSERT_TRUE(icon);
  // Pictures used as icons are stored as a prefix followed by the absolute path of the imported
  // file, which is why a slash comes right after the prefix.
  EXPECT_TRUE(icon->starts_with("velmora:icon:image:/"));
  EXPECT_EQ(h.panel().page_icon, icon);
  // The recents are checked in the database and in the picker, which holds its own list and would
  // otherwise go on showing the old one.
  EXPECT_EQ(h.recent(), std::vector<std::string>{*icon});
  EXPECT_EQ(h.panel().icon_picker.read(h.app()).recent, std::vector<std::string>{*icon});
  bool in_tree = false;
  // Both conditions have to hold for the same summary: this page, with this icon. The tree draws
  // from these summaries, so a stale one would leave the old icon in the sidebar.
  for (const auto& summary : h.panel().summaries) in_tree |= summary.id == id && summary.icon == icon;
  EXPECT_TRUE(in_tree);
  // An SVG icon is the store's to judge, and it takes one.
  write_file(h.dir() / "icone.svg",
             "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"><rect width=\"4\" "
             "height=\"4\"/></svg>");
  h.platform().set_path_prompt_answer(std::vector<std::string>{(h.dir() / "icone.svg").string()});
  h.with([](ui::Panel& p, gui::Window&, ui::Panel::Cx& c) { p.choose_icon(c); });
  EXPECT_FALSE(h.panel().error.has_value());
  EXPECT_NE(h.presentation(id).icon, icon);
}

TEST(FileFlows, CancellingChangesNothingAndWithoutAPageNoDialogOpens) {
  Header h;
  const std::string id = h.open_id();
  for (const std::optional<std::vector<std::string>>& answer :
       {std::optional<std::vector<std::string>>(),
        std::optional<std::vector<std::string>>(std::vector<std::string>{})}) {
    // The two answers differ: an empty optional is a cancelled dialog, an empty list a confirmed
    // one without a file. Neither may change the page.
    h.platform().set_path_prompt_answer(answer);
    h.with([](ui::Panel& p, gui::Window&, ui::Panel::Cx& c) {
      p.choose_icon(c);
      p.choose_cover(c);
    });
    EXPECT_FALSE(h.panel().error.has_value());
    // A default presentation has neither an icon nor a cover, so one comparison covers both.
    EXPECT_EQ(h.presentation(id), store::Presentation{});
    EXPECT_TRUE(h.recent().empty());
  }
  // The count is taken before the page is cleared. It has to stay the same, which shows that both
  // flows return before they ask for a file.
  const std::size_t prompts = h.platform().path_prompts().size();
  h.with([](ui::Panel& p, gui::Window&, ui::Panel::Cx& c) {
    p.note.reset();
    p.choose_icon(c);
    p.choose_cover(c);
  });
  EXPECT_EQ(h.platform().path_prompts().size(), prompts);
}

TEST(FileFlows, SwitchingPagesWhileTheDialogIsOpenImportsForTheFirstPage) {
  std::string first, second;
  Header h([&](store::Store& store) {
    first = store.create("Primeira", "")->id;
    second = store.create("Segunda", "")->id;
    ASSERT_TRUE(store.select(first));
  });
  ASSERT_EQ(h.open_id(), first);
  const std::string png = write_png(h.dir() / "imagem.png");

  // No answer has been laid ready, so the dialog stays open and the page can change underneath it.
  h.with([](ui::Panel& p, gui::Window&, ui::Panel::Cx& c) { p.choose_icon(c); });
  h.with([&](ui::Panel& p, gui::Window& w, ui::Panel::Cx& c) { p.select(second, w, c); });
  ASSERT_EQ(h.open_id(), second);
  // Answers the waiting dialog by hand. The flow has to use the page it was started for, not the
  // one that is open now.
  ASSERT_TRUE(h.platform().answer_path_prompt(std::vector<std::string>{png}));
  h.settle();
  const auto icon = h.presentation(first).icon;
  ASSERT_TRUE(icon);
  EXPECT_FALSE(h.presentation(second).icon);
  // The panel's header belongs to the second page, so the icon imported for the first must not
  // show up in it.
  EXPECT_FALSE(h.panel().page_icon);
  // The recents and the sidebar still learn of it.
  EXPECT_EQ(h.recent(), std::vector<std::string>{*icon});
  bool in_tree = false;
  for (const auto& summary : h.panel().summaries) in_tree |= summary.id == first && summary.icon == icon;
  EXPECT_TRUE(in_tree);

  // The same for covers, the other way round: asked for on the second page and answered while the
  // first is open.
  h.with([](ui::Panel& p, gui::Window&, ui::Panel::Cx& c) { p.choose_cover(c); });
  h.with([&](ui::Panel& p, gui::Window& w, ui::Panel::Cx& c) { p.select(first, w, c); });
  ASSERT_TRUE(h.platform().answer_path_prompt(std::vector<std::string>{png}));
  h.settle();
  EXPECT_FALSE(h.presentation(first).cover);
  EXPECT_TRUE(h.presentation(second).cover);
  EXPECT_FALSE(h.panel().page_cover);
}

TEST(FileFlows, AnAnswerAfterThePanelIsGoneIsDropped) {
  std::string png;
  std::optional<Header> h(std::in_place);
  png = write_png(h->dir() / "tarde.png");
  h->with([](ui::Panel& p, gui::Window&, ui::Panel::Cx& c) { p.choose_icon(c); });
  // The window closes while its dialog is still waiting, so the answer arrives when there is no
  // panel left to receive it.
  h->app().close_window(h->window());
  h->settle();
  EXPECT_TRUE(h->platform().answer_path_prompt(std::vector<std::string>{png}));
  h->settle();
  // The database is asked through the second connection, because the panel can no longer be read.
  EXPECT_TRUE(h->recent().empty());
}

// ---- Recent icons ----

TEST(RecentIcons, NewestFirstWithoutDuplicatesAtMost30AndRemovalLeavesThem) {
  Header h;
  // Four choices of three different icons. The repeated cat moves to the front instead of
  // appearing twice, which gives cat, star, pizza.
  for (const char* icon : {"🐱", "🍕", "velmora:icon:svg:iconoir/regular/star.svg", "🐱"})
    h.with([&](ui::Panel& p, gui::Window&, ui::Panel::Cx& c) { p.set_page_icon(icon, c); });
  const std::vector<std::string> three{"🐱", "velmora:icon:svg:iconoir/regular/star.svg", "🍕"};
  EXPECT_EQ(h.recent(), three);
  EXPECT_EQ(h.panel().icon_picker.read(h.app()).recent, three);

  h.with([](ui::Panel& p, gui::Window&, ui::Panel::Cx& c) { p.set_page_icon(std::nullopt, c); });
  EXPECT_FALSE(h.presentation(h.open_id()).icon);
  EXPECT_FALSE(h.panel().page_icon);
  // Taking the icon off the page is not a choice of an icon, so the list keeps its order and
  // content.
  EXPECT_EQ(h.recent(), three);

  const auto& emoji = icon_catalog::emojis();
  // One more than the list holds: the entries 100 to 130 are added in turn, and 30 remain, with
  // 130 in front and 101 last. Entry 100 and the three icons from before have dropped out.
  for (std::size_t i = 0; i < 31; ++i)
    h.with([&](ui::Panel& p, gui::Window&, ui::Panel::Cx& c) { p.remember_icon(emoji[100 + i].value, c); });
  const auto list = h.recent();
  ASSERT_EQ(list.size(), 30u);
  EXPECT_EQ(list.front(), emoji[130].value);
  EXPECT_EQ(list.back(), emoji[101].value);
  EXPECT_EQ(h.panel().icon_picker.read(h.app()).recent, list);
}

TEST(RecentIcons, UnreadableStoredListsCountAsEmpty) {
  // Four ways to be unreadable: no JSON at all, an object, a list with an element that is not a
  // string, and a bare string.
  for (const char* stored : {"not json", "{\"a\":1}", "[\"🐱\", 3]", "\"🐱\""}) {
    SCOPED_TRACE(stored);
    Header h([&](store::Store& store) { ASSERT_TRUE(store.set_setting("recent_page_icons", stored)); });
    h.with([](ui::Panel& p, gui::Window&, ui::Panel::Cx& c) { p.remember_icon("🍕", c); });
    // The new icon stands alone, so even the list with one good entry was given up as a whole and
    // not partly kept.
    EXPECT_EQ(h.recent(), std::vector<std::string>{"🍕"});
    EXPECT_EQ(*h.agent().setting("recent_page_icons"), std::optional<std::string>("[\"🍕\"]"));
  }
}

TEST(SetIconAndCover, AStoreFailureShowsItsMessageAndKeepsTheHeader) {
  Header h;
  const std::string id = h.open_id();
  h.click("page-action#1");
  h.with([](ui::Panel& p, gui::Window&, ui::Panel::Cx& c) {
    // The page went away behind the window's back: the presentation row can reference nothing.
    p.note->id = "no-such-page";
    p.set_page_cover("velmora:cover:gold", c);
    p.set_page_icon("🐱", c);
  });
  (void)id;
  EXPECT_TRUE(h.panel().error.has_value());
  EXPECT_FALSE(h.panel().page_cover);
  EXPECT_FALSE(h.panel().page_icon);
  // The popup stays open after the failure, so another choice can be made straight away; it closes
  // when a choice succeeds.
  EXPECT_EQ(h.panel().page_popup, PageAction::Cover);
  EXPECT_TRUE(h.recent().empty());
}

// ---- Values from the database that must not be opened ----

TEST(HostileHeader, IconsAndCoversNamingPipesDevicesHugeOrMissingFilesShowPlaceholdersAtOnce) {
  TempDir files;
  const auto fifo = files / "pipe.png";
  // Opening a named pipe for reading blocks until someone writes to it, and here nobody does. A
  // panel that opened it would never finish its frame.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A small file that announces 20000 x 20000 pixels: decoded at four bytes each, it would ask for
  // 1.6 GB.
  write_file(files / "huge.png", testing_support::png_header_only(20000, 20000));
  // An SVG can name another file as a picture inside it, so an ordinary file can still lead to a
  // pipe or to a device that never ends.
  const auto svg_naming = [](const std::string& href) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
           "width=\"10\" height=\"10\"><image width=\"10\" height=\"10\" xlink:href=\"" +
           href + "\"/></svg>";
  };
  write_file(files / "zero.svg", svg_naming("/dev/zero"));
  write_file(files / "pipe.svg", svg_naming(fifo.string()));
  const std::string image(store::kIconImagePrefix);

  struct Case {
    std::string icon;
    std::string cover;
  };
  // Each pair takes the same kind of bad target through both the icon and the cover. One icon is a
  // catalogue name that climbs out of its folder, and the last pair uses paths that are not
  // absolute.
  const std::vector<Case> cases{
      {image + fifo.string(), fifo.string()},
      {image + "/dev/zero", "/dev/zero"},
      {image + (files / "huge.png").string(), (files / "huge.png").string()},
      {image + (files / "missing.png").string(), (files / "missing.png").string()},
      {"velmora:icon:svg:iconoir/regular/../../../../etc/passwd", (files / "zero.svg").string()},
      {image + (files / "pipe.svg").string(), (files / "pipe.svg").string()},
      {image + "relative.png", "relative.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cover);
    // Declared before the window, so it is destroyed after it: the limit covers the launch, the
    // drawing and the closing of this one case.
    const Watchdog guard(60s);
    Header h([&](store::Store& store) {
      const auto note = store.create("Hostil", "texto");
      ASSERT_TRUE(store.set_icon(note->id, c.icon));
      ASSERT_TRUE(store.set_cover(note->id, c.cover));
      ASSERT_TRUE(store.select(note->id));
    });
    // The stored value is kept as it is and only the drawing is replaced, so looking at such a
    // page does not alter it.
    EXPECT_EQ(h.panel().page_cover, c.cover);
    EXPECT_TRUE(h.painted("page-cover/cover-placeholder"));
    EXPECT_TRUE(h.painted("page-icon/icon-placeholder"));
    // Beyond showing the placeholders, the frame must hold no picture at all, or the painter would
    // try to load the file after all.
    EXPECT_TRUE(image_sources(h.window().scene()).empty());
    // The title and the page still draw.
    EXPECT_NE(gui::test::SceneQuery(h.window().scene()).text_of("page-title").find("Hostil"),
              std::string::npos);
  }
}

}  // namespace

// ---- Screenshots with the real fonts on Qt's offscreen platform ----

namespace {

std::vector<std::byte> read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses keep this from being read as the declaration of a function. A file that
  // cannot be opened gives an empty list and no error here.
  std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::byte> bytes(chars.size());
  for (std::size_t i = 0; i < chars.size(); ++i) bytes[i] = static_cast<std::byte>(chars[i]);
  return bytes;
}

// The whole window, launched on a real database, drawn by the Qt painter.
class PanelScreen {
 public:
  // The size is in logical pixels and the image is drawn at twice that, 1800 x 1280. The window
  // bounds stored below have to match it, or the rendered area would not fit the window.
  static constexpr gui::Size SIZE{900, 640};
  static constexpr int SCALE = 2;

  PanelScreen(bool light, const std::function<void(store::Store&)>& prepare) : light_(light) {
    // Has to come before the application is created, because Qt picks its platform then. A
    // platform already set in the environment is kept.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    gui::qt::application();
    platform_ = std::make_unique<gui::qt::QtPlatform>();
    // Wraps the real platform so that shoot() can move the time forward instead of waiting for the
    // motions to end.
    shifted_ = std::make_unique<testing_support::ShiftedPlatform>(*platform_);
    app_ = std::make_unique<gui::App>(*shifted_);
    // Work that becomes ready on the platform is handed to the application's executor; settle()
    // starts it by hand with run_ready_now().
    platform_->set_run_ready([a = app_.get()] { a->update([](gui::App& x) { x.executor().run_ready(); }); });
    assets_ = std::make_shared<assets::Assets>();
    // The application and the platform share one source of assets, and shoot() hands the same one
    // to the renderer.
    app_->set_asset_source(assets_);
    platform_->set_asset_source(assets_);
    auto store = store::Store::open(dir_ / "notes.sqlite3");
    EXPECT_TRUE(store);
    // The theme and the bounds are stored before the launch, so the window opens with the right
    // colours and size and needs no change afterwards.
    EXPECT_TRUE(store->set_settings(
        {{"theme", light ? "light" : "dark"}, {"window_bounds", "[0.0,0.0,900.0,640.0]"}}));
    prepare(*store);
    window_ = &ui::launch(*app_, std::move(*store));
    // After the application's fonts, so that the first family registered stays the interface's.
    EXPECT_TRUE(
        platform_->text_system().add_font(read_bytes("/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf")));
    settle();
  }
  ~PanelScreen() {
    // The window is closed while the application, the platform and the assets all still exist.
    if (window_) app_->close_window(*window_);
  }

  const TempDir& dir() const { return dir_; }
  gui::App& app() { return *app_; }
  gui::Window& window() { return *window_; }
  template <class F>
  void with(F&& fn) {
    ui::panel_of(*window_, *app_)->update(*app_, [&](ui::Panel& p, ui::Panel::Cx& c) { fn(p, *window_, c); });
    settle();
  }
  void settle() {
    // One round may leave work for the next, such as a redraw asked for by a finished task, so
    // events, ready tasks and a fresh frame are gone through three times.
    for (int i = 0; i < 3; ++i) {
      QCoreApplication::processEvents();
      platform_->run_ready_now();
      window_->refresh();
      window_->draw();
    }
  }
  gui::Bounds bounds(std::string_view id) {
    const auto found = gui::test::SceneQuery(window_->scene()).find(id);
    EXPECT_TRUE(found) << id;
    return found ? found->bounds : gui::Bounds{};
  }
  // Lets every motion end, draws a frame and keeps it as <build>/screenshots/<name>-<mode>.png.
  QImage shoot(const std::string& name) {
    // Longer than the motions of the header and its popups (the popup's fade takes 160 ms), so the
    // picture does not catch one halfway.
    shifted_->advance(400ms);
    settle();
    // The backdrop goes through the theme as well, so it suits the light and the dark picture
    // alike.
    const gui::Rgba back = app_theme::neutral(0x161616).to_rgba();
    QImage image = gui::qt::render_scene(window_->scene(), SIZE, SCALE, platform_->qt_text_system(), assets_,
                                         QColor::fromRgbF(back.r, back.g, back.b, back.a));
    const auto folder = std::filesystem::path(VELMORA_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(folder);
    // The mode is part of the name, so the light and the dark picture of a scene do not overwrite
    // each other.
    EXPECT_TRUE(gui::qt::save_png(image, folder / (name + (light_ ? "-light" : "-dark") + ".png")));
    return image;
  }
  // The colour at the centre of an element's painted bounds.
  static QColor centre(const QImage& image, gui::Bounds b) {
    return image.pixelColor(static_cast<int>((b.origin.x + b.size.width / 2) * SCALE),
                            static_cast<int>((b.origin.y + b.size.height / 2) * SCALE));
  }
  // How many sampled pixels of the bounds are clearly coloured (not grey).
  static int coloured(const QImage& image, gui::Bounds b) {
    int count = 0;
    // Samples one point in every 4 x 4 logical pixels, so an area of 80 x 80 gives 400 samples.
    for (float y = b.origin.y; y < b.bottom(); y += 4)
      for (float x = b.origin.x; x < b.right(); x += 4) {
        const QPoint at(static_cast<int>(x * SCALE), static_cast<int>(y * SCALE));
        // Parts of the bounds that lie outside the image are left out of the count.
        if (!image.valid(at)) continue;
        const QColor c = image.pixelColor(at);
        // The spread between the strongest and the weakest channel tells colour from grey: (60,
        // 140, 220) has 160 and counts, while a neutral grey has 0 however light it is.
        count += std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 40;
      }
    return count;
  }

 private:
  TempDir dir_;
  bool light_;
  // The members are destroyed from the last to the first, so the application goes before the
  // platforms it runs on, and the wrapper before the platform it wraps.
  std::unique_ptr<gui::qt::QtPlatform> platform_;
  std::unique_ptr<testing_support::ShiftedPlatform> shifted_;
  std::shared_ptr<assets::Assets> assets_;
  std::unique_ptr<gui::App> app_;
  gui::Window* window_ = nullptr;
};

// Sample text shared by the screenshots, with a heading, a paragraph and a list, so that the page
// below the header is not empty.
const char* const kBody =
    "# Plano da semana\n\nRevisar as notas da reunião e separar o que vira tarefa.\n\n- Ler o rascunho\n- "
    "Responder ao time\n";

}  // namespace

TEST(PageHeaderScreenshots, EmojiOnAGradientAndAnImageCoverInLightAndDark) {
  for (bool light : {false, true}) {
    std::string image_cover;
    PanelScreen screen(light, [&](store::Store& store) {
      const auto note = store.create("Jardim de ideias", kBody);
      ASSERT_TRUE(store.set_icon(note->id, "🌿"));
      ASSERT_TRUE(store.set_cover(note->id, "velmora:cover:aurora"));
      ASSERT_TRUE(store.select(note->id));
    });
    QImage shot = screen.shoot("page-header-emoji-gradient");
    const gui::Bounds cover = screen.bounds("page-cover");
    const gui::Bounds icon = screen.bounds("page-icon");
    EXPECT_NEAR(icon.origin.y + icon.size.height / 2, cover.bottom(), 0.01f);
    // The left end is the aurora's first colour, the right end nearer its second.
    const QColor left = shot.pixelColor(static_cast<int>((cover.origin.x + 4) * 2),
                                        static_cast<int>((cover.origin.y + 20) * 2));
    // The green channel may differ by 24 from 189, so anything from 165 to 213 passes; this leaves
    // room for the part of the gradient already covered.
    EXPECT_NEAR(left.green(), 0xbd, 24);
    EXPECT_GT(PanelScreen::coloured(shot, cover), 200);
    EXPECT_GT(PanelScreen::coloured(shot, icon), 20);  // the colour emoji

    // An uploaded picture: stripes, scaled to cover the band.
    {
      QImage picture(400, 100, QImage::Format_ARGB32);
      for (int x = 0; x < 400; ++x)
        for (int y = 0; y < 100; ++y)
          picture.setPixelColor(x, y, (x / 50) % 2 ? QColor(230, 120, 40) : QColor(40, 120, 230));
      ASSERT_TRUE(picture.save(QString::fromStdString((screen.dir() / "stripes.png").string())));
    }
    screen.with([&](ui::Panel& p, gui::Window&, ui::Panel::Cx&) {
      // The import returns the path of the stored copy. It is carried out of the callback, and the
      // cover is then set in a second update through the panel's own route.
      auto imported = p.store.import_cover(p.note->id, screen.dir() / "stripes.png");
      ASSERT_TRUE(imported) << imported.error().message;
      image_cover = *imported;
    });
    screen.with([&](ui::Panel& p, gui::Window&, ui::Panel::Cx& c) { p.set_page_cover(image_cover, c); });
    shot = screen.shoot("page-header-image-cover");
    const gui::Bounds band = screen.bounds("page-cover");
    EXPECT_GT(PanelScreen::coloured(shot, band), 200);
  }
}

TEST(PageHeaderScreenshots, ThePickerOnEachTabAndTheCoverGalleryOverThePage) {
  for (bool light : {false, true}) {
    PanelScreen screen(light, [&](store::Store& store) {
      const auto note = store.create("Receitas", kBody);
      ASSERT_TRUE(store.set_icon(note->id, "🍋"));
      ASSERT_TRUE(store.set_cover(note->id, "velmora:cover:honey"));
      // A recent list with emoji and an SVG icon, so that the picker has both kinds to draw among
      // its recents.
      ASSERT_TRUE(store.set_setting("recent_page_icons",
                                    "[\"🍋\",\"🐱\",\"velmora:icon:svg:iconoir/regular/star.svg\"]"));
      ASSERT_TRUE(store.select(note->id));
    });
    struct Tab {
      icon_picker::Tab tab;
      const char* name;
    };
    for (const Tab& tab : {Tab{icon_picker::Tab::Emoji, "emoji"}, Tab{icon_picker::Tab::Icons, "icons"},
                           Tab{icon_picker::Tab::Upload, "upload"}}) {
      screen.with([&](ui::Panel& p, gui::Window& w, ui::Panel::Cx& c) {
        // Opening the picker chooses the tab that suits the current icon, so the wanted tab is set
        // after it and not before.
        p.open_icon_picker(w, c);
        p.icon_picker.update(c.app(), [&](icon_picker::IconPicker& picker, auto& pc) {
          picker.tab = tab.tab;
          // The tab is assigned directly, so the picker's content has to be rebuilt for it before
          // the redraw.
          picker.rebuild(pc);
          pc.notify();
        });
      });
      const QImage shot = screen.shoot(std::string("page-picker-") + tab.name);
      const gui::Bounds popup = screen.bounds("page-action-popup");
      EXPECT_NEAR(popup.size.width, 408, 0.01f);
      // Sampled 4 px inside the left edge at half height, in the margin beside the content, so the
      // colour is that of the popup itself.
      const QColor fill = shot.pixelColor(static_cast<int>((popup.origin.x + 4) * 2),
                                          static_cast<int>((popup.origin.y + popup.size.height / 2) * 2));
      EXPECT_EQ(fill.red(), light ? 0xFF : 0x20) << tab.name;
    }
    // The picker is removed without a fade, so nothing of it is left when the gallery is opened.
    screen.with([](ui::Panel& p, gui::Window&, ui::Panel::Cx& c) { p.dismiss_page_popup(c); });
    screen.with([](ui::Panel& p, gui::Window&, ui::Panel::Cx& c) {
      // The gallery is opened by setting the state and not by a click; shoot() then lets its fade
      // end before the picture is taken.
      p.page_popup = ui::PageAction::Cover;
      c.notify();
    });
    const QImage shot = screen.shoot("page-cover-gallery");
    const gui::Bounds popup = screen.bounds("page-action-popup");
    EXPECT_NEAR(popup.size.width, 520, 0.01f);
    // The coral tile has to show clear colour, which proves that the presets are painted and not
    // just laid out.
    EXPECT_GT(PanelScreen::coloured(shot, screen.bounds("cover-preset-coral")), 10);
  }
}
