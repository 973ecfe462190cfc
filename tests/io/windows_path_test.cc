// Windows' own path rules as the program meets them: where a path's folder
// is, which names are devices, and the long form of a long path.
#include "io/windows_path.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "io/file_system.h"

namespace quorl::testing {
namespace {

TEST(WindowsPathTest, TheFolderOfAPathKeepsARootAndADrivesCurrentFolder) {
  struct Row {
    const char* path;
    const char* folder;
  };
  const Row rows[] = {
      {"C:\\YESTERDAY.ANS", "C:\\"},  // the drive's root, not its current folder
      {"C:/YESTERDAY.ANS", "C:/"},
      {"C:YESTERDAY.ANS", "C:"},  // the drive's current folder
      {"\\YESTERDAY.ANS", "\\"},
      {"\\\\?\\C:\\YESTERDAY.ANS", "\\\\?\\C:\\"},
      {"C:\\BBS\\TEXT\\YESTERDAY.ANS", "C:\\BBS\\TEXT"},
      {"\\\\server\\share\\YESTERDAY.ANS", "\\\\server\\share"},
      {"TEXT/YESTERDAY.ANS", "TEXT"},
      {"YESTERDAY.ANS", "."},
  };
  for (const Row& row : rows) EXPECT_EQ(directoryPart(row.path), row.folder) << row.path;
}

TEST(WindowsPathTest, DeviceNamesAreDevicesInAnyFolderWithAnyExtension) {
  const char* devices[] = {"CON", "NUL.ANS", "C:\\BBS\\TEXT\\aux.avt", "PRN", "com1.ASC", "COM9",
                           "LPT1", "lpt9.x.y", "C:\\BBS\\NUL", "Z:/text/Con", "NUL .ANS", "CONOUT$",
                           // Superscript one to three, which Windows reserves as it does 1-9.
                           "COM\xC2\xB9", "com\xC2\xB2.ANS", "C:\\BBS\\COM\xC2\xB3", "LPT\xC2\xB9",
                           "lpt\xC2\xB2.x", "LPT\xC2\xB3 .AVT"};
  for (const char* path : devices) EXPECT_TRUE(namesDevice(path)) << path;
  const char* files[] = {"CONSOLE.ANS", "COM0", "COM10", "LPT", "NULL", "YESTERDAY",
                         "C:\\CON\\Y.ANS", "AUX1.ANS", "xCON", "C:\\BBS\\.", "C:",
                         // Other superscripts, and the digits after other names.
                         "COM\xC2\xB9\xC2\xB9", "COM\xE2\x81\xB4", "LPT\xE2\x81\xB0", "NUL\xC2\xB9",
                         "COM\xC2", "COM1\xC2\xB9"};
  for (const char* path : files) EXPECT_FALSE(namesDevice(path)) << path;
}

std::wstring wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

TEST(WindowsPathTest, ALongPathGetsItsWholeFormWithoutTheLengthLimit) {
  const std::string folder(200, 'f');
  // 200 + 200 + a name: longer than MAX_PATH, written as a sysop may.
  const std::string longPath = "C:\\BBS/" + folder + "\\skip\\..\\" + folder + "/.\\YESTERDAY.ANS";
  EXPECT_EQ(widePath(longPath),
            wide("\\\\?\\C:\\BBS\\" + folder + "\\" + folder + "\\YESTERDAY.ANS"));
  EXPECT_EQ(widePath("\\\\server\\share\\" + folder + "\\" + folder),
            wide("\\\\?\\UNC\\server\\share\\" + folder + "\\" + folder));
  // One already in the long form is left as it is.
  const std::string already = "\\\\?\\C:\\" + folder + "\\" + folder;
  EXPECT_EQ(widePath(already), wide(already));
  // A short one is as it was typed, so Windows reads it as it always has.
  EXPECT_EQ(widePath("C:/BBS/../TEXT/YESTERDAY.ANS"), L"C:/BBS/../TEXT/YESTERDAY.ANS");
  EXPECT_EQ(widePath("NUL"), L"NUL");
}

TEST(WindowsPathTest, ATemporaryLongerThanItsTargetCrossesTheLimitInTheLongForm) {
  // A target just under the limit whose temporary (10 longer) is over it.
  const std::string target = "C:\\" + std::string(240, 'b') + ".ANS";
  ASSERT_LT(target.size(), static_cast<std::size_t>(MAX_PATH - 12));
  const std::string temporary = "C:\\." + std::string(240, 'b') + ".ANS.abcdefgh";
  EXPECT_EQ(widePath(target), wide(target));
  EXPECT_EQ(widePath(temporary), wide("\\\\?\\" + temporary));
}

}  // namespace
}  // namespace quorl::testing
