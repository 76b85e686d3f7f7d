// Cost of polling: processor time (user + system) per tick of the real window,
// shown offscreen and RUN against the simulated board (brindel-target, its own
// process, so its time is not counted), answering every tick or silent. Beside
// it, the floor: a bare Qt dialog of the same size whose 100 ms timer does just
// the system calls of a tick (poll for 20 ms, read one byte, write one back).
// Then on an X server of its own (Xvfb), against an answering board: brindel,
// the floor of the window itself (the same controls and pictures repainting
// only the lamps that change, WorkerLamps) and the reference peer written with
// Python's tkinter (bench/peer_tk.py), with each one's private dirty memory
// 10 s after start. Processor time from schedstat (exact), beside getrusage.
// All runs go side by side as separate processes.
// Last, offscreen, the window with its timeline window open, drawing every tick.
// Usage: polling_bench [ticks]   (default 2000 per run)
//        polling_bench worker brindel|floor|lamps|timeline answering|silent ticks [warm-up ticks]
// BENCH_WARMUP_TICKS (default 20): ticks each run makes before it is measured;
// 6000 measures the timeline window with ten minutes of history behind it.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTimer>

#include "bench_support.h"
#include "b_dialog.h"
#include "brindel_dlg.h"
#include "dialog_builder.h"
#include "dialog_fonts.h"
#include "load_bitmap.h"
#include "startup_values.h"
#include "state_codes.h"
#include "resource_ids.h"
#include "target_polling.h"

using namespace brindel;
using namespace brindel::bench;

namespace {

constexpr int kDefaultWarmUpTicks = 20;
int g_warmUpTicks = kDefaultWarmUpTicks;
constexpr int kDirtyAfterMs = 10'000;

// Counts the ticks of any repeating 100 ms timer, and measures the process
// from the end of the warm-up to the last counted tick.
class Meter : public QObject {
 public:
  explicit Meter(int ticks) : ticks_(ticks) {
    QCoreApplication::instance()->installEventFilter(this);
    // Private dirty memory 10 s after start, when the window has settled.
    QTimer::singleShot(kDirtyAfterMs, [this] { dirty10s_ = PrivateDirtyKb(); });
  }
  std::function<std::string()> extra;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Timer) {
      auto* timer = qobject_cast<QTimer*>(watched);
      if (timer != nullptr && timer->interval() == kTickPeriodMs && !timer->isSingleShot()) {
        ++count_;
        if (count_ == g_warmUpTicks) {
          cpu0_ = ProcessorTimeMs();
          sched0_ = ScheduledCpuMs();
          wall0_ = MonotonicNs();
          rss0_ = ResidentKb();
        } else if (count_ == g_warmUpTicks + ticks_) {
          // Measured at the start of this tick: ticks_ whole ticks lie behind.
          const double cpu = ProcessorTimeMs() - cpu0_;
          const double sched = ScheduledCpuMs() - sched0_;
          const double wallMs = static_cast<double>(MonotonicNs() - wall0_) / 1e6;
          std::printf("ticks=%d cpu_ms=%.3f wall_ms=%.1f rss0_kb=%zu rss1_kb=%zu sched_ms=%.3f dirty10s_kb=%zu %s\n",
                      ticks_, cpu, wallMs, rss0_, ResidentKb(), sched, dirty10s_, extra ? extra().c_str() : "");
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
  double sched0_ = 0;
  std::size_t dirty10s_ = 0;
  std::int64_t wall0_ = 0;
  std::size_t rss0_ = 0;
};

// The simulated board in its own process on a pseudo-terminal; its slave path.
std::string StartBoard(Child& board, bool answering, const std::string& targetProgram) {
  std::vector<std::string> args = {targetProgram, "--pty", "--quiet", "--exit-on-stdin-eof"};
  if (!answering) args.insert(args.end(), {"--stop-after", "0"});
  return board.Start(args) ? board.ReadLine(5000) : std::string();
}

int OpenRawLine(const std::string& slave) {
  const int fd = ::open(slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  termios tio{};
  ::tcgetattr(fd, &tio);
  ::cfmakeraw(&tio);
  ::cfsetspeed(&tio, B57600);
  ::tcsetattr(fd, TCSANOW, &tio);
  return fd;
}

// The system calls of one tick: wait up to 20 ms for a byte, answer it.
std::optional<std::uint8_t> TickExchange(int fd, std::uint8_t speed) {
  pollfd entry{fd, POLLIN, 0};
  std::uint8_t byte = 0;
  if (::poll(&entry, 1, 20) != 1 || ::read(fd, &byte, 1) != 1) return std::nullopt;
  if (::write(fd, &speed, 1) != 1) std::fprintf(stderr, "write failed\n");
  return byte;
}

int WorkerBrindel(bool answering, int ticks, const std::string& targetProgram, bool timeline) {
  Child board;
  const std::string slave = StartBoard(board, answering, targetProgram);
  if (slave.empty()) return 1;

  std::string dir = (std::filesystem::temp_directory_path() / "brindel-bench-XXXXXX").string();
  if (::mkdtemp(dir.data()) == nullptr) return 1;
  std::filesystem::current_path(dir);
  std::ofstream("Kandrel.ini") << "[Ports]\nCom4=" << slave << "\n";

  CBrindelDlg dlg;
  dlg.show();
  if (timeline) dlg.OnTimeline();
  Meter meter(ticks);
  meter.extra = [&] { return "status=" + std::string(dlg.m_nNoReplyTicks <= kNoReplyLimit ? "responding" : "silent"); };
  qobject_cast<QAbstractButton*>(dlg.GetDlgItem(IDC_RUN))->click();
  const int result = QApplication::exec();
  std::filesystem::remove_all(dir);
  return result;
}

// The floor of the system calls: a bare dialog of the same size whose timer
// makes only the tick's exchange.
int WorkerFloor(bool answering, int ticks, const std::string& targetProgram) {
  Child board;
  const int fd = OpenRawLine(StartBoard(board, answering, targetProgram));
  if (fd < 0) return 1;
  QDialog dialog;
  dialog.setFixedSize(524, 496);
  dialog.show();
  Meter meter(ticks);
  long answered = 0;
  meter.extra = [&] { return "answered=" + std::to_string(answered); };
  const std::uint8_t speed = 50;
  if (::write(fd, &speed, 1) != 1) return 1;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { answered += TickExchange(fd, speed).has_value(); });
  timer.start(kTickPeriodMs);
  const int result = QApplication::exec();
  ::close(fd);
  return result;
}

// The floor of the window: the same controls and pictures built from the
// same template, the same exchange, and on a new code only the pictures whose
// state changes shown or hidden, the status line set only when it changes.
int WorkerLamps(bool answering, int ticks, const std::string& targetProgram) {
  Child board;
  const int fd = OpenRawLine(StartBoard(board, answering, targetProgram));
  if (fd < 0) return 1;
  CBDialog dialog;
  dialog.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  const DialogControls controls = CreateDialogControls(dialog, kBrindelDialog);
  auto* status = qobject_cast<QLabel*>(controls.Item(IDC_STATUS));
  status->setFont(StatusFont());
  dialog.m_bmpBackground = LoadBitmap(IDB_BACKGROUND, dialog.devicePixelRatioF());
  dialog.m_nBackgroundMode = CBDialog::TopLeft;
  signed char shown = kInitialStateCode;
  const auto& first = kStateTable[static_cast<std::size_t>(shown - kFirstStateCode)];
  for (std::size_t i = 0; i < kIndicatorCount; ++i) controls.Item(kIndicators[i].controlId)->setVisible(first[i]);
  dialog.show();
  Meter meter(ticks);
  long answered = 0;
  meter.extra = [&] { return "answered=" + std::to_string(answered); };
  const std::uint8_t speed = 50;
  if (::write(fd, &speed, 1) != 1) return 1;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    const std::optional<std::uint8_t> byte = TickExchange(fd, speed);
    if (!byte) return;
    ++answered;
    const auto code = static_cast<signed char>(*byte);
    if (answered == 1) status->setText(QString::fromLatin1(kStatusResponding));
    if (!IsStateCode(code) || code == shown) return;
    const auto& was = kStateTable[static_cast<std::size_t>(shown - kFirstStateCode)];
    const auto& now = kStateTable[static_cast<std::size_t>(code - kFirstStateCode)];
    for (std::size_t i = 0; i < kIndicatorCount; ++i) {
      if (was[i] != now[i]) controls.Item(kIndicators[i].controlId)->setVisible(now[i]);
    }
    shown = code;
  });
  timer.start(kTickPeriodMs);
  const int result = QApplication::exec();
  ::close(fd);
  return result;
}

struct Result {
  std::string what;
  double cpuPerTickMs = 0;    // getrusage, 10 ms steps
  double schedPerTickMs = 0;  // schedstat, exact
  double wallPerTickMs = 0;
  double rssGrowthKb = 0;
  double dirty10sKb = 0;
  std::string note;
  bool ok = false;
};

Result Collect(Child& worker, const std::string& name, int ticks) {
  const std::string line = worker.ReadLine(((ticks + g_warmUpTicks) / 10 + 120) * 1000);
  worker.Wait();
  Result r;
  r.what = name;
  int n = 0;
  double cpu = 0;
  double wall = 0;
  double sched = 0;
  std::size_t rss0 = 0;
  std::size_t rss1 = 0;
  std::size_t dirty = 0;
  char note[128] = {};
  if (std::sscanf(line.c_str(), "ticks=%d cpu_ms=%lf wall_ms=%lf rss0_kb=%zu rss1_kb=%zu sched_ms=%lf dirty10s_kb=%zu %127s",
                  &n, &cpu, &wall, &rss0, &rss1, &sched, &dirty, note) >= 7 &&
      n > 0) {
    r.cpuPerTickMs = cpu / n;
    r.schedPerTickMs = sched / n;
    r.wallPerTickMs = wall / n;
    r.rssGrowthKb = static_cast<double>(rss1) - static_cast<double>(rss0);
    r.dirty10sKb = static_cast<double>(dirty);
    r.note = note;
    r.ok = true;
  } else {
    std::fprintf(stderr, "%s: no result (%s)\n", name.c_str(), line.c_str());
  }
  return r;
}

std::string Ratio(const Result& a, double av, const Result& b, double bv) {
  return a.ok && b.ok && bv > 0 ? Fixed(av / bv, 2) : "";
}

}  // namespace

int main(int argc, char** argv) {
  const std::string targetProgram = TARGET_PROGRAM;
  if (argc >= 5 && std::string(argv[1]) == "worker") {
    // Offscreen unless the parent gave a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string kind = argv[2];
    const bool answering = std::string(argv[3]) == "answering";
    const int ticks = std::atoi(argv[4]);
    if (argc >= 6) g_warmUpTicks = std::atoi(argv[5]);
    if (kind == "brindel" || kind == "timeline") return WorkerBrindel(answering, ticks, targetProgram, kind == "timeline");
    if (kind == "lamps") return WorkerLamps(answering, ticks, targetProgram);
    return WorkerFloor(answering, ticks, targetProgram);
  }

  const int ticks = argc > 1 ? std::atoi(argv[1]) : 2000;
  if (const char* warmUp = std::getenv("BENCH_WARMUP_TICKS")) g_warmUpTicks = std::max(1, std::atoi(warmUp));
  struct Run {
    std::string name;
    std::unique_ptr<Child> worker;
    Child board;  // the peer's board; the Qt workers start their own
  };
  std::vector<Run> runs;
  const auto startWorker = [&](const std::string& kind, const char* board, std::vector<std::string> env) {
    Run run{kind + " / " + board, std::make_unique<Child>(), {}};
    if (!run.worker->Start({"/proc/self/exe", "worker", kind, board, std::to_string(ticks), std::to_string(g_warmUpTicks)},
                           std::move(env)))
      return false;
    runs.push_back(std::move(run));
    return true;
  };
  // Offscreen: brindel and the floor of the system calls, answering and silent.
  for (const char* board : {"answering", "silent"}) {
    for (const char* kind : {"brindel", "floor"}) {
      if (!startWorker(kind, board, {"QT_QPA_PLATFORM=offscreen"})) return 1;
    }
  }
  // On an X server: brindel, the window's floor and the tkinter peer, answering.
  VirtualDisplay display;
  const std::size_t onDisplay = runs.size();
  if (display.Ok()) {
    const std::vector<std::string> env = {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display.Name()};
    for (const char* kind : {"brindel", "lamps"}) {
      if (!startWorker(kind, "answering", env)) return 1;
      runs.back().name += " / X";
    }
    Run peer{"tkinter peer / answering / X", std::make_unique<Child>(), {}};
    const std::string slave = StartBoard(peer.board, true, targetProgram);
    if (!slave.empty() && peer.worker->Start({"/usr/bin/env", "python3", PEER_SCRIPT, slave, std::to_string(ticks),
                                              std::to_string(g_warmUpTicks)},
                                             {"DISPLAY=" + display.Name()})) {
      runs.push_back(std::move(peer));
    }
  } else {
    std::fprintf(stderr, "polling_bench: no Xvfb, the display runs are left out\n");
  }
  const std::size_t displayRuns = runs.size() - onDisplay;
  // Offscreen again: the window with its timeline window open, drawing every tick.
  const std::size_t timelineAt = runs.size();
  if (!startWorker("timeline", "answering", {"QT_QPA_PLATFORM=offscreen"})) return 1;
  std::fprintf(stderr, "polling_bench: %zu runs of %d ticks side by side, about %d s\n", runs.size(), ticks,
               (ticks + g_warmUpTicks) / 10 + 5);
  std::vector<Result> results;
  for (Run& run : runs) results.push_back(Collect(*run.worker, run.name, ticks));

  Table table({"run", "processor time per tick (schedstat)", "the same by getrusage", "wall time per tick",
               "resident growth", "end state", "ratio to floor"});
  bool goal = true;
  for (std::size_t i = 0; i < onDisplay; ++i) {
    const auto& r = results[i];
    const bool isBrindel = i % 2 == 0;
    const auto& floor = results[isBrindel ? i + 1 : i];
    if (isBrindel) goal = goal && r.ok && r.schedPerTickMs < 0.3;
    table.Row({r.what, r.ok ? Fixed(r.schedPerTickMs * 1000.0, 1) + " us" : "failed",
               Fixed(r.cpuPerTickMs * 1000.0, 1) + " us", Fixed(r.wallPerTickMs, 2) + " ms",
               Fixed(r.rssGrowthKb, 0) + " kB", r.note,
               isBrindel ? Ratio(r, r.schedPerTickMs, floor, floor.schedPerTickMs) : ""});
  }
  std::printf("%d ticks per run after %d warm-up ticks, offscreen, the board in its own process\n\n%s", ticks,
              g_warmUpTicks, table.Text().c_str());
  std::printf("\ngoal: under 0.3 ms of processor time per tick, answering and silent: %s\n", goal ? "met" : "NOT met");

  {
    const Result& alone = results[0];  // brindel / answering, offscreen
    const Result& timeline = results[timelineAt];
    const double ratio = alone.schedPerTickMs > 0 ? timeline.schedPerTickMs / alone.schedPerTickMs : 0;
    std::printf("\nThe timeline window open (offscreen, answering board): %s per tick, %.2fx the window alone "
                "(goal 1.5x or less: %s)\n",
                timeline.ok ? (Fixed(timeline.schedPerTickMs * 1000.0, 1) + " us").c_str() : "failed", ratio,
                timeline.ok && ratio > 0 && ratio <= 1.5 ? "met" : "NOT met");
  }

  if (displayRuns == 3) {
    const Result& brindel = results[onDisplay];
    const Result& lamps = results[onDisplay + 1];
    const Result& peer = results[onDisplay + 2];
    Table shown({"run", "processor time per tick (schedstat)", "private dirty memory after 10 s", "end state",
                 "CPU: brindel / this", "memory: this / brindel"});
    for (const Result* r : {&brindel, &lamps, &peer}) {
      shown.Row({r->what, r->ok ? Fixed(r->schedPerTickMs * 1000.0, 1) + " us" : "failed",
                 Fixed(r->dirty10sKb / 1024.0, 2) + " MiB", r->note,
                 r == &brindel ? "" : Ratio(brindel, brindel.schedPerTickMs, *r, r->schedPerTickMs),
                 r == &brindel ? "" : Ratio(*r, r->dirty10sKb, brindel, brindel.dirty10sKb)});
    }
    const double toFloor = lamps.schedPerTickMs > 0 ? brindel.schedPerTickMs / lamps.schedPerTickMs : 0;
    const double toPeer = brindel.schedPerTickMs > 0 ? peer.schedPerTickMs / brindel.schedPerTickMs : 0;
    const double memory = brindel.dirty10sKb > 0 ? peer.dirty10sKb / brindel.dirty10sKb : 0;
    std::printf("\nOn an X server (Xvfb), answering board: brindel beside the floor window (the same\n"
                "controls, pictures and exchange, repainting only the changed lamps) and the tkinter peer\n\n%s",
                shown.Text().c_str());
    std::printf("\nCPU per tick: %.2fx the floor window (goal 1.1x or less: %s), %.2fx less than the peer;\n"
                "private dirty memory %.2fx less than the peer (goal 3x: %s)\n",
                toFloor, toFloor > 0 && toFloor <= 1.1 ? "met" : "NOT met", toPeer, memory,
                memory >= 3.0 ? "met" : "NOT met");
  }
  for (const auto& r : results) {
    if (!r.ok) return 1;
  }
  return 0;
}
