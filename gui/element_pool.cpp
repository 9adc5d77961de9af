#include "gui/element_pool.h"

#include <new>

namespace gui::element_pool {

namespace detail {

namespace {

std::size_t size_class_of(std::size_t size) {
  if (size <= LARGEST_SMALL) return size == 0 ? 0 : (size - 1) / GRANULE;
  // 2049..4096 is the first large class.
  return SMALL_CLASS_COUNT + std::bit_width(size - 1) - std::countr_zero(LARGEST_SMALL) - 1;
}

std::size_t bytes_of(std::size_t size_class) {
  if (size_class < SMALL_CLASS_COUNT) return (size_class + 1) * GRANULE;
  return LARGEST_SMALL << (size_class - SMALL_CLASS_COUNT + 1);
}

// Gives this thread's blocks back when the thread ends; blocks dropped later (by objects that
// outlive the lists at exit) go straight to the general allocator.
struct Release {
  ~Release() {
    FreeLists& lists = LISTS;
    lists.gone = true;
    for (FreeBlock*& head : lists.heads) {
      while (head) {
        FreeBlock* next = head->next;
        ::operator delete(head);
        head = next;
      }
    }
    lists.room = 0;
  }
};

void register_release() {
  thread_local Release release;
  (void)release;
}

}  // namespace

void* allocate_slow(std::size_t size) {
  FreeLists& lists = LISTS;
  if (size > LARGEST_POOLED || lists.gone) return ::operator new(size);
  const std::size_t size_class = size_class_of(size);
  if (void* block = take(lists, size_class, bytes_of(size_class))) return block;
  // A new block: from now on this thread has blocks to give back when it ends.
  register_release();
  return ::operator new(bytes_of(size_class));
}

void deallocate_slow(void* block, std::size_t size) noexcept {
  if (!block) return;
  FreeLists& lists = LISTS;
  if (size > LARGEST_POOLED || lists.gone) {
    ::operator delete(block);
    return;
  }
  const std::size_t size_class = size_class_of(size);
  const std::size_t bytes = bytes_of(size_class);
  if (bytes > lists.room) {
    ::operator delete(block);
    return;
  }
  register_release();
  give(lists, block, size_class, bytes);
}

}  // namespace detail

std::size_t retained_bytes() {
  const detail::FreeLists& lists = detail::LISTS;
  return lists.gone ? 0 : detail::MAX_RETAINED_BYTES - lists.room;
}

}  // namespace gui::element_pool
