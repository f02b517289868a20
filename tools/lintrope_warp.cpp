// lintrope-warp: applies a saved warping template to a bitmap without the window,
// exactly as the window's Run does.

#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "bitmap_file.h"
#include "picture_warp.h"
#include "template_file.h"
#include "warp_command.h"

namespace {

enum ExitStatus { ExitDone = 0, ExitUsage = 1, ExitRefused = 2, ExitNotWritten = 3 };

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
    "  -q                 no progress bar\n"
    "  --help             this text\n"
    "  --version          the program's name and version\n";

struct Options {
    std::string a = "0.001";
    std::string b = "2";
    std::string p = "0.5";
    int fixBorders = -1;  // -1: as the template says
    bool quiet = false;
    QString templatePath, inputPath, outputPath;
};

enum class ParseOutcome { Run, Help, Version, Bad };

ParseOutcome ParseArguments(int argc, char** argv, Options& opt) {
    QStringList positional;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            positional << QFile::decodeName(argv[i]);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "-a" || arg == "-b" || arg == "-p") {
            if (i + 1 >= argc) return ParseOutcome::Bad;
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
            return ParseOutcome::Bad;
        }
    }
    if (positional.size() != 3) return ParseOutcome::Bad;
    opt.templatePath = positional[0];
    opt.inputPath = positional[1];
    opt.outputPath = positional[2];
    return ParseOutcome::Run;
}

void Say(const QString& text) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

// A one-line bar on standard error, redrawn when the percentage changes.
class ProgressBar {
public:
    ProgressBar(bool shown, int lastRow) : shown_(shown), lastRow_(lastRow) {}
    void Row(int row) {
        if (!shown_) return;
        const int percent = lastRow_ > 0 ? row * 100 / lastRow_ : 100;
        if (percent == percent_) return;
        percent_ = percent;
        const int filled = percent * Width / 100;
        std::fprintf(stderr, "\rWarping [%s%s] %3d%%", std::string(filled, '#').c_str(),
                     std::string(Width - filled, ' ').c_str(), percent);
        std::fflush(stderr);
    }
    void Finish() {
        if (shown_ && percent_ >= 0) std::fputc('\n', stderr);
    }

private:
    static constexpr int Width = 40;
    bool shown_;
    int lastRow_;
    int percent_ = -1;
};

int Run(const Options& opt) {
    WarpParams params;
    const ParamCheck check = ParseWarpParams(opt.a, opt.b, opt.p, params);
    if (check.status != ParamStatus::Ok) {
        Say(QString::fromStdString(ParamMessage(check)));
        return ExitRefused;
    }

    QImage source;
    const BitmapLoad load = LoadBitmapFile(opt.inputPath, source);
    if (load.status == BitmapStatus::Invalid) {
        Say(MsgInvalidPicture);
        return ExitRefused;
    }
    if (load.status == BitmapStatus::ReadError) {
        Say(opt.inputPath + ": " + load.reason);
        return ExitRefused;
    }

    const WorkArea area = WorkAreaOf(source);
    TemplateData stored;
    const TemplateStatus status = ReadTemplateFile(opt.templatePath, area, stored);
    if (status != TemplateStatus::Ok) {
        Say(TemplateMessage(status));
        return ExitRefused;
    }
    const int count = static_cast<int>(stored.pairs.size());
    const PairScan scan = ScanPairs(stored.pairs.data(), count);
    if (!scan.anyUsable) {
        Say(MsgAllSingular);
        return ExitRefused;
    }

    const bool fixBorders = opt.fixBorders < 0 ? stored.fixBorders != 0 : opt.fixBorders == 1;
    QImage target = source;
    ProgressBar bar(!opt.quiet && isatty(STDERR_FILENO), area.height - 1);
    WarpPicture(source, target, stored.pairs.data(), count, area, params, fixBorders,
                [&bar](int row) { bar.Row(row); });
    bar.Finish();

    QString reason;
    if (!SaveBitmapFile(opt.outputPath, target, &reason)) {
        Say("Could not save image.");
        Say(opt.outputPath + ": " + reason);
        return ExitNotWritten;
    }
    Say(scan.anySingular ? MsgDoneSingular : MsgDone);
    return ExitDone;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Options opt;
    switch (ParseArguments(argc, argv, opt)) {
        case ParseOutcome::Help:
            std::fputs(Usage, stdout);
            return ExitDone;
        case ParseOutcome::Version:
            std::printf("lintrope-warp %s\n", LINTROPE_VERSION);
            return ExitDone;
        case ParseOutcome::Bad:
            std::fputs(Usage, stderr);
            return ExitUsage;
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
