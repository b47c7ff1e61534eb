#include "platform/ui/qt/window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

#include "platform/ui/qt/x11_frame.h"

namespace qv::ui {
namespace {

// One axis of the dialog manager's centring: centred over the area, then moved back within the
// work area, its start edge first when it does not fit.
int Centred(int size, int areaStart, int areaSize, int workStart, int workSize) {
  const int start = areaStart + (areaSize - size) / 2;
  return std::max(workStart, std::min(start, workStart + workSize - size));
}

}  // namespace

WindowPlacement::WindowPlacement(QWidget& window, const WindowPlacement* owner)
    : m_window(window), m_owner(owner) {}

void WindowPlacement::Place() {
  QWindow& native = *m_window.windowHandle();
  m_assumedFrame = x11::RequestFrameExtents(native).value_or(native.frameMargins());
  PlaceFrame(m_assumedFrame);
}

void WindowPlacement::OnExposedOrMoved() {
  const QWindow& native = *m_window.windowHandle();
  if (m_placed || !native.isExposed()) return;
  // A window manager that did not say what the frame would be beforehand may have given another.
  if (!m_frameChecked) {
    m_frameChecked = true;
    const QMargins frame = native.frameMargins();
    if (frame != m_assumedFrame) PlaceFrame(frame);
  }
  m_placed = native.frameGeometry() == m_frame;
}

// While the window manager frames the window, the toolkit may hear of passing positions; until
// the window is where it was put, that is where it is.
QRect WindowPlacement::FrameRect() const {
  return m_placed ? m_window.windowHandle()->frameGeometry() : m_frame;
}

void WindowPlacement::PlaceFrame(const QMargins& frame) {
  const QScreen* screen =
      m_owner != nullptr ? m_owner->m_window.screen() : QGuiApplication::primaryScreen();
  const QRect work = screen->availableGeometry();
  const QRect area = m_owner != nullptr ? m_owner->FrameRect() : work;
  const QSize frameSize = m_window.size().grownBy(frame);
  const QPoint framePos(
      Centred(frameSize.width(), area.x(), area.width(), work.x(), work.width()),
      Centred(frameSize.height(), area.y(), area.height(), work.y(), work.height()));
  m_window.setGeometry(QRect(framePos + QPoint(frame.left(), frame.top()), m_window.size()));
  m_frame = QRect(framePos, frameSize);
}

}  // namespace qv::ui
