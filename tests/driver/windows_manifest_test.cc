// quorl.exe carries the manifest Windows reads when it starts it: long
// paths asked for, and the Windows versions it is made for. Wine does not
// enforce the old path limit, so what a real Windows does with it is
// checked here, in the program itself.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "io/windows_path.h"

namespace quorl::testing {
namespace {

std::string manifestOf(const std::string& program) {
  HMODULE module = ::LoadLibraryExW(widePath(program).c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (module == nullptr) return "cannot load: " + std::to_string(::GetLastError());
  std::string text;
  HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  if (HGLOBAL loaded = found != nullptr ? ::LoadResource(module, found) : nullptr)
    text.assign(static_cast<const char*>(::LockResource(loaded)), ::SizeofResource(module, found));
  ::FreeLibrary(module);
  return text;
}

TEST(WindowsManifestTest, QuorlExeAsksForLongPathsAndNamesWindows10And11) {
  const std::string manifest = manifestOf(QUORL_BINARY);
  EXPECT_NE(manifest.find("<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/"
                          "WindowsSettings\">true</longPathAware>"),
            std::string::npos)
      << manifest;
  // Windows 10 and 11 share one identifier.
  EXPECT_NE(manifest.find("<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"),
            std::string::npos)
      << manifest;
  EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos) << manifest;
}

}  // namespace
}  // namespace quorl::testing
