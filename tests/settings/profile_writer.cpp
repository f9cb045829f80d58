// Test helper for the crash-safety test: from the folder given as its argument, writes the
// engine's settings file over and over, alternating Width between the two values given, until
// it is killed. Exits with 1 as soon as a write fails.

#include "platform/ProfileFile.h"

#include <cstdio>

#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 4 || ::chdir(argv[1]) != 0) {
        std::fprintf(stderr, "usage: profile_writer FOLDER VALUE1 VALUE2\n");
        return 2;
    }
    for (unsigned long i = 0;; ++i) {
        if (!platform::WritePrivateProfileStringA("Viewport", "Width", argv[2 + i % 2],
                                                  "data\\stdconfig\\engine.ini")) {
            std::perror("write failed");
            return 1;
        }
    }
}
