// Cost of polling: processor time (user + system) per tick of the real window,
// shown offscreen and RUN against the simulated board (brindel-target, its own
// process, so its time is not counted), answering every tick or silent. Beside
// it, the floor: a bare Qt dialog of the same size whose 100 ms timer does just
// the system calls of a tick (poll for 20 ms, read one byte, write one back),
// and the window with its timeline window open, drawing every tick.
// The six runs go side by side as separate processes.
// Usage: polling_bench [ticks]   (default 2000 per run)
//        polling_bench worker brindel|floor|timeline answering|silent ticks
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTimer>

#include "bench_support.h"
#include "brindel_dlg.h"
#include "resource_ids.h"
#include "target_polling.h"

using namespace brindel;
using namespace brindel::bench;

namespace {

constexpr int kWarmUpTicks = 20;

// Counts the ticks of any repeating 100 ms timer, and measures the process
// from the end of the warm-up to the last counted tick.
class Meter : public QObject {
 public:
  explicit Meter(int ticks) : ticks_(ticks) { QCoreApplication::instance()->installEventFilter(this); }
  std::function<std::string()> extra;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Timer) {
      auto* timer = qobject_cast<QTimer*>(watched);
      if (timer != nullptr && timer->interval() == kTickPeriodMs && !timer->isSingleShot()) {
        ++count_;
        if (count_ == kWarmUpTicks) {
          cpu0_ = ProcessorTimeMs();
          wall0_ = MonotonicNs();
          rss0_ = ResidentKb();
        } else if (count_ == kWarmUpTicks + ticks_) {
          // Measured at the start of this tick: ticks_ whole ticks lie behind.
          const double cpu = ProcessorTimeMs() - cpu0_;
          const double wallMs = static_cast<double>(MonotonicNs() - wall0_) / 1e6;
          std::printf("ticks=%d cpu_ms=%.3f wall_ms=%.1f rss0_kb=%zu rss1_kb=%zu %s\n", ticks_, cpu, wallMs, rss0_,
                      ResidentKb(), extra ? extra().c_str() : "");
          std::fflush(stdout);
          std::_Exit(0);
        }
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  int ticks_;
  int count_ = 0;
  double cpu0_ = 0;
  std::int64_t wall0_ = 0;
  std::size_t rss0_ = 0;
};

int WorkerBrindel(bool answering, int ticks, const std::string& targetProgram, bool timeline) {
  std::vector<std::string> args = {targetProgram, "--pty", "--quiet", "--exit-on-stdin-eof"};
  if (!answering) args.insert(args.end(), {"--stop-after", "0"});
  Child board;
  if (!board.Start(args)) return 1;
  const std::string slave = board.ReadLine(5000);
  if (slave.empty()) return 1;

  std::string dir = (std::filesystem::temp_directory_path() / "brindel-bench-XXXXXX").string();
  if (::mkdtemp(dir.data()) == nullptr) return 1;
  std::filesystem::current_path(dir);
  std::ofstream("Kandrel.ini") << "[Ports]\nCom4=" << slave << "\n";

  CBrindelDlg dlg;
  dlg.show();
  if (timeline) dlg.OnTimeline();
  Meter meter(ticks);
  int responding = 0;
  meter.extra = [&] { return "status=" + std::string(dlg.m_nNoReplyTicks <= kNoReplyLimit ? "responding" : "silent"); };
  qobject_cast<QAbstractButton*>(dlg.GetDlgItem(IDC_RUN))->click();
  (void)responding;
  const int result = QApplication::exec();
  std::filesystem::remove_all(dir);
  return result;
}

int WorkerFloor(bool answering, int ticks, const std::string& targetProgram) {
  std::vector<std::string> args = {targetProgram, "--pty", "--quiet", "--exit-on-stdin-eof"};
  if (!answering) args.insert(args.end(), {"--stop-after", "0"});
  Child board;
  if (!board.Start(args)) return 1;
  const std::string slave = board.ReadLine(5000);
  const int fd = ::open(slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return 1;
  termios tio{};
  ::tcgetattr(fd, &tio);
  ::cfmakeraw(&tio);
  ::cfsetspeed(&tio, B57600);
  ::tcsetattr(fd, TCSANOW, &tio);

  QDialog dialog;
  dialog.setFixedSize(524, 496);
  dialog.show();
  Meter meter(ticks);
  long answered = 0;
  meter.extra = [&] { return "answered=" + std::to_string(answered); };
  std::uint8_t speed = 50;
  if (::write(fd, &speed, 1) != 1) return 1;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    pollfd entry{fd, POLLIN, 0};
    std::uint8_t byte = 0;
    if (::poll(&entry, 1, 20) == 1 && ::read(fd, &byte, 1) == 1) {
      ++answered;
      if (::write(fd, &speed, 1) != 1) std::fprintf(stderr, "write failed\n");
    }
  });
  timer.start(kTickPeriodMs);
  const int result = QApplication::exec();
  ::close(fd);
  return result;
}

struct Result {
  std::string what;
  double cpuPerTickMs = 0;
  double wallPerTickMs = 0;
  double rssGrowthKb = 0;
  std::string note;
  bool ok = false;
};

}  // namespace

int main(int argc, char** argv) {
  const std::string targetProgram = TARGET_PROGRAM;
  if (argc >= 5 && std::string(argv[1]) == "worker") {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool answering = std::string(argv[3]) == "answering";
    const int ticks = std::atoi(argv[4]);
    const std::string kind = argv[2];
    if (kind == "floor") return WorkerFloor(answering, ticks, targetProgram);
    return WorkerBrindel(answering, ticks, targetProgram, kind == "timeline");
  }

  const int ticks = argc > 1 ? std::atoi(argv[1]) : 2000;
  const char* kinds[] = {"brindel", "floor", "timeline"};
  const char* boards[] = {"answering", "silent"};
  std::vector<std::unique_ptr<Child>> workers;
  std::vector<std::string> names;
  for (const char* board : boards) {
    for (const char* kind : kinds) {
      auto child = std::make_unique<Child>();
      if (!child->Start({"/proc/self/exe", "worker", kind, board, std::to_string(ticks)})) return 1;
      workers.push_back(std::move(child));
      names.push_back(std::string(kind) + " / " + board);
    }
  }
  std::fprintf(stderr, "polling_bench: 6 runs of %d ticks side by side, about %d s\n", ticks, ticks / 10 + 5);
  std::vector<Result> results;
  for (std::size_t i = 0; i < workers.size(); ++i) {
    const std::string line = workers[i]->ReadLine((ticks / 10 + 120) * 1000);
    workers[i]->Wait();
    Result r;
    r.what = names[i];
    int n = 0;
    double cpu = 0;
    double wall = 0;
    std::size_t rss0 = 0;
    std::size_t rss1 = 0;
    char note[128] = {};
    if (std::sscanf(line.c_str(), "ticks=%d cpu_ms=%lf wall_ms=%lf rss0_kb=%zu rss1_kb=%zu %127s", &n, &cpu, &wall, &rss0,
                    &rss1, note) >= 5 &&
        n > 0) {
      r.cpuPerTickMs = cpu / n;
      r.wallPerTickMs = wall / n;
      r.rssGrowthKb = static_cast<double>(rss1) - static_cast<double>(rss0);
      r.note = note;
      r.ok = true;
    } else {
      std::fprintf(stderr, "%s: no result (%s)\n", names[i].c_str(), line.c_str());
    }
    results.push_back(r);
  }
  Table table({"run", "processor time per tick", "wall time per tick", "resident growth", "end state", "ratio"});
  bool goal = true;
  bool timelineGoal = true;
  // Per board: brindel, floor, timeline. Brindel's ratio is to the floor, the
  // timeline's to brindel alone.
  for (std::size_t i = 0; i < results.size(); ++i) {
    const auto& r = results[i];
    const std::size_t first = i / 3 * 3;
    const auto& brindel = results[first];
    const auto& floor = results[first + 1];
    const auto ratio = [](const Result& a, const Result& b) {
      return a.ok && b.ok && b.cpuPerTickMs > 0 ? Fixed(a.cpuPerTickMs / b.cpuPerTickMs, 2) : std::string();
    };
    std::string shown;
    if (i % 3 == 0) {
      goal = goal && r.ok && r.cpuPerTickMs < 0.3;
      shown = ratio(r, floor) + " to the floor";
    } else if (i % 3 == 2) {
      timelineGoal = timelineGoal && r.ok && brindel.ok && r.cpuPerTickMs <= 1.5 * brindel.cpuPerTickMs;
      shown = ratio(r, brindel) + " to the window alone";
    }
    table.Row({r.what, r.ok ? Fixed(r.cpuPerTickMs * 1000.0, 1) + " us" : "failed",
               Fixed(r.wallPerTickMs, 2) + " ms", Fixed(r.rssGrowthKb, 0) + " kB", r.note, shown});
  }
  std::printf("%d ticks per run after %d warm-up ticks, offscreen, the board in its own process\n\n%s", ticks,
              kWarmUpTicks, table.Text().c_str());
  std::printf("\ngoal: under 0.3 ms of processor time per tick, answering and silent: %s\n", goal ? "met" : "NOT met");
  std::printf("goal: the timeline window open costs at most 1.5 times the window alone: %s\n",
              timelineGoal ? "met" : "NOT met");
  for (const auto& r : results) {
    if (!r.ok) return 1;
  }
  return 0;
}
