#pragma once
// The indexed triangle mesh of the whole system: a point array and a triangle
// array, both behind auto pointers so that meshes and triangle collectors can
// share them, the units of the coordinates and the precision within which
// merged points count as equal.
//
// Template definitions live in mesh/qnContainerMeshImpl.h; the float and
// double instances over qnTPoint3d are compiled into the library.
#include "mesh/qnTTriangle.h"

#include <measures/qnMeasurable.h>

#include <cstddef>
#include <cstdint>

namespace cadcam
{
template <typename T> class qnTriangleCollector;
// The archive record, which restores the stored precision.
struct qnGeometryRecords;

// Default merge precision of a mesh of element type T.
template <typename T> struct qnMeshPrecision;
template <> struct qnMeshPrecision<float>
{
    static constexpr float value = 1e-6f;
    // How far two precisions may differ for meshes to be merged or appended.
    static constexpr float mismatch = 1e-6f;
};
template <> struct qnMeshPrecision<double>
{
    static constexpr double value = 1e-12;
    static constexpr double mismatch = 1e-12;
};

template <typename T, typename TPoint, typename TNormal>
class qnContainerMesh : public measures::qnMeasurable, public qnContainerMeshDefines<T, TPoint, TNormal>
{
    friend struct qnGeometryRecords;

public:
    using Defines = qnContainerMeshDefines<T, TPoint, TNormal>;
    using typename Defines::point_type;
    using typename Defines::position_type;
    using typename Defines::triangle_type;
    using typename Defines::PointVector;
    using typename Defines::TriangleVector;
    using typename Defines::PointVectorPtr;
    using typename Defines::TriangleVectorPtr;
    using typename Defines::PointIterator;
    using typename Defines::PointConstIterator;
    using Units = measures::qnUnitsFactory::Units;
    using PointTraits = qnMeshPointTraits<TPoint>;

    // Both arrays new and empty.
    qnContainerMesh(Units units, T precision);
    // New arrays holding copies: the copy shares nothing with the source.
    qnContainerMesh(const qnContainerMesh& other);
    qnContainerMesh(const PointVector& points, const TriangleVector& triangles, Units units, T precision);
    // Shares the two given arrays.
    qnContainerMesh(const PointVectorPtr& points, const TriangleVectorPtr& triangles, Units units, T precision);
    ~qnContainerMesh() override;

    // Multiplies every point position by the factor rounded to single precision.
    void Scale(const Units& newUnits, const double& factor) override;
    // Joins points that meet at the same step of a walk in the tolerant order;
    // units (3512) and precision (3515) are checked before anything changes.
    virtual void Merge(const qnContainerMesh& other);
    // Appends points and triangles without joining; same checks as Merge.
    virtual void Append(const qnContainerMesh& other);
    // Shares the given arrays; the old ones are released.
    virtual void SetData(PointVectorPtr points, TriangleVectorPtr triangles);
    // Sorts and joins the collector's points and renumbers its triangles.
    virtual void SetFromCollector(const qnTriangleCollector<T>& collector);
    // The same rebuild for a collector of any point type (members triangles,
    // points, tolerance): a point joins the current representative only when
    // it lies within the fixed join limit and sameData(point, representative)
    // holds. Defined in mesh/qnContainerMeshImpl.h.
    template <typename TCollector, typename SameData>
    void SetFromPointCollector(const TCollector& collector, SameData sameData);
    virtual PointConstIterator GetPointsBegin() const;
    virtual PointIterator GetPointsBegin();
    virtual PointConstIterator GetPointsEnd() const;
    virtual PointIterator GetPointsEnd();
    virtual void SetPoint(std::size_t index, const TPoint& point, bool recalculateNormals);
    virtual void SetPointPosition(std::size_t index, const position_type& position, bool recalculateNormals);
    // Empties both arrays in place: holders that share them see them empty.
    virtual void Clear();
    virtual PointVector& GetPoints();
    virtual const PointVector& GetPoints() const;
    virtual TriangleVector& GetTriangles();
    virtual const TriangleVector& GetTriangles() const;

    std::size_t GetNumberOfPoints() const { return m_points->size(); }
    std::size_t GetNumberOfTriangles() const { return m_triangles->size(); }
    // Range-checked against the number of points.
    const TPoint& GetPoint(std::size_t index) const;
    // Every operation trusts each vertex index to lie below the number of
    // points; meshes from outside are checked first: misc::qnException 3513
    // "Triangle vertex index beyond the mesh points" for the first that does not.
    void CheckVertexIndices() const;
    // The point that the triangle's corner designates; triangle and corner are
    // range-checked, the stored vertex index is not.
    const TPoint& GetTriangleVertex(std::size_t triangle, std::size_t corner) const;
    void GetTriangleVertex(std::size_t triangle, std::size_t corner, TPoint& point) const;
    // The same corner for meshes from outside, checked in this order: the
    // triangle array exists ("Accessing QN_NULL pointer"), the triangle and
    // the corner are in range, the point array exists, and the stored vertex
    // index lies below the number of points (misc::qnIdxRangeException).
    const TPoint& GetTriangleCorner(std::uint64_t triangle, int corner) const;

    // (P1 - P0) x (P2 - P0), not normalised; the triangle number is not checked.
    void RecalculateNormal(std::size_t triangle);
    void RecalculateNormals();
    // The first three triangles (in array order) that use the point.
    void RecalculateNormalsAtPoint(std::size_t pointIndex);

    // Becomes an independent copy: arrays shared with other holders are
    // replaced first, so those holders keep theirs.
    void CopyFrom(const qnContainerMesh& other);

    T GetPrecision() const { return m_precision; }

    // The shared arrays themselves, for code that hands them on. Writes through
    // them bypass the stale flag of qnTMesh.
    const PointVectorPtr& GetPointArray() const { return m_points; }
    const TriangleVectorPtr& GetTriangleArray() const { return m_triangles; }

    // The tolerant lexicographic order: x first, then y, then z, a coordinate
    // pair within the tolerance counting as equal.
    static bool IsLessTolerant(const position_type& a, const position_type& b, T tolerance);

    // Copies as CopyFrom does (never shares); nothing for self-assignment.
    qnContainerMesh& operator=(const qnContainerMesh& other);

protected:
    void CheckCompatible(const qnContainerMesh& other) const;
    void SetPrecision(T precision) { m_precision = precision; }

    TriangleVectorPtr m_triangles;
    PointVectorPtr m_points;
    T m_precision;
};

extern template class qnContainerMesh<float, qnTPoint3d<float>, qnTPoint3d<float>>;
extern template class qnContainerMesh<double, qnTPoint3d<double>, qnTPoint3d<double>>;

using qnContainerMeshF = qnContainerMesh<float, qnTPoint3d<float>, qnTPoint3d<float>>;
using qnContainerMeshD = qnContainerMesh<double, qnTPoint3d<double>, qnTPoint3d<double>>;
} // namespace cadcam
