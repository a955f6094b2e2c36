#include "cadcam/qn2dContourOffsetter.h"

#include "cadcam/qn2dArc.h"
#include "cadcam/qn2dOverlapSegmentsFinder.h"
#include "cadcam/qnBoxPruning.h"
#include "cadcam/qnContourOffset.h"
#include "cadcam/qnContourReconstructor.h"
#include "cadcam/qnGeometryCopy.h"
#include "cadcam/qnGeometryEvaluator.h"
#include "cadcam/qnGeometryUtils.h"
#include "cadcam/qnIsInside.h"
#include "cadcam/qnRightRayIntersection.h"
#include "cadcam/qnScaleCalculator.h"
#include "cadcam/qnSplitGeometries.h"
#include "cadcam/qnThreePointArc.h"
#include "intersection/ContourSplit.h"
#include "intersection/PairIntersections.h"
#include "intersection/RayCrossingStrips.h"
#include "misc/qnConstants.h"
#include "misc/qnFastTrig.h"
#include "offset/GeometryMaker.h"
#include "offset/InlineGeometry.h"
#include "offset/SharedBlocks.h"
#include "queries/ThreePointGeometry.h"

#include <misc/qnException.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <string>

namespace cadcam
{
namespace
{
const char* const kBadInput =
    "Bad input geomteries. Extremum points of every geometry must be in the endpoints.";

[[noreturn]] void ThrowOffsetter(const char* operation, const char* text)
{
    const std::string name = std::string("cadcam::qn2dContourOffsetter::") + operation;
    throw misc::qnException(0, misc::MakeErrorMessage(name.c_str(), misc::qnstring(text)));
}

template <typename T> void ThrowContourFallback(const qn2dGeometry<T>&)
{
    detail::ThrowNotImplemented();
}

void ValidateClosed(const std::vector<qn2dContour<double>>& contours, const char* operation, const char* text)
{
    for (const qn2dContour<double>& contour : contours)
    {
        if (contour.empty() || !(std::fabs(contour.GetLength()) > 0.0))
            continue;
        if (!contour.IsClosed())
            ThrowOffsetter(operation, text);
    }
}

// The records' pieces moved into a list of their own, in order; ReturnGeometries moves them back.
void LendGeometries(std::vector<OffsetGeometry>& records,
                    std::vector<qn2dContourOffsetter::SharedGeometry>& geometries)
{
    geometries.clear();
    geometries.reserve(records.size());
    for (OffsetGeometry& record : records)
        geometries.push_back(std::move(record.geometry));
}

void ReturnGeometries(std::vector<qn2dContourOffsetter::SharedGeometry>& geometries,
                      std::vector<OffsetGeometry>& records, std::size_t first, std::size_t last)
{
    for (std::size_t i = first; i < last; ++i)
        records[i].geometry = std::move(geometries[i]);
}

// The records without the stretches the overlap pass cut away; take gives a record kept whole.
template <typename Take>
void RebuildWithoutOverlaps(std::vector<OffsetGeometry>& records,
                            const std::vector<std::vector<double>>& kept, Take take)
{
    if (kept.empty())
        return;
    std::vector<OffsetGeometry> rebuilt;
    rebuilt.reserve(records.size());
    for (std::size_t i = 0; i < records.size() && i < kept.size(); ++i)
    {
        const std::vector<double>& intervals = kept[i];
        if (intervals.size() == 2 && intervals[0] == 0.0 && intervals[1] == 1.0)
        {
            rebuilt.push_back(take(records[i]));
            continue;
        }
        for (std::size_t k = 0; k + 1 < intervals.size(); k += 2)
        {
            OffsetGeometry sub =
                qn2dContourOffsetter::SubGeometry(records[i], intervals[k], intervals[k + 1]);
            if (!(sub.geometry->GetStartPoint() == sub.geometry->GetEndPoint()))
                rebuilt.push_back(std::move(sub));
        }
    }
    records.swap(rebuilt);
}

// The box inflation of the crossing search, from the largest scale (at least 1).
double IntersectionInflation(double scale)
{
    return 2.0 * 1e-12 * scale;
}

bool IsFiniteBox(const qn2dBoundingBox<double>& box)
{
    return std::isfinite(box.min.x) && std::isfinite(box.min.y) && std::isfinite(box.max.x) &&
           std::isfinite(box.max.y) && box.min.x <= box.max.x && box.min.y <= box.max.y;
}

// The boxes of the geometries and the inflation of their crossing search; not
// finite when a box is not, so that each pass then makes its own search.
double GetIntersectionInflation(const std::vector<qn2dContourOffsetter::SharedGeometry>& geometries,
                                std::vector<qn2dBoundingBox<double>>& boxes)
{
    boxes.clear();
    boxes.reserve(geometries.size());
    double scale = 1.0;
    bool finite = true;
    for (const qn2dContourOffsetter::SharedGeometry& g : geometries)
    {
        boxes.push_back(g->GetBoundingBox());
        finite = finite && IsFiniteBox(boxes.back());
        scale = std::max(scale, GetGeometryScale(*g));
    }
    const double inflation = IntersectionInflation(scale);
    return finite ? inflation : std::numeric_limits<double>::quiet_NaN();
}

// True when every side of `inner` lies within `margin` of the same side of `outer`.
bool IsNear(const qn2dBoundingBox<double>& outer, const qn2dBoundingBox<double>& inner, double margin)
{
    return std::fabs(inner.min.x - outer.min.x) <= margin && std::fabs(inner.min.y - outer.min.y) <= margin &&
           std::fabs(inner.max.x - outer.max.x) <= margin && std::fabs(inner.max.y - outer.max.y) <= margin;
}

// Pairs a box beyond which the box search's pairs of lines far apart are left out at once.
constexpr std::size_t kManyPairsPerBox = 4;

// The first search is made with twice the crossing inflation. Pieces whose ends
// the overlap pass trimmed keep their indices, and their boxes move by far less
// than half the inflation: every pair of the crossing search is then one of the
// first search, so that search narrowed to the new boxes is the crossing
// search. False when some box moved farther or the inflation grew, so that the
// crossing pass makes its own search.
bool NarrowPairs(const std::vector<OffsetGeometry>& offsets,
                 const std::vector<qn2dBoundingBox<double>>& boxes, double inflation,
                 const qnOverlappingPairs& from, qnOverlappingPairs& to)
{
    if (offsets.size() != boxes.size())
        return false;
    std::vector<qn2dBoundingBox<double>> narrowed;
    narrowed.reserve(offsets.size());
    double scale = 1.0;
    const double margin = 0.25 * inflation;
    for (std::size_t i = 0; i < offsets.size(); ++i)
    {
        const qn2dGeometry<double>& g = *offsets[i].geometry;
        narrowed.push_back(g.GetBoundingBox());
        if (!IsFiniteBox(narrowed.back()) || !IsNear(boxes[i], narrowed.back(), margin))
            return false;
        scale = std::max(scale, GetGeometryScale(g));
    }
    const double narrowedInflation = IntersectionInflation(scale);
    if (!(narrowedInflation <= inflation))
        return false;
    to.SelectOverlapping(from, narrowed, narrowed.size(), narrowedInflation);
    return true;
}

bool SameCut(const qn2dContourOffsetter::CutPoint& a, const qn2dContourOffsetter::CutPoint& b)
{
    return a.t == b.t && a.x == b.x && a.y == b.y;
}

using CutPoint = qn2dContourOffsetter::CutPoint;

// The cut lists of all geometries in one buffer: list i is [begin[i], begin[i + 1]).
struct CutTable
{
    std::vector<CutPoint> cuts;
    std::vector<std::size_t> begin;

    std::size_t size() const { return begin.empty() ? 0 : begin.size() - 1; }
};

// Sorted by parameter, then y, then x; equal cuts once. The new end of the range.
CutPoint* SortCuts(CutPoint* first, CutPoint* last)
{
    std::sort(first, last,
              [](const CutPoint& a, const CutPoint& b)
              {
                  if (a.t != b.t)
                      return a.t < b.t;
                  if (a.y != b.y)
                      return a.y < b.y;
                  return a.x < b.x;
              });
    return std::unique(first, last, SameCut);
}

// Each list starts with the ends; the crossings follow in the pass's order. The scale of every
// piece is taken, as it fails on kinds it does not know, unless the pieces' scales were taken
// before and the pairs are given, so that it is not needed.
CutTable MakeCutTable(const std::vector<qn2dContourOffsetter::SharedGeometry>& all,
                      const qnOverlappingPairs* pairs, bool scalesTaken)
{
    double scale = 1.0;
    const bool scaled = pairs == nullptr || !scalesTaken;
    for (const qn2dContourOffsetter::SharedGeometry& g : all)
    {
        if (g->GetStartPoint() == g->GetEndPoint())
            ThrowOffsetter("CalculateIntersectionsOnOffsetGeometries",
                           "Some of offset geometries has equal start and end points ");
        if (scaled)
            scale = std::max(scale, GetGeometryScale(*g));
    }
    // The crossings in the pass's order, each with its list, for a stable count sort.
    using Crossing = std::pair<std::size_t, CutPoint>;
    std::vector<Crossing> crossings;
    crossings.reserve(2 * all.size());
    const auto append = [](void* context, std::size_t i, std::size_t j,
                           const qnIsIntersect::IntersectionPoint<double>& record)
    {
        std::vector<Crossing>& list = *static_cast<std::vector<Crossing>*>(context);
        list.emplace_back(i, CutPoint{record.firstParameter, record.point.x, record.point.y});
        list.emplace_back(j, CutPoint{record.secondParameter, record.point.x, record.point.y});
    };
    if (pairs != nullptr)
        detail::EmitPairIntersections(all, *pairs, false, &crossings, append);
    else
    {
        std::vector<qn2dBoundingBox<double>> boxes;
        boxes.reserve(all.size());
        for (const qn2dContourOffsetter::SharedGeometry& g : all)
            boxes.push_back(g->GetBoundingBox());
        std::unique_ptr<qnOverlappingPairs> found = qnOverlappingPairs::Acquire();
        found->Find(boxes, IntersectionInflation(scale));
        detail::EmitPairIntersections(all, *found, false, &crossings, append);
        qnOverlappingPairs::Release(std::move(found));
    }
    CutTable table;
    table.begin.assign(all.size() + 1, 0);
    for (std::size_t i = 0; i < all.size(); ++i)
        table.begin[i + 1] = 2;
    for (const Crossing& crossing : crossings)
        ++table.begin[crossing.first + 1];
    for (std::size_t i = 0; i < all.size(); ++i)
        table.begin[i + 1] += table.begin[i];
    table.cuts.resize(table.begin.back());
    std::vector<std::size_t> fill(table.begin.begin(), table.begin.end() - 1);
    for (std::size_t i = 0; i < all.size(); ++i)
    {
        const qnTPoint2d<double>& s = all[i]->GetStartPoint();
        const qnTPoint2d<double>& e = all[i]->GetEndPoint();
        table.cuts[fill[i]++] = CutPoint{0.0, s.x, s.y};
        table.cuts[fill[i]++] = CutPoint{1.0, e.x, e.y};
    }
    for (const Crossing& crossing : crossings)
        table.cuts[fill[crossing.first]++] = crossing.second;
    return table;
}

// The table's lists one by one, each as its own list.
std::vector<qn2dContourOffsetter::CutList> ToLists(const CutTable& table, const std::vector<std::size_t>& ends)
{
    std::vector<qn2dContourOffsetter::CutList> lists(table.size());
    for (std::size_t i = 0; i < lists.size(); ++i)
        lists[i].assign(table.cuts.begin() + static_cast<std::ptrdiff_t>(table.begin[i]),
                        table.cuts.begin() + static_cast<std::ptrdiff_t>(ends[i]));
    return lists;
}

using AutoGeometry = misc::qnAutoPointer<qn2dGeometry<double>>;

// The filter's location test: the input cut into monotone pieces and their ray strips. The input is
// checked at once; the strips are made for the first piece asked about, as the sides often settle
// every piece. Lines stay whole, so an input of lines alone is checked as it stands and gathered then.
class InsideTest
{
public:
    explicit InsideTest(const std::vector<qn2dContour<double>>& inputs) : m_inputs(inputs)
    {
        m_linesOnly =
            std::all_of(inputs.begin(), inputs.end(),
                        [](const qn2dContour<double>& input)
                        {
                            return std::all_of(input.begin(), input.end(),
                                               [](const auto& member)
                                               { return typeid(*member) == typeid(qn2dLine<double>); });
                        });
        if (m_linesOnly)
        {
            // A line's box is the box of its ends: only a coordinate not finite leaves it unspanned.
            for (const qn2dContour<double>& input : inputs)
                for (const auto& member : input)
                {
                    const qn2dLine<double>& line = static_cast<const qn2dLine<double>&>(*member);
                    const qnTPoint2d<double>& s = line.GetStartPoint();
                    const qnTPoint2d<double>& e = line.GetEndPoint();
                    if (!(std::isfinite(s.x) && std::isfinite(s.y) && std::isfinite(e.x) &&
                          std::isfinite(e.y)))
                        ThrowOffsetter("FilterGeometries", kBadInput);
                }
            return;
        }
        Gather();
        if (!AllBoxesSpannedByEndPoints(m_pieces))
            ThrowOffsetter("FilterGeometries", kBadInput);
    }

    // Whether the piece's middle lies inside (keepInside) or outside the input, off its boundary.
    bool Keeps(const qn2dGeometry<double>& piece, bool keepInside) const
    {
        if (!m_rays)
        {
            if (m_linesOnly)
                Gather();
            m_rays.reset(new RayCrossingStrips<misc::qnAutoPointer>(m_pieces));
        }
        const qnTPoint2d<double> middle = qnGeometryEvaluator::GetPointFromParameter(piece, 0.5);
        std::uint64_t crossings = 0;
        std::uint64_t boundary = 0;
        m_rays->Count(middle, 1e-12, crossings, boundary);
        const std::int32_t location = boundary != 0 ? 2 : (crossings % 2 == 1 ? 1 : 0);
        return (location == 1 && keepInside) || (location == 0 && !keepInside);
    }

private:
    // Only read here: the input's own lines serve as they are.
    void Gather() const
    {
        for (const qn2dContour<double>& input : m_inputs)
            if (!input.empty())
                detail::AppendExtremumPiecesKeepingLines(input, m_pieces);
    }

    const std::vector<qn2dContour<double>>& m_inputs;
    bool m_linesOnly = false;
    mutable std::vector<AutoGeometry> m_pieces;
    // The right-ray counts of the point location in the input's tree, over strips.
    mutable std::unique_ptr<const RayCrossingStrips<misc::qnAutoPointer>> m_rays;
};

// The pieces as the contours of the short pieces hold them, and back.
const AutoGeometry& AsAuto(const AutoGeometry& piece)
{
    return piece;
}
AutoGeometry AsAuto(const detail::InlineGeometry& piece)
{
    return detail::CopyGeometry<AutoGeometry>(*piece);
}
template <typename Holder> Holder FromAuto(const AutoGeometry& piece);
template <> AutoGeometry FromAuto<AutoGeometry>(const AutoGeometry& piece)
{
    return piece;
}
template <> detail::InlineGeometry FromAuto<detail::InlineGeometry>(const AutoGeometry& piece)
{
    const qn2dGeometry<double>& geometry = *piece;
    if (typeid(geometry) == typeid(qn2dLine<double>))
        return detail::InlineGeometry::Make<qn2dLine<double>>(static_cast<const qn2dLine<double>&>(geometry));
    if (typeid(geometry) == typeid(qn2dArc<double>))
        return detail::InlineGeometry::Make<qn2dArc<double>>(static_cast<const qn2dArc<double>&>(geometry));
    detail::ThrowNotImplemented();
}

template <typename Holder>
std::vector<Holder> SelectPieces(const std::vector<OffsetGeometry>& records, CutTable& table,
                                 std::vector<std::size_t>& ends, const qn2dContourOffsetter::Graph& graph,
                                 double distance, double tolerance, const std::vector<char>* sides,
                                 std::vector<char>* inside);

// A junction arc between two lines of stretches kept once, at a vertex of those two alone, runs on
// their offsets' side, between their normals: the middle of a piece of it lies at the distance from
// the vertex and no nearer to either line. When no other input piece comes near it, the disc about
// it touches the input at the vertex alone, inside the corner's region on the offsets' side, so the
// piece is kept as such a stretch's offset is. Without a stretch kept in both directions every
// edge is kept once: each such pair has an offset by the distance on one side at least.
void MarkJunctionsKeptOnce(const qn2dContourOffsetter::Graph& graph,
                           const std::vector<OffsetGeometry>& offsets, std::size_t edgeCount,
                           std::vector<char>& sides)
{
    using Graph = qn2dContourOffsetter::Graph;
    if (std::find(sides.begin(), sides.begin() + static_cast<std::ptrdiff_t>(edgeCount),
                  static_cast<char>(Graph::kBothWays)) !=
        sides.begin() + static_cast<std::ptrdiff_t>(edgeCount))
        return;
    const auto& outEdges = graph.GetOutEdges();
    const auto& inEdges = graph.GetInEdges();
    const auto& edges = graph.GetEdges();
    const auto isLine = [&edges](std::uint64_t e)
    {
        const qn2dGeometry<double>& geometry = *edges[e].geometry;
        return typeid(geometry) == typeid(qn2dLine<double>);
    };
    for (std::size_t i = edgeCount; i < offsets.size(); ++i)
    {
        const std::int64_t v = offsets[i].junctionVertex;
        if (v < 0 || static_cast<std::uint64_t>(v) >= outEdges.size())
            continue;
        const auto& out = outEdges[static_cast<std::size_t>(v)];
        const auto& in = inEdges[static_cast<std::size_t>(v)];
        // A cap of a dead end spans half a turn whichever side the stretches keep; an arc between
        // two lines spans less.
        const qn2dGeometry<double>& arc = *offsets[i].geometry;
        if (out.size() == 1 && in.size() == 1 && isLine(out[0]) && isLine(in[0]) &&
            typeid(arc) == typeid(qn2dArc<double>) &&
            std::fabs(static_cast<const qn2dArc<double>&>(arc).GetSweepAngle()) < 179.0)
            sides[i] = Graph::kKeptOnce;
    }
}

// Whether chaining the pieces, each no longer than the tolerance, is known to give nothing. Chains
// join ends within the tolerance, so none joins two groups whose ends lie more than twice the
// tolerance apart in x or in y. The chaining rebuilds a line, or an arc too short to be told from
// its chord, as a line between points of its group's box, or as a circle through such a point and
// the arc's middle when its ends snap together: with the arcs' circles in the box, no rebuilt piece
// is longer than pi times the box's width plus height. A group's chains are then no longer than
// its count times that, which the chaining drops when within the tolerance. Compared pair by pair,
// so only a few are looked at.
template <typename Holder> bool ChainsGiveNothing(const std::vector<Holder>& pieces, double tolerance)
{
    constexpr std::size_t kMostCompared = 64;
    const std::size_t n = pieces.size();
    if (n > kMostCompared)
        return false;
    qnTPoint2d<double> ends[2 * kMostCompared];
    qn2dBoundingBox<double> boxes[kMostCompared];
    std::size_t group[kMostCompared];
    for (std::size_t i = 0; i < n; ++i)
    {
        const qn2dGeometry<double>& piece = *pieces[i];
        ends[2 * i] = piece.GetStartPoint();
        ends[2 * i + 1] = piece.GetEndPoint();
        boxes[i].SetFromPoints(ends[2 * i], ends[2 * i + 1]);
        if (typeid(piece) == typeid(qn2dArc<double>))
        {
            const qn2dArc<double>& arc = static_cast<const qn2dArc<double>&>(piece);
            const double r = arc.GetRadius();
            if (!(arc.GetLength() <= 0.5 * qn2dTolerance<double>::kTolerance && r <= tolerance))
                return false;
            const qnTPoint2d<double>& c = arc.GetCenter();
            qn2dBoundingBox<double> circle;
            circle.min.Set(c.x - r, c.y - r);
            circle.max.Set(c.x + r, c.y + r);
            boxes[i].Merge(circle);
        }
        else if (typeid(piece) != typeid(qn2dLine<double>))
            return false;
        group[i] = i;
    }
    const auto root = [&group](std::size_t i)
    {
        while (group[i] != i)
            i = group[i];
        return i;
    };
    const double reach = 2.0 * tolerance;
    for (std::size_t a = 0; a < 2 * n; ++a)
        for (std::size_t b = (a | 1) + 1; b < 2 * n; ++b)
            if (!(std::fabs(ends[a].x - ends[b].x) > reach || std::fabs(ends[a].y - ends[b].y) > reach))
                group[root(b / 2)] = root(a / 2);
    for (std::size_t g = 0; g < n; ++g)
    {
        if (root(g) != g)
            continue;
        qn2dBoundingBox<double> box = boxes[g];
        std::size_t count = 0;
        for (std::size_t i = 0; i < n; ++i)
        {
            if (root(i) != g)
                continue;
            ++count;
            box.Merge(boxes[i]);
        }
        // With the rounding of the rebuilt points.
        const double largest = std::max({std::fabs(box.min.x), std::fabs(box.min.y), std::fabs(box.max.x),
                                         std::fabs(box.max.y)});
        const double size =
            (box.max.x - box.min.x) + (box.max.y - box.min.y) + 8.0 * misc::kDoubleEpsilon * largest;
        if (!(4.0 * static_cast<double>(count) * size <= 0.5 * tolerance))
            return false;
    }
    return true;
}
} // namespace

template <typename T, template <typename> class P>
qn2dContourOffsetter::qnGeometryCopyParamConstVisitor<T, P>::qnGeometryCopyParamConstVisitor(T t0, T t1)
    : qn2dGeometryConstVisitorParam<T>(&ThrowContourFallback<T>), m_t0(t0), m_t1(t1)
{
}

template <typename T, template <typename> class P>
qn2dContourOffsetter::qnGeometryCopyParamConstVisitor<T, P>::~qnGeometryCopyParamConstVisitor() = default;

template <typename T, template <typename> class P>
void qn2dContourOffsetter::qnGeometryCopyParamConstVisitor<T, P>::Visit(const qn2dArc<T>& arc)
{
    const T sweep = arc.GetSweepAngle();
    T start = arc.GetStartAngle() + sweep * m_t0;
    misc::NormalizeAngle360(start);
    if (start >= T(360))
        start -= T(360);
    m_result = detail::MakeGeometry<P<qn2dGeometry<T>>, qn2dArc<T>>(arc.GetCenter(), arc.GetRadius(), start,
                                                                    sweep * (m_t1 - m_t0));
}

template <typename T, template <typename> class P>
void qn2dContourOffsetter::qnGeometryCopyParamConstVisitor<T, P>::Visit(const qn2dLine<T>& line)
{
    const qnTPoint2d<T>& s = line.GetStartPoint();
    const qnTPoint2d<T>& e = line.GetEndPoint();
    const qnTPoint2d<T> a((T(1) - m_t0) * s.x + m_t0 * e.x, (T(1) - m_t0) * s.y + m_t0 * e.y);
    const qnTPoint2d<T> b((T(1) - m_t1) * s.x + m_t1 * e.x, (T(1) - m_t1) * s.y + m_t1 * e.y);
    m_result = detail::MakeGeometry<P<qn2dGeometry<T>>, qn2dLine<T>>(a, b);
}

template class qn2dContourOffsetter::qnGeometryCopyParamConstVisitor<double, boost::shared_ptr>;

void qn2dContourOffsetter::ValidateInput(const std::vector<qn2dContour<double>>& contours)
{
    ValidateClosed(contours, "ValidateInput", "Doesn't support open contours.");
}

void qn2dContourOffsetter::ValidateOutput(const std::vector<qn2dContour<double>>& contours)
{
    ValidateClosed(contours, "ValidateOutput", "Produces open contour by unknown mistake.");
}

std::vector<qn2dContour<double>>
qn2dContourOffsetter::Offset(const std::vector<qn2dContour<double>>& contours, double distance)
{
    ValidateInput(contours);
    if (std::fabs(distance) <= 1e-12 || contours.empty())
        return qnGeometryCopy::CopyContours(contours);
    const double d = distance;
    const double scale = GetMaxContourScale(contours);
    const double eps = (scale + std::fabs(d)) * misc::kDoubleEpsilon;
    const double tol = 4.0 * std::sqrt((std::fabs(d) + eps) * eps);
    const double tol15 = 15.0 * tol;
    const double overlapTol = scale * misc::kDoubleEpsilon * 20.0;

    Graph graph;
    MakeContourGraph(graph, contours, tol, false);

    std::vector<OffsetGeometry> offsets;
    std::vector<char> sides;
    // Mostly two offsets an edge.
    sides.reserve(graph.GetEdges().size());
    offsets.reserve(graph.GetEdges().size());
    graph.GetOffsetEdges(offsets, sides, d);
    const std::size_t edgeCount = offsets.size();
    // The junction arcs depend on the graph alone.
    std::vector<OffsetGeometry> single;
    graph.GetOffsetJunctionArcs(offsets, single, d, tol15);

    // One box search, wide enough for both, serves the overlap pass and the crossings. The pieces
    // are lent to the passes and given back, so that their counts are not taken and given back.
    std::vector<SharedGeometry> geometries;
    LendGeometries(offsets, geometries);
    std::vector<qn2dBoundingBox<double>> boxes;
    const double inflation = GetIntersectionInflation(geometries, boxes);
    std::unique_ptr<qnOverlappingPairs> pairs = qnOverlappingPairs::Acquire();
    std::unique_ptr<qnOverlappingPairs> near = qnOverlappingPairs::Acquire();
    std::unique_ptr<qnOverlappingPairs> touching = qnOverlappingPairs::Acquire();
    const bool shared = std::isfinite(inflation);
    // The pairs both passes take up.
    const qnOverlappingPairs* nearby = pairs.get();
    if (shared)
    {
        pairs->Find(boxes, 2.0 * inflation);
        // Where boxes meet many others, most pairs of lines among them lie far
        // apart, and both passes would only skip them; a few pairs a box are
        // not worth the look.
        const std::size_t found = pairs->GetCount() == 0
                                      ? 0
                                      : static_cast<std::size_t>(pairs->PartnersEnd(pairs->GetCount() - 1) -
                                                                 pairs->PartnersBegin(0));
        if (found > kManyPairsPerBox * boxes.size())
        {
            detail::SelectPairsNotApartForLinePasses(geometries, overlapTol, *pairs, *near);
            nearby = near.get();
        }
        touching->SelectTouching(*nearby, boxes, edgeCount);
    }
    else
    {
        std::vector<qn2dBoundingBox<double>> edgeBoxes(boxes.begin(), boxes.begin() + edgeCount);
        touching->Find(edgeBoxes, 0.0);
    }
    ReturnGeometries(geometries, offsets, edgeCount, offsets.size());
    geometries.resize(edgeCount);
    // Faces exactly 2d apart give coinciding offsets that cancel.
    const std::vector<std::vector<double>> kept =
        qn2dOverlapSegmentsFinder::Find(geometries, overlapTol, *touching);
    ReturnGeometries(geometries, offsets, 0, edgeCount);
    // Moved out and back, so that their counts are not taken and given back.
    std::vector<OffsetGeometry> junctions(
        std::make_move_iterator(offsets.begin() + static_cast<std::ptrdiff_t>(edgeCount)),
        std::make_move_iterator(offsets.end()));
    offsets.resize(edgeCount);
    const bool unchanged =
        std::all_of(kept.begin(), kept.end(),
                    [](const std::vector<double>& intervals)
                    { return intervals.size() == 2 && intervals[0] == 0.0 && intervals[1] == 1.0; });
    // A piece left as one stretch keeps its place; one cut in two or dropped shifts the rest.
    const bool trimmedOnly = std::all_of(
        kept.begin(), kept.end(), [](const std::vector<double>& intervals) { return intervals.size() == 2; });
    if (!unchanged)
        RebuildWithoutOverlaps(offsets, kept,
                               [](OffsetGeometry& record) -> OffsetGeometry&& { return std::move(record); });
    // The offsets keep their sides' places while the overlap pass drops none of the pieces.
    const bool samePlaces = trimmedOnly && offsets.size() == edgeCount;
    offsets.insert(offsets.end(), std::make_move_iterator(junctions.begin()),
                   std::make_move_iterator(junctions.end()));

    const qnOverlappingPairs* crossing = nullptr;
    // Trimmed pieces are new lines: the pairs left out above held for the old ones only.
    if (shared && unchanged)
    {
        touching->SelectOverlapping(*nearby, boxes, boxes.size(), inflation);
        crossing = touching.get();
    }
    else if (shared && trimmedOnly && NarrowPairs(offsets, boxes, inflation, *pairs, *touching))
        crossing = touching.get();
    LendGeometries(offsets, geometries);
    // The offsets' scales were taken for the box search, and the trimmed pieces are lines and arcs.
    CutTable cuts = MakeCutTable(geometries, crossing, true);
    ReturnGeometries(geometries, offsets, 0, offsets.size());
    qnOverlappingPairs::Release(std::move(touching));
    qnOverlappingPairs::Release(std::move(near));
    qnOverlappingPairs::Release(std::move(pairs));
    std::vector<std::size_t> ends;
    // What the sides settle holds for distances far above the tolerances; the junction arcs take
    // the inside test but where their corner settles it.
    sides.resize(offsets.size(), Graph::kBothWays);
    const bool bySides = samePlaces && std::isfinite(d) && std::fabs(d) >= 1e3 * tol15;
    if (bySides)
        MarkJunctionsKeptOnce(graph, offsets, edgeCount, sides);
    std::vector<char> inside;
    inside.reserve(bySides ? offsets.size() : 0);
    // Held by value: the split below makes new pieces of all of them.
    std::vector<detail::InlineGeometry> selected = SelectPieces<detail::InlineGeometry>(
        offsets, cuts, ends, graph, d, tol, bySides ? &sides : nullptr, bySides ? &inside : nullptr);
    std::vector<detail::InlineGeometry> split;
    {
        const InsideTest test(contours);
        std::vector<const qn2dGeometry<double>*> kept;
        kept.reserve(selected.size());
        for (std::size_t i = 0; i < selected.size(); ++i)
            if ((i < inside.size() && inside[i] != 0) || test.Keeps(*selected[i], d <= 0.0))
                kept.push_back(selected[i].Get());
        if (kept.empty())
            return {};
        split = detail::SplitMembersAtExtremumPoints(kept);
    }
    std::vector<qn2dGeometry<double>*> pieces;
    pieces.reserve(split.size());
    for (const detail::InlineGeometry& piece : split)
        pieces.push_back(piece.Get());
    // Closing snaps the joints of pieces cut independently on each side of a crossing.
    std::vector<qn2dContour<double>> result = ReconstructAndClosePieces(pieces, tol15);
    ValidateOutput(result);
    return result;
}

void qn2dContourOffsetter::MakeContourGraph(Graph& graph, const std::vector<qn2dContour<double>>& contours,
                                            double tolerance, bool keepOrientation)
{
    std::vector<SharedGeometry> geometries;
    // The copies live as long as the list: in blocks, not one by one.
    detail::GeometryBlocks blocks;
    for (const qn2dContour<double>& contour : contours)
        for (const auto& member : contour)
            geometries.push_back(blocks.Copy(*member));
    // Checked on the input as well: the splitter cannot cut reliably below the input's resolution.
    for (const SharedGeometry& geometry : geometries)
        if (GetGeometryScale(*geometry) * misc::kDoubleEpsilon > tolerance)
            ThrowOffsetter("MakeContourGraph", "MakeContourGraph: provided tolerance is too small.");
    std::vector<qnTPoint2d<double>> cutPoints;
    std::vector<SharedGeometry> pieces = qnSplitGeometries::Split(geometries, tolerance, cutPoints);
    graph.Init(cutPoints, pieces, tolerance);
    if (!AllBoxesSpannedByEndPoints(pieces))
        ThrowOffsetter("MakeContourGraph", kBadInput);
    const RayCrossingStrips<boost::shared_ptr> rays(pieces);
    for (const SharedGeometry& piece : pieces)
    {
        const qnTPoint2d<double> s = piece->GetStartPoint();
        const qnTPoint2d<double> e = piece->GetEndPoint();
        const bool up = s.y > e.y || (s.y == e.y && s.x > e.x);
        const double sign = up ? -1.0 : 1.0;
        qnTPoint2d<double> n(sign * (e.y - s.y), -sign * (e.x - s.x));
        const double l = GetGeometryScale(*piece);
        if (l * misc::kDoubleEpsilon > tolerance)
            ThrowOffsetter("MakeContourGraph", "MakeContourGraph: provided tolerance is too small.");
        n.Normalize();
        const qnTPoint2d<double> p =
            qnGeometryEvaluator::GetPointFromParameter(*piece, 0.5) + n * (l * misc::kDoubleEpsilon);
        std::uint64_t crossings = 0;
        std::uint64_t touches = 0;
        rays.Count(p, tolerance * 0.5, crossings, touches);
        if (touches > 1)
        {
            // A stretch shared by two contours is kept in both directions.
            graph.AddEdge(piece);
            if (!keepOrientation)
            {
                SharedGeometry reversed = detail::CopyGeometry<SharedGeometry>(*piece);
                reversed->Reverse();
                graph.AddEdge(reversed);
            }
            continue;
        }
        if (!keepOrientation && up != (crossings % 2 == 1))
            piece->Reverse();
        graph.AddEdge(piece);
    }
    if (!keepOrientation)
        graph.ValidateVerticesDegrees();
}

std::vector<qn2dContourOffsetter::CutList>
qn2dContourOffsetter::CalculateIntersectionsOnOffsetGeometries(const std::vector<OffsetGeometry>& offsets,
                                                               const std::vector<OffsetGeometry>& extra)
{
    return CalculateIntersections(offsets, extra, nullptr);
}

std::vector<qn2dContourOffsetter::CutList>
qn2dContourOffsetter::CalculateIntersections(const std::vector<OffsetGeometry>& offsets,
                                             const std::vector<OffsetGeometry>& extra,
                                             const qnOverlappingPairs* pairs)
{
    std::vector<SharedGeometry> all;
    all.reserve(offsets.size() + extra.size());
    for (const OffsetGeometry& record : offsets)
        all.push_back(record.geometry);
    for (const OffsetGeometry& record : extra)
        all.push_back(record.geometry);
    const CutTable table = MakeCutTable(all, pairs, false);
    return ToLists(table, std::vector<std::size_t>(table.begin.begin() + 1, table.begin.end()));
}

void qn2dContourOffsetter::SortCutPoints(CutList& cuts)
{
    cuts.resize(static_cast<std::size_t>(SortCuts(cuts.data(), cuts.data() + cuts.size()) - cuts.data()));
}

namespace
{
// Whether every point of an offset line lies within the reach of one input line, so that the
// distance test finds each of its pieces' middles too close: the distance to a segment is convex
// along a line, so both ends within the reach put every point between within it. The ends are
// asked well within, by far more than the rounding of the middles and of the test, which reaches
// the piece through its box while the boxes are finite. Neither the record's own piece nor the
// records of junction arcs, which some pieces at their vertex answer otherwise, are taken.
class TooCloseRuns
{
public:
    TooCloseRuns(const qn2dContourOffsetter::Graph& graph, double reach)
        : m_elements(graph.GetGeometryTree().GetElements()), m_reach(reach), m_scale(graph.GetScale()),
          m_finite(graph.HasFinitePieceBoxes())
    {
    }

    // Takes the record whose pieces are asked next; false when none of its pieces can be held.
    bool Start(const OffsetGeometry& record)
    {
        m_record = &record;
        if (!m_finite || record.junctionVertex != -1)
            return false;
        const qn2dGeometry<double>& geometry = *record.geometry;
        if (typeid(geometry) != typeid(qn2dLine<double>))
            return false;
        m_s = record.geometry->GetStartPoint();
        m_e = record.geometry->GetEndPoint();
        // The input's coordinates are within its scale, and the line's its own.
        const double size =
            std::max({m_scale, std::fabs(m_s.x), std::fabs(m_s.y), std::fabs(m_e.x), std::fabs(m_e.y)});
        const double within = m_reach - 1e-9 * m_reach - 1e3 * misc::kDoubleEpsilon * size;
        m_within2 = within * within;
        return within > 0.0;
    }

    // Whether input piece k holds the whole of the started record's line within the reach.
    bool Holds(std::size_t k) const
    {
        if (k >= m_elements.size() || static_cast<std::int64_t>(k) == m_record->generatingIndex)
            return false;
        const qn2dGeometry<double>& piece = *m_elements[k]->geometry;
        if (typeid(piece) != typeid(qn2dLine<double>))
            return false;
        const qnTPoint2d<double>& c = piece.GetStartPoint();
        const qnTPoint2d<double>& d = piece.GetEndPoint();
        return SquaredDistance(m_s, c, d) <= m_within2 && SquaredDistance(m_e, c, d) <= m_within2;
    }

private:
    // To the segment c -> d; a point segment counts as its start.
    static double SquaredDistance(const qnTPoint2d<double>& p, const qnTPoint2d<double>& c,
                                  const qnTPoint2d<double>& d)
    {
        const double ux = d.x - c.x;
        const double uy = d.y - c.y;
        const double vx = p.x - c.x;
        const double vy = p.y - c.y;
        const double length2 = ux * ux + uy * uy;
        double t = length2 > 0.0 ? (ux * vx + uy * vy) / length2 : 0.0;
        t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
        const double dx = vx - t * ux;
        const double dy = vy - t * uy;
        return dx * dx + dy * dy;
    }

    const std::vector<qn2dContourOffsetter::Graph::Tree::ElementPointer>& m_elements;
    const double m_reach;
    const double m_scale;
    bool m_finite = false;
    const OffsetGeometry* m_record = nullptr;
    qnTPoint2d<double> m_s;
    qnTPoint2d<double> m_e;
    double m_within2 = 0.0;
};

// The lists are sorted in place; ends[i] becomes the end of list i after its equal cuts are dropped.
// The pieces come in the holder kind the caller keeps them in.
// With the records' sides, inside gets for each piece whether the inside test is known to keep it.
// The middle of an offset's piece that no other input piece comes near is the centre of a disc
// that touches its own piece alone, so it lies in the region on the offset's side of that piece.
// For a stretch kept once, that is the side the inside test keeps for an offset by the distance
// and the other one for an offset by its negation. So pieces by the negation are left out unseen,
// but for those short enough to join the chains of short pieces, and those by the distance need
// no inside test.
template <typename Holder>
std::vector<Holder> SelectPieces(const std::vector<OffsetGeometry>& records, CutTable& table,
                                 std::vector<std::size_t>& ends, const qn2dContourOffsetter::Graph& graph,
                                 double distance, double tolerance, const std::vector<char>* sides,
                                 std::vector<char>* inside)
{
    using Graph = qn2dContourOffsetter::Graph;
    ends.assign(table.begin.begin() + 1, table.begin.end());
    std::vector<Holder> result;
    // At most one piece between two cuts: the list never grows, nor copies its pieces.
    result.reserve(table.cuts.size());
    std::vector<Holder> shortPieces;
    const double reach = std::fabs(distance);
    // Neighbouring pieces are mostly dropped by the same input piece.
    std::size_t hint = Graph::kNoPiece;
    TooCloseRuns runs(graph, reach);
    for (std::size_t i = 0; i < records.size() && i < table.size(); ++i)
    {
        CutPoint* const list = table.cuts.data() + table.begin[i];
        if (ends[i] == table.begin[i])
            continue;
        const std::size_t count =
            static_cast<std::size_t>(SortCuts(list, table.cuts.data() + ends[i]) - list);
        ends[i] = table.begin[i] + count;
        const qn2dGeometry<double>& geometry = *records[i].geometry;
        const char side = sides != nullptr ? (*sides)[i] : static_cast<char>(Graph::kBothWays);
        // Once one input piece is found to hold the whole line, its pieces inside it are dropped
        // unseen: asked of the piece that settled the line's first drop.
        bool held = false;
        bool asked = false;
        for (std::size_t k = 1; k < count; ++k)
        {
            const double t0 = list[k - 1].t;
            const double t1 = list[k].t;
            if (t0 == t1)
            {
                // Tangent geometries can report one touch twice with rounding apart; only a real
                // second point at the same parameter is an error.
                const double dx = list[k].x - list[k - 1].x;
                const double dy = list[k].y - list[k - 1].y;
                if (std::sqrt(dx * dx + dy * dy) <= tolerance)
                    continue;
                throw misc::qnException(0, misc::qnstring(L"Unexpected too close points on same geometry."));
            }
            if (side == Graph::kNegated)
            {
                // The piece through both ends is at least as long as its chord.
                const double dx = list[k].x - list[k - 1].x;
                const double dy = list[k].y - list[k - 1].y;
                if (std::sqrt(dx * dx + dy * dy) > 2.0 * tolerance)
                    continue;
            }
            if (held && t0 >= 0.0 && t1 <= 1.0)
                continue;
            const qnTPoint2d<double> middle =
                qnGeometryEvaluator::GetPointFromParameter(geometry, (t0 + t1) / 2.0);
            if (graph.IsPointTooClose(records[i], middle, reach, hint))
            {
                if (!asked && k + 1 < count)
                {
                    asked = true;
                    held = runs.Start(records[i]) && runs.Holds(hint);
                }
                continue;
            }
            // The cut points themselves, so that neighbouring pieces share their ends.
            const qnTPoint2d<double> p0(list[k - 1].x, list[k - 1].y);
            const qnTPoint2d<double> p1(list[k].x, list[k].y);
            Holder piece = detail::GeometryThroughThreePoints<Holder>(p0, middle, p1);
            if (!piece)
                continue;
            if (piece->GetLength() > tolerance)
            {
                result.push_back(std::move(piece));
                if (inside != nullptr)
                    inside->push_back(side == Graph::kKeptOnce ? 1 : 0);
            }
            else
                shortPieces.push_back(std::move(piece));
        }
    }
    if (shortPieces.empty() || ChainsGiveNothing(shortPieces, tolerance))
        return result;
    qn2dContour<double> chains;
    for (const Holder& piece : shortPieces)
        chains.AddGeometry(AsAuto(piece));
    // Chains of tiny pieces become lines each longer than twice the tolerance.
    for (const qn2dContour<double>& chain : ReconstructAndCloseContours(chains, tolerance))
    {
        const qn2dContour<double> lines = qn2dContourOffsetter::PolygonizeByLength(chain, 2.0 * tolerance);
        if (lines.empty() || lines.GetLength() < 2.0 * tolerance - 1e-12)
            continue;
        for (const auto& line : lines)
            result.push_back(FromAuto<Holder>(line));
    }
    return result;
}
} // namespace

qn2dContour<double> qn2dContourOffsetter::SelectOffsetPieces(const std::vector<OffsetGeometry>& records,
                                                             std::vector<CutList>& cutLists,
                                                             const Graph& graph, double distance,
                                                             double tolerance)
{
    CutTable table;
    table.begin.assign(cutLists.size() + 1, 0);
    for (std::size_t i = 0; i < cutLists.size(); ++i)
    {
        table.begin[i + 1] = table.begin[i] + cutLists[i].size();
        table.cuts.insert(table.cuts.end(), cutLists[i].begin(), cutLists[i].end());
    }
    std::vector<std::size_t> ends;
    const std::vector<AutoGeometry> pieces =
        SelectPieces<AutoGeometry>(records, table, ends, graph, distance, tolerance, nullptr, nullptr);
    cutLists = ToLists(table, ends);
    qn2dContour<double> result;
    for (const AutoGeometry& piece : pieces)
        result.AddGeometry(piece);
    return result;
}

qn2dContour<double> qn2dContourOffsetter::PolygonizeByLength(const qn2dContour<double>& contour,
                                                             double length)
{
    if (contour.empty())
        ThrowOffsetter("PolygonizeByLength", "Contour must not be empty.");
    if (!contour.IsContinuous(0.0))
        ThrowOffsetter("PolygonizeByLength", "Contour must be continuous.");
    if (contour.GetLength() <= length + 1e-12)
        return contour;
    const qnTPoint2d<double> end = contour.GetEndPoint();
    std::vector<qnTPoint2d<double>> points{contour.GetStartPoint()};
    for (const auto& piece : contour)
    {
        if (piece->GetLength() >= length - 1e-12)
            ThrowOffsetter("PolygonizeByLength", "Geometry must be shorter than threshold");
        if ((piece->GetEndPoint() - points.back()).GetLength() > length + 1e-12)
            points.push_back(piece->GetEndPoint());
    }
    while (!points.empty())
    {
        if (points.back() == end)
            break;
        if ((end - points.back()).GetLength() > length + 1e-12)
        {
            points.push_back(end);
            break;
        }
        points.pop_back();
    }
    qn2dContour<double> result;
    if (points.size() < 2)
        return result;
    for (std::size_t i = 1; i < points.size(); ++i)
        result.AddGeometry(
            misc::qnAutoPointer<qn2dGeometry<double>>(new qn2dLine<double>(points[i - 1], points[i])));
    return result;
}

void qn2dContourOffsetter::FilterGeometries(qn2dContour<double>& contour,
                                            const std::vector<qn2dContour<double>>& inputContours,
                                            bool keepInside)
{
    const InsideTest inside(inputContours);
    // Dropped in place: the kept members stay in order, with no list rebuilt.
    for (auto it = contour.begin(); it != contour.end();)
    {
        if (inside.Keeps(**it, keepInside))
            ++it;
        else
            it = contour.RemoveGeometry(it);
    }
}

void qn2dContourOffsetter::RemoveOverlaps(std::vector<OffsetGeometry>& records,
                                          const std::vector<std::vector<double>>& kept)
{
    // The records stay as they are until the new list is made.
    RebuildWithoutOverlaps(records, kept,
                           [](const OffsetGeometry& record) -> const OffsetGeometry& { return record; });
}

OffsetGeometry qn2dContourOffsetter::SubGeometry(const OffsetGeometry& record, double t0, double t1)
{
    qnGeometryCopyParamConstVisitor<double, boost::shared_ptr> copier(t0, t1);
    record.geometry->AcceptVisitor(copier);
    OffsetGeometry result;
    result.geometry = copier.GetResult();
    result.junctionVertex = record.junctionVertex;
    result.generatingIndex = record.junctionVertex == -1 ? record.generatingIndex : -1;
    return result;
}
} // namespace cadcam
