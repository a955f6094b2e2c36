#pragma once
// The mesh-tool simulation of one linear piece on both dexel stocks: what
// the mesh-algorithm road hands it, and the stock's preparation of the
// element mesh it cuts with. A move that keeps the tool's orientation is
// swept on the three-axis road (the tool mesh split into convex regions per
// nail direction, each swept into one interval per nail); a move starting
// in material first removes the tool there once; on the three-direction
// stock a turning move (or every move with "MeshTools" 2) goes to the
// five-axis steps. A collision or safety run changes no nail.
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

// On the three-direction stock every division of the interleaving calls it
// from its own thread of one team (a count of 1 runs in a team of its own);
// the team meets at the same barriers whatever each thread finds, and an
// exception reaches the caller unchanged. Flags: bit 0 material changed,
// bit 1 buffered (five-axis only), bit 2 the mesh was not made with the
// tolerance asked for, bit 6 the three-axis road ran. An entry without mesh
// throws the null-pointer error.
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
