// Distinct inline styles shared by every run that uses them: a long page has hundreds of thousands of
// runs and only a few dozen different styles, so each run holds a pointer rather than its own copy.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "gui/style.h"
#include "input/rope.h"

namespace input::style_table {

using SharedRefinement = std::shared_ptr<const gui::TextStyleRefinement>;

// One styled range of an input's text.
struct StyledRange {
  Range range;
  SharedRefinement style;
};

class StyleTable {
 public:
  // The table's copy of `refinement`, made at its first use.
  SharedRefinement intern(const gui::TextStyleRefinement& refinement);
  std::vector<StyledRange> intern(const std::vector<std::pair<Range, gui::TextStyleRefinement>>& runs);
  size_t size() const { return styles_.size(); }

 private:
  std::unordered_map<std::string, SharedRefinement> styles_;
};

// Runs not shared with any other input, for owners without a table.
std::vector<StyledRange> unshared(std::vector<std::pair<Range, gui::TextStyleRefinement>> runs);

}  // namespace input::style_table
