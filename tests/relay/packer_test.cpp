// Packing the line's bytes into datagrams: the default gap from the line's settings, the cuts in
// order and by reason, and the option texts the packing is given.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "relay/packer.h"
#include "relay/return_path.h"

namespace qv::relay {
namespace {

using namespace std::chrono_literals;

// Runs tables of rows through DefaultGap, Packer, ParseDelimiter and ParseDestination. The packer
// rows use invented times counted from one start point, so no test sleeps or depends on the
// machine's speed. Their reads go in through Packer::Add, then one CutWhenQuiet looks at the line,
// and both report to the same callback, which records the cuts in the order they come. In the
// parsers' rows an empty optional or a null host stands for a refused text.
struct GapCase {
  const char* name;
  std::optional<line::Settings> line;
  std::chrono::nanoseconds gap;
};

void PrintTo(const GapCase& row, std::ostream* out) { *out << row.name; }

const GapCase kGapCases[] = {
    {"Modbus9600_8N1", line::Settings{9600, 8, line::Parity::None, 1}, 3'645'833ns},
    {"Modbus9600_8E1", line::Settings{9600, 8, line::Parity::Even, 1}, 4'010'416ns},
    {"TwoStopBits19200_7O2", line::Settings{19200, 7, line::Parity::Odd, 2}, 2'005'208ns},
    {"Fast115200_8N1", line::Settings{115200, 8, line::Parity::None, 1}, 303'819ns},
    {"NoLineSettings", std::nullopt, 5ms},
};

class DefaultGapOf : public ::testing::TestWithParam<GapCase> {};

TEST_P(DefaultGapOf, IsThreeAndAHalfCharactersOrFiveMs) {
  EXPECT_EQ(DefaultGap(GetParam().line), GetParam().gap);
}

// The row names become part of the test names, so GoogleTest needs them unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rows, DefaultGapOf, ::testing::ValuesIn(kGapCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Reads at times after the start, then a look once the line has been quiet until `quietAt`.
struct Read {
  std::string bytes;
  std::chrono::microseconds at;
};
struct CutDatagram {
  std::string bytes;
  Cut why;
  bool operator==(const CutDatagram&) const = default;
};
void PrintTo(const CutDatagram& cut, std::ostream* out) {
  *out << '"' << cut.bytes << "\" " << static_cast<int>(cut.why);
}

// An empty delimiter means cuts by size and gap alone. Both quietAt and the reads' times count
// from the start, not from the read before.
struct PackCase {
  const char* name;
  std::chrono::microseconds gap;
  std::string delimiter;
  std::uint32_t maxSize;
  std::vector<Read> reads;
  std::chrono::microseconds quietAt;
  std::vector<CutDatagram> cuts;
};

void PrintTo(const PackCase& row, std::ostream* out) { *out << row.name; }

// With reads at 0 and 1000 us and a gap of 3600 us the cut is due at 4600 us: a look at 4700 cuts,
// one at 4500 does not. A look exactly at the due time cuts too, as the delimiter row shows at
// 1000 us.
const PackCase kPackCases[] = {
    {"ReadsCloserThanTheGapMakeOne",
     3600us,
     "",
     1472,
     {{"ab", 0us}, {"cd", 1000us}},
     4700us,
     {{"abcd", Cut::Gap}}},
    {"NotCutBeforeTheGapHasPassed", 3600us, "", 1472, {{"ab", 0us}, {"cd", 1000us}}, 4500us, {}},
    {"TheGapCountsFromTheLastByte", 1000us, "", 1472, {{"ab", 0us}, {"cd", 900us}}, 1800us, {}},
    {"DelimiterEndsTheDatagram",
     1000us,
     "\r\n",
     1472,
     {{"$A*1\r\n$B", 0us}},
     1000us,
     {{"$A*1\r\n", Cut::Delimiter}, {"$B", Cut::Gap}}},
    {"DelimiterAcrossTwoReads",
     1000us,
     "\r\n",
     1472,
     {{"x\r", 0us}, {"\ny", 10us}},
     2000us,
     {{"x\r\n", Cut::Delimiter}, {"y", Cut::Gap}}},
    {"SizeLimitCutsFirst",
     1000us,
     "",
     3,
     {{"abcdefg", 0us}},
     1000us,
     {{"abc", Cut::Size}, {"def", Cut::Size}, {"g", Cut::Gap}}},
    {"DelimiterAtTheSizeLimitCountsAsDelimiter",
     1000us,
     "\x03",
     3,
     {{"ab\x03", 0us}},
     5000us,
     {{"ab\x03", Cut::Delimiter}}},
};

class PackerCuts : public ::testing::TestWithParam<PackCase> {};

TEST_P(PackerCuts, WhereTheFirstReasonComes) {
  const PackCase& row = GetParam();
  Packer packer(row.gap, row.delimiter, row.maxSize);
  std::vector<CutDatagram> cuts;
  // Copies the bytes during the call, so the comparison at the end does not depend on how long the
  // packer's pointer stays valid.
  const auto keep = [&](const std::uint8_t* data, std::size_t length, Cut why) {
    cuts.push_back({std::string(reinterpret_cast<const char*>(data), length), why});
  };
  const Packer::Clock::time_point start{};
  for (const Read& read : row.reads) {
    packer.Add(reinterpret_cast<const std::uint8_t*>(read.bytes.data()), read.bytes.size(),
               start + read.at, keep);
  }
  packer.CutWhenQuiet(start + row.quietAt, keep);
  EXPECT_EQ(cuts, row.cuts);
  // Whatever is left is due at its gap after the last read.
  if (packer.Deadline()) {
    // A row not cut at its look checks this: reads at 0 and 900 us with a gap of 1000 us leave a
    // deadline of 1900 us.
    EXPECT_EQ(*packer.Deadline(), start + row.reads.back().at + row.gap);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, PackerCuts, ::testing::ValuesIn(kPackCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct DelimiterCase {
  const char* name;
  const char* text;
  std::optional<std::string> bytes;
};

void PrintTo(const DelimiterCase& row, std::ostream* out) { *out << row.name; }

// The texts hold the backslash itself, as typed in an option. In \x414 the escape takes 41, which
// is A, and the last 4 stays a plain character. The Nul row builds its string by count because the
// literal "\0" would convert to an empty one.
const DelimiterCase kDelimiterCases[] = {
    {"NewLine", "\\n", "\n"},
    {"CarriageReturnNewLine", "\\r\\n", "\r\n"},
    {"EtxInHex", "\\x03", "\x03"},
    {"TwoHexDigitsAtMost", "\\x414", "A4"},
    {"Backslash", "\\\\", "\\"},
    {"PlainText", "END", "END"},
    {"Nul", "\\0", std::string(1, '\0')},
    {"UnknownEscape", "\\q", std::nullopt},
    {"HexWithoutDigits", "\\xg", std::nullopt},
    {"TrailingBackslash", "a\\", std::nullopt},
    {"Empty", "", std::nullopt},
};

class DelimiterText : public ::testing::TestWithParam<DelimiterCase> {};

TEST_P(DelimiterText, GivesItsBytes) {
  EXPECT_EQ(ParseDelimiter(GetParam().text), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(Rows, DelimiterText, ::testing::ValuesIn(kDelimiterCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct DestinationCase {
  const char* text;
  const char* host;  // null: refused
  std::uint16_t port;
};

const DestinationCase kDestinationCases[] = {
    {"127.0.0.1:5000", "127.0.0.1", 5000},
    {"gps-sink.local:10110", "gps-sink.local", 10110},
    {"host:0", nullptr, 0},
    {"host:65536", nullptr, 0},
    {"host", nullptr, 0},
    {":5000", nullptr, 0},
    {"host:50x", nullptr, 0},
    {"host:", nullptr, 0},
};

// The ASSERT keeps a refused text from being dereferenced, so the port of a refused row is never
// compared. 65536 is one more than a 16-bit port can hold.
TEST(Destination, IsHostColonPort) {
  for (const DestinationCase& row : kDestinationCases) {
    const std::optional<Destination> parsed = ParseDestination(row.text);
    ASSERT_EQ(parsed.has_value(), row.host != nullptr) << row.text;
    if (parsed) {
      EXPECT_EQ(parsed->host, row.host) << row.text;
      EXPECT_EQ(parsed->port, row.port) << row.text;
    }
  }
}

}  // namespace
}  // namespace qv::relay
