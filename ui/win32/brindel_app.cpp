#include "brindel_app.h"

#include <windows.h>

#include <commctrl.h>

#include <optional>
#include <string>
#include <vector>

#include "brindel_dlg.h"
#include "brindel_start.h"
#include "demo_line.h"
#include "program_board_dlg.h"
#include "programmer_job.h"
#include "serial_comm.h"
#include "text_output.h"

namespace brindel::win32 {

CBrindelApp theApp;

bool CBrindelApp::InitInstance() {
  // The trackbar's class is among the Windows 95 set.
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof controls;
  controls.dwICC = ICC_WIN95_CLASSES;
  ::InitCommonControlsEx(&controls);

  // No ActiveX controls are hosted and no profile values are stored, so the
  // control-container support and the registry key name have nothing to do.

  RunMainDialog<CBrindelDlg>([this](CBrindelDlg& dlg) {
    if (m_chip) dlg.AttachSimulatedChip(std::move(m_chip));
  });
  return false;
}

namespace {

// Windows' side of the start: text in a box or the caller's console, and no
// display to look for.
class Win32Start : public StartHost {
 public:
  void ShowText(const std::string& text, bool error) override {
    win32::ShowText(text, error ? TextStream::Error : TextStream::Output, "Brindel");
  }
  std::optional<std::string> MissingDisplay(const CommandLine& /*commandLine*/) override { return std::nullopt; }
  int RunWindow(const CommandLine& commandLine) override {
    if (commandLine.simulate) {
      // Loaded before the window, so a file that fails ends the program with its reason.
      std::string error;
      std::unique_ptr<SimulatedChip> chip = SimulatedChip::Start(*commandLine.simulate, &error);
      if (!chip) {
        ShowText("brindel: " + error + "\n", true);
        return kExitFailure;
      }
      theApp.SetSimulatedChip(std::move(chip));
    }
    theApp.SetDemo(commandLine.demo);
    if (Replay()) theApp.SetReplay(Replay(), ReplayCaption(*commandLine.replayFile));
    theApp.InitInstance();
    return 0;
  }
  // --program-board PORT: the progress window alone, no main window; the
  // exit status is 0 only once the read-back matched.
  int ProgramBoard(const CommandLine& commandLine) override {
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_WIN95_CLASSES;  // the progress bar's class among them
    ::InitCommonControlsEx(&controls);
    const LineSource comLine = commandLine.demo ? simboard::DemoLineSource() : LineSource{};
    const std::string port = commandLine.programBoard.value_or("");
    // A refused file shows its reason in the same window, having opened nothing.
    CProgramBoardDlg progress(commandLine.firmware
                                  ? FileProgrammerJobFactory(kSettingsFile, comLine)(port, *commandLine.firmware)
                                  : ProgrammerJobFactory(kSettingsFile, comLine)(port),
                              nullptr);
    return progress.DoModal();
  }
};

}  // namespace

int BrindelMain(int argc, char* argv[]) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  Win32Start start;
  return BrindelStart(args, kWin32Dialect, start);
}

}  // namespace brindel::win32
