// lintrope-warp: applies a saved warping template to a picture without the window,
// exactly as the window's Run does, or to the whole picture, or scaled onto it; or
// writes the moments of the lines' way as a sequence of frames.

#include <cstdint>
#include <vector>

#include "fold_report.h"
#include "job_run.h"
#include "picture_warp.h"
#include "program.h"
#include "warp_command.h"

namespace {

// Where the warp of the one moment folds, said on standard error; its mask kept for
// writing once the picture is written.
Refusal CheckFoldsOf(const JobRun& run, const std::vector<LinePair>& moment, QImage& maskPicture) {
    const PreparedJob& job = run.job;
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(job.area.width) * job.area.height);
    const FoldCheck folds = CheckFolds(moment.data(), static_cast<int>(moment.size()), job.area,
                                       job.params, job.fixBorders, mask.data());
    Say(FoldLines(folds, job.params.a, {}).front());
    maskPicture = FoldMaskPicture(mask, job.area);
    return {};
}

Refusal Run(CommandLine& line) {
    JobOptions& opt = line.opt;
    JobRun run;
    if (Refusal refused = StartJob(line, line.operands[2], run); refused.Refused()) return refused;
    ArgPath templatePath(line.operands[0]), input(line.operands[1]);
    PictureFormat maskFormat = PictureFormat::Png;
    const ArgPath maskPath(opt.foldMask);
    if (!opt.foldMask.isEmpty())
        if (Refusal refused = MaskFormat(maskPath, maskFormat); refused.Refused()) return refused;
    QImage source;
    if (Refusal refused = LoadInput(input, opt, source, &run.extras); refused.Refused())
        return refused;
    QByteArray bytes;
    if (Refusal refused = ReadTemplateBytes(templatePath, bytes); refused.Refused()) return refused;
    if (Refusal refused = PrepareJob(opt, templatePath.Shown(), bytes, source.size(), run.job);
        refused.Refused())
        return refused;
    if (!opt.foldMask.isEmpty())
        if (Refusal refused = CheckOutputPlace(opt.foldMask); refused.Refused()) return refused;
    run.picturePixels = qint64{source.width()} * source.height();
    ShowProgress(run, run.job.area.height);
    const PreparedJob& job = run.job;
    const auto check = [&](const PlannedFrame&, const std::vector<LinePair>& moment,
                           bool& anySingular) {
        const PairScan scan = ScanPairs(moment.data(), static_cast<int>(moment.size()));
        anySingular = anySingular || scan.anySingular;
        return scan.anyUsable ? QString() : QString(MsgAllSingular);
    };
    QImage maskPicture;
    // One moment of a photograph is warped in the picture itself; frames each in a copy.
    const bool single = opt.frames == 0;
    const auto render = [&](const PlannedFrame& frame, const std::vector<LinePair>& moment,
                            ProgressBar& bar) {
        if (opt.exactEnds && frame.t == 0) return source.copy();
        if (!opt.foldMask.isEmpty()) CheckFoldsOf(run, moment, maskPicture);
        QImage picture = single ? std::move(source) : source.copy();
        WarpPictureInPlace(picture, moment.data(), static_cast<int>(moment.size()), job.area,
                           job.params, job.fixBorders, [&bar](int row) { bar.Row(row); });
        return picture;
    };
    const auto writeMask = [&] {
        return SaveOutput(opt.foldMask, maskPicture, maskFormat, opt, nullptr);
    };
    return WriteJob(run, check, render,
                    opt.foldMask.isEmpty() ? std::function<Refusal()>() : writeMask);
}

}  // namespace

int main(int argc, char** argv) {
    return ProgramMain(argc, argv, "lintrope-warp", Run);
}
