/*
 * Cuts lines and circular arcs in space into pieces that run one way in y, and orders such pieces
 * from left to right. Circles are worked out in a local frame with the centre at the origin and
 * the circle in the xy plane. A visitor finds the x of a piece at a given y, taking the left or
 * right branch noted when the piece was made. The comparison samples that x at three heights.
 */
#include "SolidIntersection/FaceScanning/qnvQuadricScanning.h"

#include "SolidIntersection/Sweepers/qnvDebugDrawGroup.h"

#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalMath/Quaternion.h>

#include <misc/qnException.h>

#include <algorithm>
#include <cmath>

namespace Ardeval
{
namespace
{
using Point = cadcam::qnTPoint3d<float>;
using Quat = MATH::Quaternion<float>;

// A finite substitute for an x infinitely far away, close to the largest float.
constexpr float kFar = 3e38f;

Quat ToQuat(const float (&r)[4])
{
    return Quat(r[0], r[1], r[2], r[3]);
}

void FromQuat(const Quat& q, float (&r)[4])
{
    r[0] = q.w;
    r[1] = q.x;
    r[2] = q.y;
    r[3] = q.z;
}

// x on a line through (px, py) of slope dx/dy; a horizontal line has no x.
float XOnLine(float y, float py, float px, float dx, float dy)
{
    // Above a horizontal line the answer is far right, below it far left, and exactly on it 0.
    if (dy == 0.0f)
        return y > py ? kFar : (y < py ? -kFar : 0.0f);
    return (y - py) * dx / dy + px;
}

Point UnitDirection(Point p)
{
    p.Normalize();
    return p;
}

[[noreturn]] void ThrowUnknown(const wchar_t* visitor, const wchar_t* text)
{
    throw misc::qnException(0, std::wstring(visitor) + L": " + text);
}

// Lines have a single x and ignore the branch flag; a circle gives two and the flag picks one.
struct XAtYDispatcher : qnvCurve3dVisitor
{
    XAtYDispatcher(float y_, bool left_) : y(y_), left(left_) {}
    void Visit(const qnvCircle3d& circle) override
    {
        float xl, xr;
        circle.GetXAtY(y, xl, xr);
        x = left ? xl : xr;
    }
    void Visit(const qnvLine3d& line) override { x = line.GetXAtY(y); }
    void Visit(const qnvCurve3d&) override
    {
        ThrowUnknown(L"Ardeval::CompareOnSpanUsingLinesAndArcs::IsLess::CurveDispatcher::Visit",
                     L"Unknown qnvCurve3d!");
    }
    float y;
    bool left;
    float x = 0.0f;
};

struct DrawDispatcher : qnvCurve3dVisitor
{
    DrawDispatcher(qnvDebugDrawGroup& g, const qnvYMonotoneSegment& p) : group(g), piece(p) {}
    void Visit(const qnvCircle3d& c) override
    {
        group.AddArc(c.position.position, c.position.orientation.GetVector(), c.radius, piece.start,
                     piece.end);
    }
    void Visit(const qnvLine3d&) override { group.AddLine(piece.start, piece.end); }
    void Visit(const qnvCurve3d&) override
    {
        ThrowUnknown(L"Ardeval::DebugDrawSegments::Dispatcher::Visit", L"Unknown qnvCurve3d!");
    }
    qnvDebugDrawGroup& group;
    const qnvYMonotoneSegment& piece;
};
} // namespace

float qnvLine3d::GetXAtY(float y) const
{
    return XOnLine(y, point.y, point.x, direction.x, direction.y);
}

Point qnvCircleFrame::Rotate(const Point& p) const
{
    return Quat::Rotate(ToQuat(rotation), p);
}

Point qnvCircleFrame::Apply(const Point& p) const
{
    return Rotate(p) + translation;
}

// Undoes p' = R p + t as p = R' p' - R' t. The conjugate serves as the inverse rotation because
// the quaternion has unit length.
qnvCircleFrame qnvCircleFrame::Inverse() const
{
    qnvCircleFrame inverse;
    const Quat r = ToQuat(rotation).Conjugate();
    FromQuat(r, inverse.rotation);
    inverse.translation = -Quat::Rotate(r, translation);
    return inverse;
}

// Members are initialised in the order of their declaration, so position has to be declared before
// worldToLocal, and worldToLocal before localToWorld.
qnvCircle3d::qnvCircle3d(const qnvSolidPosition& position_, float radius_)
    : position(position_), radius(radius_), worldToLocal(GetWorldToLocal()),
      localToWorld(worldToLocal.Inverse())
{
}

qnvCircleFrame qnvCircle3d::GetWorldToLocal() const
{
    const Quat q = MATH::QuaternionFromDirectionAndSpin(position.orientation.GetVector(), 0.0f);
    const Quat r = q.Conjugate();
    qnvCircleFrame frame;
    FromQuat(r, frame.rotation);
    // Chosen so that the centre lands on the local origin.
    frame.translation = -Quat::Rotate(r, position.position);
    return frame;
}

// Cuts the circle's plane at height y, which gives a line along v, and intersects that line with
// the circle in local coordinates. For radius 5 around the origin with its axis along z, y = 3 is
// 3 from the centre, half the chord is 4, and the results are -4 and 4.
void qnvCircle3d::GetXAtY(float y, float& xLeft, float& xRight) const
{
    const Point& c = position.position;
    const qnvUnitVectorDirections& a = position.orientation;
    if (a.zIsZero)
    {
        // Seen edge-on: the circle is a straight chord through its centre.
        cadcam::qnTPoint2d<float> e(a.x, a.y);
        e.Normalize();
        xLeft = xRight = XOnLine(y, c.y, c.x, -e.y, e.x);
        return;
    }
    Point v = UnitDirection(Point(-a.z, 0.0f, a.x));
    if (v.x < 0.0f)
        v = -v;
    // Both candidates are perpendicular to the axis and so lie in the plane. The one with the
    // larger y part is taken, as the next line divides by it.
    const Point p = std::fabs(a.z) > std::fabs(a.x) ? Point(0.0f, a.z, -a.y) : Point(a.y, -a.x, 0.0f);
    const float t = (y - c.y) / p.y;
    const Point pl = worldToLocal.Rotate(p * t);
    const Point vl = worldToLocal.Rotate(v);
    const float d = pl.x * vl.y - pl.y * vl.x;
    // Beyond the circle the radicand is negative; clamped to 0, it makes both results the point of
    // the line nearest the centre instead of not a number.
    const float e = std::sqrt(std::max(radius * radius - d * d, 0.0f));
    const float w = pl.x * vl.x + pl.y * vl.y;
    const float xp = t * p.x + c.x;
    xLeft = xp + (-e - w) * v.x;
    xRight = xp + (e - w) * v.x;
}

void qnvLineSegment3d::AppendYMonotoneSegments(qnvYMonotoneSegments& out) const
{
    // The piece points to the curve instead of copying it, so the curve must outlive the list. The
    // branch flag has no effect on a line.
    if (!IsDegenerate())
        out.push_back({&GetCurve(), GetStartPoint(), GetEndPoint(), true});
}

Point qnvCircleSegment3d::GetStartPoint() const
{
    return circle.localToWorld.Apply(Point(start.x, start.y, 0.0f));
}

Point qnvCircleSegment3d::GetEndPoint() const
{
    return circle.localToWorld.Apply(Point(end.x, end.y, 0.0f));
}

bool qnvCircleSegment3d::IsDegenerate() const
{
    // Equal ends mean an empty arc unless full is set, in which case they mark a whole circle.
    return circle.radius == 0.0f || (!full && start.x == end.x && start.y == end.y);
}

void qnvCircleSegment3d::AppendYMonotoneSegments(qnvYMonotoneSegments& out) const
{
    if (IsDegenerate())
        return;
    const qnvUnitVectorDirections& a = circle.position.orientation;
    const Point axis = a.GetVector();
    const Point c = circle.position.position;
    Point v(-axis.z, 0.0f, axis.x);
    // An axis along y puts the whole circle at one height, leaving no horizontal direction to
    // derive; x is taken instead.
    if (v.GetLength2() == 0.0f)
        v = Point(1.0f, 0.0f, 0.0f);
    else
        v.Normalize();
    Point w = UnitDirection(v.Cross(axis));
    if (v.x < 0.0f)
        v = -v;
    if (w.y < 0.0f)
        w = -w;
    w *= circle.radius;
    const Point top = c + w, bottom = c - w;

    const Point s = GetStartPoint(), e = GetEndPoint();
    // In the circle's plane the arc runs counterclockwise from start over
    // its sweep; it is cut where it passes the top or the bottom. Working in
    // angles keeps an end that lies on the top or bottom (an axis whose xy
    // part runs along x puts both ends there) from picking a half by the
    // sign of rounding noise: each piece takes the half of its middle.
    constexpr float kTwoPi = 6.28318530718f;
    const float startAngle = std::atan2(start.y, start.x);
    float sweep = kTwoPi;
    if (!full)
    {
        // From (1,0) to (0,-1) the cross product is -1 and the dot product 0, giving -90 degrees,
        // which becomes a sweep of 270.
        sweep = std::atan2(start.x * end.y - start.y * end.x, start.x * end.x + start.y * end.y);
        if (sweep <= 0.0f)
            sweep += kTwoPi;
    }
    // Angle from the start to the point, counter-clockwise, within 0 to a full turn: a start at 90
    // degrees and a point at 0 give 270.
    const auto offsetOf = [&](const Point& world)
    {
        const Point l = circle.worldToLocal.Apply(world);
        float o = std::atan2(l.y, l.x) - startAngle;
        while (o < 0.0f)
            o += kTwoPi;
        while (o >= kTwoPi)
            o -= kTwoPi;
        return o;
    };
    // Cuts closer to an end than this leave that end on the top or bottom.
    const float tolerance = 1e-5f;
    float cuts[2];
    Point cutPoints[2];
    int cutCount = 0;
    for (const Point& p : {top, bottom})
    {
        const float o = offsetOf(p);
        if (o > tolerance && o < sweep - tolerance)
        {
            cuts[cutCount] = o;
            cutPoints[cutCount++] = p;
        }
    }
    // The pieces are chained from cut to cut, so the cuts must follow the arc even when it meets
    // the bottom before the top.
    if (cutCount == 2 && cuts[1] < cuts[0])
    {
        std::swap(cuts[0], cuts[1]);
        std::swap(cutPoints[0], cutPoints[1]);
    }
    const qnvCurve3d* curve = &GetCurve();
    const auto leftOf = [&](float from, float to)
    {
        const float m = startAngle + 0.5f * (from + to);
        const Point mid =
            circle.localToWorld.Apply(Point(circle.radius * std::cos(m), circle.radius * std::sin(m), 0.0f));
        // v was turned to point towards +x, so a negative product puts the middle of the piece on
        // the left.
        return (mid - c).Dot(v) < 0.0f;
    };
    float from = 0.0f;
    Point fromPoint = s;
    for (int k = 0; k < cutCount; ++k)
    {
        out.push_back({curve, fromPoint, cutPoints[k], leftOf(from, cuts[k])});
        from = cuts[k];
        fromPoint = cutPoints[k];
    }
    // The rest after the last cut, or the whole arc without cuts. A full circle starting at its
    // rightmost point gives three pieces: a right quarter, the left half and another right
    // quarter.
    out.push_back({curve, fromPoint, e, leftOf(from, sweep)});
}

float GetSegmentXAtY(const qnvYMonotoneSegment& piece, float y)
{
    XAtYDispatcher dispatcher(y, piece.leftBranch);
    piece.curve->Accept(dispatcher);
    return dispatcher.x;
}

// Compares at the bottom, middle and top of the shared y range: spans 0 to 4 and 2 to 6 are
// sampled at 2, 3 and 4. Pieces that meet at one end add 0 there, so the other samples decide.
// Identical pieces sum to 0 and neither is less. Without a shared range the warning depends on the
// debug setting, but a result is still computed.
bool CompareOnSpanUsingLinesAndArcs::IsLess(const qnvYMonotoneSegment& a, float aLowerY, float aUpperY,
                                            const qnvYMonotoneSegment& b, float bLowerY, float bUpperY)
{
    const float y0 = std::max(aLowerY, bLowerY), y1 = std::min(aUpperY, bUpperY);
    if (y0 > y1 && qnvEngineDebug::GetInstance()->m_ShowDebugMessages.value)
    {
        // The line number is part of the message readers grep for.
        std::wostringstream line;
        BeginLogLine(line, "qnvQuadricScanning", 794) << L"Warning, trying to compare uncomparable edges!";
        LogLine(line);
    }
    float sum = 0.0f;
    for (int k = 0; k < 3; ++k)
    {
        const float y = y0 + float(k) * 0.5f * (y1 - y0);
        const float xa = GetSegmentXAtY(a, y);
        const float xb = GetSegmentXAtY(b, y);
        sum += xb - xa;
    }
    return sum > 0.0f;
}

void DebugDrawSegments(const qnvYMonotoneSegments& pieces, int id, qnvDebugDrawGroup* group)
{
    // A negative id switches the drawing off, as does a null group.
    if (id < 0 || group == nullptr)
        return;
    for (const qnvYMonotoneSegment& piece : pieces)
    {
        DrawDispatcher dispatcher(*group, piece);
        piece.curve->Accept(dispatcher);
    }
}
} // namespace Ardeval
