/*
 * Prepares the surfaces from which face heights are computed: cylinders, planes, spheres and
 * cones. The constructors reduce the geometry to coefficients that hold for the whole face. The
 * two cylinder templates also need PrepareLine for a grid line before its line point and normal
 * mean anything. The oblique cylinders share a frame that rotates the axis onto local z, where the
 * swept surface has a simple equation.
 */
#include "SolidIntersection/FaceScanning/qnvFaceKinds.h"

#include <cadcam/qncadcamCodes.h>
#include <cadcam/qncadcamException.h>
#include <misc/qnException.h>

#include <cfloat>
#include <cmath>

namespace Ardeval
{
namespace SI
{
namespace FaceScanning
{
namespace
{
float LineCoordinate(const qnvRowScaling& axis, std::int32_t i)
{
    return axis.GetRowCoordinate(i);
}
// With spacing 0.5 and origin 10, index 4 lies at 12. The two overloads let one PrepareLine serve
// both scalings.
float LineCoordinate(const qnvColumnScaling& axis, std::int32_t i)
{
    return static_cast<float>(i) * axis.spacing + axis.origin;
}
bool IsZeroDirection(const float (&d)[2])
{
    return std::fabs(d[0]) <= 1e-6f && std::fabs(d[1]) <= 1e-6f;
}
} // namespace

// A vector too short to normalise gives (0, 1), so callers get a usable direction even then; (3,
// 4) gives (0.6, 0.8).
void GetDirectionXY(float x, float y, float (&dir)[2])
{
    if (std::fabs(x) <= 1e-6f && std::fabs(y) <= 1e-6f)
    {
        dir[0] = 0.0f;
        dir[1] = 1.0f;
        return;
    }
    const float length = std::sqrt(x * x + y * y);
    dir[0] = x / length;
    dir[1] = y / length;
}

// riseRun holds the z part and the xy length of the move. The xy length must not be zero, because
// the slope divides by it.
template <class Scaling>
qnvTRightCylinderSurface<Scaling>::qnvTRightCylinderSurface(const float (&c)[3], float r,
                                                            const float (&dirXY)[2],
                                                            const float (&riseRun)[2], const Scaling& axis)
    : radiusSquared(r * r), scaling(axis), moveZ(riseRun[0]),
      moveLengthXY(riseRun[1]), moveDirXY{dirXY[0], dirXY[1]},
      slope(riseRun[0] / riseRun[1]), center{c[0], c[1], c[2]}, line{0.0f, 0.0f, 0.0f}, normal{0.0f, 0.0f,
                                                                                               0.0f}
{
}

template <class Scaling> void qnvTRightCylinderSurface<Scaling>::PrepareLine(std::int32_t i)
{
    const float w = LineCoordinate(scaling, i);
    const float delta = center[1] - w;
    // Half the chord that the line cuts from the circle of this radius. The line must pass within
    // the radius of center[1], otherwise the root is taken of a negative number.
    const float a = std::sqrt(radiusSquared - delta * delta);
    // For a unit move along x the offset from the centre is perpendicular to the move. Radius 5,
    // centre (0, 0, 10), w = 3, direction (1, 0), moveZ 0.6 and moveLengthXY 0.8 give a = 4, the
    // point (2.4, 3, 6.8) and the normal (-0.48, -0.6, 0.64), which points to the centre.
    const float px = (a * moveDirXY[0]) * moveZ + center[0];
    const float pz = center[2] - a * moveLengthXY;
    const float nx = center[0] - px, ny = center[1] - w, nz = center[2] - pz;
    if (nx == 0.0f && ny == 0.0f && nz == 0.0f)
        throw qncadcamException(cadcam::kCantNormalizeNullVector);
    const float length = static_cast<float>(std::sqrt(static_cast<double>((ny * ny + nx * nx) + nz * nz)));
    line[0] = px;
    line[1] = w;
    line[2] = pz;
    normal[0] = nx / length;
    normal[1] = ny / length;
    normal[2] = nz / length;
}

// Builds three rotations: the azimuth turns the axis into a vertical plane, the tilt puts it on
// local z, and the in-plane turn brings the sideways part of the move onto local y. The axis must
// have unit length for the tilt to be a pure rotation, and the move needs a part along the axis,
// because the shear divides by it.
qnvObliqueCylinderFrame::qnvObliqueCylinderFrame(const float (&c)[3], float r, const float (&a)[3],
                                                 const float (&aDirXY)[2], const float (&m)[3],
                                                 const float (&mDirXY)[2])
    : axis{a[0], a[1], a[2]}, axisDirXY{aDirXY[0], aDirXY[1]}, axisZ(a[2]),
      axisLengthXY(std::sqrt(a[0] * a[0] + a[1] * a[1])), move{m[0], m[1], m[2]},
      moveDirXY{mDirXY[0], mDirXY[1]}, center{c[0], c[1], c[2]}, radius(r),
      radiusSquared(r * r), contactLocal{0.0f, 0.0f, 0.0f}
{
    if (IsZeroDirection(axisDirXY))
    {
        axisDirXY[0] = 0.0f;
        axisDirXY[1] = 1.0f;
    }
    const float c1 = -axisDirXY[0], c2 = axisDirXY[1];
    const float beta = -axisLengthXY, alpha = axisZ;
    azimuthRotation[0] = c1;
    azimuthRotation[1] = c2;
    tiltRotation[0] = beta;
    tiltRotation[1] = alpha;
    // t is the part of the move along the axis's xy direction and mx the part across it. After the
    // tilt, mz is the move's component along the axis.
    const float t = m[1] * c2 - m[0] * c1;
    const float mx = m[0] * c2 + m[1] * c1;
    const float my = beta * m[2] + alpha * t;
    const float mz = alpha * m[2] - beta * t;
    float e[2];
    GetDirectionXY(mx, my, e);
    const float F = -e[0], G = e[1];
    inPlaneRotation[0] = F;
    inPlaneRotation[1] = G;
    // World up in local coordinates, used as the direction of vertical rays.
    verticalLocal[0] = beta * F;
    verticalLocal[1] = beta * G;
    verticalLocal[2] = alpha;
    // Sideways travel per unit along the axis. An upright axis with move (0.6, 0, 0.8) gives 0.6 /
    // 0.8 = 0.75. The swept surface is then x² + (y - shear * z)² = r².
    shear = (my * G - mx * F) / mz;
    shearSquared = shear * shear;
    const float qx = verticalLocal[0], qy = verticalLocal[1], qz = verticalLocal[2];
    // The t² coefficient for a vertical ray, equal to qx² + (qy - shear * qz)². It vanishes when
    // the move itself is vertical, as the ray then runs along the surface.
    quadraticA = qx * qx + qy * qy - (2.0f * shear * qy) * qz + (shearSquared * qz) * qz;
}

// Undoes the three rotations in reverse order. The centre is not added, so the result is a
// direction or an offset, not a position.
void qnvObliqueCylinderFrame::ToWorld(const float (&local)[3], float (&world)[3]) const
{
    const float F = inPlaneRotation[0], G = inPlaneRotation[1];
    const float beta = tiltRotation[0], alpha = tiltRotation[1];
    const float c1 = azimuthRotation[0], c2 = azimuthRotation[1];
    const float b = local[0] * G - local[1] * F;
    const float a = local[0] * F + local[1] * G;
    const float y1 = alpha * a - beta * local[2];
    const float z1 = beta * a + alpha * local[2];
    world[0] = c2 * b - c1 * y1;
    world[1] = c2 * y1 + c1 * b;
    world[2] = z1;
}

template <class Scaling>
qnvTObliqueCylinderSurface<Scaling>::qnvTObliqueCylinderSurface(const float (&c)[3], float r,
                                                                const float (&a)[3], const float (&aDirXY)[2],
                                                                const float (&m)[3], const float (&mDirXY)[2],
                                                                const Scaling& axis_)
    : qnvObliqueCylinderFrame(c, r, a, aDirXY, m, mDirXY), moveZ(m[2]),
      moveLengthXY(std::sqrt(m[0] * m[0] + m[1] * m[1])), line{0.0f, 0.0f, 0.0f}, normal{0.0f, 0.0f, 0.0f},
      slope(moveZ / moveLengthXY), lineSlope(slope * moveDirXY[0]), scaling(axis_)
{
}

// Sends a vertical ray through the point where the line enters the circle around the centre on the
// low x side, and takes its lower hit on the swept surface as the line's start point. As in the
// right cylinder, the line must lie within the radius of center[1].
template <class Scaling> void qnvTObliqueCylinderSurface<Scaling>::PrepareLine(std::int32_t i)
{
    const float w = LineCoordinate(scaling, i);
    const float dy = center[1] - w;
    const float a = std::sqrt(radiusSquared - dy * dy);
    const float x0 = center[0] - a;
    const float px = x0 - center[0], py = w - center[1];
    const float c1 = azimuthRotation[0], c2 = azimuthRotation[1];
    const float beta = tiltRotation[0], alpha = tiltRotation[1];
    const float F = inPlaneRotation[0], G = inPlaneRotation[1];
    // Rotates the ray's start, taken at the height of the centre, into the local frame.
    const float a1 = c2 * py - c1 * px;
    const float b1 = c2 * px + c1 * py;
    const float y2 = alpha * a1;
    const float Z0 = -beta * a1;
    const float X0 = y2 * F + b1 * G;
    const float Y0 = y2 * G - b1 * F;
    const float qx = verticalLocal[0], qy = verticalLocal[1], qz = verticalLocal[2];
    const float D = shear, D2 = shearSquared, H = quadraticA;
    const float b = 2.0f * (X0 * qx + Y0 * qy - (qy * D) * Z0 - (qz * D) * Y0 + qz * (Z0 * D2));
    const float cc = X0 * X0 + Y0 * Y0 - ((2.0f * D) * Y0) * Z0 + Z0 * (Z0 * D2) - radiusSquared;
    float disc = b * b - cc * (4.0f * H);
    // Rounding can push a grazing ray just below zero; it then counts as a touch.
    if (disc < 0.0f)
        disc = 0.0f;
    // Both forms give the smaller t and so the lower hit, because dividing by a negative H
    // reverses the order of the roots.
    const float t = H >= 0.0f ? (-b - std::sqrt(disc)) / (2.0f * H) : (std::sqrt(disc) - b) / (2.0f * H);
    const float X = qx * t + X0, Y = qy * t + Y0, Z = qz * t + Z0;
    contactLocal[0] = X;
    contactLocal[1] = Y;
    contactLocal[2] = Z;
    const float z1 = alpha * Z + beta * (F * X + G * Y);
    line[0] = x0;
    line[1] = w;
    line[2] = center[2] + z1;
    const float rest = radiusSquared - X * X;
    float s = std::sqrt(rest > 0.0f ? rest : 0.0f);
    if (D < 0.0f)
        s = -s;
    // The negated gradient of the surface equation, where s stands for y - shear * z with its sign
    // taken from the shear. The vector is not scaled to unit length.
    const float local[3] = {-X, -s, D * s};
    ToWorld(local, normal);
    if (normal[2] < 0.0f)
        normal[2] = 0.0f;
}

qnvCylinderSurface::qnvCylinderSurface(const float (&c)[3], float r, const float (&dirXY)[2],
                                       const float (&zAndLengthXY)[2])
    : center{c[0], c[1], c[2]}, axisDirXY{dirXY[0], dirXY[1]}, radius(r), radiusSquared(r * r),
      axisZ(zAndLengthXY[0]), axisLengthXY(zAndLengthXY[1]), crossOffsetXY{0.0f, 0.0f}, halfChord(0.0f)
{
    // Only the normal's direction gets the substitute (0, 1); axisDirXY keeps the null vector.
    const bool zero = IsZeroDirection(axisDirXY);
    normalDirXY[0] = zero ? 0.0f : axisDirXY[0];
    normalDirXY[1] = zero ? 1.0f : axisDirXY[1];
}

qnvPlaneSurface::qnvPlaneSurface(const float (&n)[3], const float (&p)[3])
{
    float nx = n[0], ny = n[1], nz = n[2];
    // Turning the normal upwards leaves the plane as it is, because the offset is computed
    // afterwards from the turned normal. Normal (0, 0.6, -0.8) through (0, 0, 5) becomes (0, -0.6,
    // 0.8) with offset 4 and inverse 1.25, so the height at the origin is 5.
    if (nz < 0.0f)
    {
        nx = -nx;
        ny = -ny;
        nz = -nz;
    }
    if (std::fabs(nz) <= 1e-6f)
    {
        // A vertical plane sets no sensible height: the sentinel plane far above.
        normal[0] = 0.0f;
        normal[1] = 0.0f;
        normal[2] = 1.0f;
        inverseNormalZ = 1.0f;
        offset = 3e37f;
        return;
    }
    normal[0] = nx;
    normal[1] = ny;
    normal[2] = nz;
    inverseNormalZ = 1.0f / nz;
    offset = nx * p[0] + ny * p[1] + nz * p[2];
}

// degenerate marks a move along the vertical, for which the height equation has no square term to
// divide by.
qnvObliqueCylinderSurface::qnvObliqueCylinderSurface(const float (&c)[3], float r, const float (&a)[3],
                                                     const float (&aDirXY)[2], const float (&m)[3],
                                                     const float (&mDirXY)[2])
    : qnvObliqueCylinderFrame(c, r, a, aDirXY, m, mDirXY), degenerate(quadraticA <= 0.0f)
{
}

qnvSphereSurface::qnvSphereSurface(const float (&c)[3], float r)
    : center{c[0], c[1], c[2]}, radiusSquared(r * r), toCenter{0.0f, 0.0f, 0.0f}
{
}

// Works in the cone's own system, with the apex at the origin and the radius growing by slope per
// unit of height. The hit limits start wide open and stay so unless BoundToFrustum is called.
qnvConeSurface::qnvConeSurface(const Solid::qnvCone& c)
    : cone(c), fieldDirection{0.0f, -c.centerSystem.sinTilt, c.centerSystem.cosTilt},
      slopeSquared(c.slope * c.slope), referenceHeight(c.smallCenter.z), lastHit{0.0f, 0.0f, 0.0f},
      lowestHit(-FLT_MAX), highestHit(FLT_MAX)
{
    if (cone.IsCylinder())
        throw misc::qnException(0, L"SI::FaceScanning::qnvConeSurface::qnvConeSurface: This class cannot "
                                   L"compute height values for a cylinder!");
    const float dx = fieldDirection[0], dy = fieldDirection[1], dz = fieldDirection[2];
    // Equals sin² - slope² * cos² of the tilt. An upright cone with slope 0.5 gives -0.25; at 45
    // degrees with slope 1 it is 0 and the equation becomes linear.
    const float a = dx * dx + dy * dy - slopeSquared * dz * dz;
    quadraticCoefficient = a;
    float largest = cone.smallRadius > cone.largeRadius ? cone.smallRadius : cone.largeRadius;
    if (cone.axis.length > largest)
        largest = cone.axis.length;
    isLinear = std::fabs(a) <= 1e-5f * largest;
    const float cosTilt = cone.centerSystem.cosTilt;
    // With a negative coefficient a vertical line meets the cone and its mirror image beyond the
    // apex once each. The sign of cosTilt then tells which root lies on the real cone.
    useMinusRoot = a >= 0.0f || cosTilt > 0.0f;
    normalSign = a < 0.0f && cosTilt < 0.0f ? -1.0f : 1.0f;
    const cadcam::qnTPoint3d<float> u = cone.axis.unit.GetVector();
    apexNormal[0] = normalSign * u.x;
    apexNormal[1] = normalSign * u.y;
    apexNormal[2] = normalSign * u.z;
}

// Heights count from the apex, so a radius divided by the slope is the height of that end. Radii 2
// and 6 with slope 0.5 and height 8 give 4 to 12, widened by 0.0008 at both ends.
void qnvConeSurface::BoundToFrustum()
{
    float scale = cone.largeRadius > cone.height ? cone.largeRadius : cone.height;
    scale = cone.smallRadius > scale ? cone.smallRadius : scale;
    // Nails at the margin of a grazing outline cross a little past the ends
    // and take their ends from the cone alone: they stay.
    const float slack = 1e-4f * scale;
    lowestHit = cone.smallRadius / cone.slope - slack;
    highestHit = cone.largeRadius / cone.slope + slack;
}

// The template members are defined in this source file, so each scaling used elsewhere needs its
// instantiation here, and an overload of LineCoordinate as well.
template struct qnvTRightCylinderSurface<qnvRowScaling>;
template struct qnvTRightCylinderSurface<qnvColumnScaling>;
template struct qnvTObliqueCylinderSurface<qnvRowScaling>;
template struct qnvTObliqueCylinderSurface<qnvColumnScaling>;
} // namespace FaceScanning
} // namespace SI
} // namespace Ardeval
