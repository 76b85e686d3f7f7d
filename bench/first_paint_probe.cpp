// Linked into each start-up program: notes the moment the first dialog has
// been painted, prints it (CLOCK_MONOTONIC, shared by all processes) with the
// window's size, and ends the process there. Start-up is then "process start
// to first frame" for the real window and for the bare dialog alike.
#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QTimer>

#include "bench_support.h"

namespace {

class FirstPaintProbe : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!seen_ && event->type() == QEvent::Paint) {
      auto* widget = qobject_cast<QWidget*>(watched);
      auto* dialog = widget != nullptr ? qobject_cast<QDialog*>(widget->window()) : nullptr;
      if (dialog != nullptr && dialog->isVisible()) {
        seen_ = true;
        firstPaintNs_ = brindel::bench::MonotonicNs();
        // Runs once the whole frame, every child included, has been painted.
        QTimer::singleShot(0, [dialog, this] {
          const std::int64_t paintedNs = brindel::bench::MonotonicNs();
          std::printf("painted_ns=%lld first_paint_ns=%lld peak_kb=%zu size=%dx%d\n",
                      static_cast<long long>(paintedNs), static_cast<long long>(firstPaintNs_),
                      brindel::bench::PeakResidentKb(), dialog->width(), dialog->height());
          std::fflush(stdout);
          std::_Exit(0);
        });
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  bool seen_ = false;
  std::int64_t firstPaintNs_ = 0;
};

void InstallProbe() {
  static FirstPaintProbe probe;
  QCoreApplication::instance()->installEventFilter(&probe);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallProbe)
