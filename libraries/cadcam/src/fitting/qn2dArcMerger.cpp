/*
 * Shortens a list of geometries by replacing neighbouring arcs that lie on nearly one circle with
 * a single arc. The merge pass compares each arc with the last entry of the result, so a run of
 * arcs can collapse step by step, while a line between them ends the run. The test for one pair
 * fits a common centre, checks sample points against the resulting radius and works out the sweep
 * from the outer end points, which are handed on to the merged arc.
 */
#include "cadcam/qn2dArcMerger.h"

#include "cadcam/qn2dArcOrLineVisitor.h"
#include "misc/qnFastTrig.h"
#include "cadcam/qnGeometryEvaluator.h"
#include "cadcam/qnGeometryUtils.h"
#include "cadcam/qnPointHelpers.h"

#include <misc/qnException.h>

#include <algorithm>
#include <cmath>

namespace cadcam
{
namespace
{
using Point = qnTPoint2d<double>;

[[noreturn]] void Throw(const char* operation, const wchar_t* text)
{
    throw misc::qnException(0, misc::MakeErrorMessage(operation, misc::qnstring(text)));
}

double ArcScale(const qn2dArc<double>& arc)
{
    const Point& c = arc.GetCenter();
    return arc.GetRadius() + std::max(std::fabs(c.x), std::fabs(c.y));
}
} // namespace

Point qn2dArcMerger::GetFartherPoint(const Point& reference, const std::vector<Point>& points)
{
    if (points.empty())
        Throw("cadcam::qn2dArcMerger::GetFartherPoint", L"Points container must not be empty.");
    Point best(0.0, 0.0);
    double bestDistance = 0.0;
    for (const Point& p : points)
    {
        const double d = (p - reference).GetLength2();
        // Equal distances count too, so the later of two equally far points wins, and a set lying
        // entirely on the reference still yields one of its own points.
        if (bestDistance <= d)
        {
            best = p;
            bestDistance = d;
        }
    }
    return best;
}

bool qn2dArcMerger::GetMeanCircumcentre(const std::vector<Point>& samples, const Point& p, const Point& q,
                                        Point& centre)
{
    Point sum(0.0, 0.0);
    std::size_t count = 0;
    for (const Point& s : samples)
    {
        Point c;
        double radius = 0.0;
        // Samples in line with p and q have no circle and are left out of the mean; the call fails
        // when none is left.
        if (CircleFromThreePoints(p, q, s, c, radius))
        {
            sum += c;
            ++count;
        }
    }
    if (count == 0)
        return false;
    centre = sum * (1.0 / static_cast<double>(count));
    return true;
}

bool qn2dArcMerger::IsPossibleToMergeArcs(const qn2dArc<double>& first, const qn2dArc<double>& second,
                                          double tolerance, qn2dArc<double>& merged)
{
    const double sweepA = first.GetSweepAngle();
    const double sweepB = second.GetSweepAngle();
    if ((sweepA >= 0.0) != (sweepB >= 0.0))
        return false;

    const Point& S = first.GetStartPoint();
    const Point& endB = second.GetEndPoint();
    std::vector<Point> samples;
    samples.reserve(5);
    samples.push_back(qnGeometryEvaluator::GetPointFromParameter(first, 0.3));
    samples.push_back(qnGeometryEvaluator::GetPointFromParameter(first, 0.6));
    samples.push_back(qnGeometryEvaluator::GetPointFromParameter(second, 0.3));
    samples.push_back(qnGeometryEvaluator::GetPointFromParameter(second, 0.6));
    samples.push_back((second.GetStartPoint() + first.GetEndPoint()) * 0.5);

    // A pair closing a full circle has no second point of its own.
    const Point P = endB == S ? GetFartherPoint(S, samples) : endB;
    Point c;
    if (!GetMeanCircumcentre(samples, S, P, c))
        return false;

    const double D = (S - c).GetLength();
    for (const Point& s : samples)
        if (std::fabs((s - c).GetLength() - D) > tolerance)
            return false;

    const double M = D;
    // Each circumcentre is equally far from S and endB, and so is their mean, which leaves just
    // rounding between M and N.
    const double N = (endB - c).GetLength();
    const double scale = std::max(ArcScale(first), ArcScale(second));
    if (std::fabs(M - N) > std::max(scale, 1.0) * 1e-12)
        return false;

    const double U = Point::GetAngleDeg(S - c);
    double W = std::fmod(ClockwiseAngleDegrees(S - c, endB - c), 360.0);
    if (W < 0.0)
        W += 360.0;
    // Adding 360 to a tiny negative angle can round to 360 itself, which belongs to zero.
    if (W >= 360.0)
        W = 0.0;
    // W is measured clockwise, and negative sweeps run that way. A counterclockwise arc from 0 to
    // 90 degrees has W 270 and so Z 90.
    double Z = sweepA < 0.0 ? -W : 360.0 - W;

    const double total = sweepA + sweepB;
    // A clockwise full circle has W 0 and so Z 0, and the added sweeps tell it from an arc without
    // length.
    if (std::fabs(Z) <= 1e-12 && std::fabs(std::fabs(total) - 360.0) <= 1e-12)
        Z = sweepA < 0.0 ? Z - 360.0 : Z + 360.0;
    // Catches arcs that together go round more than once: counterclockwise sweeps of 200 and 200
    // end 40 degrees past the start, so Z is 40 against a total of 400.
    if (std::fabs(Z - total) > 30.0)
        return false;

    try
    {
        merged = qn2dArc<double>(c, (M + N) / 2.0, U, Z, S, endB);
    }
    catch (const misc::qnException&)
    {
        Throw("cadcam::qn2dArcMerger::IsPossibleToMergeArcs", L"Can't create arc.");
    }
    return true;
}

void qn2dArcMerger::MergeArcs(std::vector<GeometryPointer>& geometries, double tolerance)
{
    std::vector<GeometryPointer> result;
    result.reserve(geometries.size());
    qn2dArcOrLineVisitor<double> current;
    qn2dArcOrLineVisitor<double> last;
    for (const GeometryPointer& g : geometries)
    {
        if (result.empty())
        {
            result.push_back(g);
            continue;
        }
        g->AcceptVisitor(current);
        if (current.GetArc() != nullptr)
        {
            result.back()->AcceptVisitor(last);
            qn2dArc<double> merged;
            if (last.GetArc() != nullptr &&
                IsPossibleToMergeArcs(*last.GetArc(), *current.GetArc(), tolerance, merged))
            {
                if (merged.GetStartPoint() != last.GetArc()->GetStartPoint())
                    Throw("cadcam::qn2dArcMerger::MergeArcs", L"Wrong start point.");
                if (merged.GetEndPoint() != current.GetArc()->GetEndPoint())
                    Throw("cadcam::qn2dArcMerger::MergeArcs", L"Wrong end point.");
                result.back() = GeometryPointer(new qn2dArc<double>(merged));
                continue;
            }
        }
        result.push_back(g);
    }
    // The caller's list changes at the very end, so an exception on the way leaves its entries in
    // place.
    geometries.swap(result);
}
} // namespace cadcam
