// Drives Quorvellin.exe's windows from another Windows process, as the end-to-end test's hands and
// eyes: one command a line on standard input, one answer a line on standard output ("ok ..." or
// "error ..."). Texts are sent and read through the window system's own messages, so they travel
// the way they do for any other program.
//   main [MS]                waits for the main dialog, 10 s or MS milliseconds
//   get ID | set ID TEXT     a control's text
//   enabled ID | checked ID  a control's state
//   click ID                 a click on a button of the dialog in front of the program
//   box                      waits for a message box: "ok CAPTION|TEXT" (new lines as \n)
//   answer                   presses OK on the message box
//   about                    waits for the About box: "ok owned|unowned main-enabled|-disabled"
//   syscommand N             a system command to the main dialog
//   key TITLE VK             a key pressed and released in the window so captioned
//   shown TITLE              whether a window so captioned is up: "ok 1" or "ok 0"
//   shot TITLE FILE          the window so captioned, frame included, as a 24-bit BMP
//   help TITLE               F1 in the dialog so captioned; the request that reaches the help
//                            engine, which this driver stands in for: "ok COMMAND CONTEXT FILE"
//   close                    the main dialog's close box
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kWaitMs = 10000;
constexpr UINT kSendTimeoutMs = 5000;

HWND g_main = nullptr;

std::string WindowText(HWND hwnd) {
  char text[1024] = {};
  DWORD_PTR copied = 0;
  SendMessageTimeoutA(hwnd, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text),
                      SMTO_ABORTIFHUNG, kSendTimeoutMs, &copied);
  return std::string(text, copied);
}

std::string ClassOf(HWND hwnd) {
  char name[64] = {};
  GetClassNameA(hwnd, name, sizeof name);
  return name;
}

struct DialogSearch {
  std::string caption;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectDialog(HWND hwnd, LPARAM param) {
  auto& search = *reinterpret_cast<DialogSearch*>(param);
  if (IsWindowVisible(hwnd) && ClassOf(hwnd) == "#32770" && WindowText(hwnd) == search.caption) {
    search.found.push_back(hwnd);
  }
  return TRUE;
}

// The program's top-level dialog windows (#32770) that are visible, by caption.
std::vector<HWND> Dialogs(const std::string& caption) {
  DialogSearch search{caption, {}};
  EnumWindows(CollectDialog, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

template <typename Find>
HWND WaitFor(Find find, int waitMs = kWaitMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  while (std::chrono::steady_clock::now() < end) {
    if (const HWND found = find()) return found;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return nullptr;
}

// A message box of the program: a dialog window without the main dialog's controls, captioned
// like the main dialog, that the main dialog owns.
HWND FindBox() {
  for (const HWND hwnd : Dialogs(WindowText(g_main))) {
    if (hwnd != g_main && GetWindow(hwnd, GW_OWNER) == g_main) return hwnd;
  }
  return nullptr;
}

BOOL CALLBACK TakeFirstText(HWND child, LPARAM param) {
  auto& text = *reinterpret_cast<std::string*>(param);
  if (ClassOf(child) == "Static" && text.empty()) text = WindowText(child);
  return TRUE;
}

// The box's text: its static text that is not empty (the icon, when there is one, has none).
std::string BoxText(HWND box) {
  std::string text;
  EnumChildWindows(box, TakeFirstText, reinterpret_cast<LPARAM>(&text));
  std::string escaped;
  for (const char c : text) escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
  return escaped;
}

// The window as the screen shows it, frame included, into a bottom-up 24-bit BMP file.
bool Screenshot(HWND hwnd, const std::string& path) {
  RECT rect;
  GetWindowRect(hwnd, &rect);
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  const HDC screen = GetDC(nullptr);
  const HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  const HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  const HGDIOBJ previous = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
  GdiFlush();
  const DWORD rowBytes = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
  const DWORD imageBytes = rowBytes * static_cast<DWORD>(height);
  constexpr DWORD kHeaders = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
  const BITMAPFILEHEADER file{0x4D42, kHeaders + imageBytes, 0, 0, kHeaders};
  bool written = false;
  if (FILE* out = std::fopen(path.c_str(), "wb")) {
    written = std::fwrite(&file, sizeof file, 1, out) == 1 &&
              std::fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, out) == 1 &&
              std::fwrite(bits, imageBytes, 1, out) == 1;
    written = std::fclose(out) == 0 && written;
  }
  SelectObject(memory, previous);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return written;
}

// The help engine as WinHelp finds it: a window of the class "MS_WINHELP", sent the request as
// WM_COPYDATA: a WINHELP record of 16-bit size and command, 32-bit context and reserved word,
// and the 16-bit offset of the help file's name.
struct HelpRequest {
  bool received = false;
  unsigned command = 0;
  unsigned long context = 0;
  std::string file;
};

LRESULT CALLBACK HelpEngineProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_COPYDATA) return DefWindowProcA(hwnd, message, wParam, lParam);
  const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
  auto* request = reinterpret_cast<HelpRequest*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  const auto* record = static_cast<const BYTE*>(data->lpData);
  WORD command = 0, fileOffset = 0;
  DWORD context = 0;
  std::memcpy(&command, record + 2, sizeof command);
  std::memcpy(&context, record + 4, sizeof context);
  std::memcpy(&fileOffset, record + 12, sizeof fileOffset);
  request->received = true;
  request->command = command;
  request->context = context;
  request->file = reinterpret_cast<const char*>(record + fileOffset);
  return TRUE;
}

std::string AskForHelp(HWND dialog) {
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = HelpEngineProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = "MS_WINHELP";
  RegisterClassA(&windowClass);
  HelpRequest request;
  const HWND engine = CreateWindowA("MS_WINHELP", "", 0, 0, 0, 0, 0, nullptr, nullptr,
                                    windowClass.hInstance, nullptr);
  SetWindowLongPtrA(engine, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&request));
  // F1 pressed, as the keyboard sends it to the window with the focus.
  PostMessageA(dialog, WM_KEYDOWN, VK_F1, 0x003B0001);
  PostMessageA(dialog, WM_KEYUP, VK_F1, static_cast<LPARAM>(0xC03B0001));
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  while (!request.received && std::chrono::steady_clock::now() < end) {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  DestroyWindow(engine);
  if (!request.received) return "error no help request";
  char context[16];
  std::snprintf(context, sizeof context, "0x%lX", request.context);
  return "ok " + std::to_string(request.command) + " " + context + " " + request.file;
}

std::string Run(const std::string& command, std::istringstream& args) {
  if (command == "main") {
    int waitMs = 0;
    if (!(args >> waitMs)) waitMs = kWaitMs;
    g_main = WaitFor(
        []() -> HWND {
          for (const HWND hwnd : Dialogs("Quorvellin")) {
            if (GetDlgItem(hwnd, 1002) != nullptr) return hwnd;
          }
          return nullptr;
        },
        waitMs);
    return g_main != nullptr ? "ok" : "error no main dialog";
  }
  if (g_main == nullptr) return "error main first";
  int id = 0;
  if (command == "get") {
    args >> id;
    const HWND item = GetDlgItem(g_main, id);
    return item != nullptr ? "ok " + WindowText(item) : "error no control";
  }
  if (command == "set") {
    args >> id;
    std::string text;
    std::getline(args >> std::ws, text);
    const HWND item = GetDlgItem(g_main, id);
    if (item == nullptr) return "error no control";
    DWORD_PTR result = 0;
    SendMessageTimeoutA(item, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                        SMTO_ABORTIFHUNG, kSendTimeoutMs, &result);
    return "ok";
  }
  if (command == "enabled" || command == "checked") {
    args >> id;
    const HWND item = GetDlgItem(g_main, id);
    if (item == nullptr) return "error no control";
    if (command == "enabled") return IsWindowEnabled(item) ? "ok 1" : "ok 0";
    DWORD_PTR state = 0;
    SendMessageTimeoutA(item, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs, &state);
    return "ok " + std::to_string(state);
  }
  if (command == "click") {
    args >> id;
    const HWND item = GetDlgItem(g_main, id);
    if (item == nullptr) return "error no control";
    // Posted: the click runs whenever the program takes it, without holding this driver.
    PostMessageA(item, BM_CLICK, 0, 0);
    return "ok";
  }
  if (command == "box") {
    const HWND box = WaitFor(FindBox);
    return box != nullptr ? "ok " + WindowText(box) + "|" + BoxText(box) : "error no box";
  }
  if (command == "answer") {
    const HWND box = FindBox();
    if (box == nullptr) return "error no box";
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    return WaitFor([box]() -> HWND { return IsWindow(box) ? nullptr : g_main; })
               ? "ok"
               : "error still open";
  }
  if (command == "about") {
    const HWND about = WaitFor([]() -> HWND {
      const std::vector<HWND> found = Dialogs("About Quorvellin");
      return found.empty() ? nullptr : found.front();
    });
    if (about == nullptr) return "error no About box";
    return std::string("ok ") + (GetWindow(about, GW_OWNER) == g_main ? "owned" : "unowned") +
           (IsWindowEnabled(g_main) ? " main-enabled" : " main-disabled");
  }
  if (command == "key" || command == "shown") {
    std::string title;
    args >> std::quoted(title);
    const std::vector<HWND> found = Dialogs(title);
    if (command == "shown") return found.empty() ? "ok 0" : "ok 1";
    if (found.empty()) return "error no such window";
    int key = 0;
    args >> key;
    // As the keyboard sends them to the window with the focus: repeat count 1, then released.
    PostMessageA(found.front(), WM_KEYDOWN, static_cast<WPARAM>(key), 1);
    PostMessageA(found.front(), WM_KEYUP, static_cast<WPARAM>(key),
                 static_cast<LPARAM>(0xC0000001));
    return "ok";
  }
  if (command == "syscommand") {
    args >> id;
    PostMessageA(g_main, WM_SYSCOMMAND, static_cast<WPARAM>(id), 0);
    return "ok";
  }
  if (command == "shot") {
    std::string title, path;
    args >> std::quoted(title) >> path;
    const std::vector<HWND> found = Dialogs(title);
    if (found.empty()) return "error no such window";
    // Let the window finish painting first.
    RedrawWindow(found.front(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return Screenshot(found.front(), path) ? "ok" : "error not written";
  }
  if (command == "help") {
    std::string title;
    args >> std::quoted(title);
    const std::vector<HWND> found = Dialogs(title);
    return found.empty() ? "error no such window" : AskForHelp(found.front());
  }
  if (command == "close") {
    PostMessageA(g_main, WM_SYSCOMMAND, SC_CLOSE, 0);
    return "ok";
  }
  return "error unknown command " + command;
}

}  // namespace

int main() {
  for (std::string line; std::getline(std::cin, line);) {
    std::istringstream args(line);
    std::string command;
    args >> command;
    std::cout << Run(command, args) << std::endl;
  }
  return 0;
}
