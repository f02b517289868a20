// lintrope-warp: applies a saved warping template to a picture without the window,
// exactly as the window's Run does, or to the whole picture, or scaled onto it.

#include <sys/stat.h>

#include <QCoreApplication>
#include <QFile>
#include <cmath>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "arg_path.h"
#include "frame_pattern.h"
#include "cli_output.h"
#include "line_moments.h"
#include "line_scale.h"
#include "options.h"
#include "picture_file.h"
#include "picture_warp.h"
#include "strict_number.h"
#include "template_file.h"
#include "warp_command.h"

namespace {

constexpr const char* Usage =
    "usage: lintrope-warp [options] TEMPLATE INPUT OUTPUT\n"
    "       lintrope-warp [options] --frames N [frame options] TEMPLATE INPUT PATTERN\n"
    "\n"
    "Warps the picture INPUT with the line pairs of the warping template TEMPLATE (*.WTP)\n"
    "and writes the result to OUTPUT.\n"
    "\n"
    "  -a A               weight offset, > 0 (default 0.001)\n"
    "  -b B               distance exponent (default 2)\n"
    "  -p P               line length exponent (default 0.5)\n"
    "  --fix-borders      pin the edges of the work area\n"
    "  --no-fix-borders   leave the edges free\n"
    "                     (default: as stored in the template)\n"
    "  --area view|whole  the work area: the top-left part within 450 x 520, as in the\n"
    "                     window (view, the default), or the whole picture\n"
    "  --fit              scale the template onto the whole picture: pixel centres map\n"
    "                     onto pixel centres, and a is scaled by sqrt(sx * sy)\n"
    "  --keep-a           with --fit: leave a as given\n"
    "  --stretch          with --fit: scale the axes apart when the aspect ratios differ\n"
    "  -f, --format F     write OUTPUT as bmp, png, jpg, tif or webp (default: by its\n"
    "                     extension; any other name is written as BMP)\n"
    "  --quality Q        JPEG and WebP quality, 0 to 100 (WebP at 100 is lossless)\n"
    "  --t T              warp to the moment T (0 to 1) of the lines' way from the source\n"
    "                     lines (0) to the target lines (1, the default)\n"
    "  --lines L          how the lines move: endpoints (each end point on a straight\n"
    "                     line, the default) or polar (turning the shorter way)\n"
    "  --frames N         write N frames (N >= 2) of the lines' way, frame k at the\n"
    "                     moment k / (N - 1), to files named by PATTERN: one %d or %0Nd\n"
    "                     (N up to 9) for the number, %% for a percent sign, e.g.\n"
    "                     out/f_%04d.png\n"
    "  --range A-B        with --frames: write frames A to B only (from 0)\n"
    "  --start-number S   with --frames: frame k is numbered k + S in its name\n"
    "  --skip-existing    with --frames: leave a frame whose file exists, so that a\n"
    "                     stopped run goes on where it was when it is run again\n"
    "  --threads K        warp on K threads (default: one per core)\n"
    "  -q, --quiet        no progress bar, and nothing said on success\n"
    "  -h, --help         this text\n"
    "  --version          the program's name and version\n"
    "\n"
    "INPUT may be a BMP, PNG, JPEG, TIFF, WebP or GIF file (the first frame), recognised\n"
    "by its content; EXIF orientation is applied, alpha is dropped and 16-bit channels\n"
    "are narrowed to 8 bits.\n"
    "\n"
    "Exit status: 0 done, 1 usage error, 2 input refused, 3 output not written.\n";

struct Options {
    std::string a = "0.001";
    std::string b = "2";
    std::string p = "0.5";
    int fixBorders = -1;  // -1: as the template says
    bool quiet = false, help = false, version = false;
    bool wholeArea = false, areaGiven = false, fit = false, keepA = false, stretch = false;
    bool formatGiven = false;
    double t = 1;
    bool tGiven = false;
    LineMotion motion = LineMotion::Endpoints;
    long long frames = 0, first = 0, last = -1, startNumber = 0;  // last -1: the last frame
    bool rangeGiven = false, startGiven = false, skipExisting = false;
    FramePattern pattern;
    PictureFormat format = PictureFormat::Bmp;
    int quality = -1;
    ArgPath templatePath, inputPath, outputPath;
};

// More frames than any sequence needs, few enough that every number is exact.
constexpr long long MaxFrames = 1000000000;

enum class ParseOutcome { Run, Help, Version, Bad };

std::vector<OptionSpec> OptionTable(Options& opt) {
    const auto flag = [](bool& target) {
        return [&target](const std::string&) {
            target = true;
            return QString();
        };
    };
    const auto param = [](std::string& target) {
        return [&target](const std::string& value) {
            target = value;
            return QString();
        };
    };
    return {
        {'a', nullptr, true, param(opt.a)},
        {'b', nullptr, true, param(opt.b)},
        {'p', nullptr, true, param(opt.p)},
        {0, "fix-borders", false, [&opt](const std::string&) {
             opt.fixBorders = 1;
             return QString();
         }},
        {0, "no-fix-borders", false, [&opt](const std::string&) {
             opt.fixBorders = 0;
             return QString();
         }},
        {0, "area", true, [&opt](const std::string& v) {
             if (v != "view" && v != "whole") return QString("--area takes view or whole");
             opt.wholeArea = v == "whole";
             opt.areaGiven = true;
             return QString();
         }},
        {0, "fit", false, flag(opt.fit)},
        {0, "keep-a", false, flag(opt.keepA)},
        {0, "stretch", false, flag(opt.stretch)},
        {'f', "format", true, [&opt](const std::string& v) {
             if (!FormatNamed(QString::fromStdString(v), opt.format))
                 return QString("-f takes bmp, png, jpg, jpeg, tif, tiff or webp");
             opt.formatGiven = true;
             return QString();
         }},
        {0, "quality", true, [&opt](const std::string& v) {
             long long q = 0;
             if (!ReadStrictInt(v, 0, 100, q))
                 return QString("--quality takes a whole number from 0 to 100");
             opt.quality = static_cast<int>(q);
             return QString();
         }},
        {0, "t", true, [&opt](const std::string& v) {
             if (!ReadStrictDouble(v, opt.t) || opt.t < 0 || opt.t > 1)
                 return QString("--t takes a number from 0 to 1, not '%1'")
                     .arg(QString::fromLocal8Bit(v.c_str()));
             opt.tGiven = true;
             return QString();
         }},
        {0, "frames", true, [&opt](const std::string& v) {
             if (!ReadStrictInt(v, 2, MaxFrames, opt.frames))
                 return QString("--frames takes a whole number from 2 to %1").arg(MaxFrames);
             return QString();
         }},
        {0, "range", true, [&opt](const std::string& v) {
             const std::size_t dash = v.find('-');
             if (dash == std::string::npos ||
                 !ReadStrictInt(std::string_view(v).substr(0, dash), 0, MaxFrames, opt.first) ||
                 !ReadStrictInt(std::string_view(v).substr(dash + 1), 0, MaxFrames, opt.last) ||
                 opt.first > opt.last)
                 return QString("--range takes A-B, whole numbers with A <= B");
             opt.rangeGiven = true;
             return QString();
         }},
        {0, "start-number", true, [&opt](const std::string& v) {
             if (!ReadStrictInt(v, 0, MaxFrames, opt.startNumber))
                 return QString("--start-number takes a whole number from 0 to %1").arg(MaxFrames);
             opt.startGiven = true;
             return QString();
         }},
        {0, "skip-existing", false, flag(opt.skipExisting)},
        {0, "threads", true, [](const std::string& v) {
             long long threads = 0;
             if (!ReadStrictInt(v, 1, 1024, threads))
                 return QString("--threads takes a whole number from 1 to 1024");
             SetWarpThreadLimit(static_cast<int>(threads));
             return QString();
         }},
        {0, "lines", true, [&opt](const std::string& v) {
             if (v != "endpoints" && v != "polar") return QString("--lines takes endpoints or polar");
             opt.motion = v == "polar" ? LineMotion::Polar : LineMotion::Endpoints;
             return QString();
         }},
        {'q', "quiet", false, flag(opt.quiet)},
        {'h', "help", false, flag(opt.help)},
        {0, "version", false, flag(opt.version)},
    };
}

// Reads the arguments into opt; a bad command line leaves what was wrong in problem.
ParseOutcome ParseArguments(int argc, char** argv, Options& opt, QString& problem) {
    const ParsedLine line = ParseOptions(argc, argv, OptionTable(opt));
    if (opt.help) return ParseOutcome::Help;
    if (opt.version) return ParseOutcome::Version;
    problem = line.problem;
    if (problem.isEmpty() && line.positional.size() != 3)
        problem = QString("expected TEMPLATE INPUT OUTPUT, got %1 file name%2")
                      .arg(line.positional.size())
                      .arg(line.positional.size() == 1 ? "" : "s");
    if (problem.isEmpty() && opt.fit && opt.areaGiven && !opt.wholeArea)
        problem = "--fit scales the template onto the whole picture: not with --area view";
    if (problem.isEmpty() && !opt.fit && (opt.keepA || opt.stretch))
        problem = QString(opt.keepA ? "--keep-a" : "--stretch") + " is only used with --fit";
    if (problem.isEmpty() && opt.frames && opt.tGiven)
        problem = "--t gives one moment: not with --frames";
    if (problem.isEmpty() && !opt.frames && (opt.rangeGiven || opt.startGiven || opt.skipExisting))
        problem = QString(opt.rangeGiven   ? "--range"
                          : opt.startGiven ? "--start-number"
                                           : "--skip-existing") +
                  " is only used with --frames";
    if (problem.isEmpty() && opt.frames) {
        if (ParseFramePattern(line.positional[2], opt.pattern, problem)) {
            const long long lastNumber =
                (opt.rangeGiven ? std::min(opt.last, opt.frames - 1) : opt.frames - 1) +
                opt.startNumber;
            if (opt.pattern.width > 0 && DigitsOf(lastNumber) > opt.pattern.width)
                problem = QString("the frame pattern's %1 digits are too few for frame number %2")
                              .arg(opt.pattern.width)
                              .arg(lastNumber);
        }
    }
    if (!problem.isEmpty()) return ParseOutcome::Bad;
    opt.templatePath = ArgPath(line.positional[0]);
    opt.inputPath = ArgPath(line.positional[1]);
    opt.outputPath = ArgPath(line.positional[2]);
    if (!opt.formatGiven) FormatOfName(opt.outputPath.Shown(), opt.format);
    return ParseOutcome::Run;
}

// A refusal about one file: the file's name, then why.
void SayAbout(const ArgPath& file, const QString& why) {
    Say(file.Shown() + ": " + why);
}

QString SizeText(WorkArea area) {
    return QString("%1x%2").arg(area.width).arg(area.height);
}

// The template's pairs made ready for the work area: checked against it, or scaled onto
// it with --fit (a scaled along). False, with the refusal said, when they cannot be.
bool PairsForArea(Options& opt, WorkArea area, TemplateData& stored, WarpParams& params) {
    const TemplateStatus status = opt.fit
                                      ? ReadTemplateFileAnySize(opt.templatePath.ForReading(), stored)
                                      : ReadTemplateFile(opt.templatePath.ForReading(), area, stored);
    if (status == TemplateStatus::Incompatible) {
        SayAbout(opt.templatePath, TemplateMessage(status));
        TemplateData any;
        if (ReadTemplateFileAnySize(opt.templatePath.ForReading(), any) == TemplateStatus::Ok)
            Say(QString("It was drawn on %1 and the work area is %2; --fit scales it onto the "
                        "whole picture.")
                    .arg(SizeText(any.area), SizeText(area)));
        return false;
    }
    if (status != TemplateStatus::Ok) {
        SayAbout(opt.templatePath, TemplateMessage(status));
        return false;
    }
    if (!opt.fit) return true;
    const WorkArea from = stored.area;
    if (from.width <= 0 || from.height <= 0) {
        SayAbout(opt.templatePath, TemplateMessage(TemplateStatus::Invalid));
        return false;
    }
    if (!opt.stretch && !SameAspect(from, area)) {
        SayAbout(opt.templatePath,
                 QString("the template's %1 and the picture's %2 differ in aspect ratio; "
                         "--stretch scales the axes apart")
                     .arg(SizeText(from), SizeText(area)));
        return false;
    }
    ScalePairs(stored.pairs.data(), static_cast<int>(stored.pairs.size()), from, area);
    if (!opt.keepA) params.a = ScaleWeightOffset(params.a, from, area);
    stored.area = area;
    return true;
}

bool FileExists(const QByteArray& raw) {
    struct stat info {};
    return ::stat(raw.constData(), &info) == 0;
}

// The frames of the range, each the warp of its moment, written one by one. Everything is
// checked before the first is written: the range, and every frame's pairs.
int RunFrames(const Options& opt, const QImage& source, WorkArea area, const TemplateData& stored,
              const WarpParams& params) {
    const long long last = opt.rangeGiven ? opt.last : opt.frames - 1;
    if (last >= opt.frames) {
        Say(QString("--range %1-%2: there are frames 0 to %3").arg(opt.first).arg(opt.last).arg(opt.frames - 1));
        return ExitRefused;
    }
    const int count = static_cast<int>(stored.pairs.size());
    std::vector<LinePair> moment(stored.pairs.size());
    bool anySingular = false;
    for (long long k = opt.first; k <= last; ++k) {
        const double t = FrameTime(k, opt.frames);
        PairsAt(stored.pairs.data(), count, t, opt.motion, moment.data());
        const PairScan scan = ScanPairs(moment.data(), count);
        if (!scan.anyUsable) {
            Say(QString("frame %1 (t = %2): %3").arg(k).arg(t).arg(MsgAllSingular));
            return ExitRefused;
        }
        anySingular = anySingular || scan.anySingular;
    }

    const bool fixBorders = opt.fixBorders < 0 ? stored.fixBorders != 0 : opt.fixBorders == 1;
    ProgressBar bar(!opt.quiet && StderrIsTerminal(), area.height - 1);
    for (long long k = opt.first; k <= last; ++k) {
        const ArgPath output(FrameName(opt.pattern, k + opt.startNumber));
        if (opt.skipExisting && FileExists(output.Raw())) continue;
        bar.SetLabel(QString("Frame %1/%2").arg(k + 1).arg(opt.frames));
        PairsAt(stored.pairs.data(), count, FrameTime(k, opt.frames), opt.motion, moment.data());
        QImage frame = source.copy();
        WarpPictureInPlace(frame, moment.data(), count, area, params, fixBorders,
                           [&bar](int row) { bar.Row(row); });
        QString reason;
        const auto save = [&](const QString& path, QString* why) {
            return SavePicture(path, frame, opt.format, opt.quality, why);
        };
        if (!WriteThrough(output, save, &reason)) {
            bar.Finish();
            Say("Could not save image.");
            SayAbout(output, reason);
            return ExitNotWritten;
        }
    }
    bar.Finish();
    if (anySingular)
        Say(MsgDoneSingular);
    else if (!opt.quiet)
        Say(MsgDone);
    return ExitDone;
}

int Run(Options& opt) {
    if (!CanWritePicture(opt.format)) {
        SayAbout(opt.outputPath, QString("this installation cannot write %1 files")
                                     .arg(QString(FormatName(opt.format)).toUpper()));
        return ExitNotWritten;
    }
    WarpParams params;
    const ParamCheck check = ParseWarpParams(opt.a, opt.b, opt.p, params);
    if (check.status != ParamStatus::Ok) {
        Say(QString::fromStdString(ParamMessage(check)));
        return ExitRefused;
    }

    QImage source;
    PictureLoad load;
    {
        StderrHeld quiet;
        load = LoadPictureFile(opt.inputPath.ForReading(), source);
    }
    if (load.status != BitmapStatus::Ok) {
        SayAbout(opt.inputPath,
                 load.status == BitmapStatus::Invalid ? QString(MsgInvalidPicture) : load.reason);
        return ExitRefused;
    }

    const WorkArea area = opt.wholeArea || opt.fit ? WorkArea{source.width(), source.height()}
                                                   : WorkAreaOf(source);
    TemplateData stored;
    if (!PairsForArea(opt, area, stored, params)) return ExitRefused;
    if (!std::isfinite(params.a) || params.a <= 0) {
        Say("The parameter 'a' is out of range once scaled onto the picture.");
        return ExitRefused;
    }
    if (opt.frames) return RunFrames(opt, source, area, stored, params);
    if (opt.t != 1) {
        std::vector<LinePair> moment(stored.pairs.size());
        PairsAt(stored.pairs.data(), static_cast<int>(moment.size()), opt.t, opt.motion,
                moment.data());
        stored.pairs = std::move(moment);
    }
    const int count = static_cast<int>(stored.pairs.size());
    const PairScan scan = ScanPairs(stored.pairs.data(), count);
    if (!scan.anyUsable) {
        SayAbout(opt.templatePath, MsgAllSingular);
        return ExitRefused;
    }

    const bool fixBorders = opt.fixBorders < 0 ? stored.fixBorders != 0 : opt.fixBorders == 1;
    // A photograph is large: the warp works in the picture itself.
    QImage& target = source;
    ProgressBar bar(!opt.quiet && StderrIsTerminal(), area.height - 1);
    WarpPictureInPlace(target, stored.pairs.data(), count, area, params, fixBorders,
                       [&bar](int row) { bar.Row(row); });
    bar.Finish();

    QString reason;
    const auto save = [&](const QString& path, QString* why) {
        return SavePicture(path, target, opt.format, opt.quality, why);
    };
    if (!WriteThrough(opt.outputPath, save, &reason)) {
        Say("Could not save image.");
        SayAbout(opt.outputPath, reason);
        return ExitNotWritten;
    }
    // Singular pairs are worth a warning even when nothing else is said.
    if (scan.anySingular)
        Say(MsgDoneSingular);
    else if (!opt.quiet)
        Say(MsgDone);
    return ExitDone;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Options opt;
    QString problem;
    switch (ParseArguments(argc, argv, opt, problem)) {
        case ParseOutcome::Help:
            std::fputs(Usage, stdout);
            return ExitDone;
        case ParseOutcome::Version:
            std::printf("lintrope-warp %s\n", LINTROPE_VERSION);
            return ExitDone;
        case ParseOutcome::Bad:
            return UsageError("lintrope-warp: " + problem, Usage);
        case ParseOutcome::Run:
            break;
    }
    try {
        return Run(opt);
    } catch (const std::exception& e) {
        // Storage for a picture that is too large, for instance: refuse it plainly.
        Say(QString::fromLocal8Bit(e.what()));
        return ExitRefused;
    }
}
