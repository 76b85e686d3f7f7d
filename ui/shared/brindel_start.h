// The program's start, the same for both windows: read the command line,
// answer --help and --version, check that a window can be shown, then run it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "command_line.h"
#include "demo_line.h"
#include "programmer_job.h"
#include "replay_line.h"
#include "window_caption.h"

namespace brindel {

// What the start needs of a window toolkit.
class StartHost {
 public:
  virtual ~StartHost() = default;
  // Help and version go out as output; a command-line error as an error.
  virtual void ShowText(const std::string& text, bool error) = 0;
  // Why no window can be shown here, or nothing when one can.
  virtual std::optional<std::string> MissingDisplay(const CommandLine& commandLine) = 0;
  // Runs the window until it closes; returns the exit status.
  virtual int RunWindow(const CommandLine& commandLine) = 0;
  // --replay: the recording, read before any window, is played on this line.
  void SetReplay(LineSource line) { m_replay = std::move(line); }
  [[nodiscard]] const LineSource& Replay() const { return m_replay; }
  // --program-board: writes the firmware (the built-in one, or --firmware's
  // file once it passed its checks) into the board on the port and
  // returns 0 only once it read back as written. Here: progress lines and
  // the result on standard output, no window and no display needed.
  virtual int ProgramBoard(const CommandLine& commandLine);

 private:
  LineSource m_replay;
};

// "Brindel — replay of lesson.csv".
std::string ReplayCaption(const std::string& file);

// What both application objects hold and how they run the main dialog.
template <typename Window>
class CBrindelAppBase {
 public:
  // --demo: the simulated board inside the program answers on every COM name.
  void SetDemo(bool demo) { m_bDemo = demo; }
  // --replay: the window polls the recording on this line, RUN is pressed
  // and the timeline opened once it shows.
  void SetReplay(LineSource line, std::string caption) {
    m_replay = std::move(line);
    m_replayCaption = std::move(caption);
  }

  // The dialog while it runs; nothing before and after.
  Window* m_pMainWnd = nullptr;

 protected:
  // The main dialog's modal run: with --demo the simulated board answers on
  // every COM name (a SerPort in Kandrel.ini still replaces the port name at
  // RUN and so still wins). prepare, when given, acts on the dialog before it
  // opens.
  template <typename Dialog>
  void RunMainDialog(const std::function<void(Dialog&)>& prepare = {}) {
    Dialog dlg;
    if (m_bDemo) {
      dlg.m_comm.SetComLine(simboard::DemoLineSource());
      // The menu's programming goes where RUN goes: to the demo board, which
      // has no bootloader to answer, not to a real port of that name.
      dlg.SetBoardJobFactory(ProgrammerJobFactory(dlg.m_comm.SettingsFile(), simboard::DemoLineSource()));
      dlg.SetFileJobFactory(FileProgrammerJobFactory(dlg.m_comm.SettingsFile(), simboard::DemoLineSource()));
      dlg.SetCaption(kDemoCaption);
    }
    if (m_replay) {
      dlg.m_comm.SetComLine(m_replay);
      dlg.SetCaption(m_replayCaption);
      dlg.PlayWhenShown();
    }
    if (prepare) prepare(dlg);
    m_pMainWnd = &dlg;
    dlg.DoModal();  // OK or Cancel: either way the program ends
    m_pMainWnd = nullptr;
  }

 private:
  bool m_bDemo = false;
  LineSource m_replay;
  std::string m_replayCaption;
};

// args: the arguments after the program name. Returns the exit status.
int BrindelStart(const std::vector<std::string>& args, const CommandLineDialect& dialect, StartHost& host);

}  // namespace brindel
