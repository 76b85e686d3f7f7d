#include "brindel_app.h"

int main(int argc, char* argv[]) { return brindel::BrindelMain(argc, argv); }
