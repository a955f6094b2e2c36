/*
 * Finds when a solid sphere touches a point or a triangle, at rest or while its centre moves on a
 * straight line over t from 0 to 1. At rest the centre comes from a cache in the params that is
 * refreshed on demand. In motion the checks read the precalculated data and give CheckAlongMotion
 * the single-motion test as a callback. Both moving tests solve quadratics for the times at which
 * a distance equals the radius and combine them with the state at the two ends.
 */
#include "collprim/kinds/qnCollSphere.h"

#include "MovingChecks.h"
#include "collprim/model/qnCollPrimitiveGeoVisitor.h"
#include "collprim/solvers/qnCollRootSolvers.h"

#include <cmath>

namespace cc
{
using cadcam::qnTPoint3d;

namespace
{
constexpr double kSphereZero = 1e-12;

// The segment v + s e, s in [0, 1], meets the sphere about c.
bool EdgeMeetsSphere(const qnTPoint3d<double>& c, double r2, const qnTPoint3d<double>& v,
                     const qnTPoint3d<double>& e)
{
    const qnTPoint3d<double> vc = v - c;
    double lo, hi;
    if (!SolveQuadraticSorted(e.GetLength2(), 2.0 * vc.Dot(e), vc.GetLength2() - r2, lo, hi))
        return false;
    // Both roots before 0 or both after 1 mean a miss. Roots such as -0.5 and 1.5 pass, because
    // the segment then lies wholly inside the solid sphere.
    return !(lo < 0 && hi < 0) && !(lo > 1 && hi > 1);
}

enum SphereClass
{
    AwayFromPlane = 1,
    Intersecting = 2,
    MissingTriangle = 3
};

// f is the signed distance from the centre to the plane, which needs a unit normal, and c + n * f
// is the centre's foot on the plane. With r = 2, f = -3 gives AwayFromPlane, while f = 1 leaves it
// to the foot and the three edges to decide between the other two classes.
SphereClass Classify(const qnTPoint3d<double>& c, double r, const CollTriangle& tri)
{
    const qnTPoint3d<double> n = tri.Normal();
    const qnTPoint3d<double> V[3] = {tri.V0(), tri.V1(), tri.V2()};
    const double f = (V[0] - c).Dot(n);
    if (f > r || f < -r)
        return AwayFromPlane;
    const double r2 = r * r;
    if (tri.Contains(c + n * f) || EdgeMeetsSphere(c, r2, V[0], V[1] - V[0]) ||
        EdgeMeetsSphere(c, r2, V[0], V[2] - V[0]) || EdgeMeetsSphere(c, r2, V[1], V[2] - V[1]))
        return Intersecting;
    return MissingTriangle;
}

// The interval of a sphere with centre C0 + t W against a triangle.
void SphereTriangleInterval(const qnPreCalcSphere& pc, const CollTriangle& tri, qnCheckRes& result)
{
    const double r = pc.r;
    const double r2 = pc.r2;
    const qnTPoint3d<double> C0 = pc.S + pc.a0 * r;
    const qnTPoint3d<double> W = pc.D + pc.dA * r;
    const qnTPoint3d<double> n = tri.Normal();
    const qnTPoint3d<double> V[3] = {tri.V0(), tri.V1(), tri.V2()};
    const auto centre = [&](double t) { return C0 + W * t; };
    EventHull hull;
    result.collides = false;
    result.start = hull.lo;
    result.end = hull.hi;

    const double R = tri.sphereRadius;
    // A triangle smaller than the sphere first gets a cheap test of its bounding sphere. If the
    // two are apart at the start, they can meet only if a root lies in 0 to 1. With R = 1, r = 4,
    // distance 6 and a move of 2 straight towards it, the root 0.5 lets the search go on; moving
    // away gives -5.5 and -0.5, a miss.
    if (r > R)
    {
        const qnTPoint3d<double> cc = C0 - tri.SphereCentre();
        const double reach2 = (R + r) * (R + r);
        if (cc.GetLength2() > reach2)
        {
            double lo, hi;
            if (!SolveQuadraticSorted(W.GetLength2(), 2.0 * cc.Dot(W), cc.GetLength2() - reach2, lo, hi))
                return;
            if (!(lo >= 0 && lo <= 1) && !(hi >= 0 && hi <= 1))
                return;
        }
    }

    const double d0 = n.Dot(C0 - V[0]);
    const double d1 = n.Dot(W);

    struct EdgeData
    {
        qnTPoint3d<double> v, e;
        double s0, s1;
    } edges[3] = {{V[0], V[1] - V[0], 0, 0}, {V[0], V[2] - V[0], 0, 0}, {V[1], V[2] - V[1], 0, 0}};
    for (EdgeData& ed : edges)
    {
        const double e2 = ed.e.GetLength2();
        // The divisions by e2 below need a real edge. e2 is a squared length, so edges shorter
        // than about 1e-6 end in this error.
        if (e2 < kSphereZero)
        {
            result.SetException(CollError::ZeroLengthLine);
            return;
        }
        ed.s1 = ed.e.Dot(W) / e2;
        ed.s0 = (C0 - ed.v).Dot(ed.e) / e2;
    }

    const SphereClass atStart = Classify(centre(0), r, tri);
    if (atStart == Intersecting)
        hull.lo = 0;
    if (Classify(centre(1), r, tri) == Intersecting)
        hull.hi = 1;
    // Sphere and triangle are convex and the centre's path is straight, so the contact times form
    // one interval. Contact at both ends therefore settles it without a search for events.
    if (hull.lo == 0 && hull.hi == 1)
    {
        result.collides = true;
        result.start = 0;
        result.end = 1;
        return;
    }

    // The sphere touching the plane: its touching point inside the triangle.
    int k = 0;
    if (std::fabs(d1) >= kSphereZero)
    {
        // The centre's height over the plane is d0 + t * d1, and these are the times at which it
        // equals r and -r. With d0 = 3, d1 = -4 and r = 1 they are 0.5 and 1.
        const double ts[2] = {-(d0 - r) / d1, -(d0 + r) / d1};
        if (!(ts[0] < 0 && ts[1] < 0) && !(ts[0] > 1 && ts[1] > 1))
        {
            const double fine = pc.tolerances.fineTolerance;
            const auto inPlane = [&](const qnTPoint3d<double>& X)
            {
                // A point lying on V[0] would give u zero length, and the scaling below would
                // divide by zero.
                if (X == V[0])
                    return true;
                qnTPoint3d<double> u = V[0] - X;
                u *= 1.0 / u.GetLength();
                return std::fabs(u.Dot(n)) < fine;
            };
            for (double t : ts)
            {
                if (!(t >= 0 && t <= 1))
                    continue;
                ++k;
                const qnTPoint3d<double> up = centre(t) + n * r;
                const qnTPoint3d<double> down = centre(t) - n * r;
                if (inPlane(up) ? tri.Contains(up) : inPlane(down) && tri.Contains(down))
                    hull.Add(t);
            }
        }
    }
    // k counts plane touches during the motion, whether inside the triangle or not. With none, and
    // a start clear of the plane, the sphere never reaches it, so edges and vertices need no test.
    if (k == 0 && atStart == AwayFromPlane)
    {
        result.start = hull.lo;
        result.end = hull.hi;
        return;
    }

    // The sphere touching an edge's line within the edge.
    for (const EdgeData& ed : edges)
    {
        // p + q * t runs from the centre to its foot on the edge's line at time t. Its length
        // equals r when the sphere is tangent to that line; s below tells whether the foot lies on
        // the edge itself.
        const qnTPoint3d<double> p = ed.e * ed.s0 + ed.v - C0;
        const qnTPoint3d<double> q = ed.e * ed.s1 - W;
        double lo, hi;
        if (!SolveQuadraticSorted(q.GetLength2(), 2.0 * p.Dot(q), p.GetLength2() - r2, lo, hi))
            continue;
        for (double t : {lo, hi})
        {
            const double s = ed.s0 + ed.s1 * t;
            if (t >= 0 && t <= 1 && s >= 0 && s <= 1)
                hull.Add(t);
        }
    }
    // The sphere touching a vertex.
    for (const qnTPoint3d<double>& v : V)
    {
        const qnTPoint3d<double> cv = C0 - v;
        double lo, hi;
        if (!SolveQuadraticSorted(W.GetLength2(), 2.0 * cv.Dot(W), cv.GetLength2() - r2, lo, hi))
            continue;
        for (double t : {lo, hi})
            if (t >= 0 && t <= 1)
                hull.Add(t);
    }

    result.start = hull.lo;
    result.end = hull.hi;
    if (hull.IsEmpty())
        return;
    // A hull whose ends coincide, as after one lone event, holds no interval and is reported as an
    // error instead of a contact.
    if (hull.lo >= hull.hi)
    {
        result.SetException(CollError::IntervalNotSetSphere);
        return;
    }
    result.collides = true;
}
} // namespace

qnCollSphereParams::qnCollSphereParams(double offset, double radius, const qnTolerance& tolerance)
    : qnCollPrimitiveGeoParams(offset, tolerance), m_radius(radius), m_preCalc(radius, GetTolerances()),
      m_placedRadius(radius), m_placedCentre(0, 0, offset + radius)
{
}

qnCollSphereParams::qnCollSphereParams(const qnCollSphereParams& o)
    : qnCollPrimitiveGeoParams(o), m_radius(o.m_radius), m_preCalc(o.m_preCalc),
      m_placedRadius(o.m_placedRadius), m_placedCentre(o.m_placedCentre)
{
    // The caches were copied too, so they are flagged as changed and worked out again from this
    // object's own data.
    MarkChanged();
}

qnCollSphereParams::~qnCollSphereParams() = default;

// The result refers to the cache, so its value can change with a later call made after a new
// position. With offset 1 and radius 5 the centre lies 6 along the axis from the position's point.
const qnTPoint3d<double>& qnCollSphereParams::GetPlacedCentre()
{
    if (IsPositionChanged())
    {
        m_placedCentre = GetPosition().point + GetPosition().axis * (GetOffset() + m_placedRadius);
        ClearPositionChanged();
    }
    return m_placedCentre;
}

qnCollSphere::qnCollSphere(double offset, double radius, const qnTolerance& tolerance)
    : qnCollPrimitiveWithParams(std::in_place, offset, radius, tolerance)
{
}

qnCollSphere::qnCollSphere(const qnCollSphere& other) : qnCollPrimitiveWithParams(other) {}

qnCollSphere::~qnCollSphere() = default;

void qnCollSphere::AcceptVisitor(qnCollPrimitiveGeoConstVisitor& visitor) const
{
    visitor.Visit(*this);
}
void qnCollSphere::AcceptVisitor(qnCollPrimitiveGeoVisitor& visitor)
{
    visitor.Visit(*this);
}

std::unique_ptr<qnCollPrimitiveGeo> qnCollSphere::Clone() const
{
    return std::unique_ptr<qnCollPrimitiveGeo>(new qnCollSphere(*this));
}

// The farthest point from the base point is the top of the sphere: one radius plus the offset to
// the centre, and one radius more.
double qnCollSphere::GetBoundingRadius() const
{
    return 2.0 * m_params.GetRadius() + m_params.GetOffset();
}
double qnCollSphere::GetHeight() const
{
    return 2.0 * m_params.GetRadius() + m_params.GetOffset();
}

// The sphere keeps updating its own copy of the tolerances.
bool qnCollSphere::UpdatePreCalc(int steps)
{
    return UpdatePreCalcOf(m_params, steps, false);
}

const qnDynamicPosVector& qnCollSphere::GetPreCalc()
{
    if (m_params.IsMotionChanged())
        UpdatePreCalc(0);
    return m_params.GetPreCalc().subMotions;
}

qnCheckRes qnCollSphere::CheckMain(const qnTPoint3d<double>& X)
{
    const double r2 = m_params.GetRadius() * m_params.GetRadius();
    if (!m_params.IsMoving())
        return qnCheckRes((X - m_params.GetPlacedCentre()).GetLength2() <= r2, 0, 1);
    const qnPreCalcSphere& pc = m_params.GetPreCalc();
    return CheckAlongMotion(*this, pc, X, [&] { return MovingPointInterval(pc, X); });
}

qnCheckRes qnCollSphere::MovingPointInterval(const qnPreCalcSphere& pc, const qnTPoint3d<double>& X) const
{
    const double r2 = pc.r2;
    if (pc.IsBelowBaseDuringMotion(X))
        return qnCheckRes();
    const qnTPoint3d<double> CX = pc.S + pc.a0 * pc.r - X;
    const qnTPoint3d<double> W = pc.D + pc.dA * pc.r;
    const double q2 = W.GetLength2();
    const double q1 = 2.0 * CX.Dot(W);
    const double q0 = CX.GetLength2();
    // The first two arguments tell whether X is inside at t = 0 and at t = 1, where the squared
    // distance is q0 + q1 + q2. For r = 1 and a centre 3 away that moves 4 straight at X, 16 t^2 -
    // 24 t + 8 = 0 gives contact from 0.5 to 1.
    qnCheckRes result = SpanOfRoots(r2 >= q0, r2 >= q0 + q1 + q2,
                                    [&](auto&& widen)
                                    {
                                        double lo, hi;
                                        if (SolveQuadraticSorted(q2, q1, q0 - r2, lo, hi))
                                            widen(lo), widen(hi);
                                    });
    if (result.collides && result.start >= result.end)
        throw CollCoreException(CollError::SpherePointBetween);
    return result;
}

qnCheckRes qnCollSphere::CheckMain(const cadcam::qn3dLine<double>&)
{
    ThrowLineCheckRefused(L"qnCollSphere");
}

qnCheckRes qnCollSphere::CheckMain(const CollTriangle& triangle)
{
    if (!m_params.IsMoving())
    {
        const bool touches =
            Classify(m_params.GetPlacedCentre(), m_params.GetRadius(), triangle) == Intersecting;
        return qnCheckRes(touches, 0, 1);
    }
    const qnPreCalcSphere& pc = m_params.GetPreCalc();
    return CheckAlongMotion(*this, pc, triangle,
                            [&]
                            {
                                if (AllBelowBase(pc, triangle))
                                    return qnCheckRes(false, 0, 1);
                                qnCheckRes result;
                                SphereTriangleInterval(pc, triangle, result);
                                return result;
                            });
}
} // namespace cc
