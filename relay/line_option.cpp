/*
 * Cuts the text at its commas and checks each piece by its position, giving up at the first that
 * does not fit, so "9600,7E1,rtscts" becomes speed 9600, 7 data bits, even parity, 1 stop bit and
 * RTS/CTS flow.
 */
#include "relay/line_option.h"

#include <charconv>
#include <vector>

namespace qv::relay {
namespace {

// Empty pieces are kept: "9600,8N1," gives three, and the empty third is later refused as a flow
// control.
std::vector<std::string> SplitAtCommas(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t begin = 0;
  for (std::size_t comma; (comma = text.find(',', begin)) != std::string::npos; begin = comma + 1) {
    parts.push_back(text.substr(begin, comma - begin));
  }
  parts.push_back(text.substr(begin));
  return parts;
}

}  // namespace

std::optional<line::Settings> ParseLineOption(const std::string& text) {
  const std::vector<std::string> parts = SplitAtCommas(text);
  if (parts.size() < 2 || parts.size() > 3) return std::nullopt;
  line::Settings settings;
  const std::string& speed = parts[0];
  const auto [end, error] =
      std::from_chars(speed.data(), speed.data() + speed.size(), settings.speed);
  // The end must be reached as well, since from_chars stops without an error at the x of "9600x";
  // a number too large for the field comes back as an error.
  if (error != std::errc() || end != speed.data() + speed.size() || settings.speed == 0) {
    return std::nullopt;
  }
  const std::string& framing = parts[1];
  // The length is checked first, so the three indexes used from here on exist.
  if (framing.size() != 3 || framing[0] < '5' || framing[0] > '8') return std::nullopt;
  settings.dataBits = framing[0] - '0';
  switch (framing[1]) {
    case 'N':
    case 'n': settings.parity = line::Parity::None; break;
    case 'E':
    case 'e': settings.parity = line::Parity::Even; break;
    case 'O':
    case 'o': settings.parity = line::Parity::Odd; break;
    default: return std::nullopt;
  }
  if (framing[2] != '1' && framing[2] != '2') return std::nullopt;
  settings.stopBits = framing[2] - '0';
  if (parts.size() == 3) {
    if (parts[2] == "rtscts") {
      settings.flow = line::Flow::RtsCts;
    } else if (parts[2] == "xonxoff") {
      settings.flow = line::Flow::XonXoff;
    } else {
      return std::nullopt;
    }
  }
  return settings;
}

}  // namespace qv::relay
