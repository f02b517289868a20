/*
 * Decodes a template file's bytes into a TemplateData, or tells by a status why it cannot. The
 * three public decoders share DecodeChecked and differ in whether the stored size must match and
 * whether infinite or NaN coordinates are refused. It checks magic, size, header and pair count in
 * turn, then reads the records through the little-endian getters.
 */
#include "template_codec.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "cstring_util.h"

namespace {

// Lowest byte first, whatever the machine's byte order: 2C 01 00 00 gives 0x2C + 0x01 * 256 = 300.
// The caller must have checked that four bytes exist from at onwards.
std::uint32_t GetU32(std::string_view in, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= std::uint32_t{static_cast<std::uint8_t>(in[at + i])} << (8 * i);
    return v;
}
std::int32_t GetI32(std::string_view in, std::size_t at) {
    return static_cast<std::int32_t>(GetU32(in, at));
}
double GetF64(std::string_view in, std::size_t at) {
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= std::uint64_t{static_cast<std::uint8_t>(in[at + i])} << (8 * i);
    return std::bit_cast<double>(bits);
}

// Needs at least 8 bytes. The ninth, zeroed element of stored ends the string, whatever the file's
// eight bytes hold.
bool MagicMatches(std::string_view bytes) {
    char stored[9] = {};
    std::memcpy(stored, bytes.data(), 8);
    return CompareCString(stored, TemplateMagic, true) == 0;
}

bool AllFinite(const LinePair& pair) {
    for (const Vector2D v : {pair.source.p, pair.source.q, pair.target.p, pair.target.q})
        if (!std::isfinite(v.x) || !std::isfinite(v.y)) return false;
    return true;
}

LinePair DecodeRecord(std::string_view in, std::size_t at) {
    const Vector2D sp{GetF64(in, at), GetF64(in, at + 8)};
    const Vector2D sq{GetF64(in, at + 16), GetF64(in, at + 24)};
    const Vector2D tp{GetF64(in, at + 32), GetF64(in, at + 40)};
    const Vector2D tq{GetF64(in, at + 48), GetF64(in, at + 56)};
    const std::int32_t color = GetI32(in, at + 64);
    const std::int32_t number = GetI32(in, at + 68);
    // Both lines of a pair take the record's single number and color, so the file cannot hold them
    // apart.
    return {FeatureLine(number, ViewId::Source, sp, sq, color, PenSolid),
            FeatureLine(number, ViewId::Target, tp, tq, color, PenSolid)};
}
}  // namespace

const char* TemplateMessage(TemplateStatus status) {
    switch (status) {
        case TemplateStatus::CannotOpen:
            return MsgTemplateCannotOpen;
        case TemplateStatus::Invalid:
            return MsgTemplateInvalid;
        case TemplateStatus::Incompatible:
            return MsgTemplateIncompatible;
        case TemplateStatus::Ok:
            break;
    }
    return "";
}

namespace {
// The file's own checks, in its order; expected is the size it must have been drawn on,
// or none to take the size it names.
TemplateStatus DecodeChecked(std::string_view bytes, const WorkArea* expected, bool finiteOnly,
                             TemplateData& out) {
    if (bytes.size() < 8 || !MagicMatches(bytes)) return TemplateStatus::Invalid;
    if (bytes.size() < 16) return TemplateStatus::Invalid;
    const WorkArea stored{GetI32(bytes, 8), GetI32(bytes, 12)};
    // Runs before the full header check, so a file cut after 16 bytes with another size is
    // Incompatible, not Invalid.
    if (expected && (stored.width != expected->width || stored.height != expected->height))
        return TemplateStatus::Incompatible;
    if (bytes.size() < TemplateHeaderSize) return TemplateStatus::Invalid;
    const std::int32_t count = GetI32(bytes, 17);
    if (count < 0 || count > TemplateMaxPairs) return TemplateStatus::Invalid;
    // The range check above keeps a negative count from turning into a huge size_t here. Extra
    // bytes after the last record are accepted.
    if (bytes.size() < TemplateHeaderSize + std::size_t{TemplateRecordSize} * std::size_t(count))
        return TemplateStatus::Invalid;

    TemplateData data;
    data.area = stored;
    data.fixBorders = static_cast<std::uint8_t>(bytes[16]);
    for (int i = 0; i < count; ++i) {
        data.pairs.push_back(DecodeRecord(
            bytes, TemplateHeaderSize + std::size_t{TemplateRecordSize} * std::size_t(i)));
        if (finiteOnly && !AllFinite(data.pairs.back())) return TemplateStatus::Invalid;
    }
    // Reached only when every record has passed, so out keeps its old contents on failure.
    out = std::move(data);
    return TemplateStatus::Ok;
}
}  // namespace

TemplateStatus DecodeTemplate(std::string_view bytes, WorkArea expected, TemplateData& out) {
    return DecodeChecked(bytes, &expected, true, out);
}

TemplateStatus DecodeTemplateAnySize(std::string_view bytes, TemplateData& out) {
    return DecodeChecked(bytes, nullptr, true, out);
}

TemplateStatus DecodeTemplateAsStored(std::string_view bytes, TemplateData& out) {
    return DecodeChecked(bytes, nullptr, false, out);
}
