// The option groups of lintrope-template's own commands.

#include <QFile>
#include <QString>

#include "option_groups.h"
#include "strict_number.h"

namespace {

// The largest side a work area given by size may have.
constexpr int LargestSide = 1 << 20;

}  // namespace

// --to is called required, but these functions run only for options that are present, so its
// absence has to be noticed after parsing. --stretch sets the same field as the one in
// WorkAreaOptions.
const OptionGroup ScaleOptions = {
    "Scaling",
    {
        {0, "to", "WxH", ValueKind::Word, nullptr, "the new work area (required)",
         [](JobOptions& o, std::string_view v) {
             // Each side may go up to the largest 32-bit int; no limit on the area is applied
             // here.
             if (ReadStrictSize(v, 0x7fffffff, o.toWidth, o.toHeight)) return QString();
             return "--to takes WxH, whole numbers from 1 up, not '" + ShownValue(v) + "'";
         }},
        {0, "stretch", nullptr, ValueKind::None, nullptr,
         "allow another aspect ratio, the axes scaled apart; without it,\nsizes that differ by "
         "more than a pixel of rounding are refused",
         [](JobOptions& o, std::string_view) { return (o.stretch = true, QString()); }},
    }};

// Uses the same function as --lines in MomentOptions, so both take the same words and set the same
// field; only the help differs.
const OptionGroup LerpOptions = {
    "The lines' way",
    {
        {0, "lines", "endpoints|polar", ValueKind::Choice, "endpoints polar",
         "endpoints: each end point moves on a straight line:\nc0 + T * (c1 - c0) (the default); "
         "polar: the centre and the\nlength move so, and the line turns the shorter way",
         FillLineMotion},
    }};

const OptionGroup FieldSizeOption = {
    "Field",
    {
        {0, "size", "WxH", ValueKind::Word, nullptr, "the work area, without a picture",
         [](JobOptions& o, std::string_view v) {
             // The sides are tested first, up to 1048576 each, and then their product, so a
             // malformed size and a too large one get different messages.
             if (ReadStrictSize(v, LargestSide, o.sizeWidth, o.sizeHeight)) {
                 // The product is taken in 64 bits: 1048576 x 1048576 is 2^40, too large for a
                 // 32-bit int. 20000x20000 passes the side test but is refused here, since its 400
                 // megapixels are over the 268 that --max-megapixels gives as the default.
                 if (qint64{o.sizeWidth} * o.sizeHeight <= DefaultMaxPixels) return QString();
                 return QString("--size %1 is larger than the %2 megapixels a picture may have")
                     .arg(ShownValue(v))
                     .arg(DefaultMaxPixels / 1000000);
             }
             return QString("--size takes WxH, whole numbers from 1 to %1").arg(LargestSide);
         }},
    }};

// The two flags are independent: one changes which values are written, the other what stands where
// the warp has no position, so both may be given.
const OptionGroup MapOptions = {
    "Map",
    {
        {0, "relative", nullptr, ValueKind::None, nullptr, "S(x, y) - (x, y): the displacement",
         [](JobOptions& o, std::string_view) { return (o.relative = true, QString()); }},
        {0, "nan-outside", nullptr, ValueKind::None, nullptr,
         "write NaN where the warp has no position (and draws black),\ninstead of refusing the "
         "field",
         [](JobOptions& o, std::string_view) { return (o.nanOutside = true, QString()); }},
    }};

const OptionGroup CheckOptions = {
    "Check",
    {
        {0, "mask", "OUT", ValueKind::Picture, nullptr,
         "a picture of the work area: white where cells fold, grey where\nthey are degenerate, "
         "black elsewhere (PNG, or BMP or TIFF as the\nname says)",
         [](JobOptions& o, std::string_view v) {
             // The bytes are copied with their length, as the view belongs to the caller and may
             // not last.
             return (o.mask = QByteArray(v.data(), qsizetype(v.size())), QString());
         }},
    }};

const OptionGroup FaceOptions = {
    "Faces",
    {
        {0, "with-frame", nullptr, ValueKind::None, nullptr,
         "add the work area's four edges as pairs, so that the frame holds",
         [](JobOptions& o, std::string_view) { return (o.withFrame = true, QString()); }},
        {0, "face", "K", ValueKind::Number, nullptr,
         "use the K-th face from the left (default: the largest)",
         [](JobOptions& o, std::string_view v) {
             // Counting starts at 1, so 0 is refused. The picture has not been looked at yet, so a
             // number above the faces present passes this step.
             return WholeNumber(v, 1, 1000, o.face, "--face");
         }},
        {0, "model", "FILE", ValueKind::File, nullptr,
         "the 68-landmark shape predictor (default:\n/usr/share/dlib/"
         "shape_predictor_68_face_landmarks.dat)",
         [](JobOptions& o, std::string_view v) {
             return (o.model = QByteArray(v.data(), qsizetype(v.size())), QString());
         }},
    }};

const OptionGroup FaceListOption = {
    "Listing",
    {
        {0, "list", nullptr, ValueKind::None, nullptr,
         "print the faces found in PICTURE, one a line: number, box and\nhow sure the detector "
         "is",
         [](JobOptions& o, std::string_view) { return (o.list = true, QString()); }},
    }};
