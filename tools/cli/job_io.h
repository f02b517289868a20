#pragma once
// The pictures of a job: its inputs read, the output's kind decided before any work, and
// pictures written in the chosen format with what the input carried.

#include <QImage>

#include "arg_path.h"
#include "job_options.h"
#include "picture_file.h"
#include "refusal.h"
#include "template_file.h"

// What OUTPUT is: a picture (a file, a frame pattern or -), or a video of the frames.
enum class OutputKind { Picture, Video };

struct OutputChoice {
    OutputKind kind = OutputKind::Picture;
    PictureFormat format = PictureFormat::Bmp;
    QString videoKind;  // "mp4", "webm", "gif"
};

// Decides OUTPUT's kind and format from -f and its name, before any work: a known image
// kind with no writer here is refused (exit 3), a video only for sequences, and - only
// with -f. A usage problem comes back with status ExitUsage.
Refusal DecideOutput(const JobOptions& opt, const ArgPath& output, OutputChoice& choice);

// That the place of OUTPUT (or of a pattern's first frame) can take a file: its folder
// exists and may be written. Checked before the first warp.
Refusal CheckOutputPlace(const QByteArray& name);

// Reads a picture, with what it carries when extras is given.
Refusal LoadInput(ArgPath& path, const JobOptions& opt, QImage& picture,
                  PictureExtras* extras = nullptr);

// Writes picture at name (raw bytes; - is standard output) as the options say.
Refusal SaveOutput(const QByteArray& name, const QImage& picture, PictureFormat format,
                   const JobOptions& opt, const PictureExtras* extras);

// Writes a template at output, whole or not at all.
Refusal WriteTemplate(const QByteArray& output, const TemplateData& data);

// OUTPUT of a command that writes a template: a file, never "-".
Refusal TemplateOutput(const QByteArray& output);

// A mask or another picture written as it is (format by name, else PNG): masks are
// lossless, so JPEG and WebP are refused for them (exit 1).
Refusal MaskFormat(const ArgPath& output, PictureFormat& format);
