#include "brindel_app.h"

#include <windows.h>

#include <commctrl.h>

#include <string>
#include <vector>

#include "brindel_dlg.h"
#include "command_line_win32.h"
#include "demo_line.h"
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

  CBrindelDlg dlg;
  if (m_bDemo) dlg.m_comm.SetComLine(DemoLineSource());
  m_pMainWnd = &dlg;
  dlg.DoModal();  // OK or Cancel: either way the program ends
  m_pMainWnd = nullptr;
  return false;
}

int BrindelMain(int argc, char* argv[]) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  const CommandLine commandLine = ParseCommandLine(args);

  switch (commandLine.action) {
    case CommandLine::Action::Help:
      ShowText(UsageText(), TextStream::Output, "Brindel");
      return 0;
    case CommandLine::Action::Version:
      ShowText(VersionText() + "\n", TextStream::Output, "Brindel");
      return 0;
    case CommandLine::Action::Error:
      ShowText(commandLine.error + "\n" + UsageText(), TextStream::Error, "Brindel");
      return kExitUsage;
    case CommandLine::Action::Run:
      break;
  }

  theApp.SetDemo(commandLine.demo);
  theApp.InitInstance();
  return 0;
}

}  // namespace brindel::win32
