#pragma once
// Welds the corners of a triangle soup by exact position, builds the edge
// topology and walks it piece by piece so that neighbouring triangles run
// their shared edge in opposite directions; each piece is then turned as a
// whole by area balance or by signed volume.
#include "mesh/qnTMesh.h"
#include "mesh/qnTTriangle.h"

#include <misc/qnAutoPointer.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace cadcam
{
template <typename T> class qnTriangleCollector;

template <typename T> class qnOrientedMeshBuilder
{
public:
    using point_type = qnTPoint3d<T>;
    using triangle_type = qnTTriangle<T, point_type, point_type>;
    using PointVector = std::vector<point_type>;
    using TriangleVector = std::vector<triangle_type>;
    using TriangleVectorPtr = misc::qnAutoPointer<TriangleVector>;

    static constexpr std::uint32_t NoTriangle = 0xFFFFFFFFu;
    static constexpr std::uint32_t CrowdedEdge = 0xFFFFFFFEu;

    // orientationRule 1: area balance, anything else: signed volume;
    // invertOrientation 1 inverts the decision.
    qnOrientedMeshBuilder(std::int32_t removeDuplicateTriangles, std::int32_t orientationRule,
                          std::int32_t invertOrientation);
    ~qnOrientedMeshBuilder();
    qnOrientedMeshBuilder(const qnOrientedMeshBuilder&) = delete;
    qnOrientedMeshBuilder& operator=(const qnOrientedMeshBuilder&) = delete;

    // Capacity hint only.
    void Reserve(std::uint64_t triangleCount);
    // Welds each corner by exact position, then adds the indexed triangle.
    void AddTriangle(const point_type& p0, const point_type& p1, const point_type& p2);
    // The vertex of a position, the point appended when it is new: AddTriangle
    // is AddPoint of its corners in order, then AddIndexedTriangle.
    std::uint32_t AddPoint(const point_type& position);
    // Starts fetching the weld's slot of a position a caller is about to add.
    void PrefetchPoint(const point_type& position) const;
    // The indices must be three different vertices of the point array later
    // given to BuildOrientedTriangles.
    void AddIndexedTriangle(std::uint32_t i0, std::uint32_t i1, std::uint32_t i2);

    // One vector per piece with splitPieces, else one vector for all; the
    // topology is not changed, so this may be called again.
    std::vector<TriangleVectorPtr> BuildOrientedTriangles(const PointVector& points, bool splitPieces) const;
    // The collector shares the builder's points and the oriented triangles.
    void FillCollector(qnTriangleCollector<T>& collector) const;

    const misc::qnAutoPointer<PointVector>& GetPoints() const { return m_points; }
    std::size_t GetNumberOfEdges() const;
    std::size_t GetNumberOfTriangles() const;

    // For FixMeshConsistency: the vertex that stands for a position, the
    // given index entering the map when the position is new.
    std::uint32_t WeldIndex(const point_type& position, std::uint32_t index);

private:
    std::uint32_t Weld(const point_type& position, std::uint64_t hash);
    struct Data;
    std::unique_ptr<Data> m_data;
    misc::qnAutoPointer<PointVector> m_points;
};

// Welds the mesh's vertices by position and orients its triangles; the result
// shares the mesh's point array (empty arrays when no triangle comes out).
misc::qnAutoPointer<qnTMesh<float>> FixMeshConsistency(const qnTMesh<float>& mesh,
                                                       std::int32_t removeDuplicateTriangles,
                                                       std::int32_t orientationRule, std::int32_t invertOrientation);

extern template class qnOrientedMeshBuilder<float>;
extern template class qnOrientedMeshBuilder<double>;
} // namespace cadcam
