// Copying an OpenMesh mesh copies its property arrays through a default
// vector whose components stay unset: g++ reports that copy inside the
// library once it is inlined here (clang does not).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <qnArdevalCore/meshcut/qnvMeshToolSimulation.h>

#include <qnArdevalCore/meshcut/qnvMeshToolElementMesh.h>
#include <qnArdevalCore/meshproc/qnvOpenMeshHelpers.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/tooltrace/qnvMeshCreation.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>

#include <SolidIntersection/Intersectors/qnvExtFieldIntersectionStructure.h>
#include <SolidIntersection/Intersectors/qnvIntersectionStructure.h>

#include <misc/qnException.h>
#include <misc/qnNullPointer.h>

namespace Ardeval
{
namespace qnvMeshToolSimulation
{
namespace
{
MillingMap& StructureMillingMap(qnvWorkpiece& stock, const FieldInterleaving& interleaving)
{
    if (auto* ext = dynamic_cast<qnvExtFieldWorkpiece*>(&stock))
        return ext->GetExtFieldStructures().Get(interleaving).GetMillingMap();
    if (auto* field = dynamic_cast<qnvFieldWorkpiece*>(&stock))
        return field->GetFieldStructures().Get(interleaving).GetMillingMap();
    throw misc::qnException(0, misc::MakeErrorMessage("Ardeval::qnvMeshToolSimulation::PrepareToolElementMesh",
                                                      misc::qnstring(L"can't get milling map for qnvWorkpiece")));
}

geom::TAlignedBox3<float> ToAlignedBox(const cadcam::qn3dBoundingBox<float>& box)
{
    if (!box.IsInitialized())
        return geom::TAlignedBox3<float>::Empty();
    const auto& lo = box.GetMin();
    const auto& hi = box.GetMax();
    return geom::TAlignedBox3<float>(geom::TVector3<float>(lo.x, lo.y, lo.z), geom::TVector3<float>(hi.x, hi.y, hi.z));
}

misc::qnAutoPointer<qnvMeshToolElementMesh> BuildRecord(const qnvEngineToolMesh& engine)
{
    misc::qnAutoPointer<qnvMeshToolElementMesh> record(new qnvMeshToolElementMesh);
    // Each corner is narrowed to float before welding, as the float import
    // of a narrowed copy would do, without making the copy.
    ConvertToOpenMesh(engine.GetMesh(), record->mesh);
    FinishMeshToolElementMesh(*record);
    record->createdWithTolerance = engine.IsCreatedWithTolerance();
    record->tolerance = engine.GetTolerance();
    record->box = ToAlignedBox(engine.GetBoundingBox());
    return record;
}
} // namespace

qnvMoveIntersection::Result SimulateMove(const Parameters&)
{
    throw misc::qnException(0, misc::MakeErrorMessage("Ardeval::qnvMeshToolSimulation::SimulateMove",
                                                      L"the mesh-tool simulation is not available"));
}

void PrepareToolElementMesh(qnvWorkpiece& stock, const FieldInterleaving& interleaving,
                            const qnvToolElement& element, float offset, const qnvAdditionalToolData& data,
                            float tolerance)
{
    MillingMap& map = StructureMillingMap(stock, interleaving);
    MillingMapKey key;
    key.id = ToolElementUniqueId::FromElementId(element.GetElementId());
    key.offset = offset;
    MillingMapEntry& entry = map[key];
    if (entry.mesh.IsNull())
    {
        EnsureMillingToolMesh(stock, interleaving, element, tolerance, data, 0.0f);
        const qnvMillingMap& meshes = GetMillingMapRef(stock, interleaving);
        const auto found = meshes.find(qnvToolMeshKey(element, tolerance));
        if (found == meshes.end() || found->second.IsNull())
            misc::ThrowNullPointerAccess();
        entry.mesh = BuildRecord(*found->second);
    }
    if (entry.sweepMesh.IsNull())
    {
        misc::qnAutoPointer<qnvMeshToolElementMesh> sweep(new qnvMeshToolElementMesh(*entry.mesh));
        entry.sweepMesh = sweep;
    }
}
} // namespace qnvMeshToolSimulation
} // namespace Ardeval
