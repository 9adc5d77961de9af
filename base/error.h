#pragma once

#include <expected>
#include <string>
#include <utility>
#include <vector>

// An error is one human-readable message, optionally on top of the lower-level causes that led to it
// (outermost first). Errors travel as values; nothing throws across a module boundary.
struct Error {
  std::string message;
  std::vector<std::string> causes;

  Error() = default;
  explicit Error(std::string msg) : message(std::move(msg)) {}

  // A new error with `msg` on top of this one: this error's message becomes the first cause.
  Error context(std::string msg) const;

  // The text shown after "Error: ": the message, then "\n\nCaused by:" and the causes indented by four
  // blanks, numbered from 0 when there are several.
  std::string report() const;
};

template <class T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected(Error(std::move(message)));
}
inline std::unexpected<Error> fail(Error error) {
  return std::unexpected(std::move(error));
}

// The errno text in the form the file-system messages use: "No such file or directory (os error 2)".
std::string os_error_message(int errnum);
