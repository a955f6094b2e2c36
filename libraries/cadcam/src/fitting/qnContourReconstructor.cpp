/*
 * Sorts loose lines and arcs into connected chains by matching end points that lie within a
 * tolerance. Init writes two records per piece, sorted for a search by x; ReconstructIndices then
 * picks seeds from left to right and ChainOf grows each one at both ends through
 * FindNearestFreeEndPoint. m_used is the state they share: a piece marked there is out of reach
 * for later searches, so it lands in one chain. Pieces are reversed in place to make a chain run
 * one way. The free functions at the end wrap this and pass the chains on to joint snapping and a
 * length filter.
 */
#include "cadcam/qnContourReconstructor.h"

#include "cadcam/qnContourJoints.h"
#include "misc/qnFastTrig.h"
#include "cadcam/qnThreePointArc.h"
#include "cadcam/qncadcamException.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace cadcam
{
// ---------------------------------------------------------------- ReconstructWithStartPoints

template <typename T>
ReconstructWithStartPoints<T>::ReconstructWithStartPoints(const qnTPoint2d<T>& startPoint,
                                                          const qnTPoint2d<T>& endPoint)
    : qn2dGeometryConstVisitorParam<T>([](const qn2dGeometry<T>&) { detail::ThrowNotImplemented(); }),
      m_startPoint(startPoint), m_endPoint(endPoint)
{
}

template <typename T> void ReconstructWithStartPoints<T>::Visit(const qn2dLine<T>& /*line*/)
{
    m_result = misc::qnAutoPointer<qn2dGeometry<T>>(new qn2dLine<T>(m_startPoint, m_endPoint));
}

// Keeps the arc's middle point and bends the arc to the new ends. The middle is taken at half the
// sweep: start 0, sweep 180, radius 1 around the origin gives 90 degrees and the point (0, 1).
template <typename T> void ReconstructWithStartPoints<T>::Visit(const qn2dArc<T>& arc)
{
    const T middleAngle = arc.GetStartAngle() + arc.GetSweepAngle() / T(2);
    const qnTPoint2d<T> middle =
        arc.GetCenter() + qnTPoint2d<T>(misc::CosDeg(middleAngle), misc::SinDeg(middleAngle)) * arc.GetRadius();

    if (m_startPoint != m_endPoint)
    {
        const T chord = (arc.GetStartPoint() - arc.GetEndPoint()).GetLength();
        // When chord and arc length agree within kTolerance the arc is as good as straight, and
        // three nearly collinear points would not fix a usable circle, so a line is made.
        if (std::fabs(chord - arc.GetLength()) <= qn2dTolerance<T>::kTolerance)
        {
            m_result = misc::qnAutoPointer<qn2dGeometry<T>>(new qn2dLine<T>(m_startPoint, m_endPoint));
            return;
        }
        m_result = misc::qnAutoPointer<qn2dGeometry<T>>(MakeArcThroughThreePoints(m_startPoint, middle, m_endPoint));
        return;
    }

    // Equal ends mean a full circle, for which three distinct points do not exist. The middle is
    // then opposite the start, so their midpoint is the centre: start (1, 0) and middle (-1, 0)
    // give centre (0, 0) and radius 1.
    const qnTPoint2d<T> center = (middle + m_startPoint) * T(0.5);
    const T radius = (center - m_startPoint).GetLength();
    const T startAngle = qnTPoint2d<T>::GetAngleDeg(m_startPoint - center);
    m_result = misc::qnAutoPointer<qn2dGeometry<T>>(
        new qn2dArc<T>(center, radius, startAngle, T(360), m_startPoint, m_endPoint));
}

template class ReconstructWithStartPoints<double>;

// ---------------------------------------------------------------- ContourReconstructor

void ContourReconstructor::Init(const qn2dContour<double>& contour, double tolerance)
{
    // m_geometries keeps its pointers for as long as the raw pointers in m_pieces are in use; both
    // share the same indices.
    m_geometries.assign(contour.begin(), contour.end());
    m_pieces.clear();
    m_pieces.reserve(m_geometries.size());
    for (const GeometryPointer& geometry : m_geometries)
        m_pieces.push_back(geometry.Get());
    IndexRecords(tolerance);
}

void ContourReconstructor::Init(const std::vector<qn2dGeometry<double>*>& pieces, double tolerance)
{
    // With m_geometries empty, ContourOf has nothing to index, so this form goes with
    // ReconstructIndices. The caller keeps the pieces alive, and they may come back reversed.
    m_geometries.clear();
    m_pieces = pieces;
    IndexRecords(tolerance);
}

void ContourReconstructor::IndexRecords(double tolerance)
{
    m_tolerance = tolerance;
    m_records.clear();
    m_records.reserve(2 * m_pieces.size());
    for (std::size_t i = 0; i < m_pieces.size(); ++i)
    {
        // A contour's member through its pointer, so that an empty one fails as before.
        const qn2dGeometry<double>& piece = i < m_geometries.size() ? *m_geometries[i] : *m_pieces[i];
        const qnTPoint2d<double>& s = piece.GetStartPoint();
        const qnTPoint2d<double>& e = piece.GetEndPoint();
        m_records.push_back(EndPointRecord{s.x, s.y, i, false});
        m_records.push_back(EndPointRecord{e.x, e.y, i, true});
    }
    // FindNearestFreeEndPoint searches by bisection and stops at the first x out of range, so the
    // records must stay in this order. Positions in m_records serve as handles from here on.
    std::sort(m_records.begin(), m_records.end());
    m_used.assign(m_pieces.size(), false);
}

double ContourReconstructor::DistanceTo(std::uint64_t record, const qnTPoint2d<double>& p) const
{
    const EndPointRecord& r = m_records[record];
    return std::sqrt((r.x - p.x) * (r.x - p.x) + (r.y - p.y) * (r.y - p.y));
}

std::uint64_t ContourReconstructor::FindNearestFreeEndPoint(const qnTPoint2d<double>& p) const
{
    // Walks outwards from the insertion point k, one step down and one step up per round, and
    // closes a side once its x differs from p by more than the tolerance. With tolerance 0.1, p.x
    // = 5 and x values 4.85, 4.95, 5.02, 5.3, k is 2; 4.95 and 5.02 are tested, then both sides
    // close. Returns kNoRecord when nothing free is near enough.
    const EndPointRecord key{p.x, p.y, 0, false};
    const std::int64_t k = std::lower_bound(m_records.begin(), m_records.end(), key) - m_records.begin();
    const std::int64_t n = static_cast<std::int64_t>(m_records.size());

    std::uint64_t best = kNoRecord;
    double bestDistance = 0.0;
    const auto test = [&](std::int64_t position) {
        const EndPointRecord& r = m_records[static_cast<std::size_t>(position)];
        if (m_used[r.geometryIndex])
            return;
        const double d = DistanceTo(static_cast<std::uint64_t>(position), p);
        if (d <= m_tolerance && (best == kNoRecord || d < bestDistance))
        {
            best = static_cast<std::uint64_t>(position);
            bestDistance = d;
        }
    };

    bool down = true;
    bool up = true;
    for (std::int64_t s = 0; down || up; ++s)
    {
        // Signed positions let j drop below 0, where the j >= 0 test ends the downward walk.
        const std::int64_t j = k - 1 - s;
        down = down && j >= 0 && std::fabs(m_records[static_cast<std::size_t>(j)].x - p.x) <= m_tolerance;
        if (down)
            test(j);
        const std::int64_t i = k + s;
        up = up && i < n && std::fabs(m_records[static_cast<std::size_t>(i)].x - p.x) <= m_tolerance;
        if (up)
            test(i);
    }
    return best;
}

void ContourReconstructor::TakeGeometry(qn2dContour<double>& chain, std::uint64_t record)
{
    const EndPointRecord& r = m_records[record];
    const GeometryPointer geometry = m_geometries[r.geometryIndex];
    if (r.isEnd)
        geometry->Reverse();
    chain.AddGeometry(geometry);
    m_used[r.geometryIndex] = true;
}

// Turns the piece round if its end was matched, so that it starts at the matched point. Its
// records keep the old isEnd flag, which no longer counts because m_used now hides both of them.
void ContourReconstructor::Take(std::vector<std::size_t>& chain, std::uint64_t record)
{
    const EndPointRecord& r = m_records[record];
    if (r.isEnd)
        m_pieces[r.geometryIndex]->Reverse();
    chain.push_back(r.geometryIndex);
    m_used[r.geometryIndex] = true;
}

// Grows a chain from the seed, taking the nearer candidate of the two open ends at each step.
// Pieces in backward are oriented away from the seed, so GetEndPoint of the last one is the open
// end. For A (0,0)-(1,0), seed (1,0)-(2,0) and B (2,0)-(3,0), B joins forward first, A joins
// backward reversed, and the final reversal gives A, seed, B.
std::vector<std::size_t> ContourReconstructor::ChainOf(std::uint64_t record)
{
    constexpr double kNone = 1e308;

    std::vector<std::size_t> forward;
    Take(forward, record);
    qnTPoint2d<double> forwardEnd = m_pieces[forward.back()]->GetEndPoint();
    std::vector<std::size_t> backward;
    qnTPoint2d<double> backwardEnd = m_pieces[forward.front()]->GetStartPoint();

    // Taking a geometry only removes free records: the nearest one of the end
    // that did not move stays the nearest unless it belonged to that geometry.
    std::uint64_t g = FindNearestFreeEndPoint(forwardEnd);
    std::uint64_t h = FindNearestFreeEndPoint(backwardEnd);
    for (;;)
    {
        const double m = g == kNoRecord ? kNone : DistanceTo(g, forwardEnd);
        const double o = h == kNoRecord ? kNone : DistanceTo(h, backwardEnd);
        if (std::min(m, o) == kNone)
            break;
        // The margin of 1e-12 sends ties and rounding noise to the forward side, which keeps the
        // result repeatable.
        if (o < m - 1e-12)
        {
            Take(backward, h);
            backwardEnd = m_pieces[backward.back()]->GetEndPoint();
            h = FindNearestFreeEndPoint(backwardEnd);
            if (g != kNoRecord && m_used[m_records[g].geometryIndex])
                g = FindNearestFreeEndPoint(forwardEnd);
        }
        else
        {
            Take(forward, g);
            forwardEnd = m_pieces[forward.back()]->GetEndPoint();
            g = FindNearestFreeEndPoint(forwardEnd);
            if (h != kNoRecord && m_used[m_records[h].geometryIndex])
                h = FindNearestFreeEndPoint(backwardEnd);
        }
    }

    // The backward part reversed as a contour reverses: its order, then every member.
    std::reverse(backward.begin(), backward.end());
    for (const std::size_t i : backward)
        m_pieces[i]->Reverse();

    // In a closed chain the forward end meets the backward end, so the backward part can follow
    // and the chain starts with the seed. An open chain has to start at its far backward end
    // instead.
    const bool closed = (forwardEnd - backwardEnd).GetLength() <= m_tolerance;
    std::vector<std::size_t>& first = closed ? forward : backward;
    const std::vector<std::size_t>& second = closed ? backward : forward;
    first.insert(first.end(), second.begin(), second.end());
    // first is a reference to a local, so a plain return would copy the vector.
    return std::move(first);
}

qn2dContour<double> ContourReconstructor::ContourOf(const std::vector<std::size_t>& chain) const
{
    qn2dContour<double> result;
    for (const std::size_t i : chain)
        result.AddGeometry(m_geometries[i]);
    return result;
}

qn2dContour<double> ContourReconstructor::BuildChain(std::uint64_t record)
{
    return ContourOf(ChainOf(record));
}

// Picks the seeds in order of x, and of y among records whose x lies within the tolerance of the
// first one in the cluster. The distance is measured from that first x, not from the neighbour:
// with tolerance 0.1, x values 0, 0.08 and 0.15 give the clusters {0, 0.08} and {0.15}.
std::vector<std::vector<std::size_t>> ContourReconstructor::ReconstructIndices()
{
    std::vector<std::vector<std::size_t>> result;
    std::vector<std::size_t> cluster;
    std::size_t i = 0;
    while (i < m_records.size())
    {
        const double x0 = m_records[i].x;
        cluster.clear();
        std::size_t j = i;
        while (j < m_records.size() && std::fabs(m_records[j].x - x0) <= m_tolerance)
            cluster.push_back(j++);
        std::sort(cluster.begin(), cluster.end(), [this](std::size_t a, std::size_t b) {
            if (m_records[a].y != m_records[b].y)
                return m_records[a].y < m_records[b].y;
            return a < b;
        });
        for (const std::size_t position : cluster)
        {
            const EndPointRecord& r = m_records[position];
            // Seeding from start records leaves the seed's direction as it was. Since each piece
            // has a start record, none is left out.
            if (m_used[r.geometryIndex] || r.isEnd)
                continue;
            result.push_back(ChainOf(position));
        }
        i = j;
    }
    return result;
}

std::vector<qn2dContour<double>> ContourReconstructor::Reconstruct()
{
    std::vector<qn2dContour<double>> result;
    for (const std::vector<std::size_t>& chain : ReconstructIndices())
        result.push_back(ContourOf(chain));
    return result;
}

// ---------------------------------------------------------------- entry points

std::vector<qn2dContour<double>> ReconstructContours(const qn2dContour<double>& contour, double tolerance)
{
    ContourReconstructor reconstructor;
    reconstructor.Init(contour, tolerance);
    return reconstructor.Reconstruct();
}

std::vector<qn2dContour<double>> ReconstructAndCloseContours(const qn2dContour<double>& contour, double tolerance)
{
    return SnapAndFilterContours(ReconstructContours(contour, tolerance), tolerance);
}

// Works on the caller's objects without taking ownership, and chaining may reverse them. The range
// expression finishes all chains before the loop starts, so the members are read in their final
// direction. Results no longer than the tolerance are dropped.
std::vector<qn2dContour<double>> ReconstructAndClosePieces(const std::vector<qn2dGeometry<double>*>& pieces,
                                                           double tolerance)
{
    ContourReconstructor reconstructor;
    reconstructor.Init(pieces, tolerance);
    std::vector<qn2dContour<double>> result;
    std::vector<const qn2dGeometry<double>*> members;
    for (const std::vector<std::size_t>& chain : reconstructor.ReconstructIndices())
    {
        members.clear();
        for (const std::size_t i : chain)
            members.push_back(pieces[i]);
        qn2dContour<double> snapped = ReconnectMembers(members, tolerance);
        if (std::fabs(snapped.GetLength()) > tolerance)
            result.push_back(std::move(snapped));
    }
    return result;
}

// The length is tested after snapping, because moving the joints can change it.
std::vector<qn2dContour<double>> SnapAndFilterContours(const std::vector<qn2dContour<double>>& contours,
                                                       double tolerance)
{
    std::vector<qn2dContour<double>> result;
    result.reserve(contours.size());
    for (const qn2dContour<double>& contour : contours)
    {
        qn2dContour<double> snapped = ReconnectContourJoints(contour, tolerance);
        if (std::fabs(snapped.GetLength()) > tolerance)
            result.push_back(std::move(snapped));
    }
    return result;
}

// Throws kCouldNotConnectPassedContours unless PolygonizeLargeParts returns 1, so the caller gets
// a single geometry or an exception.
misc::qnAutoPointer<qn2dGeometry<double>> ConnectContoursToPolyLine(const qn2dContour<double>& contour,
                                                                    double polygonizingTolerance,
                                                                    double connectingTolerance)
{
    qn2dContour<double> polyLines;
    if (PolygonizeLargeParts(contour, polyLines, polygonizingTolerance, connectingTolerance) != 1)
        throw qncadcamException(kCouldNotConnectPassedContours);
    return *polyLines.begin();
}
} // namespace cadcam
