/*
 * Keeps the material of one nail as a list of intervals and compares it with a real nail. Add and
 * Subtract rebuild the list in a single pass and replace it at the end, and both leave a sorted
 * list sorted. The comparison turns the real nail into a second model and checks the two stretch
 * by stretch. A separate check looks only at the structure of a nail.
 */
#include "Oracles/NailIntervalOracle.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

namespace oracle
{
// Takes elements in pairs as entry and exit, without sorting or joining them; a last element
// without a partner is ignored.
NailIntervalOracle::NailIntervalOracle(const Ardeval::qnvSurfaceElementList& nail)
{
    for (std::size_t k = 0; k + 1 < nail.size(); k += 2)
        m_intervals.emplace_back(nail[k].height, nail[k + 1].height);
}

// Relies on the list being sorted: intervals before the new one are copied, those that meet it are
// absorbed, and it is written just before the first one beyond it. Touching counts as meeting, so
// [0, 1] and [3, 4] with [1, 2] added become [0, 2] and [3, 4].
void NailIntervalOracle::Add(float lo, float hi)
{
    std::vector<Interval> result;
    Interval merged(lo, hi);
    bool placed = false;
    for (const Interval& i : m_intervals)
    {
        if (i.second < merged.first)
            result.push_back(i);
        else if (i.first > merged.second)
        {
            if (!placed)
            {
                result.push_back(merged);
                placed = true;
            }
            result.push_back(i);
        }
        else
            merged = Interval(std::min(merged.first, i.first), std::max(merged.second, i.second));
    }
    if (!placed)
        result.push_back(merged);
    m_intervals = result;
}

// Keeps what sticks out on either side, so [0, 10] less [3, 5] leaves [0, 3] and [5, 10]. An
// interval that only touches the range at an end stays whole.
void NailIntervalOracle::Subtract(float lo, float hi)
{
    std::vector<Interval> result;
    for (const Interval& i : m_intervals)
    {
        if (i.second <= lo || i.first >= hi)
        {
            result.push_back(i);
            continue;
        }
        if (i.first < lo)
            result.emplace_back(i.first, lo);
        if (i.second > hi)
            result.emplace_back(hi, i.second);
    }
    m_intervals = result;
}

bool NailIntervalOracle::Touches(float from, float to) const
{
    for (const Interval& i : m_intervals)
    {
        if ((i.first <= from && from < i.second) || (from < i.first && i.first < to) ||
            (from < i.second && i.second < to))
            return true;
    }
    return false;
}

bool NailIntervalOracle::Contains(float x) const
{
    for (const Interval& i : m_intervals)
    {
        if (i.first <= x && x <= i.second)
            return true;
    }
    return false;
}

std::string NailIntervalOracle::MaterialDiffersBeyond(const Ardeval::qnvSurfaceElementList& nail,
                                                      float tolerance) const
{
    const NailIntervalOracle actual(nail);
    std::vector<double> bounds;
    std::vector<double> ownBounds;
    for (const Interval& i : m_intervals)
    {
        ownBounds.push_back(i.first);
        ownBounds.push_back(i.second);
    }
    bounds = ownBounds;
    for (const Interval& i : actual.m_intervals)
    {
        bounds.push_back(i.first);
        bounds.push_back(i.second);
    }
    // Between two neighbouring end points neither model changes state, so the midpoint speaks for
    // the whole stretch.
    std::sort(bounds.begin(), bounds.end());
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
    const auto nearest = [&](double x)
    {
        double best = std::numeric_limits<double>::infinity();
        // Only the model's own end points count here; with an empty model the distance stays
        // infinite and no finite tolerance excuses a difference.
        for (double b : ownBounds)
            best = std::min(best, std::fabs(b - x));
        return best;
    };
    const auto inside = [](const std::vector<Interval>& set, double x)
    {
        for (const Interval& i : set)
        {
            if (i.first < x && x < i.second)
                return true;
        }
        return false;
    };
    for (std::size_t k = 0; k + 1 < bounds.size(); ++k)
    {
        const double a = bounds[k], b = bounds[k + 1], m = 0.5 * (a + b);
        if (inside(m_intervals, m) == inside(actual.m_intervals, m))
            continue;
        // The midpoint is needed as well as the ends: if the nail lacks a whole interval [0, 10],
        // both ends are at distance 0 but the midpoint is at 5.
        if (nearest(a) <= tolerance && nearest(b) <= tolerance && nearest(m) <= tolerance)
            continue;
        std::ostringstream text;
        text << "material differs on (" << a << ", " << b << "): model "
             << (inside(m_intervals, m) ? "full" : "empty");
        return text.str();
    }
    return std::string();
}

std::string NailInvariantViolation(const Ardeval::qnvSurfaceElementList& nail)
{
    std::ostringstream text;
    if (nail.size() % 2 != 0)
        text << "odd count " << nail.size();
    // Stops at the first violation, since any text ends the loop. Equal heights pass, as does a
    // normal component of 0 in either role, while the negated comparisons make a NaN component
    // fail.
    for (std::size_t k = 0; k < nail.size() && text.str().empty(); ++k)
    {
        if (k > 0 && nail[k].height < nail[k - 1].height)
            text << "unsorted at " << k;
        else if (k % 2 == 0 && !(nail[k].vertexData.normal[2] <= 0.0f))
            text << "entry " << k << " faces up";
        else if (k % 2 == 1 && !(nail[k].vertexData.normal[2] >= 0.0f))
            text << "exit " << k << " faces down";
    }
    return text.str();
}
} // namespace oracle
