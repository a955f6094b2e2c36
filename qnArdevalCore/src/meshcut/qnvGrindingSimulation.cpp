/*
 * Cuts the volume swept by a revolved tool out of a stock held as nail fields in three directions.
 * The tool element's profile becomes polylines and the tool trace becomes path segments; for each
 * pair of the two the intersector builds triangles, which are rasterized into buffers kept per
 * nail direction. Within a pair the order is fixed: rasterize and process the touched nails,
 * resolve conflicts against the other two directions, then finish the step. The buffers collect
 * over the pairs and are flushed into the workpiece once at the end, which yields the changed box.
 * The intersector holds the state of one pair at a time, so pairs run one after another and the
 * parallel form splits the work inside a pair.
 */
#include <qnArdevalCore/meshcut/qnvGrindingSimulation.h>

#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/meshcut/IntermediateNailBufferRasterizers.h>
#include <qnArdevalCore/simulation/qnvThreadCounts.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvNailGroupField2d.h>
#include <qnArdevalCore/tooltrace/ToolElementProfileData.h>
#include <qnArdevalCore/tooltrace/qnGenericToolHelper.h>
#include <qnArdevalCore/tooltrace/qnvAdditionalToolData.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>
#include <qnArdevalCore/triangulation/qnvExtFieldRenderUpdateProxy.h>

#include <SolidIntersection/Intersectors/qnvExtFieldIntersectionStructure.h>
#include <SolidIntersection/Intersectors/qnvNailCallback.h>

#include <cadcam/qn2dArc.h>
#include <cadcam/qn2dContour.h>
#include <cadcam/qn2dLine.h>
#include <cadcam/qn2dPolyLine.h>
#include <cadcam/qnGeometryPolygonizer.h>
#include <misc/qnException.h>
#include <misc/qnNullPointer.h>
#include <misc/qnThreadParams.h>

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <limits>
#include <mutex>
#include <type_traits>

namespace Ardeval
{
using namespace grinding;

namespace
{
using Point2 = cadcam::qnTPoint2d<double>;
constexpr double kGrindingPi = 3.14159265358979323846;

// ExtractProfilePolylines merges neighbouring pieces into one edge only when their elementId is
// equal, so a change of id marks a vertex that must survive even on a straight run.
struct ProfilePiece
{
    Point2 start;
    Point2 end;
    int elementId;
};

// Flattens a profile into line pieces tagged with the element they belong
// to: lines following each other in one contour share an id; every arc,
// polyline and nested contour gets ids of its own.
class ToolProfileContourVisitor final : public cadcam::qn2dGeometryConstVisitor<double>
{
public:
    explicit ToolProfileContourVisitor(std::vector<ProfilePiece>& out) : m_out(out) {}

    void Visit(const cadcam::qn2dCurve<double>& curve) override
    {
        cadcam::qn2dPolyLine<double> polyline;
        cadcam::Polygonize(curve, polyline, 0.01);
        Visit(polyline);
    }
    void Visit(const cadcam::qn2dPolyLine<double>& polyline) override
    {
        ++m_counter;
        const auto& points = polyline.GetPoints();
        for (std::size_t k = 0; k + 1 < points.size(); ++k)
            m_out.push_back({points[k], points[k + 1], m_counter});
        ++m_counter;
    }
    void Visit(const cadcam::qn2dClosedContour<double>& contour) override
    {
        // The cast picks the overload for the open contour; without it the call would resolve to
        // this same method and recurse without end.
        Visit(static_cast<const cadcam::qn2dContour<double>&>(contour));
    }
    void Visit(const cadcam::qn2dContour<double>& contour) override
    {
        ++m_counter;
        for (const auto& member : contour)
        {
            if (member.IsNull())
                misc::ThrowNullPointerAccess();
            member->AcceptVisitor(*this);
        }
        ++m_counter;
    }
    void Visit(const cadcam::qn2dArc<double>& arc) override
    {
        const Point2 c = arc.GetCenter();
        const double r = arc.GetRadius();
        const Point2 p = arc.GetStartPoint(), q = arc.GetEndPoint();
        const double phi = arc.GetSweepAngle() * kGrindingPi / 180.0;
        // The sweep is cut into steps of at most 2 degrees, whatever its sign: 45 degrees gives
        // ceil(22.5) = 23 pieces. The lower bound of 1 keeps a zero sweep as one piece from start
        // to end.
        const int n = std::max(1, static_cast<int>(std::ceil(std::fabs(phi) / (2.0 * kGrindingPi / 180.0))));
        double dx = p.x - c.x, dy = p.y - c.y;
        const double l = std::sqrt(dx * dx + dy * dy);
        // A start point on the centre has no direction to normalise, so a fixed diagonal unit
        // vector stands in and the division by zero is avoided.
        if (l <= 1e-12)
            dx = dy = 1.0 / std::sqrt(2.0);
        else
            dx /= l, dy /= l;
        // The offset is scaled to the arc's stated radius, not to the measured distance of the
        // start point. Only the inner points use it; the first and last piece take the exact start
        // and end points, so the arc still joins its neighbours within the gap test of
        // ExtractProfilePolylines.
        dx *= r, dy *= r;
        ++m_counter;
        Point2 previous = p;
        for (int m = 1; m < n; ++m)
        {
            // Each point is rotated from the start direction by its own share of the signed sweep,
            // so rounding does not add up from step to step and a negative sweep runs the other
            // way round.
            const double a = phi * m / n;
            const Point2 next(c.x + dx * std::cos(a) - dy * std::sin(a), c.y + dx * std::sin(a) + dy * std::cos(a));
            m_out.push_back({previous, next, m_counter});
            previous = next;
        }
        m_out.push_back({previous, q, m_counter});
        ++m_counter;
    }
    void Visit(const cadcam::qn2dLine<double>& line) override
    {
        m_out.push_back({line.GetStartPoint(), line.GetEndPoint(), m_counter});
    }
    void Visit(const cadcam::qn2dPoint<double>&) override {}

private:
    std::vector<ProfilePiece>& m_out;
    int m_counter = 0;
};

// Measures to the bounded segment, not to the infinite line, by clamping the foot point to its
// ends. With a = (0,0) and b = (10,0), the point (3,4) gives t = 0.3 and distance 4, while (13,4)
// gives t = 1.3, is clamped to b and gives 5. A segment of zero length gives the distance to a.
double ChordDistance(const Point2& p, const Point2& a, const Point2& b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double l2 = dx * dx + dy * dy;
    const double t = l2 > 0.0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / l2 : 0.0;
    const Point2 c = t <= 0.0 ? a : (t >= 1.0 ? b : Point2(a.x + t * dx, a.y + t * dy));
    return std::sqrt((p.x - c.x) * (p.x - c.x) + (p.y - c.y) * (p.y - c.y));
}

// Collects the changed nails of one flush for their nail groups.
class ChangedNails final : public IntermediateNailBuffer::ChangedNailSink
{
public:
    void NailChanged(std::int32_t i, std::int32_t j) override { nails.emplace_back(i, j); }
    std::vector<std::pair<std::int32_t, std::int32_t>> nails;
};

// Boxes here hold the three minima first and the three maxima after them. An empty box starts with
// minima above its maxima, so the first union simply takes over the other box.
void Unite(double (&box)[6], const double (&other)[6])
{
    for (int k = 0; k < 3; ++k)
    {
        box[k] = std::min(box[k], other[k]);
        box[k + 3] = std::max(box[k + 3], other[k + 3]);
    }
}

// The axis is a template argument so that the triangle loops pick it at compile time instead of
// testing it for each vertex.
template <int K> double Component(const Vector& p)
{
    return K == 0 ? p.x : (K == 1 ? p.y : p.z);
}

// The counters are shared by all simulations of the process, and g_points is raised from several
// threads at once, hence the atomics. Moves, pairs and triangles are added only after a move has
// succeeded, while points are added as the rasterizing goes along.
std::atomic<std::uint64_t> g_moves(0), g_pairs(0), g_triangles(0), g_points(0);

using BufferVectors = std::vector<std::shared_ptr<IntermediateNailBuffer>> (&)[3];

// Drops the buffers when the move fails: what they hold belongs to the failed move.
void DropBuffers(BufferVectors buffers)
{
    // The lists belong to the workpiece and outlive the move. Left empty, they fail the size
    // checks in RunSerial and RunParallel, so the next move builds new buffers.
    for (auto& list : buffers)
        list.clear();
}
} // namespace

// The four values are loaded one by one, so totals read while a move is running need not belong to
// the same moment.
qnvGrindingSimulation::Totals qnvGrindingSimulation::GetTotals()
{
    Totals t;
    t.moves = g_moves.load();
    t.pairs = g_pairs.load();
    t.triangles = g_triangles.load();
    t.points = g_points.load();
    return t;
}

void qnvGrindingSimulation::ResetTotals()
{
    g_moves = 0;
    g_pairs = 0;
    g_triangles = 0;
    g_points = 0;
}

// Any single objection returns the default form, which is the one SimulateProfiles uses to run
// serially. Otherwise the threads are capped by the processors: 8 configured on 4 processors gives
// 4 threads, and the buffers per direction are capped once more by kMaxBuffersPerDirection.
qnvGrindingSimulation::Form qnvGrindingSimulation::ChooseForm(bool parallelSetting, bool insideParallelRegion,
                                                              std::int32_t configuredThreads,
                                                              std::int32_t processors)
{
    Form form;
    if (insideParallelRegion || !parallelSetting || configuredThreads <= 1)
        return form;
    const std::int32_t w = std::min(configuredThreads, processors);
    if (w <= 1)
        return form;
    form.parallel = true;
    form.threads = w;
    form.buffersPerDirection = std::min(w, kMaxBuffersPerDirection);
    return form;
}

// Only a pointer to the workpiece is kept, so it must outlive this object. The tolerance is taken
// once here and stays the same for all later moves; it is stored squared because the path limits
// take it that way.
qnvGrindingSimulation::qnvGrindingSimulation(qnvExtFieldWorkpiece& workpiece)
    : m_workpiece(&workpiece), m_toleranceSquared(0.0)
{
    const double tolerance = workpiece.GetScaledMaxAbsCoordinate(0.001f);
    m_toleranceSquared = tolerance * tolerance;
}

// The data is kept as a pointer and is read later by ExtractProfiles, so it has to be valid until
// the profiles have been extracted.
void qnvGrindingSimulation::SetElement(std::uint64_t toolElementId, const qnvAdditionalToolData* data)
{
    m_toolElementId = toolElementId;
    m_additionalToolData = data;
}

// The world box takes precedence over the field box when the workpiece has one. The minimum of
// direction d lies at index d and its maximum at d + 3, which is how RasterizeTriangles reads the
// box.
void qnvGrindingSimulation::LoadStockBox()
{
    const bool world = m_workpiece->HasWorldBox();
    const cadcam::qnTPoint3d<float> lo = world ? m_workpiece->GetWorldBoxMin() : m_workpiece->GetFieldBox().min;
    const cadcam::qnTPoint3d<float> hi = world ? m_workpiece->GetWorldBoxMax() : m_workpiece->GetFieldBox().max;
    const double box[6] = {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z};
    std::copy(box, box + 6, m_stockBox);
}

void qnvGrindingSimulation::ExtractProfiles(std::vector<Polyline>& out) const
{
    grinding::ExtractProfilePolylines(
        m_additionalToolData->GetToolElementProfileData(m_toolElementId).GetProfile(), out);
}

// Appends to out without clearing it, and leaves it untouched when the geometry yields no pieces.
// The pieces are walked once, keeping a vertex only where the contour breaks, the element changes
// or the merged edge would no longer be straight.
void grinding::ExtractProfilePolylines(const cadcam::qn2dGeometry<double>& profile,
                                       std::vector<qnvGrindingIntersector::Polyline>& out)
{
    std::vector<ProfilePiece> pieces;
    pieces.reserve(1024);
    ToolProfileContourVisitor visitor(pieces);
    profile.AcceptVisitor(visitor);
    if (pieces.empty())
        return;

    std::vector<Point2> points;
    // Holds the index in points at which each run starts, closed by the total count at the end:
    // two runs of 3 and 2 points give 0, 3, 5.
    std::vector<std::size_t> runs;
    runs.push_back(0);
    points.push_back(pieces[0].start);
    // Index of the piece where the edge now being grown starts; its start point is the last vertex
    // stored.
    std::size_t opened = 0;
    for (std::size_t N = 1; N < pieces.size(); ++N)
    {
        const ProfilePiece& p = pieces[N - 1];
        const ProfilePiece& q = pieces[N];
        // A gap of more than 0.001 in x or y ends the run. The old run gets its end point and the
        // new one its start point, so the two are never joined by an edge.
        const bool continuous = std::fabs(p.end.x - q.start.x) <= 0.001 && std::fabs(p.end.y - q.start.y) <= 0.001;
        if (!continuous)
        {
            points.push_back(p.end);
            runs.push_back(points.size());
            points.push_back(q.start);
            opened = N;
            continue;
        }
        // The new piece must not run back against the edge grown so far, which the sign of the dot
        // product shows. With s = (0,0), a piece from (5,0) to (3,0) gives -2 * 5 = -10, so the
        // corner at (5,0) is kept.
        const Point2& s = pieces[opened].start;
        const bool forwards =
            (q.end.x - q.start.x) * (q.start.x - s.x) + (q.end.y - q.start.y) * (q.start.y - s.y) >= 0.0;
        if (q.elementId == p.elementId && forwards)
        {
            // The chord from s to the new end tilts as the edge grows, so every vertex dropped
            // since the edge opened is measured again, not just the latest one. Checking only the
            // last would let a gentle curve drift away from its chord bit by bit.
            bool straight = true;
            for (std::size_t k = opened + 1; k <= N && straight; ++k)
                straight = ChordDistance(pieces[k].start, s, q.end) <= 0.001;
            if (straight)
                continue;
        }
        points.push_back(q.start);
        opened = N;
    }
    points.push_back(pieces.back().end);

    runs.push_back(points.size());
    for (std::size_t r = 0; r + 1 < runs.size(); ++r)
    {
        const auto first = points.begin() + static_cast<std::ptrdiff_t>(runs[r]);
        const auto last = points.begin() + static_cast<std::ptrdiff_t>(runs[r + 1]);
        if (last - first >= 3)
        {
            // Twice the signed area, summed as a fan around the first point, so the closing edge
            // is implied. The points (0,0), (1,0), (1,1) give 1 and stay; in reverse order they
            // give -1 and are turned round. Runs of three or more points therefore come out
            // counter-clockwise, while a run of two points keeps its direction.
            double area = 0.0;
            for (auto k = first + 1; k != last; ++k)
                area += ((k - 1)->x - first->x) * (k->y - first->y) - ((k - 1)->y - first->y) * (k->x - first->x);
            if (area < 0.0)
                std::reverse(first, last);
        }
        out.emplace_back(first, last);
    }
}

void qnvGrindingSimulation::BuildPath(const qnvGrindingThreadToolTrace& trace)
{
    PathLimits limits;
    limits.stockTolerance = m_workpiece->GetTolerance();
    limits.toleranceSquared = m_toleranceSquared;
    grinding::BuildPath(trace, limits, m_segments);
}

// Writes only to the given buffer and to the atomic point counter, and just reads the intersector,
// so several threads may call it at once as long as each has its own buffer. The masks must be the
// block computed for this buffer's direction; null means that every triangle is tried.
void qnvGrindingSimulation::RasterizeTriangles(IntermediateNailBuffer& buffer, const std::uint8_t* slotMasks) const
{
    using FPoint = cadcam::qnTPoint3d<float>;
    const qnvGrindingPathSegment& segment = m_intersector.GetSegment();
    const double linear[3] = {segment.linearVelocity.x, segment.linearVelocity.y, segment.linearVelocity.z};
    const double angular[3] = {segment.angularVelocity.x, segment.angularVelocity.y, segment.angularVelocity.z};
    IntermediateNailBufferTriangleFlatRasterizer flat(buffer);
    IntermediateNailBufferTriangleSmoothedRasterizer smoothed(buffer);
    IntermediateNailBufferSweepTriangleRasterizer sweep(buffer, linear, angular);
    const int d = buffer.GetNailDirection();
    const double lo = m_stockBox[d], hi = m_stockBox[d + 3];
    // The body triangles come first in the list and the others follow, so comparing an index with
    // the body count is enough to tell them apart.
    const std::vector<qnvSweepTriangle>& triangles = m_intersector.GetTriangles();
    const std::size_t body = static_cast<std::size_t>(m_intersector.GetBodyTriangleCount());
    const auto f = [](const Vector& v) { return FPoint(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)); };
    std::uint64_t points = 0;
    // The grid frame's axes are fixed per direction.
    const std::uint8_t slotBit = static_cast<std::uint8_t>(1u << buffer.GetInterleaving().divisionNumber);
    // Repeats the slot's bit in all eight bytes, so that one AND tests eight masks. Slot 2 has bit
    // 4, which gives 0x04 in each byte; a zero result means that none of the eight triangles
    // reaches this slot.
    const std::uint64_t slotBits = 0x0101010101010101ull * slotBit;
    const std::size_t count = triangles.size();
    const auto scan = [&](auto direction)
    {
        constexpr int D = decltype(direction)::value;
        for (std::size_t i = 0; i < count; ++i)
        {
            if (slotMasks != nullptr)
            {
                // Most triangles reach no slot of this buffer: eight at a time.
                std::uint64_t eight;
                while (i + 8 <= count && (std::memcpy(&eight, slotMasks + i, 8), (eight & slotBits) == 0))
                    i += 8;
                // The skipping may have run to the end of the list, for instance with 16 triangles
                // and no hit, where i goes 0, 8, 16. This has to be tested before the mask or the
                // triangle is read.
                if (i >= count)
                    break;
                // A block of eight that was not skipped has at least one hit, but not necessarily
                // at this index.
                if ((slotMasks[i] & slotBit) == 0)
                    continue;
            }
            const qnvSweepTriangle& t = triangles[i];
            const FPoint a = f(t.position[0]), b = f(t.position[1]), c = f(t.position[2]);
            const double h0 = Component<D>(t.position[0]), h1 = Component<D>(t.position[1]),
                         h2 = Component<D>(t.position[2]);
            // A triangle that lies wholly beyond the stock along the nails is still rasterized,
            // but by the flat rasterizer, which takes no normals. With the stock from 0 to 50,
            // heights 60, 70, 80 go that way, while 40, 60, 70 overlap and take the path with
            // normals.
            if (std::max(std::max(h0, h1), h2) >= lo && std::min(std::min(h0, h1), h2) <= hi)
            {
                // The sweep rasterizer was built with the angular and linear velocity of the
                // current segment and serves only the triangles after the body ones.
                IntermediateNailBufferTriangleSmoothedRasterizer& r = i < body ? smoothed : sweep;
                if (r.RasterizeTriangle(a, b, c, f(t.normal[0]), f(t.normal[1]), f(t.normal[2])))
                    points += static_cast<std::uint64_t>(r.GetTarget().count);
            }
            else if (flat.RasterizeTriangle(a, b, c))
                points += static_cast<std::uint64_t>(flat.GetTarget().count);
        }
    };
    if (d == 0)
        scan(std::integral_constant<int, 0>());
    else if (d == 1)
        scan(std::integral_constant<int, 1>());
    else
        scan(std::integral_constant<int, 2>());
    // The points are summed locally and added once per call, so the threads do not contend for the
    // counter at each triangle.
    g_points += points;
}

// Sets bit s of masks[i] when triangle i may reach a grid row g with g % slots == s, judged by its
// bounding box. The answer may name too many slots, which costs only time, but must not miss one,
// as RasterizeTriangles would then skip the triangle. A mask has eight bits, so slots may not
// exceed 8.
void qnvGrindingSimulation::ComputeSlotMasks(const qnvExtFieldWorkpiece& workpiece,
                                             const std::vector<qnvSweepTriangle>& triangles, int d, std::int32_t slots,
                                             std::size_t begin, std::size_t end, std::uint8_t* masks)
{
    // The rasterisers take the vertices as floats and find rows and columns
    // by division: the bounds are widened past four float roundings, the
    // grid indices by a hair past the products' error.
    constexpr double kRelative = 2.4e-7, kHair = 1e-6, kLimit = 1e9;
    const qnvListSurface& surface = workpiece.GetSurface(d);
    const ArdevalUtil::qnFieldCoordinateScaling& columns = surface.GetScalingU();
    const ArdevalUtil::qnFieldCoordinateScaling& rows = surface.GetScalingV();
    // The axes follow cyclically: for d = 1 the columns run along z and the rows along x. The
    // template constants U and V below must keep the same order.
    const int u = (d + 1) % 3, v = (d + 2) % 3;
    // The rasterisers' window: the grid nodes within the stock box, as they find it.
    const bool world = workpiece.HasWorldBox();
    const cadcam::qnTPoint3d<float> boxMin = world ? workpiece.GetWorldBoxMin() : workpiece.GetFieldBox().min;
    const cadcam::qnTPoint3d<float> boxMax = world ? workpiece.GetWorldBoxMax() : workpiece.GetFieldBox().max;
    const auto axis = [](const cadcam::qnTPoint3d<float>& p, int k) { return k == 0 ? p.x : (k == 1 ? p.y : p.z); };
    // Gives the first node at or past a coordinate. The window's last node is the one before the
    // first node at or past the upper bound, so a node exactly on that bound is left out: with
    // origin 0, spacing 0.5 and a box from 1.2 to 3.0 the window is 3 to 5.
    const auto node = [](float at, const ArdevalUtil::qnFieldCoordinateScaling& s)
    { return std::ceil((at - static_cast<double>(s.origin)) / static_cast<double>(s.spacing)); };
    const auto first = [&node](float at, const ArdevalUtil::qnFieldCoordinateScaling& s)
    { return std::max(0.0, node(at, s)); };
    const auto last = [&node](float at, const ArdevalUtil::qnFieldCoordinateScaling& s)
    { return std::min(static_cast<double>(s.count), node(at, s)) - 1.0; };
    const double c0Window = first(axis(boxMin, u), columns), c1Window = last(axis(boxMax, u), columns);
    const double g0Window = first(axis(boxMin, v), rows), g1Window = last(axis(boxMax, v), rows);
    const double columnScale = 1.0 / columns.spacing, columnShift = columns.origin / columns.spacing;
    const double rowScale = 1.0 / rows.spacing, rowShift = rows.origin / rows.spacing;
    const std::uint8_t all = static_cast<std::uint8_t>((1u << slots) - 1u);
    // The grid indices [first, last] within [lo, hi] widened, clamped to the window; false when none.
    const auto range = [](double lo, double hi, double scale, double shift, double low, double high,
                          std::int64_t& from, std::int64_t& to)
    {
        // Float rounding is relative, so the margin grows with the larger coordinate; the fixed
        // hair covers the error made in index units.
        const double w = kRelative * std::max(std::fabs(lo), std::fabs(hi));
        const double x0 = std::max(low, (lo - w) * scale - shift - kHair);
        const double x1 = std::min(high, (hi + w) * scale - shift + kHair);
        if (!(x0 <= x1) || !(x0 > -kLimit && x1 < kLimit))
            return x0 <= x1 ? (from = 0, to = std::numeric_limits<std::int64_t>::max(), true) : false;
        // The casts round towards zero, so the lower index is lifted to the next node and the
        // upper one kept at or below its bound: 20.4 to 23.2 becomes 21 to 23.
        from = static_cast<std::int64_t>(x0);
        to = static_cast<std::int64_t>(x1);
        from += x0 > static_cast<double>(from) ? 1 : 0;
        to -= x1 < static_cast<double>(to) ? 1 : 0;
        return from <= to;
    };
    // The grid frame's axes are fixed per direction.
    const auto scan = [&](auto direction)
    {
        constexpr int U = (decltype(direction)::value + 1) % 3, V = (decltype(direction)::value + 2) % 3;
        for (std::size_t i = begin; i < end; ++i)
        {
            const qnvSweepTriangle& t = triangles[i];
            const double u0 = Component<U>(t.position[0]), u1 = Component<U>(t.position[1]),
                         u2 = Component<U>(t.position[2]);
            const double v0 = Component<V>(t.position[0]), v1 = Component<V>(t.position[1]),
                         v2 = Component<V>(t.position[2]);
            std::int64_t from = 0, to = 0;
            // The column range only decides whether the triangle meets the window at all; the row
            // range then overwrites from and to, and the slots below are taken from it. The rows
            // must therefore be tested last.
            if (!range(std::min(std::min(u0, u1), u2), std::max(std::max(u0, u1), u2), columnScale, columnShift,
                       c0Window, c1Window, from, to) ||
                !range(std::min(std::min(v0, v1), v2), std::max(std::max(v0, v1), v2), rowScale, rowShift,
                       g0Window, g1Window, from, to))
            {
                masks[i] = 0;
                continue;
            }
            // As many consecutive rows as there are slots hit every slot once: rows 5 to 8 with 4
            // slots give 1, 2, 3, 0.
            if (to - from + 1 >= slots)
            {
                masks[i] = all;
                continue;
            }
            std::uint8_t mask = 0;
            // The window starts at 0 or later, so the remainder cannot be negative. Rows 21 to 23
            // with 4 slots give slots 1, 2 and 3, that is mask 14.
            for (std::int64_t g = from; g <= to; ++g)
                mask = static_cast<std::uint8_t>(mask | (1u << static_cast<unsigned>(g % slots)));
            masks[i] = mask;
        }
    };
    if (d == 0)
        scan(std::integral_constant<int, 0>());
    else if (d == 1)
        scan(std::integral_constant<int, 1>());
    else
        scan(std::integral_constant<int, 2>());
}

// The masks hold three blocks, one per direction, each as long as the triangle list: triangle i of
// direction d lies at d * size + i. The caller provides all three blocks, and calls for ranges
// that do not overlap write separate bytes, so threads can share the array.
void qnvGrindingSimulation::ComputeAllSlotMasks(std::int32_t slots, std::size_t begin, std::size_t end,
                                                std::uint8_t* masks) const
{
    // In blocks that stay in the cache for the three directions' passes.
    constexpr std::size_t kBlock = 2048;
    const std::vector<qnvSweepTriangle>& triangles = m_intersector.GetTriangles();
    for (std::size_t from = begin; from < end; from += kBlock)
        for (int d = 0; d < 3; ++d)
            ComputeSlotMasks(*m_workpiece, triangles, d, slots, from, std::min(end, from + kBlock),
                             masks + static_cast<std::size_t>(d) * triangles.size());
}

// Writes what the buffer has collected into the workpiece and returns whether the stock changed,
// in which case box is widened. The flush itself runs outside the lock so that buffers can flush
// side by side; only the shared group field and the box are updated under it. The serial run
// passes no mutex.
bool qnvGrindingSimulation::Apply(IntermediateNailBuffer& buffer, const qnvExtFieldRenderUpdateProxy& proxy,
                                  double (&box)[6], std::mutex* mutex)
{
    ChangedNails changed;
    const IntermediateNailBuffer::FlushResult r = buffer.Flush(proxy, &changed);
    const int d = buffer.GetNailDirection();
    // The buffers of one direction share its group field.
    std::unique_lock<std::mutex> lock;
    if (mutex != nullptr)
        lock = std::unique_lock<std::mutex>(*mutex);
    // The groups are marked before the early return below, so reported nails are marked even when
    // the flush returns no changed box.
    if (!changed.nails.empty())
    {
        // The next serial cut reads the groups of the single-core structure.
        qnvNailGroupField2d<AirGroup>& groups = m_workpiece->GetNailGroups(d, FieldInterleaving());
        for (const auto& nail : changed.nails)
            groups.MarkGroupChanged(nail.first, nail.second);
    }
    if (!r.changed)
        return false;
    const float origin = buffer.GetNailOrigin();
    double world[6];
    // The flush result is in the buffer's frame: component 2 runs along the nails relative to the
    // nail origin, components 0 and 1 along the next two axes. For d = 1, component 2 goes to y, 0
    // to z and 1 to x.
    world[d] = r.min[2] + origin;
    world[d + 3] = r.max[2] + origin;
    world[(d + 1) % 3] = r.min[0];
    world[(d + 1) % 3 + 3] = r.max[0];
    world[(d + 2) % 3] = r.min[1];
    world[(d + 2) % 3 + 3] = r.max[1];
    Unite(box, world);
    return true;
}

// SimulateProfiles does not load the stock box, the element or the debug levels itself, so they
// are set here first; ExtractProfiles in turn needs the element set.
void qnvGrindingSimulation::Simulate(qnvMoveIntersection::Result& result, const qnvGrindingThreadToolTrace& trace,
                                     const Context& context)
{
    if (context.toolElement == nullptr || !qnGenericToolHelper::IsRevolvedTool(context.toolElement->GetCadcamTool()))
        throw misc::qnException(0, misc::qnstring(L"Grinding is only supported for revolved tools"));
    LoadStockBox();
    SetElement(context.toolElement->GetElementId(), context.additionalToolData);
    m_debugGrinding = qnvEngineDebug::GetInstance()->m_DebugGrinding.value;
    m_debugInterpolation = qnvEngineDebug::GetInstance()->m_DebugGrindingInterpolation.value;

    std::vector<Polyline> profiles;
    ExtractProfiles(profiles);
    SimulateProfiles(result, trace, context, profiles);
}

// The result is reset before anything can return, so a move without profiles or without effect
// leaves flags of 0 and fresh boxes.
void qnvGrindingSimulation::SimulateProfiles(qnvMoveIntersection::Result& result,
                                             const qnvGrindingThreadToolTrace& trace, const Context& context,
                                             const std::vector<Polyline>& profiles)
{
    result = qnvMoveIntersection::Result();
    result.flags = 0;
    result.changedBox = cadcam::qn3dBoundingBox<float>();
    result.profileBox = cadcam::qn2dBoundingBox<float>();
    // RunParallel computes the index of the last profile and relies on the list not being empty.
    if (profiles.empty())
        return;
    BuildPath(trace);
    if (m_debugInterpolation > 0)
        DebugDrawPath();

    // A call from within a parallel region takes the serial form, as the caller's threads are
    // already at work.
    const bool inside = omp_in_parallel() != 0;
    const bool setting = qnvEngineDebug::GetInstance()->m_ParallelGrinding.value;
    m_form = ChooseForm(setting, inside, GetConfiguredThreadCount(), GetNumberOfProcessors());
    // The buffers' flushes call the nail callback from every thread at once;
    // one that refuses that (cutting results, engagement, colliding chunks)
    // keeps one direction and the caller's vectors, so the move runs serially.
    if (context.nailCallback != nullptr && !context.nailCallback->allowsParallelMoves)
        m_form = Form();

    bool changed = false;
    double box[6] = {3e38, 3e38, 3e38, -3e38, -3e38, -3e38};
    BufferVectors buffers = m_workpiece->GetExtFieldStructures().Get(FieldInterleaving()).GetIntermediateNailBuffers();
    m_pairs = m_triangles = 0;
    try
    {
        if (m_form.parallel)
            RunParallel(profiles, context, changed, box);
        else
            RunSerial(profiles, context, changed, box);
    }
    catch (...)
    {
        DropBuffers(buffers);
        throw;
    }
    // Reached only when the run did not throw, so a failed move is not counted here.
    ++g_moves;
    g_pairs += m_pairs;
    g_triangles += m_triangles;
    if (!changed)
        return;
    result.flags = 0x11u;
    // The box is widened in double; the limit of 3e38 lies just below the largest float, so the
    // conversion cannot overflow.
    const auto clamp = [](double v) { return static_cast<float>(std::max(-3e38, std::min(3e38, v))); };
    result.changedBox.min.Set(clamp(box[0]), clamp(box[1]), clamp(box[2]));
    result.changedBox.max.Set(clamp(box[3]), clamp(box[4]), clamp(box[5]));
}

void qnvGrindingSimulation::RunSerial(const std::vector<Polyline>& profiles, const Context& context, bool& changed,
                                      double (&box)[6])
{
    BufferVectors buffers = m_workpiece->GetExtFieldStructures().Get(FieldInterleaving()).GetIntermediateNailBuffers();
    BufferList lists[3];
    for (int d = 0; d < 3; ++d)
    {
        // A parallel move may have left several interleaved buffers here. One buffer covering the
        // whole direction is reused from move to move; anything else is replaced.
        if (buffers[d].size() != 1 || buffers[d][0]->GetInterleaving().divisionCount != 1)
        {
            buffers[d].clear();
            buffers[d].push_back(std::make_shared<IntermediateNailBuffer>(*m_workpiece, d, FieldInterleaving()));
        }
        // Buffers are reused across moves, so the stamp and the callback of the last move have to
        // be replaced each time.
        buffers[d][0]->SetStampRecord(context.stamp);
        buffers[d][0]->SetNailCallback(context.nailCallback);
        lists[d].assign(1, buffers[d][0].get());
    }
    int pass = 0;
    std::vector<std::uint8_t> masks;
    for (const Polyline& polyline : profiles)
        for (const qnvGrindingPathSegment& segment : m_segments)
        {
            if (!m_intersector.Intersect(segment, polyline, kAngularSteps, m_stockBox))
                continue;
            ++m_pairs;
            m_triangles += m_intersector.GetTriangles().size();
            bool pending = false;
            const std::size_t count = m_intersector.GetTriangles().size();
            masks.resize(3 * count);
            // With one slot a mask is 1 or 0, so the masks merely drop the triangles that miss the
            // grid window of a direction.
            ComputeAllSlotMasks(1, 0, count, masks.data());
            for (int d = 0; d < 3; ++d)
            {
                RasterizeTriangles(*lists[d][0], masks.data() + static_cast<std::size_t>(d) * count);
                lists[d][0]->ProcessTouchedNails();
                pending = lists[d][0]->HasConflictNails() || pending;
            }
            // Resolving looks into the buffers of both other directions, so it waits until all
            // three have processed their touched nails. FinishStep comes only after that, for all
            // three.
            if (pending)
                for (int d = 0; d < 3; ++d)
                    lists[d][0]->ResolveConflictNails(lists[(d + 1) % 3], lists[(d + 2) % 3]);
            for (int d = 0; d < 3; ++d)
                lists[d][0]->FinishStep();
            // This form can also run inside the caller's parallel region, where nothing is drawn.
            if (m_debugGrinding > 0 && omp_in_parallel() == 0)
                DebugDrawIntersector(pass);
            ++pass;
        }
    qnvExtFieldRenderUpdateProxy proxies[3];
    qnvExtFieldRenderUpdateProxy::CreateForAllDirections(proxies, *m_workpiece, context.trackRenderChanges);
    // Apply stands on the left of the || so that it runs for every direction; the other way round,
    // the first change would keep the remaining buffers from being flushed.
    for (int d = 0; d < 3; ++d)
        changed = Apply(*lists[d][0], proxies[d], box, nullptr) || changed;
}

// The work items are the 3 * N buffers. An item is handled by one thread at a time, and the
// barriers between the loops keep the phases of a pair in the same order as in RunSerial.
void qnvGrindingSimulation::RunParallel(const std::vector<Polyline>& profiles, const Context& context,
                                        bool& changed, double (&box)[6])
{
    const std::int32_t N = m_form.buffersPerDirection;
    const int W = m_form.threads;
    BufferVectors buffers = m_workpiece->GetExtFieldStructures().Get(FieldInterleaving()).GetIntermediateNailBuffers();
    // This code fills or clears the three lists together, so the size of the first one speaks for
    // all. Buffer j of N is the slot j that the masks refer to.
    if (static_cast<std::int32_t>(buffers[0].size()) != N)
        for (int d = 0; d < 3; ++d)
        {
            buffers[d].clear();
            for (std::int32_t j = 0; j < N; ++j)
                buffers[d].push_back(std::make_shared<IntermediateNailBuffer>(*m_workpiece, d, FieldInterleaving(N, j)));
        }
    BufferList lists[3];
    for (int d = 0; d < 3; ++d)
        for (const auto& buffer : buffers[d])
        {
            buffer->SetStampRecord(context.stamp);
            buffer->SetNailCallback(context.nailCallback);
            lists[d].push_back(buffer.get());
        }

    std::mutex mutex;
    bool applied = false;
    qnvExtFieldRenderUpdateProxy proxies[3];
    qnvExtFieldRenderUpdateProxy::CreateForAllDirections(proxies, *m_workpiece, context.trackRenderChanges);
    const int items = 3 * N;
    std::vector<std::exception_ptr> failures(static_cast<std::size_t>(items));
    // Items count through the buffers of direction 0, then 1, then 2: with N = 4, item 6 is buffer
    // 2 of direction 1.
    const auto buffer = [&lists, N](int i) -> IntermediateNailBuffer& { return *lists[i / N][static_cast<std::size_t>(i % N)]; };
    // Each item keeps its exception; the failed move's first one by item passes on.
    const auto rethrowFirst = [&failures]
    {
        for (const std::exception_ptr& e : failures)
            if (e)
                std::rethrow_exception(e);
    };
    const auto apply = [&](int i)
    {
        // Apply takes and releases the mutex itself. It must return before the lock below, because
        // a std::mutex cannot be locked twice by the same thread.
        IntermediateNailBuffer& b = buffer(i);
        // The flags are set under the mutex, as the box is.
        const bool hit = Apply(b, proxies[b.GetNailDirection()], box, &mutex);
        std::lock_guard<std::mutex> lock(mutex);
        changed = hit || changed;
        applied = true;
    };

    int pass = 0;
    const std::size_t lastPolyline = profiles.size() - 1;
    std::vector<std::uint8_t> masks;
    // Each thread gets its own work space for BuildEnvelope, picked by its thread number. The
    // sizes are set before the region starts, so inside it only the data is used.
    std::vector<std::vector<qnvGrindingIntersector::MappedEnd>> scratch(static_cast<std::size_t>(W));
    for (std::size_t p = 0; p < profiles.size(); ++p)
        for (std::size_t s = 0; s < m_segments.size(); ++s)
        {
            // The surface's pose triangles and envelope are built by the region's threads.
            if (!m_intersector.PrepareSurface(m_segments[s], profiles[p], kAngularSteps, m_stockBox))
                continue;
            for (auto& own : scratch)
                own.resize(2 * m_intersector.GetCharacteristicSegments().size());
            const int steps = m_intersector.GetEnvelopeStepCount();
            const int cells = m_intersector.GetCellCount();
            ++m_pairs;
            m_triangles += m_intersector.GetTriangles().size();
            const bool last = p == lastPolyline && s + 1 == m_segments.size();
            // The list already has its length before the region fills it, and both the masks and
            // the split into pieces rest on this count.
            const std::size_t triangleCount = m_intersector.GetTriangles().size();
            masks.resize(3 * triangleCount);
            std::atomic<bool> pending(false), failed(false);
#pragma omp parallel num_threads(W)
            {
                qnThreadPriorityGuard priority(true);
                // The envelope carries the characteristic curve the cells find.
#pragma omp for schedule(static)
                for (int k = 0; k < W; ++k)
                    m_intersector.BuildBodyCells(static_cast<int>(static_cast<std::int64_t>(cells) * k / W),
                                                 static_cast<int>(static_cast<std::int64_t>(cells) * (k + 1) / W));
#pragma omp for schedule(static)
                // The preceding loop ends with a barrier, so all body cells are done before the
                // envelope starts, and the envelope before the masks are computed. Ten steps on 4
                // threads are split at 0, 2, 5, 7 and 10, without gap or overlap.
                for (int k = 0; k < W; ++k)
                    m_intersector.BuildEnvelope(steps * k / W, steps * (k + 1) / W,
                                                scratch[static_cast<std::size_t>(omp_get_thread_num())].data());
                // Which slots each triangle may reach, every direction, in 3 W pieces of the triangles.
#pragma omp for schedule(static)
                for (int k = 0; k < 3 * W; ++k)
                {
                    const std::size_t pieces = 3 * static_cast<std::size_t>(W);
                    // Rounded up, so the pieces cover the whole list and the last ones may be
                    // short or empty. With W = 4 there are 12 pieces: 100 triangles give pieces of
                    // 9, the last holding one; 20 give pieces of 2, of which the last two are
                    // empty.
                    const std::size_t piece = (triangleCount + pieces - 1) / pieces;
                    const std::size_t begin = std::min(triangleCount, piece * static_cast<std::size_t>(k));
                    ComputeAllSlotMasks(N, begin, std::min(triangleCount, begin + piece), masks.data());
                }
                // An exception must not leave an OpenMP region, so it is stored under its item and
                // thrown again after the region. The flag lets the items that have not started yet
                // be skipped; the loops themselves still run to their end, as every thread has to
                // reach them.
                const auto run = [&](int i, auto&& work)
                {
                    if (failed.load(std::memory_order_relaxed))
                        return;
                    try
                    {
                        work(buffer(i));
                    }
                    catch (...)
                    {
                        failures[static_cast<std::size_t>(i)] = std::current_exception();
                        failed.store(true);
                    }
                };
#pragma omp for schedule(static, 1)
                // The three item loops share the same static schedule, so an item stays on the
                // same thread through rasterizing, resolving and finishing.
                for (int i = 0; i < items; ++i)
                    run(i, [&](IntermediateNailBuffer& b)
                        {
                            RasterizeTriangles(b, masks.data() + static_cast<std::size_t>(b.GetNailDirection()) * triangleCount);
                            b.ProcessTouchedNails();
                            if (b.HasConflictNails())
                                pending.store(true);
                        });
                // The barrier of the loop above comes before this test and nothing sets the flag
                // afterwards, so all threads read the same value. That matters because either all
                // threads of the team or none must enter the loop inside.
                if (pending.load())
                {
#pragma omp for schedule(static, 1)
                    for (int i = 0; i < items; ++i)
                        run(i, [&](IntermediateNailBuffer& b)
                            {
                                const int d = b.GetNailDirection();
                                b.ResolveConflictNails(lists[(d + 1) % 3], lists[(d + 2) % 3]);
                            });
                }
#pragma omp for schedule(static, 1)
                for (int i = 0; i < items; ++i)
                    run(i, [&](IntermediateNailBuffer& b)
                        {
                            b.FinishStep();
                            // On the last pair the flush happens in the same region, straight
                            // after the buffer's own FinishStep, which saves starting the threads
                            // once more.
                            if (last)
                                apply(i);
                        });
            }
            // The failures are read only after the region has ended, when no thread writes them
            // any more. SimulateProfiles catches the exception, drops the buffers and passes it
            // on.
            if (failed.load())
                rethrowFirst();
            if (m_debugGrinding > 0)
                DebugDrawIntersector(pass);
            ++pass;
        }
    if (applied)
        return;
    // The last pair missed the stock: what the earlier pairs collected still goes in.
    qnvExtFieldRenderUpdateProxy second[3];
    qnvExtFieldRenderUpdateProxy::CreateForAllDirections(second, *m_workpiece, context.trackRenderChanges);
    // The apply lambda refers to the array proxies, so the new ones are copied into it.
    std::copy(second, second + 3, proxies);
    std::atomic<bool> failed(false);
#pragma omp parallel num_threads(W)
    {
        qnThreadPriorityGuard priority(true);
#pragma omp for schedule(static, 1)
        for (int i = 0; i < items; ++i)
        {
            if (failed.load(std::memory_order_relaxed))
                continue;
            try
            {
                apply(i);
            }
            catch (...)
            {
                failures[static_cast<std::size_t>(i)] = std::current_exception();
                failed.store(true);
            }
        }
    }
    if (failed.load())
        rethrowFirst();
}

void qnvGrindingSimulation::DebugDrawPath() const
{
    using FPoint = cadcam::qnTPoint3d<float>;
    const auto f = [](const Vector& v) { return FPoint(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)); };
    // A line about every degree of turn, but at least ten per segment, so that a segment with
    // little or no rotation is sampled too.
    const auto samples = [](const qnvGrindingPathSegment& s) { return std::max(10, s.GetStepCount(kGrindingPi / 180.0)); };
    if (m_segments.empty())
        return;
    qnvDebugDrawGroup& group = GetDebugDrawGroup(misc::qnstring(L"grindingPath"), 0);
    group.SetLayer(3);
    // A single segment is drawn in grey with its start; several are drawn in red with a point at
    // each joint and larger ones at both ends of the path.
    if (m_segments.size() == 1)
    {
        const qnvGrindingPathSegment& segment = m_segments.front();
        const int n = samples(segment);
        group.SetLineWidth(1.0f).SetGrey(0.85f);
        for (int i = 0; i < n; ++i)
            group.AddLine(f(segment.Interpolate(double(i) / n).Translation),
                          f(segment.Interpolate(double(i + 1) / n).Translation));
        group.SetGrey(0.75f).AddPoint(f(segment.start.Translation), 5.0f);
    }
    else
    {
        group.SetLineWidth(2.0f);
        for (std::size_t k = 0; k < m_segments.size(); ++k)
        {
            const qnvGrindingPathSegment& segment = m_segments[k];
            const int n = samples(segment);
            group.SetRed(1.0f);
            for (int i = 0; i < n; ++i)
                group.AddLine(f(segment.Interpolate(double(i) / n).Translation),
                              f(segment.Interpolate(double(i + 1) / n).Translation));
            if (k == 0)
                group.SetRed(0.5f).AddPoint(f(segment.start.Translation), 7.0f);
            else
                group.SetRed(0.75f).AddPoint(f(segment.start.Translation), 4.0f);
        }
        group.SetRed(0.5f).AddPoint(f(m_segments.back().end.Translation), 7.0f);
    }
    qnvDebugDrawGroup& current = GetDebugDrawGroup(misc::qnstring(L"grindingPath-currentPos"), 0);
    current.SetLayer(1);
    const FPoint end = f(m_segments.back().end.Translation);
    current.SetColor(1.0f, 1.0f, 0.0f).AddPoint(end, 9.0f);
    current.SetRed(0.5f).AddPoint(end, 13.0f);
}

void qnvGrindingSimulation::DebugDrawIntersector(int pass) const
{
    using FPoint = cadcam::qnTPoint3d<float>;
    const auto f = [](const Vector& v) { return FPoint(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)); };
    qnvDebugDrawGroup& group = GetDebugDrawGroup(misc::qnstring(L"grindingIntersector"), 0);
    // Only the first pass clears the group, so the triangles of all pairs of a move stay visible
    // together. The pass number counts the pairs that gave a surface, not those skipped.
    if (pass == 0)
        group.Clear();
    group.SetLayer(3);
    // Every second pass is drawn at half brightness, so that neighbouring pairs can be told apart.
    const float dim = pass % 2 == 1 ? 0.5f : 1.0f;
    const std::vector<qnvSweepTriangle>& triangles = m_intersector.GetTriangles();
    const std::size_t body = static_cast<std::size_t>(m_intersector.GetBodyTriangleCount());
    for (std::size_t i = 0; i < triangles.size(); ++i)
    {
        const qnvSweepTriangle& t = triangles[i];
        if (i < body)
            group.SetColor(dim, dim * 242.0f / 255.0f, 0.0f);
        else
            group.SetColor(dim, dim * 150.0f / 255.0f, 0.0f);
        group.AddFilledTriangle(f(t.position[0]), f(t.position[1]), f(t.position[2]), f(t.normal[0]), f(t.normal[1]),
                                f(t.normal[2]));
    }
    group.SetLayer(1);
    const ArdevalUtil::qnFieldCoordinateScaling* scalings = m_workpiece->GetFieldScalings();
    // The arrows are twice as long as the widest grid spacing, so their length follows the grid's
    // resolution.
    const double s = 2.0 * std::max({scalings[0].spacing, scalings[1].spacing, scalings[2].spacing});
    // The levels add up: 1 shows the triangles, 2 adds the direction of motion at each vertex and
    // 3 the normals as well.
    if (m_debugGrinding > 1)
    {
        group.SetLineWidth(3.0f).SetRed(1.0f);
        for (const qnvSweepTriangle& t : triangles)
            for (const Vector& p : t.position)
            {
                const Vector v = Normalized(m_intersector.WorldVelocity(p));
                group.AddPoint(f(p), 5.0f).AddLine(f(p), f(p + v * s));
            }
    }
    if (m_debugGrinding >= 3)
    {
        group.SetLineWidth(1.0f).SetBlue(1.0f);
        for (const qnvSweepTriangle& t : triangles)
            for (int k = 0; k < 3; ++k)
                group.AddPoint(f(t.position[k]), 7.0f).AddLine(f(t.position[k]), f(t.position[k] + Normalized(t.normal[k]) * s));
    }
}
} // namespace Ardeval
