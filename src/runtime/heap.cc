// Each block starts with its size (header included, a multiple of 4); bit 0
// marks it in use. Free neighbours are joined as the search passes them.
#include "runtime/heap.h"

namespace quorl {
namespace {

std::uint32_t& headerAt(unsigned char* at) { return *reinterpret_cast<std::uint32_t*>(at); }

}  // namespace

void* Heap::allocate(std::size_t size) {
  if (!ready_) {
    headerAt(start_) = static_cast<Header>(end_ - start_) & ~Header{3};
    ready_ = true;
  }
  if (size > static_cast<std::size_t>(end_ - start_)) return nullptr;
  const Header want = static_cast<Header>((size + sizeof(Header) + 3) & ~std::size_t{3});
  unsigned char* best = nullptr;
  for (unsigned char* at = start_; at < end_;) {
    Header& block = headerAt(at);
    if ((block & 1) == 0) {
      while (at + block < end_ && (headerAt(at + block) & 1) == 0) block += headerAt(at + block);
      if (block >= want && (best == nullptr || block < headerAt(best))) best = at;
    }
    at += block & ~Header{1};
  }
  if (best == nullptr) return nullptr;
  Header& block = headerAt(best);
  // A rest too small for a block of its own stays with this one.
  if (block - want >= 16) {
    headerAt(best + want) = block - want;
    block = want;
  }
  const std::size_t reached = static_cast<std::size_t>(best + block - start_);
  if (reached > peak_) peak_ = reached;
  block |= 1;
  return best + sizeof(Header);
}

void Heap::free(void* block) {
  if (block == nullptr) return;
  headerAt(static_cast<unsigned char*>(block) - sizeof(Header)) &= ~Header{1};
}

}  // namespace quorl
