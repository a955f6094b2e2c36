#pragma once
// An arc of unit directions in a plane, running clockwise (x to the right, y
// up) from `start` to `end`, or the whole circle, or nothing. Two directions
// coincide when they differ by at most 1e-5 in each component. Normalize cuts
// an arc of more than a half turn back to the half turn that begins at
// `start` (with a warning) and marks an exact half turn; complements and
// intersections may hold wider arcs, which SplitAtDirection cuts into pieces
// of at most a half turn. A plain value; all arithmetic in float. Warnings
// are written only while ShowDebugMessages is on.
#include <cadcam/qnTPoint.h>

namespace Ardeval
{
namespace SI
{
namespace FaceScanning
{
class qnvUnitCircleSegment
{
public:
    using Vector2d = cadcam::qnTPoint2d<float>;

    // The canonical empty arc.
    qnvUnitCircleSegment() = default;
    static qnvUnitCircleSegment FullOrEmpty(bool isFull);
    // Empty when the directions coincide; normalised.
    static qnvUnitCircleSegment FromDirections(const Vector2d& startDirection, const Vector2d& endDirection);
    // Full or empty when the directions coincide; not normalised.
    static qnvUnitCircleSegment FromDirectionsOrFull(const Vector2d& startDirection,
                                                     const Vector2d& endDirection, bool fullIfEqual);

    void CopyNormalized(const qnvUnitCircleSegment& other);
    void Swap(qnvUnitCircleSegment& other);
    void Normalize();

    void GetComplement(qnvUnitCircleSegment& out) const;
    // The common part as one normalised arc; neither arc may be full.
    void Intersect(const qnvUnitCircleSegment& other, qnvUnitCircleSegment& out) const;
    // The common part as up to two arcs, not normalised.
    void IntersectTwo(const qnvUnitCircleSegment& other, qnvUnitCircleSegment& out1,
                      qnvUnitCircleSegment& out2) const;
    // The part of this arc that lies in a and in b, as up to three arcs.
    void IntersectThree(const qnvUnitCircleSegment& a, const qnvUnitCircleSegment& b,
                        qnvUnitCircleSegment& out1, qnvUnitCircleSegment& out2,
                        qnvUnitCircleSegment& out3) const;
    // Cuts the arc at d and at -d, empty pieces last. A zero d throws
    // qncadcamException 2189 after emptying the results. The arc is not full.
    void SplitAtDirection(Vector2d d, qnvUnitCircleSegment& out1, qnvUnitCircleSegment& out2,
                          qnvUnitCircleSegment& out3) const;
    // Turns both directions so that (0, 1) goes to u.
    void Rotate(const Vector2d& u);

    static bool SameDirection(const Vector2d& a, const Vector2d& b);

    Vector2d start = Vector2d(0.0f, 1.0f);
    Vector2d end = Vector2d(0.0f, 1.0f);
    bool full = false;
    bool empty = true;
    bool half = false;
};
} // namespace FaceScanning
} // namespace SI
} // namespace Ardeval
