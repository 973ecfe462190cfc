// Temporary names on DOS: 8.3, upper case, in the bulletin's own directory,
// "QHHUUUUU.AN$" for YESTERDA.ANS: Q, two characters of a hash of the
// bulletin's name as DOS keeps it, five unique ones, and the bulletin's
// extension with a dollar sign for its last letter. A sysop's own file is
// not named so, and a run takes for its leftover only the form of the
// bulletin it writes.
#include <cstdint>

#include "io/temporary_name.h"

namespace quorl {
namespace {

constexpr std::size_t kUniqueLength = 5;
constexpr std::string_view kUniqueCharacters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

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

std::size_t temporaryUniqueLength() { return kUniqueLength; }
std::string_view temporaryUniqueCharacters() { return kUniqueCharacters; }

std::string temporaryName(std::string_view target, std::string_view unique) {
  std::string base, extension;
  dosParts(target, &base, &extension);
  // FNV-1a over BASE.EXT, in two characters of the unique alphabet.
  std::uint32_t hash = 2166136261u;
  auto mix = [&hash](std::string_view text) {
    for (char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  };
  mix(base);
  mix(".");
  mix(extension);
  const std::size_t n = kUniqueCharacters.size();
  char name[13] = {'Q', kUniqueCharacters[hash % n], kUniqueCharacters[hash / n % n]};
  std::size_t at = 3;
  for (std::size_t i = 0; i < unique.size() && i < kUniqueLength; ++i) name[at++] = unique[i];
  name[at++] = '.';
  for (std::size_t i = 0; i < extension.size() && i < 2; ++i) name[at++] = extension[i];
  name[at++] = '$';
  return std::string(name, at);
}

bool isTemporaryName(std::string_view name, std::string_view target) {
  if (name.size() < 3 + kUniqueLength) return false;
  const std::string_view unique = name.substr(3, kUniqueLength);
  if (unique.find_first_not_of(kUniqueCharacters) != std::string_view::npos) return false;
  return name == temporaryName(target, unique);
}

}  // namespace quorl
