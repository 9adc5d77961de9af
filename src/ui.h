#pragma once

#include "src/store.h"

namespace ui {

// Runs the notes window for the rest of the process.
void run(store::Store store);

}  // namespace ui
