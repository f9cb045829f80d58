// SPDX-License-Identifier: MIT
#pragma once

#include <QIcon>
#include <QMap>
#include <QString>

// The name of the launcher's desktop entry, without ".desktop": its app id on Wayland, the name
// of its icon in the desktop's icon theme and of its AppStream metainfo.
inline constexpr const char* DesktopFileName = "org.quillmere.Launcher";

// The application's icon for screens whose device-pixel ratio is at most deviceRatio: at
// ratio 1 the program's own 32-pixel icon and its 16-pixel form; above it also the larger sizes
// up to 128 pixels, so that the window and the task bar show it sharp.
QIcon ApplicationIcon(qreal deviceRatio);

// An icon drawn from one square picture per size (keyed by its side in pixels): an image file,
// read in the format its name ends in, or an embedded raw picture (".rgba", its pixels as 8-bit
// red, green, blue and alpha). A picture is read and decoded only when a pixmap is first asked
// for at its size, never before; sizes without a picture are scaled down from the next larger
// one, and nothing is scaled up.
QIcon IconFromPictures(const QMap<int, QString>& pictures);
