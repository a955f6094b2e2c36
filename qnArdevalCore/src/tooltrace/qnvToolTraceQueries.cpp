/*
 * Answers questions about a trace: its kind, whether its orientation changes, and how it moves
 * relative to the tool axis. Most of the free functions send a small visitor through Accept and
 * then read the fields it filled, while the drilling and planar tests for general linear traces
 * first convert them to revolved ones. That conversion drops the spin about the tool axis, which
 * these tests do not need. All tests compare with tolerances, since positions and directions are
 * floats.
 */
#include <qnArdevalCore/tooltrace/qnvToolTraceQueries.h>

#include "ToolTraceFrames.h"

#include <misc/qnException.h>

#include <cmath>

namespace Ardeval
{
using Point = qnvToolTrace::Point;
using Frame = qnvToolTrace::Frame;

qnvRevolvedLinearToolTrace::OrientationClass qnvRevolvedLinearToolTrace::ClassifyOrientation() const
{
    const Point& a = m_startDirection;
    const Point& b = m_endDirection;
    OrientationClass c;
    // Both ends must point along +Z; the tests on z exclude -Z and a zero direction.
    c.vertical = std::fabs(a.x) <= 1e-6f && std::fabs(a.y) <= 1e-6f && std::fabs(b.x) <= 1e-6f &&
                 std::fabs(b.y) <= 1e-6f && a.z > 0.0f && b.z > 0.0f;
    // A tiny cross product also occurs for opposite directions, so the dot product has to be
    // positive too. A zero direction gives a dot product of 0 and counts as changing.
    c.constant = a.Cross(b).GetLength2() < 1e-12f && a.Dot(b) > 0.0f;
    c.changing = !c.constant;
    return c;
}

// True for motion in either sense along the axis, and also for no motion at all. With a unit
// direction the limit of 1e-6 on the squared length allows about 0.001 of sideways movement.
bool qnvRevolvedLinearToolTrace::IsMovingAlongOrientation() const
{
    if (!ClassifyOrientation().constant)
        return false;
    return GetTranslation().Cross(GetStartPosition().direction).GetLength2() <= 1e-6f;
}

// Compares how far each end lies along the tool axis. With the axis on +Z and ends at z = 5 and z
// = 5.02, the difference of 0.02 fails a tolerance of 0.01.
bool qnvRevolvedLinearToolTrace::IsPlanarToOrientation(float tolerance) const
{
    if (ClassifyOrientation().changing)
        return false;
    const Point d = GetStartPosition().direction;
    return std::fabs(m_startPosition.Dot(d) - m_endPosition.Dot(d)) <= tolerance;
}

namespace ToolTraceUtil
{
namespace
{
// Answers one code per kind.
struct KindVisitor : qnvToolTraceVisitor
{
    void Visit(const qnvGrindingThreadToolTrace&) override { type = kGrindingThreadToolTrace; }
    void Visit(const qnvSweepHelixToolTrace&) override { type = kSweepHelixToolTrace; }
    void Visit(const qnvTwoPointHelixToolTrace&) override { type = kTwoPointHelixToolTrace; }
    void Visit(const qnvThreadToolTrace& t) override
    {
        type = kThreadToolTrace;
        // Borrowed from the visited trace, so it may be used only while that trace exists.
        thread = &t;
    }
    void Visit(const qnvRevolvedLinearToolTrace&) override { type = kRevolvedLinearToolTrace; }
    void Visit(const qnvGeneralLinearToolTrace&) override { type = kGeneralLinearToolTrace; }
    void Visit(const qnvToolTrace&) override { type = kOtherToolTrace; }
    int type = kOtherToolTrace;
    const qnvThreadToolTrace* thread = nullptr;
};

bool IsDrillingRevolved(const qnvRevolvedLinearToolTrace& trace)
{
    if (!trace.IsMovingAlongOrientation())
        return false;
    // Drilling means moving against the tool direction: with direction (0, 0, 1), a translation of
    // (0, 0, -5) gives -5 and counts, while the way back gives 5 and does not. A trace that stands
    // still gives 0 and is not drilling.
    return trace.GetTranslation().Dot(trace.GetStartPosition().direction) < 0.0f;
}
} // namespace

int GetToolTraceType(const qnvToolTrace& trace)
{
    KindVisitor visitor;
    trace.Accept(visitor);
    return visitor.type;
}

// A thread with zero pitch is left out, as the conversion to linear pieces treats it as a straight
// move.
bool IsHelixThreadCut(const qnvToolTrace& trace)
{
    KindVisitor visitor;
    trace.Accept(visitor);
    return visitor.thread != nullptr && !visitor.thread->IsNotAHelix() && !visitor.thread->HasZeroPitch();
}

bool IsGrindingThreadCut(const qnvToolTrace& trace)
{
    return GetToolTraceType(trace) == kGrindingThreadToolTrace;
}

// Compares the tilt first and the spin second. The squared tilt is held against the squared
// tolerance to save a square root. For a thread these end frames include the phase turn, so that
// turn counts as a change of orientation.
bool Is5Axis(const qnvToolTrace& trace, float tolerance)
{
    const Frame start = trace.GetStartFrame();
    const Frame end = trace.GetEndFrame();
    if ((GetToolAxis(end) - GetToolAxis(start)).GetLength2() > tolerance * tolerance)
        return true;
    using Quaternion = qnvToolTrace::Quaternion;
    return tolerance < std::fabs(Quaternion::GetAngleAroundZ(end.orientation) -
                                 Quaternion::GetAngleAroundZ(start.orientation));
}

bool IsDrillingAlongOrientation(const qnvToolTrace& trace)
{
    struct Visitor : qnvToolTraceVisitor
    {
        // Kinds that cannot drill leave the answer at false.
        void Visit(const qnvGrindingThreadToolTrace&) override {}
        void Visit(const qnvSweepHelixToolTrace&) override {}
        void Visit(const qnvTwoPointHelixToolTrace&) override {}
        void Visit(const qnvThreadToolTrace&) override {}
        void Visit(const qnvRevolvedLinearToolTrace& t) override { drilling = IsDrillingRevolved(t); }
        void Visit(const qnvGeneralLinearToolTrace& t) override
        {
            drilling = IsDrillingRevolved(qnvRevolvedLinearToolTrace(t));
        }
        void Visit(const qnvToolTrace&) override
        {
            throw misc::qnException(0, L"Unknown tool-trace in IsDrillingAlongOrientation!");
        }
        bool drilling = false;
    };
    Visitor visitor;
    trace.Accept(visitor);
    return visitor.drilling;
}

bool TipIsMovingStartOrientationDownwards(const qnvToolTrace& trace, float tolerance, bool normalize)
{
    struct Visitor : qnvToolTraceVisitor
    {
        void Ends(const qnvToolTrace& t)
        {
            start = t.GetStartFrame();
            end = t.GetEndFrame();
        }
        // Grinding threads are answered with true after the dispatch, so their frames are not
        // read.
        void Visit(const qnvGrindingThreadToolTrace&) override { grinding = true; }
        void Visit(const qnvSweepHelixToolTrace& t) override { Ends(t); }
        void Visit(const qnvTwoPointHelixToolTrace& t) override { Ends(t); }
        void Visit(const qnvThreadToolTrace& t) override
        {
            // The frames without phase are taken, because the turn about the axis would add
            // sideways movement to the travel.
            start = t.GetStoredStartFrame();
            end = t.GetUnrotatedEndFrame();
        }
        void Visit(const qnvRevolvedLinearToolTrace& t) override { Ends(t); }
        void Visit(const qnvGeneralLinearToolTrace& t) override { Ends(t); }
        void Visit(const qnvToolTrace&) override
        {
            throw misc::qnException(0, L"Unknown tool-trace in TipIsMovingStartOrientationDownwards!");
        }
        Frame start, end;
        bool grinding = false;
    };
    Visitor visitor;
    trace.Accept(visitor);
    if (visitor.grinding)
        return true;
    Point t = visitor.end.position - visitor.start.position;
    // Normalising turns the tolerance from a length into a limit on the cosine. A move of (0.3, 0,
    // 0.4) along a +Z axis gives 0.4 as it is and 0.8 normalised, so with tolerance 0.5 the answer
    // changes from true to false. A zero move is left alone to avoid dividing by zero.
    if (normalize && !(t.x == 0.0f && t.y == 0.0f && t.z == 0.0f))
    {
        const float length = t.GetLength();
        t = Point(t.x / length, t.y / length, t.z / length);
    }
    // Only the axis at the start counts, even if the tool tilts on the way. A move at right angles
    // to it gives 0 and passes for any tolerance that is not negative.
    return t.Dot(GetToolAxis(visitor.start)) <= tolerance;
}

// Through the revolved trace, this is false whenever the tool axis changes between the ends,
// whatever the tolerance.
bool IsPlanarToOrientation(const qnvGeneralLinearToolTrace& trace, float tolerance)
{
    return qnvRevolvedLinearToolTrace(trace).IsPlanarToOrientation(tolerance);
}
} // namespace ToolTraceUtil
} // namespace Ardeval
