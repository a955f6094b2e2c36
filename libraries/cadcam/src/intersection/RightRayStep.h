#pragma once
// One piece's part in a right-ray count, inline for the loops that show one
// point many pieces: the checker's own step and the count over ray strips.
#include "cadcam/qn2dLine.h"
#include "cadcam/qnBoxPruning.h"
#include "cadcam/qnMinSquaredDistance.h"
#include "cadcam/qnRightRayIntersection.h"
#include "intersection/GeometryKinds.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace cadcam
{
namespace detail
{
// Where the ray from p towards +x meets the carrier of the line from s to e.
inline double LineRayAbscissa(const qnTPoint2d<double>& p, const qnTPoint2d<double>& s,
                              const qnTPoint2d<double>& e)
{
    return (p.y - s.y) * (e.x - s.x) / (e.y - s.y) + s.x;
}

// Counts the piece as passing within the tolerance of the point or as
// crossing the ray from it towards +x, with the facts the checker gathers.
template <typename Facts>
inline void AddRightRayStep(const qnTPoint2d<double>& p, double tau, const qn2dGeometry<double>& geometry,
                            const Facts& facts, std::uint64_t& crossings, std::uint64_t& boundary)
{
    const qnTPoint2d<double>& low = facts.low;
    const qnTPoint2d<double>& high = facts.high;
    const double minX = facts.minX;
    const double maxX = facts.maxX;

    if (low.y == p.y && high.y == p.y && minX <= p.x && p.x <= maxX)
    {
        ++boundary;
        return;
    }
    const bool line = IsExactly<qn2dLine<double>>(geometry);
    // Off the piece's box by more than the tolerance, the point is farther than it from the piece.
    // Off a line's carrier by more than the tolerance, the point is farther than it from the line.
    if (low.y - tau <= p.y && p.y <= high.y + tau && !IsOutsideBox(p, facts.box, tau) &&
        !(line && IsOffCarrier(p, low, high, tau)))
    {
        const double squared = qnMinSquaredDistance::CalculateToGeometry(p, geometry);
        if (std::sqrt(std::max(squared, 0.0)) <= tau)
        {
            ++boundary;
            return;
        }
    }
    // Half-open in y: the lower end is not crossed, the upper end is.
    if (!(low.y < p.y && p.y <= high.y))
        return;
    if (p.x - 1e-12 > maxX)
        return;
    if (p.x < minX - 1e-12)
    {
        ++crossings;
        return;
    }
    double x;
    if (line)
    {
        // The visitor's line abscissa, from the line's ends as it runs now.
        const qn2dLine<double>& exact = static_cast<const qn2dLine<double>&>(geometry);
        const qnTPoint2d<double>& s = exact.qn2dLine<double>::GetStartPoint();
        const qnTPoint2d<double>& e = exact.qn2dLine<double>::GetEndPoint();
        x = LineRayAbscissa(p, s, e);
    }
    else
    {
        RightRayIntersectionCalculatorVisitor abscissa(p);
        geometry.AcceptVisitor(abscissa);
        x = abscissa.GetX();
    }
    if (x > p.x + tau)
        ++crossings;
}

// The step's outcome for a piece wholly right of the point and across its
// horizontal, told from the piece's lower and upper ordinate, its box's left
// side and its ends' smaller abscissa less 1e-12 and the point's margin off
// boxes (OutsideBoxMargin at the tolerance): such a piece is crossed and
// takes nothing else of the step. False leaves the piece to the whole step.
inline bool IsCrossedWhollyRight(const qnTPoint2d<double>& p, double margin, double lowY, double highY,
                                 double boxLeft, double minXLess)
{
    // Off the lower end's ordinate, not on the boundary as a flat piece; off the box
    // on the left by more than the margin, never near enough for the distance; right
    // of the ends beyond 1e-12, crossed without the abscissa.
    return lowY < p.y && p.y <= highY && p.x < boxLeft - margin && p.x < minXLess;
}
} // namespace detail
} // namespace cadcam
