// The surface of real three-direction stocks (cut through the facade) as
// the render road extracts it, against an independent mesh checker: exact
// vertex merge by position, edge-use counts and orientation, the enclosed
// volume by the divergence theorem against the nails' material, nail end
// points on the surface, ray parity against the z nails' material test; the
// same triangles with 1 and 8 threads; the STL file read back by the mesh
// library's reader; the mesh handler and the OpenMesh converter alike.
#include "engine/EngineTestSupport.h"
#include "simulation/ThreeAxisRoadSetup.h"
#include "triangulation/CollectTriangleHarness.h"

// OpenMesh's property arrays trip a false positive of the optimiser's
// uninitialised-use analysis once inlined here (g++ only; clang does not).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/qnPrimitivesHandler.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/engine/qnvOpenMeshTypes.h>
#include <qnArdevalCore/engine/qnvRenderTrianglesToOpenMeshConverter.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/triangulation/qnvCollectTriangle.h>

#include <mesh/qnSTLReader.h>
#include <mesh/qnTMesh.h>
#include <misc/qnFileName.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace collect_triangle_oracle_test
{

namespace CollectTriangleOracleTest
{
using namespace Ardeval;
using P = cadcam::qnTPoint3d<float>;
using Key = std::array<float, 3>;

// ---------------------------------------------------------------- mesh checker

struct Tri
{
    // Corner positions exactly as the builder gives them, in its winding order; CheckMesh matches
    // them bit for bit and takes the orientation from the order.
    Key p[3];
};

// Every triangle the road hands over, by sub-volume.
class RecordingHandler final : public qnPrimitivesHandler
{
public:
    // Appends and clears nothing, so a handler that served two passes would hold both meshes on
    // top of each other. The tests therefore use a fresh handler for each pass.
    void HandlePrimitives(qnvCollectTriangle& ct) override
    {
        // Has to come before the loop below, which reads the triangle list.
        ct.builder.TriangulateCycleCollection();
        // The lookup creates the entry even when no triangle follows, so a sub-volume that yields
        // nothing still counts when two passes are compared by map size.
        std::vector<Tri>& out = bySubVolume[{ct.subVolumeIndex[0], ct.subVolumeIndex[1], ct.subVolumeIndex[2]}];
        for (const Brenvik::CubeTriangle& t : ct.builder.GetTriangleList().GetTriangles())
        {
            Tri r;
            for (int k = 0; k < 3; ++k)
                r.p[k] = {t.vertices[k].position[0], t.vertices[k].position[1], t.vertices[k].position[2]};
            out.push_back(r);
            all.push_back(r);
        }
    }
    std::map<std::array<int, 3>, std::vector<Tri>> bySubVolume;
    // The same triangles in order of arrival. A comparison between passes goes by sub-volume
    // instead, which does not depend on the order in which they are handed over.
    std::vector<Tri> all;
};

// What CheckMesh finds. The two counts at the top include degenerate triangles and their corners,
// while the edge figures, the volume and the area leave them out.
struct MeshReport
{
    std::size_t triangles = 0;
    std::size_t vertices = 0;
    // Counted per directed edge: an open edge adds one, since its reverse has no entry, but an
    // edge used twice one way and once the other adds two.
    std::size_t badEdges = 0;
    // The bad edges used more than once in one direction and not at all in the other, as when two
    // neighbours wind opposite ways.
    std::size_t misoriented = 0;
    std::vector<std::pair<Key, Key>> openEdges;
    // Signed: positive when the triangles wind counter-clockwise seen from outside, negative for a
    // mesh turned inside out.
    double volume = 0.0;
    double area = 0.0;
};

// Hashes the float bits without rounding, so points one float step apart stay separate vertices
// and a gap that small shows up as an open edge.
struct KeyHash
{
    std::size_t operator()(const Key& k) const
    {
        std::uint32_t b[3];
        std::memcpy(b, k.data(), sizeof b);
        return std::size_t(b[0]) * 73856093u ^ std::size_t(b[1]) * 19349663u ^ std::size_t(b[2]) * 83492791u;
    }
};

// Numbers the distinct corners, counts each directed edge and expects one use each way. A closed
// tetrahedron has 12 directed edges, each paired with its reverse, hence no bad edge; without one
// face 9 remain, 3 of them lacking a reverse, so badEdges and openEdges both give 3.
MeshReport CheckMesh(const std::vector<Tri>& triangles)
{
    MeshReport r;
    r.triangles = triangles.size();
    std::unordered_map<Key, std::uint32_t, KeyHash> ids;
    // Hands out 0, 1, 2 and so on. For a known corner emplace changes nothing and the earlier
    // number comes back.
    const auto id = [&](const Key& k)
    { return ids.emplace(k, std::uint32_t(ids.size())).first->second; };
    // Directed edge uses.
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> directed;
    std::vector<Key> points;
    for (const Tri& t : triangles)
    {
        std::uint32_t v[3];
        for (int k = 0; k < 3; ++k)
        {
            v[k] = id(t.p[k]);
            // A number equal to the size of points was handed out just now. Appending at that
            // moment keeps points[i] the position of vertex i, which the open edges need later.
            if (v[k] == points.size())
                points.push_back(t.p[k]);
        }
        // Two equal corners make a triangle without area. Were it counted, corners 4, 4, 9 would
        // add uses of 4-9 and 9-4 to an edge its two neighbours already pair up, and a closed mesh
        // would look faulty.
        if (v[0] == v[1] || v[1] == v[2] || v[0] == v[2])
            continue;
        for (int k = 0; k < 3; ++k)
            ++directed[{v[k], v[(k + 1) % 3]}];
        const double a[3] = {t.p[0][0], t.p[0][1], t.p[0][2]}, b[3] = {t.p[1][0], t.p[1][1], t.p[1][2]},
                     c[3] = {t.p[2][0], t.p[2][1], t.p[2][2]};
        const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
        r.area += 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // The signed volume of the tetrahedron from the origin to the triangle: corners (1,0,0),
        // (0,1,0), (0,0,1) give 1/6. Over a closed mesh the parts outside the body cancel; on an
        // open one the sum depends on where the origin lies.
        r.volume += (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                     a[2] * (b[0] * c[1] - b[1] * c[0])) /
                    6.0;
    }
    r.vertices = ids.size();
    for (const auto& e : directed)
    {
        const auto back = directed.find({e.first.second, e.first.first});
        const int reverse = back == directed.end() ? 0 : back->second;
        // A sound edge is used once each way. Two uses in one direction fail even when the reverse
        // exists, which also catches surfaces that meet along a shared edge.
        if (e.second != 1 || reverse != 1)
        {
            ++r.badEdges;
            if (e.second == 1 && reverse == 0)
                r.openEdges.push_back({points[e.first.first], points[e.first.second]});
            if (e.second > 1 && reverse == 0)
                ++r.misoriented;
        }
    }
    return r;
}

// Decides by signs which corner, edge or the face lies nearest, puts the closest point into q and
// measures to it. With a = (0,0,0), b = (1,0,0), c = (0,1,0) and p = (0.25,0.25,2), va is 0.5, vb
// and vc are 0.25, so q = (0.25,0.25,0) and the distance is 2.
double PointTriangleDistance(const Key& pk, const Tri& t)
{
    // Ericson's closest point on a triangle, in double.
    const double p[3] = {pk[0], pk[1], pk[2]};
    double a[3], b[3], c[3];
    for (int i = 0; i < 3; ++i)
    {
        a[i] = t.p[0][i];
        b[i] = t.p[1][i];
        c[i] = t.p[2][i];
    }
    const auto sub = [](const double* x, const double* y, double* o)
    {
        for (int i = 0; i < 3; ++i)
            o[i] = x[i] - y[i];
    };
    const auto dot = [](const double* x, const double* y) { return x[0] * y[0] + x[1] * y[1] + x[2] * y[2]; };
    double ab[3], ac[3], ap[3], bp[3], cp[3], q[3];
    sub(b, a, ab);
    sub(c, a, ac);
    sub(p, a, ap);
    // Writes q, which the distance at the end reads; each branch below calls it exactly once.
    const auto at = [&](const double* base, const double* d1, double s, const double* d2, double t2)
    {
        for (int i = 0; i < 3; ++i)
            q[i] = base[i] + s * d1[i] + t2 * d2[i];
    };
    const double d1 = dot(ab, ap), d2 = dot(ac, ap);
    sub(p, b, bp);
    const double d3 = dot(ab, bp), d4 = dot(ac, bp);
    sub(p, c, cp);
    const double d5 = dot(ab, cp), d6 = dot(ac, cp);
    // Unscaled barycentric weights of a, b and c. A weight at or below zero puts the projection of
    // p on or beyond the edge opposite that corner.
    const double vc = d1 * d4 - d3 * d2, vb = d5 * d2 - d1 * d6, va = d3 * d6 - d5 * d4;
    // The order matters: corners a and b are ruled out before edge ab, c before ac, and bc last,
    // so the face branch is reached only when no corner or edge has claimed the point.
    if (d1 <= 0 && d2 <= 0)
        at(a, ab, 0, ac, 0);
    else if (d3 >= 0 && d4 <= d3)
        at(b, ab, 0, ac, 0);
    else if (vc <= 0 && d1 >= 0 && d3 <= 0)
        at(a, ab, d1 / (d1 - d3), ac, 0);
    else if (d6 >= 0 && d5 <= d6)
        at(c, ab, 0, ac, 0);
    else if (vb <= 0 && d2 >= 0 && d6 <= 0)
        at(a, ab, 0, ac, d2 / (d2 - d6));
    else if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
    {
        // The share of the way from b to c: the two terms are the projections of p onto bc
        // measured from either end, and their sum is the squared length of bc.
        const double w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        double bc[3];
        sub(c, b, bc);
        at(b, bc, w, ac, 0);
    }
    else
    {
        const double denom = 1.0 / (va + vb + vc);
        at(a, ab, vb * denom, ac, vc * denom);
    }
    double d[3];
    sub(p, q, d);
    return std::sqrt(dot(d, d));
}

// Triangles binned on a coarse lattice for distance and ray queries.
class TriangleGrid
{
public:
    // Keeps the address of the vector and stores indices into it, so the vector must outlive the
    // grid and stay unchanged. A triangle is entered in each cell its bounding box touches, which
    // may include cells the triangle itself misses.
    TriangleGrid(const std::vector<Tri>& triangles, double cell) : m_triangles(&triangles), m_cell(cell)
    {
        for (std::size_t t = 0; t < triangles.size(); ++t)
        {
            int lo[3], hi[3];
            Range(triangles[t], lo, hi);
            for (int x = lo[0]; x <= hi[0]; ++x)
                for (int y = lo[1]; y <= hi[1]; ++y)
                {
                    // Entered once per column, outside the z loop; entered per cell, a tall
                    // triangle would be counted several times by one ray and spoil the parity.
                    m_columns[{x, y}].push_back(t);
                    for (int z = lo[2]; z <= hi[2]; ++z)
                        m_cells[{x, y, z}].push_back(t);
                }
        }
    }
    // The distance to the nearest triangle within `limit`, else +infinity.
    double Distance(const Key& p, double limit) const
    {
        double best = INFINITY;
        // Visits the cells the cube of half-width limit touches. With a cell of 0.5, limit 0.1 and
        // x = 1.45 those are columns 2 and 3. A triangle within the limit has its nearest point
        // inside the cube and is thus binned in a visited cell.
        const int lo[3] = {Index(p[0] - limit), Index(p[1] - limit), Index(p[2] - limit)};
        const int hi[3] = {Index(p[0] + limit), Index(p[1] + limit), Index(p[2] + limit)};
        for (int x = lo[0]; x <= hi[0]; ++x)
            for (int y = lo[1]; y <= hi[1]; ++y)
                for (int z = lo[2]; z <= hi[2]; ++z)
                {
                    const auto found = m_cells.find({x, y, z});
                    if (found == m_cells.end())
                        continue;
                    // A triangle binned in several cells is measured again in each, which costs
                    // time but cannot change a minimum.
                    for (std::size_t t : found->second)
                        best = std::min(best, PointTriangleDistance(p, (*m_triangles)[t]));
                }
        // The visited cells also hold triangles farther off than the limit. Their distance is
        // dropped, because a nearer one might lie in a cell that was not visited.
        return best <= limit ? best : INFINITY;
    }
    // The crossings of the ray from p straight up with the triangles.
    int CrossingsUp(const Key& p) const
    {
        // One column is enough: a triangle above or below p has a bounding box over p's x and y,
        // and so is listed here.
        const auto found = m_columns.find({Index(p[0]), Index(p[1])});
        if (found == m_columns.end())
            return 0;
        int count = 0;
        for (std::size_t t : found->second)
        {
            const Tri& tri = (*m_triangles)[t];
            // Barycentric coordinates of (x, y) in the projected triangle.
            const double x = p[0], y = p[1];
            const double x0 = tri.p[0][0], y0 = tri.p[0][1], x1 = tri.p[1][0], y1 = tri.p[1][1],
                         x2 = tri.p[2][0], y2 = tri.p[2][1];
            // Twice the signed area of the triangle seen from above. It is zero for a vertical
            // triangle, which the upward ray does not cross at a single point, and dividing by it
            // would fail.
            const double d = (y1 - y2) * (x0 - x2) + (x2 - x1) * (y0 - y2);
            if (d == 0.0)
                continue;
            // For corners (0,0,5), (2,0,5), (0,2,5) and p = (0.5,0.5,1), d is 4 and the weights
            // are 0.5, 0.25 and 0.25. None is negative and the height is 5, above 1, so this
            // counts as a crossing.
            const double l0 = ((y1 - y2) * (x - x2) + (x2 - x1) * (y - y2)) / d;
            const double l1 = ((y2 - y0) * (x - x2) + (x0 - x2) * (y - y2)) / d;
            const double l2 = 1.0 - l0 - l1;
            if (l0 < 0 || l1 < 0 || l2 < 0)
                continue;
            const double z = l0 * tri.p[0][2] + l1 * tri.p[1][2] + l2 * tri.p[2][2];
            if (z > p[2])
                ++count;
        }
        return count;
    }

private:
    // Floor rather than a plain cast: with a cell of 0.5, -0.3 goes to cell -1 and 0.3 to cell 0,
    // where truncation would put both into 0. The rays also start at negative coordinates.
    int Index(double v) const { return int(std::floor(v / m_cell)); }
    void Range(const Tri& t, int (&lo)[3], int (&hi)[3]) const
    {
        for (int a = 0; a < 3; ++a)
        {
            // The extent along one axis. Index does not decrease as its argument grows, so lo
            // never exceeds hi and even a flat triangle gets one cell.
            const float mn = std::min({t.p[0][a], t.p[1][a], t.p[2][a]});
            const float mx = std::max({t.p[0][a], t.p[1][a], t.p[2][a]});
            lo[a] = Index(mn);
            hi[a] = Index(mx);
        }
    }
    // Not owned; see the constructor.
    const std::vector<Tri>* m_triangles;
    double m_cell;
    std::map<std::array<int, 3>, std::vector<std::size_t>> m_cells;
    std::map<std::array<int, 2>, std::vector<std::size_t>> m_columns;
};

// ---------------------------------------------------------------- stock oracle

struct NailPoint
{
    Key p;
    // The axis the nail runs along: 0 is x, 1 is y, 2 is z.
    int direction;
};

// Every nail end point of the three fields in world order, and the volume
// of the z nails' material.
struct StockFacts
{
    // What is left after the cancellation; at full resolution each of these has to be a mesh
    // vertex.
    std::vector<NailPoint> points;
    // Pairs that the cancellation on a unit cell edge removes.
    std::vector<NailPoint> cancelled;
    double volume = 0.0;
    float spacing = 0.0f;
};

// Walks each nail of the three fields and drops close pairs within a cell, so that the remaining
// points can be demanded of the mesh. The volume comes from the z nails alone and keeps the length
// of cancelled pairs.
StockFacts ReadStock(const qnvExtFieldWorkpiece& stock)
{
    StockFacts facts;
    ArdevalUtil::qnFieldCoordinateScaling s[3];
    stock.GetFieldScaling(s[0], s[1], s[2]);
    facts.spacing = s[2].spacing;
    for (int d = 0; d < 3; ++d)
    {
        const qnvListSurface& surface = stock.GetSurface(d);
        // The two axes across the nail, in cyclic order: x nails lie on a (y, z) grid, y nails on
        // (z, x) and z nails on (x, y). The surface's U and V follow the same order.
        const int u = (d + 1) % 3, v = (d + 2) % 3;
        const float tolerance = std::min(0.1f, s[d].spacing);
        for (int b = 0; b < surface.GetCountV(); ++b)
            for (int a = 0; a < surface.GetCountU(); ++a)
            {
                const qnvSurfaceElementList* nail = surface.GetNail(a, b);
                if (nail == nullptr)
                    continue;
                // The same stack of one cell's points as a unit box edge.
                std::vector<NailPoint> stack;
                // A start value unlike a real cell index, so the first point opens a cell; the
                // flush it triggers finds an empty stack.
                std::int32_t cell = INT32_MIN;
                const auto flush = [&]
                {
                    facts.points.insert(facts.points.end(), stack.begin(), stack.end());
                    stack.clear();
                };
                for (std::size_t k = 0; k < nail->size(); ++k)
                {
                    NailPoint p;
                    p.direction = d;
                    // Computed in float on purpose: the full-resolution test looks the points up
                    // by exact equality, so a different order of operations or a detour through
                    // double could miss a vertex by its last bit.
                    p.p[u] = float(a) * surface.GetScalingU().spacing + surface.GetScalingU().origin;
                    p.p[v] = float(b) * surface.GetScalingV().spacing + surface.GetScalingV().origin;
                    p.p[d] = (*nail)[k].height + surface.GetBaseOffset();
                    const std::int32_t g =
                        ArdevalUtil::qnFieldCoordinateScaling::GetFloorIndex(p.p[d], s[d].spacing, s[d].origin);
                    if (g != cell)
                    {
                        // Entering another cell settles the points of the previous one, so two
                        // points on either side of a cell boundary do not cancel however close
                        // they are.
                        flush();
                        cell = g;
                    }
                    // Along one nail just the coordinate d differs. With a tolerance of 0.1,
                    // points at 3.00, 3.02 and 3.05 in one cell leave the last: the second removes
                    // the first, and the third then meets an empty stack.
                    if (!stack.empty() && std::fabs(stack.back().p[0] - p.p[0]) <= tolerance &&
                        std::fabs(stack.back().p[1] - p.p[1]) <= tolerance &&
                        std::fabs(stack.back().p[2] - p.p[2]) <= tolerance)
                    {
                        facts.cancelled.push_back(stack.back());
                        facts.cancelled.push_back(p);
                        // Taking the top off exposes the point before it, so the next one can
                        // cancel against that, as nested brackets do.
                        stack.pop_back();
                        continue;
                    }
                    stack.push_back(p);
                }
                // The last cell has no successor to trigger its flush; without this call its
                // points would be lost.
                flush();
                // Entries of a nail alternate between start and end of material, so lengths come
                // from the pairs 0-1, 2-3 and so on. The base offset would drop out of the
                // difference and is left off. Testing k + 1 also keeps an empty nail from reading
                // anything.
                if (d == 2)
                    for (std::size_t k = 0; k + 1 < nail->size(); k += 2)
                        facts.volume += double((*nail)[k + 1].height - (*nail)[k].height);
            }
    }
    // Each z nail stands for a column of one grid cell's area, so the result is a sum over
    // columns, accurate to about the spacing at the walls.
    facts.volume *= double(s[0].spacing) * double(s[1].spacing);
    return facts;
}

// Material at p by the nearest z nail.
bool InMaterial(const qnvExtFieldWorkpiece& stock, const Key& p)
{
    const qnvListSurface& z = stock.GetSurface(2);
    // Rounds to the closest nail, which can be half a spacing away in x and in y; near a wall the
    // answer may therefore differ from the mesh.
    const int a = int(std::lround((p[0] - z.GetScalingU().origin) / z.GetScalingU().spacing));
    const int b = int(std::lround((p[1] - z.GetScalingV().origin) / z.GetScalingV().spacing));
    const qnvSurfaceElementList* nail = z.GetNail(a, b);
    if (nail == nullptr)
        return false;
    // Counts the end points below p; an odd number means inside. With ends at 0 and 8.6, z = 5 has
    // one below and is material, z = 9 has two and is not.
    int below = 0;
    for (const qnvSurfaceElement& e : *nail)
        below += e.height + z.GetBaseOffset() < p[2] ? 1 : 0;
    return below % 2 == 1;
}

// ---------------------------------------------------------------- stocks through the facade

enum class Cut
{
    Ball,
    Flat,
    ThinWall,
    ThroughHole,
    Tilted
};

// Builds its own engine and makes the chosen cut in the constructor, so cases do not influence
// each other. The stock pointer is taken from the engine, so the scene has to live as long as the
// stock is used.
class Scene
{
public:
    explicit Scene(Cut cut)
    {
        engine = std::make_unique<qnvEngine>();
        engine->ForceDataModel(3);
        engine->SetPrecision(0.1f);
        const bool ball = cut == Cut::Ball;
        engine->SetTool(enginetooltest::ToolPointer(roadtest::OneFluteTool(
                            ball ? enginetooltest::BallEnd(5.0, 30.0) : enginetooltest::Cylinder(5.0, 0.0, 30.0))),
                        1);
        engine->SetStockCube(P(0, 0, 0), P(20, 20, 10), P(3e38f, 3e38f, 3e38f), P(-3e38f, -3e38f, -3e38f));
        switch (cut)
        {
        case Cut::Ball:
        case Cut::Flat:
        {
            // Fifty moves: ten passes of five along x, 1.7 mm apart in y, reversing.
            const float z = ball ? 7.9f : 8.6f;
            for (int pass = 0; pass < 10; ++pass)
            {
                // The passes run from y = 2.3 to 17.6. No move links one pass to the next.
                const float y = 2.3f + 1.7f * float(pass);
                for (int m = 0; m < 5; ++m)
                {
                    // Five joined steps of 3.2 from x = 2.1 to 18.1, each starting where the last
                    // one ended.
                    float x0 = 2.1f + 3.2f * float(m), x1 = x0 + 3.2f;
                    // Odd passes are mirrored about x = 10: the first move goes from 17.9 to 14.7
                    // and the pass ends at 1.9.
                    if (pass % 2 == 1)
                    {
                        x0 = 20.0f - x0;
                        x1 = 20.0f - x1;
                    }
                    engine->Cut(roadtest::At(P(x0, y, z)), roadtest::At(P(x1, y, z)));
                }
            }
            break;
        }
        case Cut::ThinWall:
            // Two slots whose flanks leave a wall of 0.3 mm at x = 10.
            engine->Cut(roadtest::At(P(4.85f, 2.0f, 6.93f)), roadtest::At(P(4.85f, 18.0f, 6.93f)));
            // The tool's radius is 5, so the first slot's flank lies at 4.85 + 5 = 9.85 and this
            // one's at 15.15 - 5 = 10.15, which leaves the 0.3 between them.
            engine->Cut(roadtest::At(P(15.15f, 2.0f, 6.93f)), roadtest::At(P(15.15f, 18.0f, 6.93f)));
            break;
        // Plunges from z = 12, above the block's top at 10, to -1, below its base at 0, so the
        // hole opens on both faces.
        case Cut::ThroughHole:
            engine->Cut(roadtest::At(P(10.03f, 9.97f, 12.0f)), roadtest::At(P(10.03f, 9.97f, -1.0f)));
            break;
        case Cut::Tilted:
        {
            MATH::Frame<float> a = roadtest::At(P(2.0f, 10.07f, 7.2f)), b = roadtest::At(P(18.0f, 10.07f, 7.2f));
            // The axis turned 45 degrees about x.
            a.orientation.w = b.orientation.w = std::cos(0.3926991f);
            // A quaternion holds the half angle: 0.3926991 is 22.5 degrees in radians. Both ends
            // get the same orientation, so the tool keeps its tilt along the move.
            a.orientation.x = b.orientation.x = std::sin(0.3926991f);
            engine->Cut(a, b);
            break;
        }
        }
        stock = engine->GetExtFieldWorkpiece();
    }

    // May be called repeatedly on one scene with different handlers: Prepare puts the resolution
    // flag and the thread count back after each pass, so options do not carry over.
    collecttriangletest::PassReport Pass(const collecttriangletest::PrepareOptions& options,
                                         qnPrimitivesHandler& handler)
    {
        // At full resolution the untouched stock is drawn cell by cell too,
        // so that every nail end point is a vertex.
        return collecttriangletest::Prepare(*stock, handler, options);
    }

    std::unique_ptr<qnvEngine> engine;
    qnvExtFieldWorkpiece* stock = nullptr;
};

struct Case
{
    const char* name;
    Cut cut;
};
// The thread comparison picks entries 0 and 4 by index, so reordering this table changes what it
// covers.
const Case kCases[] = {{"ball zig-zag", Cut::Ball},
                       {"flat zig-zag", Cut::Flat},
                       {"wall 0.3 mm", Cut::ThinWall},
                       {"through-hole", Cut::ThroughHole},
                       {"tilted 45 degrees", Cut::Tilted}};

class CollectTriangleOracle : public enginetest::EngineTest
{
};

TEST_F(CollectTriangleOracle, FullResolutionIsClosedEnclosesTheNailsAndHoldsEveryNailEndPoint)
{
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        Scene scene(c.cut);
        ASSERT_NE(nullptr, scene.stock);
        collecttriangletest::PrepareOptions options;
        options.fullResolution = true;
        RecordingHandler handler;
        const collecttriangletest::PassReport report = scene.Pass(options, handler);
        EXPECT_EQ(0u, report.failed);
        const MeshReport mesh = CheckMesh(handler.all);
        // Stops here on a nearly empty result, since a mesh without triangles has no bad edges and
        // would pass the next check.
        ASSERT_GT(mesh.triangles, 1000u);
        EXPECT_EQ(0u, mesh.badEdges) << "open " << mesh.openEdges.size() << ", misoriented " << mesh.misoriented;
        // Prints the first five; the count above covers them all.
        for (std::size_t e = 0; e < mesh.openEdges.size() && e < 5; ++e)
            ADD_FAILURE() << "open edge (" << mesh.openEdges[e].first[0] << ", " << mesh.openEdges[e].first[1]
                          << ", " << mesh.openEdges[e].first[2] << ") - (" << mesh.openEdges[e].second[0] << ", "
                          << mesh.openEdges[e].second[1] << ", " << mesh.openEdges[e].second[2] << ")";
        const StockFacts facts = ReadStock(*scene.stock);
        // The cut took material off the 20 x 20 x 10 block.
        EXPECT_LT(facts.volume, 3990.0);
        // The allowance is a layer half a spacing thick over the whole surface, as much as the
        // column sum may be off. The mesh volume is signed, so a mesh turned inside out fails too.
        EXPECT_NEAR(facts.volume, mesh.volume, mesh.area * facts.spacing / 2.0);
        // Every end point that no unit cell edge cancels is a vertex.
        std::unordered_map<Key, int, KeyHash> vertices;
        for (const Tri& t : handler.all)
            for (const Key& k : t.p)
                vertices[k] = 1;
        std::size_t missing = 0;
        // The counter is reached only when the lookup fails, so it counts all missing points while
        // the message stops after five.
        for (const NailPoint& p : facts.points)
            if (vertices.count(p.p) == 0 && ++missing <= 5)
                ADD_FAILURE() << "nail point (" << p.p[0] << ", " << p.p[1] << ", " << p.p[2] << ") of direction "
                              << p.direction << " is no vertex";
        EXPECT_EQ(0u, missing);
        RecordProperty(std::string(c.name) + " cancelled", int(facts.cancelled.size()));
        // Ray parity against the z nails, away from the surface.
        const TriangleGrid grid(handler.all, 0.5);
        // A fixed seed, so a failure comes back with the same points.
        std::mt19937 random(7);
        // Reaches 0.5 beyond the block on each side to include points outside it; one distribution
        // serves x and y, both being 20 long.
        std::uniform_real_distribution<float> x(-0.5f, 20.5f), z(-0.5f, 10.5f);
        int compared = 0, disagree = 0;
        for (int k = 0; k < 10000; ++k)
        {
            const Key p = {x(random), x(random), z(random)};
            // Points within one spacing of the surface are left out, because the nearest nail may
            // give a different answer there. Distance returns infinity for those farther away,
            // which passes this test.
            if (grid.Distance(p, facts.spacing) <= facts.spacing)
                continue;
            ++compared;
            const bool inside = grid.CrossingsUp(p) % 2 == 1;
            if (inside != InMaterial(*scene.stock, p) && ++disagree <= 5)
                ADD_FAILURE() << "(" << p[0] << ", " << p[1] << ", " << p[2] << ") by rays "
                              << (inside ? "inside" : "outside");
        }
        // Makes sure the filter above left more than half of the samples; no disagreement among a
        // handful would prove little.
        EXPECT_GT(compared, 5000);
        EXPECT_EQ(0, disagree);
    }
}

// Runs two passes over the same stock and takes the full-resolution one, checked for closure in
// the test before, as the measure for the default one.
TEST_F(CollectTriangleOracle, DefaultSettingsStayCloseToTheFullResolution)
{
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        Scene scene(c.cut);
        collecttriangletest::PrepareOptions full;
        full.fullResolution = true;
        RecordingHandler fine;
        scene.Pass(full, fine);
        RecordingHandler coarse;
        const collecttriangletest::PassReport report = scene.Pass(collecttriangletest::PrepareOptions(), coarse);
        EXPECT_EQ(0u, report.failed);
        const MeshReport a = CheckMesh(fine.all), b = CheckMesh(coarse.all);
        // Shows that the default settings really simplified; otherwise the closeness checks would
        // compare a mesh with its equal.
        EXPECT_LT(b.triangles, a.triangles);
        EXPECT_NEAR(a.volume, b.volume, 1e-3 * a.volume);
        // Nail end points near the decimated surface.
        qnvCollectTriangle probe;
        // Serves only to have the tolerances worked out for this stock; its triangles are not
        // used.
        probe.Prepare(0, 0, 0, 32, *scene.stock, nullptr, false, 1, 0.9f);
        // The larger of the stock's precision and the probe's tolerance, so that neither alone
        // makes a permitted deviation fail.
        const double reach = std::max<double>(scene.stock->GetPrecision(), probe.largeTolerance);
        const TriangleGrid grid(coarse.all, 0.5);
        const StockFacts facts = ReadStock(*scene.stock);
        std::size_t far = 0;
        for (const NailPoint& p : facts.points)
            if (grid.Distance(p.p, reach) > reach && ++far <= 5)
                ADD_FAILURE() << "nail point (" << p.p[0] << ", " << p.p[1] << ", " << p.p[2]
                              << ") lies farther than " << reach;
        EXPECT_EQ(0u, far);
        // Edges used once lie within two small tolerances of a triangle.
        std::size_t cracks = 0;
        for (const auto& e : b.openEdges)
        {
            const Key mid = {(e.first[0] + e.second[0]) / 2, (e.first[1] + e.second[1]) / 2,
                             (e.first[2] + e.second[2]) / 2};
            if (grid.Distance(mid, 2.0 * probe.smallTolerance + 1e-6) > 2.0 * probe.smallTolerance + 1e-6 &&
                ++cracks <= 5)
                ADD_FAILURE() << "crack at (" << mid[0] << ", " << mid[1] << ", " << mid[2] << ")";
        }
        RecordProperty(std::string(c.name) + " open edges", int(b.openEdges.size()));
        EXPECT_EQ(0u, cracks);
    }
}

// Compares floats exactly and in list order, so a thread count that merely changed the order of
// triangles within a sub-volume would fail as well.
TEST_F(CollectTriangleOracle, OneAndEightThreadsGiveTheSameTrianglesPerSubVolume)
{
    for (const Case& c : {kCases[0], kCases[4]})
    {
        SCOPED_TRACE(c.name);
        Scene scene(c.cut);
        collecttriangletest::PrepareOptions options;
        options.threads = 1;
        RecordingHandler one;
        scene.Pass(options, one);
        options.threads = 8;
        RecordingHandler eight;
        scene.Pass(options, eight);
        // Equal sizes together with each key being found below mean that both passes touched the
        // same sub-volumes.
        ASSERT_EQ(one.bySubVolume.size(), eight.bySubVolume.size());
        for (const auto& entry : one.bySubVolume)
        {
            const auto other = eight.bySubVolume.find(entry.first);
            ASSERT_NE(other, eight.bySubVolume.end());
            // An assertion rather than an expectation, since the loop below indexes both lists
            // with the same t.
            ASSERT_EQ(entry.second.size(), other->second.size());
            for (std::size_t t = 0; t < entry.second.size(); ++t)
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(entry.second[t].p[k], other->second[t].p[k]) << t;
        }
    }
}

// Sends one stock through the STL writer, the mesh handler and the converter and balances each
// count against the recorded triangles, so a triangle dropped without being counted shows up.
TEST_F(CollectTriangleOracle, FacadeHandlersReadTheRealCollectTriangles)
{
    Scene scene(Cut::Ball);
    collecttriangletest::PrepareOptions options;
    options.fullResolution = true;
    RecordingHandler oracle;
    scene.Pass(options, oracle);
    const MeshReport expected = CheckMesh(oracle.all);
    settingstest::TempFolder folder;
    const std::string path = folder.File("stock.stl");
    std::int32_t refused = 0;
    {
        qnSTLWriterPrimitivesHandler stl(std::wstring(path.begin(), path.end()));
        scene.Pass(options, stl);
        // Read while the writer still exists; the closing brace destroys it, and the file is
        // closed before the reader opens it.
        refused = stl.GetRemovedTriangles();
        stl.Close();
    }
    cadcam::qnTMesh<float> read(measures::qnUnitsFactory::Units(1));
    cadcam::STLHeaderColor color;
    // The reader's vertex merge joins the stock-face points that lie a
    // float rounding apart, so their slivers (the degenerates the writer
    // kept, or dropped by their exact-zero cross product) close up.
    cadcam::ReadMeshFromSTLFile(qnFileName(misc::qnstring(std::wstring(path.begin(), path.end()))), read, color,
                                true, true);
    // Brought back into the checker's own form so that the file's mesh is judged by the same rules
    // as the recorded one.
    std::vector<Tri> back;
    for (const auto& t : read.GetTriangles())
    {
        Tri r;
        for (int k = 0; k < 3; ++k)
        {
            const auto& q = read.GetPoint(t.indices[k]);
            r.p[k] = {q.x, q.y, q.z};
        }
        back.push_back(r);
    }
    const MeshReport stl = CheckMesh(back);
    // Every triangle but the writer's refused ones is in the binary file;
    // the reader drops the few it finds degenerate.
    {
        // Opened in binary mode so that the size is exact. A binary STL has an 84-byte head and 50
        // bytes per triangle: a file of 50084 bytes holds 1000. Adding the refused ones must give
        // the recorded total.
        std::FILE* file = std::fopen(path.c_str(), "rb");
        ASSERT_NE(nullptr, file);
        std::fseek(file, 0, SEEK_END);
        const long bytes = std::ftell(file);
        std::fclose(file);
        EXPECT_EQ(expected.triangles, std::size_t(bytes - 84) / 50 + std::size_t(refused));
    }
    // The reader may drop triangles but not add any; the next line allows it to lose at most one
    // in ten thousand.
    EXPECT_LE(stl.triangles + std::size_t(refused), expected.triangles);
    EXPECT_GE(double(stl.triangles + std::size_t(refused)), 0.9999 * double(expected.triangles));
    EXPECT_EQ(0u, stl.badEdges) << "refused " << refused << ", read " << stl.triangles;
    // Much tighter than the bounds against the nails, because both meshes come from the same
    // surface and differ by slivers with hardly any volume.
    EXPECT_NEAR(expected.volume, stl.volume, 1e-6 * std::fabs(expected.volume));

    qnMeshPrimitivesHandler meshHandler;
    scene.Pass(options, meshHandler);
    qnvOpenMesh openMesh;
    {
        qnvRenderTrianglesToOpenMeshConverter<qnvOpenMesh> converter(openMesh);
        scene.Pass(options, converter);
    }
    // Kept and removed triangles together must make up the recorded total.
    EXPECT_EQ(expected.triangles, meshHandler.GetTriangles().size() + std::size_t(meshHandler.GetRemovedTriangles()));
    // The converter keeps the degenerates; the mesh handler counts them.
    EXPECT_EQ(expected.triangles, openMesh.n_faces());
}
} // namespace CollectTriangleOracleTest
} // namespace collect_triangle_oracle_test
