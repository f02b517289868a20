/*
 * Turns the landmarks of two pictures into line pairs by walking the contour table and joining
 * neighbouring landmarks. Both lines of a pair use the same two landmark indices, which is what
 * makes them correspond. A pair's number is the list's length before it is added, so the frame's
 * edges carry on where the contours stop.
 */
#include "face_template.h"

#include "warp.h"

namespace {

int ContourPairs(const FaceContour& contour) {
    const int points = contour.last - contour.first + 1;
    // A closed contour has one pair more, back to its start: 36..41 closed gives 6 pairs, 0..16
    // open gives 16.
    return contour.closed ? points : points - 1;
}

// The landmark at the far end of the contour's k-th pair.
int PairEnd(const FaceContour& contour, int k) {
    // In the closed contour 36..41, k = 5 gives 42, which wraps to 36.
    const int next = contour.first + k + 1;
    return next > contour.last ? contour.first : next;
}

LinePair Pair(int number, Vector2D p0, Vector2D q0, Vector2D p1, Vector2D q1, std::int32_t color) {
    return {FeatureLine(number, ViewId::Source, p0, q0, color, PenSolid),
            FeatureLine(number, ViewId::Target, p1, q1, color, PenSolid)};
}

}  // namespace

TemplateData FaceTemplate(const FaceLandmarks& landmarks0, const FaceLandmarks& landmarks1,
                          QSize picture0, bool withFrame) {
    TemplateData data;
    data.area = WorkArea{picture0.width(), picture0.height()};
    for (const FaceContour& contour : FaceContours) {
        for (int k = 0; k < ContourPairs(contour); ++k) {
            const int from = contour.first + k;
            const int to = PairEnd(contour, k);
            const int number = static_cast<int>(data.pairs.size());
            data.pairs.push_back(Pair(number, landmarks0[from], landmarks0[to], landmarks1[from],
                                      landmarks1[to], contour.color));
        }
    }
    if (withFrame) {
        for (const LinePair& edge : BorderPairs(data.area)) {
            const int number = static_cast<int>(data.pairs.size());
            data.pairs.push_back(Pair(number, edge.source.p, edge.source.q, edge.target.p,
                                      edge.target.q, FaceFrameColor));
        }
    }
    return data;
}
