#pragma once
// Tool element meshes made once per element and tolerance and kept in
// caches: the milling map of a stock's intersection structure (meshes for
// mesh-based cutting) and a caller's map of float meshes with their creation
// flag. Keys are the element identifier (tool unique id, element index) and
// the tolerance as a float, so a tolerance differing only in double
// precision finds the same mesh. A tolerance limit of 0 or less leaves the
// spacing or solid tolerance as it is; a positive limit only ever lowers it.
// Not locked: each intersection structure belongs to one thread at a time.
#include <qnArdevalCore/stock/FieldInterleaving.h>
#include <qnArdevalCore/tooltrace/qnvEngineToolMesh.h>

#include <mesh/qnTMesh.h>

#include <misc/qnAutoPointer.h>

#include <cstdint>
#include <map>
#include <utility>

namespace cadcam
{
template <typename T> class qnSolidDefinition;
} // namespace cadcam

namespace Ardeval
{
class qnvWorkpiece;
class qnvToolElement;
class qnvAdditionalToolData;

struct qnvToolMeshKey
{
    std::int32_t toolUniqueId = 0;
    std::int32_t elementIndex = 0;
    float tolerance = 0.0f;

    qnvToolMeshKey(const qnvToolElement& element, float tolerance);
    bool operator<(const qnvToolMeshKey& other) const
    {
        if (toolUniqueId != other.toolUniqueId)
            return toolUniqueId < other.toolUniqueId;
        if (elementIndex != other.elementIndex)
            return elementIndex < other.elementIndex;
        return tolerance < other.tolerance;
    }
};

using qnvMillingMap = std::map<qnvToolMeshKey, qnvEngineToolMeshPointer>;

// A float element mesh and whether it was made from geometry.
struct qnvCachedToolElementMesh
{
    misc::qnAutoPointer<cadcam::qnTMesh<float>> mesh;
    bool created = false;
};
using qnvToolElementMeshCache = std::map<qnvToolMeshKey, qnvCachedToolElementMesh>;

// The milling map of the stock's intersection structure for the
// interleaving. Stocks other than the 3-axis field throw
// "Ardeval::GetMillingMapRef: can't get milling map for qnvWorkpiece"; a
// missing structure throws the stock's own error.
qnvMillingMap& GetMillingMapRef(qnvWorkpiece& workpiece, const FieldInterleaving& interleaving);
// Drops the milling map kept for an intersection structure that goes away.
void ReleaseMillingMap(const void* intersectionStructure);

// Makes and stores the element's mesh unless the map holds one for the key.
void EnsureMillingToolMesh(qnvWorkpiece& workpiece, const FieldInterleaving& interleaving,
                           const qnvToolElement& element, float tolerance,
                           const qnvAdditionalToolData& toolData, float toleranceLimit);

// Revolved elements (with profile data) are meshed with the tolerance and
// the stock's smallest spacing; mesh solids in place share their mesh; any
// other solid is meshed with the tolerance and its own tolerance parameter.
qnvEngineToolMeshPointer CreateToolElementMesh(const qnvWorkpiece& workpiece, const qnvToolElement& element,
                                               float tolerance, const qnvAdditionalToolData& toolData,
                                               float toleranceLimit);
qnvEngineToolMeshPointer CreateSolidMesh(const qnvToolElement& element, float tolerance,
                                         float solidTolerance);

// The tolerance parameter of a tool part's solid: its guessed meshing tolerance.
double GetSolidDefinitionParameter(const cadcam::qnSolidDefinition<double>& solid);

// From the cache, else meshed with the solid's tolerance parameter and the
// tolerance as offset, then cached.
qnvCachedToolElementMesh GetOrCreateToolElementMesh(qnvToolElementMeshCache& cache,
                                                    const qnvToolElement& element, double tolerance);
} // namespace Ardeval
