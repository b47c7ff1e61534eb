// COM port names: "COMn:" as the programs name a port, and the device a name leads to through the
// platform's device map.
#pragma once

#include <string>
#include <string_view>

namespace qv::comdev {

// A name as the user writes it in a sentence: "COM2" for "COM2:"; any other name as it is.
constexpr std::string_view BareName(std::string_view name) {
  if (name.ends_with(':')) name.remove_suffix(1);
  return name;
}

// What a COM name leads to: the device map entry when there is one, otherwise the serial port (on
// Windows its name in the device namespace, "\\.\COM12"); an absolute path (POSIX) leads to
// itself.
struct Resolved {
  std::string path;  // empty when the name leads nowhere
  // The map entry looked up, when the map has one or could not be read; or the folder of the
  // map that exists as a link but cannot be followed.
  std::string mapEntry;
  int error = 0;  // non-zero: the name leads nowhere (no such number, or the map failed)
  // A number the map has no entry for (POSIX): the entry that would give it a device of the
  // user's choice.
  std::string entryToMake;
  bool numberZero = false;  // "COM0:", which names no port
};
// mapFolder: the device map's folder under the user's configuration folder (POSIX; Windows has the
// system resolve the name, under Wine through its prefix's own map).
Resolved ResolveDevice(const std::string& name, const std::string& mapFolder);

}  // namespace qv::comdev
