#include "gui/window.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace gui {

namespace {
// The dragged view draws above every overlay.
constexpr int DRAG_PRIORITY = 1 << 30;
}  // namespace

bool Hitbox::is_hovered(const Window& window) const {
  return window.is_hitbox_hovered(id);
}

bool FocusEvent::is_focus_in(FocusId id) const {
  auto on = [&](const std::vector<FocusId>& path) {
    return std::find(path.begin(), path.end(), id) != path.end();
  };
  return on(current_focus_path) && !on(previous_focus_path);
}

bool FocusEvent::is_focus_out(FocusId id) const {
  auto on = [&](const std::vector<FocusId>& path) {
    return std::find(path.begin(), path.end(), id) != path.end();
  };
  return on(previous_focus_path) && !on(current_focus_path);
}

Window::Window(App& app, std::unique_ptr<PlatformWindow> platform_window,
               std::function<AnyView(Window&, App&)> build)
    : app_(app), platform_window_(std::move(platform_window)) {
  text_styles_.emplace_back();
  kept_slots_.push_back(nullptr);
  PlatformWindow::Callbacks callbacks;
  callbacks.request_frame = [this] { draw(); };
  callbacks.input = [this](const PlatformInput& input) { return dispatch_event(input); };
  callbacks.active_status_change = [this](bool active) { active_status_changed(active); };
  callbacks.resize = [this] { refresh(); };
  callbacks.appearance_changed = [this] { refresh(); };
  callbacks.should_close = [this] { return should_close_ ? should_close_(*this, app_) : true; };
  platform_window_->set_callbacks(std::move(callbacks));
  active_ = platform_window_->is_active();
  root_.emplace(app_.update([&](App& a) { return build(*this, a); }));
  refresh();
}

Window::~Window() = default;

Size Window::viewport_size() const {
  return platform_window_->content_size();
}

void Window::refresh() {
  dirty_ = true;
  if (frame_requested_) return;
  frame_requested_ = true;
  platform_window_->request_frame();
}

void Window::request_animation_frame() {
  refresh();
}

void Window::on_next_frame(std::function<void(Window&, App&)> callback) {
  next_frame_callbacks_.push_back(std::move(callback));
  refresh();
}

void Window::begin_frame() {
  layout_.clear();
  scene_.clear();
  hitboxes_.clear();
  cursors_.clear();
  mouse_listeners_.clear();
  previous_nodes_ = std::move(nodes_);
  nodes_.clear();
  node_stack_.clear();
  focus_nodes_.clear();
  tab_stops_.clear();
  deferred_.clear();
  input_handler_.reset();
  ++state_frame_;
  id_stack_.clear();
  element_path_.clear();
  path_depth_ = 0;
  path_base_ = 0;
  states_depth_ = SIZE_MAX;
  element_offset_ = {};
  content_mask_ = Bounds{{0, 0}, viewport_size()};
  text_style_depth_ = 0;
  std::fill(kept_slots_.begin(), kept_slots_.end(), nullptr);
  kept_used_ = 0;
  opacity_ = 1;
  painted_focus_paths_.clear();
  focus_found_ = false;
  culled_any_ = false;
}

void Window::draw() {
  frame_requested_ = false;
  dirty_ = false;
  auto callbacks = std::move(next_frame_callbacks_);
  next_frame_callbacks_.clear();
  app_.update([&](App& app) {
    for (auto& cb : callbacks) cb(*this, app);
  });
  app_.update([&](App& app) {
    begin_frame();
    AnyElement root(std::make_unique<ViewElement>(*root_));
    LayoutId root_id = root.request_layout(*this, app);
    layout_.compute_layout(root_id, viewport_size());
    root.prepaint(*this, app);
    // The dragged view follows the pointer above everything else.
    if (auto* drag = app.active_drag(); drag && drag->view && mouse_in_window_) {
      defer_draw(AnyElement(std::make_unique<ComponentElement>(drag->view)),
                 mouse_position_ - drag->cursor_offset, DRAG_PRIORITY);
    }
    // Overlays deferred during prepaint, in priority order (stable for equal priorities), so that
    // their hitboxes stack like their paint. An overlay may defer more; those follow as a batch.
    auto by_priority = [](const Deferred& a, const Deferred& b) { return a.priority < b.priority; };
    for (std::size_t done = 0; done < deferred_.size();) {
      std::size_t end = deferred_.size();
      std::stable_sort(deferred_.begin() + static_cast<std::ptrdiff_t>(done),
                       deferred_.begin() + static_cast<std::ptrdiff_t>(end), by_priority);
      for (std::size_t i = done; i < end; ++i) {
        // Laying out may defer more and move the vector: work on the element outside it.
        AnyElement element = std::move(deferred_[i].element);
        Point offset = deferred_[i].offset;
        in_deferred_place(deferred_[i].path, deferred_[i].text_style,
                          [&] { element.layout_as_root(offset, viewport_size(), *this, app); });
        deferred_[i].element = std::move(element);
      }
      done = end;
    }
    std::stable_sort(deferred_.begin(), deferred_.end(), by_priority);
    update_hover();

    begin_dispatch_node(nullptr, nullptr);
    root.paint(*this, app);
    for (auto& d : deferred_) {
      // The overlay's dispatch nodes hang below the place it came from.
      auto saved = node_stack_;
      if (d.dispatch_parent >= 0) node_stack_ = {d.dispatch_parent};
      in_deferred_place(d.path, d.text_style, [&] { d.element.paint(*this, app); });
      node_stack_ = std::move(saved);
    }
    end_dispatch_node();
    // Dropped while its nodes are still in the cache: rasterising the scene streams the whole
    // window's pixels through it.
    root = AnyElement();
    end_frame();
  });
  ++frame_count_;
  report_focus_change();
}

void Window::end_frame() {
  if (focused_) {
    if (const auto drawn = focus_nodes_.find(*focused_); drawn != focus_nodes_.end()) {
      focus_ancestors_.clear();
      for (int node = nodes_[drawn->second].parent; node >= 0; node = nodes_[node].parent)
        if (nodes_[node].focus) focus_ancestors_.push_back(*nodes_[node].focus);
      std::reverse(focus_ancestors_.begin(), focus_ancestors_.end());
    }
    // A frame that culled nothing and still missed the focused element shows it is not drawn at
    // all; a frame that culled something may have skipped it where it moved to.
    if (focus_found_)
      focus_place_ = FocusPlace::Found;
    else
      focus_place_ = culled_any_ ? FocusPlace::Unknown : FocusPlace::Absent;
    // One more frame, drawn whole, finds where it went.
    if (focus_place_ == FocusPlace::Unknown) refresh();
  }
  // State of elements not drawn this frame is dropped.
  if (std::erase_if(element_states_, [&](const auto& entry) { return entry.second.frame != state_frame_; }))
    ++states_version_;
  CursorStyle cursor = CursorStyle::Arrow;
  for (auto id : hovered_) {
    auto it = std::find_if(cursors_.begin(), cursors_.end(), [&](auto& c) { return c.first == id; });
    if (it != cursors_.end()) {
      cursor = it->second;
      break;
    }
  }
  platform_window_->set_cursor(cursor);
  platform_window_->set_input_handler(input_handler_);
  platform_window_->draw(scene_);
}

Size Window::layout_content_size(LayoutId id) const {
  return layout_.content_size(id);
}

std::optional<Bounds> Window::layout_extent(LayoutId id) const {
  auto extent = layout_.layout_extent(id);
  if (!extent) return std::nullopt;
  return extent->offset(element_offset_);
}

void Window::push_text_style(const TextStyle& style, const TextStyleRefinement* refinement) {
  const std::size_t next = text_style_depth_ + 1;
  if (next == text_styles_.size()) {
    // `style` may be a slot of this vector, which growing moves.
    TextStyle copy = style;
    text_styles_.push_back(std::move(copy));
    kept_slots_.push_back(nullptr);
  } else {
    text_styles_[next] = style;
    kept_slots_[next] = nullptr;
  }
  if (refinement) text_styles_[next].refine(*refinement);
  text_style_depth_ = next;
}

const Window::KeptTextStyle& Window::keep_text_style() {
  if (kept_used_ == kept_text_styles_.size()) kept_text_styles_.push_back(std::make_unique<KeptTextStyle>());
  KeptTextStyle& kept = *kept_text_styles_[kept_used_++];
  kept.style = text_styles_[text_style_depth_];
  kept.font_key = kept.style.font_key();
  kept.text_key = 0;
  kept_slots_[text_style_depth_] = &kept;
  return kept;
}

bool Window::cull_outside(const ElementId* own_id) {
  // The focused element keeps its key context, actions and text input while scrolled away.
  if (focused_ && focus_place_ == FocusPlace::Found && may_hold_focus_below(own_id)) return false;
  if (may_keep_states_below(own_id)) with_element_id(own_id, [&] { keep_element_states(element_path()); });
  culled_any_ = true;
  return true;
}

const std::string& Window::element_path_at(std::size_t depth) const {
  if (path_depth_ < depth) {
    // Made up to `depth` only: the ids above it are made on the next full read.
    const std::size_t top = id_stack_.size();
    path_ends_.resize(std::max(path_ends_.size(), top));
    for (std::size_t i = path_depth_; i < depth; ++i) {
      if (!element_path_.empty()) element_path_ += '/';
      id_stack_[i]->append_to(element_path_);
      path_ends_[i] = element_path_.size();
    }
    path_depth_ = depth;
  }
  return element_path_;
}

void Window::extend_element_path() const {
  element_path_at(id_stack_.size());
}

void Window::shorten_element_path() {
  const std::size_t depth = id_stack_.size();
  path_depth_ = depth;
  element_path_.resize(depth ? path_ends_[depth - 1] : path_base_);
  if (states_depth_ != SIZE_MAX && states_depth_ > depth) states_depth_ = SIZE_MAX;
}

bool Window::may_hold_focus_below(const ElementId* own_id) {
  // Below the current path P the element's path is P/id: it holds or lies around the focus only
  // where P does (P is made once for all the siblings).
  if (own_id && !may_hold_focus(element_path())) return false;
  return with_element_id(own_id, [&] { return may_hold_focus(element_path()); });
}

namespace {

// The hash of one segment of an element path ("name" or "name#index"), with a "#digits" end taken
// as a number: an id's index is hashed without being spelled out. Ids that spell alike hash alike
// (leading zeros aside, which only make a search look further).
constexpr std::uint64_t HASH_START = 14695981039346656037ull;
constexpr std::uint64_t HASH_STEP = 1099511628211ull;
void hash_byte(std::uint64_t& hash, char c) {
  hash = (hash ^ static_cast<unsigned char>(c)) * HASH_STEP;
}
std::uint64_t hash_text(std::string_view text) {
  std::uint64_t hash = HASH_START;
  for (char c : text) hash_byte(hash, c);
  return hash;
}
std::uint64_t hash_indexed(std::uint64_t name_hash, std::uint64_t index) {
  std::uint64_t hash = (name_hash ^ '#') * HASH_STEP;
  hash = (hash ^ index) * 0x9e3779b97f4a7c15ull;
  return hash ^ (hash >> 29);
}
std::uint64_t hash_segment(std::string_view segment) {
  const std::size_t mark = segment.rfind('#');
  if (mark != std::string_view::npos && mark + 1 < segment.size()) {
    std::uint64_t index = 0;
    const char* end = segment.data() + segment.size();
    const auto [ptr, error] = std::from_chars(segment.data() + mark + 1, end, index);
    if (error == std::errc{} && ptr == end) return hash_indexed(hash_text(segment.substr(0, mark)), index);
  }
  return hash_text(segment);
}
// The hash of an id's segment, made without its text; none when the name holds a separator of the
// path, so that the id's keys are not cut where it ends.
std::optional<std::uint64_t> hash_id_text(const ElementId& id) {
  if (!id.index) {
    if (id.name.find_first_of("/@") != std::string::npos) return std::nullopt;
    return hash_segment(id.name);
  }
  std::uint64_t hash = HASH_START;
  for (char c : id.name) {
    if (c == '/' || c == '@') return std::nullopt;
    hash_byte(hash, c);
  }
  return hash_indexed(hash, *id.index);
}

}  // namespace

bool Window::may_keep_states_below(const ElementId* own_id) {
  if (element_states_.empty()) return false;
  // An element without an id keeps the current path's states and the ones below: the search is its
  // own.
  if (!own_id) return true;
  if (states_depth_ != id_stack_.size()) find_state_children();
  if (!states_below_) return false;
  if (!state_children_known_) return true;
  const std::optional<std::uint64_t> hash = hash_id_text(*own_id);
  const std::vector<std::uint64_t>& children = state_children_[state_children_at_].hashes;
  return !hash || std::binary_search(children.begin(), children.end(), *hash);
}

void Window::find_state_children() {
  const std::string& path = element_path();
  states_depth_ = id_stack_.size();
  state_children_known_ = !path.empty();
  if (!state_children_known_) {
    states_below_ = true;
    return;
  }
  if (state_children_version_ != states_version_) {
    state_children_version_ = states_version_;
    state_children_used_ = 0;
  }
  for (std::size_t i = 0; i < state_children_used_; ++i) {
    if (state_children_[i].path != path) continue;
    state_children_at_ = i;
    states_below_ = !state_children_[i].hashes.empty();
    return;
  }
  // A few parents are kept; past that, the oldest entries make room in turn.
  constexpr std::size_t KEPT_PARENTS = 8;
  if (state_children_used_ < KEPT_PARENTS) {
    state_children_at_ = state_children_used_++;
    if (state_children_.size() < state_children_used_) state_children_.emplace_back();
  } else {
    state_children_at_ = state_children_next_;
    state_children_next_ = (state_children_next_ + 1) % KEPT_PARENTS;
  }
  StateChildren& entry = state_children_[state_children_at_];
  entry.path.assign(path);
  std::vector<std::uint64_t>& hashes = entry.hashes;
  hashes.clear();
  std::string& key = state_key_;
  key.assign(path);
  key += '/';
  // A child's keys are "path/id@type" and "path/id/...": the id runs to the first separator.
  for (auto it = element_states_.lower_bound(key); it != element_states_.end() && it->first.starts_with(key);
       ++it) {
    const std::string_view rest = std::string_view(it->first).substr(key.size());
    hashes.push_back(hash_segment(rest.substr(0, rest.find_first_of("/@"))));
  }
  std::sort(hashes.begin(), hashes.end());
  hashes.erase(std::unique(hashes.begin(), hashes.end()), hashes.end());
  states_below_ = !hashes.empty();
}

bool Window::may_hold_focus(const std::string& path) const {
  // An element without an id has its parent's path: it may hold any focus under that parent. The
  // focused element's own descendants (the text an input draws and hands its input handler from)
  // count too: without them the focused element would take no keys while scrolled away.
  const auto within = [](const std::string& inner, const std::string& outer) {
    return inner.starts_with(outer) && (inner.size() == outer.size() || inner[outer.size()] == '/');
  };
  return path.empty() || within(focused_path_, path) || within(path, focused_path_);
}

void Window::keep_element_states(const std::string& path) {
  if (element_states_.empty()) return;
  if (path.empty()) {
    for (auto& entry : element_states_) entry.second.frame = state_frame_;
    return;
  }
  // Keys that start with the path follow it in order: when the first one after it does not, the
  // element and its descendants keep no state.
  const auto first = element_states_.lower_bound(path);
  if (first == element_states_.end() || !first->first.starts_with(path)) return;
  // The element's own state ("path@type") and its descendants' ("path/..."): the keys from
  // path + separator up to path + the character after it.
  for (char separator : {'/', '@'}) {
    std::string& key = state_key_;
    key.assign(path);
    key += separator;
    auto it = element_states_.lower_bound(key);
    key.back() = static_cast<char>(separator + 1);
    const auto end = element_states_.lower_bound(key);
    for (; it != end; ++it) it->second.frame = state_frame_;
  }
}

Hitbox Window::insert_hitbox(Bounds bounds, bool opaque) {
  Bounds visible = content_mask_ ? bounds.intersect(*content_mask_) : bounds;
  Hitbox h{static_cast<HitboxId>(hitboxes_.size() + 1), visible, opaque};
  hitboxes_.push_back(h);
  return h;
}

void Window::update_hover() {
  hovered_.clear();
  if (!mouse_in_window_) return;
  for (auto it = hitboxes_.rbegin(); it != hitboxes_.rend(); ++it) {
    if (!it->bounds.contains(mouse_position_)) continue;
    hovered_.push_back(it->id);
    if (it->opaque) break;
  }
}

bool Window::is_hitbox_hovered(HitboxId id) const {
  return std::find(hovered_.begin(), hovered_.end(), id) != hovered_.end();
}

void Window::set_cursor_style(CursorStyle cursor, const Hitbox& hitbox) {
  cursors_.push_back({hitbox.id, cursor});
}

void Window::paint_quad(const Quad& quad) {
  if (opacity_ <= 0) return;
  if (content_mask_ && !quad.bounds.intersects(*content_mask_)) return;
  scene_.push(quad);
}

void Window::paint_shadows(Bounds bounds, CornersF radii, std::span<const BoxShadow> shadows) {
  if (opacity_ <= 0) return;
  for (auto& s : shadows) {
    Bounds b = bounds.offset(s.offset).dilate(s.spread_radius);
    scene_.push(Shadow{b, radii, s.color, s.blur_radius});
  }
}

void Window::paint_line(Point origin, float line_height, std::shared_ptr<const ShapedLine> line) {
  if (opacity_ <= 0) return;
  scene_.push(TextLine{origin, line_height, std::move(line)});
}

void Window::paint_path(PathFill path) {
  if (opacity_ <= 0) return;
  scene_.push(std::move(path));
}

void Window::paint_svg(Bounds bounds, std::string path, Rgba color, float rotation) {
  if (opacity_ <= 0) return;
  scene_.push(SvgMask{bounds, std::move(path), color, rotation});
}

void Window::paint_image(Image image) {
  if (opacity_ <= 0) return;
  scene_.push(std::move(image));
}

std::size_t Window::defer_draw(AnyElement element, Point offset, int priority) {
  const std::size_t order = deferred_.size();
  deferred_.push_back({std::move(element), offset, priority, element_path(), text_style(), order});
  return order;
}

void Window::anchor_deferred(std::size_t deferred) {
  if (node_stack_.empty()) return;
  for (auto& d : deferred_)
    if (d.order == deferred) d.dispatch_parent = node_stack_.back();
}

AnyWindowHandle Window::handle() const {
  return AnyWindowHandle(alive_);
}

void Window::on_action(std::type_index action, DispatchPhase phase, ActionListener listener) {
  on_actions(std::make_shared<const ActionTable>(ActionTable{{action, phase, std::move(listener)}}));
}

void Window::on_actions(std::shared_ptr<const ActionTable> table) {
  if (node_stack_.empty() || !table || table->empty()) return;
  nodes_[node_stack_.back()].action_tables.push_back(std::move(table));
}

void Window::begin_dispatch_node(const KeyContext* context, const FocusHandle* focus) {
  DispatchNode node;
  node.parent = node_stack_.empty() ? -1 : node_stack_.back();
  if (context) node.context = *context;
  if (focus) {
    node.focus = focus->id();
    painted_focus_paths_[focus->id()] = element_path();
    if (focused_ == focus->id()) {
      focused_path_ = element_path();
      focus_found_ = true;
    }
    focus_nodes_[focus->id()] = static_cast<int>(nodes_.size());
    if (focus->is_tab_stop()) tab_stops_.push_back({*focus, static_cast<int>(tab_stops_.size())});
  }
  nodes_.push_back(std::move(node));
  node_stack_.push_back(static_cast<int>(nodes_.size() - 1));
}

void Window::end_dispatch_node() {
  if (!node_stack_.empty()) node_stack_.pop_back();
}

std::vector<int> Window::focus_node_path() const {
  std::vector<int> path;
  if (nodes_.empty()) return path;
  int node = 0;
  if (focused_) {
    auto it = focus_nodes_.find(*focused_);
    for (auto around = focus_ancestors_.rbegin();
         it == focus_nodes_.end() && around != focus_ancestors_.rend(); ++around)
      it = focus_nodes_.find(*around);
    if (it != focus_nodes_.end()) node = it->second;
  }
  for (; node >= 0; node = nodes_[node].parent) path.push_back(node);
  std::reverse(path.begin(), path.end());
  return path;
}

std::vector<KeyContext> Window::context_stack() const {
  std::vector<KeyContext> out;
  for (int n : focus_node_path())
    if (nodes_[n].context) out.push_back(*nodes_[n].context);
  return out;
}

std::vector<FocusId> Window::focus_path_ids(const std::vector<DispatchNode>& nodes,
                                            std::optional<FocusId> focus) const {
  std::vector<FocusId> path;
  if (!focus) return path;
  int node = -1;
  for (int i = static_cast<int>(nodes.size()) - 1; i >= 0; --i)
    if (nodes[i].focus == focus) {
      node = i;
      break;
    }
  if (node < 0) return {*focus};
  for (; node >= 0; node = nodes[node].parent)
    if (nodes[node].focus) path.push_back(*nodes[node].focus);
  std::reverse(path.begin(), path.end());
  return path;
}

bool Window::is_ancestor_or_self(FocusId ancestor, FocusId id) const {
  auto it = focus_nodes_.find(id);
  if (it == focus_nodes_.end()) return ancestor == id;
  for (int node = it->second; node >= 0; node = nodes_[node].parent)
    if (nodes_[node].focus == ancestor) return true;
  return false;
}

void Window::handle_input(const FocusHandle& focus, std::shared_ptr<PlatformInputHandler> handler) {
  if (focus.is_focused(*this)) input_handler_ = std::move(handler);
}

void Window::focus(const FocusHandle& handle) {
  if (focused_ == handle.id()) return;
  focused_ = handle.id();
  focus_ancestors_.clear();
  // Where the last frame painted it, if it did; otherwise the next frame looks for it.
  auto painted = painted_focus_paths_.find(handle.id());
  focus_place_ = painted != painted_focus_paths_.end() ? FocusPlace::Found : FocusPlace::Unknown;
  if (painted != painted_focus_paths_.end()) focused_path_ = painted->second;
  refresh();
}

void Window::blur() {
  if (!focused_) return;
  focused_.reset();
  focus_ancestors_.clear();
  refresh();
}

void Window::focus_next() {
  if (tab_stops_.empty()) return;
  auto stops = tab_stops_;
  std::stable_sort(stops.begin(), stops.end(),
                   [](auto& a, auto& b) { return a.first.get_tab_index() < b.first.get_tab_index(); });
  auto it = std::find_if(stops.begin(), stops.end(), [&](auto& s) { return focused_ == s.first.id(); });
  if (it == stops.end() || ++it == stops.end()) it = stops.begin();
  focus(it->first);
}

void Window::focus_prev() {
  if (tab_stops_.empty()) return;
  auto stops = tab_stops_;
  std::stable_sort(stops.begin(), stops.end(),
                   [](auto& a, auto& b) { return a.first.get_tab_index() < b.first.get_tab_index(); });
  auto it = std::find_if(stops.begin(), stops.end(), [&](auto& s) { return focused_ == s.first.id(); });
  if (it == stops.end() || it == stops.begin()) it = stops.end();
  focus(std::prev(it)->first);
}

bool Window::move_focus_with_tab(const Keystroke& keystroke) {
  const Modifiers& m = keystroke.modifiers;
  if (keystroke.key != "tab" || m.platform || m.control || m.alt || m.function || tab_stops_.empty())
    return false;
  if (m.shift)
    focus_prev();
  else
    focus_next();
  return true;
}

Subscription Window::add_focus_listener(bool out, std::function<void(const FocusEvent&, Window&, App&)> fn) {
  auto callback = std::make_shared<detail::Callback>();
  focus_listeners_.push_back({out, callback, std::move(fn)});
  return Subscription(callback);
}

Subscription Window::on_focus_change(std::function<void(const FocusEvent&, Window&, App&)> listener) {
  return add_focus_listener(false, std::move(listener));
}

Subscription Window::on_focus_in(const FocusHandle& handle, std::function<void(Window&, App&)> listener) {
  return add_focus_listener(
      false, [id = handle.id(), l = std::move(listener)](const FocusEvent& e, Window& w, App& a) {
        if (e.is_focus_in(id)) l(w, a);
      });
}

Subscription Window::on_focus_out(const FocusHandle& handle, std::function<void(Window&, App&)> listener) {
  return add_focus_listener(
      true, [id = handle.id(), l = std::move(listener)](const FocusEvent& e, Window& w, App& a) {
        if (e.is_focus_out(id)) l(w, a);
      });
}

Subscription Window::observe_activation(std::function<void(Window&, App&)> observer) {
  auto callback = std::make_shared<detail::Callback>();
  activation_observers_.push_back({callback, std::move(observer)});
  return Subscription(callback);
}

void Window::active_status_changed(bool active) {
  refresh();
  // A platform may repeat the state it is in; only a change is news.
  if (active == active_) return;
  active_ = active;
  std::erase_if(activation_observers_, [](auto& o) { return !o.callback->active; });
  auto observers = activation_observers_;  // an observer may add or drop observers
  app_.update([&](App& app) {
    for (auto& o : observers)
      if (o.callback->active) o.fn(*this, app);
  });
}

void Window::report_focus_change() {
  auto current = focus_path_ids(nodes_, focused_);
  if (focused_ == reported_focus_ && current == reported_path_) return;
  if (focused_ == reported_focus_) {
    // The same focus in a different place of the tree is no focus change.
    reported_path_ = std::move(current);
    return;
  }
  FocusEvent event{reported_path_, current};
  reported_focus_ = focused_;
  reported_path_ = std::move(current);
  std::erase_if(focus_listeners_, [](auto& l) { return !l.callback->active; });
  auto listeners = focus_listeners_;
  app_.update([&](App& app) {
    for (bool out : {true, false})
      for (auto& l : listeners)
        if (l.out == out && l.callback->active) l.fn(event, *this, app);
  });
}

bool Window::dispatch_event(const PlatformInput& event) {
  return std::visit(
      [&](const auto& e) -> bool {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, KeyDownEvent> || std::is_same_v<E, KeyUpEvent>) {
          modifiers_ = e.keystroke.modifiers;
          return dispatch_key(event);
        } else if constexpr (std::is_same_v<E, ModifiersChangedEvent>) {
          modifiers_ = e.modifiers;
          dispatch_mouse(std::type_index(typeid(E)), &e);
          return true;
        } else {
          mouse_position_ = e.position;
          mouse_in_window_ = !std::is_same_v<E, MouseExitEvent>;
          modifiers_ = e.modifiers;
          if constexpr (std::is_same_v<E, MouseDownEvent>) pressed_button_ = e.button;
          if constexpr (std::is_same_v<E, MouseUpEvent>) pressed_button_.reset();
          auto before = hovered_;
          update_hover();
          dispatch_mouse(std::type_index(typeid(E)), &e);
          if constexpr (std::is_same_v<E, MouseUpEvent>) {
            // A release ends any drag, dropped or not.
            if (app_.has_active_drag()) {
              app_.end_drag();
              refresh();
            }
          }
          if (app_.has_active_drag() || before != hovered_) refresh();
          return true;
        }
      },
      event);
}

void Window::dispatch_mouse(std::type_index type, const void* event) {
  // Listeners belong to the frame that registered them; a frame drawn meanwhile keeps its own.
  auto listeners = std::move(mouse_listeners_);
  mouse_listeners_.clear();
  default_prevented_ = false;
  app_.update([&](App& app) {
    app.set_propagating(true);
    for (auto& l : listeners) {
      if (l.type != type) continue;
      l.fn(event, DispatchPhase::Capture, *this, app);
      if (!app.propagating()) return;
    }
    for (auto it = listeners.rbegin(); it != listeners.rend(); ++it) {
      if (it->type != type) continue;
      it->fn(event, DispatchPhase::Bubble, *this, app);
      if (!app.propagating()) return;
    }
  });
  if (mouse_listeners_.empty()) mouse_listeners_ = std::move(listeners);
  app_.set_propagating(true);
}

bool Window::dispatch_action_on_path(const Action& action, const std::vector<int>& path) {
  // Nodes are copied out: a handler may draw a frame, which rebuilds the tree.
  std::vector<ActionListenerEntry> capture, bubble;
  for (int n : path)
    for (const auto& table : nodes_[n].action_tables)
      for (const auto& l : *table)
        if (l.type == action.type() && l.phase == DispatchPhase::Capture) capture.push_back(l);
  for (auto it = path.rbegin(); it != path.rend(); ++it)
    for (const auto& table : nodes_[*it].action_tables)
      for (const auto& l : *table)
        if (l.type == action.type() && l.phase == DispatchPhase::Bubble) bubble.push_back(l);
  bool handled = app_.update([&](App& app) {
    for (auto& l : capture) {
      app.set_propagating(true);
      l.fn(action, *this, app);
      if (!app.propagating()) return true;
    }
    for (auto& l : bubble) {
      app.set_propagating(false);
      l.fn(action, *this, app);
      if (!app.propagating()) return true;
    }
    return false;
  });
  app_.set_propagating(true);
  if (handled) return true;
  return app_.dispatch_global_action(action);
}

bool Window::dispatch_action(const Action& action) {
  return dispatch_action_on_path(action, focus_node_path());
}

bool Window::is_action_available(const Action& action) const {
  for (int n : focus_node_path())
    for (const auto& table : nodes_[n].action_tables)
      for (const auto& l : *table)
        if (l.type == action.type()) return true;
  return false;
}

bool Window::dispatch_key(const PlatformInput& event) {
  // Focus moved to an element the last frame did not draw (a block an Enter just made): draw it first,
  // so that the key meets its bindings and its text input instead of the root's.
  if (dirty_ && focused_ && !focus_nodes_.contains(*focused_)) draw();
  auto path = focus_node_path();
  if (auto* down = std::get_if<KeyDownEvent>(&event)) {
    std::vector<KeyContext> contexts;
    for (int n : path)
      if (nodes_[n].context) contexts.push_back(*nodes_[n].context);
    // Bindings best first; the next one gets its turn while handlers propagate.
    auto bindings = app_.keymap().bindings_for_input(down->keystroke, contexts);
    std::vector<std::shared_ptr<const Action>> actions;
    for (auto* b : bindings) actions.push_back(b->action);
    for (auto& action : actions)
      if (dispatch_action_on_path(*action, path)) return true;
  }
  std::vector<std::function<void(const void*, DispatchPhase, Window&, App&)>> capture;
  auto type = std::holds_alternative<KeyDownEvent>(event) ? std::type_index(typeid(KeyDownEvent))
                                                          : std::type_index(typeid(KeyUpEvent));
  for (int n : path)
    for (auto& l : nodes_[n].key_listeners)
      if (l.first == type) capture.push_back(l.second);
  const void* payload = std::visit([](const auto& e) -> const void* { return &e; }, event);
  bool stopped = app_.update([&](App& app) {
    app.set_propagating(true);
    for (auto& l : capture) {
      l(payload, DispatchPhase::Capture, *this, app);
      if (!app.propagating()) return true;
    }
    for (auto it = capture.rbegin(); it != capture.rend(); ++it) {
      (*it)(payload, DispatchPhase::Bubble, *this, app);
      if (!app.propagating()) return true;
    }
    return false;
  });
  app_.set_propagating(true);
  if (stopped) return true;
  if (auto* down = std::get_if<KeyDownEvent>(&event)) {
    auto& k = down->keystroke;
    if (move_focus_with_tab(k)) return true;
    if (k.key_char && !k.modifiers.platform && !k.modifiers.control && input_handler_) {
      auto handler = input_handler_;
      app_.update([&](App&) { handler->replace_text_in_range(std::nullopt, *k.key_char); });
      return true;
    }
  }
  return false;
}

}  // namespace gui
