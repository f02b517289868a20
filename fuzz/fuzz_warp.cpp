// The warp takes pairs from template files and parameters typed by the user: whatever
// the doubles (NaN, infinities, huge), every pixel of the work area gets a colour,
// nothing outside it is written, and the rows are reported once each, in order.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "warp.h"

namespace {
// Hands out the input's bytes in order, zeros once they run out.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t U8() { return at_ < size_ ? data_[at_++] : 0; }
    template <typename T>
    T Raw() {
        std::uint8_t b[sizeof(T)];
        for (auto& x : b) x = U8();
        T v;
        std::memcpy(&v, b, sizeof v);
        return v;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

constexpr int TargetW = 8, TargetH = 6;
// A margin of one pixel on every side and a wider stride than the target's width,
// so that a write just outside the target is seen.
constexpr int Stride = TargetW + 3, Rows = TargetH + 2;
constexpr std::uint32_t Untouched = 0xDEADBEEFu;  // not a colour
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in(data, size);
    const std::uint8_t flags = in.U8();
    const bool fixBorders = flags & 1;
    const bool rawArea = flags & 2;
    const bool gridParams = flags & 4;  // small exact values, to reach the ordinary paths
    const bool gridPoints = flags & 8;
    SetWarpThreadLimit(flags & 16 ? 2 : 0);

    WorkArea area;
    if (rawArea) {
        area = {in.Raw<std::int32_t>(), in.Raw<std::int32_t>()};
    } else {
        area.width = in.U8() % 14 - 2;
        area.height = in.U8() % 14 - 2;
    }

    const int sw = in.U8() % 6, sh = in.U8() % 6;
    std::vector<std::uint32_t> src(std::max(sw * sh, 1));
    for (int i = 0; i < sw * sh; ++i) src[i] = in.Raw<std::uint32_t>();
    const SourceRaster source{src.data(), sw, sh, sw};

    WarpParams params;
    for (double* v : {&params.a, &params.b, &params.p})
        *v = gridParams ? static_cast<std::int8_t>(in.U8()) / 16.0 : in.Raw<double>();

    std::vector<LinePair> pairs(in.U8() % 9);
    for (LinePair& pair : pairs)
        for (Vector2D* v : {&pair.source.p, &pair.source.q, &pair.target.p, &pair.target.q})
            for (double* c : {&v->x, &v->y})
                *c = gridPoints ? static_cast<std::int8_t>(in.U8()) / 4.0 : in.Raw<double>();

    std::vector<std::uint32_t> buffer(Stride * Rows, Untouched);
    const TargetRaster target{buffer.data() + Stride + 1, TargetW, TargetH, Stride};
    std::vector<int> reported;
    WarpImage(pairs.data(), static_cast<int>(pairs.size()), area, source, target, params,
              fixBorders, [&reported](int y) { reported.push_back(y); });

    const int w = std::clamp(area.width, 0, TargetW);
    const int h = w > 0 ? std::clamp(area.height, 0, TargetH) : 0;
    if (static_cast<int>(reported.size()) != h) std::abort();
    for (int y = 0; y < h; ++y)
        if (reported[y] != y) std::abort();
    for (int row = 0; row < Rows; ++row) {
        for (int col = 0; col < Stride; ++col) {
            const int x = col - 1, y = row - 1;
            const bool inside = x >= 0 && x < w && y >= 0 && y < h;
            const std::uint32_t pixel = buffer[row * Stride + col];
            if (inside ? pixel > 0xFFFFFFu : pixel != Untouched) std::abort();
        }
    }
    return 0;
}
