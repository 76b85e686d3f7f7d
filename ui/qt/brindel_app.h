// The application object: the one global theApp, whose InitInstance runs the
// main dialog modally and ends the program when it closes.
#pragma once

#include <memory>

#include "brindel_start.h"
#include "simulated_chip.h"

class QWidget;

namespace brindel {

class CBrindelApp : public CBrindelAppBase<QWidget> {
 public:
  // Runs before main, so it touches nothing of Qt: a QApplication needs argc
  // and argv and must exist before any widget. main() builds the QApplication
  // first and only then calls RunApplication on theApp.
  CBrindelApp() = default;
  virtual ~CBrindelApp() = default;
  CBrindelApp(const CBrindelApp&) = delete;
  CBrindelApp& operator=(const CBrindelApp&) = delete;

  // Returns false in every case: the dialog's own loop was the program's loop,
  // so there is no further message loop to start.
  virtual bool InitInstance();
  // The program's exit status.
  virtual int ExitInstance() { return 0; }

  // InitInstance and, since it returns false, straight on to ExitInstance.
  int RunApplication();

  // --simulate: the main dialog polls this chip (taken when the dialog opens).
  void SetSimulatedChip(std::unique_ptr<SimulatedChip> chip) { m_chip = std::move(chip); }

 private:
  std::unique_ptr<SimulatedChip> m_chip;
};

extern CBrindelApp theApp;

// Everything main() does: the command line, the display check, the
// QApplication and theApp. Returns the exit status.
int BrindelMain(int argc, char* argv[]);

}  // namespace brindel
