#pragma once
// Small helpers on the engine's OpenMesh mesh: copying faces from one mesh
// into another (vertices shared by copied faces stay shared), writing chosen
// faces as a binary STL file, vertex normals by four rules, and two helpers
// on the library's float mesh.
#include <meshtools/qnvOpenMeshTypes.h>

#include <mesh/qnTMesh.h>
#include <misc/qnAutoPointer.h>
#include <misc/qnstring.h>

#include <OpenMesh/Core/IO/importer/ImporterT.hh>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace Ardeval
{
namespace OpenMeshTools
{
template <typename T> class qnvOpenMeshCopyAndCreationHelper
{
public:
    // Prepares the importer on the target; neither mesh is owned.
    qnvOpenMeshCopyAndCreationHelper(const qnvOpenMesh& source, qnvOpenMesh& target);
    virtual ~qnvOpenMeshCopyAndCreationHelper();
    qnvOpenMeshCopyAndCreationHelper(const qnvOpenMeshCopyAndCreationHelper&) = delete;
    qnvOpenMeshCopyAndCreationHelper& operator=(const qnvOpenMeshCopyAndCreationHelper&) = delete;

    // The target vertices of the face's corners in half-edge order from the
    // face's half-edge, added on first use; reversed swaps the last two.
    void GetTargetVertices(OpenMesh::FaceHandle face, std::vector<OpenMesh::VertexHandle>& out, bool reversed);
    // Adds the face to the target; a face the target refuses stands apart on
    // copies of its vertices (OpenMesh's importer), one with repeated corners
    // gives an invalid handle.
    OpenMesh::FaceHandle CopyFace(OpenMesh::FaceHandle face, bool reversed);
    // The target vertex of a source vertex, added at its point on first use.
    OpenMesh::VertexHandle GetTargetVertex(OpenMesh::VertexHandle source);
    // A face of target vertices through the importer (a refused face stands apart).
    OpenMesh::FaceHandle AddTargetFace(const std::vector<OpenMesh::VertexHandle>& corners);
    // The importer's finishing step, once after the last copy.
    void Finish() { m_importer.finish(); }

private:
    const qnvOpenMesh* m_source;
    qnvOpenMesh* m_target;
    std::vector<OpenMesh::VertexHandle> m_vertices; // by source vertex index; invalid: not copied yet
    OpenMesh::IO::ImporterT<qnvOpenMesh> m_importer;
    std::vector<OpenMesh::VertexHandle> m_corners;
};

template <typename T> struct MiscTools
{
    // Selects faces for ExportFacesToSTL.
    class FaceConditional
    {
    public:
        virtual ~FaceConditional() = default;
        virtual bool accept(OpenMesh::FaceHandle face) const = 0;
    };
    class FaceConditionalAlwaysTrue : public FaceConditional
    {
    public:
        bool accept(OpenMesh::FaceHandle) const override { return true; }
    };
};

// The accepted faces, corners in half-edge order, through the engine's binary
// STL writer (which drops degenerate triangles and computes the normals).
// The writer's errors propagate; the file is closed also when the predicate throws.
void ExportFacesToSTL(const qnvOpenMesh& mesh, const MiscTools<float>::FaceConditional& accept,
                      const misc::qnstring& path);

// 0: sum of the face normals, normalised; 1: sum of the sectors' edge cross
// products, not normalised; 2: face normals weighted by the corner angle,
// normalised; 3: normal of the Loop limit surface. A vertex without
// half-edge gets zero. Methods 0 and 2 read the stored face normals.
void UpdateVertexNormals(qnvOpenMesh& mesh, int vertexNormalMethod);

// misc::qnException "Invalid VertexHandle" for an invalid handle or one beyond the mesh.
OpenMesh::Vec3f GetVertexPoint(const qnvOpenMesh& mesh, OpenMesh::VertexHandle vertex);

struct qnvTriangleDirections
{
    std::uint64_t up = 0;
    std::uint64_t down = 0;
    std::uint64_t vertical = 0;
};
// By the sign of each stored normal's z; exactly 0 counts as vertical.
qnvTriangleDirections CountTriangleDirections(const misc::qnAutoPointer<cadcam::qnTMesh<float>>& mesh);

// A mesh on the source's point array (shared) holding copies of the chosen
// triangles in the given order; "invalid vector<T> subscript" for an index
// beyond the triangles.
misc::qnAutoPointer<cadcam::qnTMesh<float>> RestrictMeshToTriangles(
    const misc::qnAutoPointer<cadcam::qnTMesh<float>>& mesh, const std::vector<std::uint64_t>& triangles);
} // namespace OpenMeshTools
} // namespace Ardeval
