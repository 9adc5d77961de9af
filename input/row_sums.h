// Running totals of the display rows of every logical line, so that the rows before a line, the line
// holding a display row and the first lines up to a height are found without walking every line.
#pragma once

#include <bit>
#include <cstddef>
#include <vector>

namespace input::row_sums {

// A count of leading lines and the display rows they hold together.
struct Prefix {
  size_t lines = 0;
  size_t rows = 0;
  bool operator==(const Prefix&) const = default;
};

// The row count of each line, kept as a binary indexed tree: a line's count changes and every running
// total is read in O(log n); replacing all counts is O(n).
class RowSums {
 public:
  // Replaces every line's count.
  void assign(std::vector<size_t> counts);
  // Changes one line's count.
  void set(size_t line, size_t rows);

  size_t size() const { return counts_.size(); }
  size_t rows_of(size_t line) const { return counts_[line]; }
  size_t total() const { return rows_before(counts_.size()); }
  // The rows of the lines before `line` (all of them from the line count on).
  size_t rows_before(size_t line) const;
  // The longest run of leading lines whose running total still satisfies `keep`, which must hold for
  // the empty run and, once false, stay false for longer runs.
  template <class Keep>
  Prefix leading_while(Keep keep) const;
  // The line holding display row `row`: the first line whose running total exceeds it; the line count
  // when no line does.
  size_t line_of_row(size_t row) const {
    return leading_while([row](size_t rows) { return rows <= row; }).lines;
  }

 private:
  std::vector<size_t> counts_;
  std::vector<size_t> tree_;  // 1-based: tree_[i] sums the counts of lines (i - lowbit(i)) .. i - 1
};

template <class Keep>
Prefix RowSums::leading_while(Keep keep) const {
  const size_t n = counts_.size();
  Prefix prefix;
  for (size_t step = std::bit_floor(n); step > 0; step >>= 1) {
    const size_t next = prefix.lines + step;
    if (next <= n && keep(prefix.rows + tree_[next])) {
      prefix.lines = next;
      prefix.rows += tree_[next];
    }
  }
  return prefix;
}

}  // namespace input::row_sums
