// The flood's stream check catches what it is there to catch: a datagram cut, corrupted, out of
// order or without its suffix, in a stream fed in pieces of any size.
#include "tests/robustness/flood_datagram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using qv::test::FloodStreamChecker;

constexpr std::uint32_t kSizes[] = {0, 1, 2, 15, 16, 17, 1000, 65507};
constexpr std::size_t kPiece = 7;

Bytes Noise() {
  Bytes noise(1 << 17);
  std::iota(noise.begin(), noise.end(), std::uint8_t{3});
  return noise;
}

// The datagrams of kSizes with sequence numbers 0, 1, ..., each followed by suffix.
std::vector<Bytes> Datagrams(const std::string& suffix) {
  const Bytes noise = Noise();
  std::vector<Bytes> datagrams;
  Bytes datagram;
  std::uint32_t sequence = 0;
  for (const std::uint32_t size : kSizes) {
    qv::test::MakeFloodDatagram(sequence++, size, noise, datagram);
    if (size == 0) continue;  // an empty datagram relays nothing
    datagram.insert(datagram.end(), suffix.begin(), suffix.end());
    datagrams.push_back(datagram);
  }
  return datagrams;
}

Bytes Join(const std::vector<Bytes>& datagrams) {
  Bytes stream;
  for (const Bytes& datagram : datagrams) stream.insert(stream.end(), datagram.begin(), datagram.end());
  return stream;
}

FloodStreamChecker Check(const Bytes& stream, const std::string& suffix) {
  FloodStreamChecker checker(suffix);
  for (std::size_t at = 0; at < stream.size(); at += kPiece)
    checker.Feed(std::span(stream).subspan(at, std::min(kPiece, stream.size() - at)));
  checker.Finish();
  return checker;
}

TEST(FloodStreamCheckerTest, TakesEveryWholeDatagramWithAndWithoutSuffix) {
  for (const std::string suffix : {"", "\r\n"}) {
    const std::vector<Bytes> datagrams = Datagrams(suffix);
    const FloodStreamChecker checker = Check(Join(datagrams), suffix);
    EXPECT_EQ(checker.Error(), "") << "suffix " << suffix.size();
    EXPECT_EQ(checker.Datagrams(), datagrams.size()) << "suffix " << suffix.size();
  }
}

struct Fault {
  const char* name;
  std::string suffix;
  std::function<void(std::vector<Bytes>&)> make;
  const char* reported;
};

void PrintTo(const Fault& fault, std::ostream* out) { *out << fault.name; }

class FloodStreamFaultTest : public ::testing::TestWithParam<Fault> {};

TEST_P(FloodStreamFaultTest, IsReported) {
  std::vector<Bytes> datagrams = Datagrams(GetParam().suffix);
  GetParam().make(datagrams);
  const FloodStreamChecker checker = Check(Join(datagrams), GetParam().suffix);
  EXPECT_NE(checker.Error().find(GetParam().reported), std::string::npos) << checker.Error();
}

// Datagrams(): [0] 1 byte, [1] 2, [2] 15, [3] 16, [4] 17, [5] 1000, [6] 65507.
INSTANTIATE_TEST_SUITE_P(
    Faults, FloodStreamFaultTest,
    ::testing::Values(
        Fault{"FlippedPayloadByte", "", [](auto& d) { d[5][500] ^= 1; }, "fails its checksum"},
        Fault{"FlippedSequenceNumber", "", [](auto& d) { d[6][4] ^= 1; }, "fails its checksum"},
        Fault{"FlippedSmallDatagramByte", "", [](auto& d) { d[2][9] ^= 1; }, "corrupted datagram"},
        Fault{"CutShortAtTheEnd", "", [](auto& d) { d[6].pop_back(); }, "cut short"},
        Fault{"CutShortInTheMiddle", "", [](auto& d) { d[5].resize(600); }, "fails its checksum"},
        Fault{"StrayByte", "", [](auto& d) { d[3].insert(d[3].begin(), 0x00); }, "starts no datagram"},
        Fault{"Swapped", "", [](auto& d) { std::swap(d[5], d[6]); }, "after datagram"},
        Fault{"Repeated", "", [](auto& d) { d.push_back(d[6]); }, "after datagram"},
        Fault{"SuffixMissing", "\r\n", [](auto& d) { d[4].resize(d[4].size() - 2); }, "suffix"},
        Fault{"SuffixMangled", "\r\n", [](auto& d) { d[5].back() = 'x'; }, "suffix"}),
    [](const ::testing::TestParamInfo<Fault>& info) { return std::string(info.param.name); });

}  // namespace
