// A dialog's system menu: "Close" and the entries the program appends. Choosing an entry sends the
// dialog a system command with the entry's identifier.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::ui {

class DialogWindow;

class SystemMenu {
 public:
  struct Item {
    int id;            // 0 for a separator
    std::string text;  // '&' marks the mnemonic
    bool separator;
  };

  // window: the dialog's window, which is told of every entry appended.
  explicit SystemMenu(DialogWindow& window);

  void AppendSeparator();
  void AppendItem(int id, std::string_view text);
  std::span<const Item> Items() const { return m_items; }

 private:
  void Append(Item item);

  DialogWindow& m_window;
  std::vector<Item> m_items;
};

}  // namespace qv::ui
