// The texts the relay writes for others to read: a trace record in hexdump -C's form, the
// metrics in Prometheus's text format, each read back exactly.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "relay/metrics.h"
#include "relay/trace.h"

namespace qv::test {
namespace {

// 2027-01-05T00:00:30.000042Z
constexpr std::int64_t kTime = 1799107230000042;

// One row of the table: the bytes dumped are made from the length, so a row gives just the
// direction, the count and the whole text expected.
struct TraceCase {
  const char* name;
  relay::TraceDirection direction;
  std::uint32_t length;  // bytes 0x30, 0x31... (the digits, then on)
  const char* record;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in TraceCase's namespace;
// without it a failure would show the row as raw bytes, pointers included.
void PrintTo(const TraceCase& row, std::ostream* out) { *out << row.name; }

class TraceRecord : public ::testing::TestWithParam<TraceCase> {};

TEST_P(TraceRecord, ReadsAsHexdumpDoes) {
  std::vector<std::uint8_t> data;
  for (std::uint32_t i = 0; i < GetParam().length; ++i) {
    // The longest row has 0x60 bytes, so the last value is 0x30 + 0x5f = 0x8f and the cast cuts
    // nothing off.
    data.push_back(static_cast<std::uint8_t>(0x30 + i));
  }
  // Text already in the string makes the comparison fail if the formatter appends to its output
  // instead of replacing it.
  std::string record = "left from the record before";
  // For the row of length 0 the vector is empty and data() may be null, so the length alone says
  // that there is nothing to read.
  relay::FormatTraceRecord(record, kTime, GetParam().direction, "peer", data.data(),
                           GetParam().length);
  EXPECT_EQ(record, GetParam().record);
}

// The lengths sit around the 16 bytes of a dump line: none, one, a full line, one byte more, and
// six full lines. With 17 bytes the last is 0x30 + 16 = 0x40, shown as @ on a line of its own at
// offset 00000010. A short line is padded so that its text column starts where a full line's does.
INSTANTIATE_TEST_SUITE_P(
    Rows, TraceRecord,
    ::testing::Values(
        TraceCase{"empty", relay::TraceDirection::In, 0,
                  "2027-01-05T00:00:30.000042Z in from peer length 0\n"},
        TraceCase{"one_byte", relay::TraceDirection::Out, 1,
                  "2027-01-05T00:00:30.000042Z out to peer length 1\n"
                  "00000000  30                                                |0|\n"},
        TraceCase{
            "one_whole_line", relay::TraceDirection::Back, 16,
            "2027-01-05T00:00:30.000042Z back to peer length 16\n"
            "00000000  30 31 32 33 34 35 36 37  38 39 3a 3b 3c 3d 3e 3f  |0123456789:;<=>?|\n"},
        TraceCase{"into_a_second_line", relay::TraceDirection::In, 17,
                  "2027-01-05T00:00:30.000042Z in from peer length 17\n"
                  "00000000  30 31 32 33 34 35 36 37  38 39 3a 3b 3c 3d 3e 3f  |0123456789:;<=>?|\n"
                  "00000010  40                                                |@|\n"},
        // Past the printable ones: 0x7f and above show as dots.
        TraceCase{
            "not_printable", relay::TraceDirection::In, 0x60,
            "2027-01-05T00:00:30.000042Z in from peer length 96\n"
            "00000000  30 31 32 33 34 35 36 37  38 39 3a 3b 3c 3d 3e 3f  |0123456789:;<=>?|\n"
            "00000010  40 41 42 43 44 45 46 47  48 49 4a 4b 4c 4d 4e 4f  |@ABCDEFGHIJKLMNO|\n"
            "00000020  50 51 52 53 54 55 56 57  58 59 5a 5b 5c 5d 5e 5f  |PQRSTUVWXYZ[\\]^_|\n"
            "00000030  60 61 62 63 64 65 66 67  68 69 6a 6b 6c 6d 6e 6f  |`abcdefghijklmno|\n"
            "00000040  70 71 72 73 74 75 76 77  78 79 7a 7b 7c 7d 7e 7f  |pqrstuvwxyz{|}~.|\n"
            "00000050  80 81 82 83 84 85 86 87  88 89 8a 8b 8c 8d 8e 8f  |................|\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The same counters are formatted twice, before and after returned is filled in, so the samples of
// the return direction must come from that member being set.
TEST(Metrics, ReturnDirectionOnlyWhenThereIsOne) {
  relay::Counters counters;
  counters.received = 7;
  const std::string without = relay::FormatMetrics("sign", "1.2.3.4", {counters, true, 5});
  EXPECT_EQ(without.find("sent_datagrams_total"), std::string::npos) << without;
  // The line end belongs to the text looked for: it closes the value, so 70 would not pass for 7.
  EXPECT_NE(without.find("quorvellin_relay_received_datagrams_total{relay=\"sign\"} 7\n"),
            std::string::npos)
      << without;
  // No two of these fields share a value, so a count written under another one's name or reason is
  // noticed. Designated initializers must keep the order in which the struct declares its members.
  counters.returned = relay::ReturnCounters{.readBytes = 2,
                                            .sent = 3,
                                            .sentBytes = 4,
                                            .noPeer = 5,
                                            .sendFailed = 6,
                                            .cutAtGap = 7,
                                            .cutAtDelimiter = 8,
                                            .cutAtSize = 9};
  counters.refused = 10;
  const std::string with = relay::FormatMetrics("sign", "1.2.3.4", {counters, true, 5});
  // The first piece spans two lines, so the TYPE line must stand directly before its sample. The
  // other pieces are looked for one by one, which leaves their order open. refused comes out as
  // the reason allow_list.
  for (const char* sample :
       {"# TYPE quorvellin_relay_line_read_bytes_total counter\n"
        "quorvellin_relay_line_read_bytes_total{relay=\"sign\"} 2\n",
        "quorvellin_relay_sent_datagrams_total{relay=\"sign\"} 3\n",
        "quorvellin_relay_sent_bytes_total{relay=\"sign\"} 4\n",
        "quorvellin_relay_not_sent_back_total{relay=\"sign\",reason=\"no_peer\"} 5\n",
        "quorvellin_relay_not_sent_back_total{relay=\"sign\",reason=\"send_failed\"} 6\n",
        "quorvellin_relay_line_cuts_total{relay=\"sign\",reason=\"gap\"} 7\n",
        "quorvellin_relay_line_cuts_total{relay=\"sign\",reason=\"delimiter\"} 8\n",
        "quorvellin_relay_line_cuts_total{relay=\"sign\",reason=\"size\"} 9\n",
        "quorvellin_relay_dropped_datagrams_total{relay=\"sign\",reason=\"allow_list\"} 10\n"}) {
    EXPECT_NE(with.find(sample), std::string::npos) << sample << " in\n" << with;
  }
}

// In Prometheus's text format a label value escapes the quote, the backslash and the line end. A
// raw quote would close the value early and a raw line end would split the sample, so the name's
// line end must come out as a backslash and an n.
TEST(Metrics, LabelValuesAreQuoted) {
  const relay::Counters counters;
  const std::string text = relay::FormatMetrics("a \"b\"\\c\nd", "1.0", {counters, false, 0});
  EXPECT_NE(text.find("quorvellin_relay_line_present{relay=\"a \\\"b\\\"\\\\c\\nd\"} 0\n"),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace qv::test
