/*
 * Chooses where the mesh of a tool element comes from and keeps finished meshes for reuse.
 * CreateToolElementMesh prefers profile data, then a mesh the solid already carries, and
 * tessellates the solid only when neither applies. EnsureMillingToolMesh stores its result in a
 * milling map that belongs to one intersection structure of the workpiece, found through a
 * registry keyed by the structure's address. GetOrCreateToolElementMesh works on a cache supplied
 * by the caller instead and does not touch that registry.
 */
#include "qnArdevalCore/tooltrace/qnvMeshCreation.h"

#include "qnArdevalCore/diagnostics/qnvEngineLog.h"
#include "qnArdevalCore/meshproc/qnvRevolvedMeshGenerator.h"
#include "qnArdevalCore/stock/qnvFieldWorkpiece.h"
#include "qnArdevalCore/stock/qnvExtFieldWorkpiece.h"
#include "qnArdevalCore/tooltrace/qnGenericToolHelper.h"
#include "qnArdevalCore/tooltrace/qnvAdditionalToolData.h"
#include "qnArdevalCore/tooltrace/qnvTool.h"
#include "qnArdevalCore/tooltrace/qnvToolMeshUtility.h"

#include <tools/qnHomogeneousMatrix.h>
#include <tools/qnMeshSolidDefinition.h>

#include <mesh/qnTMesh.h>

#include <misc/qnException.h>

#include <mutex>

namespace Ardeval
{
namespace
{
// Until the intersection structures carry their milling map, the maps live
// beside them, one per structure.
std::mutex& MillingMapsMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::map<const void*, qnvMillingMap>& MillingMaps()
{
    static std::map<const void*, qnvMillingMap> maps;
    return maps;
}

// A limit of 0 or less means no limit: (0.5, 0.1) gives 0.1, while (0.5, 0) gives 0.5.
float Limited(float value, float limit)
{
    return limit > 0.0f && limit < value ? limit : value;
}

bool IsIdentity(const cadcam::qnHomogeneousMatrix<double>& m)
{
    // In a flat array of 16 the diagonal sits at 0, 5, 10 and 15, the multiples of 5. The
    // comparison is exact, so a matrix with slight rounding errors does not count as identity and
    // its mesh is not shared.
    for (int i = 0; i < 16; ++i)
        if (m.m[i] != ((i % 5) == 0 ? 1.0 : 0.0))
            return false;
    return true;
}

// The element revolved from its profile, in the units of the element's solid.
qnvEngineToolMesh::SourceMeshPointer GenerateRevolvedElementMesh(const qnvWorkpiece& workpiece,
                                                                 const qnvToolElement& element, float tolerance,
                                                                 const qnvAdditionalToolData& toolData)
{
    const cadcam::qnSolidDefinition<double>* solid = element.GetSolid();
    // An element with profile data may come without a solid; millimetres are assumed then.
    const auto units = solid != nullptr ? solid->GetUnits() : measures::qnUnitsFactory::Millimeters;
    return CreateRevolvedToolElementDoubleMesh(workpiece, toolData, element.GetElementId(), element.GetElementType(),
                                               0.0f, tolerance, static_cast<std::int32_t>(units));
}

qnvEngineToolMeshPointer FinishMesh(const qnvEngineToolMesh::SourceMeshPointer& source, bool created,
                                    float tolerance, float solidTolerance)
{
    qnvEngineToolMeshPointer mesh(new qnvEngineToolMesh());
    mesh->ImportSourceMesh(source);
    mesh->SetCreated(created, tolerance, solidTolerance);
    mesh->ComputeBoundingBox();
    return mesh;
}
} // namespace

qnvToolMeshKey::qnvToolMeshKey(const qnvToolElement& element, float tolerance_)
    : toolUniqueId(element.GetToolUniqueId()), elementIndex(element.GetElementIndex()), tolerance(tolerance_)
{
}

// Returns the map of one structure and creates an empty one on first request. The lock covers the
// registry lookup, not later work on the returned map. The reference stays valid while other
// structures are added, because std::map does not move its elements; ReleaseMillingMap for the
// same structure ends it. Workpieces of neither kind throw.
qnvMillingMap& GetMillingMapRef(qnvWorkpiece& workpiece, const FieldInterleaving& interleaving)
{
    if (auto* ext = dynamic_cast<qnvExtFieldWorkpiece*>(&workpiece))
    {
        const void* structure = &ext->GetIntersectionStructures().Get(interleaving);
        std::lock_guard<std::mutex> lock(MillingMapsMutex());
        return MillingMaps()[structure];
    }
    if (auto* field = dynamic_cast<qnvFieldWorkpiece*>(&workpiece))
    {
        const void* structure = &field->GetFieldStructures().Get(interleaving);
        std::lock_guard<std::mutex> lock(MillingMapsMutex());
        return MillingMaps()[structure];
    }
    throw misc::qnException(
        0, misc::MakeErrorMessage("Ardeval::GetMillingMapRef",
                                  misc::qnstring(L"can't get milling map for qnvWorkpiece")));
}

// Expects the same address that GetMillingMapRef used as the key; an unknown address is ignored.
// Without this call the entry outlives its structure, and a new structure at the same address
// would find the old meshes.
void ReleaseMillingMap(const void* intersectionStructure)
{
    std::lock_guard<std::mutex> lock(MillingMapsMutex());
    MillingMaps().erase(intersectionStructure);
}

void EnsureMillingToolMesh(qnvWorkpiece& workpiece, const FieldInterleaving& interleaving,
                           const qnvToolElement& element, float tolerance,
                           const qnvAdditionalToolData& toolData, float toleranceLimit)
{
    qnvMillingMap& map = GetMillingMapRef(workpiece, interleaving);
    const qnvToolMeshKey key(element, tolerance);
    // Checked before the mesh is built, because emplace would evaluate the costly creation even
    // for a key that exists. The limit is not part of the key, so a stored mesh stays whatever
    // limit is passed later.
    if (map.count(key) != 0)
        return;
    map.emplace(key, CreateToolElementMesh(workpiece, element, tolerance, toolData, toleranceLimit));
}

qnvEngineToolMeshPointer CreateToolElementMesh(const qnvWorkpiece& workpiece, const qnvToolElement& element,
                                               float tolerance, const qnvAdditionalToolData& toolData,
                                               float toleranceLimit)
{
    // Profile data wins over the solid and is tested first, so such an element never reaches the
    // null check below.
    if (toolData.HasToolElementProfileData(element.GetElementId()))
    {
        // The smallest spacing of the workpiece takes the role of the solid tolerance here, capped
        // by the limit.
        const float spacing = Limited(workpiece.GetMinSpacing(), toleranceLimit);
        return FinishMesh(GenerateRevolvedElementMesh(workpiece, element, tolerance, toolData), true, tolerance,
                          spacing);
    }
    const cadcam::qnSolidDefinition<double>* solid = element.GetSolid();
    if (solid == nullptr)
        misc::ThrowNullPointerAccess();
    // This kind of solid already holds a finished engine mesh, which is returned as it is; the
    // requested tolerance and the limit have no effect on it.
    if (const auto* meshSolid = dynamic_cast<const qnvMeshSolid*>(solid))
        return meshSolid->GetEngineMesh();
    // Part definitions keep mesh solids as plain copies sharing the mesh; one
    // that stands in place is shared as well instead of being copied.
    if (const auto* meshSolid = dynamic_cast<const cadcam::qnMeshSolidDefinition<double>*>(solid))
        if (IsIdentity(element.GetSolidMatrix()))
            return FinishMesh(meshSolid->GetMesh(), false, tolerance, 0.0f);
    // Derived from the solid itself and then capped: a guess of 0.2 with a limit of 0.05 becomes
    // 0.05.
    const float solidTolerance =
        Limited(static_cast<float>(GetSolidDefinitionParameter(*solid)), toleranceLimit);
    return CreateSolidMesh(element, tolerance, solidTolerance);
}

qnvEngineToolMeshPointer CreateSolidMesh(const qnvToolElement& element, float tolerance, float solidTolerance)
{
    bool created = true;
    const qnvEngineToolMesh::SourceMeshPointer source =
        qnvToolMeshUtility::CreateMeshForToolElement(element, static_cast<double>(tolerance), 0.0, created);
    // The flag is read after the mesh creation, since that call may change it; if it is false,
    // SetCreated drops the tolerance.
    return FinishMesh(source, created, tolerance, solidTolerance);
}

double GetSolidDefinitionParameter(const cadcam::qnSolidDefinition<double>& solid)
{
    return qnvToolMeshUtility::GuessMeshToleranceFromSolid(solid);
}

qnvCachedToolElementMesh GetOrCreateToolElementMesh(qnvToolElementMeshCache& cache,
                                                    const qnvToolElement& element, double tolerance)
{
    // The tolerance is narrowed to float for the key, so two double values that round to the same
    // float share one entry.
    const qnvToolMeshKey key(element, static_cast<float>(tolerance));
    const auto found = cache.find(key);
    if (found != cache.end())
        return found->second;
    // The solid is needed only on a miss; a cached element is returned without looking at it.
    const cadcam::qnSolidDefinition<double>* solid = element.GetSolid();
    if (solid == nullptr)
        misc::ThrowNullPointerAccess();
    const float solidTolerance = static_cast<float>(GetSolidDefinitionParameter(*solid));
    // Only reported: the mesh is still requested with this value.
    if (solidTolerance <= 0.0f)
        QNV_DEBUG_LINE(L"Warning: trying to create tool-mesh with zero tolerance!");
    qnvCachedToolElementMesh entry;
    entry.mesh = qnvToolMeshUtility::CreateMeshForToolElement(element, solidTolerance,
                                                              static_cast<float>(tolerance), entry.created);
    cache.emplace(key, entry);
    return entry;
}
} // namespace Ardeval
