// Frame plans and the frame writer, in the process: which frames a run writes, at which
// moments and under which names, and a run that stops at the first frame it cannot save.

#include "frame_writer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <mutex>

namespace {

// Checks the plan of a frame sequence and the loop that carries it out, with no picture warped or
// saved. Frames makes options from a count and a name pattern, MakeFramePlan turns them into a
// plan, and PlanFrame gives the moment and name of one index. For WriteFrames, a FrameJob gets
// small functions for check, render and save that count, record or refuse, so the tests see which
// frames were reached. The job holds pointers to the options and the template, so both must
// outlive the run.
JobOptions Frames(long long n, const QByteArray& pattern) {
    JobOptions opt;
    opt.frames = n;
    QString problem;
    EXPECT_TRUE(ParseFramePattern(pattern, opt.pattern, problem)) << problem.toStdString();
    return opt;
}

TEST(FramePlan, TimesAreFunctionsOfKAndNAlone) {
    JobOptions opt = Frames(5, "f_%d.png");
    opt.hold = 2;
    opt.ease = opt.dissolveEase = Ease::Smooth;
    opt.startNumber = 10;
    FramePlan plan;
    ASSERT_EQ(MakeFramePlan(opt, false, plan), "");
    EXPECT_EQ(plan.count, 9);
    // Five frames with a hold of 2 make 5 + 2 * 2 = 9 files: indices 0 to 2 show k = 0, and 6 to 8
    // show k = 4.
    const long long expectedK[] = {0, 0, 0, 1, 2, 3, 4, 4, 4};
    for (long long i = 0; i < plan.count; ++i) {
        const PlannedFrame frame = PlanFrame(opt, plan, "f_%d.png", i);
        EXPECT_EQ(frame.k, expectedK[i]) << i;
        const double t = FrameTime(frame.k, 5);
        // Compared exactly, so the planner's rounding has to match this form of the formula, not
        // just its value.
        EXPECT_EQ(frame.t, t * t * (3 - 2 * t)) << i;
        EXPECT_EQ(frame.dissolveT, frame.t) << i;
        // Held copies get numbers of their own: the number is the index plus startNumber, here 10
        // to 18.
        EXPECT_EQ(frame.name, "f_" + QByteArray::number(i + 10) + ".png");
    }
    // The dissolve can keep its own pace while the lines ease.
    opt.dissolveEase = Ease::Linear;
    // Index 3 is k = 1, at 0.25 when linear; smooth easing would give 0.15625.
    EXPECT_EQ(PlanFrame(opt, plan, "f_%d.png", 3).dissolveT, FrameTime(1, 5));
    // A range is part of the same sequence.
    opt.rangeGiven = true;
    // A range counts files with the held copies included, so the last valid index is 8, not 4.
    opt.first = 4;
    opt.last = 9;
    EXPECT_EQ(MakeFramePlan(opt, false, plan), "--range 4-9: there are frames 0 to 8");
}

// save takes the lock before it appends, so the list stays whole if frames are saved on another
// thread.
struct Recorded {
    std::mutex lock;
    std::vector<long long> saved;
};

// A writer of 6 frames whose saver fails at frame failAt.
Refusal RunSix(long long failAt, Recorded& record, int& rendered) {
    const JobOptions opt = Frames(6, "f_%d.png");
    TemplateData stored;
    stored.area = {4, 4};
    stored.pairs.resize(1);
    stored.pairs[0].source.q = {3, 3};
    stored.pairs[0].target.q = {3, 2};
    FrameJob job;
    job.opt = &opt;
    EXPECT_EQ(MakeFramePlan(opt, false, job.plan), "");
    job.output = "f_%d.png";
    job.stored = &stored;
    job.check = [](const PlannedFrame&, const std::vector<LinePair>&, bool&) { return QString(); };
    job.render = [&rendered](const PlannedFrame&, const std::vector<LinePair>&, ProgressBar&) {
        ++rendered;
        return QImage(4, 4, QImage::Format_RGB32);
    };
    job.save = [&record, failAt](const PlannedFrame& frame, const QImage&) {
        // The refused frame returns before it is recorded, so saved lists only frames that
        // succeeded. A failAt of -1 matches no index and lets all six through.
        if (frame.index == failAt) return NotWritten(frame.name, "No space left on device");
        std::lock_guard<std::mutex> hold(record.lock);
        record.saved.push_back(frame.index);
        return Refusal{};
    };
    ProgressBar bar(false, 3);
    bool anySingular = false;
    return WriteFrames(job, bar, anySingular);
}

TEST(FrameWriter, AFrameThatCannotBeSavedEndsTheRunThere) {
    Recorded record;
    int rendered = 0;
    const Refusal refused = RunSix(2, record, rendered);
    EXPECT_EQ(refused.status, ExitNotWritten);
    EXPECT_EQ(refused.Text(), "f_2.png: cannot be written: No space left on device");
    // The exact list also fixes the order: frames are saved by rising index, and nothing follows
    // the refused one.
    EXPECT_EQ(record.saved, (std::vector<long long>{0, 1}));
    // The next frame may have been warped while frame 2 was saved, but none after it.
    EXPECT_LE(rendered, 4);

    Recorded whole;
    rendered = 0;
    EXPECT_FALSE(RunSix(-1, whole, rendered).Refused());
    EXPECT_EQ(whole.saved, (std::vector<long long>{0, 1, 2, 3, 4, 5}));
}

TEST(FrameWriter, AMomentWhosePairsAreAllSingularRefusesTheRunBeforeAnyFrame) {
    const JobOptions opt = Frames(4, "f_%d.png");
    TemplateData stored;
    stored.pairs.resize(1);
    FrameJob job;
    job.opt = &opt;
    MakeFramePlan(opt, false, job.plan);
    job.output = "f_%d.png";
    job.stored = &stored;
    // Only the last moment is refused, k = 3 of 4 frames, which is t = 1. That no frame is
    // rendered shows that all moments are checked before the first render.
    job.check = [](const PlannedFrame& frame, const std::vector<LinePair>&, bool&) {
        return frame.k == 3 ? QString("All pairs are singular.") : QString();
    };
    int rendered = 0;
    job.render = [&rendered](const PlannedFrame&, const std::vector<LinePair>&, ProgressBar&) {
        ++rendered;
        return QImage();
    };
    job.save = [](const PlannedFrame&, const QImage&) { return Refusal{}; };
    ProgressBar bar(false, 1);
    bool anySingular = false;
    const Refusal refused = WriteFrames(job, bar, anySingular);
    EXPECT_EQ(refused.status, ExitRefused);
    EXPECT_EQ(refused.Text(), "frame 3 (t = 1): All pairs are singular.");
    EXPECT_EQ(rendered, 0);
}

TEST(FrameWriter, SkipExistingKeepsWholeFramesAndRendersTheRest) {
    QTemporaryDir dir;
    // The pattern is bytes, so the folder's path is put into the encoding used for file names.
    const QByteArray pattern = QFile::encodeName(dir.path()) + "/f_%d.png";
    JobOptions opt = Frames(4, pattern);
    opt.skipExisting = true;
    const auto name = [&](int k) { return dir.path() + QString("/f_%1.png").arg(k); };
    // Frame 0 has content, frame 1 is an empty file, frame 2's name is taken by a folder, and
    // frame 3 does not exist. Only frame 0 counts as made already.
    QFile whole(name(0)), empty(name(1)), unreadable(name(2));
    ASSERT_TRUE(whole.open(QIODevice::WriteOnly) && whole.write("made before") > 0);
    // Must be closed before the run: text still in the buffer would leave the file empty on disk,
    // and frame 0 would be rendered again.
    whole.close();
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    ASSERT_TRUE(QDir(dir.path()).mkdir("f_2.png"));  // a folder under a frame's name
    TemplateData stored;
    stored.pairs.resize(1);
    FrameJob job;
    job.opt = &opt;
    MakeFramePlan(opt, false, job.plan);
    job.output = pattern;
    job.stored = &stored;
    job.check = [](const PlannedFrame&, const std::vector<LinePair>&, bool&) { return QString(); };
    job.render = [](const PlannedFrame&, const std::vector<LinePair>&, ProgressBar&) {
        return QImage(1, 1, QImage::Format_RGB32);
    };
    std::vector<long long> saved;
    job.save = [&saved](const PlannedFrame& frame, const QImage&) {
        saved.push_back(frame.index);
        return Refusal{};
    };
    ProgressBar bar(false, 1);
    bool anySingular = false;
    EXPECT_FALSE(WriteFrames(job, bar, anySingular).Refused());
    EXPECT_EQ(saved, (std::vector<long long>{1, 2, 3}));
}

}  // namespace
