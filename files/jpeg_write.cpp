/*
 * Encodes a picture as a JPEG in memory with libjpeg and hands the finished bytes to the caller. A
 * picture in a layout libjpeg cannot take directly is first converted, then its rows are fed one
 * at a time. A fatal error anywhere in libjpeg jumps back to the setjmp point, which cleans up and
 * returns false, so file is assigned only after a complete encode.
 */
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
// clang-format off
#include <jpeglib.h>
// clang-format on

#include "picture_writers.h"

namespace {

// libjpeg's errors end the call through longjmp; its messages are kept with this call.
struct Errors {
    // Must stay the first member: libjpeg hands back only a pointer to it, which Keep and Stop
    // cast to the whole Errors.
    jpeg_error_mgr manager;
    std::jmp_buf back;
    QString text;
};

// Only the first message is kept, so that a later one cannot hide it.
void Keep(j_common_ptr info) {
    auto* errors = reinterpret_cast<Errors*>(info->err);
    char line[JMSG_LENGTH_MAX];
    info->err->format_message(info, line);
    if (errors->text.isEmpty()) errors->text = QString::fromLocal8Bit(line);
}

[[noreturn]] void Stop(j_common_ptr info) {
    Keep(info);
    std::longjmp(reinterpret_cast<Errors*>(info->err)->back, 1);
}

}  // namespace

bool EncodeJpeg(const QImage& source, int quality, ChromaSampling chroma, const QByteArray& icc,
                QByteArray& file, QString* reason) {
    const bool direct =
        source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32;
    const QImage image = direct ? source : source.convertToFormat(QImage::Format_RGB32);

    jpeg_compress_struct info{};
    Errors errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = Stop;
    errors.manager.output_message = Keep;
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    if (setjmp(errors.back)) {
        jpeg_destroy_compress(&info);
        std::free(bytes);
        if (reason) *reason = errors.text;
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &bytes, &size);
    info.image_width = JDIMENSION(image.width());
    info.image_height = JDIMENSION(image.height());
    // Qt keeps a 32-bit pixel as one word: bytes B, G, R, X on this little-endian machine.
    info.in_color_space = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRX : JCS_EXT_XRGB;
    info.input_components = 4;
    // Derives its settings from in_color_space, so that must be set before; quality, sampling and
    // density come after, or this call would overwrite them.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    // Chroma keeps its default factor of 1, so a luma factor of 2 stores one chroma sample for
    // each 2 x 2 pixels.
    const int factor = chroma == ChromaSampling::Half420 ? 2 : 1;
    info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = factor;
    // The resolution, as Qt's writer gives it: dots per inch.
    info.density_unit = 1;
    // 3780 dots per metre give 96.012, stored as 96; an unset 0 becomes 1.
    info.X_density = UINT16(std::clamp(qRound(image.dotsPerMeterX() * 0.0254), 1, 65535));
    info.Y_density = UINT16(std::clamp(qRound(image.dotsPerMeterY() * 0.0254), 1, 65535));
    jpeg_start_compress(&info, TRUE);
    // libjpeg takes the profile only between the start of compression and the first row.
    if (!icc.isEmpty())
        jpeg_write_icc_profile(&info, reinterpret_cast<const JOCTET*>(icc.constData()),
                               unsigned(icc.size()));
    while (info.next_scanline < info.image_height) {
        auto* row = const_cast<JSAMPROW>(image.constScanLine(int(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    file = QByteArray(reinterpret_cast<const char*>(bytes), qsizetype(size));
    std::free(bytes);
    return true;
}
