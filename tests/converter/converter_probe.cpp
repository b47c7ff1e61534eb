// Test helper: loads the converter library as the dialog does, forwards the datagram given as its
// argument through the converter step and reports, one "key=value" line each:
//   status  the converter status text        entry   A, B or none
//   mapped  the loaded Quorvellin.so's file  received  what the receive returned
//   written the bytes written, in hex, or "dropped"
//   mappedAfterFree  what is still mapped after the library was freed
//   warning the text of the warning box, empty when there is none
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include "engine/converter.h"
#include "shell/loop_words.h"
#include "tests/converter/relay.h"

namespace {

// The file of the mapped object named Quorvellin.so, empty when none is mapped. The kernel's map
// names the file itself, whatever path the loader opened it by.
std::string MappedConverter() {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    const std::size_t path = line.find('/');
    if (path != std::string::npos && std::string_view(line).ends_with("/Quorvellin.so")) {
      return line.substr(path);
    }
  }
  return {};
}

const char* EntryName(const qv::ConverterLibrary& library) {
  if (library.createBlockA != nullptr) return "A";
  if (library.createBlockB != nullptr) return "B";
  return "none";
}

}  // namespace

int main(int argc, char** argv) {
  const std::string datagram = argc > 1 ? argv[1] : "";
  const qv::ConverterLibrary library = qv::LoadConverterLibrary();
  const std::string warning = library.refusal ? qv::ConverterRefusalText(*library.refusal) : "";
  std::printf("status=%s\nentry=%s\nmapped=%s\nwarning=%s\n", qv::ConverterStateText(library.state),
              EntryName(library), MappedConverter().c_str(), warning.c_str());
  {
    qv::test::Relay relay(library.createBlockA, library.createBlockB);
    const qv::test::Relay::Pass pass = relay.Forward(qv::test::ToBytes(datagram));
    std::printf("received=%d\n", pass.received);
    std::printf("written=%s\n", pass.written ? qv::test::Hex(*pass.written).c_str() : "dropped");
  }
  qv::FreeConverterLibrary(library.module);
  std::printf("mappedAfterFree=%s\n", MappedConverter().c_str());
  return 0;
}
