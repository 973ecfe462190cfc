#include "bulletin/bulletin_file.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <random>
#include <vector>

namespace quorl {
namespace {

constexpr int kNameAttempts = 100;
// How much is written before the disk is asked to start on it.
constexpr std::uint64_t kWritebackStep = 4 * 1024 * 1024;
// The longest file name common file systems take, and what the temporary
// name adds to the target's: a leading dot, a dot and the random suffix.
constexpr std::size_t kNameMax = 255;
constexpr std::size_t kSuffixSize = 8;
constexpr std::size_t kTemporaryExtra = 2 + kSuffixSize;
constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// The directory part of a path, for creating the temporary file beside the
// target so that the final rename stays within one file system.
void splitPath(const std::string& path, std::string* directory, std::string* file) {
  *directory = directoryPart(path);
  file->assign(path, fileNameStart(path), std::string::npos);
}

// The named temporary file being written, kept where a signal handler can
// reach it without allocating. It is set before the file is made, so there
// is no moment in which the file exists and the handler does not know it.
char unfinishedPath[8192];
volatile std::sig_atomic_t haveUnfinished = 0;

void noteUnfinished(const std::string& path) {
  haveUnfinished = 0;
  if (path.size() >= sizeof unfinishedPath) return;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(unfinishedPath, path.c_str(), path.size() + 1);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  haveUnfinished = 1;
}

void forgetUnfinished() { haveUnfinished = 0; }

std::string randomSuffix(std::mt19937_64& random) {
  std::string suffix(kSuffixSize, ' ');
  for (char& c : suffix) c = kLetters[random() % (sizeof kLetters - 1)];
  return suffix;
}

bool isSuffixLetter(char c) { return c != '\0' && std::strchr(kLetters, c) != nullptr; }

std::mt19937_64 seededRandom() {
  std::random_device seed;
  return std::mt19937_64((static_cast<std::uint64_t>(seed()) << 32) ^ seed());
}

}  // namespace

BulletinFile::BulletinFile(FileSystem& fs, std::string target)
    : fs_(fs), target_(std::move(target)) {
  std::string file;
  splitPath(target_, &directory_, &file);
  // A target whose name just fits must not fail for its temporary's name.
  if (file.size() > kNameMax - kTemporaryExtra) file.resize(kNameMax - kTemporaryExtra);
  stem_ = "." + file + ".";
  // The target's own directory part, separator and all, keeps the
  // temporary on the target's file system (and drive).
  std::string::size_type start = fileNameStart(target_);
  directoryPrefix_ = start == 0 ? std::string("./") : target_.substr(0, start);
}

std::optional<BulletinFile::Failure> BulletinFile::create() {
  removeAbandonedTemporaries();
  int error = fs_.createTemporary(target_, &fd_);
  if (error == kNotSupported) error = createNamed();
  if (error != 0) {
    fd_ = kNoFile;
    return failureOf(Step::kCreate, error);
  }
  // While this lock is held, other runs leave the file alone. Where there
  // are no locks, they cannot lock it either, and so leave it alone too.
  bool locked = false;
  static_cast<void>(fs_.lockExclusive(fd_, &locked));
  return std::nullopt;
}

// What is left of a failed bulletin goes; errors are moot by then.
BulletinFile::~BulletinFile() {
  if (committed_) return;
  if (fd_ != kNoFile) static_cast<void>(fs_.close(fd_));
  if (!temporary_.empty()) static_cast<void>(fs_.remove(temporary_));
  forgetUnfinished();
}

void removeUnfinishedBulletin() noexcept {
  if (haveUnfinished) removeFileFromSignalHandler(unfinishedPath);
  haveUnfinished = 0;
}

std::string BulletinFile::inDirectory(const std::string& name) const {
  return directoryPrefix_ + name;
}

void BulletinFile::removeAbandonedTemporaries() {
  // A run killed outright cannot remove its named temporary file. Such
  // files are unlocked once their writer is gone; one still locked belongs
  // to a run that is writing it now.
  std::vector<std::string> names;
  if (fs_.listDirectory(directory_, &names) != 0) return;
  for (const std::string& name : names) {
    if (name.size() != stem_.size() + kSuffixSize || !name.starts_with(stem_)) continue;
    bool ours = true;
    for (std::size_t i = stem_.size(); i < name.size(); ++i) ours = ours && isSuffixLetter(name[i]);
    if (!ours) continue;
    const std::string path = inDirectory(name);
    FileHandle file = kNoFile;
    if (fs_.openForReading(path, &file) != 0) continue;
    bool locked = false;
    // Whatever fails here leaves a file for the next run to try again.
    if (fs_.lockExclusive(file, &locked) == 0 && locked) static_cast<void>(fs_.remove(path));
    static_cast<void>(fs_.close(file));
  }
}

template <typename Make>
int BulletinFile::underFreshName(Make make) {
  std::mt19937_64 random = seededRandom();
  // On a clash another unpredictable name is tried. (A clash with a file of
  // that very random name is the one case where a signal could remove a
  // file not ours, before the name is forgotten again.)
  int error = 0;
  for (int attempt = 0; attempt < kNameAttempts && (attempt == 0 || isNameTaken(error));
       ++attempt) {
    std::string candidate = inDirectory(stem_ + randomSuffix(random));
    noteUnfinished(candidate);
    error = make(candidate);
    if (error == 0) {
      temporary_ = std::move(candidate);
    } else {
      forgetUnfinished();
    }
  }
  return error;
}

int BulletinFile::createNamed() {
  // An exclusive create never follows a planted file or link.
  return underFreshName(
      [this](const std::string& name) { return fs_.createExclusive(name, &fd_); });
}

int BulletinFile::nameUnnamed() {
  return underFreshName([this](const std::string& name) { return fs_.nameTemporary(fd_, name); });
}

BulletinFile::Failure BulletinFile::failureOf(Step step, int error) const {
  // The sysop knows the bulletin by its own name, not its temporary's.
  return {step, error, step == Step::kDirectorySync ? directory_ : target_};
}

void BulletinFile::drain(std::string_view pending) {
  if (failure_) return;
  const char* bytes = pending.data();
  std::size_t left = pending.size();
  while (left > 0) {
    std::size_t written = 0;
    int error = fs_.write(fd_, bytes, left, &written);
    // Nothing written is a short write (error 0).
    if (error != 0 || written == 0) {
      failure_ = failureOf(Step::kWrite, error);
      return;
    }
    bytes += written;
    left -= written;
  }
  written_ += pending.size();
  // Left to the end, the sync at commit would write a whole bulletin while
  // the program waits; started as the file grows, the disk writes while the
  // program works. Only a hint: the sync at commit still waits for every
  // byte and reports any failure, so a failure here is not one.
  if (written_ - writebackFrom_ >= kWritebackStep) {
    static_cast<void>(fs_.startWriteback(fd_, writebackFrom_, written_ - writebackFrom_));
    writebackFrom_ = written_;
  }
}

std::optional<BulletinFile::Failure> BulletinFile::commit() {
  drainBlock();
  if (failure_) return failure_;
  if (int error = fs_.sync(fd_); error != 0) return failureOf(Step::kSync, error);
  // A file without a name gets one only now, for the rename: until here a
  // kill of any kind leaves nothing behind.
  if (temporary_.empty()) {
    if (int error = nameUnnamed(); error != 0) return failureOf(Step::kRename, error);
  }
  FileHandle fd = fd_;
  fd_ = kNoFile;
  if (int error = fs_.close(fd); error != 0) return failureOf(Step::kClose, error);
  if (int error = fs_.rename(temporary_, target_); error != 0)
    return failureOf(Step::kRename, error);
  committed_ = true;
  forgetUnfinished();
  if (int error = fs_.syncDirectory(directory_); error != 0)
    return failureOf(Step::kDirectorySync, error);
  return std::nullopt;
}

}  // namespace quorl
