#include "brindel_app.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "brindel_dlg.h"
#include "brindel_version.h"
#include "command_line.h"
#include "demo_board.h"

namespace brindel {

CBrindelApp theApp;

void CBrindelApp::SetDemo(bool demo, QString targetProgram) {
  m_bDemo = demo;
  m_strTargetProgram = std::move(targetProgram);
}

bool CBrindelApp::InitInstance() {
  m_nExitCode = 0;

  // Common controls: Qt's widgets, the slider included, need no registering.
  // Base initialisation and control-container support have nothing to do on
  // Qt either (no ActiveX controls are hosted).

  // The profile's key name. Nothing is stored under it. The application name
  // stays Qt's default, taken from the program's file name.
  QCoreApplication::setOrganizationName(QStringLiteral("Local AppWizard-Generated Applications"));
  QCoreApplication::setApplicationVersion(QStringLiteral(BRINDEL_VERSION));
  QGuiApplication::setDesktopFileName(QStringLiteral("brindel"));

  // The help command (F1) has no equivalent: there is no help file to show.

  // Lives until the dialog has closed, and takes the child with it.
  std::optional<CDemoBoard> demoBoard;
  if (m_bDemo) {
    demoBoard.emplace(m_strTargetProgram.isEmpty() ? FindTargetProgram() : m_strTargetProgram);
    QString error;
    if (!demoBoard->Start(&error)) {
      std::fprintf(stderr, "brindel: %s\n", qPrintable(error));
      m_nExitCode = kExitFailure;
      return false;
    }
    std::fprintf(stderr, "brindel: demo board on %s\n", demoBoard->DevicePath().c_str());
  }

  CBrindelDlg dlg;
  if (demoBoard) {
    // Every "ComN" choice reaches the simulated board for this run; a SerPort
    // in Kandrel.ini still replaces the port name at RUN and so still wins.
    dlg.m_comm.SetPortOverride(demoBoard->DevicePath());
  }
  m_pMainWnd = &dlg;
  dlg.DoModal();  // OK or Cancel: either way the program ends
  m_pMainWnd = nullptr;
  return false;
}

int CBrindelApp::ExitInstance() { return m_nExitCode; }

int CBrindelApp::RunApplication() {
  InitInstance();  // false: no message loop follows the dialog's
  return ExitInstance();
}

int BrindelMain(int argc, char* argv[]) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  const CommandLine commandLine = ParseCommandLine(args);

  switch (commandLine.action) {
    case CommandLine::Action::Help:
      std::fputs(UsageText().c_str(), stdout);
      return 0;
    case CommandLine::Action::Version:
      std::printf("%s\n", VersionText().c_str());
      return 0;
    case CommandLine::Action::Error:
      std::fprintf(stderr, "%s\n%s", commandLine.error.c_str(), UsageText().c_str());
      return kExitUsage;
    case CommandLine::Action::Run:
      break;
  }

  const auto missingDisplay = MissingDisplayMessage(commandLine, [](const char* name) {
    const char* value = std::getenv(name);
    return std::string(value ? value : "");
  });
  if (missingDisplay) {
    std::fprintf(stderr, "%s\n", missingDisplay->c_str());
    return kExitFailure;
  }

  QApplication application(argc, argv);
  theApp.SetDemo(commandLine.demo);
  return theApp.RunApplication();
}

}  // namespace brindel
