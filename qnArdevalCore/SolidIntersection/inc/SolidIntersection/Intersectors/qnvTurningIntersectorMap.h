#pragma once
// The turning instance of the intersector map: its parameter record, whose
// equality covers more than the key order (a found intersector is rebuilt
// when the element data, the mesh or the mode changed), and the part of the
// turning intersector the cache uses.
#include "SolidIntersection/Intersectors/qnvIntersectorMap.h"

#include <qnArdevalCore/tooltrace/qnvEngineToolMesh.h>

namespace Ardeval
{
class qnvAdditionalToolData;
class qnvUpdatebleTurningField;

struct qnvTurningIntersectorParams
{
    qnvUpdatebleTurningField* rotationalField = nullptr;
    ToolElementUniqueId id;
    const qnvAdditionalToolData* toolData = nullptr;
    qnvEngineToolMeshPointer toolMesh; // empty for a polygon profile
    std::int32_t rotationalMode = 0;
    float offset = 0.0f;
    float collisionTolerance = 0.0f;
    float size = 0.0f;
    float mergeTolerance = 0.0f;
    bool useTurningNailGroups = false;
    bool useTurningToolOctree = false;

    // Same field, element, element data kinds, mesh presence, mode, offset and
    // collision tolerance.
    bool operator==(const qnvTurningIntersectorParams& other) const;
    static bool KeyLess(const qnvTurningIntersectorParams& a, const qnvTurningIntersectorParams& b);
};

// What the turning map keeps.
class qnvTurningIntersectorInterface
{
public:
    virtual ~qnvTurningIntersectorInterface() = default;
    virtual void DebugDraw() = 0;
    virtual const qnvTurningIntersectorParams& GetParams() const = 0;
};

using qnvTurningIntersectorMap =
    qnvIntersectorMap<qnvTurningIntersectorParams, qnvTurningIntersectorInterface>;
// Instantiated once in the library.
extern template qnvTurningIntersectorMap::Pointer
qnvTurningIntersectorMap::GetIntersector(const qnvTurningIntersectorMap::Key&,
                                         const qnvTurningIntersectorMap::Creator&,
                                         const qnvTurningIntersectorParams&);
extern template void qnvTurningIntersectorMap::DebugDrawAll();
} // namespace Ardeval
