// SPDX-License-Identifier: MIT
#pragma once

// The settings file's texts are bytes of the Windows ANSI code page (Windows-1252), as the
// engine's Windows tools read and write them: the conversions, re-exported for the window.
#include "core/text/CodePage1252.h"
