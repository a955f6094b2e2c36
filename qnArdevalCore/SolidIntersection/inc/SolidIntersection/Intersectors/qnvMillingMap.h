#pragma once
// The per-element mesh data of mesh-tool cutting, keyed by the tool element
// and the offset: the tool mesh, the entry's own sweep mesh, the five-axis
// step buffer, and the tool parts with their face list that the step culling
// keeps across moves.
#include "SolidIntersection/Intersectors/ToolElementUniqueId.h"

#include <qnArdevalCore/meshcut/qnvMeshToolStepBuffer.h>

#include <misc/qnAutoPointer.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace Ardeval
{
class qnvConvexMeshDecomposer;

struct MillingMapEntry
{
    // Where the tool mesh's type is known.
    MillingMapEntry();
    ~MillingMapEntry();

    misc::qnAutoPointer<qnvMeshToolElementMesh> mesh;
    // A copy of the tool mesh that the three-axis sweep marks and decomposes:
    // the five-axis threads all read division 0's mesh at once, so properties
    // are only ever added to this one. Same vertices and faces in the same
    // order. Held as a record of its own to keep OpenMesh out of this header.
    misc::qnAutoPointer<qnvMeshToolElementMesh> sweepMesh;
    float boxMin[3] = {3e38f, 3e38f, 3e38f};
    float boxMax[3] = {-3e38f, -3e38f, -3e38f};
    // The start orientation of the latest move, for which the box was made.
    MATH::Quaternion<float> orientation;
    float scale = 1.0f;
    std::uint64_t word = 0;
    std::vector<std::shared_ptr<void>> shared;
    qnvMeshToolStepBuffer stepBuffer;
    // The sweep mesh's decompositions along X, Y, Z of the latest move.
    std::vector<std::shared_ptr<qnvConvexMeshDecomposer>> decompositions;
    std::vector<qnvMeshToolPart> parts;
    std::vector<std::int32_t> partFaces;
};

struct MillingMapKey
{
    ToolElementUniqueId id;
    float offset = 0.0f;
    bool operator<(const MillingMapKey& o) const { return id < o.id || (id == o.id && offset < o.offset); }
};

using MillingMap = std::map<MillingMapKey, MillingMapEntry>;
} // namespace Ardeval
