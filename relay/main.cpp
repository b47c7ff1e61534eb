// quorvellin-relay: the forwarding loop without a window, as a service runs it.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "engine/converter.h"
#include "engine/forwarding_loop.h"
#include "platform/signals.h"
#include "platform/std_streams.h"
#include "relay/exit_codes.h"
#include "relay/forced_stop.h"
#include "relay/log.h"
#include "relay/network_input.h"
#include "relay/options.h"
#include "relay/relay_host.h"
#include "relay/return_path.h"
#include "relay/service_command.h"
#include "words/converter_file.h"

namespace {

using qv::relay::Log;
using qv::relay::Priority;

// How the log names what loading the converter found.
const char* StateText(qv::ConverterState state) {
  switch (state) {
    case qv::ConverterState::InUse: return "In use";
    case qv::ConverterState::ErrorInDll: return "Error in DLL.";
    case qv::ConverterState::NotFound: break;
  }
  return "Not found.";
}

// The exit code of a refused converter: one that could not be opened for want of descriptors may
// load at the next start, which the service manager makes after EX_OSERR; anything else waits for
// someone to mend it.
int RefusedExitCode(const qv::ConverterLibrary& library) {
  const bool noDescriptor = library.refusal && library.refusal->notLoaded.kind ==
                                                   qv::dynlib::Refusal::Kind::TooManyOpenFiles;
  return noDescriptor ? qv::relay::kExitOsError : qv::relay::kExitConfig;
}

// The converter the options ask for: none, the one at a path, or the dialog program's search.
// Nothing, and the exit code, when it is refused: a converter that is there but cannot be used is
// no reason to relay the datagrams unconverted.
std::optional<qv::ConverterLibrary> LoadConverter(const qv::relay::Options& options,
                                                  int& refusedExitCode) {
  if (options.noConverter) return qv::ConverterLibrary{};
  const bool searched = options.converter.empty();
  qv::ConverterLibrary library =
      searched ? qv::LoadConverterLibrary() : qv::LoadConverterFile(options.converter);
  const std::string name = searched ? qv::ConverterFileName() : options.converter;
  if (searched && library.module == nullptr && !library.refusal) {
    Log("no converter");
    return library;
  }
  if (library.state != qv::ConverterState::InUse) {
    // The warning names the file itself.
    Log(library.refusal ? qv::words::ConverterWarning(*library.refusal)
                        : "The converter " + name + " is refused: " + StateText(library.state),
        Priority::Error);
    qv::FreeConverterLibrary(library.module);
    refusedExitCode = RefusedExitCode(library);
    return std::nullopt;
  }
  Log("converter " + name + ": " + StateText(library.state));
  return library;
}

// The return path the options ask for, its destination resolved now; nothing when it names no
// address (logged).
std::optional<qv::relay::ReturnPath> MakeReturnPath(const qv::relay::Options& options) {
  std::optional<qv::net::Address> to;
  std::string where = "the sender of the latest datagram";
  if (!options.sendTo.empty()) {
    const qv::relay::Destination destination = *qv::relay::ParseDestination(options.sendTo);
    to = qv::net::ResolveIpv4(destination.host);
    if (!to) {
      Log("--send-to: " + destination.host + " names no IPv4 address", Priority::Error);
      return std::nullopt;
    }
    to->port = destination.port;
    where = options.sendTo;
  }
  const std::chrono::nanoseconds gap =
      options.gapMs ? std::chrono::nanoseconds(static_cast<std::int64_t>(*options.gapMs * 1e6))
                    : qv::relay::DefaultGap(options.line);
  Log("carrying the line's bytes back to " + where + ", cut after " +
      std::to_string(gap.count() / 1000) + " us quiet" +
      (options.delimiter.empty() ? "" : ", at the delimiter") + " or at " +
      std::to_string(options.maxSize) + " bytes");
  return std::optional<qv::relay::ReturnPath>(
      std::in_place, qv::relay::Packer(gap, options.delimiter, options.maxSize), to);
}

// Holds the converter library for the run.
struct HeldConverter {
  qv::ConverterLibrary library;
  ~HeldConverter() { qv::FreeConverterLibrary(library.module); }
};

// The relay from its command line to its end: its exit code.
int Relay(int argc, char** argv) {
  qv::relay::Options options;
  if (const std::optional<int> exitCode = qv::relay::ParseOptions(argc, argv, options)) {
    return *exitCode;
  }
  std::optional<qv::relay::ReturnPath> returnPath = qv::relay::CarriesBack(options)
                                                        ? MakeReturnPath(options)
                                                        : std::optional<qv::relay::ReturnPath>{};
  if (qv::relay::CarriesBack(options) && !returnPath) return qv::relay::kExitUsage;
  qv::relay::NetworkInput network;
  if (const std::optional<std::string> wrong = qv::relay::ReadNetworkInput(options, network)) {
    Log(*wrong);
    return qv::relay::kExitUsage;
  }
  int refusedExitCode = 0;
  std::optional<qv::ConverterLibrary> loaded = LoadConverter(options, refusedExitCode);
  if (!loaded) return refusedExitCode;
  HeldConverter converter{*loaded};

  qv::relay::RelayHost host(options.device, options.line, options.statsSeconds,
                            qv::signals::Install(qv::relay::LogForcedStop));
  host.SpinFor(std::chrono::microseconds(options.spinMicroseconds));
  host.SetNetworkInput(std::move(network));
  if (returnPath) host.CarryBack(*returnPath, options.broadcast);
  // A reload reads the same command line and its --config file again.
  host.Operate(options, converter.library,
               {[argc, argv]() -> std::optional<qv::relay::Options> {
                  qv::relay::Options next;
                  if (qv::relay::ParseOptions(argc, argv, next)) return std::nullopt;
                  return next;
                },
                [](const qv::relay::Options& next) {
                  int refused = 0;
                  return LoadConverter(next, refused);
                }});
  host.OnRelaying(qv::relay::TellRelaying);
  host.Run(options.com, {{},
                         static_cast<std::uint16_t>(options.port & 0xFFFF),
                         options.broadcast,
                         converter.library.createBlockA,
                         converter.library.createBlockB});
  qv::signals::LoopEnded();
  if (host.Relayed()) Log(qv::relay::FormatCounters(host.GetCounters()));
  return host.ExitCode();
}

}  // namespace

int main(int argc, char** argv) {
  if (!qv::std_streams::EnsureOpen()) return qv::relay::kExitOsError;
  if (const std::optional<int> code = qv::relay::RunServiceCommand(argc, argv, Relay)) {
    return *code;
  }
  return Relay(argc, argv);
}
