/*
 * Shows a message box and blocks until it is answered. RunMessageBox frees the reserved
 * descriptors, opens the window, lists it among the open boxes and runs a modal loop until the
 * window closes. The list lets the dispatcher press OK on the box when the program is asked to
 * end.
 */
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/application.h"
#include "platform/ui/descriptor_reserve.h"
#include "platform/ui/dispatcher.h"
#include "platform/ui/ids.h"
#include "platform/ui/message_box_window.h"
#include "platform/ui/test_hooks.h"

namespace qv::ui {
namespace {

constexpr unsigned kIconMask = 0xF0;

// Keeps the box in the list of open boxes while it is up.
class OpenBox {
 public:
  OpenBox(MessageBoxWindow& box, const MessageBoxInfo& info) : m_box(box) {
    OpenBoxes().emplace_back(&box, info);
  }
  ~OpenBox() {
    std::erase_if(OpenBoxes(), [this](const auto& open) { return open.first == &m_box; });
  }
  OpenBox(const OpenBox&) = delete;
  OpenBox& operator=(const OpenBox&) = delete;

 private:
  MessageBoxWindow& m_box;
};

}  // namespace

std::vector<std::pair<MessageBoxWindow*, MessageBoxInfo>>& OpenBoxes() {
  static std::vector<std::pair<MessageBoxWindow*, MessageBoxInfo>> boxes;
  return boxes;
}

int RunMessageBox(Dialog* owner, std::string_view text, unsigned type) {
  const MessageBoxInfo info{ApplicationTitle(), std::string(text),
                            (type & kIconMask) == MB_ICONEXCLAMATION ? MessageBoxIcon::Exclamation
                                                                     : MessageBoxIcon::None};
  // Must come before the window is constructed, which needs the freed descriptors.
  descriptor_reserve::Spend();
  MessageBoxWindow box(owner != nullptr ? Dispatcher::WindowOf(*owner) : nullptr, info.caption,
                       info.text, info.icon);
  // Declared after box, so the entry is removed before the window it points to is destroyed.
  const OpenBox openBox(box, info);
  if (g_testHooks.messageBox.Ask(false, info)) box.PressOk();
  // The null target leaves dialog commands queued while the box is up.
  Dispatcher::RunModalLoop(nullptr, [&box] { return !box.IsOpen(); });
  descriptor_reserve::Refill();
  return IDOK;
}

}  // namespace qv::ui
