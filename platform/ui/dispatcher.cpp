#include "platform/ui/dispatcher.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/memory_exception.h"
#include "platform/ui/application.h"
#include "platform/ui/dialog.h"
#include "platform/ui/dialog_window.h"
#include "platform/ui/message_box_window.h"
#include "platform/ui/termination.h"
#include "platform/ui/test_hooks.h"
#include "platform/ui/toolkit_backend.h"

namespace qv::ui {
namespace {

constexpr std::string_view kOutOfMemoryText = "Out of memory.";

struct QueuedCommand {
  Dialog* target;  // null for an action
  CommandKind kind;
  int id;
  std::function<void()> action;
};

std::deque<QueuedCommand> g_queue;
std::vector<Dialog*> g_modalDialogs;  // innermost last

// The oldest command for target, or action; no command when target is null.
std::optional<QueuedCommand> TakeCommand(const Dialog* target) {
  const auto found = std::find_if(g_queue.begin(), g_queue.end(), [target](const QueuedCommand& c) {
    return c.kind == CommandKind::Action || (target != nullptr && c.target == target);
  });
  if (found == g_queue.end()) return std::nullopt;
  QueuedCommand command = std::move(*found);
  g_queue.erase(found);
  return command;
}

// A request to end the program closes it as its close box would: every open box is answered and
// every running dialog, innermost first, gets the close command, which a running loop answers by
// ending itself first.
void HandleTerminationRequest() {
  if (!termination::TakeRequest()) return;
  for (const auto& open : OpenBoxes()) open.first->PressOk();
  for (auto dialog = g_modalDialogs.rbegin(); dialog != g_modalDialogs.rend(); ++dialog) {
    Dispatcher::Post(**dialog, CommandKind::SysCommand, SC_CLOSE);
  }
}

}  // namespace

void Dispatcher::Post(Dialog& target, CommandKind kind, int id) {
  g_queue.push_back({&target, kind, id, {}});
}

void Dispatcher::PostAction(std::function<void()> action) {
  g_queue.push_back({nullptr, CommandKind::Action, 0, std::move(action)});
}

// A run takes only its own dialog's commands: a click queued for a dialog behind it (made before
// the box or dialog in front came up) waits for that dialog, so it neither runs in the middle of
// the handler that opened the box nor ahead of the commands queued before it.
void Dispatcher::RunModalLoop(const Dialog* own, const std::function<bool()>& done) {
  while (!done()) {
    toolkit::ProcessPendingEvents();
    HandleTerminationRequest();
    if (done()) return;
    if (const std::optional<QueuedCommand> command = TakeCommand(own)) {
      Dispatch(command->target, command->kind, command->id, command->action);
    } else if (!g_testHooks.idleAction.Ask(false)) {
      if (g_testHooks.stall.IsSet()) {
        g_testHooks.stall.Notify();
      } else {
        toolkit::WaitForEvents();
      }
    }
  }
}

bool Dispatcher::PumpOneMessage(Dialog& dialog) {
  g_testHooks.pumpPass.Notify(dialog);
  toolkit::PumpOneMessage(WindowOf(dialog));
  HandleTerminationRequest();
  if (g_queue.empty()) return false;  // most passes of a running loop: nothing to look for
  const std::optional<QueuedCommand> command = TakeCommand(&dialog);
  if (!command) return false;
  Dispatch(command->target, command->kind, command->id, command->action);
  return true;
}

Dialog* Dispatcher::FrontDialog() {
  return g_modalDialogs.empty() ? nullptr : g_modalDialogs.back();
}

DialogWindow* Dispatcher::WindowOf(const Dialog& dialog) { return dialog.m_window.get(); }

Dispatcher::ModalRun::ModalRun(Dialog& dialog) : m_dialog(dialog) {
  g_modalDialogs.push_back(&dialog);
}

Dispatcher::ModalRun::~ModalRun() {
  std::erase(g_modalDialogs, &m_dialog);
  std::erase_if(g_queue, [this](const QueuedCommand& c) { return c.target == &m_dialog; });
  // With the last dialog closed, its loop has come back: a termination request is carried out.
  if (g_modalDialogs.empty()) termination::Carried();
}

// Commands and actions run here, from the framework's loops, never inside the toolkit's event
// handling; an out-of-memory exception ends the command, not the dialog.
void Dispatcher::Dispatch(Dialog* target, CommandKind kind, int id,
                          const std::function<void()>& action) {
  try {
    if (kind == CommandKind::Action) {
      action();
    } else if (kind == CommandKind::SysCommand) {
      target->OnSysCommand(id);
    } else if (!target->OnCmdMsg(id)) {
      if (Application* application = Application::Instance()) application->OnCmdMsg(id);
    }
  } catch (const CMemoryException&) {
    if (target != nullptr) {
      target->MessageBox(kOutOfMemoryText);
    } else {
      MessageBox(kOutOfMemoryText);
    }
  }
}

}  // namespace qv::ui
