// SPDX-License-Identifier: MIT
#pragma once

#include <QIcon>

// The name of the launcher's desktop entry, without ".desktop": its app id on Wayland, the name
// of its icon in the desktop's icon theme and of its AppStream metainfo.
inline constexpr const char* DesktopFileName = "org.quillmere.Launcher";

// The application's icon for screens whose device-pixel ratio is at most deviceRatio: the 16-
// and 32-pixel pictures, and above ratio 1 also the larger ones up to 128 pixels, so that the
// window and the task bar show it sharp.
QIcon ApplicationIcon(qreal deviceRatio);
