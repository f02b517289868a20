// lintrope-warp: applies a saved warping template to a picture without the window,
// exactly as the window's Run does, or to the whole picture, or scaled onto it; or
// writes the moments of the lines' way as a sequence of frames.

#include <QCoreApplication>
#include <cstdio>
#include <cstdint>
#include <vector>

#include "cli_output.h"
#include "picture_warp.h"
#include "warp_command.h"
#include "warp_job.h"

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
    "  --fold-mask OUT    also write where the warp folds over itself: white where cells\n"
    "                     fold, grey where they are degenerate (see lintrope-template\n"
    "                     check), and say how many fold on standard error\n"
    "  -q, --quiet        no progress bar, and nothing said on success\n"
    "  -h, --help         this text\n"
    "  --version          the program's name and version\n"
    "\n"
    "INPUT may be a BMP, PNG, JPEG, TIFF, WebP or GIF file (the first frame), recognised\n"
    "by its content; EXIF orientation is applied, alpha is dropped and 16-bit channels\n"
    "are narrowed to 8 bits.\n"
    "\n"
    "Exit status: 0 done, 1 usage error, 2 input refused, 3 output not written.\n";


int Run(JobOptions& opt, std::vector<ArgPath>& files) {
    ArgPath& templatePath = files[0];
    const ArgPath& outputPath = files[2];
    WarpParams params;
    if (const int status = CheckOutputAndParams(opt, outputPath, params); status >= 0)
        return status;
    QImage source;
    if (!LoadInput(files[1], source)) return ExitRefused;
    WorkArea area;
    TemplateData stored;
    if (const int status = PrepareWork(opt, templatePath, source.size(), area, stored, params);
        status >= 0)
        return status;
    const bool fixBorders = opt.fixBorders < 0 ? stored.fixBorders != 0 : opt.fixBorders == 1;
    const auto checkMoment = [&](double, const std::vector<LinePair>& moment, bool& anySingular) {
        const PairScan scan = ScanPairs(moment.data(), static_cast<int>(moment.size()));
        anySingular = anySingular || scan.anySingular;
        if (scan.anyUsable) return QString();
        return opt.frames ? QString(MsgAllSingular) : templatePath.Shown() + ": " + MsgAllSingular;
    };
    if (!opt.foldMask.isEmpty()) {
        // Where this warp folds, from the positions it samples at, beside the warp.
        std::vector<LinePair> moment(stored.pairs.size());
        PairsAt(stored.pairs.data(), static_cast<int>(moment.size()), opt.t, opt.motion,
                moment.data());
        if (!ScanPairs(moment.data(), static_cast<int>(moment.size())).anyUsable) {
            SayAbout(templatePath, MsgAllSingular);
            return ExitRefused;
        }
        std::vector<std::uint8_t> mask(static_cast<std::size_t>(area.width) * area.height);
        const FoldCheck folds = CheckFolds(moment.data(), static_cast<int>(moment.size()), area,
                                           params, fixBorders, mask.data());
        if (!WriteFoldMask(ArgPath(opt.foldMask), mask, area)) return ExitNotWritten;
        Say(FoldLines(folds, params.a).front());
    }
    // One moment of a photograph is warped in the picture itself; frames each in a copy.
    const bool single = opt.frames == 0;
    const auto render = [&](double, const std::vector<LinePair>& moment, const RowReport& rows) {
        QImage picture = single ? std::move(source) : source.copy();
        WarpPictureInPlace(picture, moment.data(), static_cast<int>(moment.size()), area, params,
                           fixBorders, rows);
        return picture;
    };
    return WriteMoments(opt, outputPath, stored, area.height, checkMoment, render);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return RunJobProgram(argc, argv, "lintrope-warp", Usage, 3, "TEMPLATE INPUT OUTPUT", Run);
}
