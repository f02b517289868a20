#pragma once
// Displacement maps for other programs: Middlebury .flo (two float32 channels, which
// OpenCV reads) and .pfm (three float32 channels x, y, 0, rows bottom-up as the format
// has them, which ImageMagick and OpenCV read). Values are float32: about 7 significant
// digits, so positions within a few thousand pixels keep about 1/2000 of a pixel.

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

enum class MapFormat { Flo, Pfm };

// The format a file name asks for by its extension (.flo or .pfm, any case).
bool MapFormatOfName(const QString& path, MapFormat& format);

// Why a map of width x height cannot be written in format, or an empty string.
QString MapSizeProblem(MapFormat format, int width, int height);

// Fills the two channels of row y (width values each, top row 0).
using MapRow = std::function<void(int y, float* first, float* second)>;

// Writes the map at path, whole or not at all (through OutputFile: a device or a FIFO is
// written into); on failure reason holds why.
bool WriteMap(const QString& path, MapFormat format, int width, int height, const MapRow& row,
              QString* reason);
// The same to a name given as raw bytes ("-" is standard output).
bool WriteMap(const QByteArray& name, MapFormat format, int width, int height, const MapRow& row,
              QString* reason);

class OutputFile;

// A map written as its rows come into an output that is not written in place
// (OutputFile::InPlace() is false: a new file): .flo rows top row first, .pfm rows in
// any order, each put where the format has it. The caller opens and commits the file.
class MapRows {
public:
    MapRows(OutputFile& file, MapFormat format, int width, int height);
    // The header, first.
    bool Begin();
    // Row y's two channels (width values each).
    bool Row(int y, const float* first, const float* second);

private:
    OutputFile& file_;
    MapFormat format_;
    int width_, height_;
    std::vector<char> bytes_;
    qint64 headerBytes_ = 0;
};
