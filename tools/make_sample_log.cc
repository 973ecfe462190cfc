// Writes a realistic caller log: the bundled sample (a fixed evening of
// calls), or any number of generated calls for measuring at scale.
//
//   make_sample_log OUT            the sample in tests/data/LASTCALL.BBS
//   make_sample_log OUT COUNT [SEED]   COUNT generated calls
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "fixtures/caller_log_bytes.h"

namespace {

using quorl::testing::RecordBytes;

// One row of the built-in sample. Node and speed are cast to 8 and 16 bits when a record is built,
// so they must stay within 0-255 and 0-65535; one sample row sits at both limits.
struct Call {
  int node;
  const char* name;
  const char* location;
  int speed;  // 0: a call that never got past the log-in
  int times;
  const char* logOn;
  const char* logOff;
};

// Yesterday evening on a three-line board.
// clang-format off
constexpr Call kSample[] = {
    {1, "Marta Kowalczyk", "Gdansk, Poland", 14400, 212, "07:02", "07:31"},
    {2, "Jim Ostrander", "Duluth, MN", 2400, 17, "07:45", "08:03"},
    {1, "The Night Owl", "Somewhere Dark", 9600, 1534, "08:10", "09:55"},
    {3, "Henrietta Bloomfield-Carrington", "Kingston upon Thames, Surrey UK", 28800, 3, "09:12", "09:20"},
    {2, "Sysop", "Local", 0, 9999, "10:00", "10:00"},
    {1, "Ray Dubois", "Montreal, QC", 19200, 88, "12:30", "13:04"},
    {12, "Ana Lucia Ferreira", "Porto Alegre, Brazil", 33600, 41, "14:15", "14:58"},
    {3, "New User", "", 1200, 1, "16:40", "16:42"},
    {2, "Piotr Nowak", "Krakow", 0, 5, "17:05", "17:05"},
    {255, "Modem Tester", "Lab Line", 65535, 1000, "18:20", "18:21"},
    {1, "Cathy \x8A" "lise Roux", "Qu\x82" "bec", 16800, 73, "19:47", "20:30"},
    {2, "Bo", "Oslo", 2400, 0, "21:11", "21:59"},
    {104, "Dee Ramsbottom", "Leeds, UK", 57600, 451, "23:02", "23:58"},
};
// clang-format on

const char* const kFirstNames[] = {"Alex",  "Sam",   "Kim",  "Jo",   "Lee",   "Pat",
                                   "Chris", "Robin", "Dana", "Toni", "Marek", "Ines"};
const char* const kLastNames[] = {"Smith",  "Novak",  "Garcia",  "Okafor",   "Lindqvist",
                                  "Tanaka", "Moreau", "O'Brien", "Kowalski", "Rossi"};
// The empty entry leaves about one generated call in nine without a location.
const char* const kPlaces[] = {"Tulsa, OK",    "Leeds, UK", "Hamburg",
                               "Lyon, France", "Osaka",     "Porto",
                               "Winnipeg, MB", "Perth, WA", ""};
// Has no 0, since the loop in main decides separately which calls never logged in.
const int kSpeeds[] = {1200, 2400, 9600, 14400, 19200, 28800, 33600};

// Turns minutes since midnight, which must not be negative, into HH:MM. Hours wrap, so a call may
// end the next day: 1439 + 89 = 1528 gives 25 % 24 = 1 and 28, "01:28".
std::string clock(int minutes) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", (minutes / 60) % 24, minutes % 60);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: %s OUT [COUNT [SEED]]\n", argv[0]);
    return 2;
  }
  // Binary mode keeps the record bytes as they are where text mode would translate line ends. An
  // existing OUT is emptied.
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  auto emit = [&](const RecordBytes& record) {
    std::string bytes = record.bytes();
    std::fwrite(bytes.data(), 1, bytes.size(), out);
  };
  if (argc == 2) {
    for (const Call& c : kSample)
      emit(RecordBytes()
               .node(static_cast<std::uint8_t>(c.node))
               .name(c.name)
               .location(c.location)
               .speed(static_cast<std::uint16_t>(c.speed))
               .times(c.times)
               .logOn(c.logOn)
               .logOff(c.logOff));
  } else {
    // A COUNT that is zero, negative or not a number gives no calls and an empty file.
    long count = std::strtol(argv[2], nullptr, 10);
    // The seed is 1 unless SEED is given, so the same build with the same arguments writes the
    // same log. Adding or moving a draw below changes the calls that follow.
    std::mt19937 random(argc == 4 ? static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)) : 1u);
    // Takes the table by reference so that it stays an array and sizeof gives its length; as a
    // pointer it would not.
    auto pick = [&](const auto& table) {
      return table[random() % (sizeof table / sizeof table[0])];
    };
    for (long i = 0; i < count; ++i) {
      int on = static_cast<int>(random() % 1440);
      std::string name = std::string(pick(kFirstNames)) + " " + pick(kLastNames);
      emit(RecordBytes()
               .node(static_cast<std::uint8_t>(1 + random() % 4))
               .name(name)
               .location(pick(kPlaces))
               // About one call in five never logged in.
               .speed(static_cast<std::uint16_t>(random() % 5 == 0 ? 0 : pick(kSpeeds)))
               .times(static_cast<std::int32_t>(1 + random() % 2000))
               .logOn(clock(on))
               .logOff(clock(on + static_cast<int>(random() % 90))));
    }
  }
  // Closing writes out what is still buffered, so a failure of that last write is reported here.
  if (std::fclose(out) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
