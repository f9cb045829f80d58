// SPDX-License-Identifier: MIT
// The pictures' decoder (launcher/window/JPEGImage) on any bytes: it returns a picture or a null
// image, never crashes, reads or writes out of bounds, or leaks. A picture it returns has the
// format the window draws and no more pixels than the decoder's bound.

#include "FuzzCheck.h"

#include "launcher/window/JPEGImage.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QImage image = DecodeJPEG(bytes);
    if (!image.isNull()) {
        FUZZ_CHECK(image.width() > 0 && image.height() > 0 &&
                       qint64(image.width()) * image.height() <= MaxJPEGPixels &&
                       image.format() == QImage::Format_RGB32,
                   "a %dx%d picture of format %d", image.width(), image.height(),
                   static_cast<int>(image.format()));
    }
    return 0;
}
