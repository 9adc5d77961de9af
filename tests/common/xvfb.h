// Tests that need a real X server re-run themselves, alone, in an X server of their own; the child variable
// tells the re-run process that it is the window half.
#pragma once

#include <optional>
#include <string>

#include "tests/common/process.h"

namespace testing_support {

// The full path of a program on PATH, or empty.
std::string find_program(const char* program);

// Runs the GoogleTest `test` of this program alone inside a fresh X server with `child_variable`
// set (and Qt told to use X); none when Xvfb or xdotool is not installed.
std::optional<ProcessResult> run_test_under_xvfb(const std::string& test, const std::string& child_variable);

// The test's own half: runs it so and expects it to pass there; skips it when Xvfb or xdotool is not
// installed.
void expect_passes_under_xvfb(const std::string& test, const std::string& child_variable);

}  // namespace testing_support
