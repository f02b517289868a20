#pragma once
// Windows bitmaps as bytes, with no picture library: decoding of core (OS/2 1.x), OS/2
// 2.x, and the 40, 52, 56, 108 and 124-byte Windows headers; 1, 4 and 8-bit palettes,
// RLE4 and RLE8, 16 and 32 bits with or without bit fields, 24 bits; bottom-up and
// top-down. Writing gives 24-bit bottom-up files with a 40-byte header.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

inline constexpr const char* MsgFileEndsEarly = "The file ends early.";

// Large photographs are real pictures, but a decoded picture never takes more than
// 1 GiB of 32-bit pixels, whatever its kind.
inline constexpr long long MaxPictureBytes = 1LL << 30;
// The most megapixels a program reads when it is not told otherwise (--max-megapixels).
inline constexpr long long DefaultMaxMegapixels = MaxPictureBytes / 4 / 1000000;

// The first bytes a header check needs: file header, the largest info header and
// the masks that may follow it.
inline constexpr int BitmapHeadBytes = 14 + 124 + 16;

// Whether a file's first bytes are a bitmap's signature, "BM": what a file is,
// is decided from these alone.
inline constexpr int BitmapSignatureBytes = 2;
bool IsBitmapSignature(std::string_view head);

// The length of a file that is not known yet: a pipe, or a device.
inline constexpr long long UnknownSize = -1;

enum class BitmapCheck {
    Ok,
    Invalid,    // not a bitmap, or one that cannot be decoded
    EndsEarly,  // the palette or the pixels are cut short
};

// What a picture whose file names no resolution is taken to have: 96 dots per inch.
inline constexpr std::int32_t DefaultDotsPerMeter = 3780;

struct BitmapShape {
    int width = 0;
    int height = 0;
    std::int32_t dotsPerMeterX = DefaultDotsPerMeter;  // the file's, or the default
    std::int32_t dotsPerMeterY = DefaultDotsPerMeter;
};

// Checks the headers of a bitmap file of totalSize bytes (or UnknownSize) whose first
// bytes are head (at least BitmapHeadBytes of them, or the whole file): everything that
// can be refused without the palette and the pixels. need (if given) receives the most
// bytes of the file the picture can take, whatever follows them: decoding never looks
// further. Nothing is allocated.
BitmapCheck CheckBitmapHead(std::string_view head, long long totalSize, long long* need = nullptr);

// The size and resolution of the picture a whole file holds, after the same checks
// DecodeBitmapPixels makes before it writes a pixel.
BitmapCheck ReadBitmapShape(std::string_view bytes, BitmapShape& shape);

// Where decoded pixels go: the picture's rows from the top, stride pixels apart, each
// pixel as top | 0xRRGGBB.
struct BitmapPixels {
    std::uint32_t* bits = nullptr;
    std::ptrdiff_t stride = 0;
    std::uint32_t top = 0xFF000000u;
};

// Decodes a whole bitmap file into out, which has room for the picture ReadBitmapShape
// gives, writing every pixel: a channel of n bits (whatever n) maps v to
// round(v * 255 / (2^n - 1)); alpha and colour-space fields are ignored; palette indices
// past a short palette are black; run-length pixels the stream never reaches (after an
// early end of bitmap, or skipped by a delta) take palette index 0. A file whose palette
// or pixel data is cut short, or whose run-length stream runs out before the end of the
// bitmap, ends early; a run-length stream that does not finish within the longest any
// picture of its size can need is invalid. On a failure found before the first pixel,
// out is left as it was.
BitmapCheck DecodeBitmapPixels(std::string_view bytes, const BitmapPixels& out);

// Writes a bitmap of shape as 24 bits a pixel: the file and info headers, then the rows
// from the bottom up, row y's pixels (0x..RRGGBB; the top byte is not written) from
// rowOf(y). write takes the bytes in order and says whether they went out; false as soon
// as one call does not.
using BitmapRowOf = std::function<const std::uint32_t*(int y)>;
using BitmapWrite = std::function<bool(const char* bytes, std::size_t size)>;
bool WriteBitmap(const BitmapShape& shape, const BitmapRowOf& rowOf, const BitmapWrite& write);
