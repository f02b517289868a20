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
    run.picture = source.size();
    ShowProgress(run, run.job.area.height);
    const PreparedJob& job = run.job;
    const auto check = [&](const PlannedFrame&, const std::vector<LinePair>& moment,
                           bool& anySingular) {
        const PairScan scan = ScanPairs(moment.data(), static_cast<int>(moment.size()));
        anySingular = anySingular || scan.anySingular;
        return scan.anyUsable ? QString() : QString(MsgAllSingular);
    };
    QImage maskPicture;
    QString foldLine;
    // One moment of a photograph is warped in the picture itself; frames each in a copy.
    const bool single = opt.frames == 0;
    const auto render = [&](const PlannedFrame& frame, const std::vector<LinePair>& moment,
                            ProgressBar& bar) {
        if (opt.exactEnds && frame.t == 0) return source.copy();
        QImage picture = single ? std::move(source) : source.copy();
        const int count = static_cast<int>(moment.size());
        const RowReport rows = [&bar](int row) { bar.Row(row); };
        if (opt.foldMask.isEmpty()) {
            WarpPictureInPlace(picture, moment.data(), count, job.area, job.params, job.fixBorders,
                               rows);
            return picture;
        }
        // Where this warp folds, from the positions it samples at, in the same pass.
        FoldMaskRows mask(job.area);
        const FoldCheck folds = WarpPictureInPlaceWithFolds(
            picture, moment.data(), count, job.area, job.params, job.fixBorders,
            [&mask](int y, const std::uint8_t* kinds) { mask.Keep(y, kinds); }, rows);
        maskPicture = FoldMaskPicture(mask);
        foldLine = FoldLines(folds, job.params.a, {}).front();
        return picture;
    };
    const auto writeMask = [&] {
        Refusal refused = SaveOutput(opt.foldMask, maskPicture, maskFormat, opt, nullptr);
        if (!refused.Refused()) Say(foldLine);
        return refused;
    };
    return WriteJob(run, check, render,
                    opt.foldMask.isEmpty() ? std::function<Refusal()>() : writeMask);
}

}  // namespace

int main(int argc, char** argv) {
    return ProgramMain(argc, argv, "lintrope-warp", Run);
}
