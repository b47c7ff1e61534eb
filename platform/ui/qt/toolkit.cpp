// The toolkit (Qt backend): the process's QApplication, event handling and the desktop's viewer.
#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QSocketNotifier>
#include <QStringList>
#include <chrono>

#include "platform/ui/application.h"
#include "platform/ui/posix/termination.h"
#include "platform/ui/qt/dialog_style.h"
#include "platform/ui/qt/qt_text.h"
#include "platform/ui/toolkit.h"
#include "platform/ui/toolkit_backend.h"

namespace qv::ui {
namespace {

// Qt hands out no single event: handling them means handling everything pending, which costs far
// more than a pass of a loop. The one-message pump therefore handles events at most once per
// interval, and the framework's own queue keeps commands to one per pass. Reading the clock costs
// more than the rest of an idle pass, so only every few passes look at it: events wait a few
// passes longer, microseconds while the loop idles, a fraction of a millisecond while it writes.
class EventThrottle {
 public:
  static constexpr std::chrono::milliseconds kInterval{1};
  static constexpr unsigned kPassesPerClockRead = 8;

  // True when an interval has passed since the last time it said so.
  bool Due() {
    if (m_passes++ % kPassesPerClockRead != 0) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now - m_last < kInterval) return false;
    m_last = now;
    return true;
  }

 private:
  unsigned m_passes = 0;
  std::chrono::steady_clock::time_point m_last;
};

EventThrottle g_pumpThrottle;

}  // namespace

struct Toolkit::Impl {
  Impl(int& argc, char** argv) : application(argc, argv) {}
  QApplication application;
  // Wakes a waiting event loop when a termination request arrives; the framework's loops act on it.
  std::unique_ptr<QSocketNotifier> terminationWake;
};

Toolkit::Toolkit(int& argc, char** argv) : m_impl(std::make_unique<Impl>(argc, argv)) {
  // Dialogs end through the framework's modal runs, not when their windows close.
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setApplicationName(ToQString(ApplicationTitle()));
  // The toolkit's style with the focus mark of the original platform; the application owns it.
  QApplication::setStyle(new DialogStyle);
  if (const int wake = termination::Install(); wake >= 0) {
    m_impl->terminationWake = std::make_unique<QSocketNotifier>(wake, QSocketNotifier::Read);
    QObject::connect(m_impl->terminationWake.get(), &QSocketNotifier::activated,
                     [] { termination::Acknowledge(); });
  }
}

Toolkit::~Toolkit() = default;

namespace toolkit {

void ProcessPendingEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void PumpOneMessage(DialogWindow*) {
  if (g_pumpThrottle.Due()) ProcessPendingEvents();
}

void WaitForEvents() {
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// The path or address goes to xdg-open as one argument; no shell is involved. xdg-open tells by
// its exit status whether a viewer showed the file (some viewers keep it waiting while they run),
// so it is watched rather than left alone. It and the viewer it starts write where the program
// does; the application owns it until it has ended.
bool OpenWithDesktop(const std::string& target, std::function<void()> failed) {
  auto* viewer = new QProcess(QCoreApplication::instance());
  viewer->setProcessChannelMode(QProcess::ForwardedChannels);
  viewer->setStandardInputFile(QProcess::nullDevice());
  QObject::connect(viewer, &QProcess::finished, viewer,
                   [viewer, failed = std::move(failed)](int code, QProcess::ExitStatus status) {
                     viewer->deleteLater();
                     if (status != QProcess::NormalExit || code != 0) failed();
                   });
  viewer->start(QStringLiteral("xdg-open"), QStringList{ToQString(target)});
  if (viewer->waitForStarted()) return true;
  viewer->disconnect();
  viewer->deleteLater();
  return false;
}

}  // namespace toolkit
}  // namespace qv::ui
