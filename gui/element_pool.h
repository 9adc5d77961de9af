// Storage for the objects of one frame's element tree. Views rebuild their whole tree every frame
// and drop it at the frame's end, so thousands of blocks of a few sizes are freed together and
// asked for again a moment later: kept on free lists by size, they are handed back without the
// general allocator's splitting and merging.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <new>
#include <optional>
#include <utility>

namespace gui::element_pool {

namespace detail {

// Blocks are sized in steps of this many bytes, which is also their alignment.
inline constexpr std::size_t GRANULE = alignof(std::max_align_t);
// Elements are far smaller than this; what is larger (the children of a long list) is sized in
// powers of two, up to a largest block kept, beyond which the general allocator serves.
inline constexpr std::size_t LARGEST_SMALL = 2048;
inline constexpr std::size_t SMALL_CLASS_COUNT = LARGEST_SMALL / GRANULE;
inline constexpr std::size_t LARGEST_POOLED = std::size_t{1} << 22;
inline constexpr std::size_t LARGE_CLASS_COUNT =
    std::countr_zero(LARGEST_POOLED) - std::countr_zero(LARGEST_SMALL);
inline constexpr std::size_t CLASS_COUNT = SMALL_CLASS_COUNT + LARGE_CLASS_COUNT;
// What a thread keeps for the next frame at most; a frame that built more gives the rest back.
inline constexpr std::size_t MAX_RETAINED_BYTES = std::size_t{32} << 20;

struct FreeBlock {
  FreeBlock* next;
};

// One set per thread: a frame's tree is built, laid out and dropped on one thread. Plain data set
// up at compile time, so that the inline paths below reach it without a guard; the blocks are
// given back when the thread ends by an object registered on the first block made.
struct FreeLists {
  std::array<FreeBlock*, CLASS_COUNT> heads;
  // How many more bytes the lists may keep: what a block given back is checked against, so that
  // the inline path tests one number. 0 once the thread is ending.
  std::size_t room;
  bool gone;  // the thread is ending: blocks go straight back to the general allocator
};
inline constinit thread_local FreeLists LISTS{{}, MAX_RETAINED_BYTES, false};

// The next block of a class, or null; `bytes` is the class's block size.
inline void* take(FreeLists& lists, std::size_t size_class, std::size_t bytes) {
  FreeBlock* block = lists.heads[size_class];
  if (!block) return nullptr;
  FreeBlock* next = block->next;
  lists.heads[size_class] = next;
  lists.room += bytes;
  // The free blocks lie where the last frame's tree was, long out of the cache: the link of the one
  // handed out next is fetched now, so that taking it does not wait on memory.
  __builtin_prefetch(next, 1);
  return block;
}
inline void give(FreeLists& lists, void* block, std::size_t size_class, std::size_t bytes) {
  auto* free_block = static_cast<FreeBlock*>(block);
  free_block->next = lists.heads[size_class];
  lists.heads[size_class] = free_block;
  lists.room -= bytes;
}

void* allocate_slow(std::size_t size);
void deallocate_slow(void* block, std::size_t size) noexcept;

}  // namespace detail

// A block of at least `size` bytes, aligned for any object type of the element tree. The common
// case, a small block of a size freed before, is a pop from its list, inlined wherever a frame's
// objects are made.
[[gnu::always_inline]] inline void* allocate(std::size_t size) {
  using namespace detail;
  const std::size_t size_class = (size - 1) / GRANULE;  // size 0 wraps past every small class
  if (size_class < SMALL_CLASS_COUNT) {
    if (void* block = take(LISTS, size_class, (size_class + 1) * GRANULE)) return block;
  }
  return allocate_slow(size);
}

// Gives back a block that `allocate(size)` returned, with the same size (or null, with any).
[[gnu::always_inline]] inline void deallocate(void* block, std::size_t size) noexcept {
  using namespace detail;
  const std::size_t size_class = (size - 1) / GRANULE;
  FreeLists& lists = LISTS;
  const std::size_t bytes = (size_class + 1) * GRANULE;
  if (size_class < SMALL_CLASS_COUNT && bytes <= lists.room && block) {
    give(lists, block, size_class, bytes);
    return;
  }
  deallocate_slow(block, size);
}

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

// The block of one T, made from a value, and its end.
template <class T, class... Args>
T* make(Args&&... args) {
  return new (allocate(sizeof(T))) T(std::forward<Args>(args)...);
}
template <class T>
void destroy(T* object) noexcept {
  object->~T();
  deallocate(object, sizeof(T));
}

// An optional whose value lives in a block of the pool: one pointer in place of the value, for the
// fields most of their holders leave unset (a style's background). It reads and compares like an
// optional.
template <class T>
class OptionalBox {
 public:
  OptionalBox() = default;
  OptionalBox(std::nullopt_t) {}
  OptionalBox(const T& value) : value_(make<T>(value)) {}
  OptionalBox(T&& value) : value_(make<T>(std::move(value))) {}
  OptionalBox(const OptionalBox& other) : value_(other.value_ ? make<T>(*other.value_) : nullptr) {}
  OptionalBox(OptionalBox&& other) noexcept : value_(std::exchange(other.value_, nullptr)) {}
  OptionalBox& operator=(const OptionalBox& other) {
    if (!other.value_)
      reset();
    else if (this != &other)
      emplace(*other.value_);
    return *this;
  }
  OptionalBox& operator=(OptionalBox&& other) noexcept {
    std::swap(value_, other.value_);
    return *this;
  }
  OptionalBox& operator=(const T& value) {
    emplace(value);
    return *this;
  }
  OptionalBox& operator=(T&& value) {
    emplace(std::move(value));
    return *this;
  }
  OptionalBox& operator=(std::nullopt_t) {
    reset();
    return *this;
  }
  ~OptionalBox() { reset(); }

  bool has_value() const { return value_ != nullptr; }
  explicit operator bool() const { return value_ != nullptr; }
  const T& operator*() const { return *value_; }
  T& operator*() { return *value_; }
  const T* operator->() const { return value_; }
  T* operator->() { return value_; }
  T value_or(T fallback) const { return value_ ? *value_ : std::move(fallback); }
  operator std::optional<T>() const { return value_ ? std::optional<T>(*value_) : std::nullopt; }

  template <class U>
  T& emplace(U&& value) {
    if (value_)
      *value_ = std::forward<U>(value);
    else
      value_ = make<T>(std::forward<U>(value));
    return *value_;
  }
  void reset() {
    if (value_) destroy(std::exchange(value_, nullptr));
  }

  friend bool operator==(const OptionalBox& a, const OptionalBox& b) {
    return a.value_ ? b.value_ && *a.value_ == *b.value_ : !b.value_;
  }
  friend bool operator==(const OptionalBox& a, const T& b) { return a.value_ && *a.value_ == b; }
  friend bool operator==(const OptionalBox& a, std::nullopt_t) { return !a.value_; }

 private:
  T* value_ = nullptr;
};

}  // namespace gui::element_pool
