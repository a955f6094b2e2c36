#pragma once
// Offsets polylines by a distance to one side: every segment moved sideways,
// an arc at every corner that opens towards the offset side, and then every
// part closer than the distance to the sources cut away by cutters. What is
// left bounds the region a disc of that radius sweeps along the sources.
#include "cadcam/qn2dArc.h"
#include "cadcam/qn2dContour.h"
#include "cadcam/qn2dPolyLine.h"

#include <misc/qnAutoPointer.h>

#include <cstdint>
#include <vector>

namespace cadcam
{
// The pieces of the raw offset: segments moved to their right and corner arcs.
template <typename T> class qnOffsetGenerator
{
public:
    using ArcPointer = misc::qnAutoPointer<qn2dArc<T>>;

    // Both ends moved by d to the right; a zero-length line throws qncadcamException 2189.
    static void MoveLineToTheRight(qn2dLine<T>& line, T distance);
    // The arc around the corner from the end of the moved incoming segment to
    // the start of the moved outgoing one, counter-clockwise; empty when the
    // corner does not turn counter-clockwise or the arc would have no length.
    static ArcPointer MakeCornerArc(const qnTPoint2d<T>& corner, const qnTPoint2d<T>& incoming,
                                    const qnTPoint2d<T>& outgoing, T radius);
    // The start angle and sweep of that arc, given the turn
    // atan2(incoming x outgoing, incoming . outgoing); false where it gives none.
    static bool CornerArcAngles(const qnTPoint2d<T>& incoming, T turn, T radius, T& startAngle, T& sweep);
};

template <typename T, typename OffsetGenerator> class qn2dPolygonOffseter
{
public:
    using ContourPointer = misc::qnAutoPointer<qn2dContour<T>>;

    qn2dPolygonOffseter() = default;
    virtual ~qn2dPolygonOffseter();

    // Must be on; off makes every offset throw qncadcamException 2180.
    void SetLineCrossoverHandling(std::int32_t on) { m_lineCrossoverHandling = on; }
    // Kept for the callers that set it; the offset does not read it.
    void SetSecondMode(std::int32_t on) { m_secondMode = on; }
    // On: the offset lies right of each polyline (outside a counter-clockwise
    // one); off: left of it, in the polyline's own direction.
    void SetOutward(std::int32_t on) { m_outward = on; }
    void SetSettings(std::int32_t lineCrossoverHandling, std::int32_t secondMode, std::int32_t outward)
    {
        m_lineCrossoverHandling = lineCrossoverHandling;
        m_secondMode = secondMode;
        m_outward = outward;
    }
    std::int32_t GetLineCrossoverHandling() const { return m_lineCrossoverHandling; }
    std::int32_t GetSecondMode() const { return m_secondMode; }
    std::int32_t GetOutward() const { return m_outward; }

    ContourPointer Offset(const qn2dPolyLine<T>& polyLine, T distance) const;
    // The trimmed union of the offsets of all polylines, pieces not joined.
    ContourPointer OffsetPolyLineList(const std::vector<qn2dPolyLine<T>>& polyLines, T distance) const;

private:
    std::vector<qn2dPolyLine<T>> OrientCopies(const std::vector<qn2dPolyLine<T>>& polyLines) const;
    static T OffsetTolerance(const std::vector<qn2dPolyLine<T>>& polyLines);
    // The moved segments and corner arcs of all sources, and their order.
    struct RawOffset;
    // Appends one source's moved segments, then its corner arcs, each to
    // follow the segment that ends at its corner.
    static void AddRawOffset(const qn2dPolyLine<T>& source, T distance, RawOffset& raw);
    static ContourPointer CopyPolyLineSegments(const std::vector<qn2dPolyLine<T>>& polyLines);
    void OrientResult(qn2dContour<T>& trimmed) const;

    std::int32_t m_lineCrossoverHandling = 0;
    std::int32_t m_secondMode = 0;
    std::int32_t m_outward = 0;
};

extern template class qnOffsetGenerator<double>;
extern template class qn2dPolygonOffseter<double, qnOffsetGenerator<double>>;
} // namespace cadcam
