// SPDX-License-Identifier: MIT
#pragma once

// Start-up: --help and --version answered, the application with its title and icon, the one
// window, the event loop. The launcher's only input is the settings file; the result, the
// program's exit code, is 0 however the window closes (1 when there is no display to open it
// on). The program's main is this alone; the start-up benchmark runs it too.
int RunLauncher(int& argc, char* argv[]);
