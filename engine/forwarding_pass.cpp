#include "engine/forwarding_pass.h"

namespace qv {
namespace {

// The block with the run's storage, which the converter step then remembers as the run's own.
CDataBlock& Allocated(CDataBlock& block, std::uint32_t slots) {
  block.Allocate(ForwardingPass::kBlockSize * slots, 0);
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
                               CreateBlockAFn createBlockA, CreateBlockBFn createBlockB,
                               std::uint32_t slots)
    : m_receiver(receiver),
      m_device(device),
      m_block(kInitialBlockSize),
      m_step(Allocated(m_block, slots), createBlockA, createBlockB) {
  if (slots < 2) return;
  m_batch.resize(slots);
  for (std::uint32_t slot = 0; slot < slots; ++slot) {
    m_batch[slot].buffer = m_block.m_pData + slot * kBlockSize;
    m_batch[slot].size = kBlockSize;
  }
}

std::int32_t ForwardingPass::Receive() {
  if (m_batch.empty()) {
    m_step.RestoreRecord();
    m_sender = &m_receiver.Sender();
    return m_receiver.ReceiveBlock(m_block, 0);
  }
  // An empty datagram is passed over: it would end the pass with datagrams still in the batch,
  // and a host may sleep after a pass that found nothing.
  for (;;) {
    if (m_nextInBatch == m_batchTaken) {
      const std::int32_t taken =
          m_receiver.ReceiveMany(m_batch.data(), static_cast<std::uint32_t>(m_batch.size()));
      if (taken <= 0) return taken;
      m_batchTaken = static_cast<std::uint32_t>(taken);
      m_nextInBatch = 0;
    }
    const std::uint32_t slot = m_nextInBatch++;
    const std::uint32_t length = m_batch[slot].length;
    // Cut short: failed, as a receive into the block fails.
    if (length > kBlockSize) return -1;
    if (length != 0) {
      m_step.PointRecordAt(slot * kBlockSize, kBlockSize, length);
      m_sender = &m_batch[slot].sender;
      return static_cast<std::int32_t>(length);
    }
  }
}

PassResult ForwardingPass::Run(PassHost& host, const comdev::KeepWaiting& keepWaiting) {
  PassResult result;
  const std::int32_t received = Receive();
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
  if (!host.Accepted(*m_sender)) return result;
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
