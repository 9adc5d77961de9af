/*
 * Builds error text: wrapping stacks messages into a list of causes, which the report prints below
 * the outermost message.
 */
#include "base/error.h"

#include <cstring>

Error Error::context(std::string msg) const {
  Error outer(std::move(msg));
  outer.causes.reserve(causes.size() + 1);
  // Goes in ahead of the older causes to keep outermost first: "b" over "a", wrapped in "c", lists
  // b, a.
  outer.causes.push_back(message);
  outer.causes.insert(outer.causes.end(), causes.begin(), causes.end());
  return outer;
}

std::string Error::report() const {
  std::string text = message;
  if (causes.empty()) return text;
  text += "\n\nCaused by:";
  if (causes.size() == 1) {
    text += "\n    " + causes.front();
    return text;
  }
  for (size_t i = 0; i < causes.size(); ++i) text += "\n    " + std::to_string(i) + ": " + causes[i];
  return text;
}

std::string os_error_message(int errnum) {
  return std::string(std::strerror(errnum)) + " (os error " + std::to_string(errnum) + ")";
}
