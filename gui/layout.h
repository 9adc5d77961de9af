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
// The same as a plain function of an object that outlives the layout (an element measuring
// itself): no type erasure and no copy, for the leaves every frame has thousands of.
using MeasureCall = Size (*)(void* object, std::optional<float> known_width,
                             std::optional<float> known_height, AvailableSpace available_width,
                             AvailableSpace available_height);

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
  LayoutId request_measured_layout(MeasureCall call, void* object, LayoutKey content_key);
  LayoutId request_measured_layout(const Style& style, float rem_size, MeasureCall call, void* object,
                                   LayoutKey content_key);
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
  // A range of the children of `id` that holds every child whose bounds or extent, moved by
  // `offset`, touch `region` (and every child whose extent is unknown): no child outside
  // [begin, end) can paint there. Appends every child's bounds (as `layout_bounds` gives them) to
  // `bounds`. One pass over the children, instead of asking each for its bounds and extent; the
  // children placed from their parent's memo stay to be placed when asked.
  struct ChildRange {
    std::uint32_t begin = 0, end = 0;
  };
  ChildRange children_reaching(LayoutId id, Point offset, const Bounds& region, std::vector<Bounds>& bounds);
  std::uint32_t child_count(LayoutId id) const { return nodes_[id].child_count; }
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
    // The kinds a byte each, eight together: no padding between fields.
    Display display;
    Position position;
    FlexDirection direction;
    FlexWrap wrap;
    AlignItems align_items;
    AlignSelf align_self;
    AlignContent align_content;
    JustifyContent justify;
    Dim inset[4];  // top right bottom left
    Dim size[2], min_size[2], max_size[2];
    float aspect_ratio;  // width / height when above 0
    Dim margin[4];
    Dim padding[4];
    float border[4];
    Dim gap[2];  // column gap, row gap
    float grow, shrink;
    Dim basis;
    std::uint32_t clips[2];  // overflow other than visible, per axis
    float visual_margin;     // how far its shadows reach past the border box
  };
  using Input = LayoutInput;
  struct CacheEntry {
    Input input;
    Size size;
    bool performed = false;
    LayoutMemo::Handle memo = 0;  // the last frame's result it came from
  };
  // The layouts a node took this frame, kept apart from the node: most nodes of a frame sit in
  // subtrees taken whole from the last frame and are never laid out.
  struct NodeCache {
    Input performed;  // the input of its latest performed layout
    std::uint8_t len = 0, next = 0;
    CacheEntry entries[4];
  };
  static constexpr LayoutId NO_PARENT = ~LayoutId{0};
  static constexpr std::uint32_t NONE = ~std::uint32_t{0};
  // Where a node lies and what it takes, kept apart from the node: most nodes of a long list sit
  // in kept subtrees and are never laid out or placed, and a node of a frame stays one cache line.
  struct Geometry {
    Point location;  // relative to the parent's border box
    Size size;
    Size content;
    Point absolute;        // relative to the root's origin, once placed
    Bounds extent;         // where its subtree paints, relative to the root's origin, once placed
    Bounds reused_extent;  // relative to the node's origin, while reused
  };
  struct Node {
    LayoutKey key = 0;
    std::uint32_t style = 0;  // in styles_
    std::uint32_t first_child = 0, child_count = 0;
    LayoutId parent = NO_PARENT;
    int measure = -1;
    std::uint32_t cache = NONE;  // in caches_
    // The last frame's placement it was placed from by its parent, while it has no cache.
    std::uint32_t placement = NONE;
    // The last frame's result it was sized from, or its children were placed from.
    LayoutMemo::Handle memo = 0;
    // The compute_layout pass since which none of its ancestors is reused.
    std::uint32_t settled = 0;
    // The memo's performed result this frame left for it, once remembered.
    LayoutMemo::Handle remembered = 0;
    std::uint32_t geometry = NONE;  // in geometries_, once laid out or placed
    bool floating = false;
    // Sized from the last frame's layout: the children are laid out when first asked for.
    bool reused = false;
    bool placed = false;  // absolute position and extent known
    // Placed from its parent's memo: its layout stays in `placement` until it is asked for (most
    // children of a long list never are).
    bool pending = false;
    bool floats = false;  // its subtree holds a floating node: no extent is known
  };

  // The node's geometry to write, made on first use; and to read, all zero until then.
  Geometry& geometry(LayoutId id) {
    const std::uint32_t g = nodes_[id].geometry;
    return g != NONE ? geometries_[g] : add_geometry(id);
  }
  const Geometry& geometry_of(LayoutId id) const {
    const std::uint32_t g = nodes_[id].geometry;
    return g != NONE ? geometries_[g] : NO_GEOMETRY;
  }
  Geometry& add_geometry(LayoutId id);
  static inline const Geometry NO_GEOMETRY{};

  static NodeStyle resolve_style(const Style& style, float rem_size);
  static LayoutKey style_key(const NodeStyle& style);
  // The index in styles_ of the node style of `style` (resolved once per distinct style).
  std::uint32_t style_index(const Style& style, float rem_size);
  // The same, once the style asked for at this point of the last frame (`compared`, or NONE) was
  // not the one.
  std::uint32_t find_style_index(const Style& style, float rem_size, std::uint32_t compared);
  std::uint32_t resolved_style_index(const NodeStyle& style);
  const NodeStyle& style_of(LayoutId id) const { return styles_[nodes_[id].style].style; }
  // The input of the node's latest performed layout.
  Input performed_input(LayoutId id) const;
  NodeCache& cache_of(LayoutId id);
  // Sizes and places the children of `id` as the last frame's layout of the same subtree did.
  bool place_children_from_memo(LayoutId id);
  // Lays out the children of reused ancestors of `id`, so that its own layout is known.
  void realize_ancestors(LayoutId id);
  void realize(LayoutId id);
  // Takes the layout of a node placed from its parent's memo, once asked.
  void ensure_placed(LayoutId id);
  // Whether the node's own layout and place are known already (most queries of a frame), else
  // works them out.
  bool ready(LayoutId id) const {
    if (!any_reused_) return true;
    const Node& n = nodes_[id];
    return n.settled == pass_ && !n.pending;
  }
  void prepare(LayoutId id);
  // Hands this frame's results to the memo for the next frame.
  void remember_frame();
  void remember_node(LayoutId id);
  // Only nodes with a layout of this frame (a cache, or a placement from the memo) are handed
  // over: most nodes of a frame sit unlooked-at inside kept subtrees.
  void mark_to_remember(LayoutId id);
  // A node without a cache, placed from its parent's memo.
  LayoutMemo::Handle remember_placed(LayoutId id);
  void remember_size(const Node& node, const CacheEntry& entry);
  LayoutMemo::Handle remember_performed(LayoutId id, const Input& input, Size size);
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
  std::vector<Geometry> geometries_;
  std::vector<LayoutId> children_;
  // A plain function of an object, or (without one) the function at `fn` in measure_fns_: most
  // leaves measure themselves, and need no room for a type-erased function.
  struct Measure {
    MeasureCall call = nullptr;
    void* object = nullptr;
    std::uint32_t fn = NONE;
  };
  Size run_measure(const Measure& measure, std::optional<float> known_width,
                   std::optional<float> known_height, AvailableSpace available_width,
                   AvailableSpace available_height) const;
  void add_measure_fn(MeasureFn fn);
  void add_measure_call(MeasureCall call, void* object);
  // A measured leaf with the default style, its measure at the back of measures_.
  LayoutId add_measured_leaf(LayoutKey content_key);
  void resolve_default_style();
  // The same with its own style.
  LayoutId add_measured_node(const Style& style, float rem_size, LayoutKey content_key);
  std::vector<Measure> measures_;
  std::vector<MeasureFn> measure_fns_;
  std::vector<NodeCache> caches_;
  // Nodes up to here were in a tree laid out this frame (their extent is asked for).
  std::size_t laid_out_ = 0;
  std::uint32_t pass_ = 1;  // counts compute_layout calls
  LayoutMemo memo_;

  // Distinct styles seen lately, each resolved once, with the layout fields of `Style` it came
  // from (a run of plain words, then the rare ones and the aspect ratio when the style has them;
  // none for a style with shadows, which is resolved in full each time and found by its node
  // style). Nodes share them by index; the table is emptied between frames once it holds
  // MAX_STYLES.
  static constexpr std::size_t LAYOUT_BYTES = 208;
  static constexpr std::size_t MAX_STYLES = 1024;
  struct StyleEntry {
    NodeStyle style;
    LayoutKey key = 0;
    std::uint64_t fields_hash = 0;
    bool comparable = false;
    float rem_size = 0;
    bool has_rare = false;  // the style has rare layout fields
    std::optional<float> aspect_ratio;
    // The styles asked for after this one the last two times, most recent first: rows of a list
    // repeat their styles in order, so these are compared when the last frame's style at the same
    // point is not the one (rows came or went). Two, because a style that repeats
    // (the buttons of a tool bar) is followed by itself and then by the next style of the row.
    std::array<std::uint32_t, 2> next{NONE, NONE};
    // On a 16-byte boundary, so that comparing reads it straight into the comparison.
    alignas(16) std::array<std::byte, LAYOUT_BYTES> fields{};
  };
  std::vector<StyleEntry> styles_;
  // Open addressing by fields_hash (comparable styles) and by key (the others): index + 1.
  std::vector<std::uint32_t> field_slots_, key_slots_;
  std::uint32_t last_style_ = NONE;  // the style asked for last
  // The styles asked for in the last frame, in order, as this frame overwrites them where it asks
  // for others; and how many this frame asked for.
  std::vector<std::uint32_t> style_sequence_;
  std::size_t styles_asked_ = 0;
  std::uint32_t default_style_ = NONE;             // Style{}, for measured leaves
  LayoutKeyBuilder default_leaf_key_;              // a measured leaf's key, up to its content key
  std::vector<LayoutMemo::Placement> placements_;  // scratch for remember_frame
  std::vector<std::uint64_t> to_remember_;         // a bit per node, by id; emptied as handed over
  bool any_reused_ = false;
  std::size_t computed_ = 0, reused_ = 0;
};

}  // namespace gui
