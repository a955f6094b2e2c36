#pragma once
// Does a float contour of lines and arcs, or a double polyline, intersect
// itself? Answered yes or no: pairwise for small inputs, by a plane sweep over
// the segments for larger ones made of lines only.
#include "cadcam/qn2dContour.h"
#include "cadcam/qn2dGeometryVisitorParam.h"
#include "cadcam/qn2dLine.h"
#include "cadcam/qn2dPolyLine.h"

#include <cstdint>
#include <vector>

namespace cadcam
{
// Counts the pieces it visits: all of them, the arcs and the lines.
template <typename T> class qn2dContourCheckGeometriesTypeVisitor : public qn2dGeometryConstVisitorParam<T>
{
public:
    qn2dContourCheckGeometriesTypeVisitor() = default;
    ~qn2dContourCheckGeometriesTypeVisitor() override;

    using qn2dGeometryConstVisitorParam<T>::Visit;
    void Visit(const qn2dArc<T>& arc) override;
    void Visit(const qn2dLine<T>& line) override;
    // Every other kind.
    void Default(const qn2dGeometry<T>& geometry) override;

    std::uint64_t GetTotalCount() const { return m_total; }
    std::uint64_t GetArcCount() const { return m_arcs; }
    std::uint64_t GetLineCount() const { return m_lines; }

private:
    std::uint64_t m_total = 0;
    std::uint64_t m_arcs = 0;
    std::uint64_t m_lines = 0;
};

// Object is qn2dContour<float> (pieces are its members) or qn2dPolyLine<double>
// (pieces are its segments). The input is never modified.
template <typename Object> class qn2dSelfIntersectionChecker
{
public:
    using T = typename Object::value_type;

    explicit qn2dSelfIntersectionChecker(const std::vector<Object>& objects) : m_objects(objects) {}

    // Validates the lengths and the kinds, then answers.
    bool HasSelfIntersections() const;

    std::uint64_t GetGeometriesCount() const;
    // Folds the piece lengths; min starts at the empty-box value, max at its negation.
    void GetLengthRange(T& minLength, T& maxLength) const;
    // One line per piece, from its start point to its end point, in input order.
    std::vector<qn2dLine<T>> CollectLines() const;
    void CheckGeometriesType() const;
    bool HasIntersectionsPairwise() const;
    bool HasIntersectionsSweep() const;

    static bool HasInnerIntersections(const Object& object);
    // Contact at the shared end points alone does not count.
    static bool IntersectInside(const qn2dGeometry<T>& a, const qn2dGeometry<T>& b);

    // From this piece count on the sweep runs.
    static constexpr std::uint64_t kSweepThreshold = 55;

private:
    std::vector<Object> m_objects;
};

// Throws when a piece has zero length or the lengths spread by more than 1e12.
void ValidateGeometriesLengths(const qn2dSelfIntersectionChecker<qn2dContour<float>>& checker);
void ValidateGeometriesLengths(const qn2dSelfIntersectionChecker<qn2dPolyLine<double>>& checker);

bool HasSelfIntersections(const qn2dContour<float>& contour);
// Fewer than three points never intersect, and are not validated.
bool HasSelfIntersections(const qn2dPolyLine<double>& polyLine);

extern template class qn2dContourCheckGeometriesTypeVisitor<float>;
extern template class qn2dContourCheckGeometriesTypeVisitor<double>;
extern template class qn2dSelfIntersectionChecker<qn2dContour<float>>;
extern template class qn2dSelfIntersectionChecker<qn2dPolyLine<double>>;
} // namespace cadcam
