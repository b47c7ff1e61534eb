// Message maps: tables that route command identifiers to member functions of a dialog or of the
// application. A class with a map declares it as a static member, so that it may name private
// handlers, and looks in it first from OnCmdMsg:
//   class CMyDialog : public Dialog { ... static const CommandEntry<CMyDialog> kCommands[]; };
//   const CommandEntry<CMyDialog> CMyDialog::kCommands[] = {{IDC_GO, &CMyDialog::OnGo}};
//   bool CMyDialog::OnCmdMsg(int id) {
//     return RouteCommand(*this, kCommands, id) || Dialog::OnCmdMsg(id);
//   }
// The map must be defined before OnCmdMsg, where its size is known.
#pragma once

#include <span>
#include <type_traits>

namespace qv::ui {

template <class T>
struct CommandEntry {
  int id;
  void (T::*handler)();
};

// Calls the handler that the map gives for id; false when the map has none.
template <class T>
bool RouteCommand(T& target, std::span<const CommandEntry<std::type_identity_t<T>>> map, int id) {
  for (const CommandEntry<T>& entry : map) {
    if (entry.id == id) {
      (target.*entry.handler)();
      return true;
    }
  }
  return false;
}

}  // namespace qv::ui
