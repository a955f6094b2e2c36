#pragma once
// The outline on the grid of the part of a cone's side over one angular arc
// of its centre system: the surface lines at the arc's two ends and the arcs
// of the two end circles (lines where the circles are seen edge-on). The
// projection picks the parts of the side to scan at one position (standing,
// at a path end, between two moves), cuts them into pieces of at most a
// half turn and gives every piece a side of its own, each in its own
// collection: a collection's segments clip to their common region, so two
// pieces must never share one. Nine sides hold the worst case: three arcs
// of up to three pieces each.
#include "SolidIntersection/FaceScanning/qnvEllipseSegment.h"
#include "SolidIntersection/FaceScanning/qnvLineSegment.h"
#include "SolidIntersection/FaceScanning/qnvSegmentCollection.h"
#include "SolidIntersection/FaceScanning/qnvUnitCircleSegment.h"

#include <array>

namespace Ardeval
{
class qnvSweepDirections;
namespace SI
{
namespace Solid
{
class qnvCone;
}
namespace FaceScanning
{
class qnvConeSideSegments : public qnvSegment
{
public:
    explicit qnvConeSideSegments(const qnvSweepGrid* grid);
    qnvConeSideSegments(const qnvConeSideSegments&) = default;

    // An inverted side keeps what the plain side cuts away: the plain clip
    // of a copy of the row, whose kept intervals are cut out of the row.
    void ClipRow(qnvColumnIntervals& intervals, float rowCoordinate, std::int32_t rowIndex,
                 bool transposed) const override;
    std::wstring ToString() const override { return std::wstring(); }
    void Transpose() override;

    void Reset();
    void SetSideArc(const Solid::qnvCone& cone, const qnvUnitCircleSegment& arc);
    void SetFullCircles(const Solid::qnvCone& cone);
    void UpdateRowRange();

    qnvLineSegment firstSideLine;
    qnvLineSegment secondSideLine;
    qnvEllipseSegment smallEndArc;
    qnvEllipseSegment largeEndArc;
    qnvLineSegment smallEndLine;
    qnvLineSegment largeEndLine;
    bool edgeOn = false;

private:
    void ClipPlain(qnvColumnIntervals& intervals, float rowCoordinate, std::int32_t rowIndex,
                   bool transposed) const;
    // Scratch row of the inverted clip, kept so that warm clips do not allocate.
    mutable qnvColumnIntervals invertedScratch;
};

class qnvConeSideProjection
{
public:
    static constexpr int kSides = 9;

    explicit qnvConeSideProjection(const qnvSweepGrid* grid);
    qnvConeSideProjection(const qnvConeSideProjection&) = default;
    qnvConeSideProjection& operator=(const qnvConeSideProjection&) = delete;

    void Reset();
    void SetStationary(const Solid::qnvCone& cone);
    // The part of the side facing down that the move away along `directions` does not sweep.
    void SetAtPathEnd(const Solid::qnvCone& cone, const qnvSweepDirections& directions);
    void SetBetweenMoves(const Solid::qnvCone& cone, const qnvSweepDirections& previousReversed,
                         const qnvSweepDirections& next);
    // The arc into `target`, its further pieces into the next free sides.
    void Project(const Solid::qnvCone& cone, const qnvUnitCircleSegment& arc, qnvConeSideSegments& target);
    qnvSegmentCollection& GetCollection(int i);

    bool isEmpty = true;
    std::array<qnvConeSideSegments, kSides> sides;
    qnvSegmentCollection collections[kSides];

private:
    qnvUnitCircleSegment VisibleDown(const Solid::qnvCone& cone) const;
    qnvConeSideSegments* NextFreeSide();
};
} // namespace FaceScanning
} // namespace SI
} // namespace Ardeval
