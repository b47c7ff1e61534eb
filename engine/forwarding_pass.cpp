#include "engine/forwarding_pass.h"

namespace qv {
namespace {

// The block with the run's storage, which the converter step then remembers as the run's own.
CDataBlock& Allocated(CDataBlock& block) {
  block.Allocate(ForwardingPass::kBlockSize, 0);
  return block;
}

std::uint32_t TakeSystemDrops(PassHost& host, CUdpReceiver& receiver, bool askNow) {
  const std::uint32_t dropped = receiver.TakeSystemDrops(askNow);
  if (dropped != 0) host.SystemDropped(dropped);
  return dropped;
}

// One write of the datagram. A line found gone is closed; when its device is there again (an
// adapter plugged back in), the datagram goes out on it, so none is lost while the device is.
bool WriteOut(PassHost& host, comdev::Device& device, const WriteRange& out,
              const comdev::KeepWaiting& keepWaiting) {
  if (device.IsOpen()) {
    if (device.Write(out.data, out.length, keepWaiting)) return true;
    if (!device.LineGone()) return false;
    GiveUpLine(host, device);
  }
  if (!TakeLineBack(host, device)) return false;
  if (device.Write(out.data, out.length, keepWaiting)) return true;
  if (device.LineGone()) GiveUpLine(host, device);
  return false;
}

}  // namespace

ForwardingPass::ForwardingPass(CUdpReceiver& receiver, comdev::Device& device,
                               CreateBlockAFn createBlockA, CreateBlockBFn createBlockB)
    : m_receiver(receiver),
      m_device(device),
      m_block(kInitialBlockSize),
      m_step(Allocated(m_block), createBlockA, createBlockB) {}

PassResult ForwardingPass::Run(PassHost& host, const comdev::KeepWaiting& keepWaiting) {
  PassResult result;
  m_step.RestoreRecord();
  const std::int32_t received = m_receiver.ReceiveBlock(m_block, 0);
  // A datagram tells of the drops before it; those after the last of a burst are asked for
  // once the receive buffer is empty again.
  result.burstEnded = received == 0 && m_takenSinceAsked;
  m_takenSinceAsked = received != 0;
  result.systemDropped = TakeSystemDrops(host, m_receiver, result.burstEnded);
  if (received == 0) return result;
  if (received < 0) {
    result.kind = PassResult::Kind::ReceiveFailed;
    return result;
  }
  if (!host.Accepted(m_receiver.Sender())) return result;
  // Counted as received, before any conversion, whatever lock a converter keeps on the record.
  result.received = static_cast<std::uint32_t>(received);
  host.Received(result.received);
  const WriteRange out = m_step.Convert();
  result.written = out.length;
  if (out.write && WriteOut(host, m_device, out, keepWaiting)) {
    result.kind = PassResult::Kind::Written;
  } else {
    result.kind = PassResult::Kind::WriteFailed;
    result.lineGone = !m_device.IsOpen();
  }
  return result;
}

std::uint32_t ForwardingPass::TakeLastDrops(PassHost& host) {
  return TakeSystemDrops(host, m_receiver, true);
}

void GiveUpLine(PassHost& host, comdev::Device& device) {
  device.Close();
  host.LineGone();
}

bool TakeLineBack(PassHost& host, comdev::Device& device) {
  if (!device.Reopen()) return false;
  if (host.LineBack(device)) return true;
  device.Close();
  return false;
}

}  // namespace qv
