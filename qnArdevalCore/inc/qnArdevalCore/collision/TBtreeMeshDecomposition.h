#pragma once
// The worker of the mesh decomposition: splits the box of a closed mesh
// recursively in two (a plane) or in three (a slab around a waist) where the
// projection profiles of its triangles suggest it and the split pays in
// volume, tells inside from outside through a triangle octree, then merges
// the leaf boxes greedily while a merge costs little volume. Built per mesh
// and dropped afterwards; the result is shared.
//
// Flag word: bit 0 keeps the whole-mesh box axis-aligned, bit 1 never
// replaces a part box by its minimum-volume box.
#include <qnArdevalCore/collision/TOctree.h>

#include <Wm5Box3.h>
#include <Wm5Plane3.h>
#include <Wm5Vector3.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace Ardeval
{
template <typename Real> class TBtreeMeshDecomposition
{
public:
    using Vector = Wm5::Vector3<Real>;
    using Box = Wm5::Box3<Real>;
    using Plane = Wm5::Plane3<Real>;
    using Polygon = std::vector<Vector>;

    struct DecompositionBox
    {
        Box box;
        std::int32_t first = 0;
        std::int32_t count = 0;
    };
    struct DecomposeResult
    {
        Box box;
        std::vector<DecompositionBox> boxes;
        std::vector<std::uint32_t> triangles;
    };

    struct SplitDecomposition;
    struct Child
    {
        Box box;
        std::vector<std::int32_t> triangles;
        std::shared_ptr<SplitDecomposition> subtree;
    };
    struct SplitDecomposition
    {
        Child children[2];
        // The total volume of the subtree's leaf boxes.
        Real volume = Real(0);
    };

    // Fractions along a box axis: 0 the face at -e, 1 the face at +e. A
    // plane has from = to; a slab cuts [from, to] out of the middle.
    struct SplitCandidate
    {
        std::int32_t axis = 0;
        Real from = Real(0);
        Real to = Real(0);
    };
    struct FindSplitResult
    {
        std::int32_t count = 0;
        SplitCandidate candidates[2];
    };

    explicit TBtreeMeshDecomposition(int flags) : m_flags(flags) {}

    void Prepare(const std::vector<Vector>& points, const std::vector<std::uint32_t>& indices);
    std::shared_ptr<DecomposeResult> Decompose(Real fillRatio);

    std::shared_ptr<SplitDecomposition> DecomposeBox(const std::vector<std::int32_t>& triangles,
                                                     const std::vector<Plane>& planes, const Box& box,
                                                     Real referenceVolume, int previousAxis);
    std::shared_ptr<SplitDecomposition> SplitInTwo(const std::vector<std::int32_t>& triangles,
                                                   const std::vector<Plane>& planes, const Box& box,
                                                   Real referenceVolume, int axis, Real position, bool forced);
    std::shared_ptr<SplitDecomposition> SplitInThree(const std::vector<std::int32_t>& triangles,
                                                     const std::vector<Plane>& planes, const Box& box,
                                                     Real referenceVolume, int axis, Real from, Real to);
    // Axis -1 searches along all three box axes.
    std::shared_ptr<FindSplitResult> FindSplit(const std::vector<std::int32_t>& triangles, const Box& box,
                                               int axis) const;

    typename TOctree<Real>::RayCast CastRay(const Wm5::Ray3<Real>& ray, Real maxDistance) const;
    bool IsInside(const Vector& point) const;

    static Box DefaultBox();
    static Real Volume(const Box& box) { return Real(8) * box.Extent[0] * box.Extent[1] * box.Extent[2]; }
    static Box ComputeAlignedBox(const std::vector<Vector>& points);
    static Box ComputeMinimumBox(const std::vector<Vector>& points);
    static Box ComputeBoxWithAxes(const std::vector<Vector>& points, const Vector (&axes)[3]);
    static Box MergeBoxes(const Box& a, const Box& b);
    // Keeps the side where normal . p - constant + tolerance >= 0; whether it cut.
    static bool ClipPolygon(Polygon& polygon, const Plane& plane, Real tolerance);

    int GetMode() const { return m_mode; }
    Real GetFillRatio() const { return m_fillRatio; }
    const Box& GetMeshBox() const { return m_meshBox; }
    const Box& GetWorkBox() const { return m_workBox; }
    const std::shared_ptr<TOctree<Real>>& GetOctree() const { return m_octree; }
    const std::vector<Vector>& GetPoints() const { return m_points; }

private:
    struct Part;
    void ClipInto(const std::vector<std::int32_t>& triangles, const std::vector<Plane>& planes,
                  const std::vector<Plane>& newPlanes, Part& part) const;
    void ChooseBoxes(const Part& part, Box& nodeBox, Box& recursionBox) const;
    Vector ToMesh(const Vector& p) const;
    Vector DirectionToMesh(const Vector& d) const;

    int m_flags;
    int m_mode = 0;
    std::vector<Vector> m_points;
    std::vector<std::uint32_t> m_indices;
    // The working frame in mesh coordinates: its origin and axes.
    Vector m_frameOrigin = Vector::ZERO;
    Vector m_frameAxes[3] = {Vector::UNIT_X, Vector::UNIT_Y, Vector::UNIT_Z};
    Box m_meshBox = DefaultBox();
    Box m_workBox = DefaultBox();
    std::shared_ptr<TOctree<Real>> m_octree;
    Real m_fillRatio = Real(0.7);
};

extern template class TBtreeMeshDecomposition<float>;
} // namespace Ardeval
