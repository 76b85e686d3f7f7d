// The program's own start-up (main() of brindel, unchanged) with the
// first-paint probe linked in.
#include "brindel_app.h"

int main(int argc, char* argv[]) { return brindel::BrindelMain(argc, argv); }
