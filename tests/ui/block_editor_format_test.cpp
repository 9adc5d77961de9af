// Inline formatting over one block's selection and over a selection across blocks, the style runs and
// font ranges the inputs receive, and the floating toolbar: where it sits, its buttons, and how it looks.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "gui/canvas.h"
#include "gui/qt/application.h"
#include "gui/qt/qt_platform.h"
#include "gui/qt/screenshot.h"
#include "gui/test/test_platform.h"
#include "input/actions.h"
#include "kit/popup_menu.h"
#include "src/app_theme.h"
#include "src/assets.h"
#include "tarvic-ui/src/theme.h"
#include "tests/common/qt_warnings.h"
#include "tests/ui/support/editor_harness.h"

namespace {

using block_editor::BlockEditor;
using block_editor::EditorEvent;
using block_editor::TextSelection;
using ui_test::EditorHarness;

// The component library's mode for one test, put back afterwards.
class ScopedMode {
 public:
  // The old mode is read in the initialiser list, before the body sets the new one. The other way
  // round, the destructor would put back the test's own mode and later tests would run in it.
  explicit ScopedMode(tarvic_ui::theme::ThemeMode mode) : saved_(tarvic_ui::theme::theme_mode()) {
    tarvic_ui::theme::set_theme(mode);
  }
  ~ScopedMode() { tarvic_ui::theme::set_theme(saved_); }

 private:
  tarvic_ui::theme::ThemeMode saved_;
};

// Each end of a TextSelection is a block index and an offset in that block's text: {{0, 4}, {2,
// 4}} runs from offset 4 of the first block to offset 4 of the third, with the whole second block
// between them.
void select_across(EditorHarness& h, TextSelection selection) {
  h.with([&](BlockEditor& e, gui::Window&, auto& c) { e.apply_text_selection(selection, c); });
}

// Goes through the editor's own `format`, which toggles: the tests make the same call once to set
// a mark and again to take it off.
void format(EditorHarness& h, std::string_view style) {
  h.with([&](BlockEditor& e, gui::Window& w, auto& c) { e.format(style, w, c); });
}

// One range for each block in page order, read from the inputs and not from the editor's
// `text_selection`, so a test can check that both agree.
std::vector<input::Range> selections(EditorHarness& h) {
  std::vector<input::Range> out;
  for (size_t i = 0; i < h.block_count(); ++i)
    out.push_back(h.editor().state(i).read(h.app()).selection_range());
  return out;
}

TEST(BlockEditorFormatTest, BoldAcrossThreeBlocksAndOffAgain) {
  const std::string page = "one two\n\nthree four\n\nfive six";
  EditorHarness h(page);
  // Offset 4 skips "one " in the first block and stops after "five" in the last, so the three
  // parts are "two", "three four" and "five".
  const TextSelection selection{{0, 4}, {2, 4}};
  select_across(h, selection);

  format(h, "bold");
  EXPECT_EQ(h.value(), "one **two**\n\n**three four**\n\n**five** six");
  EXPECT_EQ(h.editor().undo.size(), 1u);
  EXPECT_EQ(h.editor().text_selection, selection);
  // The offsets count the text without its Markdown marks. "two" stays at 4 to 7 although the page
  // now has asterisks around it, and the middle block is selected over all its 10 characters.
  EXPECT_EQ(selections(h), (std::vector<input::Range>{{4, 7}, {0, 10}, {0, 4}}));

  // Every selected part is bold now, so the same call removes the mark. It is recorded as a second
  // step and does not cancel the first.
  format(h, "bold");
  EXPECT_EQ(h.value(), page);
  EXPECT_EQ(h.editor().undo.size(), 2u);
  EXPECT_EQ(h.editor().text_selection, selection);

  // Going back one step undoes only the removal, so the page is bold again and not as it was first
  // read.
  h.with([](BlockEditor& e, gui::Window& w, auto& c) { e.history(false, w, c); });
  EXPECT_EQ(h.value(), "one **two**\n\n**three four**\n\n**five** six");
}

TEST(BlockEditorFormatTest, EachStyleAcrossTwoBlocks) {
  struct Case {
    std::string style;
    std::string markdown;
  };
  const std::vector<Case> cases{
      {"bold", "ab **cd**\n\n**ef** gh"},   {"italic", "ab *cd*\n\n*ef* gh"},
      {"strike", "ab ~~cd~~\n\n~~ef~~ gh"}, {"underline", "ab <u>cd</u>\n\n<u>ef</u> gh"},
      {"code", "ab `cd`\n\n`ef` gh"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    // A fresh editor for each style, so no mark, selection or undo step is carried from one case
    // to the next.
    EditorHarness h("ab cd\n\nef gh");
    // Offset 3 of "ab cd" is where "cd" starts, and offset 2 of "ef gh" is where "ef" ends.
    select_across(h, {{0, 3}, {1, 2}});
    format(h, c.style);
    EXPECT_EQ(h.value(), c.markdown);
    format(h, c.style);
    EXPECT_EQ(h.value(), "ab cd\n\nef gh");
  }
}

TEST(BlockEditorFormatTest, APartWithoutTheMarkMakesEveryPartCarryItAndKeepsTheMarkedSpans) {
  EditorHarness h("one two\n\n**three four**\n\nfive six");
  // Copied before formatting, so the check below compares against the spans as they were read. The
  // middle block is bold already; only its neighbours lack the mark, and they decide that the call
  // adds bold.
  const std::vector<blocks::Span> middle = h.block(1).spans();
  select_across(h, {{0, 4}, {2, 4}});
  format(h, "bold");
  EXPECT_EQ(h.value(), "one **two**\n\n**three four**\n\n**five** six");
  EXPECT_EQ(h.block(1).spans(), middle);
  // Untouched, the middle block still writes the Markdown it was read from.
  EXPECT_TRUE(h.block(1).is_untouched());
}

TEST(BlockEditorFormatTest, ACodeBlockInsideTheSelectionIsNeitherReadNorChanged) {
  EditorHarness h("plain words\n\n```\ncode\n```\n\nmore words");
  // The selection covers the code block entirely, from "words" in the block before it to "more" in
  // the block after it.
  select_across(h, {{0, 6}, {2, 4}});
  format(h, "italic");
  EXPECT_EQ(h.value(), "plain *words*\n\n```\ncode\n```\n\n*more* words");
  EXPECT_TRUE(h.block(1).is_untouched());
  // Already italic outside the code block: italic goes again.
  format(h, "italic");
  // The code block carries no italic. If it counted as a part without the mark, this second call
  // would add italic again instead of removing it.
  EXPECT_EQ(h.value(), "plain words\n\n```\ncode\n```\n\nmore words");
}

TEST(BlockEditorFormatTest, NothingToFormatRecordsNoStep) {
  struct Case {
    std::string name;
    std::string page;
    // When set, the case selects across blocks and `active` and `inside` are not used. When empty,
    // block `active` is activated and `inside` is selected in its input.
    std::optional<TextSelection> across;
    size_t active = 0;
    input::Range inside;
  };
  // In "only empty parts" the selection runs from the end of "abc" (offset 3 of 3) to the start of
  // "def" (offset 0). It touches two blocks but holds no character of either.
  const std::vector<Case> cases{
      {"caret only", "abc", std::nullopt, 0, {1, 1}},
      {"selection in a code block", "```\nabc\n```", std::nullopt, 0, {0, 2}},
      {"only empty parts", "abc\n\ndef", TextSelection{{0, 3}, {1, 0}}, 0, {}},
      {"only code blocks", "```\nabc\n```\n\n```\ndef\n```", TextSelection{{0, 1}, {1, 2}}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorHarness h(c.page);
    if (c.across) {
      select_across(h, *c.across);
    } else {
      // Activated first with the caret at the start of the range, then the input's selection is
      // widened to the whole range. For "caret only" both ends are 1 and nothing is selected.
      h.activate(c.active, c.inside.start);
      h.editor().state(c.active).update(
          h.app(), [&](auto& s, auto& cx) { s.set_byte_selection(c.inside.start, c.inside.end, cx); });
      h.settle();
    }
    format(h, "bold");
    EXPECT_EQ(h.value(), c.page);
    EXPECT_TRUE(h.editor().undo.empty());
    EXPECT_EQ(h.count(EditorEvent::Changed), 0u);
  }
  // No block at all is active.
  EditorHarness h("abc");
  // Nothing was activated or selected in this editor, so the call has to cope without any block to
  // work on.
  format(h, "bold");
  EXPECT_TRUE(h.editor().undo.empty());
}

TEST(BlockEditorFormatTest, FormattingInsideOneBlockRestoresAndFocusesItsSelection) {
  EditorHarness h("first\n\nsecond block");
  h.activate(1, 0);
  // "second " takes 7 bytes, so 7 to 12 is the word "block".
  h.editor().state(1).update(h.app(), [&](auto& s, auto& cx) { s.set_byte_selection(7, 12, cx); });
  h.settle();
  format(h, "code");
  EXPECT_EQ(h.value(), "first\n\nsecond `block`");
  // The backticks exist only in the Markdown. The text of the block has not changed, so the same
  // offsets still select the same word.
  EXPECT_EQ(h.editor().state(1).read(h.app()).selection_range(), (input::Range{7, 12}));
  EXPECT_TRUE(h.input_focused(1));
  EXPECT_EQ(h.editor().undo.size(), 1u);
  // The input paints the new mark at once.
  const auto& fonts = h.editor().state(1).read(h.app()).inline_font_ranges();
  // Asserted, not just expected, because the next line indexes the list.
  ASSERT_EQ(fonts.size(), 1u);
  EXPECT_EQ(fonts[0].first, (input::Range{7, 12}));
  // Toggled off again.
  format(h, "code");
  EXPECT_EQ(h.value(), "first\n\nsecond block");
  EXPECT_TRUE(h.editor().state(1).read(h.app()).inline_font_ranges().empty());
}

// ---- style runs and font ranges ----

TEST(BlockEditorFormatTest, InlineStylesFollowTheMarks) {
  ScopedMode dark(tarvic_ui::theme::ThemeMode::Dark);
  // The words start at 0, 6, 11, 14 and 19, and the calls below mark each word without the spaces
  // around it. The spaces stay in plain spans of their own.
  blocks::Block block = blocks::Block::new_(blocks::Kind::Paragraph{}, "plain bold it gone under");
  block.format(6, 10, "bold");
  block.format(11, 13, "italic");
  block.format(14, 18, "strike");
  block.format(19, 24, "underline");
  const auto runs = block_editor::inline_styles(block);
  ASSERT_EQ(runs.size(), block.spans().size());
  // Finds the run that holds the first character of `word`. Ranges are half open: "gone" starts at
  // 14 and matches the run 14 to 18, not the one that ends at 14.
  const auto run_at = [&](std::string_view word) {
    const size_t at = block.text().find(word);
    for (const auto& [range, style] : runs)
      if (range.start <= at && at < range.end) return style;
    // ADD_FAILURE and not a fatal assertion, because those return without a value and this lambda
    // has to return a style.
    ADD_FAILURE() << word;
    return gui::TextStyleRefinement{};
  };
  for (size_t i = 0; i < runs.size(); ++i) {
    // Runs and spans are matched by index, so their number, their order and their limits must all
    // agree.
    EXPECT_EQ(runs[i].first, (input::Range{block.spans()[i].range.start, block.spans()[i].range.end}));
    // Weight and style are always set.
    EXPECT_TRUE(runs[i].second.font_weight);
    EXPECT_TRUE(runs[i].second.font_style);
  }
  const gui::TextStyleRefinement plain = run_at("plain");
  EXPECT_EQ(plain.font_weight->value, 400);
  EXPECT_EQ(plain.font_style, gui::FontStyle::Normal);
  // The remaining fields are optionals that stay empty on a plain run. An empty field is not the
  // same as one set to a default colour or line.
  EXPECT_FALSE(plain.color);
  EXPECT_FALSE(plain.background);
  EXPECT_FALSE(plain.underline);
  EXPECT_FALSE(plain.strikethrough);
  EXPECT_EQ(run_at("bold").font_weight->value, 700);
  EXPECT_EQ(run_at("it").font_style, gui::FontStyle::Italic);
  ASSERT_TRUE(run_at("gone").strikethrough);
  EXPECT_EQ(run_at("gone").strikethrough->thickness, 1);
  EXPECT_FALSE(run_at("gone").underline);
  ASSERT_TRUE(run_at("under").underline);
  EXPECT_EQ(run_at("under").underline->thickness, 1);
  // Underlining alone sets no colour. That is what tells it apart from a link, which is underlined
  // and coloured.
  EXPECT_FALSE(run_at("under").color);
}

TEST(BlockEditorFormatTest, LinksAreUnderlinedInTheLinkGrey) {
  const blocks::Block block = blocks::Document::parse("see [link](https://x.y)").blocks[0];
  // The runs are worked out again on each call, so the same lambda gives the colours of whichever
  // mode is set at that moment. The text splits into "see " and the link, which makes the link the
  // last of two runs.
  const auto link = [&] {
    const auto runs = block_editor::inline_styles(block);
    EXPECT_EQ(runs.size(), 2u);
    return runs.back().second;
  };
  {
    // The inner block ends this mode before the light one is set below, so each ScopedMode saves
    // and restores the mode the test started with.
    ScopedMode dark(tarvic_ui::theme::ThemeMode::Dark);
    EXPECT_EQ(link().color, gui::rgb(0xD4D4D4));
    ASSERT_TRUE(link().underline);
    EXPECT_EQ(link().underline->thickness, 1);
  }
  ScopedMode light(tarvic_ui::theme::ThemeMode::Light);
  EXPECT_EQ(link().color, gui::rgb(0x404040));
}

TEST(BlockEditorFormatTest, InlineCodeColoursFollowTheMode) {
  const blocks::Block block = blocks::Document::parse("a `b` c").blocks[0];
  // The text without its backticks is "a b c", so the code run starts at offset 2. If no run
  // starts there, an empty style comes back and the colour checks fail.
  const auto code_run = [&] {
    for (const auto& [range, style] : block_editor::inline_styles(block))
      if (range.start == 2) return style;
    return gui::TextStyleRefinement{};
  };
  {
    ScopedMode dark(tarvic_ui::theme::ThemeMode::Dark);
    EXPECT_EQ(code_run().color, gui::rgb(0x8FD7A3));
    EXPECT_EQ(code_run().background, gui::rgb(0x203128));
  }
  {
    ScopedMode light(tarvic_ui::theme::ThemeMode::Light);
    EXPECT_EQ(code_run().color, gui::rgb(0x35764A));
    EXPECT_EQ(code_run().background, gui::rgb(0xEDF5EE));
  }
}

TEST(BlockEditorFormatTest, HeadingsAreBoldWithOrWithoutTheMark) {
  // The heading has a plain part and an italic part and no bold mark in its Markdown, so the
  // weight 700 can only come from the block's kind.
  const blocks::Block heading = blocks::Document::parse("## Plain *and italic*").blocks[0];
  for (const auto& [range, style] : block_editor::inline_styles(heading))
    EXPECT_EQ(style.font_weight->value, 700);
}

TEST(BlockEditorFormatTest, AdjacentCodeSpansShareOneFontRange) {
  blocks::Block block = blocks::Block::new_(blocks::Kind::Paragraph{}, "ab cd ef gh");
  // The code marks cover 0 to 2 and 2 to 5, and bold on 2 to 5 keeps them two separate spans. The
  // font ranges look only at code, so the two join into 0 to 5, while 9 to 11 stays apart because
  // 5 to 9 is plain.
  block.format(0, 2, "code");
  block.format(2, 5, "code");
  block.format(2, 5, "bold");  // a different span, still code
  block.format(9, 11, "code");
  const auto fonts = block_editor::inline_fonts(block);
  ASSERT_EQ(fonts.size(), 2u);
  EXPECT_EQ(fonts[0], (std::pair{input::Range{0, 5}, std::string("JetBrains Mono")}));
  EXPECT_EQ(fonts[1], (std::pair{input::Range{9, 11}, std::string("JetBrains Mono")}));
  // A code block's text is all code already: no ranges.
  blocks::Block code = block;
  // Only the kind differs from the block above. The code marks are all still there, so the empty
  // result comes from the kind alone.
  code.kind = blocks::Kind::Code{};
  EXPECT_TRUE(block_editor::inline_fonts(code).empty());
}

TEST(BlockEditorFormatTest, InputsGetTheirStylesWhenCreatedAndAgainOnAThemeChange) {
  EditorHarness h("x `code` y\n\n```\nraw\n```");
  {
    const auto& input = h.editor().state(0).read(h.app());
    ASSERT_FALSE(input.inline_highlights().empty());
    EXPECT_EQ(input.inline_font_ranges().size(), 1u);
  }
  EXPECT_TRUE(h.editor().state(1).read(h.app()).inline_font_ranges().empty());
  // Reads the styles stored in the input instead of computing new ones, which is how the test can
  // see whether the input was restyled.
  const auto code_colour = [&] {
    for (const auto& [range, style] : h.editor().state(0).read(h.app()).inline_highlights())
      if (range.start == 2) return style.color;
    return std::optional<gui::Rgba>();
  };
  const gui::Rgba before = code_colour().value();
  // Read before the mode is switched, because the last line needs to know which mode the test
  // started in.
  const bool light = tarvic_ui::theme::is_light();
  ScopedMode other(light ? tarvic_ui::theme::ThemeMode::Dark : tarvic_ui::theme::ThemeMode::Light);
  EXPECT_EQ(code_colour(), before) << "only a refresh restyles";
  h.with([](BlockEditor& e, gui::Window&, auto& c) { e.refresh_theme(c); });
  // `light` is the mode before the switch. A test that started in light is now in dark and expects
  // the dark code colour, and the reverse.
  EXPECT_EQ(code_colour(), gui::rgb(light ? 0x8FD7A3 : 0x35764A));
}

// ---- the floating toolbar ----

// Rows painted in the last frame, as the editor's view records them.
void record_rows(const gui::Window& window, const BlockEditor& editor) {
  gui::test::SceneQuery scene(window.scene());
  for (const blocks::Block& block : editor.document.blocks) {
    // A block that was not drawn is skipped and keeps whatever entry it had. The map is reached
    // through a pointer in the editor, so it can be filled in although `editor` is const.
    if (const auto row = scene.find("block-" + block.id)) (*editor.row_bounds)[block.id] = row->bounds;
  }
}

// The editor with the toolbar placed over one of its rows, as the editor's view places it: inside a
// box that covers the row.
struct ToolbarHost {
  // The same editor the fixture holds a handle to through this host. Changes made from a test show
  // up in the next frame.
  gui::Entity<BlockEditor> editor;
  // Index into the document's blocks. Empty means that the host draws no toolbar.
  std::optional<size_t> row;
  // True asks the editor for the inline formatting toolbar, false for the one of a selected block.
  bool formatting = true;
  // Called while painting, to store the bounds that the next frame's `render` reads.
  std::function<void(const gui::Window&, const BlockEditor&)> record;

  gui::AnyElement render(gui::Window&, gui::Context<ToolbarHost>& cx) {
    // The padding keeps free room above the first row. A toolbar over row 0 would otherwise lie
    // above the top of the window, where it could not be clicked.
    auto root =
        gui::div().id("host").size_full().relative().padding_top(kTopSpace).child(gui::AnyElement(editor));
    const BlockEditor& e = editor.read(cx.app());
    // A test may delete blocks while `row` is set, so the index is checked in every frame. A row
    // with no recorded bounds yet, as in the first frame, gets no toolbar either.
    if (row && *row < e.document.blocks.size()) {
      if (const auto bounds = e.row_bounds->find(e.document.blocks[*row].id); bounds != e.row_bounds->end()) {
        // Copied out of the map before the editor is updated, since the toolbar records its own
        // bounds in that same map.
        const gui::Bounds b = bounds->second;
        gui::AnyElement bar =
            editor.update(cx.app(), [&](BlockEditor& me, auto& ecx) { return me.toolbar(formatting, ecx); });
        // The box takes the bounds of the row as its offsets and size. That works because the host
        // is the window's root view and fills it, so positions in the host and in the window are
        // the same.
        root.child(gui::div()
                       .id("toolbar-row")
                       .absolute()
                       .left(b.left())
                       .top(b.top())
                       .w(b.size.width)
                       .h(b.size.height)
                       .child(std::move(bar)));
      }
    }
    // A canvas of size 0, placed absolutely, takes no room in the layout and exists for its paint
    // callback. It is added after the editor, so the rows are in the scene when the callback looks
    // for them.
    root.child(
        gui::canvas([](gui::Bounds, gui::Window&, gui::App&) { return true; },
                    [editor = editor, record = record](gui::Bounds, bool&, gui::Window& window,
                                                       gui::App& app) { record(window, editor.read(app)); })
            .absolute()
            .size(0));
    return gui::AnyElement(std::move(root));
  }
  static constexpr float kTopSpace = 80;
};

// A headless window holding a ToolbarHost.
class ToolbarFixture {
 public:
  template <class F>
  decltype(auto) with(F&& fn) {
    // The guard redraws in its destructor, which runs after `fn` has produced the return value.
    // The result can be passed straight on, and the caller still finds a scene that shows the
    // change.
    struct Settle {
      ToolbarFixture& f;
      ~Settle() { f.redraw(); }
    } settle{*this};
    return host_->read(app()).editor.update(app(),
                                            [&](BlockEditor& e, auto& c) { return fn(e, *window_, c); });
  }
  ToolbarFixture(std::string_view markdown, float width) {
    input::state::init(app());
    kit::popup_menu::init(app());
    // The callback creates the editor and fills `host_` while the window opens. The lines after
    // this one depend on it, since `with` reads `host_`.
    window_ = &cx_.open_window({width, 600}, [&](gui::Window& window, gui::App& app) {
      auto editor = app.new_entity<BlockEditor>(
          [&](gui::Context<BlockEditor>& c) { return BlockEditor::new_(window, c); });
      host_ = app.new_entity<ToolbarHost>([&](gui::Context<ToolbarHost>&) {
        return ToolbarHost{editor, std::nullopt, true, record_rows};
      });
      return gui::AnyView(*host_);
    });
    // Built only now because it needs the open window, which is why the member is an optional.
    input_.emplace(cx_, *window_);
    // Goes through `with`, so the page is drawn and its rows are recorded when the constructor
    // returns.
    with([&](BlockEditor& e, gui::Window& w, auto& c) { e.set_value(std::string(markdown), w, c); });
  }

  gui::App& app() { return cx_.app(); }
  gui::Window& window() { return *window_; }
  gui::test::TestInput& input() { return *input_; }
  const BlockEditor& editor() { return host_->read(app()).editor.read(app()); }

  // Shows the toolbar over `row`: drawn twice, since it places itself from the last frame's bounds.
  void show(size_t row, bool formatting) {
    host_->update(app(), [&](ToolbarHost& h, auto& c) {
      h.row = row;
      h.formatting = formatting;
      c.notify();
    });
    redraw();
  }
  // Pending work runs first so that both frames show it. After a block is deleted, the first draw
  // records the moved rows and the second places the toolbar by them.
  void redraw() {
    cx_.run_until_parked();
    cx_.draw(*window_);
    cx_.draw(*window_);
  }
  // The editor's view may draw a toolbar of its own as well: the host's copy is the one inside
  // "toolbar-row".
  std::optional<gui::PaintedElement> find(std::string_view id) {
    const gui::test::SceneQuery scene(window_->scene());
    // An element covers a range of the scene's primitives, and one that lies within the range of
    // "toolbar-row" belongs to the host's toolbar. With no such element, the first match anywhere
    // in the window is returned.
    if (const auto host = scene.find("toolbar-row")) {
      for (const gui::PaintedElement& found : scene.find_all(id))
        if (found.first >= host->first && found.last <= host->last) return found;
    }
    return scene.find(id);
  }
  // Throws if the row was never drawn, since `at` does not add an entry.
  gui::Bounds row_bounds(size_t index) { return editor().row_bounds->at(editor().document.blocks[index].id); }
  // Needs a selection in that block that has been painted; without one `value` throws.
  gui::Bounds first_line(size_t index) {
    return editor().state(index).read(app()).selection_first_line_bounds().value();
  }
  void click(std::string_view id) {
    // Clicks the centre of the element. An id that is not in the scene throws here and does not
    // send a click to some other place.
    const gui::Bounds b = find(id).value().bounds;
    input_->click({b.left() + b.size.width / 2, b.top() + b.size.height / 2});
    redraw();
  }
  bool dimmed(std::string_view id) {
    const auto element = find(id).value();
    // Looks through the primitives of the element for a pushed opacity below 1, the sign in the
    // scene that a button is drawn as disabled.
    for (size_t i = element.first; i < element.last; ++i) {
      if (const auto* o = std::get_if<gui::PushOpacity>(&window_->scene().primitives()[i]);
          o && o->opacity < 1)
        return true;
    }
    return false;
  }

 private:
  // Declared first and therefore destroyed last, after the host handle and the input that were
  // made from it.
  gui::test::TestAppContext cx_;
  gui::Window* window_ = nullptr;
  std::optional<gui::Entity<ToolbarHost>> host_;
  std::optional<gui::test::TestInput> input_;
};

// Each digit is the last digit of its own offset, which makes ranges easy to check: {30, 32}
// selects "01". There is no space in it, so it offers no word gap to break at.
const std::string kLongLine = "0123456789012345678901234567890123456789012345678901234567890123456789";

// Both steps run inside one `with`, so the window is redrawn once, with the caret already widened
// to the whole range.
void select_in_block(ToolbarFixture& f, size_t block, input::Range range) {
  f.with([&](BlockEditor& e, gui::Window& w, auto& c) {
    e.activate(block, range.start, w, c);
    e.state(block).update(c.app(),
                          [&](auto& s, auto& icx) { s.set_byte_selection(range.start, range.end, icx); });
  });
}

TEST(BlockEditorFormatTest, TheFormattingToolbarCentresOverTheFirstSelectedLineInsideItsRow) {
  struct Case {
    std::string name;
    float width;
    input::Range selected;
    // The edge or centre the bar is expected to line up with. Left and Right stand for a bar that
    // is held at the end of its row because centring would push it past.
    enum { Left, Centred, Right } where;
  };
  // The bar is 164 px wide. Over {0, 2} its centred position would start left of the row, so it
  // stops at the left edge. In the window of 150 px it cannot fit at all, and then the left edge
  // wins and the bar runs over on the right.
  const std::vector<Case> cases{
      {"near the left edge", 800, {0, 2}, Case::Left},
      {"in the middle", 800, {30, 32}, Case::Centred},
      {"near the right edge", 800, {62, 64}, Case::Right},
      {"in a row narrower than the toolbar", 150, {5, 6}, Case::Left},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolbarFixture f("above\n\n" + kLongLine, c.width);
    select_in_block(f, 1, c.selected);
    f.show(1, true);
    const gui::Bounds bar = f.find("block-toolbar").value().bounds;
    const gui::Bounds row = f.row_bounds(1);
    const gui::Bounds line = f.first_line(1);
    EXPECT_FLOAT_EQ(bar.size.height, 34);
    EXPECT_FLOAT_EQ(bar.size.width, 164);
    // The bottom edge ends 8 px above the selected line.
    EXPECT_FLOAT_EQ(bar.bottom(), line.top() - 8);
    switch (c.where) {
      case Case::Left:
        EXPECT_FLOAT_EQ(bar.left(), row.left());
        break;
      case Case::Centred:
        EXPECT_FLOAT_EQ(bar.left() + bar.size.width / 2, line.left() + line.size.width / 2);
        break;
      case Case::Right:
        EXPECT_FLOAT_EQ(bar.right(), row.right());
        break;
    }
    // The toolbar stores its own bounds in the map of the rows, under a key that is not a block's
    // id.
    EXPECT_EQ(f.editor().row_bounds->at("__toolbar"), bar);
  }
}

TEST(BlockEditorFormatTest, TheFormattingToolbarFollowsASelectionAcrossBlocks) {
  ToolbarFixture f("```\ncode\n```\n\n" + kLongLine + "\n\nlast", 800);
  // The selection starts in the code block and ends in "last", so all of the long line is
  // selected. The toolbar is shown over that middle row and centres on its line, not on the block
  // where the selection starts.
  f.with([](BlockEditor& e, gui::Window&, auto& c) { e.apply_text_selection({{0, 1}, {2, 2}}, c); });
  f.show(1, true);
  const gui::Bounds bar = f.find("block-toolbar").value().bounds;
  const gui::Bounds line = f.first_line(1);
  EXPECT_FLOAT_EQ(bar.bottom(), line.top() - 8);
  EXPECT_FLOAT_EQ(bar.left() + bar.size.width / 2, line.left() + line.size.width / 2);
}

TEST(BlockEditorFormatTest, WithoutASelectedLineTheToolbarSitsAboveTheRowsLeftEnd) {
  // Both modes start from the same selected text, 3 to 9 of the second row, so any difference in
  // position comes from the mode.
  for (const bool formatting : {true, false}) {
    SCOPED_TRACE(formatting ? "formatting" : "block mode");
    ToolbarFixture f("above\n\nsecond row text", 800);
    f.with([](BlockEditor& e, gui::Window& w, auto& c) {
      e.activate(1, 3, w, c);
      e.state(1).update(c.app(), [&](auto& s, auto& icx) { s.set_byte_selection(3, 9, icx); });
    });
    if (!formatting) {
      f.with([](BlockEditor& e, gui::Window& w, auto& c) { e.select_block(e.document.blocks[1].id, w, c); });
    }
    f.show(1, formatting);
    const gui::Bounds bar = f.find("block-toolbar").value().bounds;
    const gui::Bounds row = f.row_bounds(1);
    if (formatting) {
      EXPECT_FLOAT_EQ(bar.bottom(), f.first_line(1).top() - 8);
    } else {
      // Block mode never follows a line: 38 px above the row's top edge, at its left end.
      EXPECT_FLOAT_EQ(bar.left(), row.left());
      EXPECT_FLOAT_EQ(bar.top(), row.top() - 38);
    }
  }
  // Formatting mode with nothing selected keeps the default offset too.
  ToolbarFixture f("above\n\nsecond row text", 800);
  // Only a caret at offset 3, so there is no selected line to follow.
  f.with([](BlockEditor& e, gui::Window& w, auto& c) { e.activate(1, 3, w, c); });
  f.show(1, true);
  const gui::Bounds bar = f.find("block-toolbar").value().bounds;
  EXPECT_FLOAT_EQ(bar.left(), f.row_bounds(1).left());
  // The bar is 34 px high, so starting 38 px above the row leaves a gap of 4 px between them.
  EXPECT_FLOAT_EQ(bar.top(), f.row_bounds(1).top() - 38);
}

TEST(BlockEditorFormatTest, TheFormattingButtonsFormatAndThePressKeepsTheSelection) {
  ToolbarFixture f("above\n\nsome words here\n\nbelow", 800);
  // 5 to 10 is "words" in "some words here".
  select_in_block(f, 1, {5, 10});
  f.show(1, true);
  // Each button sits in its tooltip of the same id.
  for (const char* id : {"bold", "italic", "underline", "strike", "code"})
    EXPECT_TRUE(f.find(std::string("trigger/") + id)) << id;
  f.click("trigger/bold");
  EXPECT_EQ(f.editor().value(), "above\n\nsome **words** here\n\nbelow");
  // A press on a button would normally be able to take the focus. The input must still have it,
  // with the same range, or the next button would have nothing to format.
  EXPECT_TRUE(f.editor().state(1).read(f.app()).focus_handle().is_focused(f.window()));
  EXPECT_EQ(f.editor().state(1).read(f.app()).selection_range(), (input::Range{5, 10}));
  // Works on the selection left by the first click, without selecting again, and adds its mark to
  // the one already there.
  f.click("trigger/strike");
  EXPECT_EQ(f.editor().value(), "above\n\nsome **~~words~~** here\n\nbelow");

  // Across blocks the selection stays as it was.
  f.with([](BlockEditor& e, gui::Window&, auto& c) { e.apply_text_selection({{0, 2}, {2, 3}}, c); });
  f.show(0, true);
  f.click("trigger/italic");
  // The middle block has text before, inside and after the marked word, so italic is written
  // around three pieces, with the spaces left outside the asterisks. The outer blocks are split at
  // offsets 2 and 3.
  EXPECT_EQ(f.editor().value(), "ab*ove*\n\n*some* ***~~words~~*** *here*\n\n*bel*ow");
  EXPECT_EQ(f.editor().text_selection, (TextSelection{{0, 2}, {2, 3}}));
}

TEST(BlockEditorFormatTest, BlockModeOffersDeleteAndUndoAndRedoOnlyWithSteps) {
  ToolbarFixture f("first\n\nsecond\n\nthird", 800);
  f.with([](BlockEditor& e, gui::Window& w, auto& c) { e.select_block(e.document.blocks[1].id, w, c); });
  f.show(1, false);
  EXPECT_TRUE(f.find("block-delete"));
  EXPECT_FALSE(f.find("trigger/bold"));
  // Loading the page with `set_value` leaves no step behind, so both buttons start out disabled.
  EXPECT_TRUE(f.dimmed("block-undo"));
  EXPECT_TRUE(f.dimmed("block-redo"));
  EXPECT_FALSE(f.dimmed("block-delete"));

  f.click("block-delete");
  EXPECT_EQ(f.editor().value(), "first\n\nthird");
  EXPECT_EQ(f.editor().undo.size(), 1u);
  // Row 1 is now "third", which has moved up into the place of the deleted block. Showing the
  // toolbar again places it over that row.
  f.show(1, false);
  EXPECT_FALSE(f.dimmed("block-undo"));
  EXPECT_TRUE(f.dimmed("block-redo"));

  // Undo moves the only step over to the redo side, so the two buttons swap states.
  f.click("block-undo");
  EXPECT_EQ(f.editor().value(), "first\n\nsecond\n\nthird");
  f.show(1, false);
  EXPECT_TRUE(f.dimmed("block-undo"));
  EXPECT_FALSE(f.dimmed("block-redo"));
  // A disabled button does nothing.
  f.click("block-undo");
  // Still one step: the click on the disabled button neither took a step away nor added one.
  EXPECT_EQ(f.editor().redo.size(), 1u);
  f.click("block-redo");
  EXPECT_EQ(f.editor().value(), "first\n\nthird");
}

// ---- how the toolbars look ----

// The editor and a toolbar in a real window on Qt's offscreen platform, with the embedded fonts and
// icons, drawn in dark mode.
class ToolbarScreen {
 public:
  explicit ToolbarScreen(std::string_view markdown) {
    testing_support::fail_on_qt_warnings();
    // Must come before the application is created, because Qt picks its platform at that point. A
    // platform chosen in the environment is kept.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    gui::qt::application();
    platform_ = std::make_unique<gui::qt::QtPlatform>();
    // The fonts are registered before a window exists, so all text is measured with them from the
    // first layout on. Line breaks, and with them the row heights checked below, depend on it.
    assets::register_fonts(platform_->text_system());
    app_ = std::make_unique<gui::App>(*platform_);
    assets_ = std::make_shared<assets::Assets>();
    app_->set_asset_source(assets_);
    platform_->set_asset_source(assets_);
    input::state::init(*app_);
    kit::popup_menu::init(*app_);
    app_theme::apply(false, *app_);
    gui::WindowOptions options;
    options.bounds = gui::Bounds{{0, 0}, kSize};
    window_ = &app_->open_window(options, [&](gui::Window& window, gui::App& app) {
      auto editor = app.new_entity<BlockEditor>(
          [&](gui::Context<BlockEditor>& c) { return BlockEditor::new_(window, c); });
      host_ = app.new_entity<ToolbarHost>([&](gui::Context<ToolbarHost>&) {
        return ToolbarHost{editor, std::nullopt, true, record_rows};
      });
      return gui::AnyView(*host_);
    });
    // Unlike the fixture's `with`, this draws nothing. The first frames are made in `shoot`.
    editor().update(*app_, [&](BlockEditor& e, auto& c) {
      e.set_value(std::string(markdown), *window_, c);
      e.set_font_family(assets::SANS_FAMILY, c);
    });
  }
  // Tall enough for the whole page under the room the toolbar takes above it.
  static constexpr gui::Size kSize{520, 280};
  // Image pixels for each layout unit, so the small icons are drawn in more detail. Code that
  // reads the image works the factor out from the image's width.
  static constexpr float kScale = 2;

  ~ToolbarScreen() {
    // Closed while the app and the platform still exist; the members are destroyed only after this
    // body.
    if (window_) app_->close_window(*window_);
  }

  gui::Entity<BlockEditor> editor() { return host_->read(*app_).editor; }
  gui::App& app() { return *app_; }
  gui::Window& window() { return *window_; }
  // Only records what to show. Neither `find` nor the scene changes until the next `shoot`.
  void show(size_t row, bool formatting) {
    host_->update(*app_, [&](ToolbarHost& h, auto&) {
      h.row = row;
      h.formatting = formatting;
    });
  }
  QImage shoot(const std::string& name) {
    // Work that is already waiting runs before the frames, so its effects are in the picture.
    platform_->run_ready_now();
    // The rows of each frame place the next frame's toolbar.
    for (int i = 0; i < 3; ++i) window_->draw();
    const QImage image = gui::qt::render_scene(window_->scene(), kSize, kScale, platform_->qt_text_system(),
                                               assets_, QColor(0x16, 0x16, 0x16));
    const auto folder = std::filesystem::path(VELMORA_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(folder);
    // An expectation and not an assertion, so a failed save is reported and the image is still
    // returned for the pixel checks.
    EXPECT_TRUE(gui::qt::save_png(image, folder / (name + ".png")));
    return image;
  }
  // The editor's view may draw a toolbar of its own as well: the host's copy is the one inside
  // "toolbar-row".
  std::optional<gui::PaintedElement> find(std::string_view id) {
    const gui::test::SceneQuery scene(window_->scene());
    if (const auto host = scene.find("toolbar-row")) {
      for (const gui::PaintedElement& found : scene.find_all(id))
        if (found.first >= host->first && found.last <= host->last) return found;
    }
    return scene.find(id);
  }

 private:
  // Declared before `app_`, which is built on it, so that it is destroyed after it.
  std::unique_ptr<gui::qt::QtPlatform> platform_;
  std::unique_ptr<gui::App> app_;
  std::shared_ptr<assets::Assets> assets_;
  std::optional<gui::Entity<ToolbarHost>> host_;
  gui::Window* window_ = nullptr;
};

// Pixels of the toolbar's box that differ clearly from its fill: the icons drawn on it.
int icon_pixels(const QImage& image, gui::Bounds bar, QColor fill) {
  int count = 0;
  // 520 is the width of `ToolbarScreen::kSize`. At scale 2 a bar of 34 units is 68 pixels high,
  // and the 4 pixels left out at each edge, which keep the border out of the count, leave 60 to
  // scan.
  const float scale = static_cast<float>(image.width()) / 520;
  for (int y = static_cast<int>(bar.top() * scale) + 4; y < static_cast<int>(bar.bottom() * scale) - 4; ++y) {
    for (int x = static_cast<int>(bar.left() * scale) + 4; x < static_cast<int>(bar.right() * scale) - 4;
         ++x) {
      const QColor c = image.pixelColor(x, y);
      // The differences of the three channels are added up. On a grey fill of 44, a grey of 74
      // gives exactly 90 and is not counted, while 75 gives 93 and is.
      if (std::abs(c.red() - fill.red()) + std::abs(c.green() - fill.green()) +
              std::abs(c.blue() - fill.blue()) >
          90)
        ++count;
    }
  }
  return count;
}

// Every drawn block's text lines lie inside its row, and each row starts below the one before: a row
// shorter than its text lets the text run over the next block. Returns the text lines of each drawn block.
std::vector<size_t> expect_text_inside_rows(const gui::Scene& scene, const BlockEditor& editor) {
  const gui::test::SceneQuery query(scene);
  std::vector<size_t> lines;
  // Empty until the first drawn row, which has nothing above it to be compared with.
  std::optional<float> last_bottom;
  for (const blocks::Block& block : editor.document.blocks) {
    SCOPED_TRACE(block.text());
    const auto row = query.find("block-" + block.id);
    const auto cell = query.find("block-cell-" + block.id);
    // Blocks outside the drawn part are passed over, so the result can be shorter than the
    // document and its indexes count drawn blocks.
    if (!row || !cell) continue;
    if (last_bottom) {
      EXPECT_GE(row->bounds.top(), *last_bottom);
    }
    last_bottom = row->bounds.bottom();
    size_t count = 0;
    // Only the primitives of the block's own cell are searched, so the labels of a toolbar lying
    // over the row are not counted as its lines.
    for (size_t i = cell->first; i < cell->last; ++i) {
      const auto* line = std::get_if<gui::TextLine>(&scene.primitives()[i]);
      if (!line) continue;
      ++count;
      EXPECT_GE(line->origin.y, row->bounds.top()) << line->line->text;
      EXPECT_LE(line->origin.y + line->line_height, row->bounds.bottom()) << line->line->text;
    }
    lines.push_back(count);
  }
  return lines;
}

TEST(BlockEditorFormatTest, RowsKeepTheHeightOfTheirTextInABoxShorterThanThePage) {
  // Twenty blocks of 22 px text, one of them wrapped, in a window of 600: the page is twice the box.
  std::string page = "above\n\n" + kLongLine;
  for (int i = 0; i < 18; ++i) page += "\n\nblock " + std::to_string(i);
  ToolbarFixture f(page, 400);
  const std::vector<size_t> lines = expect_text_inside_rows(f.window().scene(), f.editor());
  // Later blocks may be out of view, so only a minimum is asked for: the wrapped line and one
  // neighbour on each side.
  ASSERT_GE(lines.size(), 3U);
  EXPECT_EQ(lines[0], 1U);
  EXPECT_GT(lines[1], 1U) << "the long line wraps";
}

TEST(BlockEditorFormatTest, ScreenshotsOfTheFormattingAndTheBlockToolbar) {
  // Created before the screen and so destroyed after it: the mode changes back only when the
  // window is gone.
  ScopedMode dark(tarvic_ui::theme::ThemeMode::Dark);
  ToolbarScreen screen("O começo da página\n\nUma frase com palavras escolhidas para o destaque\n\nFim");
  screen.editor().update(screen.app(), [&](BlockEditor& e, auto& c) {
    // "Uma frase com " is 14 bytes long, so 14 to 22 is "palavras".
    e.activate(1, 14, screen.window(), c);
    e.state(1).update(c.app(), [&](auto& s, auto& icx) { s.set_byte_selection(14, 22, icx); });
  });
  screen.show(1, true);
  const QImage formatting = screen.shoot("block_editor_formatting_toolbar");
  EXPECT_EQ(expect_text_inside_rows(screen.window().scene(), screen.editor().read(screen.app())),
            (std::vector<size_t>{1, 2, 1}));
  const gui::Bounds bar = screen.find("block-toolbar").value().bounds;
  EXPECT_FLOAT_EQ(bar.size.width, 164);
  const float scale = static_cast<float>(formatting.width()) / 520;
  // Sampled 2 units in from the left end at half the height, where the bar's plain fill shows. The
  // sample is also the reference for counting icon pixels in both pictures.
  const QColor fill = formatting.pixelColor(static_cast<int>((bar.left() + 2) * scale),
                                            static_cast<int>((bar.top() + bar.size.height / 2) * scale));
  EXPECT_EQ(fill, QColor(0x2C, 0x2C, 0x2C));
  EXPECT_GT(icon_pixels(formatting, bar, fill), 200) << "five light icons on the dark bar";

  screen.editor().update(screen.app(), [&](BlockEditor& e, auto& c) {
    e.select_block(e.document.blocks[1].id, screen.window(), c);
  });
  screen.show(1, false);
  const QImage block = screen.shoot("block_editor_block_toolbar");
  EXPECT_EQ(expect_text_inside_rows(screen.window().scene(), screen.editor().read(screen.app())),
            (std::vector<size_t>{1, 2, 1}));
  const gui::Bounds block_bar = screen.find("block-toolbar").value().bounds;
  EXPECT_GT(icon_pixels(block, block_bar, fill), 100);
  // The block-type menu's button names the selected block's kind.
  const auto kind_label = [&] {
    const auto kind = screen.find("block-kind-trigger");
    // A readable text in place of a missing button, so the comparison fails with a message that
    // says what is wrong.
    if (!kind) return std::string("(no block-type button)");
    EXPECT_TRUE(screen.find("block-toolbar").value().bounds.contains(kind->bounds.center()));
    std::string text;
    // Reads the scene of the last frame, so it gives the new label only after `shoot` has drawn
    // again.
    const auto& primitives = screen.window().scene().primitives();
    for (size_t i = kind->first; i < kind->last; ++i)
      if (const auto* line = std::get_if<gui::TextLine>(&primitives[i])) text += line->line->text;
    return text;
  };
  EXPECT_EQ(kind_label(), "Texto");

  screen.editor().update(screen.app(), [&](BlockEditor& e, auto& c) {
    // Acts on the block selected above. The selection is not made again, and the toolbar is then
    // drawn once more for its new kind.
    e.convert(blocks::Kind::Heading{2}, screen.window(), c);
  });
  screen.show(1, false);
  screen.shoot("block_editor_block_toolbar_heading");
  EXPECT_EQ(kind_label(), "Título 2");
}

}  // namespace
