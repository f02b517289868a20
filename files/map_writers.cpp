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

QString MapSizeProblem(MapFormat format, int width, int height) {
    if (format == MapFormat::Flo && (width > MaxFloSide || height > MaxFloSide))
        return QString("a .flo map holds at most %1 x %1 values; this one is %2 x %3")
            .arg(MaxFloSide)
            .arg(width)
            .arg(height);
    return {};
}

bool WriteMap(const QByteArray& name, MapFormat format, int width, int height, const MapRow& row,
              QString* reason) {
    const QString problem = MapSizeProblem(format, width, height);
    if (!problem.isEmpty()) {
        if (reason) *reason = problem;
        return false;
    }
    return WriteOutput(
        name,
        [&](OutputFile& file, QString*) {
            QByteArray out;
            if (format == MapFormat::Flo) {
                PutFloat(out, 202021.25f);  // "PIEH"
                PutInt(out, width);
                PutInt(out, height);
            } else {
                // A negative scale says the floats are little-endian.
                out = QString("PF\n%1 %2\n-1.0\n").arg(width).arg(height).toLatin1();
            }
            if (!file.Write(out)) return false;
            std::vector<float> first(static_cast<std::size_t>(width)), second(first.size());
            const std::size_t channels = format == MapFormat::Pfm ? 3 : 2;
            std::vector<char> bytes(first.size() * channels * 4);
            for (int i = 0; i < height; ++i) {
                const int y = format == MapFormat::Pfm ? height - 1 - i : i;  // PFM rows go upwards
                row(y, first.data(), second.data());
                char* at = bytes.data();
                for (int x = 0; x < width; ++x) {
                    at = PutFloat(at, first[x]);
                    at = PutFloat(at, second[x]);
                    if (format == MapFormat::Pfm) at = PutFloat(at, 0.0f);
                }
                if (!file.Write(bytes.data(), static_cast<qint64>(bytes.size()))) return false;
            }
            return true;
        },
        reason);
}

bool WriteMap(const QString& path, MapFormat format, int width, int height, const MapRow& row,
              QString* reason) {
    return WriteMap(OutputName(path), format, width, height, row, reason);
}
