// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QImage>

// The most pixels a picture may have (4096 x 4096, 64 MiB once decoded), well above the window's
// pictures. A picture whose header claims more is refused before anything is allocated for its
// pixels, since a few bytes of header can claim 65500 x 65500 pixels.
inline constexpr qint64 MaxJPEGPixels = qint64(4096) * 4096;

// Decodes a JPEG picture held in memory with libjpeg, into an opaque image of the format that
// QPixmap uses on screen (QImage::Format_RGB32). A damaged picture (a decoding error or a warning
// such as premature end of data) or one larger than MaxJPEGPixels gives a null image instead of
// ending the program, as libjpeg's default error handler would.
QImage DecodeJPEG(const QByteArray& data);
