#pragma once
// Sequences of frames written as one video or animation, encoded in the process by
// FFmpeg's libraries:
// - .mp4: H.264 (libx264), yuv420p, BT.709 colours in the video's limited range;
// - .webm: VP9 (libvpx-vp9), yuv420p, likewise;
// - .gif: 256 colours from one palette made for the whole sequence, so that colours
//   do not flicker from frame to frame; looped forever. The frames are kept until
//   Finish, 3 bytes a pixel (21 MB for 30 frames of 450 x 520), and about 1 MB more.
// H.264 and VP9 in yuv420p need even sizes: a frame of odd width or height is padded to
// the next even size by repeating its last column or row. Their encoders run on a fixed
// number of threads, so that the same frames give the same bytes on any machine.
//
// The file appears complete at Finish or not at all: until then it is written as a
// nameless file in the destination's folder (a short hidden name where the file system
// cannot hold nameless files), which goes away with the writer, or with the process, if
// Finish is not reached. A symbolic link keeps being a link, and its target is
// replaced; an existing FIFO or device is written into directly, never replaced.
//
// Every failure gives a reason (the system's for files, FFmpeg's for the encoders) and
// nothing is printed: FFmpeg's own log lines are taken over for the whole process.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <functional>
#include <memory>

class VideoFile;

enum class VideoKind { None, Mp4, Webm, Gif };

// The kind an output name asks for, by its extension in any case: None for any other.
VideoKind VideoKindOfName(const QString& name);
VideoKind VideoKindOfName(const QByteArray& name);

// False in a build without FFmpeg's libraries: every Open then refuses with
// NoVideoSupport.
bool VideoSupported();
extern const char* const NoVideoSupport;  // "This build has no video support."

struct VideoFormat {
    VideoKind kind = VideoKind::None;
    int width = 0, height = 0;  // of the frames given; the video may be padded (see above)
    double fps = 25;            // frames per second, above 0 and at most 1000
    // How many frames will come, when known (0 otherwise): a GIF reserves its memory.
    int frames = 0;
};

class VideoWriter {
public:
    // Opens an encoder and the file's destination. On failure returns nullptr with
    // *reason set, and no file exists under the name or beside it.
    static std::unique_ptr<VideoWriter> Open(const QByteArray& path, const VideoFormat& format,
                                             QString* reason);
    static std::unique_ptr<VideoWriter> Open(const QString& path, const VideoFormat& format,
                                             QString* reason);
    // Into an open descriptor (standard output, say), as into a FIFO: from where it
    // stands, without seeking back (an MP4 comes in fragments). It stays open.
    static std::unique_ptr<VideoWriter> Open(int descriptor, const VideoFormat& format,
                                             QString* reason);

    // Without Finish, whatever was written goes away; an existing file under the name is
    // left as it was.
    ~VideoWriter();
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;

    // The next frame, of the format's size; any QImage format is taken, RGB32 without a
    // copy. H.264 and VP9 frames are encoded here (x264 holds back up to 30 for its
    // look-ahead, which Finish encodes). A GIF keeps the frame (3 bytes a
    // pixel) until Finish, since its palette needs all of them.
    bool Add(const QImage& frame, QString* reason);

    // Encodes what is left, completes the file and puts it under its name. After a
    // failure of Add or Finish, the writer refuses everything with the same reason.
    bool Finish(QString* reason);

    int FramesAdded() const;

    struct State;

private:
    explicit VideoWriter(std::unique_ptr<State> state);
    using Opener = std::function<std::unique_ptr<VideoFile>(QString*)>;
    static std::unique_ptr<VideoWriter> Made(const VideoFormat& format, const Opener& open,
                                             QString* reason);
    std::unique_ptr<State> state_;
};
