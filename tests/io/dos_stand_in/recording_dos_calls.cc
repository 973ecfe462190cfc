// The stand-in's DOS: files in a map, handles from 5 up, one search at a
// time.
#include <cstring>
#include <string_view>

#include "io/dos_calls.h"

namespace quorl::dos {
namespace {

struct Open {
  std::string path;
  std::uint32_t position = 0;
};

std::map<std::uint16_t, Open> handles;
std::uint16_t nextHandle = 5;
unsigned char* transferArea = nullptr;
std::vector<std::string> found;
std::size_t nextFound = 0;

void note(std::string call) {
  standin::calls().push_back(call);
  if (standin::afterCall()) standin::afterCall()(call);
}

std::string directoryOf(std::string_view path) {
  const std::size_t slash = path.find_last_of("\\:");
  return std::string(path.substr(0, slash == std::string_view::npos ? 0 : slash + 1));
}

bool fits(std::string_view name, std::string_view pattern) {
  if (name.size() != pattern.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i)
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  return true;
}

int giveNext() {
  if (nextFound >= found.size()) return 18;
  std::memset(transferArea, 0, 43);
  std::memcpy(transferArea + 30, found[nextFound].c_str(), found[nextFound].size());
  ++nextFound;
  return 0;
}

}  // namespace

namespace standin {
std::map<std::string, File>& files() {
  static std::map<std::string, File> disk;
  return disk;
}
std::vector<std::string>& calls() {
  static std::vector<std::string> made;
  return made;
}
std::function<void(const std::string&)>& afterCall() {
  static std::function<void(const std::string&)> hook;
  return hook;
}
void reset() {
  files().clear();
  calls().clear();
  afterCall() = nullptr;
  handles.clear();
  nextHandle = 5;
  found.clear();
  nextFound = 0;
}
}  // namespace standin

int open(const char* path, std::uint8_t, std::uint16_t* handle) {
  note(std::string("open ") + path);
  if (standin::files().count(path) == 0) return kFileNotFound;
  handles[nextHandle] = {path};
  *handle = nextHandle++;
  return 0;
}

int createNew(const char* path, std::uint16_t* handle) {
  note(std::string("createNew ") + path);
  if (standin::files().count(path) != 0) return kFileExists;
  standin::files()[path];
  handles[nextHandle] = {path};
  *handle = nextHandle++;
  return 0;
}

int duplicate(std::uint16_t handle, std::uint16_t* copy) {
  note("duplicate " + std::to_string(handle));
  if (handles.count(handle) == 0) return kInvalidHandle;
  handles[nextHandle] = handles[handle];
  *copy = nextHandle++;
  return 0;
}

int read(std::uint16_t handle, void* buffer, std::uint16_t size, std::uint16_t* got) {
  note("read " + std::to_string(handle));
  auto open = handles.find(handle);
  if (open == handles.end()) return kInvalidHandle;
  const std::string& bytes = standin::files()[open->second.path].bytes;
  const std::size_t at =
      open->second.position < bytes.size() ? open->second.position : bytes.size();
  const std::size_t n = bytes.size() - at < size ? bytes.size() - at : size;
  std::memcpy(buffer, bytes.data() + at, n);
  open->second.position += static_cast<std::uint32_t>(n);
  *got = static_cast<std::uint16_t>(n);
  return 0;
}

int write(std::uint16_t handle, const void* bytes, std::uint16_t size, std::uint16_t* written) {
  note("write " + std::to_string(handle));
  auto open = handles.find(handle);
  if (open == handles.end()) return kInvalidHandle;
  std::string& file = standin::files()[open->second.path].bytes;
  file.resize(open->second.position);
  file.append(static_cast<const char*>(bytes), size);
  open->second.position += size;
  *written = size;
  return 0;
}

int close(std::uint16_t handle) {
  note("close " + std::to_string(handle));
  return handles.erase(handle) != 0 ? 0 : kInvalidHandle;
}

int commit(std::uint16_t handle) {
  note("commit " + std::to_string(handle));
  return handles.count(handle) != 0 ? 0 : kInvalidHandle;
}

int seek(std::uint16_t handle, std::uint8_t whence, std::uint32_t offset, std::uint32_t* position) {
  note("seek " + std::to_string(handle));
  auto open = handles.find(handle);
  if (open == handles.end()) return kInvalidHandle;
  const std::uint32_t size =
      static_cast<std::uint32_t>(standin::files()[open->second.path].bytes.size());
  open->second.position = (whence == 0 ? 0 : whence == 1 ? open->second.position : size) + offset;
  *position = open->second.position;
  return 0;
}

int rename(const char* from, const char* to) {
  note(std::string("rename ") + from + " " + to);
  auto& disk = standin::files();
  if (disk.count(from) == 0) return kFileNotFound;
  if (disk.count(to) != 0) return kAccessDenied;
  disk[to] = disk[from];
  disk.erase(from);
  for (auto& [handle, open] : handles)
    if (open.path == from) open.path = to;
  return 0;
}

int attributes(const char* path, std::uint16_t* attributes) {
  note(std::string("attributes ") + path);
  auto file = standin::files().find(path);
  if (file == standin::files().end()) return kFileNotFound;
  *attributes = file->second.attributes;
  return 0;
}

int remove(const char* path) {
  note(std::string("remove ") + path);
  auto file = standin::files().find(path);
  if (file == standin::files().end()) return kFileNotFound;
  if ((file->second.attributes & 1) != 0) return kAccessDenied;
  standin::files().erase(file);
  return 0;
}

int deviceInfo(std::uint16_t handle, std::uint16_t* info) {
  *info = 0;
  return handles.count(handle) != 0 ? 0 : kInvalidHandle;
}

// No SHARE: DOS runs one program at a time.
int lock(std::uint16_t, std::uint32_t, std::uint32_t) { return kInvalidFunction; }

int trueName(const char* path, char* full) {
  std::strcpy(full, path);
  return 0;
}

void setTransferArea(void* area) {
  note("setTransferArea");
  transferArea = static_cast<unsigned char*>(area);
}

int findFirst(const char* pattern, std::uint16_t) {
  note(std::string("findFirst ") + pattern);
  const std::string directory = directoryOf(pattern);
  const std::string_view names = std::string_view(pattern).substr(directory.size());
  found.clear();
  nextFound = 0;
  for (const auto& [path, file] : standin::files())
    if (directoryOf(path) == directory &&
        fits(std::string_view(path).substr(directory.size()), names))
      found.push_back(path.substr(directory.size()));
  return found.empty() ? kFileNotFound : giveNext();
}

int findNext() {
  note("findNext");
  return giveNext();
}

int extendedError() { return 0; }
std::uint16_t pspSegment() { return 0x1234; }
std::uint32_t biosTicks() {
  static std::uint32_t ticks = 1000;
  return ticks++;
}
void idle() {}

}  // namespace quorl::dos
