#include "io/posix_file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/scoped_temp_dir.h"
#include "support/visited_names.h"

namespace quorl {
namespace {

using testing::fileExists;
using testing::listDirectory;
using testing::readFile;
using testing::ScopedTempDir;
using testing::visitedNames;
using testing::writeFile;

FileSystem& fs() { return platformFileSystem(); }

FileIdentity identityOf(const std::string& path) {
  FileHandle file = kNoFile;
  EXPECT_EQ(fs().openForReading(path, &file), 0);
  FileIdentity identity;
  EXPECT_EQ(fs().identity(file, &identity), 0);
  EXPECT_EQ(fs().close(file), 0);
  return identity;
}

// Two opens of one file are the same file; a file renamed over it is not,
// even with the same bytes.
TEST(PosixFileSystemTest, IdentityTellsAFileFromAnotherOfTheSameName) {
  ScopedTempDir dir;
  writeFile(dir.file("LOG"), "calls");
  const FileIdentity first = identityOf(dir.file("LOG"));
  ASSERT_EQ(::link(dir.file("LOG").c_str(), dir.file("ALSO").c_str()), 0);
  EXPECT_EQ(identityOf(dir.file("ALSO")), first);
  writeFile(dir.file("NEW"), "calls");
  ASSERT_EQ(::rename(dir.file("NEW").c_str(), dir.file("LOG").c_str()), 0);
  EXPECT_FALSE(identityOf(dir.file("LOG")) == first);
}

TEST(PosixFileSystemTest, OpenUnfollowedOpensOnlyARegularFileItself) {
  ScopedTempDir dir;
  writeFile(dir.file("file"), "x");
  ASSERT_EQ(::symlink("file", dir.file("link").c_str()), 0);
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0644), 0);
  ASSERT_EQ(::mkdir(dir.file("dir").c_str(), 0755), 0);
  const IoError notRegular(0, IoFault::kNotRegularFile);
  struct Row {
    const char* name;
    IoError error;
  } const rows[] = {
      {"file", 0}, {"link", notRegular}, {"fifo", notRegular}, {"dir", EISDIR}, {"none", ENOENT},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FileHandle file = kNoFile;
    EXPECT_EQ(fs().openUnfollowed(dir.file(row.name), &file), row.error);
    if (row.error == 0) {
      EXPECT_EQ(fs().close(file), 0);
    }
  }
}

TEST(PosixFileSystemTest, OwnedByUserTellsTheUsersFilesFromOthers) {
  ScopedTempDir dir;
  writeFile(dir.file("mine"), "x");
  FileHandle file = kNoFile;
  ASSERT_EQ(fs().openForReading(dir.file("mine"), &file), 0);
  bool owned = false;
  EXPECT_EQ(fs().ownedByUser(file, &owned), 0);
  EXPECT_TRUE(owned);
  EXPECT_EQ(fs().close(file), 0);
  if (::geteuid() != 0) return;
  const passwd* nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  ASSERT_EQ(::chown(dir.file("mine").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  ASSERT_EQ(fs().openForReading(dir.file("mine"), &file), 0);
  EXPECT_EQ(fs().ownedByUser(file, &owned), 0);
  EXPECT_FALSE(owned);
  EXPECT_EQ(fs().close(file), 0);
}

// The run lock: one holder at a time, its file gone once it is given back,
// a file a killed run left taken over, and never a link followed.
TEST(PosixFileSystemTest, RunLockHasOneHolderAndLeavesNoFile) {
  ScopedTempDir dir;
  const std::string path = dir.file(".OUT.quorl-lock");
  FileHandle first = kNoFile;
  RunLockState state = RunLockState::kBusy;
  ASSERT_EQ(fs().lockRun(path, &first, &state), 0);
  ASSERT_EQ(state, RunLockState::kTaken);
  ASSERT_NE(first, kNoFile);
  FileHandle second = kNoFile;
  EXPECT_EQ(fs().lockRun(path, &second, &state), 0);
  EXPECT_EQ(state, RunLockState::kBusy);
  EXPECT_EQ(second, kNoFile);
  EXPECT_EQ(fs().unlockRun(path, first), 0);
  EXPECT_EQ(listDirectory(dir.path()), std::vector<std::string>{});
  // A lock file left behind, unlocked, as a run makes it: taken, and
  // removed at the end.
  writeFile(path, "");
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  ASSERT_EQ(fs().lockRun(path, &second, &state), 0);
  EXPECT_EQ(state, RunLockState::kTaken);
  EXPECT_EQ(fs().unlockRun(path, second), 0);
  EXPECT_FALSE(fileExists(path));
}

TEST(PosixFileSystemTest, RunLockWonOnAFileThatLostItsNameIsTakenAgain) {
  ScopedTempDir dir;
  const std::string path = dir.file(".OUT.quorl-lock");
  FileHandle first = kNoFile;
  RunLockState state = RunLockState::kBusy;
  ASSERT_EQ(fs().lockRun(path, &first, &state), 0);
  // Another holder's file under the name, and the first gone.
  int other = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(other, 0);
  EXPECT_EQ(fs().unlockRun(path, first), 0);
  writeFile(path + ".new", "");
  ASSERT_EQ(::chmod((path + ".new").c_str(), 0600), 0);
  int held = ::open((path + ".new").c_str(), O_RDONLY);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  ASSERT_EQ(::rename((path + ".new").c_str(), path.c_str()), 0);
  FileHandle second = kNoFile;
  EXPECT_EQ(fs().lockRun(path, &second, &state), 0);
  EXPECT_EQ(state, RunLockState::kBusy) << "the file now named is held";
  ::close(held);
  ::close(other);
}

TEST(PosixFileSystemTest, RunLockNeverFollowsALink) {
  ScopedTempDir dir;
  writeFile(dir.file("target"), "someone's");
  const std::string path = dir.file(".OUT.quorl-lock");
  ASSERT_EQ(::symlink("target", path.c_str()), 0);
  ASSERT_EQ(::symlink("absent", dir.file(".NEW.quorl-lock").c_str()), 0);
  for (const std::string& link : {path, dir.file(".NEW.quorl-lock")}) {
    FileHandle lock = kNoFile;
    RunLockState state = RunLockState::kTaken;
    EXPECT_EQ(fs().lockRun(link, &lock, &state), 0);
    EXPECT_EQ(state, RunLockState::kLink);
    EXPECT_EQ(lock, kNoFile);
  }
  EXPECT_EQ(readFile(dir.file("target")), "someone's");
  EXPECT_FALSE(fileExists(dir.file("absent")));
}

// A write error that the early flush met is reported by the file's sync,
// although the kernel would tell the fsync after it nothing.
TEST(PosixFileSystemTest, SyncGivesTheErrorAnEarlyFlushMet) {
  struct Case {
    int flushError;
    int syncResult;
  };
  for (const Case c : {Case{0, 0}, Case{EIO, EIO}, Case{ENOSPC, ENOSPC}}) {
    SCOPED_TRACE(c.flushError);
    ScopedTempDir dir;
    std::promise<void> flushed;
    auto fs = std::make_unique<PosixFileSystem>([&](int) {
      flushed.set_value();
      return c.flushError;
    });
    FileHandle fd = kNoFile;
    ASSERT_EQ(fs->createExclusive(dir.file("OUT.ANS"), &fd), 0);
    const std::string text(100000, 'x');
    std::size_t written = 0;
    ASSERT_EQ(fs->write(fd, text.data(), text.size(), &written), 0);
    ASSERT_EQ(fs->startWriteback(fd, 0, written), 0);
    flushed.get_future().wait();
    EXPECT_EQ(fs->sync(fd), c.syncResult);
    EXPECT_EQ(fs->close(fd), 0);
    EXPECT_EQ(readFile(dir.file("OUT.ANS")).size(), written);
  }
}

// The hint's writes are started on the flush thread, not by the caller,
// whom sync_file_range could keep waiting for room in the disk's queue.
TEST(PosixFileSystemTest, StartWritebackLeavesTheWritesToTheFlushThread) {
  ScopedTempDir dir;
  std::promise<void> flushed;
  std::mutex mutex;
  std::vector<std::thread::id> begun;
  std::uint64_t begunLength = 0;
  auto fs = std::make_unique<PosixFileSystem>(
      [&](int) {
        flushed.set_value();
        return 0;
      },
      [&](int, std::uint64_t offset, std::uint64_t length) {
        std::lock_guard lock(mutex);
        begun.push_back(std::this_thread::get_id());
        begunLength = offset + length;
        return 0;
      });
  FileHandle fd = kNoFile;
  ASSERT_EQ(fs->createExclusive(dir.file("OUT.ANS"), &fd), 0);
  const std::string text(100000, 'x');
  std::size_t written = 0;
  ASSERT_EQ(fs->write(fd, text.data(), text.size(), &written), 0);
  ASSERT_EQ(fs->startWriteback(fd, 0, written), 0);
  flushed.get_future().wait();
  EXPECT_EQ(fs->sync(fd), 0);
  EXPECT_EQ(fs->close(fd), 0);
  std::lock_guard lock(mutex);
  ASSERT_EQ(begun.size(), 1u);
  EXPECT_NE(begun[0], std::this_thread::get_id());
  EXPECT_EQ(begunLength, written);
}

// How much of a file the kernel holds in its cache, 0 to 1.
double cachedShare(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info;
  ::fstat(fd, &info);
  const std::size_t size = static_cast<std::size_t>(info.st_size);
  void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  ::close(fd);
  if (map == MAP_FAILED) return -1;
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> resident((size + page - 1) / page);
  const int result = ::mincore(map, size, resident.data());
  ::munmap(map, size);
  if (result != 0) return -1;
  return static_cast<double>(std::count_if(resident.begin(), resident.end(),
                                           [](unsigned char r) { return (r & 1) != 0; })) /
         static_cast<double>(resident.size());
}

// An old bulletin about to be replaced leaves the page cache while its
// replacement is written, bytes unchanged; one too small to matter (a
// night's) is left alone, and so is a file reached through a link.
TEST(PosixFileSystemTest, ReleaseCachedLetsALargeFilesPagesGoAndKeepsItsBytes) {
  ScopedTempDir dir;
  struct statfs where;
  ASSERT_EQ(::statfs(dir.path().c_str(), &where), 0);
  if (where.f_type == TMPFS_MAGIC) GTEST_SKIP() << "on tmpfs the pages are the file";
  std::string large;
  for (int i = 0; large.size() < 8 * 1024 * 1024; ++i) large += std::to_string(i) + ',';
  const std::string small(1024 * 1024, 's');
  writeFile(dir.file("OUT.ANS"), large);
  writeFile(dir.file("OUT.ASC"), small);
  ASSERT_EQ(::symlink(dir.file("OUT.ANS").c_str(), dir.file("LINK.ANS").c_str()), 0);
  ::sync();
  ASSERT_EQ(readFile(dir.file("OUT.ANS")), large);
  ASSERT_EQ(readFile(dir.file("OUT.ASC")), small);
  ASSERT_GT(cachedShare(dir.file("OUT.ANS")), 0.9);
  {
    PosixFileSystem fs([](int) { return 0; });
    fs.releaseCached(dir.file("LINK.ANS"));
    fs.releaseCached(dir.file("OUT.ASC"));
  }
  EXPECT_GT(cachedShare(dir.file("OUT.ANS")), 0.9);
  {
    PosixFileSystem fs([](int) { return 0; });
    fs.releaseCached(dir.file("OUT.ANS"));
  }  // its thread lets the pages go before it ends
  EXPECT_LT(cachedShare(dir.file("OUT.ANS")), 0.1);
  EXPECT_GT(cachedShare(dir.file("OUT.ASC")), 0.9);
  EXPECT_EQ(readFile(dir.file("OUT.ANS")), large);
}

// On tmpfs the pages are the file: nothing to let go, and no thread is
// started to walk them beside the writes.
TEST(PosixFileSystemTest, ReleaseCachedLeavesAFileInMemoryAlone) {
  char where[] = "/dev/shm/quorl-test.XXXXXX";
  struct statfs shm;
  if (::statfs("/dev/shm", &shm) != 0 || shm.f_type != TMPFS_MAGIC || ::mkdtemp(where) == nullptr)
    GTEST_SKIP() << "no tmpfs at /dev/shm";
  const std::string file = std::string(where) + "/OUT.ANS";
  writeFile(file, std::string(8 * 1024 * 1024, 'x'));
  auto threads = [] {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
      ++count;
    return count;
  };
  const std::size_t before = threads();
  {
    PosixFileSystem fs([](int) { return 0; });
    fs.releaseCached(file);
    EXPECT_EQ(threads(), before);
  }
  EXPECT_EQ(readFile(file), std::string(8 * 1024 * 1024, 'x'));
  ::unlink(file.c_str());
  ::rmdir(where);
}

std::size_t threadCount() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    ++count;
  return count;
}

// On tmpfs there is no disk to start on: a growing file's hints start no
// writes, no flush and no thread; on a disk they do.
TEST(PosixFileSystemTest, StartWritebackLeavesAFileInMemoryAlone) {
  char where[] = "/dev/shm/quorl-test.XXXXXX";
  struct statfs shm;
  if (::statfs("/dev/shm", &shm) != 0 || shm.f_type != TMPFS_MAGIC || ::mkdtemp(where) == nullptr)
    GTEST_SKIP() << "no tmpfs at /dev/shm";
  ScopedTempDir disk;
  struct statfs diskWhere;
  ASSERT_EQ(::statfs(disk.path().c_str(), &diskWhere), 0);
  for (const std::string& directory : {std::string(where), disk.path()}) {
    const bool inMemory = directory == where;
    SCOPED_TRACE(directory);
    if (!inMemory && diskWhere.f_type == TMPFS_MAGIC) continue;
    std::atomic<int> flushes{0}, begins{0};
    std::promise<void> flushed;
    {
      PosixFileSystem fs(
          [&](int) {
            if (++flushes == 1) flushed.set_value();
            return 0;
          },
          [&](int, std::uint64_t, std::uint64_t) {
            ++begins;
            return 0;
          });
      FileHandle fd = kNoFile;
      ASSERT_EQ(fs.createExclusive(directory + "/OUT.ANS", &fd), 0);
      const std::string text(100000, 'x');
      std::size_t written = 0;
      ASSERT_EQ(fs.write(fd, text.data(), text.size(), &written), 0);
      const std::size_t before = threadCount();
      EXPECT_EQ(fs.startWriteback(fd, 0, written), 0);
      EXPECT_EQ(fs.startWriteback(fd, 0, written), 0);
      EXPECT_EQ(threadCount(), before + (inMemory ? 0 : 1));
      // On the disk, the sync would make a flush not yet begun needless.
      if (!inMemory) flushed.get_future().wait();
      EXPECT_EQ(fs.sync(fd), 0);
      EXPECT_EQ(fs.close(fd), 0);
    }
    EXPECT_EQ(flushes > 0, !inMemory);
    EXPECT_EQ(begins > 0, !inMemory);
  }
  ::unlink((std::string(where) + "/OUT.ANS").c_str());
  ::rmdir(where);
}

// A bulletin given up without a sync is closed too; its number may then be
// another file's, so the early flush must be over by then.
TEST(PosixFileSystemTest, CloseWaitsForTheEarlyFlushOfItsFile) {
  ScopedTempDir dir;
  std::promise<void> begun;
  std::atomic<bool> ended{false};
  auto fs = std::make_unique<PosixFileSystem>([&](int) {
    begun.set_value();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ended = true;
    return 0;
  });
  FileHandle fd = kNoFile;
  ASSERT_EQ(fs->createExclusive(dir.file("OUT.ANS"), &fd), 0);
  std::size_t written = 0;
  ASSERT_EQ(fs->write(fd, "bytes", 5, &written), 0);
  ASSERT_EQ(fs->startWriteback(fd, 0, written), 0);
  begun.get_future().wait();
  EXPECT_EQ(fs->close(fd), 0);
  EXPECT_TRUE(ended);
}

// A temporary is made only where no file is, so that the program never
// writes into a file it did not make: a name that is taken, by a file or a
// symbolic link to one (or to where one would be), is refused with EEXIST
// and what it names stays as it was.
TEST(PosixFileSystemTest, ExclusiveCreateRefusesANameThatIsTaken) {
  ScopedTempDir dir;
  const std::string precious = dir.file("precious");
  writeFile(precious, "the sysop's bytes");
  writeFile(dir.file("taken"), "an old file");
  ASSERT_EQ(::symlink(precious.c_str(), dir.file("link").c_str()), 0);
  ASSERT_EQ(::symlink(dir.file("nowhere").c_str(), dir.file("dangling").c_str()), 0);
  struct Row {
    const char* name;
    const char* bytes;  // what the name reads as, before and after
  };
  for (const Row row :
       {Row{"taken", "an old file"}, Row{"link", "the sysop's bytes"}, Row{"dangling", nullptr}}) {
    SCOPED_TRACE(row.name);
    FileHandle fd = kNoFile;
    EXPECT_EQ(platformFileSystem().createExclusive(dir.file(row.name), &fd), EEXIST);
    EXPECT_EQ(fd, kNoFile);
    if (fd != kNoFile) {
      EXPECT_EQ(platformFileSystem().close(fd), 0);
    }
    if (row.bytes != nullptr) {
      EXPECT_EQ(readFile(dir.file(row.name)), row.bytes);
    }
  }
  EXPECT_EQ(readFile(precious), "the sysop's bytes");
  EXPECT_FALSE(fileExists(dir.file("nowhere")));
  EXPECT_EQ(listDirectory(dir.path()),
            (std::vector<std::string>{"dangling", "link", "precious", "taken"}));
}

// The leftover search reads a folder of any size a name at a time: only
// the names that fit the pattern reach the visitor, each once, and it may
// remove each as it goes. A folder that is not there is the one failure.
TEST(PosixFileSystemTest, VisitNamesHandsOverWhatFitsThePattern) {
  ScopedTempDir dir;
  std::vector<std::string> fitting;
  for (int i = 0; i < 2000; ++i) {
    const std::string number = std::to_string(1000 + i);
    writeFile(dir.file("OTHER" + number + ".TXT"), "");
    if (i % 100 == 0) {
      fitting.push_back("Q" + number + ".AN$");
      writeFile(dir.file(fitting.back()), "");
    }
  }
  // Near misses: one character more or less, another extension.
  for (const char* name : {"Q1000.AN", "Q10000.AN$", "Q1000.AS$", "q1000.AN$"})
    writeFile(dir.file(name), "");
  struct Remover final : NameVisitor {
    explicit Remover(const ScopedTempDir& directory) : directory(directory) {}
    void visit(std::string_view name) override {
      names.emplace_back(name);
      EXPECT_EQ(::unlink(directory.file(std::string(name)).c_str()), 0);
    }
    const ScopedTempDir& directory;
    std::vector<std::string> names;
  } remover(dir);
  EXPECT_EQ(fs().visitNames(dir.path(), "Q????.AN$", remover), 0);
  std::sort(remover.names.begin(), remover.names.end());
  EXPECT_EQ(remover.names, fitting);
  EXPECT_EQ(listDirectory(dir.path()).size(), 2004u);
  EXPECT_EQ(visitedNames(fs(), dir.path(), "Q????.AN$").names, std::vector<std::string>{});
  EXPECT_EQ(visitedNames(fs(), dir.file("nowhere"), "?").error, ENOENT);
}

}  // namespace
}  // namespace quorl
