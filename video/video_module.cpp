// The module the programs load to write a video: VideoWriter behind the VideoSink seam.

#include "video_sink.h"
#include "video_writer.h"

namespace {

// Opens a VideoWriter for a request and hands it out as a VideoSink, whose calls pass straight to
// that writer.
class WriterSink : public VideoSink {
public:
    explicit WriterSink(std::unique_ptr<VideoWriter> writer) : writer_(std::move(writer)) {}
    bool Add(const QImage& frame, QString* reason) override { return writer_->Add(frame, reason); }
    bool Finish(QString* reason) override { return writer_->Finish(reason); }

private:
    std::unique_ptr<VideoWriter> writer_;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) VideoSink* LintropeOpenVideoSink(
    const VideoRequest& request, QString* reason) {
    VideoFormat format;
    // A path such as clip.avi gives VideoKind::None, which Open refuses with a reason, so no check
    // is needed here.
    format.kind = VideoKindOfName(request.path);
    format.width = request.width;
    format.height = request.height;
    format.fps = request.fps;
    format.frames = request.frames;
    std::unique_ptr<VideoWriter> writer = VideoWriter::Open(request.path, format, reason);
    // The caller owns the sink: deleting it destroys the writer too, which discards an unfinished
    // file.
    return writer ? new WriterSink(std::move(writer)) : nullptr;
}
