// SPDX-License-Identifier: MIT
#include "launcher/window/JPEGImage.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace {

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf escape;
};

[[noreturn]] void LeaveOnError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->escape, 1);
}

// Warnings mean damaged data (libjpeg would fill the rest with grey): counted, not printed.
void CountWarnings(j_common_ptr info, int level) {
    if (level < 0)
        ++info->err->num_warnings;
}

// Kept apart from DecodeJPEG so that no object with a destructor lives across setjmp.
bool Decode(jpeg_decompress_struct& info, ErrorManager& errors, const QByteArray& data,
            QImage& image) {
    if (setjmp(errors.escape))
        return false;
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.constData()),
                 static_cast<unsigned long>(data.size()));
    jpeg_read_header(&info, TRUE);
    // Refused before jpeg_start_decompress, which allocates the decoder's buffers.
    if (qint64(info.image_width) * info.image_height > MaxJPEGPixels)
        return false;
    // The byte order of QImage::Format_RGB32 (0xffRRGGBB in native order); the fourth byte is
    // filled with 0xFF, so QPixmap takes the image as it is, without a conversion.
    info.out_color_space = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRX : JCS_EXT_XRGB;
    jpeg_start_decompress(&info);
    image = QImage(static_cast<int>(info.output_width), static_cast<int>(info.output_height),
                   QImage::Format_RGB32);
    if (image.isNull())
        return false;
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image.scanLine(static_cast<int>(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    return errors.pub.num_warnings == 0;
}

} // namespace

QImage DecodeJPEG(const QByteArray& data) {
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    info.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = LeaveOnError;
    errors.pub.emit_message = CountWarnings;

    QImage image;
    const bool decoded = !data.isEmpty() && Decode(info, errors, data, image);
    jpeg_destroy_decompress(&info);
    return decoded ? image : QImage();
}
