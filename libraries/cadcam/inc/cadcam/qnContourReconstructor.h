#pragma once
// Chains loose lines and arcs (any order, any direction) into continuous
// contours again, and rebuilds single lines and arcs between new end points.
#include "cadcam/qn2dContour.h"
#include "cadcam/qn2dGeometryVisitorParam.h"

#include <misc/qnAutoPointer.h>

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace cadcam
{
// Rebuilds the visited line or arc so that it runs from the new start to the
// new end point; every other kind throws "Not implemented".
template <typename T> class ReconstructWithStartPoints : public qn2dGeometryConstVisitorParam<T>
{
public:
    ReconstructWithStartPoints(const qnTPoint2d<T>& startPoint, const qnTPoint2d<T>& endPoint);
    ~ReconstructWithStartPoints() override = default;

    using qn2dGeometryConstVisitorParam<T>::Visit;
    // A flat arc (length equal to its chord) becomes a line; equal new ends give
    // the full circle whose diameter runs from the new point to the old middle.
    void Visit(const qn2dArc<T>& arc) override;
    void Visit(const qn2dLine<T>& line) override;

    const misc::qnAutoPointer<qn2dGeometry<T>>& GetResult() const { return m_result; }
    // Hands the result on; the visitor is left without one.
    misc::qnAutoPointer<qn2dGeometry<T>> TakeResult() { return std::move(m_result); }

private:
    misc::qnAutoPointer<qn2dGeometry<T>> m_result;
    qnTPoint2d<T> m_startPoint;
    qnTPoint2d<T> m_endPoint;
};

extern template class ReconstructWithStartPoints<double>;

// One end of one geometry; ordered by x, y, index, start before end.
struct EndPointRecord
{
    double x;
    double y;
    std::uint64_t geometryIndex;
    bool isEnd;

    bool operator<(const EndPointRecord& other) const
    {
        if (x != other.x)
            return x < other.x;
        if (y != other.y)
            return y < other.y;
        if (geometryIndex != other.geometryIndex)
            return geometryIndex < other.geometryIndex;
        return !isEnd && other.isEnd;
    }
};

// The geometries are shared with the source contour: a geometry entered
// through its end point is reversed in place, in the source as well.
class ContourReconstructor
{
public:
    static constexpr std::uint64_t kNoRecord = std::numeric_limits<std::uint64_t>::max();

    using GeometryPointer = misc::qnAutoPointer<qn2dGeometry<double>>;

    void Init(const qn2dContour<double>& contour, double tolerance);
    // The same over pieces the caller keeps; only the index chains serve then.
    void Init(const std::vector<qn2dGeometry<double>*>& pieces, double tolerance);
    // The free record nearest to p within the tolerance; at equal distances the
    // first one met scanning outwards from p's place in the order.
    std::uint64_t FindNearestFreeEndPoint(const qnTPoint2d<double>& p) const;
    void TakeGeometry(qn2dContour<double>& chain, std::uint64_t record);
    // Grows a chain from the record at both ends; ties grow the forward end.
    qn2dContour<double> BuildChain(std::uint64_t record);
    // Chains started from free start points, smallest x (then y) first.
    std::vector<qn2dContour<double>> Reconstruct();
    // The same chains as lists of piece indices.
    std::vector<std::vector<std::size_t>> ReconstructIndices();

    const std::vector<EndPointRecord>& GetRecords() const { return m_records; }

private:
    double DistanceTo(std::uint64_t record, const qnTPoint2d<double>& p) const;
    void IndexRecords(double tolerance);
    void Take(std::vector<std::size_t>& chain, std::uint64_t record);
    std::vector<std::size_t> ChainOf(std::uint64_t record);
    qn2dContour<double> ContourOf(const std::vector<std::size_t>& chain) const;

    // The owning pointers of a contour's members, and the pieces the chains walk.
    std::vector<GeometryPointer> m_geometries;
    std::vector<qn2dGeometry<double>*> m_pieces;
    double m_tolerance = 0.0;
    std::vector<EndPointRecord> m_records;
    std::vector<bool> m_used;
};

// The chains in the order they were started.
std::vector<qn2dContour<double>> ReconstructContours(const qn2dContour<double>& contour, double tolerance);
// ReconstructContours, then SnapAndFilterContours.
std::vector<qn2dContour<double>> ReconstructAndCloseContours(const qn2dContour<double>& contour, double tolerance);
// ReconstructAndCloseContours over pieces the caller keeps (and which chains turn
// in place); every piece of the result is new.
std::vector<qn2dContour<double>> ReconstructAndClosePieces(const std::vector<qn2dGeometry<double>*>& pieces,
                                                           double tolerance);
// Closes the junction gaps of every contour; keeps those longer than the tolerance.
std::vector<qn2dContour<double>> SnapAndFilterContours(const std::vector<qn2dContour<double>>& contours,
                                                       double tolerance);
// The one polyline the large parts of the contour polygonise into; any other
// count throws qncadcamException 2179.
misc::qnAutoPointer<qn2dGeometry<double>> ConnectContoursToPolyLine(const qn2dContour<double>& contour,
                                                                    double polygonizingTolerance,
                                                                    double connectingTolerance);
} // namespace cadcam
