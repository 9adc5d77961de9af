// Blocks to the HTML fragment and HTML from browsers, word processors and other editors back to blocks.
#include "src/rich_clipboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/support/block_text.h"

namespace {

using blocks::Block;
using blocks::Kind;
using blocks::Marks;
using rich_clipboard::from_html;
using rich_clipboard::to_html;
using ui_test::describe;

// Every fragment that to_html returns is expected between this exact prefix and kEnd, so the
// tables below spell out only what lies between the two. A change to the wrapper is made here
// once, not in each case.
const std::string kStart = "<meta charset=\"utf-8\"><div>";
const std::string kEnd = "</div>";

// Starts from a block with empty text and appends the runs in order, so a case gives pieces of
// text with their marks and never has to count offsets. A run with default Marks stays plain.
Block marked(Kind kind, const std::vector<std::pair<std::string, Marks>>& runs) {
  Block block = Block::new_(std::move(kind), "");
  for (const auto& [text, marks] : runs) block.append_marked(text, marks);
  return block;
}

// Gives one string per block: the kind, a bar, then the text, where marks stand in brackets before
// a run and [] ends it. "p|[b]x[][bi]y[]" is a paragraph with a bold x and a bold italic y;
// "ol3|a" is item 3 of a numbered list, "task+|" a checked task, and [@address] a link.
std::vector<std::string> imported(std::string_view html) {
  return describe(from_html(html));
}

// ---- HTML out ----

TEST(RichClipboardToHtml, EveryKindHasItsElement) {
  // The html member holds only the block's own element; the comparison adds the wrapper.
  struct Case {
    Block block;
    std::string html;
  };
  // An empty paragraph is written with a <br> inside, while an empty task, which already holds its
  // checkbox, gets none. A line break in paragraph or source text becomes <br>, but in code it
  // stays a plain line break. The code language goes into an attribute, so its quotes are escaped:
  // a"b gives language-a&quot;b. An empty language still writes the bare "language-" class.
  const std::vector<Case> cases{
      {Block::new_(Kind::Paragraph{}, "a"), "<p>a</p>"},
      {Block::new_(Kind::Paragraph{}, ""), "<p><br></p>"},
      {Block::new_(Kind::Heading{1}, "T"), "<h1>T</h1>"},
      {Block::new_(Kind::Heading{6}, "T"), "<h6>T</h6>"},
      {Block::new_(Kind::Bullet{}, "x"), "<ul><li>x</li></ul>"},
      {Block::new_(Kind::Numbered{1}, "x"), "<ol start=\"1\"><li>x</li></ol>"},
      {Block::new_(Kind::Numbered{7}, "x"), "<ol start=\"7\"><li>x</li></ol>"},
      {Block::new_(Kind::Task{true}, "x"),
       "<ul><li data-checked=\"true\"><input type=\"checkbox\" disabled checked>x</li></ul>"},
      {Block::new_(Kind::Task{false}, ""),
       "<ul><li data-checked=\"false\"><input type=\"checkbox\" disabled></li></ul>"},
      {Block::new_(Kind::Quote{}, "q"), "<blockquote>q</blockquote>"},
      {Block::new_(Kind::Code{"rust"}, "a<b &&\n  \"c\"\n"),
       "<pre><code class=\"language-rust\">a&lt;b &amp;&amp;\n  &quot;c&quot;\n</code></pre>"},
      {Block::new_(Kind::Code{""}, "x"), "<pre><code class=\"language-\">x</code></pre>"},
      {Block::new_(Kind::Code{"a\"b"}, ""), "<pre><code class=\"language-a&quot;b\"></code></pre>"},
      {Block::new_(Kind::Divider{}, ""), "<hr>"},
      {Block::new_(Kind::Source{}, "| a |\n|---|"), "<p>| a |<br>|---|</p>"},
      {Block::new_(Kind::Paragraph{}, "one\ntwo"), "<p>one<br>two</p>"},
  };
  // Each block goes through to_html alone, so the list kinds must both open and close their list
  // within one block.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.html);
    EXPECT_EQ(to_html(std::vector<Block>{c.block}), kStart + c.html + kEnd);
  }
  // No blocks still give the wrapper, not an empty string.
  EXPECT_EQ(to_html(std::vector<Block>{}), kStart + kEnd);
}

// The expected nesting, from outside in, is a, s, u, em, strong, code. The order is fixed so that
// the same marks always give the same HTML, whatever order they were set in.
TEST(RichClipboardToHtml, MarksWrapFromCodeOutToStrikeWithTheLinkOutermost) {
  Marks bold;
  bold.bold = true;
  Marks all;
  all.bold = all.italic = all.underline = all.strike = all.code = true;
  // The ampersand and the quotes check that the address is escaped as an attribute value: &
  // becomes &amp; and " becomes &quot;, otherwise the quote would end href early.
  all.link = "https://example.com/?a=1&b=\"2\"";
  Marks anchor;
  anchor.bold = anchor.italic = true;
  anchor.link = "#section";
  Marks unsafe;
  unsafe.italic = true;
  // A refused address loses only its link: the run is still written with its other marks, so the
  // expected result is <em>click</em> with no a element.
  unsafe.link = "javascript:alert(1)";
  struct Case {
    std::vector<std::pair<std::string, Marks>> runs;
    std::string inline_html;
  };
  Marks code;
  code.code = true;
  Marks strike;
  strike.strike = true;
  Marks underline;
  underline.underline = true;
  // A line break inside a marked run becomes <br> within the same element: the bold "l1\nl2" is
  // one strong element, not two. An apostrophe is left as it is, while the double quote is escaped
  // in text as well as in attributes.
  const std::vector<Case> cases{
      {{{"a ", {}}, {"b", bold}, {" c", {}}}, "a <strong>b</strong> c"},
      {{{"x", code}}, "<code>x</code>"},
      {{{"x", strike}}, "<s>x</s>"},
      {{{"x", underline}}, "<u>x</u>"},
      {{{"x<y", all}},
       "<a "
       "href=\"https://example.com/?a=1&amp;b=&quot;2&quot;\"><s><u><em><strong><code>x&lt;y</code></"
       "strong></em></u></s></a>"},
      {{{"top", anchor}}, "<a href=\"#section\"><em><strong>top</strong></em></a>"},
      {{{"click", unsafe}}, "<em>click</em>"},
      {{{"l1\nl2", bold}}, "<strong>l1<br>l2</strong>"},
      {{{"it's \"q\"", {}}}, "it's &quot;q&quot;"},
  };
  // Each case is checked twice, through inline_html alone and through to_html as a paragraph,
  // which ties the two together: the paragraph must hold exactly what inline_html returns.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inline_html);
    const Block block = marked(Kind::Paragraph{}, c.runs);
    EXPECT_EQ(rich_clipboard::inline_html(block), c.inline_html);
    EXPECT_EQ(to_html(std::vector<Block>{block}), kStart + "<p>" + c.inline_html + "</p>" + kEnd);
  }
  // A heading, a list item and a quote carry their marks too; a code block's marks are not written.
  EXPECT_EQ(to_html(std::vector<Block>{marked(Kind::Heading{2}, {{"h", bold}}),
                                       marked(Kind::Quote{}, {{"q", bold}}),
                                       marked(Kind::Code{"c"}, {{"x", bold}})}),
            kStart + "<h2><strong>h</strong></h2><blockquote><strong>q</strong></blockquote>" +
                "<pre><code class=\"language-c\">x</code></pre>" + kEnd);
}

TEST(RichClipboardToHtml, ListItemsAreGroupedIntoListsThatContinueOnlyInSequence) {
  // The text of each item is its own number, so the expected HTML shows which block landed in
  // which list.
  const auto b = [](uint32_t n) { return Block::new_(Kind::Numbered{n}, std::to_string(n)); };
  struct Case {
    std::string name;
    std::vector<Block> blocks;
    std::string html;
  };
  // A numbered item joins the open list only when its number is the previous one plus one. For 1,
  // 2, 5 the 2 joins and the 5 opens a new list with start="5"; a second 3 after a 3 does so too.
  // After 4294967295 the sum would wrap to 0 in 32 bits, so the last case makes sure that an item
  // numbered 0 is not taken as its successor. Bullets and tasks have no number and share one ul.
  const std::vector<Case> cases{
      {"1, 2 and 5",
       {b(1), b(2), b(5)},
       "<ol start=\"1\"><li>1</li><li>2</li></ol><ol start=\"5\"><li>5</li></ol>"},
      {"a bullet then a task share one list",
       {Block::new_(Kind::Bullet{}, "a"), Block::new_(Kind::Task{false}, "t")},
       "<ul><li>a</li><li data-checked=\"false\"><input type=\"checkbox\" disabled>t</li></ul>"},
      {"a task then a numbered item",
       {Block::new_(Kind::Task{true}, "t"), b(1)},
       "<ul><li data-checked=\"true\"><input type=\"checkbox\" disabled checked>t</li></ul><ol "
       "start=\"1\"><li>1</li></ol>"},
      {"a paragraph between items ends the list",
       {Block::new_(Kind::Bullet{}, "a"), Block::new_(Kind::Paragraph{}, "p"),
        Block::new_(Kind::Bullet{}, "b")},
       "<ul><li>a</li></ul><p>p</p><ul><li>b</li></ul>"},
      {"the same number twice",
       {b(3), b(3)},
       "<ol start=\"3\"><li>3</li></ol><ol start=\"3\"><li>3</li></ol>"},
      {"the largest number has no successor",
       {b(4'294'967'294u), b(4'294'967'295u), b(4'294'967'295u), b(0)},
       "<ol start=\"4294967294\"><li>4294967294</li><li>4294967295</li></ol><ol "
       "start=\"4294967295\"><li>4294967295</li></ol><ol start=\"0\"><li>0</li></ol>"},
      {"a list at the end is closed",
       {Block::new_(Kind::Paragraph{}, "p"), Block::new_(Kind::Bullet{}, "a")},
       "<p>p</p><ul><li>a</li></ul>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(to_html(c.blocks), kStart + c.html + kEnd);
  }
}

// Text that is already escaped is escaped again, "&amp;" becoming "&amp;amp;", so escape must be
// applied to raw text and only once. Bytes beyond ASCII, line breaks and tabs pass through
// unchanged.
TEST(RichClipboardToHtml, EscapeReplacesOnlyTheFourCharacters) {
  EXPECT_EQ(rich_clipboard::escape("a & b < c > d \" e ' f"), "a &amp; b &lt; c &gt; d &quot; e ' f");
  EXPECT_EQ(rich_clipboard::escape("&amp;"), "&amp;amp;");
  EXPECT_EQ(rich_clipboard::escape("ação\n\t"), "ação\n\t");
}

TEST(RichClipboardLinks, OnlyWebMailAndAnchorAddressesAreKept) {
  struct Case {
    std::string address;
    bool safe;
  };
  // The scheme is compared without regard to case, and white space around the address is ignored.
  // Both slashes are required, so "https:/x" fails, and an address without a scheme fails as well,
  // be it "//example.com" or "example.com". For an anchor the leading # is enough.
  const std::vector<Case> cases{
      {"https://example.com", true},
      {"http://x", true},
      {"  HTTPS://EXAMPLE.COM  ", true},
      {"mailto:a@b.c", true},
      {"MailTo:a@b.c", true},
      {"#top", true},
      {"\t#", true},
      {"javascript:alert(1)", false},
      {" JavaScript:x", false},
      {"ftp://x", false},
      {"data:text/html,x", false},
      {"", false},
      {"//example.com", false},
      {"example.com", false},
      {"https:/x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(rich_clipboard::safe_link(c.address), c.safe);
  }
}

// ---- HTML in ----

struct ImportCase {
  // Goes into the trace, so a failing row can be found by its name.
  std::string name;
  std::string html;
  // The expected blocks in the notation that imported returns; an empty list means that the HTML
  // must give no block at all.
  std::vector<std::string> blocks;
};

// Uses EXPECT, not ASSERT, so one failing row does not hide the rows after it.
void expect_imports(const std::vector<ImportCase>& cases) {
  for (const ImportCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(imported(c.html), c.blocks);
  }
}

TEST(RichClipboardFromHtml, InlineElementsAndStylesSetMarks) {
  // A weight of 600 sets bold and 599 does not. A style on the element itself wins over its tag,
  // so <b style="font-weight:normal"> is not bold, and a span of weight 700 inside it is. Weight
  // is the only style here that can clear a mark: font-style:normal inside <i> leaves the text
  // italic. A value above 65535 or one like 7e2 is passed over, while +700 counts as 700.
  // Neighbouring runs with equal marks come back as one, as in [b]ab[].
  expect_imports({
      {"a paragraph with b, i, u, s and code",
       "<p>a <b>b</b> <i>i</i> <u>u</u> <s>s</s> <code>c</code> <strong>S</strong> <em>E</em> <del>d</del> "
       "<strike>k</strike></p>",
       {"p|a [b]b[] [i]i[] [u]u[] [s]s[] [c]c[] [b]S[] [i]E[] [s]d[] [s]k[]"}},
      {"nested marks add up", "<p><b>x<i>y<u>z</u></i></b></p>", {"p|[b]x[][bi]y[][biu]z[]"}},
      {"inline styles for bold and italic",
       "<span style=\"font-weight: 700\">a</span><span style=\"FONT-WEIGHT:BOLD\">b</span>"
       "<span style=\"font-style: italic;\">c</span><span "
       "style=\"font-weight:600;font-style:italic\">d</span>"
       "<span style=\"font-weight:599\">e</span>",
       {"p|[b]ab[][i]c[][bi]d[]e"}},
      {"a bold element whose style says normal, holding a bold span",
       "<b style=\"font-weight:normal;\" id=\"docs-internal-guid-1\"><span "
       "style=\"font-weight:700\">Bold</span> "
       "then plain</b>",
       {"p|[b]Bold[] then plain"}},
      {"font weight 400 turns bold off, other values leave it",
       "<b><span style=\"font-weight:400\">a</span><span style=\"font-weight:lighter\">b</span>"
       "<span style=\"font-weight:65535\">c</span></b><span style=\"font-weight:65536\">d</span>"
       "<span style=\"font-weight:99999999999999999999\">e</span><span style=\"font-weight:+700\">f</span>"
       "<span style=\"font-weight:7e2\">g</span>",
       {"p|a[b]bc[]de[b]f[]g"}},
      {"text decorations and monospace fonts",
       "<span style=\"text-decoration: underline line-through\">a</span>"
       "<span style=\"text-decoration-line:underline\">b</span><span style=\"font-family: 'Courier New', "
       "monospace\">c</span><span style=\"color:red;;nonsense;font-style:oblique\">d</span>",
       {"p|[su]a[][u]b[][c]c[]d"}},
      {"a style can only turn marks on", "<i><span style=\"font-style:normal\">a</span></i>", {"p|[i]a[]"}},
      {"links: safe kept, others dropped with their text kept",
       "<p><a href=\"https://example.com\">x</a> <a href=\"javascript:alert(1)\">y</a> <a "
       "href=\"#top\">z</a> "
       "<a>w</a></p>",
       {"p|[@https://example.com]x[] y [@#top]z[] w"}},
      {"an unsafe inner link removes the outer one",
       "<a href=\"https://a.b\">a<a href=\"javascript:x\">b</a></a>",
       {"p|[@https://a.b]a[]b"}},
  });
}

TEST(RichClipboardFromHtml, BlockElementsStartBlocks) {
  // Paragraphs inside a quote or a list item do not start blocks of their own, so only the white
  // space between them separates their text: "a b" with a line break in the source, "ab" without.
  // An empty p, li or pre is kept as an empty block, an empty div is not. Text after a nested div
  // starts a new block, which gives b, c and d three blocks. The value of data-checked is compared
  // exactly, so "TRUE" gives an unchecked task.
  expect_imports({
      {"two paragraphs", "<p>one</p><p>two</p>", {"p|one", "p|two"}},
      {"headings of every level",
       "<h1>1</h1><h2>2</h2><h3>3</h3><h4>4</h4><h5>5</h5><h6>6</h6>",
       {"h1|1", "h2|2", "h3|3", "h4|4", "h5|5", "h6|6"}},
      {"a quote holding two paragraphs is one quote",
       "<blockquote><p>a</p>\n<p>b</p></blockquote>",
       {"quote|a b"}},
      {"a quote holding paragraphs without white space",
       "<blockquote><p>a</p><p>b</p></blockquote>",
       {"quote|ab"}},
      {"a list item holding a paragraph is one bullet", "<ul><li><p>item</p></li></ul>", {"ul|item"}},
      {"a horizontal rule", "<p>a</p><hr><p>b</p>", {"p|a", "hr|", "p|b"}},
      {"an empty div is dropped, an empty paragraph kept", "<div></div><p></p><div> </div>", {"p|"}},
      {"a paragraph holding only a line break survives", "<p><br></p>", {"p|"}},
      {"an empty list item survives", "<ul><li></li></ul>", {"ul|"}},
      {"divs separate their text", "<div>a</div><div>b<div>c</div>d</div>", {"p|a", "p|b", "p|c", "p|d"}},
      {"sections and articles too", "<section>a</section><article>b</article>", {"p|a", "p|b"}},
      {"a line break goes into the text", "<p>a<br>b<br></p>", {"p|a\nb\n"}},
      {"a line break at a block's start adds nothing", "<p><br>a</p>", {"p|a"}},
      {"a bare text becomes a paragraph", "hello   world", {"p|hello world"}},
      {"white space alone makes no block", "   \n\t  ", {}},
      {"the empty text", "", {}},
      {"script, style, head, iframe, object, svg and img are skipped",
       "<head><title>t</title><style>p{}</style></head><p>a<script>var x = 1;</script><img src=x alt=img>"
       "<svg><text>s</text></svg><iframe>i</iframe><object>o</object>b</p>",
       {"p|ab"}},
      {"comments are skipped", "<p>a<!-- c -->b</p>", {"p|ab"}},
      {"data-checked makes a task",
       "<ul><li data-checked=\"true\">a</li><li data-checked=\"TRUE\">b</li></ul>",
       {"task+|a", "task-|b"}},
      {"a checkbox in a list item makes a task",
       "<ul class=\"contains-task-list\">\n<li class=\"task-list-item\"><input type=\"checkbox\" disabled "
       "checked> "
       "done</li>\n<li class=\"task-list-item\"><input type=\"checkbox\" disabled> todo</li>\n</ul>",
       {"task+|done", "task-|todo"}},
      {"other inputs and a checkbox outside a block are ignored",
       "<input type=\"checkbox\" checked><p>a<input type=\"text\"><input type=\"Checkbox\"></p>",
       {"p|a"}},
      {"our own fragment",
       kStart + "<h2>T</h2><ul><li>a</li></ul><hr><p><br></p>" + kEnd,
       {"h2|T", "ul|a", "hr|", "p|"}},
  });
}

TEST(RichClipboardFromHtml, ListsNumberTheirItems) {
  // Each list has its own counter, and a nested list does not disturb the outer one: with
  // start="3", a is 3, b is 4, the nested ol begins at 1, and f goes on with 5. The start value
  // must be digits only and fit in 32 bits, so "-2", " 5" and 4294967296 all fall back to 1. At
  // the largest number the counter stays instead of wrapping to 0, so two items can carry the same
  // number.
  expect_imports({
      {"nested lists with start are flattened",
       "<ol start=\"3\"><li>a</li><li>b<ul><li>c</li><li>d<ol><li>e</li></ol></li></ul></li><li>f</li></ol>",
       {"ol3|a", "ol4|b", "ul|c", "ul|d", "ol1|e", "ol5|f"}},
      {"an item outside any list is a bullet", "<li>x</li>", {"ul|x"}},
      {"start zero", "<ol start=\"0\"><li>a</li><li>b</li></ol>", {"ol0|a", "ol1|b"}},
      {"a start that is no number counts from 1",
       "<ol start=\"x\"><li>a</li></ol><ol start=\"\"><li>b</li></ol>"
       "<ol start=\"-2\"><li>c</li></ol><ol start=\" 5\"><li>d</li></ol>",
       {"ol1|a", "ol1|b", "ol1|c", "ol1|d"}},
      {"a start out of range counts from 1", "<ol start=\"4294967296\"><li>a</li></ol>", {"ol1|a"}},
      {"the counter stays at the largest number",
       "<ol start=\"4294967294\"><li>a</li><li>b</li><li>c</li></ol>",
       {"ol4294967294|a", "ol4294967295|b", "ol4294967295|c"}},
      {"list items take a single line break as their gap", "<ul><li>a</li></ul>", {"ul|a"}},
  });
  // Looks at the blocks themselves, because the strings from describe in these tests show no gap.
  // The gap follows the block's own kind and not its neighbours: the first item has a single line
  // break although a paragraph stands before it, and the last item has one although a paragraph
  // follows.
  const std::vector<Block> list = from_html("<p>p</p><ul><li>a</li><li>b</li></ul><p>q</p>");
  // An ASSERT, since the lines below index up to list[3].
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].gap, "\n\n");
  EXPECT_EQ(list[1].gap, "\n");
  EXPECT_EQ(list[2].gap, "\n");
  EXPECT_EQ(list[3].gap, "\n\n");
}

TEST(RichClipboardFromHtml, PreformattedTextKeepsItsWhiteSpaceAndLanguage) {
  // Inside pre no white space is collapsed or trimmed, so trailing blanks and the final line break
  // stay. The language comes from the first child element that has a language- class: the span has
  // none, so js wins over the later py, while the text of all three is joined to "abc". The code
  // mark is not set inside a code block, but other marks such as bold are.
  expect_imports({
      {"a code element with a language among other classes",
       "<pre><code class=\"hljs language-python\">def f():\n    return  1\n</code></pre>",
       {"code:python|def f():\n    return  1\n"}},
      {"code marks inside are ignored",
       "<pre><code class=\"language-c\">a <code>b</code> <b>c</b></code></pre>",
       {"code:c|a b [b]c[]"}},
      {"no language class", "<pre>x  y</pre>", {"code:|x  y"}},
      {"the first child element with a language token wins",
       "<pre><span class=\"x\">a</span><code class=\"language-js\">b</code><code "
       "class=\"language-py\">c</code></pre>",
       {"code:js|abc"}},
      {"an empty code block survives", "<pre></pre>", {"code:|"}},
      {"trailing blanks stay in code", "<pre>a  </pre>", {"code:|a  "}},
      {"a leading line break is dropped by the parser", "<pre>\nx</pre>", {"code:|x"}},
      {"a monospace font outside pre is code",
       "<p><span style=\"font-family:monospace\">x</span></p>",
       {"p|[c]x[]"}},
  });
}

TEST(RichClipboardFromHtml, WhiteSpaceCollapsesAndEntitiesAreDecoded) {
  // White space collapses across element borders, and the blank stays with the run that had it
  // first: in "<b>a </b> <i> b</i>" three blanks become one, inside the bold run. No-break and em
  // spaces collapse too. At the end of a block only blanks after the last line break are cut, so
  // "a <br> " gives "a \n" with the blank before the break still there.
  expect_imports({
      {"runs of white space become one blank", "<p>  a \n\t b  </p>", {"p|a b"}},
      {"a no-break space is white space too", "<p>a&nbsp;&nbsp;b&#x2003;c</p>", {"p|a b c"}},
      {"entities",
       "<p>&amp; &lt;tag&gt; &quot;x&quot; &eacute;&#233;&#x1F600; &copy</p>",
       {"p|& <tag> \"x\" éé😀 ©"}},
      {"blanks between marked runs", "<p><b>a </b> <i> b</i></p>", {"p|[b]a [][i]b[]"}},
      {"trailing blanks are cut, a final line break stays", "<p>a <br> </p>", {"p|a \n"}},
      {"a blank after a line break is kept inside the text", "<p>a<br> b</p>", {"p|a\n b"}},
      {"white space after a block starts nothing", "<p>a</p>\n\n<p>b</p>\n", {"p|a", "p|b"}},
  });
}

TEST(RichClipboardFromHtml, RealClipboardFragments) {
  // Elements without a meaning here, such as o:p, leave just their text. The word processor's list
  // item is a p with a typed bullet sign, so it comes back as the paragraph "· Item" and not as a
  // bullet. Table cells start no blocks; the blanks between Nome, Idade, Ana and 30 come from the
  // line breaks between the tags in the source.
  expect_imports({
      {"a browser selection",
       "<meta charset='utf-8'><h2 style=\"color: rgb(0, 0, 0); font-family: Arial;\">Receita</h2><p "
       "style=\"margin: 0px;\">Misture a <b>farinha</b> com <a href=\"https://example.com/ovos\" "
       "style=\"color: blue;\">ovos</a>.</p><ul style=\"padding: 0px;\"><li>200 g</li><li><em>uma</em> "
       "pitada</li></ul>",
       {"h2|Receita", "p|Misture a [b]farinha[] com [@https://example.com/ovos]ovos[].", "ul|200 g",
        "ul|[i]uma[] pitada"}},
      {"a word processor's fragment",
       "<html xmlns:o=\"urn:schemas-microsoft-com:office:office\"><head><meta charset=\"utf-8\"><style><!-- "
       "p.MsoNormal {margin:0cm;} --></style><!--[if gte mso "
       "9]><xml><o:OfficeDocumentSettings/></xml><![endif]-->"
       "</head><body lang=PT-BR><!--StartFragment--><p class=MsoNormal><b><span "
       "style='font-size:14.0pt'>Título"
       "<o:p></o:p></span></b></p>\r\n<p class=MsoNormal><span style='font-family:\"Calibri\"'>Texto "
       "<i>itálico</i> e <u>sublinhado</u><o:p></o:p></span></p>\r\n<p class=MsoListParagraph "
       "style='mso-list:l0 level1 lfo1'><![if !supportLists]><span>·<span style='font:7.0pt \"Times New "
       "Roman\"'>&nbsp;&nbsp; </span></span><![endif]>Item</p><!--EndFragment--></body></html>",
       {"p|[b]Título[]", "p|Texto [i]itálico[] e [u]sublinhado[]", "p|· Item"}},
      {"a document editor's fragment",
       "<meta charset=\"utf-8\"><b style=\"font-weight:normal;\" id=\"docs-internal-guid-abc\"><p "
       "dir=\"ltr\" "
       "style=\"line-height:1.38;\"><span style=\"font-size:11pt;font-weight:700;font-style:normal;\">Negrito"
       "</span><span style=\"font-size:11pt;font-weight:400;font-style:italic;\"> e itálico</span></p><ol "
       "style=\"margin:0\" start=\"2\"><li dir=\"ltr\" style=\"list-style-type:decimal;\"><p dir=\"ltr\" "
       "role=\"presentation\"><span style=\"font-weight:400;\">dois</span></p></li><li><p><span "
       "style=\"text-decoration:line-through;\">três</span></p></li></ol></b>",
       {"p|[b]Negrito[][i] e itálico[]", "ol2|dois", "ol3|[s]três[]"}},
      {"a table becomes paragraph text",
       "<table>\n<thead>\n<tr>\n<th>Nome</th>\n<th>Idade</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>Ana</td>\n"
       "<td><b>30</b></td>\n</tr>\n</tbody>\n</table>",
       {"p|Nome Idade Ana [b]30[]"}},
      {"an editor's code block",
       "<pre class=\"highlight\"><code class=\"language-rust\"><span class=\"kw\">fn</span> main() {\n    "
       "println!(&quot;oi&quot;);\n}</code></pre>",
       {"code:rust|fn main() {\n    println!(\"oi\");\n}"}},
  });
}

TEST(RichClipboardFromHtml, DeepNestingIsCutAtTheDepthLimit) {
  // The document, html and body take depths 0 to 2; the text inside n nested divs is at depth n + 3.
  const auto nested = [](size_t levels, std::string_view inner) {
    std::string html;
    for (size_t i = 0; i < levels; ++i) html += "<div>";
    html += inner;
    for (size_t i = 0; i < levels; ++i) html += "</div>";
    return html;
  };
  // 253 divs put the text at depth 256, the last depth that is kept; one more div puts it at 257,
  // where it is dropped and the empty divs leave no block.
  EXPECT_EQ(imported(nested(253, "kept")), std::vector<std::string>{"p|kept"});
  EXPECT_EQ(imported(nested(254, "gone")), std::vector<std::string>{});
  // The cut takes away only what lies too deep: the paragraphs before and after the 400 divs
  // survive. This depth still reaches the parser, unlike the next case, which is refused as a
  // whole and so loses "before" as well.
  EXPECT_EQ(imported("<p>before</p>" + nested(400, "gone") + "<p>after</p>"),
            (std::vector<std::string>{"p|before", "p|after"}));
  // Deeper than the parser is given at all: nothing.
  EXPECT_EQ(imported("<p>before</p>" + nested(100'000, "x")), std::vector<std::string>{});
}

TEST(RichClipboardFromHtml, InputOverTheSizeLimitGivesNoBlocks) {
  // Padded with a comment, which the parser passes over quickly.
  const std::string html = "<p>a</p><!--";
  // The 3 is the length of the closing "-->": opening part, padding and closing part add up to
  // exactly kMaxHtmlBytes.
  const std::string at_limit =
      html + std::string(rich_clipboard::kMaxHtmlBytes - html.size() - 3, 'x') + "-->";
  ASSERT_EQ(at_limit.size(), rich_clipboard::kMaxHtmlBytes);
  EXPECT_EQ(imported(at_limit), std::vector<std::string>{"p|a"});
  // The limit is inclusive, and input one byte over it is refused whole, not shortened: even the
  // paragraph at its start is lost.
  EXPECT_EQ(imported(at_limit + " "), std::vector<std::string>{});
}

// The first input is filled with whole <b> tags up to the size limit without passing it, so the
// size check does not turn it away and the nesting itself has to be dealt with. In the last check
// the byte 0xFF becomes U+FFFD, which is EF BF BD in UTF-8. Its literal is split after \xff
// because the b that follows is a hex digit and would otherwise be read as part of the escape.
TEST(RichClipboardFromHtml, HostileInputEndsWithoutBlocks) {
  std::string bold;
  while (bold.size() + 3 <= rich_clipboard::kMaxHtmlBytes) bold += "<b>";
  EXPECT_TRUE(from_html(bold).empty());
  std::string divs;
  for (int i = 0; i < 100'000; ++i) divs += "<div>";
  EXPECT_TRUE(from_html(divs).empty());
  // Invalid UTF-8 comes back repaired.
  EXPECT_EQ(imported("<p>a\xff"
                     "b</p>"),
            std::vector<std::string>{"p|a\xEF\xBF\xBD"
                                     "b"});
}

// ---- the depth estimate ----

TEST(RichClipboardDepth, ElementsThePaserClosesDoNotAddUp) {
  // Writes the same piece many times in a row, so whatever one piece leaves open piles up.
  const auto repeat = [](std::string_view piece, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
  };
  struct Case {
    std::string name;
    std::string html;
    size_t most;  // the estimate is at most this
  };
  // Large enough that even one level left open per piece would go far past every bound in the
  // table.
  const size_t n = 5'000;
  // The bounds include the three levels for document, html and body: an unclosed li in a ul gives
  // 3 + 2 = 5. The HTML standard has a new p, li, td, option or a close the open one before it.
  // For "<p><b>x</p>" the open b is opened again in each next paragraph, but the standard keeps at
  // most three equal formatting elements, so the depth stops at 3 + 1 for the p + 3 reopened + 1
  // new = 8.
  const std::vector<Case> shallow{
      {"closed elements", repeat("<p><b>a</b> <span>b</span></p>", n), 6},
      {"void elements", repeat("a<br>b<img src=x><hr><input type=checkbox><meta x>", n), 4},
      {"unclosed list items", "<ul>" + repeat("<li>a", n) + "</ul>", 5},
      {"unclosed paragraphs", repeat("<p>a", n), 4},
      {"unclosed paragraphs before blocks", repeat("<p>a<div>b</div>", n), 5},
      {"unclosed cells and rows", "<table>" + repeat("<tr><td>a<td>b", n) + "</table>", 7},
      {"unclosed options", "<select>" + repeat("<option>a", n) + "</select>", 5},
      {"unclosed headings", repeat("<h1>a<h2>b", n), 4},
      {"tags in comments", "<!--" + repeat("<div>", n) + "-->", 3},
      {"empty comments", repeat("<!--><div></div><!---><div></div>", n), 4},
      {"tags in scripts and styles",
       "<script>" + repeat("<div>", n) + "</script><style>" + repeat("<div>", n) + "</STYLE >", 4},
      {"tags in quoted attribute values", repeat("<span title=\"<div><div>\" data-x='>'>a</span>", n), 4},
      {"self-closing tags inside svg", "<svg>" + repeat("<path d=\"M0 0\"/>", n) + "</svg>", 4},
      {"doctype and processing instructions",
       "<!DOCTYPE html><?xml version=\"1.0\"?>" + repeat("<i>a</i>", n), 4},
      {"html, head and body tags", repeat("<html><head></head><body>a</body></html>", n), 3},
      {"equal formatting opened again in every paragraph", repeat("<p><b>x</p>", n), 8},
      {"a link inside a link", repeat("<a href=x>y", n), 4},
      {"misnested formatting", repeat("<p>a<b>b<i>c</b>d</i></p>", n), 6},
  };
  // Checked as an upper bound and not for equality, since the depth is an estimate and may lie
  // below the bound.
  for (const Case& c : shallow) {
    SCOPED_TRACE(c.name);
    EXPECT_LE(rich_clipboard::nesting_depth(c.html, rich_clipboard::kMaxParseDepth), c.most);
  }
  struct DeepCase {
    std::string name;
    std::string html;
  };
  // The counterpart to the table above: here each piece does add depth, and an estimate that came
  // out too low would let such input through to the parser. A slash closes an element inside svg
  // but not a div. An end tag closes nothing if no such element is open, or if a block or list
  // opened later stands in between.
  const std::vector<DeepCase> deep{
      {"nested divs", repeat("<div>", n)},
      {"nested bold", repeat("<b>", n)},
      {"self-closing divs stay open", repeat("<div/>", n)},
      {"end tags that do not match close nothing", repeat("<div></span>", n)},
      {"an end tag does not close past a block", repeat("<b><div></b>", n)},
      {"an unclosed comment inside a tag's value does not hide tags", repeat("<div title='<!--'>", n)},
      {"an end tag for a list item stops at a list", repeat("<li><ul></li>", n)},
      {"formatting closed by blocks is opened again, each time one deeper",
       [&] {
         // The class differs each time, so no two b elements are equal and the limit of three does
         // not apply: all earlier ones are opened again in each new div. A fixed piece could not
         // do this, hence a loop instead of repeat.
         std::string html;
         for (size_t i = 0; i < n; ++i) html += "<div><b class=" + std::to_string(i) + "></div>";
         return html;
       }()},
      {"cells nested in tables", repeat("<table><td>", n / 2)},
  };
  for (const DeepCase& c : deep) {
    SCOPED_TRACE(c.name);
    // Asks only for a result above the limit that was passed in, so the exact depth of these
    // inputs does not matter.
    EXPECT_GT(rich_clipboard::nesting_depth(c.html, rich_clipboard::kMaxParseDepth),
              rich_clipboard::kMaxParseDepth);
  }
  // Counted with the document, html and body levels.
  EXPECT_EQ(rich_clipboard::nesting_depth("", 10), 3u);
  // Three base levels plus div, p and b make 6.
  EXPECT_EQ(rich_clipboard::nesting_depth("<div><p><b>x</b></p></div>", 10), 6u);
}

}  // namespace
