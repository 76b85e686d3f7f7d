// brindel.exe's own start-up (its BrindelMain, unchanged) with the Windows
// first-paint probe linked in.
#include "brindel_app.h"

int main(int argc, char* argv[]) { return brindel::win32::BrindelMain(argc, argv); }
