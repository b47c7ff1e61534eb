// The relay as a Windows service: run by the service control manager, installed and removed.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <vector>

#include "platform/service.h"
#include "platform/system_text_win32.h"
#include "relay/exit_codes.h"
#include "relay/log.h"
#include "relay/options.h"
#include "relay/service_command.h"

namespace qv::relay {
namespace {

constexpr const char* kLogSource = "Quorvellin relay";
// How long --uninstall-service waits for a running relay to give its line back.
constexpr unsigned kStopWaitMs = 30000;
// As the systemd unit: try again after 5 s, without end, unless it is the configuration's fault.
constexpr unsigned kRestartDelayMs = 5000;
constexpr unsigned kResetSeconds = 24 * 3600;

// Set before the event sink is installed: the sink is given only a level and a text, so ToEventLog
// takes the service's name from here.
std::string g_serviceName;

// Running, installing and removing all go through this prefix, so one NAME reaches one service:
// "line1" is "QuorvellinRelay-line1".
std::string ServiceName(const std::string& name) { return "QuorvellinRelay-" + name; }

// A name of the system's service table and of a command line without quotes.
bool ValidName(const std::string& name) {
  // The 64 characters are counted before ServiceName adds its 16. isalnum needs the cast, being
  // undefined for negative char values.
  return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_';
  });
}

// Handed to the log as its event sink while the relay runs as a service. Levels other than Error
// and Warning are entered as Information.
void ToEventLog(Priority level, const std::string& event) {
  const service::EventType type = level == Priority::Error     ? service::EventType::Error
                                  : level == Priority::Warning ? service::EventType::Warning
                                                               : service::EventType::Information;
  service::LogEvent(kLogSource, type, g_serviceName, event);
}

// Codes that a new start cannot mend: a bad option, a configuration file that cannot be read, a
// refused converter. The service stops with them, and is not restarted.
bool Restartable(int code) {
  return code != kExitUsage && code != kExitNoInput && code != kExitConfig;
}

// Turns the result of installing or removing into an exit code, logging the reason when it failed.
// Done logs nothing: the caller words its own success.
int RefusedBy(const std::string& what, const service::Result& result) {
  switch (result.outcome) {
    case service::Outcome::Done: return kExitOk;
    case service::Outcome::NeedsAdministrator:
      Log(what +
              ": needs an administrator: run it from a command prompt opened with \"Run as "
              "administrator\"",
          Priority::Error);
      return kExitNoPermission;
    case service::Outcome::Exists:
      Log(what + ": the service is there already; --uninstall-service removes it", Priority::Error);
      return kExitCantCreate;
    case service::Outcome::NotFound:
      Log(what + ": there is no such service", Priority::Error);
      return kExitUnavailable;
    // Leaves the switch for the general message below, the one case where the system's own error
    // text is the explanation.
    case service::Outcome::Failed: break;
  }
  Log(what + ": " + SystemText(result.error), Priority::Error);
  return kExitOsError;
}

// Runs the relay under the service control manager, with the log going to the event log. The name
// and the sink are set before service::Run, so that the relay's first messages already have both.
int RunService(const std::string& name, int argc, char** argv, const RelayRun& relay) {
  g_serviceName = ServiceName(name);
  SetEventSink(ToEventLog);
  // The command line without --service NAME, which the relay's options do not know.
  std::vector<char*> rest;
  // Drops the option together with its value: "relay --service a --config f" becomes "relay
  // --config f". argv[0] stays, as the relay expects a whole command line.
  for (int at = 0; at < argc; ++at) {
    if (std::string(argv[at]) == "--service" && at + 1 < argc) {
      ++at;
    } else {
      rest.push_back(argv[at]);
    }
  }
  // The lambda borrows rest and relay, which live in this frame, so it must not be called after
  // RunService returns. End pairs the exit code with whether another start could help.
  const service::RunResult result = service::Run(g_serviceName, [&] {
    const int code = relay(static_cast<int>(rest.size()), rest.data());
    return service::End{code, Restartable(code)};
  });
  if (!result.ran) {
    // Taken away before logging: this message is for whoever typed the command, not for the event
    // log of a service that never ran.
    SetEventSink(nullptr);
    Log("--service " + name + ": not started by the service control manager (" +
            SystemText(result.error) + "); --install-service makes the service",
        Priority::Error);
    return kExitUsage;
  }
  return result.code;
}

// Works from the harmless steps to the lasting ones: arguments, then the options file, then the
// service, then the event source. A refusal in the first three ends it with nothing left
// registered.
int Install(const std::string& name, const std::string& config, const std::string& program,
            bool others) {
  const std::string what = "--install-service " + name;
  if (config.empty() || others) {
    Log(what + ": give --config FILE and nothing else: the service reads its options there",
        Priority::Error);
    return kExitUsage;
  }
  std::error_code error;
  // Made absolute because the service control manager starts the service in a directory other than
  // the one this command was typed in.
  const std::string path = std::filesystem::absolute(config, error).string();
  // The options checked as the service will read them, before anything is registered.
  std::string configOption = "--config";
  // The argument array needs writable char pointers, so the strings are local copies that outlive
  // the parse.
  std::string programName = program;
  std::string configPath = path;
  char* checked[] = {programName.data(), configOption.data(), configPath.data()};
  Options options;
  // The parsed options are thrown away; what matters is whether a code comes back, and that code
  // is passed on unchanged.
  if (const std::optional<int> code = ParseOptions(3, checked, options)) {
    Log(what + ": " + path + " refused; nothing installed", Priority::Error);
    return *code;
  }
  const std::string service = ServiceName(name);
  // The path is quoted in the service's command line because it may hold spaces. The name needs no
  // quotes, since ValidName let only letters, digits, - and _ through.
  const int code = RefusedBy(
      what, service::Install({service, "Quorvellin relay " + name,
                              "Relays UDP datagrams to a serial line, with the options of " + path,
                              "--service " + name + " --config \"" + path + "\"", kRestartDelayMs,
                              kResetSeconds}));
  if (code != kExitOk) return code;
  // By now the service exists, so a failure here is only a warning: nothing is undone and the
  // command still ends with kExitOk.
  if (const service::Result source = service::RegisterLogSource(kLogSource);
      source.outcome != service::Outcome::Done) {
    Log(what + ": the event log's source \"" + kLogSource + "\" not registered (" +
            SystemText(source.error) + "); its events show without their words",
        Priority::Warning);
  }
  Log("installed the service " + service + ", started at boot; now: net start " + service);
  return kExitOk;
}

}  // namespace

// Looks through the command line with a small parser of its own, before the relay's options are
// read. It knows four options; the others are kept as extras, which installing and removing
// refuse.
std::optional<int> RunServiceCommand(int argc, char** argv, const RelayRun& relay) {
  CLI::App app;
  // Without arguments this removes the parser's built-in help option, so --help is not answered
  // here and passes as an extra.
  app.set_help_flag();
  app.allow_extras();
  std::string run, install, uninstall, config;
  app.add_option("--service", run);
  app.add_option("--install-service", install);
  app.add_option("--uninstall-service", uninstall);
  app.add_option("--config", config);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    Log(e.what(), Priority::Error);
    return kExitUsage;
  }
  // A command counts by its non-empty value. With none the answer is nullopt, even when --config
  // was given, since that is an option of the relay too.
  const int commands = static_cast<int>(!run.empty()) + static_cast<int>(!install.empty()) +
                       static_cast<int>(!uninstall.empty());
  if (commands == 0) return std::nullopt;
  // With several commands this takes the first, but the test below refuses them anyway.
  const std::string name = !run.empty() ? run : !install.empty() ? install : uninstall;
  if (commands > 1 || !ValidName(name)) {
    Log("--service, --install-service, --uninstall-service: one of them, with a name of letters, "
        "digits, - and _",
        Priority::Error);
    return kExitUsage;
  }
  // Extras are not refused here: RunService passes them, and --config, on to the relay.
  if (!run.empty()) return RunService(name, argc, argv, relay);
  if (!install.empty()) return Install(name, config, argv[0], !app.remaining().empty());
  if (!config.empty() || !app.remaining().empty()) {
    Log("--uninstall-service " + name + ": takes nothing else", Priority::Error);
    return kExitUsage;
  }
  const int code =
      RefusedBy("--uninstall-service " + name, service::Uninstall(ServiceName(name), kStopWaitMs));
  if (code == kExitOk) Log("removed the service " + ServiceName(name));
  return code;
}

void TellRelaying() { service::ReportRunning(); }

std::string ServiceCommandsHelp() {
  return "As a Windows service (each as administrator):\n"
         "  --install-service NAME --config FILE\n"
         "                     Install the service QuorvellinRelay-NAME, started at boot,\n"
         "                     with the options of FILE (checked first)\n"
         "  --uninstall-service NAME\n"
         "                     Stop and remove it\n"
         "  --service NAME     Run as that service (as the service control manager starts it)\n";
}

}  // namespace qv::relay
