// The forwarding loop in the dialog's words: its status line, its boxes, and the loop's host that
// a dialog (or a test's dialog without a window) derives from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/converter.h"
#include "engine/forwarding_loop.h"

namespace qv {

// The dialog's fields the loop's words are read from and written into.
struct DialogLoopFields {
  std::string& status;
  std::uint32_t& comPort;
  std::uint32_t& listenPort;
  std::int32_t& broadcast;
  bool& idle;
  double& receivedKB;
  const CreateBlockAFn& createBlockA;
  const CreateBlockBFn& createBlockB;
};

// Runs the loop for a dialog: reads its settings from its fields, counts the kilobytes received,
// and words every event on its status line or in a box.
class DialogLoopHost : public LoopHost {
 public:
  explicit DialogLoopHost(const DialogLoopFields& fields) : m_fields(fields) {}

  void RunLoop() { RunForwardingLoop(*this, m_fields.idle); }

  // What the dialog provides: its controls read into the fields (false when a port field is
  // refused) and written back, its pump and its box.
  virtual bool ReadControls() = 0;
  virtual void Refresh() = 0;
  virtual void ShowMessage(const std::string& text) = 0;  // modal box, OK only
  // The device the loop opens: the dialog's is "COMn:" with its COM number.
  virtual std::string DeviceName(std::uint32_t comPort) { return ComDeviceName(comPort); }

  std::optional<LoopSettings> ReadSettings() override;
  void StartFailed(const StartFailure& failure) override;
  void LoopStarted(CUdpReceiver&, comdev::Device&) override;
  void SystemDropped(std::uint32_t count) override { m_lost += count; }
  void Received(std::uint32_t bytes) override;
  void Passed(const PassResult& result) override;
  void LoopEnded() override;

 protected:
  ~DialogLoopHost() = default;

 private:
  DialogLoopFields m_fields;
  std::uint64_t m_lost = 0;  // datagrams of this loop not written, or dropped by the system
};

// The status line after a datagram: exact bytes up to 10240 in all, whole kilobytes above; once
// datagrams of this loop were lost (not written, or dropped by the system), how many follows
// (", 2 lost"), short enough for the status control to hold it beside the largest counts.
void FormatReceived(double receivedKB, std::uint64_t lost, std::string& status);
// The status line once the loop has ended: "Not Active.", followed by how many datagrams of the
// loop were lost when any was (", 1 lost"), so an abandoned write stays on the screen.
void FormatEnded(std::uint64_t lost, std::string& status);
// The box of a run that did not start.
std::string StartFailureText(const StartFailure& failure);

// The converter line: "Not found.", "In use" or "Error in DLL.".
const char* ConverterStateText(ConverterState state);
// The warning box of a converter library that is there but not used: the file, the reason and
// the fix.
std::string ConverterRefusalText(const ConverterRefusal& refusal);

}  // namespace qv
