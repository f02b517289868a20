// check and map: the field of a warp looked at without warping: where it folds, and the
// source position it samples for every pixel.

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <vector>

#include "cli_output.h"
#include "commands.h"
#include "fold_report.h"
#include "job_io.h"
#include "large_buffer.h"
#include "map_writers.h"
#include "output_file.h"
#include "prepared_job.h"
#include "warp_command.h"

namespace {

// The pairs of the template at the moment asked for, on the work area asked for: a
// picture's (by the warp's rules), --size WxH, or the template's own.
struct Field {
    // Holds what both commands read later: the work area, the warp parameters, the border setting
    // and the stored template.
    PreparedJob job;
    // The stored pairs moved to the moment opt.t. Once PrepareField succeeds, there is at least
    // one pair and at least one of them is usable.
    std::vector<LinePair> pairs;
};

Refusal PrepareField(CommandLine& line, bool withPicture, Field& field) {
    JobOptions& opt = line.opt;
    ArgPath templatePath(line.operands[0]);
    // These values are not used again; reading them here refuses bad parameters before a picture
    // or template is loaded.
    WarpParams params;
    if (Refusal refused = ReadParams(opt, params); refused.Refused()) return refused;
    QByteArray bytes;
    QSize size;
    if (withPicture) {
        ArgPath picture(line.operands[1]);
        QImage image;
        if (Refusal refused = LoadInput(picture, opt, image); refused.Refused()) return refused;
        // Only the size is needed, so the pixels are released at the end of this block.
        size = image.size();
    }
    if (Refusal refused = ReadTemplateBytes(templatePath, bytes); refused.Refused()) return refused;
    if (!withPicture && opt.Given("--size")) {
        size = {opt.sizeWidth, opt.sizeHeight};
        opt.wholeArea = true;
    } else if (!withPicture) {
        // Decoded here just to learn the area the template was drawn on; PrepareJob gets the same
        // bytes again together with that size.
        TemplateData own;
        const TemplateStatus status = DecodeTemplateAnySize(bytes, own);
        if (status != TemplateStatus::Ok)
            return Refuse(ExitRefused, templatePath.Shown(), TemplateMessage(status));
        size = {own.area.width, own.area.height};
        opt.wholeArea = true;
    }
    if (size.width() <= 0 || size.height() <= 0)
        return Refuse(ExitRefused, templatePath.Shown(), MsgTemplateInvalid);
    if (Refusal refused = PrepareJob(opt, templatePath.Shown(), bytes, size, field.job);
        refused.Refused())
        return refused;
    const TemplateData& stored = field.job.stored;
    // PairsAt writes straight into this storage, so it must have its full length first.
    field.pairs.resize(stored.pairs.size());
    PairsAt(stored.pairs.data(), static_cast<int>(field.pairs.size()), opt.t, opt.motion,
            field.pairs.data());
    if (field.pairs.empty())
        return Refuse(ExitRefused, templatePath.Shown(), "the template has no pairs");
    // One usable pair is enough: singular pairs beside it do not refuse the field.
    if (!ScanPairs(field.pairs.data(), static_cast<int>(field.pairs.size())).anyUsable)
        return Refuse(ExitRefused, templatePath.Shown(), MsgAllSingular);
    return {};
}

// Works on a copy of the parameters, so that a can be varied while the job keeps its own. The mask
// may be null when only the counts are wanted.
FoldCheck CheckField(const Field& field, double a, std::uint8_t* mask) {
    WarpParams params = field.job.params;
    params.a = a;
    return CheckFolds(field.pairs.data(), static_cast<int>(field.pairs.size()), field.job.area,
                      params, field.job.fixBorders, mask);
}

}  // namespace

Refusal RunCheck(CommandLine& line) {
    const JobOptions& opt = line.opt;
    const ArgPath maskPath(opt.mask);
    // The mask's format is settled first, so a name that cannot be used is refused before the
    // field is computed.
    PictureFormat maskFormat = PictureFormat::Png;
    if (!opt.mask.isEmpty())
        if (Refusal refused = MaskFormat(maskPath, maskFormat); refused.Refused()) return refused;
    Field field;
    if (Refusal refused = PrepareField(line, line.operands.size() == 2, field); refused.Refused())
        return refused;
    const WorkArea area = field.job.area;
    // One byte for each pixel of the area. The cast comes before the multiplication so that the
    // product is formed in size_t, not int.
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(area.width) * area.height);
    const FoldCheck check = CheckField(field, field.job.params.a, mask.data());
    // Each call runs the whole check again with another a. It passes no mask, so the one filled
    // above still shows the folds at the job's own a.
    const auto foldsAt = [&](double a) { return CheckField(field, a, nullptr).folds.folded; };
    for (const QString& text : FoldLines(check, field.job.params.a, foldsAt))
        std::printf("%s\n", text.toLocal8Bit().constData());
    // Sends the report out before the mask is saved, so it has been printed even if saving is
    // refused.
    std::fflush(stdout);
    if (!opt.mask.isEmpty())
        if (Refusal refused =
                SaveOutput(opt.mask, FoldMaskPicture(mask.data(), area), maskFormat, opt, nullptr);
            refused.Refused())
            return refused;
    // Folds are a result and not an error: they show in the exit code alone, with both texts left
    // empty.
    return {FieldIsClean(check.folds) ? ExitDone : ExitFolds, {}, {}};
}

Refusal RunMap(CommandLine& line) {
    const JobOptions& opt = line.opt;
    const ArgPath output(line.operands.back());
    MapFormat format = MapFormat::Flo;
    if (!MapFormatOfName(output.Shown(), format))
        return Refuse(ExitUsage, {}, "OUT ends in .flo or .pfm");
    Field field;
    if (Refusal refused = PrepareField(line, line.operands.size() == 3, field); refused.Refused())
        return refused;
    const WorkArea area = field.job.area;
    if (const QString tooLarge = MapSizeProblem(format, area.width, area.height);
        !tooLarge.isEmpty())
        return Refuse(ExitRefused, output.Shown(), tooLarge);
    const std::size_t width = static_cast<std::size_t>(area.width);
    // The first position that is not finite, row by row; a map holding one is refused
    // unless --nan-outside writes NaN there.
    long long firstBad = -1;
    // Finiteness is tested after narrowing, because a double such as 1e39 becomes infinite as a
    // float. If either coordinate is bad, both become NaN. Rows must come one at a time, as
    // firstBad is shared between calls.
    const auto convert = [&](int y, const double* sx, const double* sy, float* u, float* v) {
        for (std::size_t x = 0; x < width; ++x) {
            const float fx = static_cast<float>(sx[x]), fy = static_cast<float>(sy[x]);
            const bool finite = std::isfinite(fx) && std::isfinite(fy);
            if (!finite && firstBad < 0) firstBad = static_cast<long long>(y) * area.width + x;
            // The offset is taken in double and narrowed afterwards: 3000.0001 narrowed first
            // would become 3000, and the offset at x = 3000 would be 0 instead of 0.0001.
            u[x] = !finite        ? std::nanf("")
                   : opt.relative ? static_cast<float>(sx[x] - double(x))
                                  : fx;
            v[x] = !finite        ? std::nanf("")
                   : opt.relative ? static_cast<float>(sy[x] - double(y))
                                  : fy;
        }
    };
    // Call only when firstBad is set. It splits the index back into x and y: in an area 640 wide,
    // 1285 gives 5, 2.
    const auto noFiniteValue = [&] {
        return Refuse(ExitRefused, ArgPath(line.operands[0]).Shown(),
                      QString("the map has no finite value at %1, %2 (--nan-outside writes NaN "
                              "there)")
                          .arg(firstBad % area.width)
                          .arg(firstBad / area.width));
    };
    const auto positions = [&](const PositionRow& row) {
        PositionRows(field.pairs.data(), static_cast<int>(field.pairs.size()), area,
                     field.job.params, field.job.fixBorders, row);
    };

    // A new file, or one that replaces a regular file, is written as the rows come: it is
    // put in place only at the end, so a refused map leaves the name as it was.
    QString reason;
    const QByteArray name = output.Raw();
    struct stat info {};
    // stat follows links, so a link to a regular file counts as one. Any error other than a
    // missing name leads to the path below.
    if (::stat(name.constData(), &info) == 0 ? S_ISREG(info.st_mode) : errno == ENOENT) {
        OutputFile file(name);
        if (!file.Open(&reason)) return NotWritten(output.Shown(), reason);
        // When the file would be written in place, nothing is sent here; control leaves the block,
        // which closes this object before WriteMap opens the name.
        if (!file.InPlace()) {
            MapRows rows(file, format, area.width, area.height);
            std::vector<float> first(width), second(width);
            bool written = rows.Begin();
            // The callback cannot stop the computation, so after a failed write or a refused value
            // the remaining rows are still computed but no longer written.
            positions([&](int y, const double* sx, const double* sy) {
                convert(y, sx, sy, first.data(), second.data());
                if (written && (firstBad < 0 || opt.nanOutside))
                    written = rows.Row(y, first.data(), second.data());
            });
            // Asked before the write result, so a bad position is what gets reported if both went
            // wrong.
            if (firstBad >= 0 && !opt.nanOutside) return noFiniteValue();
            if (!written) return NotWritten(output.Shown(), file.Error());
            if (!file.Commit(&reason)) return NotWritten(output.Shown(), reason);
            return {};
        }
    }
    // A device or a FIFO is written in place: every value is known before the first byte
    // goes out, kept as the float32 the file holds (on huge pages: at 24 megapixels, some
    // hundred page faults instead of 47,000).
    LargeArray<float> values(width * static_cast<std::size_t>(area.height) * 2);
    std::vector<float> first(width), second(width);
    positions([&](int y, const double* sx, const double* sy) {
        convert(y, sx, sy, first.data(), second.data());
        // Each pixel takes two neighbouring floats: with a width of 100, the pixel at x = 3, y = 2
        // is at 406 and 407.
        float* row = values.data() + static_cast<std::size_t>(y) * width * 2;
        for (std::size_t x = 0; x < width; ++x) {
            row[2 * x] = first[x];
            row[2 * x + 1] = second[x];
        }
    });
    if (firstBad >= 0 && !opt.nanOutside) return noFiniteValue();
    // Finds a row by its y, so the rows can be asked for in any order.
    const auto row = [&](int y, float* u, float* v) {
        const float* from = values.data() + static_cast<std::size_t>(y) * width * 2;
        for (std::size_t x = 0; x < width; ++x) {
            u[x] = from[2 * x];
            v[x] = from[2 * x + 1];
        }
    };
    if (!WriteMap(name, format, area.width, area.height, row, &reason))
        return NotWritten(output.Shown(), reason);
    return {};
}
