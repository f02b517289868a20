/*
 * Takes a warp or morph through its shared stages, with JobRun carrying the state between them.
 * StartJob fills in the line, the output choice, the plan and the progress bar, so it has to run
 * first: the other two functions use run.line and run.bar without a check. The picture size has to
 * be set before WriteJob, which reads it for the video and for the choice of overlapping saves.
 * WriteJob then builds a FrameJob of callbacks and lets WriteFrames drive them.
 */
#include "job_run.h"

#include "video_loader.h"
#include "warp_command.h"

namespace {

// The frame pattern and its widths: usage errors, found before any work.
QString ReadPattern(JobOptions& opt, const QByteArray& output) {
    QString problem;
    if (!ParseFramePattern(output, opt.pattern, problem)) return problem;
    // Held frames are numbered too, at both ends: 10 frames with a hold of 3 make 16. Frames count
    // from 0, so with start number 90 the last is 15 + 90 = 105, which %02d cannot hold.
    const long long frames = opt.frames + 2 * opt.hold;
    // A range that ends past the last frame is cut to it.
    const long long lastNumber =
        (opt.rangeGiven ? std::min(opt.last, frames - 1) : frames - 1) + opt.startNumber;
    if (opt.pattern.width > 0 && DigitsOf(lastNumber) > opt.pattern.width)
        return QString("the frame pattern's %1 digits are too few for frame number %2")
            .arg(opt.pattern.width)
            .arg(lastNumber);
    return {};
}

FrameSaver PictureSaver(JobRun& run) {
    return [&run](const PlannedFrame& frame, const QImage& picture) {
        return SaveOutput(frame.name, picture, run.choice.format, run.line->opt, &run.extras);
    };
}

// The video of the frames, opened before the first is warped: a folder that is not
// there is found now.
Refusal OpenVideo(const JobRun& run, std::unique_ptr<VideoSink>& video) {
    const QString shown = ArgPath(run.output).Shown();
    VideoRequest request;
    request.path = run.output;
    request.width = run.picture.width();
    request.height = run.picture.height();
    request.fps = run.line->opt.fps;
    // The count is capped at 2^30 before the cast, so it fits an int.
    request.frames = static_cast<int>(std::min<long long>(run.plan.count, 1 << 30));
    QString reason;
    video = OpenVideoSink(request, &reason);
    return video ? Refusal{} : NotWritten(shown, reason);
}

}  // namespace

Refusal StartJob(CommandLine& line, const QByteArray& output, JobRun& run) {
    run.line = &line;
    run.output = output;
    JobOptions& opt = line.opt;
    const ArgPath outputPath(output);
    if (Refusal refused = DecideOutput(opt, outputPath, run.choice); refused.Refused())
        return refused;
    const bool video = run.choice.kind == OutputKind::Video;
    // A video has one file name, so a pattern is read for pictures alone.
    if (opt.frames && !video)
        if (QString problem = ReadPattern(opt, output); !problem.isEmpty())
            return Refuse(ExitUsage, {}, problem);
    if (QString problem = MakeFramePlan(opt, video, run.plan); !problem.isEmpty())
        return Refuse(ExitRefused, {}, problem);
    // The values are dropped here; reading them now lets a bad parameter refuse before the job
    // starts.
    WarpParams params;
    if (Refusal refused = ReadParams(opt, params); refused.Refused()) return refused;
    run.bar = std::make_unique<ProgressBar>(!opt.quiet && StderrIsTerminal(), 0);
    run.bar->Stage("Reading");
    return {};
}

void ShowProgress(JobRun& run, int rowsPerFrame) {
    run.bar->SetRows(rowsPerFrame - 1);
}

Refusal WriteJob(JobRun& run, const FrameCheck& check, const FrameRender& render,
                 const std::function<Refusal()>& after) {
    const JobOptions& opt = run.line->opt;
    const QByteArray firstName = PlanFrame(opt, run.plan, run.output, run.plan.first).name;
    if (Refusal refused = CheckOutputPlace(firstName); refused.Refused()) return refused;
    FrameJob frames;
    frames.opt = &opt;
    frames.plan = run.plan;
    frames.output = run.output;
    frames.stored = &run.job.stored;
    frames.templateName = ArgPath(run.line->operands.front()).Shown();
    frames.check = check;
    frames.render = render;
    // Up to eight megapixels a frame is saved while the next is warped.
    frames.overlapSaves = qint64{run.picture.width()} * run.picture.height() <= 8'000'000;
    // video is declared out here because the callbacks below hold it by reference while
    // WriteFrames runs; shown is copied into them, as it ends with its block.
    std::unique_ptr<VideoSink> video;
    if (run.choice.kind == OutputKind::Video) {
        if (Refusal refused = OpenVideo(run, video); refused.Refused()) return refused;
        const QString shown = ArgPath(run.output).Shown();
        frames.save = [&video, shown](const PlannedFrame&, const QImage& picture) {
            QString reason;
            return video->Add(picture, &reason) ? Refusal{} : NotWritten(shown, reason);
        };
        frames.finish = [&video, shown] {
            QString reason;
            return video->Finish(&reason) ? Refusal{} : NotWritten(shown, reason);
        };
    } else {
        frames.save = PictureSaver(run);
    }
    bool anySingular = false;
    const Refusal refused = WriteFrames(frames, *run.bar, anySingular);
    // The bar is finished before the result is looked at, so a refusal leaves it closed too.
    run.bar->Finish();
    if (refused.Refused()) return refused;
    if (after)
        if (Refusal failed = after(); failed.Refused()) return failed;
    // Singular pairs are worth a warning even when nothing else is said.
    if (anySingular)
        Say(MsgDoneSingular);
    else if (!opt.quiet)
        Say(MsgDone);
    return {};
}
