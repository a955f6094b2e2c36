/*
 * Chooses a surface descriptor for a swept disc, a plane, a sphere or a cone and runs the row
 * kernels with it over the segments of a collection. The requests narrow down towards ScanFace: a
 * cone that is really a cylinder becomes a swept disc, and a disc that moves within its own plane
 * becomes a plane. Each choice is recorded in lastKind, which is cleared on entry and set just
 * before the scan, so none afterwards means that nothing was scanned. Moves along y can be scanned
 * by columns, with x and y swapped in the descriptor and the collection transposed to match.
 */
#pragma once
// The face scanner's templates; included by the sources that instantiate it.
#include "SolidIntersection/FaceScanning/internal/qnvLargeKindTraits.h"
#include "SolidIntersection/FaceScanning/internal/qnvRowKernels.h"
#include "SolidIntersection/FaceScanning/qnvFaceScanner.h"

#include <misc/qnException.h>

#include <cmath>

namespace Ardeval
{
namespace SI
{
namespace FaceScanning
{
template <class Scanner, class Lanes>
template <class Descriptor>
void qnvFaceScanner<Scanner, Lanes>::ScanFace(Descriptor& descriptor, const qnvSegmentCollection& collection)
{
    // The segment pointers and the row range are read only here, so a caller that wants a column
    // scan must transpose the collection before this call.
    qnvSegment* const* begin = collection.segments.data();
    qnvRowKernels<Scanner, Lanes>::ScanFaceRows(*scanner, descriptor, begin,
                                                begin + collection.segments.size(), intervals,
                                                collection.firstRow, collection.lastRow, scratch);
}

template <class Scanner, class Lanes>
void qnvFaceScanner<Scanner, Lanes>::ScanDisc(qnvSegmentCollection& collection, const Point& c,
                                              const qnvSweepDirections& directions, float r)
{
    // Cleared before the early returns, so that a skipped scan does not report the kind of the
    // previous one.
    lastKind = qnvFaceKind::none;
    const qnvUnitVectorDirections& u = directions.move.unit;
    const qnvUnitVectorDirections& o = directions.orientation;
    if (u.isVertical || collection.IsEmpty())
        return;
    // The dot product of two unit vectors, the cosine of the angle between the move and the disc's
    // axis.
    const float d = u.y * o.y + u.x * o.x + u.z * o.z;
    // Below 9e-4 the move is within about 0.05 degrees of the disc's own plane. The swept surface
    // is then flat, so the plane through the centre replaces a cylinder that would be almost
    // edge-on.
    if (static_cast<float>(std::fabs(double(d))) <= 9e-4f)
    {
        ScanPlane(collection, qnvSolidPosition(c, o));
        return;
    }
    const Point& v = directions.move.vector;
    const float sx = scanner->xAxis.spacing;
    // The field's row spacing, not the division's: every interleaving picks the same kind.
    const float sr = scanner->yAxis.scaling.spacing;
    // Taken from the full move vector, not the unit one, as the length has to be compared with the
    // grid spacing.
    const float lengthXY2 = v.x * v.x + v.y * v.y;
    // Squared lengths avoid a root, so the limit of 2 means about 1.41 spacings. With a spacing of
    // 0.5, a move of 0.7 gives 1.96 and takes the general descriptor, while 0.75 gives 2.25 and
    // takes the axis-aligned one.
    const float ratioX = lengthXY2 / (sx * sx);
    const float ratioR = lengthXY2 / (sr * sr);
    const float rise = u.z;
    const float run = std::sqrt(u.x * u.x + u.y * u.y);
    const float center[3] = {c.x, c.y, c.z};
    const float swapped[3] = {c.y, c.x, c.z};
    const float moveDir[2] = {u.xyDirection.x, u.xyDirection.y};
    const float moveDirSwapped[2] = {u.xyDirection.y, u.xyDirection.x};
    if (directions.isParallel)
    {
        // Catches moves so steep that hardly any horizontal run is left, even though they are not
        // flagged as vertical. Nothing is scanned and lastKind stays none.
        if (std::fabs(run) <= 1e-4f)
            return;
        const float riseRun[2] = {rise, run};
        if (u.yIsZero && ratioX >= 2.0f)
        {
            qnvRightCylinderSurfaceX face(center, r, moveDir, riseRun, scanner->yAxis);
            lastKind = qnvFaceKind::rightCylinderX;
            ScanFace(face, collection);
        }
        else if (u.xIsZero && ratioR >= 2.0f && !noColumnScan)
        {
            qnvRightCylinderSurfaceY face(swapped, r, moveDirSwapped, riseRun, scanner->xAxis);
            // The descriptor was built with swapped coordinates, so the segments must be
            // transposed before the scan. The collection is not turned back here, and the caller
            // gets it in column order.
            collection.Transpose();
            lastKind = qnvFaceKind::rightCylinderY;
            ScanFace(face, collection);
        }
        else
        {
            qnvCylinderSurface face(center, r, moveDir, riseRun);
            lastKind = qnvFaceKind::cylinder;
            ScanFace(face, collection);
        }
        return;
    }
    const float axis[3] = {o.x, o.y, o.z};
    const float axisDir[2] = {o.xyDirection.x, o.xyDirection.y};
    const float move[3] = {u.x, u.y, u.z};
    if (u.yIsZero && ratioX >= 2.0f)
    {
        qnvObliqueCylinderSurfaceX face(center, r, axis, axisDir, move, moveDir, scanner->yAxis);
        lastKind = qnvFaceKind::obliqueCylinderX;
        ScanFace(face, collection);
    }
    else if (u.xIsZero && ratioR >= 2.0f)
    {
        // Axis, axis direction and move all need the same swap as the centre. One vector left in
        // the old order would describe a different surface.
        const float axisSwapped[3] = {o.y, o.x, o.z};
        const float axisDirSwapped[2] = {o.xyDirection.y, o.xyDirection.x};
        const float moveSwapped[3] = {u.y, u.x, u.z};
        qnvObliqueCylinderSurfaceY face(swapped, r, axisSwapped, axisDirSwapped, moveSwapped, moveDirSwapped,
                                        scanner->xAxis);
        collection.Transpose();
        lastKind = qnvFaceKind::obliqueCylinderY;
        ScanFace(face, collection);
    }
    else
    {
        qnvObliqueCylinderSurface face(center, r, axis, axisDir, move, moveDir);
        lastKind = qnvFaceKind::obliqueCylinder;
        ScanFace(face, collection);
    }
}

template <class Scanner, class Lanes>
void qnvFaceScanner<Scanner, Lanes>::ScanPlane(qnvSegmentCollection& collection,
                                               const qnvSolidPosition& position)
{
    lastKind = qnvFaceKind::none;
    const qnvUnitVectorDirections& o = position.orientation;
    // A plane whose normal has no z part stands upright and has no single height over a point, so
    // there is nothing to scan.
    if (o.zIsZero || collection.IsEmpty())
        return;
    if (o.isVertical)
    {
        // A level plane has the same height everywhere, so the descriptor needs only z.
        qnvHorizontalPlaneSurface face{position.position.z};
        lastKind = qnvFaceKind::horizontalPlane;
        ScanFace(face, collection);
        return;
    }
    const float n[3] = {o.x, o.y, o.z};
    const float p[3] = {position.position.x, position.position.y, position.position.z};
    qnvPlaneSurface face(n, p);
    lastKind = qnvFaceKind::plane;
    ScanFace(face, collection);
}

template <class Scanner, class Lanes>
void qnvFaceScanner<Scanner, Lanes>::ScanPlaneThroughPoint(qnvSegmentCollection& collection,
                                                           const Point& point, const Point& normal)
{
    lastKind = qnvFaceKind::none;
    const float length = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
    // Rejects a normal that is too short before the divisions below, which would otherwise divide
    // by zero or by noise.
    if (length <= 1e-6f)
        return;
    ScanPlane(collection,
              qnvSolidPosition(point, Point(normal.x / length, normal.y / length, normal.z / length)));
}

template <class Scanner, class Lanes>
void qnvFaceScanner<Scanner, Lanes>::ScanSphere(qnvSegmentCollection& collection, const Point& c, float r)
{
    lastKind = qnvFaceKind::none;
    if (collection.IsEmpty())
        return;
    const float center[3] = {c.x, c.y, c.z};
    qnvSphereSurface face(center, r);
    lastKind = qnvFaceKind::sphere;
    ScanFace(face, collection);
}

template <class Scanner, class Lanes>
void qnvFaceScanner<Scanner, Lanes>::ScanConeSurface(qnvSegmentCollection& collection,
                                                     const Solid::qnvCone& cone)
{
    ScanCone(collection, cone, false);
}

template <class Scanner, class Lanes>
void qnvFaceScanner<Scanner, Lanes>::ScanConeSide(qnvSegmentCollection& collection, const Solid::qnvCone& cone)
{
    ScanCone(collection, cone, true);
}

// With bounded set, the cone surface is limited to its frustum before the scan. The flag has no
// effect on a cylinder, which goes through ScanDisc.
template <class Scanner, class Lanes>
void qnvFaceScanner<Scanner, Lanes>::ScanCone(qnvSegmentCollection& collection, const Solid::qnvCone& cone,
                                              bool bounded)
{
    lastKind = qnvFaceKind::none;
    if (collection.IsEmpty())
        return;
    if (!cone.IsCylinder())
    {
        qnvConeSurface face(cone);
        if (bounded)
            face.BoundToFrustum();
        lastKind = qnvFaceKind::coneSurface;
        ScanFace(face, collection);
        return;
    }
    // A cylinder has no centre system: its mantle is the small-end disc swept
    // along the axis over the height.
    const qnvSweepDirections directions(cone.axis, cone.axis.unit);
    // The cylinder test may let two slightly different radii through, and the larger one is then
    // used.
    const float r = cone.smallRadius > cone.largeRadius ? cone.smallRadius : cone.largeRadius;
    // Move and disc axis are the same direction here, so the dot product is 1 and the plane branch
    // is not taken. An upright cylinder returns early with nothing scanned.
    ScanDisc(collection, cone.smallCenter, directions, r);
}
} // namespace FaceScanning
} // namespace SI
} // namespace Ardeval
