#pragma once
// Inside tests against closed target meshes by axis-parallel rays. Each ray
// direction has its own uniform grid over the two axes across the ray; a cell
// lists every triangle whose projected box touches it, so a query tests the
// triangles of one cell only. The tester counts crossings along +x, +y and
// +z and, where the three disagree (open or touching meshes, rays along
// edges), votes over slightly displaced points.
#include <cadcam/qnBoundingBox.h>
#include <cadcam/qnTPoint.h>

#include <mesh/qnTMesh.h>

#include <misc/qnAutoPointer.h>

#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace Ardeval
{
// The ray of an intersector; the grid axes (i, j) are (y, z) for x rays,
// (z, x) for y rays and (x, y) for z rays.
enum qnvRayDirection : std::int32_t
{
    RAY_PLUS_X = 0,
    RAY_PLUS_Y = 1,
    RAY_PLUS_Z = 2,
    RAY_MINUS_Z = 3
};

using qnvTargetMeshMap = std::map<std::int32_t, const cadcam::qnTMesh<float>*>;

namespace detail
{
// A triangle reference holds the triangle index in bits 0..24 and the mesh
// key in bits 25..30; anything else throws misc::qnException (code 0).
void CheckTriangleReference(std::int32_t meshKey, std::size_t triangleCount);
// Cells per grid axis for T triangles: min(cap, 1 + trunc(k * sqrt(T))).
std::int32_t GetNumberOfBoxes(std::size_t triangleCount, double k, std::int32_t cap);
} // namespace detail

template <qnvRayDirection RayDirection> class qnvMeshRayIntersector
{
public:
    using Point = cadcam::qnTPoint3d<float>;
    using Box = cadcam::qn3dBoundingBox<float>;
    using Cell = std::vector<std::uint32_t>;

    static constexpr std::uint32_t kIndexBits = 25;
    static constexpr std::uint32_t kIndexMask = (1u << kIndexBits) - 1u;

    // The meshes are not copied and must outlive the intersector. Keys
    // outside 0..63 and meshes of 2^25 triangles or more are refused.
    explicit qnvMeshRayIntersector(const qnvTargetMeshMap& meshes);
    ~qnvMeshRayIntersector();
    qnvMeshRayIntersector(const qnvMeshRayIntersector&) = delete;
    qnvMeshRayIntersector& operator=(const qnvMeshRayIntersector&) = delete;

    // The parameters t of every triangle of the point's cell that the line
    // point + t * direction meets, in cell order (hits is emptied first).
    bool GetRayHits(const Point& point, std::vector<double>& hits) const;
    // The smallest t below distance among the hits of the point's cell; on a
    // hit the distance becomes t, the normal the triangle's unit normal and
    // the key its mesh's key. False when nothing below distance was hit.
    bool GetNearestHit(const Point& point, float& distance, Point& normal, std::int32_t& meshKey) const;

    std::int32_t GetCellsPerAxis() const { return m_n; }
    const Box& GetBox() const { return m_box; }
    // The cell a point is looked up in; each grid coordinate is clamped to 0..n-1.
    std::int32_t GetCellIndex(const Point& point) const;
    const Cell& GetCell(std::int32_t index) const { return *m_cells[static_cast<std::size_t>(index)].Get(); }

    // The direction's unit vector and the axes across it.
    static Point Direction();
    static constexpr int kAxisI = RayDirection == RAY_PLUS_X ? 1 : RayDirection == RAY_PLUS_Y ? 2 : 0;
    static constexpr int kAxisJ = RayDirection == RAY_PLUS_X ? 2 : RayDirection == RAY_PLUS_Y ? 0 : 1;

private:
    // Möller-Trumbore with the tolerances of the inside test; false on a miss.
    bool Intersect(const Point& origin, std::uint32_t reference, double& t) const;
    // The edges from corner 0, the ray's cross product with e2 and the
    // determinant, exactly as Intersect computes them.
    float Determinant(std::uint32_t reference, Point& e1, Point& e2, Point& p) const;
    const Point& Corner(std::uint32_t reference, int corner) const;
    // A triangle that can be hit, with the edges Intersect forms from its corners.
    struct Prepared
    {
        Point p0, e1, e2;
        std::uint32_t reference;
    };
    bool Intersect(const Point& origin, const Prepared& triangle, double& t) const;
    // The triangles a ray from the point has to test, in cell order: indices
    // into m_prepared, or (prepared false, for huge coordinates) references.
    void GetCandidates(const Point& point, const std::uint32_t*& begin, const std::uint32_t*& end,
                       bool& prepared) const;
    void BuildSubGrids();

    using Triangle = cadcam::qnTMesh<float>::triangle_type;
    // The arrays of a mesh, so that a reference finds its corners without the
    // mesh's checked accessors.
    struct MeshArrays
    {
        const Point* points = nullptr;
        const Triangle* triangles = nullptr;
    };

    qnvTargetMeshMap m_meshes;
    std::array<MeshArrays, 64> m_byKey{};
    Box m_box;
    std::int32_t m_n = 1;
    float m_originI = 0.0f, m_originJ = 0.0f;
    float m_cellI = 1.0f, m_cellJ = 1.0f;
    std::vector<misc::qnAutoPointer<Cell>> m_cells;

    // The finer grid of one cell; sub-cell (a, b) lists the prepared triangles
    // m_subReferences[m_subOffsets[first + a + b * countI] .. m_subOffsets[first + a + b * countI + 1]).
    struct SubGrid
    {
        float originI = 0.0f, originJ = 0.0f;
        float sizeI = 1.0f, sizeJ = 1.0f;
        std::int32_t countI = 1, countJ = 1;
        std::uint32_t first = 0;
    };
    std::vector<SubGrid> m_subGrids;
    std::vector<std::uint32_t> m_subOffsets;
    std::vector<std::uint32_t> m_subReferences;
    // Every triangle that can be hit, neighbours across the ray side by
    // side, so that a ray's candidates lie close in memory.
    std::vector<Prepared> m_prepared;
};

extern template class qnvMeshRayIntersector<RAY_PLUS_X>;
extern template class qnvMeshRayIntersector<RAY_PLUS_Y>;
extern template class qnvMeshRayIntersector<RAY_PLUS_Z>;
extern template class qnvMeshRayIntersector<RAY_MINUS_Z>;

// The generator of the displaced votes: integers 0..32767, seeded per query
// so that a point gets the same answer on every call and on every thread.
class qnvVoteRandom
{
public:
    void Seed(std::int32_t seed) { m_state = static_cast<std::uint32_t>(seed); }
    std::int32_t Next()
    {
        m_state = m_state * 1103515245u + 12345u;
        return static_cast<std::int32_t>((m_state >> 16) & 0x7FFFu);
    }

private:
    std::uint32_t m_state = 1;
};

class qnvPointInMeshTester
{
public:
    using Point = cadcam::qnTPoint3d<float>;
    // Below it two hits count as one crossing; also the radius of the
    // displaced and shifted points.
    static constexpr float kTolerance = 0.001f;

    // The meshes must outlive the tester.
    explicit qnvPointInMeshTester(const qnvTargetMeshMap& meshes);
    ~qnvPointInMeshTester();

    // Crossing parity along one ray.
    bool IsInsideAlongX(const Point& p) const;
    bool IsInsideAlongY(const Point& p) const;
    bool IsInsideAlongZ(const Point& p) const;

    // The robust vote.
    bool IsInside(const Point& p) const
    {
        qnvVoteRandom random;
        return IsInside(p, random);
    }
    // The same with a generator of the caller's (Seed, Next).
    template <typename Random> bool IsInside(const Point& p, Random& random) const;

    // Quick votes led by one ray direction.
    bool IsInsidePreferX(const Point& p) const;
    bool IsInsidePreferY(const Point& p) const;
    bool IsInsidePreferZ(const Point& p) const;

    const qnvMeshRayIntersector<RAY_PLUS_X>& GetXIntersector() const { return *m_x; }
    const qnvMeshRayIntersector<RAY_PLUS_Y>& GetYIntersector() const { return *m_y; }
    const qnvMeshRayIntersector<RAY_PLUS_Z>& GetZIntersector() const { return *m_z; }

private:
    template <int Axis> bool IsInsideAlong(const Point& p) const;
    template <int Axis> static Point Shifted(const Point& p, float by);
    template <int Lead, int Confirm, int Fallback> bool IsInsidePrefer(const Point& p) const;

    misc::qnAutoPointer<qnvMeshRayIntersector<RAY_PLUS_X>> m_x;
    misc::qnAutoPointer<qnvMeshRayIntersector<RAY_PLUS_Y>> m_y;
    misc::qnAutoPointer<qnvMeshRayIntersector<RAY_PLUS_Z>> m_z;
};

template <typename Random> bool qnvPointInMeshTester::IsInside(const Point& p, Random& random) const
{
    const bool z = IsInsideAlongZ(p);
    const bool y = IsInsideAlongY(p);
    const bool x = IsInsideAlongX(p);
    if (x == y && y == z)
        return x;
    std::int32_t votes = static_cast<std::int32_t>(x) + static_cast<std::int32_t>(y) + static_cast<std::int32_t>(z);
    std::int32_t n = 3;
    // Truncated; a sum beyond the 32-bit range (or NaN) would be undefined to convert.
    const float sum = p.x + p.y + p.z;
    random.Seed(sum > -2147483520.0f && sum < 2147483520.0f ? static_cast<std::int32_t>(sum) : 0);
    const auto displaced = [&random, &p]()
    {
        const float fz = (static_cast<float>(random.Next()) - 16383.5f) / 16383.5f;
        const float fy = (static_cast<float>(random.Next()) - 16383.5f) / 16383.5f;
        const float fx = (static_cast<float>(random.Next()) - 16383.5f) / 16383.5f;
        return Point(p.x + kTolerance * fx, p.y + kTolerance * fy, p.z + kTolerance * fz);
    };
    while (n < 99)
    {
        votes += static_cast<std::int32_t>(IsInsideAlongX(displaced()));
        votes += static_cast<std::int32_t>(IsInsideAlongY(displaced()));
        votes += static_cast<std::int32_t>(IsInsideAlongZ(displaced()));
        n += 3;
        if (n > 14)
        {
            if (votes <= n / 3)
                return false;
            if (votes >= n - n / 3)
                return true;
        }
    }
    return votes > n / 2;
}
} // namespace Ardeval
