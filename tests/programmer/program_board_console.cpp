// The board programmer with nothing around it, for the Windows tests under
// Wine: the built-in firmware into the board on the port named, progress and
// result on standard output, the programmer's exit status. The window's own
// --program-board is the window tests' matter.
#include <iostream>

#include "board_programmer.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: program_board_console PORT\n";
    return 2;
  }
  brindel::programmer::BoardProgrammer programmer(argv[1], brindel::programmer::BuiltInFirmware(), "Kandrel.ini");
  return brindel::programmer::RunProgrammerInText(programmer, std::cout);
}
