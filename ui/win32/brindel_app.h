// The application object: registers the common controls, runs the main
// dialog modally and ends the program when it closes.
#pragma once

namespace brindel::win32 {

class CDialog;

class CBrindelApp {
 public:
  // False in every case: no message loop follows the dialog's own.
  bool InitInstance();

  // --demo: the simulated board inside the program answers on every COM port.
  void SetDemo(bool demo) { m_bDemo = demo; }

  CDialog* m_pMainWnd = nullptr;

 private:
  bool m_bDemo = false;
};

extern CBrindelApp theApp;

// The program: the command line, then the window. Returns the exit status.
int BrindelMain(int argc, char* argv[]);

}  // namespace brindel::win32
