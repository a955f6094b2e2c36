/*
 * Approximates a grinding move about a turning axis by a list of rigid segments, each a straight
 * shift or a screw motion. BuildPath starts SubdividePath, which halves the move until the middle
 * pose of a segment is close to the ideal spiral, and falls back to AddDirectSegment where no
 * usable frame exists. A segment works out its velocities on construction; Interpolate and
 * GetStepCount then serve the poses between its ends.
 */
#include <qnArdevalCore/meshcut/qnvGrindingPath.h>

#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <algorithm>
#include <cmath>

namespace Ardeval
{
namespace grinding
{
Vector Normalized(Vector v, double tolerance)
{
    return v.Normalize(tolerance);
}

// Quaternion product: the result turns by b first and then by a, so the order matters.
Rotation Multiply(const Rotation& a, const Rotation& b)
{
    return Rotation(a.w * b.w - (a.x * b.x + a.y * b.y + a.z * b.z), a.w * b.x + a.x * b.w + (a.y * b.z - a.z * b.y),
                    a.w * b.y + a.y * b.w + (a.z * b.x - a.x * b.z), a.w * b.z + a.z * b.w + (a.x * b.y - a.y * b.x));
}

Rotation Inverse(const Rotation& q)
{
    // Dividing by the squared length also inverts rotations that are not of unit length; q must
    // not be zero.
    const double n = q.Dot(q);
    return Rotation(q.w / n, -q.x / n, -q.y / n, -q.z / n);
}

// Needs a unit q, otherwise the result is scaled by its squared length.
Vector Rotate(const Rotation& q, const Vector& p)
{
    const Vector v(q.x, q.y, q.z);
    return v * (2.0 * v.Dot(p)) + p * (q.w * q.w - v.Dot(v)) + v.Cross(p) * (2.0 * q.w);
}

double RotationAngle(const Rotation& q)
{
    return 2.0 * std::atan2(std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z), q.w);
}

Rotation Power(const Rotation& q, double t)
{
    const double s = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
    // Without a turn there is no axis, and the division by s would fail.
    if (s * s <= kTolerance)
        return Rotation();
    const double theta = RotationAngle(q);
    // For 90 degrees and t = 0.5 the new half angle is 22.5 degrees, so the vector part shrinks
    // from 0.707 to 0.383.
    const double f = std::sin(t * theta / 2.0) / s;
    return Rotation(std::cos(t * theta / 2.0), q.x * f, q.y * f, q.z * f);
}

Vector HalfAngleVector(const Rotation& q)
{
    const double s2 = q.x * q.x + q.y * q.y + q.z * q.z;
    if (s2 <= kTolerance)
        return Vector();
    const double f = RotationAngle(q) / 2.0 / std::sqrt(s2);
    return Vector(q.x * f, q.y * f, q.z * f);
}

// The unit vector halfway between a and b yields the cosine and sine of half the angle. Both
// inputs must have unit length and must not be opposite, as their sum would vanish.
Rotation ShortestArc(const Vector& a, const Vector& b)
{
    const Vector h = Normalized(a + b);
    const Vector c = a.Cross(h);
    return Rotation(a.Dot(h), c.x, c.y, c.z);
}

Rotation FromMatrix(const double (&m)[9])
{
    const double trace = m[0] + m[4] + m[8];
    Rotation q;
    // Each branch divides by the largest quaternion component to avoid a tiny divisor. A half turn
    // about z has trace -1 and m[8] = 1, so the last branch runs with s = 4 and gives (0, 0, 0,
    // 1).
    if (trace >= m[0] && trace >= m[4] && trace >= m[8])
    {
        const double s = std::sqrt(1.0 + trace) * 2.0;
        q = Rotation(0.25 * s, (m[7] - m[5]) / s, (m[2] - m[6]) / s, (m[3] - m[1]) / s);
    }
    else if (m[0] >= m[4] && m[0] >= m[8])
    {
        const double s = std::sqrt(1.0 + m[0] - m[4] - m[8]) * 2.0;
        q = Rotation((m[7] - m[5]) / s, 0.25 * s, (m[1] + m[3]) / s, (m[2] + m[6]) / s);
    }
    else if (m[4] >= m[8])
    {
        const double s = std::sqrt(1.0 + m[4] - m[0] - m[8]) * 2.0;
        q = Rotation((m[2] - m[6]) / s, (m[1] + m[3]) / s, 0.25 * s, (m[5] + m[7]) / s);
    }
    else
    {
        const double s = std::sqrt(1.0 + m[8] - m[0] - m[4]) * 2.0;
        q = Rotation((m[3] - m[1]) / s, (m[2] + m[6]) / s, (m[5] + m[7]) / s, 0.25 * s);
    }
    const double n = std::sqrt(q.Dot(q));
    return Rotation(q.w / n, q.x / n, q.y / n, q.z / n);
}

namespace
{
Pose MakePose(const Vector& position, const Rotation& orientation)
{
    return Pose(position, orientation, 1.0);
}

Vector Perpendicular(const Vector& p, const Vector& n)
{
    return p - n * n.Dot(p);
}
} // namespace

// Takes the position of p1 but just the tool axis direction from its orientation; spin about that
// axis is dropped.
void AddDirectSegment(const Pose& p0, const Pose& p1, const Vector& toolAxis,
                      std::vector<qnvGrindingPathSegment>& out)
{
    const Vector a0 = Rotate(p0.Rotation, toolAxis), a1 = Rotate(p1.Rotation, toolAxis);
    const Rotation q = ShortestArc(a0, a1);
    out.emplace_back(p0, MakePose(p1.Translation, Multiply(q, p0.Rotation)));
}

// Works about the axis through O along the unit vector A. Angle, radius and height change evenly
// on the ideal path, and segments are appended in travel order.
void SubdividePath(const Pose& P0, const Pose& P1, const Vector& O, const Vector& A, const Vector& T,
                   const PathLimits& limits, int depth, std::vector<qnvGrindingPathSegment>& out)
{
    const Vector& p0 = P0.Translation;
    const Vector& p1 = P1.Translation;
    const Rotation& q0 = P0.Rotation;
    const Rotation& q1 = P1.Rotation;
    Vector r0 = Perpendicular(p0 - O, A), r1 = Perpendicular(p1 - O, A);
    double R0 = r0.Length(), R1 = r1.Length();
    const double tau = limits.stockTolerance;
    // An end too close to the axis has no reliable radial direction. It borrows the other end's,
    // which makes the turn angle zero.
    if (R1 < tau)
        r1 = r0, R1 = R0;
    else if (R0 < tau)
        r0 = r1, R0 = R1;
    if (R0 < tau)
    {
        AddDirectSegment(P0, P1, T, out);
        return;
    }
    const Vector u0 = r0 / R0, u1 = r1 / R1;
    const Vector t0 = Normalized(A.Cross(u0)), t1 = Normalized(A.Cross(u1));
    double x = u0.Dot(u1), y = t0.Dot(u1);
    if (std::sqrt(x * x + y * y) <= kTolerance)
        x = y = 1.0 / std::sqrt(2.0);
    const double phi = std::atan2(y, x);
    const double s = A.Dot(p1 - p0);
    const double dR = R1 - R0;

    // Travel directions across the axis: phi times the radius along the tangent plus dR along the
    // radius. The shift s along the axis is left out.
    const Vector d0 = Normalized(t0 * (phi * R0) + u0 * dR);
    const Vector d1 = Normalized(u0 * (x * dR - y * phi * R1) + t0 * (x * phi * R1 + y * dR));

    const Vector a0 = Rotate(q0, T), a1 = Rotate(q1, T);
    Vector w0 = d0 - a0 * d0.Dot(a0), w1 = d1 - a1 * d1.Dot(a1);
    // Opposite vectors would put a needless half turn about the tool axis into the segment.
    if (w0.Dot(w1) < 0.0)
        w1 = -w1;
    const double l0 = w0.NormalizeGetLength(kTolerance), l1 = w1.NormalizeGetLength(kTolerance);
    // Below 0.25 the travel is within about 14.5 degrees of the tool axis and gives no steady side
    // direction, so the radius is used instead.
    if (l0 < 0.25 || l1 < 0.25)
    {
        w0 = a0.Cross(u0);
        w1 = a1.Cross(u1);
        if (w0.NormalizeGetLength(kTolerance) == 0.0 || w1.NormalizeGetLength(kTolerance) == 0.0)
        {
            AddDirectSegment(P0, P1, T, out);
            return;
        }
    }
    const Vector b0 = Normalized(a0.Cross(w0)), b1 = Normalized(a1.Cross(w1));
    // R = [w1 b1 a1] [w0 b0 a0]^T carries the start frame onto the end frame.
    const Vector e1[3] = {w1, b1, a1}, e0[3] = {w0, b0, a0};
    double m[9];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
        {
            double v = 0.0;
            for (int k = 0; k < 3; ++k)
                v += e1[k][r] * e0[k][c];
            m[3 * r + c] = v;
        }
    const Rotation qR = FromMatrix(m);
    // The orientation comes from the carried frame: the tool axis agrees with P1, the spin about
    // it need not.
    const Pose P1carried = MakePose(p1, Multiply(qR, q0));
    const qnvGrindingPathSegment S(P0, P1carried);
    // Ends the recursion without testing the tolerance, which bounds the number of segments.
    if (depth >= kMaxSubdivisionDepth)
    {
        out.push_back(S);
        return;
    }
    const Pose Pm = S.Interpolate(0.5);

    const Vector um = u0 * std::cos(phi / 2.0) + t0 * std::sin(phi / 2.0);
    const Vector mid = O + A * (A.Dot(p0 - O) + s / 2.0) + um * ((R0 + R1) / 2.0);
    const Vector tm = Normalized(A.Cross(um));
    // Radial, tangential and axial parts are averaged, so the tool keeps its lean relative to the
    // turning axis while it goes round.
    const Vector c0 = Normalized(Vector(a0.Dot(u0), a0.Dot(t0), a0.Dot(A)));
    const Vector c1 = Normalized(Vector(a1.Dot(u1), a1.Dot(t1), a1.Dot(A)));
    const Vector c = c0 + c1;
    const Vector am = Normalized(um * c.x + tm * c.y + A * c.z);
    const Vector as = Normalized(TransformDirection(Pm, T));

    // A dot product of 0.9999 allows the tool axis to be off by about 0.8 degrees.
    if ((Pm.Translation - mid).SquaredLength() > limits.toleranceSquared || as.Dot(am) < 0.9999)
    {
        const Pose Pmid = MakePose(mid, ShortestArc(T, am));
        SubdividePath(P0, Pmid, O, A, T, limits, depth + 1, out);
        SubdividePath(Pmid, P1, O, A, T, limits, depth + 1, out);
        return;
    }
    out.push_back(S);
}

void BuildPath(const qnvGrindingThreadToolTrace& trace, const PathLimits& limits,
               std::vector<qnvGrindingPathSegment>& out)
{
    const auto widen = [](const MATH::Frame<float>& f)
    {
        return MakePose(Vector(f.position.x, f.position.y, f.position.z),
                        Rotation(f.orientation.w, f.orientation.x, f.orientation.y, f.orientation.z));
    };
    const Pose start = widen(trace.GetStartFrame()), end = widen(trace.GetEndFrame());
    out.clear();
    const std::int32_t axis = trace.GetTurningRotaryAxis();
    const Vector A(axis == 0 ? 1.0 : 0.0, axis == 1 ? 1.0 : 0.0, axis == 2 ? 1.0 : 0.0);
    SubdividePath(start, end, Vector(), A, Vector(0, 0, 1), limits, 0, out);
}
} // namespace grinding

using namespace grinding;

qnvGrindingPathSegment::qnvGrindingPathSegment(const Pose& from, const Pose& to) : start(from), end(to)
{
    ComputeMotion();
}

void qnvGrindingPathSegment::SetLinearMotion()
{
    // Velocities are per whole segment, with t from 0 to 1. The screw fields are not set, as
    // Interpolate reads them for kind 1.
    kind = 0;
    angularVelocity = Vector();
    linearVelocity = end.Translation - start.Translation;
    toolAngularVelocity = Vector();
    toolLinearVelocity = Rotate(Inverse(start.Rotation), linearVelocity);
}

void qnvGrindingPathSegment::ComputeMotion()
{
    const Rotation& q0 = start.Rotation;
    const Rotation& q1 = end.Rotation;
    if (std::fabs(q1.w - q0.w) <= 1e-6 && std::fabs(q1.x - q0.x) <= 1e-6 && std::fabs(q1.y - q0.y) <= 1e-6 &&
        std::fabs(q1.z - q0.z) <= 1e-6)
    {
        SetLinearMotion();
        return;
    }
    Rotation rel = Multiply(q1, Inverse(q0));
    // Negating a quaternion keeps its rotation; a positive w picks the shorter way, 90 degrees
    // back instead of 270 forward.
    if (rel.w < 0.0)
        rel = Rotation(-rel.w, -rel.x, -rel.y, -rel.z);
    Vector n(rel.x, rel.y, rel.z);
    if (n.SquaredLength() <= kTolerance)
        n = Vector::DefaultUnit();
    else
        n = n / n.Length();
    const Vector& p0 = start.Translation;
    const Vector& p1 = end.Translation;
    const Vector p0n = p0 - n * n.Dot(p0), p1n = p1 - n * n.Dot(p1);
    const Vector delta = p1n - p0n;
    // Without a shift across the axis, v would be zero and the division by D2's length undefined.
    if (std::fabs(delta.x) <= kTolerance && std::fabs(delta.y) <= kTolerance && std::fabs(delta.z) <= kTolerance)
    {
        SetLinearMotion();
        return;
    }
    kind = 1;
    relativeRotation = rel;
    axialTranslation = n * n.Dot(p1 - Rotate(rel, p0));
    const Vector mid = (p0n + p1n) / 2.0;
    const Vector v = n.Cross(delta);
    const Vector D1 = (p1n - Rotate(rel, p0n)) - (mid - Rotate(rel, mid));
    const Vector D2 = v - Rotate(rel, v);
    // The screw axis passes through mid + v * X, where X solves D1 = X * D2. A quarter turn about
    // z from (1, 0) to (0, 1) has v = (-1, -1) and X = 0.5, which gives the origin.
    double X = D1.Length() / D2.Length();
    if (D1.Dot(D2) < 0.0)
        X = -X;
    axisPoint = mid + v * X;
    angularVelocity = HalfAngleVector(rel) * 2.0;
    // Chosen so that angularVelocity x p + linearVelocity is the velocity at p; on the axis just
    // the slide remains.
    linearVelocity = axialTranslation - angularVelocity.Cross(axisPoint);
    const Rotation back = Inverse(q0);
    toolAngularVelocity = Rotate(back, angularVelocity);
    toolLinearVelocity = Rotate(back, angularVelocity.Cross(p0) + linearVelocity);
}

Pose qnvGrindingPathSegment::Interpolate(double t) const
{
    // The ends are returned unchanged, so surfaces built at these poses meet without rounding
    // gaps.
    if (t <= 0.0)
        return start;
    if (t >= 1.0)
        return end;
    if (kind == 0)
    {
        const Vector p = start.Translation * (1.0 - t) + end.Translation * t;
        const Rotation& a = start.Rotation;
        const Rotation& b = end.Rotation;
        Rotation q((1.0 - t) * a.w + t * b.w, (1.0 - t) * a.x + t * b.x, (1.0 - t) * a.y + t * b.y,
                   (1.0 - t) * a.z + t * b.z);
        const double n = std::sqrt(q.Dot(q));
        q = n <= kTolerance ? Rotation() : Rotation(q.w / n, q.x / n, q.y / n, q.z / n);
        return MakePose(p, q);
    }
    if (kind == 1)
    {
        // Turn and slide advance by the same fraction t, which keeps the motion a uniform screw.
        const Rotation qt = Power(relativeRotation, t);
        const Vector p = axisPoint + Rotate(qt, start.Translation - axisPoint) + axialTranslation * t;
        return MakePose(p, Multiply(qt, start.Rotation));
    }
    return Pose();
}

std::int32_t qnvGrindingPathSegment::GetStepCount(double step) const
{
    if (kind != 1)
        return 1;
    const double n = std::ceil(RotationAngle(relativeRotation) / step);
    return n <= 0.0 ? 1 : static_cast<std::int32_t>(n);
}
} // namespace Ardeval
