#include "face_landmarks.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

#ifdef LINTROPE_HAVE_DLIB
#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/image_processing/shape_predictor.h>
#include <dlib/serialize.h>

#include <exception>
#include <istream>
#include <streambuf>
#endif

#ifdef LINTROPE_HAVE_DLIB

namespace {

QString Named(const QString& path, const QString& what) {
    return QStringLiteral("%1: %2").arg(path, what);
}

// An RGB32 picture as dlib reads it, in place: each pixel's bytes are blue, green, red
// and 0xFF, which is dlib's bgr_alpha_pixel.
struct PictureView {
    const QImage* image;
};
}  // namespace

namespace dlib {
template <>
struct image_traits<PictureView> {
    typedef bgr_alpha_pixel pixel_type;
};
}  // namespace dlib

namespace {
long num_rows(const PictureView& view) {
    return view.image->height();
}
long num_columns(const PictureView& view) {
    return view.image->width();
}
const void* image_data(const PictureView& view) {
    return view.image->constBits();
}
long width_step(const PictureView& view) {
    return view.image->bytesPerLine();
}

// The detector's copy holds about this many pixels: the detector's time grows with it,
// and a face is rarely too small to find at this size.
constexpr double DetectionPixels = 1.0e6;
// ... but a small picture is enlarged at most this much.
constexpr double MaxDetectionEnlargement = 2.0;

}  // namespace

// dlib's frontal face detector, serialized (made at build time by make_detector_data).
extern const unsigned char FrontalFaceDetectorData[];
extern const std::size_t FrontalFaceDetectorSize;

namespace {
// An istream over bytes in memory.
struct MemoryStream {
    struct Buffer : std::streambuf {
        Buffer(const uchar* bytes, size_t size) {
            char* begin = const_cast<char*>(reinterpret_cast<const char*>(bytes));
            setg(begin, begin, begin + size);
        }
    };
    MemoryStream(const uchar* bytes, size_t size) : buffer(bytes, size), in(&buffer) {}
    Buffer buffer;
    std::istream in;
};

// An istream over a file, read a megabyte at a time: dlib's parsing of the model goes
// faster than through a file stream, and only the model's own memory is taken.
struct FileStream {
    struct Buffer : std::streambuf {
        explicit Buffer(QFile& file) : file(file), bytes(1 << 20) {}
        int_type underflow() override {
            const qint64 n = file.read(bytes.data(), qint64(bytes.size()));
            if (n <= 0) return traits_type::eof();
            setg(bytes.data(), bytes.data(), bytes.data() + n);
            return traits_type::to_int_type(bytes[0]);
        }
        QFile& file;
        std::vector<char> bytes;
    };
    explicit FileStream(QFile& file) : buffer(file), in(&buffer) {}
    Buffer buffer;
    std::istream in;
};
}  // namespace

struct FaceModel::Parts {
    dlib::frontal_face_detector detector;
    dlib::shape_predictor predictor;
    // The shape the predictor starts from, in the unit square of its box.
    std::vector<Vector2D> meanShape;
};

bool FaceSupportBuilt() {
    return true;
}

bool FaceModel::Load(const QString& path) {
    parts_.reset();
    path_ = path;
    const QFileInfo info(path);
    if (!info.exists()) {
        error_ = Named(path, QStringLiteral("the face model file does not exist."));
        if (info.fileName() == QFileInfo(QLatin1String(DefaultFaceModelPath)).fileName())
            error_ += QStringLiteral(" The package %1 provides it.").arg(FaceModelPackage);
        return false;
    }
    if (!info.isFile()) {
        error_ = Named(path, QStringLiteral("the face model file cannot be read."));
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error_ = Named(path, QStringLiteral("the face model file cannot be read."));
        return false;
    }
    // dlib throws on a file it cannot read as a model, and may try to allocate the sizes a
    // damaged file claims: whatever it throws means the same to the user.
    try {
        auto parts = std::make_unique<Parts>();
        FileStream model(file);
        dlib::deserialize(parts->predictor, model.in);
        // The predictor keeps its mean shape to itself; it is the file's first matrix.
        file.seek(0);
        FileStream start(file);
        int version = 0;
        dlib::matrix<float, 0, 1> meanShape;
        dlib::deserialize(version, start.in);
        dlib::deserialize(meanShape, start.in);
        for (long i = 0; i + 1 < meanShape.size(); i += 2)
            parts->meanShape.push_back({meanShape(i), meanShape(i + 1)});
        if (parts->predictor.num_parts() != FaceLandmarkCount ||
            parts->meanShape.size() != size_t(FaceLandmarkCount)) {
            error_ = Named(path, QStringLiteral("a shape model of %1 landmarks, not the %2 of "
                                                "the face model.")
                                     .arg(parts->predictor.num_parts())
                                     .arg(FaceLandmarkCount));
            return false;
        }
        MemoryStream detector(FrontalFaceDetectorData, FrontalFaceDetectorSize);
        dlib::deserialize(parts->detector, detector.in);
        parts_ = std::move(parts);
    } catch (...) {
        error_ = Named(path, QStringLiteral("not a face landmark model, or a truncated one."));
        return false;
    }
    error_.clear();
    return true;
}

namespace {

// Maps the detector's box (whole pixels, right and bottom included) from the copy of
// size scaled back to the picture of size original, edge to edge.
QRect BoxInPicture(const dlib::rectangle& box, QSize scaled, QSize original) {
    const double sx = double(original.width()) / scaled.width();
    const double sy = double(original.height()) / scaled.height();
    const int left = int(std::lround(box.left() * sx));
    const int top = int(std::lround(box.top() * sy));
    const int right = int(std::lround((box.right() + 1) * sx)) - 1;
    const int bottom = int(std::lround((box.bottom() + 1) * sy)) - 1;
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

dlib::array2d<dlib::rgb_pixel> DetectionCopy(const QImage& picture, QSize size) {
    const QImage scaled = picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_RGB32);
    dlib::array2d<dlib::rgb_pixel> copy(scaled.height(), scaled.width());
    for (int y = 0; y < scaled.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(scaled.constScanLine(y));
        for (int x = 0; x < scaled.width(); ++x)
            copy[y][x] = dlib::rgb_pixel(qRed(row[x]), qGreen(row[x]), qBlue(row[x]));
    }
    return copy;
}

// The box in which the predictor's mean shape fits the landmarks best (least squares,
// one scale for both axes, as the detector's boxes are square).
dlib::rectangle FittedBox(const dlib::full_object_detection& shape,
                          const std::vector<Vector2D>& meanShape) {
    const double n = double(meanShape.size());
    Vector2D landmarkMean, shapeMean;
    for (size_t i = 0; i < meanShape.size(); ++i) {
        landmarkMean += (1.0 / n) * Vector2D{double(shape.part(i).x()), double(shape.part(i).y())};
        shapeMean += (1.0 / n) * meanShape[i];
    }
    double along = 0.0, spread = 0.0;
    for (size_t i = 0; i < meanShape.size(); ++i) {
        const Vector2D l =
            Vector2D{double(shape.part(i).x()), double(shape.part(i).y())} - landmarkMean;
        const Vector2D m = meanShape[i] - shapeMean;
        along += Dot(l, m);
        spread += Dot(m, m);
    }
    const double scale = along / spread;
    const Vector2D corner = landmarkMean - scale * shapeMean;
    return dlib::rectangle(std::lround(corner.x), std::lround(corner.y),
                           std::lround(corner.x + scale), std::lround(corner.y + scale));
}

QSize DetectionSize(QSize picture) {
    const double pixels = double(picture.width()) * picture.height();
    const double scale = std::min(MaxDetectionEnlargement, std::sqrt(DetectionPixels / pixels));
    return QSize(std::max(1, int(std::lround(picture.width() * scale))),
                 std::max(1, int(std::lround(picture.height() * scale))));
}

}  // namespace

FaceSearch FindFaces(const QImage& picture, const FaceModel& model) {
    FaceSearch search;
    if (!model.IsLoaded()) {
        search.error = model.Error().isEmpty() ? QStringLiteral("the face model is not loaded.")
                                               : model.Error();
        return search;
    }
    if (picture.width() < FaceMinPictureSide || picture.height() < FaceMinPictureSide) {
        search.error = QStringLiteral(
                           "%1 x %2 pixels is too small for the face detector, "
                           "which needs at least %3 x %3.")
                           .arg(picture.width())
                           .arg(picture.height())
                           .arg(FaceMinPictureSide);
        return search;
    }
    const QImage upright = picture.format() == QImage::Format_RGB32
                               ? picture
                               : picture.convertToFormat(QImage::Format_RGB32);
    const QSize detectionSize = DetectionSize(upright.size());
    try {
        std::vector<dlib::rect_detection> detections;
        {
            const auto copy = DetectionCopy(upright, detectionSize);
            // The detector keeps state while it scans: each search has its own.
            dlib::frontal_face_detector detector = model.parts()->detector;
            detector(copy, detections);
        }
        const PictureView view{&upright};
        const double right = upright.width() - 1.0;
        const double bottom = upright.height() - 1.0;
        for (const dlib::rect_detection& detection : detections) {
            Face face;
            face.box = BoxInPicture(detection.rect, detectionSize, upright.size());
            face.confidence = detection.detection_confidence;
            const dlib::rectangle box(face.box.left(), face.box.top(), face.box.right(),
                                      face.box.bottom());
            // The detector's box sits on its grid of 8-pixel cells, so it moves and grows by
            // steps that are not the face's, and the landmarks move with it. The predictor
            // is therefore run again in the box where its mean shape fits the landmarks it
            // found: that box follows the face (a shifted face then gets the same landmarks,
            // shifted, and a scaled one mostly within a pixel of the original's).
            const auto first = model.parts()->predictor(view, box);
            const auto shape =
                model.parts()->predictor(view, FittedBox(first, model.parts()->meanShape));
            for (int i = 0; i < FaceLandmarkCount; ++i) {
                const Vector2D placed{double(shape.part(i).x()), double(shape.part(i).y())};
                const Vector2D inside{std::clamp(placed.x, 0.0, right),
                                      std::clamp(placed.y, 0.0, bottom)};
                if (!(inside == placed)) ++face.clampedLandmarks;
                face.landmarks[i] = inside;
            }
            search.faces.push_back(face);
        }
    } catch (const std::exception& e) {
        search.faces.clear();
        search.error = QStringLiteral("the face search failed: %1").arg(e.what());
        return search;
    }
    std::stable_sort(search.faces.begin(), search.faces.end(), [](const Face& a, const Face& b) {
        return a.box.left() != b.box.left() ? a.box.left() < b.box.left()
                                            : a.box.top() < b.box.top();
    });
    return search;
}

#else  // no dlib

struct FaceModel::Parts {};

bool FaceSupportBuilt() {
    return false;
}

bool FaceModel::Load(const QString& path) {
    path_ = path;
    error_ = QString::fromLatin1(MsgNoFaceSupport);
    return false;
}

FaceSearch FindFaces(const QImage&, const FaceModel&) {
    FaceSearch search;
    search.error = QString::fromLatin1(MsgNoFaceSupport);
    return search;
}

#endif

FaceModel::FaceModel()
    : error_(FaceSupportBuilt() ? QStringLiteral("the face model is not loaded.")
                                : QString::fromLatin1(MsgNoFaceSupport)) {}
FaceModel::~FaceModel() = default;
FaceModel::FaceModel(FaceModel&&) noexcept = default;
FaceModel& FaceModel::operator=(FaceModel&&) noexcept = default;

bool FaceModel::IsLoaded() const {
    return parts_ != nullptr;
}

FaceChoice ChooseFace(const std::vector<Face>& faces, int number) {
    FaceChoice choice;
    if (faces.empty()) {
        choice.error = QString::fromLatin1(MsgNoFace);
        return choice;
    }
    if (number == 0) {
        auto area = [](const Face& f) { return qint64(f.box.width()) * f.box.height(); };
        choice.face =
            &*std::max_element(faces.begin(), faces.end(),
                               [&](const Face& a, const Face& b) { return area(a) < area(b); });
        return choice;
    }
    if (number < 0 || number > int(faces.size())) {
        choice.error =
            faces.size() == 1
                ? QStringLiteral("face %1 was asked for, but only one face was found.").arg(number)
                : QStringLiteral("face %1 was asked for, but %2 faces were found.")
                      .arg(number)
                      .arg(faces.size());
        return choice;
    }
    choice.face = &faces[number - 1];
    return choice;
}
