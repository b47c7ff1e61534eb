// The resources of the built Quorvellin.exe, read back through the window system's resource
// calls and compared with their one source in res/: templates 102 and 100, the string table, icon
// group 128, the version record and the application manifest.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/win32/windows_api.h"
#include "res/resources.h"
#include "tests/win32/version_record.h"
// The version calls, which build on <windows.h>.
#include <winver.h>

namespace {

namespace ui = qv::ui;

// Ordinals by which a dialog template names the predefined window classes: they follow a 0xFFFF
// marker word in place of a class name string.
constexpr WORD kButtonClass = 0x0080;
constexpr WORD kEditClass = 0x0081;
constexpr WORD kStaticClass = 0x0082;

// Converts in two calls: the first, without a buffer, returns the number of bytes, the second
// fills a string of that size. As the length is passed explicitly, no terminator is counted. An
// empty text returns early because WideCharToMultiByte treats a length of 0 as an error.
std::string Utf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  std::string utf8(static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, wide.data(), size,
                                                                nullptr, 0, nullptr, nullptr)),
                   '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), static_cast<int>(utf8.size()),
                      nullptr, nullptr);
  return utf8;
}

// Reads a template's fields in order, as the dialog manager does.
class TemplateReader {
 public:
  // The bytes are borrowed, so they must outlive the reader.
  explicit TemplateReader(std::span<const std::byte> bytes) : m_bytes(bytes) {}

  // A read that would pass the end returns zero but still moves the offset, so callers may read on
  // and ask Overran() once at the end. With 10 bytes and the offset at 8, Next<DWORD>() returns 0
  // and leaves the offset at 12. The copy through memcpy allows for fields that are not aligned
  // for their type.
  template <typename T>
  T Next() {
    T value{};
    if (m_offset + sizeof(T) <= m_bytes.size()) std::memcpy(&value, &m_bytes[m_offset], sizeof(T));
    m_offset += sizeof(T);
    return value;
  }
  std::wstring String() {
    std::wstring text;
    // The terminator is consumed too, leaving the offset at the next field. Since Next() gives 0
    // past the end, a string cut short also ends the loop.
    for (WORD c; (c = Next<WORD>()) != 0;) text += static_cast<wchar_t>(c);
    return text;
  }
  // A name or a number: 0 for none, 0xFFFF and the number, or a string.
  struct NameOrNumber {
    bool none = false;
    int number = -1;
    std::string name;
  };
  // The first word decides the form: 0x0000 is none, 0xFFFF 0x0080 is number 128, and 'O' 'K' 0 is
  // the name "OK".
  NameOrNumber NameOrOrdinal() {
    const WORD first = Next<WORD>();
    // The name stays empty here, so an absent text compares equal to an empty string.
    if (first == 0) return {true, -1, {}};
    if (first == 0xFFFF) return {false, Next<WORD>(), {}};
    // That word was already the first character of the string, so it is given back before String()
    // reads from it.
    m_offset -= sizeof(WORD);
    return {false, -1, Utf8(String())};
  }
  // Rounds up to a multiple of four counted from the template's start, not from its address in
  // memory: 5 becomes 8, 8 stays 8.
  void AlignToDword() { m_offset = (m_offset + 3) & ~std::size_t{3}; }
  // An offset equal to the size is a template read exactly to its end, which is no overrun.
  bool Overran() const { return m_offset > m_bytes.size(); }

 private:
  std::span<const std::byte> m_bytes;
  std::size_t m_offset = 0;
};

// One control in a form common to both template formats. The id is an int because the extended
// format stores 32 bits and the older one 16.
struct ReadControl {
  std::uint32_t helpId = 0, exStyle = 0, style = 0;
  int x = 0, y = 0, cx = 0, cy = 0, id = 0;
  TemplateReader::NameOrNumber windowClass, text;
  WORD extraBytes = 0;
};

// Fields that the format at hand does not hold keep their zero or empty defaults: the help id,
// weight, italic and charset in the older format, and the whole font without DS_SETFONT.
struct ReadDialog {
  bool extended = false;
  std::uint32_t helpId = 0, exStyle = 0, style = 0;
  int x = 0, y = 0, cx = 0, cy = 0;
  TemplateReader::NameOrNumber menu, windowClass;
  std::string caption, fontFace;
  int pointSize = 0, weight = 0, italic = 0, charset = 0;
  std::vector<ReadControl> controls;
};

// Turns either template format into one ReadDialog by reading strictly in sequence: a field
// skipped or read at the wrong width shifts everything after it. The span must hold at least the
// four bytes of head.
ReadDialog ParseTemplate(std::span<const std::byte> bytes) {
  TemplateReader in(bytes);
  ReadDialog dialog;
  WORD head[2];
  std::memcpy(head, bytes.data(), sizeof head);
  // The extended format opens with version 1 and the signature 0xFFFF. In the older format the
  // same four bytes are the style, low word first. They are looked at in a copy, so the reader is
  // still at the start.
  dialog.extended = head[0] == 1 && head[1] == 0xFFFF;
  if (dialog.extended) {
    // Steps over the version and signature already seen in head. The older format has nothing to
    // skip, since its first DWORD is the style.
    in.Next<DWORD>();
    dialog.helpId = in.Next<DWORD>();
    dialog.exStyle = in.Next<DWORD>();
    dialog.style = in.Next<DWORD>();
  } else {
    dialog.style = in.Next<DWORD>();
    dialog.exStyle = in.Next<DWORD>();
  }
  const WORD count = in.Next<WORD>();
  // Positions are signed 16-bit values, so a negative coordinate keeps its sign when widened to
  // int.
  dialog.x = in.Next<short>();
  dialog.y = in.Next<short>();
  dialog.cx = in.Next<short>();
  dialog.cy = in.Next<short>();
  dialog.menu = in.NameOrOrdinal();
  dialog.windowClass = in.NameOrOrdinal();
  dialog.caption = Utf8(in.String());
  // The font fields are present just when this style bit is set; reading them without it would
  // consume the first control's bytes.
  if ((dialog.style & ui::DS_SETFONT) != 0) {
    dialog.pointSize = in.Next<WORD>();
    if (dialog.extended) {
      dialog.weight = in.Next<WORD>();
      dialog.italic = in.Next<BYTE>();
      dialog.charset = in.Next<BYTE>();
    }
    dialog.fontFace = Utf8(in.String());
  }
  // Checking for an overrun here keeps a wrong count from adding thousands of zeroed controls
  // after the data has run out.
  for (WORD i = 0; i < count && !in.Overran(); ++i) {
    // Each control starts on a DWORD boundary, while the strings before it may end on any word.
    in.AlignToDword();
    ReadControl control;
    // Besides the help id, the formats differ in order: the extended one puts the extended style
    // before the style, the older one after it.
    if (dialog.extended) {
      control.helpId = in.Next<DWORD>();
      control.exStyle = in.Next<DWORD>();
      control.style = in.Next<DWORD>();
    } else {
      control.style = in.Next<DWORD>();
      control.exStyle = in.Next<DWORD>();
    }
    control.x = in.Next<short>();
    control.y = in.Next<short>();
    control.cx = in.Next<short>();
    control.cy = in.Next<short>();
    // Reading the wrong width here would put the class field two bytes off.
    control.id = dialog.extended ? static_cast<int>(in.Next<DWORD>()) : in.Next<short>();
    control.windowClass = in.NameOrOrdinal();
    control.text = in.NameOrOrdinal();
    // This is the length of the creation data, which is not itself skipped. The next control is
    // therefore found correctly while this is 0, the value the template test expects of each
    // control.
    control.extraBytes = in.Next<WORD>();
    dialog.controls.push_back(control);
  }
  // EXPECT rather than ASSERT, because a fatal assertion returns without a value and so cannot
  // stand in a function that returns one. The caller still gets what was read.
  EXPECT_FALSE(in.Overran()) << "the template ends early";
  return dialog;
}

// Gives the number that NameOrOrdinal() reads for a predefined class, so that the template's class
// can be compared with the enum in res/.
WORD ClassOrdinal(ui::ControlClass controlClass) {
  switch (controlClass) {
    case ui::ControlClass::Button: return kButtonClass;
    case ui::ControlClass::Edit: return kEditClass;
    case ui::ControlClass::Static: break;
  }
  return kStaticClass;
}

// Loads the program anew for each test. The spans that Resource() hands out point into the loaded
// module and are valid until TearDown() frees it.
class ProgramResources : public ::testing::Test {
 protected:
  void SetUp() override {
    // Loaded as data, the program is mapped for its resources and none of its code runs.
    m_module = LoadLibraryExA(QV_PROGRAM_PATH, nullptr,
                              LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(m_module, nullptr) << QV_PROGRAM_PATH << ": error " << GetLastError();
  }
  void TearDown() override {
    // GoogleTest calls TearDown() even when the assertion in SetUp() has failed, so the handle can
    // be null here.
    if (m_module != nullptr) FreeLibrary(m_module);
  }

  // A resource that is not found gives an empty span, which the callers test before they read. The
  // data is not copied, and LockResource needs no matching unlock.
  std::span<const std::byte> Resource(int id, LPCSTR type) const {
    const HRSRC found = FindResourceA(m_module, MAKEINTRESOURCEA(id), type);
    if (found == nullptr) return {};
    const void* data = LockResource(LoadResource(m_module, found));
    return {static_cast<const std::byte*>(data), SizeofResource(m_module, found)};
  }

  HMODULE m_module = nullptr;
};

TEST_F(ProgramResources, DialogTemplatesAreThoseOfRes) {
  for (const ui::DialogTemplate& expected : qv::res::Resources().dialogs) {
    SCOPED_TRACE("template " + std::to_string(expected.id));
    const std::span<const std::byte> bytes = Resource(expected.id, RT_DIALOG);
    // Stops before ParseTemplate(), which copies the first four bytes without checking for an
    // empty span.
    ASSERT_FALSE(bytes.empty());
    const ReadDialog dialog = ParseTemplate(bytes);
    EXPECT_EQ(dialog.extended, expected.extended);
    EXPECT_EQ(dialog.helpId, 0u);
    EXPECT_EQ(dialog.style, expected.style);
    EXPECT_EQ(dialog.exStyle, expected.exStyle);
    EXPECT_EQ(dialog.x, expected.x);
    EXPECT_EQ(dialog.y, expected.y);
    EXPECT_EQ(dialog.cx, expected.cx);
    EXPECT_EQ(dialog.cy, expected.cy);
    EXPECT_TRUE(dialog.menu.none);
    EXPECT_TRUE(dialog.windowClass.none);
    EXPECT_EQ(dialog.caption, expected.caption);
    EXPECT_EQ(dialog.pointSize, expected.fontPointSize);
    EXPECT_EQ(dialog.fontFace, expected.fontFace);
    if (expected.extended) {
      // Just the extended format stores these three, so the older one is not asked for them.
      EXPECT_EQ(dialog.weight, 0);
      EXPECT_EQ(dialog.italic, 0);
      EXPECT_EQ(dialog.charset, 1);  // DEFAULT_CHARSET
    }
    // Fatal, because the loop below indexes both lists with the same i.
    ASSERT_EQ(dialog.controls.size(), expected.controls.size());
    for (std::size_t i = 0; i < dialog.controls.size(); ++i) {
      const ReadControl& control = dialog.controls[i];
      const ui::ControlTemplate& want = expected.controls[i];
      SCOPED_TRACE("control " + std::to_string(i + 1));
      // A class given by name would leave the number at -1, which matches no ordinal and so fails
      // here.
      EXPECT_EQ(control.windowClass.number, ClassOrdinal(want.controlClass));
      // The older format keeps 16 bits, read back as signed, so the expected id is narrowed the
      // same way: 65535 is compared as -1.
      EXPECT_EQ(control.id, dialog.extended ? want.id : static_cast<short>(want.id));
      // An icon control carries the number of its icon where other controls carry their text.
      if (want.iconId != 0) {
        EXPECT_EQ(control.text.number, want.iconId);
      } else {
        EXPECT_EQ(control.text.name, want.text);
      }
      EXPECT_EQ(control.x, want.x);
      EXPECT_EQ(control.y, want.y);
      EXPECT_EQ(control.cx, want.cx);
      EXPECT_EQ(control.cy, want.cy);
      EXPECT_EQ(control.style, want.style);
      EXPECT_EQ(control.exStyle, 0u);
      EXPECT_EQ(control.helpId, 0u);
      EXPECT_EQ(control.extraBytes, 0);
    }
  }
}

TEST_F(ProgramResources, StringTableIsThatOfRes) {
  for (const ui::StringResource& expected : qv::res::Resources().strings) {
    const wchar_t* text = nullptr;
    // With a buffer size of 0, LoadStringW copies nothing and stores a pointer to the string
    // inside the resource. That string need not end in a null, so the returned length delimits it.
    const int length =
        LoadStringW(m_module, static_cast<UINT>(expected.id), reinterpret_cast<LPWSTR>(&text), 0);
    // Fatal, since text is still null when the string is missing.
    ASSERT_GT(length, 0) << "string " << expected.id;
    EXPECT_EQ(Utf8({text, static_cast<std::size_t>(length)}), expected.text);
  }
  // Without a title string (0xE000) the program's title is its file name.
  wchar_t title[8];
  EXPECT_EQ(LoadStringW(m_module, 0xE000, title, 8), 0);
}

#pragma pack(push, 1)
struct IcoEntry {  // an .ico file's directory entry
  BYTE width, height, colours, reserved;
  WORD planes, bitCount;
  DWORD bytes, offset;
};
// Packed, an entry takes 4 + 4 + 4 + 2 = 14 bytes against 16 in the .ico file. Default alignment
// would pad it to 16 and misplace each entry after the first.
struct GroupEntry {  // the same in an icon group resource, naming the image resource
  BYTE width, height, colours, reserved;
  WORD planes, bitCount;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)

TEST_F(ProgramResources, IconGroupHoldsTheImagesOfTheIcoFile) {
  const ui::IconResource& expected = qv::res::Resources().icons.front();
  const std::span<const std::byte> group = Resource(expected.id, RT_GROUP_ICON);
  // Both layouts open with a six-byte header whose last word, at offset 4, is the number of
  // images.
  ASSERT_GE(group.size(), 6u);
  const std::span<const std::byte> ico = expected.icoData;
  WORD icoCount = 0, groupCount = 0;
  std::memcpy(&icoCount, &ico[4], sizeof icoCount);
  std::memcpy(&groupCount, &group[4], sizeof groupCount);
  ASSERT_EQ(groupCount, icoCount);
  // For two images this is 6 + 2 * 14 = 34 bytes. It also bounds the copies out of the group in
  // the loop.
  ASSERT_EQ(group.size(), 6 + groupCount * sizeof(GroupEntry));
  for (WORD i = 0; i < groupCount; ++i) {
    IcoEntry file;
    GroupEntry resource;
    std::memcpy(&file, &ico[6 + i * sizeof(IcoEntry)], sizeof file);
    std::memcpy(&resource, &group[6 + i * sizeof(GroupEntry)], sizeof resource);
    SCOPED_TRACE("image " + std::to_string(i + 1));
    EXPECT_EQ(resource.width, file.width);
    EXPECT_EQ(resource.height, file.height);
    EXPECT_EQ(resource.colours, file.colours);
    EXPECT_EQ(resource.bitCount, file.bitCount);
    // The group entry gives the image's resource number where the file entry gives an offset, so
    // the pixels are fetched as a resource of their own.
    const std::span<const std::byte> image = Resource(resource.id, RT_ICON);
    // Must hold before memcmp, which reads file.bytes from both sides.
    ASSERT_EQ(image.size(), file.bytes);
    EXPECT_EQ(std::memcmp(image.data(), &ico[file.offset], file.bytes), 0);
  }
}

// The last parameter carries the address of the caller's counter. Returning TRUE keeps the
// enumeration going; FALSE would stop it after one group and hide a second.
BOOL CALLBACK CountResource(HMODULE, LPCSTR, LPSTR, LONG_PTR count) {
  ++*reinterpret_cast<int*>(count);
  return TRUE;
}

// Without any icon group the callback is never called, and the count stays 0 and fails the test.
TEST_F(ProgramResources, ProgramHasOneIconGroup) {
  int groups = 0;
  EnumResourceNamesA(m_module, RT_GROUP_ICON, CountResource, reinterpret_cast<LONG_PTR>(&groups));
  EXPECT_EQ(groups, 1);
}

// What the application manifest must say, one row each: the rights the program asks for, every
// Windows version it declares, and how it takes the screen's resolution.
struct ManifestCase {
  const char* name;
  const char* text;
};
// Each text is searched for literally, so the quotes, spacing and attribute order must be exactly
// those of the manifest.
constexpr ManifestCase kManifestCases[] = {
    {"RunsWithTheRightsOfItsUser",
     R"(<requestedExecutionLevel level="asInvoker" uiAccess="false"/>)"},
    {"SupportsVista", "<supportedOS Id=\"{e2011457-1546-43c5-a5fe-008deee3d3f0}\"/>"},
    {"SupportsWindows7", "<supportedOS Id=\"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}\"/>"},
    {"SupportsWindows8", "<supportedOS Id=\"{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}\"/>"},
    {"SupportsWindows81", "<supportedOS Id=\"{1f676c76-80e1-4239-95bb-83d0f6d0da78}\"/>"},
    {"SupportsWindows10And11", "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"},
    {"IsAwareOfTheSystemDpi",
     R"(<dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true</dpiAware>)"},
};

TEST_F(ProgramResources, ManifestSaysWhatTheProgramNeeds) {
  // Resource 1 of the manifest type (24) is the one the loader applies to a program.
  const std::span<const std::byte> bytes = Resource(1, MAKEINTRESOURCEA(24));
  ASSERT_FALSE(bytes.empty());
  // The resource is not null-terminated text, so the view takes its length from the resource size.
  const std::string_view manifest(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  for (const ManifestCase& row : kManifestCases) {
    EXPECT_NE(manifest.find(row.text), std::string_view::npos) << row.name;
  }
  // A dependency on this assembly is how a manifest asks for the themed controls.
  EXPECT_EQ(manifest.find("Microsoft.Windows.Common-Controls"), std::string_view::npos)
      << "the controls keep their classic look";
}

// version.ini as sections of "Key=Value" entries, in file order.
using Entries = std::vector<std::pair<std::string, std::string>>;
// The lines lie in one array, separated by null characters. A heading in brackets selects the
// section, and the entries after it are added there; lines before the first heading are passed
// over.
std::map<std::string, Entries> VersionRecordSections() {
  std::map<std::string, Entries> sections;
  Entries* current = nullptr;
  // The size is given because a view built from the pointer alone would end at the first
  // separator. The 1 taken off is the array's final null.
  const std::string_view all(qv::test::kVersionRecordLines,
                             sizeof qv::test::kVersionRecordLines - 1);
  for (std::size_t begin = 0; begin <= all.size();) {
    std::size_t end = all.find('\0', begin);
    if (end == std::string_view::npos) end = all.size();
    const std::string_view line = all.substr(begin, end - begin);
    if (line.starts_with('[')) {
      // Drops both brackets: "[VarFileInfo]" has 13 characters, and the 11 from position 1 are the
      // name. The pointer stays valid as sections are added, because a std::map does not move its
      // elements.
      current = &sections[std::string(line.substr(1, line.size() - 2))];
    } else if (current != nullptr) {
      // The first '=' divides the line, so a value may itself contain one.
      const std::size_t equals = line.find('=');
      current->emplace_back(line.substr(0, equals), line.substr(equals + 1));
    }
    begin = end + 1;
  }
  return sections;
}

// Base 0 takes the base from the prefix: "0x3f" is 63 and "4" is 4. Leading spaces are skipped,
// and text without a number throws, which fails the test.
std::uint32_t Number(const std::string& text) { return std::stoul(text, nullptr, 0); }

// "1.0.0.1" as the fixed part holds it: two 32-bit halves.
std::pair<DWORD, DWORD> VersionHalves(const std::string& text) {
  // Parts that the text leaves out stay 0.
  unsigned a = 0, b = 0, c = 0, d = 0;
  std::sscanf(text.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d);
  return {(a << 16) | b, (c << 16) | d};
}

TEST_F(ProgramResources, VersionRecordIsThatOfVersionIni) {
  const std::map<std::string, Entries> record = VersionRecordSections();
  const DWORD size = GetFileVersionInfoSizeA(QV_PROGRAM_PATH, nullptr);
  ASSERT_GT(size, 0u);
  // The pointers that VerQueryValueA returns below point into this buffer, so it must not be
  // resized while they are in use.
  std::vector<std::byte> info(size);
  ASSERT_TRUE(GetFileVersionInfoA(QV_PROGRAM_PATH, 0, size, info.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // The path "\\" selects the root block, which is the fixed part.
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
  ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  std::map<std::string, std::string> want;
  // Order does not matter for the fixed part, so its entries go into a map for lookup by name.
  for (const auto& [key, value] : record.at("FixedFileInfo")) want[key] = value;
  EXPECT_EQ(std::make_pair(fixed->dwFileVersionMS, fixed->dwFileVersionLS),
            VersionHalves(want.at("FILEVERSION")));
  EXPECT_EQ(std::make_pair(fixed->dwProductVersionMS, fixed->dwProductVersionLS),
            VersionHalves(want.at("PRODUCTVERSION")));
  EXPECT_EQ(fixed->dwFileFlagsMask, Number(want.at("FILEFLAGSMASK")));
  EXPECT_EQ(fixed->dwFileFlags, Number(want.at("FILEFLAGS")));
  EXPECT_EQ(fixed->dwFileOS, Number(want.at("FILEOS")));
  EXPECT_EQ(fixed->dwFileType, Number(want.at("FILETYPE")));
  EXPECT_EQ(fixed->dwFileSubtype, Number(want.at("FILESUBTYPE")));
  EXPECT_EQ(fixed->dwFileDateMS, 0u);
  EXPECT_EQ(fixed->dwFileDateLS, Number(want.at("FILEDATE")));

  // Every string of the table, with its value, in the order of version.ini.
  const std::string table = "StringFileInfo 040904B0";
  ASSERT_TRUE(record.contains(table));
  std::size_t previous = 0;
  const std::span<const std::byte> raw(info);
  for (const auto& [key, value] : record.at(table)) {
    SCOPED_TRACE(key);
    char* text = nullptr;
    ASSERT_TRUE(VerQueryValueA(info.data(), ("\\StringFileInfo\\040904B0\\" + key).c_str(),
                               reinterpret_cast<void**>(&text), &length));
    // strnlen leaves out the terminator and never reads past the reported length.
    EXPECT_EQ(std::string(text, strnlen(text, length)), value);
    // The key's place in the record, as UTF-16.
    std::wstring wideKey(key.begin(), key.end());
    const auto* begin = reinterpret_cast<const char*>(raw.data());
    const std::string_view bytes(begin, raw.size());
    // The terminator is part of the search, so a key is not found at the start of a longer one.
    // Widening character by character suits keys in plain ASCII.
    const std::size_t at = bytes.find(std::string_view(
        reinterpret_cast<const char*>(wideKey.c_str()), (wideKey.size() + 1) * sizeof(wchar_t)));
    ASSERT_NE(at, std::string_view::npos);
    // Each key must lie further on than the one before: offsets 200 and then 260 pass, 260 and
    // then 200 fail.
    EXPECT_GT(at, previous) << "out of order";
    previous = at;
  }

  WORD* translation = nullptr;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\VarFileInfo\\Translation",
                             reinterpret_cast<void**>(&translation), &length));
  // Two words: the language, then the code page.
  ASSERT_EQ(length, 4u);
  const std::string& pair = record.at("VarFileInfo").front().second;
  // The entry holds both numbers around a comma: "0x409, 1200" would give 0x409 for the first word
  // and 1200 for the second.
  EXPECT_EQ(translation[0], Number(pair.substr(0, pair.find(','))));
  EXPECT_EQ(translation[1], Number(pair.substr(pair.find(',') + 1)));
}

// quorvellin-relay.exe as Windows reads it: the program's version, the relay's own names, and the
// program's icon as its only icon group.
TEST(RelayResources, WindowsReadsTheProgramsVersionUnderTheRelaysNames) {
  const DWORD size = GetFileVersionInfoSizeA(QV_RELAY_PATH, nullptr);
  ASSERT_GT(size, 0u) << "no version record: error " << GetLastError();
  std::vector<std::byte> info(size);
  ASSERT_TRUE(GetFileVersionInfoA(QV_RELAY_PATH, 0, size, info.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
  std::map<std::string, std::string> want;
  for (const auto& [key, value] : VersionRecordSections().at("FixedFileInfo")) want[key] = value;
  EXPECT_EQ(std::make_pair(fixed->dwFileVersionMS, fixed->dwFileVersionLS),
            VersionHalves(want.at("FILEVERSION")));
  EXPECT_EQ(std::make_pair(fixed->dwProductVersionMS, fixed->dwProductVersionLS),
            VersionHalves(want.at("PRODUCTVERSION")));
  // The names that set the relay apart are written out here, while its version numbers are
  // compared with the program's record.
  const std::pair<const char*, const char*> names[] = {
      {"InternalName", "quorvellin-relay"},
      {"OriginalFilename", "quorvellin-relay.exe"},
      {"FileDescription", "Quorvellin relay: UDP datagrams to a serial port, without a window"},
  };
  for (const auto& [key, value] : names) {
    char* text = nullptr;
    ASSERT_TRUE(VerQueryValueA(info.data(),
                               (std::string("\\StringFileInfo\\040904B0\\") + key).c_str(),
                               reinterpret_cast<void**>(&text), &length))
        << key;
    EXPECT_EQ(std::string(text, strnlen(text, length)), value);
  }

  // This test has no fixture to hold the module, so it frees the handle itself. The checks in
  // between are non-fatal so that a failure still reaches FreeLibrary.
  const HMODULE relay = LoadLibraryExA(QV_RELAY_PATH, nullptr,
                                       LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(relay, nullptr);
  int groups = 0;
  EnumResourceNamesA(relay, RT_GROUP_ICON, CountResource, reinterpret_cast<LONG_PTR>(&groups));
  EXPECT_EQ(groups, 1);
  // Together with the count of 1, this shows that the single group carries the same id as the
  // program's icon.
  EXPECT_NE(
      FindResourceA(relay, MAKEINTRESOURCEA(qv::res::Resources().icons.front().id), RT_GROUP_ICON),
      nullptr);
  FreeLibrary(relay);
}

}  // namespace
