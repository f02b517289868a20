// Faces are found on small crops of real portraits (tests/faces/data/README says where
// they come from), moved and resized here to see the landmarks follow.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <cmath>
#include <future>

#include "face_landmarks.h"
#include "face_template.h"
#include "warp.h"

namespace {

TEST(FaceSupport, BuildSaysWhetherItFindsFaces) {
#ifdef LINTROPE_HAVE_DLIB
    EXPECT_TRUE(FaceSupportBuilt());
#else
    EXPECT_FALSE(FaceSupportBuilt());
    FaceModel model;
    EXPECT_FALSE(model.Load());
    EXPECT_EQ(model.Error(), QLatin1String(MsgNoFaceSupport));
    const FaceSearch search = FindFaces(QImage(200, 200, QImage::Format_RGB32), model);
    EXPECT_TRUE(search.faces.empty());
    EXPECT_EQ(search.error, QLatin1String(MsgNoFaceSupport));
#endif
}

#ifdef LINTROPE_HAVE_DLIB

QImage Fixture(const char* name) {
    QImage image(QStringLiteral(FACES_TEST_DATA "/%1").arg(QLatin1String(name)));
    EXPECT_FALSE(image.isNull()) << name;
    return image.convertToFormat(QImage::Format_RGB32);
}

// picture drawn at offset on a canvas of the given size, the rest a flat grey.
QImage OnCanvas(const QImage& picture, QSize size, QPoint offset) {
    QImage canvas(size, QImage::Format_RGB32);
    canvas.fill(QColor(128, 128, 128));
    QPainter painter(&canvas);
    painter.drawImage(offset, picture);
    return canvas;
}

double Distance(Vector2D a, Vector2D b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

class Faces : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        model_ = new FaceModel;
        ASSERT_TRUE(model_->Load()) << model_->Error().toStdString();
    }
    static void TearDownTestSuite() {
        delete model_;
        model_ = nullptr;
    }

    static const Face& OnlyFace(const FaceSearch& search) {
        EXPECT_TRUE(search.error.isEmpty()) << search.error.toStdString();
        EXPECT_EQ(search.faces.size(), 1u);
        static const Face none{};
        return search.faces.empty() ? none : search.faces.front();
    }

    static FaceModel* model_;
};
FaceModel* Faces::model_ = nullptr;

TEST_F(Faces, LandmarksLieOnTheFaceTheDetectorFound) {
    const QImage picture = Fixture("astronaut_face.jpg");
    const Face face = OnlyFace(FindFaces(picture, *model_));
    EXPECT_GT(face.confidence, 0.0);
    EXPECT_EQ(face.clampedLandmarks, 0);
    // The box is the detector's, on the face of this crop (about 100 pixels wide).
    EXPECT_GT(face.box.width(), 70);
    EXPECT_TRUE(QRect(0, 0, 200, 250).contains(face.box.center()));
    const QRectF near = QRectF(face.box).adjusted(-20, -40, 20, 20);
    for (int i = 0; i < FaceLandmarkCount; ++i) {
        const Vector2D p = face.landmarks[i];
        EXPECT_TRUE(near.contains(p.x, p.y)) << "landmark " << i;
        EXPECT_EQ(p.x, std::round(p.x));  // whole pixels of this picture
    }
    // The face is upright: the right eye (as the person sees it) left of the left one,
    // the eyes above the nose's tip, and that above the mouth.
    EXPECT_LT(face.landmarks[36].x, face.landmarks[45].x);
    EXPECT_LT(face.landmarks[37].y, face.landmarks[30].y);
    EXPECT_LT(face.landmarks[30].y, face.landmarks[62].y);
}

TEST_F(Faces, ShiftedFaceGivesTemplateMovedByTheShift) {
    const QImage picture = Fixture("astronaut_face.jpg");
    const QImage shifted = OnCanvas(picture, QSize(320, 330), QPoint(40, 25));
    const Face face0 = OnlyFace(FindFaces(picture, *model_));
    const Face face1 = OnlyFace(FindFaces(shifted, *model_));
    const TemplateData data = FaceTemplate(face0.landmarks, face1.landmarks, picture.size(), false);
    ASSERT_EQ(data.pairs.size(), size_t(FacePairCount));
    const Vector2D shift{40, 25};
    for (const LinePair& pair : data.pairs) {
        EXPECT_LE(Distance(pair.target.p, pair.source.p + shift), 2.0)
            << "pair " << pair.source.number;
        EXPECT_LE(Distance(pair.target.q, pair.source.q + shift), 2.0)
            << "pair " << pair.source.number;
    }
}

// Each landmark of the enlarged face is the pixel-centre scaling of the original's, within
// 1.5 pixels of the original. At 5 the picture is past the detector's megapixel, so it is
// shrunk for detection while the landmarks are still placed on the large picture.
TEST_F(Faces, ScaledFaceGivesPixelCentreScaledLandmarks) {
    const QImage picture = Fixture("astronaut_face.jpg");
    const Face face0 = OnlyFace(FindFaces(picture, *model_));
    for (const double factor : {2.0, 5.0}) {
        SCOPED_TRACE(factor);
        const QImage scaled = picture.scaled(picture.size() * factor, Qt::IgnoreAspectRatio,
                                             Qt::SmoothTransformation);
        const Face face1 = OnlyFace(FindFaces(scaled, *model_));
        const TemplateData data =
            FaceTemplate(face0.landmarks, face1.landmarks, picture.size(), true);
        const double tolerance = 1.5 * factor;
        auto scale = [&](Vector2D v) {
            return Vector2D{(v.x + 0.5) * factor - 0.5, (v.y + 0.5) * factor - 0.5};
        };
        for (int k = 0; k < FacePairCount; ++k) {
            const LinePair& pair = data.pairs[k];
            EXPECT_LE(Distance(pair.target.p, scale(pair.source.p)), tolerance) << "pair " << k;
            EXPECT_LE(Distance(pair.target.q, scale(pair.source.q)), tolerance) << "pair " << k;
        }
    }
}

TEST_F(Faces, PictureWithoutFaceIsRefusedWhenAFaceIsChosen) {
    const FaceSearch search = FindFaces(Fixture("coffee.jpg"), *model_);
    EXPECT_TRUE(search.error.isEmpty());
    EXPECT_TRUE(search.faces.empty());
    const FaceChoice choice = ChooseFace(search.faces, 0);
    EXPECT_EQ(choice.face, nullptr);
    EXPECT_EQ(choice.error, QLatin1String(MsgNoFace));
}

// The smaller face on the left (a box of about 90 pixels), the larger on the right (about
// 108).
TEST_F(Faces, LargestFaceByDefaultAndTheKthFromTheLeftOnRequest) {
    QImage canvas = OnCanvas(Fixture("astronaut_face.jpg"), QSize(360, 260), QPoint(0, 0));
    QPainter(&canvas).drawImage(QPoint(200, 30), Fixture("hopper_face.jpg"));
    const FaceSearch search = FindFaces(canvas, *model_);
    ASSERT_TRUE(search.error.isEmpty());
    ASSERT_EQ(search.faces.size(), 2u);
    EXPECT_LT(search.faces[0].box.right(), 200);
    EXPECT_GE(search.faces[1].box.left(), 200);
    EXPECT_LT(search.faces[0].box.width(), search.faces[1].box.width());

    EXPECT_EQ(ChooseFace(search.faces, 0).face, &search.faces[1]);
    EXPECT_EQ(ChooseFace(search.faces, 1).face, &search.faces[0]);
    EXPECT_EQ(ChooseFace(search.faces, 2).face, &search.faces[1]);
    for (const int k : {3, -1}) {
        const FaceChoice choice = ChooseFace(search.faces, k);
        EXPECT_EQ(choice.face, nullptr);
        EXPECT_TRUE(choice.error.contains(QStringLiteral("face %1 was asked for").arg(k)))
            << choice.error.toStdString();
        EXPECT_TRUE(choice.error.contains(QLatin1String("2 faces were found")));
    }
    // Each face's landmarks are its own: all on its side of the canvas.
    for (const Vector2D& p : search.faces[0].landmarks) EXPECT_LT(p.x, 200);
    for (const Vector2D& p : search.faces[1].landmarks) EXPECT_GE(p.x, 200);
}

// A face cut by the bottom edge: the chin is placed below the picture and moved onto it.
TEST_F(Faces, LandmarksOutsideThePictureAreClampedAndCounted) {
    const QImage whole = Fixture("astronaut_face.jpg");
    const Face full = OnlyFace(FindFaces(whole, *model_));
    const int cut = int(full.landmarks[8].y) - 12;
    const QImage picture = whole.copy(0, 0, whole.width(), cut);
    const Face face = OnlyFace(FindFaces(picture, *model_));
    EXPECT_GT(face.clampedLandmarks, 0);
    int onEdge = 0;
    for (const Vector2D& p : face.landmarks) {
        EXPECT_TRUE(p.x >= 0 && p.x <= picture.width() - 1 && p.y >= 0 && p.y <= cut - 1);
        onEdge += p.y == cut - 1;
    }
    EXPECT_GE(onEdge, face.clampedLandmarks);
}

TEST_F(Faces, PicturesTooSmallForTheDetectorAreRefused) {
    for (const QSize size : {QSize(79, 300), QSize(300, 79), QSize(0, 0)}) {
        const FaceSearch search = FindFaces(QImage(size, QImage::Format_RGB32), *model_);
        EXPECT_TRUE(search.error.contains(QLatin1String("too small for the face detector")))
            << size.width() << " x " << size.height();
    }
    QImage smallest(80, 80, QImage::Format_RGB32);
    smallest.fill(Qt::white);
    EXPECT_TRUE(FindFaces(smallest, *model_).error.isEmpty());
}

// Other formats than RGB32 are searched as the same picture.
TEST_F(Faces, PictureFormatDoesNotChangeTheLandmarks) {
    const QImage picture = Fixture("astronaut_face.jpg");
    const Face rgb32 = OnlyFace(FindFaces(picture, *model_));
    const Face rgb888 =
        OnlyFace(FindFaces(picture.convertToFormat(QImage::Format_RGB888), *model_));
    EXPECT_EQ(rgb32.box, rgb888.box);
    for (int i = 0; i < FaceLandmarkCount; ++i) EXPECT_EQ(rgb32.landmarks[i], rgb888.landmarks[i]);
}

// One model serves searches on several threads at once, with the results of one thread.
TEST_F(Faces, SearchesOnSeveralThreadsShareOneModel) {
    const QImage picture = Fixture("astronaut_face.jpg");
    const Face alone = OnlyFace(FindFaces(picture, *model_));
    auto search = [&] { return FindFaces(picture, *model_); };
    auto a = std::async(std::launch::async, search);
    auto b = std::async(std::launch::async, search);
    for (const FaceSearch& result : {a.get(), b.get()}) {
        const Face& face = OnlyFace(result);
        EXPECT_EQ(face.box, alone.box);
        for (int i = 0; i < FaceLandmarkCount; ++i)
            EXPECT_EQ(face.landmarks[i], alone.landmarks[i]);
    }
}

TEST(FaceModelFile, BadModelFilesAreRefusedNamingTheFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile model(QString::fromLatin1(DefaultFaceModelPath));
    ASSERT_TRUE(model.open(QIODevice::ReadOnly));
    const QByteArray head = model.read(1 << 20);

    struct Case {
        const char* name;
        QByteArray bytes;
        const char* says;
    };
    const Case cases[] = {
        {"truncated.dat", head, "truncated"},
        {"notes.txt", "These are not the weights you are looking for.\n",
         "not a face landmark model"},
        {"empty.dat", "", "truncated"},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath(QLatin1String(c.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        FaceModel loaded;
        EXPECT_FALSE(loaded.Load(path)) << c.name;
        EXPECT_FALSE(loaded.IsLoaded());
        EXPECT_TRUE(loaded.Error().startsWith(path + QLatin1String(": ")))
            << loaded.Error().toStdString();
        EXPECT_TRUE(loaded.Error().contains(QLatin1String(c.says))) << loaded.Error().toStdString();
        // A model that did not load refuses every search with the same words.
        EXPECT_EQ(FindFaces(Fixture("astronaut_face.jpg"), loaded).error, loaded.Error());
    }

    // A missing file; one with the name of the model says which package provides it.
    FaceModel missing;
    const QString elsewhere = dir.filePath(QStringLiteral("nowhere.dat"));
    EXPECT_FALSE(missing.Load(elsewhere));
    EXPECT_EQ(missing.Error(), elsewhere + QLatin1String(": the face model file does not exist."));
    const QString modelName =
        dir.filePath(QFileInfo(QLatin1String(DefaultFaceModelPath)).fileName());
    EXPECT_FALSE(missing.Load(modelName));
    EXPECT_TRUE(missing.Error().startsWith(modelName + QLatin1String(": ")));
    EXPECT_TRUE(missing.Error().contains(QLatin1String("libdlib-data")));

    EXPECT_FALSE(missing.Load(dir.path()));
    EXPECT_EQ(missing.Error(), dir.path() + QLatin1String(": the face model file cannot be read."));
}

#endif  // LINTROPE_HAVE_DLIB

std::array<Vector2D, FaceLandmarkCount> Numbered(double offset) {
    FaceLandmarks landmarks;
    for (int i = 0; i < FaceLandmarkCount; ++i) landmarks[i] = {offset + i, offset + 2.0 * i};
    return landmarks;
}

// The order a user finds a pair in by its number: contour by contour, closed contours
// ending on the pair back to their first landmark.
TEST(FaceTemplate, PairsFollowTheContoursInTheirDocumentedOrder) {
    const FaceLandmarks landmarks0 = Numbered(0);
    const FaceLandmarks landmarks1 = Numbered(1000);
    const TemplateData data = FaceTemplate(landmarks0, landmarks1, QSize(450, 520), false);
    EXPECT_EQ(data.area.width, 450);
    EXPECT_EQ(data.area.height, 520);
    EXPECT_EQ(data.fixBorders, 0);
    ASSERT_EQ(data.pairs.size(), 63u);

    struct Expected {
        int pair, from, to;
    };
    const Expected order[] = {
        {0, 0, 1},    {15, 15, 16},  // jaw
        {16, 17, 18}, {19, 20, 21},  // right brow
        {20, 22, 23}, {23, 25, 26},  // left brow
        {24, 27, 28}, {26, 29, 30},  // nose bridge
        {27, 31, 32}, {30, 34, 35},  // nose base
        {31, 36, 37}, {36, 41, 36},  // right eye, closed
        {37, 42, 43}, {42, 47, 42},  // left eye, closed
        {43, 48, 49}, {54, 59, 48},  // outer lips, closed
        {55, 60, 61}, {62, 67, 60},  // inner lips, closed
    };
    for (const Expected& e : order) {
        const LinePair& pair = data.pairs[e.pair];
        EXPECT_EQ(pair.source.p, landmarks0[e.from]) << "pair " << e.pair;
        EXPECT_EQ(pair.source.q, landmarks0[e.to]) << "pair " << e.pair;
        EXPECT_EQ(pair.target.p, landmarks1[e.from]) << "pair " << e.pair;
        EXPECT_EQ(pair.target.q, landmarks1[e.to]) << "pair " << e.pair;
    }
    // Every pair joins two neighbours of one contour, and no two pairs are the same line.
    for (size_t k = 0; k < data.pairs.size(); ++k) {
        const LinePair& pair = data.pairs[k];
        EXPECT_EQ(pair.source.number, int(k));
        EXPECT_EQ(pair.target.number, int(k));
        EXPECT_EQ(pair.source.view, ViewId::Source);
        EXPECT_EQ(pair.target.view, ViewId::Target);
        EXPECT_EQ(pair.source.color, pair.target.color);
        EXPECT_EQ(pair.source.penStyle, PenSolid);
        const int from = int(pair.source.p.x), to = int(pair.source.q.x);
        EXPECT_TRUE(to == from + 1 || to < from) << "pair " << k;
        for (size_t j = 0; j < k; ++j) EXPECT_FALSE(data.pairs[j].source.p == pair.source.p);
    }
    // Neighbouring contours are told apart by colour.
    EXPECT_NE(data.pairs[15].source.color, data.pairs[16].source.color);
    EXPECT_NE(data.pairs[26].source.color, data.pairs[31].source.color);
}

TEST(FaceTemplate, FrameAddsTheWorkAreaEdgesAsPairsThatStayPut) {
    const TemplateData data = FaceTemplate(Numbered(5), Numbered(9), QSize(300, 200), true);
    ASSERT_EQ(data.pairs.size(), 67u);
    EXPECT_EQ(data.fixBorders, 0);
    const auto borders = BorderPairs(WorkArea{300, 200});
    for (int i = 0; i < 4; ++i) {
        const LinePair& pair = data.pairs[63 + i];
        EXPECT_EQ(pair.source.number, 63 + i);
        EXPECT_EQ(pair.source.p, borders[i].source.p);
        EXPECT_EQ(pair.source.q, borders[i].source.q);
        EXPECT_EQ(pair.target.p, pair.source.p);
        EXPECT_EQ(pair.target.q, pair.source.q);
        EXPECT_EQ(pair.target.view, ViewId::Target);
    }
    // Written and read back as a template file of 67 pairs.
    TemplateData read;
    ASSERT_EQ(DecodeTemplate(EncodeTemplate(data), data.area, read), TemplateStatus::Ok);
    EXPECT_EQ(read.pairs.size(), 67u);
    EXPECT_EQ(read.pairs[40].target.q, data.pairs[40].target.q);
}

}  // namespace
