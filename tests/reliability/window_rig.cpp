#include "window_rig.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QMessageBox>
#include <QSlider>
#include <QTimer>

#include "resource_ids.h"
#include "state_codes.h"
#include "target_polling.h"

extern char** environ;

namespace brindel::test {

namespace {
std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

TickWatch::TickWatch() { QApplication::instance()->installEventFilter(this); }

TickWatch::~TickWatch() { QApplication::instance()->removeEventFilter(this); }

bool TickWatch::eventFilter(QObject* watched, QEvent* event) {
  // The window's only repeating 100 ms timer is its tick timer.
  if (event->type() == QEvent::Timer) {
    if (auto* timer = qobject_cast<QTimer*>(watched); timer != nullptr && timer->interval() == kTickPeriodMs &&
                                                      !timer->isSingleShot()) {
      ++count_;
      const std::int64_t start = NowNs();
      QMetaObject::invokeMethod(
          this,
          [this, start] {
            durationsNs.push_back(NowNs() - start);
            if (afterTick) afterTick();
          },
          Qt::QueuedConnection);
    }
  }
  return QObject::eventFilter(watched, event);
}

WindowRig::WindowRig() : dlg(std::make_unique<CBrindelDlg>()) {
  dlg->show();
  Pump(50);
}

WindowRig::~WindowRig() {
  ticks.afterTick = nullptr;
  if (dlg) dlg->done(0);
  dlg.reset();
  // Deferred deletions and queued checks of this rig end here.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QApplication::processEvents();
}

void WindowRig::MapCom4(const std::string& device) const { cwd.WriteFile("Kandrel.ini", "[Ports]\nCom4=" + device + "\n"); }

void WindowRig::Run() { qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDC_RUN))->click(); }

void WindowRig::Stop() { qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDC_STOP))->click(); }

bool WindowRig::WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    QEventLoop loop;
    QTimer::singleShot(10, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

void WindowRig::Pump(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

std::array<bool, 7> WindowRig::Shown() const {
  std::array<bool, 7> shown{};
  for (std::size_t i = 0; i < kIndicators.size(); ++i) {
    const QWidget* picture = dlg->GetDlgItem(kIndicators[i].controlId);
    shown[i] = picture != nullptr && !picture->isHidden();
  }
  return shown;
}

int WindowRig::LampsShown() const {
  const auto shown = Shown();
  return shown[0] + shown[1] + shown[2] + shown[3];
}

int WindowRig::PedestriansShown() const {
  const auto shown = Shown();
  return shown[4] + shown[5] + shown[6];
}

QString WindowRig::Status() const { return qobject_cast<QLabel*>(dlg->GetDlgItem(IDC_STATUS))->text(); }

void WindowRig::SetSlider(int position) const { qobject_cast<QSlider*>(dlg->GetDlgItem(IDC_SPEED))->setValue(position); }

bool WindowRig::BoxShown() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (qobject_cast<QMessageBox*>(widget) != nullptr && widget->isVisible()) return true;
  }
  return false;
}

BoxCloser::BoxCloser() {
  QObject::connect(&timer_, &QTimer::timeout, [this] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible()) {
        ++closed_;
        lastText_ = box->text().toStdString();
        box->accept();
      }
    }
  });
  timer_.start(0);
}

std::array<bool, 7> DisplayFor(char code) {
  const auto& row = kStateTable[static_cast<std::size_t>(code - kFirstStateCode)];
  std::array<bool, 7> shown{};
  for (std::size_t i = 0; i < row.size(); ++i) shown[i] = row[i];
  return shown;
}

BoardProcess::BoardProcess(const std::vector<std::string>& extraArgs) {
  int in[2];
  int out[2];
  if (::pipe2(in, O_CLOEXEC) != 0) return;
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    return;
  }
  std::vector<std::string> args = {BRINDEL_TARGET_PROGRAM, "--pty", "--quiet", "--exit-on-stdin-eof"};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  const int spawned = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  stdin_ = in[1];
  if (spawned != 0) {
    pid_ = -1;
    ::close(out[0]);
    return;
  }
  // The slave's path, alone on the first line.
  std::string line;
  pollfd entry{out[0], POLLIN, 0};
  while (::poll(&entry, 1, 5000) > 0) {
    char c = 0;
    if (::read(out[0], &c, 1) != 1 || c == '\n') break;
    line += c;
  }
  ::close(out[0]);
  slavePath_ = line;
}

BoardProcess::~BoardProcess() {
  if (stdin_ >= 0) ::close(stdin_);
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

bool BoardProcess::Running() {
  if (pid_ <= 0) return false;
  int status = 0;
  const pid_t done = ::waitpid(pid_, &status, WNOHANG);
  if (done == 0) return true;
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  pid_ = -1;
  return false;
}

void FillTowardsBoard(int fd) {
  std::vector<std::uint8_t> chunk(4096, 'x');
  // The pseudo-terminal moves bytes on in the background; it is full once a
  // write still finds no room a little later.
  for (int quietRounds = 0; quietRounds < 3;) {
    const ssize_t put = ::write(fd, chunk.data(), chunk.size());
    if (put > 0) {
      quietRounds = 0;
      continue;
    }
    ++quietRounds;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace brindel::test
