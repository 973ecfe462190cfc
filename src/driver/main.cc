#include "driver/process.h"
#include "io/file_system.h"

int main(int argc, char** argv) {
  return quorl::runProcess(argc, argv, quorl::platformFileSystem());
}
