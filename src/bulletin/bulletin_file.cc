#include "bulletin/bulletin_file.h"

#include <csignal>
#include <cstring>
#include <random>

namespace quorl {
namespace {

constexpr int kCreateAttempts = 100;
// How much is written before the disk is asked to start on it.
constexpr std::uint64_t kWritebackStep = 4 * 1024 * 1024;
// The longest file name common file systems take, and what the temporary
// name adds to the target's: a leading dot, a dot and the random suffix.
constexpr std::size_t kNameMax = 255;
constexpr std::size_t kSuffixSize = 8;
constexpr std::size_t kTemporaryExtra = 2 + kSuffixSize;

// The directory part of a path, for creating the temporary file beside the
// target so that the final rename stays within one file system.
void splitPath(const std::string& path, std::string* directory,
               std::string* file) {
  std::string::size_type start = fileNameStart(path);
  if (start == 0) {
    directory->assign(1, '.');
  } else {
    directory->assign(path, 0, start == 1 ? 1 : start - 1);
  }
  file->assign(path, start, std::string::npos);
}

// The temporary file being written, kept where a signal handler can reach
// it without allocating.
char unfinishedPath[4096];
volatile std::sig_atomic_t haveUnfinished = 0;

void noteUnfinished(const std::string& path) {
  if (path.size() >= sizeof unfinishedPath) return;
  std::memcpy(unfinishedPath, path.c_str(), path.size() + 1);
  haveUnfinished = 1;
}

std::string randomSuffix(std::mt19937_64& random) {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string suffix(kSuffixSize, ' ');
  for (char& c : suffix) c = kLetters[random() % (sizeof kLetters - 1)];
  return suffix;
}

}  // namespace

BulletinFile::BulletinFile(FileSystem& fs, std::string target, Subject subject)
    : fs_(fs), target_(std::move(target)), subject_(subject) {
  std::string file;
  splitPath(target_, &directory_, &file);
  // A target whose name just fits must not fail for its temporary's name.
  if (file.size() > kNameMax - kTemporaryExtra) file.resize(kNameMax - kTemporaryExtra);
  // The target's own directory part, separator and all, keeps the
  // temporary on the target's file system (and drive).
  std::string::size_type start = fileNameStart(target_);
  std::string prefix =
      (start == 0 ? std::string("./") : target_.substr(0, start)) + "." + file + ".";
  std::random_device seed;
  std::mt19937_64 random((static_cast<std::uint64_t>(seed()) << 32) ^ seed());
  // An exclusive create never follows a planted file or link; on a clash
  // another unpredictable name is tried.
  int error = 0;
  for (int attempt = 0; attempt < kCreateAttempts && (attempt == 0 || isNameTaken(error));
       ++attempt) {
    std::string candidate = prefix + randomSuffix(random);
    error = fs_.createExclusive(candidate, &fd_);
    if (error == 0) temporary_ = std::move(candidate);
  }
  if (error == 0) noteUnfinished(temporary_);
  if (error != 0) {
    fd_ = kNoFile;
    fail(Operation::kBulletinCreate, error);
  }
}

BulletinFile::~BulletinFile() {
  if (committed_) return;
  if (fd_ != kNoFile) fs_.close(fd_);
  if (!temporary_.empty()) fs_.remove(temporary_);
  haveUnfinished = 0;
}

void removeUnfinishedBulletin() noexcept {
  if (haveUnfinished) removeFileFromSignalHandler(unfinishedPath);
  haveUnfinished = 0;
}

void BulletinFile::fail(Operation operation, int error) {
  // The sysop knows the bulletin by its own name, not its temporary's.
  throw IoFailure{subject_, operation, error,
                  operation == Operation::kDirectorySync ? directory_ : target_};
}

void BulletinFile::drain(std::string_view pending) {
  const char* bytes = pending.data();
  std::size_t left = pending.size();
  while (left > 0) {
    std::size_t written = 0;
    int error = fs_.write(fd_, bytes, left, &written);
    if (error != 0) fail(Operation::kBulletinWrite, error);
    if (written == 0) fail(Operation::kBulletinWrite, 0);  // short write
    bytes += written;
    left -= written;
  }
  written_ += pending.size();
  // Left to the end, the sync at commit would write a whole bulletin while
  // the program waits; started as the file grows, the disk writes while the
  // program works. Only a hint: the sync at commit still waits for every
  // byte and reports any failure, so a failure here is not one.
  if (written_ - writebackFrom_ >= kWritebackStep) {
    fs_.startWriteback(fd_, writebackFrom_, written_ - writebackFrom_);
    writebackFrom_ = written_;
  }
}

void BulletinFile::commit() {
  drainBlock();
  if (int error = fs_.sync(fd_); error != 0) fail(Operation::kBulletinSync, error);
  FileHandle fd = fd_;
  fd_ = kNoFile;
  if (int error = fs_.close(fd); error != 0) fail(Operation::kBulletinClose, error);
  if (int error = fs_.rename(temporary_, target_); error != 0)
    fail(Operation::kBulletinRename, error);
  committed_ = true;
  haveUnfinished = 0;
  if (int error = fs_.syncDirectory(directory_); error != 0)
    fail(Operation::kDirectorySync, error);
}

}  // namespace quorl
