/*
 * Works out which output indices a run covers and what each of them shows, and tests whether a
 * frame's file is already there. MakeFramePlan comes first; PlanFrame then derives any frame
 * without needing the ones before it.
 */
#include "frame_plan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

double Eased(Ease ease, double t) {
    // A t outside 0 to 1 comes back unchanged, where the cubic would turn back: 1.5 would give 0.
    // Inside, Smooth takes 0.25 to 0.15625.
    if (ease == Ease::Linear || t <= 0 || t >= 1) return t;
    return t * t * (3 - 2 * t);
}

QString MakeFramePlan(const JobOptions& opt, bool video, FramePlan& plan) {
    plan = {};
    plan.sequence = opt.frames > 0;
    plan.video = video;
    if (!plan.sequence) return {};
    plan.count = opt.frames + 2 * opt.hold;
    plan.first = opt.rangeGiven ? opt.first : 0;
    plan.last = opt.rangeGiven ? opt.last : plan.count - 1;
    if (plan.last >= plan.count)
        return QString("--range %1-%2: there are frames 0 to %3")
            .arg(opt.first)
            .arg(opt.last)
            .arg(plan.count - 1);
    return {};
}

PlannedFrame PlanFrame(const JobOptions& opt, const FramePlan& plan, const QByteArray& output,
                       long long index) {
    PlannedFrame frame;
    frame.index = index;
    if (!plan.sequence) {
        frame.t = frame.dissolveT = opt.t;
        frame.name = output;
        return frame;
    }
    // The holds repeat the end moments: with 10 frames and a hold of 3, indices 0 to 3 give k = 0
    // and 12 to 15 give k = 9.
    frame.k = std::clamp(index - opt.hold, 0LL, opt.frames - 1);
    const double t = FrameTime(frame.k, opt.frames);
    frame.t = Eased(opt.ease, t);
    frame.dissolveT = Eased(opt.dissolveEase, t);
    frame.name = plan.video ? output : FrameName(opt.pattern, index + opt.startNumber);
    return frame;
}

bool FrameFileIsWhole(const QByteArray& name) {
    struct stat info {};
    if (::stat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0)
        return false;
    // stat does not tell whether the file may be read, so one byte is read as proof. The test for
    // a regular file comes first, since opening a pipe could block.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char byte = 0;
    const bool readable = ::read(fd, &byte, 1) == 1;
    ::close(fd);
    return readable;
}
