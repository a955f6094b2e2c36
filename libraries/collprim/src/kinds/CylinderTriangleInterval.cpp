/*
 * Finds the part of a motion, with t from 0 to 1, during which a moving cylinder touches a fixed
 * triangle. Contact can begin or end only at certain events, such as a vertex crossing the mantle
 * or a rim reaching an edge, and each kind is written as a polynomial in t. Run tests both ends of
 * the motion, collects the roots that pass the geometric test of their event, and reports the hull
 * of these times. The records for edges, vertices and rims hold the polynomials and tests, and
 * Kernel ties them to one cylinder and one triangle.
 */
#include "collprim/kinds/internal/CylinderTriangleInterval.h"

#include "CollPolynomial.h"
#include "MovingChecks.h"

#include <cmath>

namespace cc
{
using cadcam::qnTPoint3d;
namespace
{
using poly::Poly;
using poly::VecPoly;

constexpr double kIntervalZero = 1e-12;
constexpr double kCoefficientZero = 1e-10;
constexpr double kParallelCap = 1e-8;
constexpr double kSnap = 1e-11;
// Stands for an unbounded range of s when an edge runs parallel to the axis.
constexpr double kFarSRange = 1e12;

// The cylinder as the kernel sees it.
struct Motion
{
    qnTPoint3d<double> P0, D, A0, E, Q0, DQ;
    double r, r2, H;
    double fine;
    double tau;
    // The negated comparison also counts a NaN as turning.
    bool axisTurns;

    explicit Motion(const qnPreCalcCylinder& pc)
        : P0(pc.S), D(pc.D), A0(pc.a0), E(pc.dA), Q0(pc.Q0), DQ(pc.DQ), r(pc.r), r2(pc.r2), H(pc.H),
          fine(pc.tolerances.fineTolerance), tau(pc.tolerances.GetFineTolerance(2)),
          axisTurns(!(std::fabs(pc.a0.Dot(pc.a1) - 1.0) < kIntervalZero))
    {
    }

    qnTPoint3d<double> P(double t) const { return P0 + D * t; }
    qnTPoint3d<double> Q(double t) const { return Q0 + DQ * t; }
    // Interpolated without normalising, so the axis is shorter than 1 in mid-turn: from (1,0,0) to
    // (0,1,0) its squared length at t = 0.5 is 0.5. Formulas that use it carry that length along.
    qnTPoint3d<double> A(double t) const { return A0 + E * t; }
};

// One edge X(s) = V + s e, s in [0, 1], against the moving axis line.
struct EdgeRecord
{
    qnTPoint3d<double> V, e;
    Poly<2> alpha;
    Poly<3> beta;
    Poly<4> gamma;
    Poly<2> qb, qt;
    Poly<1> eA;

    EdgeRecord(const Motion& m, const qnTPoint3d<double>& v, const qnTPoint3d<double>& dir) : V(v), e(dir)
    {
        const qnTPoint3d<double> PV = m.P0 - V;
        VecPoly<2> K;
        K.c[0] = m.A0.Cross(PV);
        K.c[1] = m.A0.Cross(m.D) + m.E.Cross(PV);
        K.c[2] = m.E.Cross(m.D);
        VecPoly<1> C;
        C.c[0] = e.Cross(m.A0);
        C.c[1] = e.Cross(m.E);
        alpha = poly::Dot(C, C);
        beta = poly::Scale(poly::Dot(C, K), 2.0);
        // Scales r² by the squared axis length, since the cross products in K carry the same
        // factor.
        Poly<2> axis2;
        axis2.c[0] = m.A0.Dot(m.A0);
        axis2.c[1] = 2.0 * m.A0.Dot(m.E);
        axis2.c[2] = m.E.Dot(m.E);
        gamma = poly::Sub(poly::Dot(K, K), poly::Scale(axis2, m.r2));
        qb = Heights(m, m.P0, m.D);
        qt = Heights(m, m.Q0, m.DQ);
        eA.c[0] = e.Dot(m.A0);
        eA.c[1] = e.Dot(m.E);
    }

    // Minus the height of V over the moving plane through B0 + t dB with normal A(t).
    Poly<2> Heights(const Motion& m, const qnTPoint3d<double>& B0, const qnTPoint3d<double>& dB) const
    {
        const qnTPoint3d<double> VB = V - B0;
        Poly<2> q;
        q.c[0] = -VB.Dot(m.A0);
        q.c[1] = m.A0.Dot(dB) - VB.Dot(m.E);
        q.c[2] = dB.Dot(m.E);
        return q;
    }

    // Positive while the edge's infinite line cuts the infinite cylinder, zero where it is
    // tangent, negative where it passes by.
    Poly<6> Discriminant() const
    {
        return poly::Sub(poly::Mul(beta, beta), poly::Scale(poly::Mul(alpha, gamma), 4.0));
    }

    // Heights are measured along A(t) and scaled by its length. A point lies between the caps when
    // this is at least 0 and TopHeight is at most 0.
    double BottomHeight(double s, double t) const { return s * eA(t) - qb(t); }
    double TopHeight(double s, double t) const { return s * eA(t) - qt(t); }
};

// A vertex as the point s of an edge record.
struct VertexRecord
{
    const EdgeRecord* edge;
    double s;

    // Inserts the fixed s into the edge's quadratic, leaving a polynomial in t that is zero when
    // the vertex is on the infinite mantle.
    Poly<4> MantleDistance() const
    {
        Poly<4> F = edge->gamma;
        for (int k = 0; k <= 3; ++k)
            F.c[k] += s * edge->beta.c[k];
        for (int k = 0; k <= 2; ++k)
            F.c[k] += s * s * edge->alpha.c[k];
        return F;
    }
    double F(double t) const { return edge->gamma(t) + s * edge->beta(t) + s * s * edge->alpha(t); }
    // qb - s e.A: minus the height over the bottom plane.
    Poly<2> BelowBottom() const { return poly::Sub(edge->qb, poly::Scale(edge->eA, s)); }
    Poly<2> BelowTop() const { return poly::Sub(edge->qt, poly::Scale(edge->eA, s)); }
};

// A rim circle with centre C0 + t G and axis A(t).
struct RimRecord
{
    qnTPoint3d<double> C0, G;
    VecPoly<2> R;
    Poly<1> d;
    Poly<6> touch;

    RimRecord(const Motion& m, const CollTriangle& tri, const qnTPoint3d<double>& c0,
              const qnTPoint3d<double>& g)
        : C0(c0), G(g)
    {
        const qnTPoint3d<double> n = tri.Normal();
        // R is A x (A x n), a vector in the cap's plane that points along its steepest line
        // relative to the triangle's plane.
        R.c[0] = m.A0.Cross(m.A0.Cross(n));
        R.c[1] = m.A0.Cross(m.E.Cross(n)) + m.E.Cross(m.A0.Cross(n));
        R.c[2] = m.E.Cross(m.E.Cross(n));
        d.c[0] = n.Dot(tri.V0() - C0);
        d.c[1] = -n.Dot(G);
        // Here R vanishes for the whole motion, so the general polynomial would be zero everywhere
        // and have no usable roots.
        if (m.E.GetLength2() < 1e-24 && std::fabs(1.0 - std::fabs(n.Dot(m.A0))) < kIntervalZero)
        {
            // The cap stays parallel to the plane: it reaches it when the centre does.
            touch.c[0] = d.c[0];
            touch.c[1] = d.c[1];
        }
        else
        {
            // Zero when the plane is exactly r away from the centre, measured along R; it is
            // squared to avoid the division and root used in Cuts.
            const Poly<2> Rn = poly::Dot(R, n);
            touch =
                poly::Sub(poly::Mul(poly::Mul(d, d), poly::Dot(R, R)), poly::Scale(poly::Mul(Rn, Rn), m.r2));
        }
    }

    qnTPoint3d<double> Centre(double t) const { return C0 + G * t; }

    // The point of the rim's disc on the triangle's plane nearest the plane's
    // steepest line through the centre lies in the triangle.
    bool Cuts(const Motion& m, const CollTriangle& tri, double t) const
    {
        const qnTPoint3d<double> n = tri.Normal();
        const qnTPoint3d<double> Ct = Centre(t);
        const qnTPoint3d<double> Rt = R(t);
        const double c = Rt.Dot(n);
        // With the cap almost parallel to the plane there is no steepest line to follow, so the
        // centre itself must lie in the plane and in the triangle.
        if (std::fabs(c) < kParallelCap)
        {
            if (std::fabs(n.Dot(Ct - tri.V0())) > m.fine)
                return false;
            return tri.Contains(Ct);
        }
        const double lengthR = Rt.GetLength();
        // Signed distance from the centre to the plane along R. If the cap is tilted by 30 degrees
        // and the centre is 1 from the plane, its size is 2, so a rim of radius 1.5 does not
        // reach.
        const double rho = d(t) * lengthR / c;
        if (rho > m.r + m.tau || rho < -(m.r + m.tau))
            return false;
        return tri.Contains(Ct + Rt * (rho / lengthR));
    }
};

// An edge against a rim circle: where the edge's line crosses the rim's
// plane, s(t) = N(t) / M(t), and when that point lies on the circle.
struct EdgeRimRecord
{
    const EdgeRecord* edge;
    const RimRecord* rim;
    qnTPoint3d<double> W0;
    Poly<2> N;
    Poly<1> M;
    Poly<4> crossing;
    bool parallel;

    EdgeRimRecord(const Motion& m, const EdgeRecord& er, const RimRecord& rr) : edge(&er), rim(&rr)
    {
        const qnTPoint3d<double>& e = er.e;
        const qnTPoint3d<double>& G = rr.G;
        W0 = er.V - rr.C0;
        N.c[0] = -W0.Dot(m.A0);
        N.c[1] = G.Dot(m.A0) - m.E.Dot(W0);
        N.c[2] = G.Dot(m.E);
        M = er.eA;
        // Z is M times the vector from the rim's centre to the crossing point. Multiplying through
        // by M keeps the condition polynomial and free of division where M is zero.
        VecPoly<2> Z;
        Z.c[0] = W0 * M.c[0] + e * N.c[0];
        Z.c[1] = W0 * M.c[1] + e * N.c[1] - G * M.c[0];
        Z.c[2] = e * N.c[2] - G * M.c[1];
        crossing = poly::Sub(poly::Dot(Z, Z), poly::Scale(poly::Mul(M, M), m.r2));
        parallel = false;
        if (!m.axisTurns)
        {
            qnTPoint3d<double> unit = e;
            unit.Normalize();
            parallel = std::fabs(unit.Dot(m.A0)) < kIntervalZero;
        }
    }

    bool Crosses(const Motion& m, double t) const
    {
        const qnTPoint3d<double>& e = edge->e;
        const double Mt = M(t);
        const double Nt = N(t);
        // The edge runs along the rim's plane, so N / M has no meaning. The edge must lie in that
        // plane, and its stretch inside the circle must overlap s from 0 to 1; roots -0.5 and 1.5
        // count, as the edge is then wholly inside.
        if (std::fabs(Mt) < kIntervalZero || parallel)
        {
            if (std::fabs(Nt) > m.fine)
                return false;
            const qnTPoint3d<double>& G = rim->G;
            double lo, hi;
            if (!SolveQuadraticSorted(e.Dot(e), 2.0 * (W0.Dot(e) - t * G.Dot(e)),
                                      W0.Dot(W0) - 2.0 * t * G.Dot(W0) + t * t * G.Dot(G) - m.r2, lo, hi))
                return false;
            return !(lo < 0 && hi < 0) && !(lo > 1 && hi > 1);
        }
        const double s = Nt / Mt;
        // Turns the length tolerance into one for s, which is measured in edge lengths.
        const double slack = m.tau / e.GetLength();
        if (s > 1.0 + slack || s < -slack)
            return false;
        return std::fabs((edge->V + e * s - rim->Centre(t)).GetLength() - m.r) <= m.tau;
    }
};

// Members are initialised in declaration order, which matters here: edges need m, and vertices
// point into edges. A copied Kernel would still point at the edges of its source. The triangle is
// held by reference and must outlive the kernel.
struct Kernel
{
    const Motion m;
    const CollTriangle& tri;
    const qnTPoint3d<double> n;
    const EdgeRecord edges[3];
    const VertexRecord vertices[3];

    Kernel(const qnPreCalcCylinder& pc, const CollTriangle& t)
        : m(pc), tri(t),
          n(t.Normal()), edges{EdgeRecord(m, t.V0(), t.V1() - t.V0()), EdgeRecord(m, t.V0(), t.V2() - t.V0()),
                               EdgeRecord(m, t.V1(), t.V2() - t.V1())},
          vertices{{&edges[0], 0.0}, {&edges[2], 0.0}, {&edges[2], 1.0}}
    {
    }

    // Compares three ranges of s: inside the mantle (m1 to m2), between the caps (sb to st) and on
    // the edge (0 to 1). Ranges on a line that overlap in pairs share a common point, so three
    // pairwise tests are enough.
    bool EdgeMeetsSolid(const EdgeRecord& er, double t) const
    {
        const double a = er.alpha(t);
        const double b = er.beta(t);
        const double c = er.gamma(t);
        double m1, m2;
        if (std::fabs(a) < kIntervalZero)
        {
            // Parallel to the axis: the whole line is inside or outside.
            if (!(c <= 0))
                return false;
            m1 = -kFarSRange;
            m2 = kFarSRange;
        }
        else
        {
            if (!SolveQuadraticSorted(a, b, c, m1, m2))
                return false;
            if ((m1 < 0 && m2 < 0) || (m1 > 1 && m2 > 1))
                return false;
        }
        const double f = er.eA(t);
        const double qb = er.qb(t);
        const double qt = er.qt(t);
        // Parallel to the caps, the whole edge has one height, and dividing by f would be
        // meaningless.
        if (std::fabs(f) < kCoefficientZero)
            return qb <= 0 && qt >= 0;
        const double sb = qb / f;
        const double st = qt / f;
        if ((sb < 0 && st < 0) || (sb > 1 && st > 1))
            return false;
        if (sb < m1 - kIntervalZero && st < m1 - kIntervalZero)
            return false;
        if (sb > m2 + kIntervalZero && st > m2 + kIntervalZero)
            return false;
        return true;
    }

    // Catches a triangle that cuts through the mantle while its edges stay outside and neither rim
    // reaches it. If the bottom centre is 3 below the plane and the axis points straight up, k is
    // -1 and lambda is 3; the point must also lie between the caps.
    bool AxisPierces(double t) const
    {
        const qnTPoint3d<double> Pt = m.P(t);
        const qnTPoint3d<double> At = m.A(t);
        const double k = -At.Dot(n);
        if (!(std::fabs(k) > kIntervalZero))
            return false;
        const double lambda = (Pt - tri.V0()).Dot(n) / k;
        const qnTPoint3d<double> X = Pt + At * lambda;
        return tri.Contains(X) && At.Dot(X - Pt) >= 0 && At.Dot(X - m.Q(t)) <= 0;
    }

    bool Touches(const RimRecord* rims, double t) const
    {
        for (const EdgeRecord& er : edges)
            if (EdgeMeetsSolid(er, t))
                return true;
        if (rims[0].Cuts(m, tri, t) || rims[1].Cuts(m, tri, t))
            return true;
        return AxisPierces(t);
    }

    RimRecord BottomRim() const { return RimRecord(m, tri, m.P0, m.D); }
    RimRecord TopRim() const { return RimRecord(m, tri, m.Q0, m.DQ); }

    void Run(qnCheckRes& result) const;
};

void Kernel::Run(qnCheckRes& result) const
{
    // Vertex crossings of the cap planes while inside the infinite cylinder.
    double events[12];
    int eventCount = 0;
    int below = 0, above = 0;
    for (const VertexRecord& v : vertices)
    {
        bool crossing = false;
        const Poly<2> planes[2] = {v.BelowBottom(), v.BelowTop()};
        for (const Poly<2>& q : planes)
        {
            double lo, hi;
            if (!SolveQuadraticSorted(q.c[2], q.c[1], q.c[0], lo, hi))
                continue;
            const double xs[2] = {lo, hi};
            for (int i = 0; i < (lo == hi ? 1 : 2); ++i)
            {
                const double x = xs[i];
                if (!(x >= 0 && x <= 1))
                    continue;
                crossing = true;
                if (v.F(x) < kIntervalZero)
                    events[eventCount++] = x;
            }
        }
        if (!crossing)
        {
            // Without a crossing, the vertex stays on the side it has at t = 0, so one sample
            // decides for the whole motion.
            if (planes[0](0.0) > 0)
                ++below;
            else if (-planes[1](0.0) > 0)
                ++above;
        }
    }
    // The triangle stays beyond one cap throughout, so there is no contact and the result is left
    // as it came.
    if (below == 3 || above == 3)
        return;

    const RimRecord rims[2] = {BottomRim(), TopRim()};
    const bool atStart = Touches(rims, 0.0);
    const bool atEnd = Touches(rims, 1.0);
    // The hull would span 0 to 1 anyway, so the root search is skipped. A gap in between is not
    // reported.
    if (atStart && atEnd)
    {
        result.collides = true;
        result.start = 0;
        result.end = 1;
        return;
    }
    EventHull hull;
    // Starts inverted, from 1 down to 0, so that the first event sets both bounds. Contact at the
    // start fixes lo at 0, and contact at the end fixes hi at 1.
    hull.lo = atStart ? 0.0 : 1.0;
    hull.hi = atEnd ? 1.0 : 0.0;
    for (int i = 0; i < eventCount; ++i)
        hull.Add(events[i]);

    // The roots of an event polynomial that pass the event's own test widen the
    // hull; a grazing root the finder had to drop counts when it passes too.
    bool grazing = false;
    const auto collect = [&](const auto& polynomial, const auto& accept)
    {
        double roots[7];
        qnGrazingReport report;
        const int k = poly::UnitRoots(polynomial, roots, &report);
        // UnitRoots fills its array from index 1, hence seven places for up to six roots.
        for (int i = 1; i <= k; ++i)
            if (accept(roots[i]))
                hull.Add(roots[i]);
        if (report.dropped && accept(report.at))
            grazing = true;
        // Counts the roots found, including rejected ones; the edge loop below relies on this.
        return k;
    };
    // Vertices across the mantle between the cap planes.
    for (const VertexRecord& v : vertices)
        collect(v.MantleDistance(), [&](double t)
                { return v.edge->BottomHeight(v.s, t) > -kIntervalZero && v.edge->TopHeight(v.s, t) < kIntervalZero; });
    // Edges tangent to the mantle, then across the rims.
    for (const EdgeRecord& er : edges)
    {
        const auto tangent = [&](double t)
        {
            const double a = er.alpha(t);
            if (!(std::fabs(a) > kCoefficientZero))
                return false;
            // The point where the line touches the mantle is the double root of the quadratic; it
            // must lie on the edge and between the caps.
            const double s = -er.beta(t) / (2.0 * a);
            return s >= 0 && s <= 1 && er.BottomHeight(s, t) >= 0 && er.TopHeight(s, t) <= 0;
        };
        const Poly<6> delta = er.Discriminant();
        const int k =
            poly::AllBelow(delta, kCoefficientZero) ? collect(er.gamma, tangent) : collect(delta, tangent);
        // No root and no positive start value mean the edge's line never enters the cylinder, so
        // it cannot reach a rim either.
        if (k == 0 && !(delta(0.0) > 0))
            continue;
        for (const RimRecord& rim : rims)
        {
            const EdgeRimRecord crossing(m, er, rim);
            collect(crossing.crossing, [&](double t) { return crossing.Crosses(m, t); });
        }
    }
    // Rims on the triangle's plane inside the triangle.
    for (const RimRecord& rim : rims)
        collect(rim.touch, [&](double t) { return rim.Cuts(m, tri, t); });

    // An uncertain root could move either bound, so the result carries an exception instead of an
    // interval, even if other events were found.
    if (grazing)
    {
        result.SetException(CollError::IntervalNotSetCylinder);
        return;
    }
    if (hull.IsEmpty())
        return;
    // A hull of a single moment, such as 0.4 to 0.4, has no duration and is reported as an
    // exception.
    if (hull.lo >= hull.hi)
    {
        result.SetException(CollError::IntervalNotSetCylinder);
        return;
    }
    result.collides = true;
    // Removes rounding noise at the ends: 3e-12 becomes exactly 0, while 0.001 is kept.
    result.start = std::fabs(hull.lo) <= kSnap ? 0.0 : hull.lo;
    result.end = std::fabs(hull.hi - 1.0) <= kSnap ? 1.0 : hull.hi;
}
} // namespace

// Writes to the result on a hit or a failure only. Without contact it keeps its earlier content,
// so the caller should pass a fresh one.
void CylinderTriangleInterval(const qnPreCalcCylinder& cylinder, const CollTriangle& triangle,
                              qnCheckRes& result)
{
    const Kernel kernel(cylinder, triangle);
    kernel.Run(result);
}

// Applies the same test that Run uses at the ends of the motion to a single moment, without any
// search for events.
bool CylinderTouchesTriangleAt(const qnPreCalcCylinder& cylinder, const CollTriangle& triangle, double t)
{
    const Kernel kernel(cylinder, triangle);
    const RimRecord rims[2] = {kernel.BottomRim(), kernel.TopRim()};
    return kernel.Touches(rims, t);
}
} // namespace cc
