#pragma once

#include "src/error.h"
#include "src/store.h"

namespace mcp {

// Serves the agent protocol on standard input and output until the input ends.
Result<void> serve(store::Store store);

}  // namespace mcp
