// Latency: from the board writing a state code to the indicator it lights
// shown and repainted in the real window (offscreen), over some hundreds of
// codes written at random moments. The board is a thread of this process on
// a pseudo-terminal, so both ends read the same clock. Beside it, two floors
// measured in the same run: the pseudo-terminal alone (write to readable) and
// the toolkit alone (a picture shown to painted).
// Usage: latency_bench [codes] [samples.csv]   (default 300)
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>

#include "bench_support.h"
#include "brindel_dlg.h"
#include "pseudo_terminal.h"
#include "resource_ids.h"
#include "serial_comm.h"
#include "state_codes.h"
#include "target_polling.h"

using namespace brindel;
using namespace brindel::bench;

namespace {

// Each code lights a different lamp from the one before, so every code
// changes which lamp picture is shown.
constexpr char kCycle[] = {'D', 'H', 'L', 'A', 'E', 'I', 'J', 'B'};

// Notes when a lamp picture that has just been shown has finished painting.
class PaintWatch : public QObject {
 public:
  std::function<void(QWidget*)> painted;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      auto* widget = static_cast<QWidget*>(watched);
      // Paint first, then take the time: "repainted" means the pixels are drawn.
      const bool handled = static_cast<QObject*>(widget)->event(event);
      if (painted) painted(widget);
      return handled;
    }
    return QObject::eventFilter(watched, event);
  }
};

struct Pending {
  std::mutex lock;
  std::condition_variable changed;
  QWidget* lamp = nullptr;  // the picture the code in flight lights
  std::int64_t writtenNs = 0;
  bool done = true;
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int codes = argc > 1 ? std::atoi(argv[1]) : 300;
  // Taken before the program moves to its scratch directory.
  const std::string csv = argc > 2 ? std::filesystem::absolute(argv[2]).string() : "";

  std::string error;
  auto pair = platform::OpenPseudoTerminal(TargetLineSettings(), &error);
  if (!pair) {
    std::fprintf(stderr, "no pseudo-terminal: %s\n", error.c_str());
    return 1;
  }
  std::string dir = (std::filesystem::temp_directory_path() / "brindel-bench-XXXXXX").string();
  if (::mkdtemp(dir.data()) == nullptr) return 1;
  std::filesystem::current_path(dir);
  std::ofstream("Kandrel.ini") << "[Ports]\nCom4=" << pair->slavePath << "\n";

  // Floor 1: the line alone, write on the board's end to readable on ours.
  std::vector<double> lineFloor;
  for (int i = 0; i < 200; ++i) {
    const std::uint8_t code = 'A';
    const std::int64_t start = MonotonicNs();
    if (::write(pair->master.Native(), &code, 1) != 1) return 1;
    pollfd entry{pair->slave.Native(), POLLIN, 0};
    ::poll(&entry, 1, 1000);
    lineFloor.push_back(static_cast<double>(MonotonicNs() - start) / 1e6);
    std::uint8_t byte = 0;
    if (::read(pair->slave.Native(), &byte, 1) != 1) return 1;
  }

  CBrindelDlg dlg;
  dlg.show();
  QLabel* lamps[] = {dlg.m_picGreen, dlg.m_picAmber, dlg.m_picRed, dlg.m_picLampsDark};
  auto lampFor = [&](char code) { return lamps[(static_cast<int>(DecodeState(code)->lamp) + 3) % 4]; };
  PaintWatch watch;
  for (QLabel* lamp : lamps) lamp->installEventFilter(&watch);
  QApplication::processEvents();

  // Floor 2: the toolkit alone, a hidden picture shown until it has painted.
  std::vector<double> paintFloor;
  {
    std::int64_t shownAt = 0;
    QWidget* target = nullptr;
    bool seen = false;
    watch.painted = [&](QWidget* w) {
      if (w == target && !seen) {
        seen = true;
        paintFloor.push_back(static_cast<double>(MonotonicNs() - shownAt) / 1e6);
      }
    };
    for (int i = 0; i < 100; ++i) {
      target = lamps[i % 3];
      target->hide();
      QApplication::processEvents();
      seen = false;
      shownAt = MonotonicNs();
      target->show();
      while (!seen) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    dlg.UpdateIndicators('A');
  }

  Pending pending;
  std::vector<double> latencies;
  watch.painted = [&](QWidget* w) {
    std::lock_guard<std::mutex> guard(pending.lock);
    if (pending.done || w != pending.lamp || w->isHidden()) return;
    latencies.push_back(static_cast<double>(MonotonicNs() - pending.writtenNs) / 1e6);
    pending.done = true;
    pending.changed.notify_all();
  };

  qobject_cast<QAbstractButton*>(dlg.GetDlgItem(IDC_RUN))->click();
  int lost = 0;
  std::thread board([&] {
    std::mt19937 random(1215);
    const int master = pair->master.Native();
    for (int i = 0; i < codes; ++i) {
      // A random moment, unrelated to the window's tick.
      const auto gap = std::chrono::microseconds(50'000 + random() % 250'000);
      const auto until = std::chrono::steady_clock::now() + gap;
      while (std::chrono::steady_clock::now() < until) {
        pollfd entry{master, POLLIN, 0};
        if (::poll(&entry, 1, 5) > 0) {
          std::uint8_t speed[64];
          if (::read(master, speed, sizeof speed) <= 0) break;  // speed bytes, not needed
        }
      }
      const char code = kCycle[static_cast<std::size_t>(i) % sizeof kCycle];
      std::unique_lock<std::mutex> guard(pending.lock);
      pending.lamp = lampFor(code);
      pending.done = false;
      pending.writtenNs = MonotonicNs();
      const std::uint8_t byte = static_cast<std::uint8_t>(code);
      if (::write(master, &byte, 1) != 1) break;
      if (!pending.changed.wait_for(guard, std::chrono::seconds(2), [&] { return pending.done; })) {
        ++lost;
        pending.done = true;
      }
    }
    QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
  });
  // The window's own event loop, as in the program: idle between events.
  QApplication::exec();
  board.join();

  if (!csv.empty()) {
    std::ofstream out(csv);
    for (const double ms : latencies) out << Fixed(ms, 3) << "\n";
  }
  const double bound = kTickPeriodMs + TargetTimeouts().ReadTotalTimeoutMultiplier;
  Table table({"what", "samples", "p50", "p95", "max"});
  auto row = [&](const std::string& what, const std::vector<double>& v) {
    table.Row({what, std::to_string(v.size()), Fixed(Quantile(v, 0.5), 2) + " ms", Fixed(Quantile(v, 0.95), 2) + " ms",
               Fixed(Quantile(v, 1.0), 2) + " ms"});
  };
  row("board writes a code -> its lamp shown and repainted", latencies);
  row("floor: pseudo-terminal, write -> readable", lineFloor);
  row("floor: toolkit, picture shown -> painted", paintFloor);
  std::printf("%d codes at random moments (50..300 ms apart), tick %d ms, read wait %d ms, offscreen\n\n%s", codes,
              kTickPeriodMs, TargetTimeouts().ReadTotalTimeoutMultiplier, table.Text().c_str());
  const double worst = Quantile(latencies, 1.0);
  std::printf("\nmax / (one tick + read wait = %.0f ms): %.2f\n", bound, worst / bound);
  std::printf("goal: never more than one tick plus the read wait: %s%s\n", worst <= bound && lost == 0 ? "met" : "NOT met",
              lost > 0 ? (" (" + std::to_string(lost) + " codes never shown within 2 s)").c_str() : "");
  std::filesystem::current_path("/");
  std::filesystem::remove_all(dir);
  return lost == 0 && !latencies.empty() ? 0 : 1;
}
