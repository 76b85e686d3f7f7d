// The program's start, the same for both windows: read the command line,
// answer --help and --version, check that a window can be shown, then run it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "command_line.h"
#include "demo_line.h"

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
};

// The main dialog's modal run, the same in both application objects: with
// --demo the simulated board answers on every COM name (a SerPort in
// Kandrel.ini still replaces the port name at RUN and so still wins), and
// the dialog is the main window while it runs.
template <typename Dialog, typename Window>
void RunMainDialog(Window*& mainWindow, bool demo) {
  Dialog dlg;
  if (demo) dlg.m_comm.SetComLine(DemoLineSource());
  mainWindow = &dlg;
  dlg.DoModal();  // OK or Cancel: either way the program ends
  mainWindow = nullptr;
}

// args: the arguments after the program name. Returns the exit status.
int BrindelStart(const std::vector<std::string>& args, const CommandLineDialect& dialect, StartHost& host);

}  // namespace brindel
