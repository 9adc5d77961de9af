// The element pool hands a frame's blocks to the next frame: a block given back is the next one
// of its size handed out, blocks are aligned for any element, and what it keeps is bounded.
#include "gui/element_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "gui/div.h"
#include "gui/text.h"

namespace {

namespace pool = gui::element_pool;

TEST(ElementPool, AGivenBackBlockIsTheNextOfItsSizeAndOtherSizesKeepTheirOwn) {
  void* a = pool::allocate(200);
  void* b = pool::allocate(40);
  const std::size_t before = pool::retained_bytes();
  pool::deallocate(a, 200);
  pool::deallocate(b, 40);
  EXPECT_GE(pool::retained_bytes(), before + 240);
  EXPECT_EQ(pool::allocate(40), b);
  EXPECT_EQ(pool::allocate(193), a);  // the same size class as 200
  EXPECT_EQ(pool::retained_bytes(), before);
  pool::deallocate(a, 193);
  pool::deallocate(b, 40);
}

TEST(ElementPool, BlocksAreAlignedForAnyObject) {
  std::vector<std::pair<void*, std::size_t>> blocks;
  for (std::size_t size : {1u, 8u, 17u, 100u, 816u, 2048u, 5000u})
    blocks.emplace_back(pool::allocate(size), size);
  for (auto [block, size] : blocks) {
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignof(std::max_align_t), 0u) << size;
    pool::deallocate(block, size);
  }
}

TEST(ElementPool, LargeBlocksAreNotKept) {
  const std::size_t before = pool::retained_bytes();
  void* big = pool::allocate(64 * 1024);
  pool::deallocate(big, 64 * 1024);
  EXPECT_EQ(pool::retained_bytes(), before);
}

TEST(ElementPool, ATreeBuiltAgainReusesTheBlocksOfTheLastOne) {
  auto build = [] {
    auto list = gui::div().flex_col();
    for (int i = 0; i < 200; ++i)
      list.child(gui::div().id(gui::ElementId("row", static_cast<std::uint64_t>(i))).child(gui::text("row")));
    return gui::AnyElement(std::move(list));
  };
  build();  // its blocks go back to the pool
  const std::size_t kept = pool::retained_bytes();
  EXPECT_GT(kept, 0u);
  {
    gui::AnyElement again = build();
    EXPECT_LT(pool::retained_bytes(), kept);  // taken from what the first tree gave back
  }
  EXPECT_EQ(pool::retained_bytes(), kept);
}

}  // namespace
