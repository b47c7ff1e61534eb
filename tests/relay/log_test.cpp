// The relay's log line: every event on one line, read back exactly.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

#include "relay/log.h"

namespace qv::test {
namespace {

// Runs each event text through relay::Escaped and compares the result with the text the log should
// hold. The rows expect control bytes and 0x7f to turn into backslash escapes, and printable text,
// backslashes and bytes from 0x80 up to pass unchanged.
struct EscapeCase {
  const char* name;
  // A view carries its own length, so the "nul" row keeps all three bytes of a\0b. As a plain C
  // string it would end after the a.
  std::string_view event;
  const char* logged;
};

void PrintTo(const EscapeCase& row, std::ostream* out) { *out << row.name; }

using namespace std::string_view_literals;

const EscapeCase kEscapeCases[] = {
    {"plain", "relaying UDP port 2000 to /dev/ttyUSB0", "relaying UDP port 2000 to /dev/ttyUSB0"},
    {"empty", "", ""},
    {"line_feed", "a\nb", "a\\nb"},
    {"carriage_return", "a\rb", "a\\rb"},
    {"tab", "a\tb", "a\\tb"},
    {"escape", "\x1b[2K", "\\x1b[2K"},
    {"nul", "a\0b"sv, "a\\x00b"},
    {"last_control", "\x1f", "\\x1f"},
    {"delete", "\x7f", "\\x7f"},
    {"windows_path_kept", "C:\\Program Files\\Quorvellin", "C:\\Program Files\\Quorvellin"},
    {"utf8_kept", "M\xc3\xbcller", "M\xc3\xbcller"},
    {"high_byte_kept", "\x80\xff", "\x80\xff"},
    {"space_and_tilde_kept", " ~", " ~"},
};

class RelayLogLine : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(RelayLogLine, EscapesWhatCouldEndOrForgeALine) {
  EXPECT_EQ(relay::Escaped(GetParam().event), GetParam().logged);
}

INSTANTIATE_TEST_SUITE_P(Rows, RelayLogLine, ::testing::ValuesIn(kEscapeCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qv::test
