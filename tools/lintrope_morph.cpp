// lintrope-morph: two pictures morphed into each other. At each moment both are warped
// toward the lines of that moment, the first from its source lines and the second from
// its target lines, and the two warps are dissolved.

#include <QCoreApplication>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "cli_output.h"
#include "dissolve.h"
#include "picture_warp.h"
#include "warp_command.h"
#include "warp_job.h"

namespace {

constexpr const char* Usage =
    "usage: lintrope-morph [options] TEMPLATE INPUT0 INPUT1 OUTPUT\n"
    "       lintrope-morph [options] --frames N [frame options] TEMPLATE INPUT0 INPUT1 PATTERN\n"
    "\n"
    "Morphs the picture INPUT0 into INPUT1. The template's source lines lie on INPUT0's\n"
    "features and its target lines on INPUT1's. At the moment t the lines are on their\n"
    "way from the one to the other; INPUT0 is warped from its lines to them, INPUT1 from\n"
    "its lines to them, and the two are dissolved, INPUT1 weighing t.\n"
    "\n"
    "  --t T              the moment (0 to 1; default 1)\n"
    "  --frames N         N frames (N >= 2), frame k at the moment k / (N - 1), written to\n"
    "                     files named by PATTERN: one %d or %0Nd (N up to 9) for the\n"
    "                     number, %% for a percent sign, e.g. out/m_%04d.png\n"
    "  --range A-B        with --frames: write frames A to B only (from 0)\n"
    "  --start-number S   with --frames: frame k is numbered k + S in its name\n"
    "  --skip-existing    with --frames: leave a frame whose file exists\n"
    "  --exact-ends       at t = 0 and t = 1 write INPUT0 and INPUT1 themselves, not\n"
    "                     their warps (a warp onto its own lines changes some pixels by a\n"
    "                     level or two: that is the warp's sampling)\n"
    "  --lines L          how the lines move: endpoints (default) or polar\n"
    "  -a A, -b B, -p P   the warp's weights (defaults 0.001, 2, 0.5)\n"
    "  --fix-borders, --no-fix-borders\n"
    "                     pin the work area's edges, or not (default: as stored)\n"
    "  --area view|whole, --fit [--keep-a] [--stretch]\n"
    "                     the work area, as lintrope-warp takes them\n"
    "  -f, --format F     bmp, png, jpg, tif or webp (default: by the name)\n"
    "  --quality Q        JPEG and WebP quality, 0 to 100\n"
    "  --threads K        warp on K threads (default: one per core)\n"
    "  -q, --quiet        no progress bar, and nothing said on success\n"
    "  -h, --help         this text\n"
    "  --version          the program's name and version\n"
    "\n"
    "The pictures must have the same size. Each channel is dissolved in integers, so\n"
    "that pixels the two warps agree on stay as they are.\n"
    "\n"
    "Exit status: 0 done, 1 usage error, 2 input refused, 3 output not written.\n";

// The pairs that take INPUT1 to the moment: its lines (the stored targets) as sources.
void FromTargets(const TemplateData& stored, const std::vector<LinePair>& moment,
                 std::vector<LinePair>& out) {
    out.resize(moment.size());
    for (std::size_t i = 0; i < moment.size(); ++i) {
        out[i].source = stored.pairs[i].target;
        out[i].target = moment[i].target;
    }
}

// a's pixels become the dissolve of a and b at weight m; both are Format_RGB32.
void DissolveInto(QImage& a, const QImage& b, std::uint32_t m) {
    for (int y = 0; y < a.height(); ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(a.scanLine(y));
        const auto* other = reinterpret_cast<const std::uint32_t*>(b.constScanLine(y));
        Dissolve(row, other, row, static_cast<std::size_t>(a.width()), m);
        for (int x = 0; x < a.width(); ++x) row[x] |= 0xFF000000u;
    }
}

int Run(JobOptions& opt, std::vector<ArgPath>& files) {
    ArgPath& templatePath = files[0];
    const ArgPath& outputPath = files[3];
    WarpParams params;
    if (const int status = CheckOutputAndParams(opt, outputPath, params); status >= 0)
        return status;
    QImage first, second;
    if (!LoadInput(files[1], first) || !LoadInput(files[2], second)) return ExitRefused;
    first.convertTo(QImage::Format_RGB32);
    second.convertTo(QImage::Format_RGB32);
    if (first.size() != second.size()) {
        Say(QString("%1 is %2 and %3 is %4: a morph needs pictures of one size.")
                .arg(files[1].Shown(), SizeText(first.width(), first.height()), files[2].Shown(),
                     SizeText(second.width(), second.height())));
        return ExitRefused;
    }
    WorkArea area;
    TemplateData stored;
    if (const int status = PrepareWork(opt, templatePath, first.size(), area, stored, params);
        status >= 0)
        return status;
    const bool fixBorders = opt.fixBorders < 0 ? stored.fixBorders != 0 : opt.fixBorders == 1;
    const auto copied = [&](double t) { return opt.exactEnds && (t == 0 || t == 1); };
    std::vector<LinePair> fromTargets;
    const auto checkMoment = [&](double t, const std::vector<LinePair>& moment, bool& anySingular) {
        if (copied(t)) return QString();
        FromTargets(stored, moment, fromTargets);
        const int count = static_cast<int>(moment.size());
        const PairScan scan0 = ScanPairs(moment.data(), count);
        const PairScan scan1 = ScanPairs(fromTargets.data(), count);
        anySingular = anySingular || scan0.anySingular || scan1.anySingular;
        if (scan0.anyUsable && scan1.anyUsable) return QString();
        const QString why = MsgAllSingular;
        return opt.frames ? why : templatePath.Shown() + ": " + why;
    };
    const auto render = [&](double t, const std::vector<LinePair>& moment, const RowReport& rows) {
        if (copied(t)) return (t == 0 ? first : second).copy();
        const int count = static_cast<int>(moment.size());
        QImage warped0 = first.copy(), warped1 = second.copy();
        // The bar follows the first warp's rows; the second is the same work again.
        WarpPictureInPlace(warped0, moment.data(), count, area, params, fixBorders, rows);
        FromTargets(stored, moment, fromTargets);
        WarpPictureInPlace(warped1, fromTargets.data(), count, area, params, fixBorders, {});
        DissolveInto(warped0, warped1, DissolveWeight(t));
        return warped0;
    };
    return WriteMoments(opt, outputPath, stored, area.height, checkMoment, render);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return RunJobProgram(argc, argv, "lintrope-morph", Usage, 4, "TEMPLATE INPUT0 INPUT1 OUTPUT",
                         Run);
}
