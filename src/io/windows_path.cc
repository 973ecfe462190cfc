#include "io/windows_path.h"

#include <windows.h>

#include <cwchar>

namespace quorl {

std::wstring widePath(const std::string& utf8) {
  if (utf8.empty()) return {};
  int size = static_cast<int>(utf8.size());
  int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
  return wide;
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
