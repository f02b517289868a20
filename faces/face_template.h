#pragma once
// A warping template made from the landmarks of one face in two pictures: a line pair
// for each two consecutive landmarks along each contour of the face.

#include <QSize>
#include <array>
#include <cstdint>

#include "face_landmarks.h"
#include "template_file.h"

struct FaceContour {
    const char* name;
    int first;  // landmark numbers, 0-based, first..last
    int last;
    bool closed;         // the last landmark joins the first again
    std::int32_t color;  // 0x00BBGGRR, as the window stores line colours
};

// The contours in the order their pairs are numbered: jaw 16 pairs, right and left brow
// 4 each, nose bridge 3, nose base 4, right and left eye 6 each, outer lips 12, inner
// lips 8: 63 pairs.
inline constexpr std::array<FaceContour, 9> FaceContours = {{
    {"jaw", 0, 16, false, 0x00FFFF},          // yellow
    {"right brow", 17, 21, false, 0xFF00FF},  // magenta
    {"left brow", 22, 26, false, 0xFF00FF},
    {"nose bridge", 27, 30, false, 0x00FF00},  // lime
    {"nose base", 31, 35, false, 0x00FF00},
    {"right eye", 36, 41, true, 0x0000FF},  // red
    {"left eye", 42, 47, true, 0x0000FF},
    {"outer lips", 48, 59, true, 0xFF0000},  // blue
    {"inner lips", 60, 67, true, 0xFF0000},
}};
inline constexpr int FacePairCount = 63;
inline constexpr int FaceFramePairCount = 4;
inline constexpr std::int32_t FaceFrameColor = 0x800080;  // purple

// Source lines on landmarks0, target lines on the same landmarks in landmarks1 (in the
// second picture's own pixels); the work area is picture0's whole picture. Pairs are
// numbered from 0 in contour order, solid, in their contour's colour. withFrame adds the
// work area's top, left, right and bottom edges as four more pairs that stay put, so that
// the frame holds in a morph as well as in a warp.
TemplateData FaceTemplate(const FaceLandmarks& landmarks0, const FaceLandmarks& landmarks1,
                          QSize picture0, bool withFrame);
