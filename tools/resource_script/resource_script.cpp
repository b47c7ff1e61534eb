// Writes the program's Windows resource script from the resource table, res/version.ini and the
// application manifest, for windres: the dialog templates, the string table, the icon groups, the
// version record and the manifest. Built for and run on the build host, also when the program
// itself is cross-built.
//   resource_script <script.rc> <icon folder> <version.ini> <manifest>
// A console program that comes with it (the relay) takes the icon and the version record only, with
// the strings that name the program given for it:
//   resource_script --console <script.rc> <icon folder> <version.ini> [<Key>=<Value>...]
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "res/resources.h"

namespace {

using qv::ui::ControlClass;

// A string literal of the script: quotes doubled, backslashes escaped, UTF-8 as it is (the script
// declares its code page).
std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    switch (c) {
      case '"': quoted += "\"\""; break;
      case '\\': quoted += "\\\\"; break;
      default: quoted += c;
    }
  }
  return quoted + "\"";
}

std::string Hex(std::uint32_t value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08X", value);
  return buffer;
}

// The window system's predefined classes by number, as its own resource compiler writes them.
std::string_view ClassOrdinal(ControlClass controlClass) {
  switch (controlClass) {
    case ControlClass::Button: return "0x0080";
    case ControlClass::Edit: return "0x0081";
    case ControlClass::Static: break;
  }
  return "0x0082";
}

// Every control as a generic CONTROL statement with its exact style; an icon control names its
// icon group by number.
void WriteDialog(std::ostream& rc, const qv::ui::DialogTemplate& dialog) {
  rc << dialog.id << (dialog.extended ? " DIALOGEX " : " DIALOG ") << dialog.x << ", " << dialog.y
     << ", " << dialog.cx << ", " << dialog.cy << "\nSTYLE " << Hex(dialog.style) << '\n';
  if (dialog.exStyle != 0) rc << "EXSTYLE " << Hex(dialog.exStyle) << '\n';
  rc << "CAPTION " << Quoted(dialog.caption) << "\nFONT " << dialog.fontPointSize << ", "
     << Quoted(dialog.fontFace) << (dialog.extended ? ", 0, 0, 1" : "") << "\nBEGIN\n";
  for (const qv::ui::ControlTemplate& control : dialog.controls) {
    rc << "  CONTROL "
       << (control.iconId != 0 ? std::to_string(control.iconId) : Quoted(control.text)) << ", "
       << control.id << ", " << ClassOrdinal(control.controlClass) << ", " << Hex(control.style)
       << ", " << control.x << ", " << control.y << ", " << control.cx << ", " << control.cy
       << '\n';
  }
  rc << "END\n\n";
}

void WriteStrings(std::ostream& rc, std::span<const qv::ui::StringResource> strings) {
  rc << "STRINGTABLE\nBEGIN\n";
  for (const qv::ui::StringResource& entry : strings) {
    rc << "  " << entry.id << ", " << Quoted(entry.text) << '\n';
  }
  rc << "END\n\n";
}

// The icon's .ico bytes into a file of the icon folder, which the script names.
bool WriteIcon(std::ostream& rc, const qv::ui::IconResource& icon, const std::string& folder) {
  const std::string path = folder + "/icon_" + std::to_string(icon.id) + ".ico";
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(icon.icoData.data()),
             static_cast<std::streamsize>(icon.icoData.size()));
  rc << icon.id << " ICON " << Quoted(path) << "\n\n";
  return static_cast<bool>(file);
}

// version.ini: "[Section]" headers and "Key=Value" entries, in file order.
struct Section {
  std::string name;
  std::vector<std::pair<std::string, std::string>> entries;
};

bool ReadVersionRecord(const std::string& path, std::vector<Section>& sections) {
  std::ifstream file(path);
  if (!file) return false;
  for (std::string line; std::getline(file, line);) {
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      sections.push_back({line.substr(1, line.size() - 2), {}});
    } else if (const std::size_t equals = line.find('=');
               equals != std::string::npos && !sections.empty()) {
      sections.back().entries.emplace_back(line.substr(0, equals), line.substr(equals + 1));
    } else {
      std::cerr << path << ": neither a section header nor an entry: " << line << '\n';
      return false;
    }
  }
  return true;
}

// "1.0.0.1" as the script writes a version: "1, 0, 0, 1".
std::string VersionNumbers(std::string value) {
  for (std::size_t dot; (dot = value.find('.')) != std::string::npos;) value.replace(dot, 1, ", ");
  return value;
}

// The fixed part's statements; the date has none (the script always writes 0), so the record must
// say 0 there. The string tables and the translation follow as blocks.
bool WriteVersionRecord(std::ostream& rc, const std::vector<Section>& sections) {
  rc << "1 VERSIONINFO\n";
  for (const Section& section : sections) {
    if (section.name != "FixedFileInfo") continue;
    for (const auto& [key, value] : section.entries) {
      if (key == "FILEDATE") {
        if (value != "0") {
          std::cerr << "version.ini: FILEDATE must be 0, the only date a resource script gives\n";
          return false;
        }
      } else if (key == "FILEVERSION" || key == "PRODUCTVERSION") {
        rc << key << ' ' << VersionNumbers(value) << '\n';
      } else {
        rc << key << ' ' << value << '\n';
      }
    }
  }
  rc << "BEGIN\n";
  for (const Section& section : sections) {
    constexpr std::string_view kStringTable = "StringFileInfo ";
    if (section.name.starts_with(kStringTable)) {
      rc << "  BLOCK \"StringFileInfo\"\n  BEGIN\n    BLOCK "
         << Quoted(std::string_view(section.name).substr(kStringTable.size())) << "\n    BEGIN\n";
      for (const auto& [key, value] : section.entries) {
        rc << "      VALUE " << Quoted(key) << ", " << Quoted(value) << '\n';
      }
      rc << "    END\n  END\n";
    } else if (section.name == "VarFileInfo") {
      rc << "  BLOCK \"VarFileInfo\"\n  BEGIN\n";
      for (const auto& [key, value] : section.entries) {
        rc << "    VALUE " << Quoted(key) << ", " << value << '\n';
      }
      rc << "  END\n";
    }
  }
  rc << "END\n";
  return true;
}

// The application manifest, resource 1 of the manifest type (24): the one the loader reads when it
// starts the program.
void WriteManifest(std::ostream& rc, const std::string& path) {
  rc << "1 24 " << Quoted(path) << "\n\n";
}

}  // namespace

// The version record's strings given as "Key=Value", each replacing the entry of that key.
bool ReplaceStrings(std::vector<Section>& sections, std::span<char*> replacements) {
  for (const std::string_view replacement : replacements) {
    const std::size_t equals = replacement.find('=');
    const std::string_view key =
        equals == std::string_view::npos ? std::string_view() : replacement.substr(0, equals);
    bool found = false;
    for (Section& section : sections) {
      if (!section.name.starts_with("StringFileInfo ")) continue;
      for (auto& [name, value] : section.entries) {
        if (name != key) continue;
        value = replacement.substr(equals + 1);
        found = true;
      }
    }
    if (!found) {
      std::cerr << "not a string of the version record: " << replacement << '\n';
      return false;
    }
  }
  return true;
}

int main(int argc, char** argv) {
  const std::span<char*> args(argv + 1, static_cast<std::size_t>(argc - 1));
  const bool console = !args.empty() && std::string_view(args[0]) == "--console";
  if (console ? args.size() < 4 : args.size() != 4) {
    std::cerr << "usage: resource_script <script.rc> <icon folder> <version.ini> <manifest>\n"
                 "       resource_script --console <script.rc> <icon folder> <version.ini> "
                 "[<Key>=<Value>...]\n";
    return 2;
  }
  const std::span<char*> paths = args.subspan(console ? 1 : 0);
  std::vector<Section> versionRecord;
  if (!ReadVersionRecord(paths[2], versionRecord)) return 1;
  if (console && !ReplaceStrings(versionRecord, paths.subspan(3))) return 1;

  std::ofstream rc(paths[0]);
  // US English, the language of the version record; texts in UTF-8.
  rc << "// Generated at build time from res/ by tools/resource_script/resource_script.cpp.\n"
        "#pragma code_page(65001)\nLANGUAGE 0x09, 0x01\n\n";
  const qv::ui::ResourceTable& table = qv::res::Resources();
  if (!console) {
    for (const qv::ui::DialogTemplate& dialog : table.dialogs) WriteDialog(rc, dialog);
    WriteStrings(rc, table.strings);
  }
  for (const qv::ui::IconResource& icon : table.icons) {
    if (!WriteIcon(rc, icon, paths[1])) return 1;
  }
  if (!console) WriteManifest(rc, paths[3]);
  if (!WriteVersionRecord(rc, versionRecord)) return 1;
  return rc ? 0 : 1;
}
