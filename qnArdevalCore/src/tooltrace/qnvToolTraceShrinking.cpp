/*
 * Cuts a tool trace down to a parameter range and measures how far the tool tip travels along one.
 * Both jobs dispatch on the concrete trace kind through a visitor and rebuild the path with the
 * matching interpolator. Shrinking reads positions from that interpolator and writes them back
 * through the trace's setters, while measuring leaves the trace as it was. Sweep helices go
 * through the same interpolator helper in both jobs, so a shrunk trace and its length follow the
 * same curve. Trace kinds without a handler end in an exception.
 */
#include <qnArdevalCore/tooltrace/qnvToolTraceShrinking.h>

#include "ToolTraceFrames.h"

#include <qnArdevalCore/turning/qnvTurningTransformations.h>

#include <qnArdevalUtil/qnvCutInterpolator.h>

#include <misc/qnException.h>

#include <algorithm>
#include <cmath>

namespace Ardeval
{
namespace turning = qnvTurningTransformations;
using Frame = qnvToolTrace::Frame;
using Point = qnvToolTrace::Point;

namespace
{
// The arc-sweep interpolator of a sweep, its centre moved along the axis into
// the start's plane: the interpolator measures the radius from the centre,
// which is the radius only there. The path is the same.
ArdevalUtil::qnvArcSweepCutInterpolator SweepInterpolator(const Frame& start, float sweepAngle,
                                                          const Point& center, const Point& normal,
                                                          float heightChange, float radiusChange)
{
    Point inPlane = center;
    // A zero normal has no direction to project on, so the centre is then used as given. Otherwise
    // the centre slides along the axis: with centre (0,0,0), normal (0,0,2) and start (5,0,3) the
    // shift is 3, the centre becomes (0,0,3) and the radius is 5 instead of about 5.83.
    if (normal.GetLength2() > 0.0f)
    {
        const Point axis = normal * (1.0f / normal.GetLength());
        inPlane = center + axis * (start.position - center).Dot(axis);
    }
    return ArdevalUtil::qnvArcSweepCutInterpolator(start, sweepAngle, inPlane, normal, heightChange,
                                                   radiusChange, false);
}

ArdevalUtil::qnvArcSweepCutInterpolator SweepInterpolator(const qnvSweepHelixToolTrace& t)
{
    return SweepInterpolator(t.GetStartFrame(), t.GetSweepAngle(), t.GetCenter(), t.GetNormal(),
                             t.GetHeightChange(), t.GetRadiusChange());
}

ArdevalUtil::qnvArcCutInterpolator ArcInterpolator(const qnvTwoPointHelixToolTrace& t)
{
    Point normal = t.GetNormal();
    return ArdevalUtil::qnvArcCutInterpolator(t.GetStartFrame(), t.GetEndFrame(), t.GetCenter(), normal);
}

float ThreadLength(const qnvThreadToolTrace& t)
{
    const Frame start = t.GetStoredStartFrame();
    const Frame unrotated = t.GetUnrotatedEndFrame();
    const float travelled = (unrotated.position - start.position).GetLength();
    // Without pitch the angle below would divide by zero, and the path is the straight travel
    // itself.
    if (t.HasZeroPitch())
        return travelled;
    const int axis = t.GetTurningAxis();
    const Point s = turning::Transform_To_TurningAxisIsX_System(start.position, axis);
    const Point u = turning::Transform_To_TurningAxisIsX_System(unrotated.position, axis);
    const float radiusChange = std::sqrt(u.y * u.y + u.z * u.z) - std::sqrt(s.y * s.y + s.z * s.z);
    // One full turn per pitch: 10 travelled at pitch 2 sweeps 1800 degrees, five turns. The
    // turning axis runs through the origin, so the distance of start and end from it in the
    // axis-is-X system gives the radius change of a tapered thread, and the x difference gives the
    // height.
    return std::fabs(SweepInterpolator(t.GetStartFrame(), 360.0f * travelled / t.GetPitch(), Point(0, 0, 0),
                                       turning::GetTurningAxisVector(axis), u.x - s.x, radiusChange)
                         .GetLength());
}
} // namespace

void qnvToolTraceShrinking::Shrink(qnvToolTrace& trace, float tStart, float tEnd)
{
    if (tStart > tEnd)
        throw misc::qnException(0, L"tStart <= tEnd not assured in qnvToolTraceShrinking::Shrink!");
    if (tStart > 1.0f || tEnd < 0.0f)
        throw misc::qnException(0,
                                L"tStart <= 1 and tEnd >= 0 not assured in qnvToolTraceShrinking::Shrink!");
    // A range that sticks out of the trace is cut to it: -0.5 to 0.5 becomes 0 to 0.5. The two
    // checks above guarantee a <= b afterwards; equal values are accepted and leave a trace of no
    // extent.
    const float a = std::max(tStart, 0.0f);
    const float b = std::min(tEnd, 1.0f);

    // Each kind computes its new values before it writes any.
    struct Visitor : qnvToolTraceVisitorSetter
    {
        // A local class cannot use the enclosing function's variables, so the range is copied in.
        Visitor(float a_, float b_) : a(a_), b(b_) {}
        void Visit(qnvGeneralLinearToolTrace& t) override
        {
            const ArdevalUtil::qnvLinearCutInterpolator line(t.GetStartFrame(), t.GetEndFrame());
            t.SetFrames(line.GetPositionAt(a), line.GetPositionAt(b));
        }
        void Visit(qnvRevolvedLinearToolTrace& t) override
        {
            const ArdevalUtil::qnvLinearCutInterpolator line(t.GetStartFrame(), t.GetEndFrame());
            const Frame start = line.GetPositionAt(a), end = line.GetPositionAt(b);
            // The setters take a position and a tool axis, so the axis is drawn from the
            // interpolated frame.
            t.SetStart(start.position, GetToolAxis(start));
            t.SetEnd(end.position, GetToolAxis(end));
        }
        void Visit(qnvTwoPointHelixToolTrace& t) override
        {
            const ArdevalUtil::qnvArcCutInterpolator arc = ArcInterpolator(t);
            const Frame start = arc.GetPositionAt(a), end = arc.GetPositionAt(b);
            // Centre and normal stay, so the new end frames lie on the same arc.
            t.SetStartFrame(start);
            t.SetEndFrame(end);
        }
        void Visit(qnvSweepHelixToolTrace& t) override
        {
            const Frame start = SweepInterpolator(t).GetPositionAt(a);
            // Angle, height and radius change linearly over the sweep, so all three scale by the
            // kept share. From 0.25 to 0.75 a sweep of 180 degrees rising 10 becomes 90 degrees
            // rising 5.
            const float d = b - a;
            t.SetStartFrame(start);
            t.SetSweep(d * t.GetSweepAngle(), d * t.GetHeightChange(), d * t.GetRadiusChange());
        }
        void Visit(qnvThreadToolTrace& t) override
        {
            // Along the straight travel to the unrotated end: the far frame's
            // angle about the axis does not count, so the line to it would
            // leave the thread's radius.
            const Frame start = t.GetStoredStartFrame();
            const ArdevalUtil::qnvLinearCutInterpolator line(start, t.GetUnrotatedEndFrame());
            const Frame newStart = line.GetPositionAt(a), newFar = line.GetPositionAt(b);
            // The offset advances by the length cut off at the front, which keeps the remaining
            // thread in phase: offset 1, length 10 and a = 0.25 give 3.5. With zero pitch there is
            // no phase to keep.
            const float offset = t.HasZeroPitch() ? t.GetOffset() : t.GetOffset() + line.GetLength() * a;
            t.SetStoredStartFrame(newStart);
            t.SetFarFrame(newFar);
            t.SetOffset(offset);
        }
        void Visit(qnvToolTrace&) override
        {
            throw misc::qnException(0, L"Unknown qnvToolTrace type in qnvToolTraceShrinking::Shrink!");
        }
        float a, b;
    };
    Visitor visitor(a, b);
    trace.Accept(visitor);
}

namespace ToolTraceUtil
{
float ComputeTipTranslationLength(const qnvToolTrace& trace)
{
    struct Visitor : qnvToolTraceVisitor
    {
        void Visit(const qnvGrindingThreadToolTrace&) override
        {
            throw misc::qnException(0, L"ComputeTipTranslationLength for qnvGrindingThreadToolTrace is not "
                                       L"implemented yet");
        }
        void Visit(const qnvSweepHelixToolTrace& t) override
        {
            length = std::fabs(SweepInterpolator(t).GetLength());
        }
        void Visit(const qnvTwoPointHelixToolTrace& t) override { length = ArcInterpolator(t).GetLength(); }
        void Visit(const qnvThreadToolTrace& t) override { length = ThreadLength(t); }
        void Visit(const qnvRevolvedLinearToolTrace& t) override
        {
            length = (t.GetEndPosition().position - t.GetStartPosition().position).GetLength();
        }
        void Visit(const qnvGeneralLinearToolTrace& t) override
        {
            length = (t.GetEndFrame().position - t.GetStartFrame().position).GetLength();
        }
        void Visit(const qnvToolTrace&) override
        {
            throw misc::qnException(0, L"Unknown qnvToolTrace type in ComputeTipTranslationLength!");
        }
        // A value no real length can have. Each handler above either overwrites it or throws.
        float length = -3e38f;
    };
    Visitor visitor;
    trace.Accept(visitor);
    return visitor.length;
}
} // namespace ToolTraceUtil
} // namespace Ardeval
