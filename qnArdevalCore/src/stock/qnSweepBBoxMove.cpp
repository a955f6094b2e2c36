#include <qnArdevalCore/stock/qnSweepBBoxMove.h>

#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/diagnostics/qnvToolBehavior.h>
#include <qnArdevalCore/stock/qnvWorkpiece.h>
#include <qnArdevalCore/tooltrace/ToolElementProfileData.h>
#include <qnArdevalCore/tooltrace/qnvAdditionalToolData.h>
#include <qnArdevalCore/tooltrace/qnvCollisionHandling.h>
#include <qnArdevalCore/tooltrace/qnvPosition.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>
#include <qnArdevalCore/tooltrace/qnvToolTraceCreator.h>
#include <qnArdevalCore/turning/qnvTurningTransformations.h>

#include <tools/qnExtrudedSolidDefinition.h>
#include <tools/qnWireSolidDefinition.h>

#include <misc/qnException.h>

#include <algorithm>
#include <cmath>

namespace Ardeval
{
namespace qnSweepBBox
{
namespace
{
const Point kToolAxis(0.0f, 0.0f, 1.0f);

Point AxisOf(const Frame& frame)
{
    return MATH::Quaternion<float>::Rotate(frame.orientation, kToolAxis);
}

// The parameter range along the unit direction over which the line through
// the point can lie in the box: the slab of the box's corner projections.
// It holds the clip of every parallel line, so the box of the range's ends
// at a piece's start and end covers the wire between them.
void ProjectBox(const Box& box, const Point& point, const Point& direction, float& t0, float& t1)
{
    t0 = 3e38f;
    t1 = -3e38f;
    for (int corner = 0; corner < 8; ++corner)
    {
        const Point c((corner & 1) ? box.max.x : box.min.x, (corner & 2) ? box.max.y : box.min.y,
                      (corner & 4) ? box.max.z : box.min.z);
        const float t = (c - point).Dot(direction);
        t0 = std::min(t0, t);
        t1 = std::max(t1, t);
    }
}

void AddWireEnds(Box& box, const Frame& frame, const Box& field)
{
    const qnvPosition position(frame.position, AxisOf(frame));
    float t0 = 0.0f, t1 = 0.0f;
    ProjectBox(field, position.position, position.direction, t0, t1);
    box.AddPoint(position.MovedAlongDirection(t0).position);
    box.AddPoint(position.MovedAlongDirection(t1).position);
}

// The rule by which the cylinder sweep takes its translation form.
bool SameAxisForSweep(const Point& a, const Point& b)
{
    return std::fabs(a.x - b.x) < 1e-6f && std::fabs(a.y - b.y) < 1e-6f && std::fabs(a.z - b.z) < 1e-6f;
}

bool SameDirection(const Point& a, const Point& b)
{
    const Point d = a - b;
    return d.Dot(d) <= 1e-12f;
}

// Into the caller's buffer; the chord tolerance.
float Linearize(const qnvToolTrace& trace, qnvWorkpiece& stock, int turningAxis, Pieces& pieces)
{
    return ToolTraceUtil::ConvertToGeneralLinearToolTrace(trace, pieces, stock, turningAxis);
}
} // namespace

Box ComputeLocalBoxSweep(const Pieces& pieces, const Box& localBox)
{
    Box box;
    for (const qnvGeneralLinearToolTrace& piece : pieces)
        box += ComputeLocalBoxBetweenFrames(piece.GetStartFrame(), piece.GetEndFrame(), localBox);
    return box;
}

Box ComputeUsingToolElementBBox(const Pieces& pieces, const qnvToolElement& element,
                                const qnvAdditionalToolData& toolData)
{
    if (!toolData.HasElementData(element.GetElementId()))
        throw misc::qnException(0, misc::MakeErrorMessage("Ardeval::qnSweepBBox::ComputeUsingToolElementBBox",
                                                          L"Missing precomputed data!"));
    const Box& local = toolData.GetToolElementData(element.GetElementId()).box;
    if (!local.IsInitialized())
        return Box();
    return ComputeLocalBoxSweep(pieces, local);
}

Box ComputeUsingRevolvedProfile(const Pieces& pieces, float diameter, float height, float axialStart)
{
    const float radius = diameter / 2.0f;
    if (!(radius > 0.0f) || !(height > 0.0f))
        return Box();
    Box cylinderBox;
    cylinderBox.min = Point(-radius, -radius, axialStart);
    cylinderBox.max = Point(radius, radius, axialStart + height);
    Box box;
    for (const qnvGeneralLinearToolTrace& piece : pieces)
    {
        const Frame start = piece.GetStartFrame(), end = piece.GetEndFrame();
        const Point a0 = AxisOf(start), a1 = AxisOf(end);
        // The swing form takes the axis along the great circle and the lower
        // end along the chord; a slerped orientation with spin, or an end
        // above the tip, leaves both. The cylinder's local box between the
        // frames bounds the real motion.
        if (SameAxisForSweep(a0, a1))
            box += ComputeCylinderSweep(start.position + a0 * axialStart, end.position + a1 * axialStart, a0,
                                        a1, radius, height);
        else
            box += ComputeLocalBoxBetweenFrames(start, end, cylinderBox);
    }
    return box;
}

Box ComputeUsingRevolvedProfile(const Pieces& pieces, const cadcam::ToolElementProfileData& profile)
{
    return ComputeUsingRevolvedProfile(pieces, profile.GetDiameter(), profile.GetHeight(),
                                       profile.GetBottom());
}

Box ComputeBodyOfRevolution(const Box& box, int turningAxis)
{
    if (!box.IsInitialized())
        return Box();
    const Point lo = qnvTurningTransformations::Transform_To_TurningAxisIsX_System(box.min, turningAxis);
    const Point hi = qnvTurningTransformations::Transform_To_TurningAxisIsX_System(box.max, turningAxis);
    const float y = std::max(std::fabs(lo.y), std::fabs(hi.y));
    const float z = std::max(std::fabs(lo.z), std::fabs(hi.z));
    const float r = std::sqrt(y * y + z * z);
    const Point from = qnvTurningTransformations::Transform_From_TurningAxisIsX_System(
        Point(std::min(lo.x, hi.x), -r, -r), turningAxis);
    const Point to = qnvTurningTransformations::Transform_From_TurningAxisIsX_System(
        Point(std::max(lo.x, hi.x), r, r), turningAxis);
    Box result;
    result.AddPoint(from);
    result.AddPoint(to);
    return result;
}

Box ComputeUsingExtrudedProfileInTurning(const Pieces& pieces,
                                         const cadcam::qnExtrudedSolidDefinition<double>& solid,
                                         int turningAxis)
{
    if (pieces.empty())
        return Box();
    std::vector<Point> corners;
    for (const cadcam::qn2dContour<double>& contour : solid.GetPlanarProfile().contours)
    {
        const cadcam::qn2dBoundingBox<double> b = contour.GetBoundingBox();
        if (!b.IsInitialized())
            continue;
        const float x0 = float(b.min.x), x1 = float(b.max.x), y0 = float(b.min.y), y1 = float(b.max.y);
        corners.insert(corners.end(),
                       {Point(x0, 0.0f, y0), Point(x0, 0.0f, y1), Point(x1, 0.0f, y0), Point(x1, 0.0f, y1)});
    }
    float axialMin = 3e38f, axialMax = -3e38f, radiusSquared = -1.0f;
    const auto collect = [&](const Frame& world)
    {
        const Frame frame = qnvTurningTransformations::TransformFrameToTurningSystem(world, turningAxis);
        for (const Point& corner : corners)
        {
            const Point p = MATH::Quaternion<float>::Rotate(frame.orientation, corner) + frame.position;
            axialMin = std::min(axialMin, p.x);
            axialMax = std::max(axialMax, p.x);
            radiusSquared = std::max(radiusSquared, p.y * p.y + p.z * p.z);
        }
    };
    for (const qnvGeneralLinearToolTrace& piece : pieces)
        collect(piece.GetStartFrame());
    collect(pieces.back().GetEndFrame());
    if (radiusSquared < 0.0f)
        return Box();
    const float r = std::sqrt(radiusSquared);
    Box result;
    result.AddPoint(qnvTurningTransformations::Transform_From_TurningAxisIsX_System(Point(axialMin, -r, -r),
                                                                                    turningAxis));
    result.AddPoint(
        qnvTurningTransformations::Transform_From_TurningAxisIsX_System(Point(axialMax, r, r), turningAxis));
    return result;
}

Box ComputeUsingWireSolid(const Pieces& pieces, const cadcam::qnWireSolidDefinition<double>& wire,
                          const qnvWorkpiece& stock)
{
    const float thickness = float(wire.GetDiameter());
    Box field = stock.GetFieldBox();
    if (pieces.empty() || !field.IsInitialized())
        return Box();
    field.Inflate(thickness, thickness, thickness);
    Box box;
    for (const qnvGeneralLinearToolTrace& piece : pieces)
    {
        const Frame start = piece.GetStartFrame(), end = piece.GetEndFrame();
        // A wire that turns sweeps a curved surface the end lines do not
        // bound; the grown field box always does.
        if (!SameDirection(AxisOf(start), AxisOf(end)))
            return field;
        AddWireEnds(box, start, field);
        AddWireEnds(box, end, field);
    }
    box.Inflate(thickness, thickness, thickness);
    return box;
}

void DrawSweepBoxes(const Pieces& pieces, const Box& localBox, const Box& sweepBox, int elementType)
{
    if (!localBox.IsInitialized() || pieces.empty())
        return;
    const int label = elementType - 1;
    qnvDebugDrawGroup& group = GetDebugDrawGroup(L"sweepBBoxes", 0);
    group.SetLayer(2).SetYellow(1.0f);
    group.AddBox(ComputeOrientedLocalBoxAtFrame(pieces.front().GetStartFrame(), localBox), true);
    group.AddBox(ComputeOrientedLocalBoxAtFrame(pieces.back().GetEndFrame(), localBox), true);
    group.AddNumber(label, localBox.max);
    group.SetRed(1.0f).AddBoxEdges(sweepBox).AddNumber(label, sweepBox.max);
}

Box ComputeForToolElement(const qnvToolTrace& trace, const qnvToolElement& element,
                          const ArdevalUtil::qnvToolElementBehavior& behavior,
                          const qnvAdditionalToolData& toolData, const MoveContext& context,
                          float safetyDistance, qnvWorkpiece& stock, Pieces& pieces,
                          const cadcam::qnTool& /*convertedTool*/)
{
    const float tolerance = Linearize(trace, stock, context.turningAxis, pieces);
    const std::uint64_t key = element.GetElementId();
    bool revolvedBody = false;
    Box box;
    const cadcam::qnWireSolidDefinition<double>* wire =
        dynamic_cast<const cadcam::qnWireSolidDefinition<double>*>(element.GetSolid());
    if (toolData.HasToolElementProfileData(key))
        box = ComputeUsingRevolvedProfile(pieces, toolData.GetToolElementProfileData(key));
    else if (toolData.HasExtrudedToolElementData(key) && context.turning)
    {
        box = ComputeUsingExtrudedProfileInTurning(pieces, *toolData.GetExtrudedToolElementData(key),
                                                   context.turningAxis);
        revolvedBody = true;
    }
    else if (wire != nullptr)
        box = ComputeUsingWireSolid(pieces, *wire, stock);
    else
        box = ComputeUsingToolElementBBox(pieces, element, toolData);
    if (!box.IsInitialized())
        return Box();
    box.Inflate(tolerance, tolerance, tolerance);
    if (!box.IsInitialized())
        return Box();
    if (context.turning && !revolvedBody)
        box = ComputeBodyOfRevolution(box, context.turningAxis);
    if (behavior.IsSafetyDistanceChecked)
        box.Inflate(safetyDistance, safetyDistance, safetyDistance);
    if (!box.IsInitialized())
        return Box();
    if (context.debugDraw)
    {
        const Box local = toolData.HasElementData(key) ? toolData.GetToolElementData(key).box : Box();
        DrawSweepBoxes(pieces, local, box, element.GetElementType());
    }
    return box;
}

Box ComputeForToolElement(const qnvToolTrace& trace, const qnvToolElement& element,
                          const ArdevalUtil::qnvToolElementBehavior& behavior,
                          const qnvAdditionalToolData& toolData, const MoveContext& context,
                          float safetyDistance, qnvWorkpiece& stock, const cadcam::qnTool& convertedTool)
{
    Pieces pieces;
    return ComputeForToolElement(trace, element, behavior, toolData, context, safetyDistance, stock, pieces,
                                 convertedTool);
}

Box ComputeForToolMove(const qnvToolTrace& trace, const MoveOfTool& move, const qnvTool& tool,
                       const qnvAdditionalToolData& toolData, const MoveContext& context, qnvWorkpiece& stock,
                       const qnvCollisionHandling::SafetyDistances& safety, bool includeAll, Pieces& pieces)
{
    pieces.clear();
    if (move.moveNumber < 0)
    {
        QNV_DEBUG_LINE(L"moveNumber must not be smaller 0!");
        return Box();
    }
    const ArdevalUtil::qnvToolBehavior& behavior =
        toolData.GetToolBehavior(static_cast<std::uint64_t>(move.moveNumber), move.toolIndex);
    const cadcam::qnTool& converted = tool.GetTool();
    Box result;
    for (const qnvToolElementPointer& pointer : tool.GetElements())
    {
        const qnvToolElement& element = *pointer;
        if (!toolData.HasElementData(element.GetElementId()))
            continue;
        const std::int32_t type = element.GetElementType();
        const ArdevalUtil::qnvToolElementBehavior& elementBehavior =
            *ArdevalUtil::qnvToolBehavior::GetToolElementBehavior(behavior, type);
        const float distance = qnvCollisionHandling::GetToolElementSafetyDistance(type, safety);
        if (!elementBehavior.RemovesMaterial && !includeAll)
            continue;
        result += ComputeForToolElement(trace, element, elementBehavior, toolData, context, distance, stock,
                                        pieces, converted);
    }
    return result;
}

Box ComputeForToolMove(const qnvToolTrace& trace, const MoveOfTool& move, const qnvTool& tool,
                       const qnvAdditionalToolData& toolData, const MoveContext& context, qnvWorkpiece& stock,
                       const qnvCollisionHandling::SafetyDistances& safety, bool includeAll)
{
    Pieces pieces;
    return ComputeForToolMove(trace, move, tool, toolData, context, stock, safety, includeAll, pieces);
}
} // namespace qnSweepBBox
} // namespace Ardeval
