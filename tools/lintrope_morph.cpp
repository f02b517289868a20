// lintrope-morph: two pictures morphed into each other. At each moment both are warped
// toward the lines of that moment, the first from its source lines and the second from
// its target lines, and the two warps are dissolved.

#include <cstdint>
#include <vector>

#include "dissolve.h"
#include "face_job.h"
#include "job_run.h"
#include "picture_warp.h"
#include "program.h"
#include "warp_command.h"

namespace {

// The pairs that take INPUT1 to the moment: its lines (the stored targets) as sources.
void FromTargets(const TemplateData& stored, const std::vector<LinePair>& moment,
                 std::vector<LinePair>& out) {
    out.resize(moment.size());
    for (std::size_t i = 0; i < moment.size(); ++i) {
        out[i].source = stored.pairs[i].target;
        out[i].target = moment[i].target;
    }
}

// a's pixels become the dissolve of a and b at weight m; both are Format_RGB32.
void DissolveInto(QImage& a, const QImage& b, std::uint32_t m) {
    for (int y = 0; y < a.height(); ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(a.scanLine(y));
        const auto* other = reinterpret_cast<const std::uint32_t*>(b.constScanLine(y));
        Dissolve(row, other, row, static_cast<std::size_t>(a.width()), m);
        for (int x = 0; x < a.width(); ++x) row[x] |= 0xFF000000u;
    }
}

// The job's template: read from TEMPLATE, or made from the faces of the two pictures.
Refusal Prepare(CommandLine& line, const QImage& first, JobRun& run) {
    JobOptions& opt = line.opt;
    if (!opt.faces) {
        ArgPath templatePath(line.operands[0]);
        QByteArray bytes;
        if (Refusal refused = ReadTemplateBytes(templatePath, bytes); refused.Refused())
            return refused;
        return PrepareJob(opt, templatePath.Shown(), bytes, first.size(), run.job);
    }
    TemplateData made;
    if (Refusal refused = MakeFaceTemplate(line, made); refused.Refused()) return refused;
    opt.wholeArea = true;
    return PrepareJob(opt, ArgPath(line.operands[0]).Shown(), std::move(made), first.size(),
                      run.job);
}

Refusal Run(CommandLine& line) {
    JobOptions& opt = line.opt;
    // With --faces there is no TEMPLATE: the operands are INPUT0 INPUT1 OUTPUT.
    const std::size_t in = opt.faces ? 0 : 1;
    JobRun run;
    if (Refusal refused = StartJob(line, line.operands[in + 2], run); refused.Refused())
        return refused;
    ArgPath input0(line.operands[in]), input1(line.operands[in + 1]);
    QImage first, second;
    if (Refusal refused = LoadInput(input0, opt, first, &run.extras); refused.Refused())
        return refused;
    if (Refusal refused = LoadInput(input1, opt, second); refused.Refused()) return refused;
    if (first.size() != second.size())
        return Refuse(ExitRefused, {},
                      QString("%1 is %2 and %3 is %4: a morph needs pictures of one size.")
                          .arg(input0.Shown(), SizeText(first.width(), first.height()),
                               input1.Shown(), SizeText(second.width(), second.height())));
    if (Refusal refused = Prepare(line, first, run); refused.Refused()) return refused;
    // The warps read both pictures as they are, for the whole run.
    ClearTopByte(first);
    ClearTopByte(second);
    const PreparedJob& job = run.job;
    const int rows = job.area.height;
    run.picture = first.size();
    ShowProgress(run, 2 * rows);
    const auto copied = [&](const PlannedFrame& f) {
        return opt.exactEnds && (f.t == 0 || f.t == 1);
    };
    std::vector<LinePair> fromTargets;
    const auto check = [&](const PlannedFrame& frame, const std::vector<LinePair>& moment,
                           bool& anySingular) {
        if (copied(frame)) return QString();
        FromTargets(job.stored, moment, fromTargets);
        const int count = static_cast<int>(moment.size());
        const PairScan scan0 = ScanPairs(moment.data(), count);
        const PairScan scan1 = ScanPairs(fromTargets.data(), count);
        anySingular = anySingular || scan0.anySingular || scan1.anySingular;
        if (!scan0.anyUsable) return QString(MsgAllSingular);
        if (!scan1.anyUsable)
            return QString(
                "All pairs are singular on the second picture's side: its lines "
                "(the template's target lines) have no length.");
        return QString();
    };
    const auto render = [&](const PlannedFrame& frame, const std::vector<LinePair>& moment,
                            ProgressBar& bar) {
        if (copied(frame)) {
            QImage end = (frame.t == 0 ? first : second).copy();
            SetOpaque(end);
            return end;
        }
        const int count = static_cast<int>(moment.size());
        // The warps are made beside the pictures, not in copies of them: with both inputs
        // that is four pictures at the most.
        QImage warped0 = first.copy();
        WarpPictureBeside(first, warped0, moment.data(), count, job.area, job.params,
                          job.fixBorders, [&bar](int row) { bar.Row(row); });
        FromTargets(job.stored, moment, fromTargets);
        QImage warped1 = second.copy();
        WarpPictureBeside(second, warped1, fromTargets.data(), count, job.area, job.params,
                          job.fixBorders, [&bar, rows](int row) { bar.Row(rows + row); });
        DissolveInto(warped0, warped1, DissolveWeight(frame.dissolveT));
        return warped0;
    };
    return WriteJob(run, check, render);
}

}  // namespace

int main(int argc, char** argv) {
    return ProgramMain(argc, argv, "lintrope-morph", Run);
}
