// The framework's command queue, its modal runs and the dispatch of one command (internal).
#pragma once

#include <functional>

namespace qv::ui {

class Dialog;
class DialogWindow;

enum class CommandKind { Command, SysCommand, Action };

class Dispatcher {
 public:
  // Queues a command for target; the toolkit backend calls this from its event handlers.
  static void Post(Dialog& target, CommandKind kind, int id);
  // Queues work that the toolkit's event handling learnt it must do (a box to show): the next
  // modal run or pump to look, whichever dialog it is for, runs it as it would a command.
  static void PostAction(std::function<void()> action);
  // Handles toolkit events and dispatches the queued commands of own (none when null) until
  // done() holds. Commands for the dialogs behind it stay queued, in order, until their own run
  // or pump comes back to them.
  static void RunModalLoop(const Dialog* own, const std::function<bool()>& done);
  // The body of Dialog::PumpOneMessage.
  static bool PumpOneMessage(Dialog& dialog);

  // The dialog whose modal run is innermost, and the windows of running dialogs.
  static Dialog* FrontDialog();
  static DialogWindow* WindowOf(const Dialog& dialog);

  // Keeps a dialog on the stack of modal runs while it runs; on every way out, drops the
  // commands still queued for it.
  class ModalRun {
   public:
    explicit ModalRun(Dialog& dialog);
    ~ModalRun();
    ModalRun(const ModalRun&) = delete;
    ModalRun& operator=(const ModalRun&) = delete;

   private:
    Dialog& m_dialog;
  };

 private:
  // target: null for an action.
  static void Dispatch(Dialog* target, CommandKind kind, int id,
                       const std::function<void()>& action);
};

}  // namespace qv::ui
