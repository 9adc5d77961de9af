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

template <class T>
class Result;
template <class U>
inline constexpr bool is_result = false;
template <class T>
inline constexpr bool is_result<Result<T>> = true;

// A value or the error that prevented it. Marked [[nodiscard]] so that a failure is never dropped by
// accident: a caller handles it, passes it on with TRY, or says with a (void) cast why it may be ignored.
template <class T = void>
class [[nodiscard]] Result : public std::expected<T, Error> {
 public:
  using Expected = std::expected<T, Error>;
  using Expected::Expected;

  Result() = default;
  // The standard's own results (from its monadic operations) become ours unchanged.
  Result(const Expected& expected) : Expected(expected) {}
  Result(Expected&& expected) : Expected(std::move(expected)) {}

  // Compares as the standard's result does. Without this, comparing with a plain value could pick the
  // standard's operator through a conversion of that value and recurse into itself.
  template <class U>
  friend constexpr bool operator==(const Result& result, const U& other) {
    if constexpr (is_result<U>) {
      return static_cast<const Expected&>(result) == static_cast<const typename U::Expected&>(other);
    } else {
      return static_cast<const Expected&>(result) == other;
    }
  }
};

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected(Error(std::move(message)));
}
inline std::unexpected<Error> fail(Error error) {
  return std::unexpected(std::move(error));
}

// The errno text in the form the file-system messages use: "No such file or directory (os error 2)".
std::string os_error_message(int errnum);
