// scale, lerp and reverse: a template carried onto another work area, taken at one
// moment, or turned around.

#include <cstdint>
#include <limits>
#include <utility>

#include "cli_output.h"
#include "commands.h"
#include "line_moments.h"
#include "line_scale.h"
#include "prepared_job.h"
#include "strict_number.h"
#include "template_io.h"

// The output is tested before the template is loaded, and the aspect ratio before a coordinate
// moves, so a refusal leaves the destination unwritten. WriteTemplate runs only once the scaled
// lines have passed the finite check.
Refusal RunScale(CommandLine& line) {
    const JobOptions& opt = line.opt;
    if (!opt.Given("--to")) return Refuse(ExitUsage, {}, "--to WxH is required");
    const QByteArray& output = line.operands[1];
    if (Refusal refused = TemplateOutput(output); refused.Refused()) return refused;
    ArgPath file(line.operands[0]);
    TemplateData stored;
    if (Refusal refused = LoadFinite(file, stored); refused.Refused()) return refused;
    // A copy of the old size: ScalePairs and the weight hint below need it, the latter after
    // stored.area has been overwritten.
    const WorkArea from = stored.area, target{opt.toWidth, opt.toHeight};
    if (from.width <= 0 || from.height <= 0)
        return Refuse(ExitRefused, file.Shown(),
                      "the template's work area " + SizeText(from) + " holds no pixels");
    // From 400 x 300, a target of 800 x 600 passes, while 800 x 800 needs --stretch.
    if (!opt.stretch && !SameAspect(from, target))
        return Refuse(ExitRefused, file.Shown(),
                      "the template's " + SizeText(from) + " and " + SizeText(target) +
                          " differ in aspect ratio; --stretch scales the axes apart");
    ScalePairs(stored.pairs.data(), static_cast<int>(stored.pairs.size()), from, target);
    // The lines were finite when loaded, so a value that fails here overflowed in the scaling
    // itself.
    if (!AllFinite(stored.pairs))
        return Refuse(ExitRefused, file.Shown(),
                      "a coordinate grows beyond the largest number on " + SizeText(target));
    // The area has to change together with the pairs, since their coordinates are measured on it.
    stored.area = target;
    if (Refusal refused = WriteTemplate(output, stored); refused.Refused()) return refused;
    // Scaling an offset of 1 gives the bare factor; a factor of exactly 1 leaves nothing to
    // advise, so the hint is skipped.
    const double factor = ScaleWeightOffset(1, from, target);
    if (factor != 1 && !opt.quiet)
        Say(QString("scale a by %1 for the same warp (lintrope-warp -a %2 for the default 0.001)")
                .arg(QString::number(factor, 'g', 6))
                .arg(QString::number(ScaleWeightOffset(0.001, from, target), 'g', 6)));
    return {};
}

// Replaces the stored pairs with those of moment T and keeps the work area. T is parsed and
// range-checked before the template is opened, and both 0 and 1 are accepted.
Refusal RunLerp(CommandLine& line) {
    const QByteArray& output = line.operands[2];
    if (Refusal refused = TemplateOutput(output); refused.Refused()) return refused;
    double t = 0;
    if (!ReadStrictDouble(line.operands[1].toStdString(), t) || t < 0 || t > 1)
        return Refuse(ExitUsage, {},
                      "the moment T is a number from 0 to 1, not '" +
                          ArgPath(line.operands[1]).Shown() + "'");
    ArgPath file(line.operands[0]);
    TemplateData stored;
    if (Refusal refused = LoadFinite(file, stored); refused.Refused()) return refused;
    // A buffer of its own, one slot for each stored pair, so that PairsAt does not write over the
    // pairs it is still reading.
    std::vector<LinePair> moment(stored.pairs.size());
    PairsAt(stored.pairs.data(), static_cast<int>(stored.pairs.size()), t, line.opt.motion,
            moment.data());
    stored.pairs = std::move(moment);
    return WriteTemplate(output, stored);
}

// Exchanges the two lines of each pair; pair order and work area stay, so reversing twice restores
// the coordinates.
Refusal RunReverse(CommandLine& line) {
    const QByteArray& output = line.operands[1];
    if (Refusal refused = TemplateOutput(output); refused.Refused()) return refused;
    ArgPath file(line.operands[0]);
    TemplateData stored;
    if (Refusal refused = LoadFinite(file, stored); refused.Refused()) return refused;
    for (LinePair& pair : stored.pairs) {
        // p goes with p and q with q: crossing them would also flip the direction of both lines.
        std::swap(pair.source.p, pair.target.p);
        std::swap(pair.source.q, pair.target.q);
    }
    return WriteTemplate(output, stored);
}
