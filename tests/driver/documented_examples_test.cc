// The lines the sysop's guide, the manual page and the diagnostics table
// show as the program's output for a bulletin it cannot make are its real
// output: each one found in them is made to happen, and the built program's
// lines compared with it.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "fixtures/caller_log_bytes.h"
#include "support/program_run.h"
#include "support/scoped_temp_dir.h"

namespace quorl::testing {
namespace {

// Where a documented line was found, and the console line just before it,
// if the document shows one there (the cron mail's two lines).
struct Example {
  std::string document;
  std::string line;
  std::string consoleLine;
};

// Every "quorl: cannot create /bbs/..." or "cannot take lock file" line, in
// Markdown (`...`), in a code block, or in roff (\fB...\fP).
std::vector<Example> examplesIn(const std::string& document) {
  const std::string text = readFile(document);
  static const std::regex example(
      "quorl: cannot (create|take lock file) /bbs/[^:`\\n\\\\]*: [^`\\n\\\\]*");
  static const std::regex consoleLine("Runtime error [0-9]{3} at [0-9A-F]{4}:[0-9A-F]{4}\\.");
  std::vector<Example> found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), example);
       it != std::sregex_iterator(); ++it) {
    Example one{document, it->str(), ""};
    // The line before, in a code block: "  Runtime error 003 at ...".
    const std::size_t lineStart = text.rfind('\n', static_cast<std::size_t>(it->position()));
    if (lineStart != std::string::npos && lineStart > 0) {
      const std::size_t previousStart = text.rfind('\n', lineStart - 1);
      const std::string previous =
          text.substr(previousStart == std::string::npos ? 0 : previousStart + 1,
                      lineStart - (previousStart == std::string::npos ? 0 : previousStart + 1));
      std::smatch shown;
      if (std::regex_search(previous, shown, consoleLine)) one.consoleLine = shown.str();
    }
    found.push_back(one);
  }
  return found;
}

// A documented failure made real under `bbs`: the caller log and base name
// to run with, and whom to run as (a read-only folder stops only a user
// who is not root).
struct Scenario {
  const char* line;  // as documented, under /bbs
  std::string log = "/bbs/LASTCALL.BBS";
  std::string base = "/bbs/text/YESTERDY";
  std::function<void(const std::string& bbs)> make = [](const std::string&) {};
  bool asAnotherUser = false;
  const char* console;
};

std::vector<Scenario> scenarios() {
  return {
      {.line = "quorl: cannot create /bbs/text/YESTERDY.ANS: No such file or directory",
       .make = [](const std::string& bbs) { ASSERT_EQ(::rmdir((bbs + "/text").c_str()), 0); },
       .console = "Runtime error 003 at 0001:0201."},
      {.line = "quorl: cannot create /bbs/text/YESTERDY.ANS: Permission denied",
       .make = [](const std::string& bbs) { ASSERT_EQ(::chmod((bbs + "/text").c_str(), 0555), 0); },
       .asAnotherUser = true,
       .console = "Runtime error 005 at 0001:0201."},
      {.line = "quorl: cannot create /bbs/CALLS.ANS: it is the caller log itself",
       .log = "/bbs/CALLS.ANS",
       .base = "/bbs/CALLS",
       .console = "Runtime error 005 at 0001:0201."},
      {.line = "quorl: cannot create /bbs/text/YESTERDY.ASC: it is a folder, not a file",
       .make =
           [](const std::string& bbs) {
             ASSERT_EQ(::mkdir((bbs + "/text/YESTERDY.ASC").c_str(), 0755), 0);
           },
       .console = "Runtime error 005 at 0002:0201."},
      {.line = "quorl: cannot take lock file /bbs/text/.YESTERDY.quorl-lock: it is a symbolic "
               "link; remove it",
       .make =
           [](const std::string& bbs) {
             ASSERT_EQ(::symlink("elsewhere", (bbs + "/text/.YESTERDY.quorl-lock").c_str()), 0);
           },
       .console = "Runtime error 005 at 0001:0207."},
  };
}

std::string under(const std::string& root, const std::string& documented) {
  std::string text = documented;
  for (std::size_t at = 0; (at = text.find("/bbs/", at)) != std::string::npos;
       at += root.size() + 5)
    text.replace(at, 4, root + "/bbs");
  return text;
}

TEST(DocumentedExamplesTest, EachDocumentedBulletinFailureIsTheProgramsRealOutput) {
  std::vector<Example> examples;
  for (const char* document : {QUORL_SOURCE_DIR "/docs/sysop.md",
                               QUORL_SOURCE_DIR "/docs/tables/diagnostics.md", QUORL_MAN_PAGE}) {
    const std::vector<Example> found = examplesIn(document);
    examples.insert(examples.end(), found.begin(), found.end());
  }
  // The two commonest set-up mistakes are shown, and a lock file refused.
  for (const char* shown :
       {"cannot create /bbs/text/YESTERDY.ANS: No such file or directory",
        "cannot create /bbs/text/YESTERDY.ANS: Permission denied", "cannot take lock file"}) {
    bool seen = false;
    for (const Example& example : examples) seen |= example.line.find(shown) != std::string::npos;
    EXPECT_TRUE(seen) << "no document shows " << shown;
  }
  const passwd* nobody = ::getpwnam("nobody");
  for (const Example& example : examples) {
    SCOPED_TRACE(example.document + ": " + example.line);
    const Scenario* scenario = nullptr;
    const std::vector<Scenario> all = scenarios();
    for (const Scenario& candidate : all)
      if (example.line == candidate.line) scenario = &candidate;
    ASSERT_NE(scenario, nullptr) << "a documented line this test cannot make happen";
    if (scenario->asAnotherUser && ::geteuid() == 0 && nobody == nullptr)
      GTEST_SKIP() << "needs a user nobody to be denied as root";

    ScopedTempDir dir;
    // Open to the user the run may be made as.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string bbs = dir.file("bbs");
    ASSERT_EQ(::mkdir(bbs.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((bbs + "/text").c_str(), 0755), 0);
    writeFile(under(dir.path(), scenario->log), numberedCallerLog(3));
    scenario->make(bbs);
    ChildSetup setup;
    setup.captureStandardError = true;
    if (scenario->asAnotherUser && ::geteuid() == 0) {
      setup.user = nobody->pw_uid;
      setup.group = nobody->pw_gid;
    }
    const ChildOutcome outcome = runChild(
        QUORL_BINARY, {under(dir.path(), scenario->log), under(dir.path(), scenario->base)}, setup);
    EXPECT_EQ(outcome.err, under(dir.path(), example.line) + "\n");
    EXPECT_EQ(outcome.out, std::string(scenario->console) + "\r\n");
    if (!example.consoleLine.empty()) {
      EXPECT_EQ(example.consoleLine, scenario->console);
    }
  }
}

}  // namespace
}  // namespace quorl::testing
