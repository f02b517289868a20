/*
 * Fills JobOptions from the command line, one option at a time. A group is a titled table whose
 * entries give the short and long name, the value's name and kind, the choices, the help text and
 * a function that takes the value. That function stores what it reads and returns an empty string,
 * or returns a message saying what the option takes. It sees one value, so demands between
 * options, such as --fit for --keep-a, are not tested here; the Given flags let later code tell an
 * explicit value from a default.
 */
#include "option_groups.h"

#include <QFile>
#include <QString>
#include <string>

#include "strict_number.h"

namespace {

// An unknown word returns false before ease is touched, so the old value stays.
bool ReadEase(std::string_view value, Ease& ease) {
    if (value != "linear" && value != "smooth") return false;
    ease = value == "smooth" ? Ease::Smooth : Ease::Linear;
    return true;
}

}  // namespace

// The view need not end in a null byte, so its length is passed on; decodeName reads the bytes as
// a file name's, which is what some of the values are.
QString ShownValue(std::string_view value) {
    return QFile::decodeName(QByteArray(value.data(), static_cast<qsizetype>(value.size())));
}

// An empty result means that out holds the number. The message is built from the same low and high
// as the test, so text and limits cannot drift apart.
QString WholeNumber(std::string_view value, long long low, long long high, long long& out,
                    const char* name) {
    if (ReadStrictInt(value, low, high, out)) return {};
    return QString("%1 takes a whole number from %2 to %3").arg(name).arg(low).arg(high);
}

// Being a named function, it can be shared by MomentOptions and LerpOptions. The word is tested
// before motion is set, so a wrong one changes nothing.
QString FillLineMotion(JobOptions& o, std::string_view v) {
    if (v != "endpoints" && v != "polar") return QString("--lines takes endpoints or polar");
    o.motion = v == "polar" ? LineMotion::Polar : LineMotion::Endpoints;
    return QString();
}

// a, b and p are stored as text and not read as numbers yet, so -a x gets past this step. The two
// border switches write the same field, and the later one on the line wins. The comma expressions
// do the assignment and then yield the empty string that means success.
const OptionGroup WarpParameterOptions = {
    "Warp parameters",
    {
        {'a', nullptr, "A", ValueKind::Number, nullptr, "weight offset, > 0 (default 0.001)",
         [](JobOptions& o, std::string_view v) { return (o.a = v, QString()); }},
        {'b', nullptr, "B", ValueKind::Number, nullptr, "distance exponent (default 2)",
         [](JobOptions& o, std::string_view v) { return (o.b = v, QString()); }},
        {'p', nullptr, "P", ValueKind::Number, nullptr, "line length exponent (default 0.5)",
         [](JobOptions& o, std::string_view v) { return (o.p = v, QString()); }},
        {0, "fix-borders", nullptr, ValueKind::None, nullptr, "pin the edges of the work area",
         [](JobOptions& o, std::string_view) { return (o.fixBorders = 1, QString()); }},
        {0, "no-fix-borders", nullptr, ValueKind::None, nullptr,
         "leave the edges free\n(default: as stored in the template)",
         [](JobOptions& o, std::string_view) { return (o.fixBorders = 0, QString()); }},
    }};

const OptionGroup WorkAreaOptions = {
    "Work area",
    {
        {0, "area", "view|whole", ValueKind::Choice, "view whole",
         "the work area: the top-left part within 450 x 520, as in the\nwindow (view, the "
         "default), or the whole picture",
         [](JobOptions& o, std::string_view v) {
             // Each return names QString because a lambda without a stated return type must deduce
             // the same type from all of them; a bare {} would not compile.
             if (v != "view" && v != "whole") return QString("--area takes view or whole");
             o.wholeArea = v == "whole";
             // Set for --area view too, which otherwise looks the same as giving no option.
             o.areaGiven = true;
             return QString();
         }},
        {0, "fit", nullptr, ValueKind::None, nullptr,
         "scale the template onto the whole picture: pixel centres map\nonto pixel centres, and "
         "a is scaled by sqrt(sx * sy)",
         [](JobOptions& o, std::string_view) { return (o.fit = true, QString()); }},
        {0, "keep-a", nullptr, ValueKind::None, nullptr, "with --fit: leave a as given",
         [](JobOptions& o, std::string_view) { return (o.keepA = true, QString()); }},
        {0, "stretch", nullptr, ValueKind::None, nullptr,
         "with --fit: scale the axes apart when the aspect ratios differ",
         [](JobOptions& o, std::string_view) { return (o.stretch = true, QString()); }},
    }};

const OptionGroup MomentOptions = {
    "The lines' way",
    {
        {0, "t", "T", ValueKind::Number, nullptr,
         "warp to the moment T (0 to 1) of the lines' way from the source\nlines (0) to the "
         "target lines (1, the default)",
         [](JobOptions& o, std::string_view v) {
             if (!ReadStrictDouble(v, o.t) || o.t < 0 || o.t > 1)
                 return QString("--t takes a number from 0 to 1, not '%1'").arg(ShownValue(v));
             o.tGiven = true;
             return QString();
         }},
        {0, "lines", "endpoints|polar", ValueKind::Choice, "endpoints polar",
         "how the lines move: endpoints (each end point on a straight\nline, the default) or "
         "polar (turning the shorter way)",
         FillLineMotion},
    }};

const OptionGroup FrameOptions = {
    "Frames",
    {
        {0, "frames", "N", ValueKind::Number, nullptr,
         "write N frames (N >= 2) of the lines' way, frame k at the\nmoment k / (N - 1), to "
         "files named by PATTERN: one %d or %0Nd\n(N up to 9) for the number, %% for a percent "
         "sign, e.g.\nout/f_%04d.png; or to one video: OUTPUT.mp4, .webm or .gif",
         [](JobOptions& o, std::string_view v) {
             // Two is the least, since the moment k / (N - 1) would divide by zero for one frame.
             // With N = 5 the moments are 0, 0.25, 0.5, 0.75 and 1.
             return WholeNumber(v, 2, MaxFrames, o.frames, "--frames");
         }},
        {0, "range", "A-B", ValueKind::Word, nullptr,
         "with --frames: write frames A to B only (from 0)",
         [](JobOptions& o, std::string_view v) {
             // Split at the first dash: 3-7 gives first 3 and last 7, 5-5 is a single frame and
             // 7-3 is refused. The end is not held against the frame count, because --frames may
             // come later on the line; ReadPattern cuts it when it works out the last number.
             const std::size_t dash = v.find('-');
             if (dash == std::string_view::npos ||
                 !ReadStrictInt(v.substr(0, dash), 0, MaxFrames, o.first) ||
                 !ReadStrictInt(v.substr(dash + 1), 0, MaxFrames, o.last) || o.first > o.last)
                 return QString("--range takes A-B, whole numbers with A <= B");
             o.rangeGiven = true;
             return QString();
         }},
        {0, "start-number", "S", ValueKind::Number, nullptr,
         "with --frames: frame k is numbered k + S in its name",
         [](JobOptions& o, std::string_view v) {
             return WholeNumber(v, 0, MaxFrames, o.startNumber, "--start-number");
         }},
        {0, "skip-existing", nullptr, ValueKind::None, nullptr,
         "with --frames: leave a frame whose file exists whole, so that a\nstopped run goes on "
         "where it was when it is run again",
         [](JobOptions& o, std::string_view) { return (o.skipExisting = true, QString()); }},
        {0, "fps", "R", ValueKind::Number, nullptr,
         "with --frames and a video OUTPUT: frames a second (default 25)",
         [](JobOptions& o, std::string_view v) {
             if (!ReadStrictDouble(v, o.fps) || o.fps < 1 || o.fps > 240)
                 return QString("--fps takes a number from 1 to 240");
             return QString();
         }},
    }};

// Smooth starts and ends slowly: at t = 0.25 it gives 3 x 0.0625 - 2 x 0.015625 = 0.15625, and at
// 0.5 it gives 0.5.
const OptionGroup MorphTimingOptions = {
    "Timing",
    {
        {0, "ease", "linear|smooth", ValueKind::Choice, "linear smooth",
         "with --frames: a frame's time t becomes s(t) for its lines and its\ndissolve: t "
         "(linear, the default) or 3t^2 - 2t^3 (smooth)",
         [](JobOptions& o, std::string_view v) {
             if (!ReadEase(v, o.ease)) return QString("--ease takes linear or smooth");
             // The dissolve follows --ease until it has a word of its own. The flag makes the
             // order on the line unimportant: --dissolve-ease linear with --ease smooth ends as a
             // linear dissolve and smooth lines either way round.
             if (!o.dissolveEaseGiven) o.dissolveEase = o.ease;
             return QString();
         }},
        {0, "dissolve-ease", "linear|smooth", ValueKind::Choice, "linear smooth",
         "with --frames: the same for the dissolve alone, so that the\nshape can lead the colour",
         [](JobOptions& o, std::string_view v) {
             if (!ReadEase(v, o.dissolveEase))
                 return QString("--dissolve-ease takes linear or smooth");
             o.dissolveEaseGiven = true;
             return QString();
         }},
        {0, "hold", "H", ValueKind::Number, nullptr,
         "with --frames: repeat the first and the last frame H times more",
         [](JobOptions& o, std::string_view v) {
             // H counts at each end, so a hold of 3 adds six frames to the run.
             return WholeNumber(v, 0, MaxFrames, o.hold, "--hold");
         }},
    }};

const OptionGroup OutputPictureOptions = {
    "The output picture",
    {
        {'f', "format", "F", ValueKind::Choice, "bmp png jpg tif webp",
         "write OUTPUT as bmp, png, jpg, tif or webp (default: by its\nextension; a name with "
         "no picture extension is written as BMP);\nrequired when OUTPUT is -",
         [](JobOptions& o, std::string_view v) {
             // The message also names jpeg and tiff, second spellings that the list of choices
             // leaves out.
             if (!FormatNamed(ShownValue(v), o.format))
                 return QString("-f takes bmp, png, jpg, jpeg, tif, tiff or webp");
             o.formatGiven = true;
             return QString();
         }},
        {0, "quality", "Q", ValueKind::Number, nullptr,
         "JPEG and WebP quality, 0 to 100 (JPEG: default 90, or the input's\nown quality when it "
         "is a JPEG of higher quality; WebP at 100 is\nlossless); PNG: the compression effort",
         [](JobOptions& o, std::string_view v) {
             // WholeNumber writes a long long, so the value passes through q; no more than 100 is
             // accepted, which an int holds. q starts at 0 so that the copy is defined when the
             // reading fails.
             long long q = 0;
             const QString problem = WholeNumber(v, 0, 100, q, "--quality");
             o.quality = static_cast<int>(q);
             return problem;
         }},
        {0, "chroma", "444|420", ValueKind::Choice, "444 420",
         "JPEG colour sampling: 444 keeps colour at every pixel, 420\n(the default) halves it "
         "both ways",
         [](JobOptions& o, std::string_view v) {
             if (v != "444" && v != "420") return QString("--chroma takes 444 or 420");
             o.chroma = v == "444" ? ChromaSampling::Full444 : ChromaSampling::Half420;
             return QString();
         }},
        {0, "strip", nullptr, ValueKind::None, nullptr,
         "leave out the input's EXIF, XMP and colour profile (kept by\ndefault, the orientation "
         "set to upright)",
         [](JobOptions& o, std::string_view) { return (o.strip = true, QString()); }},
    }};

const OptionGroup InputOptions = {"Inputs",
                                  {
                                      {0, "max-megapixels", "N", ValueKind::Number, nullptr,
                                       "refuse pictures larger than N megapixels (default 268)",
                                       [](JobOptions& o, std::string_view v) {
                                           // The upper limit is the default itself in whole
                                           // megapixels, so the option can tighten the limit but
                                           // not raise it.
                                           return WholeNumber(v, 1, DefaultMaxPixels / 1000000,
                                                              o.maxMegapixels, "--max-megapixels");
                                       }},
                                  }};

const OptionGroup RunOptions = {
    "The run",
    {
        {0, "threads", "K", ValueKind::Number, nullptr,
         "warp on K threads (default: one per core; more than the cores\nare not used)",
         [](JobOptions& o, std::string_view v) {
             // Read through a long long as for --quality; 1024 is the most that is accepted,
             // whatever the number of cores.
             long long k = 0;
             const QString problem = WholeNumber(v, 1, 1024, k, "--threads");
             o.threads = static_cast<int>(k);
             return problem;
         }},
    }};

const OptionGroup FoldMaskOption = {
    "Folds",
    {
        {0, "fold-mask", "OUT", ValueKind::Picture, nullptr,
         "also write where the warp folds over itself: white where cells\nfold, grey where they "
         "are degenerate (see lintrope-template\ncheck), as PNG, BMP or TIFF, and say how many "
         "fold on\nstandard error",
         [](JobOptions& o, std::string_view v) {
             // The name is copied as raw bytes with its length, so it outlives the view and is not
             // decoded on the way.
             return (o.foldMask = QByteArray(v.data(), qsizetype(v.size())), QString());
         }},
    }};

const OptionGroup ExactEndsOption = {
    "Ends",
    {
        {0, "exact-ends", nullptr, ValueKind::None, nullptr,
         "write the input itself at t = 0 (a morph: INPUT0 at t = 0 and\nINPUT1 at t = 1) "
         "instead of its warp",
         [](JobOptions& o, std::string_view) { return (o.exactEnds = true, QString()); }},
    }};

const OptionGroup MorphOptions = {
    "Faces",
    {
        {0, "faces", nullptr, ValueKind::None, nullptr,
         "make the template from the faces in INPUT0 and INPUT1 (as\nlintrope-template faces "
         "does) instead of reading one",
         [](JobOptions& o, std::string_view) { return (o.faces = true, QString()); }},
        {0, "save-template", "FILE", ValueKind::Template, nullptr,
         "with --faces: also write the template made, to open in the\nwindow",
         [](JobOptions& o, std::string_view v) {
             return (o.saveTemplate = QByteArray(v.data(), qsizetype(v.size())), QString());
         }},
    }};

// --help and --version only set flags, so the options after them are still read and can still be
// refused. --quiet hides the bar and the closing word, but WriteJob still warns of singular pairs.
const OptionGroup CommonOptions = {
    "Common",
    {
        {'q', "quiet", nullptr, ValueKind::None, nullptr,
         "no progress bar, and nothing said on success",
         [](JobOptions& o, std::string_view) { return (o.quiet = true, QString()); }},
        {'h', "help", nullptr, ValueKind::None, nullptr, "this text",
         [](JobOptions& o, std::string_view) { return (o.help = true, QString()); }},
        {0, "version", nullptr, ValueKind::None, nullptr, "the program's name and version",
         [](JobOptions& o, std::string_view) { return (o.version = true, QString()); }},
    }};
