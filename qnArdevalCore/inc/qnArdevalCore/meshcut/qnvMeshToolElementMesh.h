#pragma once
// The tool mesh of one mesh-tool element: faces 0 .. n-1 with face normals
// and corner normals, whether it was made with the tolerance asked for, the
// tolerance it was made with and its box in tool coordinates.
#include <qnArdevalCore/engine/qnvOpenMeshTypes.h>

#include <qnArdevalGeom/qnvBox.h>

namespace Ardeval
{
struct qnvMeshToolElementMesh
{
    qnvOpenMesh mesh;
    bool createdWithTolerance = false;
    float tolerance = 0.0f;
    geom::TAlignedBox3<float> box = geom::TAlignedBox3<float>::Empty();
};
// Face normals, corner normals (threshold 0.5) and the box from the points.
void FinishMeshToolElementMesh(qnvMeshToolElementMesh& record);
} // namespace Ardeval
