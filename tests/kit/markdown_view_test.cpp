// The read-only Markdown view on the headless backend: what each construct paints, the cache of
// descriptions, and hostile input.
#include "kit/markdown_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "gui/div.h"
#include "gui/test/test_platform.h"

namespace {

using kit::markdown_view::MarkdownStyle;
using kit::markdown_view::NodeKind;

constexpr const char* kFamily = "Test Mono";
constexpr float kWidth = 600;

// The view under test, held as an entity. render() builds the Markdown view from the current
// source and style each time it runs, so a test changes those two fields and notifies rather than
// building a new page.
struct Page {
  std::string source;
  MarkdownStyle style;
  gui::AnyElement render(gui::Window&, gui::Context<Page>&) {
    return gui::div().w(kWidth).flex_col().child(kit::markdown_view::markdown_view("md", source, style));
  }
};

// One glyph's place in the painted text: its line and byte offset in it.
struct Hit {
  // Borrowed from the window's scene, so a Hit has to be used before the next show() paints again.
  const gui::TextLine* line = nullptr;
  std::size_t offset = 0;
};

// Fixture that paints Markdown into a headless window and reads the result back from its scene.
// Tests call show(), then look up text with find() and pass the Hit to decoration() or font() to
// learn how that stretch was styled.
class MarkdownViewTest : public ::testing::Test {
 protected:
  MarkdownViewTest() {
    // The code font is registered before anything is painted, so that code can resolve to a font
    // id that differs from the body font's.
    cx.platform().test_text_system().add_family(std::string(kit::markdown_view::CODE_FONT_FAMILY));
    // Light mode is set here because slot() takes its expected colours from the default light
    // theme.
    kit::Theme::change(kit::ThemeMode::Light, app());
    page = app().new_entity<Page>([](gui::Context<Page>&) { return Page{}; });
    // The root callback dereferences page, so the entity has to exist before the window is opened.
    window = &cx.open_window({kWidth, 4000}, [this](gui::Window&, gui::App&) { return gui::AnyView(*page); });
  }

  gui::App& app() { return cx.app(); }
  // Leaves base_size at its default, which is where the 14 in the size checks comes from. The
  // highlight theme is set explicitly, since code without one is painted in a single colour.
  MarkdownStyle light_style() const {
    MarkdownStyle style;
    style.font_family = kFamily;
    style.highlight_theme = kit::Theme::default_light().highlight_theme();
    return style;
  }

  // Puts the source and style into the page and runs the pending work, so the scene is up to date
  // on return. Without a style argument the page goes back to light_style(), so a style from an
  // earlier call does not carry over.
  void show(std::string source, std::optional<MarkdownStyle> style = std::nullopt) {
    page->update(app(), [&](Page& p, gui::Context<Page>& c) {
      p.source = std::move(source);
      p.style = style.value_or(light_style());
      c.notify();
    });
    cx.run_until_parked();
  }

  const gui::Scene& scene() const { return window->scene(); }
  gui::test::SceneQuery query() const { return gui::test::SceneQuery(scene()); }

  // Collects the text lines in the order of the scene's primitives. The pointers refer to the
  // scene itself, not to copies.
  std::vector<const gui::TextLine*> lines() const {
    std::vector<const gui::TextLine*> out;
    for (const auto& p : scene().primitives())
      if (const auto* t = std::get_if<gui::TextLine>(&p)) out.push_back(t);
    return out;
  }
  // The first painted occurrence of `text`.
  std::optional<Hit> find(std::string_view text) const {
    // Each painted line is searched by itself, so text that wraps or breaks across two lines is
    // not found. The match is a plain substring, so a short search text must not occur in an
    // earlier line.
    for (const gui::TextLine* line : lines()) {
      const std::size_t at = line->line->text.find(text);
      if (at != std::string::npos) return Hit{line, at};
    }
    return std::nullopt;
  }
  bool shows(std::string_view text) const { return find(text).has_value(); }

  // Finds the run that covers the hit. Runs store only their lengths and lie end to end, so the
  // start of each is the sum of those before it. With lengths 6 and 4, offset 5 falls in the first
  // run and offset 6 in the second; offset 10 is past both and gives null.
  static const gui::DecorationRun* decoration(const Hit& hit) {
    std::size_t pos = 0;
    for (const auto& d : hit.line->line->decorations) {
      if (hit.offset < pos + d.len) return &d;
      pos += d.len;
    }
    return nullptr;
  }
  // Needs a glyph whose index is exactly the hit's byte offset. An offset at which no glyph
  // starts, such as the middle of a multi-byte character, gives nullopt.
  static std::optional<gui::FontId> font(const Hit& hit) {
    for (const auto& run : hit.line->line->layout.runs)
      for (const auto& glyph : run.glyphs)
        if (glyph.index == hit.offset) return run.font_id;
    return std::nullopt;
  }
  // Resolves a family and weight through the same text system the window paints with, so the id
  // can be compared directly with the one font() reads from a painted run.
  gui::FontId font_id(const std::string& family, float weight = gui::FontWeight::NORMAL) {
    return *cx.platform().test_text_system().resolve_font({family, gui::FontWeight{weight}, {}, {}, {}});
  }
  // Reads the default light theme whatever style was shown, so a test of dark colours has to take
  // its expected value from the dark theme itself.
  gui::Rgba slot(const char* name) const { return kit::Theme::default_light().color(name).to_rgba(); }

  // Declared before the page entity: members are destroyed in reverse order, so the entity is
  // released while the app still exists.
  gui::test::TestAppContext cx;
  std::optional<gui::Entity<Page>> page;
  gui::Window* window = nullptr;
};

TEST_F(MarkdownViewTest, TheViewIsFullWidthAndAsTallAsItsContent) {
  show("One line.");
  const auto view = query().find("md");
  ASSERT_TRUE(view);
  EXPECT_FLOAT_EQ(view->bounds.size.width, kWidth);
  const auto line = find("One line.");
  ASSERT_TRUE(line);
  // The view is exactly one line high, which means it adds no padding or block margin above or
  // below its content.
  EXPECT_FLOAT_EQ(view->bounds.size.height, line->line->line_height);
}

TEST_F(MarkdownViewTest, ASourceWithNothingToShowKeepsOneLinesHeight) {
  show("x");
  // The height of a one-character paragraph is the reference, so the check does not depend on the
  // font's metrics.
  const float line = query().find("md")->bounds.size.height;
  // Three ways to have no visible content: no text, blank lines, and a link reference definition,
  // which Markdown consumes without output. The last one is why the word from its address must not
  // be painted.
  for (const char* source : {"", "   \n\n", "[ref]: https://example.com"}) {
    SCOPED_TRACE(source);
    show(source);
    const auto view = query().find("md");
    ASSERT_TRUE(view);
    EXPECT_FLOAT_EQ(view->bounds.size.height, line);
    EXPECT_FALSE(shows("example"));
  }
}

TEST_F(MarkdownViewTest, HeadingsAreBoldAndScaledFromTheBaseSize) {
  // The sizes are the base of 14 times 2, 1.5, 1.25, 1, 0.875 and 0.85 for levels one to six. A
  // heading underlined with equals signs is level one as well, hence 28 again.
  const struct {
    const char* source;
    const char* text;
    float size;
  } cases[] = {
      {"# One", "One", 28},          {"## Two", "Two", 21},          {"### Three", "Three", 17.5f},
      {"#### Four", "Four", 14},     {"##### Five", "Five", 12.25f}, {"###### Six", "Six", 11.9f},
      {"Setext\n===", "Setext", 28},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    show(std::string(c.source) + "\n\nbody text");
    const auto heading = find(c.text), body = find("body text");
    ASSERT_TRUE(heading && body);
    EXPECT_FLOAT_EQ(heading->line->line->layout.font_size, c.size);
    EXPECT_FLOAT_EQ(body->line->line->layout.font_size, 14);
    EXPECT_EQ(font(*heading), font_id(kFamily, gui::FontWeight::BOLD));
    EXPECT_EQ(font(*body), font_id(kFamily));
    EXPECT_LT(heading->line->origin.y, body->line->origin.y);
  }
}

TEST_F(MarkdownViewTest, ABaseSizeScalesTheText) {
  MarkdownStyle style = light_style();
  style.base_size = 22;
  show("# Big\n\nbody", style);
  // A level-one heading is twice the base size, so 22 gives 44.
  EXPECT_FLOAT_EQ(find("Big")->line->line->layout.font_size, 44);
  EXPECT_FLOAT_EQ(find("body")->line->line->layout.font_size, 22);
}

TEST_F(MarkdownViewTest, InlineMarksStyleTheirStretches) {
  show("plain **bold** *italic* ~~gone~~ `code` [link](https://example.com) https://auto.example <b>tag</b>");
  const auto plain = find("plain"), bold = find("bold"), gone = find("gone"), code = find("code"),
             link = find("link"), autolink = find("auto.example"), tag = find("<b>");
  ASSERT_TRUE(plain && bold && gone && code && link && autolink && tag);
  EXPECT_EQ(find("plain")->line, bold->line);  // one paragraph, one line
  EXPECT_EQ(font(*bold), font_id(kFamily, gui::FontWeight::BOLD));
  EXPECT_EQ(font(*plain), font_id(kFamily));
  EXPECT_FALSE(decoration(*plain)->strikethrough);
  EXPECT_TRUE(decoration(*gone)->strikethrough);
  EXPECT_EQ(font(*code), font_id(std::string(kit::markdown_view::CODE_FONT_FAMILY)));
  EXPECT_EQ(decoration(*code)->background, slot("muted.background"));
  EXPECT_FALSE(decoration(*plain)->background);
  // The bare address is turned into a link without any brackets, so it must look the same as the
  // written one. Its hit lies past the scheme, in the middle of the link.
  for (const Hit& hit : {*link, *autolink}) {
    EXPECT_EQ(decoration(hit)->color, slot("link"));
    EXPECT_TRUE(decoration(hit)->underline);
  }
  // HTML shows as its source, in the code font.
  EXPECT_EQ(font(*tag), font_id(std::string(kit::markdown_view::CODE_FONT_FAMILY)));
  EXPECT_TRUE(shows("</b>"));
}

TEST_F(MarkdownViewTest, SoftBreaksJoinLinesAndHardBreaksKeepThem) {
  show("first\nsecond");
  EXPECT_TRUE(shows("first second"));
  // Uses both ways to write a hard break: two spaces at the end of the first line and a backslash
  // at the end of the second.
  show("first  \nsecond\\\nthird");
  const auto first = find("first"), second = find("second"), third = find("third");
  ASSERT_TRUE(first && second && third);
  EXPECT_NE(first->line, second->line);
  EXPECT_LT(first->line->origin.y, second->line->origin.y);
  EXPECT_LT(second->line->origin.y, third->line->origin.y);
}

TEST_F(MarkdownViewTest, ListsShowTheirMarkers) {
  // Ordered lists keep their starting number and their delimiter, so 7) is followed by 8). Bullets
  // change with depth, and the last case shows that an ordered list counts as a level: the bullet
  // inside it takes the second-level sign.
  const struct {
    const char* source;
    std::vector<std::string> markers;
  } cases[] = {
      {"- a\n- b", {"\u2022"}},
      {"3. a\n4. b", {"3.", "4."}},
      {"7) a\n8) b", {"7)", "8)"}},
      {"- [ ] open\n- [x] done", {"\u2610", "\u2611"}},
      {"- a\n  - b\n    - c", {"\u2022", "\u25E6", "\u25AA"}},
      {"1. a\n\n   - b", {"1.", "\u25E6"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    show(c.source);
    for (const std::string& marker : c.markers) EXPECT_TRUE(shows(marker)) << marker;
  }
  // A task's box stands where a bullet would, and the item's text follows it on its line.
  show("- [x] done");
  EXPECT_FALSE(shows("\u2022"));
  EXPECT_FALSE(shows("[x]"));
  const auto box = find("\u2611"), text = find("done");
  ASSERT_TRUE(box && text);
  EXPECT_FLOAT_EQ(box->line->origin.y, text->line->origin.y);
  EXPECT_LT(box->line->origin.x, text->line->origin.x);
}

TEST_F(MarkdownViewTest, NestedItemsAreIndentedFurther) {
  show("- outer\n  - inner");
  const auto outer = find("outer"), inner = find("inner");
  ASSERT_TRUE(outer && inner);
  EXPECT_GT(inner->line->origin.x, outer->line->origin.x);
  EXPECT_GT(inner->line->origin.y, outer->line->origin.y);
}

TEST_F(MarkdownViewTest, AQuoteHasABarAndMutedText) {
  show("> quoted");
  const auto quote = query().find("quote#0");
  ASSERT_TRUE(quote);
  const auto bar = query().find("quote#0/bar");
  ASSERT_TRUE(bar);
  EXPECT_FLOAT_EQ(bar->bounds.size.width, 3);
  EXPECT_FLOAT_EQ(bar->bounds.size.height, quote->bounds.size.height);
  const auto quads = query().quads_of("quote#0/bar");
  ASSERT_FALSE(quads.empty());
  EXPECT_EQ(quads.front().background.solid, slot("border"));
  const auto text = find("quoted");
  ASSERT_TRUE(text);
  EXPECT_EQ(decoration(*text)->color, slot("muted.foreground"));
  // The text has to start to the right of the bar, which takes up the quote's first 3 pixels.
  EXPECT_GT(text->line->origin.x, quote->bounds.left() + 3);
}

TEST_F(MarkdownViewTest, ATableIsAGridThatKeepsItsColumnAlignment) {
  show("| left | middle | right |\n|:-----|:------:|------:|\n| a | b | c |\n| d |");
  const auto table = query().find("table#0");
  ASSERT_TRUE(table);
  // Header, two rows (the short one filled up), three cells each.
  std::vector<gui::PaintedElement> all;
  for (const auto& e : scene().elements())
    if (e.id.find("/cell#") != std::string::npos) all.push_back(e);
  ASSERT_EQ(all.size(), 9u);
  // Maps a text to the cell it is painted in. The probe lies one pixel inside the line's top left
  // corner, so a point on an edge shared by two cells cannot pick the wrong one. Gives nullopt
  // when the text is not painted or lies in no cell.
  const auto cell_of = [&](std::string_view text) -> std::optional<gui::PaintedElement> {
    const auto hit = find(text);
    if (!hit) return std::nullopt;
    for (const auto& e : all)
      if (e.bounds.contains(hit->line->origin + gui::Point{1, 1})) return e;
    return std::nullopt;
  };
  // The header words contain none of the letters a, b and c, so these searches reach the first
  // body row.
  const auto a = find("a"), b = find("b"), c = find("c");
  const auto ca = cell_of("a"), cb = cell_of("b"), cc = cell_of("c");
  ASSERT_TRUE(a && b && c && ca && cb && cc);
  // Cell padding is 0.6 of the base size, 8.4 pixels here. Left-aligned text starts that far from
  // the left edge, right-aligned text ends that far from the right edge, and centred text shares
  // the cell's middle, each within one pixel.
  const float pad = 14 * 0.6f;
  EXPECT_NEAR(a->line->origin.x, ca->bounds.left() + pad, 1);
  const float b_mid = b->line->origin.x + b->line->line->width() / 2;
  EXPECT_NEAR(b_mid, cb->bounds.left() + cb->bounds.size.width / 2, 1);
  EXPECT_NEAR(c->line->origin.x + c->line->line->width(), cc->bounds.right() - pad, 1);
  // The header is bold; cells of a row share their top; columns line up across rows.
  EXPECT_EQ(font(*find("left")), font_id(kFamily, gui::FontWeight::BOLD));
  EXPECT_EQ(font(*a), font_id(kFamily));
  EXPECT_FLOAT_EQ(ca->bounds.top(), cc->bounds.top());
  const auto cleft = cell_of("left");
  ASSERT_TRUE(cleft);
  EXPECT_FLOAT_EQ(cleft->bounds.left(), ca->bounds.left());
  EXPECT_FLOAT_EQ(cleft->bounds.size.width, ca->bounds.size.width);
  // The outer frame and the lines between cells.
  const auto frame = query().quads_of("table#0");
  ASSERT_FALSE(frame.empty());
  EXPECT_FLOAT_EQ(frame.front().border_widths.top, 1);
  EXPECT_FLOAT_EQ(frame.front().border_widths.left, 1);
}

TEST_F(MarkdownViewTest, WiderColumnsGetMoreRoom) {
  show("| a | a much longer column |\n|---|---|\n| 1 | 2 |");
  const auto one = find("1"), two = find("2");
  ASSERT_TRUE(one && two);
  // Two equal columns would put the second one at 300 or beyond. A limit of 200 passes only if the
  // widths follow the content.
  EXPECT_LT(two->line->origin.x, kWidth / 3);  // the first column is narrow
}

TEST_F(MarkdownViewTest, CodeBlocksAreHighlightedWithTheThemesColours) {
  const auto theme = kit::Theme::default_light().highlight_theme();
  // Taken from the theme rather than written out, so a change of palette does not break the test.
  // The theme must define a keyword style with a colour.
  const gui::Rgba keyword = theme->style("keyword")->color->to_rgba();
  show("```python\ndef f():\n    return 1\n```");
  const auto word = find("return");
  ASSERT_TRUE(word);
  EXPECT_EQ(decoration(*word)->color, keyword);
  EXPECT_EQ(font(*word), font_id(std::string(kit::markdown_view::CODE_FONT_FAMILY)));
  // Code is set at 0.85 of the base size, which is 11.9.
  EXPECT_FLOAT_EQ(word->line->line->layout.font_size, 14 * 0.85f);
  EXPECT_FALSE(shows("```"));
  EXPECT_FALSE(shows("python"));
  // The language is the info string's first word, in any case, by its name or a short name.
  show("```Py title=x\ndef f():\n    return 1\n```");
  EXPECT_EQ(decoration(*find("return"))->color, keyword);
}

TEST_F(MarkdownViewTest, CodeInAnUnknownLanguageOrWithoutAThemeIsPlain) {
  MarkdownStyle no_theme = light_style();
  no_theme.highlight_theme.reset();
  // Each case removes one thing highlighting needs: a known language, any language at all
  // (indented code has no info string), or the theme.
  const struct {
    std::string source;
    MarkdownStyle style;
  } cases[] = {
      {"```nosuchlanguage\nint f() { return 1; }\n```", light_style()},
      {"    int f() { return 1; }", light_style()},
      {"```python\nreturn 1\n```", no_theme},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    show(c.source, c.style);
    const auto word = find("return");
    ASSERT_TRUE(word);
    std::vector<gui::Rgba> colours;
    for (const auto& d : word->line->line->decorations) colours.push_back(d.color);
    // Plain means that every run on the line has the colour of the first. The line may still be
    // split into several runs. ssize is signed, to match the type std::count returns.
    EXPECT_EQ(std::count(colours.begin(), colours.end(), colours.front()), std::ssize(colours));
    EXPECT_EQ(font(*word), font_id(std::string(kit::markdown_view::CODE_FONT_FAMILY)));
  }
}

TEST_F(MarkdownViewTest, HtmlShowsAsItsSourceAndImagesAsTheirAltText) {
  show("<div align=\"center\">\n  <img src=\"x.png\">\n</div>\n\n![a cat on a mat](cat.png \"title\")");
  EXPECT_TRUE(shows("<div align=\"center\">"));
  EXPECT_TRUE(shows("<img src=\"x.png\">"));
  EXPECT_TRUE(shows("a cat on a mat"));
  // The alt text contains the word cat, so the check uses the whole file name.
  EXPECT_FALSE(shows("cat.png"));
  EXPECT_FALSE(shows("title"));
  for (const auto& p : scene().primitives()) EXPECT_FALSE(std::holds_alternative<gui::Image>(p));
  EXPECT_EQ(decoration(*find("a cat"))->color, slot("muted.foreground"));
}

TEST_F(MarkdownViewTest, AThematicBreakIsARule) {
  show("above\n\n---\n\nbelow");
  // The suffix is 1 although this is the sole rule on the page, because the number counts the
  // paragraph before it too.
  const auto rule = query().find("rule#1");
  ASSERT_TRUE(rule);
  EXPECT_FLOAT_EQ(rule->bounds.size.height, 2);
  EXPECT_FLOAT_EQ(rule->bounds.size.width, kWidth);
  EXPECT_GT(rule->bounds.top(), find("above")->line->origin.y);
  EXPECT_LT(rule->bounds.top(), find("below")->line->origin.y);
}

TEST_F(MarkdownViewTest, FootnotesAreReferencedByNumberAndListedAtTheEnd) {
  // Numbers follow the first reference, not the order of the definitions: b is referenced first
  // and becomes 1 although a is defined first, and the second reference to b reuses its number.
  show("See[^b] and[^a], again[^b].\n\n[^a]: Note A.\n[^b]: Note B.\n\nAfter.");
  EXPECT_TRUE(shows("See[1] and[2], again[1]."));
  EXPECT_EQ(decoration(*find("[2]"))->color, slot("link"));
  // Searching for a number with its full stop finds the list marker, not a reference, since there
  // a bracket stands between the two.
  const auto b = find("Note B."), a = find("Note A."), after = find("After."), one = find("1."),
             two = find("2.");
  ASSERT_TRUE(a && b && after && one && two);
  // Listed in the order of their numbers, below everything else.
  EXPECT_LT(after->line->origin.y, b->line->origin.y);
  EXPECT_LT(b->line->origin.y, a->line->origin.y);
  EXPECT_FLOAT_EQ(one->line->origin.y, b->line->origin.y);
  EXPECT_FLOAT_EQ(two->line->origin.y, a->line->origin.y);
  // A reference to no definition stays as written.
  show("Missing[^none].");
  EXPECT_TRUE(shows("Missing[^none]."));
}

// A source that is one part of a page: a reference whose definition is elsewhere on the page shows as
// a footnote mark of its label; text that only looks like one stays as written.
TEST(MarkdownViewFootnotes, AReferenceDefinedElsewhereShowsAsAMarkWhenTheFlagSaysSo) {
  struct Case {
    std::string_view source;
    bool elsewhere;
    std::string_view text;  // of the first paragraph
    std::string_view mark;  // the part shown as a footnote mark; empty: none
  };
  // Labels are numbered by first appearance, whatever they contain, so longa-2 becomes 1. Labels
  // match regardless of case, and a reference without a local definition takes the next number
  // from the same sequence. Escaped brackets and code spans are left alone even with the flag set.
  const std::vector<Case> cases = {
      {"Uma frase com nota[^1].", true, "Uma frase com nota[1].", "[1]"},
      {"Uma frase com nota[^1].", false, "Uma frase com nota[^1].", ""},
      {"Nota[^longa-2] aqui.", true, "Nota[1] aqui.", "[1]"},
      {"Duas[^b] notas[^a], de novo[^b].", true, "Duas[1] notas[2], de novo[1].", "[1][2][1]"},
      {"Escaped \\[^1] stays.", true, "Escaped [^1] stays.", ""},
      {"Code `[^1]` stays.", true, "Code [^1] stays.", ""},
      // Defined in the source itself: numbered as always.
      {"Here[^x].\n\n[^x]: Local.", true, "Here[1].", "[1]"},
      {"Here[^X] and[^y].\n\n[^x]: Local.", true, "Here[1] and[2].", "[1][2]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    MarkdownStyle style;
    style.footnotes_elsewhere = c.elsewhere;
    const auto document = kit::markdown_view::parse(c.source, style);
    ASSERT_FALSE(document->nodes.empty());
    const kit::markdown_view::Node& paragraph = document->nodes.front();
    EXPECT_EQ(paragraph.text, c.text);
    // Joins the text of all spans that carry the footnote bit, in order, so one string shows both
    // which parts were marked and how many. Marks are bit flags and may be combined, hence the
    // test with an ampersand.
    std::string marked;
    for (const auto& span : paragraph.spans)
      if (span.marks & kit::markdown_view::MARK_FOOTNOTE_REFERENCE)
        marked += paragraph.text.substr(span.start, span.end - span.start);
    EXPECT_EQ(marked, c.mark);
  }
  MarkdownStyle elsewhere;
  elsewhere.footnotes_elsewhere = true;
  // Only the source's own definitions are listed, under the numbers its references show.
  const auto local = kit::markdown_view::parse("A[^out] b[^in].\n\n[^in]: Local.", elsewhere);
  std::vector<std::string> markers;
  for (const auto& node : local->nodes)
    if (node.kind == NodeKind::Item) markers.push_back(node.marker);
  EXPECT_EQ(markers, std::vector<std::string>{"2."});
  // A definition alone, its reference being elsewhere on the page, is listed.
  const auto alone = kit::markdown_view::parse("[^1]: O texto da nota.", elsewhere);
  ASSERT_EQ(alone->nodes.size(), 5u);  // footnotes, item, paragraph and their ends
  EXPECT_EQ(alone->nodes[0].kind, NodeKind::Footnotes);
  EXPECT_EQ(alone->nodes[1].marker, "1.");
  EXPECT_EQ(alone->nodes[2].text, "O texto da nota.");
  // A source that begins with indented code keeps it as code.
  const auto code = kit::markdown_view::parse("    code[^1]\n\nText[^1].", elsewhere);
  ASSERT_GE(code->nodes.size(), 2u);
  EXPECT_EQ(code->nodes[0].kind, NodeKind::CodeBlock);
  EXPECT_EQ(code->nodes[0].text, "code[^1]");
  EXPECT_EQ(code->nodes[1].text, "Text[1].");
}

TEST_F(MarkdownViewTest, TheDarkFlagPicksTheDarkColours) {
  MarkdownStyle dark = light_style();
  // The app itself stays in light mode, so the dark colour can come only from the flag in the
  // style.
  dark.dark = true;
  show("[link](u)", dark);
  EXPECT_EQ(decoration(*find("link"))->color, kit::Theme::default_dark().color("link").to_rgba());
  show("[link](u)");
  EXPECT_EQ(decoration(*find("link"))->color, slot("link"));
}

TEST_F(MarkdownViewTest, AnUnchangedSourceIsParsedOnce) {
  auto& cache = kit::markdown_view::document_cache(app());
  cache.clear();
  // The counters are read after clearing and compared as differences, so their starting values do
  // not matter.
  const std::size_t misses = cache.misses(), hits = cache.hits();
  show("# Cached\n\n```cpp\nint x;\n```");
  EXPECT_EQ(cache.misses(), misses + 1);
  for (int i = 0; i < 3; ++i) {
    // Forces a new frame with nothing changed. Each of the three frames has to look its document
    // up in the cache again, which adds hits but no miss.
    window->refresh();
    cx.draw(*window);
  }
  EXPECT_EQ(cache.misses(), misses + 1);
  EXPECT_GE(cache.hits(), hits + 3);
  EXPECT_TRUE(shows("Cached"));
  // Another source, or the same source in another style, is parsed anew.
  show("# Changed");
  EXPECT_EQ(cache.misses(), misses + 2);
  MarkdownStyle bigger = light_style();
  // The source stays the same, so the extra miss shows that the style is part of the cache key.
  bigger.base_size = 20;
  show("# Changed", bigger);
  EXPECT_EQ(cache.misses(), misses + 3);
  // The first document is still held after two others were added, and a newly built light_style()
  // counts as the same style, so there is no further miss.
  show("# Cached\n\n```cpp\nint x;\n```");
  EXPECT_EQ(cache.misses(), misses + 3);
}

TEST(MarkdownDocumentCache, KeepsAtMostItsCapacityAndDropsTheLeastRecentlyUsed) {
  kit::markdown_view::DocumentCache cache;
  const MarkdownStyle style;
  // Adds five more distinct sources than fit, so entries 0 to 4 are the ones pushed out. The last
  // one added must then be a hit and entry 0 a miss.
  for (std::size_t i = 0; i < kit::markdown_view::DocumentCache::MAX_ENTRIES + 5; ++i)
    cache.get("entry " + std::to_string(i), style);
  EXPECT_EQ(cache.size(), kit::markdown_view::DocumentCache::MAX_ENTRIES);
  const std::size_t misses = cache.misses();
  cache.get("entry " + std::to_string(kit::markdown_view::DocumentCache::MAX_ENTRIES + 4), style);
  EXPECT_EQ(cache.misses(), misses);
  cache.get("entry 0", style);
  EXPECT_EQ(cache.misses(), misses + 1);
}

// Nodes form one flat list in which a container is an opening node and a later Close, so counting
// a container kind counts how often it was opened.
std::size_t count(const kit::markdown_view::Document& doc, NodeKind kind) {
  return static_cast<std::size_t>(
      std::count_if(doc.nodes.begin(), doc.nodes.end(), [&](const auto& n) { return n.kind == kind; }));
}

TEST(MarkdownDocument, NestingShownIsCapped) {
  const struct {
    const char* name;
    std::string source;
    NodeKind kind;
  } cases[] = {
      {"quotes on one line", std::string(2'000'000, '>') + " deep", NodeKind::Quote},
      {"quotes with blanks",
       [] {
         std::string s;
         for (int i = 0; i < 1'000'000; ++i) s += "> ";
         return s + "deep";
       }(),
       NodeKind::Quote},
      {"bullets on one line",
       [] {
         std::string s;
         for (int i = 0; i < 1'000'000; ++i) s += "- ";
         return s + "deep";
       }(),
       NodeKind::List},
      {"indented lists",
       [] {
         std::string s;
         // Each line is indented two spaces more than the one before and so asks for one more
         // level. The text grows with the square of the line count: n lines take n * n + 3n bytes,
         // so the loop stops after 1413 lines.
         for (int i = 0; s.size() < 2'000'000; ++i)
           s += std::string(static_cast<std::size_t>(i) * 2, ' ') + "- x\n";
         return s + "deep";
       }(),
       NodeKind::List},
      {"quote lines",
       [] {
         std::string s;
         // Line i starts with i quote signs, from none up to 1999, so the nesting deepens line by
         // line instead of all at once.
         for (int i = 0; i < 2000; ++i) s += std::string(static_cast<std::size_t>(i), '>') + " x\n";
         return s;
       }(),
       NodeKind::Quote},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto doc = kit::markdown_view::parse(c.source, {});
    ASSERT_TRUE(doc);
    int depth = 0, deepest = 0;
    for (const auto& n : doc->nodes) {
      // Treats every kind from Quote onwards, apart from Close, as a container that a Close will
      // end. This depends on the order of NodeKind: a kind placed after Quote that has no Close
      // would leave the depth above zero.
      if (n.kind >= NodeKind::Quote && n.kind != NodeKind::Close) deepest = std::max(deepest, ++depth);
      if (n.kind == NodeKind::Close) --depth;
    }
    EXPECT_EQ(depth, 0);
    // A list level takes two containers, the list and its item, so the limit on open nodes is
    // twice the limit on levels.
    EXPECT_LE(deepest, 2 * kit::markdown_view::MAX_NESTING_SHOWN);
    EXPECT_GE(count(*doc, c.kind), 1u);
  }
}

TEST(MarkdownDocument, ShallowLinesKeepTheirNesting) {
  // Several markers on one line are real nesting, so limiting long runs of markers must leave
  // short ones as they are: three quotes and two lists.
  const auto doc = kit::markdown_view::parse("> > > three\n\n- - two", {});
  EXPECT_EQ(count(*doc, NodeKind::Quote), 3u);
  EXPECT_EQ(count(*doc, NodeKind::List), 2u);
}

TEST_F(MarkdownViewTest, HostileInputRenders) {
  std::string cells =
      "| a | b | c | d | e | f | g | h | i | j |\n|---|---|---|---|---|---|---|---|---|---|\n";
  // Ten thousand rows of ten cells make 100,000 body cells, enough to go over the limit on shown
  // items checked below.
  for (int r = 0; r < 10'000; ++r) cells += "| 1 | 2 | 3 | 4 | 5 | 6 | 7 | 8 | 9 | 0 |\n";
  std::string quotes(2'000'000, '>');
  quotes += " bottom";
  std::string lists;
  for (int i = 0; i < 1'000'000; ++i) lists += "- ";
  lists += "bottom";
  std::string emphasis;
  // Every mark follows a space or the start of the text and precedes a letter, so it can open
  // emphasis but not close it. That leaves 200,000 unmatched openers.
  for (int i = 0; i < 100'000; ++i) emphasis += "*a **b ";
  for (const std::string* source : {&cells, &quotes, &lists, &emphasis}) {
    show(*source);
    ASSERT_TRUE(query().find("md"));
  }
  // What is left out shows as one ellipsis at the end.
  const auto doc = kit::markdown_view::parse(cells, {});
  EXPECT_EQ(doc->nodes.back().kind, NodeKind::Ellipsis);
  EXPECT_LE(count(*doc, NodeKind::TableCell), kit::markdown_view::MAX_SHOWN_ITEMS);
  show(quotes);
  // Levels beyond the limit are dropped, but the text inside them must still be painted.
  EXPECT_TRUE(shows("bottom"));
  show(lists);
  EXPECT_TRUE(shows("bottom"));
}

}  // namespace
