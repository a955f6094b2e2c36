#pragma once
// The surface sweepers of solid types 1 and 2: the mantle of an upright
// profile line, the surface of revolution of one profile line, and the
// whole profile laid flat. They take only moves parallel to the tool
// orientation (the ring and the filler also only X-, Y- or Z-parallel ones)
// and refuse every other move before anything is scanned. They stamp
// nothing at the start, joints or end of a sweep, and cannot draw.
// Templates on the field coordinate scanner of their intersector side; the
// scanner must outlive them.
#include "SolidIntersection/FaceScanning/qnvConeSideSegments.h"
#include "SolidIntersection/FaceScanning/qnvFaceScanner.h"
#include "SolidIntersection/FaceScanning/qnvLineSegment.h"
#include "SolidIntersection/FaceScanning/qnvSweptDiscSegments.h"
#include "SolidIntersection/FaceScanning/qnvSweptFaceSegments.h"
#include "SolidIntersection/Sweepers/qnvSweeper.h"

#include <cadcam/qn2dPolyLine.h>

#include <vector>

namespace Ardeval
{
namespace SI
{
namespace Solid
{
// The mantle of a cylinder of radius r and height h whose bottom circle's
// centre is the current position. A move along its axis sweeps a longer
// mantle of the same radius: one swept-disc face.
template <class Scanner> class qnvCylinderSurfaceSweeper final : public qnvSweeper
{
public:
    qnvCylinderSurfaceSweeper(const Scanner* scanner, const qnvSICylinderParams& params);
    qnvCylinderSurfaceSweeper(const qnvCylinderSurfaceSweeper&) = default;

    void SetPosition(const qnvSolidPosition& position) override { currentPosition = position; }
    void StartSweep(const qnvSweepDirections&) override {}
    void Sweep(const qnvSweepDirections& directions, const qnvSolidPosition& end) override;
    void FinishSweep() override {}
    float GetTopRadius() const override { return largestRadius; }
    float GetBottomRadius() const override { return largestRadius; }
    [[noreturn]] void DebugDraw(qnvDebugDrawGroup& group) override;

    FaceScanning::qnvFaceScanner<Scanner> scanContext;
    qnvSolidPosition currentPosition;
    FaceScanning::qnvSweptDiscSegments mantleFace;
};

// The surface of revolution of the line from (r1, 0) to (r2, h): an annulus
// (flat line), a frustum mantle (sloped) or a cylinder mantle (upright).
// Per move it stamps the profile's own face at one position, sweeps the
// circle of the smaller radius and stamps the two quads the line sweeps in
// the meridian plane across the move.
template <class Scanner> class qnvRingSurfaceSweeper final : public qnvSweeper
{
public:
    qnvRingSurfaceSweeper(const Scanner* scanner, const qnvSIRingParams& params);
    qnvRingSurfaceSweeper(const qnvRingSurfaceSweeper&) = default;

    void SetPosition(const qnvSolidPosition& position) override { currentPosition = position; }
    void StartSweep(const qnvSweepDirections&) override {}
    void Sweep(const qnvSweepDirections& directions, const qnvSolidPosition& end) override;
    void FinishSweep() override {}
    float GetTopRadius() const override { return r1 > r2 ? r1 : r2; }
    float GetBottomRadius() const override { return r1 > r2 ? r1 : r2; }
    [[noreturn]] void DebugDraw(qnvDebugDrawGroup& group) override;

    float r1;
    float r2;
    bool isFlat;
    bool isUpright;
    FaceScanning::qnvFaceScanner<Scanner> scanContext;
    qnvSolidPosition currentPosition;
    FaceScanning::qnvRingSegments annulusFace;
    FaceScanning::qnvConeSideProjection coneStampFaces;
    FaceScanning::qnvSweptGreatCircleSegments innerCircleFace;
    FaceScanning::qnvSweptProfileLineSegments profileFace;

private:
    void StampFrustum(const qnvSweepDirections& d, const qnvSolidPosition& c, const qnvSolidPosition& e,
                      const qnvSolidPosition& b);
};

// The closed profile (x radius, y height along the axis) mirrored to both
// sides of the axis and laid flat into the horizontal plane through the
// position further against the orientation: two flat footprints per X- or
// Y-parallel move. A Z-parallel move sees the profile edge-on and scans
// nothing.
template <class Scanner> class qnvProfileFiller final : public qnvSweeper
{
public:
    // An empty profile throws "Uninitialized bounding box used".
    qnvProfileFiller(const Scanner* scanner, const cadcam::qn2dPolyLine<double>& profile);
    qnvProfileFiller(const qnvProfileFiller&) = delete;

    void SetPosition(const qnvSolidPosition& position) override { currentPosition = position; }
    void StartSweep(const qnvSweepDirections&) override {}
    void Sweep(const qnvSweepDirections& directions, const qnvSolidPosition& end) override;
    void FinishSweep() override {}
    float GetTopRadius() const override { return 0.0f; }
    float GetBottomRadius() const override { return 0.0f; }
    [[noreturn]] void DebugDraw(qnvDebugDrawGroup& group) override;

    const Scanner* scanner;
    FaceScanning::qnvFaceScanner<Scanner> scanContext;
    qnvSolidPosition currentPosition;
    std::vector<FaceScanning::qnvLineSegment> profileSegments;
    FaceScanning::qnvSegmentCollection faceCollection;
    cadcam::qn2dPolyLine<double> profile;

private:
    void PlaceFootprint(const cadcam::qnTPoint2d<float>& base, const qnvUnitVectorDirections& orientation,
                        bool secondPass);
};
} // namespace Solid
} // namespace SI
} // namespace Ardeval
