// The SDK's example converters, built as shared objects and run through the converter step.
#include <gtest/gtest.h>

#include <optional>

#include "tests/converter/relay.h"
#include "tests/converter/test_plugin.h"

namespace {

using qv::test::Bytes;
using qv::test::ExamplePluginPath;
using qv::test::Relay;
using qv::test::TestPlugin;
using qv::test::ToBytes;

TEST(CrlfExample, EndsTheDatagramWithCrLf) {
  TestPlugin plugin(ExamplePluginPath("crlf"));
  // The plugin is declared before the relay, so it is destroyed after it and the library stays
  // loaded while the relay can still call its entries.
  Relay relay(plugin.CreateBlockA(), plugin.CreateBlockB());
  EXPECT_EQ(relay.Forward(ToBytes("PING")).written, ToBytes("PING\r\n"));
}

TEST(CrlfExample, NeverAppendsPastTheCapacity) {
  // No datagram fills 65536 bytes, so the entry gets a small block of its own here.
  TestPlugin plugin(ExamplePluginPath("crlf"));
  CDataBlock block(5);
  ASSERT_TRUE(block.Put(ToBytes("abcd").data(), 4, 0));
  // Four bytes plus CR LF need 6, one more than the capacity of 5, so the entry must leave the
  // datagram unchanged.
  plugin.CreateBlockA()(&block);
  EXPECT_EQ(block.GetLength(), 4u);
  // A null source only moves the end: the bytes stay, the length drops to 3, and 3 + 2 fills the 5
  // bytes exactly.
  ASSERT_TRUE(block.Put(nullptr, 3, 0));
  plugin.CreateBlockA()(&block);
  EXPECT_EQ(Bytes(block.GetData(), block.GetData() + block.GetLength()), ToBytes("abc\r\n"));
}

struct HexCase {
  const char* name;
  const char* text;
  Bytes bytes;
};
void PrintTo(const HexCase& c, std::ostream* os) { *os << c.name; }

// One fault drops the whole text: "48 6" yields nothing, although 48 alone is a valid pair.
const HexCase kHexCases[] = {
    {"SpacedPairsAndLineEnd", "48 65 6c 6c 6f\r\n", ToBytes("Hello")},
    {"UpperCaseWithoutSpaces", "0A0DFF00", Bytes{0x0a, 0x0d, 0xff, 0x00}},
    {"OddDigitCountIsDropped", "48 6", Bytes{}},
    {"OtherCharacterIsDropped", "48 zz", Bytes{}},
    {"OnlySpaceGivesNothing", " \t", Bytes{}},
};

class HexExample : public ::testing::TestWithParam<HexCase> {};

TEST_P(HexExample, TurnsTextIntoBytes) {
  TestPlugin plugin(ExamplePluginPath("hex_to_bytes"));
  ASSERT_EQ(plugin.CreateBlockA(), nullptr);
  Relay relay(nullptr, plugin.CreateBlockB());
  // An empty expectation still requires a write, of zero bytes; nullopt, meaning no write, does
  // not compare equal to an empty Bytes.
  EXPECT_EQ(relay.Forward(ToBytes(GetParam().text)).written, GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(Texts, HexExample, ::testing::ValuesIn(kHexCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
