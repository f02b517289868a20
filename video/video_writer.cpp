#include "video_writer.h"

#include <QFile>
#include <cmath>

const char* const NoVideoSupport = "This build has no video support.";

namespace {

// Each kind: its extension, FFmpeg's encoder and its container.
struct KindEntry {
    VideoKind kind;
    const char* extension;
    const char* encoder;
    const char* muxer;
};

constexpr KindEntry Kinds[] = {
    {VideoKind::Mp4, "mp4", "libx264", "mp4"},
    {VideoKind::Webm, "webm", "libvpx-vp9", "webm"},
    {VideoKind::Gif, "gif", "gif", "gif"},
};

[[maybe_unused]] const KindEntry& EntryOf(VideoKind kind) {
    for (const KindEntry& entry : Kinds)
        if (entry.kind == kind) return entry;
    return Kinds[0];
}

}  // namespace

VideoKind VideoKindOfName(const QByteArray& name) {
    const QByteArray base = name.mid(name.lastIndexOf('/') + 1);
    const qsizetype dot = base.lastIndexOf('.');
    if (dot <= 0) return VideoKind::None;
    const QByteArray extension = base.mid(dot + 1).toLower();
    for (const KindEntry& entry : Kinds)
        if (extension == entry.extension) return entry.kind;
    return VideoKind::None;
}

VideoKind VideoKindOfName(const QString& name) {
    return VideoKindOfName(QFile::encodeName(name));
}

std::unique_ptr<VideoWriter> VideoWriter::Open(const QString& path, const VideoFormat& format,
                                               QString* reason) {
    return Open(QFile::encodeName(path), format, reason);
}

#if !LINTROPE_HAVE_FFMPEG

struct VideoWriter::State {};

bool VideoSupported() {
    return false;
}

std::unique_ptr<VideoWriter> VideoWriter::Open(const QByteArray&, const VideoFormat&,
                                               QString* reason) {
    if (reason) *reason = NoVideoSupport;
    return nullptr;
}

std::unique_ptr<VideoWriter> VideoWriter::Open(int, const VideoFormat&, QString* reason) {
    if (reason) *reason = NoVideoSupport;
    return nullptr;
}

VideoWriter::VideoWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}
VideoWriter::~VideoWriter() = default;

bool VideoWriter::Add(const QImage&, QString* reason) {
    if (reason) *reason = NoVideoSupport;
    return false;
}

bool VideoWriter::Finish(QString* reason) {
    if (reason) *reason = NoVideoSupport;
    return false;
}

int VideoWriter::FramesAdded() const {
    return 0;
}

#else

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include "gif_palette.h"
#include "video_file.h"

namespace {

// H.264 and VP9 encoders run on this many threads whatever the machine, so that a video
// comes out the same everywhere.
constexpr int EncoderThreads = 2;

// Quality: near the point where the encoders' losses stop being visible in a moving
// picture (a morph of photographs decodes within 36 to 38 dB of its frames, in RGB), at
// speeds that stay below a morph's own cost per frame. VP9's real-time mode at this
// quality takes a quarter of the time of its "good" mode for files about 15 % larger.
constexpr const char* X264Crf = "18";
constexpr const char* X264Preset = "fast";
constexpr const char* Vp9Crf = "24";
constexpr const char* Vp9Deadline = "realtime";
constexpr const char* Vp9CpuUsed = "6";

constexpr int IoBufferSize = 1 << 16;

// FFmpeg's log lines go to the writer whose call is running on this thread, which keeps
// the errors for its reason; all others (encoder threads, lower levels) are dropped.
thread_local QString* logSink = nullptr;

void TakeLogLine(void*, int level, const char* format, va_list args) {
    if (!logSink || level > AV_LOG_ERROR) return;
    char line[1024];
    std::vsnprintf(line, sizeof line, format, args);
    const QString text = QString::fromUtf8(line).trimmed();
    if (text.isEmpty()) return;
    if (!logSink->isEmpty()) logSink->append("; ");
    logSink->append(text);
}

class LogCapture {
public:
    explicit LogCapture(QString& sink) : previous_(logSink) {
        static std::once_flag installed;
        std::call_once(installed, [] { av_log_set_callback(TakeLogLine); });
        sink.clear();
        logSink = &sink;
    }
    ~LogCapture() { logSink = previous_; }

private:
    QString* previous_;
};

int WritePacket(void* opaque, std::uint8_t* data, int size) {
    auto* file = static_cast<VideoFile*>(opaque);
    return file->Write(data, std::size_t(size)) ? size : AVERROR(file->Error());
}

std::int64_t SeekPacket(void* opaque, std::int64_t offset, int whence) {
    auto* file = static_cast<VideoFile*>(opaque);
    if (whence & AVSEEK_SIZE) return file->Size();
    const std::int64_t at = file->Seek(offset, whence & ~AVSEEK_FORCE);
    return at >= 0 ? at : AVERROR(errno);
}

int Even(int n) {
    return n + (n & 1);
}

// The GIF encoder writes the file's header, with the global palette, in its first packet,
// and gives the first frame a colour table of its own as well, a copy of the global one.
// The copy goes, so that no frame has a palette of its own.
int DropRepeatedColourTable(AVPacket* packet) {
    const int ret = av_packet_make_writable(packet);
    if (ret < 0) return ret;
    std::uint8_t* d = packet->data;
    const std::size_t n = std::size_t(packet->size);
    if (n < 13 || std::memcmp(d, "GIF", 3) != 0 || !(d[10] & 0x80)) return 0;
    const std::size_t global = 13, tableSize = std::size_t(3) << ((d[10] & 7) + 1);
    std::size_t at = global + tableSize;
    while (at + 1 < n && d[at] == 0x21) {  // extensions: a label, then sized sub-blocks
        at += 2;
        while (at < n && d[at] != 0) at += d[at] + 1;
        ++at;
    }
    if (at + 10 > n || d[at] != 0x2c) return 0;
    std::uint8_t& flags = d[at + 9];
    const std::size_t local = at + 10, localSize = std::size_t(3) << ((flags & 7) + 1);
    if (!(flags & 0x80) || localSize != tableSize || local + localSize > n ||
        std::memcmp(d + local, d + global, tableSize) != 0)
        return 0;
    flags &= 0x40;  // keeps interlacing; no table, unsorted, no size
    std::memmove(d + local, d + local + localSize, n - local - localSize);
    av_shrink_packet(packet, int(n - localSize));
    return 0;
}

}  // namespace

struct VideoWriter::State {
    VideoFormat format;
    int added = 0;
    QString failure;  // set once a call failed; every later call gives it again
    bool finished = false;
    QString log;

    std::unique_ptr<VideoFile> file;
    AVIOContext* io = nullptr;
    AVFormatContext* mux = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    SwsContext* sws = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    bool muxing = false;  // from the header written to the trailer
    QImage padded;        // an odd-sized frame with its last column and row repeated

    // A GIF's frames as packed R, G, B until the palette is known, and their colours.
    std::vector<std::vector<std::uint8_t> > kept;
    std::unique_ptr<gif::ColourCounts> counts;

    ~State() { Release(); }

    // Frees the encoder and abandons the file, which takes the unfinished file away.
    void Release() {
        if (muxing) {
            // FFmpeg 5's GIF muxer frees the packet it holds back only in its trailer: an
            // unfinished one is written too, into nothing, since the output is in error.
            if (io->error >= 0) io->error = AVERROR_EXIT;
            av_write_trailer(mux);
            muxing = false;
        }
        sws_freeContext(sws);
        sws = nullptr;
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_free_context(mux);
        mux = nullptr;
        if (io) av_freep(&io->buffer);
        avio_context_free(&io);
        file.reset();
        kept.clear();
        kept.shrink_to_fit();
        counts.reset();
    }

    // Records why the writer stopped: the system's reason when the file failed, else
    // what FFmpeg logged, else the meaning of its error code.
    bool Fail(int error) {
        if (file && file->Error() != 0)
            failure = VideoFile::Reason(file->Error());
        else if (!log.isEmpty())
            failure = log;
        else {
            char text[AV_ERROR_MAX_STRING_SIZE] = {};
            av_strerror(error, text, sizeof text);
            failure = QString::fromUtf8(text);
        }
        Release();
        return false;
    }

    bool Fail(const QString& why) {
        failure = why;
        Release();
        return false;
    }

    bool Check();
    bool Setup(const Opener& open);
    bool Encode(const AVFrame* next);
    bool AddVideoFrame(const QImage& image);
    void KeepGifFrame(const QImage& image);
    bool EncodeGifFrames();
};

// Whether the format can be a video at all.
bool VideoWriter::State::Check() {
    if (format.kind == VideoKind::None) return Fail(QString("not a video kind"));
    if (format.width <= 0 || format.height <= 0)
        return Fail(QString("a video needs frames of at least 1 x 1 pixels"));
    if (!(format.fps > 0 && format.fps <= 1000))
        return Fail(QString("a video's frame rate must be above 0 and at most 1000"));
    return true;
}

// Sets the encoder up, then the output that `open` gives and the container on it.
bool VideoWriter::State::Setup(const Opener& open) {
    const VideoKind kind = format.kind;
    const KindEntry& names = EntryOf(kind);
    const AVCodec* encoder = avcodec_find_encoder_by_name(names.encoder);
    if (!encoder) return Fail(QString("this FFmpeg has no %1 encoder").arg(names.encoder));

    QString why;
    file = open(&why);
    if (!file) return Fail(why);
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(IoBufferSize));
    io = buffer ? avio_alloc_context(buffer, IoBufferSize, 1, file.get(), nullptr, WritePacket,
                                     file->Seekable() ? SeekPacket : nullptr)
                : nullptr;
    if (!io) {
        av_free(buffer);
        return Fail(AVERROR(ENOMEM));
    }
    int ret = avformat_alloc_output_context2(&mux, nullptr, names.muxer, nullptr);
    if (ret < 0) return Fail(ret);
    mux->pb = io;
    mux->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_BITEXACT;

    codec = avcodec_alloc_context3(encoder);
    frame = av_frame_alloc();
    packet = av_packet_alloc();
    if (!codec || !frame || !packet) return Fail(AVERROR(ENOMEM));
    const AVRational rate = av_d2q(format.fps, 1 << 20);
    codec->time_base = av_inv_q(rate);
    codec->framerate = rate;
    if (kind == VideoKind::Gif) {
        codec->width = format.width;
        codec->height = format.height;
        codec->pix_fmt = AV_PIX_FMT_PAL8;
    } else {
        codec->width = Even(format.width);
        codec->height = Even(format.height);
        codec->pix_fmt = AV_PIX_FMT_YUV420P;
        codec->color_range = AVCOL_RANGE_MPEG;
        codec->colorspace = AVCOL_SPC_BT709;
        codec->color_primaries = AVCOL_PRI_BT709;
        codec->color_trc = AVCOL_TRC_BT709;
        codec->thread_count = EncoderThreads;
        if (kind == VideoKind::Mp4) {
            av_opt_set(codec->priv_data, "preset", X264Preset, 0);
            av_opt_set(codec->priv_data, "crf", X264Crf, 0);
        } else {
            codec->bit_rate = 0;  // constant quality
            av_opt_set(codec->priv_data, "crf", Vp9Crf, 0);
            av_opt_set(codec->priv_data, "deadline", Vp9Deadline, 0);
            av_opt_set(codec->priv_data, "cpu-used", Vp9CpuUsed, 0);
            av_opt_set(codec->priv_data, "row-mt", "1", 0);
        }
    }
    if (mux->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if ((ret = avcodec_open2(codec, encoder, nullptr)) < 0) return Fail(ret);

    stream = avformat_new_stream(mux, nullptr);
    if (!stream) return Fail(AVERROR(ENOMEM));
    if ((ret = avcodec_parameters_from_context(stream->codecpar, codec)) < 0) return Fail(ret);
    stream->time_base = codec->time_base;
    stream->avg_frame_rate = rate;

    AVDictionary* options = nullptr;
    // A pipe or device cannot take the index at the end: such an MP4 is written in
    // fragments, each with its own.
    if (kind == VideoKind::Mp4 && !file->Seekable())
        av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
    ret = avformat_write_header(mux, &options);
    av_dict_free(&options);
    if (ret < 0) return Fail(ret);
    muxing = true;

    if (kind == VideoKind::Gif) {
        counts = std::make_unique<gif::ColourCounts>();
        if (format.frames > 0) kept.reserve(std::size_t(format.frames));
        return true;
    }
    frame->format = codec->pix_fmt;
    frame->width = codec->width;
    frame->height = codec->height;
    frame->color_range = codec->color_range;
    frame->colorspace = codec->colorspace;
    frame->color_primaries = codec->color_primaries;
    frame->color_trc = codec->color_trc;
    if ((ret = av_frame_get_buffer(frame, 0)) < 0) return Fail(ret);
    sws = sws_getContext(codec->width, codec->height, AV_PIX_FMT_RGB32, codec->width, codec->height,
                         AV_PIX_FMT_YUV420P, SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP,
                         nullptr, nullptr, nullptr);
    if (!sws) return Fail(AVERROR(ENOMEM));
    // Full-range RGB into the video's limited range, by BT.709's matrix.
    sws_setColorspaceDetails(sws, sws_getCoefficients(SWS_CS_ITU709), 1,
                             sws_getCoefficients(SWS_CS_ITU709), 0, 0, 1 << 16, 1 << 16);
    if (format.width != codec->width || format.height != codec->height)
        padded = QImage(codec->width, codec->height, QImage::Format_RGB32);
    return true;
}

// Sends a frame (or, with nullptr, the end) and writes every packet that comes out.
bool VideoWriter::State::Encode(const AVFrame* next) {
    int ret = avcodec_send_frame(codec, next);
    if (ret < 0) return Fail(ret);
    for (;;) {
        ret = avcodec_receive_packet(codec, packet);
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return true;
        if (ret < 0) return Fail(ret);
        if (format.kind == VideoKind::Gif && (ret = DropRepeatedColourTable(packet)) < 0)
            return Fail(ret);
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        if ((ret = av_interleaved_write_frame(mux, packet)) < 0) return Fail(ret);
    }
}

bool VideoWriter::State::AddVideoFrame(const QImage& image) {
    const QImage* source = &image;
    if (!padded.isNull()) {
        const int w = image.width(), h = image.height();
        for (int y = 0; y < padded.height(); ++y) {
            const auto* from =
                reinterpret_cast<const QRgb*>(image.constScanLine(std::min(y, h - 1)));
            auto* to = reinterpret_cast<QRgb*>(padded.scanLine(y));
            std::copy(from, from + w, to);
            std::fill(to + w, to + padded.width(), from[w - 1]);
        }
        source = &padded;
    }
    int ret = av_frame_make_writable(frame);
    if (ret < 0) return Fail(ret);
    const std::uint8_t* planes[1] = {source->constBits()};
    const int strides[1] = {int(source->bytesPerLine())};
    sws_scale(sws, planes, strides, 0, source->height(), frame->data, frame->linesize);
    frame->pts = added;
    return Encode(frame);
}

void VideoWriter::State::KeepGifFrame(const QImage& image) {
    const int w = image.width(), h = image.height();
    std::vector<std::uint8_t> rgb(std::size_t(w) * h * 3);
    std::uint8_t* out = rgb.data();
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            *out++ = std::uint8_t(qRed(row[x]));
            *out++ = std::uint8_t(qGreen(row[x]));
            *out++ = std::uint8_t(qBlue(row[x]));
        }
    }
    counts->Add(rgb.data(), std::size_t(w) * h);
    kept.push_back(std::move(rgb));
}

bool VideoWriter::State::EncodeGifFrames() {
    const std::vector<std::uint32_t> palette = counts->Palette();
    gif::PaletteMapper mapper(palette);
    frame->format = AV_PIX_FMT_PAL8;
    frame->width = codec->width;
    frame->height = codec->height;
    int ret = av_frame_get_buffer(frame, 0);
    if (ret < 0) return Fail(ret);
    for (std::size_t k = 0; k < kept.size(); ++k) {
        if ((ret = av_frame_make_writable(frame)) < 0) return Fail(ret);
        mapper.Map(kept[k].data(), codec->width, codec->height, frame->data[0], frame->linesize[0]);
        std::copy(palette.begin(), palette.end(), reinterpret_cast<std::uint32_t*>(frame->data[1]));
        std::vector<std::uint8_t>().swap(kept[k]);
        frame->pts = std::int64_t(k);
        if (!Encode(frame)) return false;
    }
    return true;
}

bool VideoSupported() {
    return true;
}

std::unique_ptr<VideoWriter> VideoWriter::Open(const QByteArray& path, const VideoFormat& format,
                                               QString* reason) {
    return Made(
        format, [&](QString* why) { return VideoFile::Open(path, why); }, reason);
}

std::unique_ptr<VideoWriter> VideoWriter::Open(int descriptor, const VideoFormat& format,
                                               QString* reason) {
    return Made(
        format, [&](QString* why) { return VideoFile::Open(descriptor, why); }, reason);
}

std::unique_ptr<VideoWriter> VideoWriter::Made(const VideoFormat& format, const Opener& open,
                                               QString* reason) {
    auto state = std::make_unique<State>();
    state->format = format;
    LogCapture capture(state->log);
    if (state->Check()) state->Setup(open);
    if (!state->failure.isEmpty()) {
        if (reason) *reason = state->failure;
        return nullptr;
    }
    return std::unique_ptr<VideoWriter>(new VideoWriter(std::move(state)));
}

VideoWriter::VideoWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}

VideoWriter::~VideoWriter() {
    LogCapture capture(state_->log);
    state_.reset();
}

bool VideoWriter::Add(const QImage& frame, QString* reason) {
    State& s = *state_;
    LogCapture capture(s.log);
    if (s.failure.isEmpty() && s.finished) s.failure = "the video was finished already";
    if (s.failure.isEmpty() &&
        (frame.width() != s.format.width || frame.height() != s.format.height))
        s.Fail(QString("a frame of %1 x %2 pixels in a video of %3 x %4")
                   .arg(frame.width())
                   .arg(frame.height())
                   .arg(s.format.width)
                   .arg(s.format.height));
    if (s.failure.isEmpty()) {
        const QImage rgb = frame.format() == QImage::Format_RGB32
                               ? frame
                               : frame.convertToFormat(QImage::Format_RGB32);
        if (s.format.kind == VideoKind::Gif)
            s.KeepGifFrame(rgb);
        else
            s.AddVideoFrame(rgb);
    }
    if (!s.failure.isEmpty()) {
        if (reason) *reason = s.failure;
        return false;
    }
    ++s.added;
    return true;
}

bool VideoWriter::Finish(QString* reason) {
    State& s = *state_;
    LogCapture capture(s.log);
    if (s.failure.isEmpty() && s.finished) s.failure = "the video was finished already";
    if (s.failure.isEmpty() && s.added == 0) s.Fail(QString("a video needs at least one frame"));
    if (s.failure.isEmpty() && s.format.kind == VideoKind::Gif) s.EncodeGifFrames();
    if (s.failure.isEmpty() && s.Encode(nullptr)) {
        int ret = av_write_trailer(s.mux);
        s.muxing = false;
        if (ret >= 0) avio_flush(s.io);
        if (ret < 0 || s.io->error < 0)
            s.Fail(ret < 0 ? ret : s.io->error);
        else {
            QString why;
            if (s.file->Commit(&why)) {
                s.finished = true;
                s.Release();
            } else
                s.Fail(why);
        }
    }
    if (!s.failure.isEmpty()) {
        if (reason) *reason = s.failure;
        return false;
    }
    return true;
}

int VideoWriter::FramesAdded() const {
    return state_->added;
}

#endif
