#include <qnArdevalCore/simulation/qnvMoveSimulation.h>

#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/diagnostics/qnvStockHealing.h>
#include <qnArdevalCore/rendering/qnvParameters.h>
#include <qnArdevalCore/simulation/qnvMoveList.h>
#include <qnArdevalCore/stock/qnSweepBBoxMove.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/turning/qnvTurningTransformations.h>
#include <qnArdevalCore/turning/qnvUpdatedRotationalFieldInstance.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/tooltrace/ToolElementProfileData.h>
#include <qnArdevalCore/tooltrace/qnGenericToolHelper.h>
#include <qnArdevalCore/tooltrace/qnvAdditionalToolData.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolElementType.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>
#include <qnArdevalCore/tooltrace/qnvToolTraceCloner.h>
#include <qnArdevalCore/tooltrace/qnvToolTraceCreator.h>
#include <qnArdevalCore/tooltrace/qnvToolTraceQueries.h>
#include <qnArdevalCore/tooltrace/qnvToolTraceShrinking.h>

#include <SolidIntersection/Intersectors/qnvNailCallback.h>

#include <tools/qnExtrudedSolidDefinition.h>
#include <tools/qnGenericTool.h>
#include <tools/qnMeshSolidDefinition.h>
#include <tools/qnRevolvedSolidDefinition.h>
#include <tools/qnSolidDefinition.h>
#include <tools/qnWireSolidDefinition.h>

#include <mesh/qnTMesh.h>

#include <misc/qnException.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <typeinfo>

namespace Ardeval
{
namespace qnvMoveSimulation
{
namespace
{
using Result = qnvMoveIntersection::Result;
using Parameters = qnvMoveIntersection::Parameters;
using LinearizedMove = qnvCollisionHandling::LinearizedMove;
using Behavior = ArdevalUtil::qnvToolBehavior;
using ElementBehavior = ArdevalUtil::qnvToolElementBehavior;
using Point = cadcam::qnTPoint3d<float>;

constexpr std::uint32_t kR0 = 1u, kR1 = 2u, kR2 = 4u, kR3 = 8u;

[[noreturn]] void Raise(const char* text)
{
    RaiseQnException(text);
}

float Distance(const Point& a, const Point& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The word of a cutting pass or a delayed cut: bits 0, 2, 4 to 8.
std::uint32_t CutWord(std::uint32_t r, bool addsMaterial)
{
    std::uint32_t word = 0;
    if (r & kR0)
        word |= 1u;
    if (r & (kR0 | kR1))
        word |= 4u;
    if (r & kR3)
        word |= 16u;
    word |= ((r >> 4) & 7u) << 5;
    if (addsMaterial && (r & (kR0 | kR1)))
        word |= 256u;
    return word;
}

qnvAbstractNailCallback* CallbackOf(qnvAbstractNailCallback* const (&callbacks)[4], std::int32_t kind)
{
    if (kind < 1 || kind > 4)
        Raise("Unknown tool-element-type in qnvAbstractNailCutCallbackForTool::qnvAbstractNailCutCallback!");
    return callbacks[kind - 1];
}

// The stock's own dispatch: two calls, where a cast that fails on the
// 3-axis stock walks the class tree on every move.
class ThreeDirectionTest final : public qnvWorkpieceConstVisitor
{
public:
    void Visit(const qnvExtFieldWorkpiece&) override { threeDirection = true; }
    void Visit(const qnvFieldWorkpiece&) override {}
    bool threeDirection = false;
};

bool IsThreeDirection(const qnvWorkpiece& stock)
{
    ThreeDirectionTest test;
    stock.Accept(test);
    return test.threeDirection;
}

const qnvMoveIntersection::Roads& RoadsOf(const Context& context)
{
    return context.roads != nullptr ? *context.roads : qnvMoveIntersection::DefaultRoads();
}

// A literal, not a string: the line is built only when it is logged.
void DebugLine(const Context& context, const Parameters& p, const wchar_t* text)
{
    if (p.debugLog && context.settings.showDebugMessages)
        LogLine(std::wstring(text));
}

// One element of one move, as every division sees it.
struct ElementOfMove
{
    const qnvToolMove& move;
    const qnvTool& tool;
    const qnvToolElement& element;
    const ElementBehavior& b;
    const Behavior& behavior;
    const Context& context;
    std::int32_t kind;
    bool rapid;
};

// Everything one element's passes share on one division.
struct ElementRun : ElementOfMove
{
    const FieldInterleaving& interleaving;
    // The interleaving's records, looked up once per move.
    InterleavingRecords& records;
    // The move's linear pieces; the parts of a split rapid go to the scratch.
    const LinearizedMove& pieces;
    Scratch& scratch;
    MoveResult& result;
    Parameters p;

    Result Intersect(const qnvToolTrace& trace, const LinearizedMove& pieces) const
    {
        return qnvMoveIntersection::IntersectMove(trace, pieces, p, context.intersectionSettings,
                                                  RoadsOf(context));
    }
};

qnvMoveIntersection::MoveStamp BuildMoveStamp(const ElementOfMove& run)
{
    qnvMoveIntersection::MoveStamp stamp;
    const Context& c = run.context;
    stamp.moveIndex = c.cutHistoryDisabled ? run.tool.uniqueId : run.move.GetParameters().sequenceNumber;
    stamp.elementKind = run.kind;
    const bool five = IsThreeDirection(*c.workpiece);
    // The move's own behaviour is the one its record holds: looked up again
    // only for the tool's number.
    const Behavior& again =
        !c.cutHistoryDisabled
            ? run.behavior
            : c.additionalToolData->GetToolBehavior(
                  static_cast<std::uint64_t>(stamp.moveIndex < 0 ? 0 : stamp.moveIndex), run.tool.uniqueId);
    const ElementBehavior& b = *Behavior::GetToolElementBehavior(again, run.kind);
    stamp.stamp = !(c.markCollidingElementsOnly && !run.rapid && !b.IsCollisionChecked && five);
    stamp.reserved = stamp.stamp && !five && c.projectedCollisionColor;
    return stamp;
}

// Everything but the interleaving, which the cut sets.
void BuildIntersectionParameters(const ElementOfMove& run, float stepTolerance, Parameters& p,
                                 const cadcam::qnSolidDefinition<double>* solid)
{
    const Context& c = run.context;
    p.workpiece = c.workpiece;
    p.toolElement = &run.element;
    p.solid = solid;
    p.additionalToolData = c.additionalToolData;
    p.turningMode = GetTurningMode(run.move, run.tool, run.behavior, *c.workpiece);
    p.approximationTolerance = c.approximationTolerance;
    p.stepTolerance = stepTolerance;
    p.toolTolerance = c.toolMinimalTolerance;
    p.elementTolerance = qnvCollisionHandling::GetToolElementCollisionTolerance(run.kind, c.tolerances);
    p.toleranceBlock = c.toleranceBlock;
    p.simulateHoles = run.b.SimulateHoles;
    if (run.kind == 1 && c.settings.forceSimulateHoles >= 0)
        p.simulateHoles = c.settings.forceSimulateHoles == 1;
    p.simulateThicknessInTurning = run.b.SimulateThicknessInTurning;
    p.stamp = BuildMoveStamp(run);
    p.trackRenderChanges = c.smoothAnimation;
    p.disable2dHoleOptimization = c.settings.disable2dHoleOptimization;
    for (int i = 0; i < 3; ++i)
    {
        p.wireClipNormal[i] = c.wireClipNormal[i];
        p.eccentricPosition[i] = run.behavior.EccentricPosition[i];
        p.eccentricDirection[i] = run.behavior.EccentricDirection[i];
    }
    p.wireClipLow = c.wireClipLow;
    p.wireClipHigh = c.wireClipHigh;
    p.eccentric = run.behavior.EccentricMode == 1;
    p.useTurningNailGroups = c.settings.useTurningNailGroups;
    qnvMoveIntersection::SetSimulationOptions(p, c.toleranceBlock, c.settings.useTurningToolOctree);
    p.debugLog = c.settings.debugMoveIntersection;
    qnvMoveIntersection::SetKnownKinds(p, *run.move.GetTrace());
}

void SimulateEngagement(ElementRun& run)
{
    Parameters& p = run.p;
    p.removesMaterial = false;
    p.additive = false;
    p.collisionCheck = true;
    p.unbuffered = false;
    p.offset = -0.001f * run.context.workpiece->GetPrecision();
    p.nailCallback = CallbackOf(run.context.engagementCallbacks, run.kind);
    p.flushCheck = run.rapid;
    p.reserved = false;
    run.Intersect(*run.move.GetTrace(), run.pieces);
}

void SimulateSafety(ElementRun& run)
{
    DebugLine(run.context, run.p, L"Simulate safety");
    Parameters& p = run.p;
    p.offset = qnvCollisionHandling::GetToolElementSafetyDistance(run.kind, run.context.safetyDistances);
    p.removesMaterial = false;
    p.additive = false;
    p.collisionCheck = true;
    p.unbuffered = true;
    p.nailCallback = CallbackOf(run.context.collisionCallbacks, run.kind);
    p.flushCheck = false;
    p.reserved = true;
    const Result r = run.Intersect(*run.move.GetTrace(), run.pieces);
    std::uint32_t word = 0;
    if (r.flags & kR0)
        word |= 8u;
    if (r.flags & kR3)
        word |= 16u;
    run.result.AddElementResult(run.kind, word, cadcam::qn3dBoundingBox<float>(),
                                cadcam::qn2dBoundingBox<float>());
}

// The cut pass's fields, as the cut sets them and the plain-cut decision
// reads them.
void SetCutPass(Parameters& p, qnvAbstractNailCallback* callback, bool additive, bool unbuffered,
                bool flushCheck)
{
    p.nailCallback = callback;
    p.removesMaterial = true;
    p.additive = additive;
    p.collisionCheck = false;
    p.unbuffered = unbuffered;
    p.offset = 0.0f;
    p.flushCheck = flushCheck;
    p.reserved = false;
}

void SimulateCutting(ElementRun& run, const qnvToolTrace& trace, const LinearizedMove& pieces, bool rapid,
                     bool keepBuffered, bool engagementDone, bool collisionChecked, float collisionOffset)
{
    DebugLine(run.context, run.p, L"Simulate cutting");
    Parameters& p = run.p;
    SetCutPass(p, CallbackOf(run.context.cutCallbacks, run.kind), run.b.AddsMaterial,
               !keepBuffered || engagementDone, rapid);
    // The length only decides a delay, so it is measured only then.
    Result r;
    if (run.context.settings.delayCollisionCuts && collisionChecked &&
        collisionOffset >= GetDistanceFromFrame(trace.GetStartFrame(), trace.GetEndFrame().position))
    {
        // Kept for later: without the shapes, which live only for this pass.
        Parameters kept = p;
        kept.revolvedShapes = nullptr;
        qnvMoveIntersection::ForgetKnownKinds(kept);
        run.records.delayedCuts[run.element.GetElementId()].Push(trace, pieces, kept, collisionOffset);
    }
    else
        r = run.Intersect(trace, pieces);
    run.result.AddElementResult(run.kind, CutWord(r.flags, run.b.AddsMaterial), r.changedBox, r.profileBox);
}

// Sets cutDone and the collision offset.
void SimulateCollision(ElementRun& run, const qnvToolTrace& trace, const LinearizedMove& pieces,
                       bool keepBuffered, bool& cutDone, float& collisionOffset)
{
    DebugLine(run.context, run.p, L"Simulate collision");
    const Context& c = run.context;
    const float offset = qnvCollisionHandling::ComputeToolElementOffsetForCollision(
        run.kind, run.tool.GetTool(), run.rapid, pieces, c.tolerances);
    collisionOffset = -offset;
    Parameters& p = run.p;
    p.removesMaterial = run.b.RemovesMaterial;
    p.additive = false;
    p.collisionCheck = true;
    p.unbuffered = !keepBuffered;
    p.offset = offset;
    p.nailCallback = CallbackOf(c.collisionCallbacks, run.kind);
    p.flushCheck = run.rapid;
    p.reserved = false;
    Result r = run.Intersect(trace, pieces);
    if (!run.b.RemovesMaterial && (r.flags & kR0) && c.settings.safeCollisionChecking &&
        IsThreeDirection(*c.workpiece))
    {
        if (run.interleaving.divisionCount != 1 && c.settings.showDebugMessages)
            LogLine(std::wstring(L"WARNING: interleaving not supported for SafeCollisionChecking yet!"));
        // The collision may come from nails the three directions disagree on:
        // heal the element's swept box, then check again.
        qnSweepBBox::MoveContext boxContext;
        boxContext.turning = GetTurningMode(run.move, run.tool, run.behavior, *c.workpiece);
        boxContext.turningAxis = c.turningRotaryAxis;
        boxContext.debugDraw = c.settings.debugSweepBBoxes;
        const qnSweepBBox::Box swept = qnSweepBBox::ComputeForToolElement(
            trace, run.element, run.b, *c.additionalToolData, boxContext,
            c.safetyDistances.GetForToolElement(run.kind), *c.workpiece, run.tool.GetTool());
        if (swept.IsInitialized())
            HealStockInBox(static_cast<qnvExtFieldWorkpiece&>(*c.workpiece), false, nullptr, swept);
        r = run.Intersect(trace, pieces);
    }
    std::uint32_t word = 0;
    if (r.flags & kR0)
        word |= 2u;
    if (r.flags & kR3)
        word |= 16u;
    if (run.b.RemovesMaterial)
    {
        if (r.flags & (kR0 | kR1))
            word |= 4u;
        run.result.AddElementResult(run.kind, word, r.changedBox, r.profileBox);
    }
    else
        run.result.AddElementResult(run.kind, word, cadcam::qn3dBoundingBox<float>(),
                                    cadcam::qn2dBoundingBox<float>());
    if (!c.settings.cutWithFullCollisionElement)
        cutDone = true;
    else
    {
        cutDone = run.b.RemovesMaterial && (offset == 0.0f || (r.flags & kR2));
        if (!IsThreeDirection(*c.workpiece) && !(run.rapid && run.kind == 1))
            cutDone = true;
    }
}

// Splits a rapid move into the part that may cut and the part that is only
// checked; either may be absent.
void SplitRapid(ElementRun& run, const qnvToolTrace& trace, std::unique_ptr<qnvToolTrace>& cutPart,
                std::unique_ptr<qnvToolTrace>& checkPart)
{
    RapidCutTracker& tracker = run.records.rapid;
    const std::uint64_t id = run.element.GetElementId();
    const float limit = run.context.tolerances.rapidAcceleration;
    const float t = run.context.toolMinimalTolerance;
    const Point start = trace.GetStartFrame().position;
    const Point end = trace.GetEndFrame().position;
    const auto whole = [&](std::unique_ptr<qnvToolTrace>& part)
    { part.reset(qnvToolTraceCloner::CloneUnsafe(trace)); };
    if (!run.b.RemovesMaterial)
    {
        const auto last = tracker.lastCutEnds.find(id);
        if (last == tracker.lastCutEnds.end() || Distance(start, last->second) > t)
        {
            whole(checkPart);
            return;
        }
    }
    auto found = tracker.rapid.find(id);
    if (found == tracker.rapid.end())
        found = tracker.rapid.emplace(id, RapidCutTracker::Entry{0.0f, start}).first;
    RapidCutTracker::Entry& entry = found->second;
    if (Distance(start, entry.last) > t)
        entry.length = 0.0f;
    const float f = Distance(start, end);
    const float a = entry.length;
    if (a >= limit)
        whole(checkPart);
    else if (a + f <= limit || std::fabs(f) <= t)
        whole(cutPart);
    else
    {
        const float h = (limit - a) / f;
        whole(cutPart);
        qnvToolTraceShrinking::Shrink(*cutPart, 0.0f, h);
        whole(checkPart);
        qnvToolTraceShrinking::Shrink(*checkPart, h, 1.0f);
    }
    entry.length += f;
    entry.last = end;
}

void Linearize(const qnvToolTrace& trace, const Context& context, LinearizedMove& into)
{
    into.tolerance = ToolTraceUtil::ConvertToGeneralLinearToolTrace(trace, into.traces, *context.workpiece,
                                                                    context.turningRotaryAxis);
}

// The element's passes; run.p holds its prepared parameters.
void SimulateToolElement(ElementRun& run)
{
    run.p.interleaving = run.interleaving;
    if (run.p.debugLog && run.context.settings.showDebugMessages)
    {
        const std::uint64_t id = run.element.GetElementId();
        LogLine(L"Simulate tool element " + std::wstring(qnvToolElementType::ToString(run.kind)) +
                L" (uniqueId=" + std::to_wstring(id & 0xffffffffu) + L"-" + std::to_wstring(id >> 32) +
                L") from tool with uniqueId=" + std::to_wstring(run.tool.uniqueId));
    }
    const Context& c = run.context;
    const qnvToolTrace& trace = *run.move.GetTrace();
    bool engagementDone = false;
    if (c.engagementTracking && run.kind == 1)
    {
        SimulateEngagement(run);
        engagementDone = true;
    }
    if (run.b.IsSafetyDistanceChecked)
        SimulateSafety(run);
    const bool keepBuffered = c.settings.openCaps && !c.forceCorrectMaterialRemoval;
    bool cutDone = false;
    float collisionOffset = 0.0f;
    if (run.b.IsCollisionChecked || run.rapid)
    {
        std::unique_ptr<qnvToolTrace> cutPart, checkPart;
        if (run.rapid)
            SplitRapid(run, trace, cutPart, checkPart);
        if (cutPart)
        {
            Linearize(*cutPart, c, run.scratch.partMove);
            SimulateCutting(run, *cutPart, run.scratch.partMove, false, false, engagementDone, false, 0.0f);
        }
        if (run.rapid ? bool(checkPart) : true)
        {
            if (run.rapid)
            {
                Linearize(*checkPart, c, run.scratch.partMove);
                SimulateCollision(run, *checkPart, run.scratch.partMove, keepBuffered, cutDone,
                                  collisionOffset);
            }
            else
                SimulateCollision(run, trace, run.pieces, keepBuffered, cutDone, collisionOffset);
        }
    }
    if (run.b.RemovesMaterial && !cutDone)
        SimulateCutting(run, trace, run.pieces, run.rapid, keepBuffered, engagementDone,
                        run.b.IsCollisionChecked || run.rapid, collisionOffset);
    if (run.b.RemovesMaterial)
        run.records.rapid.lastCutEnds[run.element.GetElementId()] = trace.GetEndFrame().position;
}

template <typename List> float GetStepTolerance(const List& elements, const Context& context)
{
    float m = -3e38f;
    for (const qnvToolElement* e : elements)
        if (const auto* data = context.additionalToolData->FindToolElementData(e->GetElementId()))
            m = std::max(m, data->radius);
    if (context.toleranceBlock == nullptr)
        return 0.0f;
    // An angle that cannot bound the step (0, negative, infinite, NaN) stands
    // for 1 degree here too, or an infinite one would reach the stamping as
    // the finite error bound and stamp the turn with two frames.
    float angle = context.toleranceBlock->m_solidStampingMaxAngle5x;
    if (!(angle > 0.0f && std::isfinite(angle)))
        angle = 1.0f;
    return m == 0.0f ? angle : std::min(angle, context.toleranceBlock->m_solidStampingMaxError / m);
}

bool KeepOrder(const qnvToolMove& move, const qnvTool& tool, const Context& context)
{
    const qnvToolTrace& trace = *move.GetTrace();
    if (!IsThreeDirection(*context.workpiece))
    {
        if (ToolTraceUtil::IsDrillingAlongOrientation(trace))
            return true;
        using Q = MATH::Quaternion<float>;
        return Q::Rotate(trace.GetStartFrame().orientation, Q::Point(0, 0, 1)).z < 0.0f;
    }
    const qnvAdditionalToolData& data = *context.additionalToolData;
    if (data.HasZOverlappingElements(tool.uniqueId))
        return ToolTraceUtil::TipIsMovingStartOrientationDownwards(
            trace, data.GetDownwardsTolerance(tool.uniqueId), true);
    return ToolTraceUtil::TipIsMovingStartOrientationDownwards(trace, context.toolMinimalTolerance, false);
}

// One element stays in its place either way. Its order is looked up only
// where the look-up may fail: on the three-direction stock (the tool data)
// or for a trace the 3-axis queries do not know.
bool OrderMayMatter(std::size_t elementCount, const qnvToolMove& move, const Context& context)
{
    if (elementCount > 1)
        return true;
    const qnvToolTrace& trace = *move.GetTrace();
    const std::type_info& kind = typeid(trace);
    return IsThreeDirection(*context.workpiece) ||
           (kind != typeid(qnvGeneralLinearToolTrace) && kind != typeid(qnvRevolvedLinearToolTrace));
}

class EmptyElementTest final : public cadcam::qnSolidDefinitionVisitorGetter<double>
{
public:
    EmptyElementTest(const qnvToolElement& element, const qnvAdditionalToolData& data)
        : m_element(element), m_data(data)
    {
    }
    void Visit(const cadcam::qnWireSolidDefinition<double>& solid) override
    {
        empty = solid.GetDiameter() <= 0.0;
    }
    void Visit(const cadcam::qnTurningSolidDefinition<double>&) override
    {
        Raise("Ardeval::qnvMoveSimulation::IsEmptyToolElement::SolidDispatcher::Visit: Unsupported solid "
              "definition!");
    }
    void Visit(const cadcam::qnMeshSolidDefinition<double>& solid) override
    {
        empty = solid.GetMesh()->GetTriangles().empty();
    }
    void Visit(const cadcam::qnExtrudedSolidDefinition<double>& solid) override
    {
        empty = true;
        for (const auto& contour : solid.GetPlanarProfile().contours)
            if (contour.size() != 0)
                empty = false;
    }
    void Visit(const cadcam::qnRevolvedSolidDefinition<double>&) override
    {
        const cadcam::ToolElementProfileData& profile =
            m_data.GetToolElementProfileData(m_element.GetElementId());
        empty = profile.GetDiameter() <= 0.0f || profile.GetHeight() <= 0.0f;
    }
    void Visit(const cadcam::qnSolidDefinition<double>&) override
    {
        Raise("Unsupported solid definition in qnvMoveSimulation::IsEmptyToolElement!");
    }
    bool empty = false;

private:
    const qnvToolElement& m_element;
    const qnvAdditionalToolData& m_data;
};

void PerformDueDelayedCuts(const qnvToolMove& move, const qnvTool& tool, const Context& context,
                           DelayedCutMap& map, MoveResult& result)
{
    if (map.empty())
        return;
    const qnvToolTrace& trace = *move.GetTrace();
    for (const auto& pointer : tool.GetElements())
    {
        const qnvToolElement& element = *pointer;
        const auto found = map.find(element.GetElementId());
        if (found == map.end())
            continue;
        const Result r =
            ExecuteDueDelayedCuts(found->second, trace, context.intersectionSettings, RoadsOf(context));
        std::uint32_t word = 0;
        if (r.flags & kR0)
            word |= 1u;
        if (r.flags & (kR0 | kR1))
            word |= 4u;
        if (r.flags & kR3)
            word |= 16u;
        result.AddElementResult(element.GetElementType(), word, r.changedBox, r.profileBox);
    }
}
} // namespace

bool GetTurningMode(const qnvToolMove& move, const qnvTool& tool, const Behavior& behavior,
                    const qnvWorkpiece& stock)
{
    return GetTurningMode(move.GetParameters(), *move.GetTrace(), tool, behavior, stock);
}

bool GetTurningMode(const qnvAdditionalMoveParameters& data, const qnvToolTrace& trace, const qnvTool& tool,
                    const Behavior& behavior, const qnvWorkpiece& stock)
{
    if (!IsThreeDirection(stock))
        return false;
    if (data.turningAutoSelect)
        return tool.toolType == 1 && !ToolTraceUtil::IsHelixThreadCut(trace) && behavior.EccentricMode != 1;
    return data.turning;
}

void MoveResult::AddElementResult(std::int32_t kind, std::uint32_t word,
                                  const cadcam::qn3dBoundingBox<float>& box,
                                  const cadcam::qn2dBoundingBox<float>& profile)
{
    if (kind >= 1 && kind <= 4)
        elementFlags[kind - 1] |= word;
    flags |= word;
    changedBox += box;
    profileBox.min.Set(std::min(profileBox.min.x, profile.min.x), std::min(profileBox.min.y, profile.min.y));
    profileBox.max.Set(std::max(profileBox.max.x, profile.max.x), std::max(profileBox.max.y, profile.max.y));
}

void MoveResult::Merge(const MoveResult& other)
{
    for (int k = 0; k < 4; ++k)
        elementFlags[k] |= other.elementFlags[k];
    AddElementResult(0, other.flags, other.changedBox, other.profileBox);
}

bool MoveResult::operator==(const MoveResult& o) const
{
    for (int k = 0; k < 4; ++k)
        if (elementFlags[k] != o.elementFlags[k])
            return false;
    return flags == o.flags && changedBox == o.changedBox && profileBox.min == o.profileBox.min &&
           profileBox.max == o.profileBox.max;
}

std::uint32_t MoveFlagsFromResult(const MoveResult& result)
{
    const std::uint32_t r = result.flags;
    return ((r >> 2) & 1u) | (((r >> 1) & 1u) << 1) | (((r >> 3) & 1u) << 2) | (((r >> 4) & 3u) << 8) |
           (((r >> 6) & 7u) << 16);
}

void SetMoveFlagsFromResults(qnvMoveList& moves, std::int32_t first, const std::vector<MoveResult>& results)
{
    for (std::size_t i = 0; i < results.size(); ++i)
        moves.GetMoveUnsafe(first + static_cast<std::int32_t>(i))
            .SetFlagsInTurn(MoveFlagsFromResult(results[i]));
}

InterleavingRecords& MoveSimulationRecords::Get(const FieldInterleaving& interleaving)
{
    if (interleaving.divisionCount == 1)
        return m_single;
    if (interleaving.divisionCount != GetDivisionCount() || interleaving.divisionNumber < 0 ||
        interleaving.divisionNumber >= GetDivisionCount())
        Raise("Ardeval::qnvMoveSimulation::MoveSimulationRecords::Get: no records for the interleaving");
    return m_divisions[static_cast<std::size_t>(interleaving.divisionNumber)];
}

void MoveSimulationRecords::SetDivisionCount(std::int32_t count)
{
    for (const InterleavingRecords& r : m_divisions)
        if (HasPendingDelayedCuts(r.delayedCuts))
            Raise("Ardeval::qnvMoveSimulation::MoveSimulationRecords::SetDivisionCount: delayed cuts are "
                  "pending");
    m_divisions.clear();
    m_divisions.resize(count > 1 ? static_cast<std::size_t>(count) : 0u);
}

SimulationSettings SimulationSettings::FromEngine()
{
    const qnvEngineDebug* d = qnvEngineDebug::GetInstance();
    SimulationSettings s;
    s.openCaps = d->m_OpenCaps.value;
    s.delayCollisionCuts = d->m_DelayCollisionCuts.value;
    s.cutWithFullCollisionElement = d->m_CutWithFullCollisionElement.value;
    s.safeCollisionChecking = d->m_SafeCollisionChecking.value;
    s.forceSimulateHoles = d->m_ForceSimulateHoles.value;
    s.disable2dHoleOptimization = d->m_Disable2dHoleOptimization.value;
    s.useTurningNailGroups = d->m_UseTurningNailGroups.value;
    s.useTurningToolOctree = d->m_UseTurningToolOctree.value;
    s.debugMoveIntersection = d->m_DebugMoveIntersection.value;
    s.showDebugMessages = d->m_ShowDebugMessages.value;
    s.debugSweepBBoxes = d->m_DebugSweepBBoxes.value;
    return s;
}

namespace
{
bool IsEmptySolid(const qnvToolElement& element, const cadcam::qnSolidDefinition<double>& solid,
                  const qnvAdditionalToolData& data)
{
    EmptyElementTest test(element, data);
    solid.AcceptVisitor(test);
    return test.empty;
}
} // namespace

bool IsEmptyToolElement(const qnvToolElement& element, const qnvAdditionalToolData& data)
{
    return IsEmptySolid(element, *element.GetSolid(), data);
}

namespace
{
template <typename List>
void SelectInto(const qnvTool& tool, const Behavior& behavior, const qnvAdditionalToolData& data,
                List& selected)
{
    for (const auto& pointer : tool.GetElements())
    {
        const qnvToolElement& element = *pointer;
        const ElementBehavior& b = *Behavior::GetToolElementBehavior(behavior, element.GetElementType());
        if (!b.RemovesMaterial && !b.IsCollisionChecked && !b.IsSafetyDistanceChecked)
            continue;
        // The solid is looked up once for both tests.
        const cadcam::qnSolidDefinition<double>* const solid = element.GetSolid();
        if (solid == nullptr || IsEmptySolid(element, *solid, data))
            continue;
        selected.push_back(&element);
    }
}
} // namespace

void SelectToolElements(const qnvTool& tool, const Behavior& behavior, const qnvAdditionalToolData& data,
                        std::vector<const qnvToolElement*>& selected)
{
    SelectInto(tool, behavior, data, selected);
}

namespace
{
// The elements whose passes come down to one cut that IsPlainCut holds for.
// Their parameters get that pass's fields as SimulateCutting sets them;
// every pass of the other elements sets these fields itself. A failure
// here leaves the elements to the whole road, which meets it.
void MarkPlainCuts(const qnvToolMove& move, const Context& context, PreparedMove& prepared)
{
    prepared.plain.assign(prepared.elements.size(), false);
    if (move.GetParameters().rapid || !context.settings.plainCuts)
        return;
    try
    {
        const qnvToolTrace& trace = *move.GetTrace();
        prepared.endPosition = trace.GetEndFrame().position;
        const bool keepBuffered = context.settings.openCaps && !context.forceCorrectMaterialRemoval;
        for (std::size_t k = 0; k < prepared.elements.size() && k < prepared.shapes.size(); ++k)
        {
            const std::int32_t kind = prepared.elements[k]->GetElementType();
            if (kind < 1 || kind > 4 || (context.engagementTracking && kind == 1))
                continue;
            const ElementBehavior& b = *Behavior::GetToolElementBehavior(*prepared.behavior, kind);
            if (!b.RemovesMaterial || b.AddsMaterial || b.IsCollisionChecked || b.IsSafetyDistanceChecked)
                continue;
            Parameters& cut = prepared.parameters[k];
            SetCutPass(cut, context.cutCallbacks[kind - 1], false, !keepBuffered, false);
            prepared.plain[k] =
                qnvMoveIntersection::IsPlainCut(cut, trace, prepared.linearizedMove, prepared.shapes[k],
                                                context.intersectionSettings, RoadsOf(context));
        }
    }
    catch (...)
    {
        prepared.plain.assign(prepared.elements.size(), false);
    }
}
} // namespace

namespace
{
// The context's callbacks that hear of a move (PreparedMove::notified).
void ListNotified(const Context& context, qnvAbstractNailCallback* (&notified)[12], std::uint8_t& count)
{
    count = 0;
    for (auto* const* set : {context.cutCallbacks, context.collisionCallbacks, context.engagementCallbacks})
        for (int k = 0; k < 4; ++k)
        {
            qnvAbstractNailCallback* const callback = set[k];
            if (callback == nullptr || typeid(*callback) != typeid(qnvNailCallbackDoNothing))
                notified[count++] = callback;
        }
}
} // namespace

void MakeRecordCommon(const Context& context, RecordCommon& common)
{
    common.context = &context;
    ListNotified(context, common.notified, common.notifiedCount);
    common.stockRead = false;
    if (context.workpiece == nullptr)
        return;
    try
    {
        common.far = qnvMoveIntersection::GetFarBounds(*context.workpiece);
        common.stockExtent = context.workpiece->GetLargestExtent();
        common.stockRead = true;
    }
    catch (...)
    {
    }
}

void PrepareMove(const qnvToolMove& move, const qnvTool& tool, const Context& context, PreparedMove& prepared,
                 std::size_t maxPieces, bool withShapes, const RecordCommon* common, SelectionMemo* memo)
{
    if (common != nullptr && common->context != &context)
        common = nullptr;
    // The memo is kept with the common reading: for its context alone.
    if (common == nullptr)
        memo = nullptr;
    using Stage = PreparedMove::Stage;
    prepared.behavior = nullptr;
    prepared.elements.clear();
    prepared.linearizedMove.traces.clear();
    prepared.linearizedMove.tolerance = 0.0f;
    prepared.piecesKept = true;
    prepared.stepTolerance = 0.0f;
    prepared.parameters.clear();
    prepared.plain.clear();
    // Kept with their memory, but no longer for these pieces.
    for (qnvMoveIntersection::RevolvedPieceShapes& shapes : prepared.shapes)
    {
        shapes.pieces = nullptr;
        shapes.stock = nullptr;
    }
    prepared.reached = Stage::Selection;
    prepared.failedElement = 0;
    prepared.failure = nullptr;
    if (common != nullptr)
    {
        prepared.notifiedCount = common->notifiedCount;
        std::copy(common->notified, common->notified + common->notifiedCount, prepared.notified);
    }
    else
        ListNotified(context, prepared.notified, prepared.notifiedCount);
    // The cut raises these before it reads the record.
    const std::int32_t moveNumber = move.GetParameters().sequenceNumber;
    if (tool.GetGenericTool() == nullptr || context.records == nullptr || context.workpiece == nullptr ||
        context.additionalToolData == nullptr || moveNumber < 0)
        return;
    try
    {
        const std::uint64_t index = static_cast<std::uint64_t>(moveNumber);
        if (memo == nullptr)
            prepared.behavior = &context.additionalToolData->GetToolBehavior(index, tool.uniqueId);
        else
        {
            if (memo->found == nullptr || memo->foundTool != tool.uniqueId || index < memo->from ||
                index >= memo->until)
            {
                memo->found = nullptr;
                const Behavior& found = context.additionalToolData->GetToolBehavior(index, tool.uniqueId,
                                                                                    memo->from, memo->until);
                memo->foundTool = tool.uniqueId;
                memo->found = &found;
            }
            prepared.behavior = memo->found;
        }
        const bool remembered = memo != nullptr && memo->tool == &tool && memo->behavior == prepared.behavior;
        if (remembered)
            prepared.elements.assign(memo->elements.begin(), memo->elements.end());
        else
        {
            SelectInto(tool, *prepared.behavior, *context.additionalToolData, prepared.elements);
            if (memo != nullptr)
            {
                // Remembered whole or not at all.
                memo->tool = nullptr;
                memo->solids.clear();
                memo->profiles.clear();
                for (const qnvToolElement* element : prepared.elements)
                {
                    memo->solids.push_back(element->GetSolid());
                    memo->profiles.push_back(
                        context.additionalToolData->FindToolElementProfileData(element->GetElementId()));
                }
                memo->elements.assign(prepared.elements.begin(), prepared.elements.end());
                memo->stepKnown[0] = memo->stepKnown[1] = false;
                memo->behavior = prepared.behavior;
                memo->tool = &tool;
            }
        }
        prepared.reached = Stage::Pieces;
        if (prepared.elements.empty())
        {
            prepared.reached = Stage::Done;
            return;
        }
        bool reversed = false;
        if (OrderMayMatter(prepared.elements.size(), move, context) &&
            qnGenericToolHelper::IsRevolvedTool(tool.GetTool()) && !KeepOrder(move, tool, context))
        {
            std::reverse(prepared.elements.begin(), prepared.elements.end());
            reversed = true;
        }
        Linearize(*move.GetTrace(), context, prepared.linearizedMove);
        if (prepared.linearizedMove.traces.size() > maxPieces)
        {
            std::vector<qnvGeneralLinearToolTrace>().swap(prepared.linearizedMove.traces);
            prepared.piecesKept = false;
        }
        // The step's maximum is taken in the elements' order (a NaN radius
        // makes it matter): remembered per order.
        const int order = reversed ? 1 : 0;
        if (memo != nullptr && memo->stepKnown[order])
            prepared.stepTolerance = memo->step[order];
        else
        {
            prepared.stepTolerance = GetStepTolerance(prepared.elements, context);
            if (memo != nullptr)
            {
                memo->step[order] = prepared.stepTolerance;
                memo->stepKnown[order] = true;
            }
        }
        prepared.reached = Stage::Elements;
        prepared.parameters.resize(prepared.elements.size());
        for (std::size_t k = 0; k < prepared.elements.size(); ++k)
        {
            prepared.failedElement = k;
            const qnvToolElement& element = *prepared.elements[k];
            const std::int32_t kind = element.GetElementType();
            const ElementOfMove of{move,
                                   tool,
                                   element,
                                   *Behavior::GetToolElementBehavior(*prepared.behavior, kind),
                                   *prepared.behavior,
                                   context,
                                   kind,
                                   move.GetParameters().rapid};
            BuildIntersectionParameters(of, prepared.stepTolerance, prepared.parameters[k],
                                        memo == nullptr ? element.GetSolid()
                                        : reversed      ? memo->solids[prepared.elements.size() - 1 - k]
                                                        : memo->solids[k]);
            // Only divisions share: a single structure makes its own set-up.
            // The divisions share the move line, and make a scan's rows each.
            if (context.records != nullptr && context.records->GetDivisionCount() > 1)
            {
                prepared.parameters[k].scanShare = prepared.scanShares.Fresh(k);
                prepared.parameters[k].scanShare->SetRowsMadeAlone(true);
            }
        }
        prepared.reached = Stage::Done;
        // The shapes only spare the divisions work: a failure here leaves
        // them out, and the cut meets it where it always did.
        if (withShapes)
            prepared.shapes.resize(prepared.elements.size());
        // What the roads read of the stock for the pieces, alike for every element.
        bool noneFar = false;
        float stockExtent = 0.0f;
        if (withShapes && prepared.piecesKept)
        {
            if (common != nullptr && common->stockRead)
            {
                noneFar = qnvMoveIntersection::NoPieceFar(common->far, prepared.linearizedMove);
                stockExtent = common->stockExtent;
            }
            else
            {
                noneFar = qnvMoveIntersection::NoPieceFar(*context.workpiece, prepared.linearizedMove);
                stockExtent = context.workpiece->GetLargestExtent();
            }
        }
        for (std::size_t k = 0; withShapes && k < prepared.elements.size(); ++k)
        {
            qnvMoveIntersection::RevolvedPieceShapes& shapes = prepared.shapes[k];
            shapes.pieces = nullptr;
            shapes.stock = nullptr;
            if (!prepared.piecesKept)
                continue;
            try
            {
                const bool built =
                    memo == nullptr
                        ? qnvMoveIntersection::BuildRevolvedPieceShapes(
                              prepared.linearizedMove, *prepared.elements[k], *context.additionalToolData,
                              0.0f, shapes)
                        : qnvMoveIntersection::BuildRevolvedPieceShapes(
                              prepared.linearizedMove,
                              memo->profiles[reversed ? prepared.elements.size() - 1 - k : k], 0.0f, shapes);
                if (built)
                {
                    shapes.stock = context.workpiece;
                    shapes.noneFar = noneFar;
                    shapes.stockExtent = stockExtent;
                    qnvMoveIntersection::SnapPieceShapes(shapes, *context.workpiece);
                }
            }
            catch (...)
            {
                shapes.pieces = nullptr;
                shapes.shapes.clear();
                shapes.stock = nullptr;
            }
        }
        if (withShapes && prepared.piecesKept)
            MarkPlainCuts(move, context, prepared);
    }
    catch (...)
    {
        prepared.failure = std::current_exception();
    }
}

void SimulatePreparedMove(const qnvToolMove& move, const qnvTool& tool, const Context& context,
                          const FieldInterleaving& interleaving, const PreparedMove& prepared,
                          Scratch& scratch, MoveResult& result)
{
    using Stage = PreparedMove::Stage;
    if (tool.GetGenericTool() == nullptr)
        Raise("Ardeval::qnvMoveSimulation::SimulateMove: can only intersect with generic tool");
    if (context.records == nullptr || context.workpiece == nullptr || context.additionalToolData == nullptr)
        Raise("Ardeval::qnvMoveSimulation::SimulateMove: the context needs a stock, tool data and records");
    const std::int32_t moveNumber = move.GetParameters().sequenceNumber;
    if (moveNumber < 0)
        Raise("Unexpected negative move-number in qnvMoveSimulation::PreProcessingForAdditionalFeatures!");
    // A record never prepared has no list: every callback hears of the move
    // before the cut raises that, as it always did.
    if (prepared.reached == Stage::Selection && !prepared.failure)
    {
        for (auto* const* set :
             {context.cutCallbacks, context.collisionCallbacks, context.engagementCallbacks})
            for (int k = 0; k < 4; ++k)
                set[k]->OnNewMove(move);
    }
    else
        for (std::uint8_t k = 0; k < prepared.notifiedCount; ++k)
            prepared.notified[k]->OnNewMove(move);
    // Per-move debug drawings do not accumulate.
    RemoveLayerFromAllGroups(1);

    InterleavingRecords& records = context.records->Get(interleaving);
    PerformDueDelayedCuts(move, tool, context, records.delayedCuts, result);
    if (prepared.reached == Stage::Selection)
    {
        if (prepared.failure)
            std::rethrow_exception(prepared.failure);
        Raise("Ardeval::qnvMoveSimulation::SimulatePreparedMove: the move was not prepared");
    }
    if (prepared.elements.empty())
        return;
    const Behavior& behavior = *prepared.behavior;
    // A milling move reads the three list surfaces: what turning removed
    // reaches them first (a parallel pass is brought in step before it starts).
    if (interleaving.divisionCount <= 1)
        if (auto* three = dynamic_cast<qnvExtFieldWorkpiece*>(context.workpiece))
            if (three->GetRotationalFieldInstance().AreRotationalChangesPending() &&
                !GetTurningMode(move, tool, behavior, *three))
                three->GetRotationalFieldInstance().SyncRotationalChangesTo3d();
    if (prepared.reached == Stage::Pieces)
        std::rethrow_exception(prepared.failure);
    if (!prepared.piecesKept)
        Linearize(*move.GetTrace(), context, scratch.linearizedMove);
    const LinearizedMove& pieces = prepared.piecesKept ? prepared.linearizedMove : scratch.linearizedMove;
    for (std::size_t k = 0; k < prepared.elements.size(); ++k)
    {
        if (prepared.reached == Stage::Elements && k == prepared.failedElement)
            std::rethrow_exception(prepared.failure);
        const qnvToolElement& element = *prepared.elements[k];
        const std::int32_t kind = element.GetElementType();
        if (k < prepared.plain.size() && prepared.plain[k])
        {
            // The cut alone, straight from the record: what SimulateToolElement
            // and SimulateCutting do for it.
            const Result r = qnvMoveIntersection::CutPlain3Axis(pieces, prepared.shapes[k],
                                                                prepared.parameters[k], interleaving);
            result.AddElementResult(kind, CutWord(r.flags, false), r.changedBox, r.profileBox);
            records.rapid.lastCutEnds[element.GetElementId()] = prepared.endPosition;
            ++records.plainCuts;
            continue;
        }
        ElementRun run{{move, tool, element, *Behavior::GetToolElementBehavior(behavior, kind), behavior,
                        context, kind, move.GetParameters().rapid},
                       interleaving,
                       records,
                       pieces,
                       scratch,
                       result,
                       prepared.parameters[k]};
        if (k < prepared.shapes.size() && prepared.shapes[k].pieces == &pieces)
            run.p.revolvedShapes = &prepared.shapes[k];
        SimulateToolElement(run);
    }
    // Sweep-box debug drawing of the move: the box itself is not needed.
    if (context.settings.debugSweepBBoxes)
    {
        qnSweepBBox::MoveContext boxContext;
        boxContext.turning = GetTurningMode(move, tool, behavior, *context.workpiece);
        boxContext.turningAxis = context.turningRotaryAxis;
        boxContext.debugDraw = true;
        qnSweepBBox::ComputeForToolMove(*move.GetTrace(), qnSweepBBox::MoveOfTool{moveNumber, tool.uniqueId},
                                        tool, *context.additionalToolData, boxContext, *context.workpiece,
                                        context.safetyDistances, false);
    }
}

void SimulateMove(const qnvToolMove& move, const qnvTool& tool, const Context& context,
                  const FieldInterleaving& interleaving, Scratch& scratch, MoveResult& result)
{
    // Made before the move's callbacks and due cuts, the record reads what
    // it would read after them: neither changes the tool data or the stock's
    // geometry, and its failures are raised where they were.
    PrepareMove(move, tool, context, scratch.prepared);
    SimulatePreparedMove(move, tool, context, interleaving, scratch.prepared, scratch, result);
}

PostProcessingTarget::PostProcessingTarget(qnvWorkpiece& stock)
    : threeDirection(dynamic_cast<qnvExtFieldWorkpiece*>(&stock)),
      threeAxis(threeDirection != nullptr ? nullptr : dynamic_cast<qnvFieldWorkpiece*>(&stock))
{
}

void NonParallelPostProcessing(const MoveResult& result, qnvWorkpiece& stock, bool smoothAnimation)
{
    NonParallelPostProcessing(result, PostProcessingTarget(stock), smoothAnimation);
}

namespace
{
// The checks and the marks of one result; the milling box goes to `markMilling`
// (the stock's marks, at once or gathered).
template <typename Milling>
void PostProcessResult(const MoveResult& result, const PostProcessingTarget& target, Milling&& markMilling)
{
    const bool milling = result.changedBox.IsInitialized();
    const bool turning = result.profileBox.IsInitialized();
    if (auto* three = target.threeDirection)
    {
        // Tracked cuts marked their nails one by one already.
        const bool changed = (result.flags & 4u) != 0;
        if (changed && !milling && !turning)
            Raise("Expected bounding box for changed stock in qnvMoveSimulation::NonParallelPostProcessing!");
        if (changed && milling && turning)
            Raise("Expected either milling or turning bounding box in "
                  "qnvMoveSimulation::NonParallelPostProcessing!");
        if (!changed && (milling || turning))
            Raise("Unexpected bounding box for non-changed stock in "
                  "qnvMoveSimulation::NonParallelPostProcessing!");
        if (milling)
            markMilling(result.changedBox);
        if (turning)
        {
            qnvUpdatedRenderable_RotationalFieldInstance& instance = three->GetRotationalFieldInstance();
            instance.SetRotationalChangesPending();
            instance.NotifyRendererOfChange(result.profileBox);
            three->GetRenderManager().InvalidateSubVolumesInBox(
                qnvTurningTransformations::GetRevolvedBoundingBox(result.profileBox, instance.GetTurningAxis()),
                false);
        }
        return;
    }
    if (target.threeAxis != nullptr && milling)
        markMilling(result.changedBox);
}
} // namespace

void NonParallelPostProcessing(const MoveResult& result, const PostProcessingTarget& target,
                               bool smoothAnimation)
{
    (void)smoothAnimation;
    PostProcessResult(result, target,
                      [&target](const cadcam::qn3dBoundingBox<float>& box)
                      {
                          if (target.threeDirection != nullptr)
                              target.threeDirection->InvalidateRegion(box);
                          else
                              target.threeAxis->InvalidateSubVolumes(box);
                      });
}

RunMarks::RunMarks(const PostProcessingTarget& target, std::size_t results) : m_target(target)
{
    m_boxes.reserve(results);
}

RunMarks::~RunMarks()
{
    // Unwinding: box by box, which allocates nothing.
    for (const cadcam::qn3dBoundingBox<float>& box : m_boxes)
    {
        if (m_target.threeDirection != nullptr)
            m_target.threeDirection->MarkNailGroupsChanged(box);
        else if (m_target.threeAxis != nullptr)
            m_target.threeAxis->InvalidateSubVolumes(box);
    }
}

void RunMarks::Flush()
{
    if (m_target.threeDirection != nullptr)
        m_target.threeDirection->MarkNailGroupsChanged(m_boxes);
    else if (m_target.threeAxis != nullptr)
        m_target.threeAxis->InvalidateSubVolumes(m_boxes);
    m_boxes.clear();
}

void NonParallelPostProcessing(const MoveResult& result, RunMarks& marks, bool smoothAnimation)
{
    (void)smoothAnimation;
    const PostProcessingTarget& target = marks.GetTarget();
    PostProcessResult(result, target,
                      [&target, &marks](const cadcam::qn3dBoundingBox<float>& box)
                      {
                          // The nail groups wait for the run; the rest is marked in move order.
                          if (target.threeDirection != nullptr)
                              target.threeDirection->InvalidateRegionLeavingNailGroups(box);
                          marks.Add(box);
                      });
}

MoveResult PerformAllDelayedCuts(MoveSimulationRecords& records, qnvWorkpiece& stock,
                                 const qnvMoveIntersection::Settings& settings,
                                 const qnvMoveIntersection::Roads& roads)
{
    MoveResult all;
    // The stock's kind is looked up once, not once per records.
    const PostProcessingTarget target(stock);
    const auto perform = [&](InterleavingRecords& r)
    {
        // Records with nothing delayed give an empty result, whose
        // post-processing marks nothing; it is still merged as it was.
        const bool pending = HasPendingDelayedCuts(r.delayedCuts);
        const DelayedCutResults cuts =
            pending ? ExecuteAllDelayedCuts(r.delayedCuts, settings, roads) : DelayedCutResults();
        MoveResult one;
        for (int k = 0; k < 4; ++k)
            one.AddElementResult(k + 1, cuts.typeFlags[k], cadcam::qn3dBoundingBox<float>(),
                                 cadcam::qn2dBoundingBox<float>());
        one.AddElementResult(0, 0u, cuts.united.changedBox, cuts.united.profileBox);
        if (pending)
            NonParallelPostProcessing(one, target, false);
        all.Merge(one);
    };
    for (InterleavingRecords& r : records.Divisions())
        perform(r);
    perform(records.Single());
    return all;
}

bool HasNoDelayedCuts(MoveSimulationRecords& records)
{
    for (const InterleavingRecords& r : records.Divisions())
        if (HasPendingDelayedCuts(r.delayedCuts))
            return false;
    return !HasPendingDelayedCuts(records.Single().delayedCuts);
}

MoveResult FlushPendingCuts(MoveSimulationRecords& records, qnvWorkpiece& stock,
                            const qnvMoveIntersection::Settings& settings,
                            const qnvMoveIntersection::Roads& roads)
{
    MoveResult result = PerformAllDelayedCuts(records, stock, settings, roads);
    stock.FlushPendingCuts();
    return result;
}
} // namespace qnvMoveSimulation
} // namespace Ardeval
