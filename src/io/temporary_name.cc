#include "io/temporary_name.h"

namespace quorl {
namespace {

constexpr std::size_t kNameMax = 255;
constexpr std::string_view kTemporaryMark = ".quorl-new-";
constexpr std::string_view kOldMark = ".quorl-old-";
constexpr std::string_view kLockMark = ".quorl-lock";

// A name of up to kNameMax bytes: `start` cut to make room for `room` more.
std::string_view cutFor(std::string_view start, std::size_t room) {
  // The 1 is the leading dot. For a temporary, `room` is 11 + 12 = 23, which leaves 231 bytes of
  // the target.
  const std::size_t most = kNameMax - 1 - room;
  return start.size() > most ? start.substr(0, most) : start;
}

}  // namespace

std::string temporaryName(std::string_view target, std::string_view unique, TemporaryKind kind) {
  const std::string_view mark = kind == TemporaryKind::kNew ? kTemporaryMark : kOldMark;
  std::string name(".");
  name += cutFor(target, mark.size() + kUniqueLength);
  name += mark;
  name += unique;
  return name;
}

bool isTemporaryName(std::string_view name, std::string_view target, TemporaryKind kind) {
  if (name.size() < kUniqueLength) return false;
  const std::string_view unique = name.substr(name.size() - kUniqueLength);
  if (unique.find_first_not_of(kUniqueCharacters) != std::string_view::npos) return false;
  return name == temporaryName(target, unique, kind);
}

std::string runLockName(std::string_view base) {
  std::string name(".");
  name += cutFor(base, kLockMark.size());
  name += kLockMark;
  return name;
}

}  // namespace quorl
