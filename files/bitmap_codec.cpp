#include "bitmap_codec.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using Byte = std::uint8_t;

// Run-length data describes at most 255 pixels in two bytes; a generous 1024 pixels
// per byte of file still refuses a tiny file that claims a huge picture.
constexpr std::int64_t RunLengthPixelsPerByte = 1024;
constexpr std::int64_t FileHeaderSize = 14;
// Room between the palette and the pixels, for an embedded colour profile or
// padding; a pixel offset further out points at nothing a picture needs.
constexpr std::int64_t MaxGapBytes = std::int64_t{16} << 20;

enum Compression : std::uint32_t {
    Rgb = 0,
    Rle8 = 1,
    Rle4 = 2,
    BitFields = 3,
    AlphaBitFields = 6,
};

// Where everything lies in the file and how the pixels are stored, from the headers.
struct Layout {
    int width = 0;
    int height = 0;
    bool topDown = false;
    int bits = 0;
    std::uint32_t compression = Rgb;
    std::array<std::uint32_t, 3> masks{};  // red, green, blue
    std::int64_t paletteAt = 0;
    int paletteEntries = 0;
    int paletteEntrySize = 4;
    std::int64_t pixelsAt = 0;
    std::int64_t rowBytes = 0;       // uncompressed rows, padded to 4 bytes
    std::int32_t dotsPerMeterX = 0;  // 0 when the file does not say
    std::int32_t dotsPerMeterY = 0;
};

BitmapCheck Invalid() {
    return BitmapCheck::Invalid;
}
BitmapCheck EndsEarly() {
    return BitmapCheck::EndsEarly;
}

std::uint32_t U16(const Byte* p) {
    return p[0] | p[1] << 8;
}
std::uint32_t U32(const Byte* p) {
    return U16(p) | U16(p + 2) << 16;
}
std::uint32_t Colour(std::uint32_t top, unsigned r, unsigned g, unsigned b) {
    return top | r << 16 | g << 8 | b;
}
const Byte* Bytes(std::string_view v) {
    return reinterpret_cast<const Byte*>(v.data());
}

std::int64_t PaletteEnd(const Layout& l) {
    return l.paletteAt + std::int64_t{l.paletteEntries} * l.paletteEntrySize;
}

bool IsWindowsInfo(std::uint32_t size) {
    return size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}
// OS/2 2.x headers are 16 to 64 bytes: the Windows fields as far as they go, then
// fields of their own that do not matter for decoding.
bool IsOs2Info(std::uint32_t size) {
    return size >= 16 && size <= 64 && !IsWindowsInfo(size);
}

bool BitsAllowed(const Layout& l, bool core) {
    switch (l.compression) {
        case Rgb:
            return l.bits == 1 || l.bits == 4 || l.bits == 8 || l.bits == 24 ||
                   (!core && (l.bits == 16 || l.bits == 32));
        case Rle8:
            return l.bits == 8 && !l.topDown;
        case Rle4:
            return l.bits == 4 && !l.topDown;
        case BitFields:
        case AlphaBitFields:
            return l.bits == 16 || l.bits == 32;
        default:
            return false;
    }
}

bool HasMasks(const Layout& l) {
    return l.compression == BitFields || l.compression == AlphaBitFields;
}

// Bit-field masks follow a 40-byte header; larger headers hold them.
std::int64_t MaskBytesAfter(std::uint32_t infoSize, const Layout& l) {
    if (!HasMasks(l) || infoSize > 40) return 0;
    return l.compression == AlphaBitFields ? 16 : 12;
}

// The bit-field masks, or the fixed layout of plain 16 and 32-bit pixels.
void ReadMasks(const Byte* h, Layout& l) {
    if (HasMasks(l)) {
        const Byte* m = h + FileHeaderSize + 40;
        l.masks = {U32(m), U32(m + 4), U32(m + 8)};
    } else if (l.bits == 16) {
        l.masks = {0x7C00, 0x03E0, 0x001F};
    } else if (l.bits == 32) {
        l.masks = {0xFF0000, 0x00FF00, 0x0000FF};
    }
}

// Palette entries: as many as the header says, or a full palette for the depth
// that is cut to the room left before the pixels. Of a palette longer than the
// depth can index, the first entries are used.
bool PlacePalette(std::uint32_t colorsUsed, std::int64_t headersEnd, std::int64_t offBits,
                  Layout& l) {
    l.paletteAt = headersEnd;
    std::int64_t stored = 0;  // entries the file holds before the pixels
    if (l.bits <= 8) {
        const std::int64_t full = std::int64_t{1} << l.bits;
        stored = colorsUsed ? colorsUsed : full;
        if (!colorsUsed && offBits >= headersEnd)
            stored = std::min(stored, (offBits - headersEnd) / l.paletteEntrySize);
        if (stored == 0) return false;
        l.paletteEntries = static_cast<int>(std::min(stored, full));
    }
    // A pixel offset that points into the headers is taken to mean "right after
    // the palette".
    l.pixelsAt = offBits >= headersEnd ? offBits : headersEnd + stored * l.paletteEntrySize;
    return true;
}

bool IsRunLength(const Layout& l) {
    return l.compression == Rle8 || l.compression == Rle4;
}

// The most bytes the pixel data can take. Run-length data has no length of its
// own: the longest stream in which every code moves on spends four bytes on a
// delta of one pixel, two on each end of line and two on the end of the bitmap.
std::int64_t PixelBytes(const Layout& l) {
    const std::int64_t pixels = std::int64_t{l.width} * l.height;
    return IsRunLength(l) ? 4 * pixels + 2 * std::int64_t{l.height} + 2 : l.rowBytes * l.height;
}

// The picture's size, depth and coding from the info header; false when they make
// no picture this decoder can give.
bool ReadInfo(const Byte* info, std::uint32_t infoSize, Layout& l, std::uint32_t& colorsUsed) {
    const bool core = infoSize == 12;
    std::int64_t width, height;
    if (core) {
        width = U16(info + 4);
        height = U16(info + 6);
        l.bits = static_cast<int>(U16(info + 10));
        l.paletteEntrySize = 3;
    } else {
        width = static_cast<std::int32_t>(U32(info + 4));
        height = static_cast<std::int32_t>(U32(info + 8));
        l.bits = static_cast<int>(U16(info + 14));
        if (infoSize >= 20) l.compression = U32(info + 16);
        if (infoSize >= 32) {
            l.dotsPerMeterX = static_cast<std::int32_t>(U32(info + 24));
            l.dotsPerMeterY = static_cast<std::int32_t>(U32(info + 28));
        }
        if (infoSize >= 36) colorsUsed = U32(info + 32);
        // In OS/2 2.x headers 3 and 4 mean Huffman and RLE24 coding.
        if (IsOs2Info(infoSize) && l.compression > Rle4) return false;
    }
    l.topDown = height < 0;
    height = std::llabs(height);
    if (width <= 0 || height <= 0 || width * height > MaxPictureBytes / 4) return false;
    l.width = static_cast<int>(width);
    l.height = static_cast<int>(height);
    l.rowBytes = (width * l.bits + 31) / 32 * 4;
    return BitsAllowed(l, core);
}

// Reads and checks the headers from the file's first bytes alone: everything that
// can be refused whatever the length of the file.
BitmapCheck ParseLayout(std::string_view head, Layout& l) {
    const Byte* h = Bytes(head);
    const std::int64_t have = head.size();
    if (have < FileHeaderSize + 4 || !IsBitmapSignature(head)) return Invalid();
    const std::int64_t offBits = U32(h + 10);
    const std::uint32_t infoSize = U32(h + 14);
    if (infoSize != 12 && !IsWindowsInfo(infoSize) && !IsOs2Info(infoSize)) return Invalid();
    if (have < FileHeaderSize + infoSize) return Invalid();
    std::uint32_t colorsUsed = 0;
    if (!ReadInfo(h + FileHeaderSize, infoSize, l, colorsUsed)) return Invalid();

    const std::int64_t headersEnd = FileHeaderSize + infoSize + MaskBytesAfter(infoSize, l);
    if (headersEnd > have) return Invalid();
    ReadMasks(h, l);
    if (!PlacePalette(colorsUsed, headersEnd, offBits, l)) return Invalid();
    if (l.pixelsAt - PaletteEnd(l) > MaxGapBytes) return Invalid();
    return {};
}

// Checks that the palette and (for uncompressed pixels) the rows lie within a file
// of totalSize bytes.
BitmapCheck CheckSize(const Layout& l, std::int64_t totalSize) {
    const std::int64_t pixels = std::int64_t{l.width} * l.height;
    if (IsRunLength(l) && pixels > RunLengthPixelsPerByte * totalSize) return Invalid();
    if (PaletteEnd(l) > totalSize) return EndsEarly();
    if (!IsRunLength(l) && l.pixelsAt + PixelBytes(l) > totalSize) return EndsEarly();
    return {};
}

// Colours of the palette indices; indices past a short palette are black.
std::array<std::uint32_t, 256> Colors(const Byte* data, const Layout& l, std::uint32_t top) {
    std::array<std::uint32_t, 256> colors;
    colors.fill(top);
    for (int i = 0; i < l.paletteEntries; ++i) {
        const Byte* e = data + l.paletteAt + std::int64_t{i} * l.paletteEntrySize;
        colors[i] = Colour(top, e[2], e[1], e[0]);
    }
    return colors;
}

// Rows of the picture being decoded, by the file's row number (rows are stored
// bottom-up unless the height was negative).
class Rows {
public:
    Rows(const BitmapPixels& out, const Layout& l) : bits_(out.bits), stride_(out.stride), l_(l) {}
    std::uint32_t* operator[](std::int64_t r) const {
        const std::int64_t y = l_.topDown ? r : l_.height - 1 - r;
        return bits_ + y * stride_;
    }

private:
    std::uint32_t* bits_;
    std::ptrdiff_t stride_;
    const Layout& l_;
};

void DecodeIndexed(const Byte* data, const Layout& l, const std::array<std::uint32_t, 256>& colors,
                   const BitmapPixels& image) {
    const Rows rows(image, l);
    const unsigned valueMask = (1u << l.bits) - 1;
    for (std::int64_t r = 0; r < l.height; ++r) {
        const Byte* src = data + l.pixelsAt + r * l.rowBytes;
        std::uint32_t* out = rows[r];
        if (l.bits == 8) {
            for (int x = 0; x < l.width; ++x) out[x] = colors[src[x]];
            continue;
        }
        for (int x = 0; x < l.width; ++x) {
            const std::int64_t bit = std::int64_t{x} * l.bits;
            const int shift = 8 - l.bits - static_cast<int>(bit & 7);
            out[x] = colors[(src[bit >> 3] >> shift) & valueMask];
        }
    }
}

// An n-bit channel value as 0..255, rounded to the nearest level: widening and
// narrowing alike, so that 0 and the largest value are black and full and every
// level in between lies where its share of the range puts it.
int Scale(std::uint64_t v, int n) {
    const std::uint64_t max = (std::uint64_t{1} << n) - 1;
    return static_cast<int>((v * 510 + max) / (2 * max));
}

// One bit-field channel: the pixel's masked bits as a 0..255 value, looked up for
// channels of up to 16 bits.
struct Channel {
    static constexpr int MaxTableBits = 16;
    std::uint32_t mask = 0;
    int shift = 0;
    int width = 0;
    std::vector<Byte> value{0};

    Channel(std::uint32_t m, int bits) {
        mask = bits == 16 ? m & 0xFFFF : m;
        if (!mask) return;
        shift = std::countr_zero(mask);
        width = std::bit_width(mask) - shift;
        if (width > MaxTableBits) return;
        value.resize(std::size_t{1} << width);
        for (std::uint32_t v = 0; v < value.size(); ++v)
            value[v] = static_cast<Byte>(Scale(v, width));
    }
    unsigned operator()(std::uint32_t pixel) const {
        const std::uint32_t v = (pixel & mask) >> shift;
        return v < value.size() ? value[v] : static_cast<unsigned>(Scale(v, width));
    }
};

void DecodeBitFields(const Byte* data, const Layout& l, const BitmapPixels& image) {
    const Rows rows(image, l);
    const Channel red(l.masks[0], l.bits), green(l.masks[1], l.bits), blue(l.masks[2], l.bits);
    const int step = l.bits / 8;
    for (std::int64_t r = 0; r < l.height; ++r) {
        const Byte* src = data + l.pixelsAt + r * l.rowBytes;
        std::uint32_t* out = rows[r];
        for (int x = 0; x < l.width; ++x, src += step) {
            const std::uint32_t p = step == 2 ? U16(src) : U32(src);
            out[x] = Colour(image.top, red(p), green(p), blue(p));
        }
    }
}

void Decode24(const Byte* data, const Layout& l, const BitmapPixels& image) {
    const Rows rows(image, l);
    for (std::int64_t r = 0; r < l.height; ++r) {
        const Byte* src = data + l.pixelsAt + r * l.rowBytes;
        std::uint32_t* out = rows[r];
        for (int x = 0; x < l.width; ++x, src += 3)
            out[x] = image.top | std::uint32_t{src[2]} << 16 | std::uint32_t{src[1]} << 8 | src[0];
    }
}

void Decode32(const Byte* data, const Layout& l, const BitmapPixels& image) {
    const Rows rows(image, l);
    for (std::int64_t r = 0; r < l.height; ++r) {
        const Byte* src = data + l.pixelsAt + r * l.rowBytes;
        std::uint32_t* out = rows[r];
        for (int x = 0; x < l.width; ++x, src += 4) out[x] = image.top | (U32(src) & 0xFFFFFF);
    }
}

// Run-length pixels. Pixels the stream never reaches (after an early end of bitmap
// or skipped by a delta) take palette index 0; pixels past the right edge are
// dropped. Returns false when the stream runs out before the end of the bitmap.
class RunLengthDecoder {
public:
    RunLengthDecoder(std::string_view stream, const Layout& l,
                     const std::array<std::uint32_t, 256>& colors, const BitmapPixels& image)
        : s_(Bytes(stream)),
          size_(static_cast<std::int64_t>(stream.size())),
          l_(l),
          colors_(colors),
          rows_(image, l) {
        for (std::int64_t r = 0; r < l.height; ++r) std::fill_n(rows_[r], l.width, colors_[0]);
    }

    bool Decode() {
        while (y_ < l_.height) {
            if (!Has(2)) return false;
            const int count = s_[pos_], value = s_[pos_ + 1];
            pos_ += 2;
            if (count > 0) {
                Run(count, value);
            } else if (value == 0) {  // end of line
                x_ = 0;
                ++y_;
            } else if (value == 1) {  // end of bitmap
                return true;
            } else if (value == 2) {  // delta
                if (!Has(2)) return false;
                x_ = std::min<std::int64_t>(x_ + s_[pos_], l_.width);
                y_ += s_[pos_ + 1];
                pos_ += 2;
            } else if (!Absolute(value)) {
                return false;
            }
        }
        return true;
    }

private:
    bool Has(std::int64_t n) const { return pos_ <= size_ && size_ - pos_ >= n; }
    void Put(int index) {
        if (x_ < l_.width) rows_[y_][x_] = colors_[index];
        ++x_;
    }
    void Run(int count, int value) {
        for (int i = 0; i < count; ++i)
            Put(l_.compression == Rle8 ? value : (i & 1 ? value & 0xF : value >> 4));
    }
    bool Absolute(int count) {
        const std::int64_t bytes = l_.compression == Rle8 ? count : (count + 1) / 2;
        if (!Has(bytes)) return false;
        for (int i = 0; i < count; ++i) {
            const int b = s_[pos_ + (l_.compression == Rle8 ? i : i / 2)];
            Put(l_.compression == Rle8 ? b : (i & 1 ? b & 0xF : b >> 4));
        }
        pos_ += (bytes + 1) & ~std::int64_t{1};  // padded to a 16-bit boundary
        return true;
    }

    const Byte* s_;
    std::int64_t size_;
    const Layout& l_;
    const std::array<std::uint32_t, 256>& colors_;
    const Rows rows_;
    std::int64_t pos_ = 0, x_ = 0, y_ = 0;
};

}  // namespace

bool IsBitmapSignature(std::string_view head) {
    return head.starts_with("BM");
}

BitmapCheck CheckBitmapHead(std::string_view head, long long totalSize, long long* need) {
    Layout l;
    const BitmapCheck check =
        ParseLayout(totalSize == UnknownSize
                        ? head
                        : head.substr(0, static_cast<std::size_t>(std::min<long long>(
                                             static_cast<long long>(head.size()), totalSize))),
                    l);
    if (check != BitmapCheck::Ok) return check;
    if (need) *need = std::max(PaletteEnd(l), l.pixelsAt + PixelBytes(l));
    return totalSize == UnknownSize ? check : CheckSize(l, totalSize);
}

BitmapCheck ReadBitmapShape(std::string_view bytes, BitmapShape& shape) {
    Layout l;
    BitmapCheck check = ParseLayout(bytes, l);
    if (check == BitmapCheck::Ok) check = CheckSize(l, static_cast<std::int64_t>(bytes.size()));
    if (check != BitmapCheck::Ok) return check;
    shape.width = l.width;
    shape.height = l.height;
    shape.dotsPerMeterX = l.dotsPerMeterX > 0 ? l.dotsPerMeterX : DefaultDotsPerMeter;
    shape.dotsPerMeterY = l.dotsPerMeterY > 0 ? l.dotsPerMeterY : DefaultDotsPerMeter;
    return check;
}

BitmapCheck DecodeBitmapPixels(std::string_view bytes, const BitmapPixels& out) {
    Layout l;
    BitmapCheck check = ParseLayout(bytes, l);
    if (check == BitmapCheck::Ok) check = CheckSize(l, static_cast<std::int64_t>(bytes.size()));
    if (check != BitmapCheck::Ok) return check;
    const Byte* data = Bytes(bytes);
    const std::array<std::uint32_t, 256> colors = Colors(data, l, out.top);
    if (IsRunLength(l)) {
        // A stream longer than any picture of this size can need is not one.
        const std::int64_t most = PixelBytes(l);
        const auto size = static_cast<std::int64_t>(bytes.size());
        const std::string_view stream =
            l.pixelsAt < size
                ? bytes.substr(static_cast<std::size_t>(l.pixelsAt),
                               static_cast<std::size_t>(std::min(size - l.pixelsAt, most)))
                : std::string_view();
        if (!RunLengthDecoder(stream, l, colors, out).Decode())
            return static_cast<std::int64_t>(stream.size()) == most ? Invalid() : EndsEarly();
    } else if (l.bits <= 8) {
        DecodeIndexed(data, l, colors, out);
    } else if (l.bits == 24) {
        Decode24(data, l, out);
    } else if (l.bits == 32 && l.compression == Rgb) {
        Decode32(data, l, out);
    } else {
        DecodeBitFields(data, l, out);
    }
    return BitmapCheck::Ok;
}

bool WriteBitmap(const BitmapShape& shape, const BitmapRowOf& rowOf, const BitmapWrite& write) {
    const auto rowBytes = static_cast<std::uint32_t>((std::size_t(shape.width) * 24 + 31) / 32 * 4);
    const std::uint32_t pixelBytes = rowBytes * static_cast<std::uint32_t>(shape.height);
    constexpr std::uint32_t HeaderBytes = 14 + 40;
    const std::uint32_t fields[] = {HeaderBytes + pixelBytes,
                                    0,
                                    HeaderBytes,
                                    40,
                                    static_cast<std::uint32_t>(shape.width),
                                    static_cast<std::uint32_t>(shape.height),
                                    1 | 24 << 16,
                                    0,
                                    pixelBytes,
                                    static_cast<std::uint32_t>(shape.dotsPerMeterX),
                                    static_cast<std::uint32_t>(shape.dotsPerMeterY),
                                    0,
                                    0};
    char head[HeaderBytes] = {'B', 'M'};
    char* at = head + 2;
    for (const std::uint32_t field : fields)
        for (int i = 0; i < 4; ++i) *at++ = static_cast<char>(field >> (8 * i));
    if (!write(head, sizeof head)) return false;
    std::vector<char> row(rowBytes, 0);  // the padding stays zero
    for (int y = shape.height - 1; y >= 0; --y) {
        const std::uint32_t* pixels = rowOf(y);
        char* b = row.data();
        for (int x = 0; x < shape.width; ++x) {
            *b++ = static_cast<char>(pixels[x]);
            *b++ = static_cast<char>(pixels[x] >> 8);
            *b++ = static_cast<char>(pixels[x] >> 16);
        }
        if (!write(row.data(), row.size())) return false;
    }
    return true;
}
