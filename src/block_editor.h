// The page editor: one page held as blocks, each block edited in a text input of its own, one undo
// history over the whole page, and the page given back as Markdown.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "gui/action.h"
#include "gui/app.h"
#include "gui/clock.h"
#include "gui/div.h"
#include "gui/element.h"
#include "gui/focus.h"
#include "gui/geometry.h"
#include "gui/input_event.h"
#include "gui/keymap.h"
#include "gui/scroll.h"
#include "gui/window.h"
#include "input/state.h"
#include "src/blocks.h"
#include "src/code_highlight.h"
#include "tarvic-ui/src/menu.h"
#include "tarvic-ui/src/motion.h"

namespace block_editor {

// The placeholder of the last block while it is empty.
inline constexpr std::string_view kPlaceholder = "Escreva ou digite /…";
// Every block input grows with its wrapped text between these row counts.
inline constexpr size_t kMinRows = 1;
inline constexpr size_t kMaxRows = 5'000;
inline constexpr std::string_view kDefaultFontFamily = "QX Legible Next";
inline constexpr float kDefaultFontSize = 22.0f;
// Changes of the space below the page up to this many pixels are ignored.
inline constexpr float kEndSpaceTolerance = 0.5f;
// The undo stack keeps at most this many steps.
inline constexpr size_t kUndoLimit = 100;
// How many blocks a chunk of a shared page holds at most.
inline constexpr size_t kSharedChunkBlocks = 64;

// Whether an input's text equals `text`, without copying the input's text out.
bool same_text(const input::rope::Rope& rope, std::string_view text);

// What the editor tells its owner.
enum class EditorEvent { Changed, Focused };

// A selection across the blocks of the page: where it started and where it ends now.
struct TextSelection {
  blocks::Position anchor;
  blocks::Position focus;

  // Anchor and focus, the earlier one first.
  std::pair<blocks::Position, blocks::Position> ordered() const;
  // The part of block `index`, whose text is `length` bytes long, that the selection covers.
  input::Range range(size_t index, size_t length) const;
  bool operator==(const TextSelection&) const = default;
};

// The widths of the block-type menu, the slash menu and a code block's language menu.
inline constexpr float kTypeMenuWidth = 220;
inline constexpr float kSlashMenuWidth = 320;
inline constexpr float kLanguageMenuWidth = 230;
inline constexpr std::string_view kSlashGroupLabel = "Blocos básicos";
inline constexpr std::string_view kSlashNoMatchLabel = "Nenhum bloco encontrado";
inline constexpr std::string_view kSlashCloseLabel = "Fechar menu";
inline constexpr std::string_view kSlashCloseShortcut = "esc";
inline constexpr std::string_view kCheckIcon = "iconoir/regular/check.svg";
// The arrow after the label of a menu's button (the block-type and language menus).
inline constexpr std::string_view kMenuArrowIcon = "iconoir/regular/nav-arrow-down.svg";
// How a kind that no block type matches is shown.
inline constexpr std::string_view kMarkdownLabel = "Markdown";
inline constexpr std::string_view kMarkdownIcon = "iconoir/regular/code-brackets.svg";

// One kind a block can be turned into from the menus.
struct BlockType {
  std::string_view label;
  blocks::Kind kind;
  std::string_view icon;
  // Shown beside the entry in the slash menu; empty: none.
  std::string_view slash_hint;
};

// The ten block types, in menu order.
const std::vector<BlockType>& block_types();
// The label and icon a kind shows as.
std::pair<std::string_view, std::string_view> kind_display(const blocks::Kind& kind);
// The block-type menu's entries for a block of `kind`: every type, the current one checked.
std::vector<tarvic_ui::menu::MenuItem> type_menu_items(const blocks::Kind& kind);

// A page as undo keeps it: the blocks as shared immutable values, gathered in shared chunks, so that
// pages recorded one edit apart share every chunk but the edited one and every block but the edited one.
class SharedDocument {
 public:
  SharedDocument() = default;

  // The page `document` as shared blocks, reusing the blocks and chunks of `base` that it holds
  // unchanged (same id, kind, gap and the same shared text). `changed`, when given, receives the
  // positions of `document` that were not taken from `base`: the blocks before it are base's first
  // blocks, the ones after it base's last blocks.
  static SharedDocument share(const blocks::Document& document, const SharedDocument& base,
                              input::Range* changed = nullptr);

  // The page `document` after an edit of block `index` alone since it was `base` (same blocks in the
  // same places, that one changed in place): only the chunk that holds it is made again.
  static SharedDocument share_edited(const blocks::Document& document, const SharedDocument& base,
                                     size_t index);

  // An editable copy: every block a copy whose text, marks and kept Markdown stay shared.
  blocks::Document document() const;
  size_t size() const { return size_; }
  size_t chunk_count() const { return chunks_.size(); }
  const std::string& trailing() const { return trailing_; }
  // Every block in order.
  std::vector<const blocks::Block*> blocks() const;
  // Calls `visit` with each block's position and shared value, in order.
  template <class Visit>
  void each(Visit&& visit) const {
    size_t index = 0;
    for (const auto& chunk : chunks_)
      for (const auto& block : *chunk) visit(index++, block);
  }

 private:
  friend class PageMarkdown;
  using Chunk = std::vector<std::shared_ptr<const blocks::Block>>;
  std::vector<std::shared_ptr<const Chunk>> chunks_;
  std::string trailing_;
  size_t size_ = 0;
};

// The Markdown of a shared page as pieces, one per block (the gap as the page writes it, then the
// block's Markdown), kept from one version of the page to the next where the blocks are the same
// values, so that comparing the page with a stored text after an edit reads only what changed. A
// piece is written from its block and the previous block as written: an item that a changed block
// moved to another column moves the items after it, as `blocks::Document::markdown` writes them.
class PageMarkdown {
 public:
  // Whether the Markdown of `page` (`blocks::Document::markdown` of it) differs from `stored`.
  bool differs(const SharedDocument& page, const std::string& stored);
  // The Markdown of `page`, from the pieces: only those of blocks changed since are written anew.
  std::string text(const SharedDocument& page);

 private:
  // The gap a piece wrote in place of its block's own, when that moved the block to another column.
  using Moved = std::shared_ptr<const std::string>;
  struct Piece {
    // The block and the one before it, as `page_` holds them: a piece is written from these two and
    // from the gap the previous piece wrote.
    const blocks::Block* block = nullptr;
    const blocks::Block* previous = nullptr;
    size_t length = 0;
    // The piece written out, unless it is the block's gap followed by its kept Markdown.
    std::optional<std::string> text;
    // The gap written, when it is not the block's own.
    Moved moved;
    // The previous piece's `moved` when this piece was written.
    Moved after;
  };
  static Piece write(const blocks::Block* previous, const Moved& previous_moved, const blocks::Block* block);
  static bool same_gap(const Moved& a, const Moved& b);
  // Brings the pieces in step with `page`, reusing those of the blocks that did not change.
  void follow(const SharedDocument& page);
  // Whether piece `index` is the text of `stored_` at `offset`.
  bool matches(size_t index, size_t offset) const;
  void restart();

  SharedDocument page_;  // holds the block values the pieces point at
  std::vector<Piece> pieces_;
  size_t total_ = 0;  // the Markdown's length: every piece and the trailing text
  std::string stored_;
  // Known matches: the first `front_` pieces are `stored_`'s first `front_bytes_` bytes; the trailing
  // text and the last `back_` pieces before it are its last `back_bytes_` bytes, when `tail_ok_`.
  size_t front_ = 0, front_bytes_ = 0;
  size_t back_ = 0, back_bytes_ = 0;
  bool tail_ok_ = false;
  bool started_ = false;
};

// The payload of a block drag: the block, a preview of its text and the editor it came from.
inline constexpr size_t kDragPreviewChars = 60;
struct BlockDrag {
  std::string id;
  std::string preview;
  gui::EntityId editor = 0;

  BlockDrag clone() const { return *this; }
  gui::AnyElement render(gui::Window& window, gui::Context<BlockDrag>& cx);
};

// Where a block dragged to vertical position `y` would land among `rows` (each a block id and its
// painted bounds, in document order): the block and whether after it.
std::optional<std::pair<std::string, bool>> insertion_target(
    const std::vector<std::pair<std::string, gui::Bounds>>& rows, float y);

// Tab and shift-Tab in a code block: the new text and selection.
std::pair<std::string, input::Range> code_indent(std::string_view text, input::Range selection, bool outdent);
// The language menu's entries, the block's language checked.
std::vector<tarvic_ui::menu::MenuItem> code_language_items(std::string_view language);
// A code block's style runs under the app's current highlight theme, through its highlighting cache.
std::vector<std::pair<input::Range, gui::TextStyleRefinement>> code_styles(
    code_highlight::CodeHighlight& cache, const blocks::Block& block, gui::App& app);

// The runs of marked text in a block that is not code, and the spans drawn in the code font.
std::vector<std::pair<input::Range, gui::TextStyleRefinement>> inline_styles(const blocks::Block& block);
std::vector<std::pair<input::Range, std::string>> inline_fonts(const blocks::Block& block);

// Binds the editor's keys; once at start-up.
void init(gui::App& app);

// ---- the editor's own actions (view, keys) ----
#define BLOCK_EDITOR_UNIT_ACTION(Type, Name)       \
  struct Type : gui::UnitAction<Type> {            \
    static constexpr std::string_view NAME = Name; \
  }
BLOCK_EDITOR_UNIT_ACTION(FormatBold, "blocks::FormatBold");
BLOCK_EDITOR_UNIT_ACTION(FormatItalic, "blocks::FormatItalic");
BLOCK_EDITOR_UNIT_ACTION(FormatUnderline, "blocks::FormatUnderline");
BLOCK_EDITOR_UNIT_ACTION(FormatCode, "blocks::FormatCode");
BLOCK_EDITOR_UNIT_ACTION(PastePlain, "blocks::PastePlain");
BLOCK_EDITOR_UNIT_ACTION(SelectDocument, "blocks::SelectDocument");
#undef BLOCK_EDITOR_UNIT_ACTION

// The key contexts of the editor's root and of a block input inside it.
inline constexpr std::string_view kKeyContext = "BlockEditor";
inline constexpr std::string_view kInputKeyContext = "BlockEditor > Input";
// The editor's key bindings, in the order `init` binds them.
std::vector<gui::KeyBinding> key_bindings();

// ---- end of the editor's own actions ----

// One undo or redo entry: the page and where the caret or the selection was.
struct Snapshot {
  SharedDocument document;
  std::optional<std::string> active;
  std::optional<std::string> selected;
  std::optional<TextSelection> text_selection;
  size_t caret = 0;
};

// The editor's record of one block.
struct BlockInput {
  gui::Entity<input::state::InputState> input;
  gui::Subscription subscription;
  // Present once the block has been a code block.
  std::optional<gui::Entity<tarvic_ui::menu::Menu>> language_menu;
  std::optional<gui::Subscription> language_subscription;
  // The block's position at the last sync: where lookups by id look first.
  size_t index = 0;
  // The highlighting cache, used while the block is a code block.
  code_highlight::CodeHighlight highlight;
};

class BlockEditor;
// The face of a code block's language menu: the label of the block's language, found by its id.
tarvic_ui::menu::TriggerBuilder code_language_trigger(gui::WeakEntity<BlockEditor> editor, std::string id);
// The face of the block-type menu: the label and icon of the active block's kind (a paragraph's when
// no block is active or the editor is gone).
tarvic_ui::menu::TriggerBuilder block_kind_trigger(gui::WeakEntity<BlockEditor> editor);

// Each row's painted bounds, written while painting.
using RowBounds = std::unordered_map<std::string, gui::Bounds>;
// What the view remembers of the rows' layout from one frame to the next (block_editor_view.cpp).
struct RowLayouts;

class BlockEditor {
 public:
  using Window = gui::Window;
  using Cx = gui::Context<BlockEditor>;

  static BlockEditor new_(Window& window, Cx& cx);

  // ---- for the window ----
  std::string value() const;
  // Whether `value()` differs from `markdown`, from the page as the last sync left it (every edit
  // ends with one) and without writing the page out.
  bool value_differs(const std::string& markdown) const;
  void set_value(std::string markdown, Window& window, Cx& cx);
  void focus(Window& window, Cx& cx);
  void read_mode(Window& window, Cx& cx);
  void refresh_theme(Cx& cx);
  void set_font_family(std::string family, Cx& cx);
  void set_font_size(float pixels, Cx& cx);
  void set_end_space(float pixels, Cx& cx);
  void set_scroll_handle(gui::ScrollHandle handle) { scroll_handle = std::move(handle); }
  void clear_selection(Cx& cx);

  // ---- for the editor's parts ----
  void activate(size_t index, size_t offset, Window& window, Cx& cx);
  void select_block(std::string id, Window& window, Cx& cx);
  void focus_document_end(Window& window, Cx& cx);
  void changed(Window& window, Cx& cx);
  void flush(Window& window, Cx& cx);
  void sync_inputs(Window& window, Cx& cx);
  gui::Entity<input::state::InputState> state(size_t index) const;
  std::optional<size_t> active_index() const;

  // ---- input events and structural editing ----
  void input_event(std::string_view id, const input::state::InputEvent& event, Window& window, Cx& cx);
  void add_after(std::optional<std::string> id, Window& window, Cx& cx);
  void remove(Window& window, Cx& cx);
  void convert(blocks::Kind kind, Window& window, Cx& cx);

  // ---- the slash menu and the block-type menu ----
  // The block types whose label holds the slash query, in menu order.
  std::vector<std::pair<std::string_view, blocks::Kind>> filtered_kinds() const;
  // Rebuilds the slash menu from the query and opens or closes it to follow `slash_open`.
  void sync_slash_menu(Cx& cx);
  // With a block active, the block-type menu's entries follow its kind.
  void sync_type_menu(Cx& cx);
  // Up and Down move the slash menu's highlight, Escape closes it; false while it is not open.
  enum class SlashKey { Up, Down, Escape };
  bool slash_menu_key(SlashKey key, Cx& cx);
  // Closes the block-type menu and every open language menu of a code block, as Escape in them does;
  // false when none was open. The window's own Escape asks first, since its binding reaches the focused
  // menu before the menu's keys do.
  bool close_menus(Cx& cx);

  // ---- undo ----
  Snapshot snapshot(Cx& cx) const;
  void checkpoint(Cx& cx);
  void history(bool redo, Window& window, Cx& cx);

  // ---- selection across blocks ----
  void clear_text_selections(std::optional<std::string_view> except, Cx& cx);
  void apply_text_selection(TextSelection selection, Cx& cx);
  void replace_text_selection(std::string_view text, Window& window, Cx& cx);

  // ---- selection across blocks, pointer and keys ----
  std::optional<blocks::Position> point_in_document(gui::Point point, Window& window, Cx& cx) const;
  TextSelection selection_for_pointer(size_t anchor_block, size_t anchor_offset, size_t focus_block,
                                      size_t focus_offset, Cx& cx) const;
  void extend_document_selection(const gui::MouseMoveEvent& event, Window& window, Cx& cx);
  void advance_selection_scroll(Window& window, Cx& cx);
  // Scrolls the document column the least distance that shows the caret of block `id`'s input while it
  // is focused, unless the pointer is selecting.
  void reveal_caret(std::string_view id, Window& window, Cx& cx);
  // False (and the key goes on to the input) without a selection across blocks.
  bool collapse_document_selection(bool to_end, Window& window, Cx& cx);
  void select_document(Window& window, Cx& cx);
  std::optional<size_t> selection_toolbar_index(Cx& cx) const;

  // ---- inline formatting and the floating toolbar ----
  void format(std::string_view style, Window& window, Cx& cx);
  gui::AnyElement toolbar(bool formatting, Cx& cx);

  // ---- code blocks ----
  bool indent_code(bool outdent, Window& window, Cx& cx);
  std::optional<size_t> focused_code_index(Window& window, Cx& cx) const;
  void set_code_language(std::string_view id, std::string_view language, Window& window, Cx& cx);
  void copy_code(std::string_view id, Cx& cx);

  // ---- block drag and drop ----
  void update_drop_target(const gui::DragMoveEvent<BlockDrag>& event, Cx& cx);
  void drop_block(const BlockDrag& drag, Window& window, Cx& cx);

  // ---- clipboard ----
  struct ClipboardRange {
    blocks::Position start;
    blocks::Position end;
  };
  std::optional<ClipboardRange> clipboard_range(gui::App& app) const;
  bool copy_rich(bool cut, Window& window, Cx& cx);
  bool paste_clipboard(bool plain, Window& window, Cx& cx);

  // The page's rows, each hosting its block's input.
  gui::AnyElement render(Window& window, Cx& cx);

  // ---- state ----
  blocks::Document document;
  std::unordered_map<std::string, BlockInput> inputs;
  std::optional<std::string> active;
  std::optional<std::string> selected;
  std::optional<std::pair<std::string, bool>> drop_target;
  std::optional<std::pair<std::string, gui::Instant>> copied_code;
  std::optional<std::string> hovered_code;
  std::optional<std::string> hovered_row;
  // Each row's drag-handle fade.
  std::map<std::string, tarvic_ui::motion::Tween> handle_tweens;
  std::shared_ptr<RowBounds> row_bounds = std::make_shared<RowBounds>();
  // The view's memory of row heights and of the visible part, so that rows far off screen are drawn
  // as spacers of their last height.
  std::shared_ptr<RowLayouts> row_layouts;
  gui::Entity<tarvic_ui::menu::Menu> slash_menu;
  gui::Subscription slash_subscription;
  gui::Entity<tarvic_ui::menu::Menu> type_menu;
  gui::Subscription type_subscription;
  std::optional<gui::ScrollHandle> scroll_handle;
  gui::FocusHandle focus_handle;
  std::string font_family{kDefaultFontFamily};
  float font_size = kDefaultFontSize;
  float end_space = 0.0f;
  std::vector<Snapshot> undo;
  std::vector<Snapshot> redo;
  std::optional<TextSelection> text_selection;
  std::optional<blocks::Position> press;
  std::optional<std::pair<input::Range, size_t>> press_unit;
  std::optional<gui::Point> drag_pointer;
  bool scroll_frame_pending = false;
  bool slash_open = false;

  // The page as the last sync left it, as shared blocks: the sync finds the blocks changed since by
  // comparing with it, and every snapshot shares its unchanged blocks.
  SharedDocument synced_page;
  // The Markdown the page was last read from, while no edit has changed the page since: a new page
  // is read again only where it differs from it.
  std::optional<std::string> loaded_markdown;
  // The synced page's Markdown as pieces, for `value_differs`.
  mutable PageMarkdown page_markdown;
  // What reading `loaded_markdown` again in parts needs to know of its inline markers, once known.
  std::optional<size_t> loaded_weight;

 private:
  BlockEditor(gui::FocusHandle handle, gui::Entity<tarvic_ui::menu::Menu> slash,
              gui::Entity<tarvic_ui::menu::Menu> type)
      : slash_menu(std::move(slash)), type_menu(std::move(type)), focus_handle(std::move(handle)) {}

  std::optional<size_t> index_of(std::string_view id) const;
  void sync_block(size_t index, Window& window, Cx& cx);
  // The style runs and font ranges of a block's marks, into its input.
  void apply_inline_styling(BlockInput& record, const blocks::Block& block, Cx& cx);
  // A code block's language menu rows for its current language.
  void fill_language_menu(BlockInput& record, const blocks::Block& block, Cx& cx);
  // The record of every block of `synced_page`, in page order.
  std::vector<std::pair<const std::string, BlockInput>*> synced_order_;
  // The one block an edit changed in place since the last sync, when the edit knows it is the only
  // change: the next sync then visits that block alone.
  std::optional<size_t> edited_alone_;
  // The input and caret bounds that `reveal_caret` last scrolled for, and the offset it set.
  struct RevealedCaret {
    gui::EntityId input;
    gui::Bounds caret;
    float offset;
    bool operator==(const RevealedCaret&) const = default;
  };
  std::optional<RevealedCaret> revealed_caret_;
  // An undo step taken while the page is as the last sync left it: the synced page is the snapshot.
  void checkpoint_synced(Cx& cx);
  // The distinct styles of every input's runs, shared among them.
  input::style_table::StyleTable run_styles_;
  BlockInput make_input(const blocks::Block& block, Window& window, Cx& cx);
  // The slash rule and the Markdown shortcuts, after a recorded change of the active block's text.
  void after_text_change(size_t index, Window& window, Cx& cx);
  void on_slash_menu(const tarvic_ui::menu::MenuEvent& event, Window& window, Cx& cx);
  void on_type_menu(const tarvic_ui::menu::MenuEvent& event, Window& window, Cx& cx);
  void on_language_menu(std::string_view id, const tarvic_ui::menu::MenuEvent& event, Window& window, Cx& cx);
  void close_type_menu(Cx& cx);
  // Clears `slash_open` and closes the slash menu at once.
  void dismiss_slash_menu(Cx& cx);
  void on_focus(std::string_view id, Window& window, Cx& cx);
  void on_enter(size_t index, Window& window, Cx& cx);
  void on_backspace_at_start(size_t index, Window& window, Cx& cx);
  void on_delete_at_end(size_t index, Window& window, Cx& cx);
  void restore_view(const Snapshot& restored, Window& window, Cx& cx);
};

}  // namespace block_editor
