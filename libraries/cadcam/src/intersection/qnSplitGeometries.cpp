#include "cadcam/qnSplitGeometries.h"

#include "cadcam/qn2dArcOrLineVisitor.h"
#include "cadcam/qnGeometryCopy.h"
#include "cadcam/qnGeometryEvaluator.h"
#include "cadcam/qnMinSquaredDistance.h"
#include "cadcam/qnScaleCalculator.h"
#include "cadcam/qnThreePointArc.h"
#include "intersection/GeometryKinds.h"
#include "offset/GeometryMaker.h"
#include "offset/InlineGeometry.h"
#include "offset/SharedBlocks.h"
#include "queries/ThreePointGeometry.h"

#include <misc/qnConstants.h>
#include <misc/qnException.h>

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace cadcam
{
namespace
{
using Point = qnTPoint2d<double>;
using Box = qn2dBoundingBox<double>;
using AutoGeometry = qnSplitGeometries::AutoGeometry;
using SharedGeometry = qnSplitGeometries::SharedGeometry;

[[noreturn]] void ThrowSplitError(const char* operation, const wchar_t* text)
{
    throw misc::qnException(0, misc::MakeErrorMessage(operation, misc::qnstring(text)));
}

// Hands a freshly made piece to the holder kind of the output.
AutoGeometry Adopt(AutoGeometry&& piece, const AutoGeometry*)
{
    return std::move(piece);
}
SharedGeometry Adopt(AutoGeometry&& piece, const SharedGeometry*)
{
    return SharedGeometry(piece.Detach());
}

// The piece through the three points in the holder kind of the output: a shared
// one is made in the blocks, where there are any.
AutoGeometry PieceThroughThreePoints(const Point& a, const Point& m, const Point& b, const AutoGeometry*,
                                     detail::GeometryBlocks*)
{
    return detail::GeometryThroughThreePoints<AutoGeometry>(a, m, b);
}
SharedGeometry PieceThroughThreePoints(const Point& a, const Point& m, const Point& b, const SharedGeometry*,
                                       detail::GeometryBlocks* blocks)
{
    if (blocks == nullptr)
        return detail::GeometryThroughThreePoints<SharedGeometry>(a, m, b);
    // Made by the same constructors in place, then copied by the kinds' own copies.
    const detail::InlineGeometry piece = detail::GeometryThroughThreePoints<detail::InlineGeometry>(a, m, b);
    if (!piece)
        return SharedGeometry();
    return blocks->Copy(*piece);
}

// The pieces of one geometry between the set's points that lie on it, each
// handed to emit in the holder kind of the output, made there directly.
template <typename Holder, typename Emit>
void SplitGeometryWithPointsInto(const qn2dGeometry<double>& geometry, const qnUniquePointsSet<double>& set,
                                 double tolerance, Emit&& emit, detail::GeometryBlocks* blocks = nullptr)
{
    const Point S = geometry.GetStartPoint();
    const Point E = geometry.GetEndPoint();
    const bool line = detail::IsExactly<qn2dLine<double>>(geometry);
    const double limit = GetGeometryScale(geometry) * misc::kDoubleEpsilon + std::sqrt(2.0) * tolerance;
    // Grow the search box by at least the scale's rounding: far from the origin a
    // tolerance below one ulp leaves a flat box flat and finds no cut point at all.
    Box box = geometry.GetBoundingBox();
    box.Inflate(limit, limit);
    // Scratch lists kept per thread: a split runs once per piece.
    thread_local std::vector<Point> points;
    thread_local std::vector<std::pair<double, std::size_t>> cuts;
    set.GetPointsInBox(box, points);
    cuts.clear();
    // Ends more than twice the set's tolerance apart on an axis never share a cut
    // point (each lies within the tolerance of its own); finite ones need no look-up.
    const double reach = set.GetTolerance();
    const bool apart = reach >= 0.0 && std::isfinite(S.x) && std::isfinite(S.y) && std::isfinite(E.x) &&
                       std::isfinite(E.y) &&
                       (std::fabs(S.x - E.x) > 4.0 * reach || std::fabs(S.y - E.y) > 4.0 * reach);
    const Point unifiedStart = apart ? Point() : set.Find(S);
    const Point unifiedEnd = apart ? Point() : set.Find(E);
    for (std::size_t i = 0; i < points.size(); ++i)
    {
        // A closed geometry starts and ends at the same cut point.
        if (!apart && unifiedStart == points[i] && unifiedEnd == points[i])
        {
            cuts.emplace_back(0.0, i);
            cuts.emplace_back(1.0, i);
            continue;
        }
        double t = 0.0;
        Point closest;
        // A line's distance and parameter are its segment's, without the nearest point evaluated again.
        const double d2 =
            line ? qnMinSquaredDistance::GetClosestPointOnSegment(points[i], S, E, t, closest)
                 : qnMinSquaredDistance::CalculateToGeometryWithPoint(points[i], geometry, t, closest);
        if (std::sqrt(std::max(d2, 0.0)) <= limit && 0.0 <= t && t <= 1.0)
            cuts.emplace_back(t, i);
    }
    std::sort(cuts.begin(), cuts.end());
    std::size_t kept = 0;
    for (std::size_t k = 0; k < cuts.size(); ++k)
        if (kept == 0 || cuts[k].second != cuts[kept - 1].second)
            cuts[kept++] = cuts[k];
    cuts.resize(kept);

    const Holder* const holderKind = nullptr;
    qn2dArcOrLineVisitor<double> kind;
    for (std::size_t k = 1; k < cuts.size(); ++k)
    {
        const Point& a = points[cuts[k - 1].second];
        const Point& b = points[cuts[k].second];
        const Point m =
            qnGeometryEvaluator::GetPointFromParameter(geometry, (cuts[k - 1].first + cuts[k].first) * 0.5);
        Holder piece = PieceThroughThreePoints(a, m, b, holderKind, blocks);
        if (!piece)
            ThrowSplitError("cadcam::qnSplitGeometries::SplitGeometryWithPoints",
                            L"Failed to calculate subgeometry.");
        // A line comes from a to b already: the box and straightness tests would make it again.
        if (detail::IsExactly<qn2dLine<double>>(*piece))
        {
            emit(std::move(piece));
            continue;
        }
        if (piece->GetBoundingBox() != Box(a, b))
        {
            // Only an arc can reach beyond the box of its end points.
            piece->AcceptVisitor(kind);
            if (kind.GetArc() != nullptr)
                piece = Adopt(qnSplitGeometries::FitArcInBoundingBoxOfEndpoints(*kind.GetArc()), holderKind);
        }
        if (qnSplitGeometries::IsAlmostStraight(*piece))
            piece = detail::MakeGeometry<Holder, qn2dLine<double>>(a, b);
        emit(std::move(piece));
    }
}

template <typename Holder>
std::vector<Holder> SplitAll(const std::vector<Holder>& geometries, double tolerance,
                             qnUniquePointsSet<double>& set)
{
    std::vector<Holder> result;
    // Shared lines in blocks: they come and go with the list.
    detail::GeometryBlocks blocks;
    for (const Holder& geometry : geometries)
    {
        if (std::fabs(geometry->GetLength()) <= tolerance &&
            geometry->GetStartPoint() == geometry->GetEndPoint())
            continue;
        const Point& s = geometry->GetStartPoint();
        const Point& e = geometry->GetEndPoint();
        // Pieces are made along ascending x (then y), so both sides of a cut see one orientation.
        const bool reversed = s.x > e.x || (s.x == e.x && s.y > e.y);
        const auto split = [&](qn2dGeometry<double>& copy)
        {
            if (reversed)
                copy.Reverse();
            SplitGeometryWithPointsInto<Holder>(
                copy, set, tolerance,
                [&](Holder&& piece)
                {
                    if (reversed)
                        piece->Reverse();
                    result.push_back(std::move(piece));
                },
                &blocks);
        };
        // Lines and arcs are copied on the stack.
        if (typeid(*geometry) == typeid(qn2dLine<double>))
        {
            qn2dLine<double> copy(static_cast<const qn2dLine<double>&>(*geometry));
            split(copy);
        }
        else if (typeid(*geometry) == typeid(qn2dArc<double>))
        {
            qn2dArc<double> copy(static_cast<const qn2dArc<double>&>(*geometry));
            split(copy);
        }
        else
        {
            const Holder copy = qnGeometryCopy::Copy<Holder>(*geometry);
            split(*copy);
        }
    }
    return result;
}
} // namespace

std::vector<AutoGeometry> qnSplitGeometries::Split(const std::vector<AutoGeometry>& geometries,
                                                   double tolerance)
{
    qnUniquePointsSet<double> set(tolerance);
    GatherCutPoints(geometries, set);
    return SplitAll(geometries, tolerance, set);
}

std::vector<SharedGeometry> qnSplitGeometries::Split(const std::vector<SharedGeometry>& geometries,
                                                     double tolerance, std::vector<Point>& cutPoints)
{
    qnUniquePointsSet<double> set(tolerance);
    GatherCutPoints(geometries, set);
    std::vector<SharedGeometry> result = SplitAll(geometries, tolerance, set);
    cutPoints = set.GetAllPoints();
    return result;
}

std::vector<AutoGeometry> qnSplitGeometries::SplitGeometryWithPoints(const qn2dGeometry<double>& geometry,
                                                                     const qnUniquePointsSet<double>& set,
                                                                     double tolerance)
{
    std::vector<AutoGeometry> pieces;
    SplitGeometryWithPointsInto<AutoGeometry>(geometry, set, tolerance,
                                              [&pieces](AutoGeometry&& piece) { pieces.push_back(std::move(piece)); });
    return pieces;
}

AutoGeometry qnSplitGeometries::FitArcInBoundingBoxOfEndpoints(const qn2dArc<double>& arc)
{
    const Point& c = arc.GetCenter();
    const Point S = arc.GetStartPoint();
    const Point E = arc.GetEndPoint();
    const Point dS = c - S;
    const Point dE = c - E;
    const double gx = std::fabs(dE.x) > std::fabs(dS.x) ? dS.x : dE.x;
    const double gy = std::fabs(dE.y) > std::fabs(dS.y) ? dS.y : dE.y;
    double a = c.x;
    double b = c.y;
    bool line = false;
    // The centre moves along the chord's perpendicular bisector until it no
    // longer lies strictly between the end points on that axis.
    if (dE.x * dS.x < 0.0)
    {
        if (S.y == E.y)
            line = true;
        else
        {
            a = c.x - gx;
            b = ((2.0 * a - E.x - S.x) * (S.x - E.x) / (E.y - S.y) + E.y + S.y) * 0.5;
        }
    }
    if (!line && dE.y * dS.y < 0.0)
    {
        if (S.x == E.x)
            line = true;
        else
        {
            b = b - gy;
            a = ((2.0 * b - E.y - S.y) * (S.y - E.y) / (E.x - S.x) + E.x + S.x) * 0.5;
        }
    }
    AutoGeometry result =
        line ? AutoGeometry(new qn2dLine<double>(S, E))
             : AutoGeometry(new qn2dArc<double>(Point(a, b), S, E, arc.GetSweepAngle() < 0.0));
    if (result->GetBoundingBox() != Box(S, E))
        ThrowSplitError("cadcam::qnSplitGeometries::FitArcInBoundingBoxOfEndpoints",
                        L"FitArcInBoundingBoxOfEndpoints failed.");
    return result;
}

bool qnSplitGeometries::IsAlmostStraight(const qn2dGeometry<double>& geometry)
{
    const double chord = (geometry.GetStartPoint() - geometry.GetEndPoint()).GetLength();
    const double length = geometry.GetLength();
    if (chord != 0.0)
        return std::fabs(length / chord - 1.0) <= 9.99999993922529e-9;
    return length == 0.0;
}
} // namespace cadcam
