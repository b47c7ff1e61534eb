// The flood's stream check catches what it is there to catch: a datagram corrupted, out of order
// or without its suffix, in a stream fed in pieces of any size; and it lets a datagram be cut short
// where a loop ended during its write, but only into its leading part followed by the start of the
// next loop's datagram or by the end of the stream.
#include "tests/robustness/flood_datagram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using qv::test::FloodStreamChecker;

// Sizes 1, 2 and 15 take the short tagged form, 16 is a header with no payload, 17 a header with
// one payload byte, and 65507 the upper limit. The position in this list is the sequence number,
// so the 1000-byte datagram is number 6.
constexpr std::uint32_t kSizes[] = {0, 1, 2, 15, 16, 17, 1000, 65507};
// Shorter than the 16-byte header, so a header is spread over at least three calls of Feed and the
// checker has to wait for the rest of it.
constexpr std::size_t kPiece = 7;

// Built once, on first use, and kept until the program ends. The checkers hold only a span into
// it, so it has to outlive each of them, including those that Check returns by value.
const Bytes& Noise() {
  static const Bytes noise = qv::test::MakeFloodNoise(1);
  return noise;
}

// The datagrams of kSizes with sequence numbers 0, 1, ..., each followed by suffix.
std::vector<Bytes> Datagrams(const std::string& suffix) {
  const Bytes& noise = Noise();
  std::vector<Bytes> datagrams;
  Bytes datagram;
  std::uint32_t sequence = 0;
  for (const std::uint32_t size : kSizes) {
    // The sequence number advances before the empty datagram is skipped, so element i of the
    // result carries number i + 1: d[5] in the tests below is the one that messages call datagram
    // 6.
    qv::test::MakeFloodDatagram(sequence++, size, noise, datagram);
    if (size == 0) continue;  // an empty datagram relays nothing
    datagram.insert(datagram.end(), suffix.begin(), suffix.end());
    datagrams.push_back(datagram);
  }
  return datagrams;
}

Bytes Join(const std::vector<Bytes>& datagrams) {
  Bytes stream;
  for (const Bytes& datagram : datagrams)
    stream.insert(stream.end(), datagram.begin(), datagram.end());
  return stream;
}

// Feeds the stream in order, the last piece holding what is left over: 16 bytes go in as 7, 7 and
// 2. Finish comes after the last piece, because only then can the checker tell a cut at the end
// from bytes still to come.
FloodStreamChecker Check(const Bytes& stream, const std::string& suffix) {
  FloodStreamChecker checker(suffix, Noise());
  for (std::size_t at = 0; at < stream.size(); at += kPiece)
    checker.Feed(std::span(stream).subspan(at, std::min(kPiece, stream.size() - at)));
  checker.Finish();
  return checker;
}

TEST(FloodStreamCheckerTest, TakesEveryWholeDatagramWithAndWithoutSuffix) {
  for (const std::string suffix : {"", "\r\n"}) {
    const std::vector<Bytes> datagrams = Datagrams(suffix);
    const FloodStreamChecker checker = Check(Join(datagrams), suffix);
    // The suffix is reported by its length, since a carriage return and line feed would not show
    // in the message.
    EXPECT_EQ(checker.Error(), "") << "suffix " << suffix.size();
    EXPECT_EQ(checker.Datagrams(), datagrams.size()) << "suffix " << suffix.size();
    EXPECT_EQ(checker.Cuts(), 0u) << "suffix " << suffix.size();
  }
}

// Datagrams(): [0] 1 byte, [1] 2, [2] 15, [3] 16, [4] 17, [5] 1000, [6] 65507.
using Change = std::function<void(std::vector<Bytes>&)>;

// One edit of the datagram list and the number of cuts it must produce. An edit has to leave at
// least one byte of each datagram it shortens; one that vanished entirely would be neither whole
// nor cut, and the sum in the test would fall short.
struct Cut {
  const char* name;
  std::string suffix;
  Change make;
  std::uint64_t cuts;
};

void PrintTo(const Cut& cut, std::ostream* out) { *out << cut.name; }

class FloodStreamCutTest : public ::testing::TestWithParam<Cut> {};

TEST_P(FloodStreamCutTest, IsCounted) {
  std::vector<Bytes> datagrams = Datagrams(GetParam().suffix);
  GetParam().make(datagrams);
  const FloodStreamChecker checker = Check(Join(datagrams), GetParam().suffix);
  EXPECT_EQ(checker.Error(), "");
  EXPECT_EQ(checker.Cuts(), GetParam().cuts);
  EXPECT_EQ(checker.Datagrams() + checker.Cuts(), datagrams.size());
}

// Cuts the datagram just before a byte of its payload that is the first of the next one, so
// that the next datagram's first byte agrees with what the cut one would have had there.
void CutWhereTheNextAgrees(std::vector<Bytes>& d) {
  // The search starts past the header, so the header stays whole. If the first match is at index
  // 300, bytes 0 to 299 remain and the next datagram puts the same value at 300, so comparing
  // bytes finds its first difference only after the real cut.
  d[5].resize(std::find(d[5].begin() + qv::test::kFloodHeaderSize, d[5].end(), d[6][0]) -
              d[5].begin());
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, FloodStreamCutTest,
    ::testing::Values(Cut{"LargeDatagram", "", [](auto& d) { d[5].resize(600); }, 1},
                      Cut{"SmallDatagram", "", [](auto& d) { d[2].resize(8); }, 1},
                      Cut{"SmallDatagramToItsTag", "", [](auto& d) { d[2].resize(1); }, 1},
                      Cut{"InsideTheSequenceNumber", "", [](auto& d) { d[5].resize(6); }, 1},
                      Cut{"InsideTheSize", "", [](auto& d) { d[5].resize(10); }, 1},
                      Cut{"InsideTheChecksum", "", [](auto& d) { d[3].resize(13); }, 1},
                      Cut{"WhereTheNextDatagramAgreesByChance", "", CutWhereTheNextAgrees, 1},
                      Cut{"BeforeTheSuffix", "\r\n", [](auto& d) { d[4].resize(17); }, 1},
                      Cut{"InsideTheSuffix", "\r\n", [](auto& d) { d[5].pop_back(); }, 1},
                      Cut{"AtTheEnd", "", [](auto& d) { d[6].pop_back(); }, 1},
                      Cut{"InsideTheHeaderAtTheEnd", "", [](auto& d) { d[6].resize(6); }, 1},
                      Cut{"TwiceInOneStream", "\r\n",
                          [](auto& d) {
                            d[2].resize(8);
                            d[6].resize(30000);
                          },
                          2},
                      Cut{"AlsoTheNextLoopsFirstDatagram", "",
                          [](auto& d) {
                            d[4].resize(10);
                            d[5].resize(600);
                          },
                          2}),
    [](const ::testing::TestParamInfo<Cut>& info) { return std::string(info.param.name); });

struct Fault {
  const char* name;
  std::string suffix;
  Change make;
  const char* reported;
};

void PrintTo(const Fault& fault, std::ostream* out) { *out << fault.name; }

class FloodStreamFaultTest : public ::testing::TestWithParam<Fault> {};

TEST_P(FloodStreamFaultTest, IsReported) {
  std::vector<Bytes> datagrams = Datagrams(GetParam().suffix);
  GetParam().make(datagrams);
  const FloodStreamChecker checker = Check(Join(datagrams), GetParam().suffix);
  // A substring is enough, so a case can name just the part of the message that matters to it.
  EXPECT_NE(checker.Error().find(GetParam().reported), std::string::npos) << checker.Error();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FloodStreamFaultTest,
    ::testing::Values(Fault{"FlippedPayloadByte", "", [](auto& d) { d[5][500] ^= 1; },
                            "datagram 6 (1000 bytes) differs from what was sent at byte 500"},
                      Fault{"FlippedSequenceNumber", "", [](auto& d) { d[6][4] ^= 1; },
                            "datagram 6 (65507 bytes) differs from what was sent at byte 12"},
                      Fault{"FlippedSmallDatagramByte", "", [](auto& d) { d[2][9] ^= 1; },
                            "a datagram of 15 bytes differs from what was sent at byte 9"},
                      Fault{"CutShortAndCorrupted", "",
                            [](auto& d) {
                              d[5].resize(600);
                              d[5][500] ^= 1;
                            },
                            "differs from what was sent at byte 500"},
                      Fault{"CutSmallDatagramCorrupted", "",
                            [](auto& d) {
                              d[2].resize(8);
                              d[2][5] ^= 1;
                            },
                            "a datagram of 15 bytes differs from what was sent at byte 5"},
                      Fault{"CutNotFollowedByADatagram", "",
                            [](auto& d) {
                              d[5].resize(600);
                              d[6][0] = 0x00;
                            },
                            "no datagram starts where it could have been cut short"},
                      Fault{"CutFollowedByACorruptedHeader", "",
                            [](auto& d) {
                              d[5].resize(600);
                              d[6][14] ^= 1;
                            },
                            "no datagram starts where it could have been cut short"},
                      Fault{"CutFollowedByAnEarlierDatagram", "",
                            [](auto& d) {
                              std::swap(d[5], d[6]);
                              d[5].resize(30000);
                            },
                            "datagram 6 after datagram 7"},
                      Fault{"CorruptedAndCutShortAtTheEnd", "",
                            [](auto& d) {
                              d[6].resize(30000);
                              d[6][20000] ^= 1;
                            },
                            "differs from what was sent at byte 20000"},
                      Fault{"HeaderCorruptedAtTheEnd", "",
                            [](auto& d) {
                              d[6].resize(6);
                              d[6][2] = 0x00;
                            },
                            "without its magic bytes"},
                      Fault{"StrayByte", "", [](auto& d) { d[3].insert(d[3].begin(), 0x00); },
                            "starts no datagram"},
                      Fault{"Swapped", "", [](auto& d) { std::swap(d[5], d[6]); },
                            "after datagram"},
                      Fault{"Repeated", "", [](auto& d) { d.push_back(d[6]); }, "after datagram"},
                      Fault{"SuffixMangled", "\r\n", [](auto& d) { d[5].back() = 'x'; }, "suffix"}),
    [](const ::testing::TestParamInfo<Fault>& info) { return std::string(info.param.name); });

}  // namespace
