// Temporary and lock names on DOS: 8.3, upper case, no leading dot (which
// FAT cannot hold), in the bulletin's own directory. A temporary for
// YESTERDY.ANS is "QHHUUUUU.AN$": Q, two characters of a hash of the
// bulletin's name as DOS keeps it, the first five of the unique part in
// upper case, and the extension with a dollar sign for its last letter. The
// run lock of YESTERDY is "YESTERDY.QL$". The old bulletin, kept while the
// new one takes its name, ends in a tilde instead: "QHHUUUUU.AN~". A sysop's own file is not named
// so, and a run takes for its leftover only the form of the bulletin it
// writes.
#include <cstdint>

#include "io/dos_calls.h"
#include "io/temporary_name.h"

namespace quorl {
namespace {

// Of the unique part, what an 8.3 name has room for.
constexpr std::size_t kDosUniqueLength = 5;
constexpr std::string_view kDosCharacters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The name as DOS stores it: the part before the last dot cut to 8
// characters, the extension to 3, both in upper case.
void dosParts(std::string_view target, std::string* base, std::string* extension) {
  const std::size_t dot = target.rfind('.');
  const std::string_view name = target.substr(0, dot);
  const std::string_view ext =
      dot == std::string_view::npos ? std::string_view() : target.substr(dot + 1);
  for (std::size_t i = 0; i < name.size() && i < 8; ++i) base->push_back(upper(name[i]));
  for (std::size_t i = 0; i < ext.size() && i < 3; ++i) extension->push_back(upper(ext[i]));
}

}  // namespace

// DOS runs one program at a time, so a name need not be unpredictable, only
// unlikely to be a leftover's; one that is taken makes the run try the next.
std::uint64_t temporarySeed() {
  return (std::uint64_t{dos::pspSegment()} << 32) | dos::biosTicks();
}

std::string temporaryName(std::string_view target, std::string_view unique, TemporaryKind kind) {
  std::string base, extension;
  dosParts(target, &base, &extension);
  // FNV-1a over BASE.EXT, in two characters of the 8.3 alphabet.
  std::uint32_t hash = 2166136261u;
  auto mix = [&hash](std::string_view text) {
    for (char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  };
  mix(base);
  mix(".");
  mix(extension);
  const std::size_t n = kDosCharacters.size();
  char name[13] = {'Q', kDosCharacters[hash % n], kDosCharacters[hash / n % n]};
  std::size_t at = 3;
  for (std::size_t i = 0; i < unique.size() && i < kDosUniqueLength; ++i)
    name[at++] = upper(unique[i]);
  name[at++] = '.';
  for (std::size_t i = 0; i < extension.size() && i < 2; ++i) name[at++] = extension[i];
  name[at++] = kind == TemporaryKind::kNew ? '$' : '~';
  return std::string(name, at);
}

bool isTemporaryName(std::string_view name, std::string_view target, TemporaryKind kind) {
  if (name.size() < 3 + kDosUniqueLength) return false;
  const std::string_view unique = name.substr(3, kDosUniqueLength);
  if (unique.find_first_not_of(kDosCharacters) != std::string_view::npos) return false;
  return name == temporaryName(target, unique, kind);
}

std::string runLockName(std::string_view base) {
  std::string name;
  for (std::size_t i = 0; i < base.size() && i < 8 && base[i] != '.'; ++i)
    name.push_back(upper(base[i]));
  return name + ".QL$";
}

}  // namespace quorl
