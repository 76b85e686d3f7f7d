// Programming the board as the progress window sees it: a job done in short
// steps from the window's timer, and what to show of it. The window knows no
// more of the writer than this, so a scripted job can stand in for it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace brindel {

struct BoardJobView {
  std::string doing;            // one line: what it does now
  std::size_t done = 0;         // the bar: done of total (total 0: no bar yet)
  std::size_t total = 0;
  bool finished = false;
  bool succeeded = false;       // only once the read-back matched
  std::string result;           // once finished: what happened and what to do next
};

class BoardJob {
 public:
  virtual ~BoardJob() = default;
  // One bounded slice of work; false once finished.
  virtual bool Step() = 0;
  virtual void Cancel() = 0;
  [[nodiscard]] virtual BoardJobView View() const = 0;
};

// Makes the job for a port name as RUN would open it, with the settings file
// that may map it.
using BoardJobFactory = std::function<std::unique_ptr<BoardJob>(const std::string& portName)>;
// The same for a firmware file the user picked.
using FileJobFactory =
    std::function<std::unique_ptr<BoardJob>(const std::string& portName, const std::filesystem::path& firmwareFile)>;

// What the window's two programming entries run, and the order in which they
// ask: the file first (for the file entry), then whether to stop polling.
struct ProgrammingEntries {
  BoardJobFactory builtIn;
  FileJobFactory withFile;
  // The firmware file the user picks; nothing when they cancel.
  std::function<std::optional<std::filesystem::path>()> chooseFile;
  // Asked once the port is known: true when it is free (polling stopped, or
  // not running), false when the user keeps polling.
  using PortFreer = std::function<bool(const std::string& portName)>;

  // The job to run, or nothing when the user cancelled along the way.
  [[nodiscard]] std::unique_ptr<BoardJob> BuiltInJob(const std::string& portName, const PortFreer& freePort) const;
  [[nodiscard]] std::unique_ptr<BoardJob> FileJob(const std::string& portName, const PortFreer& freePort) const;
};

inline constexpr std::string_view kProgramWindowTitle = "Program the board";
inline constexpr std::string_view kCancelText = "Cancel";
inline constexpr std::string_view kCloseText = "Close";
inline constexpr int kProgramStepPeriodMs = 10;  // the timer that drives Step()

// The progress window's logic, the same for both windows: the timer calls
// Tick, the one button calls Press.
class ProgramBoardRun {
 public:
  explicit ProgramBoardRun(std::unique_ptr<BoardJob> job);

  // One step of the job; the view is read anew. False once finished.
  bool Tick();
  // Cancel while the job runs (it ends at its next step); Close once it has
  // finished. Returns true when the window should close.
  bool Press();

  [[nodiscard]] const BoardJobView& View() const { return m_view; }
  [[nodiscard]] std::string_view ButtonText() const { return m_view.finished ? kCloseText : kCancelText; }
  // 0 only after the read-back matched.
  [[nodiscard]] int ExitStatus() const { return m_view.succeeded ? 0 : 1; }

 private:
  std::unique_ptr<BoardJob> m_job;
  BoardJobView m_view;
};

}  // namespace brindel
