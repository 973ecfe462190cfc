// The operating-system file calls that reading the caller log and writing
// the bulletins make. Abstract so that tests can fail any one of them, and
// so that each platform supplies its own implementation in a file of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quorl {

/// An open file: a descriptor on POSIX, a HANDLE on Windows.
using FileHandle = std::intptr_t;
inline constexpr FileHandle kNoFile = -1;

/// The io calls' own failure cases, for which no platform error code says
/// the right thing; a call that has them gives one beside the platform's
/// code (IoError).
enum class IoFault : std::uint8_t {
  kNone,            ///< the platform's code says it all
  kNotSupported,    ///< the file system cannot do it; the caller has another way
  kNotRegularFile,  ///< a FIFO, a device or a socket, or a link where none is followed
  kHeldOpen,        ///< another program holds the file open against its replacement
};

/// What a call with failure cases of its own gives: the platform's error
/// code (0 where the failure is only the program's own case) and that case;
/// 0 and kNone on success. A platform code alone converts to one.
struct IoError {
  int code = 0;
  IoFault fault = IoFault::kNone;

  IoError() = default;
  // Not explicit: the calls return the platform's code as they always did.
  IoError(int platformCode) : code(platformCode) {}
  IoError(int platformCode, IoFault own) : code(platformCode), fault(own) {}
  explicit operator bool() const { return code != 0 || fault != IoFault::kNone; }
  bool operator==(const IoError&) const = default;
};

/// What lockRun found at the lock's name: the lock taken, another run's
/// lock, or something no run can take for its own. Only a file a run made
/// is taken over: the user's own, a regular file with no other name, and
/// as a run leaves it.
enum class RunLockState {
  kTaken,         ///< the lock is this run's now
  kBusy,          ///< another run holds it (or, where the platform cannot tell, another program)
  kOtherOwner,    ///< a file another user owns
  kLink,          ///< a symbolic link (on Windows any reparse point)
  kFolder,        ///< a directory
  kSpecialFile,   ///< a FIFO, a device or a socket
  kHardLink,      ///< a file that has another name too
  kHoldsData,     ///< a file with bytes in it; a run's lock is empty
  kOpenToOthers,  ///< a file other users may open; a run's lock is its owner's alone (POSIX)
};

/// What keeps a rename from replacing the file at a bulletin's name, as
/// the platform's own rename would refuse it.
enum class ReplaceObstacle {
  kNone,      ///< nothing known: no file, or one a rename replaces
  kFolder,    ///< a directory
  kReadOnly,  ///< a read-only file, where the platform keeps it (Windows, DOS)
  /// another user's file in a folder where only a file's owner, or the
  /// folder's, may rename it (POSIX's sticky bit, as on /tmp)
  kOthersInStickyFolder,
};

/// Which file an open handle is, whatever its name: the device and inode
/// on POSIX, the volume and file index on Windows.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  bool operator==(const FileIdentity&) const = default;
};

/// The one wait a put-in-place has for bulletins another program holds
/// open against their replacement (Windows): begun by its first
/// awaitReplaceable, on the file system's own clock, and shared by every
/// try of the set that follows.
struct ReplaceWait {
  bool begun = false;
  std::uint64_t end = 0;  ///< when it runs out, by that clock
};

/// What FileSystem::visitNames hands each name it finds to.
class NameVisitor {
 public:
  /// `name` is a file name without its directory, valid for this call only.
  virtual void visit(std::string_view name) = 0;

 protected:
  ~NameVisitor() = default;
};

/// Whether `name` fits `pattern`: as long, and the same character for
/// character where the pattern has no '?'.
inline bool fitsPattern(std::string_view name, std::string_view pattern) {
  if (name.size() != pattern.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i)
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  return true;
}

/// Each call gives 0 on success or the platform's error code for the failure
/// (errno on POSIX). A path too long for one system call still works where
/// its directory's path fits.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  /// Opens an existing regular file for reading, following links. Never
  /// waits: a directory, FIFO, device or socket fails at once (the platform's
  /// code for a directory, IoFault::kNotRegularFile for the others) and is
  /// not read.
  [[nodiscard]] virtual IoError openForReading(const std::string& path, FileHandle* file) = 0;
  /// Fills *got with the bytes read; 0 at the end of the file.
  [[nodiscard]] virtual int read(FileHandle file, void* buffer, std::size_t size,
                                 std::size_t* got) = 0;
  /// The file's length in bytes now.
  [[nodiscard]] virtual int size(FileHandle file, std::uint64_t* bytes) = 0;
  /// Whether `path` names the very file open as `file`, through any name or
  /// link. A path that cannot be looked up is not that file.
  [[nodiscard]] virtual int sameFile(FileHandle file, const std::string& path, bool* same) = 0;
  /// Which file `file` is (see FileIdentity).
  [[nodiscard]] virtual int identity(FileHandle file, FileIdentity* identity) = 0;
  /// Gives a program in the middle of appending to a file a moment to finish
  /// (50 ms): the one wait the program makes for the caller log, made again
  /// while the log grows and for a second after it last grew.
  virtual void waitForWriter() = 0;

  /// Creates a new file for writing, with mode 0666 less umask, that has no
  /// name yet: it lies in the directory of `target`, which nameTemporary and
  /// rename later make it, and it vanishes with the last handle, however the
  /// process ends. Gives IoFault::kNotSupported where the file system
  /// cannot; the caller then makes a named file with createExclusive.
  [[nodiscard]] virtual IoError createTemporary(const std::string& target, FileHandle* file) = 0;
  /// Gives the file from createTemporary its first name, `path` in the same
  /// directory, which must not exist yet (EEXIST).
  [[nodiscard]] virtual int nameTemporary(FileHandle file, const std::string& path) = 0;
  /// Creates a new file that must not exist yet, with mode 0666 less umask.
  [[nodiscard]] virtual int createExclusive(const std::string& path, FileHandle* file) = 0;
  /// Tries to take an exclusive lock on the open file without waiting, held
  /// until the file is closed; *locked is false when another open of the
  /// file holds one. Only other runs of this program look at the lock.
  [[nodiscard]] virtual int lockExclusive(FileHandle file, bool* locked) = 0;
  /// Opens an existing file for reading as openForReading does, but never
  /// through a symbolic link (or on Windows any reparse point) at the end
  /// of `path`: a link fails with IoFault::kNotRegularFile and is not
  /// followed.
  [[nodiscard]] virtual IoError openUnfollowed(const std::string& path, FileHandle* file) = 0;
  /// Whether the open file belongs to the user the program runs as (its
  /// effective user on POSIX, the process token's user on Windows).
  [[nodiscard]] virtual int ownedByUser(FileHandle file, bool* owned) = 0;
  /// Takes the lock at `path` that runs on one base name take in turn,
  /// without waiting: creates the file, for the user alone (mode 0600
  /// whatever the umask, so that no other user can ever open it), or opens
  /// the one a run of the user's killed outright left, and locks it; *lock
  /// is then the open lock and *state kTaken. *state kBusy while another
  /// run holds it; anything at the name that is not a lock a run left (see
  /// RunLockState) is never taken and is left as it is, mode and all. From the moment
  /// the file has its name, removeRunLockFromSignalHandler removes it. A
  /// lock taken is on the file that has that name at that moment.
  [[nodiscard]] virtual int lockRun(const std::string& path, FileHandle* lock,
                                    RunLockState* state) = 0;
  /// Gives the lock back and removes its file, so that a run leaves no new
  /// file behind; a file another user made is left (the lock is dropped),
  /// and on Windows any file that was there before the lock was taken.
  [[nodiscard]] virtual int unlockRun(const std::string& path, FileHandle lock) = 0;
  /// The pause (50 ms) between two tries of a run lock another run holds.
  virtual void waitForOtherRun() = 0;
  /// A second handle on the same open file, sharing its lock: the lock
  /// stays until both are closed.
  [[nodiscard]] virtual int duplicate(FileHandle file, FileHandle* copy) = 0;
  /// Hands each name in `directory` that fits `pattern` (see fitsPattern)
  /// to the visitor, one at a time as the directory is read, keeping none,
  /// so that a folder of any size costs no more memory than an empty one.
  /// The visitor may remove the file it was given.
  [[nodiscard]] virtual int visitNames(const std::string& directory, std::string_view pattern,
                                       NameVisitor& visitor) = 0;
  /// Fills *written with the bytes written, which may be fewer than asked.
  [[nodiscard]] virtual int write(FileHandle file, const void* bytes, std::size_t size,
                                  std::size_t* written) = 0;
  [[nodiscard]] virtual int sync(FileHandle file) = 0;
  /// Asks the system to start writing the given bytes of the file to its
  /// disk, without waiting for them: a hint, so that a later sync has less
  /// left to do. It promises nothing itself; only sync does. Where a
  /// platform has no such call it does nothing.
  [[nodiscard]] virtual int startWriteback(FileHandle, std::uint64_t /*offset*/,
                                           std::uint64_t /*length*/) {
    return 0;
  }
  [[nodiscard]] virtual int close(FileHandle file) = 0;
  /// A hint that the file at `path` is about to be replaced: what the
  /// system caches of it need not stay beside its replacement while that is
  /// written. Nothing of the file itself changes, and if the replacement
  /// fails the file is as it was, read from its disk again when it is next
  /// read. Where a platform has no such call it does nothing.
  virtual void releaseCached(const std::string& /*path*/) {}
  /// What would keep rename from replacing the file at `path` (see
  /// ReplaceObstacle), looked at now, without following a link at its end.
  /// What cannot be looked at is no obstacle here: the create or the rename
  /// reports it.
  [[nodiscard]] virtual ReplaceObstacle obstacleToReplacing(const std::string& path) = 0;
  /// Replaces `to` by `from` in one step, never waiting. Where another
  /// program can hold `to` open against it (Windows) and does, gives the
  /// system's code with IoFault::kHeldOpen: the caller puts back what it
  /// renamed and waits for the holder with the set whole (awaitReplaceable,
  /// pauseForHeld).
  [[nodiscard]] virtual IoError rename(const std::string& from, const std::string& to) = 0;
  /// Where another program can hold a file open against its replacement
  /// (Windows), waits until each existing file of `targets` can be replaced,
  /// within what is left of `wait` (begun by the first call); gives 0, or
  /// the platform's error for the first that still cannot (with
  /// IoFault::kHeldOpen when it was held for the rest of the wait), with
  /// its index in *which. Elsewhere it gives 0 at once.
  [[nodiscard]] virtual IoError awaitReplaceable(std::span<const std::string> targets,
                                                 ReplaceWait& wait, std::size_t* which) {
    static_cast<void>(targets);
    static_cast<void>(wait);
    *which = 0;
    return 0;
  }
  /// After a rename gave IoFault::kHeldOpen and the set was put back: the
  /// pause before the whole set is tried again, and true; false at once
  /// where `wait` has run out (and where nothing is ever waited for).
  [[nodiscard]] virtual bool pauseForHeld(ReplaceWait& wait) {
    static_cast<void>(wait);
    return false;
  }
  /// Gives the file at `existing` a second name, `path`, in the same
  /// directory, which must not exist yet (see isNameTaken): the old
  /// bulletin keeps a name of its own while the new one takes over its
  /// name. IoFault::kNotSupported where the file system (or the platform)
  /// has no such links, or will not link that file; the caller then moves
  /// it aside with moveAside.
  [[nodiscard]] virtual IoError linkFile(const std::string& existing, const std::string& path) {
    static_cast<void>(existing);
    static_cast<void>(path);
    return {0, IoFault::kNotSupported};
  }
  /// Renames `from` to `path` in the same directory, which must not exist
  /// yet (see isNameTaken): never replaces a file.
  [[nodiscard]] virtual int moveAside(const std::string& from, const std::string& path) = 0;
  [[nodiscard]] virtual int remove(const std::string& path) = 0;
  /// Whether a process may have only a few files open at once, as under
  /// DOS, where CONFIG.SYS's FILES= is for all programs together: a run
  /// then holds no more than it needs, sealing each bulletin as soon as it
  /// is written, with no second handle on it.
  [[nodiscard]] virtual bool opensFewFiles() const { return false; }
  /// From how many bytes of caller log a run writes its second and third
  /// bulletins on threads of their own, beside the first (see
  /// kOverlapWorthwhile); kNoOverlap keeps the passes in turn. Only the
  /// platform's own file systems say a size, and must then take calls
  /// from several threads at once: one that counts or fails calls in their
  /// order (a test's) keeps the passes in turn, unless a test asks.
  [[nodiscard]] virtual std::uint64_t overlapFrom() const { return kNoOverlap; }
  static constexpr std::uint64_t kNoOverlap = ~std::uint64_t{0};
  /// Where paths have a short limit on their length (DOS), whether the
  /// bulletin's path, or its temporary's beside it under a name that may
  /// be longer, passes it: the platform's error for that path, looked up
  /// without making anything; 0 when both fit, or where there is no such
  /// limit. What else is wrong with the path its create says.
  [[nodiscard]] virtual int checkPathLength(const std::string& /*target*/) { return 0; }
  /// Opens a directory for syncDirectory. Where the platform's renames are
  /// durable by themselves (Windows, DOS) there is nothing to open: 0, and
  /// *directory is kNoFile. A directory that cannot be opened (one may write
  /// in it but not read it) is a failure.
  [[nodiscard]] virtual int openDirectory(const std::string& path, FileHandle* directory) = 0;
  /// Makes the renames in a directory opened by openDirectory durable;
  /// kNoFile: nothing to do. Closed with close().
  [[nodiscard]] virtual int syncDirectory(FileHandle directory) = 0;
};

/// The log's size from which the passes gain by running side by side:
/// below it (a night's log is a few dozen KiB) a thread costs more than
/// it saves, and the run starts none.
inline constexpr std::uint64_t kOverlapWorthwhile = 4 * 1024 * 1024;

/// The platform's own file system (POSIX calls retried on EINTR on Linux).
FileSystem& platformFileSystem();

/// True for the error an open or a create gives when the process, or the
/// system, has no more files to open (EMFILE or ENFILE on POSIX): the
/// sysop raises the limit, whichever file met it.
bool isTooManyOpenFiles(int error);

/// True for the error createExclusive or nameTemporary gives when the name
/// is taken (EEXIST on POSIX, ERROR_FILE_EXISTS on Windows), so another
/// name can be tried.
bool isNameTaken(int error);

/// True for the error a call on a file by its name gives when there is no
/// file of that name (ENOENT on POSIX, ERROR_FILE_NOT_FOUND on Windows).
bool isNameMissing(int error);

/// Where the last component of a path starts: just after its last
/// separator ('/' on POSIX; '/', '\\' or a drive's ':' on Windows and DOS),
/// or 0.
std::size_t fileNameStart(const std::string& path);

/// The directory `path` lies in, to list: what comes before its last
/// component, keeping the separator of a root ("/", "C:\") and the colon of
/// a drive's current folder ("C:"); "." when there is none.
std::string directoryPart(const std::string& path);

/// Whether the last component of `path` names a device, not a file: on
/// Windows and DOS CON, NUL, AUX, PRN, COM1-COM9 and LPT1-LPT9, with or
/// without an extension, in any case. Never on POSIX, where a device has a
/// path.
bool namesDevice(const std::string& path);

/// Removes the file at `path` with nothing but system calls, so that a
/// signal handler (or on Windows the console control handler) may call it;
/// errors are ignored.
void removeFileFromSignalHandler(const char* path) noexcept;

/// Removes the run lock's file that lockRun made or took and unlockRun has
/// not given back yet, if it still has its name, with nothing but system
/// calls; never another run's. On Windows the lock file goes with its
/// handle, so there is nothing to do.
void removeRunLockFromSignalHandler() noexcept;

}  // namespace quorl
