#pragma once
// The OpenMesh triangle meshes of the engine's mesh output: float points,
// vertex and face normals and status bits; the decimation mesh also carries
// vertex colours. Include only where an OpenMesh mesh is built or read.
#include <OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh>

struct MeshTraits : public OpenMesh::DefaultTraits
{
    typedef OpenMesh::Vec3f Point;
    typedef OpenMesh::Vec3f Normal;
    VertexAttributes(OpenMesh::Attributes::Normal | OpenMesh::Attributes::Status);
    FaceAttributes(OpenMesh::Attributes::Normal | OpenMesh::Attributes::Status);
    EdgeAttributes(OpenMesh::Attributes::Status);
    HalfedgeAttributes(OpenMesh::Attributes::PrevHalfedge | OpenMesh::Attributes::Status);
};

namespace OpenMeshUtils
{
struct DecimationMeshTraits : public MeshTraits
{
    typedef OpenMesh::Vec4uc Color;
    VertexAttributes(OpenMesh::Attributes::Normal | OpenMesh::Attributes::Status |
                     OpenMesh::Attributes::Color);
};
} // namespace OpenMeshUtils

namespace Ardeval
{
using qnvOpenMesh = OpenMesh::TriMesh_ArrayKernelT<MeshTraits>;
using qnvDecimationOpenMesh = OpenMesh::TriMesh_ArrayKernelT<OpenMeshUtils::DecimationMeshTraits>;
} // namespace Ardeval
