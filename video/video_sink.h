#pragma once
// A video being written, as the programs see it. The encoders live in a module that is
// loaded only when a video is written: FFmpeg's libraries bring a hundred more with them,
// and a run that writes one picture should not wait for them to load.

#include <QByteArray>
#include <QImage>
#include <QString>

class VideoSink {
public:
    virtual ~VideoSink() = default;
    // As VideoWriter::Add and VideoWriter::Finish; without Finish nothing is left behind.
    virtual bool Add(const QImage& frame, QString* reason) = 0;
    virtual bool Finish(QString* reason) = 0;
};

struct VideoRequest {
    QByteArray path;  // the kind follows its extension: .mp4, .webm, .gif
    int width = 0, height = 0;
    double fps = 25;
    int frames = 0;
};

// The module's one entry: a sink, or nullptr with the reason.
using OpenVideoSinkFunction = VideoSink* (*)(const VideoRequest& request, QString* reason);
inline constexpr const char* OpenVideoSinkSymbol = "LintropeOpenVideoSink";
inline constexpr const char* VideoModuleName = "liblintrope_video.so";
