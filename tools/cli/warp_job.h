#pragma once
// What lintrope-warp and lintrope-morph share: their options, the template made ready for
// the work area, and the writing of one moment or of a sequence of frames.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "arg_path.h"
#include "folds.h"
#include "frame_pattern.h"
#include "line_moments.h"
#include "options.h"
#include "picture_file.h"
#include "template_file.h"
#include "warp.h"

struct JobOptions {
    std::string a = "0.001";
    std::string b = "2";
    std::string p = "0.5";
    int fixBorders = -1;  // -1: as the template says
    bool quiet = false, help = false, version = false;
    bool wholeArea = false, areaGiven = false, fit = false, keepA = false, stretch = false;
    bool formatGiven = false;
    double t = 1;
    bool tGiven = false;
    LineMotion motion = LineMotion::Endpoints;
    long long frames = 0, first = 0, last = -1, startNumber = 0;  // last -1: the last frame
    bool rangeGiven = false, startGiven = false, skipExisting = false;
    bool exactEnds = false;  // morphs only
    QByteArray foldMask;     // lintrope-warp only: where to write the fold mask
    FramePattern pattern;
    PictureFormat format = PictureFormat::Bmp;
    int quality = -1;
};

// More frames than any sequence needs, few enough that every number is exact.
inline constexpr long long MaxFrames = 1000000000;

// The options both programs take; with morph, --exact-ends too.
std::vector<OptionSpec> JobOptionTable(JobOptions& opt, bool morph);

// Reads the command line: options into opt and the file names into files, whose count
// and names ("TEMPLATE INPUT OUTPUT") are given; the last one is OUTPUT or PATTERN.
// Returns what was wrong, or an empty string.
QString ReadJobLine(int argc, char** argv, JobOptions& opt, std::size_t fileCount,
                    const char* fileNames, std::vector<ArgPath>& files);

// The program: reads the line, answers --help and --version, says what was wrong with a
// bad line, and otherwise runs run(opt, files) and returns its exit status.
using JobRun = std::function<int(JobOptions& opt, std::vector<ArgPath>& files)>;
int RunJobProgram(int argc, char** argv, const char* name, const char* usage,
                  std::size_t fileCount, const char* fileNames, const JobRun& run);

// What both programs check before they read a picture: that the output's format can be
// written (else ExitNotWritten) and the parameters (else ExitRefused). -1 to go on.
int CheckOutputAndParams(const JobOptions& opt, const ArgPath& output, WarpParams& params);

// The work area for a picture of the given size and the template made ready for it,
// with a checked once scaled. -1 to go on, else the exit status, the refusal said.
int PrepareWork(const JobOptions& opt, ArgPath& templatePath, QSize picture, WorkArea& area,
                TemplateData& stored, WarpParams& params);

// The lines that report a fold check, one figure a line, for scripts; a is the weight
// offset the warp used.
QStringList FoldLines(const FoldCheck& check, double a);

// Writes the mask of a fold check (FindFolds' values a pixel) as a picture: white where
// cells fold, grey where they are degenerate, black elsewhere; PNG unless the name says
// another format. A failure is said.
bool WriteFoldMask(const ArgPath& output, const std::vector<std::uint8_t>& mask, WorkArea area);

// "WxH".
QString SizeText(int width, int height);

// A refusal about one file: the file's name, then why.
void SayAbout(const ArgPath& file, const QString& why);

// Loads a picture of any kind; a refusal is said.
bool LoadInput(ArgPath& path, QImage& picture);

// The template's pairs made ready for the work area: checked against it, or scaled onto
// it with --fit (a scaled along). False, with the refusal said, when they cannot be.
bool PairsForArea(const JobOptions& opt, ArgPath& templatePath, WorkArea area,
                  TemplateData& stored, WarpParams& params);

// The picture of moment t, from the pairs of that moment (source lines as stored, target
// lines at t); rows are reported as the warp goes.
using MomentRender =
    std::function<QImage(double t, const std::vector<LinePair>& moment, const RowReport& rows)>;
// Whether the pairs of moment t can be warped; an empty string when they can, else why not.
using MomentCheck = std::function<QString(double t, const std::vector<LinePair>& moment,
                                          bool& anySingular)>;

// Writes opt's moment (opt.t) to output, or with --frames its frames to the pattern.
// Every moment to be written is checked first, and nothing is written if one is refused.
// Returns the exit status.
int WriteMoments(const JobOptions& opt, const ArgPath& output, const TemplateData& stored,
                 int rowsPerFrame, const MomentCheck& check, const MomentRender& render);
