/*
 * Implements tool moves for several axis counts: blending two moves into one, double dispatch to a
 * visitor, and the rotation angle of 6-axis moves. That angle is kept relative to the orientation,
 * so two free functions convert between it and an explicit side vector. SetOrientation of the
 * 6-axis move uses both to carry the side direction over to a new orientation.
 */
#include "moves/qnCNCMove.h"

#include <cadcam/qncadcamException.h>
#include <misc/qnException.h>
#include <misc/qnFastTrig.h>

#include <algorithm>
#include <cmath>

namespace cadcam
{
namespace
{
using P = qnTPoint3d<double>;

constexpr double kUnitTolerance = 1e-12;
// The angle bounds are pi + 1e-12, so that pi itself is accepted.
constexpr double kAngleBound = 3.141592653590793;
const P kZ(0, 0, 1);

[[noreturn]] void Fail(const wchar_t* text)
{
    throw misc::qnException(0, misc::qnstring(text));
}

// Exact comparison without tolerance: a very short vector still counts as a direction and can be
// normalised.
bool IsZero(const P& v)
{
    return v.x == 0 && v.y == 0 && v.z == 0;
}

double InterpolatedFeed(double w1, const qnCNCMove& m1, double w2, const qnCNCMove& m2)
{
    // A rapid move has no meaningful feed: the other move's feed is taken.
    if (m1.IsRapid() != m2.IsRapid())
        return m1.IsRapid() ? m2.GetFeedRate() : m1.GetFeedRate();
    // Reached when both moves are rapid or neither is. Weights 0.25 and 0.75 with feeds 1000 and
    // 2000 give 1750.
    return w1 * m1.GetFeedRate() + w2 * m2.GetFeedRate();
}

// The rotation axis a = z x up (normalised) and b = a x z of the shortest
// rotation from z to up; false when up is parallel to z.
bool RotationFrame(const P& up, P& a, P& b)
{
    // For up = (0.6, 0, 0.8) this gives a = (0, 1, 0) and b = (1, 0, 0), so b is the horizontal
    // direction in which up leans. On false b is left unset and a is not normalised, so neither
    // may be used.
    a = P(-up.y, up.x, 0);
    if (a.GetLength2() <= kUnitTolerance)
        return false;
    a.Normalize();
    b = a.Cross(kZ);
    return true;
}
} // namespace

// ---------------------------------------------------------------- base move

qnCNCMove::qnCNCMove(double w1, const qnCNCMove& m1, double w2, const qnCNCMove& m2)
    : m_stamp(w1 * m1.m_stamp + w2 * m2.m_stamp), m_position(m1.m_position * w1 + m2.m_position * w2),
      m_orientation(m1.m_orientation * w1 + m2.m_orientation * w2),
      m_feedRate(InterpolatedFeed(w1, m1, w2, m2)), m_reservedCount(1), m_rapid(m1.m_rapid && m2.m_rapid),
      m_moveCode(m2.m_moveCode)
{
    // A weighted sum of unit vectors is generally shorter than one: half of x plus half of y has
    // length 0.707.
    m_orientation.Normalize();
}

qnCNCMove::~qnCNCMove() = default;

void qnCNCMove::SetPosition(const qnTPoint3d<double>& position)
{
    m_position = position;
}

void qnCNCMove::SetOrientation(const qnTPoint3d<double>& orientation)
{
    m_orientation = orientation;
}

const qnTPoint3d<double>& qnCNCMove::GetPosition() const
{
    return m_position;
}

const qnTPoint3d<double>& qnCNCMove::GetOrientation() const
{
    return m_orientation;
}

void qnCNCMove::AcceptVisitor(qnCNCMoveVisitor& visitor)
{
    // The Visit overload is picked from the static type of *this, so every move class repeats this
    // override. A class without it would be visited as its base.
    visitor.Visit(*this);
}

void qnCNCMove::AcceptVisitor(qnCNCMoveVisitor& visitor) const
{
    visitor.Visit(*this);
}

// ---------------------------------------------------------------- 3-axis move

qn3axMove::qn3axMove(double w1, const qnCNCMove& m1, double w2, const qnCNCMove& m2)
    : qnCNCMove(w1, m1, w2, m2)
{
}

qn3axMove::~qn3axMove() = default;

void qn3axMove::AcceptVisitor(qnCNCMoveVisitor& visitor)
{
    visitor.Visit(*this);
}

void qn3axMove::AcceptVisitor(qnCNCMoveVisitor& visitor) const
{
    visitor.Visit(*this);
}

// ---------------------------------------------------------------- 5-axis move

qn5axMove::qn5axMove(double w1, const qn5axMove& m1, double w2, const qn5axMove& m2)
    : qnCNCMove(w1, m1, w2, m2)
{
    // Auxiliary data survives only if both moves have it. The id is kept when both agree, so 7 and
    // 7 give 7, while 7 and 9 give 0.
    if (m1.m_hasAuxiliaryData && m2.m_hasAuxiliaryData)
    {
        m_auxiliaryPoint = m1.m_auxiliaryPoint * w1 + m2.m_auxiliaryPoint * w2;
        m_auxiliaryDirection = m1.m_auxiliaryDirection * w1 + m2.m_auxiliaryDirection * w2;
        m_auxiliaryId = m1.m_auxiliaryId == m2.m_auxiliaryId ? m1.m_auxiliaryId : 0;
        m_hasAuxiliaryData = true;
    }
    else
        m_auxiliaryDirection = P(0, 0, 1);
}

qn5axMove::~qn5axMove() = default;

void qn5axMove::AcceptVisitor(qnCNCMoveVisitor& visitor)
{
    visitor.Visit(*this);
}

void qn5axMove::AcceptVisitor(qnCNCMoveVisitor& visitor) const
{
    visitor.Visit(*this);
}

// ---------------------------------------------------------------- 6-axis move

qn6axMove::~qn6axMove() = default;

void qn6axMove::SetOrientation(const qnTPoint3d<double>& orientation)
{
    // The old side depends on the old orientation and angle, so it is computed before either
    // changes.
    P oldSide;
    if (HasRotationAngle())
        oldSide = SideFromUpAndAngle(GetOrientation(), m_rotationAngle);
    if (IsZero(orientation))
        throw qncadcamException(2189);
    P axis(orientation);
    axis.Normalize();

    const double sideLength = oldSide.GetLength();
    // Without a side there is no angle to carry over, and only the orientation is set.
    if (sideLength <= kUnitTolerance)
    {
        qnCNCMove::SetOrientation(axis);
        return;
    }
    // Everything that can fail is done before the move changes.
    P normal = (oldSide * (1.0 / sideLength)).Cross(axis);
    // The old side is parallel to the new axis, so nothing of it remains in the plane across the
    // axis and no angle can be derived.
    if (IsZero(normal))
        throw qncadcamException(2189);
    normal.Normalize();
    // axis x (side x axis) is the old side projected onto the plane across the new axis. Side (1,
    // 0, 0) with axis (0.6, 0, 0.8) becomes (0.8, 0, -0.6). Both vectors were normalised because
    // AngleFromUpAndSide refuses others.
    const double angle = AngleFromUpAndSide(axis, axis.Cross(normal));
    qnCNCMove::SetOrientation(axis);
    m_rotationAngle = angle;
}

void qn6axMove::AcceptVisitor(qnCNCMoveVisitor& visitor)
{
    visitor.Visit(*this);
}

void qn6axMove::AcceptVisitor(qnCNCMoveVisitor& visitor) const
{
    visitor.Visit(*this);
}

// ---------------------------------------------------------------- visitor

qnCNCMoveVisitor::~qnCNCMoveVisitor() = default;

void qnCNCMoveVisitor::Visit(const qn6axMove&)
{
    Default();
}

void qnCNCMoveVisitor::Visit(const qn5axMove&)
{
    Default();
}

void qnCNCMoveVisitor::Visit(const qn3axMove&)
{
    Default();
}

void qnCNCMoveVisitor::Visit(const qnCNCMoveOtherKind&)
{
    Default();
}

void qnCNCMoveVisitor::Visit(const qnCNCMove&)
{
    Default();
}

void qnCNCMoveVisitor::Default()
{
    // The Visit overloads above end here, so a kind of move that a visitor does not handle raises
    // an error instead of being skipped.
    throw qncadcamException(2022);
}

// ---------------------------------------------------------------- 6-axis geometry

qnTPoint3d<double> SideFromUpAndAngle(const qnTPoint3d<double>& up, double angle)
{
    // The angle is measured in the xy plane as if up were z; the side found there is then turned
    // by the shortest rotation from z to up. If up is parallel to z, in either direction, no turn
    // is made.
    if (std::fabs(up.GetLength2() - 1.0) > kUnitTolerance)
        Fail(L"up not normalized");
    if (angle < -kAngleBound)
        Fail(L"angle smaller than -pi");
    if (angle > kAngleBound)
        Fail(L"angle bigger than pi");

    P side(misc::FastCos(angle), misc::FastSin(angle), 0);
    P a;
    P b;
    if (RotationFrame(up, a, b))
    {
        // toUp is the tilt of up and fromZ the angle of the side, both in the plane of b and z.
        // Adding them rotates about a, and the part c along a stays as it is. Up = (0.6, 0, 0.8)
        // with angle 0 gives (0.8, 0, -0.6).
        const double toUp = std::atan2(b.Dot(up), up.z);
        const double fromZ = std::atan2(b.Dot(side), kZ.Dot(side));
        const double c = a.Dot(side);
        // Rounding can push c * c slightly above 1, and the square root would then be NaN.
        const double r = std::sqrt(std::max(0.0, 1.0 - c * c));
        side = (b * misc::FastSin(toUp + fromZ) + kZ * misc::FastCos(toUp + fromZ)) * r + a * c;
    }
    // Removes any remaining part along up, so the result meets the right-angle check of
    // AngleFromUpAndSide.
    P d = up.Cross(side).Cross(up);
    d.Normalize();
    return d;
}

double AngleFromUpAndSide(const qnTPoint3d<double>& up, const qnTPoint3d<double>& side)
{
    // Tested ahead of the unit checks, because a zero side is valid input and means that there is
    // no angle.
    if (side.GetLength() <= kUnitTolerance)
        return NoRotationAngle;
    if (std::fabs(up.GetLength2() - 1.0) > kUnitTolerance)
        Fail(L"up not normalized");
    if (std::fabs(side.GetLength2() - 1.0) > kUnitTolerance)
        Fail(L"side not normalized");
    if (std::fabs(up.Dot(side)) > kUnitTolerance)
        Fail(L"up and side don't have right angle");

    P a;
    P b;
    // Must branch as SideFromUpAndAngle does, otherwise the two would not be inverse near the z
    // axis.
    if (!RotationFrame(up, a, b))
        return std::atan2(side.y, side.x);
    const double toUp = std::atan2(b.Dot(up), up.z);
    const double fromZ = std::atan2(b.Dot(side), kZ.Dot(side));
    const double c = a.Dot(side);
    const double r = std::sqrt(std::max(0.0, 1.0 - c * c));
    // The same rotation with toUp subtracted brings the side back into the xy plane: (0.8, 0,
    // -0.6) returns to (1, 0, 0), which is angle 0.
    const P back = (b * misc::FastSin(fromZ - toUp) + kZ * misc::FastCos(fromZ - toUp)) * r + a * c;
    return std::atan2(back.y, back.x);
}
} // namespace cadcam
