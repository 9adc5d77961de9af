// The chained style setters shared by every element that has a style (div, canvas, text, svg).
//
// Each setter exists for temporaries (returning `Self&&`, for `div().flex_row().gap(8)`) and
// for named values (returning `Self&`).
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "gui/style.h"

namespace gui {

// Expands one setter into two overloads with the same body, chosen by whether the element is a
// named value or a temporary. `params` is pasted right after the name, so it must carry its own
// parentheses. The body is variadic because the preprocessor splits arguments at commas inside
// braces: `s.gap = {px(v), px(v)}` arrives in two pieces and `__VA_ARGS__` joins them again. A
// parameter can't be called `s`, since the local would redeclare it. The `&&` form returns a
// reference to the same temporary, so the result must be moved into a value before the full
// expression ends.
#define GUI_STYLE_SETTER(name, params, ...) \
  Self& name params& {                      \
    Style& s = style();                     \
    __VA_ARGS__;                            \
    return self();                          \
  }                                         \
  Self&& name params&& {                    \
    Style& s = style();                     \
    __VA_ARGS__;                            \
    return std::move(self());               \
  }
// The same for the rare layout fields, set through `r` (made on first use).
#define GUI_RARE_LAYOUT_SETTER(name, params, ...) \
  GUI_STYLE_SETTER(name, params, [&](RareLayout& r) { __VA_ARGS__; }(s.rare_layout_to_set()))

// Gives a class that derives from `Styled<itself>` its setters, with no virtual calls and no data
// held here. Setters write straight into the style, so where two touch the same field the later
// one wins: `padding(8).padding_left(2)` leaves 8 on three sides and 2 on the left, while the
// reverse order leaves 8 all round. Where a `float` overload sits beside a `Length` one, the
// number is wrapped in `px`. `flex_row` and the other direction setters also set `display`, so
// calling one after `hidden` undoes it. Inside the class `relative` names a setter, so the length
// function is written `::gui::relative`.
template <class Self>
class Styled {
 public:
  // An element keeps its style in `style_`, or hands it out through `mutable_style` and
  // `const_style` when it lives elsewhere (a div's node).
  Style& style() {
    // Decided at compile time for each `Self`, and the branch not taken is dropped, so an element
    // needs just one of the two members. With both, `mutable_style` wins; `StyleBuilder` has only
    // `style_` and takes the second branch. The test works in a member body because `Self` is
    // still incomplete while its base class is being instantiated, and the body isn't compiled
    // until it's used. Access counts too: a `mutable_style` that `Styled` can't reach makes the
    // test false, and the code then looks for `style_`.
    if constexpr (requires(Self & s) { s.mutable_style(); })
      return static_cast<Self&>(*this).mutable_style();
    else
      return static_cast<Self&>(*this).style_;
  }
  // Overload for reading through a const element. The setters are non-const and so use the one
  // above. This one never calls `mutable_style`, so whatever that function does to prepare a style
  // for writing isn't triggered here. On a non-const element even a plain read picks the writable
  // overload; go through a const reference to get this one.
  const Style& style() const {
    // Tests for a `const_style` callable on a const object; one that lacks the const qualifier
    // fails the test and the choice falls to `style_`. This test is separate from the one for
    // `mutable_style`, so the two functions must come as a pair and refer to the same style. With
    // `mutable_style` alone, a const read fails to compile if the element has no `style_`; if it
    // does have one, setters write to one style while const reads come from another.
    if constexpr (requires(const Self& s) { s.const_style(); })
      return static_cast<const Self&>(*this).const_style();
    else
      return static_cast<const Self&>(*this).style_;
  }

  // Display and position.
  GUI_STYLE_SETTER(flex, (), s.display = Display::Flex)
  GUI_STYLE_SETTER(hidden, (), s.display = Display::None)
  GUI_STYLE_SETTER(visible, (bool v), s.visible = v)
  GUI_STYLE_SETTER(invisible, (), s.visible = false)
  GUI_STYLE_SETTER(relative, (), s.position = Position::Relative)
  GUI_STYLE_SETTER(absolute, (), s.position = Position::Absolute)
  GUI_RARE_LAYOUT_SETTER(top, (Length l), r.inset.top = l)
  GUI_RARE_LAYOUT_SETTER(top, (float v), r.inset.top = px(v))
  GUI_RARE_LAYOUT_SETTER(right, (Length l), r.inset.right = l)
  GUI_RARE_LAYOUT_SETTER(right, (float v), r.inset.right = px(v))
  GUI_RARE_LAYOUT_SETTER(bottom, (Length l), r.inset.bottom = l)
  GUI_RARE_LAYOUT_SETTER(bottom, (float v), r.inset.bottom = px(v))
  GUI_RARE_LAYOUT_SETTER(left, (Length l), r.inset.left = l)
  GUI_RARE_LAYOUT_SETTER(left, (float v), r.inset.left = px(v))
  GUI_RARE_LAYOUT_SETTER(inset, (Length l), r.inset = Edges<Length>::all(l))
  GUI_RARE_LAYOUT_SETTER(inset, (float v), r.inset = Edges<Length>::all(px(v)))

  // Flex container.
  GUI_STYLE_SETTER(flex_row, (), (s.display = Display::Flex, s.flex_direction = FlexDirection::Row))
  GUI_STYLE_SETTER(flex_col, (), (s.display = Display::Flex, s.flex_direction = FlexDirection::Column))
  GUI_STYLE_SETTER(flex_row_reverse, (),
                   (s.display = Display::Flex, s.flex_direction = FlexDirection::RowReverse))
  GUI_STYLE_SETTER(flex_col_reverse, (),
                   (s.display = Display::Flex, s.flex_direction = FlexDirection::ColumnReverse))
  GUI_STYLE_SETTER(flex_wrap, (), s.flex_wrap = FlexWrap::Wrap)
  GUI_STYLE_SETTER(flex_nowrap, (), s.flex_wrap = FlexWrap::NoWrap)
  GUI_STYLE_SETTER(gap, (float v), s.gap = {px(v), px(v)})
  GUI_STYLE_SETTER(gap, (Length l), s.gap = {l, l})
  GUI_STYLE_SETTER(gap_x, (float v), s.gap.width = px(v))
  GUI_STYLE_SETTER(gap_x, (Length l), s.gap.width = l)
  GUI_STYLE_SETTER(gap_y, (float v), s.gap.height = px(v))
  GUI_STYLE_SETTER(gap_y, (Length l), s.gap.height = l)
  GUI_STYLE_SETTER(items_start, (), s.align_items = AlignItems::Start)
  GUI_STYLE_SETTER(items_end, (), s.align_items = AlignItems::End)
  GUI_STYLE_SETTER(items_center, (), s.align_items = AlignItems::Center)
  GUI_STYLE_SETTER(items_stretch, (), s.align_items = AlignItems::Stretch)
  GUI_STYLE_SETTER(items_baseline, (), s.align_items = AlignItems::Baseline)
  GUI_STYLE_SETTER(justify_start, (), s.justify_content = JustifyContent::Start)
  GUI_STYLE_SETTER(justify_end, (), s.justify_content = JustifyContent::End)
  GUI_STYLE_SETTER(justify_center, (), s.justify_content = JustifyContent::Center)
  GUI_STYLE_SETTER(justify_between, (), s.justify_content = JustifyContent::SpaceBetween)
  GUI_STYLE_SETTER(justify_around, (), s.justify_content = JustifyContent::SpaceAround)
  GUI_STYLE_SETTER(justify_evenly, (), s.justify_content = JustifyContent::SpaceEvenly)
  GUI_STYLE_SETTER(content_start, (), s.align_content = AlignContent::Start)
  GUI_STYLE_SETTER(content_end, (), s.align_content = AlignContent::End)
  GUI_STYLE_SETTER(content_center, (), s.align_content = AlignContent::Center)
  GUI_STYLE_SETTER(content_stretch, (), s.align_content = AlignContent::Stretch)
  GUI_STYLE_SETTER(content_between, (), s.align_content = AlignContent::SpaceBetween)
  GUI_STYLE_SETTER(content_around, (), s.align_content = AlignContent::SpaceAround)

  // Flex item.
  GUI_STYLE_SETTER(flex_1, (), (s.flex_grow = 1, s.flex_shrink = 1, s.flex_basis = ::gui::relative(0)))
  GUI_STYLE_SETTER(flex_auto, (), (s.flex_grow = 1, s.flex_shrink = 1, s.flex_basis = auto_length()))
  GUI_STYLE_SETTER(flex_none, (), (s.flex_grow = 0, s.flex_shrink = 0))
  GUI_STYLE_SETTER(flex_grow, (float v = 1), s.flex_grow = v)
  GUI_STYLE_SETTER(flex_shrink, (float v = 1), s.flex_shrink = v)
  GUI_STYLE_SETTER(flex_shrink_0, (), s.flex_shrink = 0)
  GUI_STYLE_SETTER(flex_basis, (Length l), s.flex_basis = l)
  GUI_STYLE_SETTER(flex_basis, (float v), s.flex_basis = px(v))
  GUI_STYLE_SETTER(self_start, (), s.align_self = AlignSelf::Start)
  GUI_STYLE_SETTER(self_end, (), s.align_self = AlignSelf::End)
  GUI_STYLE_SETTER(self_center, (), s.align_self = AlignSelf::Center)
  GUI_STYLE_SETTER(self_stretch, (), s.align_self = AlignSelf::Stretch)
  GUI_STYLE_SETTER(self_baseline, (), s.align_self = AlignSelf::Baseline)

  // Sizes.
  GUI_STYLE_SETTER(w, (Length l), s.size.width = l)
  GUI_STYLE_SETTER(w, (float v), s.size.width = px(v))
  GUI_STYLE_SETTER(h, (Length l), s.size.height = l)
  GUI_STYLE_SETTER(h, (float v), s.size.height = px(v))
  GUI_STYLE_SETTER(size, (Length l), s.size = {l, l})
  GUI_STYLE_SETTER(size, (float v), s.size = {px(v), px(v)})
  GUI_STYLE_SETTER(w_full, (), s.size.width = ::gui::relative(1))
  GUI_STYLE_SETTER(h_full, (), s.size.height = ::gui::relative(1))
  GUI_STYLE_SETTER(size_full, (), s.size = {::gui::relative(1), ::gui::relative(1)})
  GUI_STYLE_SETTER(w_auto, (), s.size.width = auto_length())
  GUI_STYLE_SETTER(h_auto, (), s.size.height = auto_length())
  GUI_RARE_LAYOUT_SETTER(min_w, (Length l), r.min_size.width = l)
  GUI_RARE_LAYOUT_SETTER(min_w, (float v), r.min_size.width = px(v))
  GUI_RARE_LAYOUT_SETTER(min_h, (Length l), r.min_size.height = l)
  GUI_RARE_LAYOUT_SETTER(min_h, (float v), r.min_size.height = px(v))
  GUI_RARE_LAYOUT_SETTER(max_w, (Length l), r.max_size.width = l)
  GUI_RARE_LAYOUT_SETTER(max_w, (float v), r.max_size.width = px(v))
  GUI_RARE_LAYOUT_SETTER(max_h, (Length l), r.max_size.height = l)
  GUI_RARE_LAYOUT_SETTER(max_h, (float v), r.max_size.height = px(v))
  GUI_RARE_LAYOUT_SETTER(aspect_ratio, (float ratio), r.aspect_ratio = ratio)

  // Padding and margin (negative margins are allowed).
  GUI_STYLE_SETTER(padding, (float v), s.padding = Edges<Length>::all(px(v)))
  GUI_STYLE_SETTER(padding, (Length l), s.padding = Edges<Length>::all(l))
  GUI_STYLE_SETTER(padding_x, (float v), (s.padding.left = px(v), s.padding.right = px(v)))
  GUI_STYLE_SETTER(padding_y, (float v), (s.padding.top = px(v), s.padding.bottom = px(v)))
  GUI_STYLE_SETTER(padding_top, (float v), s.padding.top = px(v))
  GUI_STYLE_SETTER(padding_right, (float v), s.padding.right = px(v))
  GUI_STYLE_SETTER(padding_bottom, (float v), s.padding.bottom = px(v))
  GUI_STYLE_SETTER(padding_left, (float v), s.padding.left = px(v))
  GUI_STYLE_SETTER(padding_top, (Length l), s.padding.top = l)
  GUI_STYLE_SETTER(padding_right, (Length l), s.padding.right = l)
  GUI_STYLE_SETTER(padding_bottom, (Length l), s.padding.bottom = l)
  GUI_STYLE_SETTER(padding_left, (Length l), s.padding.left = l)
  GUI_RARE_LAYOUT_SETTER(margin, (float v), r.margin = Edges<Length>::all(px(v)))
  GUI_RARE_LAYOUT_SETTER(margin, (Length l), r.margin = Edges<Length>::all(l))
  GUI_RARE_LAYOUT_SETTER(margin_x, (float v), (r.margin.left = px(v), r.margin.right = px(v)))
  GUI_RARE_LAYOUT_SETTER(margin_y, (float v), (r.margin.top = px(v), r.margin.bottom = px(v)))
  GUI_RARE_LAYOUT_SETTER(margin_x_auto, (), (r.margin.left = auto_length(), r.margin.right = auto_length()))
  GUI_RARE_LAYOUT_SETTER(margin_top, (float v), r.margin.top = px(v))
  GUI_RARE_LAYOUT_SETTER(margin_right, (float v), r.margin.right = px(v))
  GUI_RARE_LAYOUT_SETTER(margin_bottom, (float v), r.margin.bottom = px(v))
  GUI_RARE_LAYOUT_SETTER(margin_left, (float v), r.margin.left = px(v))
  GUI_RARE_LAYOUT_SETTER(margin_top, (Length l), r.margin.top = l)
  GUI_RARE_LAYOUT_SETTER(margin_right, (Length l), r.margin.right = l)
  GUI_RARE_LAYOUT_SETTER(margin_bottom, (Length l), r.margin.bottom = l)
  GUI_RARE_LAYOUT_SETTER(margin_left, (Length l), r.margin.left = l)

  // Overflow.
  GUI_STYLE_SETTER(overflow_hidden, (), (s.overflow_x = Overflow::Hidden, s.overflow_y = Overflow::Hidden))
  GUI_STYLE_SETTER(overflow_x_hidden, (), s.overflow_x = Overflow::Hidden)
  GUI_STYLE_SETTER(overflow_y_hidden, (), s.overflow_y = Overflow::Hidden)
  GUI_STYLE_SETTER(overflow_scroll, (), (s.overflow_x = Overflow::Scroll, s.overflow_y = Overflow::Scroll))
  GUI_STYLE_SETTER(overflow_x_scroll, (), s.overflow_x = Overflow::Scroll)
  GUI_STYLE_SETTER(overflow_y_scroll, (), s.overflow_y = Overflow::Scroll)

  // Borders and corners.
  GUI_STYLE_SETTER(border, (float v), s.border_widths = EdgesF::all(v))
  GUI_STYLE_SETTER(border_top, (float v), s.border_widths.top = v)
  GUI_STYLE_SETTER(border_right, (float v), s.border_widths.right = v)
  GUI_STYLE_SETTER(border_bottom, (float v), s.border_widths.bottom = v)
  GUI_STYLE_SETTER(border_left, (float v), s.border_widths.left = v)
  GUI_STYLE_SETTER(border_color, (Rgba c), s.border_color = c)
  GUI_STYLE_SETTER(border_color, (Hsla c), s.border_color = c.to_rgba())
  GUI_STYLE_SETTER(rounded, (float v), s.corner_radii = Corners<Length>::all(px(v)))
  GUI_STYLE_SETTER(rounded, (Length l), s.corner_radii = Corners<Length>::all(l))
  GUI_STYLE_SETTER(rounded_top_left, (float v), s.corner_radii.top_left = px(v))
  GUI_STYLE_SETTER(rounded_top_right, (float v), s.corner_radii.top_right = px(v))
  GUI_STYLE_SETTER(rounded_bottom_right, (float v), s.corner_radii.bottom_right = px(v))
  GUI_STYLE_SETTER(rounded_bottom_left, (float v), s.corner_radii.bottom_left = px(v))
  GUI_STYLE_SETTER(rounded_top, (float v),
                   (s.corner_radii.top_left = px(v), s.corner_radii.top_right = px(v)))
  GUI_STYLE_SETTER(rounded_bottom, (float v),
                   (s.corner_radii.bottom_left = px(v), s.corner_radii.bottom_right = px(v)))
  GUI_STYLE_SETTER(rounded_left, (float v),
                   (s.corner_radii.top_left = px(v), s.corner_radii.bottom_left = px(v)))
  GUI_STYLE_SETTER(rounded_right, (float v),
                   (s.corner_radii.top_right = px(v), s.corner_radii.bottom_right = px(v)))
  GUI_STYLE_SETTER(rounded_full, (), s.corner_radii = Corners<Length>::all(px(9999)))

  // Paint.
  GUI_STYLE_SETTER(bg, (Rgba c), s.background = solid_background(c))
  GUI_STYLE_SETTER(bg, (Hsla c), s.background = solid_background(c.to_rgba()))
  GUI_STYLE_SETTER(bg, (Background b), s.background = b)
  GUI_STYLE_SETTER(shadow, (std::vector<BoxShadow> shadows),
                   shadows.empty() ? s.box_shadow.reset() : void(s.box_shadow = std::move(shadows)))
  GUI_STYLE_SETTER(opacity, (float v), s.opacity = v)
  GUI_STYLE_SETTER(cursor, (CursorStyle c), s.cursor = c)
  GUI_STYLE_SETTER(cursor_pointer, (), s.cursor = CursorStyle::PointingHand)
  GUI_STYLE_SETTER(cursor_text, (), s.cursor = CursorStyle::IBeam)

  // Text, inherited by the children.
  GUI_STYLE_SETTER(text_color, (Rgba c), s.text.edit().color = c)
  GUI_STYLE_SETTER(text_color, (Hsla c), s.text.edit().color = c.to_rgba())
  GUI_STYLE_SETTER(text_size, (float v), s.text.edit().font_size = px(v))
  GUI_STYLE_SETTER(text_size, (Length l), s.text.edit().font_size = l)
  GUI_STYLE_SETTER(font_family, (std::string f), s.text.edit().font_family = std::move(f))
  GUI_STYLE_SETTER(font_weight, (FontWeight w), s.text.edit().font_weight = w)
  GUI_STYLE_SETTER(font_weight, (float w), s.text.edit().font_weight = FontWeight{w})
  GUI_STYLE_SETTER(italic, (), s.text.edit().font_style = FontStyle::Italic)
  GUI_STYLE_SETTER(line_height, (Length l), s.text.edit().line_height = l)
  GUI_STYLE_SETTER(line_height, (float v), s.text.edit().line_height = px(v))
  GUI_STYLE_SETTER(text_left, (), s.text.edit().text_align = TextAlign::Left)
  GUI_STYLE_SETTER(text_center, (), s.text.edit().text_align = TextAlign::Center)
  GUI_STYLE_SETTER(text_right, (), s.text.edit().text_align = TextAlign::Right)
  GUI_STYLE_SETTER(whitespace_nowrap, (), s.text.edit().white_space = WhiteSpace::Nowrap)
  GUI_STYLE_SETTER(truncate, (),
                   (s.text.edit().white_space = WhiteSpace::Nowrap, s.text.edit().truncate = true))
  // At most `lines` rows, the last one cut with an ellipsis when the text goes on.
  GUI_STYLE_SETTER(line_clamp, (std::size_t lines),
                   (s.text.edit().line_clamp = lines, s.text.edit().truncate = true))
  GUI_STYLE_SETTER(text_bg, (Rgba c), s.text.edit().background = c)
  GUI_STYLE_SETTER(underline, (UnderlineStyle u), s.text.edit().underline = u)
  GUI_STYLE_SETTER(line_through, (StrikethroughStyle st), s.text.edit().strikethrough = st)

  // Any other change: fn(Style&).
  GUI_STYLE_SETTER(with_style, (const std::function<void(Style&)>& fn), fn(s))

 private:
  // Turns the base back into the element, which holds only if the class passed itself as `Self`;
  // `static_cast` checks nothing at run time, so a class deriving from `Styled<Other>` would get a
  // reference to an object that isn't there. The result is an lvalue even inside the `&&` setters,
  // because `*this` is one, hence their `std::move`. Returning `Self` instead of the base lets an
  // element's own methods follow a setter in the same chain.
  Self& self() { return static_cast<Self&>(*this); }
};

// A bare style, chained like an element; for hover and active styles.
class StyleBuilder : public Styled<StyleBuilder> {
 public:
  // Has to be declared because the constructor below removes the implicit one. The builder begins
  // with whatever defaults `Style` gives itself, and a chain changes just the fields its setters
  // write: `StyleBuilder().opacity(0.5f)` holds 0.5 for the opacity and the defaults elsewhere.
  StyleBuilder() = default;
  // Begins with an existing style, so a chain adds to it: given padding 8 on all sides,
  // `.padding_left(2)` changes the left and keeps the other three. The argument is taken by value
  // and moved in, so the setters write to the builder's own `Style` object. `explicit` keeps a
  // `Style` from turning into a builder unasked.
  explicit StyleBuilder(Style s) : style_(std::move(s)) {}
  // The name is part of the contract with `Styled`, whose fallback branch looks for exactly
  // `style_`; renaming it breaks every setter. It's public because the base class has no access to
  // a derived class's private members. The finished style is read from here:
  // `StyleBuilder().bg(c).style_` is an rvalue, so initialising a `Style` from it moves out of the
  // builder, but a reference to it dangles once the full expression ends.
  Style style_;
};

}  // namespace gui
