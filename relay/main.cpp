// quorvellin-relay: the forwarding loop without a window, as a service runs it.
#include <optional>
#include <string>

#include "engine/converter.h"
#include "engine/forwarding_loop.h"
#include "platform/signals.h"
#include "platform/std_streams.h"
#include "relay/exit_codes.h"
#include "relay/forced_stop.h"
#include "relay/log.h"
#include "relay/options.h"
#include "relay/relay_host.h"
#include "relay/service_command.h"
#include "words/converter_file.h"

namespace {

using qv::relay::Log;

// How the log names what loading the converter found.
const char* StateText(qv::ConverterState state) {
  switch (state) {
    case qv::ConverterState::InUse: return "In use";
    case qv::ConverterState::ErrorInDll: return "Error in DLL.";
    case qv::ConverterState::NotFound: break;
  }
  return "Not found.";
}

// The converter the options ask for: none, the one at a path, or the dialog program's search.
// Nothing when it is refused: a converter that is there but cannot be used is no reason to relay
// the datagrams unconverted.
std::optional<qv::ConverterLibrary> LoadConverter(const qv::relay::Options& options) {
  if (options.noConverter) return qv::ConverterLibrary{};
  const bool searched = options.converter.empty();
  qv::ConverterLibrary library =
      searched ? qv::LoadConverterLibrary() : qv::LoadConverterFile(options.converter);
  const std::string name = searched ? qv::ConverterFileName() : options.converter;
  const bool noneFound = searched && library.module == nullptr && !library.refusal;
  if (library.state != qv::ConverterState::InUse && !noneFound) {
    Log("The converter " + name + " is refused: " +
        (library.refusal ? qv::words::ConverterWarning(*library.refusal)
                         : StateText(library.state)));
    qv::FreeConverterLibrary(library.module);
    return std::nullopt;
  }
  Log("converter " + name + ": " + StateText(library.state));
  return library;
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
  std::optional<qv::ConverterLibrary> loaded = LoadConverter(options);
  if (!loaded) return qv::relay::kExitConfig;
  const HeldConverter converter{*loaded};

  qv::relay::RelayHost host(options.device, options.line, options.statsSeconds,
                            qv::signals::Install(qv::relay::LogForcedStop));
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
