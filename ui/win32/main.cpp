#include "brindel_app.h"

int main(int argc, char* argv[]) { return brindel::win32::BrindelMain(argc, argv); }
