/*
 * Turns the flat node list of a parsed Markdown document into a tree of GUI elements, and caches
 * parsed documents so that building the same source again skips the parse. The component from
 * markdown_view fetches its document from the app's cache, picks a theme that fits the style and
 * calls build. Builder then walks the nodes once: a container pushes a frame, a leaf is added to
 * the top frame, and a Close pops a frame and adds its element to the one beneath. Node order
 * alone therefore decides the nesting.
 */
#include "kit/markdown_view.h"

#include <bit>
#include <functional>
#include <utility>

#include "gui/div.h"
#include "gui/text.h"

namespace kit::markdown_view {

namespace {

// Heading sizes as multiples of the base size, levels 1 to 6.
constexpr float HEADING_SCALES[] = {2.0f, 1.5f, 1.25f, 1.0f, 0.875f, 0.85f};
constexpr float HEADING_LINE_HEIGHT = 1.25f;
// Sizes and spaces as multiples of the base size.
constexpr float BLOCK_GAP = 0.75f;
constexpr float TIGHT_ITEM_GAP = 0.2f;
constexpr float LOOSE_ITEM_GAP = 0.5f;
constexpr float HEADING_SPACE_ABOVE = 0.5f;
constexpr float CODE_SCALE = 0.85f;
constexpr float CODE_PADDING = 0.85f;
constexpr float CODE_LINE_HEIGHT = 1.45f;
constexpr float QUOTE_PADDING = 0.85f;
constexpr float MARKER_WIDTH = 1.5f;
constexpr float MARKER_GAP = 0.4f;
constexpr float CELL_PADDING_X = 0.6f;
constexpr float CELL_PADDING_Y = 0.3f;
constexpr float FOOTNOTES_SCALE = 0.85f;
// In pixels.
constexpr float QUOTE_BAR_WIDTH = 3;
constexpr float RULE_HEIGHT = 2;
constexpr float CORNER_RADIUS = 6;

// The theme's colours, read once per Builder so that no reference to the theme is kept.
struct Palette {
  gui::Rgba text;
  gui::Rgba muted;
  gui::Rgba link;
  gui::Rgba border;
  gui::Rgba code_background;

  explicit Palette(const Theme& theme)
      : text(theme.color("foreground").to_rgba()),
        muted(theme.color("muted.foreground").to_rgba()),
        link(theme.color("link").to_rgba()),
        border(theme.color("border").to_rgba()),
        code_background(theme.color("muted.background").to_rgba()) {}
};

// Marks are bits and may be combined, so each test refines the same style. The spans' offsets pass
// through unchanged and must index the text the highlights are attached to, which is node.text.
std::vector<gui::TextHighlight> inline_highlights(const Node& node, const Palette& palette) {
  std::vector<gui::TextHighlight> out;
  out.reserve(node.spans.size());
  for (const InlineSpan& span : node.spans) {
    gui::TextStyleRefinement r;
    if (span.marks & MARK_STRONG) r.font_weight = gui::FontWeight{gui::FontWeight::BOLD};
    if (span.marks & (MARK_EMPHASIS | MARK_IMAGE)) r.font_style = gui::FontStyle::Italic;
    if (span.marks & MARK_STRIKE) r.strikethrough = gui::StrikethroughStyle{palette.text, 1};
    if (span.marks & (MARK_CODE | MARK_HTML)) r.font_family = std::string(CODE_FONT_FAMILY);
    if (span.marks & MARK_CODE) r.background = palette.code_background;
    if (span.marks & (MARK_HTML | MARK_IMAGE)) r.color = palette.muted;
    // Comes after the muted colour so that it wins: a span marked as both image and link is italic
    // in the link colour.
    if (span.marks & (MARK_LINK | MARK_FOOTNOTE_REFERENCE)) r.color = palette.link;
    if (span.marks & MARK_LINK) r.underline = gui::UnderlineStyle{palette.link, 1, false};
    out.push_back({span.start, span.end, std::move(r)});
  }
  return out;
}

std::vector<gui::TextHighlight> code_highlights(const Node& node) {
  std::vector<gui::TextHighlight> out;
  out.reserve(node.code_spans.size());
  for (const CodeSpan& span : node.code_spans) {
    gui::TextStyleRefinement r;
    // A span without a colour leaves the field unset, so the surrounding text colour applies.
    if (span.style.color) r.color = span.style.color->to_rgba();
    r.font_weight = span.style.font_weight;
    r.font_style = span.style.font_style;
    out.push_back({span.start, span.end, std::move(r)});
  }
  return out;
}

// Builds the element tree from the flat description with a stack of open containers.
class Builder {
 public:
  // Keeps references to the document and the style, so both must outlive run().
  Builder(const Document& document, const MarkdownStyle& style, const Theme& theme)
      : document_(document), style_(style), palette_(theme), base_(style.base_size) {}

  // Call it once per Builder: at the end the root frame stays on the stack with its div moved out.
  gui::AnyElement run(std::string id) {
    gui::Div root = gui::div().id(std::move(id)).w_full().flex_col().gap(base_ * BLOCK_GAP).text_size(base_);
    if (!style_.font_family.empty()) root.font_family(style_.font_family);
    // The root borrows the Quote kind but never gets a bar, because close() runs only while
    // another frame lies above it.
    stack_.push_back({NodeKind::Quote, std::move(root), 0});
    for (std::size_t i = 0; i < document_.nodes.size(); ++i) {
      const Node& node = document_.nodes[i];
      if (node.kind == NodeKind::Close) {
        // A Close with no open container is ignored, which keeps the root in place for the nodes
        // that follow.
        if (stack_.size() > 1) close();
      } else if (node.kind >= NodeKind::Quote) {
        // Every kind from Quote upward counts as a container, so a new leaf kind must be declared
        // before it. container() runs before the push, so the top of the stack is still the parent
        // while it works.
        stack_.push_back({node.kind, container(node, i), i});
      } else {
        add(leaf(node, i));
      }
    }
    while (stack_.size() > 1) close();
    // Nothing to show (blank, or only link definitions): one empty line, so the view keeps a height.
    if (document_.nodes.empty()) add(gui::AnyElement(gui::text("")));
    return gui::AnyElement(std::move(stack_.back().div));
  }

 private:
  // An open container with its unfinished element. The node index leads back to what is needed
  // later: an item's marker on closing, a table's column weights for its cells. The child count
  // covers only what came through add(), not the rule that Footnotes puts into its own div.
  struct Frame {
    NodeKind kind;
    gui::Div div;
    std::size_t node;
    std::size_t children = 0;
  };

  void add(gui::AnyElement element) {
    stack_.back().div.child(std::move(element));
    ++stack_.back().children;
  }

  // Needs a frame below the top one. The frame is popped first, so that add() reaches its parent.
  // Items and quotes are wrapped here because their marker or bar stands beside the finished
  // column.
  void close() {
    Frame frame = std::move(stack_.back());
    stack_.pop_back();
    if (frame.kind == NodeKind::Item) return add(item_row(frame));
    if (frame.kind == NodeKind::Quote) return add(quote_row(frame));
    add(gui::AnyElement(std::move(frame.div)));
  }

  // The marker box has a minimum width and does not shrink, so short markers line up and a long
  // one widens its box. At a base size of 16 the minimum is 24, with 6.4 of padding on the right.
  gui::AnyElement item_row(Frame& frame) {
    const Node& node = document_.nodes[frame.node];
    return gui::AnyElement(gui::div()
                               .id({"item", frame.node})
                               .flex_row()
                               .w_full()
                               .child(gui::div()
                                          .flex_row()
                                          .justify_end()
                                          .flex_shrink_0()
                                          .min_w(base_ * MARKER_WIDTH)
                                          .padding_right(base_ * MARKER_GAP)
                                          .child(gui::text(node.marker)))
                               .child(std::move(frame.div)));
  }

  // The bar is a box of its own (see Footnotes below for why it is no border).
  gui::AnyElement quote_row(Frame& frame) {
    // The bar stays 3 pixels wide at any base size, while the gap grows with it: 13.6 at a base
    // size of 16.
    return gui::AnyElement(
        gui::div()
            .id({"quote", frame.node})
            .flex_row()
            .w_full()
            .gap(base_ * QUOTE_PADDING)
            .child(gui::div().id("bar").w(QUOTE_BAR_WIDTH).flex_shrink_0().bg(palette_.border))
            .child(std::move(frame.div)));
  }

  gui::Div container(const Node& node, std::size_t i) {
    switch (node.kind) {
      case NodeKind::Quote:
        // No id here, since the row built on closing carries it. As in CSS flexbox, a minimum
        // width of 0 lets the column shrink below its content's width, so long text can wrap
        // beside the bar.
        return gui::div().flex_col().flex_1().min_w(0).gap(base_ * BLOCK_GAP).text_color(palette_.muted);
      case NodeKind::List:
        return gui::div()
            .id({"list", i})
            .flex_col()
            .w_full()
            .gap(base_ * (node.tight ? TIGHT_ITEM_GAP : LOOSE_ITEM_GAP));
      case NodeKind::Item:
        // An item reads its own tight flag, not its list's, so both nodes must carry the same
        // value for the spacing to match.
        return gui::div().flex_col().flex_1().min_w(0).gap(base_ *
                                                           (node.tight ? TIGHT_ITEM_GAP : LOOSE_ITEM_GAP));
      case NodeKind::Table:
        return gui::div()
            .id({"table", i})
            .flex_col()
            .w_full()
            .border(1)
            .border_color(palette_.border)
            .rounded(CORNER_RADIUS)
            .overflow_hidden();
      case NodeKind::TableRow: {
        gui::Div row = gui::div().id({"row", i}).flex_row().w_full().items_stretch();
        // The table is still on top of the stack here, and its count is 0 for the first row. Only
        // later rows draw a line above; the table's own border serves the first.
        if (stack_.back().children > 0) row.border_top(1).border_color(palette_.border);
        if (node.header) row.bg(palette_.code_background).font_weight(gui::FontWeight{gui::FontWeight::BOLD});
        return row;
      }
      case NodeKind::Footnotes:
        // A rule of its own above the notes rather than a border: a one-sided border at a fractional
        // place leaves hairlines on its other sides in the rasteriser.
        return gui::div()
            .id({"footnotes", i})
            .flex_col()
            .w_full()
            .gap(base_ * TIGHT_ITEM_GAP)
            .text_size(base_ * FOOTNOTES_SCALE)
            .text_color(palette_.muted)
            .child(gui::div()
                       .w_full()
                       .h(1)
                       .margin_bottom(base_ * (BLOCK_GAP - TIGHT_ITEM_GAP))
                       .bg(palette_.border));
      default:
        return gui::div().flex_col().w_full();
    }
  }

  // Gives the text no id, because the heading or cell box around it has one.
  gui::AnyElement text_of(const Node& node) {
    return gui::AnyElement(gui::text(node.text).with_highlights(inline_highlights(node, palette_)));
  }

  gui::AnyElement leaf(const Node& node, std::size_t i) {
    switch (node.kind) {
      case NodeKind::Paragraph:
        return gui::AnyElement(
            gui::text(node.text).with_highlights(inline_highlights(node, palette_)).id({"paragraph", i}));
      case NodeKind::Heading:
        return heading(node, i);
      case NodeKind::CodeBlock:
        // Code takes its highlights from code_spans, where paragraphs, headings and cells use
        // spans. The padding follows the base size, not the smaller code size.
        return gui::AnyElement(gui::div()
                                   .id({"code", i})
                                   .flex_col()
                                   .w_full()
                                   .bg(palette_.code_background)
                                   .rounded(CORNER_RADIUS)
                                   .padding(base_ * CODE_PADDING)
                                   .font_family(std::string(CODE_FONT_FAMILY))
                                   .text_size(base_ * CODE_SCALE)
                                   .line_height(gui::relative(CODE_LINE_HEIGHT))
                                   .child(gui::text(node.text).with_highlights(code_highlights(node))));
      case NodeKind::HtmlBlock:
        // HTML is shown as its source text, without highlights.
        return gui::AnyElement(gui::div()
                                   .id({"html", i})
                                   .flex_col()
                                   .w_full()
                                   .font_family(std::string(CODE_FONT_FAMILY))
                                   .text_size(base_ * CODE_SCALE)
                                   .text_color(palette_.muted)
                                   .child(gui::text(node.text)));
      case NodeKind::Rule:
        return gui::AnyElement(gui::div().id({"rule", i}).w_full().h(RULE_HEIGHT).bg(palette_.border));
      case NodeKind::TableCell:
        return cell(node, i);
      case NodeKind::Ellipsis:
        return gui::AnyElement(
            gui::div().id({"more", i}).flex_col().text_color(palette_.muted).child(gui::text(node.text)));
      default:
        return {};
    }
  }

  gui::AnyElement heading(const Node& node, std::size_t i) {
    // The clamp keeps a level outside 1 to 6 from indexing past the table. Level 2 at a base size
    // of 16 gives 1.5 * 16 = 24, and the padding above its line is then 24 * 0.3 = 7.2.
    const float size = base_ * HEADING_SCALES[std::clamp<int>(node.level, 1, 6) - 1];
    gui::Div box = gui::div()
                       .id({"heading", i})
                       .flex_col()
                       .w_full()
                       .text_size(size)
                       .font_weight(gui::FontWeight{gui::FontWeight::BOLD})
                       .line_height(gui::relative(HEADING_LINE_HEIGHT));
    if (node.level <= 2) box.border_bottom(1).border_color(palette_.border).padding_bottom(size * 0.3f);
    if (node.level == 6) box.text_color(palette_.muted);
    // The first block of a container gets no extra space. Elsewhere the margin adds to the
    // container's gap: in the root at a base size of 16, 8 + 12 = 20.
    if (stack_.back().children > 0) box.margin_top(base_ * HEADING_SPACE_ABOVE);
    return gui::AnyElement(std::move(box).child(text_of(node)));
  }

  gui::AnyElement cell(const Node& node, std::size_t i) {
    float weight = 1;
    // The top frame is the row and the one beneath it the table. A column beyond the table's
    // weights keeps the weight 1.
    if (stack_.size() >= 2) {
      const Node& table = document_.nodes[stack_[stack_.size() - 2].node];
      if (node.column < table.column_weights.size()) weight = table.column_weights[node.column];
    }
    // With a basis of 0, the width is shared by weight and not by content: weights 1 and 3 take
    // about a quarter and three quarters. Rows with the same columns therefore line up although
    // each is laid out alone.
    gui::Div box = gui::div()
                       .id({"cell", i})
                       .flex_col()
                       .flex_grow(weight)
                       .flex_shrink(1)
                       .flex_basis(0)
                       .min_w(0)
                       .padding_x(base_ * CELL_PADDING_X)
                       .padding_y(base_ * CELL_PADDING_Y);
    // The first column needs no line, as the table's border is already there.
    if (node.column > 0) box.border_left(1).border_color(palette_.border);
    switch (node.align) {
      case CellAlign::Center:
        box.text_center();
        break;
      case CellAlign::Right:
        box.text_right();
        break;
      default:
        box.text_left();
        break;
    }
    return gui::AnyElement(std::move(box).child(text_of(node)));
  }

  const Document& document_;
  const MarkdownStyle& style_;
  Palette palette_;
  float base_;
  std::vector<Frame> stack_;
};

// Folds one value into the running hash; the seed's shifts make the result depend on the order of
// the values.
std::uint64_t mix(std::uint64_t seed, std::uint64_t value) {
  return seed ^ (value + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2));
}

// Only a quick filter for get(), which also compares style and source, so a collision costs a
// comparison and not a wrong document. The highlight theme counts by address: an equal theme in
// another object hashes differently.
std::uint64_t key_hash(std::string_view source, const MarkdownStyle& style) {
  std::uint64_t h = std::hash<std::string_view>{}(source);
  h = mix(h, std::bit_cast<std::uint32_t>(style.base_size));
  h = mix(h, std::hash<std::string>{}(style.font_family));
  h = mix(h, reinterpret_cast<std::uintptr_t>(style.highlight_theme.get()));
  h = mix(h, style.footnotes_elsewhere ? 1 : 0);
  return mix(h, style.dark ? 1 : 0);
}

}  // namespace

// The list runs from most to least recently used. A hit moves its entry to the front, and a miss
// parses the source and drops entries from the back.
std::shared_ptr<const Document> DocumentCache::get(std::string_view source, const MarkdownStyle& style) {
  const std::uint64_t hash = key_hash(source, style);
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->hash != hash || it->style != style || it->source != source) continue;
    ++hits_;
    // Relinks the node without copying the entry, so the document pointer and the source stay as
    // they are.
    entries_.splice(entries_.begin(), entries_, it);
    return entries_.front().document;
  }
  ++misses_;
  std::shared_ptr<const Document> document = parse(source, style);
  entries_.push_front({hash, std::string(source), style, document});
  source_bytes_ += source.size();
  // The newest entry stays even when its source alone exceeds the byte limit. Only source bytes
  // are counted, not the parsed documents. A dropped document lives on while a caller holds its
  // pointer.
  while (entries_.size() > 1 && (entries_.size() > MAX_ENTRIES || source_bytes_ > MAX_SOURCE_BYTES)) {
    source_bytes_ -= entries_.back().source.size();
    entries_.pop_back();
  }
  return document;
}

// The byte total must stay in step with the entries, so both are reset; the hit and miss counts
// run on.
void DocumentCache::clear() {
  entries_.clear();
  source_bytes_ = 0;
}

// Creates the cache on the first call, so that all views of one app share it.
DocumentCache& document_cache(gui::App& app) {
  if (!app.has_global<DocumentCache>()) app.set_global(DocumentCache{});
  return app.global<DocumentCache>();
}

gui::AnyElement build(std::string id, const Document& document, const MarkdownStyle& style,
                      const Theme& theme) {
  return Builder(document, style, theme).run(std::move(id));
}

gui::AnyElement markdown_view(std::string id, std::string_view source, const MarkdownStyle& style) {
  // The callback owns copies of its inputs, because the viewed source text may be gone by the time
  // it runs.
  return gui::AnyElement(std::make_unique<gui::ComponentElement>(
      [id = std::move(id), source = std::string(source), style](gui::Window&, gui::App& app) {
        // The style's dark flag picks the colour set; the app's own theme when it is of that mode.
        const Theme& global = Theme::global(app);
        // Holding the pointer through the build keeps the document alive even if the cache drops
        // its entry.
        const std::shared_ptr<const Document> document = document_cache(app).get(source, style);
        if (global.is_dark() == style.dark) return build(id, *document, style, global);
        return build(id, *document, style,
                     Theme::default_for(style.dark ? ThemeMode::Dark : ThemeMode::Light));
      }));
}

}  // namespace kit::markdown_view
