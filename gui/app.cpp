/*
 * Runs the application's update cycle and owns its windows, tasks and globals. Changes and events
 * become queued effects, which are delivered one by one once the outermost update ends, or at once
 * when no update is running. Delivery refreshes windows and calls observers or subscribers, whose
 * own effects join the same queue. Clipboard, dialogs, text and window creation are passed on to
 * the platform.
 */
#include "gui/app.h"

#include <algorithm>

#include "gui/platform.h"
#include "gui/window.h"

namespace gui {

void detail::fatal(const char* message) {
  std::fprintf(stderr, "gui: %s\n", message);
  std::abort();
}

detail::EntitySlot::~EntitySlot() {
  if (app) app->entity_released(id);
}

App::App(Platform& platform)
    : platform_(platform),
      executor_(std::make_unique<ForegroundExecutor>(platform.clock(), &platform.waker())) {
  // One update spans the whole batch of ready tasks, so their effects are flushed after the batch.
  // Both callbacks capture `this`, which is why the destructor replaces them with empty ones.
  platform_.set_run_ready([this] { update([](App& app) { app.executor().run_ready(); }); });
  // The desktop or a signal ending the program quits like the program itself does: hooks first.
  platform_.on_quit_request([this] { quit(); });
}

App::~App() {
  tearing_down_ = true;
  // Windows, globals and tasks hold entities; let them go while the app can still answer.
  windows_.clear();
  // Queued effects are dropped here, not delivered: `flush_effects` returns early during teardown.
  effects_.clear();
  executor_.reset();
  globals_.clear();
  subscribers_.clear();
  observers_.clear();
  platform_.set_run_ready({});
  platform_.on_quit_request({});
}

const Clock& App::clock() const {
  return platform_.clock();
}

TextSystem& App::text_system() {
  return platform_.text_system();
}

bool App::write_to_clipboard(const ClipboardItem& item) {
  return platform_.write_to_clipboard(item);
}

Pending<std::optional<std::vector<std::string>>> App::prompt_for_paths(PathPromptOptions options) {
  Pending<std::optional<std::vector<std::string>>> answer(*executor_);
  platform_.prompt_for_paths(std::move(options), answer.resolver());
  return answer;
}

std::optional<ClipboardItem> App::read_from_clipboard() {
  return platform_.read_from_clipboard();
}

std::optional<std::string> App::read_clipboard_format(std::string_view mime_type) {
  return platform_.read_clipboard_format(mime_type);
}

void App::notify(EntityId id) {
  effects_.push_back({Effect::Kind::Notify, id, std::type_index(typeid(void)), nullptr});
  if (update_depth_ == 0) flush_effects();
}

void App::emit_event(EntityId emitter, std::type_index type, std::shared_ptr<const void> event) {
  effects_.push_back({Effect::Kind::Emit, emitter, type, std::move(event)});
  if (update_depth_ == 0) flush_effects();
}

void App::end_update() {
  // Only the outermost update flushes: nested updates go from depth 2 to 1 without delivering,
  // then from 1 to 0 with delivery.
  if (--update_depth_ == 0) flush_effects();
}

void App::flush_effects() {
  // A handler that notifies or emits during delivery returns here, and the loop already running
  // picks its effect up in queue order.
  if (flushing_ || tearing_down_) return;
  flushing_ = true;
  while (!effects_.empty()) {
    Effect effect = std::move(effects_.front());
    // Removed before delivery, since handlers may append to the queue.
    effects_.pop_front();
    deliver(effect);
  }
  flushing_ = false;
}

void App::deliver(const Effect& effect) {
  if (effect.kind == Effect::Kind::Notify) {
    for (auto& window : windows_) window->refresh();
    auto it = observers_.find(effect.entity);
    if (it == observers_.end()) return;
    auto& list = it->second;
    // Dropping a `Subscription` only clears its `active` flag; the entry itself is removed here,
    // at the entity's next notification. The loop then walks a copy, whose shared pointers keep
    // callbacks alive if the list changes, and checks the flag again for those switched off
    // meanwhile.
    std::erase_if(list, [](auto& c) { return !c->active; });
    for (auto& c : std::vector(list))
      if (c->active) c->fn(nullptr, *this);
    return;
  }
  // The type check below is needed because each subscriber casts the untyped event pointer to its
  // own event type.
  auto it = subscribers_.find(effect.entity);
  if (it == subscribers_.end()) return;
  auto& list = it->second;
  std::erase_if(list, [](auto& r) { return !r.callback->active; });
  // A copy: handlers may subscribe or unsubscribe while we go through the list.
  for (auto& r : std::vector(list))
    if (r.type == effect.type && r.callback->active) r.callback->fn(effect.event.get(), *this);
}

void App::entity_released(EntityId id) {
  // During teardown, clearing the maps can itself release entities, and erasing from a map that is
  // being cleared must not happen.
  if (tearing_down_) return;
  subscribers_.erase(id);
  observers_.erase(id);
}

Subscription App::on_app_quit(std::function<void(App&)> hook) {
  auto callback = make_callback([hook = std::move(hook)](const void*, App& app) { hook(app); });
  quit_hooks_.push_back(callback);
  return Subscription(callback);
}

void App::quit() {
  if (quitting_) return;
  // Set before the hooks run, so a hook that calls `quit` returns at once instead of running them
  // all again.
  quitting_ = true;
  update([](App& app) {
    for (auto& hook : std::vector(app.quit_hooks_))
      if (hook->active) hook->fn(nullptr, app);
  });
  platform_.quit();
}

bool App::dispatch_global_action(const Action& action) {
  // Handlers are found by the action's exact type. False means none is registered; otherwise all
  // of them run, in registration order.
  auto it = global_actions_.find(action.type());
  if (it == global_actions_.end() || it->second.empty()) return false;
  update([&](App& app) {
    for (auto& handler : std::vector(it->second)) handler(action, app);
  });
  return true;
}

Window& App::open_window(const WindowOptions& options, std::function<AnyView(Window&, App&)> build_root) {
  // Failure to open a window ends the program, so callers get a reference without an error to
  // check.
  auto platform_window = platform_.open_window(options);
  if (!platform_window) detail::fatal(("cannot open a window: " + platform_window.error().message).c_str());
  auto window = std::make_unique<Window>(*this, std::move(*platform_window), std::move(build_root));
  // Stays valid as `windows_` grows, because the vector holds pointers; `close_window` ends its
  // life.
  auto& ref = *window;
  windows_.push_back(std::move(window));
  return ref;
}

std::vector<Window*> App::windows() const {
  std::vector<Window*> out;
  for (auto& w : windows_) out.push_back(w.get());
  return out;
}

void App::close_window(Window& window) {
  // Destroys the window immediately, so references to it must not be used afterwards.
  std::erase_if(windows_, [&](auto& w) { return w.get() == &window; });
}

void App::refresh_windows() {
  for (auto& w : windows_) w->refresh();
}

}  // namespace gui
