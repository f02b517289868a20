// lintrope-template: warping templates without the window: shown and written as text,
// carried onto a work area of another size, and the small copy of a photograph that the
// window draws on. One command per entry of Commands.

#include <QCoreApplication>
#include <QFile>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <map>
#include <utility>
#include <string>
#include <vector>

#include "arg_path.h"
#include "bounded_read.h"
#include "cli_output.h"
#include "folds.h"
#include "line_moments.h"
#include "map_writers.h"
#include "line_scale.h"
#include "options.h"
#include "picture_file.h"
#include "picture_warp.h"
#include "strict_number.h"
#include "template_file.h"
#include "template_text.h"
#include "warp.h"
#include "warp_command.h"
#include "warp_job.h"

namespace {

// The most bytes a template can need: the header and a record for each of TemplateMaxPairs pairs.
// LoadStored hands it to ReadBounded as the limit, and a longer file is read past its last pair
// only far enough to show that it goes on.
constexpr qint64 LargestTemplate =
    TemplateHeaderSize + qint64{TemplateRecordSize} * TemplateMaxPairs;
// The text of 100 pairs takes some 20 kB; anything near this is not a template's text.
constexpr qint64 LargestText = 1 << 20;

// Ends in a newline, because CommandUsage puts it last and ProgramUsage goes straight on with a
// blank line after it.
constexpr const char* CommonOptions =
    "  -q            quiet: no notes on standard error\n"
    "  --help        this text\n"
    "  --version     the program's name and version\n";

// Declared ahead because the two types need each other: an Invocation points to its Command, and a
// Command's run takes an Invocation.
struct Command;

// What one run of a command was asked to do. ParseArguments fills it through option setters that
// hold references to it, so it has to stay where it is while the options are read; RunCommand then
// hands the same object to the command's run function.
struct Invocation {
    // Set first thing in ParseArguments. The run functions dereference it without a test when they
    // need the command's name or usage for an error.
    const Command* command = nullptr;
    bool quiet = false;
    // The keys keep their dashes, as "--to". For an option without a value the entry's presence is
    // what counts, and a later value for the same name replaces the earlier one.
    std::map<std::string, std::string> options;  // long options given, with their values
    // In the order given. ParseArguments has checked their number against minOperands and
    // maxOperands before a run function sees them, which is why those index the vector without
    // looking at its size.
    std::vector<ArgPath> operands;
    // Keeps its defaults for a command whose warpOptions is false, since the setters that write to
    // it are not registered then.
    JobOptions warp;  // for commands that take the warp's options
};

// A long option of one command's own, beside those that all commands share.
struct Option {
    // Must begin with two dashes: ParseArguments skips two characters to get the name the parser
    // matches, and uses the whole of it as the key in Invocation::options.
    const char* name;
    bool takesValue;
};

// One entry of Commands. The entries are filled by position, so a new field goes at the end with a
// default, as warpOptions does, or every entry has to be changed.
struct Command {
    const char* name;
    const char* synopsis;  // the arguments after the name
    const char* summary;   // one line for the list of commands
    const char* details;   // the rest of its usage
    std::vector<Option> options;
    // Both bounds are inclusive. They have to agree with the indexes the run function uses.
    std::size_t minOperands, maxOperands;
    // Goes into the message about a wrong number of operands, after "expected".
    const char* operandNames;
    // Returns the exit status of the program. It says its own refusals before it returns; an
    // exception it lets out is caught in RunCommand.
    int (*run)(Invocation&);
    bool warpOptions = false;  // takes a, b, p, the work area, --fit, --t and --lines too
};

// The details end in a newline of their own, so the one added after them leaves a blank line
// before the common options.
std::string CommandUsage(const Command& command) {
    return std::string("usage: lintrope-template ") + command.name + " " + command.synopsis +
           "\n\n" + command.details + "\n" + CommonOptions;
}

// The template in file as stored, coordinates whatever they hold; bytes keeps what was
// read of it. A refusal is said, and false returned.
bool LoadStored(ArgPath& file, QByteArray& bytes, TemplateData& stored) {
    // A longer file is a template with bytes after its last pair: what a template can
    // need is read, and one byte more to tell that there is more.
    if (ReadBounded(&file, LargestTemplate, bytes, nullptr) == BoundedStatus::Failed) {
        // Reached for a read that failed, not for a file over the limit: that one goes on to the
        // decoder with the bytes read so far, and RunDump notes the surplus from the size of
        // bytes.
        SayAbout(file, MsgTemplateCannotOpen);
        return false;
    }
    // Decodes without judging the numbers: nan, infinity or an empty work area can come through. A
    // caller that computes with them has to check first, as LoadFinite and RunScale do; RunDump
    // shows them as they are.
    const TemplateStatus status = DecodeTemplateAsStored(bytes, stored);
    if (status != TemplateStatus::Ok) SayAbout(file, TemplateMessage(status));
    return status == TemplateStatus::Ok;
}

// The last step of each command that makes a template. WriteThrough calls the lambda with the path
// to write to. The lambda leaves its reason argument alone, so reason holds what WriteThrough
// itself has to say, and when that is nothing the message ends without a trailing space.
int WriteTemplate(const ArgPath& output, const TemplateData& data) {
    QString reason;
    const auto write = [&data](const QString& path, QString*) {
        return WriteTemplateFile(path, data);
    };
    if (WriteThrough(output, write, &reason)) return ExitDone;
    SayAbout(output, QString(MsgTemplateCannotSave) + (reason.isEmpty() ? "" : " " + reason));
    return ExitNotWritten;
}

// Prints whatever could be decoded, then compares the file's length with what the pairs account
// for. The note comes after the text and does not change the exit status.
int RunDump(Invocation& call) {
    ArgPath& file = call.operands[0];
    QByteArray bytes;
    TemplateData stored;
    if (!LoadStored(file, bytes, stored)) return ExitRefused;
    const std::string text = TemplateText(stored);
    std::fwrite(text.data(), 1, text.size(), stdout);
    // Standard output is buffered, so a full disk or a closed pipe may show only at the flush;
    // ferror also catches a write that failed earlier, inside fwrite.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        Say(QString("standard output: ") + std::strerror(errno));
        return ExitNotWritten;
    }
    // The size of a file with exactly these pairs. One byte more in bytes is enough to tell that
    // something follows the last pair.
    const qsizetype used =
        TemplateHeaderSize + qsizetype{TemplateRecordSize} * qsizetype(stored.pairs.size());
    if (bytes.size() > used && !call.quiet)
        SayAbout(file, "the bytes after the last pair are not part of the text");
    return ExitDone;
}

// Reads the whole text into memory and parses it to the end before WriteTemplate is called, so a
// refused text leaves an existing OUTPUT as it was.
int RunBuild(Invocation& call) {
    // A single operand is OUTPUT, not TEXT, so the count is tested before the first operand is
    // looked at. "build b.wtp" reads standard input, and so does "build - b.wtp".
    const bool fromStandardInput = call.operands.size() == 1 || call.operands[0].Raw() == "-";
    // A null path is how ReadBounded is told to read standard input.
    ArgPath* input = fromStandardInput ? nullptr : &call.operands[0];
    const QString inputName = input ? input->Shown() : QString("<stdin>");
    // The last operand is OUTPUT with one operand as with two. In "build -" the dash is therefore
    // the output, and the next test refuses it.
    const ArgPath& output = call.operands.back();
    if (output.Raw() == "-")
        return UsageError("lintrope-template build: the template is written to a file, not to -",
                          CommandUsage(*call.command).c_str());

    QByteArray text;
    QString reason;
    switch (ReadBounded(input, LargestText, text, &reason)) {
        case BoundedStatus::Failed:
            Say(inputName + ": " + reason);
            return ExitRefused;
        // Refused here, unlike in LoadStored: a text cut off at the limit could lack pairs and
        // still parse.
        case BoundedStatus::TooLarge:
            Say(inputName + ": larger than 1 MB, which no template text needs");
            return ExitRefused;
        case BoundedStatus::Ok:
            break;
    }
    TemplateData data;
    TextRefusal refusal;
    // The view borrows the bytes of text, which has to stay unchanged until the parser returns.
    if (!ReadTemplateText(std::string_view(text.constData(), text.size()), data, refusal)) {
        // A line number of 0 stands for a refusal that belongs to no line; the message then has
        // the name alone, without ":0".
        const QString where = refusal.line > 0 ? QString(":%1").arg(refusal.line) : QString();
        Say(inputName + where + ": " + QString::fromStdString(refusal.what));
        return ExitRefused;
    }
    return WriteTemplate(output, data);
}

// True when none of the eight coordinates of any pair is nan or infinite, and so for a template
// without pairs. RunScale asks twice: before scaling about the file, after it about the result.
bool AllFinite(const std::vector<LinePair>& pairs) {
    for (const LinePair& pair : pairs)
        for (const FeatureLine* line : {&pair.source, &pair.target})
            for (const double c : {line->p.x, line->p.y, line->q.x, line->q.y})
                if (!std::isfinite(c)) return false;
    return true;
}

QString SizeText(WorkArea area) {
    return QString("%1x%2").arg(area.width).arg(area.height);
}

// Checks the arguments first and the template next, and changes the pairs only when both have
// passed, so each refusal comes before OUTPUT is touched.
int RunScale(Invocation& call) {
    const auto to = call.options.find("--to");
    WorkArea target;
    // The order of the two tests matters: the option's value is read only once it is known to be
    // there. The same test is made again below to choose between "required" and "takes WxH".
    if (to == call.options.end() ||
        !ReadStrictSize(to->second, std::numeric_limits<std::int32_t>::max(), target.width,
                        target.height)) {
        const QString what = to == call.options.end()
                                 ? QString("--to WxH is required")
                                 : "--to takes WxH, whole numbers from 1 up, not '" +
                                       QString::fromLocal8Bit(to->second.c_str()) + "'";
        return UsageError("lintrope-template scale: " + what, CommandUsage(*call.command).c_str());
    }
    const ArgPath& output = call.operands[1];
    if (output.Raw() == "-")
        return UsageError("lintrope-template scale: the template is written to a file, not to -",
                          CommandUsage(*call.command).c_str());

    ArgPath& file = call.operands[0];
    QByteArray bytes;
    TemplateData stored;
    if (!LoadStored(file, bytes, stored)) return ExitRefused;
    if (!AllFinite(stored.pairs)) {
        SayAbout(file, MsgTemplateInvalid);
        return ExitRefused;
    }
    // A copy, not a reference: stored.area is overwritten further down, and the weight factor
    // after that still needs the old size.
    const WorkArea from = stored.area;
    // The scaling divides by the old width and height, so a zero must not reach it, and the
    // decoder lets such a size through.
    if (from.width <= 0 || from.height <= 0) {
        SayAbout(file, "the template's work area " + SizeText(from) + " holds no pixels");
        return ExitRefused;
    }
    if (!call.options.contains("--stretch") && !SameAspect(from, target)) {
        SayAbout(file, "the template's " + SizeText(from) + " and " + SizeText(target) +
                           " differ in aspect ratio; --stretch scales the axes apart");
        return ExitRefused;
    }
    // Scales in place by the formula in the command's help, which keeps pixel centres in step:
    // from 450 to 900 wide, 99.5 becomes (99.5 + 0.5) * 900 / 450 - 0.5 = 199.5, and 0 becomes
    // 0.5.
    ScalePairs(stored.pairs.data(), static_cast<int>(stored.pairs.size()), from, target);
    // The coordinates were finite before, so a value that is not finite now has overflowed in the
    // scaling.
    if (!AllFinite(stored.pairs)) {
        SayAbout(file, "a coordinate grows beyond the largest number on " + SizeText(target));
        return ExitRefused;
    }
    stored.area = target;
    const int status = WriteTemplate(output, stored);
    // Scaling an offset of 1 gives the factor itself. From 450x520 to 900x1040 it is sqrt(2 * 2) =
    // 2, and the note then proposes -a 0.002 in place of 0.001. The note is held back when the
    // write failed, as there is no new template to use it with.
    const double factor = ScaleWeightOffset(1, from, target);
    if (status == ExitDone && factor != 1 && !call.quiet)
        Say(QString("scale a by %1 for the same warp (lintrope-warp -a %2 for the default 0.001)")
                .arg(QString::number(factor, 'g', 6))
                .arg(QString::number(ScaleWeightOffset(0.001, from, target), 'g', 6)));
    return status;
}

// The template at path, which must hold finite lines; a refusal is said.
bool LoadFinite(ArgPath& file, TemplateData& stored) {
    // Dropped on return: the callers need the decoded pairs, not the length of the file that
    // RunDump compares.
    QByteArray bytes;
    if (!LoadStored(file, bytes, stored)) return false;
    if (AllFinite(stored.pairs)) return true;
    SayAbout(file, MsgTemplateInvalid);
    return false;
}

// OUTPUT is a file: "-" would quietly make a file of that name.
int DashOutput(const Invocation& call) {
    return UsageError(QString("lintrope-template %1: the template is written to a file, not to -")
                          .arg(call.command->name),
                      CommandUsage(*call.command).c_str());
}

// Replaces the stored pairs by those of the moment T and keeps the rest of the template, so the
// work area and the border flag pass through unchanged.
int RunLerp(Invocation& call) {
    if (call.operands[2].Raw() == "-") return DashOutput(call);
    const auto lines = call.options.find("--lines");
    LineMotion motion = LineMotion::Endpoints;
    // Endpoints stays the motion both when --lines is left out and when it names endpoints;
    // anything but polar is refused after that.
    if (lines != call.options.end() && lines->second != "endpoints") {
        if (lines->second != "polar")
            return UsageError("lintrope-template lerp: --lines takes endpoints or polar",
                              CommandUsage(*call.command).c_str());
        motion = LineMotion::Polar;
    }
    double t = 0;
    // Both ends are allowed. T = 0 gives target lines equal to the source lines, and T = 1 gives
    // the stored target lines.
    if (!ReadStrictDouble(call.operands[1].Raw().toStdString(), t) || t < 0 || t > 1)
        return UsageError("lintrope-template lerp: the moment T is a number from 0 to 1, not '" +
                              call.operands[1].Shown() + "'",
                          CommandUsage(*call.command).c_str());
    TemplateData stored;
    if (!LoadFinite(call.operands[0], stored)) return ExitRefused;
    // Sized beforehand because PairsAt writes through the bare pointer, one pair for each stored
    // pair. With endpoints, a target end stored at x = 30 whose source is at x = 10 lies at 10 +
    // 0.25 * 20 = 15 for T = 0.25.
    std::vector<LinePair> moment(stored.pairs.size());
    PairsAt(stored.pairs.data(), static_cast<int>(stored.pairs.size()), t, motion, moment.data());
    stored.pairs = std::move(moment);
    return WriteTemplate(call.operands[2], stored);
}

// Exchanges the two lines end by end, p with p and q with q, so each line keeps its direction and
// reversing twice gives the first lines back.
int RunReverse(Invocation& call) {
    if (call.operands[1].Raw() == "-") return DashOutput(call);
    TemplateData stored;
    if (!LoadFinite(call.operands[0], stored)) return ExitRefused;
    for (LinePair& pair : stored.pairs) {
        std::swap(pair.source.p, pair.target.p);
        std::swap(pair.source.q, pair.target.q);
    }
    return WriteTemplate(call.operands[1], stored);
}

// The pairs of the template at the moment asked for, on the work area asked for: a
// picture's (by the warp's rules), --size WxH, or the template's own.
struct Field {
    // Filled by PrepareWork, which takes the size found in PrepareField and applies the area
    // options to it.
    WorkArea area;
    TemplateData stored;
    // Parsed from -a, -b and -p first and then handed on to PrepareWork, so the values to use are
    // those present once PrepareField has returned -1.
    WarpParams params;
    bool fixBorders = false;
    // The stored pairs at the moment --t, moved as --lines says: the same number in the same
    // order, so an index means the same pair in both vectors.
    std::vector<LinePair> pairs;
};

// -1 when the field is ready, else the exit status, the refusal said.
int PrepareField(Invocation& call, ArgPath* picture, Field& field) {
    JobOptions& warp = call.warp;
    ArgPath& templatePath = call.operands[0];
    // The cheapest check comes first: a bad number is refused before a picture or template is
    // read.
    const ParamCheck check = ParseWarpParams(warp.a, warp.b, warp.p, field.params);
    if (check.status != ParamStatus::Ok) {
        Say(QString::fromStdString(ParamMessage(check)));
        return ExitRefused;
    }
    QSize size;
    // The size comes from the picture if there is one, else from --size, else from the template.
    // The picture is loaded for its size alone and released at the end of this block.
    if (picture) {
        QImage image;
        if (!LoadInput(*picture, image)) return ExitRefused;
        size = image.size();
    } else if (const auto given = call.options.find("--size"); given != call.options.end()) {
        int w = 0, h = 0;
        // Each side may be up to 1048576.
        if (!ReadStrictSize(given->second, 1 << 20, w, h))
            return UsageError(QString("lintrope-template %1: --size takes WxH").arg(call.command->name),
                              CommandUsage(*call.command).c_str());
        size = {w, h};
        // The size given is the work area itself, so no part of it is left out. With a picture,
        // wholeArea stays as the options set it.
        warp.wholeArea = true;
    } else {
        // Read here only to learn the size; field.stored, which the warp uses, is filled by
        // PrepareWork below.
        TemplateData own;
        const TemplateStatus status = ReadTemplateFileAnySize(templatePath.ForReading(), own);
        if (status != TemplateStatus::Ok) {
            SayAbout(templatePath, TemplateMessage(status));
            return ExitRefused;
        }
        size = {own.area.width, own.area.height};
        warp.wholeArea = true;
    }
    // A template's stored size can be zero or negative, and the casts and products that follow
    // need both sides positive.
    if (size.width() <= 0 || size.height() <= 0) {
        SayAbout(templatePath, MsgTemplateInvalid);
        return ExitRefused;
    }
    // Follows the same convention as this function: 0 is a real exit status, so "go on" has to be
    // a negative number.
    if (const int status =
            PrepareWork(warp, templatePath, size, field.area, field.stored, field.params);
        status >= 0)
        return status;
    // A negative option means that neither border option was given, and the template's byte
    // decides: any nonzero value, 7 as well as 1, fixes the borders. Otherwise the option wins
    // over the template.
    field.fixBorders =
        warp.fixBorders < 0 ? field.stored.fixBorders != 0 : warp.fixBorders == 1;
    field.pairs.resize(field.stored.pairs.size());
    PairsAt(field.stored.pairs.data(), static_cast<int>(field.pairs.size()), warp.t, warp.motion,
            field.pairs.data());
    // Looks at the moment's lines, not the stored ones. When each end moves straight, a line from
    // (0, 0)-(10, 0) to (10, 0)-(0, 0) has both ends at (5, 0) at T = 0.5 and no length. One
    // usable pair is enough to go on.
    if (!ScanPairs(field.pairs.data(), static_cast<int>(field.pairs.size())).anyUsable) {
        SayAbout(templatePath, MsgAllSingular);
        return ExitRefused;
    }
    return -1;
}

// The averaged source positions of every pixel of the field's work area.
void FieldPositions(const Field& field, std::vector<double>& sx, std::vector<double>& sy) {
    // The width is widened before the product, so that a large area does not overflow int. The
    // arrays are row by row, pixel (x, y) at y * width + x. They take 16 bytes a pixel together:
    // 192 MB for 4000 x 3000.
    const std::size_t n = static_cast<std::size_t>(field.area.width) * field.area.height;
    sx.resize(n);
    sy.resize(n);
    SamplePositions(field.pairs.data(), static_cast<int>(field.pairs.size()), field.area,
                    field.params, field.fixBorders, sx.data(), sy.data(), {});
}

// Prints the figures first and writes the mask after them, so they are there even if the mask
// cannot be written.
int RunCheck(Invocation& call) {
    Field field;
    if (const int status =
            PrepareField(call, call.operands.size() == 2 ? &call.operands[1] : nullptr, field);
        status >= 0)
        return status;
    const auto maskName = call.options.find("--mask");
    // One byte a pixel, filled whether or not --mask was given; the option decides only whether it
    // is saved.
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(field.area.width) * field.area.height);
    const FoldCheck check = CheckFolds(field.pairs.data(), static_cast<int>(field.pairs.size()),
                                       field.area, field.params, field.fixBorders, mask.data());
    for (const QString& line : FoldLines(check, field.params.a))
        std::printf("%s\n", line.toLocal8Bit().constData());
    // Puts the figures out before a message about the mask can follow on standard error.
    std::fflush(stdout);
    if (maskName != call.options.end()) {
        const ArgPath output(QByteArray::fromStdString(maskName->second));
        if (!WriteFoldMask(output, mask, field.area)) return ExitNotWritten;
    }
    // Degenerate cells alone leave the status at 0. A mask that could not be written has already
    // returned its own status, which takes the place of the one for folds.
    return check.folds.folded ? ExitFolds : ExitDone;
}

// Settles the name and the size limits of the format before the positions are computed, which is
// the long part, and checks each value before the file is begun.
int RunMap(Invocation& call) {
    ArgPath& output = call.operands.back();
    MapFormat format = MapFormat::Flo;
    // The extension decides the format, so the value set above is not used when the name is
    // refused.
    if (!MapFormatOfName(output.Shown(), format))
        return UsageError("lintrope-template map: OUT ends in .flo or .pfm",
                          CommandUsage(*call.command).c_str());
    Field field;
    // With three operands the middle one is the picture; with two they are TEMPLATE and OUT.
    if (const int status =
            PrepareField(call, call.operands.size() == 3 ? &call.operands[1] : nullptr, field);
        status >= 0)
        return status;
    const QString tooLarge = MapSizeProblem(format, field.area.width, field.area.height);
    if (!tooLarge.isEmpty()) {
        SayAbout(output, tooLarge);
        return ExitRefused;
    }
    std::vector<double> sx, sy;
    FieldPositions(field, sx, sy);
    const int width = field.area.width;
    // Tested as float, the type that is written: a double such as 1e39 is finite but has no finite
    // float. The index is turned back into a pixel for the message: on a width of 640, i = 1290 is
    // x = 10, y = 2.
    for (std::size_t i = 0; i < sx.size(); ++i)
        if (!std::isfinite(float(sx[i])) || !std::isfinite(float(sy[i]))) {
            Say(QString("The map has no finite value at %1, %2.")
                    .arg(static_cast<int>(i % width))
                    .arg(static_cast<int>(i / width)));
            return ExitRefused;
        }
    const bool relative = call.options.contains("--relative");
    // Gives one row of the map from y alone, so the rows may be asked for in any order, as a
    // bottom-up format needs. The pixel is subtracted while the value is still a double: near 3000
    // a float moves in steps of about 0.00024, and a displacement of 0.0001 would be lost if the
    // position were rounded first.
    const auto row = [&](int y, float* first, float* second) {
        const std::size_t at = static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            first[x] = static_cast<float>(relative ? sx[at + x] - x : sx[at + x]);
            second[x] = static_cast<float>(relative ? sy[at + x] - y : sy[at + x]);
        }
    };
    QString reason;
    const auto write = [&](const QString& path, QString* why) {
        return WriteMap(path, format, width, field.area.height, row, why);
    };
    if (!WriteThrough(output, write, &reason)) {
        SayAbout(output, reason);
        return ExitNotWritten;
    }
    return ExitDone;
}

// The size a picture takes to fit within the window's views, its aspect kept: never
// larger than it is.
QSize PreviewSize(QSize picture) {
    // The tighter of the two axes sets the scale, and the 1.0 keeps a small picture from growing.
    // 1800 x 1200 in views of 450 x 520 gives 0.25 and so 450 x 300. Both sides of the picture
    // must be above zero.
    const double s = std::min({double(ViewSize.width) / picture.width(),
                               double(ViewSize.height) / picture.height(), 1.0});
    // A long thin picture could round to nothing: 10000 x 2 scales by 0.045 and its height to
    // 0.09, which is raised to 1.
    return {std::max(1, static_cast<int>(std::lround(picture.width() * s))),
            std::max(1, static_cast<int>(std::lround(picture.height() * s)))};
}

// Loads the picture, shrinks it to PreviewSize and saves it through WriteThrough, as the other
// commands write their files.
int RunPreview(Invocation& call) {
    ArgPath& input = call.operands[0];
    const ArgPath& output = call.operands[1];
    QImage picture;
    PictureLoad load;
    {
        // Lives for the load alone. The braces end it before SayAbout has to get a refusal onto
        // standard error.
        StderrHeld quiet;
        load = LoadPictureFile(input.ForReading(), picture);
    }
    if (load.status != BitmapStatus::Ok) {
        SayAbout(input, load.status == BitmapStatus::Invalid ? QString(MsgInvalidPicture)
                                                             : load.reason);
        return ExitRefused;
    }
    const QSize size = PreviewSize(picture.size());
    // Area averaging when it shrinks: every pixel of the original counts.
    const QImage preview =
        size == picture.size()
            ? picture
            : picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                  .convertToFormat(QImage::Format_RGB32);
    // BMP stays the format when the name's extension does not give another, so an unknown
    // extension is no error here.
    PictureFormat format = PictureFormat::Bmp;
    FormatOfName(output.Shown(), format);
    QString reason;
    // The -1 asks for no particular quality; ParseArguments likewise takes only values from 0 up
    // as a quality given.
    const auto save = [&](const QString& path, QString* why) {
        return SavePicture(path, preview, format, -1, why);
    };
    if (!WriteThrough(output, save, &reason)) {
        SayAbout(output, "Could not save image. " + reason);
        return ExitNotWritten;
    }
    if (!call.quiet)
        Say(QString("%1 x %2 from %3 x %4: draw on it, save the template, and warp the original "
                    "with lintrope-warp --fit")
                .arg(size.width())
                .arg(size.height())
                .arg(picture.width())
                .arg(picture.height()));
    return ExitDone;
}

// The one list that main searches and ProgramUsage prints, in this order. It stands after the run
// functions because it takes their addresses. The usage texts repeat limits that the code holds
// elsewhere, such as the 100 pairs, the 450 x 520 views and the exit statuses, so a change to one
// needs the other changed too.
const std::vector<Command> Commands = {
    {"dump",
     "[-q] TEMPLATE",
     "print a template as text",
     "Prints the warping template TEMPLATE (*.WTP) as text on standard output:\n"
     "\n"
     "  lintrope-template 1\n"
     "  size W H          the work area the pairs were drawn on\n"
     "  fix-borders N     the stored flag byte, 0 to 255 (nonzero: fix the borders)\n"
     "  pair SPX SPY SQX SQY  TPX TPY TQX TQY  0xBBGGRR NUMBER\n"
     "                    one line per pair: source p and q, target p and q, colour, number\n"
     "\n"
     "Coordinates have 17 significant digits, so that build gives back the same doubles,\n"
     "and the same file byte for byte. Bytes after the last pair are not part of the\n"
     "template and do not survive; a note on standard error says when there are any.\n",
     {},
     1,
     1,
     "TEMPLATE",
     RunDump},
    {"build",
     "[-q] [TEXT|-] OUTPUT",
     "write a template from its text",
     "Writes the warping template OUTPUT (*.WTP) from its text, as dump prints it, read\n"
     "from the file TEXT, or from standard input when TEXT is - or left out:\n"
     "\n"
     "  lintrope-template dump a.wtp | lintrope-template build - b.wtp\n"
     "\n"
     "'#' starts a comment, blank lines are ignored, and fix-borders is 0 when left out.\n"
     "A wrong header, an unknown keyword, a value that is not a number, nan or inf,\n"
     "more than 100 pairs or no size line is refused with its line number, and nothing\n"
     "is written. OUTPUT is replaced only once it has been written whole.\n",
     {},
     1,
     2,
     "[TEXT|-] OUTPUT",
     RunBuild},
    {"scale",
     "[-q] --to WxH [--stretch] TEMPLATE OUTPUT",
     "carry a template onto a work area of another size",
     "Writes to OUTPUT the warping template TEMPLATE carried onto a work area of W x H\n"
     "pixels, as the picture it was drawn on would be resized: on each axis a coordinate\n"
     "c becomes (c + 0.5) * W' / W - 0.5. The stored size becomes WxH; the fix-borders\n"
     "flag, colours and numbers are kept.\n"
     "\n"
     "  --to WxH      the new work area\n"
     "  --stretch     allow another aspect ratio, the axes scaled apart; without it,\n"
     "                sizes that differ by more than a pixel of rounding are refused\n"
     "\n"
     "The weight offset a is not stored in templates, so scale cannot change it.\n"
     "lintrope-warp --fit scales a by sqrt(sx * sy) itself; a scaled template used with\n"
     "--area whole needs -a times that factor for the same warp. scale prints the factor\n"
     "on standard error when it is not 1.\n",
     {{"--to", true}, {"--stretch", false}},
     2,
     2,
     "TEMPLATE OUTPUT",
     RunScale},
    {"preview",
     "[-q] PICTURE OUTPUT",
     "a copy of a photograph small enough to draw on in the window",
     "Writes PICTURE scaled to fit within 450 x 520 pixels, its aspect ratio kept, to\n"
     "OUTPUT (a BMP file, or the format its extension names). Draw the lines on it in the\n"
     "window, save the template, and apply it to the original:\n"
     "\n"
     "  lintrope-template preview photo.jpg small.bmp\n"
     "  lintrope-warp --fit face.wtp photo.jpg warped.jpg\n"
     "\n"
     "Shrinking averages the pixels each one covers. A picture that fits already is\n"
     "written as it is.\n",
     {},
     2,
     2,
     "PICTURE OUTPUT",
     RunPreview},
    {"lerp",
     "[-q] [--lines endpoints|polar] TEMPLATE T OUTPUT",
     "the template of one moment between its source and target lines",
     "Writes to OUTPUT the template of moment T (0 to 1): the source lines as stored, and\n"
     "target lines on their way from the source lines (T = 0) to the stored target lines\n"
     "(T = 1), which they are exactly at the two ends. Warping with it gives that moment\n"
     "of a sequence; it also opens in the window.\n"
     "\n"
     "  --lines endpoints   each end point moves on a straight line: c0 + T * (c1 - c0)\n"
     "                      (the default)\n"
     "  --lines polar       the centre and the length move so, and the line turns the\n"
     "                      shorter way: for features that rotate\n",
     {{"--lines", true}},
     3,
     3,
     "TEMPLATE T OUTPUT",
     RunLerp},
    {"reverse",
     "[-q] TEMPLATE OUTPUT",
     "swap the source and target lines",
     "Writes to OUTPUT the template with each pair's source and target lines swapped: the\n"
     "warp that undoes the lines' moves, and the second half of a morph. Colours, numbers\n"
     "and the fix-borders flag are kept.\n",
     {},
     2,
     2,
     "TEMPLATE OUTPUT",
     RunReverse},
    {"map",
     "[options] TEMPLATE [PICTURE] OUT.flo|OUT.pfm",
     "the source position the warp samples for every pixel, as a displacement map",
     "Writes, for every pixel (x, y) of the work area, the source position S(x, y) that the\n"
     "warp samples there: as it is, or minus (x, y) with --relative. The work area is\n"
     "PICTURE's (by lintrope-warp's rules: --area, --fit), --size WxH, or the one the\n"
     "template was drawn on.\n"
     "\n"
     "  OUT.flo       Middlebury optical flow: two float32 channels (OpenCV reads it);\n"
     "                at most 99999 pixels a side\n"
     "  OUT.pfm       three float32 channels x, y, 0, rows bottom-up (ImageMagick and\n"
     "                OpenCV read it)\n"
     "  --relative    S(x, y) - (x, y): the displacement\n"
     "  --size WxH    the work area, without a picture\n"
     "\n"
     "and lintrope-warp's -a, -b, -p, --fix-borders, --no-fix-borders, --area, --fit,\n"
     "--keep-a, --stretch, --t and --lines. The values are float32: about 7 significant\n"
     "digits, so within a few thousand pixels a position keeps about 1/2000 of a pixel.\n",
     {{"--relative", false}, {"--size", true}},
     2,
     3,
     "TEMPLATE [PICTURE] OUT",
     RunMap,
     true},
    {"check",
     "[options] TEMPLATE [PICTURE]",
     "where the warp folds over itself",
     "Reports where the warp's map turns over on itself: a cell (x, y) of the work area,\n"
     "between the pixels (x, y), (x + 1, y) and (x, y + 1), has\n"
     "J = det[S(x+1,y) - S(x,y), S(x,y+1) - S(x,y)] of the source positions S the warp\n"
     "samples; it is folded when J < 0 and degenerate when J = 0. Two parts of the\n"
     "picture then land on one place, and the result shows ghosts and doubled edges.\n"
     "Standard output has one figure a line: the folded cells of all and their share,\n"
     "the degenerate cells, the smallest J and its cell, the box of the folded cells,\n"
     "the pair that weighs most at the worst cell (its number as stored), and a hint.\n"
     "The work area is PICTURE's, --size WxH, or the one the template was drawn on.\n"
     "\n"
     "  --mask OUT    a picture of the work area: white where cells fold, grey where they\n"
     "                are degenerate, black elsewhere (PNG, or as the name says)\n"
     "  --size WxH    the work area, without a picture\n"
     "\n"
     "and lintrope-warp's -a, -b, -p, --fix-borders, --no-fix-borders, --area, --fit,\n"
     "--keep-a, --stretch, --t and --lines.\n"
     "\n"
     "Exit status: 0 nothing folds, 4 something folds, 2 input refused.\n",
     {{"--mask", true}, {"--size", true}},
     1,
     2,
     "TEMPLATE [PICTURE]",
     RunCheck,
     true},
};

// Takes the names, synopses and summaries from Commands, so a new entry there appears without a
// change here.
std::string ProgramUsage() {
    std::string usage =
        "usage: lintrope-template COMMAND [options] ...\n"
        "\n"
        "Shows, writes and converts warping templates (*.WTP), and makes the small copies\n"
        "of photographs that they are drawn on. Commands:\n"
        "\n";
    for (const Command& command : Commands)
        usage += std::string("  ") + command.name + " " + command.synopsis + "\n      " +
                 command.summary + "\n";
    usage +=
        "\n"
        "'lintrope-template COMMAND --help' tells more about one.\n"
        "\n" +
        std::string(CommonOptions) +
        "\n"
        "Exit status: 0 done, 1 a usage error, 2 an input refused, 3 an output not written.\n";
    return usage;
}

// What RunCommand is to do next. Help and Version need no valid operands, and with Bad the problem
// text is set.
enum class ParseOutcome { Run, Help, Version, Bad };

// Reads the command's arguments, from argv[first] on, into call.
ParseOutcome ParseArguments(const Command& command, int argc, char** argv, int first,
                            Invocation& call, QString& problem) {
    call.command = &command;
    bool help = false, version = false;
    // Each setter returns the text of its complaint, and an empty string accepts the option. The
    // comma expressions set the flag and return that empty string. The setters refer to local
    // variables, so the table must not outlive this call.
    std::vector<OptionSpec> specs = {
        {'q', "quiet", false, [&call](const std::string&) { return (call.quiet = true, QString()); }},
        {'h', "help", false, [&help](const std::string&) { return (help = true, QString()); }},
        {0, "version", false, [&version](const std::string&) { return (version = true, QString()); }},
    };
    // Adds the options shared with lintrope-warp, whose setters write to call.warp. Quiet, help
    // and version are left out because this program's own are in the table already. longName may
    // be null, so it is tested before a string is made of it.
    if (command.warpOptions)
        for (OptionSpec& spec : JobOptionTable(call.warp, false))
            if (spec.shortName != 'q' && spec.shortName != 'h' &&
                !(spec.longName && std::string(spec.longName) == "version"))
                specs.push_back(std::move(spec));
    for (const Option& option : command.options) {
        // Copied into the setter as the key of call.options. "--to" is thus registered with the
        // parser as "to" and looked up by RunScale as "--to".
        const std::string name = option.name;  // "--to"
        specs.push_back({0, option.name + 2, option.takesValue, [&call, name](const std::string& v) {
                             call.options[name] = v;
                             return QString();
                         }});
    }
    // The options start after the command's own word, which ParseOptions passes over.
    const ParsedLine line = ParseOptions(argc - (first - 1), argv + (first - 1), specs);
    // Looked at before the problem and the operand count, so "scale --help" is answered although
    // its operands are missing. With both flags given, help wins.
    if (help) return ParseOutcome::Help;
    if (version) return ParseOutcome::Version;
    problem = line.problem;
    const JobOptions& warp = call.warp;
    // The shared table also brings options for sequences and picture files, which map and check
    // have no use for. They are refused rather than ignored.
    if (problem.isEmpty() && command.warpOptions &&
        (warp.frames || warp.rangeGiven || warp.startGiven || warp.skipExisting ||
         warp.formatGiven || warp.quality >= 0 || !warp.foldMask.isEmpty()))
        problem = "frames and picture formats are lintrope-warp's options";
    // Needs no test of warpOptions: without it call.warp still holds its defaults. The --stretch
    // of scale does not trip this either, since it is kept in call.options and not in call.warp.
    if (problem.isEmpty() && !warp.fit && (warp.keepA || warp.stretch))
        problem = QString(warp.keepA ? "--keep-a" : "--stretch") + " is only used with --fit";
    if (!problem.isEmpty()) return ParseOutcome::Bad;
    for (const QByteArray& operand : line.positional) call.operands.emplace_back(operand);
    const std::size_t count = call.operands.size();
    // The run functions rely on this check. "scale --to 900x1040 a.wtp" ends here with "expected
    // TEMPLATE OUTPUT, got 1 file name".
    if (count < command.minOperands || count > command.maxOperands) {
        problem = QString("expected %1, got %2 file name%3")
                      .arg(command.operandNames)
                      .arg(count)
                      .arg(count == 1 ? "" : "s");
        return ParseOutcome::Bad;
    }
    return ParseOutcome::Run;
}

// Serves --version both in place of a command and after one.
int PrintVersion() {
    std::printf("lintrope-template %s\n", LINTROPE_VERSION);
    return ExitDone;
}

// Parses with first = 2, since argv[1] is the command's own word, and turns the outcome into an
// exit status.
int RunCommand(const Command& command, int argc, char** argv) {
    Invocation call;
    QString problem;
    switch (ParseArguments(command, argc, argv, 2, call, problem)) {
        case ParseOutcome::Help:
            std::fputs(CommandUsage(command).c_str(), stdout);
            return ExitDone;
        case ParseOutcome::Version:
            return PrintVersion();
        case ParseOutcome::Bad:
            return UsageError(QString("lintrope-template %1: %2").arg(command.name, problem),
                              CommandUsage(command).c_str());
        case ParseOutcome::Run:
            break;
    }
    // Without this an exception would end the program by std::terminate. One to expect is
    // std::bad_alloc, when the arrays for a very large work area cannot be had; it is reported as
    // an input refused.
    try {
        return command.run(call);
    } catch (const std::exception& e) {
        Say(QString::fromLocal8Bit(e.what()));
        return ExitRefused;
    }
}

}  // namespace

// Handles help and version itself, and passes the rest to the command that argv[1] names.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Empty when there is no argument, which matches no command and so falls through to the usage
    // error at the end.
    const std::string word = argc > 1 ? argv[1] : "";
    if (word == "--help" || word == "-h") {
        std::fputs(ProgramUsage().c_str(), stdout);
        return ExitDone;
    }
    if (word == "--version") return PrintVersion();
    // The name has to match exactly; abbreviations are not accepted.
    for (const Command& command : Commands)
        if (word == command.name) return RunCommand(command, argc, argv);
    // Decoded as a file name is, so that letters outside ASCII show properly in the message. An
    // option placed before the command also ends here: "-q dump a.wtp" is told that options follow
    // the command.
    const QString given = argc > 1 ? QFile::decodeName(argv[1]) : QString();
    const QString what = argc == 1 ? QString("no command given")
                         : given.startsWith('-')
                             ? "unknown option " + given + "; options follow the command"
                             : "unknown command '" + given + "'";
    return UsageError("lintrope-template: " + what, ProgramUsage().c_str());
}
