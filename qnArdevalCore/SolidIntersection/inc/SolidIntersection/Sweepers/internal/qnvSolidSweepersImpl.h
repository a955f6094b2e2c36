/*
 * Turns the pose and move of a cylinder, cone or half sphere into face segments and has a scan
 * context scan the non-empty sets. A sweeper is placed first; its stamp and sweep methods then
 * read the stored pose. Stamps cover the element standing at one point, either plain, at one end
 * of a move or at the joint of two, while SweepFaces covers what the move adds between its ends.
 * Flat ends are delegated to end discs. Face objects are reused between calls, so each is set and
 * then scanned before it is set again.
 */
#pragma once
// Member definitions of the end disc and the solid sweepers; included by the
// translation units that instantiate them.
#include "SolidIntersection/FaceScanning/internal/qnvFaceScannerImpl.h"
#include "SolidIntersection/FaceScanning/qnvSharedSetup.h"
#include "SolidIntersection/Sweepers/qnvDebugDrawGroup.h"
#include "SolidIntersection/Sweepers/qnvSolidSweepers.h"

#include <cmath>

namespace Ardeval
{
namespace SI
{
namespace Solid
{
// The scanner is dereferenced here, so it must be non-null with its grid already built. The
// enabled flag is not set here; the owning sweeper assigns it in its own constructor body.
template <class Scanner>
qnvEndDisc<Scanner>::qnvEndDisc(const Scanner* scanner, float discRadius, std::uint8_t discSide,
                                float discOffset)
    : side(discSide), radius(discRadius), offset(discOffset), zeroRadius(std::fabs(discRadius) <= 1e-6f),
      discFace(scanner->grid, discRadius), sweptDiscFace(scanner->grid, discRadius), scanContext(scanner)
{
}

// The offset comes before the flip, because flipping first would move the disc the wrong way. For
// a pose at z = 0 with axis +Z and a top disc at offset 10, the result is z = 10 with axis -Z; the
// reverse order would give z = -10. After the flip, the axis of either disc points into the body.
template <class Scanner>
qnvSolidPosition qnvEndDisc<Scanner>::DiscPosition(const qnvSolidPosition& position) const
{
    const qnvSolidPosition p = position.OffsetAlongOrientation(offset);
    return side == top ? p.Flipped() : p;
}

template <class Scanner> FaceScanning::qnvSegmentCollection& qnvEndDisc<Scanner>::CollectFaceSegments()
{
    return discFace.GetCollection();
}

// Scans whatever the last Set call left in discFace, so discPosition must be the same pose that
// call received; it also defines the scanned plane.
template <class Scanner> void qnvEndDisc<Scanner>::ScanDiscFace(const qnvSolidPosition& discPosition)
{
    if (discFace.isEmpty)
        return;
    scanContext.ScanPlane(CollectFaceSegments(), discPosition);
}

template <class Scanner> void qnvEndDisc<Scanner>::Stamp(const qnvSolidPosition& position)
{
    if (Skips())
        return;
    const qnvSolidPosition p = DiscPosition(position);
    discFace.SetDisc(p);
    ScanDiscFace(p);
}

template <class Scanner>
void qnvEndDisc<Scanner>::StampForDirections(const qnvSolidPosition& position, const qnvSweepDirections& d,
                                             bool atEnd)
{
    if (Skips())
        return;
    const qnvSolidPosition p = DiscPosition(position);
    // The last argument is true at the start of a move and false at its end, hence the negation of
    // atEnd.
    discFace.SetDiscIfLeading(p, InDiscFrame(d), !atEnd);
    ScanDiscFace(p);
}

template <class Scanner>
void qnvEndDisc<Scanner>::StampAtJoint(const qnvSolidPosition& position,
                                       const qnvSweepDirections& reversedPrevious,
                                       const qnvSweepDirections& next)
{
    if (Skips())
        return;
    const qnvSolidPosition p = DiscPosition(position);
    // The joint is the end of the previous move and the start of the next, so the literals false
    // and true repeat what StampForDirections passes for an end and a start.
    discFace.SetDiscIfLeading(p, InDiscFrame(reversedPrevious), InDiscFrame(next), false, true);
    ScanDiscFace(p);
}

template <class Scanner>
void qnvEndDisc<Scanner>::Sweep(const qnvSolidPosition& position, const qnvSweepDirections& directions)
{
    if (Skips() || IsNullDirections(directions) || directions.move.unit.isVertical)
        return;
    // DiscPosition is not needed here: only the centre point matters, and the side is conveyed by
    // InDiscFrame and the boolean below.
    const qnvSolidPosition::Point centre = position.OffsetAlongOrientation(offset).position;
    const qnvSweepDirections d = InDiscFrame(directions);
    sweptDiscFace.SetSweepBySupport(centre, d, side == top);
    if (sweptDiscFace.isEmpty)
        return;
    scanContext.ScanDisc(sweptDiscFace.GetCollection(), centre, d, radius);
}

// --- cylinder ---

template <class Scanner>
qnvCylinderSweeper<Scanner>::qnvCylinderSweeper(const Scanner* scanner, const qnvSICylinderParams& params,
                                                bool bottomCap, bool topCap)
    : qnvStampingSweeper<qnvCylinderSweeper>(params.m_MaxR, params.m_DistToTip, params.m_Height, bottomCap,
                                             topCap),
      scanContext(scanner), bottomDisc(scanner, params.m_MaxR, qnvEndDisc<Scanner>::bottom, 0.0f),
      topDisc(scanner, params.m_MaxR, qnvEndDisc<Scanner>::top, params.m_Height),
      sidePlaneFace(scanner->grid), mantleFace(scanner->grid, params.m_MaxR), cylinderHeight(params.m_Height)
{
    // The base class and the discs hold separate copies of the cap flags, so both must be given
    // the same starting values.
    bottomDisc.enabled = bottomCap;
    topDisc.enabled = topCap;
}

// Must run before a stamp or sweep. The mantle and side plane are built from axis, whose length is
// the cylinder height, while the discs work from currentPosition, so the two are updated together.
template <class Scanner> void qnvCylinderSweeper<Scanner>::Place(const qnvSolidPosition& position)
{
    axis = qnvVectorDirections(position.orientation, cylinderHeight);
    currentPosition = position;
}

template <class Scanner> void qnvCylinderSweeper<Scanner>::ScanMantle()
{
    if (mantleFace.isEmpty)
        return;
    // A cylinder mantle is a disc carried along its own axis, so the axis serves both as the move
    // and as the disc's normal.
    scanContext.ScanDisc(mantleFace.GetCollection(), currentPosition.position,
                         qnvSweepDirections(axis, axis.unit), this->largestRadius);
}

template <class Scanner> void qnvCylinderSweeper<Scanner>::StampPlain()
{
    mantleFace.SetStatic(currentPosition.position, axis);
    ScanMantle();
    bottomDisc.Stamp(currentPosition);
    topDisc.Stamp(currentPosition);
}

// Only the discs need atEnd; the mantle faces depend on the directions alone.
template <class Scanner>
void qnvCylinderSweeper<Scanner>::StampForDirections(const qnvSweepDirections& d, bool atEnd)
{
    mantleFace.SetSweep(currentPosition.position, axis, d);
    ScanMantle();
    bottomDisc.StampForDirections(currentPosition, d, atEnd);
    topDisc.StampForDirections(currentPosition, d, atEnd);
}

// The previous move's directions p must arrive already reversed, since the end discs take them
// that way.
template <class Scanner>
void qnvCylinderSweeper<Scanner>::StampAtJoint(const qnvSweepDirections& p, const qnvSweepDirections& n)
{
    mantleFace.SetSweep(currentPosition.position, qnvSweepDirections(axis, axis.unit), p, n);
    ScanMantle();
    bottomDisc.StampAtJoint(currentPosition, p, n);
    topDisc.StampAtJoint(currentPosition, p, n);
}

// Covers the flat side that the mantle leaves along the move and the paths of the two end discs.
// The mantle itself is not scanned here; that is left to the stamps.
template <class Scanner> void qnvCylinderSweeper<Scanner>::SweepFaces(const qnvSweepDirections& d)
{
    sidePlaneFace.Set(currentPosition.position, axis, d, this->largestRadius);
    if (!sidePlaneFace.isEmpty)
        scanContext.ScanPlaneThroughPoint(sidePlaneFace.GetCollection(),
                                          sidePlaneFace.parallelogram.planePoint,
                                          sidePlaneFace.parallelogram.planeNormal);
    bottomDisc.Sweep(currentPosition, d);
    topDisc.Sweep(currentPosition, d);
}

// Both copies of the flag change together, so that the base class and the disc agree on whether
// the cap exists.
template <class Scanner> void qnvCylinderSweeper<Scanner>::SetBottomCapEnabled(bool enabled)
{
    this->bottomCapEnabled = enabled;
    bottomDisc.enabled = enabled;
}

template <class Scanner> void qnvCylinderSweeper<Scanner>::SetTopCapEnabled(bool enabled)
{
    this->topCapEnabled = enabled;
    topDisc.enabled = enabled;
}

// Draws the profile in the tool's own frame, independent of the current pose. With radius 5,
// distance to tip 2 and height 20 the line runs from (5, 0, 2) to (5, 0, 22).
template <class Scanner> void qnvCylinderSweeper<Scanner>::DebugDraw(qnvDebugDrawGroup& group)
{
    using P = qnvDebugDrawGroup::Point;
    const float r = this->largestRadius, z = this->distToTip;
    group.AddLine(P(r, 0.0f, z), P(r, 0.0f, z + this->height));
}

// --- cone ---

template <class Scanner>
qnvConeSweeper<Scanner>::qnvConeSweeper(const Scanner* scanner, const qnvSIConeParams& params, bool bottomCap,
                                        bool topCap)
    : qnvStampingSweeper<qnvConeSweeper>(params.m_MaxR, params.m_DistToTip, params.m_Height, bottomCap,
                                         topCap),
      sweptConeFaces(scanner->grid, params.m_r1 < params.m_r2 ? params.m_r1 : params.m_r2,
                     params.m_r1 < params.m_r2 ? params.m_r2 : params.m_r1),
      coneStampFaces(scanner->grid), bottomDisc(scanner, params.m_r1, qnvEndDisc<Scanner>::bottom, 0.0f),
      topDisc(scanner, params.m_r2, qnvEndDisc<Scanner>::top, params.m_Height), bottomRadius(params.m_r1),
      topRadius(params.m_r2), cone(params.m_r1, params.m_r2, params.m_Height), scanContext(scanner)
{
    // The swept faces received the smaller radius first, whichever end it belongs to, while the
    // discs keep their own ends. With m_r1 = 10 and m_r2 = 4 the faces get (4, 10), the bottom
    // disc 10 and the top disc 4.
    bottomDisc.enabled = bottomCap;
    topDisc.enabled = topCap;
}

template <class Scanner> void qnvConeSweeper<Scanner>::Place(const qnvSolidPosition& position)
{
    currentPosition = position;
    cone.SetPosition(position.position, position.orientation);
}

// Passes only the point to the cone, which keeps the orientation from the last Place. Use it only
// while the orientation is unchanged; otherwise the cone sides and the end discs would stand at
// different angles.
template <class Scanner> void qnvConeSweeper<Scanner>::MoveTo(const qnvSolidPosition& position)
{
    currentPosition = position;
    cone.MoveTo(position.position);
}

// Expects coneStampFaces to have been set for the current pose just before. Each side can be empty
// on its own, so each is tested separately.
template <class Scanner> void qnvConeSweeper<Scanner>::ScanConeStamp()
{
    for (int i = 0; i < FaceScanning::qnvConeSideProjection::kSides; ++i)
    {
        FaceScanning::qnvSegmentCollection& c = coneStampFaces.GetCollection(i);
        if (!c.IsEmpty())
            scanContext.ScanConeSide(c, cone);
    }
}

template <class Scanner> void qnvConeSweeper<Scanner>::StampPlain()
{
    coneStampFaces.SetStationary(cone);
    ScanConeStamp();
    bottomDisc.Stamp(currentPosition);
    topDisc.Stamp(currentPosition);
}

template <class Scanner>
void qnvConeSweeper<Scanner>::StampForDirections(const qnvSweepDirections& d, bool atEnd)
{
    // The end of the move makes no difference to the cone sides; atEnd matters only to the discs
    // below.
    coneStampFaces.SetAtPathEnd(cone, d);
    ScanConeStamp();
    bottomDisc.StampForDirections(currentPosition, d, atEnd);
    topDisc.StampForDirections(currentPosition, d, atEnd);
}

template <class Scanner>
void qnvConeSweeper<Scanner>::StampAtJoint(const qnvSweepDirections& p, const qnvSweepDirections& n)
{
    coneStampFaces.SetBetweenMoves(cone, p, n);
    ScanConeStamp();
    bottomDisc.StampAtJoint(currentPosition, p, n);
    topDisc.StampAtJoint(currentPosition, p, n);
}

// The larger end may contribute two separate pieces, both scanned as the same disc carried along
// d. They use largestRadius, so m_MaxR must equal the larger of m_r1 and m_r2; the constructor
// does not derive it.
template <class Scanner> void qnvConeSweeper<Scanner>::ScanSweptSides(const qnvSweepDirections& d)
{
    FaceScanning::qnvConeSweepProjection& f = sweptConeFaces;
    FaceScanning::qnvSegmentCollection* c = &f.GetSecondSilhouetteCollection();
    if (!c->IsEmpty())
        scanContext.ScanPlane(*c, f.secondSilhouettePlane);
    c = &f.GetFirstSilhouetteCollection();
    if (!c->IsEmpty())
        scanContext.ScanPlane(*c, f.firstSilhouettePlane);
    c = &f.GetLargeEndCollection1();
    if (!c->IsEmpty())
        scanContext.ScanDisc(*c, f.largeCenter, d, this->largestRadius);
    c = &f.GetLargeEndCollection2();
    if (!c->IsEmpty())
        scanContext.ScanDisc(*c, f.largeCenter, d, this->largestRadius);
}

// The base cap flags decide; they always equal the discs' enabled flags.
template <class Scanner> void qnvConeSweeper<Scanner>::ScanSweptDiscs(const qnvSweepDirections& d)
{
    FaceScanning::qnvConeSweepProjection& f = sweptConeFaces;
    if (this->bottomCapEnabled)
    {
        FaceScanning::qnvSegmentCollection& c = f.GetFirstEndCollection();
        if (!c.IsEmpty())
            scanContext.ScanDisc(c, f.firstCenter, d, bottomRadius);
    }
    // The top end faces the opposite way, so it takes the flipped directions. Each end is scanned
    // with its own radius, not with largestRadius.
    if (this->topCapEnabled)
    {
        FaceScanning::qnvSegmentCollection& c = f.GetSecondEndCollection();
        if (!c.IsEmpty())
            scanContext.ScanDisc(c, f.secondCenter, d.Flipped(), topRadius);
    }
}

template <class Scanner> void qnvConeSweeper<Scanner>::SweepFaces(const qnvSweepDirections& d)
{
    // Compute must come first: it fills the collections, planes and centres that both scans read,
    // which would otherwise still describe the previous move.
    sweptConeFaces.Compute(cone, d);
    ScanSweptSides(d);
    ScanSweptDiscs(d);
}

template <class Scanner> void qnvConeSweeper<Scanner>::SetBottomCapEnabled(bool enabled)
{
    // ScanSweptDiscs tests the base flag while stamps go through the disc, so a mismatch would
    // treat the cap differently in sweeps and stamps.
    this->bottomCapEnabled = enabled;
    bottomDisc.enabled = enabled;
}

template <class Scanner> void qnvConeSweeper<Scanner>::SetTopCapEnabled(bool enabled)
{
    this->topCapEnabled = enabled;
    topDisc.enabled = enabled;
}

template <class Scanner> void qnvConeSweeper<Scanner>::DebugDraw(qnvDebugDrawGroup& group)
{
    using P = qnvDebugDrawGroup::Point;
    const float z = this->distToTip;
    group.AddLine(P(bottomRadius, 0.0f, z), P(topRadius, 0.0f, z + this->height));
}

// --- half sphere ---

template <class Scanner>
qnvHalfSphereSweeper<Scanner>::qnvHalfSphereSweeper(const Scanner* scanner,
                                                    const qnvSIHalfSphereParams& params, bool cap, bool full)
    : qnvStampingSweeper<qnvHalfSphereSweeper>(params.m_MaxR, params.m_DistToTip, params.m_Height, cap, cap),
      fullSphere(full), sweptFace(scanner->grid, params.m_MaxR), stampFaces(scanner->grid, params.m_MaxR),
      equatorDisc(scanner, params.m_MaxR, qnvEndDisc<Scanner>::top, 0.0f), scanContext(scanner),
      centerOffset(params.m_CenterHeight - params.m_DistToTip)
{
    // The only flat face is the one through the sphere's centre, modelled as a top disc at offset
    // 0.
    equatorDisc.enabled = cap;
}

// Here currentPosition holds the sphere's centre, not the pose as given. With m_CenterHeight = 12
// and m_DistToTip = 7 the centre lies 5 along the axis from the given point.
template <class Scanner> void qnvHalfSphereSweeper<Scanner>::Place(const qnvSolidPosition& position)
{
    currentPosition = position.OffsetAlongOrientation(centerOffset);
}

// The pose must be the one last passed to SetStampFaces, because stampFaces describes one half at
// a time.
template <class Scanner> void qnvHalfSphereSweeper<Scanner>::ScanHalfSphere(const qnvSolidPosition& p)
{
    if (stampFaces.isEmpty)
        return;
    scanContext.ScanSphere(stampFaces.CollectSegments(), p.position, this->largestRadius);
}

// The pointers select the case: both null for a plain stamp, one direction for the end of a move,
// two for a joint.
template <class Scanner>
void qnvHalfSphereSweeper<Scanner>::SetStampFaces(const qnvSolidPosition& p,
                                                  const qnvUnitVectorDirections* first,
                                                  const qnvUnitVectorDirections* second)
{
    stampFaces.SetShared(FaceScanning::SetupShareOf(*scanContext.scanner), p.position, p.orientation, first,
                         second);
}

template <class Scanner> void qnvHalfSphereSweeper<Scanner>::StampPlain()
{
    SetStampFaces(currentPosition, nullptr, nullptr);
    ScanHalfSphere(currentPosition);
    // A full sphere is cut as two halves that close each other, so the equator disc is left out.
    // The first half is scanned before the second is set, since both use stampFaces.
    if (fullSphere)
    {
        const qnvSolidPosition m = Reversed();
        SetStampFaces(m, nullptr, nullptr);
        ScanHalfSphere(m);
    }
    else
        equatorDisc.Stamp(currentPosition);
}

template <class Scanner>
void qnvHalfSphereSweeper<Scanner>::StampForDirections(const qnvSweepDirections& d, bool atEnd)
{
    SetStampFaces(currentPosition, &d.move.unit, nullptr);
    ScanHalfSphere(currentPosition);
    if (fullSphere)
    {
        const qnvSolidPosition m = Reversed();
        // The second half turns only its pose; the move direction stays as it is, unlike in
        // SweepFaces.
        SetStampFaces(m, &d.move.unit, nullptr);
        ScanHalfSphere(m);
    }
    else
        equatorDisc.StampForDirections(currentPosition, d, atEnd);
}

template <class Scanner>
void qnvHalfSphereSweeper<Scanner>::StampAtJoint(const qnvSweepDirections& p, const qnvSweepDirections& n)
{
    SetStampFaces(currentPosition, &p.move.unit, &n.move.unit);
    ScanHalfSphere(currentPosition);
    if (fullSphere)
    {
        const qnvSolidPosition m = Reversed();
        SetStampFaces(m, &p.move.unit, &n.move.unit);
        ScanHalfSphere(m);
    }
    else
        equatorDisc.StampAtJoint(currentPosition, p, n);
}

template <class Scanner>
void qnvHalfSphereSweeper<Scanner>::ScanSweptHalfSphere(const qnvSolidPosition& p,
                                                        const qnvSweepDirections& d)
{
    sweptFace.Set(p.position, d);
    if (sweptFace.isEmpty)
        return;
    // The envelope of a sphere moving in a straight line is a cylinder around that line, so it is
    // scanned as a disc of the sphere's radius standing perpendicular to the move.
    scanContext.ScanDisc(sweptFace.GetCollection(), p.position, qnvSweepDirections(d.move, d.move.unit),
                         this->largestRadius);
}

// The second half of a full sphere takes the reversed pose together with flipped directions. For
// the equator disc the reversal has no effect, because at offset 0 its Sweep uses just the centre
// point.
template <class Scanner> void qnvHalfSphereSweeper<Scanner>::SweepFaces(const qnvSweepDirections& d)
{
    ScanSweptHalfSphere(currentPosition, d);
    if (fullSphere)
        ScanSweptHalfSphere(Reversed(), d.Flipped());
    else
        equatorDisc.Sweep(Reversed(), d);
}

// The round bottom has no disc to switch, so only the base flag changes; the equator disc follows
// the top flag.
template <class Scanner> void qnvHalfSphereSweeper<Scanner>::SetBottomCapEnabled(bool enabled)
{
    this->bottomCapEnabled = enabled;
}

template <class Scanner> void qnvHalfSphereSweeper<Scanner>::SetTopCapEnabled(bool enabled)
{
    this->topCapEnabled = enabled;
    equatorDisc.enabled = enabled;
}

// Draws a quarter arc in the tool's frame. With radius 5 and distance to tip 2 it runs from (0, 0,
// 2) to (5, 0, 7) around the centre (0, 0, 7).
template <class Scanner> void qnvHalfSphereSweeper<Scanner>::DebugDraw(qnvDebugDrawGroup& group)
{
    using P = qnvDebugDrawGroup::Point;
    const float r = this->largestRadius, z = this->distToTip;
    group.AddArc(P(0.0f, 0.0f, z + r), P(0.0f, -1.0f, 0.0f), r, P(0.0f, 0.0f, z), P(r, 0.0f, z + r));
}
} // namespace Solid
} // namespace SI
} // namespace Ardeval
