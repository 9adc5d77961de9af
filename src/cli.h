#pragma once

#include <cstdio>

#include "src/store.h"

namespace cli {

// Runs the window for the rest of the process; the entry point passes `ui::run`, tests a stand-in.
// An error (no display, say) is reported like any other.
using WindowRunner = Result<void> (*)(store::Store store);

// The whole command line: picks the mode from the first argument and returns the exit status.
int run(int argc, char** argv, WindowRunner run_window);

// The usage text printed by "--help".
extern const char* const kUsage;

}  // namespace cli
