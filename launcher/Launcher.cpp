// SPDX-License-Identifier: MIT
#include "launcher/Startup.h"

// Hands the command line to RunLauncher, whose result becomes the exit status.
int main(int argc, char* argv[]) {
    return RunLauncher(argc, argv);
}
