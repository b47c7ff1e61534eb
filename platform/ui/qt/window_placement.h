// Where a dialog's window goes (Qt backend): its frame centred over the owner's frame, or on the
// screen's work area without an owner, and kept within the work area, as the dialog manager
// places a dialog; on X11, with the frame that the window manager says it will put around it.
#pragma once

#include <QMargins>
#include <QRect>

class QWidget;

namespace qv::ui {

class WindowPlacement {
 public:
  // owner: the placement of the window this one is modal to, or null.
  WindowPlacement(QWidget& window, const WindowPlacement* owner);

  // Asks for the frame the window will get and puts the window in place; its native window must
  // exist, and it is not mapped yet.
  void Place();
  // The frame Place was told the window will get (none where nobody tells).
  const QMargins& AssumedFrame() const { return m_assumedFrame; }
  // Puts the window in place again with that frame, once its size changed before it was mapped.
  void PlaceAgain() { PlaceFrame(m_assumedFrame); }
  // To be called when the native window is exposed or moved: once mapped, the window shows the
  // frame it really got, which may differ from the one assumed.
  void OnExposedOrMoved();
  // Shown, and where Place put it with the frame that the window manager really gave it.
  bool Placed() const { return m_placed; }
  // The window with its frame.
  QRect FrameRect() const;

 private:
  void PlaceFrame(const QMargins& frame);

  QWidget& m_window;
  const WindowPlacement* m_owner;
  QMargins m_assumedFrame;
  QRect m_frame;  // where the window and its frame were put
  bool m_frameChecked = false;
  bool m_placed = false;
};

}  // namespace qv::ui
