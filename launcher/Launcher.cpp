// SPDX-License-Identifier: MIT
#include "launcher/startup/Startup.h"

// The result of RunLauncher becomes the exit status of the process.
int main(int argc, char* argv[]) {
    return RunLauncher(argc, argv);
}
