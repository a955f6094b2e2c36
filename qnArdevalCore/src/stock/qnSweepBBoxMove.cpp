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

#include <boost/container/small_vector.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <typeinfo>
#include <vector>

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

// The sweeps of the element bases below take the pieces a run at a time;
// their box over all runs is the box over all pieces at once.

class RevolvedSweep
{
public:
    RevolvedSweep(float diameter, float height, float axialStart)
        : m_radius(diameter / 2.0f), m_height(height), m_axialStart(axialStart)
    {
        m_cylinderBox.min = Point(-m_radius, -m_radius, axialStart);
        m_cylinderBox.max = Point(m_radius, m_radius, axialStart + height);
    }
    void Add(const Pieces& pieces)
    {
        if (!IsUsable())
            return;
        for (const qnvGeneralLinearToolTrace& piece : pieces)
        {
            const Frame start = piece.GetStartFrame(), end = piece.GetEndFrame();
            const Point a0 = AxisOf(start), a1 = AxisOf(end);
            // The swing form takes the axis along the great circle and the lower
            // end along the chord; a slerped orientation with spin, or an end
            // above the tip, leaves both. The cylinder's local box between the
            // frames bounds the real motion.
            if (SameAxisForSweep(a0, a1))
                m_box += ComputeCylinderSweep(start.position + a0 * m_axialStart,
                                              end.position + a1 * m_axialStart, a0, a1, m_radius, m_height);
            else
                m_box += ComputeLocalBoxBetweenFrames(start, end, m_cylinderBox);
        }
    }
    Box Result() const { return IsUsable() ? m_box : Box(); }

private:
    bool IsUsable() const { return m_radius > 0.0f && m_height > 0.0f; }

    float m_radius;
    float m_height;
    float m_axialStart;
    Box m_cylinderBox;
    Box m_box;
};

class ExtrudedTurningSweep
{
public:
    ExtrudedTurningSweep(const cadcam::qnExtrudedSolidDefinition<double>& solid, int turningAxis)
        : m_turningAxis(turningAxis)
    {
        for (const cadcam::qn2dContour<double>& contour : solid.GetPlanarProfile().contours)
        {
            const cadcam::qn2dBoundingBox<double> b = contour.GetBoundingBox();
            if (!b.IsInitialized())
                continue;
            const float x0 = float(b.min.x), x1 = float(b.max.x), y0 = float(b.min.y), y1 = float(b.max.y);
            m_corners.insert(m_corners.end(), {Point(x0, 0.0f, y0), Point(x0, 0.0f, y1), Point(x1, 0.0f, y0),
                                               Point(x1, 0.0f, y1)});
        }
    }
    void Add(const Pieces& pieces)
    {
        if (pieces.empty())
            return;
        for (const qnvGeneralLinearToolTrace& piece : pieces)
            Collect(piece.GetStartFrame());
        m_lastEnd = pieces.back().GetEndFrame();
        m_any = true;
    }
    Box Finish()
    {
        if (!m_any)
            return Box();
        Collect(m_lastEnd);
        if (m_radiusSquared < 0.0f)
            return Box();
        const float r = std::sqrt(m_radiusSquared);
        Box result;
        result.AddPoint(qnvTurningTransformations::Transform_From_TurningAxisIsX_System(
            Point(m_axialMin, -r, -r), m_turningAxis));
        result.AddPoint(qnvTurningTransformations::Transform_From_TurningAxisIsX_System(
            Point(m_axialMax, r, r), m_turningAxis));
        return result;
    }

private:
    void Collect(const Frame& world)
    {
        const Frame frame = qnvTurningTransformations::TransformFrameToTurningSystem(world, m_turningAxis);
        for (const Point& corner : m_corners)
        {
            const Point p = MATH::Quaternion<float>::Rotate(frame.orientation, corner) + frame.position;
            m_axialMin = std::min(m_axialMin, p.x);
            m_axialMax = std::max(m_axialMax, p.x);
            m_radiusSquared = std::max(m_radiusSquared, p.y * p.y + p.z * p.z);
        }
    }

    int m_turningAxis;
    std::vector<Point> m_corners;
    float m_axialMin = 3e38f;
    float m_axialMax = -3e38f;
    float m_radiusSquared = -1.0f;
    Frame m_lastEnd;
    bool m_any = false;
};

class WireSweep
{
public:
    WireSweep(const cadcam::qnWireSolidDefinition<double>& wire, const qnvWorkpiece& stock)
        : m_thickness(float(wire.GetDiameter())), m_field(stock.GetFieldBox())
    {
        m_fieldUsable = m_field.IsInitialized();
        m_field.Inflate(m_thickness, m_thickness, m_thickness);
    }
    void Add(const Pieces& pieces)
    {
        if (pieces.empty())
            return;
        m_any = true;
        if (!m_fieldUsable || m_whole)
            return;
        for (const qnvGeneralLinearToolTrace& piece : pieces)
        {
            const Frame start = piece.GetStartFrame(), end = piece.GetEndFrame();
            // A wire that turns sweeps a curved surface the end lines do not
            // bound; the grown field box always does.
            if (!SameDirection(AxisOf(start), AxisOf(end)))
            {
                m_whole = true;
                return;
            }
            AddWireEnds(m_box, start, m_field);
            AddWireEnds(m_box, end, m_field);
        }
    }
    Box Result() const
    {
        if (!m_any || !m_fieldUsable)
            return Box();
        if (m_whole)
            return m_field;
        Box box = m_box;
        box.Inflate(m_thickness, m_thickness, m_thickness);
        return box;
    }

private:
    float m_thickness;
    Box m_field;
    bool m_fieldUsable = false;
    bool m_any = false;
    bool m_whole = false;
    Box m_box;
};

class LocalBoxSweep
{
public:
    explicit LocalBoxSweep(const Box& localBox) : m_local(localBox) {}
    void Add(const Pieces& pieces)
    {
        for (const qnvGeneralLinearToolTrace& piece : pieces)
            m_box += ComputeLocalBoxBetweenFrames(piece.GetStartFrame(), piece.GetEndFrame(), m_local);
    }
    Box Result() const { return m_box; }

private:
    Box m_local;
    Box m_box;
};

const Box& CheckedLocalBox(const qnvToolElement& element, const qnvAdditionalToolData& toolData)
{
    if (!toolData.HasElementData(element.GetElementId()))
        throw misc::qnException(0, misc::MakeErrorMessage("Ardeval::qnSweepBBox::ComputeUsingToolElementBBox",
                                                          L"Missing precomputed data!"));
    return toolData.GetToolElementData(element.GetElementId()).box;
}

// One element's box along a move, by the first base that applies: revolved
// profile data, the extruded profile of a turning move, a wire solid, the
// element's precomputed local box. Fed the move's pieces a run at a time.
class ElementSweep
{
public:
    ElementSweep(const qnvToolElement& element, const ArdevalUtil::qnvToolElementBehavior& behavior,
                 const qnvAdditionalToolData& toolData, const MoveContext& context, float safetyDistance,
                 const qnvWorkpiece& stock)
        : m_element(element), m_behavior(behavior), m_toolData(toolData), m_context(context),
          m_safetyDistance(safetyDistance)
    {
        const std::uint64_t key = element.GetElementId();
        // The solid's cast only where the profile data decide nothing: it
        // walks the class tree for every other solid.
        const auto wire = [&]
        { return dynamic_cast<const cadcam::qnWireSolidDefinition<double>*>(element.GetSolid()); };
        if (const cadcam::ToolElementProfileData* profile = toolData.FindToolElementProfileData(key))
            m_revolved.emplace(profile->GetDiameter(), profile->GetHeight(), profile->GetBottom());
        else if (toolData.HasExtrudedToolElementData(key) && context.turning)
            m_extruded.emplace(*toolData.GetExtrudedToolElementData(key), context.turningAxis);
        else if (wire() != nullptr)
            m_wire.emplace(*wire(), stock);
        else
        {
            const Box& local = CheckedLocalBox(element, toolData);
            if (local.IsInitialized())
                m_local.emplace(local);
        }
    }

    void Add(const Pieces& pieces)
    {
        if (m_revolved)
            m_revolved->Add(pieces);
        else if (m_extruded)
            m_extruded->Add(pieces);
        else if (m_wire)
            m_wire->Add(pieces);
        else if (m_local)
            m_local->Add(pieces);
    }

    // first and last are the move's first start and last end frame, null
    // when the move gave no piece.
    Box Finish(float tolerance, const Frame* first, const Frame* last)
    {
        Box box;
        if (m_revolved)
            box = m_revolved->Result();
        else if (m_extruded)
            box = m_extruded->Finish();
        else if (m_wire)
            box = m_wire->Result();
        else if (m_local)
            box = m_local->Result();
        if (!box.IsInitialized())
            return Box();
        box.Inflate(tolerance, tolerance, tolerance);
        if (!box.IsInitialized())
            return Box();
        // The extruded profile of a turning move is a body of revolution already.
        if (m_context.turning && !m_extruded)
            box = ComputeBodyOfRevolution(box, m_context.turningAxis);
        if (m_behavior.IsSafetyDistanceChecked)
            box.Inflate(m_safetyDistance, m_safetyDistance, m_safetyDistance);
        if (!box.IsInitialized())
            return Box();
        if (m_context.debugDraw && first != nullptr && last != nullptr)
        {
            const std::uint64_t key = m_element.GetElementId();
            const Box local = m_toolData.HasElementData(key) ? m_toolData.GetToolElementData(key).box : Box();
            DrawSweepBoxes(*first, *last, local, box, m_element.GetElementType());
        }
        return box;
    }

private:
    const qnvToolElement& m_element;
    const ArdevalUtil::qnvToolElementBehavior& m_behavior;
    const qnvAdditionalToolData& m_toolData;
    const MoveContext& m_context;
    float m_safetyDistance;
    std::optional<RevolvedSweep> m_revolved;
    std::optional<ExtrudedTurningSweep> m_extruded;
    std::optional<WireSweep> m_wire;
    std::optional<LocalBoxSweep> m_local;
};

// A tool's element sweeps: the few of a usual tool without a heap block.
using ElementSweeps = boost::container::small_vector<ElementSweep, 4>;
using ElementPlans = boost::container::small_vector<ElementPlan, 4>;

// The plans of one move, wherever they are kept.
struct PlanRange
{
    const ElementPlan* first;
    const ElementPlan* last;
    const ElementPlan* begin() const { return first; }
    const ElementPlan* end() const { return last; }
    bool empty() const { return first == last; }
    std::size_t size() const { return static_cast<std::size_t>(last - first); }
};

// The element sweeps of the plans, made when the first run of pieces reaches
// them: a decision taken before that needs none.
class MoveSweeps
{
public:
    MoveSweeps(const PlanRange& plans, const qnvAdditionalToolData& toolData, const MoveContext& context,
               const qnvWorkpiece& stock)
        : m_plans(plans), m_toolData(toolData), m_context(context), m_stock(stock)
    {
    }
    ElementSweeps& Get()
    {
        if (m_sweeps.empty())
        {
            m_sweeps.reserve(m_plans.size());
            for (const ElementPlan& plan : m_plans)
                m_sweeps.emplace_back(*plan.element, *plan.behavior, m_toolData, m_context,
                                      plan.safetyDistance, m_stock);
        }
        return m_sweeps;
    }

private:
    PlanRange m_plans;
    const qnvAdditionalToolData& m_toolData;
    const MoveContext& m_context;
    const qnvWorkpiece& m_stock;
    ElementSweeps m_sweeps;
};

// Hands the pieces of one conversion to every element's sweep a run at a
// time, so a move of any length keeps no more than one run.
class RunSink final : public ToolTraceUtil::qnvLinearPieceSink
{
public:
    static constexpr std::size_t kRunLength = 1024;

    RunSink(Pieces& run, MoveSweeps& sweeps) : m_run(run), m_sweeps(sweeps)
    {
        m_run.clear();
        m_run.reserve(kRunLength);
    }
    void Append(const qnvGeneralLinearToolTrace& piece) override
    {
        if (!m_any)
        {
            m_first = piece.GetStartFrame();
            m_firstEnd = piece.GetEndFrame();
            m_any = true;
        }
        if (m_run.size() == kRunLength)
        {
            Feed();
            m_run.clear();
        }
        m_run.push_back(piece);
    }
    // The last run stays in the buffer: a short move's pieces, as before.
    void Finish() { Feed(); }
    const Frame* First() const { return m_any ? &m_first : nullptr; }
    const Frame* FirstEnd() const { return m_any ? &m_firstEnd : nullptr; }
    const Frame* Last() const { return m_any ? &m_last : nullptr; }

private:
    void Feed()
    {
        if (m_run.empty())
            return;
        m_last = m_run.back().GetEndFrame();
        for (ElementSweep& sweep : m_sweeps.Get())
            sweep.Add(m_run);
    }

    Pieces& m_run;
    MoveSweeps& m_sweeps;
    Frame m_first;
    Frame m_firstEnd;
    Frame m_last;
    bool m_any = false;
};

// Whether the point test applies to the element: the box of a revolved
// element, usable and finite, grown by no negative safety distance, holds
// the centre of its lower end face at the move's start for a chord
// tolerance >= 0 and a move not turning.
void PlanHeldPoint(ElementPlan& plan, const qnvAdditionalToolData& toolData)
{
    plan.heldPoint = false;
    if (plan.behavior->IsSafetyDistanceChecked && !(plan.safetyDistance >= 0.0f))
        return;
    const cadcam::ToolElementProfileData* profile =
        toolData.FindToolElementProfileData(plan.element->GetElementId());
    if (profile == nullptr)
        return;
    const float radius = profile->GetDiameter() / 2.0f, height = profile->GetHeight();
    plan.axialStart = profile->GetBottom();
    plan.heldPoint = radius > 0.0f && height > 0.0f && std::isfinite(radius) && std::isfinite(height) &&
                     std::isfinite(plan.axialStart);
}

// The element loop: the elements with element data that take part, each
// with its safety distance (an unknown element type is refused by its text)
// and behaviour, in the tool's order.
template <typename Plans>
void PlanElements(Plans& plans, const qnvTool& tool, const qnvAdditionalToolData& toolData,
                  const ArdevalUtil::qnvToolBehavior& behavior,
                  const qnvCollisionHandling::SafetyDistances& safety, bool includeAll)
{
    plans.clear();
    plans.reserve(tool.GetElements().size());
    for (const qnvToolElementPointer& pointer : tool.GetElements())
    {
        const qnvToolElement& element = *pointer;
        if (!toolData.HasElementData(element.GetElementId()))
            continue;
        const std::int32_t type = element.GetElementType();
        // The distance first: an unknown element type is refused by its text.
        const float distance = safety.GetForToolElement(type);
        const ArdevalUtil::qnvToolElementBehavior& elementBehavior =
            *ArdevalUtil::qnvToolBehavior::GetToolElementBehavior(behavior, type);
        if (!elementBehavior.RemovesMaterial && !includeAll)
            continue;
        ElementPlan plan;
        plan.element = &element;
        plan.behavior = &elementBehavior;
        plan.safetyDistance = distance;
        PlanHeldPoint(plan, toolData);
        plans.push_back(plan);
    }
}

inline bool Holds(const Box& box, const Point& p)
{
    return p.x >= box.min.x && p.x <= box.max.x && p.y >= box.min.y && p.y <= box.max.y && p.z >= box.min.z &&
           p.z <= box.max.z;
}

// Boxes that touch meet.
bool Misses(const Box& a, const Box& b)
{
    return a.min.x > b.max.x || a.min.y > b.max.y || a.min.z > b.max.z || b.min.x > a.max.x ||
           b.min.y > a.max.y || b.min.z > a.max.z;
}

// Whether a point the union of the plans' boxes holds lies in the target,
// the move's first piece from firstStart to firstEnd: the union holds each
// element's box, and the box the point of a revolved element whose first
// piece keeps its axis (the translation or swing form, grown on every side
// by a radius part >= 0).
inline bool SameBits(const MATH::Quaternion<float>& a, const MATH::Quaternion<float>& b)
{
    const float x[4] = {a.w, a.x, a.y, a.z}, y[4] = {b.w, b.x, b.y, b.z};
    return std::memcmp(x, y, sizeof x) == 0;
}

struct PlainAxes
{
    Point operator()(const Frame& frame) const { return AxisOf(frame); }
};

struct KeptAxes
{
    ToolPlan& plan;
    Point operator()(const Frame& frame) const { return plan.AxisOf(frame); }
};

template <typename Axes>
[[gnu::always_inline]] inline bool HeldPointInTarget(const PlanRange& plans, const Frame& firstStart,
                                                     const Frame& firstEnd, const Box& target,
                                                     const Axes& axes)
{
    // A piece that keeps its orientation's bits keeps its axis.
    const Point a0 = axes(firstStart);
    const Point a1 = SameBits(firstStart.orientation, firstEnd.orientation) ? a0 : axes(firstEnd);
    if (!SameAxisForSweep(a0, a1))
        return false;
    for (const ElementPlan& plan : plans)
        if (plan.heldPoint && Holds(target, firstStart.position + a0 * plan.axialStart))
            return true;
    return false;
}

// A straight trace is its own single piece, chord tolerance 0: its
// conversion cannot fail, so the point decides before it.
template <typename Axes>
[[gnu::always_inline]] inline bool StraightHeldPointInTarget(const qnvToolTrace& trace,
                                                             const PlanRange& plans, const Box& target,
                                                             const Axes& axes)
{
    if (typeid(trace) != typeid(qnvGeneralLinearToolTrace))
        return false;
    const qnvGeneralLinearToolTrace& line = static_cast<const qnvGeneralLinearToolTrace&>(trace);
    return HeldPointInTarget(plans, line.qnvGeneralLinearToolTrace::GetStartFrame(),
                             line.qnvGeneralLinearToolTrace::GetEndFrame(), target, axes);
}

// The move's box over the plans; with a target, it stops once a point the
// box must hold lies in the target (met set, the box not made). Every
// failure and debug line comes before that point, as without a target.
template <typename Axes>
[[gnu::noinline]] Box SweepPlans(const qnvToolTrace& trace, const PlanRange& plans,
                                 const qnvAdditionalToolData& toolData, const MoveContext& context,
                                 qnvWorkpiece& stock, Pieces& pieces, const Box* target, bool& met,
                                 const Axes& axes, bool straightTested = false)
{
    if (plans.empty())
        return Box();
    // Drawing needs the boxes.
    const bool pointTest = target != nullptr && !context.turning && !context.debugDraw;
    if (pointTest && !straightTested && StraightHeldPointInTarget(trace, plans, *target, axes))
    {
        met = true;
        return Box();
    }
    // One pass over the move for all elements; no piece is kept beyond its run.
    MoveSweeps sweeps(plans, toolData, context, stock);
    RunSink sink(pieces, sweeps);
    const float tolerance =
        ToolTraceUtil::ConvertToGeneralLinearToolTrace(trace, sink, stock, context.turningAxis);
    if (pointTest && sink.First() != nullptr && tolerance >= 0.0f &&
        HeldPointInTarget(plans, *sink.First(), *sink.FirstEnd(), *target, axes))
    {
        met = true;
        return Box();
    }
    sink.Finish();
    Box result;
    for (ElementSweep& sweep : sweeps.Get())
        result += sweep.Finish(tolerance, sink.First(), sink.Last());
    return result;
}

// Before the element loop: a negative move number gives the empty box.
inline bool RefusedMoveNumber(const MoveOfTool& move, Pieces& pieces)
{
    pieces.clear();
    if (move.moveNumber >= 0)
        return false;
    QNV_DEBUG_LINE(L"moveNumber must not be smaller 0!");
    return true;
}

Box SweepMove(const qnvToolTrace& trace, const MoveOfTool& move, const qnvTool& tool,
              const qnvAdditionalToolData& toolData, const MoveContext& context, qnvWorkpiece& stock,
              const qnvCollisionHandling::SafetyDistances& safety, bool includeAll, Pieces& pieces,
              const ArdevalUtil::qnvToolBehavior* known, const Box* target, bool& met)
{
    met = false;
    if (RefusedMoveNumber(move, pieces))
        return Box();
    const ArdevalUtil::qnvToolBehavior& behavior =
        known != nullptr
            ? *known
            : toolData.GetToolBehavior(static_cast<std::uint64_t>(move.moveNumber), move.toolIndex);
    (void)tool.GetTool();
    ElementPlans plans;
    PlanElements(plans, tool, toolData, behavior, safety, includeAll);
    return SweepPlans(trace, PlanRange{plans.data(), plans.data() + plans.size()}, toolData, context, stock,
                      pieces, target, met, PlainAxes());
}
} // namespace

Box ComputeLocalBoxSweep(const Pieces& pieces, const Box& localBox)
{
    LocalBoxSweep sweep(localBox);
    sweep.Add(pieces);
    return sweep.Result();
}

Box ComputeUsingToolElementBBox(const Pieces& pieces, const qnvToolElement& element,
                                const qnvAdditionalToolData& toolData)
{
    const Box& local = CheckedLocalBox(element, toolData);
    if (!local.IsInitialized())
        return Box();
    return ComputeLocalBoxSweep(pieces, local);
}

Box ComputeUsingRevolvedProfile(const Pieces& pieces, float diameter, float height, float axialStart)
{
    RevolvedSweep sweep(diameter, height, axialStart);
    sweep.Add(pieces);
    return sweep.Result();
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
    ExtrudedTurningSweep sweep(solid, turningAxis);
    sweep.Add(pieces);
    return sweep.Finish();
}

Box ComputeUsingWireSolid(const Pieces& pieces, const cadcam::qnWireSolidDefinition<double>& wire,
                          const qnvWorkpiece& stock)
{
    WireSweep sweep(wire, stock);
    sweep.Add(pieces);
    return sweep.Result();
}

void DrawSweepBoxes(const Frame& first, const Frame& last, const Box& localBox, const Box& sweepBox,
                    int elementType)
{
    if (!localBox.IsInitialized())
        return;
    const int label = elementType - 1;
    qnvDebugDrawGroup& group = GetDebugDrawGroup(L"sweepBBoxes", 0);
    group.SetLayer(2).SetYellow(1.0f);
    group.AddBox(ComputeOrientedLocalBoxAtFrame(first, localBox), true);
    group.AddBox(ComputeOrientedLocalBoxAtFrame(last, localBox), true);
    group.AddNumber(label, localBox.max);
    group.SetRed(1.0f).AddBoxEdges(sweepBox).AddNumber(label, sweepBox.max);
}

void DrawSweepBoxes(const Pieces& pieces, const Box& localBox, const Box& sweepBox, int elementType)
{
    if (pieces.empty())
        return;
    DrawSweepBoxes(pieces.front().GetStartFrame(), pieces.back().GetEndFrame(), localBox, sweepBox,
                   elementType);
}

Box ComputeForToolElement(const qnvToolTrace& trace, const qnvToolElement& element,
                          const ArdevalUtil::qnvToolElementBehavior& behavior,
                          const qnvAdditionalToolData& toolData, const MoveContext& context,
                          float safetyDistance, qnvWorkpiece& stock, Pieces& pieces,
                          const cadcam::qnTool& /*convertedTool*/)
{
    const float tolerance = Linearize(trace, stock, context.turningAxis, pieces);
    ElementSweep sweep(element, behavior, toolData, context, safetyDistance, stock);
    sweep.Add(pieces);
    if (pieces.empty())
        return sweep.Finish(tolerance, nullptr, nullptr);
    const Frame first = pieces.front().GetStartFrame(), last = pieces.back().GetEndFrame();
    return sweep.Finish(tolerance, &first, &last);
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
    bool met = false;
    return SweepMove(trace, move, tool, toolData, context, stock, safety, includeAll, pieces, nullptr,
                     nullptr, met);
}

bool MissesBox(const qnvToolTrace& trace, const MoveOfTool& move, const qnvTool& tool,
               const qnvAdditionalToolData& toolData, const MoveContext& context, qnvWorkpiece& stock,
               const qnvCollisionHandling::SafetyDistances& safety, bool includeAll, Pieces& pieces,
               const Box& box, const ArdevalUtil::qnvToolBehavior* behavior)
{
    bool met = false;
    const Box swept = SweepMove(trace, move, tool, toolData, context, stock, safety, includeAll, pieces,
                                behavior, &box, met);
    return !met && Misses(swept, box);
}

const ArdevalUtil::qnvToolBehavior& ToolPlan::GetBehavior(const qnvAdditionalToolData& toolData,
                                                          std::uint64_t moveNumber, std::int32_t toolIndex)
{
    if (m_behaviorFound != nullptr && m_behaviorSerial == toolData.GetSerial() &&
        m_behaviorTool == toolIndex && moveNumber >= m_behaviorFrom && moveNumber < m_behaviorUntil)
        return *m_behaviorFound;
    return FindBehavior(toolData, moveNumber, toolIndex);
}

// FindBehavior, Refresh and NewAxis stay out of line, so that the key tests
// in front of them stay small.
[[gnu::noinline]] const ArdevalUtil::qnvToolBehavior&
ToolPlan::FindBehavior(const qnvAdditionalToolData& toolData, std::uint64_t moveNumber,
                       std::int32_t toolIndex)
{
    m_behaviorFound = nullptr;
    std::uint64_t from = 0, until = 0;
    const ArdevalUtil::qnvToolBehavior& found = toolData.GetToolBehavior(moveNumber, toolIndex, from, until);
    m_behaviorSerial = toolData.GetSerial();
    m_behaviorTool = toolIndex;
    m_behaviorFrom = from;
    m_behaviorUntil = until;
    m_behaviorFound = &found;
    return found;
}

const std::vector<ElementPlan>& ToolPlan::GetElements(const qnvTool& tool,
                                                      const qnvAdditionalToolData& toolData,
                                                      const ArdevalUtil::qnvToolBehavior& behavior,
                                                      const SafetySource& source, bool includeAll)
{
    if (m_tool == &tool && !m_safetyChecked && m_serial == toolData.GetSerial() &&
        m_toolId == tool.uniqueId && m_behavior == &behavior && m_includeAll == includeAll)
        return m_elements;
    return Refresh(tool, toolData, behavior, source, includeAll);
}

[[gnu::noinline]] const std::vector<ElementPlan>&
ToolPlan::Refresh(const qnvTool& tool, const qnvAdditionalToolData& toolData,
                  const ArdevalUtil::qnvToolBehavior& behavior, const SafetySource& source, bool includeAll)
{
    const bool sameKey = m_tool == &tool && m_serial == toolData.GetSerial() && m_toolId == tool.uniqueId &&
                         m_behavior == &behavior && m_includeAll == includeAll;
    const qnvCollisionHandling::SafetyDistances safety = source.Get();
    // The distances by their bits: a NaN keeps its plan too.
    const float distances[4] = {safety.flute, safety.shaft, safety.arbor, safety.holder};
    if (sameKey && std::memcmp(m_safety, distances, sizeof distances) == 0)
        return m_elements;
    m_tool = nullptr;
    PlanElements(m_elements, tool, toolData, behavior, safety, includeAll);
    m_safetyChecked = false;
    for (const ElementPlan& plan : m_elements)
        m_safetyChecked = m_safetyChecked || plan.behavior->IsSafetyDistanceChecked;
    m_serial = toolData.GetSerial();
    m_toolId = tool.uniqueId;
    m_behavior = &behavior;
    m_includeAll = includeAll;
    std::memcpy(m_safety, distances, sizeof distances);
    m_tool = &tool;
    return m_elements;
}

bool MissesBox(const qnvToolTrace& trace, const MoveOfTool& move, const qnvTool& tool,
               const qnvAdditionalToolData& toolData, const MoveContext& context, qnvWorkpiece& stock,
               const SafetySource& safety, bool includeAll, Pieces& pieces, const Box& box,
               const ArdevalUtil::qnvToolBehavior& behavior, ToolPlan& plan)
{
    if (RefusedMoveNumber(move, pieces))
        return true;
    (void)tool.GetTool();
    const std::vector<ElementPlan>& plans = plan.GetElements(tool, toolData, behavior, safety, includeAll);
    const PlanRange range{plans.data(), plans.data() + plans.size()};
    // The usual move first, in line: straight, not turning, not drawn.
    if (!range.empty() && !context.turning && !context.debugDraw &&
        StraightHeldPointInTarget(trace, range, box, KeptAxes{plan}))
        return false;
    bool met = false;
    const Box swept =
        SweepPlans(trace, range, toolData, context, stock, pieces, &box, met, KeptAxes{plan}, true);
    return !met && Misses(swept, box);
}

const Point& ToolPlan::AxisOf(const Frame& frame)
{
    std::uint32_t bits[4];
    const float values[4] = {frame.orientation.w, frame.orientation.x, frame.orientation.y,
                             frame.orientation.z};
    std::memcpy(bits, values, sizeof bits);
    if (m_axisKnown && std::memcmp(bits, m_axisOrientation, sizeof bits) == 0)
        return m_axis;
    return NewAxis(frame, bits);
}

[[gnu::noinline]] const Point& ToolPlan::NewAxis(const Frame& frame, const std::uint32_t (&bits)[4])
{
    m_axis = qnSweepBBox::AxisOf(frame);
    std::memcpy(m_axisOrientation, bits, sizeof bits);
    m_axisKnown = true;
    return m_axis;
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
