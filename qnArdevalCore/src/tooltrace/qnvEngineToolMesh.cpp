/*
 * Wraps a double precision source mesh of a tool element together with its tolerances and a float
 * bounding box. Both public builders go through MeshOfToolParts, which creates the source mesh,
 * imports it, records how it came about and then computes the box. The import has to come first,
 * because GetMesh and the box both read the source pointer.
 */
#include "qnArdevalCore/tooltrace/qnvEngineToolMesh.h"

#include "qnArdevalCore/tooltrace/qnvTool.h"
#include "qnArdevalCore/tooltrace/qnvToolMeshUtility.h"

#include <mesh/qnTMesh.h>

namespace Ardeval
{
namespace
{
// Asks for element index 0 of the given part. The flag starts as true, goes through the mesh
// creation and then decides in SetCreated whether the tolerance is kept.
qnvEngineToolMeshPointer MeshOfToolParts(const cadcam::qnTool& tool, std::int32_t partIndex,
                                         std::int32_t elementType, double offset, double tolerance,
                                         float solidTolerance)
{
    bool fromGeometry = true;
    const qnvEngineToolMesh::SourceMeshPointer source = qnvToolMeshUtility::CreateMeshForTool(
        elementType, MakeToolElementId(partIndex, 0), tool, tolerance, offset, fromGeometry);
    qnvEngineToolMeshPointer mesh(new qnvEngineToolMesh());
    mesh->ImportSourceMesh(source);
    mesh->SetCreated(fromGeometry, static_cast<float>(tolerance), solidTolerance);
    mesh->ComputeBoundingBox();
    return mesh;
}
} // namespace

qnvEngineToolMesh::qnvEngineToolMesh() = default;
qnvEngineToolMesh::~qnvEngineToolMesh() = default;

void qnvEngineToolMesh::ImportSourceMesh(const SourceMeshPointer& mesh)
{
    m_source = mesh;
}

const cadcam::qnTMesh<double>& qnvEngineToolMesh::GetMesh() const
{
    // Needs an imported mesh: unlike ComputeBoundingBox, this does not test the pointer for null.
    return *m_source;
}

void qnvEngineToolMesh::SetCreated(bool created, float tolerance, float solidTolerance)
{
    m_created = created;
    // A mesh that was not created from geometry has no tessellation tolerance, so 0 is stored
    // whatever the caller passes.
    m_tolerance = created ? tolerance : 0.0f;
    m_solidTolerance = solidTolerance;
}

void qnvEngineToolMesh::ComputeBoundingBox()
{
    // Emptied first, so that a repeated call does not keep the old extent; without a source the
    // box stays empty.
    m_box.SetEmpty();
    if (m_source.IsNull())
        return;
    for (const cadcam::qnTPoint3d<double>& p :
         static_cast<const cadcam::qnTMesh<double>&>(*m_source).GetPoints())
    {
        m_box.AddPoint(cadcam::qnTPoint3d<float>(static_cast<float>(p.x), static_cast<float>(p.y),
                                                 static_cast<float>(p.z)));
    }
}

qnvEngineToolMeshPointer CreateToolMesh(const cadcam::qnTool& tool, std::int32_t elementType, float tolerance,
                                        float solidTolerance, std::int32_t partIndex)
{
    return MeshOfToolParts(tool, partIndex, elementType, 0.0, tolerance, solidTolerance);
}

qnvEngineToolMeshPointer BuildEngineToolMesh(const cadcam::qnTool& tool, std::int32_t partIndex,
                                             std::int32_t elementType, double offset, double tolerance)
{
    // The solid tolerance is recorded as 0 here; CreateToolMesh lets its caller supply one but
    // fixes the offset at 0.
    return MeshOfToolParts(tool, partIndex, elementType, offset, tolerance, 0.0f);
}
} // namespace Ardeval
