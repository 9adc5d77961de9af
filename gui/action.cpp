/*
 * Maps action names to builders so that an action can be made from a name and a JSON value, with a
 * reverse map from C++ type to name and separate documentation. Registrations arrive through
 * `add`, and the lookups then read the maps.
 */
#include "gui/action.h"

#include <nlohmann/json.hpp>

namespace gui {

ActionRegistry& ActionRegistry::global() {
  // Built on the first call, so static initialisers in other source files can register in whatever
  // order they run.
  static ActionRegistry registry;
  return registry;
}

void ActionRegistry::add(std::string name, std::type_index type, ActionBuilder build) {
  // Copies the name before the next line moves it away.
  names_.insert_or_assign(type, name);
  entries_.insert_or_assign(std::move(name), Entry{type, std::move(build)});
}

void ActionRegistry::add(std::string name, std::type_index type, ActionBuilder build, ActionDocs docs) {
  // Deprecated aliases build the same action under their old names.
  for (const std::string& alias : docs.deprecated_aliases)
    entries_.insert_or_assign(alias, Entry{type, build});
  // Aliases get no entry here or in `names_`: `docs` answers an alias with empty fields, and
  // `name_of` gives the current name.
  docs_.insert_or_assign(name, std::move(docs));
  add(std::move(name), type, std::move(build));
}

const ActionDocs* ActionRegistry::docs(std::string_view name) const {
  static const ActionDocs none;
  if (auto it = docs_.find(name); it != docs_.end()) return &it->second;
  return entries_.contains(name) ? &none : nullptr;
}

Result<std::unique_ptr<Action>> ActionRegistry::build(std::string_view name,
                                                      const nlohmann::ordered_json& value) const {
  auto it = entries_.find(name);
  if (it == entries_.end()) return fail("Action not found: " + std::string(name));
  return it->second.build(value);
}

bool ActionRegistry::contains(std::string_view name) const {
  return entries_.find(name) != entries_.end();
}

std::vector<std::string> ActionRegistry::names() const {
  std::vector<std::string> out;
  for (auto& [name, entry] : entries_) out.push_back(name);
  return out;
}

std::string_view ActionRegistry::name_of(std::type_index type) const {
  auto it = names_.find(type);
  return it == names_.end() ? std::string_view() : std::string_view(it->second);
}

}  // namespace gui
