#pragma once
// Faces and their 68 standard landmarks (jaw, brows, nose, eyes, lips), found with dlib's
// frontal face detector and its trained shape predictor. A build without dlib still has
// these functions: they refuse with MsgNoFaceSupport.

#include <QImage>
#include <QRect>
#include <QString>
#include <array>
#include <memory>
#include <vector>

#include "geometry.h"

inline constexpr int FaceLandmarkCount = 68;
using FaceLandmarks = std::array<Vector2D, FaceLandmarkCount>;

inline constexpr const char* DefaultFaceModelPath =
    "/usr/share/dlib/shape_predictor_68_face_landmarks.dat";
inline constexpr const char* FaceModelPackage = "libdlib-data";

inline constexpr const char* MsgNoFaceSupport = "This build has no face support.";
inline constexpr const char* MsgNoFace = "no face was found.";

// The smallest picture the detector looks at: its window is 80 x 80 pixels.
inline constexpr int FaceMinPictureSide = 80;

// True when this build finds faces.
bool FaceSupportBuilt();

// The trained shape predictor and the detector, loaded once and used for any number of
// pictures, from any number of threads.
class FaceModel {
public:
    FaceModel();
    ~FaceModel();
    FaceModel(FaceModel&&) noexcept;
    FaceModel& operator=(FaceModel&&) noexcept;

    // Loads the 68-landmark shape predictor at path. On failure the model stays
    // unloaded and Error() says why, naming the path: a missing file, one that cannot be
    // read, or one that is truncated or not such a model.
    bool Load(const QString& path = DefaultFaceModelPath);
    bool IsLoaded() const;
    // Why the model is not loaded; empty once it is.
    const QString& Error() const { return error_; }
    const QString& Path() const { return path_; }

    struct Parts;
    const Parts* parts() const { return parts_.get(); }

private:
    std::unique_ptr<Parts> parts_;
    QString path_;
    QString error_;
};

struct Face {
    QRect box;                 // the detector's box, in the picture's pixels (may reach past it)
    double confidence = 0.0;   // the detector's score: above 0 it is a face, the higher the surer
    FaceLandmarks landmarks;   // whole pixels of the picture, inside it
    int clampedLandmarks = 0;  // landmarks placed outside the picture and moved to its edge
};

struct FaceSearch {
    std::vector<Face> faces;  // left to right (by the box's left edge, then its top)
    QString error;            // a refusal; empty when the picture was searched, faces or not
};

// Finds the faces of an upright picture. The detector runs on a copy scaled to about one
// megapixel (at most twice the picture's size, so that faces down to about 40 pixels are
// found in small pictures), and the predictor on the picture itself, so that landmarks
// have the picture's own precision and a large photograph costs little more than a
// small one. Pictures under FaceMinPictureSide on either side are refused.
FaceSearch FindFaces(const QImage& picture, const FaceModel& model);

struct FaceChoice {
    const Face* face = nullptr;  // into the list chosen from
    QString error;               // a refusal when face is null
};

// number 0: the largest face (by its box's area; the leftmost of equals). number K > 0:
// the K-th face from the left. Refuses an empty list with MsgNoFace, and a number past
// the faces found.
FaceChoice ChooseFace(const std::vector<Face>& faces, int number);
