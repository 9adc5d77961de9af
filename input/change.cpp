/*
 * Builds an undo record from a replacement's range and texts.
 */
#include "input/change.h"

#include <utility>

namespace input::change {

Change Change::make(Range old_range, std::string old_text, std::string new_text) {
  Change change;
  change.old_range = old_range;
  change.old_text = std::move(old_text);
  // Measured before new_text is moved away; "ab" replacing 3..7 gives 3..5.
  change.new_range = {old_range.start, old_range.start + new_text.size()};
  change.new_text = std::move(new_text);
  return change;
}

}  // namespace input::change
