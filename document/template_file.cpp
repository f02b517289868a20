#include "template_file.h"

#include <QFile>
#include <bit>
#include <cmath>
#include <cstring>

#include "cstring_util.h"
#include "output_file.h"

namespace {
void PutU32(QByteArray& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void PutF64(QByteArray& out, double v) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
    for (int i = 0; i < 8; ++i) out.append(static_cast<char>((bits >> (8 * i)) & 0xFF));
}
std::uint32_t GetU32(const QByteArray& in, qsizetype at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= std::uint32_t{static_cast<std::uint8_t>(in[at + i])} << (8 * i);
    return v;
}
std::int32_t GetI32(const QByteArray& in, qsizetype at) {
    return static_cast<std::int32_t>(GetU32(in, at));
}
double GetF64(const QByteArray& in, qsizetype at) {
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= std::uint64_t{static_cast<std::uint8_t>(in[at + i])} << (8 * i);
    return std::bit_cast<double>(bits);
}

bool MagicMatches(const QByteArray& bytes) {
    char stored[9] = {};
    std::memcpy(stored, bytes.constData(), 8);
    return CompareCString(stored, TemplateMagic, true) == 0;
}

bool AllFinite(const LinePair& pair) {
    for (const Vector2D v : {pair.source.p, pair.source.q, pair.target.p, pair.target.q})
        if (!std::isfinite(v.x) || !std::isfinite(v.y)) return false;
    return true;
}

LinePair DecodeRecord(const QByteArray& in, qsizetype at) {
    const Vector2D sp{GetF64(in, at), GetF64(in, at + 8)};
    const Vector2D sq{GetF64(in, at + 16), GetF64(in, at + 24)};
    const Vector2D tp{GetF64(in, at + 32), GetF64(in, at + 40)};
    const Vector2D tq{GetF64(in, at + 48), GetF64(in, at + 56)};
    const std::int32_t color = GetI32(in, at + 64);
    const std::int32_t number = GetI32(in, at + 68);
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

QByteArray EncodeTemplate(const TemplateData& data) {
    QByteArray out;
    char magic[] = "WRP_TEMP";
    out.append(magic, static_cast<qsizetype>(BoundedLength(magic)));
    PutU32(out, static_cast<std::uint32_t>(data.area.width));
    PutU32(out, static_cast<std::uint32_t>(data.area.height));
    out.append(static_cast<char>(data.fixBorders));
    PutU32(out, static_cast<std::uint32_t>(data.pairs.size()));
    for (const LinePair& pair : data.pairs) {
        for (const Vector2D v : {pair.source.p, pair.source.q, pair.target.p, pair.target.q}) {
            PutF64(out, v.x);
            PutF64(out, v.y);
        }
        PutU32(out, static_cast<std::uint32_t>(pair.source.color));
        PutU32(out, static_cast<std::uint32_t>(pair.source.number));
    }
    return out;
}

namespace {
// The file's own checks, in its order; expected is the size it must have been drawn on,
// or none to take the size it names.
TemplateStatus DecodeChecked(const QByteArray& bytes, const WorkArea* expected, bool finiteOnly,
                             TemplateData& out) {
    if (bytes.size() < 8 || !MagicMatches(bytes)) return TemplateStatus::Invalid;
    if (bytes.size() < 16) return TemplateStatus::Invalid;
    const WorkArea stored{GetI32(bytes, 8), GetI32(bytes, 12)};
    if (expected && (stored.width != expected->width || stored.height != expected->height))
        return TemplateStatus::Incompatible;
    if (bytes.size() < TemplateHeaderSize) return TemplateStatus::Invalid;
    const std::int32_t count = GetI32(bytes, 17);
    if (count < 0 || count > TemplateMaxPairs) return TemplateStatus::Invalid;
    if (bytes.size() < TemplateHeaderSize + qsizetype{TemplateRecordSize} * count)
        return TemplateStatus::Invalid;

    TemplateData data;
    data.area = stored;
    data.fixBorders = static_cast<std::uint8_t>(bytes[16]);
    for (int i = 0; i < count; ++i) {
        data.pairs.push_back(
            DecodeRecord(bytes, TemplateHeaderSize + qsizetype{TemplateRecordSize} * i));
        if (finiteOnly && !AllFinite(data.pairs.back())) return TemplateStatus::Invalid;
    }
    out = std::move(data);
    return TemplateStatus::Ok;
}
}  // namespace

TemplateStatus DecodeTemplate(const QByteArray& bytes, WorkArea expected, TemplateData& out) {
    return DecodeChecked(bytes, &expected, true, out);
}

TemplateStatus DecodeTemplateAnySize(const QByteArray& bytes, TemplateData& out) {
    return DecodeChecked(bytes, nullptr, true, out);
}

TemplateStatus DecodeTemplateAsStored(const QByteArray& bytes, TemplateData& out) {
    return DecodeChecked(bytes, nullptr, false, out);
}

namespace {
// Nothing past the largest template is ever needed.
bool ReadTemplateBytes(const QString& path, QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    bytes = file.read(TemplateHeaderSize + qsizetype{TemplateRecordSize} * TemplateMaxPairs);
    return file.error() == QFileDevice::NoError;
}
}  // namespace

TemplateStatus ReadTemplateFile(const QString& path, WorkArea expected, TemplateData& out) {
    QByteArray bytes;
    if (!ReadTemplateBytes(path, bytes)) return TemplateStatus::CannotOpen;
    return DecodeTemplate(bytes, expected, out);
}

TemplateStatus ReadTemplateFileAnySize(const QString& path, TemplateData& out) {
    QByteArray bytes;
    if (!ReadTemplateBytes(path, bytes)) return TemplateStatus::CannotOpen;
    return DecodeTemplateAnySize(bytes, out);
}

TemplateStatus ReadTemplateFileAsStored(const QString& path, TemplateData& out) {
    QByteArray bytes;
    if (!ReadTemplateBytes(path, bytes)) return TemplateStatus::CannotOpen;
    return DecodeTemplateAsStored(bytes, out);
}

bool WriteTemplateFile(const QByteArray& name, const TemplateData& data, QString* reason) {
    return WriteOutput(name, EncodeTemplate(data), reason);
}

bool WriteTemplateFile(const QString& path, const TemplateData& data, QString* reason) {
    return WriteTemplateFile(OutputName(path), data, reason);
}

bool WriteTemplateFile(const QString& path, const TemplateData& data) {
    return WriteTemplateFile(path, data, nullptr);
}
