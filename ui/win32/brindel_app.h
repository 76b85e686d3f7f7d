// The application object: registers the common controls, runs the main
// dialog modally and ends the program when it closes.
#pragma once

#include <memory>

#include "brindel_start.h"
#include "simulated_chip.h"

namespace brindel::win32 {

class CDialog;

class CBrindelApp : public CBrindelAppBase<CDialog> {
 public:
  // False in every case: no message loop follows the dialog's own.
  bool InitInstance();
  // --simulate: the main dialog polls this chip (taken when the dialog opens).
  void SetSimulatedChip(std::unique_ptr<SimulatedChip> chip) { m_chip = std::move(chip); }

 private:
  std::unique_ptr<SimulatedChip> m_chip;
};

extern CBrindelApp theApp;

// The program: the command line, then the window. Returns the exit status.
int BrindelMain(int argc, char* argv[]);

}  // namespace brindel::win32
