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

}  // namespace

int main(int argc, char** argv) {
  if (!qv::std_streams::EnsureOpen()) return qv::relay::kExitOsError;
  qv::relay::Options options;
  if (const std::optional<int> exitCode = qv::relay::ParseOptions(argc, argv, options)) {
    return *exitCode;
  }
  std::optional<qv::ConverterLibrary> loaded = LoadConverter(options);
  if (!loaded) return qv::relay::kExitConfig;
  HeldConverter converter{*loaded};

  qv::relay::RelayHost host(options.device, options.line, options.statsSeconds,
                            qv::signals::Install(qv::relay::LogForcedStop));
  // A reload reads the same command line and its --config file again.
  host.Operate(options, converter.library,
               {[argc, argv]() -> std::optional<qv::relay::Options> {
                  qv::relay::Options next;
                  if (qv::relay::ParseOptions(argc, argv, next)) return std::nullopt;
                  return next;
                },
                LoadConverter});
  host.Run(options.com, {{},
                         static_cast<std::uint16_t>(options.port & 0xFFFF),
                         options.broadcast,
                         converter.library.createBlockA,
                         converter.library.createBlockB});
  qv::signals::LoopEnded();
  if (host.Relayed()) Log(qv::relay::FormatCounters(host.GetCounters()));
  return host.ExitCode();
}
