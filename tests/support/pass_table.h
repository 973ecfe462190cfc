// The bulletins a run writes, in the order it writes them, written down here
// on their own (not taken from the driver's table) and held against the
// program by tests/driver/pass_table_test.cc. The driver tests build what
// they expect from this table, never from the files a run happens to leave.
#pragma once

#include <string>
#include <string_view>

#include "bulletin/bulletin_writer.h"

namespace quorl::testing {

struct PassRow {
  const char* extension;  ///< appended to the base name as it is
  const char* location;   ///< the pass's number in a runtime error's location
  const BulletinWriter& (*writer)();
};

inline constexpr PassRow kPassRows[] = {
    {".ANS", "0001", ansiBulletinWriter},
    {".ASC", "0002", textBulletinWriter},
    {".AVT", "0003", avatarBulletinWriter},
};

/// The row of the pass whose writer this is.
const PassRow& passWriting(const BulletinWriter& (*writer)());

/// What the row's writer makes of a caller log of whole records: its header,
/// a line for each record with a nonzero speed, its footer.
std::string expectedBulletin(const PassRow& pass, std::string_view logBytes);

/// A runtime-error line written as pass 1 gives it ("Runtime error 101 at
/// 0001:0202.\r\n"), as `pass` gives it: only the pass's number differs.
std::string inPass(std::string_view passOneLine, const PassRow& pass);

}  // namespace quorl::testing
