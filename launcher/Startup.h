// SPDX-License-Identifier: MIT
#pragma once

// Start-up: the application with its title and icon, the one window, the event loop. The
// launcher's only input is the settings file; the result, the program's exit code, is 0 however
// the window closes. The program's main is this alone; the start-up benchmark runs it too.
int RunLauncher(int& argc, char* argv[]);
