#pragma once
// Copying the library's triangle meshes into the engine's OpenMesh mesh, with
// equal points welded into one vertex, and the box of a rotated OpenMesh mesh.
#include <qnArdevalCore/engine/qnvOpenMeshTypes.h>
#include <qnArdevalMath/Quaternion.h>

#include <cadcam/qnBoundingBox.h>
#include <mesh/qnTMesh.h>

namespace Ardeval
{
// OpenMesh's default triangle mesh: float points, no normals, no status.
using qnvDefaultOpenMesh = OpenMesh::TriMesh_ArrayKernelT<OpenMesh::DefaultTraits>;

// Appends the mesh's vertices and faces to the target (not cleared first).
// A triangle that collapses after welding is skipped; a face OpenMesh cannot
// connect stands apart on copies of its vertices. With "ShowDebugMessages" on,
// refused faces and an open result are reported as debug lines.
void ConvertToOpenMesh(const cadcam::qnTMesh<float>& source, qnvOpenMesh& target);
// The same with every corner narrowed to float first.
void ConvertToOpenMesh(const cadcam::qnTMesh<double>& source, qnvOpenMesh& target);
// The same into OpenMesh's default mesh.
void ConvertToOpenMesh(const cadcam::qnTMesh<float>& source, qnvDefaultOpenMesh& target);
void ConvertToOpenMesh(const cadcam::qnTMesh<double>& source, qnvDefaultOpenMesh& target);

// The box of the vertices rotated by the quaternion; empty without vertices.
cadcam::qn3dBoundingBox<float> ComputeMeshBoundingBox(const qnvOpenMesh& mesh,
                                                      const MATH::Quaternion<float>& rotation);
cadcam::qn3dBoundingBox<float> ComputeMeshBoundingBox(const qnvDefaultOpenMesh& mesh,
                                                      const MATH::Quaternion<float>& rotation);
} // namespace Ardeval
