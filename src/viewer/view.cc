/*
 * Turns a command line into drawn bulletins: parseOptions() fills an Options or returns an error
 * message, and runViewer() acts on the result. Each file that can be read goes through a decoder
 * of its own into a grid of cells, which is then rendered as terminal text, plain text or HTML.
 * Text is written as each file is done, while HTML is collected until the last one, because the
 * page's title may be made of the files' names. Output passes through one Writer, which remembers
 * a failure until finish() is asked; messages go to the separate error stream.
 */
#include "viewer/view.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "quorl_version.h"
#include "screen/screen_decoder.h"
#include "viewer/grid_output.h"

namespace quorl {
namespace {

// A change to the names formatNamed() knows or to the options parseOptions() takes needs the same
// change here.
constexpr std::string_view kUsage =
    "Usage: quorl-view [OPTION]... FILE...\n"
    "Draws BBS bulletins as an 80-column BBS terminal shows them.\n"
    "\n"
    "  --format=ans|avt|asc  read every FILE as ANSI, Avatar/0 or plain CP437\n"
    "                        text; by default each file's extension (.ANS, .AVT,\n"
    "                        .ASC, in any case) says which\n"
    "  --html                write one HTML page holding the bulletins\n"
    "  --title=TEXT          the page's title; by default the files' names\n"
    "  --fragment            write only the bulletins' HTML, to go into a page\n"
    "                        that links the style sheet --css writes\n"
    "  --css                 write only the style sheet of the HTML\n"
    "  --color=WHEN          colours: auto (on a terminal, the default), always\n"
    "                        or never\n"
    "  --help                show this help and exit\n"
    "  --version             show the version and exit\n"
    "\n"
    "Exit status: 0 drawn, 1 a file could not be read or the terminal is\n"
    "narrower than 80 columns, 2 a usage error.\n";

enum class Colour { kAuto, kAlways, kNever };
// kNone draws text, kPage wraps the pictures in a page, kFragment writes them bare, and
// kStyleSheet reads no file at all.
enum class Html { kNone, kPage, kFragment, kStyleSheet };

struct Options {
  // Empty until --format is given; then it overrides the extension of each file.
  std::optional<ScreenFormat> format;
  Html html = Html::kNone;
  // Empty means the names of the files drawn, joined by commas; a TEXT that is itself empty still
  // counts as given.
  std::optional<std::string> title;
  Colour colour = Colour::kAuto;
  bool help = false;
  bool version = false;
  std::vector<std::string> files;
};

// Changes only ASCII letters and so does not depend on the locale; other bytes pass through as
// they are.
std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::optional<ScreenFormat> formatNamed(std::string_view name) {
  std::string lower = lowered(name);
  if (lower == "ans") return ScreenFormat::kAnsi;
  if (lower == "avt") return ScreenFormat::kAvatar;
  if (lower == "asc") return ScreenFormat::kText;
  return std::nullopt;
}

// A path's file name, without its directory.
std::string_view fileName(std::string_view path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Looks at the file name alone, so a dot in a directory does not count: "news.avt/README" has no
// format. The last dot decides, so "a.b.ANS" is ANSI.
std::optional<ScreenFormat> formatOfFile(std::string_view path) {
  std::string_view name = fileName(path);
  std::size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos) return std::nullopt;
  return formatNamed(name.substr(dot + 1));
}

// Parses the arguments; a usage error comes back as its message.
std::optional<std::string> parseOptions(const std::vector<std::string>& arguments,
                                        Options& options) {
  bool optionsEnded = false;
  // Repeating the same HTML option is accepted; only a second, different one is an error.
  auto html = [&](Html kind) -> std::optional<std::string> {
    if (options.html != Html::kNone && options.html != kind)
      return std::string("--html, --fragment and --css exclude each other");
    options.html = kind;
    return std::nullopt;
  };
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    std::string_view word = argument;
    std::optional<std::string> problem;
    // A lone "-" is shorter than two characters and so is taken as a file name, as is anything
    // after "--".
    if (optionsEnded || word.size() < 2 || word[0] != '-') {
      options.files.push_back(argument);
    } else if (word == "--") {
      optionsEnded = true;
    } else if (word == "--help") {
      options.help = true;
    } else if (word == "--version") {
      options.version = true;
    } else if (word == "--html") {
      problem = html(Html::kPage);
    } else if (word == "--fragment") {
      problem = html(Html::kFragment);
    } else if (word == "--css") {
      problem = html(Html::kStyleSheet);
    } else if (word == "--title") {
      // The next argument is taken whatever it looks like: "--title --html" makes "--html" the
      // title and does not switch HTML on.
      if (++i == arguments.size()) return std::string("--title needs a TEXT");
      options.title = arguments[i];
    } else if (word.starts_with("--title=")) {
      options.title = argument.substr(8);
    } else if (word.starts_with("--format=")) {
      // The 9 is the length of "--format="; when the option is repeated, the last one counts.
      options.format = formatNamed(word.substr(9));
      if (!options.format) return "unknown format '" + argument.substr(9) + "' (ans, avt or asc)";
    } else if (word.starts_with("--color=")) {
      std::string when = lowered(word.substr(8));
      if (when == "auto") options.colour = Colour::kAuto;
      else if (when == "always") options.colour = Colour::kAlways;
      else if (when == "never") options.colour = Colour::kNever;
      else return "unknown --color value '" + argument.substr(8) + "' (auto, always or never)";
    } else {
      return "unknown option '" + argument + "'";
    }
    if (problem) return problem;
  }
  // Help and version need no FILE and skip the checks below, but an unknown option anywhere has
  // already been reported by the loop.
  if (options.help || options.version) return std::nullopt;
  // Checked after the loop so that --title may come before --html.
  if (options.title && options.html != Html::kPage)
    return std::string("--title is for the page that --html writes");
  if (options.html == Html::kStyleSheet) {
    if (!options.files.empty()) return std::string("--css takes no FILE");
    return std::nullopt;
  }
  if (options.files.empty()) return std::string("no FILE given");
  return std::nullopt;
}

// Lets callers write without checking each call: after a failure put() does nothing, and finish()
// gives the verdict once.
class Writer {
 public:
  explicit Writer(std::FILE* out) : out_(out) {}
  void put(std::string_view bytes) {
    if (bytes.empty() || failed_) return;
    if (std::fwrite(bytes.data(), 1, bytes.size(), out_) != bytes.size()) fail();
  }
  // Small output may still sit in the stream's buffer, so a full disk can first show up at this
  // flush. Ask for the result only after the last put().
  bool finish() {
    if (!failed_ && std::fflush(out_) != 0) fail();
    return !failed_;
  }
  int error() const { return error_; }

 private:
  void fail() {
    failed_ = true;
    // Taken right after the failing call, before another library call can change errno.
    error_ = errno;
  }

  std::FILE* out_;
  bool failed_ = false;
  int error_ = 0;
};

// The message is an argument, not the format, so a % in a file name is printed as it is.
void say(std::FILE* err, const std::string& message) {
  std::fprintf(err, "quorl-view: %s\n", message.c_str());
}

// Decodes one file, in blocks, up to kMaxViewedBytes. False (with the
// reason said) when it cannot be read.
bool decodeFile(const std::string& path, ScreenDecoder& decoder, std::FILE* err) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    say(err, "cannot read " + path + ": " + std::strerror(errno));
    return false;
  }
  // Closes the file on each way out from here on.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(file, std::fclose);
  std::array<char, 64 * 1024> block;
  std::size_t total = 0;
  for (;;) {
    // Asks for one byte beyond the limit to tell a file that just fits from a longer one. At
    // exactly 4 MiB, 64 full blocks are followed by a read of 1 byte that gets 0, and the loop
    // ends without a message; a longer file gets that byte and is reported.
    std::size_t want = std::min(block.size(), kMaxViewedBytes + 1 - total);
    std::size_t got = std::fread(block.data(), 1, want, file);
    // A short count means either an error or the end of the file; ferror() tells which.
    if (got < want && std::ferror(file)) {
      say(err, "cannot read " + path + ": " + std::strerror(errno));
      return false;
    }
    // Drops the extra byte. The subtraction cannot wrap, since the loop is left as soon as total
    // passes the limit.
    std::size_t used = std::min(got, kMaxViewedBytes - total);
    decoder.feed(std::string_view(block.data(), used));
    total += got;
    if (total > kMaxViewedBytes) {
      say(err, path + ": longer than " + std::to_string(kMaxViewedBytes >> 20) +
                   " MiB; only its start is drawn");
      break;
    }
    if (got < want) break;  // the end of the file
  }
  // Comes after the last feed and before the screen is read, also for a file cut at the limit.
  decoder.finish();
  const DecodedScreen& screen = decoder.screen();
  // This and the next message are only notes: the file still counts as drawn and leaves the exit
  // status alone.
  if (screen.grid.clipped())
    say(err, path + ": only the first " + std::to_string(CellGrid::kMaxRows) + " rows are drawn");
  if (!screen.unknown.empty())
    say(err, path + ": " + std::to_string(screen.unknown.count()) +
                 (screen.unknown.count() == 1 ? " code" : " codes") + " not understood, left out");
  return true;
}

}  // namespace

int runViewer(const std::vector<std::string>& arguments, const OutputTerminal& terminal,
              std::FILE* out, std::FILE* err) {
  Options options;
  if (std::optional<std::string> problem = parseOptions(arguments, options)) {
    say(err, *problem);
    std::fputs("Try 'quorl-view --help'.\n", err);
    return 2;
  }
  Writer writer(out);
  if (options.help || options.version) {
    // With both options given, --help wins.
    writer.put(options.help ? kUsage : std::string_view("quorl-view " QUORL_VERSION_TEXT "\n"));
    return writer.finish() ? 0 : 1;
  }
  if (options.html == Html::kStyleSheet) {
    writer.put(htmlStyleSheet());
    return writer.finish() ? 0 : 1;
  }

  // The formats are settled for the whole list before a file is opened or a byte written, so one
  // unknown extension gives status 2 and no partial output. formats[i] belongs to files[i].
  std::vector<ScreenFormat> formats;
  for (const std::string& file : options.files) {
    std::optional<ScreenFormat> format = options.format ? options.format : formatOfFile(file);
    if (!format) {
      say(err, file + ": not .ANS, .AVT or .ASC; name its format with --format");
      std::fputs("Try 'quorl-view --help'.\n", err);
      return 2;
    }
    formats.push_back(*format);
  }
  // Only text drawn on a terminal of known width is refused: a width of 0 passes, as do HTML and
  // redirected output.
  if (options.html == Html::kNone && terminal.isTerminal && terminal.columns > 0 &&
      terminal.columns < CellGrid::kColumns) {
    say(err, "the terminal is " + std::to_string(terminal.columns) +
                 " columns wide; a bulletin needs " + std::to_string(CellGrid::kColumns));
    return 1;
  }
  // kNever meets neither condition and so selects plain text, even on a terminal.
  bool colour =
      options.colour == Colour::kAlways || (options.colour == Colour::kAuto && terminal.isTerminal);

  int status = 0;
  std::string htmlBody;
  std::string title;
  for (std::size_t i = 0; i < options.files.size(); ++i) {
    // A new decoder for each file keeps the cursor, colours and notes of one bulletin out of the
    // next.
    std::unique_ptr<ScreenDecoder> decoder = makeScreenDecoder(formats[i]);
    if (!decodeFile(options.files[i], *decoder, err)) {
      // The other files are still drawn; the failure is kept for the exit status.
      status = 1;
      continue;
    }
    const CellGrid& grid = decoder->screen().grid;
    if (options.html != Html::kNone) {
      htmlBody += htmlPicture(grid);
      // "a/X.ANS" and "b/Y.AVT" give "X.ANS, Y.AVT"; files that could not be read are not named.
      title += (title.empty() ? "" : ", ") + std::string(fileName(options.files[i]));
    } else {
      writer.put(colour ? terminalText(grid) : plainText(grid));
    }
  }
  // Written even if no file could be read: the body is then empty and the status 1.
  if (options.html == Html::kPage) writer.put(htmlPage(options.title.value_or(title), htmlBody));
  if (options.html == Html::kFragment) writer.put(htmlBody);
  // Must follow the last put(), and turns a status of 0 into 1 when the output did not get out.
  if (!writer.finish()) {
    say(err, std::string("cannot write to standard output: ") + std::strerror(writer.error()));
    return 1;
  }
  return status;
}

}  // namespace quorl
