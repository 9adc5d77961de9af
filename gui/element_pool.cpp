#include "gui/element_pool.h"

#include <array>
#include <bit>
#include <new>

namespace gui::element_pool {

namespace {

// Blocks are sized in steps of this many bytes, which is also their alignment.
constexpr std::size_t GRANULE = alignof(std::max_align_t);
// Elements are far smaller than this; what is larger (the children of a long list) is sized in
// powers of two, up to a largest block kept, beyond which the general allocator serves.
constexpr std::size_t LARGEST_SMALL = 2048;
constexpr std::size_t SMALL_CLASS_COUNT = LARGEST_SMALL / GRANULE;
constexpr std::size_t LARGEST_POOLED = std::size_t{1} << 22;
constexpr std::size_t LARGE_CLASS_COUNT = std::countr_zero(LARGEST_POOLED) - std::countr_zero(LARGEST_SMALL);
constexpr std::size_t CLASS_COUNT = SMALL_CLASS_COUNT + LARGE_CLASS_COUNT;
// What a thread keeps for the next frame at most; a frame that built more gives the rest back.
constexpr std::size_t MAX_RETAINED_BYTES = std::size_t{32} << 20;

// Set once this thread's lists are gone: elements dropped later (by objects that outlive them at
// exit) go straight back to the general allocator.
thread_local bool LISTS_GONE = false;

struct FreeBlock {
  FreeBlock* next;
};

std::size_t size_class_of(std::size_t size) {
  if (size <= LARGEST_SMALL) return size == 0 ? 0 : (size - 1) / GRANULE;
  // 2049..4096 is the first large class.
  return SMALL_CLASS_COUNT + std::bit_width(size - 1) - std::countr_zero(LARGEST_SMALL) - 1;
}

std::size_t bytes_of(std::size_t size_class) {
  if (size_class < SMALL_CLASS_COUNT) return (size_class + 1) * GRANULE;
  return LARGEST_SMALL << (size_class - SMALL_CLASS_COUNT + 1);
}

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
    if (!block) return ::operator new(bytes_of(size_class));
    heads_[size_class] = block->next;
    retained_ -= bytes_of(size_class);
    return block;
  }
  void give(void* memory, std::size_t size_class) {
    const std::size_t bytes = bytes_of(size_class);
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
