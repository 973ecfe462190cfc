#include "io/windows_path.h"

#include <windows.h>

#include <cwchar>

#include "io/file_system.h"

namespace quorl {
namespace {

// Below this many UTF-16 units a path works with any call, even without a
// manifest that asks for long paths: MAX_PATH less the 12 a folder's own
// name must leave. A temporary's name, 10 longer than its target's, may
// cross it where the target does not.
constexpr std::size_t kShortPath = MAX_PATH - 12;

bool startsWith(const std::wstring& text, const wchar_t* prefix) {
  return text.compare(0, std::wcslen(prefix), prefix) == 0;
}

// The same path as one that no length limit applies to: made whole (".",
// "..", forward slashes and a relative start resolved, as Windows would
// for the short form), then "\\?\" before a drive's path or "\\?\UNC\" for
// a share's.
std::wstring withoutLengthLimit(const std::wstring& wide) {
  if (startsWith(wide, L"\\\\?\\") || startsWith(wide, L"\\\\.\\")) return wide;
  DWORD size = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return wide;
  std::wstring full(size, L'\0');
  DWORD length = ::GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return wide;
  full.resize(length);
  if (startsWith(full, L"\\\\?\\") || startsWith(full, L"\\\\.\\")) return full;
  if (startsWith(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

}  // namespace

std::wstring widePath(const std::string& utf8) {
  if (utf8.empty()) return {};
  int size = static_cast<int>(utf8.size());
  int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
  return wide.size() < kShortPath ? wide : withoutLengthLimit(wide);
}

std::string utf8Text(const wchar_t* utf16) {
  int size = static_cast<int>(std::wcslen(utf16));
  if (size == 0) return {};
  int length = ::WideCharToMultiByte(CP_UTF8, 0, utf16, size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, utf16, size, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

}  // namespace quorl
