// OpenMesh's property arrays grow by a copy of a default vector, which g++
// reports once it is inlined here (clang does not); this unit compiles alone.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "MeshToolStepSupport.h"

#include <qnArdevalCore/collision/qnvVolumeComputation.h>
#include <qnArdevalCore/meshcut/qnvMeshToolElementMesh.h>
#include <qnArdevalCore/meshcut/qnvMeshVolumeSubtractor.h>
#include <qnArdevalCore/meshcut/qnvSegmentSubtraction.h>
#include <qnArdevalCore/meshproc/qnvOpenMeshHelpers.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>
#include <qnArdevalCore/stock/qnvListSurfaceSegment.h>
#include <qnArdevalCore/triangulation/qnvExtFieldRenderUpdateProxy.h>

#include <SolidIntersection/Intersectors/qnvMillingMap.h>
#include <SolidIntersection/Intersectors/qnvNailCallback.h>

#include <qnArdevalUtil/qnvCutInterpolator.h>

#include <mesh/qnTMesh.h>

#include <algorithm>
#include <omp.h>
#include <cmath>
#include <exception>

namespace meshtoolstep
{
using namespace Ardeval;

namespace
{
constexpr float kPi = 3.14159265f;

float Get(const Point& p, int a)
{
    return a == 0 ? p.x : a == 1 ? p.y : p.z;
}

// Sorted, disjoint; touching intervals join, the outer ends keep their steepness.
void Normalize(NailIntervals& list)
{
    // The scan below compares an interval only with the last one kept, which is enough because the
    // starts ascend after this sort.
    std::sort(list.begin(), list.end(), [](const Interval& a, const Interval& b) { return a.from < b.from; });
    std::size_t w = 0;
    for (std::size_t r = 0; r < list.size(); ++r)
    {
        // Works in place, with w counting the intervals kept so far. For example [1, 3], [2, 5],
        // [6, 7] becomes [1, 5], [6, 7]. An interval inside the one before changes nothing, and a
        // longer one brings its own steepness with its end.
        if (w > 0 && list[r].from <= list[w - 1].to)
        {
            if (list[r].to > list[w - 1].to)
            {
                list[w - 1].to = list[r].to;
                list[w - 1].steepTo = list[r].steepTo;
            }
            continue;
        }
        list[w++] = list[r];
    }
    list.resize(w);
}

using Spans = std::vector<std::pair<float, float>>;

// The holes must be sorted by their start, as Normalize leaves them, because the lower bound only
// moves upwards. Material 0 to 10 with holes [2, 3] and [5, 12] gives 0 to 2 and 3 to 5; the
// second hole passes the end, so no tail is added.
Spans Subtract(const Spans& material, const NailIntervals& holes)
{
    Spans out;
    for (const auto& m : material)
    {
        float from = m.first;
        for (const Interval& h : holes)
        {
            if (h.to <= from || h.from >= m.second)
                continue;
            if (h.from > from)
                out.emplace_back(from, h.from);
            from = std::max(from, h.to);
        }
        if (from < m.second)
            out.emplace_back(from, m.second);
    }
    return out;
}

// The pieces where exactly one of the two sets holds material.
Spans Difference(const Spans& a, const Spans& b)
{
    std::vector<float> cuts;
    for (const auto& s : a)
        cuts.insert(cuts.end(), {s.first, s.second});
    for (const auto& s : b)
        cuts.insert(cuts.end(), {s.first, s.second});
    // Between two neighbouring cut heights neither set changes, so a test at the midpoint decides
    // for the whole piece.
    std::sort(cuts.begin(), cuts.end());
    const auto inside = [](const Spans& s, float x)
    {
        for (const auto& p : s)
            if (p.first < x && x < p.second)
                return true;
        return false;
    };
    Spans out;
    for (std::size_t k = 0; k + 1 < cuts.size(); ++k)
    {
        const float lo = cuts[k], hi = cuts[k + 1];
        // Pieces this thin are rounding, and their midpoint could fall on an end.
        if (hi - lo <= 1e-6f)
            continue;
        const float mid = 0.5f * (lo + hi);
        if (inside(a, mid) != inside(b, mid))
        {
            // Adjoining pieces are joined, so that Compare measures the full reach of a difference
            // and not fragments that would each fit the slack.
            if (!out.empty() && out.back().second == lo)
                out.back().second = hi;
            else
                out.emplace_back(lo, hi);
        }
    }
    return out;
}

double Length(const Spans& s)
{
    double sum = 0.0;
    for (const auto& p : s)
        sum += double(p.second) - double(p.first);
    return sum;
}

// The order by nail and then by height puts a nail's hits side by side and ascending, which the
// pairing in CastSweep relies on.
struct Crossing
{
    std::int32_t nail;
    float height;
    float steep;
    bool operator<(const Crossing& o) const { return nail < o.nail || (nail == o.nail && height < o.height); }
};
} // namespace

// The profile must run from bottom to top, or the faces turn inwards, and needs three points or
// more since the n - 2 inner ones form the rings. The radii of the first and last points are
// ignored. The result is a closed surface, which the casting of nails depends on.
Triangles Revolve(const std::vector<std::pair<float, float>>& profile, int segments)
{
    Triangles t;
    const std::size_t n = profile.size();
    // Profile ends on the axis become single vertices.
    const std::uint32_t bottom = 0;
    t.points.emplace_back(0.0f, 0.0f, profile.front().second);
    for (int s = 0; s < segments; ++s)
    {
        // The turn by 0.31 of a segment keeps ring vertices off the planes x = 0 and y = 0 for any
        // segment count. With 40 segments they stand at 2.79, 11.79, 20.79 degrees and so on.
        const float a = 2.0f * kPi * (static_cast<float>(s) + 0.31f) / static_cast<float>(segments);
        for (std::size_t k = 1; k + 1 < n; ++k)
            t.points.emplace_back(profile[k].first * std::cos(a), profile[k].first * std::sin(a), profile[k].second);
    }
    const std::uint32_t top = static_cast<std::uint32_t>(t.points.size());
    t.points.emplace_back(0.0f, 0.0f, profile.back().second);
    const std::uint32_t ring = static_cast<std::uint32_t>(n - 2);
    // Index of profile point k on ring column s. The remainder closes the last segment onto the
    // first. With five profile points a column has three vertices, so at(2, 1) is 1 + 2 * 3 + 0 =
    // 7.
    const auto at = [&](int s, std::size_t k) { return 1u + static_cast<std::uint32_t>(s % segments) * ring + static_cast<std::uint32_t>(k - 1); };
    for (int s = 0; s < segments; ++s)
    {
        t.faces.push_back({bottom, at(s + 1, 1), at(s, 1)});
        for (std::size_t k = 1; k + 2 < n; ++k)
        {
            t.faces.push_back({at(s, k), at(s + 1, k), at(s + 1, k + 1)});
            t.faces.push_back({at(s, k), at(s + 1, k + 1), at(s, k + 1)});
        }
        t.faces.push_back({top, at(s, n - 2), at(s + 1, n - 2)});
    }
    return t;
}

// The tip is at the origin and the arc ends at (radius, radius), from where the shank rises to the
// length. The length must be greater than the radius, otherwise the wall has no height or folds
// back.
Triangles BallEnd(float radius, float length, int segments, int arcSteps)
{
    std::vector<std::pair<float, float>> p;
    for (int k = 0; k <= arcSteps; ++k)
    {
        const float a = -0.5f * kPi + 0.5f * kPi * static_cast<float>(k) / static_cast<float>(arcSteps);
        p.emplace_back(radius * std::cos(a), radius + radius * std::sin(a));
    }
    p.emplace_back(radius, length);
    p.emplace_back(0.0f, length);
    return Revolve(p, segments);
}

// The flat bottom reaches out to radius - corner and the arc goes on from there: radius 3 and
// corner 1 give a flat of 2 and an arc up to (3, 1). The corner must be smaller than the radius,
// or the first ring shrinks to a point.
Triangles TorusEnd(float radius, float corner, float length, int segments, int arcSteps)
{
    std::vector<std::pair<float, float>> p;
    p.emplace_back(0.0f, 0.0f);
    for (int k = 0; k <= arcSteps; ++k)
    {
        const float a = -0.5f * kPi + 0.5f * kPi * static_cast<float>(k) / static_cast<float>(arcSteps);
        p.emplace_back(radius - corner + corner * std::cos(a), corner + corner * std::sin(a));
    }
    p.emplace_back(radius, length);
    p.emplace_back(0.0f, length);
    return Revolve(p, segments);
}

// With the neck thinner than the disc the shape is not convex: a ledge at the given height looks
// upwards, and a vertical nail near the rim is inside the tool from 0 to height only.
Triangles TSlotCutter(float radius, float height, float neck, float length, int segments)
{
    return Revolve({{0.0f, 0.0f}, {radius, 0.0f}, {radius, height}, {neck, height}, {neck, length}, {0.0f, length}},
                   segments);
}

Triangles Cube(float half)
{
    return BoxTool(Point(-half, -half, -half), Point(half, half, half));
}

Triangles BoxTool(const Point& lo, const Point& hi)
{
    Triangles t;
    // The bits of k choose the corner: 1 for x, 2 for y, 4 for z. Corner 5 is (hi.x, lo.y, hi.z).
    // The quads below are wound to look outwards, which holds as long as lo is below hi on each
    // axis.
    for (int k = 0; k < 8; ++k)
        t.points.emplace_back(k & 1 ? hi.x : lo.x, k & 2 ? hi.y : lo.y, k & 4 ? hi.z : lo.z);
    const std::uint32_t quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& q : quads)
    {
        t.faces.push_back({q[0], q[1], q[2]});
        t.faces.push_back({q[0], q[2], q[3]});
    }
    return t;
}

ToolMesh MakeToolMesh(const Triangles& triangles, bool createdWithTolerance, float tolerance)
{
    cadcam::qnTMesh<float>::PointVector points(triangles.points.begin(), triangles.points.end());
    cadcam::qnTMesh<float>::TriangleVector faces;
    for (const auto& f : triangles.faces)
        faces.emplace_back(f[0], f[1], f[2], Point(0, 0, 1));
    const cadcam::qnTMesh<float> mesh(points, faces, measures::qnUnitsFactory::Millimeters);
    qnvMeshToolElementMesh* record = new qnvMeshToolElementMesh;
    ToolMesh pointer(record);
    ConvertToOpenMesh(mesh, record->mesh);
    record->createdWithTolerance = createdWithTolerance;
    record->tolerance = tolerance;
    // Runs after the mesh and both tolerance fields are filled, since it is given nothing but the
    // record.
    FinishMeshToolElementMesh(*record);
    // The mesh volume road shades by vertex normals.
    record->mesh.request_vertex_normals();
    // Writes into the property that the request above allocates, so the two calls cannot change
    // places.
    record->mesh.update_vertex_normals();
    return pointer;
}

std::unique_ptr<qnvExtFieldWorkpiece> MakeBlockStock(const Point& lo, const Point& hi, float spacing)
{
    auto stock = std::make_unique<qnvExtFieldWorkpiece>();
    stock->SetDirectionMode(true);
    stock->InitializeFromGeometry(qnvInitStockCube(lo, hi), 0.0f, qnvExtFieldWorkpiece::Box(), spacing,
                                  qnvExtFieldWorkpiece::Box());
    return stock;
}

// Removes the tool's volume at one pose, without a move: the mesh is rasterised into a segment of
// nails, which is then subtracted from the stock direction by direction.
void SubtractToolAt(qnvExtFieldWorkpiece& stock, const qnvMeshToolElementMesh& tool, const Frame& frame)
{
    cadcam::qn3dBoundingBox<float> box;
    for (const auto v : tool.mesh.vertices())
    {
        const auto& p = tool.mesh.point(v);
        box.AddPoint(Quat::Rotate(frame.orientation, Point(p[0], p[1], p[2])) + frame.position);
    }
    // Two spacings on each side, 0.5 at a spacing of 0.25, so that nails next to the tool's
    // outermost points belong to the segment.
    const float grow = 2.0f * stock.GetMaxSpacing();
    box.Inflate(grow, grow, grow);
    qnvExtFieldWorkpiece::Scaling x, y, z;
    stock.GetFieldScaling(x, y, z);
    qnvExtFieldSegment segment(x, y, z, box);
    MeshVolumeSubtraction::MoveInfo move;
    move.moveIndex = 0;
    const FieldInterleaving all(1, 0);
    MeshVolumeSubtraction::RasterizeMeshToExtFieldSegment(tool.mesh, frame, segment, all, move);
    qnvExtFieldRenderUpdateProxy proxies[3];
    qnvNailCallbackDoNothing nothing;
    // The three surfaces describe the same solid, so the tool has to leave each of them. Skipping
    // a direction would make them disagree.
    SubtractSegmentNailDir2(stock, segment.GetSegment(2), 1e-5f, all, proxies[2], true, nothing);
    SubtractSegmentNailDir1(stock, segment.GetSegment(1), 1e-5f, all, proxies[1], true, nothing);
    SubtractSegmentNailDir0(stock, segment.GetSegment(0), 1e-5f, all, proxies[0], true, nothing);
    // The stock was changed directly, so the volume kept for this region has to be computed
    // afresh.
    qnvVolumeComputation::Invalidate(stock, box);
}

// Calls AddMove once per thread on the same entry, each with its own division, and merges the
// results under a lock. The stock is split for the team before the region and set back to a single
// thread after it.
qnvMoveIntersection::Result AddMoveOnTeam(qnvExtFieldWorkpiece& stock, MillingMapEntry& entry, const Frame& start,
                                          const Frame& end, int threads, bool track, std::int32_t moveIndex,
                                          bool noBuffering, float applyTolerance)
{
    qnvMoveIntersection::Result merged;
    MeshVolumeSubtraction::MoveInfo info;
    info.moveIndex = moveIndex;
    if (threads > 1)
        stock.SetInterleaving(static_cast<std::uint64_t>(threads), true);
    std::exception_ptr error;
#pragma omp parallel num_threads(threads)
    {
        try
        {
            const qnvMoveIntersection::Result result = entry.stepBuffer.AddMove(
                stock, entry, start, end, track, FieldInterleaving(threads, omp_get_thread_num()), info, noBuffering,
                applyTolerance);
#pragma omp critical(meshToolStepSupportMerge)
            merged.Merge(result);
        }
        catch (...)
        {
#pragma omp critical(meshToolStepSupportMerge)
            error = std::current_exception();
        }
    }
    // Comes before the rethrow, so that a failed move also hands the stock back in its
    // single-threaded state.
    if (threads > 1)
        stock.SetSingleThreaded(true);
    if (error)
        std::rethrow_exception(error);
    if (merged.changedBox.IsInitialized())
        qnvVolumeComputation::Invalidate(stock, merged.changedBox);
    return merged;
}

bool FlushEntry(qnvExtFieldWorkpiece& stock, MillingMapEntry& entry)
{
    return entry.stepBuffer.Flush(stock);
}

// For each pose the vertices are placed, the triangles are projected along each axis onto the nail
// grid, and the heights found are paired into inside intervals. The union over the poses is what
// the sweep should remove. Of the stock only its grid is read, so the result does not depend on
// what is already cut.
SweptNails CastSweep(const qnvExtFieldWorkpiece& stock, const qnvMeshToolElementMesh& tool,
                     const std::vector<std::pair<Frame, Frame>>& moves, int posesPerMove)
{
    SweptNails swept;
    std::vector<Point> local;
    std::vector<std::array<int, 3>> faces;
    for (const auto v : tool.mesh.vertices())
    {
        const auto& p = tool.mesh.point(v);
        local.emplace_back(p[0], p[1], p[2]);
    }
    for (const auto f : tool.mesh.faces())
    {
        std::array<int, 3> c{};
        int k = 0;
        for (const auto v : tool.mesh.fv_range(f))
            c[static_cast<std::size_t>(k++)] = v.idx();
        faces.push_back(c);
    }
    for (int d = 0; d < 3; ++d)
    {
        const qnvListSurface& s = stock.GetSurface(d);
        swept.nails[static_cast<std::size_t>(d)].assign(
            static_cast<std::size_t>(s.GetCountU()) * static_cast<std::size_t>(s.GetScalingV().count), NailIntervals());
    }
    std::vector<Point> placed(local.size());
    std::vector<Crossing> crossings;
    // Both ends count, so 1000 poses per move are in fact 1001 and a move of equal frames still
    // casts its one position.
    for (const auto& move : moves)
        for (int k = 0; k <= posesPerMove; ++k)
        {
            const float t = static_cast<float>(k) / static_cast<float>(posesPerMove);
            const Frame pose(move.first.position + (move.second.position - move.first.position) * t,
                             Quat::Slerp(move.first.orientation, move.second.orientation, t,
                                         ArdevalUtil::kMoveSlerpThreshold));
            for (std::size_t v = 0; v < local.size(); ++v)
                placed[v] = Quat::Rotate(pose.orientation, local[v]) + pose.position;
            for (int d = 0; d < 3; ++d)
            {
                const qnvListSurface& s = stock.GetSurface(d);
                const auto& su = s.GetScalingU();
                const auto& sv = s.GetScalingV();
                // The other two axes in cyclic order: direction 2 has u = x and w = y, direction 0
                // has u = y and w = z, direction 1 has u = z and w = x.
                const int u = (d + 1) % 3, w = (d + 2) % 3;
                // Off the grid lines by a fraction of a spacing, so no line passes a vertex or an edge exactly.
                const float du = 1.3e-4f * su.spacing, dv = 0.7e-4f * sv.spacing;
                crossings.clear();
                for (const auto& f : faces)
                {
                    const Point& a = placed[static_cast<std::size_t>(f[0])];
                    const Point& b = placed[static_cast<std::size_t>(f[1])];
                    const Point& c = placed[static_cast<std::size_t>(f[2])];
                    const float au = Get(a, u), av = Get(a, w), bu = Get(b, u), bv = Get(b, w), cu = Get(c, u),
                                cv = Get(c, w);
                    // Twice the signed area of the projected triangle. Zero means the face is
                    // parallel to the nails and gives no crossing; skipping it also avoids the
                    // division below. The sign cancels in the weights, so both windings work.
                    const float area = (bu - au) * (cv - av) - (bv - av) * (cu - au);
                    if (area == 0.0f)
                        continue;
                    const Point n = (b - a).Cross(c - a);
                    // The sine of the angle between nail and face: 1 where the nail meets the face
                    // squarely, near 0 where it grazes it and a small sideways error moves the
                    // height a lot.
                    const float steep = std::fabs(Get(n, d)) / std::sqrt(n.Dot(n));
                    // First and last nails under the triangle's box, clamped to the grid. Leaving
                    // the small shift aside, u from 1.1 to 1.9 at spacing 0.25 and origin 0 gives
                    // ceil(4.4) = 5 to floor(7.6) = 7. A triangle between two nails gives an empty
                    // range.
                    const int i0 = std::max(0, static_cast<int>(std::ceil((std::min({au, bu, cu}) - su.origin - du) / su.spacing)));
                    const int i1 = std::min(su.count - 1, static_cast<int>(std::floor((std::max({au, bu, cu}) - su.origin - du) / su.spacing)));
                    const int j0 = std::max(0, static_cast<int>(std::ceil((std::min({av, bv, cv}) - sv.origin - dv) / sv.spacing)));
                    const int j1 = std::min(sv.count - 1, static_cast<int>(std::floor((std::max({av, bv, cv}) - sv.origin - dv) / sv.spacing)));
                    for (int j = j0; j <= j1; ++j)
                        for (int i = i0; i <= i1; ++i)
                        {
                            const float pu = su.GetCoordinate(i) + du, pv = sv.GetCoordinate(j) + dv;
                            const float l0 = ((bu - pu) * (cv - pv) - (bv - pv) * (cu - pu)) / area;
                            const float l1 = ((cu - pu) * (av - pv) - (cv - pv) * (au - pu)) / area;
                            const float l2 = 1.0f - l0 - l1;
                            // The weights add up to 1 and none is negative inside the triangle. A
                            // point right on a shared edge would count for both faces and upset
                            // the pairing, which is why the lines are shifted.
                            if (l0 < 0.0f || l1 < 0.0f || l2 < 0.0f)
                                continue;
                            const float h = l0 * Get(a, d) + l1 * Get(b, d) + l2 * Get(c, d);
                            crossings.push_back(Crossing{i + j * su.count, h, steep});
                        }
                }
                std::sort(crossings.begin(), crossings.end());
                auto& nails = swept.nails[static_cast<std::size_t>(d)];
                for (std::size_t r = 0; r < crossings.size();)
                {
                    std::size_t e = r;
                    while (e < crossings.size() && crossings[e].nail == crossings[r].nail)
                        ++e;
                    NailIntervals& list = nails[static_cast<std::size_t>(crossings[r].nail)];
                    // On a closed mesh the ascending hits alternate between entering and leaving,
                    // so they are taken in twos. A last hit without a partner is dropped.
                    for (std::size_t q = r; q + 1 < e; q += 2)
                        list.push_back(Interval{crossings[q].height, crossings[q + 1].height, crossings[q].steep,
                                                crossings[q + 1].steep});
                    // Joining after each pose keeps the lists short, as neighbouring poses overlap
                    // nearly everywhere, and leaves them sorted and disjoint as Subtract expects.
                    Normalize(list);
                    r = e;
                }
            }
        }
    return swept;
}

// Nails are laid out as i + j * count, the same as in CastSweep, so that Compare can use one index
// for both. An absent nail becomes an empty list, the same as one without material.
StockNails ReadNails(const qnvExtFieldWorkpiece& stock)
{
    StockNails out;
    for (int d = 0; d < 3; ++d)
    {
        const qnvListSurface& s = stock.GetSurface(d);
        const int nu = s.GetCountU(), nv = s.GetScalingV().count;
        auto& nails = out[static_cast<std::size_t>(d)];
        nails.assign(static_cast<std::size_t>(nu) * static_cast<std::size_t>(nv), {});
        for (int j = 0; j < nv; ++j)
            for (int i = 0; i < nu; ++i)
            {
                const qnvSurfaceElementList* nail = s.GetNail(i, j);
                if (nail == nullptr)
                    continue;
                auto& spans = nails[static_cast<std::size_t>(i + j * nu)];
                // A nail's elements alternate between the start and the end of material. The base
                // offset turns their heights into the world coordinates the oracle uses.
                for (std::size_t k = 0; k + 1 < nail->size(); k += 2)
                    spans.emplace_back(s.GetBaseOffset() + (*nail)[k].height,
                                       s.GetBaseOffset() + (*nail)[k + 1].height);
            }
    }
    return out;
}

Comparison Compare(const StockNails& initial, const StockNails& cut, const SweptNails& swept, float slack)
{
    Comparison c;
    // About 0.174, the sine of 10 degrees: ends met at a flatter angle than this are counted apart
    // from the failures.
    const float grazing = std::sin(10.0f * kPi / 180.0f);
    for (std::size_t d = 0; d < 3; ++d)
        for (std::size_t n = 0; n < initial[d].size(); ++n)
        {
            const NailIntervals& holes = swept.nails[d][n];
            const Spans expected = Subtract(initial[d][n], holes);
            const Spans& actual = cut[d][n];
            c.removedOracle += Length(initial[d][n]) - Length(expected);
            c.removedStock += Length(initial[d][n]) - Length(actual);
            // Skips nails that neither the oracle nor the stock touched; their lengths are already
            // in the sums. A nail that lost material where the oracle has no hole goes on, finds
            // no swept end and counts as failed.
            if (holes.empty() && initial[d][n] == actual)
                continue;
            ++c.nailsChecked;
            float worst = 0.0f;
            bool steepEnds = true;
            for (const auto& diff : Difference(expected, actual))
            {
                // The nearest swept end to the piece, and how far the piece reaches from it.
                float best = 3e38f, steep = 1.0f;
                for (const Interval& h : holes)
                    for (const auto& end : {std::make_pair(h.from, h.steepFrom), std::make_pair(h.to, h.steepTo)})
                    {
                        // The farther end of the piece counts, so a long piece that merely begins
                        // at a swept end is still a miss. With a swept end at 5.0, a piece from
                        // 5.0 to 5.015 reaches 0.015 and passes a slack of 0.02.
                        const float reach = std::max(std::fabs(diff.first - end.first), std::fabs(diff.second - end.first));
                        if (reach < best)
                        {
                            best = reach;
                            steep = end.second;
                        }
                    }
                if (best > slack)
                {
                    worst = std::max(worst, best);
                    steepEnds = steepEnds && steep >= grazing;
                }
            }
            if (worst == 0.0f)
                continue;
            // A single piece over the slack whose nearest end is grazing moves the whole nail to
            // the grazing count, and its miss does not enter worstMiss.
            if (!steepEnds)
                ++c.nailsGrazing;
            else
            {
                ++c.nailsFailed;
                c.worstMiss = std::max(c.worstMiss, worst);
            }
        }
    return c;
}
} // namespace meshtoolstep
