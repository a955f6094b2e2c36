/*
 * Builds the offset of polylines to one side as a single contour. Each source segment is shifted
 * sideways, convex corners are bridged with arcs, and a trimmer then works on these raw pieces
 * against the sources at the given distance. The shift goes to the right of travel, so the other
 * side is reached by reversing copies of the sources first and the trimmed result at the end. The
 * raw pieces live in one RawOffset that the trimmer sees through pointers, so it must outlive the
 * trimming.
 */
#include "cadcam/qn2dPolygonOffseter.h"

#include "cadcam/qn2dCutterUtils.h"
#include "cadcam/qn2dOffsetTrimmer.h"
#include "cadcam/qn2dTranslator.h"
#include "cadcam/qnPointHelpers.h"
#include "cadcam/qnPolyLineBuilding.h"
#include "cadcam/qnPolyLineHelpers.h"
#include "cadcam/qncadcamException.h"
#include "misc/qnConstants.h"
#include "misc/qnFastTrig.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <limits>

namespace cadcam
{
namespace
{
constexpr double kZeroDistance = 1e-12;
// Turns at or above this get no arc: straight on, or folding back.
constexpr double kMaxArcTurn = 179.999999999999;
} // namespace

template <typename T> void qnOffsetGenerator<T>::MoveLineToTheRight(qn2dLine<T>& line, T distance)
{
    ShiftLineAlongNormal(line, -distance, -distance);
}

template <typename T>
typename qnOffsetGenerator<T>::ArcPointer
qnOffsetGenerator<T>::MakeCornerArc(const qnTPoint2d<T>& corner, const qnTPoint2d<T>& incoming,
                                    const qnTPoint2d<T>& outgoing, T radius)
{
    T startAngle = T(0);
    T sweep = T(0);
    // atan2 of cross and dot product gives the signed turn in radians, positive to the left,
    // without unit vectors: (1,0) to (0,2) has cross 2 and dot 0, hence pi/2.
    if (!CornerArcAngles(incoming, std::atan2(incoming.Cross(outgoing), incoming.Dot(outgoing)), radius, startAngle,
                         sweep))
        return ArcPointer();
    return ArcPointer(new qn2dArc<T>(corner, radius, startAngle, sweep));
}

template <typename T>
bool qnOffsetGenerator<T>::CornerArcAngles(const qnTPoint2d<T>& incoming, T turn, T radius, T& startAngle,
                                           T& sweep)
{
    sweep = turn * T(180) / T(misc::kPi);
    // A spike may come out as -180 as well as +180.
    if (std::fabs(sweep + T(180)) <= T(kZeroDistance))
        sweep = T(180);
    // A right turn has a sweep of zero or less and gets no arc, because lines shifted to the right
    // cross there instead of leaving a gap. Arcs of negligible length are dropped too.
    if (std::fabs(sweep) <= T(kZeroDistance) || std::fabs(turn * radius) <= T(kZeroDistance) || sweep <= T(0))
        return false;
    startAngle = qnTPoint2d<T>::GetAngleDeg(incoming);
    misc::NormalizeAngle360(startAngle);
    // The arc starts on the right-hand normal of the incoming segment, where its shifted end lies.
    // Heading 0 becomes -90 and then 270, so a left turn of 90 runs from 270 to 360.
    startAngle -= T(90);
    misc::NormalizeAngle360(startAngle);
    return true;
}

template <typename T, typename G> qn2dPolygonOffseter<T, G>::~qn2dPolygonOffseter() = default;

template <typename T, typename G>
typename qn2dPolygonOffseter<T, G>::ContourPointer
qn2dPolygonOffseter<T, G>::Offset(const qn2dPolyLine<T>& polyLine, T distance) const
{
    return OffsetPolyLineList(std::vector<qn2dPolyLine<T>>(1, polyLine), distance);
}

template <typename T, typename G>
typename qn2dPolygonOffseter<T, G>::ContourPointer
qn2dPolygonOffseter<T, G>::OffsetPolyLineList(const std::vector<qn2dPolyLine<T>>& polyLines, T distance) const
{
    if (m_lineCrossoverHandling == 0)
        throw qncadcamException(kLineCrossoverHandlingIsNotImplementedYet);
    if (distance < T(0))
        throw qncadcamException(kNegativeOffsetDistanceNotAllowed);
    // A negligible distance returns plain copies of the input lines, neither reoriented nor
    // rebuilt.
    if (distance <= T(kZeroDistance))
        return CopyPolyLineSegments(polyLines);
    if (polyLines.empty())
        return ContourPointer(new qn2dContour<T>());

    std::vector<qn2dPolyLine<T>> sources = OrientCopies(polyLines);
    const T tolerance = OffsetTolerance(polyLines);
    for (qn2dPolyLine<T>& source : sources)
    {
        qn2dPolyLine<T> thinned(source, tolerance);
        RebuildPolyLine(thinned, tolerance, false);
        source = thinned;
    }

    // n points make n - 1 segments; an empty source is tested first because size() - 1 would wrap
    // round to a huge unsigned value.
    std::size_t segments = 0;
    for (const qn2dPolyLine<T>& source : sources)
        segments += source.GetPoints().empty() ? 0 : source.GetPoints().size() - 1;
    RawOffset raw;
    // The pieces are pointed to once all are made.
    raw.lines.reserve(segments);
    for (const qn2dPolyLine<T>& source : sources)
        AddRawOffset(source, distance, raw);
    std::vector<const qn2dGeometry<T>*> pieces;
    pieces.reserve(2 * raw.lines.size());
    for (std::size_t k = 0; k < raw.lines.size(); ++k)
    {
        pieces.push_back(&raw.lines[k]);
        if (raw.arcAfter[k] != nullptr)
            pieces.push_back(raw.arcAfter[k]);
    }

    ContourPointer trimmed(new qn2dContour<T>());
    const bool twoPointsEach = std::all_of(sources.begin(), sources.end(), [](const qn2dPolyLine<T>& source)
                                      { return source.GetPoints().size() >= 2; });
    if (twoPointsEach)
        qn2dOffsetTrimmer(sources, distance).Trim(pieces, *trimmed);
    else
    {
        // A single point is a disc and a point geometry: the cutter utilities make those.
        const std::vector<qn2dContour<T>> sourceContours = ConvertPolyLinesToContours(sources);
        using Utils = intersect::qn2dCutterUtils<T>;
        typename Utils::Cutters cutters = Utils::CreateCutters(sourceContours, distance);
        const typename Utils::Cutters vertexCutters = Utils::CreateVertexCutters(sourceContours, distance);
        cutters.insert(cutters.end(), vertexCutters.begin(), vertexCutters.end());
        qn2dOffsetTrimmer(cutters).Trim(pieces, *trimmed);
    }
    OrientResult(*trimmed);
    return trimmed;
}

template <typename T, typename G>
std::vector<qn2dPolyLine<T>>
qn2dPolygonOffseter<T, G>::OrientCopies(const std::vector<qn2dPolyLine<T>>& polyLines) const
{
    std::vector<qn2dPolyLine<T>> copies(polyLines);
    // Reversal swaps left and right, so the same shift to the right lands on the other side of the
    // caller's polyline.
    if (m_outward == 0)
    {
        for (qn2dPolyLine<T>& copy : copies)
            copy.Reverse();
    }
    return copies;
}

template <typename T, typename G>
T qn2dPolygonOffseter<T, G>::OffsetTolerance(const std::vector<qn2dPolyLine<T>>& polyLines)
{
    // The smallest bounding box sets the tolerance for all sources: diagonals of 100 and 5 give
    // 5e-8. An empty list would leave a huge number here, so the caller returns before asking.
    T smallest = std::numeric_limits<T>::max();
    for (const qn2dPolyLine<T>& polyLine : polyLines)
        smallest = std::min(smallest, polyLine.GetBoundingBox().GetDiagonal());
    return T(1e-8) * smallest;
}

// Raw pieces of all sources together. lines and arcAfter run in parallel, one arc slot per line.
// The pointers in arcAfter lead into arcBlocks, so a copy of this struct would still point at the
// original's arcs.
template <typename T, typename G> struct qn2dPolygonOffseter<T, G>::RawOffset
{
    std::vector<qn2dLine<T>> lines;
    // In blocks of kArcBlock, each filled up to its reserve so that its arcs
    // stay put: few allocations, and no block so large that freeing it makes
    // the allocator consolidate or give memory back, as one block of all arcs
    // did in runs beside other allocating code.
    static constexpr std::size_t kArcBlock = 64;
    std::vector<std::vector<qn2dArc<T>>> arcBlocks;
    // Per line, the arc that follows it, or none.
    std::vector<const qn2dArc<T>*> arcAfter;

    const qn2dArc<T>* AddArc(const qnTPoint2d<T>& centre, T radius, T startAngle, T sweep)
    {
        // A block never outgrows its reserve, so its arcs do not move; when the outer vector
        // grows, the blocks are moved with their buffers intact. Arc 65 opens the second block.
        if (arcBlocks.empty() || arcBlocks.back().size() == kArcBlock)
        {
            arcBlocks.emplace_back();
            arcBlocks.back().reserve(kArcBlock);
        }
        arcBlocks.back().emplace_back(centre, radius, startAngle, sweep);
        return &arcBlocks.back().back();
    }
};

template <typename T, typename G>
void qn2dPolygonOffseter<T, G>::AddRawOffset(const qn2dPolyLine<T>& source, T distance, RawOffset& raw)
{
    const std::size_t firstLine = raw.lines.size();
    const auto end = source.GetLinesEnd();
    for (auto it = source.GetLinesBegin(); it != end; ++it)
    {
        raw.lines.emplace_back(*it);
        G::MoveLineToTheRight(raw.lines.back(), distance);
    }
    // Done before the early return below, so that arcAfter matches lines in size even for a source
    // without corners.
    raw.arcAfter.resize(raw.lines.size(), nullptr);
    const std::vector<qnTPoint2d<T>>& points = source.GetPoints();
    if (points.size() < 3)
        return;
    const std::size_t segments = points.size() - 1;
    const bool closed = source.IsClosed();
    for (std::size_t k = 0; k < segments; ++k)
    {
        // The code relies on a closed source repeating its first point at the end. For a square
        // with 5 points, k = 3 takes points[4] as corner and points[0] to points[1] as the
        // outgoing segment.
        const bool closing = (k + 1 == segments);
        if (closing && !closed)
            break;
        const qnTPoint2d<T>& corner = points[k + 1];
        const qnTPoint2d<T> incoming = corner - points[k];
        const qnTPoint2d<T> outgoing = closing ? points[1] - points[0] : points[k + 2] - corner;
        // One signed angle for the test and the arc.
        const T signedAngle = static_cast<T>(SignedAngle(incoming, outgoing));
        // Measured this way a left turn of 90 degrees stays 90, while a right turn of 90 becomes
        // 270 and going straight on becomes 360, so one upper limit rejects both.
        const T turn = T(360) - static_cast<T>(ClockwiseAngleDegrees(signedAngle));
        // The second term is the arc's length. The negated form also skips a NaN, for which the
        // comparisons are false.
        if (!(turn < T(kMaxArcTurn) && turn * T(misc::kPi) / T(180) * distance > T(kZeroDistance)))
            continue;
        T startAngle = T(0);
        T sweep = T(0);
        if (!G::CornerArcAngles(incoming, signedAngle, distance, startAngle, sweep))
            continue;
        // The closing corner's arc ends the source, after its last segment.
        raw.arcAfter[firstLine + k] = raw.AddArc(corner, distance, startAngle, sweep);
    }
}

template <typename T, typename G>
typename qn2dPolygonOffseter<T, G>::ContourPointer
qn2dPolygonOffseter<T, G>::CopyPolyLineSegments(const std::vector<qn2dPolyLine<T>>& polyLines)
{
    ContourPointer contour(new qn2dContour<T>());
    for (const qn2dPolyLine<T>& polyLine : polyLines)
    {
        const auto end = polyLine.GetLinesEnd();
        for (auto it = polyLine.GetLinesBegin(); it != end; ++it)
            contour->AddGeometry(misc::qnAutoPointer<qn2dGeometry<T>>(new qn2dLine<T>(*it)));
    }
    return contour;
}

template <typename T, typename G> void qn2dPolygonOffseter<T, G>::OrientResult(qn2dContour<T>& trimmed) const
{
    // Undoes the reversal made by OrientCopies, so the result runs the way the caller's polylines
    // do; a contour without length is left as it is.
    if (m_outward == 0 && trimmed.GetLength() > T(kZeroDistance))
        trimmed.Reverse();
}

template class qnOffsetGenerator<double>;
template class qn2dPolygonOffseter<double, qnOffsetGenerator<double>>;
} // namespace cadcam
