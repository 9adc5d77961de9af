/*
 * Resets a selection to an empty one at offset 0.
 */
#include "input/cursor.h"

namespace input::cursor {

void Selection::clear() {
  start = 0;
  end = 0;
}

}  // namespace input::cursor
