// A best-fit heap over one region of memory, for the DOS build, whose C++
// library has no allocator of its own. Plain C++, so that the host's tests
// exercise it too.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorl {

class Heap {
 public:
  /// Over the bytes from `start` to `end`, both aligned to 4; nothing is
  /// written there before the first allocation.
  constexpr Heap(unsigned char* start, unsigned char* end) : start_(start), end_(end) {}

  /// A block of at least `size` bytes, aligned to 4: the smallest free one
  /// that fits, so that the few large blocks keep their room; null when
  /// none fits.
  void* allocate(std::size_t size);
  /// Gives back a block of allocate(); null is nothing.
  void free(void* block);

  /// The most bytes from the start that blocks in use have reached.
  std::size_t peak() const { return peak_; }

 private:
  using Header = std::uint32_t;

  unsigned char* start_;
  unsigned char* end_;
  bool ready_ = false;
  std::size_t peak_ = 0;
};

}  // namespace quorl
