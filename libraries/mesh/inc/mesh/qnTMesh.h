#pragma once
// The container mesh as a 3D object of the geometry library, with a cached
// bounding box that every modifying operation marks stale.
#include "mesh/qnContainerMesh.h"

#include <cadcam/qn3dGeometry.h>

#include <atomic>
#include <cstdint>

namespace cadcam
{
template <typename T>
class qnTMesh : public qnContainerMesh<T, qnTPoint3d<T>, qnTPoint3d<T>>, public qn3dObject<T>
{
public:
    using Container = qnContainerMesh<T, qnTPoint3d<T>, qnTPoint3d<T>>;
    using typename Container::point_type;
    using typename Container::position_type;
    using typename Container::triangle_type;
    using typename Container::PointVector;
    using typename Container::TriangleVector;
    using typename Container::PointVectorPtr;
    using typename Container::TriangleVectorPtr;
    using typename Container::PointIterator;
    using typename Container::PointConstIterator;
    using typename Container::Units;
    using box_type = qn3dBoundingBox<T>;

    // Cached box and stale flag are copied.
    qnTMesh(const qnTMesh& other);
    // The container's copy, with the given mesh's own precision.
    explicit qnTMesh(const Container& other);
    qnTMesh(const PointVector& points, const TriangleVector& triangles, Units units);
    explicit qnTMesh(Units units);
    // Shares the two arrays.
    qnTMesh(const PointVectorPtr& points, const TriangleVectorPtr& triangles, Units units);
    ~qnTMesh() override;

    qnTMesh& operator=(const qnTMesh& other);
    qnTMesh& operator=(const Container& other);

    void Scale(const Units& newUnits, const double& factor) override;
    void Merge(const Container& other) override;
    void Append(const Container& other) override;
    void SetData(PointVectorPtr points, TriangleVectorPtr triangles) override;
    void SetFromCollector(const qnTriangleCollector<T>& collector) override;
    using Container::GetPointsBegin;
    using Container::GetPointsEnd;
    PointIterator GetPointsBegin() override;
    PointIterator GetPointsEnd() override;
    void SetPoint(std::size_t index, const point_type& point, bool recalculateNormals) override;
    void SetPointPosition(std::size_t index, const position_type& position, bool recalculateNormals) override;
    void Clear() override;
    using Container::GetPoints;
    using Container::GetTriangles;
    PointVector& GetPoints() override;
    TriangleVector& GetTriangles() override;

    void AcceptVisitor(qn3dObjectVisitor<T>& visitor) override;
    void AcceptVisitor(qn3dObjectVisitor<T>& visitor) const override;
    // Recomputed from the triangles' corners when stale. Safe to call from
    // several threads at once on an unchanging mesh: the first caller
    // computes under a lock, the others wait for it.
    const box_type& GetBoundingBox() const override;
    // Stores the box and clears the stale flag.
    void SetBoundingBox(const box_type& box);
    bool IsBoundingBoxStale() const { return m_stale.load(std::memory_order_acquire); }

protected:
    void MarkStale() { m_stale.store(true, std::memory_order_release); }

private:
    mutable box_type m_box;
    mutable std::atomic<bool> m_stale{true};
    mutable volatile std::int32_t m_boxLock = 0;
};

extern template class qnTMesh<float>;
extern template class qnTMesh<double>;

using qnTMeshF = qnTMesh<float>;
using qnTMeshD = qnTMesh<double>;
} // namespace cadcam
