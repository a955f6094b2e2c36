#pragma once
// The tool mesh of one mesh-tool element: faces 0 .. n-1 with face normals
// and corner normals, whether it was made with the tolerance asked for, the
// tolerance it was made with and its box in tool coordinates.
#include <qnArdevalCore/engine/qnvOpenMeshTypes.h>

#include <qnArdevalGeom/qnvBox.h>

#include <memory>

namespace Ardeval
{
namespace MeshTool
{
struct MeshConnectivity;
}

struct qnvMeshToolElementMesh
{
    qnvOpenMesh mesh;
    bool createdWithTolerance = false;
    float tolerance = 0.0f;
    geom::TAlignedBox3<float> box = geom::TAlignedBox3<float>::Empty();
    // The mesh's halfedge arrays, made by its first decomposition; a copy of
    // the record shares them, as it has the same faces.
    std::shared_ptr<const MeshTool::MeshConnectivity> connectivity;
};
// Face normals, corner normals (threshold 0.5) and the box from the points.
void FinishMeshToolElementMesh(qnvMeshToolElementMesh& record);
} // namespace Ardeval
