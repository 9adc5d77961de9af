// Key contexts, context predicates ("BlockEditor > Input"), key bindings and the keymap.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gui/action.h"
#include "gui/input_event.h"

namespace gui {

// The context an element declares: identifiers ("Input") and key=value pairs ("mode=full").
// Copies share their entries (elements declare the same few contexts every frame); a change to
// one copy leaves the others as they were.
class KeyContext {
 public:
  KeyContext() = default;
  // "Editor mode=full": identifiers and pairs separated by blanks. The last few sources parsed on
  // this thread are kept, so a context declared every frame is parsed once.
  static Result<KeyContext> parse(std::string_view source);
  void add(std::string identifier) { own_entries().push_back({std::move(identifier), std::nullopt}); }
  void set(std::string key, std::string value) {
    own_entries().push_back({std::move(key), std::move(value)});
  }
  bool contains(std::string_view identifier) const;
  std::optional<std::string_view> get(std::string_view key) const;
  bool empty() const { return !entries_ || entries_->empty(); }

 private:
  using Entries = std::vector<std::pair<std::string, std::optional<std::string>>>;
  // The entries, copied first when another context shares them.
  Entries& own_entries();

  std::shared_ptr<Entries> entries_;
};

// A predicate over the path of contexts from the root to the focused element. "A > B" holds when
// B holds for the whole path and A for some shorter prefix of it (A is an ancestor context);
// "!", "&&", "||", "==", "!=" and parentheses combine as usual.
class ContextPredicate {
 public:
  static Result<std::shared_ptr<const ContextPredicate>> parse(std::string_view source);
  bool eval(std::span<const KeyContext> path) const;
  // The length of the longest prefix of `path` on which the predicate holds; 0 when none.
  std::size_t match_depth(std::span<const KeyContext> path) const;

  enum class Kind { Identifier, Equal, NotEqual, Not, And, Or, Descendant };
  Kind kind;
  std::string left;
  std::string right;
  std::shared_ptr<const ContextPredicate> a;
  std::shared_ptr<const ContextPredicate> b;
};

struct KeyBinding {
  Keystroke keystroke;
  std::shared_ptr<const Action> action;
  std::shared_ptr<const ContextPredicate> context;  // none: matches everywhere, with the lowest depth

  static Result<KeyBinding> make(std::string_view keystroke, std::unique_ptr<Action> action,
                                 std::optional<std::string_view> context);
  // For bindings written in the source: a malformed keystroke or context is a programming error
  // and ends the process with a message.
  template <class A>
  KeyBinding(std::string_view keystroke, A action, std::optional<std::string_view> context = std::nullopt)
      : KeyBinding(checked(make(keystroke, std::make_unique<A>(std::move(action)), context))) {}

 private:
  KeyBinding() = default;
  static KeyBinding checked(Result<KeyBinding> binding);
};

class Keymap {
 public:
  void add_bindings(std::vector<KeyBinding> bindings);
  void clear() { bindings_.clear(); }
  // The bindings of a typed keystroke under the context path, best first: the deepest matching
  // context wins, and among equally deep ones the later binding.
  std::vector<const KeyBinding*> bindings_for_input(const Keystroke& typed,
                                                    std::span<const KeyContext> path) const;
  // Bindings of an action (equal by `Action::equals`), latest first; for showing shortcuts.
  std::vector<const KeyBinding*> bindings_for_action(const Action& action) const;
  std::size_t size() const { return bindings_.size(); }

 private:
  std::vector<KeyBinding> bindings_;
};

}  // namespace gui
