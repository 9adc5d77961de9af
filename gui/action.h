// Actions: small value types named "namespace::Name", registered globally and built from JSON.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/error.h"

namespace gui {

class Action {
 public:
  virtual ~Action() = default;
  virtual std::string_view name() const = 0;
  // True when `other` is the same action: the same type, and for actions with fields equal fields.
  virtual bool equals(const Action& other) const { return type() == other.type(); }
  virtual std::unique_ptr<Action> clone() const = 0;
  std::type_index type() const { return typeid(*this); }
};

// The base of an action without fields: `struct Copy : gui::UnitAction<Copy> { static constexpr
// std::string_view NAME = "input::Copy"; };`
template <class Derived>
class UnitAction : public Action {
 public:
  std::string_view name() const override { return Derived::NAME; }
  std::unique_ptr<Action> clone() const override { return std::make_unique<Derived>(); }
};

using ActionBuilder = std::function<Result<std::unique_ptr<Action>>(const nlohmann::ordered_json&)>;

// What the registry tells about an action besides building it: its documentation text and, for a
// renamed or retired action, the old names it still answers to and why it is deprecated.
struct ActionDocs {
  std::string documentation;
  std::vector<std::string> deprecated_aliases;
  std::string deprecation_message;
};

// The process-wide registry of action names. Registration happens during static initialisation,
// before `main`, so every name resolves from the start.
class ActionRegistry {
 public:
  static ActionRegistry& global();

  void add(std::string name, std::type_index type, ActionBuilder build);
  void add(std::string name, std::type_index type, ActionBuilder build, ActionDocs docs);
  // The documentation of a registered name (empty fields when it has none), or none when unknown.
  const ActionDocs* docs(std::string_view name) const;
  Result<std::unique_ptr<Action>> build(std::string_view name, const nlohmann::ordered_json& value) const;
  bool contains(std::string_view name) const;
  std::vector<std::string> names() const;
  // The registered name of an action type, or empty.
  std::string_view name_of(std::type_index type) const;

 private:
  struct Entry {
    std::type_index type;
    ActionBuilder build;
  };
  std::map<std::string, Entry, std::less<>> entries_;
  std::map<std::type_index, std::string> names_;
  std::map<std::string, ActionDocs, std::less<>> docs_;
};

// A unit action builds from any JSON value.
template <class A>
struct RegisterAction {
  RegisterAction() {
    ActionRegistry::global().add(std::string(A::NAME), std::type_index(typeid(A)),
                                 [](const nlohmann::ordered_json&) -> Result<std::unique_ptr<Action>> {
                                   return std::make_unique<A>();
                                 });
  }
  // For actions with fields: their own builder.
  explicit RegisterAction(ActionBuilder build) {
    ActionRegistry::global().add(std::string(A::NAME), std::type_index(typeid(A)), std::move(build));
  }
  // A unit action with its documentation.
  explicit RegisterAction(ActionDocs docs) {
    ActionRegistry::global().add(
        std::string(A::NAME), std::type_index(typeid(A)),
        [](const nlohmann::ordered_json&) -> Result<std::unique_ptr<Action>> {
          return std::make_unique<A>();
        },
        std::move(docs));
  }
};

}  // namespace gui

// Registers action types at static initialisation. Put it in the .cpp of a module the program
// references (a static library drops object files nothing refers to).
#define GUI_REGISTER_ACTION(Type) \
  static const ::gui::RegisterAction<Type> gui_register_action_##Type {}
// The same with the action's documentation text.
#define GUI_REGISTER_ACTION_DOC(Type, text)                             \
  static const ::gui::RegisterAction<Type> gui_register_action_##Type { \
    ::gui::ActionDocs {                                                 \
      text, {}, {}                                                      \
    }                                                                   \
  }
