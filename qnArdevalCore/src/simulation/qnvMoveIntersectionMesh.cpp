// The mesh-algorithm road of the move intersection.
#include <qnArdevalCore/simulation/qnvMoveIntersection.h>

#include "MoveIntersectionPieces.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/meshcut/qnvMeshToolSimulation.h>
#include <qnArdevalCore/tooltrace/qnvAdditionalToolData.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <SolidIntersection/Intersectors/qnvNailCallback.h>

namespace Ardeval
{
namespace qnvMoveIntersection
{
const MeshAlgorithmSteps& DefaultMeshAlgorithmSteps()
{
    static const MeshAlgorithmSteps steps{qnvMeshToolSimulation::PrepareToolElementMesh,
                                          qnvMeshToolSimulation::SimulateMove};
    return steps;
}

Result IntersectMove_MeshAlgorithm(const LinearizedToolTraceSegment& piece, const Parameters& parameters)
{
    return IntersectMove_MeshAlgorithm(piece, parameters, DefaultMeshAlgorithmSteps());
}

Result IntersectMove_MeshAlgorithm(const LinearizedToolTraceSegment& piece, const Parameters& parameters,
                                   const MeshAlgorithmSteps& steps)
{
    if (parameters.debugLog && qnvEngineDebug::GetInstance()->m_ShowDebugMessages.value)
        QNV_LOG_LINE(L"MillingMesh");
    const qnvToolElement& element = *parameters.toolElement;
    const bool immediate =
        parameters.nailCallback != nullptr && parameters.nailCallback->needsImmediateResults;
    const bool full = parameters.collisionCheck || parameters.unbuffered || immediate ||
                      parameters.additionalToolData->HasZOverlappingElements(element.GetToolIndex());

    qnvRevolvedLinearToolTrace trace;
    piece.trace->ToRevolvedLinearTrace(trace);
    qnvMeshToolSimulation::Parameters mesh;
    mesh.flush = pieces::FlushDescription(trace, parameters);

    steps.prepareMesh(*parameters.workpiece, parameters.interleaving, element, parameters.offset,
                      *parameters.additionalToolData, parameters.approximationTolerance);

    mesh.piece = piece;
    mesh.removesMaterial = parameters.removesMaterial;
    mesh.elementId = element.GetElementId();
    mesh.offset = parameters.offset;
    mesh.additionalToolData = parameters.additionalToolData;
    mesh.interleaving = parameters.interleaving;
    mesh.stock = parameters.workpiece;
    mesh.stamp = parameters.stamp;
    mesh.trackRenderChanges = parameters.trackRenderChanges;
    mesh.approximationTolerance = parameters.approximationTolerance;
    mesh.toolTolerance = parameters.toolTolerance;
    mesh.full = full;
    mesh.nailCallback = parameters.nailCallback;
    return steps.simulate(mesh);
}
} // namespace qnvMoveIntersection
} // namespace Ardeval
