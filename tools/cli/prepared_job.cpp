/*
 * Turns the options, a template and a picture's size into a PreparedJob, or into a Refusal for the
 * caller to report. Both PrepareJob overloads parse the parameters first, choose the work area,
 * then take the pairs from bytes or from a template in memory, and meet in Finish. Finish scales
 * for --fit, checks a and settles the borders. After a refusal the job may be partly filled, so
 * Refused() must be tested before the job is used.
 */
#include "prepared_job.h"

#include <algorithm>
#include <cmath>

#include "bounded_read.h"
#include "line_scale.h"
#include "warp_command.h"

namespace {

constexpr qint64 LargestTemplate =
    TemplateHeaderSize + qint64{TemplateRecordSize} * TemplateMaxPairs;

// --fit implies the whole picture, even without --area whole. Otherwise each side is the view's,
// cut to the picture's where that is smaller.
WorkArea AreaFor(const JobOptions& opt, QSize picture) {
    return opt.wholeArea || opt.fit ? WorkArea{picture.width(), picture.height()}
                                    : WorkArea{std::min(ViewSize.width, picture.width()),
                                               std::min(ViewSize.height, picture.height())};
}

// The stored pairs scaled onto the whole picture, a along unless --keep-a.
Refusal FitOnto(const JobOptions& opt, const QString& name, WorkArea area, PreparedJob& job) {
    const WorkArea from = job.stored.area;
    // An empty area gives no scale to work from, so it is refused before the aspect test and the
    // scaling.
    if (from.width <= 0 || from.height <= 0) return Refuse(ExitRefused, name, MsgTemplateInvalid);
    if (!opt.stretch && !SameAspect(from, area))
        return Refuse(ExitRefused, name,
                      QString("the template's %1 and the picture's %2 differ in aspect ratio; "
                              "--stretch scales the axes apart")
                          .arg(SizeText(from), SizeText(area)));
    ScalePairs(job.stored.pairs.data(), static_cast<int>(job.stored.pairs.size()), from, area);
    if (!opt.keepA) job.params.a = ScaleWeightOffset(job.params.a, from, area);
    job.stored.area = area;
    return {};
}

// Needs job.stored and job.params already filled, since --fit rewrites both in place.
Refusal Finish(const JobOptions& opt, const QString& name, WorkArea area, PreparedJob& job) {
    job.area = area;
    if (opt.fit)
        if (Refusal refused = FitOnto(opt, name, area, job); refused.Refused()) return refused;
    // Tested after the scaling, which can push a parsed a out of range. A NaN would pass a <= 0,
    // hence isfinite as well.
    if (!std::isfinite(job.params.a) || job.params.a <= 0)
        return Refuse(ExitRefused, {},
                      "The parameter 'a' is out of range once scaled onto the picture.");
    // -1 leaves the choice to the template; 0 and 1 from the command line override it.
    job.fixBorders = opt.fixBorders < 0 ? job.stored.fixBorders != 0 : opt.fixBorders == 1;
    return {};
}

}  // namespace

QString SizeText(int width, int height) {
    return QString("%1x%2").arg(width).arg(height);
}

QString SizeText(WorkArea area) {
    return SizeText(area.width, area.height);
}

Refusal ReadParams(const JobOptions& opt, WarpParams& params) {
    const ParamCheck check = ParseWarpParams(opt.a, opt.b, opt.p, params);
    if (check.status == ParamStatus::Ok) return {};
    return Refuse(ExitRefused, {}, QString::fromStdString(ParamMessage(check)));
}

Refusal ReadTemplateBytes(ArgPath& file, QByteArray& bytes) {
    // Only a failed read is refused here; what the bytes hold is judged later, when PrepareJob
    // decodes them.
    if (ReadBounded(&file, LargestTemplate, bytes, nullptr) == BoundedStatus::Failed)
        return Refuse(ExitRefused, file.Shown(), MsgTemplateCannotOpen);
    return {};
}

Refusal PrepareJob(const JobOptions& opt, const QString& templateName, const QByteArray& bytes,
                   QSize picture, PreparedJob& job) {
    if (Refusal refused = ReadParams(opt, job.params); refused.Refused()) return refused;
    const WorkArea area = AreaFor(opt, picture);
    const TemplateStatus status = opt.fit ? DecodeTemplateAnySize(bytes, job.stored)
                                          : DecodeTemplate(bytes, area, job.stored);
    if (status == TemplateStatus::Incompatible) {
        QString why = TemplateMessage(status);
        TemplateData any;
        // Decoded a second time without the area check, only to learn the template's own size for
        // the hint.
        if (DecodeTemplateAnySize(bytes, any) == TemplateStatus::Ok)
            why += QString(
                       "\nIt was drawn on %1 and the work area is %2; --fit scales it onto "
                       "the whole picture.")
                       .arg(SizeText(any.area), SizeText(area));
        return Refuse(ExitRefused, templateName, why);
    }
    if (status != TemplateStatus::Ok)
        return Refuse(ExitRefused, templateName, TemplateMessage(status));
    return Finish(opt, templateName, area, job);
}

Refusal PrepareJob(const JobOptions& opt, const QString& templateName, TemplateData stored,
                   QSize picture, PreparedJob& job) {
    if (Refusal refused = ReadParams(opt, job.params); refused.Refused()) return refused;
    const WorkArea area = AreaFor(opt, picture);
    // Without --fit both sides must match exactly, as no scaling follows.
    if (!opt.fit && (stored.area.width != area.width || stored.area.height != area.height))
        return Refuse(ExitRefused, templateName, MsgTemplateIncompatible);
    job.stored = std::move(stored);
    return Finish(opt, templateName, area, job);
}
