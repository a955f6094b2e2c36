/*
 * Tests a cylinder against points and triangles, at rest or along a motion. At rest, a lazily
 * updated placement feeds direct geometric tests, with quick rejections ahead of the exact
 * triangle work. In motion, CheckAlongMotion calls back into an interval computation: for a point,
 * the time spent between the cap planes is intersected with the time spent within the radius.
 * Results carry a collision flag and an interval, which is 0 to 1 for a cylinder at rest.
 */
#include "collprim/kinds/qnCollCylinder.h"

#include "MovingChecks.h"
#include "collprim/kinds/internal/CylinderTriangleInterval.h"
#include "collprim/model/qnCollPrimitiveGeoVisitor.h"
#include "collprim/solvers/qnCollRootSolvers.h"

#include <cmath>

namespace cc
{
using cadcam::qnTPoint3d;

namespace
{
constexpr double kZero = 1e-12;

// The edge v + s e, s in [0, 1], meets the placed cylinder.
bool EdgeMeetsCylinder(const PlacedCylinder& c, const qnTPoint3d<double>& v, const qnTPoint3d<double>& e)
{
    const qnTPoint3d<double>& a = c.axis;
    double sb, st;
    const double k = e.Dot(a);
    if (std::fabs(k) >= kZero)
    {
        sb = (c.bottom - v).Dot(a) / k;
        st = (c.top - v).Dot(a) / k;
        // Both crossings before the start or both past the end mean that the whole edge lies on
        // one side of the slab.
        if ((sb < 0 && st < 0) || (sb > 1 && st > 1))
            return false;
    }
    else
    {
        const double h = (v - c.bottom).Dot(a);
        if (!(h >= 0 && h <= c.height))
            return false;
        // An edge parallel to the caps and between them is inside the slab for its full length.
        sb = 0;
        st = 1;
    }
    // Crossing with the unit axis leaves only the radial part, so |z + s f| is the distance from
    // the axis at s.
    const qnTPoint3d<double> z = (v - c.bottom).Cross(a);
    const qnTPoint3d<double> f = e.Cross(a);
    const double q = f.GetLength2();
    double lo, hi;
    // Squared sine of the angle between edge and axis. A zero-length edge gives 0 / 0, which fails
    // this comparison and is then tested as a point in the other branch.
    if (q / e.GetLength2() >= kZero)
    {
        // Roots are where the edge line crosses the mantle. With radius 2, an edge from x = -4 to
        // x = 4 through the axis gives 64 s^2 - 64 s + 12 = 0, so s runs from 0.25 to 0.75.
        if (!SolveQuadraticSorted(q, 2.0 * z.Dot(f), z.GetLength2() - c.radius * c.radius, lo, hi))
            return false;
    }
    else
    {
        if (z.GetLength2() > c.radius * c.radius)
            return false;
        lo = 0;
        hi = 1;
    }
    if (lo - kZero > 1 || hi + kZero < 0)
        return false;
    const double m1 = std::min(sb, st);
    const double m2 = std::max(sb, st);
    if (lo - kZero > m2 || hi + kZero < m1)
        return false;
    // Narrows the radial range to the slab range; the return below then compares what is left with
    // the edge.
    if (lo <= m1 + kZero)
        lo = m1;
    if (hi >= m2 - kZero)
        hi = m2;
    return lo - kZero <= 1 && hi + kZero >= 0;
}
} // namespace

// Two cheap rejections: all vertices beyond the same cap plane, or the triangle's bounding sphere
// too far from the axis line. The slack counts a vertex on a cap plane as beyond it, so a triangle
// lying flat on a cap is rejected, although a single point there counts as touching.
bool RejectedAtRest(const PlacedCylinder& c, const CollTriangle& tri)
{
    const qnTPoint3d<double> V[3] = {tri.V0(), tri.V1(), tri.V2()};
    const qnTPoint3d<double>& a = c.axis;
    int below = 0, above = 0;
    for (const qnTPoint3d<double>& v : V)
    {
        const double h = (v - c.bottom).Dot(a);
        below += h < kZero;
        above += h > c.height - kZero;
    }
    if (below == 3 || above == 3)
        return true;
    const double reach = tri.sphereRadius + c.radius - kZero;
    return a.Cross(tri.SphereCentre() - c.bottom).GetLength2() > reach * reach;
}

// When no edge meets the cylinder, any common section lies wholly inside the triangle. It then
// contains either a point of the axis segment or the point of a cap plane nearest its centre, so
// testing those points and the three edges is enough.
bool TouchesAtRest(const PlacedCylinder& c, const CollTriangle& tri)
{
    if (RejectedAtRest(c, tri))
        return false;
    const qnTPoint3d<double> V[3] = {tri.V0(), tri.V1(), tri.V2()};
    const qnTPoint3d<double>& a = c.axis;
    const qnTPoint3d<double> n = tri.Normal();

    // Caps against the triangle.
    const qnTPoint3d<double> w = a.Cross(n);
    if (w.GetLength() < kZero)
    {
        // The triangle is parallel to the caps, so lambda is the fraction of the way from bottom
        // to top at which the axis meets its plane.
        const double lambda = (V[0] - c.bottom).Dot(n) / (c.top - c.bottom).Dot(n);
        if (lambda >= 0 && lambda <= 1 && tri.Contains(c.bottom + (c.top - c.bottom) * lambda))
            return true;
    }
    else
    {
        // Direction within the cap plane that leads straight from the centre to the triangle's
        // plane. It cannot vanish here because w is not near zero.
        qnTPoint3d<double> u = w.Cross(a);
        u.Normalize();
        const double un = u.Dot(n);
        // Signed distance from the bottom centre along u. With u = (1,0,0), n = (1,0,1) and the
        // plane x + z = 1 above a centre at the origin, it is 1, which lands on (1,0,0).
        const double lb = (V[0] - c.bottom).Dot(n) / un;
        if (lb > -(c.radius - kZero) && lb < c.radius - kZero && tri.Contains(c.bottom + u * lb))
            return true;
        const double lt = (V[0] - c.top).Dot(n) / un;
        if (lt > -c.radius && lt < c.radius && tri.Contains(c.top + u * lt))
            return true;
    }
    // The axis segment through the triangle.
    const double k = a.Dot(n);
    if (std::fabs(k) >= kZero)
    {
        const double lambda = (V[0] - c.bottom).Dot(n) / k;
        if (lambda >= 0 && lambda <= c.height && tri.Contains(c.bottom + a * lambda))
            return true;
    }
    return EdgeMeetsCylinder(c, V[0], V[1] - V[0]) || EdgeMeetsCylinder(c, V[0], V[2] - V[0]) ||
           EdgeMeetsCylinder(c, V[1], V[2] - V[1]);
}

qnCollCylinder::qnCollCylinder(double offset, double radius, double height, int mode,
                               const qnTolerance& tolerance)
    : qnCollPrimitiveWithParams(std::in_place, offset, radius, height, tolerance, mode)
{
}

qnCollCylinder::qnCollCylinder(const qnCollCylinder& other) : qnCollPrimitiveWithParams(other) {}

qnCollCylinder::~qnCollCylinder() = default;

void qnCollCylinder::AcceptVisitor(qnCollPrimitiveGeoConstVisitor& visitor) const
{
    visitor.Visit(*this);
}
void qnCollCylinder::AcceptVisitor(qnCollPrimitiveGeoVisitor& visitor)
{
    visitor.Visit(*this);
}

std::unique_ptr<qnCollPrimitiveGeo> qnCollCylinder::Clone() const
{
    return std::unique_ptr<qnCollPrimitiveGeo>(new qnCollCylinder(*this));
}

double qnCollCylinder::GetBoundingRadius() const
{
    const double top = m_params.GetHeight() + m_params.GetOffset();
    // Distance to the top rim, which is the farthest point from the reference point when the
    // offset is not negative. Radius 3, height 3 and offset 1 give 5.
    return std::sqrt(m_params.GetRadius() * m_params.GetRadius() + top * top);
}

double qnCollCylinder::GetHeight() const
{
    return m_params.GetHeight() + m_params.GetOffset();
}

bool qnCollCylinder::UpdatePreCalc(int steps)
{
    return UpdatePreCalcOf(m_params, steps, true);
}

const qnDynamicPosVector& qnCollCylinder::GetPreCalc()
{
    if (m_params.IsMotionChanged())
        UpdatePreCalc(0);
    return m_params.GetPreCalc().subMotions;
}

void qnCollCylinder::AssignParams(const qnCollCylinderParams& params)
{
    m_params.Assign(params);
}

// Refreshes the placement only when the position flag is set, so repeated checks at one position
// reuse it. Checks at rest should get the placement here and not straight from the parameters.
const PlacedCylinder& qnCollCylinder::Placed()
{
    if (m_params.IsPositionChanged())
    {
        m_params.GetPlaced().Place(m_params.GetPosition(), m_params.GetOffset());
        m_params.ClearPositionChanged();
    }
    return m_params.GetPlaced();
}

qnCheckRes qnCollCylinder::CheckMain(const qnTPoint3d<double>& X)
{
    if (!m_params.IsMoving())
    {
        const PlacedCylinder& c = Placed();
        const double h = (X - c.bottom).Dot(c.axis);
        // Closed on every side: points on a cap or on the mantle count as inside.
        const bool inside =
            h >= 0 && h <= c.height && c.axis.Cross(X - c.bottom).GetLength2() <= c.radius * c.radius;
        return qnCheckRes(inside, 0, 1);
    }
    return CheckAlongMotion(*this, m_params.GetPreCalc(), X,
                            [&]
                            {
                                if (m_params.GetPreCalc().IsBelowBaseDuringMotion(X))
                                    return qnCheckRes();
                                return MovingPointInterval(X);
                            });
}

// Treats height and distance from the axis as polynomials in t on 0 to 1 and finds where each
// crosses its limit. SpanOfRoots gets the state at both ends plus the crossings supplied by the
// callback.
qnCheckRes qnCollCylinder::MovingPointInterval(const qnTPoint3d<double>& X) const
{
    const qnPreCalcCylinder& pc = m_params.GetPreCalc();
    const qnTPoint3d<double>& P0 = pc.S;
    const qnTPoint3d<double>& A0 = pc.a0;
    const qnTPoint3d<double>& D = pc.D;
    const qnTPoint3d<double>& E = pc.dA;
    const qnTPoint3d<double> XP = X - P0;

    // Between the cap planes: the height h(t) = c + b t + a t^2 in [0, H].
    const double c = XP.Dot(A0);
    // The coefficients come from expanding (XP - t D).Dot(A0 + t E). For XP = (0,0,2), A0 =
    // (0,0,1), D = (0,0,4) and E = 0 the height is 2 - 4t, so the point passes the bottom plane at
    // t = 0.5.
    const double b = XP.Dot(E) - D.Dot(A0);
    const double a = -D.Dot(E);
    const double H = pc.H;
    // a + b + c is the height at t = 1.
    qnCheckRes caps = SpanOfRoots(c >= 0 && c <= H, a + b + c >= 0 && a + b + c <= H,
                                  [&](auto&& widen)
                                  {
                                      double lo, hi;
                                      if (SolveQuadraticSorted(a, b, c, lo, hi))
                                          widen(lo), widen(hi);
                                      // The same polynomial shifted by H gives the crossings of
                                      // the top plane.
                                      if (SolveQuadraticSorted(a, b, c - H, lo, hi))
                                          widen(lo), widen(hi);
                                  });
    if (!caps.collides)
        return qnCheckRes();

    // Within r of the axis line: g(t) = |U0 + t U1 + t^2 U2|^2 against r^2.
    const qnTPoint3d<double> U0 = XP.Cross(A0);
    // Expansion of (XP - t D).Cross(A0 + t E), grouped by powers of t; its squared length is the
    // quartic below.
    const qnTPoint3d<double> U1 = XP.Cross(E) - D.Cross(A0);
    const qnTPoint3d<double> U2 = -D.Cross(E);
    const double g4 = U2.GetLength2();
    const double g3 = 2.0 * U2.Dot(U1);
    const double g2 = 2.0 * U2.Dot(U0) + U1.GetLength2();
    const double g1 = 2.0 * U1.Dot(U0);
    const double g0 = U0.GetLength2();
    const double r2 = pc.r2;
    qnCheckRes mantle = SpanOfRoots(r2 >= g0, r2 >= g0 + g1 + g2 + g3 + g4,
                                    [&](auto&& widen)
                                    {
                                        // Roots are read from index 1, so four of them need five
                                        // slots.
                                        double roots[5];
                                        qnGrazingReport grazing;
                                        const int k =
                                            FindUnitRoots4(g4, g3, g2, g1, g0 - r2, roots, 1e-12, &grazing);
                                        for (int i = 1; i <= k; ++i)
                                            widen(roots[i]);
                                        // A point that grazes the mantle touches it there.
                                        if (grazing.dropped)
                                            widen(grazing.at);
                                    });
    if (!mantle.collides)
        return qnCheckRes();
    // Contact needs both conditions at the same moment, so only the common part of the two
    // intervals counts.
    return caps.Intersect(mantle);
}

qnCheckRes qnCollCylinder::CheckMain(const cadcam::qn3dLine<double>&)
{
    ThrowLineCheckRefused(L"qnCollCylinder");
}

qnCheckRes qnCollCylinder::CheckMain(const CollTriangle& triangle)
{
    if (!m_params.IsMoving())
        return qnCheckRes(TouchesAtRest(Placed(), triangle), 0, 1);
    const qnPreCalcCylinder& pc = m_params.GetPreCalc();
    return CheckAlongMotion(*this, pc, triangle,
                            [&]
                            {
                                // Starts as a miss and stays one when the triangle is below the
                                // base throughout; otherwise the interval routine receives it by
                                // reference.
                                qnCheckRes result(false, 0, 1);
                                if (!AllBelowBase(pc, triangle))
                                    CylinderTriangleInterval(pc, triangle, result);
                                return result;
                            });
}
} // namespace cc
