/*
 * Tests a truncated cone against points and triangles, at rest or along a motion. At rest, the
 * parameters place the base point and axis, and closed-form geometry decides; a hit then covers
 * the whole interval 0 to 1. In motion, CheckAlongMotion gets a callback that first drops geometry
 * staying below the base and then asks the profile library, using the tool owned by the
 * parameters. That tool depends on the radii and height, so construction, copying and assignment
 * each build a new one. A separate routine derives the enlarged cone and side planes of a straight
 * sweep.
 */
#include "collprim/kinds/qnCollCone.h"

#include "MovingChecks.h"
#include "collprim/model/qnCollPrimitiveGeoVisitor.h"
#include "collprim/swept/qnProfToolMakers.h"
#include "swept/SweptChecks.h"

#include <sweepdist/prof/Werkzeug.h>

#include <cmath>

namespace cc
{
using cadcam::qnTPoint3d;

namespace
{
// Absolute slack, added to lengths and squared lengths alike, so its effect depends on the scale
// of the model.
constexpr double kEps = 1e-12;
constexpr double kMinHeight = 1e-9;

// Lifts a flat cone, H = 0 for instance, to 1e-9 so that later divisions by the height stay
// finite. Negative heights pass through unchanged.
double InitialHeight(double H)
{
    return H >= 0 && H < kMinHeight ? kMinHeight : H;
}

qnTPoint3d<double> Unit(qnTPoint3d<double> v)
{
    v.Normalize();
    return v;
}

// The unnormalised barycentric test of a point of the triangle's plane.
struct FaceTest
{
    qnTPoint3d<double> V2, P, Q;
    double D;
    // P and Q are built so that Z.Dot(P) and Z.Dot(Q) equal the weights of V0 and V1 multiplied by
    // the squared doubled area. D is that area term less the slack, which saves a division per
    // query.
    FaceTest(const qnTPoint3d<double>& V0, const qnTPoint3d<double>& V1, const qnTPoint3d<double>& v2)
        : V2(v2)
    {
        const qnTPoint3d<double> U = V0 - V2, W = V1 - V2;
        const double uw = U.Dot(W), u2 = U.GetLength2(), w2 = W.GetLength2();
        P = U * w2 - W * uw;
        Q = W * u2 - U * uw;
        D = u2 * w2 - uw * uw - kEps;
    }
    // Strict on all three sides, so points on an edge are outside; the cone test handles edges
    // separately. With V2 at the origin, V0 = (2,0,0) and V1 = (0,2,0), D is just under 16:
    // (0.5,0.5,0) gives 4 + 4 and is inside, (1,1,0) gives 8 + 8 and is not. The point must
    // already lie in the plane.
    bool Inside(const qnTPoint3d<double>& Y) const
    {
        const qnTPoint3d<double> Z = Y - V2;
        const double a = Z.Dot(P), b = Z.Dot(Q);
        return a > 0 && b > 0 && D > a + b;
    }
};
} // namespace

// Goes from vertices to edges to the face, and later stages rely on earlier ones having failed. If
// no vertex or edge touches the cone, any common section lies wholly within the triangle, so a few
// chosen points settle the rest. A must be a unit vector and r1 must differ from r2, since the
// apex is found by dividing by their difference.
bool ConeTouchesTriangle(const qnTPoint3d<double>& Bp, const qnTPoint3d<double>& A, double r1, double r2,
                         double H, const CollTriangle& tri)
{
    const qnTPoint3d<double> V[3] = {tri.V0(), tri.V1(), tri.V2()};
    const qnTPoint3d<double> T = Bp + A * H;
    const double delta = r2 - r1;
    // Squared cosine of the half angle. For r1 = 1, r2 = 3, H = 4 it is 16 / 20 = 0.8, and the
    // apex Ap lies 2 below the base.
    const double c = H * H / (delta * delta + H * H);
    const qnTPoint3d<double> Ap = Bp - A * (H * r1 / delta);
    const double eb = Bp.Dot(A);
    const double et = T.Dot(A) + kEps;
    const double r1s = r1 * r1 + kEps, r2s = r2 * r2 + kEps;

    for (const qnTPoint3d<double>& X : V)
    {
        const double w = (X - Ap).Dot(A);
        const double xa = X.Dot(A);
        // The squared comparison accepts both nappes of the infinite cone; the two height limits
        // keep only the part between the end discs. In the example above, a point 2 above the base
        // and 2 off the axis has w = 4 and squared distance 20, so 16 >= 20 * 0.8 puts it on the
        // mantle.
        if (w * w >= (X - Ap).GetLength2() * c - kEps && eb <= xa + kEps && et >= xa)
            return true;
    }

    const qnTPoint3d<double> starts[3] = {V[1], V[0], V[0]};
    const qnTPoint3d<double> dirs[3] = {V[2] - V[1], V[2] - V[0], V[1] - V[0]};
    for (int i = 0; i < 3; ++i)
    {
        const qnTPoint3d<double>& P = starts[i];
        const qnTPoint3d<double>& e = dirs[i];
        const double f = e.Dot(A);
        const double q = e.GetLength2();
        if (f != 0)
        {
            // Parameter at which the edge crosses the base plane; a hit needs it within the edge
            // and the crossing point within the disc.
            const double sb = (Bp - P).Dot(A) / f;
            if (sb >= 0 && sb <= 1 && (P + e * sb - Bp).GetLength2() <= r1s)
                return true;
            const double st = (T - P).Dot(A) / f;
            if (st >= 0 && st <= 1 && (P + e * st - T).GetLength2() <= r2s)
                return true;
        }
        else
        {
            // An edge parallel to the end planes can meet a disc only by lying in its plane. If
            // the foot of the centre's perpendicular falls outside the edge, the nearest point is
            // a vertex, already tested.
            const auto inEndPlane = [&](const qnTPoint3d<double>& C, double rs)
            {
                if ((C - P).Dot(A) != 0)
                    return false;
                const double s = (C - P).Dot(e) / q;
                return s >= 0 && s <= 1 && e.Cross(C - P).GetLength2() / q <= rs;
            };
            if (inEndPlane(Bp, r1s) || inEndPlane(T, r2s))
                return true;
        }
        // Leading coefficient of the cone equation along the edge. When it is not negative, the
        // part inside one nappe runs on without end, so an edge reaching the solid has a vertex in
        // it or crosses an end disc; both are already covered.
        const double k = f * f - q * c;
        if (k < -std::fabs(k) * kEps)
        {
            const qnTPoint3d<double> PA = P - Ap;
            const double a = PA.Dot(A);
            const double m = f * a - e.Dot(PA) * c;
            // With k negative the edge is deepest in the cone at s = -m / k. The bounds on m keep
            // s between 0 and 1 without dividing, and the discriminant says whether the line
            // enters the cone at all.
            if (m >= 0 && m <= std::fabs(m) * kEps - k && m * m - (a * a - PA.GetLength2() * c) * k >= 0)
            {
                const double z = A.Dot(P - e * (m / k));
                if (eb <= z + kEps && et >= z)
                    return true;
            }
        }
    }

    const FaceTest face(V[0], V[1], V[2]);
    const qnTPoint3d<double> n = (V[0] - V[2]).Cross(V[1] - V[2]);
    const double na = n.Dot(A);
    if (na != 0)
    {
        // Distance along the axis to the triangle's plane.
        const double g = (V[2] - Bp).Dot(n) / na;
        if (g >= 0 && g <= H && face.Inside(Bp + A * g))
            return true;
    }
    const qnTPoint3d<double> mm = A.Cross(n);
    const double L = mm.GetLength2();
    // The axis is perpendicular to the triangle, so the plane runs parallel to the discs and the
    // axis test has already decided the face case. Going on would divide by a vanishing L.
    if (L < 1e-16)
        return false;
    // Part of n perpendicular to the axis. Since w.Dot(n) equals L, stepping from a disc centre by
    // this multiple of w reaches the nearest point lying both in the disc's plane and in the
    // triangle's.
    const qnTPoint3d<double> w = mm.Cross(A);
    const qnTPoint3d<double> Yb = Bp + w * ((V[2] - Bp).Dot(n) / L);
    if ((Yb - Bp).GetLength2() <= r1s && face.Inside(Yb))
        return true;
    const qnTPoint3d<double> Yt = T + w * ((V[2] - T).Dot(n) / L);
    if ((Yt - T).GetLength2() > r2s)
        return false;
    return face.Inside(Yt);
}

// The precalculated values and the tool read m_H, not the argument, to get the lifted height; m_H
// must therefore be declared before them.
qnCollConeParams::qnCollConeParams(double offset, double R1, double R2, double H,
                                   const qnTolerance& tolerance, int mode)
    : qnCollPrimitiveGeoParams(offset, tolerance), m_R1(R1), m_R2(R2), m_H(InitialHeight(H)), m_mode(mode),
      m_preCalc(R1, R2, m_H, GetTolerances()), m_basePoint(0, 0, 0), m_axis(0, 0, 1),
      m_tool(MakeProfConeTool(m_H, R1, R2, 0.0))
{
}

qnCollConeParams::qnCollConeParams(const qnCollConeParams& o)
    : qnCollPrimitiveGeoParams(o), m_R1(o.m_R1), m_R2(o.m_R2), m_H(o.m_H), m_mode(o.m_mode),
      m_preCalc(o.m_preCalc), m_basePoint(o.m_basePoint), m_axis(o.m_axis),
      m_tool(MakeProfConeTool(o.m_H, o.m_R1, o.m_R2, 0.0))
{
    // The copy's precalculated values come without their sub-motions.
    MarkChanged();
}

qnCollConeParams::~qnCollConeParams() = default;

void qnCollConeParams::Assign(const qnCollConeParams& o)
{
    if (&o == this)
        return;
    // Built before any field changes, so an exception here leaves the object as it was.
    std::unique_ptr<prof::Werkzeug> tool = MakeProfConeTool(o.m_H, o.m_R1, o.m_R2, 0.0);
    qnCollPrimitiveGeoParams::operator=(o);
    m_preCalc = o.m_preCalc;
    m_basePoint = o.m_basePoint;
    m_axis = o.m_axis;
    m_R1 = o.m_R1;
    m_R2 = o.m_R2;
    m_H = o.m_H;
    m_mode = o.m_mode;
    m_tool = std::move(tool);
    MarkChanged();
}

double qnCollConeParams::GetHalfAngle() const
{
    // Signed: negative when the cone narrows towards the top.
    return std::atan((m_R2 - m_R1) / m_H);
}

// Recomputes the placement only when the position flag is set, then clears it. The offset is read
// only in that branch, so a new offset takes effect here only together with the flag.
void qnCollConeParams::PlaceStatic(qnTPoint3d<double>& basePoint, qnTPoint3d<double>& axis)
{
    if (IsPositionChanged())
    {
        m_basePoint = GetPosition().point + GetPosition().axis * GetOffset();
        m_axis = GetPosition().axis;
        ClearPositionChanged();
    }
    basePoint = m_basePoint;
    axis = m_axis;
}

qnCollCone::qnCollCone(double offset, double R1, double R2, double H, const qnTolerance& tolerance, int mode)
    : qnCollPrimitiveWithParams(std::in_place, offset, R1, R2, H, tolerance, mode)
{
}

qnCollCone::qnCollCone(const qnCollCone& other) : qnCollPrimitiveWithParams(other) {}

qnCollCone::~qnCollCone() = default;

void qnCollCone::AcceptVisitor(qnCollPrimitiveGeoConstVisitor& visitor) const
{
    visitor.Visit(*this);
}
void qnCollCone::AcceptVisitor(qnCollPrimitiveGeoVisitor& visitor)
{
    visitor.Visit(*this);
}

std::unique_ptr<qnCollPrimitiveGeo> qnCollCone::Clone() const
{
    return std::unique_ptr<qnCollPrimitiveGeo>(new qnCollCone(*this));
}

double qnCollCone::GetBoundingRadius() const
{
    const double R2 = m_params.GetTopRadius();
    const double h = GetHeight();
    return std::sqrt(R2 * R2 + h * h);
}

double qnCollCone::GetHeight() const
{
    return m_params.GetConeHeight() + m_params.GetOffset();
}

bool qnCollCone::UpdatePreCalc(int steps)
{
    return UpdatePreCalcOf(m_params, steps, false);
}

const qnDynamicPosVector& qnCollCone::GetPreCalc()
{
    if (m_params.IsMotionChanged())
        UpdatePreCalc(0);
    // The reference points into the parameters; later updates may change what it shows.
    return m_params.GetPreCalc().subMotions;
}

void qnCollCone::AssignParams(const qnCollConeParams& params)
{
    m_params.Assign(params);
}

qnCheckRes qnCollCone::CheckMain(const qnTPoint3d<double>& X)
{
    if (m_params.IsMoving())
    {
        const qnPreCalcCone& pc = m_params.GetPreCalc();
        return CheckAlongMotion(*this, pc, X,
                                [&]
                                {
                                    if (pc.IsBelowBaseDuringMotion(X))
                                        return qnCheckRes();
                                    prof::Punkt point = MakeProfPoint(X);
                                    return ProfContact(pc.profMotion, m_params.GetProfTool(), point);
                                });
    }
    qnTPoint3d<double> Bp, A;
    m_params.PlaceStatic(Bp, A);
    const double H = m_params.GetConeHeight();
    const double t = (X - Bp).Dot(A);
    if (t < 0 || t > H)
        return qnCheckRes();
    const double R1 = m_params.GetBottomRadius(), R2 = m_params.GetTopRadius();
    // Radius at height t by linear interpolation: R1 = 1, R2 = 3, H = 4, t = 2 gives 2. A point
    // exactly on the mantle or an end plane counts as a hit.
    const double r = R1 + ((2 * R2 - 2 * R1) / (2 * H)) * t;
    if (A.Cross(X - Bp).GetLength2() - r * r > 0)
        return qnCheckRes();
    return qnCheckRes(true, 0, 1);
}

qnCheckRes qnCollCone::CheckMain(const cadcam::qn3dLine<double>&)
{
    ThrowLineCheckRefused(L"qnCollCone");
}

qnCheckRes qnCollCone::CheckMain(const CollTriangle& triangle)
{
    if (m_params.IsMoving())
    {
        const qnPreCalcCone& pc = m_params.GetPreCalc();
        return CheckAlongMotion(*this, pc, triangle,
                                [&]
                                {
                                    if (AllBelowBase(pc, triangle))
                                        return qnCheckRes();
                                    prof::Dreieck tri = MakeProfTriangle(triangle);
                                    return ProfContact(pc.profMotion, m_params.GetProfTool(), tri);
                                });
    }
    const double H = m_params.GetConeHeight();
    // Early way out that spares the exact test.
    if (SlabRejects(m_params, triangle, H / 2))
        return qnCheckRes();
    qnTPoint3d<double> Bp, A;
    m_params.PlaceStatic(Bp, A);
    const bool touches =
        ConeTouchesTriangle(Bp, A, m_params.GetBottomRadius(), m_params.GetTopRadius(), H, triangle);
    return qnCheckRes(touches, 0, 1);
}

// Fills the swept values for a straight sweep from M's start to its end, with v as the cone's
// direction. The two degenerate cases return at most 1e-12 and leave later fields at their earlier
// values, so stationary and then alongAxis must be read before the side planes.
double qnCollCone::ComputeSweptCone(double x, const qnCollMotion& M, const qnTPoint3d<double>& v)
{
    qnSweptConeValues& s = m_params.GetSwept();
    const double h0 = m_params.GetOffset();
    const double H = m_params.GetConeHeight();
    const double R1 = m_params.GetBottomRadius(), R2 = m_params.GetTopRadius();
    // The enlargement is x times the distance from the reference point to the top rim; the base
    // points then move back by that amount along the axis.
    s.d = x * std::sqrt((h0 + H) * (h0 + H) + R2 * R2);
    s.S = M.startPoint + M.startAxis * (h0 - s.d);
    s.E = M.endPoint + M.endAxis * (h0 - s.d);
    const qnOffsetConeSize big = OffsetCone(R1, R2, H, s.d);
    s.Rb = big.r1;
    s.Rt = big.r2;
    s.He = big.h;
    s.stationary = false;
    const qnTPoint3d<double> SE = s.E - s.S;
    const double length = SE.GetLength();
    if (length <= kEps)
    {
        s.stationary = true;
        return length;
    }
    s.u = SE * (1.0 / length);
    const qnTPoint3d<double> A0 = M.startAxis;
    // Travel along or against either the start axis or v leaves no sideways direction, and the
    // cross product with v below could not be normalised.
    const double candidates[4] = {(s.u - A0).GetLength(), (s.u * -1.0 - A0).GetLength(),
                                  (s.u - v).GetLength(), (s.u * -1.0 - v).GetLength()};
    for (double c : candidates)
        if (c <= kEps)
        {
            s.alongAxis = true;
            return c;
        }
    s.alongAxis = false;
    const qnTPoint3d<double> k = Unit(SE.Cross(v));
    s.B1 = s.S + k * s.Rb;
    s.B2 = s.S - k * s.Rb;
    const qnTPoint3d<double> Ts = s.S + v * s.He;
    const qnTPoint3d<double> T1 = Ts + k * s.Rt, T2 = Ts - k * s.Rt;
    const qnTPoint3d<double> C1 = s.E + k * s.Rb, C2 = s.E - k * s.Rb;
    // Each side plane runs through a base rim point, the top rim point on the same side and the
    // base point after travel. The factor order differs between N1 and N2 so that, for a positive
    // height, both normals point into the swept volume.
    s.N1 = Unit((T1 - s.B1).Cross(C1 - s.B1));
    const qnTPoint3d<double> n2 = (C2 - s.B2).Cross(T2 - s.B2);
    s.N2 = Unit(n2);
    return n2.GetLength();
}
} // namespace cc
