// The checksum as sums of words, for a machine without a fast multiply (a
// 16-bit one, where every 64-bit product is a call). The bytes are taken as
// 32-bit words dealt to lanes in turn; each lane keeps a Fletcher pair, the
// sum of its words and the sum of those sums, in 64 bits, where both stay
// exact over a run of words. Over a run, a change to one word or two always
// shows: the sums cannot both cancel. At the end of a run its sums of sums
// go through a mixing step whose chain is one-to-one, and its sums are
// added to totals, so a change anywhere else escapes only by the chance of
// 64-bit values meeting in every lane, and any change confined to one word
// still always shows. Only adds are done per word.
#include <array>
#include <cstring>

#include "callerlog/extent_checksum.h"

namespace quorl {
namespace {

constexpr std::size_t kLanes = 8;
constexpr std::size_t kStripe = kLanes * 4;  // one word for each lane
// Stripes in a run: the sums of sums stay below 2^64 (4096^2 / 2 * 2^32).
constexpr std::size_t kRunStripes = 4096;

constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4F;

using Lanes = std::array<std::uint64_t, kLanes>;

// A word read where it lies, in one load: at -Oz a memcpy of four bytes is
// a call, twice the checksum's own work per word.
using LooseWord [[gnu::may_alias, gnu::aligned(1)]] = std::uint32_t;

std::uint64_t rotateLeft(std::uint64_t x, int bits) { return (x << bits) | (x >> (64 - bits)); }

// One-to-one in the value and in the lane: add the value times an odd
// number, rotate, multiply by another odd number.
std::uint64_t mix(std::uint64_t lane, std::uint64_t value) {
  return rotateLeft(lane + value * kPrime2, 31) * kPrime1;
}

}  // namespace

struct ExtentChecksum::State {
  void addStripes(const unsigned char* stripes, std::size_t count);
  void endRun();

  Lanes sums{};        // this run's words, lane by lane
  Lanes sumsOfSums{};  // this run's running sums, lane by lane
  std::size_t runStripes = 0;
  Lanes totals{};  // the sums of the runs ended
  Lanes mixed = {0x60EA27EEADC0B5D6, 0x4B9BD3BBFB1E2A4C, 0xC2B2AE3D27D4EB4F, 0x165667B19E3779F9,
                 0x9E3779B185EBCA87, 0x27D4EB2F165667C5, 0x85EBCA77C2B2AE63, 0xFF51AFD7ED558CCD};
  std::array<unsigned char, kStripe> pending{};  // a stripe begun, not yet full
  std::size_t pendingSize = 0;
};

ExtentChecksum::ExtentChecksum() : state_(new State) {}
ExtentChecksum::~ExtentChecksum() = default;
ExtentChecksum::ExtentChecksum(const ExtentChecksum& other)
    : state_(new State(*other.state_)), length_(other.length_) {}
ExtentChecksum& ExtentChecksum::operator=(const ExtentChecksum& other) {
  *state_ = *other.state_;
  length_ = other.length_;
  return *this;
}

void ExtentChecksum::State::addStripes(const unsigned char* stripes, std::size_t count) {
  // In locals, so that the sums stay in registers: the bytes could alias
  // the members.
  Lanes laneSums = sums;
  Lanes laneSumsOfSums = sumsOfSums;
  while (count > 0) {
    std::size_t inRun = kRunStripes - runStripes;
    if (inRun > count) inRun = count;
    for (std::size_t stripe = 0; stripe < inRun; ++stripe, stripes += kStripe) {
      for (std::size_t lane = 0; lane < kLanes; ++lane) {
        const std::uint32_t word = *reinterpret_cast<const LooseWord*>(stripes + 4 * lane);
        laneSums[lane] += word;
        laneSumsOfSums[lane] += laneSums[lane];
      }
    }
    count -= inRun;
    runStripes += inRun;
    if (runStripes == kRunStripes) {
      sums = laneSums;
      sumsOfSums = laneSumsOfSums;
      endRun();
      laneSums = sums;
      laneSumsOfSums = sumsOfSums;
    }
  }
  sums = laneSums;
  sumsOfSums = laneSumsOfSums;
}

void ExtentChecksum::State::endRun() {
  for (std::size_t lane = 0; lane < kLanes; ++lane) {
    totals[lane] += sums[lane];
    mixed[lane] = mix(mixed[lane], sumsOfSums[lane]);
  }
  sums = {};
  sumsOfSums = {};
  runStripes = 0;
}

void ExtentChecksum::add(const unsigned char* bytes, std::size_t size) {
  length_ += size;
  State& s = *state_;
  if (s.pendingSize > 0) {
    const std::size_t taken = size < kStripe - s.pendingSize ? size : kStripe - s.pendingSize;
    std::memcpy(s.pending.data() + s.pendingSize, bytes, taken);
    s.pendingSize += taken;
    bytes += taken;
    size -= taken;
    if (s.pendingSize < kStripe) return;
    s.addStripes(s.pending.data(), 1);
    s.pendingSize = 0;
  }
  const std::size_t stripes = size / kStripe;
  s.addStripes(bytes, stripes);
  bytes += stripes * kStripe;
  size -= stripes * kStripe;
  std::memcpy(s.pending.data(), bytes, size);
  s.pendingSize = size;
}

bool ExtentChecksum::operator==(const ExtentChecksum& other) const {
  // The bytes of a stripe not yet full count as they are; the lengths
  // being equal, so do the unused bytes after them, and the stripes in
  // the run begun.
  const State& a = *state_;
  const State& b = *other.state_;
  return length_ == other.length_ && a.totals == b.totals && a.mixed == b.mixed &&
         a.sums == b.sums && a.sumsOfSums == b.sumsOfSums && a.pendingSize == b.pendingSize &&
         std::memcmp(a.pending.data(), b.pending.data(), a.pendingSize) == 0;
}

}  // namespace quorl
