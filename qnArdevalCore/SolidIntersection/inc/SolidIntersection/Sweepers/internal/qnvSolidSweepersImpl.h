#pragma once
// Member definitions of the end disc and the solid sweepers; included by the
// translation units that instantiate them.
#include "SolidIntersection/FaceScanning/internal/qnvFaceScannerImpl.h"
#include "SolidIntersection/Sweepers/qnvDebugDrawGroup.h"
#include "SolidIntersection/Sweepers/qnvSolidSweepers.h"

#include <cmath>

namespace Ardeval
{
namespace SI
{
namespace Solid
{
template <class Scanner>
qnvEndDisc<Scanner>::qnvEndDisc(const Scanner* scanner, float discRadius, std::uint8_t discSide, float discOffset)
    : side(discSide), radius(discRadius), offset(discOffset), zeroRadius(std::fabs(discRadius) <= 1e-6f),
      discFace(scanner->grid, discRadius), sweptDiscFace(scanner->grid, discRadius), scanContext(scanner)
{
}

template <class Scanner> qnvSolidPosition qnvEndDisc<Scanner>::DiscPosition(const qnvSolidPosition& position) const
{
    const qnvSolidPosition p = position.OffsetAlongOrientation(offset);
    return side == top ? p.Flipped() : p;
}

template <class Scanner> FaceScanning::qnvSegmentCollection& qnvEndDisc<Scanner>::CollectFaceSegments()
{
    return discFace.GetCollection();
}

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
    discFace.SetDiscIfLeading(p, InDiscFrame(d), !atEnd);
    ScanDiscFace(p);
}

template <class Scanner>
void qnvEndDisc<Scanner>::StampAtJoint(const qnvSolidPosition& position, const qnvSweepDirections& reversedPrevious,
                                       const qnvSweepDirections& next)
{
    if (Skips())
        return;
    const qnvSolidPosition p = DiscPosition(position);
    discFace.SetDiscIfLeading(p, InDiscFrame(reversedPrevious), InDiscFrame(next), false, true);
    ScanDiscFace(p);
}

template <class Scanner>
void qnvEndDisc<Scanner>::Sweep(const qnvSolidPosition& position, const qnvSweepDirections& directions)
{
    if (Skips() || IsNullDirections(directions) || directions.move.unit.isVertical)
        return;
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
    : qnvSweeper(params.m_MaxR, params.m_DistToTip, params.m_Height, bottomCap, topCap), scanContext(scanner),
      bottomDisc(scanner, params.m_MaxR, qnvEndDisc<Scanner>::bottom, 0.0f),
      topDisc(scanner, params.m_MaxR, qnvEndDisc<Scanner>::top, params.m_Height), sidePlaneFace(scanner->grid),
      mantleFace(scanner->grid, params.m_MaxR), cylinderHeight(params.m_Height)
{
    bottomDisc.enabled = bottomCap;
    topDisc.enabled = topCap;
}

template <class Scanner> void qnvCylinderSweeper<Scanner>::SetPosition(const qnvSolidPosition& position)
{
    axis = qnvVectorDirections(position.orientation, cylinderHeight);
    currentPosition = position;
    hasSwept = false;
}

template <class Scanner> void qnvCylinderSweeper<Scanner>::ScanMantle()
{
    if (mantleFace.isEmpty)
        return;
    scanContext.ScanDisc(mantleFace.GetCollection(), currentPosition.position,
                         qnvSweepDirections(axis, axis.unit), largestRadius);
}

template <class Scanner> void qnvCylinderSweeper<Scanner>::StampMantle()
{
    mantleFace.SetStatic(currentPosition.position, axis);
    ScanMantle();
}

template <class Scanner>
void qnvCylinderSweeper<Scanner>::StampMantleForDirections(const qnvSweepDirections& directions)
{
    mantleFace.SetSweep(currentPosition.position, axis, directions);
    ScanMantle();
}

template <class Scanner>
void qnvCylinderSweeper<Scanner>::StampMantleAtJoint(const qnvSweepDirections& reversedPrevious,
                                                     const qnvSweepDirections& next)
{
    mantleFace.SetSweep(currentPosition.position, qnvSweepDirections(axis, axis.unit), reversedPrevious, next);
    ScanMantle();
}

template <class Scanner> void qnvCylinderSweeper<Scanner>::StampAllPlain()
{
    StampMantle();
    bottomDisc.Stamp(currentPosition);
    topDisc.Stamp(currentPosition);
}

template <class Scanner> void qnvCylinderSweeper<Scanner>::StartSweep(const qnvSweepDirections& d)
{
    if (hasSwept && !IsNullDirections(previousDirections) && !IsNullDirections(d))
    {
        const qnvSweepDirections p = previousDirections.Reversed();
        StampMantleAtJoint(p, d);
        bottomDisc.StampAtJoint(currentPosition, p, d);
        topDisc.StampAtJoint(currentPosition, p, d);
    }
    else if (IsNullDirections(d))
        StampAllPlain();
    else
    {
        StampMantleForDirections(d);
        bottomDisc.StampForDirections(currentPosition, d, false);
        topDisc.StampForDirections(currentPosition, d, false);
    }
}

template <class Scanner>
void qnvCylinderSweeper<Scanner>::Sweep(const qnvSweepDirections& d, const qnvSolidPosition& end)
{
    if (!IsNullDirections(d))
    {
        sidePlaneFace.Set(currentPosition.position, axis, d, largestRadius);
        if (!sidePlaneFace.isEmpty)
            scanContext.ScanPlaneThroughPoint(sidePlaneFace.GetCollection(), sidePlaneFace.parallelogram.planePoint,
                                              sidePlaneFace.parallelogram.planeNormal);
        bottomDisc.Sweep(currentPosition, d);
        topDisc.Sweep(currentPosition, d);
    }
    SetPosition(end);
    hasSwept = true;
    previousDirections = d;
}

template <class Scanner> void qnvCylinderSweeper<Scanner>::FinishSweep()
{
    if (!hasSwept || IsNullDirections(previousDirections))
        StampAllPlain();
    else
    {
        const qnvSweepDirections p = previousDirections.Reversed();
        StampMantleForDirections(p);
        bottomDisc.StampForDirections(currentPosition, p, true);
        topDisc.StampForDirections(currentPosition, p, true);
    }
    hasSwept = false;
}

template <class Scanner> void qnvCylinderSweeper<Scanner>::SetBottomCapEnabled(bool enabled)
{
    bottomCapEnabled = enabled;
    bottomDisc.enabled = enabled;
}

template <class Scanner> void qnvCylinderSweeper<Scanner>::SetTopCapEnabled(bool enabled)
{
    topCapEnabled = enabled;
    topDisc.enabled = enabled;
}

template <class Scanner> void qnvCylinderSweeper<Scanner>::DebugDraw(qnvDebugDrawGroup& group)
{
    using P = qnvDebugDrawGroup::Point;
    group.AddLine(P(largestRadius, 0.0f, distToTip), P(largestRadius, 0.0f, distToTip + height));
}

// --- half sphere ---

template <class Scanner>
qnvHalfSphereSweeper<Scanner>::qnvHalfSphereSweeper(const Scanner* scanner, const qnvSIHalfSphereParams& params,
                                                    bool cap, bool full)
    : qnvSweeper(params.m_MaxR, params.m_DistToTip, params.m_Height, cap, cap), fullSphere(full),
      sweptFace(scanner->grid, params.m_MaxR), stampFaces(scanner->grid, params.m_MaxR),
      equatorDisc(scanner, params.m_MaxR, qnvEndDisc<Scanner>::top, 0.0f), scanContext(scanner),
      centerOffset(params.m_CenterHeight - params.m_DistToTip)
{
    equatorDisc.enabled = cap;
}

template <class Scanner> void qnvHalfSphereSweeper<Scanner>::SetPosition(const qnvSolidPosition& position)
{
    currentPosition = position.OffsetAlongOrientation(centerOffset);
    hasSwept = false;
}

template <class Scanner> void qnvHalfSphereSweeper<Scanner>::ScanHalfSphere(const qnvSolidPosition& p)
{
    if (stampFaces.isEmpty)
        return;
    scanContext.ScanSphere(stampFaces.CollectSegments(), p.position, largestRadius);
}

template <class Scanner> void qnvHalfSphereSweeper<Scanner>::StampHalfSphere(const qnvSolidPosition& p)
{
    stampFaces.SetStatic(p.position, p.orientation);
    ScanHalfSphere(p);
}

template <class Scanner>
void qnvHalfSphereSweeper<Scanner>::StampHalfSphereForDirections(const qnvSolidPosition& p,
                                                                 const qnvSweepDirections& d)
{
    stampFaces.SetSwept(p.position, p.orientation, d.move.unit);
    ScanHalfSphere(p);
}

template <class Scanner>
void qnvHalfSphereSweeper<Scanner>::StampHalfSphereAtJoint(const qnvSolidPosition& p,
                                                           const qnvSweepDirections& reversedPrevious,
                                                           const qnvSweepDirections& next)
{
    stampFaces.SetSwept(p.position, p.orientation, reversedPrevious.move.unit, next.move.unit);
    ScanHalfSphere(p);
}

template <class Scanner>
void qnvHalfSphereSweeper<Scanner>::ScanSweptHalfSphere(const qnvSolidPosition& p, const qnvSweepDirections& d)
{
    sweptFace.Set(p.position, d);
    if (sweptFace.isEmpty)
        return;
    scanContext.ScanDisc(sweptFace.GetCollection(), p.position, qnvSweepDirections(d.move, d.move.unit),
                         largestRadius);
}

template <class Scanner> void qnvHalfSphereSweeper<Scanner>::StartSweep(const qnvSweepDirections& d)
{
    if (hasSwept && !IsNullDirections(previousDirections) && !IsNullDirections(d))
    {
        const qnvSweepDirections p = previousDirections.Reversed();
        StampHalfSphereAtJoint(currentPosition, p, d);
        if (fullSphere)
            StampHalfSphereAtJoint(Reversed(), p.Flipped(), d.Flipped());
        else
            equatorDisc.StampAtJoint(currentPosition, p, d);
    }
    else if (IsNullDirections(d))
    {
        StampHalfSphere(currentPosition);
        if (fullSphere)
            StampHalfSphere(Reversed());
        else
            equatorDisc.Stamp(currentPosition);
    }
    else
    {
        StampHalfSphereForDirections(currentPosition, d);
        if (fullSphere)
            StampHalfSphereForDirections(Reversed(), d.Flipped());
        else
            equatorDisc.StampForDirections(currentPosition, d, false);
    }
}

template <class Scanner>
void qnvHalfSphereSweeper<Scanner>::Sweep(const qnvSweepDirections& d, const qnvSolidPosition& end)
{
    const qnvSolidPosition e = end.OffsetAlongOrientation(centerOffset);
    if (!IsNullDirections(d))
    {
        ScanSweptHalfSphere(currentPosition, d);
        if (fullSphere)
            ScanSweptHalfSphere(Reversed(), d.Flipped());
        else
            equatorDisc.Sweep(Reversed(), d);
    }
    hasSwept = true;
    previousDirections = d;
    currentPosition = e;
}

template <class Scanner> void qnvHalfSphereSweeper<Scanner>::FinishSweep()
{
    if (!hasSwept || IsNullDirections(previousDirections))
    {
        StampHalfSphere(currentPosition);
        if (fullSphere)
            StampHalfSphere(Reversed());
        else
            equatorDisc.Stamp(currentPosition);
    }
    else
    {
        const qnvSweepDirections p = previousDirections.Reversed();
        StampHalfSphereForDirections(currentPosition, p);
        if (fullSphere)
            StampHalfSphereForDirections(Reversed(), p.Flipped());
        else
            equatorDisc.StampForDirections(currentPosition, p, true);
    }
    hasSwept = false;
}

template <class Scanner> void qnvHalfSphereSweeper<Scanner>::SetBottomCapEnabled(bool enabled)
{
    bottomCapEnabled = enabled;
}

template <class Scanner> void qnvHalfSphereSweeper<Scanner>::SetTopCapEnabled(bool enabled)
{
    topCapEnabled = enabled;
    equatorDisc.enabled = enabled;
}

template <class Scanner> void qnvHalfSphereSweeper<Scanner>::DebugDraw(qnvDebugDrawGroup& group)
{
    using P = qnvDebugDrawGroup::Point;
    const float r = largestRadius;
    group.AddArc(P(0.0f, 0.0f, distToTip + r), P(0.0f, -1.0f, 0.0f), r, P(0.0f, 0.0f, distToTip),
                 P(r, 0.0f, distToTip + r));
}
} // namespace Solid
} // namespace SI
} // namespace Ardeval
