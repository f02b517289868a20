/*
 * Runs a frame job in two passes: CheckAll goes through the plan and can refuse it before any
 * picture is made, then WriteFrames renders each frame on the calling thread and hands it to an
 * asynchronous save. The single future, pending, links the two, so at most one save runs at a time
 * and its refusal is seen at the next wait.
 */
#include "frame_writer.h"

#include <chrono>
#include <future>

namespace {

std::vector<LinePair> MomentOf(const FrameJob& job, const PlannedFrame& frame) {
    const TemplateData& stored = *job.stored;
    std::vector<LinePair> moment(stored.pairs.size());
    PairsAt(stored.pairs.data(), static_cast<int>(moment.size()), frame.t, job.opt->motion,
            moment.data());
    return moment;
}

// Every moment to be written, checked before anything is written; each moment once.
Refusal CheckAll(const FrameJob& job, bool& anySingular) {
    // Held frames share a k and follow each other, so comparing with the last k is enough. k is
    // never negative, so -1 matches none.
    long long lastK = -1;
    for (long long i = job.plan.first; i <= job.plan.last; ++i) {
        const PlannedFrame frame = PlanFrame(*job.opt, job.plan, job.output, i);
        if (job.plan.sequence && frame.k == lastK) continue;
        lastK = frame.k;
        const QString refused = job.check(frame, MomentOf(job, frame), anySingular);
        if (refused.isEmpty()) continue;
        if (!job.plan.sequence) return Refuse(ExitRefused, job.templateName, refused);
        return Refuse(ExitRefused, {},
                      QString("frame %1 (t = %2): %3").arg(frame.k).arg(frame.t).arg(refused));
    }
    return {};
}

QString Remaining(double seconds) {
    // Rounded before it is split, so 59.6 seconds shows as 1:00; 3725 seconds shows as 1:02:05.
    const long long s = static_cast<long long>(seconds + 0.5);
    return s >= 3600 ? QString("%1:%2:%3")
                           .arg(s / 3600)
                           .arg(s / 60 % 60, 2, 10, QChar('0'))
                           .arg(s % 60, 2, 10, QChar('0'))
                     : QString("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QChar('0'));
}

}  // namespace

Refusal WriteFrames(const FrameJob& job, ProgressBar& bar, bool& anySingular) {
    if (Refusal refused = CheckAll(job, anySingular); refused.Refused()) return refused;
    const FramePlan& plan = job.plan;
    const auto start = std::chrono::steady_clock::now();
    long long done = 0;
    std::future<Refusal> pending;
    for (long long i = plan.first; i <= plan.last; ++i) {
        const PlannedFrame frame = PlanFrame(*job.opt, plan, job.output, i);
        if (plan.sequence && !plan.video && job.opt->skipExisting && FrameFileIsWhole(frame.name))
            continue;
        if (plan.sequence) {
            QString label = QString("Frame %1/%2").arg(i + 1).arg(plan.count);
            // The mean needs one rendered frame, and skipped ones do not count in it. With 4 done
            // in 20 seconds and 6 to go, this one included, the label says 0:30.
            if (done > 0) {
                const double each =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
                        .count() /
                    double(done);
                label += " (" + Remaining(each * double(plan.last - i + 1)) + " left)";
            }
            bar.SetLabel(label);
        }
        if (!job.overlapSaves && pending.valid())
            if (Refusal refused = pending.get(); refused.Refused()) return refused;
        QImage picture = job.render(frame, MomentOf(job, frame), bar);
        ++done;
        // The previous save must end before the next starts, which keeps the frames in order; if
        // it failed, the picture just made is dropped.
        if (pending.valid())
            if (Refusal refused = pending.get(); refused.Refused()) return refused;
        if (!plan.sequence) bar.Stage("Writing");
        // job is captured by reference. An exception from a later render cannot leave the save
        // running without it, because the future of std::async waits for its task when destroyed.
        pending = std::async(std::launch::async, [&job, frame, picture = std::move(picture)] {
            return job.save(frame, picture);
        });
    }
    // No next frame collects the last save, and finish may run only once that save has succeeded.
    if (pending.valid())
        if (Refusal refused = pending.get(); refused.Refused()) return refused;
    if (job.finish) return job.finish();
    return {};
}
