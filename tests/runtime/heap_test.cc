// The DOS build's heap, built for the host over a buffer of its own.
#include "runtime/heap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace quorl {
namespace {

class HeapTest : public ::testing::Test {
 protected:
  alignas(4) unsigned char region_[1024];
  Heap heap_{region_, region_ + sizeof region_};

  bool inRegion(const void* p, std::size_t size) const {
    const auto* at = static_cast<const unsigned char*>(p);
    return at >= region_ && at + size <= region_ + sizeof region_;
  }
};

TEST_F(HeapTest, BlocksAreAlignedApartAndKeepTheirBytes) {
  std::vector<unsigned char*> blocks;
  for (std::size_t size : {1, 3, 4, 17, 100, 255}) {
    auto* p = static_cast<unsigned char*>(heap_.allocate(size));
    ASSERT_NE(p, nullptr) << size;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 4, 0u) << size;
    EXPECT_TRUE(inRegion(p, size)) << size;
    std::memset(p, static_cast<int>(size), size);
    blocks.push_back(p);
  }
  std::size_t i = 0;
  for (std::size_t size : {1, 3, 4, 17, 100, 255}) {
    for (std::size_t b = 0; b < size; ++b)
      ASSERT_EQ(blocks[i][b], static_cast<unsigned char>(size)) << size << " byte " << b;
    ++i;
  }
}

TEST_F(HeapTest, AFreedBlockIsUsedAgain) {
  void* first = heap_.allocate(200);
  ASSERT_NE(heap_.allocate(200), nullptr);
  heap_.free(first);
  EXPECT_EQ(heap_.allocate(200), first);
  heap_.free(nullptr);  // nothing
}

TEST_F(HeapTest, TheSmallestFreeBlockThatFitsIsTaken) {
  // Free holes of 120 and 40 bytes, each kept apart by a block in use.
  void* large = heap_.allocate(120);
  ASSERT_NE(heap_.allocate(8), nullptr);
  void* small = heap_.allocate(40);
  ASSERT_NE(heap_.allocate(8), nullptr);
  heap_.free(large);
  heap_.free(small);
  EXPECT_EQ(heap_.allocate(36), small);
  EXPECT_EQ(heap_.allocate(100), large);
}

TEST_F(HeapTest, FreeNeighboursJoin) {
  void* a = heap_.allocate(300);
  void* b = heap_.allocate(300);
  void* c = heap_.allocate(300);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(heap_.allocate(500), nullptr);
  heap_.free(a);
  heap_.free(b);
  EXPECT_EQ(heap_.allocate(500), a);
}

TEST_F(HeapTest, ExhaustionGivesNull) {
  std::size_t got = 0;
  while (heap_.allocate(60) != nullptr) ++got;
  EXPECT_EQ(got, sizeof region_ / 64);
  EXPECT_EQ(heap_.allocate(1), nullptr);
  EXPECT_EQ(heap_.peak(), sizeof region_);
}

TEST_F(HeapTest, ASizeBeyondTheRegionGivesNull) {
  EXPECT_EQ(heap_.allocate(sizeof region_), nullptr);
  EXPECT_EQ(heap_.allocate(SIZE_MAX), nullptr);
  EXPECT_EQ(heap_.allocate(SIZE_MAX - 2), nullptr);
  EXPECT_NE(heap_.allocate(16), nullptr);
}

TEST_F(HeapTest, ThePeakIsTheHighestBlockReached) {
  EXPECT_EQ(heap_.peak(), 0u);
  void* a = heap_.allocate(60);  // 64 with its header
  heap_.allocate(28);            // 32
  EXPECT_EQ(heap_.peak(), 96u);
  heap_.free(a);
  heap_.allocate(20);  // into the freed block: the peak stays
  EXPECT_EQ(heap_.peak(), 96u);
}

}  // namespace
}  // namespace quorl
