// Our own flexbox layout over a tree of nodes built bottom-up each frame.
//
// Sizes are border-box sizes (padding and border are inside a node's width and height).
// Percentages resolve against the parent's content box; an unknown parent size makes them auto.
// The automatic minimum size of a flex item is 0, so items shrink below their content unless
// they set `flex_shrink` 0 or a minimum.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "gui/geometry.h"
#include "gui/layout_memo.h"
#include "gui/style.h"

namespace gui {

using LayoutId = std::uint32_t;

// Measures a leaf's content (without padding and border): the known sizes are set when the
// parent fixed them; the available space bounds what the content may take (text wraps to it).
using MeasureFn = std::function<Size(std::optional<float> known_width, std::optional<float> known_height,
                                     AvailableSpace available_width, AvailableSpace available_height)>;

class LayoutEngine {
 public:
  void clear();
  LayoutId request_layout(const Style& style, float rem_size, std::span<const LayoutId> children);
  // `content_key` names everything the measure's answers depend on (0: unknown); with it, the
  // node's layout may be reused from the last frame without measuring.
  LayoutId request_measured_layout(const Style& style, float rem_size, MeasureFn measure,
                                   LayoutKey content_key = 0);
  // A measured leaf with the default style (a text run): what most leaves of a frame are.
  LayoutId request_measured_layout(MeasureFn measure, LayoutKey content_key);
  // Lays out the tree under `root` in `available` space, placing root at the origin. A subtree
  // whose key and input match the last frame's takes last frame's size and extent; its children
  // are laid out only when one of them is asked for.
  void compute_layout(LayoutId root, Size available);
  // Bounds relative to the root's origin.
  Bounds layout_bounds(LayoutId id);
  // The extent of the node's children (plus its end padding), for scrolling.
  Size content_size(LayoutId id);
  // Where the node's subtree may paint, relative to the root's origin: its bounds with its shadows,
  // grown by its children's extents on each axis it does not clip. None when the subtree holds a
  // node marked floating.
  std::optional<Bounds> layout_extent(LayoutId id);
  // The element of this node paints away from its layout place (an overlay): no extent is known
  // for it or for any node that holds it, and its layout is never reused.
  void mark_floating(LayoutId id) {
    nodes_[id].floating = true;
    nodes_[id].key = 0;
  }
  std::size_t node_count() const { return nodes_.size(); }
  // The key of everything the node's layout depends on; 0 when unknown.
  LayoutKey layout_key(LayoutId id) const { return nodes_[id].key; }
  // Nodes laid out by the flexbox algorithm or measured since the last `clear`, and nodes whose
  // layout came from the last frame (their children untouched until asked for).
  std::size_t computed_count() const { return computed_; }
  std::size_t reused_count() const { return reused_; }

  // The node style in resolved units, as the algorithm uses it.
  struct Dim {
    // Four bytes, so that a node style has no padding and hashes as plain words.
    enum class Kind : std::uint32_t { Auto, Px, Fraction } kind = Kind::Auto;
    float value = 0;
    std::optional<float> resolve(std::optional<float> parent) const {
      if (kind == Kind::Px) return value;
      if (kind == Kind::Fraction && parent) return value * *parent;
      return std::nullopt;
    }
  };

 private:
  struct NodeStyle {
    Display display;
    Position position;
    Dim inset[4];  // top right bottom left
    Dim size[2], min_size[2], max_size[2];
    float aspect_ratio;  // width / height when above 0
    Dim margin[4];
    Dim padding[4];
    float border[4];
    Dim gap[2];  // column gap, row gap
    FlexDirection direction;
    FlexWrap wrap;
    AlignItems align_items;
    AlignSelf align_self;
    AlignContent align_content;
    JustifyContent justify;
    float grow, shrink;
    Dim basis;
    std::uint32_t clips[2];  // overflow other than visible, per axis
    float visual_margin;     // how far its shadows reach past the border box
  };
  struct CacheEntry {
    std::optional<float> known[2];
    AvailableSpace available[2];
    std::optional<float> parent[2];
    Size size;
    bool performed = false;
  };
  static constexpr LayoutId NO_PARENT = ~LayoutId{0};
  struct Node {
    NodeStyle style;
    std::uint32_t first_child = 0, child_count = 0;
    LayoutId parent = NO_PARENT;
    int measure = -1;
    Point location;  // relative to the parent's border box
    Size size;
    Size content;
    bool floating = false;
    LayoutKey key = 0;
    // Sized from the last frame's layout: the children are laid out when first asked for.
    bool reused = false;
    bool placed = false;    // absolute position and extent known
    Bounds reused_extent;   // relative to the node's origin
    LayoutInput performed;  // the input of its latest performed layout
    // The last frame's result it was sized from, while reused (valid until the next `clear`).
    const LayoutMemo::Result* memo_result = nullptr;
    std::uint8_t cache_len = 0, cache_next = 0;
    CacheEntry cache[4];
  };
  using Input = LayoutInput;

  static NodeStyle resolve_style(const Style& style, float rem_size);
  LayoutKey style_key(const NodeStyle& style);
  // The node style and its key, from the few styles seen last when the same one comes again.
  LayoutKey resolve_node_style(const Style& style, float rem_size, NodeStyle& out);
  // Sizes and places the children of `id` as the last frame's layout of the same subtree did.
  bool place_children_from_memo(LayoutId id);
  // Lays out the children of reused ancestors of `id`, so that its own layout is known.
  void realize_ancestors(LayoutId id);
  void realize(LayoutId id);
  // Hands this frame's results to the memo for the next frame.
  void remember_frame();
  Size compute(LayoutId id, const Input& in, bool perform);
  Size compute_uncached(LayoutId id, const Input& in, bool perform);
  // The flexbox algorithm, one step per function (gui/layout_flex.cpp).
  struct FlexContainer;
  struct FlexItem;
  struct FlexLine;
  Size compute_flex(LayoutId id, const Input& in, bool perform);
  FlexContainer resolve_flex_container(LayoutId id, const Input& in) const;
  std::vector<FlexItem> collect_flex_items(const FlexContainer& container) const;
  void determine_flex_base_sizes(const FlexContainer& container, std::vector<FlexItem>& items);
  static std::vector<FlexLine> collect_flex_lines(const FlexContainer& container,
                                                  const std::vector<FlexItem>& items);
  static void resolve_flexible_lengths(const FlexContainer& container, const FlexLine& line,
                                       std::vector<FlexItem>& items);
  void determine_hypothetical_cross_sizes(const FlexContainer& container, std::vector<FlexItem>& items);
  static void determine_line_cross_sizes(const FlexContainer& container, const std::vector<FlexItem>& items,
                                         std::vector<FlexLine>& lines);
  static Size flex_container_size(const FlexContainer& container, const Input& in,
                                  const std::vector<FlexItem>& items, const std::vector<FlexLine>& lines);
  static void align_flex_lines(const FlexContainer& container, float inner_cross,
                               std::vector<FlexLine>& lines);
  void place_flex_line(const FlexContainer& container, const FlexLine& line, float inner_main,
                       float inner_cross, std::vector<FlexItem>& items, Size& content_extent);
  void lay_out_out_of_flow_children(LayoutId id, Size border_box);
  void place_absolute(LayoutId id, LayoutId child, Size border_box);
  void absolutize(LayoutId id, Point parent_origin);

  std::vector<Node> nodes_;
  std::vector<LayoutId> children_;
  std::vector<MeasureFn> measures_;
  std::vector<Point> absolute_;
  // Per node, from the last compute_layout of its tree: its paint extent, and whether it holds a
  // floating node (its extent is then unknown).
  std::vector<Bounds> extent_;
  std::vector<std::uint8_t> floats_;
  LayoutMemo memo_;
  struct RecentKey {
    NodeStyle style;
    LayoutKey key = 0;
  };
  std::array<RecentKey, 8> recent_keys_{};
  std::size_t recent_next_ = 0;  // the most recent one
  // The layout fields of recent styles as they stand in `Style` (two runs of plain words around the
  // aspect ratio), with what they resolved to.
  static constexpr std::size_t LAYOUT_BYTES = 256;
  struct RecentStyle {
    float rem_size = 0;
    std::optional<float> aspect_ratio;
    std::array<std::byte, LAYOUT_BYTES> fields{};
    NodeStyle style;
    LayoutKey key = 0;
  };
  std::array<RecentStyle, 8> recent_styles_{};
  std::size_t recent_style_next_ = 0;
  NodeStyle default_style_;
  LayoutKey default_style_key_ = 0;                // 0 until resolved
  std::vector<LayoutMemo::Placement> placements_;  // scratch for remember_frame
  bool any_reused_ = false;
  std::size_t computed_ = 0, reused_ = 0;
};

}  // namespace gui
