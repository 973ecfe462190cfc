// What the DOS file system offers the DOS process besides FileSystem.
#pragma once

namespace quorl {

/// Called by the Ctrl-C handler: while a bulletin is being replaced (the
/// old one deleted, the new one not yet renamed), the stop waits until the
/// rename is done and `stop` is then called; gives true. Otherwise false,
/// and the caller stops at once.
bool deferStopWhileReplacing(void (*stop)());

/// Called before each read and write of a file: where the process looks
/// for Ctrl-C and Ctrl-Break itself.
void setStopCheck(void (*check)());

}  // namespace quorl
