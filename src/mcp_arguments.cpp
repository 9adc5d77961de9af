// Reading a tool's arguments, each reader failing with the message the agent sees.
#include <cstdint>
#include <limits>
#include <string>

#include "src/mcp.h"
#include "src/mcp_internal.h"

namespace mcp {

// Looks up one key in a tool's arguments and turns its value into a C++ type or a failure message.
// The lookup gives null both for a missing key and for arguments that are no object, while a
// stored JSON null still gives a pointer, so each reader decides for itself what null means. The
// pointer refers into the caller's JSON and lasts no longer than it.
const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

// `move_note`'s `parent_id` and `move_note_to_group`'s `group_id`, read inline with each tool's own
// message: required, a string or null.
Result<std::optional<std::string>> destination(const Json& arguments, std::string_view key,
                                               std::string_view message) {
  // A missing key falls through to the failure; only an explicit null gives the empty optional.
  const Json* value = member(arguments, key);
  if (value && value->is_null()) return std::optional<std::string>();
  if (value && value->is_string()) return std::optional<std::string>(value->get<std::string>());
  return fail(std::string(message));
}

// An empty string passes; null and numbers fail like a missing key.
Result<std::string> str_arg(const Json& arguments, std::string_view key) {
  const Json* value = member(arguments, key);
  if (!value || !value->is_string()) return fail("Missing string argument: " + std::string(key));
  return value->get<std::string>();
}

// Integers only as written: the parser keeps 2.0 and 1e2 as floating-point numbers, so they fail here.
Result<size_t> index_arg(const Json& arguments, std::string_view key) {
  const Json* value = member(arguments, key);
  if (value && value->is_number_unsigned() && value->get<uint64_t>() <= std::numeric_limits<size_t>::max()) {
    return static_cast<size_t>(value->get<uint64_t>());
  }
  // The parser stores a number written with a minus sign as signed, so it lands here: -0 gives 0,
  // -1 fails.
  if (value && value->is_number_integer() && value->get<int64_t>() >= 0) {
    return static_cast<size_t>(value->get<int64_t>());
  }
  return fail(std::string(key) + " must be a non-negative integer");
}

Result<int64_t> revision(const Json& arguments) {
  const Json* value = member(arguments, "expected_revision");
  if (value && value->is_number_unsigned()) {
    const uint64_t number = value->get<uint64_t>();
    // Zero fails, and the upper bound keeps the cast from turning a huge number negative.
    if (number > 0 && number <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      return static_cast<int64_t>(number);
    }
  } else if (value && value->is_number_integer() && value->get<int64_t>() > 0) {
    return value->get<int64_t>();
  }
  return fail("expected_revision must be a positive integer");
}

// Unlike `destination`, this reader treats a missing key the same as null.
Result<std::optional<std::string>> optional_id(const Json& arguments, std::string_view key) {
  const Json* value = member(arguments, key);
  if (!value || value->is_null()) return std::optional<std::string>();
  if (value->is_string()) return std::optional<std::string>(value->get<std::string>());
  return fail(std::string(key) + " must be an ID or null");
}

}  // namespace mcp
