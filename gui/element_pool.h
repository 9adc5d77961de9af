// Storage for the objects of one frame's element tree. Views rebuild their whole tree every frame
// and drop it at the frame's end, so thousands of blocks of a few sizes are freed together and
// asked for again a moment later: kept on free lists by size, they are handed back without the
// general allocator's splitting and merging.
#pragma once

#include <cstddef>

namespace gui::element_pool {

// A block of at least `size` bytes, aligned for any object type of the element tree.
void* allocate(std::size_t size);
// Gives back a block that `allocate(size)` returned, with the same size.
void deallocate(void* block, std::size_t size) noexcept;
// The bytes held on this thread's free lists now.
std::size_t retained_bytes();

// Routes a class's `new` and `delete` (and those of its subclasses) through the pool.
struct Pooled {
  static void* operator new(std::size_t size) { return allocate(size); }
  static void operator delete(void* block, std::size_t size) noexcept { deallocate(block, size); }
};

// A standard allocator over the pool, for the small vectors an element tree is full of (the
// children of a div).
template <class T>
struct Allocator {
  using value_type = T;
  Allocator() = default;
  template <class U>
  Allocator(const Allocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return static_cast<T*>(element_pool::allocate(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept { element_pool::deallocate(p, n * sizeof(T)); }
  template <class U>
  friend bool operator==(const Allocator&, const Allocator<U>&) noexcept {
    return true;
  }
};

}  // namespace gui::element_pool
