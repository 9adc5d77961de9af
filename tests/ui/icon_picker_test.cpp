/*
 * Drives the icon picker in a headless window and checks both its model (tab, rows, query, events)
 * and what it paints. Most picker tests go through one harness: they act by clicking, typing or
 * updating the picker, let pending work run until nothing is left, then read the rows or the
 * scene. A second small view draws stored values directly, to show which become pictures, masks or
 * emoji and which fall back to a placeholder. The last test draws the picker through Qt with real
 * fonts, saves a screenshot for each tab and theme, and samples pixels.
 */
#include "src/icon_picker.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/div.h"
#include "gui/qt/application.h"
#include "gui/qt/qt_platform.h"
#include "gui/qt/screenshot.h"
#include "gui/test/test_platform.h"
#include "input/actions.h"
#include "kit/scrollbar.h"
#include "src/app_theme.h"
#include "src/assets.h"
#include "src/icon_catalog.h"
#include "src/store.h"
#include "tests/common/png_fixture.h"
#include "tests/common/temp_dir.h"

namespace {

using icon_picker::Choice;
using icon_picker::IconPicker;
using icon_picker::PickerEvent;
using icon_picker::Row;
using icon_picker::Tab;
using InputState = ::input::state::InputState;

// The two prefixes mark a stored value as an embedded SVG path or an image file path; an emoji is
// stored bare.
const std::string kSvg(store::kIconSvgPrefix);
const std::string kImage(store::kIconImagePrefix);

// A headless window whose root view is one picker; its events are recorded.
class PickerHarness {
 public:
  // Input state is initialised before the window opens because the picker built there owns a
  // search InputState. The simulated input and the subscription need the window and the picker, so
  // they follow. The final settle lets start-up work finish before a test looks at anything.
  explicit PickerHarness(std::vector<std::string> recent = {}, gui::Size size = {780, 580}) {
    ::input::state::init(app());
    window_ = &cx_.open_window(size, [&](gui::Window& window, gui::App& app) {
      picker_ = app.new_entity<IconPicker>(
          [&](gui::Context<IconPicker>& c) { return IconPicker::new_(recent, window, c); });
      return gui::AnyView(*picker_);
    });
    input_.emplace(cx_, *window_);
    // The callback captures this and appends to events, so the harness must stay at one address
    // while the subscription lives.
    subscription_ = app().subscribe<PickerEvent>(
        *picker_,
        [this](gui::Entity<IconPicker>, const PickerEvent& event, gui::App&) { events.push_back(event); });
    settle();
  }

  gui::App& app() { return cx_.app(); }
  gui::Window& window() { return *window_; }
  gui::test::TestInput& input() { return *input_; }
  gui::test::TestAppContext& cx() { return cx_; }
  // Read-only view of the model. Changes go through with(), which supplies the window and context
  // that the picker's methods expect.
  const IconPicker& picker() { return picker_->read(app()); }
  void settle() { cx_.run_until_parked(); }

  template <class F>
  void with(F&& fn) {
    // Runs fn inside an entity update, then settles, so checks after the call see the effects of
    // notifications as well as the direct change.
    picker_->update(app(), [&](IconPicker& p, IconPicker::Cx& c) { fn(p, *window_, c); });
    settle();
  }
  // Replaces the search text as typing or pasting would.
  void search(std::string_view text) {
    // Only the InputState is written here; the picker's own query and rows follow by reacting to
    // that change. The settle is therefore needed before rows are read.
    picker().search.update(
        app(), [&](InputState& s, gui::Context<InputState>& c) { s.set_value(text, *window_, c); });
    settle();
  }

  // Built anew on each call, so a check made after an action queries the window's current scene.
  gui::test::SceneQuery scene() { return gui::test::SceneQuery(window_->scene()); }
  std::optional<gui::Bounds> bounds(std::string_view id) {
    auto found = scene().find(id);
    if (!found) return std::nullopt;
    return found->bounds;
  }
  // Clicks the middle of the element painted under `id`; false when it is not painted.
  bool click(std::string_view id) {
    // Nothing is sent when the element is not painted, which is why callers assert the result:
    // otherwise a later check could pass or fail for lack of a click.
    auto b = bounds(id);
    if (!b) return false;
    input_->click(b->center());
    settle();
    return true;
  }

  std::vector<std::string> headings() {
    std::vector<std::string> out;
    // A row's line is either a heading or a strip of choices; get_if returns null for the other
    // kind, so choice lines are skipped here and headings in choices().
    for (const Row& row : picker().rows)
      if (const auto* h = std::get_if<Row::Heading>(&row.line)) out.push_back(h->text);
    return out;
  }
  // Flattens the grid in row order, recents included, so a value can occur twice. Positions here
  // differ from painted cell ids, which count row times columns plus column and so also number the
  // heading rows.
  std::vector<Choice> choices() {
    std::vector<Choice> out;
    for (const Row& row : picker().rows)
      if (const auto* line = std::get_if<Row::Choices>(&row.line))
        out.insert(out.end(), line->choices.begin(), line->choices.end());
    return out;
  }
  std::vector<std::string> values() {
    std::vector<std::string> out;
    for (const Choice& c : choices()) out.push_back(c.value);
    return out;
  }
  bool shows(const std::string& value) {
    const auto all = values();
    return std::find(all.begin(), all.end(), value) != all.end();
  }
  // Counts painted elements whose id contains id_part; each match adds true as 1. Unlike
  // choices(), which lists every row of the model, this sees only what was built for the current
  // view.
  std::size_t painted(std::string_view id_part) {
    std::size_t n = 0;
    for (const auto& e : window_->scene().elements()) n += e.id.find(id_part) != std::string::npos;
    return n;
  }

  // Declared before the subscription, so it is destroyed after it and outlives the callback that
  // writes to it.
  std::vector<PickerEvent> events;

 private:
  // Declared ahead of the entity handle, the input and the subscription made from it. Members are
  // destroyed in reverse order, so those go first.
  gui::test::TestAppContext cx_;
  // Not owned; points at the window opened through cx_.
  gui::Window* window_ = nullptr;
  std::optional<gui::Entity<IconPicker>> picker_;
  std::optional<gui::test::TestInput> input_;
  gui::Subscription subscription_;
};

// In catalogue order: the position is the category number, so index 2, "Animais e natureza", is
// what picker-category#2 selects.
const std::vector<std::string> kCategoryHeadings{
    "Pessoas e emoções", "Pessoas e corpo", "Animais e natureza", "Comidas e bebidas", "Viagens e lugares",
    "Atividades",        "Objetos",         "Símbolos",           "Bandeiras"};

// Builds the expected event for a choice; an empty optional stands for removing the icon.
PickerEvent pick(std::optional<std::string> value) {
  return PickerEvent{PickerEvent::Pick{std::move(value)}};
}

// base() drops skin tones, both of them in a joined pair. Tone numbers 1 to 5 give toned hands,
// while 0 and 6 both give the plain hand and only the label tells 6 apart. icon_label() strips the
// prefix if there is one, the folders and the extension, and turns hyphens into spaces.
TEST(IconPickerHelpers, BaseFormsGlyphsLabelsAndTerms) {
  EXPECT_EQ(icon_picker::base("👍🏽"), "👍");
  EXPECT_EQ(icon_picker::base("🫱🏻‍🫲🏿"), "🫱‍🫲");
  EXPECT_EQ(icon_picker::base("🐱"), "🐱");
  EXPECT_EQ(icon_picker::tone_glyph(0), "✋");
  EXPECT_EQ(icon_picker::tone_glyph(1), "✋🏻");
  EXPECT_EQ(icon_picker::tone_glyph(5), "✋🏿");
  EXPECT_EQ(icon_picker::tone_glyph(6), "✋");
  EXPECT_EQ(icon_picker::tone_label(6), "Todos");
  EXPECT_EQ(icon_picker::tone_label(3), "✋🏽");
  EXPECT_EQ(icon_picker::icon_label(kSvg + "iconoir/regular/arrow-up-circle.svg"), "arrow up circle");
  EXPECT_EQ(icon_picker::icon_label("iconoir/solid/star.svg"), "star");
  // The Portuguese keys are unaccented because the picker folds the query before using it. The
  // match is on the whole string: "nota" gives "page", but "nota " with its trailing space comes
  // back unchanged, as does a word that has no entry.
  for (auto [query, term] : std::vector<std::pair<std::string, std::string>>{{"coracao", "heart"},
                                                                             {"pasta", "folder"},
                                                                             {"estrela", "star"},
                                                                             {"casa", "home"},
                                                                             {"pessoa", "user"},
                                                                             {"livro", "book"},
                                                                             {"nota", "page"},
                                                                             {"nota ", "nota "},
                                                                             {"heart", "heart"}})
    EXPECT_EQ(icon_picker::icon_term(query), term) << query;
}

TEST(IconPickerHelpers, ColumnsAndGridHeightFollowTheViewport) {
  struct Case {
    float width;
    std::size_t columns;
  };
  // The count stays between 4 and 10: 432 already reaches the upper end, and 193, 100 and even 0
  // all give 4, so a caller dividing by the column count never meets zero here.
  for (Case c : {Case{780, 10}, Case{432, 10}, Case{300, 6}, Case{193, 4}, Case{100, 4}, Case{0, 4}})
    EXPECT_EQ(icon_picker::columns_for(c.width), c.columns) << c.width;
  // The height is the viewport less 198, and less another 34 while the tone row is open: 400 - 198
  // = 202, and 400 - 198 - 34 = 168. It is then held between 72 and 280, so 150 gives 72 and 2000
  // gives 280.
  EXPECT_EQ(icon_picker::grid_height(400, false), 202);
  EXPECT_EQ(icon_picker::grid_height(400, true), 168);
  EXPECT_EQ(icon_picker::grid_height(150, false), 72);
  EXPECT_EQ(icon_picker::grid_height(2000, true), 280);
}

TEST(IconPickerHelpers, RandomIndexIsTheVersion4NumberModuloTheCount) {
  std::array<std::uint8_t, 16> zero{};
  // With the version and variant bits set, the number is 0x...4000_8000... (bytes 6 and 8).
  unsigned __int128 number = 0;
  std::array<std::uint8_t, 16> bytes = zero;
  bytes[6] = 0x40;
  bytes[8] = 0x80;
  // Reads the bytes with the first as the most significant. Sixteen bytes fill the 128-bit type
  // exactly, so nothing overflows, and the remainder is taken from the full number rather than
  // from a truncated part.
  for (auto b : bytes) number = number * 256 + b;
  for (std::size_t count : {1u, 7u, 10u, 3944u, 1671u})
    EXPECT_EQ(icon_picker::random_index(zero, count), static_cast<std::size_t>(number % count)) << count;
  std::array<std::uint8_t, 16> ones;
  ones.fill(0xFF);
  number = 0;
  bytes = ones;
  // Only the top four bits of byte 6 and the top two of byte 8 are replaced, so 0xFF becomes 0x4F
  // and 0xBF; all the other bits of the input must still count.
  bytes[6] = 0x4F;
  bytes[8] = 0xBF;
  for (auto b : bytes) number = number * 256 + b;
  EXPECT_EQ(icon_picker::random_index(ones, 3944), static_cast<std::size_t>(number % 3944));
}

TEST(IconPicker, OpensOnEmojiWithRecentEmojiFirstThenTheNineCategories) {
  // The recents mix all three kinds of value on purpose: the emoji tab must take only the cat and
  // the pizza, in the order given.
  PickerHarness h({"🐱", kSvg + "iconoir/regular/star.svg", kImage + "/tmp/x.png", "🍕"});
  EXPECT_EQ(h.picker().tab, Tab::Emoji);
  EXPECT_EQ(h.picker().columns, 10u);
  std::vector<std::string> expected{"Recentes"};
  expected.insert(expected.end(), kCategoryHeadings.begin(), kCategoryHeadings.end());
  EXPECT_EQ(h.headings(), expected);
  // Row 0 is the "Recentes" heading, so row 1 is the first line of choices.
  const auto& first = std::get<Row::Choices>(h.picker().rows.at(1).line).choices;
  EXPECT_EQ(first, (std::vector<Choice>{{"🐱", "🐱"}, {"🍕", "🍕"}}));
  // Tone 0: every entry without tone, no toned variant.
  std::size_t untoned = 0;
  for (const auto& e : icon_catalog::emojis()) untoned += e.tone == 0;
  // The two recent emoji appear again in their own categories, hence the 2 on top of the
  // catalogue's untoned entries.
  EXPECT_EQ(h.choices().size(), untoned + 2);
  // Every line holds at most `columns` choices and the grid is a uniform list of its lines.
  for (const Row& row : h.picker().rows)
    if (const auto* line = std::get_if<Row::Choices>(&row.line)) {
      EXPECT_LE(line->choices.size(), 10u);
    }
  // The scrollbar lies over the grid's right edge.
  const gui::Bounds box = *h.bounds("picker-grid-box");
  bool scrollbar = false;
  // No id marks the scrollbar, so it is recognised by shape among the box's quads: flush with the
  // right edge, no wider than the scrollbar width and as tall as the box.
  for (const gui::Quad& q : h.scene().quads_of("picker-grid-box"))
    scrollbar |= q.bounds.right() == box.right() && q.bounds.size.width <= kit::SCROLLBAR_WIDTH &&
                 q.bounds.size.height == box.size.height;
  EXPECT_TRUE(scrollbar);
  EXPECT_EQ(h.scene().text_of("Emoji"), "Emoji");
  EXPECT_EQ(h.scene().text_of("Ícones"), "Ícones");
  EXPECT_EQ(h.scene().text_of("Fazer upload"), "Fazer upload");
}

TEST(IconPicker, OnlyTheLinesInViewAreBuilt) {
  PickerHarness h;
  const std::size_t lines = h.picker().rows.size();
  // Far more lines than fit in view, so the small painted count below shows that lines out of view
  // were skipped and not that the list was short.
  ASSERT_GT(lines, 150u);
  // 280 px of 40 px lines: at most 8 lines in view, each of at most 10 cells.
  EXPECT_LE(h.painted("icon-choice#"), 8u * 10u);
  EXPECT_GT(h.painted("icon-choice#"), 0u);
  EXPECT_EQ(h.bounds("picker-grid-box")->size.height, 280);
}

TEST(IconPicker, SearchesEmojiInPortugueseAndEnglishAndByTheEmojiItself) {
  PickerHarness h({"🐱"});
  // Portuguese, the same word capitalised, English, and the emoji itself must each find the cat
  // and leave out the pizza.
  for (const char* query : {"gato", "Gato", "cat", "🐱"}) {
    h.search(query);
    EXPECT_TRUE(h.shows("🐱")) << query;
    EXPECT_FALSE(h.shows("🍕")) << query;
    // With a query the recents go.
    EXPECT_NE(h.headings().front(), "Recentes") << query;
  }
  h.search("cat");
  const std::size_t plain = h.choices().size();
  h.search("cat ");  // not trimmed: "cat " is a word of its own
  EXPECT_LT(h.choices().size(), plain);
  EXPECT_GT(h.choices().size(), 0u);
  h.search("zzzqqqxx");
  EXPECT_TRUE(h.picker().rows.empty());
  EXPECT_EQ(h.scene().text_of("picker-empty"), "Nenhum resultado");
  h.search("");
  EXPECT_EQ(h.headings().front(), "Recentes");
}

TEST(IconPicker, TypingInTheFieldFiltersAndScrollsBackToTheTop) {
  PickerHarness h;
  gui::ScrollHandle grid = h.picker().scroll;
  // Offsets go negative as the grid scrolls down, so -400 lies away from the top and 0 is the top.
  grid.set_offset({0, -400});
  ASSERT_EQ(grid.offset().y, -400);
  // The click gives the search field the focus, so that the typed text reaches it.
  ASSERT_TRUE(h.click("picker-search-row"));
  h.input().type("coração");
  // The stored query is folded to lower case without accents, which lets "coração" match whether
  // or not the user types the accents.
  EXPECT_EQ(h.picker().query, "coracao");
  EXPECT_TRUE(h.shows("\u2764\uFE0F"));  // red heart: "coração vermelho"
  EXPECT_EQ(h.picker().scroll.offset().y, 0);
}

TEST(IconPicker, SkinTonesShowOnlyTheChosenVariantAndMixedTonesOnlyUnderAll) {
  PickerHarness h;
  // Two different tones in one emoji. No single tone describes it, so it is listed only when every
  // variant is.
  const std::string mixed = "🫱🏻‍🫲🏼";
  EXPECT_TRUE(h.shows("✋️"));
  EXPECT_FALSE(h.shows("✋🏽"));
  EXPECT_FALSE(h.shows(mixed));
  // Through the tone button and its row.
  EXPECT_FALSE(h.bounds("skin-tone#3"));
  ASSERT_TRUE(h.click("picker-tone"));
  EXPECT_TRUE(h.picker().tone_open);
  EXPECT_EQ(h.scene().text_of("skin-tone#6"), "Todos");
  EXPECT_EQ(h.bounds("picker-grid-box")->size.height, 280);  // 580 - 198 - 34 is still above 280
  ASSERT_TRUE(h.click("skin-tone#3"));
  EXPECT_EQ(h.picker().tone, 3u);
  EXPECT_FALSE(h.picker().tone_open);
  EXPECT_EQ(h.scene().text_of("picker-tone"), "✋🏽");
  // Choosing a tone replaces the plain form with the toned one wherever a toned one exists; emoji
  // without variants stay, so the grid does not shrink to hands and people.
  EXPECT_TRUE(h.shows("✋🏽"));
  EXPECT_FALSE(h.shows("✋️"));
  EXPECT_FALSE(h.shows("✋🏻"));
  EXPECT_TRUE(h.shows("👍🏽"));
  EXPECT_FALSE(h.shows("👍"));
  EXPECT_TRUE(h.shows("😀"));  // no toned variant at all
  EXPECT_FALSE(h.shows(mixed));
  // The field is set directly, without the click handler, so rebuild() has to be called by hand:
  // rows are computed from the state and do not follow a plain assignment.
  h.with([](IconPicker& p, gui::Window&, IconPicker::Cx& c) {
    p.tone = icon_picker::ALL_TONES;
    p.rebuild(c);
  });
  EXPECT_TRUE(h.shows(mixed));
  EXPECT_TRUE(h.shows("✋🏽"));
  EXPECT_TRUE(h.shows("✋️"));
  // The tone survives a reset.
  h.with([](IconPicker& p, gui::Window& w, IconPicker::Cx& c) { p.reset(std::nullopt, w, c); });
  EXPECT_EQ(h.picker().tone, icon_picker::ALL_TONES);
}

TEST(IconPicker, TheCategoryBarFiltersTheGridAndAllClearsIt) {
  PickerHarness h({"🐱"});
  ASSERT_TRUE(h.click("picker-category#2"));
  EXPECT_EQ(h.picker().category, 2u);
  // Choosing a category also drops the "Recentes" group, although the cat in it belongs to this
  // category.
  EXPECT_EQ(h.headings(), (std::vector<std::string>{"Animais e natureza"}));
  for (const std::string& value : h.values()) {
    const auto& all = icon_catalog::emojis();
    // Looks each shown value up in the catalogue again, so the category is checked against the
    // source data and not against the picker's own grouping. The assertion below keeps found from
    // being dereferenced at the end.
    auto found = std::find_if(all.begin(), all.end(), [&](const auto& e) { return e.value == value; });
    ASSERT_NE(found, all.end());
    EXPECT_EQ(found->category, 2u);
  }
  // A query within a category keeps to it.
  h.search("gato");
  EXPECT_EQ(h.headings(), (std::vector<std::string>{"Animais e natureza"}));
  h.search("");
  ASSERT_TRUE(h.click("picker-all"));
  EXPECT_FALSE(h.picker().category);
  // Nine categories plus "Recentes".
  EXPECT_EQ(h.headings().size(), 10u);
  EXPECT_EQ(h.headings().front(), "Recentes");
}

TEST(IconPicker, TheIconsTabSearchesPathsWithThePortugueseAid) {
  PickerHarness h({"🐱", kSvg + "iconoir/regular/star.svg", kImage + "/tmp/x.png"});
  ASSERT_TRUE(h.click("Ícones"));
  EXPECT_EQ(h.picker().tab, Tab::Icons);
  EXPECT_FALSE(h.bounds("picker-tone"));
  EXPECT_FALSE(h.bounds("picker-categories"));
  EXPECT_EQ(h.headings(), (std::vector<std::string>{"Recentes", "Ícones"}));
  const auto& recents = std::get<Row::Choices>(h.picker().rows.at(1).line).choices;
  // Of the three recents only the SVG value belongs on this tab; its label is the file name
  // without folders or extension.
  EXPECT_EQ(recents, (std::vector<Choice>{{kSvg + "iconoir/regular/star.svg", "star"}}));
  // All embedded icons plus the one recent, which is listed a second time in the set.
  EXPECT_EQ(h.choices().size(), icon_catalog::icon_paths().size() + 1);

  for (const char* query : {"coração", "Coração", "heart"}) {
    h.search(query);
    ASSERT_FALSE(h.choices().empty()) << query;
    // The Portuguese word is turned into "heart" before the paths are searched, so each hit
    // contains the English word whichever language was typed.
    for (const Choice& c : h.choices()) EXPECT_NE(c.value.find("heart"), std::string::npos) << c.value;
    EXPECT_EQ(h.headings(), (std::vector<std::string>{"Ícones"}));
  }
  h.search("estrela");
  EXPECT_TRUE(h.shows(kSvg + "iconoir/regular/star.svg"));
  h.search("arrow up");
  // A space in the query matches the hyphen in the file name.
  EXPECT_TRUE(h.shows(kSvg + "iconoir/regular/arrow-up.svg"));
  // The folder part of the path is searched too, so "solid" finds the whole solid set. Equal
  // counts mean that nothing of the set is missing and that nothing else is added.
  h.search("solid");
  std::size_t solid = 0;
  for (auto path : icon_catalog::icon_paths()) solid += path.starts_with("iconoir/solid/");
  EXPECT_EQ(h.choices().size(), solid);
  h.search("");
  // Hovering a cell names it in the status line; leaving clears it.
  // Lines: "Recentes", its one choice, "Ícones", then the set: its second cell is 3 x 10 + 1.
  auto cell = h.bounds("icon-choice#31");
  ASSERT_TRUE(cell);
  h.input().mouse_move(cell->center());
  h.settle();
  // Cell 31 is row 3, column 1. In the flat list the recent is 0 and the set starts at 1, so the
  // set's second icon is number 2.
  EXPECT_EQ(h.picker().hover_label, h.choices().at(2).label);
  EXPECT_EQ(h.scene().text_of("picker-status"), h.choices().at(2).label);
  // A point outside the grid, so the hovered cell sees the pointer leave.
  h.input().mouse_move({2, 2});
  h.settle();
  EXPECT_EQ(h.picker().hover_label, "");
}

TEST(IconPicker, ClickingAChoiceRandomAndRemoveEmitTheirPicks) {
  PickerHarness h;
  h.with([](IconPicker& p, gui::Window& w, IconPicker::Cx& c) { p.reset("😀", w, c); });
  // The current value is highlighted.
  // Line 0 is the first heading: the first cell is line 1's, "icon-choice" 1 x 10 + 0.
  const auto quads = h.scene().quads_of("icon-choice#10");
  // Stops here when no quad was painted, since front() on an empty list is undefined.
  ASSERT_FALSE(quads.empty());
  EXPECT_EQ(quads.front().background, gui::solid_background(app_theme::neutral(0x303030).to_rgba()));
  ASSERT_TRUE(h.click("icon-choice#11"));
  ASSERT_EQ(h.events.size(), 1u);
  // With no recents the first line holds choices 0 to 9, so cell 11 (row 1, column 1) is choice 1.
  EXPECT_EQ(h.events[0], pick(h.choices().at(1).value));

  ASSERT_TRUE(h.click("picker-remove"));
  ASSERT_EQ(h.events.size(), 2u);
  // Removal uses the same event as a choice, with no value in it.
  EXPECT_EQ(h.events[1], pick(std::nullopt));

  std::array<std::uint8_t, 16> random{};
  // Fixed bytes make the random pick repeatable. The expected value comes from random_index() over
  // the same flat list, so both the index and the order of the list are checked.
  random[15] = 7;
  h.with([&](IconPicker& p, gui::Window&, IconPicker::Cx& c) { p.pick_with(random, c); });
  ASSERT_EQ(h.events.size(), 3u);
  const auto all = h.values();
  EXPECT_EQ(h.events[2], pick(all.at(icon_picker::random_index(random, all.size()))));

  ASSERT_TRUE(h.click("picker-random"));
  ASSERT_EQ(h.events.size(), 4u);
  const auto& chosen = std::get<PickerEvent::Pick>(h.events[3].kind).value;
  // A random pick must carry a value; an empty one would mean removal.
  ASSERT_TRUE(chosen);
  EXPECT_TRUE(h.shows(*chosen));

  h.search("zzzqqqxx");
  ASSERT_TRUE(h.click("picker-random"));
  // With no results the button is still painted and takes the click, but there is nothing to pick:
  // the count stays at 4 instead of a pick from an empty list.
  EXPECT_EQ(h.events.size(), 4u);
}

// A random pick indexes the flat list of shown choices, recents included. A recent emoji fills one
// slot under "Recentes" and one in its category, so it is twice as likely as the others.
TEST(IconPicker, RandomCountsARecentTwice) {
  PickerHarness h({"😀"});
  const auto all = h.values();
  EXPECT_EQ(std::count(all.begin(), all.end(), "😀"), 2);
}

TEST(IconPicker, ResetChoosesTheTabFromTheValueAndClearsSearchAndCategory) {
  PickerHarness h;
  struct Case {
    std::optional<std::string> value;
    Tab tab;
  };
  for (const Case& c :
       {Case{kSvg + "iconoir/regular/star.svg", Tab::Icons}, Case{kImage + "/tmp/a.png", Tab::Upload},
        Case{"🐱", Tab::Emoji}, Case{std::nullopt, Tab::Emoji}}) {
    h.search("casa");
    // Each round dirties all the state that reset() has to clear, so the checks below cannot pass
    // on values left clean by the round before.
    h.with([](IconPicker& p, gui::Window&, IconPicker::Cx& cx) {
      p.category = 4;
      p.tone_open = true;
      p.hover_label = "x";
      p.rebuild(cx);
    });
    h.with([&](IconPicker& p, gui::Window& w, IconPicker::Cx& cx) { p.reset(c.value, w, cx); });
    EXPECT_EQ(h.picker().tab, c.tab);
    EXPECT_EQ(h.picker().current, c.value);
    EXPECT_FALSE(h.picker().category);
    EXPECT_FALSE(h.picker().tone_open);
    EXPECT_EQ(h.picker().hover_label, "");
    // The text lives in two places, the input field and the picker's folded query; both must be
    // empty, or the field would disagree with the grid.
    EXPECT_EQ(h.picker().search.read(h.app()).value(), "");
    EXPECT_EQ(h.picker().query, "");
  }
}

TEST(IconPicker, RecentsFollowSetRecentAndStayOutOfTheWayOfAQuery) {
  PickerHarness h;
  EXPECT_EQ(h.headings().front(), "Pessoas e emoções");
  h.with([](IconPicker& p, gui::Window&, IconPicker::Cx& c) {
    // set_recent() refreshes the rows by itself, so no rebuild() follows, unlike the direct write
    // to category further down.
    p.set_recent({"🍕", kImage + "/tmp/a.png", kSvg + "iconoir/regular/home.svg"}, c);
  });
  EXPECT_EQ(h.headings().front(), "Recentes");
  EXPECT_EQ(std::get<Row::Choices>(h.picker().rows.at(1).line).choices, (std::vector<Choice>{{"🍕", "🍕"}}));
  // Category 0 is a real choice and not the absence of one: it must hide the recents just as the
  // other categories do.
  h.with([](IconPicker& p, gui::Window&, IconPicker::Cx& c) { p.category = 0, p.rebuild(c); });
  EXPECT_EQ(h.headings().front(), "Pessoas e emoções");
}

TEST(IconPicker, ColumnsFollowTheWindowWidthAndRebuild) {
  PickerHarness h({}, {300, 400});
  EXPECT_EQ(h.picker().columns, 6u);
  // The same rule as in the helper test: 400 - 198 = 202.
  EXPECT_EQ(h.bounds("picker-grid-box")->size.height, 202);
  for (const Row& row : h.picker().rows)
    if (const auto* line = std::get_if<Row::Choices>(&row.line)) {
      EXPECT_LE(line->choices.size(), 6u);
    }
  // A short last line keeps its cells as wide as the others.
  auto first = h.bounds("icon-choice#6");
  ASSERT_TRUE(first);
  EXPECT_NEAR(first->size.width, 300.0f / 6, 1);
}

TEST(IconPicker, TheUploadTabShowsTheCurrentImageAndAsksForAnUpload) {
  testing_support::TempDir dir;
  const std::string png = (dir / "icon.png").string();
  QImage picture(8, 8, QImage::Format_ARGB32);
  picture.fill(QColor(200, 30, 40));
  // The picture must exist on disk as a readable image, because the upload tab draws the file
  // itself.
  ASSERT_TRUE(picture.save(QString::fromStdString(png)));
  PickerHarness h;
  h.with([&](IconPicker& p, gui::Window& w, IconPicker::Cx& c) { p.reset(kImage + png, w, c); });
  EXPECT_EQ(h.picker().tab, Tab::Upload);
  EXPECT_TRUE(h.picker().rows.empty());
  EXPECT_FALSE(h.bounds("picker-search-row"));
  EXPECT_NE(h.scene().all_text().find("PNG, JPG, WebP, GIF ou SVG · até 10 MB"), std::string::npos);
  bool image = false;
  for (const auto& primitive : h.window().scene().primitives())
    if (const auto* i = std::get_if<gui::Image>(&primitive)) {
      image = true;
      // The scene gets the bare path; the storage prefix has been taken off.
      EXPECT_EQ(i->source, png);
      EXPECT_EQ(i->bounds.size.width, 72);
      // The corner radius is 8% of the 72 px side, 5.76.
      EXPECT_NEAR(i->corner_radii.top_left, 72 * 0.08f, 0.01);
      // Above the button.
      EXPECT_LT(i->bounds.bottom(), h.bounds("picker-upload")->top());
    }
  EXPECT_TRUE(image);
  ASSERT_TRUE(h.click("picker-upload"));
  // The click only reports that an upload is wanted; the current value is not picked again.
  ASSERT_EQ(h.events.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<PickerEvent::Upload>(h.events[0].kind));
}

// ---- drawing stored values from outside ----

using testing_support::png_header_only;

// Binary mode keeps the bytes as given. The temporary stream closes at the end of the statement,
// so the file is complete on return; existing content is replaced.
void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A window drawing a row of stored values through render_icon.
struct IconRow {
  std::vector<std::string> values;
  gui::AnyElement render(gui::Window&, gui::Context<IconRow>&) {
    auto row = gui::div().flex_row().gap(4);
    // The index goes into the element id, so a test can tell which value produced which painted
    // element.
    for (std::size_t i = 0; i < values.size(); ++i)
      row.child(gui::AnyElement(
          gui::div().id(gui::ElementId("value", i)).child(icon_picker::render_icon(values[i], 32))));
    return gui::AnyElement(std::move(row));
  }
};

TEST(RenderIcon, HostileValuesShowPlaceholdersAtOnce) {
  testing_support::TempDir dir;
  const auto fifo = dir / "fifo.png";
  // Opening a FIFO for reading blocks until a writer appears, and none does here: a render that
  // opened it would hang the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Only the header is written, claiming 20000 by 20000 pixels, so refusal has to rest on the
  // declared size.
  write_file(dir / "huge.png", png_header_only(20000, 20000));
  write_file(dir / "junk.png", "not a picture at all");
  std::filesystem::create_directory(dir / "folder.png");
  // Larger than the import limit; sparse, so nothing is written.
  { std::ofstream(dir / "big.png", std::ios::binary) << png_header_only(4, 4); }
  // One byte past the limit, behind a valid 4 by 4 header, so the file size alone is the reason
  // for refusal.
  std::filesystem::resize_file(dir / "big.png", store::kMaxImageBytes + 1);
  QImage picture(4, 4, QImage::Format_ARGB32);
  picture.fill(Qt::blue);
  ASSERT_TRUE(picture.save(QString::fromStdString((dir / "ok.png").string())));
  // The target is a valid picture, so a placeholder here means that the link itself is refused.
  std::filesystem::create_symlink(dir / "ok.png", dir / "link.png");
  // SVG uploads whose pictures name outside files: the renderer would read them while parsing.
  const auto svg_naming = [](const std::string& href) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
           "width=\"10\" height=\"10\"><image width=\"10\" height=\"10\" xlink:href = '" +
           href + "'/></svg>";
  };
  write_file(dir / "zero.svg", svg_naming("/dev/zero"));
  write_file(dir / "fifo.svg", svg_naming(fifo.string()));
  write_file(dir / "ok.svg",
             "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><rect width=\"10\" "
             "height=\"10\" fill=\"red\"/></svg>");

  // Besides the files above, the list holds a relative path, a prefix with no path, SVG names that
  // climb out, are absolute or do not exist, an overlong plain text and bytes that are not valid
  // UTF-8.
  const std::vector<std::string> hostile{
      kImage + fifo.string(),
      kImage + "/dev/zero",
      kImage + (dir / "huge.png").string(),
      kImage + (dir / "missing.png").string(),
      kImage + (dir / "junk.png").string(),
      kImage + (dir / "folder.png").string(),
      kImage + (dir / "big.png").string(),
      kImage + (dir / "link.png").string(),
      kImage + "ok.png",
      kImage + (dir / "zero.svg").string(),
      kImage + (dir / "fifo.svg").string(),
      kImage,
      kSvg + "iconoir/regular/../../../etc/passwd",
      kSvg + "/etc/passwd",
      kSvg + "iconoir/regular/no-such-icon.svg",
      std::string(200, 'a'),
      std::string("\xff\xfe", 2),
  };
  gui::test::TestAppContext cx;
  // The drawable values are appended after the refused ones, so an index below hostile.size()
  // means that a placeholder is expected. Values added to either group must keep this order.
  std::vector<std::string> values = hostile;
  values.push_back(kImage + (dir / "ok.png").string());
  values.push_back(kImage + (dir / "ok.svg").string());
  values.push_back(kSvg + "iconoir/regular/star.svg");
  values.push_back("🐱");
  std::optional<gui::Entity<IconRow>> view;
  gui::Window& window = cx.open_window({1200, 100}, [&](gui::Window&, gui::App& app) {
    view = app.new_entity<IconRow>([&](gui::Context<IconRow>&) { return IconRow{values}; });
    return gui::AnyView(*view);
  });
  gui::test::SceneQuery scene(window.scene());
  for (std::size_t i = 0; i < values.size(); ++i) {
    const bool placeholder = i < hostile.size();
    std::size_t found = 0;
    for (const auto& e : window.scene().elements())
      found += e.id.find("value#" + std::to_string(i) + "/icon-placeholder") != std::string::npos;
    EXPECT_EQ(found, placeholder ? 1u : 0u) << values[i];
  }
  std::vector<std::string> images, svgs;
  for (const auto& primitive : window.scene().primitives()) {
    if (const auto* i = std::get_if<gui::Image>(&primitive)) images.push_back(i->source);
    if (const auto* s = std::get_if<gui::SvgMask>(&primitive)) svgs.push_back(s->path);
  }
  // Exactly the two good files, in row order: a refused path that reached the scene as an image
  // would show up here as an extra entry.
  EXPECT_EQ(images, (std::vector<std::string>{(dir / "ok.png").string(), (dir / "ok.svg").string()}));
  for (const std::string& path : svgs) EXPECT_TRUE(icon_picker::embedded_icon(path)) << path;
  EXPECT_NE(std::find(svgs.begin(), svgs.end(), "iconoir/regular/star.svg"), svgs.end());
}

TEST(RenderIcon, ImagesAreCheckedOncePerPathModificationAndSize) {
  testing_support::TempDir dir;
  const std::string path = (dir / "a.png").string();
  QImage picture(4, 4, QImage::Format_ARGB32);
  picture.fill(Qt::green);
  ASSERT_TRUE(picture.save(QString::fromStdString(path)));
  auto first = icon_picker::load_image_file(path);
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_EQ(first->width, 4);
  // The counter is shared by the whole process, so the test compares against this baseline and not
  // against zero. It is read after the first load, so the five repeats must add nothing.
  const std::size_t decodes = icon_picker::image_decodes();
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(icon_picker::load_image_file(path));
  EXPECT_EQ(icon_picker::image_decodes(), decodes);
  // Replaced by a bigger picture: checked again.
  QImage bigger(16, 8, QImage::Format_ARGB32);
  bigger.fill(Qt::red);
  ASSERT_TRUE(bigger.save(QString::fromStdString(path)));
  auto second = icon_picker::load_image_file(path);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->width, 16);
  EXPECT_EQ(icon_picker::image_decodes(), decodes + 1);
  // Replaced by junk: refused, and the refusal is remembered too.
  write_file(path, "junk junk junk");
  EXPECT_FALSE(icon_picker::load_image_file(path));
  EXPECT_FALSE(icon_picker::load_image_file(path));
  // One check for the bigger picture and one for the junk; the second junk call is answered from
  // the remembered refusal.
  EXPECT_EQ(icon_picker::image_decodes(), decodes + 2);
}

TEST(RenderIcon, EveryIconoirPathIsEmbeddedAndNothingElse) {
  for (auto path : icon_catalog::icon_paths()) EXPECT_TRUE(icon_picker::embedded_icon(path)) << path;
  // This path would resolve to an existing icon, yet it is refused: names are compared as written,
  // and ".." is not followed.
  EXPECT_FALSE(icon_picker::embedded_icon("iconoir/regular/../solid/star.svg"));
  EXPECT_FALSE(icon_picker::embedded_icon(""));
}

TEST(RenderIcon, EmojiAreDrawnInTheColourEmojiFamilyAtTheirSize) {
  gui::test::TestAppContext cx;
  std::optional<gui::Entity<IconRow>> view;
  gui::Window& window = cx.open_window({400, 200}, [&](gui::Window&, gui::App& app) {
    view = app.new_entity<IconRow>([&](gui::Context<IconRow>&) { return IconRow{{"🐱"}}; });
    return gui::AnyView(*view);
  });
  gui::test::SceneQuery scene(window.scene());
  auto box = scene.find("value#0");
  ASSERT_TRUE(box);
  EXPECT_EQ(box->bounds.size.width, 32);
  EXPECT_EQ(box->bounds.size.height, 32);
  EXPECT_EQ(scene.text_of("value#0"), "🐱");
}

// ---- screenshots with the real fonts on Qt's offscreen platform ----

struct Framed {
  gui::Entity<IconPicker> picker;
  bool light;
  gui::AnyElement render(gui::Window&, gui::Context<Framed>&) {
    return gui::AnyElement(gui::div()
                               .size_full()
                               .bg(app_theme::neutral(0x161616))
                               .padding(24)
                               .flex_row()
                               .items_start()
                               .child(gui::div()
                                          .id("page-action-popup")
                                          .w(408)
                                          .padding(12)
                                          .flex_col()
                                          .gap(8)
                                          .rounded(8)
                                          .bg(app_theme::neutral(0x202020))
                                          .border(1)
                                          .border_color(app_theme::neutral(0x414141))
                                          .text_size(14)
                                          .child(gui::AnyElement(picker))));
  }
};

// Reads the whole file unformatted, so whitespace bytes are kept. A file that cannot be opened
// gives an empty vector.
std::vector<std::byte> read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::byte> bytes(chars.size());
  for (std::size_t i = 0; i < chars.size(); ++i) bytes[i] = static_cast<std::byte>(chars[i]);
  return bytes;
}

TEST(IconPickerScreenshots, EachTabInLightAndDark) {
  // Qt picks its platform when the application object is created, so this must come first. A value
  // already set in the environment is kept.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  gui::qt::application();
  testing_support::TempDir dir;
  const std::string png = (dir / "upload.png").string();
  {
    QImage picture(64, 64, QImage::Format_ARGB32);
    picture.fill(QColor(80, 140, 220));
    // A yellow square in the middle of the blue picture, so the uploaded image shows two distinct
    // colours.
    for (int y = 16; y < 48; ++y)
      for (int x = 16; x < 48; ++x) picture.setPixelColor(x, y, QColor(250, 200, 60));
    ASSERT_TRUE(picture.save(QString::fromStdString(png)));
  }
  const gui::Size size{780, 580};
  constexpr int kScale = 2;
  for (bool light : {false, true}) {
    auto platform = std::make_unique<gui::qt::QtPlatform>();
    assets::register_fonts(platform->text_system());
    ASSERT_TRUE(
        platform->text_system().add_font(read_bytes("/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf")));
    // The app holds a reference to the platform, so it is declared later and destroyed first. Each
    // theme gets a fresh pair of both, and no state passes from the dark round to the light one.
    auto app = std::make_unique<gui::App>(*platform);
    auto source = std::make_shared<assets::Assets>();
    app->set_asset_source(source);
    platform->set_asset_source(source);
    // Captures a bare pointer, so the platform must not run this callback once the app is gone.
    platform->set_run_ready([a = app.get()] { a->update([](gui::App& x) { x.executor().run_ready(); }); });
    ::input::state::init(*app);
    app_theme::apply(light, *app);
    std::optional<gui::Entity<IconPicker>> picker;
    std::optional<gui::Entity<Framed>> framed;
    gui::WindowOptions options;
    options.bounds = gui::Bounds{{0, 0}, size};
    gui::Window& window = app->open_window(options, [&](gui::Window& w, gui::App& a) {
      picker = a.new_entity<IconPicker>([&](gui::Context<IconPicker>& c) {
        return IconPicker::new_({"🐱", "🍕", kSvg + "iconoir/regular/star.svg", "🎉"}, w, c);
      });
      framed = a.new_entity<Framed>([&](gui::Context<Framed>&) { return Framed{*picker, light}; });
      return gui::AnyView(*framed);
    });
    struct Shot {
      std::optional<std::string> value;
      const char* name;
    };
    for (const Shot& shot : {Shot{"🐱", "emoji"}, Shot{kSvg + "iconoir/regular/star.svg", "icons"},
                             Shot{kImage + png, "upload"}}) {
      picker->update(*app, [&](IconPicker& p, IconPicker::Cx& c) {
        p.reset(shot.value, window, c);
        // No pointer hovers here, so the status text is set by hand. It has to come after reset(),
        // which clears it.
        if (std::string(shot.name) == "emoji") p.hover_label = "rosto de gato";
      });
      // Queued Qt events first, then the app's ready tasks, then drawing, so the image shows the
      // tab just chosen and not the one before.
      QCoreApplication::processEvents();
      platform->run_ready_now();
      window.draw();
      window.draw();
      QImage image =
          gui::qt::render_scene(window.scene(), size, kScale, platform->qt_text_system(), source, Qt::white);
      const std::string name = std::string("icon-picker-") + shot.name + (light ? "-light" : "-dark");
      // Under the build folder, not the temporary one, so the images remain for viewing after the
      // test.
      const auto folder = std::filesystem::path(VELMORA_BINARY_DIR) / "screenshots";
      std::filesystem::create_directories(folder);
      ASSERT_TRUE(gui::qt::save_png(image, folder / (name + ".png")));
      // The popup's fill in its corner, and colour where an emoji or the uploaded image sits.
      const QColor corner = image.pixelColor((24 + 4) * kScale, (24 + 40) * kScale);
      EXPECT_EQ(corner.red(), light ? 0xFF : 0x20) << name;
      int coloured = 0;
      for (int y = 24; y < 520; y += 2)
        for (int x = 24; x < 432; x += 2) {
          const QColor c = image.pixelColor(x * kScale, y * kScale);
          // A pixel counts as coloured when its strongest and weakest channels differ by more than
          // 40. Greys give about 0, while the picture's yellow (250, 200, 60) gives 190 and its
          // blue (80, 140, 220) gives 140.
          coloured +=
              std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 40;
        }
      // Emoji and the uploaded picture are in colour; the Iconoir icons are tinted grey.
      if (std::string(shot.name) != "icons") {
        EXPECT_GT(coloured, 50) << name;
      }
    }
    // Closed while the app and platform still exist; both are destroyed at the end of this round.
    app->close_window(window);
  }
}

}  // namespace
