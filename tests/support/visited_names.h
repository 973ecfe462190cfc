// The names a file system's visitNames hands over, collected, in the order
// the directory gave them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "io/file_system.h"

namespace quorl::testing {

struct VisitedNames {
  int error = 0;
  std::vector<std::string> names;
};

inline VisitedNames visitedNames(FileSystem& fs, const std::string& directory,
                                 std::string_view pattern) {
  struct Collector final : NameVisitor {
    void visit(std::string_view name) override { names.emplace_back(name); }
    std::vector<std::string> names;
  } collector;
  VisitedNames visited;
  visited.error = fs.visitNames(directory, pattern, collector);
  visited.names = std::move(collector.names);
  return visited;
}

}  // namespace quorl::testing
