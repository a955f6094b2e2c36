#pragma once
// Points from different computations merged within a tolerance, so that every
// later question about the point near a place gets one exact, shared answer.
// Insert freely, Finalize once, then only search.
#include "cadcam/qnBoundingBox.h"
#include "cadcam/qnTPoint.h"

#include <cmath>
#include <set>
#include <vector>

namespace cadcam
{
// Lexicographic by y, then x, with a tolerance on both (0: plain and exact).
template <typename T> struct qnPointYXLess
{
    T tolerance = T(0);

    bool operator()(const qnTPoint2d<T>& a, const qnTPoint2d<T>& b) const
    {
        if (std::fabs(a.y - b.y) <= tolerance)
            return a.x < b.x - tolerance;
        return a.y < b.y - tolerance;
    }
};

template <typename T> class qnUniquePointsSet
{
public:
    using point_type = qnTPoint2d<T>;

    explicit qnUniquePointsSet(T tolerance);

    // Throws once the set is finalised.
    void Insert(const point_type& point);
    // Each coordinate is replaced by the smallest value of its run of sorted
    // values lying within the tolerance of the run's first value.
    void Finalize();

    // The unified point the given point maps to; a coordinate below its run's
    // representative or further than the tolerance above it is not found.
    point_type Find(const point_type& point) const;
    // What a point may lie from its coordinates' representatives.
    T GetTolerance() const { return m_tolerance; }
    // Unified points strictly inside the box, ascending by y, then x.
    std::vector<point_type> GetPointsInBox(const qn2dBoundingBox<T>& box) const;
    // The same into a list of the caller's, which is cleared first.
    void GetPointsInBox(const qn2dBoundingBox<T>& box, std::vector<point_type>& result) const;
    std::vector<point_type> GetAllPoints() const;

    bool IsFinalized() const { return m_finalized; }
    const std::vector<point_type>& GetInsertedPoints() const { return m_points; }

private:
    T UnifyValue(T value, const std::vector<T>& representatives) const;
    void ValidateFinalization() const;
    void BuildRepresentatives(std::vector<T>& values) const;

    std::vector<point_type> m_points;
    bool m_finalized = false;
    T m_tolerance;
    std::vector<T> m_xValues;
    std::vector<T> m_yValues;
    // Ascending by y, then x, each point once (the first inserted of equal ones).
    std::vector<point_type> m_unifiedPoints;
};

extern template class qnUniquePointsSet<double>;
} // namespace cadcam
