#pragma once
// The descriptors of the ten face kinds the face scanner sets nails from:
// plain records built on the stack for one scan. Row state is rewritten for
// every scan line by the kind's line preparation and read by its kernel.
//
// K1/K2 right cylinder (a disc moving along its axis, move in the X-Z / Y-Z
// plane), K3/K4 oblique cylinder (moving obliquely, same planes), K5 right
// cylinder in general, K6 horizontal plane, K7 inclined plane, K8 oblique
// cylinder in general, K9 sphere, and the cone surface. K2 and K4 are built from inputs with x and
// y exchanged and scan columns; their row state is in the exchanged frame.
//
// The oblique cylinder's local frame has its origin at the disc centre and
// the axis as z: rotation R1 = (c1, c2) = (-o2.x, o2.y) about the world z,
// R2 = (beta, alpha) = (-|o.xy|, o.z) about the first local axis, and R3 =
// (F, G) = (-e.x, e.y) about the local z, e the in-plane direction of the
// move after R1 and R2. There the swept face is X^2 + (Y - D Z)^2 = r^2, D
// the shear. All arithmetic is single precision in the stated order.
#include "SolidIntersection/Sweepers/qnvCone.h"

#include <qnArdevalCore/stock/qnFieldCoordinateScaling.h>
#include <qnArdevalCore/stock/qnvFieldCoordinateInterleavedScaling.h>

#include <cstdint>

namespace Ardeval
{
namespace SI
{
namespace FaceScanning
{
using qnvRowScaling = qnvFieldCoordinateInterleavedScaling<ArdevalUtil::qnFieldCoordinateScaling>;
using qnvColumnScaling = ArdevalUtil::qnFieldCoordinateScaling;

// K1, and K2 with the column axis.
template <class Scaling> struct qnvTRightCylinderSurface
{
    float radiusSquared;
    Scaling scaling;
    float moveZ;
    float moveLengthXY;
    float moveDirXY[2];
    float slope;
    float center[3];
    // Row state: the contact line's point (lineX, rowY, lineZ) and normal.
    float line[3];
    float normal[3];

    // center and dirXY come exchanged for K2; riseRun = (moveZ, moveLengthXY).
    qnvTRightCylinderSurface(const float (&c)[3], float r, const float (&dirXY)[2], const float (&riseRun)[2],
                             const Scaling& axis);
    // Throws qncadcamException 2189 when the line's normal is zero.
    void PrepareLine(std::int32_t i);
};
using qnvRightCylinderSurfaceX = qnvTRightCylinderSurface<qnvRowScaling>;
using qnvRightCylinderSurfaceY = qnvTRightCylinderSurface<qnvColumnScaling>;

// The part K3, K4 and K8 share.
struct qnvObliqueCylinderFrame
{
    float axis[3];
    float axisDirXY[2];
    float axisZ;
    float axisLengthXY;
    float move[3];
    float moveDirXY[2];
    float center[3];
    float radius;
    float radiusSquared;
    float verticalLocal[3];
    float shear;
    float shearSquared;
    float inPlaneRotation[2];
    float azimuthRotation[2];
    float tiltRotation[2];
    float contactLocal[3];
    float quadraticA;

    qnvObliqueCylinderFrame(const float (&c)[3], float r, const float (&a)[3], const float (&aDirXY)[2],
                            const float (&m)[3], const float (&mDirXY)[2]);
    // A local vector back to the world.
    void ToWorld(const float (&local)[3], float (&world)[3]) const;
};

// K3, and K4 with the column axis.
template <class Scaling> struct qnvTObliqueCylinderSurface : qnvObliqueCylinderFrame
{
    float moveZ;
    float moveLengthXY;
    float line[3];
    float normal[3];
    float slope;
    // slope x moveDirXY.x: the line's dz per unit along the scan line.
    float lineSlope;
    Scaling scaling;

    qnvTObliqueCylinderSurface(const float (&c)[3], float r, const float (&a)[3], const float (&aDirXY)[2],
                               const float (&m)[3], const float (&mDirXY)[2], const Scaling& axis);
    void PrepareLine(std::int32_t i);
};
using qnvObliqueCylinderSurfaceX = qnvTObliqueCylinderSurface<qnvRowScaling>;
using qnvObliqueCylinderSurfaceY = qnvTObliqueCylinderSurface<qnvColumnScaling>;

// K5: the cylinder about the line through center along the move, whose XY
// direction is axisDirXY and whose unit vector has the rise axisZ and the run
// axisLengthXY (> 1e-4). normalDirXY is axisDirXY, or (0, 1) when both lie
// within 1e-6 of 0. Row state: (u', o') and R of the last tail nail.
struct qnvCylinderSurface
{
    float center[3];
    float axisDirXY[2];
    float radius;
    float radiusSquared;
    float axisZ;
    float axisLengthXY;
    float normalDirXY[2];
    float crossOffsetXY[2];
    float halfChord;

    qnvCylinderSurface(const float (&c)[3], float r, const float (&dirXY)[2], const float (&zAndLengthXY)[2]);
};

// K6.
struct qnvHorizontalPlaneSurface
{
    float height;
};

// K7: n . x = offset, n.z >= 0; a plane with |n.z| <= 1e-6 becomes the
// horizontal plane at 3e37.
struct qnvPlaneSurface
{
    float normal[3];
    float inverseNormalZ;
    float offset;

    qnvPlaneSurface(const float (&n)[3], const float (&p)[3]);
};

// K8; contactLocal keeps the local crossing of the last tail nail.
struct qnvObliqueCylinderSurface : qnvObliqueCylinderFrame
{
    bool degenerate;

    qnvObliqueCylinderSurface(const float (&c)[3], float r, const float (&a)[3], const float (&aDirXY)[2],
                              const float (&m)[3], const float (&mDirXY)[2]);
};

// K9; toCenter keeps the normal of the last tail nail.
struct qnvSphereSurface
{
    float center[3];
    float radiusSquared;
    float toCenter[3];

    qnvSphereSurface(const float (&c)[3], float r);
};

// The lateral side of a cone record, as the quadric of a nail line in the
// cone's centre system: a nail at (x, y) starts at P, the point (x, y,
// referenceHeight) in the centre system, and runs along fieldDirection; it
// meets x^2 + y^2 = slopeSquared z^2 at P + t fieldDirection, the nail end at
// referenceHeight + t. The cone is unbounded (the outline limits it) unless
// bounded to its frustum. A cylinder record throws misc::qnException.
struct qnvConeSurface
{
    explicit qnvConeSurface(const Solid::qnvCone& cone);
    // Crossings off the frustum's stretch between its end circles (widened
    // by 1e-4 of the cone's size) become none. The outline alone cannot keep
    // them out: where a side line meets its end circle's ellipse at a
    // silhouette the two touch, and a nail grazing the cone just past the
    // rim passes inside both within float precision.
    void BoundToFrustum();

    Solid::qnvCone cone;
    float fieldDirection[3];
    float slopeSquared;
    float referenceHeight;
    float quadraticCoefficient;
    bool isLinear;
    bool useMinusRoot;
    float normalSign;
    float lastHit[3];
    // normalSign times the unit axis: the normal at the apex.
    float apexNormal[3];
    // The centre-system z range of the crossings kept; unbounded as built.
    float lowestHit;
    float highestHit;
};

// The XY direction of (x, y): (0, 1) when both lie within 1e-6 of 0.
void GetDirectionXY(float x, float y, float (&dir)[2]);

extern template struct qnvTRightCylinderSurface<qnvRowScaling>;
extern template struct qnvTRightCylinderSurface<qnvColumnScaling>;
extern template struct qnvTObliqueCylinderSurface<qnvRowScaling>;
extern template struct qnvTObliqueCylinderSurface<qnvColumnScaling>;
} // namespace FaceScanning
} // namespace SI
} // namespace Ardeval
