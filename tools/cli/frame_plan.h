#pragma once
// Which frames a run writes, at which moments, under which names: pure functions of the
// options, so that a sequence split over runs or machines is the same as a whole one.

#include <QByteArray>
#include <QString>

#include "job_options.h"

struct PlannedFrame {
    long long index = 0;   // the frame's place in the output, holds counted
    long long k = 0;       // the moment's frame number, 0 .. N - 1
    double t = 1;          // the lines' moment
    double dissolveT = 1;  // the dissolve's moment (a morph's)
    QByteArray name;       // the file
};

struct FramePlan {
    bool sequence = false;          // --frames: else one moment, to OUTPUT
    bool video = false;             // one file for all the frames
    long long count = 1;            // frames in the output, holds counted
    long long first = 0, last = 0;  // the indices this run writes
};

// 3t² − 2t³ for Smooth, t for Linear; exactly 0 and 1 at the ends.
double Eased(Ease ease, double t);

// The plan of a run whose output is output (a file, a pattern or a video); a range past
// the last frame is refused, in the words of an input refusal.
QString MakeFramePlan(const JobOptions& opt, bool video, FramePlan& plan);

// The frame at output index (first <= index <= last).
PlannedFrame PlanFrame(const JobOptions& opt, const FramePlan& plan, const QByteArray& output,
                       long long index);

// Whether a frame's file is there whole, so that --skip-existing leaves it: a regular
// file that is not empty and can be read. (Frames are written whole or not at all.)
bool FrameFileIsWhole(const QByteArray& name);
