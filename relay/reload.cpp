#include "relay/reload.h"

namespace qv::relay {
namespace {

std::string DeviceText(const Options& options) {
  return options.device.empty() ? "COM" + std::to_string(options.com) : options.device;
}

std::string ConverterText(const Options& options) {
  if (options.noConverter) return "none";
  return options.converter.empty() ? "the search's" : options.converter;
}

std::string Or(const std::string& text, const char* none) { return text.empty() ? none : text; }

// Notes a setting that changed, with its old and new text.
void Note(Changes& changes, bool& changed, bool differs, const char* what, const std::string& from,
          const std::string& to) {
  if (!differs) return;
  changed = true;
  changes.words.push_back(std::string(what) + ' ' + from + " -> " + to);
}

}  // namespace

std::string LineText(const std::optional<line::Settings>& settings) {
  if (!settings) return "as the system has it";
  const char parity = settings->parity == line::Parity::None   ? 'N'
                      : settings->parity == line::Parity::Even ? 'E'
                                                               : 'O';
  std::string text = std::to_string(settings->speed) + ',' + std::to_string(settings->dataBits) +
                     parity + std::to_string(settings->stopBits);
  if (settings->flow == line::Flow::RtsCts) text += ",rtscts";
  if (settings->flow == line::Flow::XonXoff) text += ",xonxoff";
  return text;
}

Changes Compare(const Options& running, const Options& next) {
  Changes c;
  Note(c, c.port, running.port != next.port, "port", std::to_string(running.port),
       std::to_string(next.port));
  Note(c, c.broadcast, running.broadcast != next.broadcast, "broadcast",
       running.broadcast ? "on" : "off", next.broadcast ? "on" : "off");
  Note(c, c.device, running.device != next.device || running.com != next.com, "device",
       DeviceText(running), DeviceText(next));
  Note(c, c.line, running.line != next.line, "line", LineText(running.line), LineText(next.line));
  Note(c, c.converter,
       running.converter != next.converter || running.noConverter != next.noConverter, "converter",
       ConverterText(running), ConverterText(next));
  Note(c, c.stats, running.statsSeconds != next.statsSeconds, "stats",
       std::to_string(running.statsSeconds), std::to_string(next.statsSeconds));
  Note(c, c.trace, running.traceFile != next.traceFile, "trace", Or(running.traceFile, "none"),
       Or(next.traceFile, "none"));
  Note(c, c.trace, running.traceMaxKiB != next.traceMaxKiB, "trace-max",
       std::to_string(running.traceMaxKiB), std::to_string(next.traceMaxKiB));
  Note(c, c.metrics, running.metricsFile != next.metricsFile, "metrics-file",
       Or(running.metricsFile, "none"), Or(next.metricsFile, "none"));
  Note(c, c.metrics, running.name != next.name, "name", Or(running.name, "none"),
       Or(next.name, "none"));
  Note(c, c.spin, running.spinMicroseconds != next.spinMicroseconds, "spin",
       std::to_string(running.spinMicroseconds), std::to_string(next.spinMicroseconds));
  const auto restart = [&c](bool differs, const char* option) {
    if (differs) c.restart.emplace_back(option);
  };
  restart(running.listen != next.listen, "--listen");
  restart(running.groups != next.groups, "--group");
  restart(running.source != next.source, "--source");
  restart(running.allow != next.allow, "--allow");
  restart(running.reply != next.reply, "--reply");
  restart(running.sendTo != next.sendTo, "--send-to");
  restart(running.gapMs != next.gapMs, "--gap");
  restart(running.delimiter != next.delimiter, "--delimiter");
  restart(running.maxSize != next.maxSize, "--max-size");
  return c;
}

}  // namespace qv::relay
