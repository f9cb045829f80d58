// SPDX-License-Identifier: MIT
// The launcher as its main runs it (RunLauncher, from the window library), for the start-up
// benchmark; QuitAtFirstTurn.cpp ends it at the first turn of its event loop.
#include "launcher/startup/Startup.h"

int main(int argc, char* argv[]) {
    return RunLauncher(argc, argv);
}
