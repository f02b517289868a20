/*
 * Writes two-channel float maps as .flo or .pfm, along two paths that share the same header and
 * row packing. WriteMap asks a callback for each row in file order, so its output is purely
 * sequential. MapRows takes rows from the caller instead: Begin must come before any Row, and .pfm
 * rows are placed by offset, which is why they may arrive in any order.
 */
#include "map_writers.h"

#include <QFileInfo>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "output_file.h"

namespace {

// The largest side the .flo readers take.
constexpr int MaxFloSide = 99999;

// Shifting the bits out lowest byte first gives little-endian files whatever the machine's own
// byte order.
void PutFloat(QByteArray& out, float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) out.append(static_cast<char>((bits >> (8 * i)) & 0xFF));
}

// The same into a row being built: returns where the next value goes.
char* PutFloat(char* at, float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) at[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
    return at + 4;
}

void PutInt(QByteArray& out, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) out.append(static_cast<char>((bits >> (8 * i)) & 0xFF));
}

}  // namespace

// On false, format is left untouched.
bool MapFormatOfName(const QString& path, MapFormat& format) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == "flo")
        format = MapFormat::Flo;
    else if (suffix == "pfm")
        format = MapFormat::Pfm;
    else
        return false;
    return true;
}

// Only .flo has a limit here: a side of 99999 passes, 100000 is refused.
QString MapSizeProblem(MapFormat format, int width, int height) {
    if (format == MapFormat::Flo && (width > MaxFloSide || height > MaxFloSide))
        return QString("a .flo map holds at most %1 x %1 values; this one is %2 x %3")
            .arg(MaxFloSide)
            .arg(width)
            .arg(height);
    return {};
}

namespace {

QByteArray MapHeader(MapFormat format, int width, int height) {
    if (format == MapFormat::Pfm)  // a negative scale says the floats are little-endian
        return QString("PF\n%1 %2\n-1.0\n").arg(width).arg(height).toLatin1();
    QByteArray out;
    PutFloat(out, 202021.25f);  // "PIEH"
    PutInt(out, width);
    PutInt(out, height);
    return out;
}

// Four bytes per float: a row 640 wide takes 7680 bytes as .pfm and 5120 as .flo. PackMapRow fills
// exactly this many, so a change to either needs the other.
std::size_t MapRowBytes(MapFormat format, int width) {
    return static_cast<std::size_t>(width) * (format == MapFormat::Pfm ? 3 : 2) * 4;
}

// A row of the map as the file holds it, into out (MapRowBytes of them).
void PackMapRow(MapFormat format, const float* first, const float* second, int width, char* out) {
    for (int x = 0; x < width; ++x) {
        out = PutFloat(out, first[x]);
        out = PutFloat(out, second[x]);
        if (format == MapFormat::Pfm) out = PutFloat(out, 0.0f);
    }
}

}  // namespace

bool WriteMap(const QByteArray& name, MapFormat format, int width, int height, const MapRow& row,
              QString* reason) {
    // Checked before the output is opened, so a refused size leaves an existing file alone.
    const QString problem = MapSizeProblem(format, width, height);
    if (!problem.isEmpty()) {
        if (reason) *reason = problem;
        return false;
    }
    return WriteOutput(
        name,
        [&](OutputFile& file, QString*) {
            if (!file.Write(MapHeader(format, width, height))) return false;
            std::vector<float> first(static_cast<std::size_t>(width)), second(first.size());
            std::vector<char> bytes(MapRowBytes(format, width));
            for (int i = 0; i < height; ++i) {
                // With height 3 the callback is asked for rows 2, 1, 0 for .pfm, and 0, 1, 2 for
                // .flo.
                const int y = format == MapFormat::Pfm ? height - 1 - i : i;  // PFM rows go upwards
                row(y, first.data(), second.data());
                PackMapRow(format, first.data(), second.data(), width, bytes.data());
                if (!file.Write(bytes.data(), static_cast<qint64>(bytes.size()))) return false;
            }
            return true;
        },
        reason);
}

MapRows::MapRows(OutputFile& file, MapFormat format, int width, int height)
    : file_(file),
      format_(format),
      width_(width),
      height_(height),
      bytes_(MapRowBytes(format, width)) {}

// The .pfm header is text whose length varies with the digits of the size, so its length is kept
// for the offsets in Row.
bool MapRows::Begin() {
    const QByteArray header = MapHeader(format_, width_, height_);
    headerBytes_ = header.size();
    return file_.Write(header);
}

// A .flo row is appended, so those must come in order from row 0. A .pfm row goes to its own
// offset: at 640 x 480 the header is 16 bytes, so row 479 lands at 16, row 478 at 7696 and row 0
// last.
bool MapRows::Row(int y, const float* first, const float* second) {
    PackMapRow(format_, first, second, width_, bytes_.data());
    const auto size = static_cast<qint64>(bytes_.size());
    if (format_ == MapFormat::Flo) return file_.Write(bytes_.data(), size);
    return file_.WriteAt(headerBytes_ + qint64{height_ - 1 - y} * size, bytes_.data(), size);
}

bool WriteMap(const QString& path, MapFormat format, int width, int height, const MapRow& row,
              QString* reason) {
    return WriteMap(OutputName(path), format, width, height, row, reason);
}
