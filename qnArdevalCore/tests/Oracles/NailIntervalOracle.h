#pragma once
// An independent model of a nail's material for differential tests: a sorted
// list of closed intervals [lo, hi] with exact union, subtraction and overlap
// queries, no snapping, no stamps. MaterialDiffersBeyond compares it with a
// real nail: every stretch where the two disagree about material must lie
// within the tolerance of one of the model's end points.
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>

#include <string>
#include <utility>
#include <vector>

namespace oracle
{
class NailIntervalOracle
{
public:
    using Interval = std::pair<float, float>;

    NailIntervalOracle() = default;
    // The intervals of a valid nail, element by element.
    explicit NailIntervalOracle(const Ardeval::qnvSurfaceElementList& nail);

    const std::vector<Interval>& Intervals() const { return m_intervals; }

    void Add(float lo, float hi);
    void Subtract(float lo, float hi);
    // Whether removing [from, to] would meet material: an end point strictly
    // inside (from, to), or from inside [lo, hi).
    bool Touches(float from, float to) const;
    bool Contains(float x) const;

    // Empty when the nail's material equals the model's up to the tolerance,
    // otherwise a description of the first stretch where they differ.
    std::string MaterialDiffersBeyond(const Ardeval::qnvSurfaceElementList& nail, float tolerance) const;

private:
    std::vector<Interval> m_intervals;
};

// Empty when the nail keeps its invariants: an even count, heights sorted,
// entries facing down and exits up along the nail.
std::string NailInvariantViolation(const Ardeval::qnvSurfaceElementList& nail);
} // namespace oracle
