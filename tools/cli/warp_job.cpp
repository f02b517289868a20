/*
 * Runs a warp or morph program from its command line to its written pictures. RunJobProgram has
 * ReadJobLine fill JobOptions through the option table, then hands over to the program's run
 * function. The helpers for that function share one set of parameters: CheckOutputAndParams parses
 * them, PrepareWork then reads the template and may rescale a, and WriteMoments checks, renders
 * and saves. Helpers say their own failures, so a caller only passes on the status or the false it
 * gets. In the int helpers -1 means go on, as it is no ExitStatus.
 */
#include "warp_job.h"

#include <sys/stat.h>

#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <future>
#include <exception>

#include "cli_output.h"
#include "line_scale.h"
#include "strict_number.h"
#include "warp_command.h"

namespace {

// The global overload needs its :: here, because this one hides it inside the unnamed namespace.
QString SizeText(WorkArea area) {
    return ::SizeText(area.width, area.height);
}

// Works on the raw bytes of the name, so no text conversion can change it. Whatever makes stat
// fail counts as not existing.
bool FileExists(const QByteArray& raw) {
    struct stat info {};
    return ::stat(raw.constData(), &info) == 0;
}

// Saves picture at output in the chosen format; a failure is said.
bool SaveMoment(const JobOptions& opt, const ArgPath& output, const QImage& picture) {
    QString reason;
    const auto save = [&](const QString& path, QString* why) {
        return SavePicture(path, picture, opt.format, opt.quality, why);
    };
    if (WriteThrough(output, save, &reason)) return true;
    Say("Could not save image.");
    SayAbout(output, reason);
    return false;
}

}  // namespace

// The closures write straight into opt, so opt must outlive the table. When an option is repeated,
// the later value replaces the earlier one.
std::vector<OptionSpec> JobOptionTable(JobOptions& opt, bool morph) {
    // target is itself a reference, so capturing it by reference binds to the field in opt and
    // stays valid after flag returns.
    const auto flag = [](bool& target) {
        return [&target](const std::string&) {
            target = true;
            return QString();
        };
    };
    // The text is kept as given; CheckOutputAndParams parses a, b and p together once the whole
    // line is read.
    const auto param = [](std::string& target) {
        return [&target](const std::string& value) {
            target = value;
            return QString();
        };
    };
    std::vector<OptionSpec> table = {
        {'a', nullptr, true, param(opt.a)},
        {'b', nullptr, true, param(opt.b)},
        {'p', nullptr, true, param(opt.p)},
        {0, "fix-borders", false, [&opt](const std::string&) {
             opt.fixBorders = 1;
             return QString();
         }},
        {0, "no-fix-borders", false, [&opt](const std::string&) {
             opt.fixBorders = 0;
             return QString();
         }},
        {0, "area", true, [&opt](const std::string& v) {
             if (v != "view" && v != "whole") return QString("--area takes view or whole");
             opt.wholeArea = v == "whole";
             // Records that the area was asked for, so that --fit can be refused with an explicit
             // --area view but not with the default one.
             opt.areaGiven = true;
             return QString();
         }},
        {0, "fit", false, flag(opt.fit)},
        {0, "keep-a", false, flag(opt.keepA)},
        {0, "stretch", false, flag(opt.stretch)},
        {'f', "format", true, [&opt](const std::string& v) {
             if (!FormatNamed(QString::fromStdString(v), opt.format))
                 return QString("-f takes bmp, png, jpg, jpeg, tif, tiff or webp");
             // Keeps ReadJobLine from replacing this choice with the format of the output's name.
             opt.formatGiven = true;
             return QString();
         }},
        {0, "quality", true, [&opt](const std::string& v) {
             long long q = 0;
             if (!ReadStrictInt(v, 0, 100, q))
                 return QString("--quality takes a whole number from 0 to 100");
             opt.quality = static_cast<int>(q);
             return QString();
         }},
        {0, "t", true, [&opt](const std::string& v) {
             if (!ReadStrictDouble(v, opt.t) || opt.t < 0 || opt.t > 1)
                 return QString("--t takes a number from 0 to 1, not '%1'")
                     .arg(QString::fromLocal8Bit(v.c_str()));
             opt.tGiven = true;
             return QString();
         }},
        {0, "frames", true, [&opt](const std::string& v) {
             // opt.frames stays 0 without this option, and the rest of the file takes 0 to mean a
             // single moment. The minimum of 2 keeps the two cases apart.
             if (!ReadStrictInt(v, 2, MaxFrames, opt.frames))
                 return QString("--frames takes a whole number from 2 to %1").arg(MaxFrames);
             return QString();
         }},
        {0, "range", true, [&opt](const std::string& v) {
             // Splits at the first dash: 10-20 gives first 10 and last 20, both included. Whether
             // last is below --frames is left to WriteMoments, since --frames may come later on
             // the line.
             const std::size_t dash = v.find('-');
             if (dash == std::string::npos ||
                 !ReadStrictInt(std::string_view(v).substr(0, dash), 0, MaxFrames, opt.first) ||
                 !ReadStrictInt(std::string_view(v).substr(dash + 1), 0, MaxFrames, opt.last) ||
                 opt.first > opt.last)
                 return QString("--range takes A-B, whole numbers with A <= B");
             opt.rangeGiven = true;
             return QString();
         }},
        {0, "start-number", true, [&opt](const std::string& v) {
             if (!ReadStrictInt(v, 0, MaxFrames, opt.startNumber))
                 return QString("--start-number takes a whole number from 0 to %1").arg(MaxFrames);
             opt.startGiven = true;
             return QString();
         }},
        {0, "skip-existing", false, flag(opt.skipExisting)},
        {0, "threads", true, [](const std::string& v) {
             long long threads = 0;
             if (!ReadStrictInt(v, 1, 1024, threads))
                 return QString("--threads takes a whole number from 1 to 1024");
             // Takes effect as soon as it is read and leaves no trace in opt, unlike the other
             // options.
             SetWarpThreadLimit(static_cast<int>(threads));
             return QString();
         }},
        {0, "lines", true, [&opt](const std::string& v) {
             if (v != "endpoints" && v != "polar") return QString("--lines takes endpoints or polar");
             opt.motion = v == "polar" ? LineMotion::Polar : LineMotion::Endpoints;
             return QString();
         }},
        {'q', "quiet", false, flag(opt.quiet)},
        {'h', "help", false, flag(opt.help)},
        {0, "version", false, flag(opt.version)},
    };
    if (morph) table.push_back({0, "exact-ends", false, flag(opt.exactEnds)});
    if (!morph)
        table.push_back({0, "fold-mask", true, [&opt](const std::string& v) {
                             // Kept as bytes, like the positional file names, because it is a
                             // path.
                             opt.foldMask = QByteArray::fromStdString(v);
                             return QString();
                         }});
    return table;
}


// Checks run from the plain line to the rules between options, and each one is skipped once
// problem is set, so the first problem found is the one returned. files is touched only when the
// line is good.
QString ReadJobLine(int argc, char** argv, JobOptions& opt, std::size_t fileCount,
                    const char* fileNames, std::vector<ArgPath>& files) {
    // Four file names mark the morph, which decides between --exact-ends and --fold-mask in the
    // table.
    const ParsedLine line = ParseOptions(argc, argv, JobOptionTable(opt, fileCount == 4));
    // Returns no problem even for a bad line and leaves files empty, so the caller must test help
    // and version before it uses files.
    if (opt.help || opt.version) return {};
    QString problem = line.problem;
    if (problem.isEmpty() && line.positional.size() != fileCount)
        problem = QString("expected %1, got %2 file name%3")
                      .arg(fileNames)
                      .arg(line.positional.size())
                      .arg(line.positional.size() == 1 ? "" : "s");
    if (problem.isEmpty() && opt.fit && opt.areaGiven && !opt.wholeArea)
        problem = "--fit scales the template onto the whole picture: not with --area view";
    if (problem.isEmpty() && !opt.fit && (opt.keepA || opt.stretch))
        problem = QString(opt.keepA ? "--keep-a" : "--stretch") + " is only used with --fit";
    if (problem.isEmpty() && opt.frames && !opt.foldMask.isEmpty())
        problem = "--fold-mask goes with one warp: not with --frames";
    if (problem.isEmpty() && opt.frames && opt.tGiven)
        problem = "--t gives one moment: not with --frames";
    // These three only make sense for a sequence; the message names the first one given, in the
    // order range, start number, skip.
    if (problem.isEmpty() && !opt.frames && (opt.rangeGiven || opt.startGiven || opt.skipExisting))
        problem = QString(opt.rangeGiven   ? "--range"
                          : opt.startGiven ? "--start-number"
                                           : "--skip-existing") +
                  " is only used with --frames";
    if (problem.isEmpty() && opt.frames) {
        if (ParseFramePattern(line.positional.back(), opt.pattern, problem)) {
            // The highest number that will be written. With --frames 100, --range 10-200 and
            // --start-number 1 it is min(200, 99) + 1 = 100, which needs three digits and is
            // refused for a pattern two digits wide. A width of 0 sets no limit.
            const long long lastNumber =
                (opt.rangeGiven ? std::min(opt.last, opt.frames - 1) : opt.frames - 1) +
                opt.startNumber;
            if (opt.pattern.width > 0 && DigitsOf(lastNumber) > opt.pattern.width)
                problem = QString("the frame pattern's %1 digits are too few for frame number %2")
                              .arg(opt.pattern.width)
                              .arg(lastNumber);
        }
    }
    if (!problem.isEmpty()) return problem;
    files.clear();
    for (const QByteArray& name : line.positional) files.emplace_back(name);
    // The last name is the output or the pattern; its ending picks the format unless -f did.
    if (!opt.formatGiven) FormatOfName(files.back().Shown(), opt.format);
    return {};
}

QString SizeText(int width, int height) {
    return QString("%1x%2").arg(width).arg(height);
}

// Help and version come before problem, as ReadJobLine returns early for them with files still
// empty. Exceptions from run end here as a refusal.
int RunJobProgram(int argc, char** argv, const char* name, const char* usage,
                  std::size_t fileCount, const char* fileNames, const JobRun& run) {
    JobOptions opt;
    std::vector<ArgPath> files;
    const QString problem = ReadJobLine(argc, argv, opt, fileCount, fileNames, files);
    if (opt.help) {
        std::fputs(usage, stdout);
        return ExitDone;
    }
    if (opt.version) {
        std::printf("%s %s\n", name, LINTROPE_VERSION);
        return ExitDone;
    }
    if (!problem.isEmpty()) return UsageError(QString(name) + ": " + problem, usage);
    try {
        return run(opt, files);
    } catch (const std::exception& e) {
        // Storage for a picture that is too large, for instance: refuse it plainly.
        Say(QString::fromLocal8Bit(e.what()));
        return ExitRefused;
    }
}

// Meant to run before PrepareWork, which needs params filled. The format is tested first, so an
// output that cannot be written is reported ahead of a bad parameter.
int CheckOutputAndParams(const JobOptions& opt, const ArgPath& output, WarpParams& params) {
    if (!CanWritePicture(opt.format)) {
        SayAbout(output, QString("this installation cannot write %1 files")
                             .arg(QString(FormatName(opt.format)).toUpper()));
        return ExitNotWritten;
    }
    const ParamCheck check = ParseWarpParams(opt.a, opt.b, opt.p, params);
    if (check.status != ParamStatus::Ok) {
        Say(QString::fromStdString(ParamMessage(check)));
        return ExitRefused;
    }
    return -1;
}

// params.a must hold the parsed value on entry. With --fit it is scaled in place, so a second call
// with the same params would scale it again.
int PrepareWork(const JobOptions& opt, ArgPath& templatePath, QSize picture, WorkArea& area,
                TemplateData& stored, WarpParams& params) {
    area = opt.wholeArea || opt.fit ? WorkArea{picture.width(), picture.height()}
                                    : WorkArea{std::min(ViewSize.width, picture.width()),
                                               std::min(ViewSize.height, picture.height())};
    if (!PairsForArea(opt, templatePath, area, stored, params)) return ExitRefused;
    // The scaling may have taken a out of range, so it is tested again here, after PairsForArea.
    if (!std::isfinite(params.a) || params.a <= 0) {
        Say("The parameter 'a' is out of range once scaled onto the picture.");
        return ExitRefused;
    }
    return -1;
}

// The first two lines are there for every check; the others appear only when they have something
// to report. Scripts should therefore go by the words of a line, not by its position.
QStringList FoldLines(const FoldCheck& check, double a) {
    const FoldReport& f = check.folds;
    QStringList lines;
    // 3 folded cells of 1200 give 0.250%. With no cells the share is set to 0 rather than divided
    // by zero.
    lines << QString("folded %1 of %2 cells (%3%)")
                 .arg(f.folded)
                 .arg(f.cells)
                 .arg(f.cells ? 100.0 * double(f.folded) / double(f.cells) : 0.0, 0, 'f', 3);
    lines << QString("degenerate %1").arg(f.degenerate);
    if (f.undefined) lines << QString("undefined %1").arg(f.undefined);
    // A negative minX means that no smallest J was recorded.
    if (f.minX >= 0)
        lines << QString("smallest J %1 at %2 %3").arg(f.minJ, 0, 'g', 6).arg(f.minX).arg(f.minY);
    if (f.folded)
        lines << QString("folded box %1 %2 %3 %4").arg(f.left).arg(f.top).arg(f.right).arg(f.bottom);
    // index counts the file's pairs from 0, so 1 is added for the reader; a negative index means
    // there is no such pair.
    if (f.minX >= 0 && check.worst.index >= 0)
        lines << QString("heaviest pair at the worst cell: number %1 (pair %2 of the file%3)")
                     .arg(check.worst.number)
                     .arg(check.worst.index + 1)
                     .arg(check.worst.borderHeavier ? "; a border pair weighs more" : "");
    if (f.folded || f.degenerate)
        lines << QString("a larger a (now %1) smooths the field and can undo folds")
                     .arg(a, 0, 'g', 6);
    return lines;
}

// mask must hold area.width * area.height values, row after row without padding.
bool WriteFoldMask(const ArgPath& output, const std::vector<std::uint8_t>& mask, WorkArea area) {
    QImage picture(area.width, area.height, QImage::Format_RGB32);
    for (int y = 0; y < area.height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < area.width; ++x) {
            // The cast comes before the product, so a large area is not multiplied in int. In an
            // area 640 wide, x 5 of row 2 is value 1285.
            const std::uint8_t cell = mask[static_cast<std::size_t>(y) * area.width + x];
            row[x] = cell == CellFolded       ? qRgb(255, 255, 255)
                     : cell == CellDegenerate ? qRgb(128, 128, 128)
                                              : qRgb(0, 0, 0);
        }
    }
    // Stands unless the output's name picks another format; --format and --quality have no effect
    // on the mask.
    PictureFormat format = PictureFormat::Png;
    FormatOfName(output.Shown(), format);
    QString reason;
    const auto save = [&](const QString& path, QString* why) {
        return SavePicture(path, picture, format, -1, why);
    };
    if (WriteThrough(output, save, &reason)) return true;
    Say("Could not save image.");
    SayAbout(output, reason);
    return false;
}

void SayAbout(const ArgPath& file, const QString& why) {
    Say(file.Shown() + ": " + why);
}

bool LoadInput(ArgPath& path, QImage& picture) {
    PictureLoad load;
    {
        // Lives only for the load, so it is gone before SayAbout speaks.
        StderrHeld quiet;
        load = LoadPictureFile(path.ForReading(), picture);
    }
    if (load.status == BitmapStatus::Ok) return true;
    // An invalid picture gets the fixed message; other failures carry the loader's own reason.
    SayAbout(path, load.status == BitmapStatus::Invalid ? QString(MsgInvalidPicture) : load.reason);
    return false;
}

bool PairsForArea(const JobOptions& opt, ArgPath& templatePath, WorkArea area,
                  TemplateData& stored, WarpParams& params) {
    // With --fit a template of another size is accepted here and scaled below; without it the size
    // is checked during the read.
    const TemplateStatus status = opt.fit
                                      ? ReadTemplateFileAnySize(templatePath.ForReading(), stored)
                                      : ReadTemplateFile(templatePath.ForReading(), area, stored);
    if (status == TemplateStatus::Incompatible) {
        SayAbout(templatePath, TemplateMessage(status));
        TemplateData any;
        // Reads the file again without the size check, only to name the template's own size in the
        // hint. The result stays false either way.
        if (ReadTemplateFileAnySize(templatePath.ForReading(), any) == TemplateStatus::Ok)
            Say(QString("It was drawn on %1 and the work area is %2; --fit scales it onto the "
                        "whole picture.")
                    .arg(SizeText(any.area), SizeText(area)));
        return false;
    }
    if (status != TemplateStatus::Ok) {
        SayAbout(templatePath, TemplateMessage(status));
        return false;
    }
    // Without --fit the read has already matched the pairs to the area.
    if (!opt.fit) return true;
    const WorkArea from = stored.area;
    // An empty area has no proportions to compare or scale from.
    if (from.width <= 0 || from.height <= 0) {
        SayAbout(templatePath, TemplateMessage(TemplateStatus::Invalid));
        return false;
    }
    if (!opt.stretch && !SameAspect(from, area)) {
        SayAbout(templatePath,
                 QString("the template's %1 and the picture's %2 differ in aspect ratio; "
                         "--stretch scales the axes apart")
                     .arg(SizeText(from), SizeText(area)));
        return false;
    }
    // Changes the pairs in place, and a follows by the same two areas unless --keep-a. stored.area
    // is set last, so that it describes the pairs as they now are.
    ScalePairs(stored.pairs.data(), static_cast<int>(stored.pairs.size()), from, area);
    if (!opt.keepA) params.a = ScaleWeightOffset(params.a, from, area);
    stored.area = area;
    return true;
}

// Goes over the moments twice: the first pass computes and checks the pairs of each one, the
// second renders and saves. A refusal at the last frame thus costs no rendering and leaves no
// partial sequence behind.
int WriteMoments(const JobOptions& opt, const ArgPath& output, const TemplateData& stored,
                 int rowsPerFrame, const MomentCheck& check, const MomentRender& render) {
    const bool sequence = opt.frames > 0;
    const long long first = sequence ? opt.first : 0;
    // Inclusive, so 100 frames without a range end at 99.
    const long long last = !sequence ? 0 : opt.rangeGiven ? opt.last : opt.frames - 1;
    // Testing last is enough, because the option table has already refused a range whose first is
    // above its last.
    if (sequence && last >= opt.frames) {
        Say(QString("--range %1-%2: there are frames 0 to %3")
                .arg(opt.first)
                .arg(opt.last)
                .arg(opt.frames - 1));
        return ExitRefused;
    }
    const auto timeOf = [&](long long k) { return sequence ? FrameTime(k, opt.frames) : opt.t; };
    const int count = static_cast<int>(stored.pairs.size());
    // One buffer for all moments, overwritten by PairsAt each time; check and render see it only
    // for the current k.
    std::vector<LinePair> moment(stored.pairs.size());
    bool anySingular = false;
    for (long long k = first; k <= last; ++k) {
        const double t = timeOf(k);
        PairsAt(stored.pairs.data(), count, t, opt.motion, moment.data());
        // anySingular is shared by all the calls and read at the end for the closing message.
        // Frames that --skip-existing will pass over are checked too.
        const QString refused = check(t, moment, anySingular);
        if (refused.isEmpty()) continue;
        Say(sequence ? QString("frame %1 (t = %2): %3").arg(k).arg(t).arg(refused) : refused);
        return ExitRefused;
    }

    ProgressBar bar(!opt.quiet && StderrIsTerminal(), rowsPerFrame - 1);
    std::future<bool> pending;
    for (long long k = first; k <= last; ++k) {
        // The file number is shifted by --start-number while the time still follows k: with a
        // start of 1, frame 0 goes to the file numbered 1.
        const ArgPath name(sequence ? FrameName(opt.pattern, k + opt.startNumber) : output.Raw());
        // Decided before rendering, so an existing frame costs only a stat.
        if (sequence && opt.skipExisting && FileExists(name.Raw())) continue;
        // Counts from 1 within the whole sequence: --range 10-20 of 100 frames begins at Frame
        // 11/100.
        if (sequence) bar.SetLabel(QString("Frame %1/%2").arg(k + 1).arg(opt.frames));
        const double t = timeOf(k);
        PairsAt(stored.pairs.data(), count, t, opt.motion, moment.data());
        QImage picture = render(t, moment, [&bar](int row) { bar.Row(row); });
        // A frame is encoded and written while the next one is warped.
        if (pending.valid() && !pending.get()) {
            // The frame just rendered is dropped, and no later one is started after a failed save.
            bar.Finish();
            return ExitNotWritten;
        }
        // The earlier save has been waited for, so at most one runs at a time and frames are
        // written in order. The file and the picture are owned by the task, as name ends with this
        // round. opt is only referenced, which holds because a future from std::async waits for
        // its task when destroyed, even if render throws.
        pending = std::async(std::launch::async,
                             [&opt, file = sequence ? ArgPath(name.Raw()) : ArgPath(output.Raw()),
                              frame = std::move(picture)] { return SaveMoment(opt, file, frame); });
    }
    // Waits for the last save. pending is still empty when every frame was skipped, and that
    // counts as success.
    const bool saved = !pending.valid() || pending.get();
    bar.Finish();
    if (!saved) return ExitNotWritten;
    // Singular pairs are worth a warning even when nothing else is said.
    if (anySingular)
        Say(MsgDoneSingular);
    else if (!opt.quiet)
        Say(MsgDone);
    return ExitDone;
}
