#include "gui/element_pool.h"

#include <array>
#include <new>

namespace gui::element_pool {

namespace {

// Blocks are sized in steps of this many bytes, which is also their alignment.
constexpr std::size_t GRANULE = alignof(std::max_align_t);
// Larger objects go to the general allocator: elements are far smaller.
constexpr std::size_t LARGEST_POOLED = 2048;
constexpr std::size_t CLASS_COUNT = LARGEST_POOLED / GRANULE;
// What a thread keeps for the next frame at most; a frame that built more gives the rest back.
constexpr std::size_t MAX_RETAINED_BYTES = std::size_t{32} << 20;

// Set once this thread's lists are gone: elements dropped later (by objects that outlive them at
// exit) go straight back to the general allocator.
thread_local bool LISTS_GONE = false;

struct FreeBlock {
  FreeBlock* next;
};

// One per thread: a frame's tree is built, laid out and dropped on one thread.
class FreeLists {
 public:
  ~FreeLists() {
    LISTS_GONE = true;
    for (FreeBlock*& head : heads_) {
      while (head) {
        FreeBlock* next = head->next;
        ::operator delete(head);
        head = next;
      }
    }
  }
  void* take(std::size_t size_class) {
    FreeBlock* block = heads_[size_class];
    if (!block) return ::operator new((size_class + 1) * GRANULE);
    heads_[size_class] = block->next;
    retained_ -= (size_class + 1) * GRANULE;
    return block;
  }
  void give(void* memory, std::size_t size_class) {
    const std::size_t bytes = (size_class + 1) * GRANULE;
    if (retained_ + bytes > MAX_RETAINED_BYTES) {
      ::operator delete(memory);
      return;
    }
    auto* block = static_cast<FreeBlock*>(memory);
    block->next = heads_[size_class];
    heads_[size_class] = block;
    retained_ += bytes;
  }
  std::size_t retained() const { return retained_; }

 private:
  std::array<FreeBlock*, CLASS_COUNT> heads_{};
  std::size_t retained_ = 0;
};

thread_local FreeLists FREE_LISTS;

std::size_t size_class_of(std::size_t size) {
  return size == 0 ? 0 : (size - 1) / GRANULE;
}

}  // namespace

void* allocate(std::size_t size) {
  if (size > LARGEST_POOLED || LISTS_GONE) return ::operator new(size);
  return FREE_LISTS.take(size_class_of(size));
}

void deallocate(void* block, std::size_t size) noexcept {
  if (!block) return;
  if (size > LARGEST_POOLED || LISTS_GONE) {
    ::operator delete(block);
    return;
  }
  FREE_LISTS.give(block, size_class_of(size));
}

std::size_t retained_bytes() {
  return LISTS_GONE ? 0 : FREE_LISTS.retained();
}

}  // namespace gui::element_pool
