// The application model: entities, contexts, events, observers, globals and quit hooks.
//
// An entity is a value owned by the app and reached through handles. `update` runs a closure on the
// entity with a `Context`; `notify` asks for one redraw in the next frame; `emit` queues a typed
// event that subscribers receive after the outermost update returns, in emission order.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "gui/executor.h"
#include "gui/geometry.h"
#include "gui/input_event.h"
#include "gui/keymap.h"

namespace gui {

class App;
class Platform;
class Window;
class TextSystem;
class AnyView;
class AnyElement;
struct WindowOptions;
struct PathPromptOptions;
template <class T>
class Context;
template <class T>
class Entity;
template <class T>
class WeakEntity;

using EntityId = std::uint64_t;

namespace detail {

struct EntitySlot {
  EntitySlot(App* a, EntityId i) : app(a), id(i) {}
  virtual ~EntitySlot();
  App* app;
  EntityId id;
  bool leased = false;
};

template <class T>
struct TypedSlot final : EntitySlot {
  using EntitySlot::EntitySlot;
  std::optional<T> value;
};

// One registered callback; shared between the registry and its `Subscription`.
struct Callback {
  bool active = true;
  std::function<void(const void*, App&)> fn;
};

[[noreturn]] void fatal(const char* message);

}  // namespace detail

// Keeps a subscription, observer or hook registered while it lives.
class [[nodiscard]] Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::shared_ptr<detail::Callback> c) : callback_(std::move(c)) {}
  Subscription(Subscription&&) noexcept = default;
  Subscription& operator=(Subscription&& o) noexcept {
    if (this != &o) {
      release();
      callback_ = std::move(o.callback_);
    }
    return *this;
  }
  ~Subscription() { release(); }
  // Keeps the callback registered for the rest of its target's life.
  void detach() { callback_.reset(); }

 private:
  void release() {
    if (callback_) callback_->active = false;
    callback_.reset();
  }
  std::shared_ptr<detail::Callback> callback_;
};

// A strong handle: the entity lives while a strong handle exists.
template <class T>
class Entity {
 public:
  EntityId entity_id() const { return slot_->id; }
  const T& read(const App&) const { return *slot_->value; }
  WeakEntity<T> downgrade() const { return WeakEntity<T>(slot_); }

  // Runs fn(T&, Context<T>&) and returns its result.
  template <class F>
  decltype(auto) update(App& app, F&& fn) const;

  friend bool operator==(const Entity& a, const Entity& b) { return a.slot_ == b.slot_; }

 private:
  friend class App;
  friend class WeakEntity<T>;
  explicit Entity(std::shared_ptr<detail::TypedSlot<T>> s) : slot_(std::move(s)) {}
  std::shared_ptr<detail::TypedSlot<T>> slot_;
};

// A weak handle does nothing once its entity is gone.
template <class T>
class WeakEntity {
 public:
  WeakEntity() = default;
  std::optional<Entity<T>> upgrade() const {
    if (auto s = slot_.lock()) return Entity<T>(std::move(s));
    return std::nullopt;
  }
  bool expired() const { return slot_.expired(); }
  // Runs fn(T&, Context<T>&) when the entity still exists: returns false (or an empty optional of
  // the result) when it is gone.
  template <class F>
  auto update(App& app, F&& fn) const;
  EntityId entity_id() const { return id_; }
  friend bool operator==(const WeakEntity& a, const WeakEntity& b) { return a.id_ == b.id_; }

 private:
  friend class Entity<T>;
  explicit WeakEntity(const std::shared_ptr<detail::TypedSlot<T>>& s) : slot_(s), id_(s->id) {}
  std::weak_ptr<detail::TypedSlot<T>> slot_;
  EntityId id_ = 0;
};

// Where assets (icons, images) come from; the application supplies its embedded files.
class AssetSource {
 public:
  virtual ~AssetSource() = default;
  // The file's bytes, or none when there is no such asset.
  virtual std::optional<std::string> load(std::string_view path) const = 0;
  virtual std::vector<std::string> list(std::string_view prefix) const = 0;
};

// A drag in progress: its typed payload and the view drawn under the pointer.
struct ActiveDrag {
  std::type_index type = typeid(void);
  std::shared_ptr<const void> payload;
  std::function<AnyElement(Window&, App&)> view;  // may be empty
  Point cursor_offset;                            // pointer position inside the dragged element
};

class App {
 public:
  explicit App(Platform& platform);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Entities. `build(Context<T>&)` returns the new value; the context already names the entity.
  template <class T, class F>
  Entity<T> new_entity(F&& build);

  // App-level subscriptions.
  template <class E, class T, class F>
  Subscription subscribe(const Entity<T>& emitter, F&& fn);  // fn(Entity<T>, const E&, App&)
  template <class T, class F>
  Subscription observe(const Entity<T>& entity, F&& fn);  // fn(Entity<T>, App&)
  // Marks the entity changed: observers run and windows redraw once in their next frame.
  void notify(EntityId id);

  // Globals: one value per type.
  template <class G>
  void set_global(G value);
  template <class G>
  G& global();
  template <class G>
  G* try_global();
  template <class G>
  bool has_global() const {
    return globals_.contains(std::type_index(typeid(G)));
  }
  template <class G, class F>
  decltype(auto) update_global(F&& fn);  // fn(G&, App&)
  template <class G>
  Subscription observe_global(std::function<void(App&)> fn);

  // Runs fn(App&) as one update: effects (events, notifications) are flushed when it returns.
  template <class F>
  decltype(auto) update(F&& fn);

  // Quitting: hooks run in registration order before the backend's loop ends.
  Subscription on_app_quit(std::function<void(App&)> hook);
  void quit();

  // Time and tasks.
  ForegroundExecutor& executor() { return *executor_; }
  const Clock& clock() const;
  TaskHandle spawn(Task<void> task) { return executor_->spawn(std::move(task)); }
  ForegroundExecutor::Timer timer(Duration delay) { return executor_->timer(delay); }

  // Keys and actions.
  Keymap& keymap() { return keymap_; }
  void bind_keys(std::vector<KeyBinding> bindings) { keymap_.add_bindings(std::move(bindings)); }
  // A handler for actions that no element on the focus path handled.
  template <class A>
  void on_action(std::function<void(const A&, App&)> handler);
  bool dispatch_global_action(const Action& action);
  // Inside an action or event handler: let dispatch continue, or stop it.
  void propagate() { propagate_event_ = true; }
  void stop_propagation() { propagate_event_ = false; }
  bool propagating() const { return propagate_event_; }
  void set_propagating(bool v) { propagate_event_ = v; }

  // Drag and drop.
  bool has_active_drag() const { return active_drag_.has_value(); }
  const ActiveDrag* active_drag() const { return active_drag_ ? &*active_drag_ : nullptr; }
  template <class T>
  const T* active_drag_payload() const {
    if (!active_drag_ || active_drag_->type != std::type_index(typeid(T))) return nullptr;
    return static_cast<const T*>(active_drag_->payload.get());
  }
  void start_drag(ActiveDrag drag) { active_drag_ = std::move(drag); }
  void end_drag() { active_drag_.reset(); }

  // Platform services.
  Platform& platform() { return platform_; }
  TextSystem& text_system();
  // True when the clipboard now holds `item`.
  bool write_to_clipboard(const struct ClipboardItem& item);
  std::optional<struct ClipboardItem> read_from_clipboard();
  std::optional<std::string> read_clipboard_format(std::string_view mime_type);
  void set_asset_source(std::shared_ptr<AssetSource> source) { assets_ = std::move(source); }
  // The native open-file dialog, awaited in a task: the chosen paths, or none when cancelled.
  Pending<std::optional<std::vector<std::string>>> prompt_for_paths(PathPromptOptions options);
  const AssetSource* asset_source() const { return assets_.get(); }

  // Windows.
  Window& open_window(const WindowOptions& options, std::function<AnyView(Window&, App&)> build_root);
  std::vector<Window*> windows() const;
  void close_window(Window& window);
  void refresh_windows();

  // Focus handles are numbered by the app so that they stay unique across windows.
  std::uint64_t next_focus_id() { return ++last_focus_id_; }

  // Used by the handles.
  template <class T>
  T& lease(detail::TypedSlot<T>& slot);
  template <class T>
  void end_lease(detail::TypedSlot<T>& slot);
  void entity_released(EntityId id);
  void emit_event(EntityId emitter, std::type_index type, std::shared_ptr<const void> event);
  void begin_update() { ++update_depth_; }
  void end_update();
  void flush_effects();

 private:
  struct Effect {
    enum class Kind { Emit, Notify } kind;
    EntityId entity;
    std::type_index type;
    std::shared_ptr<const void> event;
  };
  struct Registered {
    std::type_index type;
    std::shared_ptr<detail::Callback> callback;
  };
  static std::shared_ptr<detail::Callback> make_callback(std::function<void(const void*, App&)> fn) {
    auto c = std::make_shared<detail::Callback>();
    c->fn = std::move(fn);
    return c;
  }
  void deliver(const Effect& effect);

  Platform& platform_;
  std::unique_ptr<ForegroundExecutor> executor_;
  Keymap keymap_;
  EntityId last_entity_id_ = 0;
  std::uint64_t last_focus_id_ = 0;
  int update_depth_ = 0;
  bool flushing_ = false;
  bool propagate_event_ = true;
  bool quitting_ = false;
  bool tearing_down_ = false;
  std::deque<Effect> effects_;
  std::unordered_map<EntityId, std::vector<Registered>> subscribers_;
  std::unordered_map<EntityId, std::vector<std::shared_ptr<detail::Callback>>> observers_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> globals_;
  std::unordered_map<std::type_index, std::vector<std::shared_ptr<detail::Callback>>> global_observers_;
  std::unordered_map<std::type_index, std::vector<std::function<void(const Action&, App&)>>> global_actions_;
  std::vector<std::shared_ptr<detail::Callback>> quit_hooks_;
  std::shared_ptr<AssetSource> assets_;
  std::vector<std::unique_ptr<Window>> windows_;
  std::optional<ActiveDrag> active_drag_;
};

// The context of one entity's update: the app plus the entity itself.
template <class T>
class Context {
 public:
  Context(App& app, WeakEntity<T> self) : app_(app), self_(std::move(self)) {}

  App& app() const { return app_; }
  operator App&() const { return app_; }
  EntityId entity_id() const { return self_.entity_id(); }
  Entity<T> entity() const { return *self_.upgrade(); }
  WeakEntity<T> weak_entity() const { return self_; }

  void notify() { app_.notify(entity_id()); }
  template <class E>
  void emit(E event) {
    app_.emit_event(entity_id(), std::type_index(typeid(E)), std::make_shared<const E>(std::move(event)));
  }
  void propagate() { app_.propagate(); }
  void stop_propagation() { app_.stop_propagation(); }

  template <class U, class F>
  Entity<U> new_entity(F&& build) {
    return app_.template new_entity<U>(std::forward<F>(build));
  }

  // fn(T& self, Entity<U> emitter, const E& event, Context<T>& cx); nothing runs once self is gone.
  template <class E, class U, class F>
  Subscription subscribe(const Entity<U>& emitter, F fn) {
    return app_.template subscribe<E>(
        emitter, [self = self_, fn = std::move(fn)](Entity<U> e, const E& ev, App& a) {
          self.update(a, [&](T& me, Context<T>& cx) { fn(me, std::move(e), ev, cx); });
        });
  }
  // fn(T& self, Entity<U> observed, Context<T>& cx)
  template <class U, class F>
  Subscription observe(const Entity<U>& entity, F fn) {
    return app_.observe(entity, [self = self_, fn = std::move(fn)](Entity<U> e, App& a) {
      self.update(a, [&](T& me, Context<T>& cx) { fn(me, std::move(e), cx); });
    });
  }
  // fn(T& self, Context<T>& cx)
  template <class F>
  Subscription on_app_quit(F fn) {
    return app_.on_app_quit([self = self_, fn = std::move(fn)](App& a) {
      self.update(a, [&](T& me, Context<T>& cx) { fn(me, cx); });
    });
  }

  // Wraps fn(T& self, const Event&, Window&, Context<T>&) as an element listener that updates this
  // entity; it does nothing once the entity is gone.
  template <class F>
  auto listener(F fn) const {
    return [self = self_, fn = std::move(fn)](const auto& event, Window& window, App& a) {
      self.update(a, [&](T& me, Context<T>& cx) { fn(me, event, window, cx); });
    };
  }

  // Spawns build(WeakEntity<T>, App&) -> Task<void>; the task ends when the entity is gone.
  template <class F>
  TaskHandle spawn(F&& build) {
    auto weak = self_;
    return app_.executor().spawn(build(weak, app_), [weak] { return !weak.expired(); });
  }

 private:
  App& app_;
  WeakEntity<T> self_;
};

// ---- implementation of the templates ----

template <class T>
T& App::lease(detail::TypedSlot<T>& slot) {
  if (slot.leased) detail::fatal("entity updated while it is already being updated");
  slot.leased = true;
  begin_update();
  return *slot.value;
}

template <class T>
void App::end_lease(detail::TypedSlot<T>& slot) {
  slot.leased = false;
  end_update();
}

template <class T>
template <class F>
decltype(auto) Entity<T>::update(App& app, F&& fn) const {
  auto slot = slot_;  // keeps the entity alive for the duration of the update
  T& value = app.lease(*slot);
  struct Release {
    App& app;
    detail::TypedSlot<T>& slot;
    ~Release() { app.end_lease(slot); }
  } release{app, *slot};
  Context<T> cx(app, downgrade());
  return fn(value, cx);
}

template <class T>
template <class F>
auto WeakEntity<T>::update(App& app, F&& fn) const {
  using R = decltype(fn(std::declval<T&>(), std::declval<Context<T>&>()));
  auto strong = upgrade();
  if constexpr (std::is_void_v<R>) {
    if (!strong) return false;
    strong->update(app, std::forward<F>(fn));
    return true;
  } else {
    if (!strong) return std::optional<R>();
    return std::optional<R>(strong->update(app, std::forward<F>(fn)));
  }
}

template <class T, class F>
Entity<T> App::new_entity(F&& build) {
  auto slot = std::make_shared<detail::TypedSlot<T>>(this, ++last_entity_id_);
  Entity<T> entity(slot);
  slot->leased = true;
  begin_update();
  {
    Context<T> cx(*this, entity.downgrade());
    slot->value.emplace(build(cx));
  }
  slot->leased = false;
  end_update();
  return entity;
}

template <class E, class T, class F>
Subscription App::subscribe(const Entity<T>& emitter, F&& fn) {
  auto weak = emitter.downgrade();
  auto callback = make_callback([weak, fn = std::forward<F>(fn)](const void* event, App& app) {
    if (auto e = weak.upgrade()) fn(std::move(*e), *static_cast<const E*>(event), app);
  });
  subscribers_[emitter.entity_id()].push_back({std::type_index(typeid(E)), callback});
  return Subscription(callback);
}

template <class T, class F>
Subscription App::observe(const Entity<T>& entity, F&& fn) {
  auto weak = entity.downgrade();
  auto callback = make_callback([weak, fn = std::forward<F>(fn)](const void*, App& app) {
    if (auto e = weak.upgrade()) fn(std::move(*e), app);
  });
  observers_[entity.entity_id()].push_back(callback);
  return Subscription(callback);
}

template <class G>
void App::set_global(G value) {
  globals_[std::type_index(typeid(G))] = std::make_shared<G>(std::move(value));
  for (auto& c : std::vector(global_observers_[std::type_index(typeid(G))]))
    if (c->active) c->fn(nullptr, *this);
}

template <class G>
G& App::global() {
  auto* g = try_global<G>();
  if (!g) detail::fatal("global accessed before it was set");
  return *g;
}

template <class G>
G* App::try_global() {
  auto it = globals_.find(std::type_index(typeid(G)));
  return it == globals_.end() ? nullptr : static_cast<G*>(it->second.get());
}

template <class G, class F>
decltype(auto) App::update_global(F&& fn) {
  auto keep = globals_.at(std::type_index(typeid(G)));
  struct Notify {
    App& app;
    ~Notify() {
      for (auto& c : std::vector(app.global_observers_[std::type_index(typeid(G))]))
        if (c->active) c->fn(nullptr, app);
    }
  } notify{*this};
  return fn(*static_cast<G*>(keep.get()), *this);
}

template <class G>
Subscription App::observe_global(std::function<void(App&)> fn) {
  auto callback = make_callback([fn = std::move(fn)](const void*, App& app) { fn(app); });
  global_observers_[std::type_index(typeid(G))].push_back(callback);
  return Subscription(callback);
}

template <class F>
decltype(auto) App::update(F&& fn) {
  begin_update();
  struct End {
    App& app;
    ~End() { app.end_update(); }
  } end{*this};
  return fn(*this);
}

template <class A>
void App::on_action(std::function<void(const A&, App&)> handler) {
  global_actions_[std::type_index(typeid(A))].push_back(
      [handler = std::move(handler)](const Action& action, App& app) {
        handler(static_cast<const A&>(action), app);
      });
}

}  // namespace gui
