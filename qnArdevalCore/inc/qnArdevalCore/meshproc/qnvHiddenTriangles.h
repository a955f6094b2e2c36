#pragma once
// The faces of a mesh covered from above by other faces of the same mesh:
// looking straight down, a hidden face lies below another face at its centre
// and at its three corners pulled slightly towards the centre.
//
// The point tests run in parallel and only find, for every test point, the
// first face above it in its cell; which face hides which is then decided
// serially in the order of a one-thread run (going on through the cell where
// the point's own face covers that first face), so of two faces that cover
// each other (a duplicate, two faces in one plane) the one with the lower
// index is the one that can be hidden, whatever the thread count; of more
// such faces the one with the highest index stays visible.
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

// IsPointBelowTriangle with the triangle's share of the arithmetic done once,
// for testing many points against one triangle: the same operations on the
// same values, so the same answer for every point.
class PointBelowTriangle
{
public:
    PointBelowTriangle() = default;
    PointBelowTriangle(const OpenMesh::Vec3f& t0, const OpenMesh::Vec3f& t1, const OpenMesh::Vec3f& t2);

    bool operator()(const OpenMesh::Vec3f& p) const
    {
        if (p[2] > m_maxZ || !m_covers)
            return false;
        const float eps = 1e-6f;
        const float sx = p[0] - m_t0x, sy = p[1] - m_t0y, sz = p[2] - m_t0z;
        const float u = m_s * (sx * m_px + sy * m_py + sz * m_pz);
        if (!(u >= -eps))
            return false;
        const float qx = sy * m_e1z - sz * m_e1y;
        const float qy = sz * m_e1x - sx * m_e1z;
        const float qz = sx * m_e1y - sy * m_e1x;
        // The ray's direction (0, 0, 1), multiplied out as the general test does.
        const float v = m_s * (0.0f * qx + 0.0f * qy + 1.0f * qz);
        if (!(v >= -eps) || !(u + v <= m_limit))
            return false;
        return m_s * (m_e2x * qx + m_e2y * qy + m_e2z * qz) >= -eps;
    }

private:
    float m_maxZ = 0.0f;
    float m_t0x = 0.0f, m_t0y = 0.0f, m_t0z = 0.0f;
    float m_e1x = 0.0f, m_e1y = 0.0f, m_e1z = 0.0f;
    float m_e2x = 0.0f, m_e2y = 0.0f, m_e2z = 0.0f;
    float m_px = 0.0f, m_py = 0.0f, m_pz = 0.0f;
    float m_s = 1.0f;
    float m_limit = 0.0f; // |det| + eps
    bool m_covers = false;
};

// factor * corner + (1 - factor) * centroid for the corners in half-edge order.
std::array<OpenMesh::Vec3f, 3> ShrinkTriangle(const qnvOpenMesh& mesh, OpenMesh::FaceHandle face, float factor);
} // namespace OpenMeshTools
} // namespace Ardeval
