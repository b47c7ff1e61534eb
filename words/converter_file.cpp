#include "words/converter_file.h"

#include <string>
#include <utility>

namespace qv::words {
namespace {

using Kind = dynlib::Refusal::Kind;
using Subject = dynlib::Refusal::Subject;

constexpr const char* kReplaceFix = "Replace it with a converter library built for this system.";

// What the refusal is about, as the reason names it.
std::string What(const dynlib::Refusal& refusal) {
  switch (refusal.subject) {
    case Subject::File: return "it";
    case Subject::OwnFolder: return "its folder";
    case Subject::PathFolder: return "the folder " + refusal.path + " on its path";
  }
  return "it";
}

std::string AsRoot(const dynlib::Refusal& refusal) { return refusal.othersOwn ? "sudo " : ""; }

struct Words {
  std::string reason;
  std::string fix;
};

Words Word(const dynlib::Refusal& refusal) {
  const std::string& path = refusal.path;
  switch (refusal.kind) {
    case Kind::None: break;
    case Kind::NoSuchFile: return {"there is no such file", "Name the converter library's file."};
    case Kind::NotRegular: return {"it is not a regular file", kReplaceFix};
    case Kind::SymbolicLink:
      return {"it is a symbolic link",
              "Run: cp --remove-destination " + refusal.target + " " + path};
    case Kind::CannotOpen:
      return {"it cannot be opened (" + refusal.systemText + ")",
              "Run: " + AsRoot(refusal) + "chmod a+r " + path};
    case Kind::CannotCheck: return {What(refusal) + " cannot be checked", "Run: ls -ld " + path};
    case Kind::OwnedByOther:
      return {
          What(refusal) + " is owned by another user (uid " + std::to_string(refusal.owner) + ")",
          "Run: sudo chown " + refusal.user + " " + path};
    case Kind::WritableByOthers:
      return {What(refusal) + " is writable by group or others",
              "Run: " + AsRoot(refusal) + "chmod go-w " + path};
    case Kind::NotLoadable:
      return {"it is not a loadable library (" + refusal.systemText + ")", kReplaceFix};
    case Kind::TooManyOpenFiles:
      return {"it cannot be opened now (" + refusal.systemText + ")",
              "Close some, or raise the limit of open files (ulimit -n; a service's "
              "LimitNOFILE=)"};
  }
  return {};
}

}  // namespace

std::string RefusalText(const dynlib::Refusal& refusal) {
  const Words words = Word(refusal);
  return words.reason + ". " + words.fix;
}

std::string ConverterWarning(const ConverterRefusal& refusal) {
  if (refusal.refusedA.empty() && refusal.refusedB.empty()) {
    return refusal.file + " was not loaded: " + RefusalText(refusal.notLoaded);
  }
  std::string entries;
  for (const auto& [name, why] : {std::pair{"CreateBlockA", &refusal.refusedA},
                                  std::pair{"CreateBlockB", &refusal.refusedB}}) {
    if (why->empty()) continue;
    entries += (entries.empty() ? "its " : ", and its ") + std::string(name) + " " + *why;
  }
  return refusal.file + " is loaded but not used: " + entries +
         ". Export CreateBlockA or CreateBlockB as a function of the library itself.";
}

}  // namespace qv::words
