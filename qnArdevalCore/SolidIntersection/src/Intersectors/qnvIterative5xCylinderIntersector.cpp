/*
 * Computes where an axis-parallel nail line enters and leaves a cylinder whose axis turns and
 * whose position moves linearly between two poses. SetTrace builds the rotation frames,
 * SetNailPoint then stores the nail relative to the start position, and EvaluateAt intersects the
 * line with the cylinder frozen at one time t from 0 to 1. Evaluating several times into the same
 * Extremes widens the interval and keeps the time, contact and normal of each end. The work is
 * done in a local frame whose third axis is the tool axis.
 */
#include "SolidIntersection/Intersectors/qnvIterative5xCylinderIntersector.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <cadcam/qncadcamException.h>
#include <misc/qnConstants.h>
#include <misc/qnException.h>

#include <cmath>

namespace Ardeval
{
namespace Iterative5x
{
namespace
{
double Dot(const double (&a)[3], const double (&b)[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

[[noreturn]] void ThrowNullVector()
{
    throw qncadcamException(cadcam::kCantNormalizeNullVector);
}

void Normalize(double (&v)[3])
{
    const double len = std::sqrt(Dot(v, v));
    if (len == 0.0)
        ThrowNullVector();
    for (double& c : v)
        c /= len;
}

// Widening before any arithmetic is what gives thresholds such as the 1e-12 in SetFrames a
// meaning; float differences would be far coarser.
void ToDoubles(const cadcam::qnTPoint3d<float>& p, double (&out)[3])
{
    out[0] = p.x;
    out[1] = p.y;
    out[2] = p.z;
}
} // namespace

// Prepares everything FrameAt reads: unit axes, the normal of their common plane, the turning
// angle K and its sine and cosine. The frames are therefore filled last. Parallel or opposite axes
// throw, as do equal start and end positions.
void qnvIterative5xIntersectorBase::SetFrames(const double (&p0)[3], const double (&a0)[3],
                                              const double (&p1)[3], const double (&a1)[3])
{
    for (int k = 0; k < 3; ++k)
    {
        m_p0[k] = p0[k];
        m_p1[k] = p1[k];
        m_a0[k] = a0[k];
        m_a1[k] = a1[k];
    }
    Normalize(m_a0);
    Normalize(m_a1);
    m_n[0] = m_a0[1] * m_a1[2] - m_a0[2] * m_a1[1];
    m_n[1] = m_a0[2] * m_a1[0] - m_a0[0] * m_a1[2];
    m_n[2] = m_a0[0] * m_a1[1] - m_a0[1] * m_a1[0];
    // Both axes are unit vectors by now, so the length of their cross product is the sine of the
    // angle between them.
    m_sinK = std::sqrt(Dot(m_n, m_n));
    const double cosK = Dot(m_a0, m_a1);
    // Below this the plane of rotation is numerical noise.
    if (m_sinK < 1e-12)
        throw misc::qnException(0, cosK < 0.0
                                       ? L"Opposite tool axes have no plane of rotation in iterative 5ax!"
                                       : L"Tool axis does not turn in iterative 5ax!");
    m_invSinK = 1.0 / m_sinK;
    for (double& c : m_n)
        c *= m_invSinK;
    // asin alone folds turns beyond 90 degrees back below it.
    m_K = std::asin(std::min(1.0, m_sinK));
    // For a turn of 120 degrees the sine is 0.866 and asin yields 60 degrees; the negative cosine,
    // -0.5, selects 180 - 60 = 120.
    if (cosK < 0.0)
        m_K = misc::kPi - m_K;
    m_sinOfK = std::sin(m_K);
    m_cosOfK = std::cos(m_K);
    for (int k = 0; k < 3; ++k)
    {
        m_d[k] = m_p0[k] - m_p1[k];
        m_m[k] = m_p1[k] - m_p0[k];
    }
    if (m_d[0] == 0.0 && m_d[1] == 0.0 && m_d[2] == 0.0)
        ThrowNullVector();
    m_dn = Dot(m_d, m_n);
    // Stored frames lie at t = 0, 0.25, 0.5, 0.75 and 1.
    for (int k = 0; k < 5; ++k)
        FrameAt(0.25 * k, m_frames[k]);
}

// Interpolates the axis at constant angular speed: a is the unit axis at t and u the unit
// direction in which it is turning. With the fixed plane normal they form the right-handed basis
// u, n, a. For a0 = z, a1 = x and t = 0.5, a is 0.707 (x + z) and u is 0.707 (x - z).
void qnvIterative5xIntersectorBase::FrameAt(double t, AxisFrame& frame) const
{
    // One sine and cosine: those of (1 - t) K follow from the angle sums.
    const double st = std::sin(t * m_K), ct = std::cos(t * m_K);
    const double s0 = (m_sinOfK * ct - m_cosOfK * st) * m_invSinK, s1 = st * m_invSinK;
    const double c0 = (m_cosOfK * ct + m_sinOfK * st) * m_invSinK, c1 = ct * m_invSinK;
    frame.t = t;
    for (int k = 0; k < 3; ++k)
    {
        frame.a[k] = s0 * m_a0[k] + s1 * m_a1[k];
        frame.u[k] = c1 * m_a1[k] - c0 * m_a0[k];
    }
}

qnvIterative5xCylinderIntersector::qnvIterative5xCylinderIntersector(double radius, double zBottom,
                                                                     double zTop)
    : m_R(radius), m_R2(radius * radius), m_zBottom(zBottom), m_zTop(zTop)
{
    m_samples.reserve(8);
}

void qnvIterative5xCylinderIntersector::SetTrace(const qnvRevolvedLinearToolTrace& trace)
{
    double p0[3], a0[3], p1[3], a1[3];
    ToDoubles(trace.GetStoredStartPosition(), p0);
    ToDoubles(trace.GetStoredStartDirection(), a0);
    ToDoubles(trace.GetStoredEndPosition(), p1);
    ToDoubles(trace.GetStoredEndDirection(), a1);
    SetFrames(p0, a0, p1, a1);
    // Sampled once per trace, so a changed setting takes effect at the next SetTrace.
    m_capTangentFromContact = qnvEngineDebug::GetInstance()->m_Discrete5x.value == 42;
}

// Needs the start position from SetTrace, and must be called again after a new trace because m_w
// would still refer to the old start.
void qnvIterative5xCylinderIntersector::SetNailPoint(const float (&P)[3])
{
    for (int k = 0; k < 3; ++k)
    {
        m_P[k] = P[k];
        m_w[k] = m_P[k] - m_p0[k];
    }
    m_wn = Dot(m_w, m_n);
}

// Solves the line L + s e against the cylinder in local coordinates and moves an end of ext only
// if the hit lies further out. Bit 1 reports a new minimum, bit 2 a new maximum. With radius 5, L
// = (3, 0, 0) and e = (0, 1, 0), A is 1, B is 0 and C is -16, so s runs from -4 to 4 if height 0
// lies between the caps.
int qnvIterative5xCylinderIntersector::IntersectAtFrame(const double (&L)[3], const double (&e)[3],
                                                        Extremes& ext, bool interior) const
{
    const double A = e[0] * e[0] + e[1] * e[1];
    const double B = 2.0 * (L[0] * e[0] + L[1] * e[1]);
    const double C = L[0] * L[0] + L[1] * L[1] - m_R2;
    const double disc = B * B - 4.0 * A * C;
    // A line that misses the infinite cylinder cannot hit a cap either, hence the early return.
    // Slightly negative values count as grazing and get a tiny positive root.
    if (disc <= -1e-9)
        return 0;
    const double root = disc < 0.0 ? 1e-10 : std::sqrt(disc);
    int bits = 0;
    // Whether the last update of each end was a cap hit (rim hits count as shell).
    bool minCap = false, maxCap = false;
    double sMinHit = 0.0, sMaxHit = 0.0;
    // For a line almost parallel to the axis the division by 2A would blow up, so only the caps
    // can bound it.
    if (A > 1e-6)
    {
        double s1 = (-B - root) / (2.0 * A), s2 = (root - B) / (2.0 * A);
        if (s1 > s2)
            std::swap(s1, s2);
        const double z1 = e[2] * s1 + L[2], z2 = e[2] * s2 + L[2];
        if (s1 < ext.sMin && z1 >= m_zBottom - 1e-9 && z1 <= m_zTop + 1e-9)
        {
            ext.sMin = s1;
            sMinHit = s1;
            bits |= 1;
            minCap = false;
        }
        if (s2 > ext.sMax && z2 >= m_zBottom - 1e-9 && z2 <= m_zTop + 1e-9)
        {
            ext.sMax = s2;
            sMaxHit = s2;
            bits |= 2;
            maxCap = false;
        }
    }
    if (e[2] != 0.0)
    {
        double c1 = (m_zBottom - L[2]) / e[2], c2 = (m_zTop - L[2]) / e[2];
        if (c1 > c2)
            std::swap(c1, c2);
        const auto radial2 = [&](double c)
        {
            const double x = e[0] * c + L[0], y = e[1] * c + L[1];
            return x * x + y * y;
        };
        const double r1 = radial2(c1), r2 = radial2(c2);
        // A cap hit must beat the current end by more than 1e-6, so where shell and cap meet the
        // earlier shell hit stands. An end at 2.0 is not replaced by a cap at 1.9999995.
        if (c1 < ext.sMin - 1e-6 && r1 <= m_R2 + 1e-9)
        {
            ext.sMin = c1;
            sMinHit = c1;
            bits |= 1;
            // At times strictly between start and end a rim hit takes the radial shell normal; at
            // t = 0 and t = 1 it keeps the cap normal.
            minCap = !(interior && std::fabs(r1 - m_R2) < 1e-6);
            QNV_DEBUG_LINE(L"Min at cap...");
        }
        if (c2 > ext.sMax + 1e-6 && r2 <= m_R2 + 1e-9)
        {
            ext.sMax = c2;
            sMaxHit = c2;
            bits |= 2;
            maxCap = !(interior && std::fabs(r2 - m_R2) < 1e-6);
            QNV_DEBUG_LINE(L"Max at cap...");
        }
    }
    // Stores the contact and its outward local normal. A shell contact at (3, -4, z) gives (0.6,
    // -0.8, 0); a cap contact gives exactly -1 or 1 along the axis, which MovingNormal relies on
    // to recognise caps.
    const auto setEnd = [&](double s, bool cap, double(&contact)[3], double(&normal)[3])
    {
        for (int k = 0; k < 3; ++k)
            contact[k] = L[k] + s * e[k];
        if (cap)
        {
            normal[0] = 0.0;
            normal[1] = 0.0;
            normal[2] = contact[2] < m_zBottom + 1e-6 ? -1.0 : 1.0;
            return;
        }
        const double len = std::sqrt(contact[0] * contact[0] + contact[1] * contact[1]);
        if (len == 0.0)
            ThrowNullVector();
        normal[0] = contact[0] / len;
        normal[1] = contact[1] / len;
        normal[2] = 0.0;
    };
    // An end that did not move keeps the contact and normal from the evaluation that set it.
    if (bits & 1)
        setEnd(sMinHit, minCap, ext.contactMin, ext.localNormalMin);
    if (bits & 2)
        setEnd(sMaxHit, maxCap, ext.contactMax, ext.localNormalMax);
    return bits;
}

namespace
{
// The frame-dependent values the moving-normal correction needs.
struct MovingNormalInput
{
    const qnvIterative5xIntersectorBase* frame;
    const double* P;
    const double* p0;
    const double* m;
    bool capTangentFromContact;
};

// Plain dot products suffice because u, n and a are orthonormal.
void LocalOf(const AxisFrame& f, const double (&n)[3], const double (&rel)[3], double (&out)[3])
{
    out[0] = Dot(f.u, rel);
    out[1] = Dot(n, rel);
    out[2] = Dot(f.a, rel);
}

// Turns a local surface normal into a world normal. Between the end times it is replaced by one
// perpendicular to both the relative velocity and a surface tangent, as on the envelope of the
// motion; at t = 0 and t = 1 the cylinder's own normal is kept.
template <int D>
void MovingNormal(const MovingNormalInput& in, const AxisFrame& f, double s, const double (&L)[3],
                  const double (&localNormal)[3], double (&world)[3])
{
    const double(&n)[3] = in.frame->GetPlaneNormal();
    double N[3] = {localNormal[0], localNormal[1], localNormal[2]};
    const double t = f.t;
    if (t != 0.0 && t != 1.0)
    {
        // The velocity of the fixed nail point as the moving cylinder sees it.
        const double delta = t + 1e-5 > 1.0 ? -1e-5 : 1e-5;
        AxisFrame next;
        in.frame->FrameAt(t + delta, next);
        double rel[3];
        for (int k = 0; k < 3; ++k)
            rel[k] = in.P[k] + (k == D ? s : 0.0) - (in.p0[k] + (t + delta) * in.m[k]);
        double V[3];
        LocalOf(next, n, rel, V);
        for (int k = 0; k < 3; ++k)
            V[k] = (V[k] - L[k]) / delta;
        if (V[0] == 0.0 && V[1] == 0.0 && V[2] == 0.0)
            ThrowNullVector();
        Normalize(V);
        // Without an axial velocity component, V and T both lie across the axis and their product
        // would point along it, so the normal stays as it was.
        if (std::fabs(V[2]) > 1e-6)
        {
            double T[3] = {1.0, 0.0, 0.0};
            if (std::fabs(N[2]) != 1.0)
            {
                T[0] = -N[1];
                T[1] = N[0];
                T[2] = 0.0;
                Normalize(T);
            }
            else if (in.capTangentFromContact)
            {
                T[0] = -L[1];
                T[1] = L[0];
                T[2] = 0.0;
                Normalize(T);
            }
            // For N = (1, 0, 0), T is (0, 1, 0); with V = (0.6, 0, 0.8) the product is (-0.8, 0,
            // 0.6), which the sign test flips to (0.8, 0, -0.6), on the same side as N and
            // perpendicular to V.
            double W[3] = {V[1] * T[2] - V[2] * T[1], V[2] * T[0] - V[0] * T[2], V[0] * T[1] - V[1] * T[0]};
            const double len2 = Dot(W, W);
            // V and T have unit length, so this is the squared sine of their angle; below about
            // 1.8 degrees the product gives no reliable direction.
            if (len2 > 0.001)
            {
                if (Dot(W, N) < 0.0)
                    for (double& c : W)
                        c = -c;
                const double len = std::sqrt(len2);
                for (int k = 0; k < 3; ++k)
                    N[k] = W[k] / len;
            }
            else
                QNV_DEBUG_LINE(L"moving normal to short! @ field " << D);
        }
    }
    // The minus sign makes the world normal point into the cylinder, opposite to the local one.
    for (int k = 0; k < 3; ++k)
        world[k] = -(N[0] * f.u[k] + N[1] * n[k] + N[2] * f.a[k]);
}
} // namespace

// Expresses the nail point relative to the tool position at t, and world axis D, in the local
// basis. That basis is orthonormal, so s stays a world distance along the nail from P.
template <int D> int qnvIterative5xCylinderIntersector::FrozenAt(double t, AxisFrame& f, Extremes& ext) const
{
    FrameAt(t, f);
    double rel[3];
    for (int k = 0; k < 3; ++k)
        rel[k] = m_w[k] - t * m_m[k];
    double L[3];
    LocalOf(f, m_n, rel, L);
    const double e[3] = {f.u[D], m_n[D], f.a[D]};
    return IntersectAtFrame(L, e, ext, t != 0.0 && t != 1.0);
}

// Normals are computed only for ends this time has moved, which spares the second frame evaluation
// that MovingNormal needs.
template <int D> void qnvIterative5xCylinderIntersector::EvaluateAt(double t, Extremes& ext) const
{
    AxisFrame f;
    const int bits = FrozenAt<D>(t, f, ext);
    const MovingNormalInput in{this, m_P, m_p0, m_m, m_capTangentFromContact};
    if (bits & 1)
    {
        MovingNormal<D>(in, f, ext.sMin, ext.contactMin, ext.localNormalMin, ext.normalMin);
        ext.tAtMin = t;
    }
    if (bits & 2)
    {
        MovingNormal<D>(in, f, ext.sMax, ext.contactMax, ext.localNormalMax, ext.normalMax);
        ext.tAtMax = t;
    }
}

// Starts from fresh Extremes, so the result is the chord end at t alone, unaffected by other
// times. On a miss it returns the value Extremes starts with.
template <int D> double qnvIterative5xCylinderIntersector::ChordEndAt(double t, bool maximum) const
{
    AxisFrame f;
    Extremes ext;
    FrozenAt<D>(t, f, ext);
    return maximum ? ext.sMax : ext.sMin;
}

template double qnvIterative5xCylinderIntersector::ChordEndAt<0>(double, bool) const;
template double qnvIterative5xCylinderIntersector::ChordEndAt<1>(double, bool) const;
template double qnvIterative5xCylinderIntersector::ChordEndAt<2>(double, bool) const;

// The template bodies live in this source file, so the three nail directions are instantiated
// explicitly for callers elsewhere.
template void qnvIterative5xCylinderIntersector::EvaluateAt<0>(double, Extremes&) const;
template void qnvIterative5xCylinderIntersector::EvaluateAt<1>(double, Extremes&) const;
template void qnvIterative5xCylinderIntersector::EvaluateAt<2>(double, Extremes&) const;

bool qnvIterative5xCylinderIntersector::Intersect(int direction, const float (&P)[3],
                                                  std::vector<NailInterval>& out)
{
    // Maps the runtime direction to the compile-time axis; any value other than 0 or 1 is treated
    // as 2.
    switch (direction)
    {
    case 0:
        return Intersect<0>(P, out);
    case 1:
        return Intersect<1>(P, out);
    default:
        return Intersect<2>(P, out);
    }
}
} // namespace Iterative5x
} // namespace Ardeval
