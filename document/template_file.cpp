/*
 * Builds the bytes of a template file from its data, and connects the codec's decoders to Qt byte
 * arrays and to files on disk. Reading loads a bounded block, then hands it to one of three
 * decoders, which does the checking; a file that cannot be read gives CannotOpen before any
 * decoding. Writing encodes the whole template in memory first, and the overloads that take a path
 * lead to the one that takes raw bytes.
 */
#include "template_file.h"

#include <QFile>
#include <bit>

#include "cstring_util.h"
#include "output_file.h"

namespace {
// Shifting instead of copying memory gives the same byte order on every host: 450 (0x1C2) becomes
// C2 01 00 00.
void PutU32(QByteArray& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void PutF64(QByteArray& out, double v) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
    for (int i = 0; i < 8; ++i) out.append(static_cast<char>((bits >> (8 * i)) & 0xFF));
}
}  // namespace

// The fields must add up to the sizes the decoder expects: 8 + 4 + 4 + 1 + 4 = 21 for the header,
// and 8 * 8 + 4 + 4 = 72 for a pair.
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
        // A record has one colour and one number for both lines, so they are taken from the
        // source; a target that differs loses its own.
        PutU32(out, static_cast<std::uint32_t>(pair.source.color));
        PutU32(out, static_cast<std::uint32_t>(pair.source.number));
    }
    return out;
}

namespace {
// The view borrows the array's storage and must not outlive it or a change to it.
std::string_view View(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}
}  // namespace

// View's result selects the string_view overload, so this does not call itself.
TemplateStatus DecodeTemplate(const QByteArray& bytes, WorkArea expected, TemplateData& out) {
    return DecodeTemplate(View(bytes), expected, out);
}

TemplateStatus DecodeTemplateAnySize(const QByteArray& bytes, TemplateData& out) {
    return DecodeTemplateAnySize(View(bytes), out);
}

TemplateStatus DecodeTemplateAsStored(const QByteArray& bytes, TemplateData& out) {
    return DecodeTemplateAsStored(View(bytes), out);
}

namespace {
// Nothing past the largest template is ever needed.
bool ReadTemplateBytes(const QString& path, QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    bytes = file.read(TemplateHeaderSize + qsizetype{TemplateRecordSize} * TemplateMaxPairs);
    // An empty result alone does not tell a failed read from an empty file, hence the look at the
    // error state.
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
