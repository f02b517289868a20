#pragma once
// What a warp and a morph share around their frames: OUTPUT decided and checked before
// any work, the frames planned, each frame saved as a picture or into a video, and the
// closing word.

#include <QImage>
#include <memory>

#include "cli_output.h"
#include "command_line.h"
#include "frame_writer.h"
#include "job_io.h"
#include "prepared_job.h"

struct JobRun {
    CommandLine* line = nullptr;
    QByteArray output;  // OUTPUT or PATTERN as given
    OutputChoice choice;
    FramePlan plan;
    PictureExtras extras;  // what the (first) input carries, for the output
    PreparedJob job;
    QSize picture;  // the size of an input, and of every frame
    std::unique_ptr<ProgressBar> bar;
};

// Decides OUTPUT and the plan from the line alone (usage errors among them), before any
// file is read.
Refusal StartJob(CommandLine& line, const QByteArray& output, JobRun& run);

// The rows of a frame, once known (rowsPerFrame: all the warps of a frame).
void ShowProgress(JobRun& run, int rowsPerFrame);

// Checks the output's place, then writes the plan's frames (or the one moment) through
// check and render, and says "Done." (or that pairs were singular) unless quiet.
// after runs once every frame is written, before the closing word.
Refusal WriteJob(JobRun& run, const FrameCheck& check, const FrameRender& render,
                 const std::function<Refusal()>& after = {});
