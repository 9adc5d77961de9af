/*
 * Maintains a binary indexed tree over row counts: set climbs through the larger nodes covering a
 * line, while rows_before steps down through disjoint blocks.
 */
#include "input/row_sums.h"

#include <algorithm>
#include <utility>

namespace input::row_sums {

void RowSums::assign(std::vector<size_t> counts) {
  counts_ = std::move(counts);
  const size_t n = counts_.size();
  tree_.assign(n + 1, 0);
  for (size_t i = 1; i <= n; ++i) {
    tree_[i] += counts_[i - 1];
    // Adding the lowest set bit gives the next covering node, so 6 feeds 8. Node i is complete
    // here because smaller nodes have already fed it.
    const size_t parent = i + (i & (~i + 1));
    if (parent <= n) tree_[parent] += tree_[i];
  }
}

void RowSums::set(size_t line, size_t rows) {
  const size_t old = counts_[line];
  if (old == rows) return;
  counts_[line] = rows;
  // Unsigned wrap-around adds the (possibly negative) difference exactly.
  const size_t delta = rows - old;
  for (size_t i = line + 1; i < tree_.size(); i += i & (~i + 1)) tree_[i] += delta;
}

size_t RowSums::rows_before(size_t line) const {
  size_t rows = 0;
  for (size_t i = std::min(line, counts_.size()); i > 0; i -= i & (~i + 1)) rows += tree_[i];
  return rows;
}

}  // namespace input::row_sums
