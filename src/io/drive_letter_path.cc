// Paths as Windows and DOS write them: a drive letter and a colon, then
// names separated by backslashes (or slashes), and device names that are no
// files in any folder.
#include <string>

#include "io/file_system.h"

namespace quorl {
namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::size_t fileNameStart(const std::string& path) {
  std::string::size_type separator = path.find_last_of("/\\:");
  return separator == std::string::npos ? 0 : separator + 1;
}

std::string directoryPart(const std::string& path) {
  std::size_t start = fileNameStart(path);
  if (start == 0) return ".";
  std::size_t separator = start - 1;
  // "C:NAME" lies in the drive's current folder, "C:"; "\NAME" and
  // "C:\NAME" in a root, whose separator is part of its name.
  if (path[separator] == ':' || separator == 0 || path[separator - 1] == ':')
    return path.substr(0, start);
  return path.substr(0, separator);
}

bool namesDevice(const std::string& path) {
  // Windows and DOS take the name before the first dot, less trailing
  // spaces, in any case, for the device in any folder. (DOS has fewer of
  // them, COM1-COM4 and LPT1-LPT3; the others are refused there too.)
  std::string name = path.substr(fileNameStart(path));
  name = name.substr(0, name.find('.'));
  while (!name.empty() && name.back() == ' ') name.pop_back();
  for (char& c : name) c = upper(c);
  if (name == "CON" || name == "PRN" || name == "AUX" || name == "NUL" || name == "CONIN$" ||
      name == "CONOUT$")
    return true;
  if (!name.starts_with("COM") && !name.starts_with("LPT")) return false;
  const std::string_view number = std::string_view(name).substr(3);
  // Windows reserves the superscript digits one to three as well: COM¹ is
  // a serial port as COM1 is. Paths reach here as UTF-8 on Windows; on DOS
  // those bytes are box-drawing characters no sysop types after COM.
  return (number.size() == 1 && number[0] >= '1' && number[0] <= '9') || number == "\xC2\xB9" ||
         number == "\xC2\xB2" || number == "\xC2\xB3";
}

}  // namespace quorl
