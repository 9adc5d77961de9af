#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui/test/test_platform.h"
#include "src/block_editor.h"

namespace ui_test {

// A headless window whose root view is one block editor with the input's keys bound. Keys and text go
// through the window to the focused block input, as a person's would; the editor's events are recorded.
class EditorHarness {
 public:
  using BlockEditor = block_editor::BlockEditor;

  explicit EditorHarness(std::string_view markdown = "");

  gui::test::TestAppContext& cx() { return cx_; }
  gui::App& app() { return cx_.app(); }
  gui::Window& window() { return *window_; }
  const BlockEditor& editor() { return editor_->read(app()); }
  const gui::Entity<BlockEditor>& entity() const { return *editor_; }

  // Runs fn(BlockEditor&, Window&, Context&) as one update of the editor, then settles.
  template <class F>
  decltype(auto) with(F&& fn) {
    struct Settle {
      EditorHarness& h;
      ~Settle() { h.settle(); }
    } settle{*this};
    return editor_->update(app(),
                           [&](BlockEditor& e, gui::Context<BlockEditor>& c) { return fn(e, *window_, c); });
  }
  void settle() { cx_.run_until_parked(); }

  void set_value(std::string_view markdown);
  std::string value() { return editor().value(); }
  // Puts the caret at `offset` of block `index`, as a click there would.
  void activate(size_t index, size_t offset);
  // Sends one keystroke ("enter", "shift-enter", "cmd-z") or types text.
  bool key(std::string_view keystroke);
  void type(std::string_view text);

  size_t block_count() { return editor().document.blocks.size(); }
  const blocks::Block& block(size_t index) { return editor().document.blocks.at(index); }
  std::optional<size_t> active_index() { return editor().active_index(); }
  // The active block's caret, or none without an active block.
  std::optional<size_t> caret();
  // Whether the input of block `index` holds the keyboard focus.
  bool input_focused(size_t index);
  std::string input_text(size_t index);

  std::vector<block_editor::EditorEvent>& events() { return events_; }
  size_t count(block_editor::EditorEvent event) const;

 private:
  gui::test::TestAppContext cx_;
  gui::Window* window_ = nullptr;
  std::optional<gui::Entity<BlockEditor>> editor_;
  std::optional<gui::test::TestInput> input_;
  std::vector<block_editor::EditorEvent> events_;
  gui::Subscription subscription_;
};

}  // namespace ui_test
