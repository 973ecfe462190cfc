// The built quorl-view with its output going to a pipe: the sample's
// bulletins as text and as an HTML page, its options and exit statuses,
// and hostile files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "screen/cell_grid.h"
#include "support/cp437_glyphs.h"
#include "support/scoped_temp_dir.h"
#include "viewer/view.h"
#include "viewer/viewer_support.h"

namespace quorl::testing {
namespace {

const char* const kExtensions[] = {".ANS", ".AVT", ".ASC"};
const std::string kMebibytes = std::to_string(kMaxViewedBytes >> 20);

TEST(ViewerTest, DrawsEachSampleBulletinAsItsGrid) {
  const SampleBulletins& sample = SampleBulletins::get();
  for (const char* extension : kExtensions) {
    SCOPED_TRACE(extension);
    ViewRun run = runViewer({sample.path(extension)});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, gridText(decodedGrid(sample.path(extension))));
  }
}

// The three formats draw one screen; the .ASC has its credit one column
// further left.
TEST(ViewerTest, TheThreeSampleBulletinsGiveTheSameGrid) {
  const SampleBulletins& sample = SampleBulletins::get();
  const std::string ansi = runViewer({sample.path(".ANS")}).out;
  EXPECT_EQ(runViewer({sample.path(".AVT")}).out, ansi);

  std::string text = runViewer({sample.path(".ASC")}).out;
  std::size_t credit = text.find("[Generated");
  ASSERT_NE(credit, std::string::npos);
  text.insert(credit, " ");
  EXPECT_EQ(text, ansi);
  // Caller lines and footer included: 5 header rows, 11 callers, the
  // footer's rule and its 0x01.
  EXPECT_EQ(std::count(ansi.begin(), ansi.end(), '\n'), 18);
}

TEST(ViewerTest, ColourAlwaysOnAPipePaintsEveryCellAndResetsEachRow) {
  const SampleBulletins& sample = SampleBulletins::get();
  ViewRun run = runViewer({"--color=always", sample.path(".ANS")});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.substr(0, 10), "\x1B[0;37;40m");  // row 1 starts light grey on black
  std::size_t rows = 0;
  for (std::size_t at = 0; (at = run.out.find("\x1B[0m\r\n", at)) != std::string::npos; at += 6)
    ++rows;
  EXPECT_EQ(rows, 18u);
  EXPECT_TRUE(run.out.ends_with("\x1B[0m\r\n"));
  EXPECT_NE(run.out.find("\x1B[0;91;40mY"), std::string::npos);  // bold red is bright red
}

// ---------------------------------------------------------------------------
// The HTML page.

// The cells an HTML page's `pre` shows, read back: each glyph with the
// attribute its span's classes name (none: light grey on black).
struct HtmlCell {
  std::string glyph;
  int attribute;
  bool drawn = false;  ///< in a span that draws it
};

// A block or box-drawing glyph is a span of its own inside its run's span,
// with the classes "g gXX" (XX its CP437 byte); it must hold that glyph.
std::vector<std::vector<HtmlCell>> htmlCells(std::string_view pre) {
  std::vector<std::vector<HtmlCell>> rows(1);
  std::vector<int> open;  // the attribute outside each open span
  int attribute = 0x07;
  std::string drawn;  // the glyph the innermost "g" span draws
  for (std::size_t at = 0; at < pre.size();) {
    if (pre.substr(at).starts_with("<span class=\"")) {
      std::size_t end = pre.find("\">", at);
      std::string classes(pre.substr(at + 13, end - at - 13));
      open.push_back(attribute);
      if (classes.starts_with("g g")) {
        drawn = cp437Glyph(static_cast<unsigned char>(std::stoi(classes.substr(3), nullptr, 16)));
        at = end + 2;
        continue;
      }
      attribute = 0x07;
      for (std::size_t from = 0; from < classes.size();) {
        std::size_t space = classes.find(' ', from);
        std::string name = classes.substr(from, space - from);
        if (name[0] == 'f') attribute = (attribute & 0xF0) | std::stoi(name.substr(1));
        if (name[0] == 'b') attribute = (attribute & 0x8F) | std::stoi(name.substr(1)) << 4;
        if (name == "k") attribute |= 0x80;
        from = space == std::string::npos ? classes.size() : space + 1;
      }
      at = end + 2;
    } else if (pre.substr(at).starts_with("</span>")) {
      if (open.empty()) {
        ADD_FAILURE() << "a span closed that is not open, at " << at;
        return rows;
      }
      attribute = open.back();
      open.pop_back();
      drawn.clear();
      at += 7;
    } else if (pre[at] == '<') {
      ADD_FAILURE() << "unexpected tag in the pre at " << at;
      return rows;
    } else if (pre[at] == '\n') {
      rows.emplace_back();
      ++at;
    } else if (pre[at] == '&') {
      std::size_t end = pre.find(';', at);
      std::string entity(pre.substr(at, end + 1 - at));
      std::string glyph = entity == "&amp;"    ? "&"
                          : entity == "&lt;"   ? "<"
                          : entity == "&gt;"   ? ">"
                          : entity == "&quot;" ? "\""
                                               : "?";
      EXPECT_NE(glyph, "?") << entity;
      rows.back().push_back({glyph, attribute, !drawn.empty()});
      at = end + 1;
    } else {
      auto lead = static_cast<unsigned char>(pre[at]);
      std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
      std::string glyph(pre.substr(at, length));
      if (!drawn.empty()) {
        EXPECT_EQ(glyph, drawn) << "a drawn cell's glyph, at " << at;
      }
      rows.back().push_back({glyph, attribute, !drawn.empty()});
      at += length;
    }
  }
  rows.pop_back();  // after the last row's line end
  return rows;
}

std::vector<std::string> preContents(const std::string& page) {
  std::vector<std::string> contents;
  const std::string open = "<pre class=\"bulletin\">";
  for (std::size_t at = 0; (at = page.find(open, at)) != std::string::npos;) {
    std::size_t end = page.find("</pre>", at);
    contents.push_back(page.substr(at + open.size(), end - at - open.size()));
    at = end;
  }
  return contents;
}

std::string textOf(const std::vector<std::vector<HtmlCell>>& rows) {
  std::string text;
  for (const auto& row : rows) {
    std::string line;
    for (const HtmlCell& cell : row) line += cell.glyph;
    text += line.erase(line.find_last_not_of(' ') + 1) + "\n";
  }
  return text;
}

void expectPageShowsGrid(std::string_view pre, const CellGrid& grid) {
  std::vector<std::vector<HtmlCell>> rows = htmlCells(pre);
  EXPECT_EQ(textOf(rows), gridText(grid));
  for (std::size_t r = 0; r < rows.size(); ++r) {
    int row = static_cast<int>(r) + 1;
    for (int column = 1; column <= CellGrid::kColumns; ++column) {
      Cell cell = grid.at(row, column);
      if (static_cast<std::size_t>(column) > rows[r].size()) {
        // Left out only as blanks in the page's own colours.
        EXPECT_EQ(cell.attribute, 0x07) << row << "," << column;
        continue;
      }
      EXPECT_EQ(rows[r][column - 1].glyph, cp437Glyph(static_cast<unsigned char>(cell.glyph)))
          << row << "," << column;
      EXPECT_EQ(rows[r][column - 1].attribute, cell.attribute) << row << "," << column;
      // The shades, box-drawing lines and blocks (CP437 0xB0 to 0xDF) are
      // drawn by the page, every other glyph by the font.
      auto byte = static_cast<unsigned char>(cell.glyph);
      EXPECT_EQ(rows[r][column - 1].drawn, byte >= 0xB0 && byte <= 0xDF) << row << "," << column;
    }
  }
}

TEST(ViewerHtmlTest, PageShowsTheGridsTextAndColours) {
  const SampleBulletins& sample = SampleBulletins::get();
  std::vector<std::string> all;
  for (const char* extension : kExtensions) {
    SCOPED_TRACE(extension);
    ViewRun run = runViewer({"--html", sample.path(extension)});
    EXPECT_EQ(run.status, 0);
    std::vector<std::string> pres = preContents(run.out);
    ASSERT_EQ(pres.size(), 1u);
    expectPageShowsGrid(pres[0], decodedGrid(sample.path(extension)));
    all.push_back(sample.path(extension));
  }
  // Several files: one page, one picture each, in order.
  ViewRun run = runViewer({"--html", all[0], all[1], all[2]});
  std::vector<std::string> pres = preContents(run.out);
  ASSERT_EQ(pres.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) expectPageShowsGrid(pres[i], decodedGrid(all[i]));
}

TEST(ViewerHtmlTest, PageIsSelfContainedAndEscapesTheText) {
  ScopedTempDir dir;
  const std::string path = dir.file("<b>&\".ASC");
  writeFile(path, "<script>alert(\"&amp;\")</script>\r\n");
  ViewRun run = runViewer({"--html", path});
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.out.starts_with("<!DOCTYPE html>\n"));
  EXPECT_TRUE(run.out.ends_with("</html>\n"));
  EXPECT_EQ(run.out.find("<script"), std::string::npos);
  EXPECT_EQ(run.out.find("<link"), std::string::npos);
  EXPECT_EQ(run.out.find(" src="), std::string::npos);
  EXPECT_NE(run.out.find("<title>&lt;b&gt;&amp;&quot;.ASC</title>"), std::string::npos);
  std::vector<std::string> pres = preContents(run.out);
  ASSERT_EQ(pres.size(), 1u);
  EXPECT_EQ(textOf(htmlCells(pres[0])), "<script>alert(\"&amp;\")</script>\n");
}

// The page's title is the files' names, or --title; --fragment writes the
// page's body alone and --css its style sheet alone, for a board's own page.
TEST(ViewerHtmlTest, TitleFragmentAndStyleSheet) {
  const SampleBulletins& sample = SampleBulletins::get();
  const std::string ans = sample.path(".ANS"), asc = sample.path(".ASC");
  const std::string page = runViewer({"--html", ans, asc}).out;
  EXPECT_NE(page.find("<title>YESTERDAY.ANS, YESTERDAY.ASC</title>"), std::string::npos);
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--html", "--title", "Calls & <more>", ans},
        std::vector<std::string>{"--title=Calls & <more>", "--html", ans}}) {
    ViewRun titled = runViewer(arguments);
    EXPECT_EQ(titled.status, 0);
    EXPECT_NE(titled.out.find("<title>Calls &amp; &lt;more&gt;</title>"), std::string::npos);
  }

  const std::size_t body = page.find("<body>\n") + 7;
  ViewRun fragment = runViewer({"--fragment", ans, asc});
  EXPECT_EQ(fragment.status, 0);
  EXPECT_EQ(fragment.out, page.substr(body, page.find("</body>") - body));
  EXPECT_EQ(preContents(fragment.out).size(), 2u);

  // The page's style is the sheet after a rule for the page's own body; the
  // sheet has rules for the screens alone, to go into any page.
  ViewRun sheet = runViewer({"--css"});
  EXPECT_EQ(sheet.status, 0);
  const std::string style = page.substr(0, page.find("</style>"));
  EXPECT_TRUE(style.ends_with("}\n" + sheet.out)) << style;
  EXPECT_NE(sheet.out.find(".bulletin .gDB"), std::string::npos);
  for (std::size_t at = 0; at < sheet.out.size();) {
    std::size_t end = sheet.out.find('\n', at);
    std::string line = sheet.out.substr(at, end - at);
    if (line.find('{') != std::string::npos) {
      EXPECT_TRUE(line.starts_with(".bulletin ") || line.starts_with("pre.bulletin ") ||
                  line.starts_with("@keyframes bulletin-"))
          << line;
    }
    at = end + 1;
  }
}

// ---------------------------------------------------------------------------
// Options, messages and exit statuses.

TEST(ViewerOptionsTest, StatusesAndMessages) {
  const SampleBulletins& sample = SampleBulletins::get();
  ScopedTempDir dir;
  writeFile(dir.file("NOTES"), "hello\r\n");
  writeFile(dir.file("yesterday.ans"), readFile(sample.path(".ANS")));
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    int status;
    std::string out;  ///< a text the output holds ("" for none at all)
    std::string err;  ///< the same for standard error
  };
  const std::string missing = dir.file("GONE.ANS");
  // clang-format off
  const Case cases[] = {
      {"help", {"--help"}, 0, "Usage: quorl-view [OPTION]... FILE...", ""},
      {"version", {"--version"}, 0, "quorl-view " QUORL_VERSION "\n", ""},
      {"no file", {}, 2, "", "quorl-view: no FILE given\nTry 'quorl-view --help'.\n"},
      {"unknown option", {"--colour", sample.path(".ANS")}, 2, "",
       "quorl-view: unknown option '--colour'"},
      {"unknown format", {"--format=rip", sample.path(".ANS")}, 2, "", "unknown format 'rip'"},
      {"unknown colour", {"--color=sometimes", sample.path(".ANS")}, 2, "", "'sometimes'"},
      {"no extension", {sample.path(".ANS"), dir.file("NOTES")}, 2, "",
       dir.file("NOTES") + ": not .ANS, .AVT or .ASC; name its format with --format"},
      {"format named", {"--format=asc", dir.file("NOTES")}, 0, "hello\n", ""},
      {"extension in lower case", {dir.file("yesterday.ans")}, 0, "Marta Kowalczyk", ""},
      {"ANSI read as text shows its codes", {"--format=asc", sample.path(".ANS")}, 0,
       "←[?7h←[40m←[2J", ""},
      {"missing file, the others drawn", {missing, sample.path(".AVT")}, 1, "Marta Kowalczyk",
       "quorl-view: cannot read " + missing + ": No such file or directory\n"},
      {"a directory", {"--format=ans", dir.path()}, 1, "",
       "quorl-view: cannot read " + dir.path() + ": Is a directory\n"},
      {"-- ends the options", {"--", sample.path(".ASC")}, 0, "Marta Kowalczyk", ""},
      {"a title without a page", {"--title=x", sample.path(".ANS")}, 2, "",
       "quorl-view: --title is for the page that --html writes\n"},
      {"a title for the fragment", {"--fragment", "--title=x", sample.path(".ANS")}, 2, "",
       "--title is for the page"},
      {"--title at the end", {"--html", sample.path(".ANS"), "--title"}, 2, "",
       "quorl-view: --title needs a TEXT\n"},
      {"a page and a fragment", {"--html", "--fragment", sample.path(".ANS")}, 2, "",
       "quorl-view: --html, --fragment and --css exclude each other\n"},
      {"a style sheet of a file", {"--css", sample.path(".ANS")}, 2, "",
       "quorl-view: --css takes no FILE\n"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ViewRun run = runViewer(c.arguments);
    EXPECT_EQ(run.status, c.status);
    if (c.out.empty()) EXPECT_EQ(run.out, "");
    else EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
    if (c.err.empty()) EXPECT_EQ(run.err, "");
    else EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
  }
}

// ---------------------------------------------------------------------------
// Hostile files: drawn as far as they make sense, within bounded output, and
// nothing of theirs reaches the terminal but glyphs.

std::string randomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random() & 0xFF);
  return bytes;
}

// True when every escape sequence is a colour from a reset and the only
// other control bytes are the row ends.
bool onlyColoursAndRowEnds(const std::string& out) {
  for (std::size_t at = 0; at < out.size(); ++at) {
    auto byte = static_cast<unsigned char>(out[at]);
    if (byte == '\r' || byte == '\n') continue;
    if (byte == 0x1B) {
      if (out.compare(at, 3, "\x1B[0") != 0) return false;
      std::size_t end = out.find_first_not_of("0123456789;", at + 2);
      if (end == std::string::npos || out[end] != 'm') return false;
      at = end;
      continue;
    }
    if (byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

TEST(ViewerHostileTest, DrawsWhatMakesSenseWithinBounds) {
  ScopedTempDir dir;
  struct Case {
    const char* what;
    const char* name;
    std::string bytes;
    std::string shows;  ///< a text the plain output holds
    std::string says;   ///< a text standard error holds ("" for nothing, "*" any)
  };
  // clang-format off
  const Case cases[] = {
      {"ESC[ cut short", "CUT.ANS", "Hello\x1B[", "Hello\n", "1 code not understood"},
      {"ESC[ with parameters cut short", "CUT2.ANS", "Hello\x1B[1;3", "Hello\n",
       "1 code not understood"},
      {"repeat code at the end", "REPEAT.AVT", "Hello\x19", "Hello\n", "1 code not understood"},
      {"repeat code without its count", "REPEAT2.AVT", "Hello\x19-", "Hello\n",
       "1 code not understood"},
      {"attribute code alone", "ALONE.AVT", "Hello\x16", "Hello\n", "1 code not understood"},
      {"unknown codes", "UNKNOWN.ANS", "\x1B[5AHi\x1B[u\x1B[K", "Hi\n", "3 codes not understood"},
      {"far away cursor", "FAR.ANS", "\x1B[99999999999;99999999999Hx\x1B[1;1Hy", "y\n",
       "only the first 10000 rows are drawn"},
      {"very long line", "LONG.ASC", std::string(2'000'000, 'x'), std::string(80, 'x') + "\n",
       "only the first 10000 rows are drawn"},
      {"very long ANSI line", "LONG.ANS", std::string(2'000'000, '-'),
       std::string(80, '-') + "\n", "only the first 10000 rows are drawn"},
      {"random bytes as ANSI", "RANDOM.ANS", randomBytes(1 << 20, 1), "", "not understood"},
      {"random bytes as Avatar", "RANDOM.AVT", randomBytes(1 << 20, 2), "", "not understood"},
      {"random bytes as text", "RANDOM.ASC", randomBytes(1 << 20, 3), "", "*"},
      {"longer than the viewer reads", "HUGE.AVT", std::string(kMaxViewedBytes + 1000, '\x0C'), "",
       "longer than " + kMebibytes + " MiB; only its start is drawn"},
  };
  // clang-format on
  // A row at most: 80 glyphs of up to 3 bytes and, in colour, a colour per
  // cell and the row's end.
  const std::size_t plainBound = CellGrid::kMaxRows * (80 * 3 + 1);
  const std::size_t colourBound = CellGrid::kMaxRows * (80 * (3 + 16) + 6);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.file(c.name);
    writeFile(path, c.bytes);
    ViewRun plain = runViewer({path});
    EXPECT_EQ(plain.status, 0);
    EXPECT_LE(plain.out.size(), plainBound);
    EXPECT_NE(plain.out.find(c.shows), std::string::npos);
    if (c.says.empty()) {
      EXPECT_EQ(plain.err, "");
    } else if (c.says != "*") {
      EXPECT_NE(plain.err.find(c.says), std::string::npos) << plain.err;
    }
    EXPECT_TRUE(onlyColoursAndRowEnds(plain.out));
    EXPECT_EQ(plain.out.find('\x1B'), std::string::npos);

    ViewRun coloured = runViewer({"--color=always", path});
    EXPECT_EQ(coloured.status, 0);
    EXPECT_LE(coloured.out.size(), colourBound);
    EXPECT_TRUE(onlyColoursAndRowEnds(coloured.out));
  }
}

// A file that never ends is read no further than any other.
TEST(ViewerHostileTest, EndlessFileStops) {
  ViewRun run = runViewer({"--format=avt", "/dev/zero"});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.err.find("/dev/zero: longer than " + kMebibytes + " MiB"), std::string::npos)
      << run.err;
}

}  // namespace
}  // namespace quorl::testing
