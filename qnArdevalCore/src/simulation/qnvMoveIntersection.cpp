#include <qnArdevalCore/simulation/qnvMoveIntersection.h>
#include <qnArdevalCore/simulation/qnvMoveIntersectionThreading.h>
#include <qnArdevalCore/simulation/qnvMoveIntersectionTurning.h>

#include "MoveIntersectionPieces.h"

#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/simulation/LastCutTracker.h>
#include <qnArdevalCore/stock/qnSweepBBox.h>
#include <qnArdevalCore/stock/qnvCoordinateSelector.h>
#include <qnArdevalCore/stock/qnvWorkpiece.h>
#include <qnArdevalCore/tooltrace/ToolElementProfileData.h>
#include <qnArdevalCore/tooltrace/qnvAdditionalToolData.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>
#include <qnArdevalCore/tooltrace/qnvToolTraceQueries.h>

#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>

#include <SolidIntersection/Intersectors/qnvExtFieldIntersectionStructure.h>

#include <SolidIntersection/Intersectors/qnvIntersectionRequest.h>
#include <SolidIntersection/Intersectors/qnvIntersectionStructure.h>
#include <SolidIntersection/Intersectors/qnvNailCallback.h>
#include <SolidIntersection/Intersectors/qnvSolidIntersectorFactory.h>

#include <tools/qnExtrudedSolidDefinition.h>
#include <tools/qnMeshSolidDefinition.h>
#include <tools/qnRevolvedSolidDefinition.h>
#include <tools/qnTool.h>
#include <tools/qnTurningSolidDefinition.h>
#include <tools/qnWireSolidDefinition.h>

#include <misc/qnException.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <new>
#include <typeinfo>

namespace Ardeval
{
namespace qnvMoveIntersection
{
namespace
{
[[noreturn]] void Throw(const wchar_t* text)
{
    throw misc::qnException(0, misc::qnstring(text));
}

[[noreturn]] void ThrowNamed(const char* operation, const wchar_t* text)
{
    throw misc::qnException(0, misc::MakeErrorMessage(operation, text));
}

using pieces::ThrowMissingRoad;

Result ToolSpindleRoad(const qnvToolTrace& move, const LinearizedMove& pieces, const Parameters& parameters)
{
    return IntersectMoveWithToolSpindle(move, pieces, parameters);
}
Result CollisionMeshRoad(const qnvToolTrace&, const LinearizedMove&, const Parameters&)
{
    ThrowMissingRoad(L"collision-mesh");
}
Result TurningRoad(const qnvToolTrace&, const LinearizedMove& pieces, const Parameters& parameters)
{
    return IntersectTurningMove(MakeTurningParameters(pieces, parameters));
}
Result GrindingRoad(const qnvToolTrace&, const LinearizedMove&, const Parameters&)
{
    ThrowMissingRoad(L"grinding");
}
Result MeshAlgorithmRoad(const LinearizedToolTraceSegment& piece, const qnvToolTrace&,
                         const Parameters& parameters)
{
    return IntersectMove_MeshAlgorithm(piece, parameters);
}
Result ExtrudedRoad(const LinearizedToolTraceSegment& piece, const qnvToolTrace& move,
                    const Parameters& parameters)
{
    return IntersectMove_ExtrudedSolid(piece, move, parameters);
}
Result PunchingRoad(const LinearizedToolTraceSegment& piece, const qnvToolTrace& move,
                    const Parameters& parameters)
{
    return IntersectMove_Punching(piece, move, parameters, MeshAlgorithmRoad);
}
Result WireRoad(const LinearizedToolTraceSegment& piece, const qnvToolTrace& move,
                const Parameters& parameters)
{
    return IntersectMove_Wire(piece, move, parameters);
}

class ThreeDirectionTeller final : public qnvWorkpieceConstVisitor
{
public:
    void Visit(const qnvExtFieldWorkpiece&) override { threeDirection = true; }
    void Visit(const qnvFieldWorkpiece&) override {}
    bool threeDirection = false;
};

bool IsThreeDirectionStock(const qnvWorkpiece& stock)
{
    ThreeDirectionTeller teller;
    stock.Accept(teller);
    return teller.threeDirection;
}

// The three-direction stock keeps one per interleaving in its whole-stock
// structure; the 3-axis stock keeps none.
class LastCutTrackerFinder final : public qnvWorkpieceVisitor
{
public:
    explicit LastCutTrackerFinder(const FieldInterleaving& interleaving) : m_interleaving(interleaving) {}
    void Visit(qnvExtFieldWorkpiece& stock) override
    {
        // A stock not set up has no structures yet.
        if (stock.IsInitialized())
            tracker = &stock.GetExtFieldStructures().Get(m_interleaving).GetLastCutTracker();
    }
    void Visit(qnvFieldWorkpiece&) override {}
    LastCutTracker* tracker = nullptr;

private:
    const FieldInterleaving& m_interleaving;
};

LastCutTracker* StructureLastCutTracker(qnvWorkpiece& stock, const FieldInterleaving& interleaving)
{
    LastCutTrackerFinder finder(interleaving);
    stock.Accept(finder);
    return finder.tracker;
}

bool Differs(float a, float b)
{
    return std::fabs(a - b) > 1e-5f;
}

// Position or orientation changes by more than 1e-5 in some component.
bool ExceedsTolerance(const qnvGeneralLinearToolTrace& piece)
{
    const MATH::Frame<float> a = piece.GetStartFrame(), b = piece.GetEndFrame();
    return Differs(a.position.x, b.position.x) || Differs(a.position.y, b.position.y) ||
           Differs(a.position.z, b.position.z) || Differs(a.orientation.w, b.orientation.w) ||
           Differs(a.orientation.x, b.orientation.x) || Differs(a.orientation.y, b.orientation.y) ||
           Differs(a.orientation.z, b.orientation.z);
}

class SolidDispatcher final : public cadcam::qnSolidDefinitionVisitorGetter<double>
{
public:
    SolidDispatcher(const LinearizedToolTraceSegment& piece, const qnvToolTrace& move,
                    const Parameters& parameters, const Settings& settings, const Roads& roads)
        : m_piece(piece), m_move(move), m_parameters(parameters), m_settings(settings), m_roads(roads)
    {
    }

    void Visit(const cadcam::qnWireSolidDefinition<double>&) override
    {
        result = m_roads.wire(m_piece, m_move, m_parameters);
    }
    void Visit(const cadcam::qnTurningSolidDefinition<double>&) override
    {
        ThrowNamed("Ardeval::qnvMoveIntersection::IntersectLinearMove_DispatchSolid::SolidDispatcher::Visit",
                   L"Unsupported solid definition!");
    }
    void Visit(const cadcam::qnMeshSolidDefinition<double>&) override
    {
        if (m_settings.meshTools == 0)
            return;
        if (m_parameters.stamp.elementKind == 4 && m_settings.ignoreThreadingMeshHolder &&
            ToolTraceUtil::IsHelixThreadCut(m_move))
            return;
        result = m_roads.meshAlgorithm(m_piece, m_move, m_parameters);
    }
    void Visit(const cadcam::qnExtrudedSolidDefinition<double>&) override
    {
        const bool threadCut = ToolTraceUtil::IsHelixThreadCut(m_move);
        if (m_settings.enablePunching && !threadCut)
        {
            if (m_settings.skipRetractPunching && m_piece.trace->GetTranslation().z > 0.0f)
                return;
            result = m_roads.punching(m_piece, m_move, m_parameters);
        }
        else if (threadCut)
            result = m_roads.extruded(m_piece, m_move, m_parameters);
        else if (m_settings.meshTools != 0)
            result = m_roads.meshAlgorithm(m_piece, m_move, m_parameters);
    }
    void Visit(const cadcam::qnRevolvedSolidDefinition<double>&) override
    {
        result = m_roads.revolved(m_piece, m_move, m_parameters);
    }
    void Visit(const cadcam::qnSolidDefinition<double>&) override
    {
        Throw(L"Unsupported solid definition in qnvMoveIntersection::IntersectMove_Solid!");
    }

    Result result;

private:
    const LinearizedToolTraceSegment& m_piece;
    const qnvToolTrace& m_move;
    const Parameters& m_parameters;
    const Settings& m_settings;
    const Roads& m_roads;
};

Result LinearRoad(const qnvToolTrace& move, const LinearizedMove& pieces, const Parameters& parameters,
                  const Settings& settings, const Roads& roads)
{
    Result result;
    LastCutTracker* tracker = roads.lastCutTracker(*parameters.workpiece, parameters.interleaving);
    for (const qnvGeneralLinearToolTrace& trace : pieces.traces)
    {
        const LinearizedToolTraceSegment piece{&trace, pieces.tolerance};
        const bool mesh = settings.meshTools > 0 ||
                          (settings.meshTools < 0 && Force5axisMeshAlgorithm(parameters, pieces, roads));
        result.Merge(mesh ? roads.meshAlgorithm(piece, move, parameters)
                          : IntersectLinearMove_DispatchSolid(piece, move, parameters, settings, roads));
        if (tracker != nullptr)
            tracker->SetLastCut(parameters.toolElement->GetElementId(), parameters.offset,
                                trace.GetEndFrame());
    }
    return result;
}

Result ThreadingRoad(const qnvToolTrace& move, const LinearizedMove& pieces, const Parameters& parameters,
                     const Settings& settings, const Roads& roads)
{
    if (!roads.isThreeDirection(*parameters.workpiece))
        Throw(L"Threading is only supported for 5axis model!");
    if (parameters.debugLog && settings.showDebugMessages)
        QNV_LOG_LINE(L"Threading");
    if (parameters.stamp.elementKind == 4 && !pieces.traces.empty() &&
        !HolderMayReachMaterial(static_cast<const qnvThreadToolTrace&>(move), parameters, roads))
        return Result();
    return LinearRoad(move, pieces, parameters, settings, roads);
}
class RevolvedStockDispatcher final : public qnvWorkpieceVisitor
{
public:
    RevolvedStockDispatcher(const LinearizedToolTraceSegment& piece, const qnvToolTrace& move,
                            const Parameters& parameters)
        : m_piece(piece), m_move(move), m_parameters(parameters)
    {
    }
    void Visit(qnvExtFieldWorkpiece& stock) override
    {
        result = NeedsMeshAlgorithm(m_piece, stock, m_parameters)
                     ? MeshAlgorithmRoad(m_piece, m_move, m_parameters)
                     : IntersectMove_Revolved_ExtField(m_piece, stock, m_parameters);
    }
    void Visit(qnvFieldWorkpiece& stock) override
    {
        result = IntersectMove_Revolved_3axisModel(m_piece, stock, m_parameters);
    }
    Result result;

private:
    const LinearizedToolTraceSegment& m_piece;
    const qnvToolTrace& m_move;
    const Parameters& m_parameters;
};

// Constant orientation and a translation along the axis, against it.
bool PlungesAlongAxis(const qnvRevolvedLinearToolTrace& trace)
{
    using Point = cadcam::qnTPoint3d<float>;
    const Point a = trace.GetStoredStartDirection(), b = trace.GetStoredEndDirection();
    if (std::fabs(a.x - b.x) > 1e-6f || std::fabs(a.y - b.y) > 1e-6f || std::fabs(a.z - b.z) > 1e-6f)
        return false;
    const Point t = trace.GetStoredEndPosition() - trace.GetStoredStartPosition();
    const Point c(a.y * t.z - a.z * t.y, a.z * t.x - a.x * t.z, a.x * t.y - a.y * t.x);
    if (std::fabs(c.x) > 1e-6f || std::fabs(c.y) > 1e-6f || std::fabs(c.z) > 1e-6f)
        return false;
    return a.x * t.x + a.y * t.y + a.z * t.z < 0.0f;
}

// Looks the element's intersector up in the map and intersects; false when
// the map yields none.
bool IntersectCached(qnvSolidIntersectorMap& map, const ToolElementUniqueId& id,
                     const ThreeAxisCreators::Creator& creator, qnvSolidIntersectorStaticOptions options,
                     const qnvRevolvedLinearToolTrace& trace, const Parameters& parameters, bool unbuffered,
                     float heightOffset, Result& result)
{
    misc::qnAutoPointer<qnvSolidIntersectorInterface> intersector = map.GetIntersector(id, creator, options);
    if (!intersector)
        return false;
    const qnvIntersectionRequest request = pieces::RequestOf(options, parameters, unbuffered, heightOffset);
    qnvSolidIntersectResult r;
    intersector->Intersect(r, trace, pieces::StampOf(parameters), request);
    result.Merge(pieces::FromIntersect(r, false));
    return true;
}
} // namespace

void Result::Merge(const Result& other)
{
    flags |= other.flags;
    changedBox += other.changedBox;
    profileBox.min.Set(std::min(profileBox.min.x, other.profileBox.min.x),
                       std::min(profileBox.min.y, other.profileBox.min.y));
    profileBox.max.Set(std::max(profileBox.max.x, other.profileBox.max.x),
                       std::max(profileBox.max.y, other.profileBox.max.y));
}

Settings Settings::FromEngine()
{
    const qnvEngineDebug* debug = qnvEngineDebug::GetInstance();
    Settings settings;
    settings.eccentricMode = debug->m_EccentricMode.value;
    settings.meshTools = debug->m_MeshTools.value;
    settings.enablePunching = debug->m_EnablePunching.value;
    settings.skipRetractPunching = debug->m_SkipRetractPunching.value;
    settings.ignoreThreadingMeshHolder = debug->m_IgnoreThreadingMeshHolder.value;
    settings.showDebugMessages = debug->m_ShowDebugMessages.value;
    return settings;
}

const Roads& DefaultRoads()
{
    static const Roads roads{ToolSpindleRoad,       CollisionMeshRoad,      TurningRoad,
                             GrindingRoad,          IntersectMove_Revolved, MeshAlgorithmRoad,
                             ExtrudedRoad,          PunchingRoad,           WireRoad,
                             IsThreeDirectionStock, StructureLastCutTracker};
    return roads;
}

Result IntersectMove(const qnvToolTrace& move, const LinearizedMove& pieces, const Parameters& parameters)
{
    return IntersectMove(move, pieces, parameters, Settings::FromEngine(), DefaultRoads());
}

Result IntersectMove(const qnvToolTrace& move, const LinearizedMove& pieces, const Parameters& parameters,
                     const Settings& settings, const Roads& roads)
{
    const qnvTool& tool = parameters.toolElement->GetOwningTool();
    if (tool.GetGenericTool() == nullptr)
        ThrowNamed("Ardeval::qnvMoveIntersection::IntersectMove", L"can only intersect with generic tool");
    const bool debug = parameters.debugLog && settings.showDebugMessages;
    if (debug)
    {
        const cadcam::qnTool& kind = tool.GetTool();
        QNV_LOG_LINE(L" Movetype: " << typeid(move).name() << L", tooltype: " << typeid(kind).name());
    }
    parameters.nailCallback->SetNailDirection(qnvCoordinateSelector(2));

    if ((parameters.eccentric && settings.eccentricMode != 0) || settings.eccentricMode == 1)
        return roads.toolSpindle(move, pieces, parameters);

    Result result;
    const qnvWorkpiece& stock = *parameters.workpiece;
    if (!parameters.removesMaterial && parameters.offset > 0.0f &&
        parameters.additionalToolData->IsMeshToolElement(parameters.toolElement->GetElementId()) &&
        roads.isThreeDirection(stock))
        result = roads.collisionMesh(move, pieces, parameters);
    else if (parameters.turningMode)
    {
        if (!roads.isThreeDirection(stock))
            Throw(
                L"Turning mode (stock spindle on) is not supported for the 3x-model. Please chose 5x-model!");
        if (parameters.interleaving.divisionCount != 1)
            Throw(L"Turning simulation does not support multi-threading on nails!");
        result = roads.turning(move, pieces, parameters);
    }
    // The holder of a thread move on a three-direction stock takes the
    // threading road too, for its reach check; only flutes are refused on
    // a 3-axis stock.
    else if ((parameters.stamp.elementKind == 1 ||
              (parameters.stamp.elementKind == 4 && roads.isThreeDirection(stock))) &&
             ToolTraceUtil::IsHelixThreadCut(move))
    {
        if (dynamic_cast<const qnvThreadToolTrace*>(&move) == nullptr)
            Throw(L"Unexpected trace-type in qnvMoveIntersection::IntersectMove!");
        result = ThreadingRoad(move, pieces, parameters, settings, roads);
    }
    else if (ToolTraceUtil::IsGrindingThreadCut(move))
    {
        if (!roads.isThreeDirection(stock))
            Throw(L"Grinding is only supported for 5axis model");
        result = roads.grinding(move, pieces, parameters);
    }
    else
        result = LinearRoad(move, pieces, parameters, settings, roads);

    if (debug)
        QNV_LOG_LINE(L"Intersected: " << (result.flags & 1u) << L", buffered: "
                                      << ((result.flags >> 1) & 1u));
    return result;
}

Result IntersectLinearMove_DispatchSolid(const LinearizedToolTraceSegment& piece, const qnvToolTrace& move,
                                         const Parameters& parameters, const Settings& settings,
                                         const Roads& roads)
{
    SolidDispatcher dispatcher(piece, move, parameters, settings, roads);
    parameters.solid->AcceptVisitor(dispatcher);
    return dispatcher.result;
}

bool Force5axisMeshAlgorithm(const Parameters& parameters, const LinearizedMove& pieces, const Roads& roads)
{
    if (!roads.isThreeDirection(*parameters.workpiece))
        return false;
    if (std::none_of(pieces.traces.begin(), pieces.traces.end(), ExceedsTolerance))
        return false;
    const std::int32_t mode =
        parameters.additionalToolData
            ->GetToolBehavior(static_cast<std::uint64_t>(std::max(parameters.stamp.moveIndex, 0)),
                              parameters.toolElement->GetToolIndex())
            .FiveAxisToleranceMode;
    if (mode == 1)
        return false;
    if (mode == 2)
        return true;
    ThrowNamed("Ardeval::qnvMoveIntersection::Force5axisMeshAlgorithm", L"unimplemented tolerance mode");
}
cadcam::qn3dBoundingBox<float> GetRevolvedSweptBox(const qnvRevolvedLinearToolTrace& trace,
                                                   const cadcam::ToolElementProfileData& profile,
                                                   float offset, float chordTolerance)
{
    return GetRevolvedSweptBox(trace, profile.GetDiameter(), profile.GetHeight(), profile.GetBottom(), offset,
                               chordTolerance);
}

cadcam::qn3dBoundingBox<float> GetRevolvedSweptBox(const qnvRevolvedLinearToolTrace& trace, float diameter,
                                                   float length, float zShift, float offset,
                                                   float chordTolerance)
{
    using Point = cadcam::qnTPoint3d<float>;
    const auto unit = [](Point a)
    {
        const float n = a.GetLength();
        return n > 0.0f ? a * (1.0f / n) : Point(0.0f, 0.0f, 1.0f);
    };
    const qnvPosition start = trace.GetStartPosition(), end = trace.GetEndPosition();
    const Point a0 = unit(start.direction), a1 = unit(end.direction);
    const float radius = diameter / 2.0f;
    cadcam::qn3dBoundingBox<float> box = qnSweepBBox::ComputeCylinderSweep(
        start.position + a0 * zShift, end.position + a1 * zShift, a0, a1, radius, length);
    if (!box.IsInitialized())
        return box;
    const float diagonal = box.GetDiagonalLength();
    const float grow =
        std::max({offset + chordTolerance, 1e-5f * diagonal - radius, 1e-5f * diagonal - length / 2.0f});
    box.Inflate(grow, grow, grow);
    return box;
}
} // namespace qnvMoveIntersection
} // namespace Ardeval

namespace Ardeval
{
namespace qnvMoveIntersection
{
Result IntersectMove_Revolved(const LinearizedToolTraceSegment& piece, const qnvToolTrace& move,
                              const Parameters& parameters)
{
    RevolvedStockDispatcher dispatcher(piece, move, parameters);
    parameters.workpiece->Accept(dispatcher);
    return dispatcher.result;
}

void pieces::ThrowMissingRoad(const wchar_t* road)
{
    throw misc::qnException(
        0, misc::MakeErrorMessage("Ardeval::qnvMoveIntersection::IntersectMove",
                                  (misc::qnstring(L"the ") + road + L" road is not available").c_str()));
}

bool pieces::PrepareRevolvedPiece(const LinearizedToolTraceSegment& piece, qnvWorkpiece& stock,
                                  const Parameters& parameters, qnvRevolvedLinearToolTrace& trace,
                                  cadcam::qn3dBoundingBox<float>& box)
{
    piece.trace->ToRevolvedLinearTrace(trace);
    const cadcam::ToolElementProfileData& profile =
        parameters.additionalToolData->GetToolElementProfileData(parameters.toolElement->GetElementId());
    box = GetRevolvedSweptBox(trace, profile, parameters.offset, piece.chordTolerance);
    if (!box.IsInitialized())
        return false;
    return !(!parameters.additive ? stock.IsBoxEmpty(Aligned(box), parameters.interleaving)
                                  : MissesFieldBox(stock, box));
}

ThreeAxisCreators DefaultThreeAxisCreators(const Parameters& parameters, qnvFieldWorkpiece& stock)
{
    ThreeAxisCreators creators;
    const cadcam::qnSolidDefinition<double>* solid = parameters.solid;
    const qnvToolElement* element = parameters.toolElement;
    creators.primitive = [solid, element, &stock](const qnvSolidIntersectorStaticOptions& options)
    {
        return qnvSolidIntersectorFactory::CreateThreeAxisCollection(options, *solid, element->GetZShift(),
                                                                     stock);
    };
    const cadcam::ToolElementProfileData* profile =
        &parameters.additionalToolData->GetToolElementProfileData(element->GetElementId());
    creators.general = [profile, element, &stock](const qnvSolidIntersectorStaticOptions& options)
    {
        return qnvSolidIntersectorFactory::CreateOneSidedIntersectors(options, *profile,
                                                                      element->GetElementIndex(), stock);
    };
    return creators;
}

Result IntersectMove_Revolved_3axisModel(const LinearizedToolTraceSegment& piece, qnvFieldWorkpiece& stock,
                                         const Parameters& parameters)
{
    return IntersectMove_Revolved_3axisModel(piece, stock, parameters,
                                             DefaultThreeAxisCreators(parameters, stock));
}

Result IntersectMove_Revolved_3axisModel(const LinearizedToolTraceSegment& piece, qnvFieldWorkpiece& stock,
                                         const Parameters& parameters, const ThreeAxisCreators& creators)
{
    const qnvEngineDebug* settings = qnvEngineDebug::GetInstance();
    const bool showDebug = settings->m_ShowDebugMessages.value;
    if (parameters.debugLog && showDebug)
        QNV_LOG_LINE(L"MillingRevolved_3axisModel");
    qnvRevolvedLinearToolTrace trace;
    cadcam::qn3dBoundingBox<float> box;
    if (!pieces::PrepareRevolvedPiece(piece, stock, parameters, trace, box))
        return Result();
    const bool axisUp = GetOrientationFlags(trace).axisUp;
    const std::uint64_t elementId = parameters.toolElement->GetElementId();

    // The intersectors work in field heights.
    using Point = cadcam::qnTPoint3d<float>;
    const float originZ = stock.GetFieldOrigin().z;
    const Point down(0.0f, 0.0f, originZ);
    const qnvRevolvedLinearToolTrace shifted(
        trace.GetStoredStartPosition() - down, trace.GetStoredStartDirection(),
        trace.GetStoredEndPosition() - down, trace.GetStoredEndDirection());

    qnvFieldIntersectionStructure& structure = stock.GetFieldStructures().Get(parameters.interleaving);
    const bool axial = PlungesAlongAxis(trace);
    if (parameters.collisionCheck && (parameters.stamp.elementKind == 1 || axial))
        structure.Finish();

    const bool unbuffered =
        parameters.unbuffered || (parameters.collisionCheck && (!axisUp || parameters.flushCheck || axial)) ||
        (parameters.nailCallback != nullptr && parameters.nailCallback->needsImmediateResults);

    qnvSolidIntersectorStaticOptions options;
    options.interleaving = parameters.interleaving;
    options.offset = parameters.offset;
    options.radialOffset = piece.chordTolerance;
    options.cutValue = parameters.approximationTolerance;
    options.useSharedBuffer = parameters.unbuffered;
    options.verticalAxis = axisUp;
    options.additive = false;

    const ToolElementUniqueId id = ToolElementUniqueId::FromElementId(elementId);
    qnvSolidIntersectorMap& map = structure.GetSolidIntersectorMap();
    Result result;
    bool done = false;
    if (axisUp && !settings->m_UseNew5xSolidsOnly.value)
    {
        options.use3AxisIntersectors = true;
        // Only failures that mean "cannot handle this element" fall back;
        // running out of memory and anything unknown pass on.
        try
        {
            done = IntersectCached(map, id, creators.primitive, options, shifted, parameters, unbuffered,
                                   originZ, result);
        }
        catch (const misc::qnException& e)
        {
            if (showDebug)
                QNV_LOG_LINE(L"Could not use old 3x-intersectors: " << e.GetFullMessage()
                                                                    << L". Using new general intersectors!");
        }
        catch (const std::bad_alloc&)
        {
            throw;
        }
        catch (const std::exception& e)
        {
            if (showDebug)
                QNV_LOG_LINE(L"Could not use old 3x-intersectors: " << e.what()
                                                                    << L". Using new general intersectors!");
        }
    }
    if (!done)
    {
        options.use3AxisIntersectors = false;
        if (!IntersectCached(map, id, creators.general, options, shifted, parameters, unbuffered, originZ,
                             result))
            Throw(L"Could not subtract with a general solid-intersector on a height-field!");
    }
    if (parameters.removesMaterial && (result.flags & (Result::kIntersected | Result::kBuffered)) != 0)
        result.changedBox += box;
    return result;
}
} // namespace qnvMoveIntersection
} // namespace Ardeval
