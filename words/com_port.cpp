#include "words/com_port.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>

#include "platform/com_names.h"

namespace qv::words {
namespace {

using Cause = comdev::OpenFailure::Cause;

// A path as the user would type it: the home folder as "~".
std::string ShortenHome(const std::string& path) {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0' || std::string_view(home) == "/") return path;
  const std::string prefix = std::string(home) + "/";
  return path.starts_with(prefix) ? "~/" + path.substr(prefix.size()) : path;
}

// The groups that exist to give their members the serial ports and nothing more. Any other group
// of a device (tty, a user's own) gives far more than a serial port, so it is never suggested.
constexpr std::array<std::string_view, 2> kSerialGroups{"dialout", "uucp"};

std::string DeniedAdvice(const comdev::OpenFailure& failure) {
  if (failure.owner.empty()) return {};
  const std::string& group = failure.group;
  if (!failure.inGroup &&
      std::find(kSerialGroups.begin(), kSerialGroups.end(), group) != kSerialGroups.end()) {
    return "Add yourself to the " + group + " group: sudo adduser $USER " + group +
           ", then log in again";
  }
  return "The device belongs to " + failure.owner + " (group " + group +
         "): an administrator must grant you access to it";
}

// Empty when there is nothing better to say than the system's words.
std::string Advice(const comdev::OpenFailure& failure) {
  // The map itself could not be read: the system's words name the folder.
  if (failure.mapUnreadable) return {};
  if (failure.numberZero) return "COM numbers start at 1";
  if (failure.cause == Cause::Denied) return DeniedAdvice(failure);
  if (failure.cause == Cause::BusyOrDenied) {
    return "Another program holds it or access is denied: close the program that uses the port";
  }
  if (failure.cause == Cause::Busy) {
    if (failure.path.empty()) return {};
    return "Another program holds the port (fuser -v " + ShortenHome(failure.path) + " names it)";
  }
  // A map entry that leads nowhere: a USB adapter unplugged, or renamed when plugged in again.
  if (!failure.mapEntry.empty()) {
    if (failure.cause != Cause::Missing) return {};
    return "Plug the device in, or map another: ln -sf /dev/ttyUSB0 " +
           ShortenHome(failure.mapEntry);
  }
  const std::string& entry = failure.entryToMake;
  if (entry.empty()) return {};
  const std::string makeFolder =
      failure.mapFolderExists
          ? ""
          : "mkdir -p " + ShortenHome(entry.substr(0, entry.rfind('/'))) + " && ";
  return "To use another device: " + makeFolder + "ln -s /dev/ttyUSB0 " + ShortenHome(entry);
}

}  // namespace

std::string ComPortDetail(const comdev::OpenFailure& failure) {
  std::string detail = std::string(comdev::BareName(failure.name)) + ": ";
  if (!failure.mapEntry.empty()) {
    detail += failure.mapEntry;
    if (!failure.mapTarget.empty()) detail += " -> " + failure.mapTarget;
  } else if (!failure.path.empty() && failure.path != failure.name) {
    detail += failure.path;
  }
  if (detail.back() != ' ') detail += ": ";
  detail += failure.systemText;
  const std::string advice = Advice(failure);
  if (advice.empty()) return detail;
  // Windows' words end with a full stop, POSIX's do not.
  return detail + (detail.back() == '.' ? " " : ". ") + advice;
}

}  // namespace qv::words
