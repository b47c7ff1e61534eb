// Fuzzes the receive path through the forwarding loop's own pass: datagrams of any size and content
// sent over a real loopback socket into CUdpReceiver, received into the pass's block, converted by
// a converter (none, form A or form B) whose edits the input chooses and written to /dev/zero as
// the COM device, and the set-length and append paths of the block called with lengths the input
// chooses. AddressSanitizer checks every byte the pass hands to the device write; the datagram must
// arrive byte-exact, and without a converter (or with form B) must be what is written.
#include <arpa/inet.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/converter.h"
#include "engine/data_block.h"
#include "engine/forwarding_pass.h"
#include "engine/product.h"
#include "engine/udp_receiver.h"
#include "platform/comdev.h"

namespace {

constexpr std::uint32_t kBlockSize = qv::ForwardingPass::kBlockSize;
constexpr std::uint16_t kLargestDatagram = 65507;
constexpr int kArrivalTimeoutMs = 5000;
constexpr int kMostSteps = 8;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

void Check(bool condition, const char* what) {
  if (!condition) Fail(what);
}

// What the input tells the converter entries to do with the next datagram.
struct ConverterPlan {
  enum class Target { Storage, InsideStorage, OwnBuffer, Null } target = Target::Storage;
  std::uint32_t offset = 0;  // into the storage, for InsideStorage (at most its size)
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::uint32_t capacity = 0;  // for OwnBuffer at most its size: a converter is honest about it
  std::uint32_t length = 0;    // form B's converted length
};

ConverterPlan g_plan;
std::vector<std::uint8_t> g_ownBuffer;

int FuzzedBlockA(CDataBlock* block) {
  using Target = ConverterPlan::Target;
  switch (g_plan.target) {
    case Target::Storage: break;
    case Target::InsideStorage: block->m_pData += g_plan.offset; break;
    case Target::OwnBuffer: block->m_pData = g_ownBuffer.data(); break;
    case Target::Null: block->m_pData = nullptr; break;
  }
  block->m_nStart = g_plan.start;
  block->m_nEnd = g_plan.end;
  block->m_nCapacity = g_plan.capacity;
  return 1;
}

int FuzzedBlockB(std::uint8_t* data, std::uint32_t* length, std::uint32_t capacity) {
  // Touches every byte it may (leaving them as they are), so that a capacity beyond the storage
  // shows.
  std::memmove(data, data, capacity);
  *length = g_plan.length;
  return 1;
}

ConverterPlan TakePlan(FuzzedDataProvider& input) {
  ConverterPlan plan;
  plan.target =
      input.PickValueInArray({ConverterPlan::Target::Storage, ConverterPlan::Target::InsideStorage,
                              ConverterPlan::Target::OwnBuffer, ConverterPlan::Target::Null});
  plan.offset = input.ConsumeIntegralInRange<std::uint32_t>(0, kBlockSize);
  plan.start = input.ConsumeIntegral<std::uint32_t>();
  plan.end = input.ConsumeIntegral<std::uint32_t>();
  plan.capacity = input.ConsumeIntegral<std::uint32_t>();
  if (plan.target == ConverterPlan::Target::OwnBuffer) {
    g_ownBuffer.resize(input.ConsumeIntegralInRange<std::uint32_t>(1, 2 * kBlockSize));
    plan.capacity %= g_ownBuffer.size() + 1;
  }
  plan.length = input.ConsumeIntegral<std::uint32_t>();
  return plan;
}

// The bytes the pass hands to the device: every one of them must be readable.
std::uint32_t Touch(const std::uint8_t* data, std::uint32_t length) {
  std::uint32_t sum = 0;
  for (std::uint32_t i = 0; i < length; ++i) sum += data[i];
  return sum;
}

// What the next pass is checked against: the datagram sent, and what its write was handed.
struct Expected : qv::PassHost {
  qv::ForwardingPass* pass = nullptr;
  const std::vector<std::uint8_t>* datagram = nullptr;
  const std::uint8_t* writtenData = nullptr;
  std::uint32_t writtenLength = 0;
  bool wrote = false;

  // Before the converter: the datagram is in the block as it was sent.
  void Received(std::uint32_t length) override {
    const CDataBlock& block = pass->Block();
    Check(length == datagram->size(), "received a length other than sent");
    Check(block.GetLength() == length, "the block holds a length other than received");
    Check(std::memcmp(block.GetData(), datagram->data(), length) == 0,
          "the bytes changed on the way");
  }
};

Expected g_expected;

// The receiving socket, bound to a loopback port, and a socket to send to it; opened once.
struct Loopback {
  Loopback() {
    Check(receiver.Open(0, '\0') == CUdpReceiver::kOpened, "the receiver did not open");
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    Check(::getsockname(static_cast<int>(receiver.m_hSocket), reinterpret_cast<sockaddr*>(&bound),
                        &length) == 0,
          "getsockname failed");
    to.sin_family = AF_INET;
    to.sin_port = bound.sin_port;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sender = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    Check(sender >= 0, "no sending socket");
    Check(device.IsOpen(), "/dev/zero did not open as the device");
    qv::comdev::testing::SetWriteObserver([](const std::uint8_t* data, std::uint32_t length) {
      Touch(data, length);
      g_expected.writtenData = data;
      g_expected.writtenLength = length;
      g_expected.wrote = true;
      return true;
    });
  }

  // Sends the datagram and waits until it is there to receive.
  void Send(const std::vector<std::uint8_t>& datagram) {
    Check(::sendto(sender, datagram.data(), datagram.size(), 0,
                   reinterpret_cast<const sockaddr*>(&to),
                   sizeof to) == static_cast<ssize_t>(datagram.size()),
          "sendto failed");
    pollfd waiting = {static_cast<int>(receiver.m_hSocket), POLLIN, 0};
    Check(::poll(&waiting, 1, kArrivalTimeoutMs) == 1, "a datagram was lost on loopback");
  }

  CUdpReceiver receiver;
  // Not /dev/null: the device is held exclusively, and tests beside this one open /dev/null.
  qv::comdev::Device device{"/dev/zero", qv::product::kDeviceMap};
  sockaddr_in to{};
  int sender = -1;
};

Loopback& TheLoopback() {
  static Loopback loopback;
  return loopback;
}

void RelayOne(FuzzedDataProvider& input, qv::ForwardingPass& pass, int converterForm) {
  const auto size = input.ConsumeIntegralInRange<std::uint16_t>(0, kLargestDatagram);
  std::vector<std::uint8_t> datagram = input.ConsumeBytes<std::uint8_t>(size);
  for (std::size_t i = datagram.size(); i < size; ++i)
    datagram.push_back(static_cast<std::uint8_t>(i));
  g_plan = TakePlan(input);

  TheLoopback().Send(datagram);
  g_expected.pass = &pass;
  g_expected.datagram = &datagram;
  g_expected.wrote = false;
  const qv::PassResult result = pass.Run(g_expected, {});
  // As the loop does: an empty datagram reads as nothing waiting.
  if (size == 0) {
    Check(result.kind == qv::PassResult::Kind::Nothing, "an empty datagram was taken");
    return;
  }
  Check(result.received == size, "received a length other than sent");
  if (result.kind == qv::PassResult::Kind::WriteFailed) {
    Check(converterForm == 'A' && !g_expected.wrote && !result.lineGone,
          "only a form A record can be refused");
    return;
  }
  Check(result.kind == qv::PassResult::Kind::Written && g_expected.wrote, "nothing was written");
  if (converterForm == 0) {
    Check(g_expected.writtenLength == size &&
              std::memcmp(g_expected.writtenData, datagram.data(), size) == 0,
          "without a converter the datagram is written as received");
  } else if (converterForm == 'B') {
    const std::uint32_t expected = g_plan.length <= kBlockSize ? g_plan.length : size;
    Check(g_expected.writtenData == pass.Block().m_pData && g_expected.writtenLength == expected,
          "form B writes its length from the storage, or the received one when too long");
  }
}

// The block's set-length path (the receiver's) and its append path, with the input's lengths.
void SetLength(FuzzedDataProvider& input, qv::ForwardingPass& pass) {
  CDataBlock& block = pass.Block();
  pass.RestoreRecord();
  block.m_nStart = input.ConsumeIntegralInRange<std::uint32_t>(0, kBlockSize + 1);
  const std::uint32_t before = block.m_nEnd;
  const std::uint32_t length = input.ConsumeIntegral<std::uint32_t>();
  if (block.Put(nullptr, length, 0)) {
    Check(block.m_nEnd == length && length <= block.m_nCapacity && length >= block.m_nStart,
          "a length set beyond the storage or below the start");
  } else {
    Check(block.m_nEnd == before, "a refused length changed the block");
  }

  pass.RestoreRecord();
  const std::vector<std::uint8_t> bytes =
      input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange<std::size_t>(0, 512));
  block.m_nEnd = input.ConsumeIntegralInRange<std::uint32_t>(0, kBlockSize + 1);
  const std::uint32_t end = block.m_nEnd;
  // A null source would mean the set-length path; an empty append has a source all the same.
  static const std::uint8_t kNoBytes = 0;
  if (block.Put(bytes.empty() ? &kNoBytes : bytes.data(), static_cast<std::uint32_t>(bytes.size()),
                0)) {
    Check(block.m_nEnd == end + bytes.size() && block.m_nEnd <= block.m_nCapacity,
          "an append past the storage");
    Check(bytes.empty() || std::memcmp(block.m_pData + end, bytes.data(), bytes.size()) == 0,
          "an append changed");
  } else {
    Check(block.m_nEnd == end, "a refused append changed the block");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const int converterForm = input.PickValueInArray<int>({0, 'A', 'B'});
  Loopback& loopback = TheLoopback();
  qv::ForwardingPass pass(loopback.receiver, loopback.device,
                          converterForm == 'A' ? FuzzedBlockA : nullptr,
                          converterForm == 'B' ? FuzzedBlockB : nullptr);
  for (int steps = 0; steps < kMostSteps && input.remaining_bytes() > 0; ++steps) {
    if (input.ConsumeBool()) {
      RelayOne(input, pass, converterForm);
    } else {
      SetLength(input, pass);
    }
  }
  return 0;
}
