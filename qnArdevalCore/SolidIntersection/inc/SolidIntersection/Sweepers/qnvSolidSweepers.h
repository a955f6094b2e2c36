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
#include "SolidIntersection/FaceScanning/qnvConeSideSegments.h"
#include "SolidIntersection/FaceScanning/qnvConeSweepProjection.h"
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
    void StampForDirections(const qnvSolidPosition& position, const qnvSweepDirections& directions,
                            bool atEnd);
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
    qnvSweepDirections InDiscFrame(const qnvSweepDirections& d) const
    {
        return side == top ? d.Flipped() : d;
    }
    void ScanDiscFace(const qnvSolidPosition& discPosition);
};

// The stamping protocol the solid sweepers share. SetPosition places the
// element; StartSweep stamps the joint with the previous sweep while that is
// open and neither move is null, a plain stamp for a null move, else the
// start for the new directions; Sweep scans the swept faces of a non-null
// move and leaves the sweep open; FinishSweep stamps the end of the last
// move (plain when there is none or it was null). The element gives the
// stamps and faces: Place, MoveTo, StampPlain, StampForDirections,
// StampAtJoint and SweepFaces.
template <class Derived> class qnvStampingSweeper : public qnvSweeper
{
public:
    using qnvSweeper::qnvSweeper;

    void SetPosition(const qnvSolidPosition& position) final
    {
        Self().Place(position);
        hasSwept = false;
    }
    void StartSweep(const qnvSweepDirections& d) final
    {
        if (hasSwept && !IsNullDirections(previousDirections) && !IsNullDirections(d))
            Self().StampAtJoint(previousDirections.Reversed(), d);
        else if (IsNullDirections(d))
            Self().StampPlain();
        else
            Self().StampForDirections(d, false);
    }
    void Sweep(const qnvSweepDirections& d, const qnvSolidPosition& end) final
    {
        if (!IsNullDirections(d))
            Self().SweepFaces(d);
        Self().MoveTo(end);
        hasSwept = true;
        previousDirections = d;
    }
    void FinishSweep() final
    {
        if (!hasSwept || IsNullDirections(previousDirections))
            Self().StampPlain();
        else
            Self().StampForDirections(previousDirections.Reversed(), true);
        hasSwept = false;
    }

    bool hasSwept = false;
    qnvSweepDirections previousDirections;

private:
    Derived& Self() { return static_cast<Derived&>(*this); }
};

template <class Scanner>
class qnvCylinderSweeper final : public qnvStampingSweeper<qnvCylinderSweeper<Scanner>>
{
public:
    qnvCylinderSweeper(const Scanner* scanner, const qnvSICylinderParams& params, bool bottomCap,
                       bool topCap);
    qnvCylinderSweeper(const qnvCylinderSweeper&) = default;

    void SetBottomCapEnabled(bool enabled) override;
    void SetTopCapEnabled(bool enabled) override;
    float GetTopRadius() const override { return this->largestRadius; }
    float GetBottomRadius() const override { return this->largestRadius; }
    void DebugDraw(qnvDebugDrawGroup& group) override;

    FaceScanning::qnvFaceScanner<Scanner> scanContext;
    qnvEndDisc<Scanner> bottomDisc;
    qnvEndDisc<Scanner> topDisc;
    FaceScanning::qnvSweptSideLineSegments sidePlaneFace;
    FaceScanning::qnvSweptDiscSegments mantleFace;
    float cylinderHeight;
    qnvSolidPosition currentPosition;
    qnvVectorDirections axis;

private:
    friend class qnvStampingSweeper<qnvCylinderSweeper>;
    void Place(const qnvSolidPosition& position);
    void MoveTo(const qnvSolidPosition& position) { Place(position); }
    void StampPlain();
    void StampForDirections(const qnvSweepDirections& d, bool atEnd);
    void StampAtJoint(const qnvSweepDirections& reversedPrevious, const qnvSweepDirections& next);
    void SweepFaces(const qnvSweepDirections& d);
    // The lower circle swept along the axis over the height.
    void ScanMantle();
};

// A frustum between the radii botR (lower end) and topR (upper end). Its
// stamps are the parts of its side the side projection picks and its end
// discs; along a move the silhouette planes, the faces the large end
// circle sweeps and, where the caps are exposed, the swept end discs.
template <class Scanner> class qnvConeSweeper final : public qnvStampingSweeper<qnvConeSweeper<Scanner>>
{
public:
    qnvConeSweeper(const Scanner* scanner, const qnvSIConeParams& params, bool bottomCap, bool topCap);
    qnvConeSweeper(const qnvConeSweeper&) = default;

    void SetBottomCapEnabled(bool enabled) override;
    void SetTopCapEnabled(bool enabled) override;
    bool IsConeSweeper() const override { return true; }
    float GetTopRadius() const override { return topRadius; }
    float GetBottomRadius() const override { return bottomRadius; }
    void DebugDraw(qnvDebugDrawGroup& group) override;

    FaceScanning::qnvConeSweepProjection sweptConeFaces;
    FaceScanning::qnvConeSideProjection coneStampFaces;
    qnvEndDisc<Scanner> bottomDisc;
    qnvEndDisc<Scanner> topDisc;
    float bottomRadius;
    float topRadius;
    qnvCone cone;
    qnvSolidPosition currentPosition;
    FaceScanning::qnvFaceScanner<Scanner> scanContext;

private:
    friend class qnvStampingSweeper<qnvConeSweeper>;
    void Place(const qnvSolidPosition& position);
    // Moves the cone's point only; its axis stays.
    void MoveTo(const qnvSolidPosition& position);
    void StampPlain();
    void StampForDirections(const qnvSweepDirections& d, bool atEnd);
    void StampAtJoint(const qnvSweepDirections& reversedPrevious, const qnvSweepDirections& next);
    void SweepFaces(const qnvSweepDirections& d);
    void ScanConeStamp();
    void ScanSweptSides(const qnvSweepDirections& d);
    void ScanSweptDiscs(const qnvSweepDirections& d);
};

// The lower half of a ball, or a full sphere as two halves: the lower at the
// centre with the orientation, the upper at the reversed position. Only a
// half sphere has an equator disc.
template <class Scanner>
class qnvHalfSphereSweeper final : public qnvStampingSweeper<qnvHalfSphereSweeper<Scanner>>
{
public:
    qnvHalfSphereSweeper(const Scanner* scanner, const qnvSIHalfSphereParams& params, bool cap, bool full);
    qnvHalfSphereSweeper(const qnvHalfSphereSweeper&) = default;

    void SetBottomCapEnabled(bool enabled) override;
    void SetTopCapEnabled(bool enabled) override;
    float GetTopRadius() const override { return fullSphere ? 0.0f : this->largestRadius; }
    float GetBottomRadius() const override { return 0.0f; }
    void DebugDraw(qnvDebugDrawGroup& group) override;

    bool fullSphere;
    FaceScanning::qnvSweptGreatCircleSegments sweptFace;
    FaceScanning::qnvHalfSphereSegments stampFaces;
    qnvEndDisc<Scanner> equatorDisc;
    FaceScanning::qnvFaceScanner<Scanner> scanContext;
    float centerOffset;
    qnvSolidPosition currentPosition;

private:
    friend class qnvStampingSweeper<qnvHalfSphereSweeper>;
    void Place(const qnvSolidPosition& position);
    void MoveTo(const qnvSolidPosition& position) { Place(position); }
    void StampPlain();
    void StampForDirections(const qnvSweepDirections& d, bool atEnd);
    void StampAtJoint(const qnvSweepDirections& reversedPrevious, const qnvSweepDirections& next);
    void SweepFaces(const qnvSweepDirections& d);
    // The stamp faces at P, static (no move), or swept behind one or two
    // moves; once for a move's divisions where the scanner has a share.
    void SetStampFaces(const qnvSolidPosition& p, const qnvUnitVectorDirections* first,
                       const qnvUnitVectorDirections* second);
    // The half sphere at P: the one on the tip side of P's equator plane.
    void ScanHalfSphere(const qnvSolidPosition& p);
    void ScanSweptHalfSphere(const qnvSolidPosition& p, const qnvSweepDirections& directions);
    qnvSolidPosition Reversed() const { return currentPosition.Flipped(); }
};
} // namespace Solid
} // namespace SI
} // namespace Ardeval
