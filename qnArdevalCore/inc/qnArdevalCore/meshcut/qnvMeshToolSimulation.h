#pragma once
// The mesh-tool simulation of one linear piece on the three-direction stock:
// what the mesh-algorithm road hands it, and the stock's preparation of the
// element mesh it cuts with. The simulation itself is not available yet:
// SimulateMove throws a library exception naming it.
//
// Preparing is per interleaving: every division's entry gets a record and a
// sweep mesh of its own, so the threads of one move never share OpenMesh
// properties.
#include <qnArdevalCore/simulation/MoveIntersectionFlushTracker.h>
#include <qnArdevalCore/simulation/qnvMoveIntersection.h>
#include <qnArdevalCore/stock/FieldInterleaving.h>

#include <cstdint>

namespace Ardeval
{
class qnvWorkpiece;
class qnvToolElement;
class qnvAdditionalToolData;
class qnvAbstractNailCallback;

namespace qnvMeshToolSimulation
{
struct Parameters
{
    qnvMoveIntersection::LinearizedToolTraceSegment piece;
    bool removesMaterial = true;
    std::uint64_t elementId = 0;
    float offset = 0.0f;
    const qnvAdditionalToolData* additionalToolData = nullptr;
    FieldInterleaving interleaving;
    qnvWorkpiece* stock = nullptr;
    qnvMoveIntersection::MoveStamp stamp;
    bool trackRenderChanges = false;
    float approximationTolerance = 0.0f;
    float toolTolerance = 0.0f;
    // Every nail written at once: no buffered work stays behind.
    bool full = false;
    qnvAbstractNailCallback* nailCallback = nullptr;
    MoveIntersectionFlushTracker::Description flush;
};

// Throws "Ardeval::qnvMeshToolSimulation::SimulateMove: the mesh-tool
// simulation is not available".
qnvMoveIntersection::Result SimulateMove(const Parameters& parameters);

// Makes the interleaving's milling-map entry of (element, offset) ready for
// SimulateMove. Without a record, the element's engine mesh is made at the
// tolerance if the structure's tool-mesh map lacks it, and the record is
// built from it (faces in the engine mesh's order, face and corner normals,
// the engine mesh's flag, tolerance and box). Without a sweep mesh, the
// record's mesh is copied into it. An entry with both is left alone. Stocks
// without intersection structures throw "Ardeval::qnvMeshToolSimulation::
// PrepareToolElementMesh: can't get milling map for qnvWorkpiece".
void PrepareToolElementMesh(qnvWorkpiece& stock, const FieldInterleaving& interleaving,
                            const qnvToolElement& element, float offset, const qnvAdditionalToolData& data,
                            float tolerance);
} // namespace qnvMeshToolSimulation
} // namespace Ardeval
