// Text elements: a string (optionally with styled runs) laid out with the inherited text style,
// wrapped to the available width unless white-space is nowrap.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "gui/element.h"
#include "gui/text_system.h"
#include "gui/window.h"

namespace gui {

// A styled stretch of a text element: the bytes [start, end) take these overrides.
struct TextHighlight {
  std::size_t start = 0;
  std::size_t end = 0;
  TextStyleRefinement style;
};

// A text element is a handle on its node, which the element tree adopts without copying: a frame
// makes a text for every row of a page.
class TextElement final : public NodeHandle<TextElement> {
 public:
  // A string handed over is kept as it is; one only lent is copied into the element pool: views
  // copy the texts of their model into thousands of elements a frame.
  explicit TextElement(std::string text) : NodeHandle(new Node(std::move(text))) {}
  explicit TextElement(std::string_view text) : NodeHandle(Node::make(text)) {}
  TextElement(TextElement&&) noexcept = default;
  TextElement& operator=(TextElement&&) noexcept = default;

  TextElement&& with_highlights(std::vector<TextHighlight> highlights) && {
    node().given().highlights = std::move(highlights);
    return std::move(*this);
  }
  TextElement&& id(ElementId id) && {
    node().given().id = std::move(id);
    return std::move(*this);
  }

 private:
  friend class NodeHandle<TextElement>;
  // A text out of view is its bytes, its style and its key: what else a text may be given, and what
  // one that is measured or drawn works out, are kept in blocks of their own, made when first needed.
  class Node final : public Element {
   public:
    explicit Node(std::string text);
    // A text lent to the element, copied into the node's own block after it: one block to make and
    // drop per text.
    static Node* make(std::string_view text);
    ~Node() override = default;
    // Gives back the block with the bytes that follow the node; a node given its string is a block
    // of its own size, given back as the pool's.
    static void operator delete(Node* node, std::destroying_delete_t) {
      const std::size_t size = node->block_size();
      node->~Node();
      element_pool::deallocate(node, size);
    }
    using element_pool::Pooled::operator delete;
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    std::optional<ElementId> element_id() const override { return given_ ? given_->id : std::nullopt; }
    const ElementId* element_id_in(std::optional<ElementId>&) const override {
      return given_ && given_->id ? &*given_->id : nullptr;
    }
    LayoutId request_layout(Window& window, App& app) override;
    void prepaint(Bounds bounds, Window& window, App& app) override;
    void paint(Bounds bounds, Window& window, App& app) override;

    // What few texts are given besides their bytes.
    struct Given : element_pool::Pooled {
      ~Given();
      std::string owned;  // a text handed over
      std::vector<TextHighlight> highlights;
      std::optional<ElementId> id;
    };
    Given& given() {
      if (!given_) given_.reset(new Given);
      return *given_;
    }

   private:
    Node(std::string_view text, std::uint64_t text_key) : text_(text), text_key_(text_key) {}
    std::size_t block_size() const {
      const bool handed_over = given_ && text_.data() == given_->owned.data();
      return sizeof(Node) + (handed_over ? 0 : text_.size());
    }

    // The last measurements of this frame's layout, by wrap width.
    struct Measured {
      std::optional<float> wrap;
      std::shared_ptr<const std::vector<WrappedLine>> lines;
      float width = 0;
      float height = 0;
    };
    // What a text measured or drawn this frame works out.
    struct Shaping : element_pool::Pooled {
      ~Shaping();
      std::vector<TextRun> runs;  // of this layout, once built
      bool runs_built = false;
      std::array<std::optional<Measured>, 2> measured;
      std::size_t next_measured = 0;
      std::shared_ptr<const std::vector<WrappedLine>> lines;  // the lines last measured or drawn
      std::optional<float> wrap_width;                        // the width they were wrapped to
    };
    // Drops the blocks that few texts make, out of the way of the many that make none.
    struct DropBlock {
      void operator()(Given* given) const noexcept;
      void operator()(Shaping* shaping) const noexcept;
    };
    Shaping& shaping() {
      if (!shaping_) shaping_.reset(new Shaping);
      return *shaping_;
    }
    std::span<const TextHighlight> highlights() const {
      return given_ ? std::span<const TextHighlight>(given_->highlights) : std::span<const TextHighlight>();
    }

    std::vector<TextRun> runs(const TextStyle& style) const;
    // The runs of this layout, built when first needed: an unchanged text off screen takes its size
    // from the last frame and never needs them.
    const std::vector<TextRun>& laid_out_runs();
    Size measure(std::optional<float> known_width, AvailableSpace available_width);
    // Shapes the lines to draw in `bounds` unless the layout left them so; when painted, so that a
    // text at opacity 0 is never shaped.
    void shape_for(Bounds bounds, Window& window, App& app);
    // The layout key of what the measure depends on, once the style is known.
    LayoutKey content_key() const;
    // The key's part of the runs highlights make.
    void add_run_fonts(LayoutKeyBuilder& k) const;
    // The row [start, end) of the text cut to `width` with an ellipsis at its end.
    ShapedLine ellipsize(const ShapedLine& row, std::size_t start, float width, TextSystem& text_system,
                         float font_size) const;

    std::string_view text_;       // in the string handed over, or after the node in its block
    std::uint64_t text_key_ = 0;  // of the bytes, made as they were taken
    // The inherited style it was laid out in, the window's until the next frame.
    const Window::KeptTextStyle* kept_ = nullptr;
    std::unique_ptr<Given, DropBlock> given_;
    std::unique_ptr<Shaping, DropBlock> shaping_;
    // What the measure needs, set when laid out (the rest is the kept style's).
    float font_size_ = 0;
    float line_height_ = 0;
    const TextStyle& style() const;
  };

  Node& node() {
    if (!node_) node_ = Node::make(std::string_view());
    return static_cast<Node&>(*node_);
  }
};

inline TextElement text(std::string&& s) {
  return TextElement(std::move(s));
}
inline TextElement text(const std::string& s) {
  return TextElement(std::string_view(s));
}
inline TextElement text(std::string_view s) {
  return TextElement(s);
}
inline TextElement text(const char* s) {
  return TextElement(std::string_view(s));
}

}  // namespace gui
