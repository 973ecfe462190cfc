/*
 * Gives a test its own directory under the system's temporary path, and small helpers to read,
 * write and list files there. The directory is created under a random name in the constructor and
 * deleted with its contents in the destructor. The helpers are independent of the class and take
 * any path.
 */
#include "support/scoped_temp_dir.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace quorl::testing {

// Made with the standard library alone, so the tests built for Windows
// have their scratch directories too.
ScopedTempDir::ScopedTempDir() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device seed;
  std::mt19937 random(seed());
  std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = "quorl-test.";
    // sizeof counts the closing null, so 1 is taken off: the index runs from 0 to 35 over 36
    // characters.
    for (int i = 0; i < 8; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
    // create_directory is false for a name that is taken: try another.
    if (std::filesystem::create_directory(base / name)) {
      path_ = (base / name).string();
      return;
    }
  }
  throw std::runtime_error("no scratch directory in " + base.string());
}

ScopedTempDir::~ScopedTempDir() {
  std::error_code ignored;
  // Tests may leave read-only files and directories behind.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  // An entry is visited before the iterator descends into it, so a directory becomes readable just
  // in time to be opened.
  for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored))
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string readFile(const std::string& path) {
  // Binary mode keeps CR LF pairs as they are on Windows, so tests compare exact bytes.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

bool fileExists(const std::string& path) {
  std::error_code ignored;
  // symlink_status does not follow links, so a link whose target is gone still counts as existing.
  std::filesystem::file_type type = std::filesystem::symlink_status(path, ignored).type();
  return type != std::filesystem::file_type::not_found &&
         type != std::filesystem::file_type::none;  // none: it could not be looked at
}

std::vector<std::string> listDirectory(const std::string& path) {
  std::vector<std::string> names;
  for (auto& entry : std::filesystem::directory_iterator(path))
    names.push_back(entry.path().filename().string());
  // The iterator's order is unspecified; sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace quorl::testing
