// One way to pass an error on: TRY(result) returns the error of a failed Result from the enclosing
// function (which returns a Result too) and does nothing when it succeeded.
#pragma once

#include <expected>
#include <utility>

#define TRY(result)                                           \
  do {                                                        \
    if (auto&& try_result_ = (result); !try_result_) {        \
      return std::unexpected(std::move(try_result_).error()); \
    }                                                         \
  } while (false)
