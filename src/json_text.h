#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// Compact JSON text appended to a buffer the caller keeps, byte for byte as nlohmann's compact dump
// writes it (members in insertion order, no ASCII escaping, each ill-formed UTF-8 sequence as U+FFFD),
// so that large replies are written once, without a tree or a string of their own in between.
namespace json_text {

using Json = nlohmann::ordered_json;

// The value's compact text.
void append(std::string& out, const Json& value);
// A JSON string of `text`, quoted and escaped.
void append_string(std::string& out, std::string_view text);
// The same for text known to be valid UTF-8 (such as text this library wrote), without checking it.
void append_valid_string(std::string& out, std::string_view text);
void append_integer(std::string& out, int64_t value);
void append_unsigned(std::string& out, uint64_t value);

}  // namespace json_text
