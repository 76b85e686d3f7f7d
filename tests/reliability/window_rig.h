// The real window, shown offscreen, with what the fault tests need around it:
// a settings file that maps "Com4" to a device, RUN and STOP pressed through
// the buttons, and a watch on the window's tick timer that can run a check
// right after every tick.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <QTimer>
#include <QString>

#include "brindel_dlg.h"
#include "temp_dir.h"

namespace brindel::test {

// Sanitized builds run several times slower: rigs scale their waits by it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderAsan = true;
#else
constexpr bool kUnderAsan = false;
#endif

// Watches every event of the application for the window's 100 ms tick.
class TickWatch : public QObject {
 public:
  TickWatch();
  ~TickWatch() override;
  TickWatch(const TickWatch&) = delete;
  TickWatch& operator=(const TickWatch&) = delete;

  [[nodiscard]] int Count() const { return count_; }
  // Runs once the tick's handler has finished, after every tick.
  std::function<void()> afterTick;
  // Nanoseconds from the tick's start to the end of its handler, per tick.
  std::vector<std::int64_t> durationsNs;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int count_ = 0;
};

class WindowRig {
 public:
  WindowRig();
  ~WindowRig();
  WindowRig(const WindowRig&) = delete;
  WindowRig& operator=(const WindowRig&) = delete;

  // RUN opens this device for "Com4" (the port chosen at start).
  void MapCom4(const std::string& device) const;
  void Run();
  void Stop();

  // Runs the event loop until the condition holds or the time is up.
  bool WaitUntil(const std::function<bool()>& condition, int timeoutMs);
  void Pump(int ms);

  [[nodiscard]] std::array<bool, 7> Shown() const;  // in kIndicators order
  [[nodiscard]] int LampsShown() const;             // green, amber, red, dark lamp panel
  [[nodiscard]] int PedestriansShown() const;       // walk, don't walk, dark pedestrian panel
  [[nodiscard]] QString Status() const;
  void SetSlider(int position) const;
  // A message box is up (the open-failure box).
  [[nodiscard]] static bool BoxShown();

  TempCwd cwd;
  TickWatch ticks;
  std::unique_ptr<CBrindelDlg> dlg;
};

// The display a state code names, in kIndicators order.
std::array<bool, 7> DisplayFor(char code);

// Closes every message box as soon as its own loop runs, and counts them.
class BoxCloser {
 public:
  BoxCloser();
  [[nodiscard]] int Closed() const { return closed_; }
  // The text of the last box closed, to say what an unexpected one said.
  [[nodiscard]] const std::string& LastText() const { return lastText_; }

 private:
  QTimer timer_;
  int closed_ = 0;
  std::string lastText_;
};

// The simulated board program, brindel-target --pty, as a child process.
class BoardProcess {
 public:
  // Starts it with these extra arguments; SlavePath() is empty when it failed.
  explicit BoardProcess(const std::vector<std::string>& extraArgs);
  ~BoardProcess();
  BoardProcess(const BoardProcess&) = delete;
  BoardProcess& operator=(const BoardProcess&) = delete;

  [[nodiscard]] const std::string& SlavePath() const { return slavePath_; }
  // True while it runs; once it has ended, its exit status is in ExitStatus().
  bool Running();
  [[nodiscard]] int ExitStatus() const { return status_; }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  int status_ = -1;
  std::string slavePath_;
};

// Fills the line from the program towards the board until it takes no more,
// as a board that stopped reading leaves it. Writes through fd, a second
// descriptor of the program's end.
void FillTowardsBoard(int fd);

}  // namespace brindel::test
