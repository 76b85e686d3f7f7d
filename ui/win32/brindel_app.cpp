#include "brindel_app.h"

#include <windows.h>

#include <commctrl.h>

#include <optional>
#include <string>
#include <vector>

#include "brindel_dlg.h"
#include "brindel_start.h"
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

  RunMainDialog<CBrindelDlg>();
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
    theApp.SetDemo(commandLine.demo);
    theApp.InitInstance();
    return 0;
  }
};

}  // namespace

int BrindelMain(int argc, char* argv[]) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  Win32Start start;
  return BrindelStart(args, kWin32Dialect, start);
}

}  // namespace brindel::win32
