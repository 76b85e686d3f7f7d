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
#include "brindel_start.h"

namespace brindel {

CBrindelApp theApp;

bool CBrindelApp::InitInstance() {
  // Common controls: Qt's widgets, the slider included, need no registering.
  // Base initialisation and control-container support have nothing to do on
  // Qt either (no ActiveX controls are hosted).

  // The profile's key name. Nothing is stored under it. The application name
  // stays Qt's default, taken from the program's file name.
  QCoreApplication::setOrganizationName(QStringLiteral("Local AppWizard-Generated Applications"));
  QCoreApplication::setApplicationVersion(QStringLiteral(BRINDEL_VERSION));
  QGuiApplication::setDesktopFileName(QStringLiteral("brindel"));

  // The help command (F1) has no equivalent: there is no help file to show.

  RunMainDialog<CBrindelDlg>([this](CBrindelDlg& dlg) {
    if (m_chip) dlg.AttachSimulatedChip(std::move(m_chip));
  });
  return false;
}

int CBrindelApp::RunApplication() {
  InitInstance();  // false: no message loop follows the dialog's
  return ExitInstance();
}

namespace {

// Qt's side of the start: text on the console, a display to look for, and
// the QApplication made only once a window is wanted.
class QtStart : public StartHost {
 public:
  QtStart(int& argc, char** argv) : argc_(argc), argv_(argv) {}

  void ShowText(const std::string& text, bool error) override { std::fputs(text.c_str(), error ? stderr : stdout); }
  std::optional<std::string> MissingDisplay(const CommandLine& commandLine) override {
    return MissingDisplayMessage(commandLine, [](const char* name) {
      const char* value = std::getenv(name);
      return std::string(value ? value : "");
    });
  }
  int RunWindow(const CommandLine& commandLine) override {
    if (commandLine.simulate) {
      // Started before the window, so a file that fails ends the program with its reason.
      std::string error;
      std::unique_ptr<SimulatedChip> chip = SimulatedChip::Start(*commandLine.simulate, &error);
      if (!chip) {
        std::fprintf(stderr, "brindel: %s\n", error.c_str());
        return kExitFailure;
      }
      theApp.SetSimulatedChip(std::move(chip));
    }
    QApplication application(argc_, argv_);
    theApp.SetDemo(commandLine.demo);
    if (Replay()) theApp.SetReplay(Replay(), ReplayCaption(*commandLine.replayFile));
    return theApp.RunApplication();
  }

 private:
  int& argc_;
  char** argv_;
};

}  // namespace

int BrindelMain(int argc, char* argv[]) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  QtStart start(argc, argv);
  return BrindelStart(args, kQtDialect, start);
}

}  // namespace brindel
