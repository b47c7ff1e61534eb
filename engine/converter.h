// Converter plug-ins: loading the library, and the converter step of the forwarding loop.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/data_block.h"
#include "platform/dynlib.h"
#include "sdk/quorvellin_entry.h"

extern "C" {
// The two entry forms a converter library exports, under exactly these unmangled names, called
// with the converters' own convention (__stdcall on 32-bit Windows).
using CreateBlockAFn = int(QV_CONVERTER_CALL*)(CDataBlock* block);
using CreateBlockBFn = int(QV_CONVERTER_CALL*)(std::uint8_t* data, std::uint32_t* length,
                                               std::uint32_t capacity);
}

namespace qv {

// What the dialog's converter line says of the library.
enum class ConverterState : std::uint8_t {
  NotFound,    // no library, or one that was not loaded
  InUse,       // loaded, with an entry
  ErrorInDll,  // loaded, without an entry that can be used
};

// Why a library that is there is not used: what the user must be told once.
struct ConverterRefusal {
  std::string file;
  // Not loaded: what the platform's checks found.
  dynlib::Refusal notLoaded;
  // Loaded but without an entry: why each entry it exports was refused, empty for one it does not
  // export.
  std::string refusedA;
  std::string refusedB;
};

// What loading the converter library found; the dialog copies it into its fields.
struct ConverterLibrary {
  dynlib::ModuleHandle module = nullptr;  // null when the library did not load
  CreateBlockAFn createBlockA = nullptr;
  CreateBlockBFn createBlockB = nullptr;  // looked up only when CreateBlockA is missing
  ConverterState state = ConverterState::NotFound;
  // Nothing when there is nothing to tell: no library at all, or one that loaded as it should.
  std::optional<ConverterRefusal> refusal;
};

// The converter library's file name on this platform: "Quorvellin.so", "Quorvellin.DLL".
std::string ConverterFileName();
// The library of that name the platform's search finds (dynlib::Load).
ConverterLibrary LoadConverterLibrary();
// The library at this path instead of the search's, checked as the search checks its files; a
// missing file is warned about too.
ConverterLibrary LoadConverterFile(const std::string& path);
void FreeConverterLibrary(dynlib::ModuleHandle module);

// The bytes a pass writes to the device after the converter step.
struct WriteRange {
  const std::uint8_t* data = nullptr;
  std::uint32_t length = 0;
  bool write = false;  // false: the record a converter left is incoherent, nothing goes out
};

// One loop run's converter step. Built once the block holds the run's storage; remembers that
// storage so a CreateBlockA converter that points the record elsewhere cannot make the loop
// receive into, or free, memory that is not its own.
class ConverterStep {
 public:
  ConverterStep(CDataBlock& block, CreateBlockAFn createBlockA, CreateBlockBFn createBlockB);
  ~ConverterStep();  // restores the record, so the block's destructor frees only its own storage
  ConverterStep(const ConverterStep&) = delete;
  ConverterStep& operator=(const ConverterStep&) = delete;

  // Called after a datagram was received into the block: runs the entry, if any, and says what
  // to write. Without an entry, the block as received.
  WriteRange Convert();
  // Called before every receive: puts the run's own storage and capacity back into the record, with
  // start and end offset 0, whatever an entry left there. The lock is left as it is.
  void RestoreRecord();
  // Called instead when a datagram of a batch was received into a slot of the run's storage: the
  // record holds that slot alone (capacity bytes from offset, length of them received, set as a
  // receive sets it), and the record an entry leaves must then lie inside the slot or apart from
  // all the run's storage. The lock is left as it is.
  void PointRecordAt(std::uint32_t offset, std::uint32_t capacity, std::uint32_t length);
  // Runs these entries from the next datagram on (a converter changed while the loop runs).
  void Use(CreateBlockAFn createBlockA, CreateBlockBFn createBlockB);

 private:
  // Start <= end <= capacity on a non-null pointer, and storage (pointer to pointer + capacity)
  // that either lies wholly inside the datagram's slot of the run's storage (all of it, without
  // a batch) or does not touch the run's storage at all.
  bool RecordIsCoherent() const;

  CDataBlock& m_block;
  CreateBlockAFn m_createBlockA;
  CreateBlockBFn m_createBlockB;
  std::uint8_t* m_ownData;
  std::uint32_t m_ownCapacity;
  std::uint8_t* m_slotData;
  std::uint32_t m_slotCapacity;
};

}  // namespace qv
