// preview: the small copy of a photograph that the window draws on.

#include <algorithm>
#include <cmath>

#include "cli_output.h"
#include "commands.h"
#include "job_io.h"
#include "warp.h"

namespace {

// The size a picture takes to fit within the window's views, its aspect kept: never
// larger than it is.
QSize PreviewSize(QSize picture) {
    const double s = std::min({double(ViewSize.width) / picture.width(),
                               double(ViewSize.height) / picture.height(), 1.0});
    return {std::max(1, static_cast<int>(std::lround(picture.width() * s))),
            std::max(1, static_cast<int>(std::lround(picture.height() * s)))};
}

}  // namespace

Refusal RunPreview(CommandLine& line) {
    const JobOptions& opt = line.opt;
    ArgPath input(line.operands[0]);
    const ArgPath output(line.operands[1]);
    OutputChoice choice;
    if (Refusal refused = DecideOutput(opt, output, choice); refused.Refused()) return refused;
    QImage picture;
    if (Refusal refused = LoadInput(input, opt, picture); refused.Refused()) return refused;
    const QSize size = PreviewSize(picture.size());
    // Area averaging when it shrinks: every pixel of the original counts.
    const QImage preview =
        size == picture.size()
            ? picture
            : picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                  .convertToFormat(QImage::Format_RGB32);
    if (Refusal refused = SaveOutput(output.Raw(), preview, choice.format, opt, nullptr);
        refused.Refused())
        return refused;
    if (!opt.quiet)
        Say(QString("%1 x %2 from %3 x %4: draw on it, save the template, and warp the original "
                    "with lintrope-warp --fit")
                .arg(size.width())
                .arg(size.height())
                .arg(picture.width())
                .arg(picture.height()));
    return {};
}
