/*
 * Intersects vertical nails with curved faces and keeps what is needed to form each face normal
 * afterwards. For every four nails the interval kernel calls Block, which returns four heights and
 * stores twelve floats. Once the setter has picked the nails it accepts, Normals turns the stored
 * lanes of those nails into normals. Nails left over at the end of an interval go through Height
 * one at a time. Height leaves its intermediate values in the descriptor, so TailNormal has to run
 * before the next Height overwrites them. For the same reason, two threads cannot share one
 * descriptor while tails are evaluated.
 */
#pragma once
// The kinds that evaluate every nail in full: K5 (right cylinder in general),
// K8 (oblique cylinder in general), K9 (sphere) and the cone surface. A block
// leaves three lanes per nail in the kind's kindBuffers entry; the normals
// are made from them only for accepted nails. Tails run the same single
// operations in the same order, keeping their values in the row state, but
// the zero tests of the cone are |B|, |rho| <= 1e-6 there (== 0 in blocks)
// and K5's sentinel test is |R| 1e-5 > |v| there (v^2 < (R^2 1e-5) 1e-5).
// Included only where kernels are instantiated.
#include "SolidIntersection/FaceScanning/internal/qnvRowKernels.h"

#include <cfloat>
#include <cmath>
#include <limits>

namespace Ardeval
{
namespace SI
{
namespace FaceScanning
{
// (u, v) turned by the stored pair p: (u p1 - v p0, u p0 + v p1).
template <class L> inline void RotateXY4(const float (&p)[2], typename L::V& u, typename L::V& v)
{
    const typename L::V s = L::Set1(p[0]), c = L::Set1(p[1]);
    // The new u waits in a because the v line still needs the old u. With p = (1, 0) the pair (1,
    // 0) becomes (0, 1). The arguments u and v must be two different variables.
    const typename L::V a = L::Sub(L::Mul(u, c), L::Mul(v, s));
    v = L::Add(L::Mul(u, s), L::Mul(v, c));
    u = a;
}
// (v, w) turned by the stored pair p: (v p1 - w p0, v p0 + w p1).
template <class L> inline void RotateYZ4(const float (&p)[2], typename L::V& v, typename L::V& w)
{
    // The first component of the pair plays u and the second plays v, so a tilt about the first
    // axis uses the same arithmetic as a turn in the plane.
    RotateXY4<L>(p, v, w);
}

// The sweep-frame vector (a, 0, c) in grid axes, for four lanes: across =
// (dir.y, -dir.x, 0), up = (-rise dir.x, -rise dir.y, run); a = -s.
template <class L>
inline void TransformFromSweepFrame4(const float (&dir)[2], float rise, float run, typename L::V s,
                                     typename L::V c, typename L::V& x, typename L::V& y, typename L::V& z)
{
    const typename L::V ex = L::Set1(dir[0]), ey = L::Set1(dir[1]);
    // rise c is formed first and then multiplied by each direction component, the grouping K5's
    // TailNormal uses for riseR. Another grouping could round differently between a block and the
    // tail.
    const typename L::V riseC = L::Mul(L::Set1(rise), c);
    x = L::Sub(L::Mul(L::Neg(s), ey), L::Mul(riseC, ex));
    y = L::Sub(L::Mul(s, ex), L::Mul(riseC, ey));
    z = L::Mul(L::Set1(run), c);
}

// A nail at distance t along the horizontal axis direction is at distance |z axisLengthXY - axisZ
// t| from the axis within the vertical plane. Setting this equal to the half chord R gives two
// crossings, and the one with -R is the lower. This assumes that (axisLengthXY, axisZ) has unit
// length and that axisLengthXY is not zero.
template <> struct qnvFaceKindTraits<qnvCylinderSurface>
{
    using D = qnvCylinderSurface;
    static constexpr bool kColumns = false;
    // Naming kBuffer is what makes qnvHasLaneNormals true, and with it the kernel takes the path
    // with one normal per nail. Each kind here names its own entry of the scratch buffers.
    static constexpr qnvRowScratch::KindBuffer kBuffer = qnvRowScratch::kK5;
    static void PrepareLine(D&, std::int32_t) {}

    // The row fixes y, so y parts are computed once and spread over the lanes while x differs per
    // lane. record takes three groups of four floats, at 0, 4 and 8, and must be 16-byte aligned
    // for Store.
    template <class L> static typename L::V Block(const D& d, typename L::V x, float y, float* record)
    {
        using V = typename L::V;
        const V dx = L::Set1(d.axisDirXY[0]), dy = L::Set1(d.axisDirXY[1]);
        const V u = L::Sub(x, L::Set1(d.center[0]));
        const V o = L::Set1(y - d.center[1]);
        const V t = L::Add(L::Mul(dx, u), L::Mul(dy, o));
        // Taking away the part along the axis leaves (cu, co), the horizontal offset square to it,
        // whose length decides where the nail cuts the round section.
        const V cu = L::Sub(u, L::Mul(dx, t));
        const V co = L::Sub(o, L::Mul(dy, t));
        const V r2 = L::Set1(d.radiusSquared);
        // A nail slightly outside the radius is treated as touching the side: with r2 = 25 and an
        // offset square of 25.01, w is 25 and R is 0. Without the clamp the root would be NaN and
        // the nail dropped. r2 is the first operand so that a NaN offset stays NaN.
        const V w = L::Min(r2, L::Add(L::Mul(cu, cu), L::Mul(co, co)));
        const V s = L::Sqrt(L::Sub(L::Set1(1.0f), L::Div(w, r2)));
        // Half the chord at this offset. For radius 5 and offset 3, s = sqrt(1 - 9/25) = 0.8 and R
        // = 4, so a level axis at height 10 is crossed at 6.
        const V R = L::Mul(L::Set1(d.radius), s);
        const V v = L::Sub(L::Mul(L::Set1(d.axisZ), t), R);
        // v near 0 is the crossing at the centre's height, an ordinary one: a
        // sentinel there left the nail without its lower end.
        const V h = L::Add(L::Div(v, L::Set1(d.axisLengthXY)), L::Set1(d.center[2]));
        L::Store(record, cu);
        L::Store(record + 4, co);
        L::Store(record + 8, R);
        return h;
    }
    template <class L> static void Normals(const D& d, const float* lanes, float* out)
    {
        using V = typename L::V;
        const V ex = L::Set1(d.normalDirXY[0]), ey = L::Set1(d.normalDirXY[1]);
        // The signed offset across the axis. With direction (1, 0), offset (0, 3), R = 4 and a
        // level axis, e is -3 and the normal is (0, -3, 4). It points from the hit towards the
        // axis and has the radius as its length, since nothing here normalizes it.
        const V e = L::Sub(L::Mul(L::Load(lanes), ey), L::Mul(L::Load(lanes + 4), ex));
        V x, y, z;
        TransformFromSweepFrame4<L>(d.normalDirXY, d.axisZ, d.axisLengthXY, e, L::Load(lanes + 8), x, y, z);
        L::Store(out, x);
        L::Store(out + 4, y);
        L::Store(out + 8, z);
    }
    static float Height(D& d, float x, float y)
    {
        const float dx = d.axisDirXY[0], dy = d.axisDirXY[1];
        const float u = x - d.center[0], o = y - d.center[1];
        const float t = dx * u + dy * o;
        const float cu = u - dx * t, co = o - dy * t;
        float w = cu * cu + co * co;
        // The comparison is false for NaN, so a NaN offset passes through and the kernel rejects
        // the resulting height, as in the block.
        if (d.radiusSquared < w)
            w = d.radiusSquared;
        const float R = d.radius * std::sqrt(1.0f - w / d.radiusSquared);
        const float v = d.axisZ * t - R;
        // These three values are all that TailNormal reads of this nail; the next call replaces
        // them.
        d.crossOffsetXY[0] = cu;
        d.crossOffsetXY[1] = co;
        d.halfChord = R;
        return v / d.axisLengthXY + d.center[2];
    }
    static void TailNormal(const D& d, qnvNormal3& n)
    {
        const float ex = d.normalDirXY[0], ey = d.normalDirXY[1];
        const float e = d.crossOffsetXY[0] * ey - d.crossOffsetXY[1] * ex;
        const float riseR = d.axisZ * d.halfChord;
        n = {-e * ey - riseR * ex, e * ex - riseR * ey, d.axisLengthXY * d.halfChord};
    }
};

// In local coordinates the surface is lx^2 + (ly - shear lz)^2 = radius^2, a circle whose centre
// slides along y as z grows. Block takes the nail into that frame, solves a quadratic for the
// lower crossing and turns the hit back to get its height.
template <> struct qnvFaceKindTraits<qnvObliqueCylinderSurface>
{
    using D = qnvObliqueCylinderSurface;
    static constexpr bool kColumns = false;
    static constexpr qnvRowScratch::KindBuffer kBuffer = qnvRowScratch::kK8;
    static void PrepareLine(D&, std::int32_t) {}

    // The local image L of the nail foot and the lower crossing G = L + lambda V.
    template <class L> static typename L::V Block(const D& d, typename L::V x, float y, float* record)
    {
        using V = typename L::V;
        if (d.degenerate)
        {
            // FLT_MAX is finite, so InvalidMask does not drop these lanes and the setter still
            // receives them. The record is zeroed because Normals may then read it.
            const V zero = L::Set1(0.0f);
            L::Store(record, zero);
            L::Store(record + 4, zero);
            L::Store(record + 8, zero);
            return L::Set1(FLT_MAX);
        }
        const float c1 = d.azimuthRotation[0], c2 = d.azimuthRotation[1];
        const float k1 = d.tiltRotation[0], k2 = d.tiltRotation[1];
        const float f1 = d.inPlaneRotation[0], f2 = d.inPlaneRotation[1];
        const V u = L::Sub(x, L::Set1(d.center[0]));
        const V w = L::Set1(y - d.center[1]);
        // The azimuth, tilt and in-plane rotations are undone in that order, the reverse of
        // Normals. The foot is taken at the centre's height, so its z offset is 0 and the terms
        // containing it are left out.
        const V a = L::Sub(L::Mul(L::Set1(c2), w), L::Mul(L::Set1(c1), u));
        const V b = L::Add(L::Mul(L::Set1(c2), u), L::Mul(L::Set1(c1), w));
        const V lz = L::Mul(L::Set1(-k1), a);
        const V m = L::Mul(L::Set1(k2), a);
        const V lx = L::Add(L::Mul(L::Set1(f2), b), L::Mul(L::Set1(f1), m));
        const V ly = L::Sub(L::Mul(L::Set1(f2), m), L::Mul(L::Set1(f1), b));
        const Terms q(d);
        const V O = L::Mul(L::Set1(2.0f), L::Add(L::Add(L::Mul(L::Set1(q.oz), lz), L::Mul(L::Set1(q.oy), ly)),
                                                 L::Mul(L::Set1(d.verticalLocal[0]), lx)));
        // The circle equation at L, multiplied out. With shear 2, L = (0, 3, 1) and radius 1 it
        // gives 9 + (4 - 12) 1 - 1 = 0, which matches (3 - 2 1)^2 - 1 = 0.
        const V C = L::Sub(
            L::Add(L::Add(L::Mul(lx, lx), L::Mul(ly, ly)),
                   L::Mul(L::Sub(L::Mul(L::Set1(d.shearSquared), lz), L::Mul(L::Set1(q.twoK), ly)), lz)),
            L::Set1(d.radiusSquared));
        // A discriminant below zero counts as a touch, giving one double root. With 0 as the first
        // operand, a NaN is kept and not turned into 0.
        const V disc = L::Max(L::Set1(0.0f), L::Sub(L::Mul(O, O), L::Mul(C, L::Set1(q.fourJ))));
        // verticalLocal is the nail's upward direction in the local frame, so with twoJ positive
        // the minus root is the smaller lambda and therefore the lower crossing.
        const V lambda = L::Div(L::Sub(L::Neg(O), L::Sqrt(disc)), L::Set1(q.twoJ));
        const V gx = L::Add(lx, L::Mul(lambda, L::Set1(d.verticalLocal[0])));
        const V gy = L::Add(ly, L::Mul(lambda, L::Set1(d.verticalLocal[1])));
        const V gz = L::Add(lz, L::Mul(lambda, L::Set1(d.verticalLocal[2])));
        L::Store(record, gx);
        L::Store(record + 4, gy);
        L::Store(record + 8, gz);
        // The z component of the hit after the in-plane and tilt rotations. The azimuth rotation
        // does not change z and is not needed for the height.
        const V back = L::Add(L::Mul(L::Set1(k2), gz),
                              L::Mul(L::Set1(k1), L::Add(L::Mul(L::Set1(f1), gx), L::Mul(L::Set1(f2), gy))));
        return L::Add(L::Set1(d.center[2]), back);
    }
    template <class L> static void Normals(const D& d, const float* lanes, float* out)
    {
        using V = typename L::V;
        const V gx = L::Load(lanes);
        // On the surface |gy - shear gz| equals sqrt(radius^2 - gx^2), so the inward normal
        // follows from gx alone once the side is chosen. sigma chooses it so that the local z is
        // |shear| s. For radius 5, gx = 3 and shear 0.5 the local normal is (-3, -4, 2); for shear
        // -0.5 it is (-3, 4, 2).
        const V s = L::Sqrt(L::Max(L::Set1(0.0f), L::Sub(L::Set1(d.radiusSquared), L::Mul(gx, gx))));
        const float sigma = d.shear > 0.0f ? 1.0f : -1.0f;
        V x = L::Neg(gx);
        V y = L::Mul(L::Set1(-sigma), s);
        V z = L::Mul(L::Set1(d.shear), L::Mul(L::Set1(sigma), s));
        // The order matters: in-plane, then tilt, then azimuth leads from the local frame back to
        // grid axes.
        RotateXY4<L>(d.inPlaneRotation, x, y);
        RotateYZ4<L>(d.tiltRotation, y, z);
        RotateXY4<L>(d.azimuthRotation, x, y);
        L::Store(out, x);
        L::Store(out + 4, y);
        // Keeps the normal from pointing downwards; a z below 0 becomes 0 while x and y stay as
        // they are.
        L::Store(out + 8, L::Max(L::Set1(0.0f), z));
    }
    static float Height(D& d, float x, float y)
    {
        if (d.degenerate)
            return FLT_MAX;
        const float c1 = d.azimuthRotation[0], c2 = d.azimuthRotation[1];
        const float k1 = d.tiltRotation[0], k2 = d.tiltRotation[1];
        const float f1 = d.inPlaneRotation[0], f2 = d.inPlaneRotation[1];
        const float u = x - d.center[0], w = y - d.center[1];
        const float a = c2 * w - c1 * u, b = c2 * u + c1 * w;
        const float lz = -k1 * a, m = k2 * a;
        const float lx = f2 * b + f1 * m, ly = f2 * m - f1 * b;
        const Terms q(d);
        const float O = 2.0f * ((q.oz * lz + q.oy * ly) + d.verticalLocal[0] * lx);
        const float C = ((lx * lx + ly * ly) + (d.shearSquared * lz - q.twoK * ly) * lz) - d.radiusSquared;
        const float disc = Max0(O * O - C * q.fourJ);
        const float lambda = (-O - std::sqrt(disc)) / q.twoJ;
        const float gx = lx + lambda * d.verticalLocal[0];
        const float gy = ly + lambda * d.verticalLocal[1];
        const float gz = lz + lambda * d.verticalLocal[2];
        // TailNormal rebuilds the normal from this local hit, so it must be stored before the
        // height is returned.
        d.contactLocal[0] = gx;
        d.contactLocal[1] = gy;
        d.contactLocal[2] = gz;
        return d.center[2] + (k2 * gz + k1 * (f1 * gx + f2 * gy));
    }
    static void TailNormal(const D& d, qnvNormal3& n)
    {
        const float gx = d.contactLocal[0];
        const float s = std::sqrt(Max0(d.radiusSquared - gx * gx));
        const float sigma = d.shear > 0.0f ? 1.0f : -1.0f;
        float x = -gx, y = -sigma * s, z = d.shear * (sigma * s);
        Rotate(d.inPlaneRotation, x, y);
        Rotate(d.tiltRotation, y, z);
        Rotate(d.azimuthRotation, x, y);
        n = {x, y, Max0(z)};
    }

private:
    // The coefficients of O, C and the root that depend on the face alone.
    struct Terms
    {
        // Half of O is L times V under the sheared form: Vx lx + oy ly + oz lz. Block and Height
        // both take the coefficients from here, which keeps their rounding equal.
        explicit Terms(const D& d)
            : oz(d.shearSquared * d.verticalLocal[2] - d.shear * d.verticalLocal[1]),
              oy(d.verticalLocal[1] - d.shear * d.verticalLocal[2]), twoK(2.0f * d.shear),
              fourJ(4.0f * d.quadraticA), twoJ(2.0f * d.quadraticA)
        {
        }
        float oz, oy, twoK, fourJ, twoJ;
    };
    // 0 > a ? 0 : a, the SSE2 max with NaN kept.
    static float Max0(float a) { return 0.0f > a ? 0.0f : a; }
    static void Rotate(const float (&p)[2], float& u, float& v)
    {
        const float a = u * p[1] - v * p[0];
        v = u * p[0] + v * p[1];
        u = a;
    }
};

// The lower crossing lies sqrt(r2 - d2) below the centre's height. For radius 5 and a horizontal
// distance of 3 that is 4, and the vector from the hit to the centre serves as the normal, with
// the radius as its length.
template <> struct qnvFaceKindTraits<qnvSphereSurface>
{
    using D = qnvSphereSurface;
    static constexpr bool kColumns = false;
    static constexpr qnvRowScratch::KindBuffer kBuffer = qnvRowScratch::kK9;
    static void PrepareLine(D&, std::int32_t) {}

    template <class L> static typename L::V Block(const D& d, typename L::V x, float y, float* record)
    {
        using V = typename L::V;
        const V dx = L::Sub(x, L::Set1(d.center[0]));
        const float dy = y - d.center[1];
        const V r2 = L::Set1(d.radiusSquared);
        // Distances beyond the radius are cut back to it, so such a nail gets the height of the
        // centre and a level normal, not the root of a negative number.
        const V d2 = L::Min(r2, L::Add(L::Set1(dy * dy), L::Mul(dx, dx)));
        const V s = L::Sqrt(L::Sub(r2, d2));
        L::Store(record, L::Sub(L::Set1(d.center[0]), x));
        L::Store(record + 4, L::Set1(d.center[1] - y));
        L::Store(record + 8, s);
        return L::Sub(L::Set1(d.center[2]), s);
    }
    template <class L> static void Normals(const D&, const float* lanes, float* out)
    {
        // Block has already stored the finished normal, so the three lanes are copied as they are.
        for (int k = 0; k < 12; k += 4)
            L::Store(out + k, L::Load(lanes + k));
    }
    static float Height(D& d, float x, float y)
    {
        const float dx = x - d.center[0], dy = y - d.center[1];
        float d2 = dy * dy + dx * dx;
        if (d.radiusSquared < d2)
            d2 = d.radiusSquared;
        const float s = std::sqrt(d.radiusSquared - d2);
        d.toCenter[0] = d.center[0] - x;
        d.toCenter[1] = d.center[1] - y;
        d.toCenter[2] = s;
        return d.center[2] - s;
    }
    static void TailNormal(const D& d, qnvNormal3& n) { n = {d.toCenter[0], d.toCenter[1], d.toCenter[2]}; }
};

// In the centre system the surface is px^2 + py^2 = slopeSquared pz^2. The nail is followed from
// referenceHeight along fieldDirection, so the parameter t is directly the height above that
// reference.
template <> struct qnvFaceKindTraits<qnvConeSurface>
{
    using D = qnvConeSurface;
    static constexpr bool kColumns = false;
    static constexpr qnvRowScratch::KindBuffer kBuffer = qnvRowScratch::kConeSurface;
    static void PrepareLine(D&, std::int32_t) {}

    // P, the nail foot at the reference height in the centre system; then
    // the hit P + t d, with t from the quadric or, when linear, -C / B.
    template <class L> static typename L::V Block(const D& d, typename L::V x, float y, float* record)
    {
        using V = typename L::V;
        const Solid::qnvConeCenterTransformation& m = d.cone.centerSystem;
        const V sa = L::Set1(m.sinAzimuth), ca = L::Set1(m.cosAzimuth);
        const V st = L::Set1(m.sinTilt), ct = L::Set1(m.cosTilt);
        const V dx = L::Sub(x, L::Set1(m.translation.x));
        const V dy = L::Set1(y - m.translation.y);
        const V dz = L::Set1(d.referenceHeight - m.translation.z);
        const V px = L::Sub(L::Mul(ca, dx), L::Mul(sa, dy));
        const V tt = L::Add(L::Mul(sa, dx), L::Mul(ca, dy));
        const V py = L::Sub(L::Mul(ct, tt), L::Mul(st, dz));
        const V pz = L::Add(L::Mul(st, tt), L::Mul(ct, dz));
        const V fx = L::Set1(d.fieldDirection[0]), fy = L::Set1(d.fieldDirection[1]);
        const V fz = L::Set1(d.fieldDirection[2]);
        const V s2 = L::Set1(d.slopeSquared);
        // B and C are the linear and constant coefficients of the quadric along the nail; the
        // square coefficient comes ready from the descriptor.
        const V B =
            L::Mul(L::Set1(2.0f), L::Sub(L::Add(L::Mul(px, fx), L::Mul(py, fy)), L::Mul(L::Mul(s2, fz), pz)));
        const V C = L::Sub(L::Add(L::Mul(px, px), L::Mul(py, py)), L::Mul(L::Mul(pz, pz), s2));
        V t;
        V none = L::Set1(0.0f);
        if (d.isLinear)
        {
            t = L::Div(L::Neg(C), B);
            // With B zero the division has no usable result. The mask stores zeros as the hit of
            // such a lane, and Normals then takes the apex normal for it.
            none = L::Equal(B, L::Set1(0.0f));
        }
        else
        {
            const float a = d.quadraticCoefficient;
            const V disc = L::Max(L::Set1(0.0f), L::Sub(L::Mul(B, B), L::Mul(L::Set1(4.0f * a), C)));
            // Dividing by -2a turns the signs round, so a positive root gives the minus solution.
            // With a = 1, B = -6 and C = 8 the root is 2: useMinusRoot yields t = (-6 + 2) / -2 =
            // 2, otherwise t = 4.
            const V root = L::Mul(L::Set1(d.useMinusRoot ? 1.0f : -1.0f), L::Sqrt(disc));
            t = L::Div(L::Add(B, root), L::Set1(-2.0f * a));
        }
        const V zero = L::Set1(0.0f);
        const V hz = L::Add(pz, L::Mul(t, fz));
        L::Store(record, L::Select(none, zero, L::Add(px, L::Mul(t, fx))));
        L::Store(record + 4, L::Select(none, zero, L::Add(py, L::Mul(t, fy))));
        L::Store(record + 8, L::Select(none, zero, hz));
        // A crossing outside the bounded stretch is none.
        const V h = L::Select(none, L::Set1(FLT_MAX), L::Add(L::Set1(d.referenceHeight), t));
        // NaN is used here and not FLT_MAX because the kernel skips NaN heights but hands FLT_MAX
        // to the setter. The limits apply to z in the centre system, not to the grid height, and a
        // hit exactly on a limit is kept.
        const V nan = L::Set1(std::numeric_limits<float>::quiet_NaN());
        const V below = L::Select(L::Less(hz, L::Set1(d.lowestHit)), nan, h);
        return L::Select(L::Less(L::Set1(d.highestHit), hz), nan, below);
    }
    template <class L> static void Normals(const D& d, const float* lanes, float* out)
    {
        using V = typename L::V;
        const V px = L::Load(lanes), py = L::Load(lanes + 4);
        const V rho = L::Sqrt(L::Add(L::Mul(px, px), L::Mul(py, py)));
        // For a hit with z >= 0, rho equals slope z, so rho slope stands for slope^2 z in the
        // inward gradient. With (px, py) = (3, 4) and slope 0.5, rho is 5 and the vector is (-3,
        // -4, 2.5) before it is turned to grid axes.
        V x = L::Neg(px), y = L::Neg(py), z = L::Mul(rho, L::Set1(d.cone.slope));
        d.cone.centerSystem.RotateToWorld4<L>(x, y, z);
        const V u = L::Set1(d.normalSign);
        // At rho = 0 the vector above is zero and has no direction, so the stored apex normal
        // replaces it. normalSign is not applied to that one.
        const V apex = L::Equal(rho, L::Set1(0.0f));
        L::Store(out, L::Select(apex, L::Set1(d.apexNormal[0]), L::Mul(u, x)));
        L::Store(out + 4, L::Select(apex, L::Set1(d.apexNormal[1]), L::Mul(u, y)));
        L::Store(out + 8, L::Select(apex, L::Set1(d.apexNormal[2]), L::Mul(u, z)));
    }
    static float Height(D& d, float x, float y)
    {
        const Solid::qnvConeCenterTransformation& m = d.cone.centerSystem;
        const float sa = m.sinAzimuth, ca = m.cosAzimuth, st = m.sinTilt, ct = m.cosTilt;
        const float dx = x - m.translation.x, dy = y - m.translation.y;
        const float dz = d.referenceHeight - m.translation.z;
        const float px = ca * dx - sa * dy, tt = sa * dx + ca * dy;
        const float py = ct * tt - st * dz, pz = st * tt + ct * dz;
        const float fx = d.fieldDirection[0], fy = d.fieldDirection[1], fz = d.fieldDirection[2];
        const float s2 = d.slopeSquared;
        const float B = 2.0f * ((px * fx + py * fy) - (s2 * fz) * pz);
        const float C = (px * px + py * py) - (pz * pz) * s2;
        float t;
        if (d.isLinear)
        {
            if (std::fabs(B) <= 1e-6f)
            {
                // A zero hit makes TailNormal choose the apex normal. FLT_MAX passes the kernel's
                // finite test, so the setter is still called for this nail.
                d.lastHit[0] = d.lastHit[1] = d.lastHit[2] = 0.0f;
                return FLT_MAX;
            }
            t = -C / B;
        }
        else
        {
            const float a = d.quadraticCoefficient;
            float disc = B * B - (4.0f * a) * C;
            disc = 0.0f > disc ? 0.0f : disc;
            const float root = (d.useMinusRoot ? 1.0f : -1.0f) * std::sqrt(disc);
            t = (B + root) / (-2.0f * a);
        }
        d.lastHit[0] = px + t * fx;
        d.lastHit[1] = py + t * fy;
        d.lastHit[2] = pz + t * fz;
        // lastHit is already written at this point, but a NaN height never reaches the setter, so
        // TailNormal is not called for it.
        if (d.lastHit[2] < d.lowestHit || d.highestHit < d.lastHit[2])
            return std::numeric_limits<float>::quiet_NaN();
        return d.referenceHeight + t;
    }
    static void TailNormal(const D& d, qnvNormal3& n)
    {
        const float px = d.lastHit[0], py = d.lastHit[1];
        const float rho = std::sqrt(px * px + py * py);
        if (std::fabs(rho) <= 1e-6f)
        {
            n = {d.apexNormal[0], d.apexNormal[1], d.apexNormal[2]};
            return;
        }
        const cadcam::qnTPoint3d<float> w =
            d.cone.centerSystem.RotateToWorld(cadcam::qnTPoint3d<float>(-px, -py, rho * d.cone.slope));
        const float u = d.normalSign;
        n = {u * w.x, u * w.y, u * w.z};
    }
};
} // namespace FaceScanning
} // namespace SI
} // namespace Ardeval
