// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

// The resolution box shows width and height as one text, "1280x720 (widescreen)"; the settings
// file keeps them as two entries.

// The whole number at the start of text: leading blanks skipped, an optional sign, then decimal
// digits, or hexadecimal ones after "$", "x", "X", "0x" or "0X". Conversion stops at the first
// character that does not fit, or before a digit that would leave the 32-bit range; when it
// stops early, the digits so far give the value without the sign. No digits give 0.
int ToWholeNumber(std::string_view text);

// Whether a resolution is wider than 4:3. A height of 0 is never widescreen.
bool IsWidescreen(const std::string& width, const std::string& height);

struct ResolutionParts {
    std::string width;
    std::string height;
};

// Width: the text before the first lower-case "x" (empty without one). Height: the text after
// it up to the first " (", which starts the widescreen mark. Nothing is trimmed or checked.
ResolutionParts SplitResolution(const std::string& text);
