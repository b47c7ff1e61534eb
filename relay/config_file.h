// The relay's configuration file, read strictly: a mistake in it is named, never skipped.
#pragma once

#include <CLI/CLI.hpp>
#include <istream>
#include <vector>

namespace qv::relay {

// One name=value line per option, named as on the command line without the dashes, blanks around
// either ignored. Blank lines and lines whose first character is # or ; are skipped, as are a
// [relay] section header and a UTF-8 byte-order mark at the start. Anything else is refused with
// a CLI::ConfigError reading "LINE: what is wrong": a line of another form, another section, a
// name that is not one of app's options, a name given twice (unless its option takes many
// values: --group, --allow), a comment after a value.
class ConfigFile : public CLI::ConfigBase {
 public:
  explicit ConfigFile(const CLI::App& app) : m_app(app) {}

  std::vector<CLI::ConfigItem> from_config(std::istream& input) const override;

 private:
  const CLI::App& m_app;
};

}  // namespace qv::relay
