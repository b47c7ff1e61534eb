// One pass of the forwarding loop: the record restored, one datagram received, converted and
// written to the COM device. Every caller runs datagrams through this one pass.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/converter.h"
#include "engine/data_block.h"
#include "engine/udp_receiver.h"
#include "platform/comdev.h"
#include "platform/net_batch.h"

namespace qv {

// What a pass tells its host while it runs, in the order it happens.
class PassHost {
 public:
  // Datagrams the system dropped before the loop could take them (its receive buffer was full),
  // told as the pass learns of them.
  virtual void SystemDropped(std::uint32_t) {}
  // Whether a datagram from this sender is taken; one that is not is neither counted as received,
  // nor converted nor written, and the pass finds nothing.
  virtual bool Accepted(const net::Address&) { return true; }
  // A datagram, with its bytes as received, counted before any conversion or write.
  virtual void Received(std::uint32_t) {}
  // The line went away (it hung up, or a write found it gone) and is closed, so that the device
  // can come back under its name.
  virtual void LineGone() {}
  // The line that went away is open again under its name: true when it is usable as it is, false
  // when it refuses what the host needs of it; it is then closed again and stays away.
  virtual bool LineBack(comdev::Device&) { return true; }

 protected:
  ~PassHost() = default;
};

// What a pass did.
struct PassResult {
  enum class Kind : std::uint8_t {
    Nothing,        // no datagram was waiting (or an empty one came)
    Written,        // a datagram went out whole
    WriteFailed,    // a datagram did not: the line refused it, or the converter left no record
    ReceiveFailed,  // the socket failed
  };
  // Laid out in 16 bytes, so that the pass hands it back in registers.
  std::uint32_t received = 0;       // the datagram's bytes as received
  std::uint32_t written = 0;        // the bytes handed to the device, after the converter
  std::uint32_t systemDropped = 0;  // drops the pass learnt of, as told to SystemDropped
  Kind kind = Kind::Nothing;
  bool lineGone = false;  // WriteFailed: the line is away, closed until it comes back
  // Nothing: the receive buffer was found empty after datagrams were taken, so the drops of the
  // burst are all known now.
  bool burstEnded = false;
};

// The block, the converter step and the counting of a run's passes. The block is allocated when
// the pass is made, once the device and the socket are open.
//
// With more than one slot, one receive takes as many waiting datagrams as there are slots, each
// into a slot of kBlockSize bytes of the block's storage, and the passes after it hand them on
// one a pass, in order, each alone in the record as if received into it.
class ForwardingPass {
 public:
  static constexpr std::uint32_t kInitialBlockSize = 1280;
  static constexpr std::uint32_t kBlockSize = 65536;

  ForwardingPass(CUdpReceiver& receiver, comdev::Device& device, CreateBlockAFn createBlockA,
                 CreateBlockBFn createBlockB, std::uint32_t slots = 1);
  ForwardingPass(const ForwardingPass&) = delete;
  ForwardingPass& operator=(const ForwardingPass&) = delete;

  // One pass; a write that waits for a line that does not drain asks keepWaiting between waits.
  PassResult Run(PassHost& host, const comdev::KeepWaiting& keepWaiting);
  // The drops the system still has to tell of, asked once the passes are over.
  std::uint32_t TakeLastDrops(PassHost& host);

  CDataBlock& Block() { return m_block; }
  // Puts the run's own storage back into the record, as every pass does before it receives.
  void RestoreRecord() { m_step.RestoreRecord(); }
  // The converter's entries from the next pass on; the library of the old ones may go after.
  void UseConverter(CreateBlockAFn createBlockA, CreateBlockBFn createBlockB) {
    m_step.Use(createBlockA, createBlockB);
  }

 private:
  // The next datagram into the record: its length as ReceiveBlock gives it.
  std::int32_t Receive();

  CUdpReceiver& m_receiver;
  comdev::Device& m_device;
  CDataBlock m_block;
  ConverterStep m_step;  // declared after the block: restores the record before the block goes
  bool m_takenSinceAsked = false;
  std::vector<net::Datagram> m_batch;  // the slots; empty with one slot
  std::uint32_t m_nextInBatch = 0;
  std::uint32_t m_batchTaken = 0;
  const net::Address* m_sender = nullptr;  // the sender of the datagram the pass took
};

// Closes a line that went away and tells the host.
void GiveUpLine(PassHost& host, comdev::Device& device);
// Opens a line that went away again under its name and lets the host make it usable: true when
// it is back.
bool TakeLineBack(PassHost& host, comdev::Device& device);

}  // namespace qv
