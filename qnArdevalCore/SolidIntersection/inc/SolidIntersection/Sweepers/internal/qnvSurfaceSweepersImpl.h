/*
 * Turns the surface of a tool element moved along a straight line into faces for the field
 * scanner. The constructors tie the face records to the scanner's grid. Sweep first refuses
 * directions it cannot handle, then fills a face record, hands it to the scan context if it holds
 * segments, and ends by storing the end position. The next sweep starts from that stored position,
 * so moves have to arrive in path order. The face records are reused from one sweep to the next.
 */
#pragma once
// Member definitions of the surface sweepers; included by the translation
// units that instantiate them, through qnvSurfaceSweeperScannerNames.h, which
// specialises qnvScannerTypeName for every scanner they instantiate with.
#include "SolidIntersection/FaceScanning/internal/qnvFaceScannerImpl.h"
#include "SolidIntersection/FaceScanning/qnvProfileSegmentKinds.h"
#include "SolidIntersection/Sweepers/qnvSurfaceSweepers.h"

#include <misc/qnException.h>
#include <misc/qnstring.h>

#include <string>

namespace Ardeval
{
namespace SI
{
namespace Solid
{
// The scanner type as the drawing error names it.
template <class Scanner> struct qnvScannerTypeName;

// The name template has no general definition, so using this with a scanner that lacks a
// specialisation fails to compile.
template <class Scanner> [[noreturn]] void ThrowObsoleteSweeper(const char* sweeperName)
{
    const std::string where = std::string("SI::Solid::") + sweeperName + "<" +
                              qnvScannerTypeName<Scanner>::text +
                              " >::DebugDraw: Debugdraw not implemented for obsolete sweeper!";
    throw misc::qnException(0, misc::qnstring(misc::AnsiToWide(where.c_str())));
}

// --- cylinder surface ---

template <class Scanner>
qnvCylinderSurfaceSweeper<Scanner>::qnvCylinderSurfaceSweeper(const Scanner* scanner,
                                                              const qnvSICylinderParams& params)
    : qnvSweeper(params.m_MaxR, params.m_DistToTip, params.m_Height, true, true), scanContext(scanner),
      mantleFace(scanner->grid, params.m_MaxR)
{
}

template <class Scanner>
void qnvCylinderSurfaceSweeper<Scanner>::Sweep(const qnvSweepDirections& d, const qnvSolidPosition& end)
{
    if (!d.isParallel)
        throw misc::qnException(
            0, L"qnvCylinderSurfaceSweeper cannot handle general sweeps yet, only orientation-parallel!");
    // A null move leaves before SetPosition: nothing is scanned and currentPosition keeps its
    // value.
    if (IsNullDirections(d))
        return;
    // The mantle runs from the circle the move leaves behind to the far circle at the end.
    const qnvVectorDirections axis(d.move.unit, d.move.length + height);
    // With height 10 and a move of 5 the mantle is 15 long. Moving along the orientation from 0 it
    // runs from 0 to 15; moving against it, it starts at the far circle at 10 and runs to -5, the
    // base circle at the end.
    const qnvSolidPosition start =
        d.pointsAlong ? currentPosition : currentPosition.OffsetAlongOrientation(height);
    mantleFace.SetStatic(start.position, axis);
    // The scan gets the lengthened axis as its move, not d, so that it covers the element's height
    // as well as the travel.
    if (!mantleFace.isEmpty)
        scanContext.ScanDisc(mantleFace.GetCollection(), start.position, qnvSweepDirections(axis, axis.unit),
                             largestRadius);
    SetPosition(end);
}

template <class Scanner> void qnvCylinderSurfaceSweeper<Scanner>::DebugDraw(qnvDebugDrawGroup&)
{
    ThrowObsoleteSweeper<Scanner>("qnvCylinderSurfaceSweeper");
}

// --- ring surface ---

inline bool IsAxisParallelMove(const qnvUnitVectorDirections& u)
{
    // The zero record has all its zero flags set, so a null move passes too.
    return (u.yIsZero && u.zIsZero) || (u.xIsZero && u.zIsZero) || u.isVertical;
}

template <class Scanner>
qnvRingSurfaceSweeper<Scanner>::qnvRingSurfaceSweeper(const Scanner* scanner, const qnvSIRingParams& params)
    : qnvSweeper(params.m_MaxR, params.m_DistToTip, params.m_Height, true, true), r1(params.m_r1),
      r2(params.m_r2),
      isFlat(IsRingLikeProfileSegment(params.m_Height, params.m_r1, params.m_r2, params.m_Tolerance)),
      isUpright(IsCylinderLikeProfileSegment(params.m_Height, params.m_r1, params.m_r2, params.m_Tolerance)),
      scanContext(scanner), annulusFace(scanner->grid, params.m_r1 > params.m_r2 ? params.m_r1 : params.m_r2,
                                        params.m_r1 < params.m_r2 ? params.m_r1 : params.m_r2),
      coneStampFaces(scanner->grid),
      innerCircleFace(scanner->grid, params.m_r1 < params.m_r2 ? params.m_r1 : params.m_r2),
      profileFace(scanner->grid, FaceScanning::qnvSegment::Vector2d(params.m_r1, 0.0f),
                  FaceScanning::qnvSegment::Vector2d(params.m_r2, params.m_Height))
{
}

template <class Scanner>
void qnvRingSurfaceSweeper<Scanner>::StampFrustum(const qnvSweepDirections& d, const qnvSolidPosition& c,
                                                  const qnvSolidPosition& e, const qnvSolidPosition& b)
{
    using Point = qnvSolidPosition::Point;
    // The first radius sits at the position itself, the second one height further along the
    // orientation.
    const bool widensUp = r2 > r1;
    const bool zParallel = !d.move.unit.zIsZero;
    // For a horizontal move this picks the position lying furthest towards the large end. A
    // frustum widening along its orientation is stamped at the end when moving forwards and at the
    // start when moving backwards; a narrowing one the other way round.
    const qnvSolidPosition& p = zParallel ? b : (widensUp == d.pointsAlong ? e : c);
    const qnvUnitVectorDirections up = p.orientation.pointsUp ? p.orientation : p.orientation.MirroredZ();
    qnvSolidPosition q(p.position, up);
    const Point u = up.GetVector();
    // A vertical axis needs its own case because its cross product with Z is zero. For an axis
    // along +X the reference is (0, 0, -1), so the stamp direction built from its negation points
    // up.
    const Point reference = up.isVertical ? p.orientation.GetVector().Cross(Point(1.0f, 0.0f, 0.0f))
                                          : u.Cross(u.Cross(Point(0.0f, 0.0f, 1.0f)));
    // qnvCone reverses its axis when the first radius is larger. Turning the orientation down for
    // a narrowing frustum cancels that, so in a vertical move the small-to-large axis points up
    // either way.
    if (zParallel && widensUp != up.pointsUp)
        q.orientation = up.MirroredZ();
    const qnvSweepDirections stampDirections(qnvVectorDirections(-reference), q.orientation);
    qnvCone cone(r1, r2, height);
    cone.SetPosition(q.position, q.orientation);
    coneStampFaces.SetAtPathEnd(cone, stampDirections);
    // The faces were chosen with the adjusted orientation; the surface itself has to be scanned
    // with the real one, so the cone is placed again in between.
    cone.SetPosition(p.position, p.orientation);
    for (int i = 0; i < FaceScanning::qnvConeSideProjection::kSides; ++i)
    {
        FaceScanning::qnvSegmentCollection& sector = coneStampFaces.GetCollection(i);
        if (!sector.IsEmpty())
            scanContext.ScanConeSurface(sector, cone);
    }
}

template <class Scanner>
void qnvRingSurfaceSweeper<Scanner>::Sweep(const qnvSweepDirections& d, const qnvSolidPosition& end)
{
    if (!d.isParallel || !IsAxisParallelMove(d.move.unit))
        throw misc::qnException(
            0, L"qnvRingSurfaceSweeper cannot handle general sweeps yet, only X-, Y-, Z-parallel!");
    const qnvSolidPosition c = currentPosition;
    // For a vertical move the upper of the two positions.
    const qnvSolidPosition& b = d.move.unit.pointsUp ? end : c;
    // An upright profile gets no face in this step; its wall comes from the circle and profile
    // faces below.
    if (isFlat)
    {
        annulusFace.Set(b);
        if (!annulusFace.isEmpty)
            scanContext.ScanPlane(annulusFace.GetCollection(), b);
    }
    else if (!isUpright)
        StampFrustum(d, c, end, b);

    // Radii 3 and 5 sweep the circle of radius 3 at the position itself; radii 5 and 3 sweep it
    // one height further along the orientation.
    const qnvSolidPosition smallEnd = r1 <= r2 ? c : c.OffsetAlongOrientation(height);
    innerCircleFace.Set(smallEnd.position, d);
    if (!innerCircleFace.isEmpty)
        scanContext.ScanDisc(innerCircleFace.GetCollection(), smallEnd.position, d, r1 < r2 ? r1 : r2);

    for (const bool left : {true, false})
    {
        // Both sides share one face record, so each has to be scanned before the next Set
        // overwrites its segments and plane.
        profileFace.Set(c, d, left);
        if (!profileFace.isEmpty)
            scanContext.ScanPlane(profileFace.GetCollection(), profileFace.plane);
    }
    SetPosition(end);
}

template <class Scanner> void qnvRingSurfaceSweeper<Scanner>::DebugDraw(qnvDebugDrawGroup&)
{
    ThrowObsoleteSweeper<Scanner>("qnvRingSurfaceSweeper");
}

// --- profile filler ---

inline const cadcam::qn2dBoundingBox<double>& CheckedBox(const cadcam::qn2dPolyLine<double>& profile)
{
    // The constructor reads the limits through this helper in its base initialiser, so the box is
    // checked before any member is built.
    const cadcam::qn2dBoundingBox<double>& box = profile.GetBoundingBox();
    box.CheckInitialized();
    return box;
}

// A box with x up to 6 and y from -2 to 8 gives radius 6, tip distance -2 and height 10. The size
// test keeps an empty profile from wrapping the unsigned count. No segment joins the last point to
// the first, so the outline closes only if the last point repeats the first.
template <class Scanner>
qnvProfileFiller<Scanner>::qnvProfileFiller(const Scanner* fieldScanner,
                                            const cadcam::qn2dPolyLine<double>& profile_)
    : qnvSweeper(float(CheckedBox(profile_).GetMax().x), float(CheckedBox(profile_).GetMin().y),
                 float(CheckedBox(profile_).GetMax().y - CheckedBox(profile_).GetMin().y), true, true),
      scanner(fieldScanner), scanContext(fieldScanner),
      profileSegments(profile_.size() >= 2 ? profile_.size() - 1 : 0,
                      FaceScanning::qnvLineSegment(fieldScanner->grid)),
      profile(profile_)
{
}

template <class Scanner>
void qnvProfileFiller<Scanner>::PlaceFootprint(const cadcam::qnTPoint2d<float>& base,
                                               const qnvUnitVectorDirections& orientation, bool secondPass)
{
    using V = FaceScanning::qnvSegment::Vector2d;
    // This needs a horizontal orientation: a vertical one has xyDirection (0, 0), which would
    // collapse the outline onto the base.
    const V axis(orientation.xyDirection.x, orientation.xyDirection.y);
    const V side = secondPass ? V(-axis.y, axis.x) : V(axis.y, -axis.x);
    const auto& points = profile.GetPoints();
    for (std::size_t k = 0; k < profileSegments.size(); ++k)
    {
        const float ra = float(points[k].x), ha = float(points[k].y);
        const float rb = float(points[k + 1].x), hb = float(points[k + 1].y);
        // Subtracting distToTip puts the lowest profile point level with the base. For axis (1,
        // 0), tip distance 1 and a point at radius 3, height 5, the first pass gives base + (4,
        // -3) and the second base + (4, 3).
        const V p = base + side * ra + axis * (ha - distToTip);
        const V q = base + side * rb + axis * (hb - distToTip);
        // The mirrored pass walks the outline the other way round, so the face stays inside.
        if (secondPass)
            profileSegments[k].Set(p, q, false);
        else
            profileSegments[k].Set(q, p, false);
    }
}

template <class Scanner>
void qnvProfileFiller<Scanner>::Sweep(const qnvSweepDirections& d, const qnvSolidPosition& end)
{
    const qnvUnitVectorDirections& u = d.move.unit;
    const bool alongX = u.yIsZero && u.zIsZero, alongY = u.xIsZero && u.zIsZero;
    if (!d.isParallel || !(alongX || alongY || u.isVertical))
        throw misc::qnException(
            0, L"qnvProfileFiller cannot handle general sweeps yet, only X-, Y-, Z-parallel!");
    // A Z-parallel sweep (a null move included) sees the flat profile edge-on.
    if (alongX || alongY)
    {
        // Takes whichever position lies further back along the orientation: for a +X orientation
        // moving from 10 to 4, that is the end at 4.
        const qnvSolidPosition::Point& base = d.pointsAlong ? currentPosition.position : end.position;
        const qnvSolidPosition plane(base, qnvSolidPosition::Point(0.0f, 0.0f, 1.0f));
        for (const bool secondPass : {false, true})
        {
            PlaceFootprint(cadcam::qnTPoint2d<float>(base.x, base.y), end.orientation, secondPass);
            // The collection holds pointers into profileSegments, whose contents each pass
            // rewrites, so it is rebuilt every time and the vector must not be resized while it is
            // in use.
            faceCollection.Clear();
            for (FaceScanning::qnvLineSegment& segment : profileSegments)
                faceCollection.Add(&segment);
            if (!faceCollection.IsEmpty())
                scanContext.ScanPlane(faceCollection, plane);
        }
    }
    SetPosition(end);
}

template <class Scanner> void qnvProfileFiller<Scanner>::DebugDraw(qnvDebugDrawGroup&)
{
    ThrowObsoleteSweeper<Scanner>("qnvProfileFiller");
}
} // namespace Solid
} // namespace SI
} // namespace Ardeval
