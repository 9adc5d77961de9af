// The element pool hands a frame's blocks to the next frame: a block given back is the next one
// of its size handed out, blocks are aligned for any element, and what it keeps is bounded.
#include "gui/element_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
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

TEST(ElementPool, HugeBlocksAreNotKept) {
  const std::size_t before = pool::retained_bytes();
  void* huge = pool::allocate(8 * 1024 * 1024);
  pool::deallocate(huge, 8 * 1024 * 1024);
  EXPECT_EQ(pool::retained_bytes(), before);
}

// The children of a long list outgrow the small sizes: those blocks come back too, by powers of
// two, so a list of any length up to megabytes is rebuilt without the general allocator.
TEST(ElementPool, LargeBlocksAreKeptByPowersOfTwo) {
  struct Case {
    std::size_t asked, again;  // `again` falls in the same class as `asked`
  };
  for (auto c :
       std::vector<Case>{{2049, 4096}, {4097, 8000}, {64 * 1024, 40 * 1024}, {1 << 22, (1 << 21) + 1}}) {
    void* block = pool::allocate(c.asked);
    const std::size_t before = pool::retained_bytes();
    pool::deallocate(block, c.asked);
    EXPECT_GE(pool::retained_bytes(), before + c.asked) << c.asked;
    void* reused = pool::allocate(c.again);
    EXPECT_EQ(reused, block) << c.asked;
    std::memset(reused, 0xab, c.again);  // the whole size asked for is there
    pool::deallocate(reused, c.again);
  }
  // A size just past a class gets a block of the next one.
  void* small = pool::allocate(4096);
  pool::deallocate(small, 4096);
  void* next = pool::allocate(4097);
  EXPECT_NE(next, small);
  pool::deallocate(next, 4097);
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
