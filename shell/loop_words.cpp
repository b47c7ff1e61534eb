#include "shell/loop_words.h"

#include <cinttypes>
#include <cstdio>

#include "words/com_port.h"
#include "words/converter_file.h"
#include "words/udp_port.h"

namespace qv {
namespace {

constexpr double kKilobytesPerByte = 1.0 / 1024;
constexpr const char* kFailedToSend = "Failed to send.";

// ", 2 lost" once datagrams of this loop were lost; nothing while none was.
void AppendLost(std::uint64_t lost, std::string& status) {
  if (lost == 0) return;
  char text[32];
  std::snprintf(text, sizeof text, ", %" PRIu64 " lost", lost);
  status += text;
}

}  // namespace

std::optional<LoopSettings> DialogLoopHost::ReadSettings() {
  if (!ReadControls()) return std::nullopt;
  return LoopSettings{DeviceName(m_fields.comPort),
                      static_cast<std::uint16_t>(m_fields.listenPort & 0xFFFF),
                      m_fields.broadcast != 0, m_fields.createBlockA, m_fields.createBlockB};
}

void DialogLoopHost::StartFailed(const StartFailure& failure) {
  ShowMessage(StartFailureText(failure));
  // The socket's failure comes once the device was open: the loop is shown ended.
  if (failure.kind == StartFailure::Kind::UdpSocket) {
    FormatEnded(0, m_fields.status);
    Refresh();
  }
}

void DialogLoopHost::LoopStarted(CUdpReceiver&, comdev::Device&) {
  m_lost = 0;
  m_fields.receivedKB = 0.0;
  m_fields.status = "No data yet.";
  Refresh();
}

void DialogLoopHost::Received(std::uint32_t bytes) {
  m_fields.receivedKB += bytes * kKilobytesPerByte;
  FormatReceived(m_fields.receivedKB, m_lost, m_fields.status);
}

void DialogLoopHost::Passed(const PassResult& result) {
  switch (result.kind) {
    case PassResult::Kind::Nothing:
      // The drops after the last datagram of a burst, shown unless a failed write is.
      if (result.burstEnded && m_fields.status != kFailedToSend) {
        FormatReceived(m_fields.receivedKB, m_lost, m_fields.status);
        Refresh();
      }
      return;
    case PassResult::Kind::ReceiveFailed: ShowMessage("SOCKET ERROR."); return;
    case PassResult::Kind::WriteFailed:
      // The count of lost datagrams stays on the status line from the next datagram on and
      // after the loop has ended, so a lost one cannot pass for success.
      ++m_lost;
      m_fields.status = kFailedToSend;
      break;
    case PassResult::Kind::Written: break;
  }
  Refresh();
}

void DialogLoopHost::LoopEnded() {
  FormatEnded(m_lost, m_fields.status);
  Refresh();
}

void FormatReceived(double receivedKB, std::uint64_t lost, std::string& status) {
  char text[32];
  // 64 bits: a long loop passes 2^31 kilobytes.
  if (receivedKB > 10.0) {
    std::snprintf(text, sizeof text, "%" PRId64 " KB", static_cast<std::int64_t>(receivedKB));
  } else {
    std::snprintf(text, sizeof text, "%d bytes", static_cast<int>(receivedKB * 1024));
  }
  status = text;
  AppendLost(lost, status);
}

void FormatEnded(std::uint64_t lost, std::string& status) {
  status = "Not Active.";
  AppendLost(lost, status);
}

std::string StartFailureText(const StartFailure& failure) {
  switch (failure.kind) {
    case StartFailure::Kind::AlreadyRunning: break;
    case StartFailure::Kind::ComPort: {
      char text[64];
      std::snprintf(text, sizeof text, "Can't open COM port. (error = %d)\n", failure.error);
      return text + words::ComPortDetail(failure.device);
    }
    case StartFailure::Kind::UdpSocket:
      return "Can't create UDP socket.\n" +
             words::UdpPortDetail(failure.port, failure.error, failure.portUse);
  }
  return "Loop already in progress !";
}

const char* ConverterStateText(ConverterState state) {
  switch (state) {
    case ConverterState::InUse: return "In use";
    case ConverterState::ErrorInDll: return "Error in DLL.";
    case ConverterState::NotFound: break;
  }
  return "Not found.";
}

std::string ConverterRefusalText(const ConverterRefusal& refusal) {
  return words::ConverterWarning(refusal);
}

}  // namespace qv
