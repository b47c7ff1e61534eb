/*
 * Reads the command line and the config file into Options through CLI11, then applies the rules
 * that span several options. Validators check each value during the parse, and the exceptions they
 * lead to become exit codes. Most network and return path values stay text after the check, to be
 * parsed again where they are used. Only after the required options are known to be there is the
 * log file opened and the line, config path and device settled.
 */
#include "relay/options.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "platform/file.h"
#include "platform/net_address.h"
#include "relay/allow_list.h"
#include "relay/config_file.h"
#include "relay/exit_codes.h"
#include "relay/group_memberships.h"
#include "relay/line_option.h"
#include "relay/log.h"
#include "relay/return_path.h"
#include "relay/service_command.h"

namespace qv::relay {
namespace {

// A second of spinning covers any rate at which waking up would matter.
constexpr std::uint32_t kMaxSpinMicroseconds = 1'000'000;

// CLI11 reads integers as strtoull with base 0 does (010 is 8, 0x7d0 is 2000). The relay's
// numbers are decimal, as the dialog's fields, leading zeros included: the text is checked here
// and handed on in its plain decimal form, which CLI11 then reads as meant.
CLI::Validator DecimalIn(std::uint32_t min, std::uint32_t max) {
  // The validator rewrites its text, so it is attached with transform; check would discard the
  // change.
  const std::string range = std::to_string(min) + " to " + std::to_string(max);
  return CLI::Validator(
      [min, max, range](std::string& text) {
        std::uint32_t value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // from_chars stops at the first character that is no digit, so "0x7d0" stops at the x and
        // is refused, as are "-1" and an empty text.
        if (text.empty() || end != text.data() + text.size()) {
          return "Value " + text + " is not a decimal number";
        }
        // A number too large for 32 bits, such as 5000000000, is still read to its end, so it gets
        // the range message and not the one above.
        if (error != std::errc() || value < min || value > max) {
          return "Value " + text + " not in range " + range;
        }
        // "010" goes on as "10", which CLI11 can no longer take for octal 8.
        text = std::to_string(value);
        return std::string();
      },
      "DECIMAL " + range);
}

// Checked as soon as it is parsed, before CLI11 opens it: its own open would wait for a writer
// on a FIFO, and says nothing of why a file does not open.
std::string CheckConfigFile(const std::string& path) {
  // Thrown and not returned: a returned message would become a validation error and exit as bad
  // usage, while FileError has its own handler and exit code in ParseOptions.
  const std::string why = file::WhyNotReadable(path);
  if (!why.empty()) throw CLI::FileError(path + ": " + why);
  return std::string();
}

// A value the parse gives something for, named by what it expects.
template <typename Parse>
CLI::Validator Parsed(Parse parse, const std::string& expected, const std::string& name) {
  // Only whether the parse succeeds counts here; its result is dropped and the option keeps its
  // text. The lambda holds copies because the validator is used long after this call has returned.
  return CLI::Validator(
      [parse, expected](const std::string& text) {
        return parse(text) ? std::string() : "expected " + expected;
      },
      name);
}

// The checks use the same parsers as ReadNetworkInput, which relies on them when it dereferences
// its results. Loosening a check here would break that.
void AddNetworkOptions(CLI::App& app, Options& options) {
  app.add_option("--listen", options.listen,
                 "Listen on this address (IPv4 or IPv6; :: takes both) or interface")
      ->check(CLI::Validator(
          [](const std::string& text) {
            // An empty text is refused because an empty listen in Options stands for "not given".
            return text.empty() ? "expected an address or an interface name" : std::string();
          },
          "ADDRESS"));
  app.add_option("--group", options.groups,
                 "Join this multicast group, on the interface named after % (repeatable)")
      ->check(Parsed(ParseGroupOption, "a multicast address (224.0.0.0/4, ff00::/8)[%INTERFACE]",
                     "ADDRESS[%INTERFACE]"));
  app.add_option("--source", options.source, "Take the groups' datagrams from this sender alone")
      ->check(Parsed(net::ParseAddress, "an IPv4 or IPv6 address", "ADDRESS"));
  app.add_option("--allow", options.allow,
                 "Take datagrams only from senders in this prefix (repeatable)")
      ->check(Parsed(ParsePrefix, "an address or a prefix (192.0.2.0/24, 2001:db8::/32)", "CIDR"));
}

}  // namespace

// Fields whose option is not given keep the defaults they had in Options. The option pointers kept
// along the way serve the later checks, which ask count() whether an option was given, since a
// value alone may equal its default.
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
  // Kept for --reply, which needs it, and for the check after the parse.
  CLI::Option* port = app.add_option("--port", options.port, "UDP port to listen on")
                          ->transform(DecimalIn(1, 65535));
  CLI::Option* com = app.add_option("--com", options.com, "COM port number, as the dialog's")
                         ->transform(DecimalIn(1, 9999));
  // Excluding --com makes giving both a parse error, so the check after the parse has only to
  // catch neither.
  CLI::Option* device = app.add_option("--device", options.device, "Serial device to write to")
                            ->excludes(com)
                            ->check(CLI::Validator(
                                [](const std::string& text) {
                                  // An empty path would count as given in the later check, yet
                                  // read as "not given" in Options.
                                  return text.empty() ? "an empty path names no device" : "";
                                },
                                ""));
  app.add_flag("--broadcast", options.broadcast,
               "Set the socket's broadcast option, as the dialog's check box does (broadcast "
               "datagrams to the port arrive without it too)");
  CLI::Option* converter =
      app.add_option("--converter", options.converter, "Converter library to load");
  app.add_flag("--no-converter", options.noConverter, "Load no converter")->excludes(converter);
  // Filled by the parse and turned into options.line afterwards, since the option itself can only
  // store the text.
  std::string lineText;
  app.add_option("--line", lineText, "Line settings for this run, e.g. 115200,8N1,rtscts")
      ->check(CLI::Validator(
          [](const std::string& text) {
            const std::optional<line::Settings> settings = ParseLineOption(text);
            if (!settings) return std::string("expected ") + kLineOptionForm;
            // Told now rather than by the device once it is open.
            if (!line::SpeedSupported(settings->speed)) {
              return "speed " + std::to_string(settings->speed) +
                     " is not one this system can set on a serial line";
            }
            return std::string();
          },
          "SPEED,DPS[,FLOW]"));
  // 0 cannot be asked for: it is the default that stands for no regular logging. The upper bound
  // is one day, 86400 seconds.
  app.add_option("--stats", options.statsSeconds, "Log the counters every this many seconds")
      ->transform(DecimalIn(1, 24 * 3600));
  // Here 0 is allowed and means the same as leaving the option out.
  app.add_option("--spin", options.spinMicroseconds,
                 "After each datagram, look for the next without sleeping for this many "
                 "microseconds")
      ->transform(DecimalIn(0, kMaxSpinMicroseconds));
  AddNetworkOptions(app, options);
  // The return path.
  CLI::Option* reply =
      app.add_flag("--reply", options.reply,
                   "Send the line's bytes back to the sender of the latest datagram")
          ->needs(port);
  // Needs no --port, unlike --reply, which answers whoever sent a datagram to that port. The two
  // exclude each other, so the line's bytes have one destination.
  app.add_option("--send-to", options.sendTo, "Send the line's bytes to this HOST:PORT")
      ->excludes(reply)
      ->check(CLI::Validator(
          [](const std::string& text) {
            return ParseDestination(text) ? std::string() : std::string("expected HOST:PORT");
          },
          "HOST:PORT"));
  // The options that shape datagrams cut from the line. They are gathered so that one loop after
  // the parse can refuse them when nothing is sent back.
  std::vector<CLI::Option*> packing;
  // Fractions of a millisecond are taken, down to 0.001, a microsecond; the longest gap is a
  // minute.
  packing.push_back(app.add_option("--gap", options.gapMs,
                                   "Quiet time in ms that ends a datagram from the line "
                                   "(default 3.5 characters at the --line speed, else 5)")
                        ->check(CLI::Range(0.001, 60000.0)));
  // Holds the escapes as typed; the bytes they stand for go into Options after the parse.
  std::string delimiterText;
  packing.push_back(app.add_option("--delimiter", delimiterText,
                                   "Bytes that end a datagram from the line (C escapes: \\r\\n)")
                        ->check(CLI::Validator(
                            [](const std::string& text) {
                              return ParseDelimiter(text) ? std::string()
                                                          : std::string(
                                                                "expected bytes or C "
                                                                "escapes (\\n, \\x03)");
                            },
                            "SEQ")));
  packing.push_back(
      app.add_option("--max-size", options.maxSize, "Most bytes in a datagram from the line")
          ->transform(DecimalIn(1, 65507)));
  app.add_option("--name", options.name, "The relay's name in its metrics (default: its UDP port)");
  app.add_option("--trace", options.traceFile,
                 "Trace each datagram to this file (- for standard error); SIGUSR2 toggles")
      ->type_name("FILE");
  // The cap ends at 4194304 KiB, which is 4 GiB.
  app.add_option("--trace-max", options.traceMaxKiB,
                 "Cap the trace file: past this many KiB it becomes FILE.1 and a new one begins")
      ->type_name("KIB")
      ->transform(DecimalIn(1, 4 * 1024 * 1024));
  app.add_option("--metrics-file", options.metricsFile,
                 "Write the counters to this file for Prometheus, every --stats interval or 15 s")
      ->type_name("PATH");
  app.add_option("--log", options.logFile, "Also append the log's lines to this file")
      ->type_name("FILE");
  app.footer(ServiceCommandsHelp());
  // Every exception caught below derives from CLI::ParseError, so that handler has to stay last or
  // it would take the others' cases. Help and version arrive as exceptions too; app.exit prints
  // their text and gives 0.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::FileError& e) {
    Log(std::string("--config: ") + e.what(), Priority::Error);
    return kExitNoInput;
  } catch (const CLI::ConfigError& e) {
    // The file's own mistakes, "LINE: what is wrong".
    Log("--config: " + config->as<std::string>() + ":" + e.what(), Priority::Error);
    return kExitUsage;
  } catch (const CLI::ParseError& e) {
    Log(e.what(), Priority::Error);
    return kExitUsage;
  }
  // Without a port nothing arrives from the network, which makes sense only when the line's bytes
  // are sent to a fixed address. So --com 3 alone fails here, while --com 3 with --send-to passes.
  if (port->count() == 0 && options.sendTo.empty()) {
    Log("--port is required (or --send-to alone, for the line's bytes only)");
    return kExitUsage;
  }
  // Asks whether the option was given and not what it holds, because maxSize has a nonzero default
  // that would look like a choice.
  for (const CLI::Option* given : packing) {
    if (given->count() != 0 && !CarriesBack(options)) {
      Log(given->get_name() + ": only with --reply or --send-to");
      return kExitUsage;
    }
  }
  // The validator has already parsed this text, so the result is there to dereference.
  if (!delimiterText.empty()) options.delimiter = *ParseDelimiter(delimiterText);
  if (com->count() == 0 && device->count() == 0) {
    Log("--com or --device: one of them names the line to write to", Priority::Error);
    return kExitUsage;
  }
  // Opened only once the checks above have passed, so a refused command line leaves no log file
  // behind, and its errors are not written to one.
  if (!options.logFile.empty()) {
    if (const std::string why = LogToFile(options.logFile); !why.empty()) {
      Log("--log: " + options.logFile + ": " + why, Priority::Error);
      return kExitCantCreate;
    }
  }
  // Left empty without --line, which DefaultGap answers with its fixed 5 ms.
  if (!lineText.empty()) options.line = ParseLineOption(lineText);
  if (config->count() != 0) options.configFile = config->as<std::string>();
  if (!options.device.empty()) {
    std::error_code error;
    const std::filesystem::path path(options.device);
    // A relative device path means the same file whatever folder a service starts in. (On Windows
    // a bare name is a device of the system's, "COM3", and one that starts with "\\" is complete:
    // a device, "\\.\COM12", or a share, which the standard library takes for a folder of the
    // current drive.)
    const bool posixPaths = std::filesystem::path::preferred_separator == '/';
    const bool complete = !posixPaths && options.device.starts_with(R"(\\)");
    // On POSIX every relative path is completed: "ttyUSB0" started in /srv becomes "/srv/ttyUSB0",
    // and "/dev/ttyS0" stays. On Windows a path needs a folder part to be completed, so "COM3"
    // stays.
    if (path.is_relative() && !complete && (path.has_parent_path() || posixPaths)) {
      options.device = std::filesystem::absolute(path, error).string();
    }
  }
  // Nothing to exit with: the relay goes on to run.
  return std::nullopt;
}

}  // namespace qv::relay
