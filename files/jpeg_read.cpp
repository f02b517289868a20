#include "jpeg_read.h"

#include <QColorSpace>
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "color_raster.h"
#include "picture_read_support.h"

namespace {

using namespace picture_read;

enum class Fault { None, Damaged, EndsEarly, TwelveBit, TooManyScans, TooMuchScanning };

constexpr std::size_t ChunkBytes = std::size_t{64} << 10;

// Everything one decoding keeps: libjpeg's hooks find it through client_data.
struct Session {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    jpeg_progress_mgr progress{};
    jpeg_source_mgr source{};
    std::jmp_buf jump{};
    Fault fault = Fault::None;
    int scan = 0;              // the last scan counted
    long long scanBlocks = 0;  // blocks all scans so far pass over
    QIODevice* device = nullptr;
    std::unique_ptr<JOCTET[]> chunk{new JOCTET[ChunkBytes]};
};

Session& Of(j_common_ptr common) {
    return *static_cast<Session*>(common->client_data);
}

[[noreturn]] void Stop(Session& session, Fault fault) {
    session.fault = fault;
    std::longjmp(session.jump, 1);
}

void OnError(j_common_ptr common) {
    Session& session = Of(common);
    const int code = common->err->msg_code;
    if (code == JERR_BAD_PRECISION && common->err->msg_parm.i[0] == 12)
        Stop(session, Fault::TwelveBit);
    Stop(session,
         code == JERR_INPUT_EOF || code == JERR_INPUT_EMPTY ? Fault::EndsEarly : Fault::Damaged);
}

// Warnings are where libjpeg reports corrupt data and then carries on with made-up pixels:
// those refuse the file at once. Only warnings about labels, not pixels, pass.
void OnMessage(j_common_ptr common, int level) {
    if (level >= 0) return;  // trace messages
    const jpeg_error_mgr& err = *common->err;
    switch (err.msg_code) {
        case JWRN_JFIF_MAJOR:
        case JWRN_ADOBE_XFORM:
        case JWRN_BOGUS_ICC:
            return;
        // Padding before the end marker, which some writers leave.
        case JWRN_EXTRANEOUS_DATA:
            if (err.msg_parm.i[1] == 0xD9) return;
            break;
        case JWRN_JPEG_EOF:
            Stop(Of(common), Fault::EndsEarly);
        default:
            break;
    }
    Stop(Of(common), Fault::Damaged);
}

// Called as each scan starts (and then row by row): refuses a file whose scans would cost
// far more than any real picture's before they are decoded.
void OnProgress(j_common_ptr common) {
    const auto* info = reinterpret_cast<j_decompress_ptr>(common);
    Session& session = Of(common);
    if (info->input_scan_number == session.scan) return;
    session.scan = info->input_scan_number;
    if (session.scan > MaxJpegScans) Stop(session, Fault::TooManyScans);
    for (int c = 0; c < info->comps_in_scan; ++c) {
        const jpeg_component_info* comp = info->cur_comp_info[c];
        session.scanBlocks +=
            static_cast<long long>(comp->width_in_blocks) * comp->height_in_blocks;
    }
    if (session.scanBlocks > MaxJpegScanBlocks) Stop(session, Fault::TooMuchScanning);
}

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInput(j_decompress_ptr info) {
    Session& session = Of(reinterpret_cast<j_common_ptr>(info));
    const qint64 got = session.device->read(reinterpret_cast<char*>(session.chunk.get()),
                                            static_cast<qint64>(ChunkBytes));
    if (got <= 0) Stop(session, Fault::EndsEarly);
    session.source.next_input_byte = session.chunk.get();
    session.source.bytes_in_buffer = static_cast<std::size_t>(got);
    return TRUE;
}

void SkipInput(j_decompress_ptr info, long count) {
    jpeg_source_mgr& source = *info->src;
    while (count > static_cast<long>(source.bytes_in_buffer)) {
        count -= static_cast<long>(source.bytes_in_buffer);
        source.bytes_in_buffer = 0;
        FillInput(info);
    }
    if (count > 0) {
        source.next_input_byte += count;
        source.bytes_in_buffer -= static_cast<std::size_t>(count);
    }
}

// The standard tables (in natural order) that encoders scale by quality.
constexpr unsigned short StandardLuminance[64] = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr unsigned short StandardChrominance[64] = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

long Distance(const unsigned short* table, const unsigned short* standard, int quality) {
    const long scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
    long sum = 0;
    for (int i = 0; i < 64; ++i) {
        const long scaled = std::clamp((standard[i] * scale + 50) / 100, 1L, 255L);
        sum += std::abs(scaled - table[i]);
    }
    return sum;
}

struct Extracted {
    QByteArray exif, xmp, icc;
};

Extracted Markers(j_decompress_ptr info) {
    static constexpr char ExifHead[] = "Exif\0\0";
    static constexpr char XmpHead[] = "http://ns.adobe.com/xap/1.0/";  // then a NUL
    Extracted found;
    for (jpeg_saved_marker_ptr m = info->marker_list; m; m = m->next) {
        if (m->marker != JPEG_APP0 + 1) continue;
        const QByteArrayView data(reinterpret_cast<const char*>(m->data), m->data_length);
        if (found.exif.isEmpty() && data.startsWith(QByteArrayView(ExifHead, 6)))
            found.exif = data.sliced(6).toByteArray();
        else if (found.xmp.isEmpty() && data.size() > qsizetype(sizeof XmpHead) &&
                 data.startsWith(QByteArrayView(XmpHead, sizeof XmpHead)))
            found.xmp = data.sliced(sizeof XmpHead).toByteArray();
    }
    JOCTET* icc = nullptr;
    unsigned int length = 0;
    if (jpeg_read_icc_profile(info, &icc, &length) && icc) {
        found.icc = QByteArray(reinterpret_cast<const char*>(icc), length);
        std::free(icc);
    }
    return found;
}

// A table in natural order (libjpeg keeps them so), or null.
const unsigned short* Table(j_decompress_ptr info, int slot) {
    const JQUANT_TBL* table = info->quant_tbl_ptrs[slot];
    return table ? table->quantval : nullptr;
}

// Every Huffman-coded block takes at least one bit: its DC difference's code. Every scan
// covers at least one whole component, so the component with fewest blocks bounds the
// smallest file from below. Arithmetic coding can go far below a bit a block: no bound.
qint64 LeastBytes(j_decompress_ptr info) {
    if (info->arith_code) return 0;
    qint64 fewest = -1;
    for (int c = 0; c < info->num_components; ++c) {
        const jpeg_component_info& comp = info->comp_info[c];
        const qint64 blocks = qint64{comp.width_in_blocks} * comp.height_in_blocks;
        fewest = fewest < 0 ? blocks : std::min(fewest, blocks);
    }
    return std::max<qint64>(fewest, 0) / 8;
}

// CMYK as Adobe writes it (inverted), to RGB as the rest of the program has always read it.
void CmykRow(const JSAMPLE* in, QRgb* out, int width) {
    for (int x = 0; x < width; ++x, in += 4) {
        const int k = in[3];
        out[x] = qRgb(k * in[0] / 255, k * in[1] / 255, k * in[2] / 255);
    }
}

struct Result {
    Fault fault = Fault::None;
    PictureLoad refusal;  // set when the picture is refused before decoding
};

// The libjpeg part, with nothing here that a long jump could skip the destructor of.
void Decode(Session& s, qint64 fileSize, qint64 maxPixels, QImage& out, Extracted* extracted,
            int* quality, std::vector<JSAMPLE>& cmykRow, Result& result) {
    j_decompress_ptr info = &s.info;
    if (setjmp(s.jump)) {
        result.fault = s.fault;
        return;
    }
    jpeg_read_header(info, TRUE);
    const qint64 width = info->image_width, height = info->image_height;
    if (ExceedsLimit(width, height, maxPixels)) {
        result.refusal = TooLarge(width, height, maxPixels);
        return;
    }
    // jpeg_read_header has sized the components.
    const qint64 least = LeastBytes(info);
    if (fileSize != UnknownSize && fileSize < least) {
        result.refusal = TooSmallFor(width, height, fileSize, least);
        return;
    }
    const bool cmyk = info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK;
    // Straight into the picture's 0xFFRRGGBB words, whatever the byte order.
    constexpr J_COLOR_SPACE Words = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRX : JCS_EXT_XRGB;
    info->out_color_space = cmyk ? JCS_CMYK : Words;
    // The coefficients of a multi-scan file are held whole, 128 bytes a block: up to 8 bytes a
    // pixel for four full-size components.
    info->mem->max_memory_to_use = static_cast<long>(
        std::min<qint64>(maxPixels * 8 + (qint64{64} << 20), std::numeric_limits<long>::max()));
    if (quality) *quality = EstimateJpegQuality(Table(info, 0), Table(info, 1));
    // Before decoding: libjpeg lets the markers go with the picture's memory.
    *extracted = Markers(info);
    jpeg_start_decompress(info);
    if (qint64{info->output_width} != width || qint64{info->output_height} != height) {
        result.fault = Fault::Damaged;
        jpeg_abort_decompress(info);
        return;
    }
    out = NewPicture(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGB32);
    if (out.isNull()) {
        result.refusal = TooLarge(width, height, maxPixels);
        return;
    }
    cmykRow.resize(cmyk ? static_cast<std::size_t>(width) * 4 : 0);
    while (info->output_scanline < info->output_height) {
        const int y = static_cast<int>(info->output_scanline);
        if (cmyk) {
            JSAMPROW row = cmykRow.data();
            jpeg_read_scanlines(info, &row, 1);
            CmykRow(row, reinterpret_cast<QRgb*>(out.scanLine(y)), static_cast<int>(width));
        } else {
            JSAMPROW rows[4];
            int n = 0;
            for (; n < 4 && y + n < static_cast<int>(height); ++n) rows[n] = out.scanLine(y + n);
            jpeg_read_scanlines(info, rows, static_cast<JDIMENSION>(n));
        }
    }
    // The rest of the file up to its end marker: a cut or damaged last scan shows here.
    jpeg_finish_decompress(info);
}

}  // namespace

int EstimateJpegQuality(const unsigned short* luminance, const unsigned short* chrominance) {
    if (!luminance) return -1;
    int best = -1;
    long bestDistance = 0;
    for (int q = 1; q <= 100; ++q) {
        long d = Distance(luminance, StandardLuminance, q);
        if (chrominance) d += Distance(chrominance, StandardChrominance, q);
        // Ties go to the higher quality: the tables say no more than that.
        if (best < 0 || d <= bestDistance) {
            best = q;
            bestDistance = d;
        }
    }
    return best;
}

PictureLoad ReadJpeg(QIODevice& device, qint64 fileSize, QImage& image, PictureExtras* extras,
                     qint64 maxPixels) {
    Session s;
    s.device = &device;
    s.info.err = jpeg_std_error(&s.errors);
    s.errors.error_exit = OnError;
    s.errors.emit_message = OnMessage;
    s.info.client_data = &s;
    s.progress.progress_monitor = OnProgress;
    Result result;
    QImage decoded;
    Extracted extracted;
    int quality = -1;
    std::vector<JSAMPLE> cmykRow;
    if (setjmp(s.jump)) {
        jpeg_destroy_decompress(&s.info);
        return Damaged();
    }
    jpeg_create_decompress(&s.info);
    s.info.progress = &s.progress;
    s.source.init_source = InitSource;
    s.source.fill_input_buffer = FillInput;
    s.source.skip_input_data = SkipInput;
    s.source.resync_to_restart = jpeg_resync_to_restart;
    s.source.term_source = TermSource;
    s.info.src = &s.source;
    // The orientation and the colour profile are always wanted; XMP only when asked.
    jpeg_save_markers(&s.info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&s.info, JPEG_APP0 + 2, 0xFFFF);
    Decode(s, fileSize, maxPixels, decoded, &extracted, extras ? &quality : nullptr, cmykRow,
           result);
    jpeg_destroy_decompress(&s.info);

    switch (result.fault) {
        case Fault::None:
            break;
        case Fault::EndsEarly:
            return EndsEarly();
        case Fault::TwelveBit:
            return NotSupported("12-bit JPEG");
        case Fault::TooManyScans:
            return {BitmapStatus::ReadError,
                    QString("%1 It has more than %2 scans.").arg(MsgFileDamaged).arg(MaxJpegScans)};
        case Fault::TooMuchScanning:
            return {BitmapStatus::ReadError,
                    QString("%1 Its scans go over more than %2 million blocks in all.")
                        .arg(MsgFileDamaged)
                        .arg(MaxJpegScanBlocks / 1000000)};
        case Fault::Damaged:
            return Damaged();
    }
    if (result.refusal.status != BitmapStatus::Ok) return result.refusal;
    if (!extracted.icc.isEmpty()) {
        const QColorSpace space = QColorSpace::fromIccProfile(extracted.icc);
        if (space.isValid()) decoded.setColorSpace(space);
    }
    ApplyOrientation(decoded, ExifOrientation(extracted.exif));
    if (extras) {
        extras->exif = extracted.exif;
        extras->xmp = extracted.xmp;
        extras->icc = extracted.icc;
        extras->jpegQuality = quality;
    }
    image = std::move(decoded);
    return {};
}
