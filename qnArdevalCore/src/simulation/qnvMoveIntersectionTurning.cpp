// The turning roads: the element's solid picks the polyline or the mesh
// view, then the cached turning intersector cuts the move piece by piece
// into the rotational field, told when a piece starts where the element's
// last cut ended.
#include <qnArdevalCore/simulation/qnvMoveIntersectionTurning.h>
#include <qnArdevalCore/turning/qnvUpdatedRotationalFieldInstance.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/simulation/LastCutTracker.h>
#include <qnArdevalCore/simulation/qnvTurningSpindleState.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/tooltrace/qnvMeshCreation.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolMeshUtility.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>
#include <qnArdevalCore/turning/qnvTurningIntersector.h>

#include <SolidIntersection/Intersectors/qnvExtFieldIntersectionStructure.h>
#include <SolidIntersection/Intersectors/qnvNailCallback.h>
#include <SolidIntersection/Intersectors/qnvSolidIntersectorFactory.h>

#include <tools/qnExtrudedSolidDefinition.h>
#include <tools/qnMeshSolidDefinition.h>
#include <tools/qnRevolvedSolidDefinition.h>
#include <tools/qnTurningSolidDefinition.h>
#include <tools/qnWireSolidDefinition.h>

#include <misc/qnException.h>

#include <algorithm>

namespace Ardeval
{
namespace qnvMoveIntersection
{
namespace
{
bool DebugLines()
{
    const qnvEngineDebug& settings = *qnvEngineDebug::GetInstance();
    return settings.m_DebugMoveIntersection.value && settings.m_ShowDebugMessages.value;
}

class TurningSolidDispatcher final : public cadcam::qnSolidDefinitionVisitorGetter<double>
{
public:
    TurningSolidDispatcher(const TurningParameters& parameters, const TurningServices& services)
        : m_parameters(parameters), m_services(services)
    {
    }

    void Visit(const cadcam::qnWireSolidDefinition<double>&) override
    {
        throw misc::qnException(0, L"Wire solid not supported in turning mode yet!");
    }
    void Visit(const cadcam::qnTurningSolidDefinition<double>&) override
    {
        throw misc::qnException(
            0, misc::MakeErrorMessage(
                   "Ardeval::qnvMoveIntersection::IntersectTurningMove::SolidDispatcher::Visit",
                   L"Unsupported solid definition!"));
    }
    void Visit(const cadcam::qnMeshSolidDefinition<double>&) override
    {
        result = IntersectTurningMove_Mesh(m_parameters, m_services);
    }
    void Visit(const cadcam::qnExtrudedSolidDefinition<double>&) override
    {
        const qnvEngineDebug& settings = *qnvEngineDebug::GetInstance();
        const std::int32_t type = m_parameters.toolElement->GetElementType();
        const bool flat =
            !m_parameters.simulateThicknessInTurning && ((type == 1 && !settings.m_NewTurningFlute.value) ||
                                                         (type == 4 && !settings.m_NewTurningHolder.value));
        result = flat ? IntersectTurningMove_Polyline(m_parameters, m_services)
                      : IntersectTurningMove_Mesh(m_parameters, m_services);
    }
    void Visit(const cadcam::qnRevolvedSolidDefinition<double>&) override
    {
        result = IntersectTurningMove_Mesh(m_parameters, m_services);
    }
    void Visit(const cadcam::qnSolidDefinition<double>&) override
    {
        throw misc::qnException(
            0, L"Unsupported solid definition in qnvMoveIntersection::IntersectTurningMove_SolidDefinition!");
    }

    Result result;

private:
    const TurningParameters& m_parameters;
    const TurningServices& m_services;
};

// Whether the lathe intersector sees a solid of revolution (its spin about
// the axis does not matter for the last-cut test).
bool IsRevolved(const qnvToolElement& element)
{
    return dynamic_cast<const cadcam::qnRevolvedSolidDefinition<double>*>(element.GetSolid()) != nullptr;
}

misc::qnAutoPointer<qnvTurningIntersectorInterface>
CreateLatheIntersector(const qnvTurningIntersectorParams& p)
{
    return qnvSolidIntersectorFactory::CreateTurningIntersector(p);
}

// Meshed with the solid's own tolerance and grown by the offset.
qnvEngineToolMeshPointer CreateTurningMesh(const qnvToolElement& element, float offset)
{
    const float solidTolerance = static_cast<float>(GetSolidDefinitionParameter(*element.GetSolid()));
    bool created = true;
    const qnvEngineToolMesh::SourceMeshPointer source = qnvToolMeshUtility::CreateMeshForToolElement(
        element, static_cast<double>(solidTolerance), static_cast<double>(offset), created);
    qnvEngineToolMeshPointer mesh(new qnvEngineToolMesh());
    mesh->ImportSourceMesh(source);
    mesh->SetCreated(created, offset, solidTolerance);
    mesh->ComputeBoundingBox();
    return mesh;
}
} // namespace

const TurningServices& DefaultTurningServices()
{
    static const TurningServices services{CreateLatheIntersector, CreateTurningMesh};
    return services;
}

Result IntersectTurningMove(const TurningParameters& parameters)
{
    return IntersectTurningMove(parameters, DefaultTurningServices());
}

Result IntersectTurningMove(const TurningParameters& parameters, const TurningServices& services)
{
    TurningSolidDispatcher dispatcher(parameters, services);
    parameters.toolElement->GetSolid()->AcceptVisitor(dispatcher);
    return dispatcher.result;
}

Result IntersectTurningMove_Polyline(const TurningParameters& parameters, const TurningServices& services)
{
    if (DebugLines())
        QNV_LOG_LINE(L"TurningPolyline");
    Result result;
    IntersectLatheTool(result, qnvEngineToolMeshPointer(), parameters, services);
    return result;
}

Result IntersectTurningMove_Mesh(const TurningParameters& parameters, const TurningServices& services)
{
    if (DebugLines())
        QNV_LOG_LINE(L"TurningMesh");
    qnvToolMeshCacheKey key;
    key.id = ToolElementUniqueId::FromElementId(parameters.toolElement->GetElementId());
    key.tolerance = parameters.offset;
    qnvEngineToolMeshPointer& mesh = (*parameters.turningMeshes)[key];
    if (mesh.IsNull())
        mesh = services.createTurningMesh(*parameters.toolElement, parameters.offset);
    Result result;
    IntersectLatheTool(result, mesh, parameters, services);
    if (!mesh.IsNull() && mesh->IsCreatedWithTolerance())
        result.flags &= ~kTurningMeshCoarse;
    else
        result.flags |= kTurningMeshCoarse;
    return result;
}

void IntersectLatheTool(Result& result, const qnvEngineToolMeshPointer& mesh,
                        const TurningParameters& parameters, const TurningServices& services)
{
    const std::uint64_t elementId = parameters.toolElement->GetElementId();
    qnvTurningIntersectorParams creation;
    creation.rotationalField = parameters.rotationalField;
    creation.id = ToolElementUniqueId::FromElementId(elementId);
    creation.toolData = parameters.additionalToolData;
    creation.toolMesh = mesh;
    creation.rotationalMode = parameters.turningAxis;
    creation.offset = parameters.offset;
    creation.collisionTolerance = parameters.elementTolerance;
    creation.size = parameters.largestStockExtent;
    creation.mergeTolerance = parameters.mergeTolerance;
    creation.useTurningNailGroups = parameters.useTurningNailGroups;
    creation.useTurningToolOctree = parameters.useTurningToolOctree;
    qnvTurningIntersectorMap::Key key;
    key.first = creation.id.first;
    key.second = creation.id.second;
    key.params = creation;
    const qnvTurningIntersectorMap::Pointer found =
        parameters.latheIntersectors->GetIntersector(key, services.createLatheIntersector, creation);
    auto* lathe = dynamic_cast<qnvTurningIntersector*>(found.Get());
    if (lathe == nullptr)
        throw misc::qnException(0, L"Could not get lathe-tool-intersector while simulating lathe-tool!");

    const qnvNailCallbackCaller caller(parameters.nailCallback);
    MoveStampInfo context;
    context.move = parameters.stamp.moveIndex;
    context.code = parameters.stamp.elementKind;
    context.flagA = parameters.stamp.stamp;
    context.flagB = parameters.stamp.reserved;
    const bool revolved = IsRevolved(*parameters.toolElement);
    TurningCutResult total;
    for (const qnvGeneralLinearToolTrace& piece : parameters.linearizedMove->traces)
    {
        const bool alreadyCut = parameters.lastCuts->PositionWasAlreadyCut(
            elementId, parameters.offset, revolved, piece.GetStartFrame(), parameters.toolTolerance);
        TurningCutResult cut;
        lathe->IntersectTrace(cut, piece, parameters.removesMaterial, alreadyCut, context, caller);
        parameters.lastCuts->SetLastCut(elementId, parameters.offset, piece.GetEndFrame());
        total.Merge(cut);
    }
    result.flags |= kLatheTool;
    if (total.changed)
        result.flags |= Result::kIntersected;
    const cadcam::qn2dBoundingBox<float>& box = total.box;
    if (total.changed && parameters.removesMaterial && box.min.x <= box.max.x && box.min.y <= box.max.y)
    {
        result.profileBox.min.Set(box.min.x, box.min.y);
        result.profileBox.max.Set(box.max.x, box.max.y);
    }
}

TurningParameters MakeTurningParameters(const LinearizedMove& pieces, const Parameters& parameters)
{
    auto& stock = static_cast<qnvExtFieldWorkpiece&>(*parameters.workpiece);
    qnvExtFieldIntersectionStructure& structure = stock.GetExtFieldStructures().Get(FieldInterleaving());
    TurningParameters turning;
    turning.linearizedMove = &pieces;
    turning.toolElement = parameters.toolElement;
    turning.additionalToolData = parameters.additionalToolData;
    turning.rotationalField = &stock.GetRotationalFieldInstance();
    turning.turningAxis = GetTurningRotaryAxis(stock, &stock.GetTurningSpindleState());
    turning.latheIntersectors = &structure.GetTurningIntersectorMap();
    turning.lastCuts = &structure.GetLastCutTracker();
    turning.turningMeshes = &structure.GetToolMeshCache();
    turning.simulateThicknessInTurning = parameters.simulateThicknessInTurning;
    turning.offset = parameters.offset;
    turning.elementTolerance = parameters.elementTolerance;
    turning.removesMaterial = parameters.removesMaterial;
    turning.stamp = parameters.stamp;
    turning.nailCallback = parameters.nailCallback;
    turning.mergeTolerance = stock.GetNailPointMergeTolerance();
    const qnvWorkpiece::Point size = stock.GetSize();
    turning.largestStockExtent = std::max({size.x, size.y, size.z});
    turning.toolTolerance = parameters.toolTolerance;
    turning.useTurningNailGroups = parameters.useTurningNailGroups;
    turning.useTurningToolOctree = parameters.useTurningToolOctree;
    return turning;
}
} // namespace qnvMoveIntersection
} // namespace Ardeval
