#include "relay/options.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/file.h"
#include "relay/config_file.h"
#include "relay/exit_codes.h"
#include "relay/line_option.h"
#include "relay/log.h"
#include "relay/service_command.h"

namespace qv::relay {
namespace {

// CLI11 reads integers as strtoull with base 0 does (010 is 8, 0x7d0 is 2000). The relay's
// numbers are decimal, as the dialog's fields, leading zeros included: the text is checked here
// and handed on in its plain decimal form, which CLI11 then reads as meant.
CLI::Validator DecimalIn(std::uint32_t min, std::uint32_t max) {
  const std::string range = std::to_string(min) + " to " + std::to_string(max);
  return CLI::Validator(
      [min, max, range](std::string& text) {
        std::uint32_t value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (text.empty() || end != text.data() + text.size()) {
          return "Value " + text + " is not a decimal number";
        }
        if (error != std::errc() || value < min || value > max) {
          return "Value " + text + " not in range " + range;
        }
        text = std::to_string(value);
        return std::string();
      },
      "DECIMAL " + range);
}

// Checked as soon as it is parsed, before CLI11 opens it: its own open would wait for a writer
// on a FIFO, and says nothing of why a file does not open.
std::string CheckConfigFile(const std::string& path) {
  const std::string why = file::WhyNotReadable(path);
  if (!why.empty()) throw CLI::FileError(path + ": " + why);
  return std::string();
}

}  // namespace

std::optional<int> ParseOptions(int argc, char** argv, Options& options) {
  CLI::App app("Relays the UDP datagrams that arrive on a port to a serial line.",
               "quorvellin-relay");
  app.set_version_flag("--version", "quorvellin-relay " QV_RELAY_VERSION);
  CLI::Option* config =
      app.set_config("--config", "", "Read the options from this file (INI: port=2000, device=...)")
          ->type_name("FILE")
          ->trigger_on_parse()
          ->check(CLI::Validator(CheckConfigFile, ""));
  app.config_formatter(std::make_shared<ConfigFile>(app));
  app.add_option("--port", options.port, "UDP port to listen on")
      ->required()
      ->transform(DecimalIn(1, 65535));
  CLI::Option* com = app.add_option("--com", options.com, "COM port number, as the dialog's")
                         ->transform(DecimalIn(1, 9999));
  CLI::Option* device =
      app.add_option("--device", options.device, "Serial device to write to")->excludes(com);
  app.add_flag("--broadcast", options.broadcast, "Also take broadcast datagrams");
  CLI::Option* converter =
      app.add_option("--converter", options.converter, "Converter library to load");
  app.add_flag("--no-converter", options.noConverter, "Load no converter")->excludes(converter);
  std::string lineText;
  app.add_option("--line", lineText, "Line settings for this run, e.g. 115200,8N1,rtscts")
      ->check(CLI::Validator(
          [](const std::string& text) {
            return ParseLineOption(text) ? std::string()
                                         : std::string("expected ") + kLineOptionForm;
          },
          "SPEED,DPS[,FLOW]"));
  app.add_option("--stats", options.statsSeconds, "Log the counters every this many seconds")
      ->transform(DecimalIn(1, 24 * 3600));
  app.add_option("--log", options.logFile, "Also append the log's lines to this file")
      ->type_name("FILE");
  app.footer(ServiceCommandsHelp());
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::FileError& e) {
    Log(std::string("--config: ") + e.what());
    return kExitNoInput;
  } catch (const CLI::ConfigError& e) {
    // The file's own mistakes, "LINE: what is wrong".
    Log("--config: " + config->as<std::string>() + ":" + e.what());
    return kExitUsage;
  } catch (const CLI::ParseError& e) {
    Log(e.what());
    return kExitUsage;
  }
  if (com->count() == 0 && device->count() == 0) {
    Log("--com or --device: one of them names the line to write to");
    return kExitUsage;
  }
  if (!options.logFile.empty()) {
    if (const std::string why = LogToFile(options.logFile); !why.empty()) {
      Log("--log: " + options.logFile + ": " + why, Level::Error);
      return kExitCantCreate;
    }
  }
  if (!lineText.empty()) options.line = ParseLineOption(lineText);
  if (!options.device.empty()) {
    std::error_code error;
    const std::filesystem::path path(options.device);
    // A relative device path means the same file whatever folder a service starts in. (On Windows
    // a bare name is a device of the system's, "COM3", and one that starts with "\\" is complete:
    // a device, "\\.\COM12", or a share, which the standard library takes for a folder of the
    // current drive.)
    const bool posixPaths = std::filesystem::path::preferred_separator == '/';
    const bool complete = !posixPaths && options.device.starts_with(R"(\\)");
    if (path.is_relative() && !complete && (path.has_parent_path() || posixPaths)) {
      options.device = std::filesystem::absolute(path, error).string();
    }
  }
  return std::nullopt;
}

}  // namespace qv::relay
