#include "relay/config_file.h"

#include <algorithm>
#include <map>
#include <string>
#include <string_view>

namespace qv::relay {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kBlanks = " \t\r";

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// A # or ; that starts the value or follows a blank in it: what INI files elsewhere take for a
// comment, which here would become part of the value.
bool HoldsComment(std::string_view value) {
  for (std::size_t at = value.find_first_of("#;"); at != std::string_view::npos;
       at = value.find_first_of("#;", at + 1)) {
    const std::string_view before = Trimmed(value.substr(0, at));
    if (before.empty() || kBlanks.find(value[at - 1]) != std::string_view::npos) return true;
  }
  return false;
}

CLI::ConfigError Refused(int line, const std::string& what) {
  return CLI::ConfigError(std::to_string(line) + ": " + what);
}

}  // namespace

std::vector<CLI::ConfigItem> ConfigFile::from_config(std::istream& input) const {
  std::vector<CLI::ConfigItem> items;
  std::map<std::string, int, std::less<>> firstLines;
  std::string text;
  for (int number = 1; std::getline(input, text); ++number) {
    std::string_view line = text;
    if (number == 1 && line.starts_with(kByteOrderMark)) line.remove_prefix(kByteOrderMark.size());
    line = Trimmed(line);
    if (line.empty() || line.front() == '#' || line.front() == ';' || line == "[relay]") continue;
    if (line.front() == '[') {
      throw Refused(number, "unknown section " + std::string(line) + ", only [relay] is read");
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      throw Refused(number, "expected name=value, found \"" + std::string(line) + "\"");
    }
    const std::string name(Trimmed(line.substr(0, equals)));
    const std::string_view value = line.substr(equals + 1);
    const CLI::Option* option = m_app.get_option_no_throw("--" + name);
    if (name.empty() || option == nullptr || !option->get_configurable()) {
      throw Refused(number, "unknown option \"" + name + "\"");
    }
    if (HoldsComment(value)) {
      throw Refused(number, "a comment after the value of \"" + name +
                                "\"; a comment takes a line of its own, starting with # or ;");
    }
    const auto [first, isFirst] = firstLines.try_emplace(name, number);
    if (!isFirst) {
      // An option that takes many values (--group, --allow) takes a line for each; CLI11 reads
      // one item of an option, so its values go into the first.
      if (option->get_items_expected_max() <= 1) {
        throw Refused(
            number, "\"" + name + "\" given again, first on line " + std::to_string(first->second));
      }
      const auto item = std::find_if(items.begin(), items.end(),
                                     [&name](const CLI::ConfigItem& i) { return i.name == name; });
      item->inputs.emplace_back(Trimmed(value));
      continue;
    }
    CLI::ConfigItem& item = items.emplace_back();
    item.name = name;
    item.inputs = {std::string(Trimmed(value))};
  }
  return items;
}

}  // namespace qv::relay
