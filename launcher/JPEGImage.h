#pragma once

#include <QByteArray>
#include <QImage>

// Decodes a JPEG picture held in memory with libjpeg. A damaged picture (a decoding error or a
// warning such as premature end of data) gives a null image instead of ending the program, as
// libjpeg's default error handler would.
QImage DecodeJPEG(const QByteArray& data);
