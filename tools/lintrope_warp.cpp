// lintrope-warp: applies a saved warping template to a bitmap without the window,
// exactly as the window's Run does.

#include <QCoreApplication>
#include <QFile>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "arg_path.h"
#include "bitmap_file.h"
#include "cli_output.h"
#include "picture_warp.h"
#include "template_file.h"
#include "warp_command.h"

namespace {

constexpr const char* Usage =
    "usage: lintrope-warp [-a A] [-b B] [-p P] [--fix-borders | --no-fix-borders] [-q]\n"
    "                     TEMPLATE INPUT OUTPUT\n"
    "\n"
    "Warps the bitmap INPUT with the line pairs of the warping template TEMPLATE (*.WTP)\n"
    "and writes the result to OUTPUT as a bitmap (BMP) file.\n"
    "\n"
    "  -a A               weight offset, > 0 (default 0.001)\n"
    "  -b B               distance exponent (default 2)\n"
    "  -p P               line length exponent (default 0.5)\n"
    "  --fix-borders      pin the edges of the work area\n"
    "  --no-fix-borders   leave the edges free\n"
    "                     (default: as stored in the template)\n"
    "  -q                 quiet: no progress bar, and nothing said on success\n"
    "  --help             this text\n"
    "  --version          the program's name and version\n";

struct Options {
    std::string a = "0.001";
    std::string b = "2";
    std::string p = "0.5";
    int fixBorders = -1;  // -1: as the template says
    bool quiet = false;
    ArgPath templatePath, inputPath, outputPath;
};

enum class ParseOutcome { Run, Help, Version, Bad };

// Reads the arguments into opt; a bad command line leaves what was wrong in problem.
ParseOutcome ParseArguments(int argc, char** argv, Options& opt, QString& problem) {
    std::vector<QByteArray> positional;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            positional.emplace_back(argv[i]);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "-a" || arg == "-b" || arg == "-p") {
            if (i + 1 >= argc) {
                problem = QString::fromStdString(arg) + " needs a value";
                return ParseOutcome::Bad;
            }
            std::string& target = arg == "-a" ? opt.a : arg == "-b" ? opt.b : opt.p;
            target = argv[++i];
        } else if (arg == "--fix-borders") {
            opt.fixBorders = 1;
        } else if (arg == "--no-fix-borders") {
            opt.fixBorders = 0;
        } else if (arg == "-q") {
            opt.quiet = true;
        } else if (arg == "--help" || arg == "-h") {
            return ParseOutcome::Help;
        } else if (arg == "--version") {
            return ParseOutcome::Version;
        } else {
            problem = "unknown option " + QFile::decodeName(argv[i]);
            return ParseOutcome::Bad;
        }
    }
    if (positional.size() != 3) {
        problem = QString("expected TEMPLATE INPUT OUTPUT, got %1 file name%2")
                      .arg(positional.size())
                      .arg(positional.size() == 1 ? "" : "s");
        return ParseOutcome::Bad;
    }
    opt.templatePath = ArgPath(positional[0]);
    opt.inputPath = ArgPath(positional[1]);
    opt.outputPath = ArgPath(positional[2]);
    return ParseOutcome::Run;
}

// A refusal about one file: the file's name, then why.
void SayAbout(const ArgPath& file, const QString& why) {
    Say(file.Shown() + ": " + why);
}

int Run(Options& opt) {
    WarpParams params;
    const ParamCheck check = ParseWarpParams(opt.a, opt.b, opt.p, params);
    if (check.status != ParamStatus::Ok) {
        Say(QString::fromStdString(ParamMessage(check)));
        return ExitRefused;
    }

    QImage source;
    const BitmapLoad load = LoadBitmapFile(opt.inputPath.ForReading(), source);
    if (load.status == BitmapStatus::Invalid) {
        SayAbout(opt.inputPath, MsgInvalidPicture);
        return ExitRefused;
    }
    if (load.status == BitmapStatus::ReadError) {
        SayAbout(opt.inputPath, load.reason);
        return ExitRefused;
    }

    const WorkArea area = WorkAreaOf(source);
    TemplateData stored;
    const TemplateStatus status = ReadTemplateFile(opt.templatePath.ForReading(), area, stored);
    if (status != TemplateStatus::Ok) {
        SayAbout(opt.templatePath, TemplateMessage(status));
        return ExitRefused;
    }
    const int count = static_cast<int>(stored.pairs.size());
    const PairScan scan = ScanPairs(stored.pairs.data(), count);
    if (!scan.anyUsable) {
        SayAbout(opt.templatePath, MsgAllSingular);
        return ExitRefused;
    }

    const bool fixBorders = opt.fixBorders < 0 ? stored.fixBorders != 0 : opt.fixBorders == 1;
    QImage target = source;
    ProgressBar bar(!opt.quiet && StderrIsTerminal(), area.height - 1);
    WarpPicture(source, target, stored.pairs.data(), count, area, params, fixBorders,
                [&bar](int row) { bar.Row(row); });
    bar.Finish();

    QString reason;
    const auto save = [&target](const QString& path, QString* why) {
        return SaveBitmapFile(path, target, why);
    };
    if (!WriteThrough(opt.outputPath, save, &reason)) {
        Say("Could not save image.");
        SayAbout(opt.outputPath, reason);
        return ExitNotWritten;
    }
    // Singular pairs are worth a warning even when nothing else is said.
    if (scan.anySingular)
        Say(MsgDoneSingular);
    else if (!opt.quiet)
        Say(MsgDone);
    return ExitDone;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Options opt;
    QString problem;
    switch (ParseArguments(argc, argv, opt, problem)) {
        case ParseOutcome::Help:
            std::fputs(Usage, stdout);
            return ExitDone;
        case ParseOutcome::Version:
            std::printf("lintrope-warp %s\n", LINTROPE_VERSION);
            return ExitDone;
        case ParseOutcome::Bad:
            return UsageError("lintrope-warp: " + problem, Usage);
        case ParseOutcome::Run:
            break;
    }
    try {
        return Run(opt);
    } catch (const std::exception& e) {
        // Storage for a picture that is too large, for instance: refuse it plainly.
        Say(QString::fromLocal8Bit(e.what()));
        return ExitRefused;
    }
}
