#pragma once
// The solid sweepers of the cylinder and the half (or full) sphere of a
// revolved tool profile, and the end disc that closes an element's end.
// Each scans a small set of faces that together form the lower boundary of
// the swept volume: stamps of the solid at one position (start, joint, end)
// and the faces swept along a move. Nail setters keep the lowest height they
// are handed, so faces above that boundary change nothing. Templates on the
// field coordinate scanner of their intersector side; the scanner must
// outlive them. Copies copy the face records with empty collections and the
// scan contexts by value.
#include "SolidIntersection/FaceScanning/qnvDiscSegments.h"
#include "SolidIntersection/FaceScanning/qnvFaceScanner.h"
#include "SolidIntersection/FaceScanning/qnvHalfSphereSegments.h"
#include "SolidIntersection/FaceScanning/qnvSweptDiscSegments.h"
#include "SolidIntersection/FaceScanning/qnvSweptFaceSegments.h"
#include "SolidIntersection/Sweepers/qnvSweeper.h"

#include <cstdint>

namespace Ardeval
{
namespace SI
{
namespace Solid
{
// The flat circle at one end of an element. Its axis points from the disc
// into the element: the orientation for a bottom disc, the negated one for a
// top disc; every operation works in that frame. Disabled or zero-radius
// discs scan nothing.
template <class Scanner> class qnvEndDisc
{
public:
    enum : std::uint8_t
    {
        bottom = 0,
        top = 1
    };

    qnvEndDisc(const Scanner* scanner, float discRadius, std::uint8_t discSide, float discOffset);

    void Stamp(const qnvSolidPosition& position);
    // At the start of a sweep the disc is stamped when the move leaves it
    // behind (along or across its axis); at the end when the reversed move
    // does (the move ran into it).
    void StampForDirections(const qnvSolidPosition& position, const qnvSweepDirections& directions, bool atEnd);
    // Only when the previous move ran into the disc and the next one leaves it.
    void StampAtJoint(const qnvSolidPosition& position, const qnvSweepDirections& reversedPrevious,
                      const qnvSweepDirections& next);
    void Sweep(const qnvSolidPosition& position, const qnvSweepDirections& directions);
    FaceScanning::qnvSegmentCollection& CollectFaceSegments();

    std::uint8_t side;
    bool enabled = false;
    float radius;
    float offset;
    bool zeroRadius;
    FaceScanning::qnvDiscSegments discFace;
    FaceScanning::qnvSweptDiscSegments sweptDiscFace;
    FaceScanning::qnvFaceScanner<Scanner> scanContext;

private:
    bool Skips() const { return !enabled || zeroRadius; }
    qnvSolidPosition DiscPosition(const qnvSolidPosition& position) const;
    qnvSweepDirections InDiscFrame(const qnvSweepDirections& d) const { return side == top ? d.Flipped() : d; }
    void ScanDiscFace(const qnvSolidPosition& discPosition);
};

template <class Scanner> class qnvCylinderSweeper final : public qnvSweeper
{
public:
    qnvCylinderSweeper(const Scanner* scanner, const qnvSICylinderParams& params, bool bottomCap, bool topCap);
    qnvCylinderSweeper(const qnvCylinderSweeper&) = default;

    void SetPosition(const qnvSolidPosition& position) override;
    void StartSweep(const qnvSweepDirections& directions) override;
    void Sweep(const qnvSweepDirections& directions, const qnvSolidPosition& end) override;
    void FinishSweep() override;
    void SetBottomCapEnabled(bool enabled) override;
    void SetTopCapEnabled(bool enabled) override;
    float GetTopRadius() const override { return largestRadius; }
    float GetBottomRadius() const override { return largestRadius; }
    void DebugDraw(qnvDebugDrawGroup& group) override;

    FaceScanning::qnvFaceScanner<Scanner> scanContext;
    qnvEndDisc<Scanner> bottomDisc;
    qnvEndDisc<Scanner> topDisc;
    FaceScanning::qnvSweptSideLineSegments sidePlaneFace;
    FaceScanning::qnvSweptDiscSegments mantleFace;
    float cylinderHeight;
    qnvSolidPosition currentPosition;
    qnvVectorDirections axis;
    bool hasSwept = false;
    qnvSweepDirections previousDirections;

private:
    void StampAllPlain();
    // The lower circle swept along the axis over the height.
    void ScanMantle();
    void StampMantle();
    void StampMantleForDirections(const qnvSweepDirections& directions);
    void StampMantleAtJoint(const qnvSweepDirections& reversedPrevious, const qnvSweepDirections& next);
};

template <class Scanner> class qnvHalfSphereSweeper final : public qnvSweeper
{
public:
    qnvHalfSphereSweeper(const Scanner* scanner, const qnvSIHalfSphereParams& params, bool cap, bool full);
    qnvHalfSphereSweeper(const qnvHalfSphereSweeper&) = default;

    void SetPosition(const qnvSolidPosition& position) override;
    void StartSweep(const qnvSweepDirections& directions) override;
    void Sweep(const qnvSweepDirections& directions, const qnvSolidPosition& end) override;
    void FinishSweep() override;
    void SetBottomCapEnabled(bool enabled) override;
    void SetTopCapEnabled(bool enabled) override;
    float GetTopRadius() const override { return fullSphere ? 0.0f : largestRadius; }
    float GetBottomRadius() const override { return 0.0f; }
    void DebugDraw(qnvDebugDrawGroup& group) override;

    bool fullSphere;
    FaceScanning::qnvSweptGreatCircleSegments sweptFace;
    FaceScanning::qnvHalfSphereSegments stampFaces;
    qnvEndDisc<Scanner> equatorDisc;
    FaceScanning::qnvFaceScanner<Scanner> scanContext;
    float centerOffset;
    qnvSolidPosition currentPosition;
    bool hasSwept = false;
    qnvSweepDirections previousDirections;

private:
    // The half sphere at P: the one on the tip side of P's equator plane.
    void StampHalfSphere(const qnvSolidPosition& p);
    void StampHalfSphereForDirections(const qnvSolidPosition& p, const qnvSweepDirections& directions);
    void StampHalfSphereAtJoint(const qnvSolidPosition& p, const qnvSweepDirections& reversedPrevious,
                                const qnvSweepDirections& next);
    void ScanHalfSphere(const qnvSolidPosition& p);
    void ScanSweptHalfSphere(const qnvSolidPosition& p, const qnvSweepDirections& directions);
    qnvSolidPosition Reversed() const { return currentPosition.Flipped(); }
};
} // namespace Solid
} // namespace SI
} // namespace Ardeval
