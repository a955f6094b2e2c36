#include "cadcam/qnUniquePointsSet.h"

#include <misc/qnException.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

namespace cadcam
{
namespace
{
[[noreturn]] void Fail(const char* operation, const wchar_t* text)
{
    throw misc::qnException(0, misc::MakeErrorMessage(operation, text));
}
// Equal values then share their bits, so every sort order lists the same values, and each
// value's run representative is the one its binary search would find: no NaN, no infinity
// (inf - inf is NaN), no negative zero, and a tolerance that is not negative or NaN.
template <typename T> bool RunsGiveTheSearchedValues(const std::vector<qnTPoint2d<T>>& points, T tolerance)
{
    if (!(tolerance >= T(0)))
        return false;
    for (const qnTPoint2d<T>& p : points)
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || (p.x == T(0) && std::signbit(p.x)) ||
            (p.y == T(0) && std::signbit(p.y)))
            return false;
    return true;
}

// One coordinate: sorted with the points' indices, its runs' first values become the
// representatives and each point takes its run's.
template <typename T>
void AssignRuns(const std::vector<qnTPoint2d<T>>& points, T qnTPoint2d<T>::*axis, T tolerance,
                std::vector<std::pair<T, std::size_t>>& order, std::vector<T>& representatives,
                std::vector<qnTPoint2d<T>>& unified)
{
    order.clear();
    // A point equal to the one before joins the runs that one joins, and the merge drops it: the
    // ends shared by neighbouring pieces come in twice in a row. Its unified entry is not set.
    for (std::size_t i = 0; i < points.size(); ++i)
        if (i == 0 || !(points[i].x == points[i - 1].x && points[i].y == points[i - 1].y))
            order.emplace_back(points[i].*axis, i);
    std::sort(order.begin(), order.end(),
              [](const std::pair<T, std::size_t>& a, const std::pair<T, std::size_t>& b) { return a.first < b.first; });
    representatives.clear();
    representatives.reserve(points.size());
    T kept = T(0);
    for (std::size_t i = 0; i < order.size(); ++i)
    {
        const T value = order[i].first;
        if (i == 0 || !(std::fabs(kept - value) <= tolerance))
        {
            kept = value;
            representatives.push_back(value);
        }
        unified[order[i].second].*axis = kept;
    }
}

// Ascending by y, then x; of equal points the first inserted stays.
template <typename T> void SortAndMerge(std::vector<qnTPoint2d<T>>& points)
{
    const qnPointYXLess<T> less{T(0)};
    std::stable_sort(points.begin(), points.end(), less);
    points.erase(std::unique(points.begin(), points.end(),
                             [&less](const qnTPoint2d<T>& a, const qnTPoint2d<T>& b) { return !less(a, b) && !less(b, a); }),
                 points.end());
}
// SortAndMerge's result from the order of the y runs: the unified y values never fall
// along it, so only the points of one y value are sorted by x. Equal points share their
// bits here, so which of them stays does not show.
template <typename T>
void SortAlongRuns(const std::vector<std::pair<T, std::size_t>>& byY, std::vector<qnTPoint2d<T>>& points)
{
    std::vector<qnTPoint2d<T>> sorted;
    sorted.reserve(byY.size());
    for (const std::pair<T, std::size_t>& entry : byY)
        sorted.push_back(points[entry.second]);
    const auto byX = [](const qnTPoint2d<T>& a, const qnTPoint2d<T>& b) { return a.x < b.x; };
    for (auto first = sorted.begin(); first != sorted.end();)
    {
        auto last = first + 1;
        while (last != sorted.end() && last->y == first->y)
            ++last;
        if (last - first > 1)
            std::sort(first, last, byX);
        first = last;
    }
    sorted.erase(std::unique(sorted.begin(), sorted.end(),
                             [](const qnTPoint2d<T>& a, const qnTPoint2d<T>& b) { return a.x == b.x && a.y == b.y; }),
                 sorted.end());
    points.swap(sorted);
}
} // namespace

template <typename T> qnUniquePointsSet<T>::qnUniquePointsSet(T tolerance) : m_tolerance(tolerance) {}

template <typename T> void qnUniquePointsSet<T>::Insert(const point_type& point)
{
    if (m_finalized)
        Fail("cadcam::qnUniquePointsSet<double>::Insert",
             L"The set is already finalized and you can't add any more points.");
    m_points.push_back(point);
}

template <typename T> void qnUniquePointsSet<T>::BuildRepresentatives(std::vector<T>& values) const
{
    std::sort(values.begin(), values.end());
    const T tolerance = m_tolerance;
    // Each kept value starts a run; later values within the tolerance of it join the run.
    auto kept = values.begin();
    for (auto it = values.begin(); it != values.end(); ++it)
    {
        if (it == values.begin())
            continue;
        if (std::fabs(*kept - *it) <= tolerance)
            continue;
        ++kept;
        *kept = *it;
    }
    if (!values.empty())
        values.erase(kept + 1, values.end());
}

template <typename T> void qnUniquePointsSet<T>::Finalize()
{
    if (RunsGiveTheSearchedValues(m_points, m_tolerance))
    {
        m_unifiedPoints.assign(m_points.size(), point_type());
        std::vector<std::pair<T, std::size_t>> order;
        order.reserve(m_points.size());
        AssignRuns(m_points, &point_type::x, m_tolerance, order, m_xValues, m_unifiedPoints);
        AssignRuns(m_points, &point_type::y, m_tolerance, order, m_yValues, m_unifiedPoints);
        SortAlongRuns(order, m_unifiedPoints);
        m_finalized = true;
        return;
    }
    m_xValues.clear();
    m_yValues.clear();
    m_xValues.reserve(m_points.size());
    m_yValues.reserve(m_points.size());
    for (const point_type& p : m_points)
    {
        m_xValues.push_back(p.x);
        m_yValues.push_back(p.y);
    }
    BuildRepresentatives(m_xValues);
    BuildRepresentatives(m_yValues);
    m_unifiedPoints.clear();
    m_unifiedPoints.reserve(m_points.size());
    for (const point_type& p : m_points)
        m_unifiedPoints.push_back(point_type(UnifyValue(p.x, m_xValues), UnifyValue(p.y, m_yValues)));
    SortAndMerge(m_unifiedPoints);
    m_finalized = true;
}

template <typename T> T qnUniquePointsSet<T>::UnifyValue(T value, const std::vector<T>& representatives) const
{
    const auto above = std::upper_bound(representatives.begin(), representatives.end(), value);
    if (above != representatives.begin())
    {
        const T r = *(above - 1);
        if (std::fabs(r - value) <= m_tolerance)
            return r;
    }
    Fail("cadcam::qnUniquePointsSet<double>::UnifyValue", L"not existing value in unique array");
}

template <typename T> void qnUniquePointsSet<T>::ValidateFinalization() const
{
    if (!m_finalized)
        Fail("cadcam::qnUniquePointsSet<double>::ValidateFinalization",
             L"The set isn't finalized. You can't use find before finalizing");
}

template <typename T>
typename qnUniquePointsSet<T>::point_type qnUniquePointsSet<T>::Find(const point_type& point) const
{
    ValidateFinalization();
    // y first: a query failing on both coordinates reports the y failure.
    const T y = UnifyValue(point.y, m_yValues);
    const T x = UnifyValue(point.x, m_xValues);
    const point_type key(x, y);
    const qnPointYXLess<T> less{T(0)};
    const auto found = std::lower_bound(m_unifiedPoints.begin(), m_unifiedPoints.end(), key, less);
    if (found == m_unifiedPoints.end() || less(key, *found))
        Fail("cadcam::qnUniquePointsSet<double>::Find",
             L"a point near the provided point doesn't appear in the set.");
    return *found;
}

template <typename T>
std::vector<typename qnUniquePointsSet<T>::point_type>
qnUniquePointsSet<T>::GetPointsInBox(const qn2dBoundingBox<T>& box) const
{
    std::vector<point_type> result;
    GetPointsInBox(box, result);
    return result;
}

template <typename T>
void qnUniquePointsSet<T>::GetPointsInBox(const qn2dBoundingBox<T>& box, std::vector<point_type>& result) const
{
    ValidateFinalization();
    result.clear();
    // Nothing lies strictly inside a flat, inverted or empty box, and its
    // bounds would not order the walk.
    if (!(box.min.x < box.max.x && box.min.y < box.max.y))
        return;
    const qnPointYXLess<T> less{T(0)};
    const auto first = std::lower_bound(m_unifiedPoints.begin(), m_unifiedPoints.end(), box.min, less);
    const auto last = std::upper_bound(first, m_unifiedPoints.end(), box.max, less);
    for (auto it = first; it != last; ++it)
    {
        const point_type& p = *it;
        if (box.min.x < p.x && p.x < box.max.x && box.min.y < p.y && p.y < box.max.y)
            result.push_back(p);
    }
}

template <typename T>
std::vector<typename qnUniquePointsSet<T>::point_type> qnUniquePointsSet<T>::GetAllPoints() const
{
    const T e = qnEmptyBoxValue<T>::value;
    return GetPointsInBox(qn2dBoundingBox<T>(point_type(-e, -e), point_type(e, e)));
}

template class qnUniquePointsSet<double>;
} // namespace cadcam
