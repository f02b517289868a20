#pragma once
// Writing the frames of a plan: every frame's lines checked before the first is warped,
// then each frame rendered and handed to a saver, which runs on a second thread while the
// next frame is warped. The first frame that cannot be saved ends the run: nothing after
// it is written.

#include <QImage>
#include <QString>
#include <functional>
#include <vector>

#include "cli_output.h"
#include "frame_plan.h"
#include "geometry.h"
#include "refusal.h"
#include "template_file.h"

// Whether the pairs of a frame can be warped: empty when they can, else why not.
using FrameCheck = std::function<QString(const PlannedFrame& frame,
                                         const std::vector<LinePair>& moment, bool& anySingular)>;
// The picture of a frame, from the pairs of its moment; rows go to the bar.
using FrameRender = std::function<QImage(const PlannedFrame& frame,
                                         const std::vector<LinePair>& moment, ProgressBar& bar)>;
// Writes one frame; called in order, one at a time, on a thread of its own.
using FrameSaver = std::function<Refusal(const PlannedFrame& frame, const QImage& picture)>;

struct FrameJob {
    const JobOptions* opt = nullptr;
    FramePlan plan;
    QByteArray output;  // OUTPUT as given: a file, a pattern or a video
    const TemplateData* stored = nullptr;
    QString templateName;  // what a refusal of one moment's pairs is about
    FrameCheck check;
    FrameRender render;
    FrameSaver save;
    std::function<Refusal()> finish;  // after the last frame was saved (a video's end)
    // Whether a frame is saved while the next is made: for small pictures, where the time
    // pays; a large frame is saved first, so that no more pictures are held than the job's.
    bool overlapSaves = true;
};

// Runs the job; anySingular says whether a frame had a singular pair.
Refusal WriteFrames(const FrameJob& job, ProgressBar& bar, bool& anySingular);
