#pragma once
// The per-element mesh data of mesh-tool cutting, keyed by the tool element
// and the offset. The cut state's contents belong to the mesh-tool
// simulation; here only its life and the completion of a pending cut.
#include "SolidIntersection/Intersectors/ToolElementUniqueId.h"

#include <qnArdevalCore/tooltrace/qnvEngineToolMesh.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace Ardeval
{
class qnvExtFieldWorkpiece;

// A mesh-tool cut the simulation has not applied yet.
class qnvPendingMeshToolCut
{
public:
    virtual ~qnvPendingMeshToolCut() = default;
    // Applies it; whether the stock changed.
    virtual bool Complete(qnvExtFieldWorkpiece& stock) = 0;
};

struct MeshToolCutState
{
    std::uint64_t word0 = 0;
    std::vector<std::unique_ptr<qnvPendingMeshToolCut>> pending;
    std::uint64_t word1 = 0;
    std::vector<std::uint64_t> items;
    std::uint64_t itemCount = 0;
    float boxMin[3] = {3e38f, 3e38f, 3e38f};
    float boxMax[3] = {-3e38f, -3e38f, -3e38f};
    std::uint64_t word2 = 0;
};

struct MillingMapEntry
{
    qnvEngineToolMeshPointer mesh;
    float boxMin[3] = {3e38f, 3e38f, 3e38f};
    float boxMax[3] = {-3e38f, -3e38f, -3e38f};
    float scale = 1.0f;
    std::uint64_t word = 0;
    std::vector<std::shared_ptr<void>> shared;
    MeshToolCutState cutState;
    std::vector<std::uint64_t> trailingA;
    std::vector<std::uint64_t> trailingB;
};

struct MillingMapKey
{
    ToolElementUniqueId id;
    float offset = 0.0f;
    bool operator<(const MillingMapKey& o) const { return id < o.id || (id == o.id && offset < o.offset); }
};

using MillingMap = std::map<MillingMapKey, MillingMapEntry>;
} // namespace Ardeval
