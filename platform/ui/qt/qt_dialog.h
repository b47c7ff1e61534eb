// The Qt widget of a running dialog: controls made from the template; clicks, keys, the close box
// and the system menu become queued commands.
#pragma once

#include <QDialog>
#include <QPixmap>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/ui/control_kind.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/dialog_units.h"
#include "platform/ui/qt/owner_focus.h"
#include "platform/ui/qt/window_placement.h"

class QMenu;

namespace qv::ui {

class Dialog;

class QtDialog : public QDialog {
 public:
  struct Control {
    int id;
    ControlKind kind;
    std::unique_ptr<QWidget> widget;  // a child of the dialog
  };

  // owner: the window it is modal to, or null. A dialog without an owner, or with its own
  // taskbar entry (WS_EX_APPWINDOW), is a normal top-level window; the others are dialog windows
  // of their owner.
  QtDialog(Dialog& dialog, const DialogTemplate& dialogTemplate, QWidget* owner);
  ~QtDialog() override;

  // Shows and activates the window with its frame centred over the owner's, or on the screen's
  // work area without an owner, kept within the work area. Until Dismiss the owner takes no
  // keyboard focus.
  void Open();
  // Hides the window and makes the owner active again, with its focused control.
  void Dismiss();
  const WindowPlacement& Placement() const { return m_placement; }

  Dialog& FrameworkDialog() const { return m_dialog; }
  Control* FindControl(int id);
  const std::vector<Control>& Controls() const { return m_controls; }
  BaseUnits Base() const { return m_base; }

  // Sets the text; a static text shows it at the label's pace, fitted to its width.
  void SetControlText(Control& control, std::string_view text);
  void SetKeyboardBlocked(bool blocked) { m_keyboardBlocked = blocked; }
  void SetIconImage(const QPixmap& image, bool bigIcon);
  void FocusFirstTabStop();

  // The system menu as a popup at globalPos; its entries queue system commands.
  void OpenSystemMenu(const QPoint& globalPos);
  QMenu* SystemMenuPopup() const { return m_systemMenu.get(); }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void NameEditFieldsByLabels();
  qreal TextRoom(const Control& control) const;
  void PostCommand(int id);
  std::optional<int> FocusedPushButton() const;
  void UpdateDefaultButton(const QObject* focused);

  Dialog& m_dialog;
  BaseUnits m_base;
  std::vector<Control> m_controls;
  bool m_keyboardBlocked = false;
  QPixmap m_bigIcon;
  QPixmap m_smallIcon;
  std::unique_ptr<QMenu> m_systemMenu;
  std::optional<OwnerFocusLock> m_ownerLock;
  WindowPlacement m_placement;
};

}  // namespace qv::ui
