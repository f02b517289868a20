#pragma once
// The typed record that a command line fills: every option of every program and command,
// with its default. Parsing only fills it; what the options do happens when the command runs.

#include <QByteArray>
#include <string>
#include <utility>
#include <vector>

#include "frame_pattern.h"
#include "line_moments.h"
#include "picture_file.h"
#include "warp_command.h"

// How a frame's time t becomes the time of its lines or of its dissolve.
enum class Ease { Linear, Smooth };

struct JobOptions {
    // The warp's parameters, read by the program's own number reader when the command runs.
    std::string a = DefaultParamA, b = DefaultParamB, p = DefaultParamP;
    int fixBorders = -1;  // -1: as the template says
    // The work area.
    bool wholeArea = false, areaGiven = false, fit = false, keepA = false, stretch = false;
    // One moment, and how the lines move.
    double t = 1;
    bool tGiven = false;
    LineMotion motion = LineMotion::Endpoints;
    // Frames.
    long long frames = 0, first = 0, last = -1, startNumber = 0;  // last -1: the last frame
    bool rangeGiven = false, skipExisting = false;
    Ease ease = Ease::Linear, dissolveEase = Ease::Linear;
    bool dissolveEaseGiven = false;
    long long hold = 0;
    double fps = 25;
    FramePattern pattern;  // made from OUTPUT once the line is read, for frame patterns
    // The output picture.
    PictureFormat format = PictureFormat::Bmp;
    bool formatGiven = false;
    int quality = -1;  // -1: the format's default
    ChromaSampling chroma = ChromaSampling::Half420;
    bool strip = false;
    // Inputs.
    long long maxMegapixels = DefaultMaxMegapixels;
    // The run.
    int threads = 0;  // 0: one per core
    bool quiet = false, help = false, version = false;
    // lintrope-warp.
    QByteArray foldMask;
    // lintrope-morph.
    bool exactEnds = false, faces = false;
    QByteArray saveTemplate;
    // lintrope-template's commands.
    int toWidth = 0, toHeight = 0;      // scale --to
    int sizeWidth = 0, sizeHeight = 0;  // check, map --size
    bool relative = false, withFrame = false, list = false;
    QByteArray mask, model;
    long long face = 0;  // 0: the largest
    bool nanOutside = false;

    // The options given, by the name the rules use ("--fit", "-a"), with their values.
    std::vector<std::pair<std::string, std::string>> given;
    bool Given(const std::string& name) const;
};

// The most frames a sequence may have: enough for eleven hours at 25 frames a second, few
// enough that every frame's lines are checked before the first is written in well under
// a second.
inline constexpr long long MaxFrames = 1000000;
