// Screenshots of the launched window's sidebar with the real fonts and icons on Qt's offscreen
// platform: nested pages, a group, a page icon, a hovered row and a drop indicator, light and dark.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "gui/qt/application.h"
#include "gui/qt/qt_platform.h"
#include "gui/qt/screenshot.h"
#include "src/app_theme.h"
#include "src/assets.h"
#include "src/macos.h"
#include "src/ui.h"
#include "tests/common/temp_dir.h"
#include "tests/gui/support/shifted_platform.h"

namespace {

using namespace std::chrono_literals;

// Seeds a temporary note store, launches the real window over it and renders its scene to PNG
// files, then checks a few pixels in each theme. `Screen` owns the whole stack, and its
// constructor must fill the store before launching, because the window takes the store over. The
// test hovers a row, plants a drop target in the panel and calls `shoot`, which settles, renders
// and saves. Element bounds are in logical units, and `pixel` converts them to image pixels.
constexpr int SCALE = 2;
constexpr gui::Size SIZE{780, 520};

// Members are destroyed in reverse order, so `app` goes before the platforms it refers to and
// `dir` outlives them all.
struct Screen {
  testing_support::TempDir dir;
  std::unique_ptr<gui::qt::QtPlatform> platform;
  std::unique_ptr<testing_support::ShiftedPlatform> shifted;
  std::shared_ptr<assets::Assets> source;
  std::unique_ptr<gui::App> app;
  gui::Window* window = nullptr;
  std::map<std::string, std::string> ids;

  explicit Screen(bool light) {
    // Must run before the application is created, since Qt picks its platform plugin then; a value
    // already in the environment wins.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    gui::qt::application();
    (void)macos::take_show();
    (void)macos::take_toggle();
    platform = std::make_unique<gui::qt::QtPlatform>();
    shifted = std::make_unique<testing_support::ShiftedPlatform>(*platform);
    app = std::make_unique<gui::App>(*shifted);
    platform->set_run_ready([a = app.get()] { a->update([](gui::App& x) { x.executor().run_ready(); }); });
    source = std::make_shared<assets::Assets>();
    app->set_asset_source(source);
    platform->set_asset_source(source);

    auto store = store::Store::open(dir / "notes.sqlite3");
    EXPECT_TRUE(store) << store.error().message;
    // A parent must be added before its children: an unknown title would make `ids[parent]` insert
    // an empty id.
    const auto add = [&](const std::string& title, const std::string& parent = {}) {
      ids[title] = parent.empty() ? store->create(title, "texto")->id
                                  : store->create_child(title, "texto", ids[parent])->id;
    };
    add("Projetos");
    add("Velmora", "Projetos");
    add("Roteiro de lançamento", "Velmora");
    add("Ideias soltas", "Projetos");
    add("Diário");
    add("Leituras");
    EXPECT_TRUE(store->set_icon(ids["Diário"], "📓"));
    EXPECT_TRUE(
        store->set_icon(ids["Leituras"], std::string(store::kIconSvgPrefix) + "iconoir/regular/book.svg"));
    const auto group = store->create_group("Trabalho");
    ids["Trabalho"] = group->id;
    ids["Reunião semanal"] = store->create_in_group("Reunião semanal", "texto", group->id)->id;
    ids["Orçamento 2027"] = store->create_in_group("Orçamento 2027", "texto", group->id)->id;
    // A JSON array of ids. These three rows start expanded so that their children are drawn and
    // `bounds` can find them.
    EXPECT_TRUE(store->set_setting("expanded_notes", "[\"" + ids["Projetos"] + "\",\"" + ids["Velmora"] +
                                                         "\",\"" + ids["Trabalho"] + "\"]"));
    EXPECT_TRUE(store->set_setting("theme", light ? "light" : "dark"));
    EXPECT_TRUE(store->select(ids["Velmora"]));
    window = &ui::launch(*app, std::move(*store));
    settle();
  }
  ~Screen() {
    if (window) app->close_window(*window);
  }

  // Runs a fixed three rounds, so work queued by one draw is picked up by the next; it doesn't
  // wait for idleness.
  void settle() {
    for (int i = 0; i < 3; ++i) {
      QCoreApplication::processEvents();
      platform->run_ready_now();
      window->refresh();
      window->draw();
    }
  }
  gui::Entity<ui::Panel> panel() { return *ui::panel_of(*window, *app); }
  // Matches by id suffix and returns the first hit. A miss records a failure and returns zero
  // bounds, so the test carries on.
  gui::Bounds bounds(const std::string& id) {
    for (const gui::PaintedElement& element : window->scene().elements())
      if (element.id.ends_with(id)) return element.bounds;
    ADD_FAILURE() << id;
    return {};
  }
  QImage shoot(const std::string& name) {
    settle();
    const gui::Rgba back = app_theme::neutral(0x161616).to_rgba();
    QImage image = gui::qt::render_scene(window->scene(), SIZE, SCALE, platform->qt_text_system(), source,
                                         QColor::fromRgbF(back.r, back.g, back.b, back.a));
    const auto folder = std::filesystem::path(VELMORA_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(gui::qt::save_png(image, folder / (name + ".png")));
    return image;
  }
  // Scales and truncates: x = 10.5 reads image column 21.
  QColor pixel(const QImage& image, float x, float y) {
    return image.pixelColor(static_cast<int>(x * SCALE), static_cast<int>(y * SCALE));
  }
};

TEST(SidebarRowsScreenshots, NestedPagesGroupIconHoverAndDropLineInLightAndDark) {
  for (bool light : {false, true}) {
    Screen screen(light);
    const std::string hovered = "tree-note-" + screen.ids["Ideias soltas"];
    const gui::Bounds row = screen.bounds(hovered);
    gui::MouseMoveEvent move;
    move.position = {row.origin.x + row.size.width / 2, row.origin.y + row.size.height / 2};
    screen.window->dispatch_event(gui::PlatformInput(move));
    // Outlasts the 120 ms hover fade, so the row is captured at its final colour.
    screen.shifted->advance(200ms);
    screen.settle();
    // Sets the drop target directly, with no drag under way; `notify` makes the next draw show it.
    screen.panel().update(*screen.app, [&](ui::Panel& p, ui::Panel::Cx& c) {
      EXPECT_EQ(p.hovered_row, screen.ids["Ideias soltas"]);
      sidebar_drag::Destination drop;
      drop.key = screen.ids["Reunião semanal"];
      drop.edge = sidebar_drag::Edge::Inside;
      drop.depth = 1;
      p.pending_drop = drop;
      c.notify();
    });
    const QImage image = screen.shoot(std::string("sidebar-rows-") + (light ? "light" : "dark"));

    // The drop line under the marked row, in its own grey in both modes.
    const gui::Bounds marked = screen.bounds("tree-note-" + screen.ids["Reunião semanal"]);
    // At depth 1 the line starts 12 + 8 = 20 from the row's left and covers 29 to 31 below its
    // top, so (40, 30) lands on it.
    const QColor line = screen.pixel(image, marked.origin.x + 40, marked.origin.y + 30);
    EXPECT_EQ(line.red(), 0xC4) << light;
    // The selected row's fill beside its title.
    const gui::Bounds selected = screen.bounds("tree-note-" + screen.ids["Velmora"]);
    // Close to the right edge, clear of the title. The pointer is on another row, so this is the
    // unhovered fill.
    const QColor fill =
        screen.pixel(image, selected.origin.x + selected.size.width - 4, selected.origin.y + 15);
    EXPECT_EQ(fill.red(), light ? 0xEF : 0x23) << light;
    // The emoji icon is drawn in colour.
    const gui::Bounds toggle = screen.bounds("tree-toggle-" + screen.ids["Diário"]);
    int coloured = 0;
    // Half a unit is one image pixel at scale 2, so each pixel is sampled once.
    for (float y = toggle.origin.y; y < toggle.origin.y + toggle.size.height; y += 0.5f)
      for (float x = toggle.origin.x; x < toggle.origin.x + toggle.size.width; x += 0.5f) {
        const QColor c = screen.pixel(image, x, y);
        // Counts pixels whose channels spread by more than 40: (200, 150, 60) spreads 140 and
        // counts, while a pure grey spreads 0.
        coloured += std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 40;
      }
    EXPECT_GT(coloured, 20) << light;
  }
}

}  // namespace
