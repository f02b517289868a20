// face-points: a small program for trying faces out and for the documentation's pictures,
// until the command-line programs find faces themselves.
//
//   face-points [--model FILE] [--face K] draw PICTURE OUTPUT.png
//       the face's 68 landmarks on the picture: each contour in its template colour, and
//       a dot on each landmark
//   face-points [--model FILE] [--face K] [--with-frame] template PICTURE0 PICTURE1 OUTPUT.wtp
//       the face template (63 pairs, 67 with the frame)
//
// Exit 0 done, 1 a usage error, 2 a refusal (said on standard error, nothing written).

#include <QColor>
#include <QImageReader>
#include <QPainter>
#include <QStringList>
#include <cstdio>

#include "face_landmarks.h"
#include "face_template.h"

namespace {

// Returns the exit code of a refusal, so that main can print the message and leave in one
// statement.
int Refuse(const QString& message) {
    std::fprintf(stderr, "face-points: %s\n", qPrintable(message));
    return 2;
}

bool LoadPicture(const QString& path, QImage& picture, QString& error) {
    QImageReader reader(path);
    // FindFaces wants an upright picture. The pixels themselves are turned here, so landmarks,
    // drawn lines and the template's work area all use the turned picture's coordinates.
    reader.setAutoTransform(true);  // EXIF orientation
    picture = reader.read();
    if (picture.isNull()) {
        error = QStringLiteral("%1: %2").arg(path, reader.errorString());
        return false;
    }
    // QPainter cannot paint on an indexed image, which a palette file may load as, so
    // DrawLandmarks depends on this conversion.
    picture = picture.convertToFormat(QImage::Format_RGB32);
    return true;
}

// The chosen face of the picture at path, or a refusal naming it.
bool FaceOf(const QString& path, const FaceModel& model, int number, QImage& picture, Face& face,
            QString& error) {
    // The first step that fails fills error with the path in front and leaves face untouched;
    // picture may already have been replaced by then.
    if (!LoadPicture(path, picture, error)) return false;
    const FaceSearch search = FindFaces(picture, model);
    if (!search.error.isEmpty()) {
        error = QStringLiteral("%1: %2").arg(path, search.error);
        return false;
    }
    const FaceChoice choice = ChooseFace(search.faces, number);
    if (!choice.face) {
        error = QStringLiteral("%1: %2").arg(path, choice.error);
        return false;
    }
    // choice.face points into search.faces, which ends with this function, so the face is copied
    // out.
    face = *choice.face;
    // From here on the messages are only notes on standard error: the face is still used and the
    // exit code does not change.
    if (search.faces.size() > 1)
        std::fprintf(stderr, "face-points: %s: %zu faces were found.\n", qPrintable(path),
                     search.faces.size());
    if (face.clampedLandmarks > 0)
        std::fprintf(stderr, "face-points: %s: %d landmarks lay outside the picture.\n",
                     qPrintable(path), face.clampedLandmarks);
    return true;
}

// Red is in the low byte, the reverse of QRgb: 0x00FFFF gives red 255, green 255, blue 0, which is
// yellow.
QColor LineColor(std::int32_t bgr) {
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

void DrawLandmarks(QImage& picture, const Face& face) {
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const double width = std::max(1.0, picture.width() / 300.0);
    // Only the source lines are drawn, so the same landmarks serve for both sides, and the frame
    // is left out.
    const TemplateData lines = FaceTemplate(face.landmarks, face.landmarks, picture.size(), false);
    for (const LinePair& pair : lines.pairs) {
        painter.setPen(QPen(LineColor(pair.source.color), width));
        painter.drawLine(QPointF(pair.source.p.x, pair.source.p.y),
                         QPointF(pair.source.q.x, pair.source.q.y));
    }
    // The dots come after the lines so that they lie on top, and have no outline.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    for (const Vector2D& p : face.landmarks)
        painter.drawEllipse(QPointF(p.x, p.y), 1.5 * width, 1.5 * width);
}

}  // namespace

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    QString modelPath = QString::fromLatin1(DefaultFaceModelPath);
    // 0 makes ChooseFace take the largest face. The option accepts numbers from 1 only, so 0
    // always means that no face was asked for.
    int number = 0;
    bool withFrame = false;
    // Options are read up to the first argument without a leading "--"; whatever follows the
    // command word counts as one of its arguments.
    while (!args.isEmpty() && args.front().startsWith(QLatin1String("--"))) {
        const QString option = args.takeFirst();
        if (option == QLatin1String("--with-frame")) {
            withFrame = true;
        } else if (option == QLatin1String("--model") && !args.isEmpty()) {
            modelPath = args.takeFirst();
        } else if (option == QLatin1String("--face") && !args.isEmpty()) {
            bool ok = false;
            number = args.takeFirst().toInt(&ok);
            if (!ok || number < 1) {
                std::fprintf(stderr, "face-points: --face takes a number from 1.\n");
                return 1;
            }
        } else {
            std::fprintf(stderr, "face-points: unknown option %s\n", qPrintable(option));
            return 1;
        }
    }
    // The counts include the command word itself: draw takes two paths, template three.
    const bool draw = args.size() == 3 && args[0] == QLatin1String("draw");
    const bool makeTemplate = args.size() == 4 && args[0] == QLatin1String("template");
    if (!draw && !makeTemplate) {
        std::fprintf(stderr,
                     "usage: face-points [--model FILE] [--face K] draw PICTURE OUTPUT.png\n"
                     "       face-points [--model FILE] [--face K] [--with-frame] template "
                     "PICTURE0 PICTURE1 OUTPUT.wtp\n");
        return 1;
    }

    // Loaded only once the arguments have proved usable, and shared by both pictures of a
    // template.
    FaceModel model;
    if (!model.Load(modelPath)) return Refuse(model.Error());
    QString error;
    QImage picture0, picture1;
    Face face0, face1;
    if (!FaceOf(args[1], model, number, picture0, face0, error)) return Refuse(error);
    if (draw) {
        DrawLandmarks(picture0, face0);
        if (!picture0.save(args[2]))
            return Refuse(args[2] + QStringLiteral(": could not be written."));
        return 0;
    }
    if (!FaceOf(args[2], model, number, picture1, face1, error)) return Refuse(error);
    const TemplateData data =
        FaceTemplate(face0.landmarks, face1.landmarks, picture0.size(), withFrame);
    if (!WriteTemplateFile(args[3], data))
        return Refuse(args[3] + QStringLiteral(": ") + QLatin1String(MsgTemplateCannotSave));
    return 0;
}
