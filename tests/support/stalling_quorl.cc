// The program itself, but its file system stops for good at one chosen call,
// so a test can signal it at a known point of a run:
//   stalling_quorl OPERATION N CALLER-LOG BASE-NAME
// stops at the Nth call of OPERATION (create, write, sync, rename or open),
// before making it. Everything else is the real program.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "driver/program.h"
#include "io/file_system.h"

namespace {

class StallingFileSystem final : public quorl::FileSystem {
 public:
  StallingFileSystem(std::string operation, int nth)
      : real_(quorl::platformFileSystem()), operation_(std::move(operation)), nth_(nth) {}

  int openForReading(const std::string& path, quorl::FileHandle* file) override {
    at("open");
    return real_.openForReading(path, file);
  }
  int read(quorl::FileHandle file, void* buffer, std::size_t size, std::size_t* got) override {
    return real_.read(file, buffer, size, got);
  }
  int size(quorl::FileHandle file, std::uint64_t* bytes) override {
    return real_.size(file, bytes);
  }
  int createExclusive(const std::string& path, quorl::FileHandle* file) override {
    at("create");
    return real_.createExclusive(path, file);
  }
  int write(quorl::FileHandle file, const void* bytes, std::size_t size,
            std::size_t* written) override {
    at("write");
    return real_.write(file, bytes, size, written);
  }
  int sync(quorl::FileHandle file) override {
    at("sync");
    return real_.sync(file);
  }
  int close(quorl::FileHandle file) override { return real_.close(file); }
  int rename(const std::string& from, const std::string& to) override {
    at("rename");
    return real_.rename(from, to);
  }
  int remove(const std::string& path) override { return real_.remove(path); }
  int syncDirectory(const std::string& directory) override {
    return real_.syncDirectory(directory);
  }

 private:
  // Says on standard error that it has stopped, then waits for a signal.
  void at(const char* operation) {
    if (operation_ != operation || ++count_ != nth_) return;
    static const char kStopped[] = "stalled\n";
    ::write(2, kStopped, sizeof kStopped - 1);
    for (;;) ::pause();
  }

  quorl::FileSystem& real_;
  std::string operation_;
  int nth_;
  int count_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 127;
  StallingFileSystem fs(argv[1], std::atoi(argv[2]));
  // The program sees its own name and the arguments after the stop point.
  argv[2] = argv[0];
  return quorl::runProcess(argc - 2, argv + 2, fs);
}
