#pragma once
// The faces of a mesh covered from above by other faces of the same mesh:
// looking straight down, a hidden face lies below another face at its centre
// and at its three corners pulled slightly towards the centre.
//
// The point tests run in parallel and only gather, for every test point, the
// faces above it; which face hides which is then decided serially in the
// order of a one-thread run, so of two faces that cover each other (a
// duplicate, two faces in one plane) the one with the lower index is the one
// that can be hidden, whatever the thread count; of more such faces the one
// with the highest index stays visible.
#include <meshtools/qnvOpenMeshTypes.h>
#include <mesh/qnTMesh.h>
#include <misc/qnAutoPointer.h>

#include <array>
#include <cstdint>
#include <set>
#include <vector>

namespace Ardeval
{
namespace OpenMeshTools
{
// The first face found above a face, by face index; -1 for none. An entry,
// once made, is not changed.
using CoveredByMap = std::vector<std::int64_t>;

// "Uninitialized bounding box used" for a mesh without points.
// With the library's configured OpenMP thread count, or the given one.
std::set<std::uint32_t> FindHiddenTriangles(const qnvOpenMesh& mesh);
std::set<std::uint32_t> FindHiddenTriangles(const qnvOpenMesh& mesh, std::int32_t threadCount);
// The mesh without its hidden triangles: a new mesh on the given one's point
// array (shared) and units holding, in their order, the triangles whose
// faces FindHiddenTriangles leaves out; a triangle the importer makes no
// face of is kept. The given mesh is not changed; an empty pointer raises
// the null-access error.
misc::qnAutoPointer<cadcam::qnTMesh<float>> RemoveHiddenTriangles(
    const misc::qnAutoPointer<cadcam::qnTMesh<float>>& mesh);

// Cells per side of the look-up grid: trunc(sqrt(faces / 4)), at least 1.
std::uint64_t GetHiddenTriangleGridSize(std::uint64_t faceCount);

// The first candidate above p becomes a's coverer unless a has one; true when
// there is one. Skipped: a itself, and faces that a covers, directly or
// through the faces covering them (so of coincident faces one stays visible).
// coveredBy holds one entry per face of the mesh.
bool IsPointCovered(const OpenMesh::Vec3f& p, std::uint32_t a, const std::vector<std::uint32_t>& candidates,
                    const qnvOpenMesh& mesh, CoveredByMap& coveredBy);

// Whether the upward ray from p meets the triangle; vertical and tiny
// triangles (|(e1 x e2).z| <= 1e-6) cover nothing, a point on the triangle counts.
bool IsPointBelowTriangle(const OpenMesh::Vec3f& p, const OpenMesh::Vec3f& t0, const OpenMesh::Vec3f& t1,
                          const OpenMesh::Vec3f& t2);

// factor * corner + (1 - factor) * centroid for the corners in half-edge order.
std::array<OpenMesh::Vec3f, 3> ShrinkTriangle(const qnvOpenMesh& mesh, OpenMesh::FaceHandle face, float factor);
} // namespace OpenMeshTools
} // namespace Ardeval
