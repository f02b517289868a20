// Videos written from a short sequence that looks like a photograph in motion, decoded
// again in the process to count, measure and compare their frames.

#include "video_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

#include "full_disk.h"
#include "video_scene.h"

#if LINTROPE_HAVE_FFMPEG
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}
#endif

namespace {

TEST(VideoKindOfName, FollowsTheExtensionInAnyCase) {
    // Only the last dot of the last path component counts, and something must stand before it. So
    // "dir.mp4/out" and ".gif" give None, and "out.mp4.png" is judged by its png.
    const struct {
        const char* name;
        VideoKind kind;
    } cases[] = {
        {"morph.mp4", VideoKind::Mp4},    {"a/b/MORPH.MP4", VideoKind::Mp4},
        {"x.WebM", VideoKind::Webm},      {"x.gif", VideoKind::Gif},
        {"x.Gif", VideoKind::Gif},        {"frame%03d.png", VideoKind::None},
        {"mp4", VideoKind::None},         {".gif", VideoKind::None},
        {"dir.mp4/out", VideoKind::None}, {"out.mp4.png", VideoKind::None},
        {"out.mp", VideoKind::None},      {"out.webmx", VideoKind::None},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VideoKindOfName(QString(c.name)), c.kind) << c.name;
        EXPECT_EQ(VideoKindOfName(QByteArray(c.name)), c.kind) << c.name;
    }
    // A name that is not valid UTF-8 still has its extension.
    EXPECT_EQ(VideoKindOfName(QByteArray("caf\xe9.webm")), VideoKind::Webm);
}

#if !LINTROPE_HAVE_FFMPEG

TEST(VideoWriter, RefusesInABuildWithoutVideo) {
    QTemporaryDir dir;
    QString reason;
    EXPECT_FALSE(VideoSupported());
    // The refusal must come before anything is created, since the folder is checked to be empty
    // afterwards.
    EXPECT_EQ(VideoWriter::Open(dir.filePath("a.mp4"), {VideoKind::Mp4, 8, 8}, &reason), nullptr);
    EXPECT_EQ(reason, "This build has no video support.");
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

#else

using video_scene::SceneFrame;

// Both sides are odd, so the MP4 and WebM files have to be padded to 252 x 162, while the GIF
// keeps 251 x 161.
constexpr int Width = 251, Height = 161, Frames = 30;

// The frames are drawn on the first call and kept for later ones, so the tests that use the full
// scene share one copy.
const std::vector<QImage>& Scene() {
    static const std::vector<QImage> frames = [] {
        std::vector<QImage> f;
        for (int k = 0; k < Frames; ++k) f.push_back(SceneFrame(k, Width, Height));
        return f;
    }();
    return frames;
}

// Runs the writer through its whole life: Open, one Add per frame in order, then Finish. The first
// failure ends it with the reason already set, and the writer is destroyed on return. The size
// comes from the first frame, so the list must not be empty.
bool WriteVideo(const QString& path, const std::vector<QImage>& frames, QString* reason,
                double fps = 25) {
    const VideoFormat format{VideoKindOfName(path), frames[0].width(), frames[0].height(), fps,
                             int(frames.size())};
    auto writer = VideoWriter::Open(path, format, reason);
    if (!writer) return false;
    for (const QImage& f : frames)
        if (!writer->Add(f, reason)) return false;
    return writer->Finish(reason);
}

// A file that cannot be opened or decoded leaves these defaults, so a test sees zero frames
// instead of an error code.
struct Decoded {
    QString codec;
    int width = 0, height = 0;
    AVPixelFormat pixelFormat = AV_PIX_FMT_NONE;
    std::vector<QImage> frames;  // RGB32, as the video's colour tags say
};

// Every frame of the file's video stream, as a player shows it.
Decoded Decode(const QString& path) {
    Decoded out;
    AVFormatContext* in = nullptr;
    // On failure FFmpeg frees the context itself and sets the pointer to null, so nothing has to
    // be closed here.
    if (avformat_open_input(&in, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return out;
    // Each step depends on the one before: a failed search gives -1, then no parameters, no
    // decoder and no codec context, and the decoding block is skipped. The freeing calls at the
    // end accept the null pointer this leaves.
    const int index = avformat_find_stream_info(in, nullptr) >= 0
                          ? av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)
                          : -1;
    const AVCodecParameters* par = index >= 0 ? in->streams[index]->codecpar : nullptr;
    const AVCodec* decoder = par ? avcodec_find_decoder(par->codec_id) : nullptr;
    AVCodecContext* codec = decoder ? avcodec_alloc_context3(decoder) : nullptr;
    if (codec && avcodec_parameters_to_context(codec, par) >= 0 &&
        avcodec_open2(codec, decoder, nullptr) >= 0) {
        out.codec = decoder->name;
        out.width = par->width;
        out.height = par->height;
        out.pixelFormat = AVPixelFormat(par->format);
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        // One packet may bring no frame or several, so frames are taken until the decoder has no
        // more to give.
        auto receive = [&] {
            while (avcodec_receive_frame(codec, frame) >= 0) {
                QImage image(frame->width, frame->height, QImage::Format_RGB32);
                // Exact rounding and full horizontal chroma resolution keep the conversion's own
                // error small, so the measured difference comes mainly from the encoding.
                SwsContext* sws =
                    sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format),
                                   frame->width, frame->height, AV_PIX_FMT_RGB32,
                                   SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr,
                                   nullptr, nullptr);
                // The matrix must match the one the video is tagged with; decoding BT.709 colours
                // with the default matrix would shift them and lower the measured quality.
                const int matrix =
                    frame->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT;
                // The source range follows the frame's tag and the output is full range. The last
                // three values are brightness 0 and contrast and saturation of 1 << 16, which is
                // 1.0 in 16.16 fixed point, so none of them changes the picture.
                sws_setColorspaceDetails(
                    sws, sws_getCoefficients(matrix), frame->color_range == AVCOL_RANGE_JPEG,
                    sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
                std::uint8_t* planes[1] = {image.bits()};
                // The stride is QImage's own, since its rows may be longer than their pixels.
                const int strides[1] = {int(image.bytesPerLine())};
                sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, strides);
                sws_freeContext(sws);
                out.frames.push_back(image);
            }
        };
        while (av_read_frame(in, packet) >= 0) {
            // Packets of other streams are passed over, but every packet read is unreferenced
            // below, or its data would leak.
            if (packet->stream_index == index && avcodec_send_packet(codec, packet) >= 0) receive();
            av_packet_unref(packet);
        }
        // An empty packet tells the decoder that the input has ended. It then gives out the frames
        // it still holds back, for example for reordering; without this the last ones would be
        // missing from the count.
        avcodec_send_packet(codec, nullptr);
        receive();
        av_frame_free(&frame);
        av_packet_free(&packet);
    }
    avcodec_free_context(&codec);
    avformat_close_input(&in);
    return out;
}

// Over the part of `decoded` that `given` covers, in every channel.
double Psnr(const QImage& given, const QImage& decoded, int x0 = 0, int columns = -1) {
    // By default the whole width of the given picture is compared. The columns x0 to x0 + columns
    // - 1 must exist in both images, as nothing here checks it.
    if (columns < 0) columns = given.width();
    double sum = 0;
    for (int y = 0; y < given.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(given.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(decoded.constScanLine(y));
        for (int x = x0; x < x0 + columns; ++x) {
            const int dr = qRed(a[x]) - qRed(b[x]), dg = qGreen(a[x]) - qGreen(b[x]),
                      db = qBlue(a[x]) - qBlue(b[x]);
            sum += dr * dr + dg * dg + db * db;
        }
    }
    // The mean is taken over three channels of each compared pixel. An error of 4 levels
    // throughout gives 16, and 10 * log10(65025 / 16) is about 36.1 dB.
    const double mse = sum / (3.0 * columns * given.height());
    // Identical pictures have no error to divide by, so they count as infinitely close and pass
    // any lower limit.
    return mse == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / mse);
}

// The frames' extra column and row, against the picture's last.
QImage LastColumnAndRowRepeated(const QImage& frame) {
    QImage padded(frame.width() + 1, frame.height() + 1, QImage::Format_RGB32);
    // Coordinates past the edge are drawn back to the last valid one: with a width of 251, column
    // 251 reads column 250. The corner pixel repeats the picture's corner.
    for (int y = 0; y < padded.height(); ++y)
        for (int x = 0; x < padded.width(); ++x)
            padded.setPixel(
                x, y, frame.pixel(std::min(x, frame.width() - 1), std::min(y, frame.height() - 1)));
    return padded;
}

// The codec is the name of the FFmpeg decoder chosen for the file, as Decode reports it.
struct VideoCase {
    const char* name;
    const char* codec;
};

class EncodedVideo : public testing::TestWithParam<VideoCase> {};

TEST_P(EncodedVideo, HasEveryFrameCloseToTheOneGivenAtTheEvenSize) {
    QTemporaryDir dir;
    const QString path = dir.filePath(GetParam().name);
    QString reason;
    ASSERT_TRUE(WriteVideo(path, Scene(), &reason)) << reason.toStdString();
    // Finish must leave the video alone in the folder, with no hidden working file beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{GetParam().name});

    const Decoded video = Decode(path);
    EXPECT_EQ(video.codec, GetParam().codec);
    // This format stores colour at half the width and height, which is why the frame sides are
    // made even.
    EXPECT_EQ(video.pixelFormat, AV_PIX_FMT_YUV420P);
    EXPECT_EQ(video.width, Width + 1);
    EXPECT_EQ(video.height, Height + 1);
    ASSERT_EQ(video.frames.size(), std::size_t(Frames));
    for (int k = 0; k < Frames; ++k) {
        const QImage padded = LastColumnAndRowRepeated(Scene()[k]);
        // A limit of 35 dB allows a mean squared error of about 20.6, or some 4.5 levels a
        // channel. The padded column on its own gets 30 dB, about 8 levels, as it is a single
        // column at the very edge.
        EXPECT_GE(Psnr(padded, video.frames[k]), 35) << "frame " << k;
        // The padding repeats the picture's edge rather than being black.
        EXPECT_GE(Psnr(padded, video.frames[k], Width, 1), 30) << "frame " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, EncodedVideo,
                         testing::Values(VideoCase{"morph.mp4", "h264"},
                                         VideoCase{"morph.webm", "vp9"}),
                         [](const auto& info) { return std::string(info.param.codec); });

// The blocks of a GIF file: whether it has a global colour table, how many images, and
// how many of those carry a colour table of their own.
struct GifBlocks {
    bool valid = false, globalTable = false, loops = false;
    int images = 0, localTables = 0;
};

// Walks the file block by block without decoding pixels. A wrong signature, an unknown block or a
// missing end leaves valid false, with the counts reached so far.
GifBlocks ParseGif(const QByteArray& bytes) {
    GifBlocks gif;
    const auto* d = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    const qsizetype n = bytes.size();
    // Thirteen bytes are the signature of 6 and the screen descriptor of 7, so the flags at offset
    // 10 can be read after this check.
    if (n < 13 || !bytes.startsWith("GIF89a")) return gif;
    gif.globalTable = d[10] & 0x80;
    // A colour table has 2 to the power of the low three bits plus one entries, of three bytes
    // each. With those bits at 7 that is 3 << 8 = 768 bytes, and the first block starts at 781.
    qsizetype at = 13 + (gif.globalTable ? 3 << ((d[10] & 7) + 1) : 0);
    // Data comes in pieces, each led by its length, and a length of zero ends them. The final step
    // passes that zero. In a cut-off file the position can move past the end, which stops the
    // outer loop.
    auto skipSubBlocks = [&] {
        while (at < n && d[at] != 0) at += d[at] + 1;
        ++at;
    };
    while (at < n) {
        if (d[at] == 0x3b) {
            // The trailer has to be the very last byte; anything after it makes the file invalid
            // here.
            gif.valid = at == n - 1;
            return gif;
        }
        if (d[at] == 0x21 && at + 1 < n) {
            // The label is at offset 1, the first piece's length at 2 and the 11 letters of the
            // application's name from 3. This extension is the customary one for a repeating
            // animation.
            if (d[at + 1] == 0xff && bytes.mid(at + 3, 11) == "NETSCAPE2.0") gif.loops = true;
            at += 2;
            skipSubBlocks();
        } else if (d[at] == 0x2c && at + 10 < n) {
            ++gif.images;
            // The image descriptor takes 10 bytes including its separator, and its flags are the
            // last of them. They tell whether a local table follows, which has to be passed over
            // before the pixel data.
            const std::uint8_t flags = d[at + 9];
            at += 10;
            if (flags & 0x80) {
                ++gif.localTables;
                at += 3 << ((flags & 7) + 1);
            }
            ++at;  // the LZW code size
            skipSubBlocks();
        } else
            return gif;
    }
    // Reached when the bytes run out before a trailer, so valid is still false.
    return gif;
}

TEST(EncodedGif, HasEveryFrameOnOneGlobalPalette) {
    QTemporaryDir dir;
    const QString path = dir.filePath("morph.gif");
    QString reason;
    ASSERT_TRUE(WriteVideo(path, Scene(), &reason)) << reason.toStdString();

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The blocks are counted from the raw bytes because the decoded frames do not show which table
    // their colours came from.
    const GifBlocks blocks = ParseGif(file.readAll());
    EXPECT_TRUE(blocks.valid);
    EXPECT_TRUE(blocks.globalTable);
    EXPECT_TRUE(blocks.loops);
    EXPECT_EQ(blocks.images, Frames);
    EXPECT_EQ(blocks.localTables, 0);

    const Decoded gif = Decode(path);
    EXPECT_EQ(gif.width, Width);
    EXPECT_EQ(gif.height, Height);
    ASSERT_EQ(gif.frames.size(), std::size_t(Frames));
    // The region is the top right corner, 40 pixels wide and 161 / 3 = 53 high.
    const QRect corner(Width - 40, 0, 40, Height / 3);  // where nothing moves
    for (int k = 0; k < Frames; ++k) {
        // The limit is lower than for the other kinds, since each frame has to make do with the
        // colours of a single table.
        EXPECT_GE(Psnr(Scene()[k], gif.frames[k]), 30) << "frame " << k;
        // What stands still keeps its colours: the palette does not change under it.
        EXPECT_EQ(gif.frames[k].copy(corner), gif.frames[0].copy(corner)) << "frame " << k;
    }
}

// System entries are listed too, so that a FIFO in the folder is seen.
QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot |
                                  QDir::System);
}

TEST(VideoWriter, RefusesAMissingFolderWithTheSystemsReasonAndWritesNothing) {
    QTemporaryDir dir;
    for (const char* name : {"missing/a.mp4", "missing/a.webm", "missing/a.gif"}) {
        QString reason;
        const QString path = dir.filePath(name);
        EXPECT_EQ(WriteVideo(path, {SceneFrame(0, 9, 7)}, &reason), false) << name;
        EXPECT_EQ(reason, "No such file or directory") << name;
    }
    EXPECT_EQ(Entries(dir.path()), QStringList{});
}

TEST(VideoWriter, AbandonedLeavesNoFileAndTheOldOneAsItWas) {
    QTemporaryDir dir;
    QFile old(dir.filePath("old.webm"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    // The last name belongs to the file that already exists, so abandoning a new video is tested
    // both for a fresh name and over an old file.
    for (const char* name : {"new.mp4", "new.webm", "new.gif", "old.webm"}) {
        QString reason;
        auto writer = VideoWriter::Open(dir.filePath(name),
                                        {VideoKindOfName(QString(name)), 32, 24}, &reason);
        ASSERT_NE(writer, nullptr) << reason.toStdString();
        for (int k = 0; k < 3; ++k) ASSERT_TRUE(writer->Add(SceneFrame(k, 32, 24), &reason));
        // The writer is destroyed without Finish, after three accepted frames, so it is given up
        // while it has work in hand.
        writer.reset();
        EXPECT_EQ(Entries(dir.path()), QStringList{"old.webm"}) << name;
    }
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "old");
}

TEST(VideoWriter, AFailedFrameStopsTheWriterAndRemovesItsFile) {
    QTemporaryDir dir;
    QString reason;
    auto writer = VideoWriter::Open(dir.filePath("a.mp4"), {VideoKind::Mp4, 32, 24}, &reason);
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(writer->Add(SceneFrame(0, 32, 24), &reason));
    // One row too many, so the frame is refused with both sizes in the reason.
    EXPECT_FALSE(writer->Add(SceneFrame(1, 32, 25), &reason));
    EXPECT_EQ(reason, "a frame of 32 x 25 pixels in a video of 32 x 24");
    // The writer is still alive here, so the file has to go at the failure itself and not only
    // when the writer is destroyed.
    EXPECT_EQ(Entries(dir.path()), QStringList{});
    QString again;
    // This frame has the right size and is refused all the same: a failure is final, and later
    // calls give the first reason again.
    EXPECT_FALSE(writer->Add(SceneFrame(2, 32, 24), &again));
    EXPECT_FALSE(writer->Finish(&again));
    EXPECT_EQ(again, reason);
    EXPECT_EQ(Entries(dir.path()), QStringList{});
}

TEST(VideoWriter, RefusesWhatCannotBeAVideo) {
    QTemporaryDir dir;
    const QString path = dir.filePath("a.mp4");
    // The first three formats leave the frame rate out and rely on its default. NaN fails every
    // ordered comparison, so a check that only asks whether the rate is too low or too high would
    // let it through.
    const struct {
        VideoFormat format;
        const char* reason;
    } cases[] = {
        {{VideoKind::None, 8, 8}, "not a video kind"},
        {{VideoKind::Mp4, 0, 8}, "a video needs frames of at least 1 x 1 pixels"},
        {{VideoKind::Gif, 8, -1}, "a video needs frames of at least 1 x 1 pixels"},
        {{VideoKind::Webm, 8, 8, 0}, "a video's frame rate must be above 0 and at most 1000"},
        {{VideoKind::Webm, 8, 8, NAN}, "a video's frame rate must be above 0 and at most 1000"},
    };
    for (const auto& c : cases) {
        QString reason;
        EXPECT_EQ(VideoWriter::Open(path, c.format, &reason), nullptr);
        EXPECT_EQ(reason, c.reason);
    }
    QString reason;
    // The format is valid, so Open succeeds, and the lack of frames can only be found out in
    // Finish.
    auto empty = VideoWriter::Open(path, {VideoKind::Gif, 8, 8}, &reason);
    ASSERT_NE(empty, nullptr);
    EXPECT_FALSE(empty->Finish(&reason));
    EXPECT_EQ(reason, "a video needs at least one frame");
    EXPECT_EQ(Entries(dir.path()), QStringList{});
}

TEST(VideoWriter, GivesTheSystemsReasonWhenTheDiskIsFull) {
    // /dev/full takes the writes as a device, and fails every one as a full disk does:
    // at the first write, whichever call makes it.
    for (VideoKind kind : {VideoKind::Mp4, VideoKind::Webm, VideoKind::Gif}) {
        QString reason;
        auto writer = VideoWriter::Open(QString("/dev/full"), {kind, 64, 48}, &reason);
        // The flag stops the sequence at the first failing call, so the reason checked below is
        // the one that call gave.
        bool ok = writer != nullptr;
        for (int k = 0; k < 10 && ok; ++k) ok = writer->Add(SceneFrame(k, 64, 48), &reason);
        if (ok) ok = writer->Finish(&reason);
        EXPECT_FALSE(ok);
        EXPECT_EQ(reason, "No space left on device");
    }
}

TEST(VideoWriter, AFailedWriteLeavesTheOldFileAsItWas) {
    QTemporaryDir dir;
    const QString path = dir.filePath("old.mp4");
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    std::vector<QImage> frames;
    for (int k = 0; k < 10; ++k) frames.push_back(SceneFrame(k, 160, 120));
    for (const char* name : {"old.mp4", "new.webm", "new.gif"}) {
        QString reason;
        bool written;
        {
            // The inner block ends this object's life before the results are checked, so it covers
            // the writing alone.
            FullDisk full(2000);
            written = WriteVideo(dir.filePath(name), frames, &reason);
        }
        EXPECT_FALSE(written) << name;
        // This is the system's text for EFBIG, a write past the largest allowed file size; the
        // encoder's own error must not take its place.
        EXPECT_EQ(reason, "File too large") << name;
        EXPECT_EQ(Entries(dir.path()), QStringList{"old.mp4"}) << name;
    }
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "old");
}

// Standard error, taken into a file while it lives.
class StandardErrorTaken {
public:
    // The original descriptor is duplicated first, because dup2 then closes it in favour of the
    // file. Working on descriptor 2 itself catches output from C libraries as well as from C++
    // streams.
    StandardErrorTaken() : saved_(::dup(2)) {
        file_.open();
        ::dup2(file_.handle(), 2);
    }
    ~StandardErrorTaken() { Restore(); }
    // Can be called more than once: the descriptor is put back only the first time, and the
    // destructor's later call finds -1. The duplicated descriptor shares its position with the
    // file, so the file is rewound before it is read.
    QByteArray Restore() {
        if (saved_ >= 0) {
            ::dup2(saved_, 2);
            ::close(saved_);
            saved_ = -1;
        }
        file_.seek(0);
        return file_.readAll();
    }

private:
    // The copy of the original standard error, owned until Restore closes it; -1 means there is
    // nothing to put back.
    int saved_;
    QTemporaryFile file_;
};

TEST(VideoWriter, TakesFFmpegsComplaintsAsItsReasonAndPrintsNothing) {
    QTemporaryDir dir;
    StandardErrorTaken taken;
    QString reason;
    // Too large for FFmpeg, which says why in its log.
    EXPECT_EQ(VideoWriter::Open(dir.filePath("a.mp4"), {VideoKind::Mp4, 70000, 70000}, &reason),
              nullptr);
    EXPECT_EQ(reason, "Picture size 70000x70000 is invalid");
    // The encoders' news of a run that goes well (x264 tells its settings) is not shown.
    std::vector<QImage> frames;
    for (int k = 0; k < 3; ++k) frames.push_back(SceneFrame(k, 64, 48));
    // The first name is the one refused above, so that refusal must not stand in the way of a
    // valid video under the same name.
    for (const char* name : {"a.mp4", "a.webm", "a.gif"})
        EXPECT_TRUE(WriteVideo(dir.filePath(name), frames, &reason)) << reason.toStdString();
    // Empty output covers both parts: the refusal, whose message went into the reason, and the
    // three videos written after it.
    EXPECT_EQ(taken.Restore(), "");
}

// Unreadable and empty files look alike here, so the comparison of two videos is preceded by a
// check that the first has content.
QByteArray Contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(VideoWriter, WritesTheSameBytesEveryTime) {
    QTemporaryDir dir;
    std::vector<QImage> frames;
    for (int k = 0; k < 8; ++k) frames.push_back(SceneFrame(k, 64, 48));
    for (const char* name : {"a.mp4", "a.webm", "a.gif"}) {
        QString reason;
        // The two files differ only in the leading digit of their names. A time stamp or a random
        // identifier stored in the container would make their bytes differ.
        const QString first = dir.filePath(QString("1") + name),
                      second = dir.filePath(QString("2") + name);
        ASSERT_TRUE(WriteVideo(first, frames, &reason)) << reason.toStdString();
        ASSERT_TRUE(WriteVideo(second, frames, &reason)) << reason.toStdString();
        EXPECT_FALSE(Contents(first).isEmpty());
        EXPECT_EQ(Contents(first), Contents(second)) << name;
    }
}

TEST(VideoWriter, WritesIntoAnOpenDescriptorAndLeavesItOpen) {
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    QByteArray received;
    // A pipe holds only a limited amount, so without someone reading at the same time a long
    // enough write would wait for ever.
    std::thread reader([&] {
        char buffer[4096];
        // The loop ends at 0, which read returns once the writing end is closed and the pipe is
        // empty, or at -1 on an error.
        for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
            received.append(buffer, n);
    });
    QString reason;
    auto writer = VideoWriter::Open(pipe[1], {VideoKind::Gif, 33, 21}, &reason);
    // Success is carried in a flag and asserted only after the join, because leaving the test with
    // an unjoined thread would end the process.
    bool written = writer != nullptr;
    for (int k = 0; k < 5 && written; ++k) written = writer->Add(SceneFrame(k, 33, 21), &reason);
    written = written && writer->Finish(&reason);
    writer.reset();
    // fcntl gives -1 for a closed descriptor. The writer is already destroyed here, so neither
    // Finish nor the destructor may have closed it; the test closes it itself, which lets the
    // reader finish.
    EXPECT_NE(::fcntl(pipe[1], F_GETFD), -1);
    ::close(pipe[1]);
    reader.join();
    ::close(pipe[0]);
    ASSERT_TRUE(written) << reason.toStdString();
    const GifBlocks blocks = ParseGif(received);
    EXPECT_TRUE(blocks.valid);
    EXPECT_EQ(blocks.images, 5);
    EXPECT_EQ(blocks.localTables, 0);
}

TEST(VideoWriter, StreamsIntoAFifo) {
    // A FIFO cannot seek back to the MP4's index: the video comes in fragments instead,
    // and a player reading the pipe sees every frame.
    QTemporaryDir dir;
    const QString fifo = dir.filePath("pipe.mp4");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QByteArray received;
    // Opening the FIFO waits until the writer opens it too, and readAll returns when the writer
    // has closed it, which has happened by the time WriteVideo returns.
    std::thread reader([&] { received = Contents(fifo); });
    std::vector<QImage> frames;
    for (int k = 0; k < 10; ++k) frames.push_back(SceneFrame(k, 65, 49));
    QString reason;
    const bool written = WriteVideo(fifo, frames, &reason);
    // The join comes before the assertion, for a failed ASSERT returns from the test, and the
    // received bytes may be read only once the thread is done.
    reader.join();
    ASSERT_TRUE(written) << reason.toStdString();
    EXPECT_EQ(Entries(dir.path()), QStringList{"pipe.mp4"});
    // The name still belongs to something other than a regular file, so the FIFO was written into
    // and not replaced.
    EXPECT_TRUE(QFileInfo(fifo).isFile() == false);

    // Bytes read from a FIFO are gone, so the received ones are stored in a regular file that the
    // decoder can open and seek in.
    const QString copy = dir.filePath("copy.mp4");
    QFile out(copy);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(received);
    out.close();
    const Decoded video = Decode(copy);
    // The odd width of 65 is padded to 66 here too, so the frames are compared with their padded
    // originals.
    EXPECT_EQ(video.width, 66);
    ASSERT_EQ(video.frames.size(), frames.size());
    for (std::size_t k = 0; k < frames.size(); ++k)
        EXPECT_GE(Psnr(LastColumnAndRowRepeated(frames[k]), video.frames[k]), 35) << k;
}

#endif

}  // namespace
