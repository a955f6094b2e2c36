/*
 * Checks the triangle collision checker against a box stock of nails, first on hand-made triangles
 * and single nails with known answers, then on thousands of random triangles against a cut stock.
 * The random part rests on two independent oracles: Measure takes the true distance to every
 * nearby material interval, and ChunksOfVisitedNails works out in double which chunks the
 * projection test should meet. The distance mode must match the first exactly, while the
 * projection mode is only bounded by it and is matched exactly through its chunks. Cases too close
 * to a tie for float rounding are counted and left out of the chunk comparison.
 */
#include "TriangleCheckTestSupport.h"
#include "StockLogTestSupport.h"
#include "StockTestSupport.h"

#include <qnArdevalCore/chunks/qnvChunkDetection.h>
#include <qnArdevalCore/collision/qnvTriangleCollisionChecker.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <cadcam/qnWildMagicAdapters.h>
#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

namespace triangle_collision_checker_test
{
using Ardeval::qnvCollisionQuery;
using Ardeval::qnvExtFieldWorkpiece;
using Ardeval::qnvListSurface;
using Ardeval::qnvNailSystem;
using Ardeval::qnvSurfaceElement;
using Ardeval::qnvSurfaceElementList;
using Ardeval::RangeI;
using Checker = Ardeval::qnvTriangleCollisionChecker;
using P = cadcam::qnTPoint3d<float>;
using triangle_check_test_support::Stock;
using triangle_check_test_support::Tri;
using Request = qnvCollisionQuery::Request;

// Mode 0 is the projection test, 1 the distance test, 2 behaves as 0, and other values such as 3
// make the checker throw.
Checker::Parameters Params(float safety, int mode = 0, bool extend = true)
{
    Checker::Parameters p;
    p.safetyDistance = safety;
    p.mode = mode;
    p.extendTriangles = extend;
    return p;
}

// The point lies on a nail of direction d.
bool OnNail(const qnvExtFieldWorkpiece& stock, int d, const P& p)
{
    // The nail's position is given by the two coordinates that follow d cyclically, u = (d + 1) %
    // 3 and v = (d + 2) % 3. Only the grid position is tested, not whether the index lies in the
    // grid or the nail holds material there.
    const qnvListSurface& s = stock.GetSurface(d);
    const auto on = [](const ArdevalUtil::qnFieldCoordinateScaling& a, float x) {
        // Measured in spacings, so the tolerance scales with the grid: at spacing 0.1 a coordinate
        // may be off by 0.0001.
        const float k = (x - a.origin) / a.spacing;
        return std::fabs(k - std::round(k)) < 1e-3f;
    };
    return on(s.GetScalingU(), p[std::size_t((d + 1) % 3)]) && on(s.GetScalingV(), p[std::size_t((d + 2) % 3)]);
}

bool Check(const Checker::Triangle& t, const qnvExtFieldWorkpiece& stock, const Checker::Parameters& p,
           qnvCollisionQuery& query)
{
    return Checker::CheckIsColliding(t, stock, Checker::Region(), p, query);
}

bool Check(const Checker::Triangle& t, const qnvExtFieldWorkpiece& stock, const Checker::Parameters& p)
{
    // A query that asks for neither a point nor chunks; only the yes or no is used.
    qnvCollisionQuery query;
    return Check(t, stock, p, query);
}

TEST(TriangleCollisionChecker, PlaneHeightsAtTheMaterialBoundsNeedASafetyDistance)
{
    Stock s;
    // Horizontal triangles: only the z nails see them.
    const struct
    {
        // The material spans z 0 to 2 and touching is no contact, so plane heights 2.0 and 0.0
        // miss at safety 0. With a safety distance the band counts: 2.04 - 0.05 = 1.99 reaches
        // below the top, 2.06 - 0.05 = 2.01 does not.
        const char* name;
        float z;
        float safety;
        bool contact;
    } cases[] = {{"at the top", 2.0f, 0.0f, false},      {"at the bottom", 0.0f, 0.0f, false},
                 {"inside", 1.95f, 0.0f, true},          {"above, reached", 2.04f, 0.05f, true},
                 {"above, not reached", 2.06f, 0.05f, false}, {"below, reached", -0.04f, 0.05f, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Corners at 2.03 and 4.07 lie between the nails at multiples of 0.1, so no result hangs
        // on a nail sitting exactly on an edge.
        const auto t = Tri(P(2.03f, 2.03f, c.z), P(4.07f, 2.03f, c.z), P(2.03f, 4.07f, c.z));
        EXPECT_EQ(c.contact, Check(t, s.stock, Params(c.safety)));
        EXPECT_EQ(c.contact, Check(t, s.stock, Params(c.safety, 2))) << "mode 2 is mode 0";
    }
}

TEST(TriangleCollisionChecker, DegenerateAndAlongTheNailTriangles)
{
    Stock s;
    // Three collinear points inside the material.
    const auto line = Tri(P(2, 2, 1), P(3, 3, 1), P(4, 4, 1));
    // The cross product of the edges (1, 1, 0) and (2, 2, 0) is zero, so there is no plane whose
    // height a nail could be compared with.
    EXPECT_FALSE(Check(line, s.stock, Params(0.0f)));
    EXPECT_TRUE(Check(line, s.stock, Params(0.0f, 1))) << "the distance test still measures";
    // A vertical triangle holding the z direction: the z pass skips it.
    const auto wall = Tri(P(2.03f, 2.03f, 0.5f), P(4.07f, 2.03f, 0.5f), P(2.03f, 2.03f, 1.5f));
    qnvCollisionQuery query;
    const RangeI full[2] = {RangeI::Full(), RangeI::Full()};
    // The wall lies in the plane y = 2.03, so its normal has no z part and the plane has no single
    // height along a z nail. The open index ranges and height limits rule out that clipping causes
    // the miss.
    EXPECT_FALSE(Checker::CheckIsCollidingOneDir(wall, s.stock.GetSurface(2), full, -1e30f, 1e30f, Params(0.0f),
                                                 query));
    // The y nails, which run across the wall, find what the z pass cannot.
    EXPECT_TRUE(Check(wall, s.stock, Params(0.0f)));
}

TEST(TriangleCollisionChecker, UnknownModeThrowsAndRestoresTheNailSystem)
{
    Stock s;
    // Asks for a point, so that the missing point at the end shows that nothing was recorded
    // before the throw.
    qnvCollisionQuery query(Request{true, false}, nullptr, nullptr);
    // Caught by hand because the message is compared too; a call that returns normally is reported
    // by ADD_FAILURE.
    try
    {
        Check(Tri(P(2, 2, 1), P(3, 2, 1), P(2, 3, 1)), s.stock, Params(0.0f, 3), query);
        ADD_FAILURE() << "no throw";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(misc::qnstring(L"Unknown mode in qnvTriangleCollisionChecker::CheckIsCollidingOneDir!"),
                  e.GetMessage());
    }
    // The exception must not leave the query in the frame of the direction that was being checked.
    EXPECT_EQ(qnvNailSystem(), query.GetNailSystem());
    EXPECT_FALSE(query.HasCollisionPoint());
}

class TriangleCollisionCheckerLog : public stocktest::StockLogTest
{
};

TEST_F(TriangleCollisionCheckerLog, DistanceModeLogsAndRecordsNothing)
{
    // Has to come before the check, since the message looked for is a debug message.
    ShowDebugMessages();
    Stock s;
    qnvCollisionQuery query(Request{true, false}, nullptr, nullptr);
    EXPECT_TRUE(Check(Tri(P(2, 2, 1), P(3, 2, 1), P(2, 3, 1.2f)), s.stock, Params(0.0f, 1), query));
    EXPECT_FALSE(query.HasCollisionPoint());
    std::size_t found = 0;
    for (const std::string& line : LogLines())
        found += line.find("TODO: collisionQuery not connected yet") != std::string::npos ? 1 : 0;
    // How often the message appears is left open; it has to appear at least once.
    EXPECT_GE(found, 1u);
}

TEST(TriangleCollisionChecker, PointQueriesStopAndChunkQueriesGoOn)
{
    // Entries of the z nails carry local chunk 1, y 2, x 3.
    Stock s;
    for (int d = 0; d < 3; ++d)
    {
        qnvListSurface& surface = s.stock.GetSurface(d);
        // Both ends of each interval get the id, so it does not matter here which end the checker
        // reads.
        for (int i = 0; i < surface.GetCountU(); ++i)
            for (int j = 0; j < surface.GetCountV(); ++j)
                for (auto& e : *surface.GetNailForWrite(i, j))
                    e.vertexData.chunkId = 3 - d;
    }
    // Tilted so that every direction sees it inside the material.
    const auto t = Tri(P(2.03f, 2.03f, 0.4f), P(4.07f, 2.53f, 0.9f), P(2.53f, 4.07f, 1.6f));
    qnvCollisionQuery point(Request{true, false}, nullptr, nullptr);
    EXPECT_TRUE(Check(t, s.stock, Params(0.0f), point));
    ASSERT_TRUE(point.HasCollisionPoint());
    // The z pass found it: the point lies on a z nail.
    EXPECT_TRUE(OnNail(s.stock, 2, point.GetCollisionPoint()));

    Ardeval::qnvChunkDetection detection(nullptr);
    const Ardeval::qnvSimulationList moves;
    // Asks for chunks and no point, so one contact does not satisfy it and the remaining
    // directions are still checked. The query is given the addresses of `moves` and `detection`,
    // which are declared before it and so outlive it.
    qnvCollisionQuery chunks(Request{false, true}, &moves, &detection);
    // A local id n stands for entry n - 1: the ids 1, 2 and 3 become 11, 12 and 13.
    const std::vector<std::int32_t> lookup = {11, 12, 13};
    Ardeval::GlobalChunkIdLookup l;
    l.localToGlobal = &lookup;
    chunks.SetChunkLookup(l);
    EXPECT_TRUE(Check(t, s.stock, Params(0.0f), chunks));
    EXPECT_EQ(3u, chunks.GetCollidingChunks().size()) << "all three directions";
    EXPECT_EQ(qnvNailSystem(), chunks.GetNailSystem());
}

// A 7 (or 6) x 7 grid at spacing 1 with material [0, 10] on one nail only.
struct OneNail
{
    // Selector 2 makes these z nails, so i counts along x and j along y.
    qnvListSurface surface{Ardeval::qnvCoordinateSelector(2u)};
    OneNail(int ni, int i, int j)
    {
        surface.Initialize(stocktest::Axis(ni), stocktest::Axis(7), 0.0f, 10.0f);
        qnvSurfaceElementList* nail = surface.GetNailForWrite(i, j);
        // An entry and an exit form one interval; their normals point out of the material, down at
        // the bottom and up at the top.
        qnvSurfaceElement entry, exit;
        entry.height = 0.0f;
        entry.vertexData.normal[2] = -1.0f;
        exit.height = 10.0f;
        exit.vertexData.normal[2] = 1.0f;
        nail->assign({entry, exit});
    }
};

TEST(TriangleCollisionChecker, ExtensionsReachOneColumnAndOneRowWhereTheSafetyDistanceReaches)
{
    // Footprint columns 3, 4 (a in [2.3, 4.6]); column 3 has rows 3, 4, column 4 row 3.
    const auto t = Tri(P(2.3f, 2.3f, 5.0f), P(4.6f, 3.0f, 5.01f), P(3.0f, 4.6f, 5.02f));
    // The plane lies near 5, well inside the material 0 to 10, so a contact means just that nail
    // (i, j) was visited. Column 2 needs the reach to get to it: 2.3 - 0.2 = 2.1 does not, 2.3 -
    // 0.35 = 1.95 does. Column 1 stays out even at safety 2, as only one column is added.
    const struct
    {
        // On the far side the grid's last column is not added: 4.6 + 0.45 = 5.05 reaches column 5
        // on the grid of 7, but on the grid of 6 that is the last one.
        int ni, i, j;
        float safety;
        bool extend;
        bool contact;
    } cases[] = {
        {7, 3, 3, 0.0f, true, true},   {7, 4, 3, 0.0f, true, true},    {7, 4, 4, 0.0f, true, false},
        {7, 2, 3, 0.2f, true, false},  {7, 2, 3, 0.35f, true, true},   {7, 2, 3, 0.35f, false, false},
        {7, 1, 3, 2.0f, true, false},  {7, 5, 3, 0.3f, true, false},   {7, 5, 3, 0.45f, true, true},
        {6, 5, 3, 0.45f, true, false}, {7, 6, 3, 2.0f, true, false},   {7, 3, 5, 0.3f, true, false},
        {7, 3, 5, 0.45f, true, true},  {7, 3, 6, 2.0f, true, false},   {7, 3, 2, 0.4f, true, false},
        {7, 3, 2, 0.6f, true, true},   {7, 3, 1, 2.0f, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "grid " << c.ni << ", nail " << c.i << "," << c.j << ", safety "
                                        << c.safety << (c.extend ? "" : ", no extension"));
        const OneNail grid(c.ni, c.i, c.j);
        qnvCollisionQuery query;
        const RangeI full[2] = {RangeI::Full(), RangeI::Full()};
        EXPECT_EQ(c.contact, Checker::CheckIsCollidingOneDir(t, grid.surface, full, -1e30f, 1e30f,
                                                             Params(c.safety, 0, c.extend), query));
    }
}

TEST(TriangleCollisionChecker, ClippedCopiesHoldTheMaterialOfTheBand)
{
    // A fixed seed, so a failing case number can be run again.
    std::mt19937 rng(110);
    std::uniform_int_distribution<int> h(0, 40);
    for (int n = 0; n < 3000; ++n)
    {
        // Quarter steps, so that ends fall on the band's ends often.
        std::vector<float> heights(2 * std::size_t(n % 4 + 1));
        // Quarters are exact in float, which lets the heights be compared for equality further
        // down.
        for (float& x : heights)
            x = float(h(rng)) / 4.0f;
        // Entries must ascend along a nail. Equal heights are kept and give intervals of zero
        // length.
        std::sort(heights.begin(), heights.end());
        qnvSurfaceElementList nail;
        for (std::size_t k = 0; k < heights.size(); ++k)
        {
            qnvSurfaceElement e;
            e.height = heights[k];
            // The entry's index as its id shows afterwards which end of which interval a copied
            // entry came from.
            e.vertexData.chunkId = int(k);
            nail.push_back(e);
        }
        float lo = float(h(rng)) / 4.0f;
        // Every fifth band is a single height, the case of a check without a safety distance.
        float hi = n % 5 == 0 ? lo : float(h(rng)) / 4.0f;
        if (hi < lo)
            std::swap(lo, hi);
        // Interval by interval: the part inside the band, or the point lo.
        std::vector<std::pair<float, int>> expected;
        for (std::size_t k = 0; k + 1 < heights.size(); k += 2)
        {
            const float from = std::max(heights[k], lo), to = std::min(heights[k + 1], hi);
            // For the interval [2, 5] the band [4, 7] leaves [4, 5], while [5, 7] only touches and
            // leaves nothing. The point band [4, 4] lies strictly inside and gives the pair 4, 4;
            // at [5, 5] nothing is expected.
            if (lo < hi ? from < to : heights[k] < lo && lo < heights[k + 1])
            {
                expected.push_back({from, int(k)});
                expected.push_back({to, int(k + 1)});
            }
        }
        qnvSurfaceElementList copy;
        nail.CopyClipped(lo, hi, copy);
        SCOPED_TRACE(testing::Message() << n << ": [" << lo << ", " << hi << "]");
        // Stops here on a wrong size, because the loop below indexes both lists together.
        ASSERT_EQ(expected.size(), copy.size());
        for (std::size_t k = 0; k < copy.size(); ++k)
        {
            EXPECT_EQ(expected[k].first, copy[k].height);
            EXPECT_EQ(expected[k].second, copy[k].vertexData.chunkId);
        }
        if (lo < hi)
        {
            // Where the band has length, it is ClipToRange's answer but for
            // intervals that touch the band's ends only.
            qnvSurfaceElementList clipped = nail;
            clipped.ClipToRange(lo, hi);
            std::size_t positive = 0;
            // Counts entries, two for each interval with length, so that the sum can be compared
            // with the copy's size.
            for (std::size_t k = 0; k + 1 < clipped.size(); k += 2)
                positive += clipped[k].height < clipped[k + 1].height ? 2 : 0;
            EXPECT_EQ(positive, copy.size());
        }
    }
}

// The oracle: every material interval of every nail of the three
// directions near the triangle, measured whole against it.
struct Exhaustive
{
    // Squared distance to the nearest interval. It keeps its huge start value when no material
    // lies near, which then reads as too far away.
    float distance2 = 3e38f;
    // Set when a nail well within the footprint has material clearly on both sides of the plane, a
    // contact the projection test may not miss.
    bool crossesInside = false;
};

// Nails farther than `reach` outside the triangle's bounding box are skipped, so distance2 can be
// relied on only up to reach. Callers must pass more than the largest distance they compare with.
Exhaustive Measure(const qnvExtFieldWorkpiece& stock, const Checker::Triangle& t, float reach)
{
    Exhaustive r;
    const P e1 = t.p[1] - t.p[0], e2 = t.p[2] - t.p[0];
    P n(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x);
    const float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    for (int d = 0; d < 3; ++d)
    {
        const qnvListSurface& s = stock.GetSurface(d);
        const int u = (d + 1) % 3, v = (d + 2) % 3;
        float lo[3] = {3e38f, 3e38f, 3e38f}, hi[3] = {-3e38f, -3e38f, -3e38f};
        for (const P& p : t.p)
            for (int k = 0; k < 3; ++k)
            {
                lo[k] = std::min(lo[k], p[std::size_t(k)]);
                hi[k] = std::max(hi[k], p[std::size_t(k)]);
            }
        const float du = s.GetScalingU().spacing, dv = s.GetScalingV().spacing;
        for (int i = 0; i < s.GetCountU(); ++i)
        {
            const float a = s.GetScalingU().GetCoordinate(i);
            if (a < lo[u] - reach || a > hi[u] + reach)
                continue;
            for (int j = 0; j < s.GetCountV(); ++j)
            {
                const float b = s.GetScalingV().GetCoordinate(j);
                if (b < lo[v] - reach || b > hi[v] + reach)
                    continue;
                const qnvSurfaceElementList& nail = *s.GetNail(i, j);
                // The plane's height at the nail, and whether (a, b) lies in the
                // footprint shrunk by one spacing.
                bool inside = false;
                float c = 0.0f;
                // Leaves out planes that run almost along the nails. The projected area used as
                // divisor below equals the normal's component d, so this also keeps it away from
                // zero.
                if (len > 0.0f && std::fabs(n[std::size_t(d)]) > 0.1f * len)
                {
                    float w[3];
                    const float area = (t.p[1][std::size_t(u)] - t.p[0][std::size_t(u)]) *
                                           (t.p[2][std::size_t(v)] - t.p[0][std::size_t(v)]) -
                                       (t.p[2][std::size_t(u)] - t.p[0][std::size_t(u)]) *
                                           (t.p[1][std::size_t(v)] - t.p[0][std::size_t(v)]);
                    inside = true;
                    // Weight k comes from the edge opposite vertex k. Divided by the signed area
                    // it is positive inside for either winding, and the three weights interpolate
                    // the plane's height c.
                    for (int k = 0; k < 3; ++k)
                    {
                        const P& p0 = t.p[(k + 1) % 3];
                        const P& p1 = t.p[(k + 2) % 3];
                        const float eu = p1[std::size_t(u)] - p0[std::size_t(u)];
                        const float ev = p1[std::size_t(v)] - p0[std::size_t(v)];
                        const float cross = eu * (b - p0[std::size_t(v)]) - ev * (a - p0[std::size_t(u)]);
                        w[k] = cross / area;
                        const float edge = std::sqrt(eu * eu + ev * ev);
                        // Distance from the edge's line, positive inside.
                        inside = inside && cross * (area > 0 ? 1.0f : -1.0f) / edge > std::max(du, dv);
                    }
                    c = w[0] * t.p[0][std::size_t(d)] + w[1] * t.p[1][std::size_t(d)] + w[2] * t.p[2][std::size_t(d)];
                }
                // Entries come in pairs, start and end of an interval.
                for (std::size_t e = 0; e + 1 < nail.size(); e += 2)
                {
                    P s0, s1;
                    s0[std::size_t(u)] = s1[std::size_t(u)] = a;
                    s0[std::size_t(v)] = s1[std::size_t(v)] = b;
                    // Stored heights are relative to the surface's base offset, while the triangle
                    // is in world coordinates.
                    s0[std::size_t(d)] = s.GetBaseOffset() + nail[e].height;
                    s1[std::size_t(d)] = s.GetBaseOffset() + nail[e + 1].height;
                    const float d2 = cadcam::GetSegmentTriangleSquaredDistance(s0, s1, t.p[0], t.p[1], t.p[2]);
                    r.distance2 = std::min(r.distance2, d2);
                    // The margin of 0.0001 on both sides keeps a crossing that rounding could undo
                    // from being demanded of the checker.
                    if (inside && s0[std::size_t(d)] < c - 1e-4f && s1[std::size_t(d)] > c + 1e-4f)
                        r.crossesInside = true;
                }
            }
        }
    }
    return r;
}

// What a chunk query of the projection test must hold: the local chunks of
// every interval that meets the band around the plane on the nails the test
// visits (the footprint's nails, and one column and one row beyond it where
// the safety distance reaches, read at the plane point of the footprint's
// edge nail), worked out nail by nail in double. A decision closer to its
// tie than float rounding can resolve makes the answer ambiguous.
struct BandChunks
{
    std::set<std::int32_t> local;
    bool ambiguous = false;
};

BandChunks ChunksOfVisitedNails(const qnvExtFieldWorkpiece& stock, const Checker::Triangle& t, float safety)
{
    BandChunks r;
    const double s = safety;
    for (int d = 0; d < 3; ++d)
    {
        const qnvListSurface& surface = stock.GetSurface(d);
        const int ni = surface.GetCountU(), nj = surface.GetCountV();
        // A stock with z nails only has no nails in the other directions.
        if (ni == 0 || nj == 0)
            continue;
        const double ox = surface.GetScalingU().origin, dx = surface.GetScalingU().spacing;
        const double oy = surface.GetScalingV().origin, dy = surface.GetScalingV().spacing;
        const double hb = surface.GetBaseOffset();
        // Position of a vertex across the nails in a and b, and its height along them in c.
        struct Q
        {
            double a, b, c;
        } q[3];
        for (int k = 0; k < 3; ++k)
            q[k] = {t.p[k][std::size_t((d + 1) % 3)], t.p[k][std::size_t((d + 2) % 3)], t.p[k][std::size_t(d)]};
        const double e1[3] = {q[1].a - q[0].a, q[1].b - q[0].b, q[1].c - q[0].c};
        const double e2[3] = {q[2].a - q[0].a, q[2].b - q[0].b, q[2].c - q[0].c};
        double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        const double len2 = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
        // Twice the area squared. Tiny triangles are skipped as degenerate, and those from 0.5e-10
        // up to 2e-10 are marked ambiguous too, since float may decide them either way.
        if (len2 < 2e-10)
        {
            r.ambiguous = r.ambiguous || len2 > 0.5e-10;
            continue;
        }
        for (double& x : n)
            x /= std::sqrt(len2);
        // The plane runs nearly along the nails, so a height on it would need a division by almost
        // zero; the upper part of this range is again left undecided.
        if (std::fabs(n[2]) < 2e-5)
        {
            r.ambiguous = r.ambiguous || std::fabs(n[2]) > 0.5e-5;
            continue;
        }
        // Ordered along a, so that q[0] and q[2] bound the nail columns and q[1] is where the
        // cross-section changes edges.
        std::stable_sort(q, q + 3, [](const Q& x, const Q& y) { return x.a < y.a; });
        if (q[1].a - q[0].a < 1e-5 || q[2].a - q[1].a < 1e-5)
        {
            r.ambiguous = true;
            continue;
        }
        // Float rounding of a plane height and of an edge's b.
        const double epsC = 1e-5 * (1.0 + 1.0 / std::fabs(n[2]));
        // Index of the first nail at or after x: 2.03 at spacing 0.1 gives 20.3 and so 21. An x
        // within eps of a nail marks the whole result as ambiguous, because float might round to
        // the other side.
        const auto ceilAt = [&r](double x, double o, double sp, double eps) {
            const double k = (x - o) / sp;
            if (std::fabs(k - std::round(k)) * sp < eps)
                r.ambiguous = true;
            return int(std::ceil(k));
        };
        // The nail (i, j) and the point (a, b) where the plane is read are separate, because nails
        // beyond the footprint are compared with the plane height at its edge nail.
        const auto visit = [&](int i, int j, double a, double b) {
            const double c = q[0].c - ((b - q[0].b) * n[1] + (a - q[0].a) * n[0]) / n[2];
            const double lo = c - s, hi = c + s;
            const qnvSurfaceElementList& nail = *surface.GetNail(i, j);
            for (std::size_t e = 0; e < nail.size(); ++e)
            {
                const double h = hb + nail[e].height;
                if (std::fabs(h - lo) < epsC || std::fabs(h - hi) < epsC)
                    r.ambiguous = true;
            }
            for (std::size_t e = 0; e + 1 < nail.size(); e += 2)
            {
                const double h0 = hb + nail[e].height, h1 = hb + nail[e + 1].height;
                // Both comparisons are strict, so touching does not count. With c = 2.04 and s =
                // 0.05 the interval 0 to 2 is met, since 0 < 2.09 and 2 > 1.99. The interval is
                // known by the chunk of its first entry.
                if (s > 0.0 ? h0 < hi && h1 > lo : h0 < c && c < h1)
                    r.local.insert(nail[e].vertexData.chunkId);
            }
        };
        // The rows of nail column i, read at position a: the cross-section of
        // the triangle there and one row beyond each end.
        const auto column = [&](int i, double a) {
            double bA = 1e300, bB = -1e300, slope = 0.0;
            for (int k = 0; k < 3; ++k)
            {
                const Q& f = q[k];
                const Q& g = q[(k + 1) % 3];
                // Edges that do not span a are passed over, as are those without extent along a,
                // which would divide by zero.
                if (a < std::min(f.a, g.a) || a > std::max(f.a, g.a) || f.a == g.a)
                    continue;
                const double b = f.b + (a - f.a) / (g.a - f.a) * (g.b - f.b);
                bA = std::min(bA, b);
                bB = std::max(bB, b);
                slope = std::max(slope, std::fabs((g.b - f.b) / (g.a - f.a)));
            }
            // The steeper the edge, the more an error in a moves its b.
            const double epsB = 4e-6 * (1.0 + slope);
            const int jb = std::max(ceilAt(bA, oy, dy, epsB), 0);
            const int je = std::min(ceilAt(bB, oy, dy, epsB), nj);
            const auto rowAt = [&](int j) { return oy + double(j) * dy; };
            // One row below, if it exists, if the safety distance carries the lower end past
            // another nail, and if the cross-section extends to row jb. From bA = 2.51 a distance
            // of 0.6 gives 1.91 and index 2 instead of 3, so row 2 is read at row 3's place; 0.4
            // gives 2.11 and still index 3.
            if (jb > 0 && ceilAt(bA - s, oy, dy, epsB) != jb && jb - 1 < nj && bB >= rowAt(jb))
            {
                r.ambiguous = r.ambiguous || bB - rowAt(jb) < epsB;
                visit(i, jb - 1, a, rowAt(jb));
            }
            for (int j = jb; j < je; ++j)
                visit(i, j, a, rowAt(j));
            // The mirror case above, except that the grid's last row is not added: je must be
            // below nj - 1.
            if (je < nj - 1 && ceilAt(bB + s, oy, dy, epsB) != je && je > 0 && bA <= rowAt(je - 1))
            {
                r.ambiguous = r.ambiguous || rowAt(je - 1) - bA < epsB;
                visit(i, je, a, rowAt(je - 1));
            }
        };
        const double epsA = 4e-6;
        const auto columnAt = [&](int i) { return ox + double(i) * dx; };
        const int ib = std::max(ceilAt(q[0].a, ox, dx, epsA), 0);
        const int ie = std::min(ceilAt(q[2].a, ox, dx, epsA), ni);
        // Called for its effect on `ambiguous` alone: a middle vertex close to a nail column
        // leaves open which edge float uses there.
        ceilAt(q[1].a, ox, dx, epsA);
        for (int i = ib; i < ie; ++i)
            column(i, columnAt(i));
        // The column before the footprint takes its rows and plane heights from the cross-section
        // at column ib, and only if that column comes no later than the middle vertex.
        if (ib > 0 && ceilAt(q[0].a - s, ox, dx, epsA) != ib && ib - 1 < ni && columnAt(ib) <= q[1].a)
            column(ib - 1, columnAt(ib));
        if (ie < ni - 1 && ceilAt(q[2].a + s, ox, dx, epsA) != ie && ie > 0 && columnAt(ie - 1) >= q[1].a)
            column(ie, columnAt(ie - 1));
    }
    return r;
}

// The distance mode against the exhaustive intervals, the projection mode
// within its bounds and its chunk queries exactly, on a seeded cut stock of
// one data model.
void ExpectAgreementWithExhaustiveIntervals(bool allDirections)
{
    Stock s(allDirections);
    ASSERT_EQ(allDirections, s.stock.IsAllDirections());
    // The same generator cuts the boxes and then draws the triangles, so a change to the cutting
    // changes all the triangles as well.
    std::mt19937 rng(22);
    triangle_check_test_support::CutRandomBoxes(s.stock, rng);
    // Five local chunks in stripes across the nails, global ids 101 to 105.
    for (int d = 0; d < 3; ++d)
    {
        qnvListSurface& surface = s.stock.GetSurface(d);
        for (int i = 0; i < surface.GetCountU(); ++i)
            for (int j = 0; j < surface.GetCountV(); ++j)
            {
                qnvSurfaceElementList& nail = *surface.GetNailForWrite(i, j);
                // Only the first entry of an interval is marked, the one the chunk oracle reads.
                // For i = 14, j = 10, d = 2 and the first interval the id is 1 + (2 + 2 + 2 + 0) %
                // 5 = 2.
                for (std::size_t e = 0; e + 1 < nail.size(); e += 2)
                    nail[e].vertexData.chunkId = 1 + (i / 7 + j / 5 + d + int(e / 2)) % 5;
            }
    }
    const std::vector<std::int32_t> lookup = {101, 102, 103, 104, 105};
    Ardeval::GlobalChunkIdLookup chunkLookup;
    chunkLookup.localToGlobal = &lookup;
    Ardeval::qnvChunkDetection detection(nullptr);
    const Ardeval::qnvSimulationList moves;
    int chunkCompared = 0, ambiguous = 0;
    // Centres may lie up to 0.5 beside the stock and 0.4 above or below it, so misses and grazing
    // contacts occur too.
    std::uniform_real_distribution<float> place(-0.5f, 10.5f), height(-0.4f, 2.4f), edge(0.05f, 3.0f);
    std::normal_distribution<float> gauss(0.0f, 1.0f);
    const float spacing = 0.1f;
    int contacts[3] = {0, 0, 0};
    int crossings = 0;
    for (int n = 0; n < 2000; ++n)
    {
        const P c(place(rng), place(rng), height(rng));
        const float l = edge(rng);
        Checker::Triangle t;
        for (P& p : t.p)
            p = c + P(gauss(rng), gauss(rng), gauss(rng)) * (l * 0.5f);
        // None, less than one spacing of 0.1, and several spacings.
        const float safeties[3] = {0.0f, 0.05f, 0.3f};
        for (int si = 0; si < 3; ++si)
        {
            const float safety = safeties[si];
            SCOPED_TRACE(testing::Message() << "triangle " << n << ", safety " << safety);
            // The reach exceeds both the safety distance and `far` below, the two distances the
            // result is compared with.
            const Exhaustive truth = Measure(s.stock, t, safety + 2.0f * spacing);
            const bool distance = Check(t, s.stock, Params(safety, 1));
            // The distance mode has to agree on every triangle, and a distance equal to the safety
            // distance counts as contact.
            ASSERT_EQ(truth.distance2 <= safety * safety, distance);
            qnvCollisionQuery query(Request{true, false}, nullptr, nullptr);
            const bool projection = Check(t, s.stock, Params(safety, 0), query);
            // The projection test reads neighbouring nails at the plane height of the edge nail
            // and may so report a little too much. The slack granted is one cell diagonal: at
            // safety 0.05 about 0.191. Beyond that a contact is wrong.
            const float far = safety + std::sqrt(2.0f) * spacing;
            if (truth.distance2 > far * far)
            {
                ASSERT_FALSE(projection);
            }
            if (truth.crossesInside)
            {
                ++crossings;
                ASSERT_TRUE(projection);
            }
            // A chunk query records exactly the chunks of the band on the
            // visited nails, each at a point within the band.
            qnvCollisionQuery chunks(Request{false, true}, &moves, &detection);
            chunks.SetChunkLookup(chunkLookup);
            const bool chunkContact = Check(t, s.stock, Params(safety, 0), chunks);
            // What the query asks for may change how long the search goes on, but not its answer.
            ASSERT_EQ(projection, chunkContact);
            ASSERT_EQ(projection, !chunks.GetCollidingChunks().empty());
            const BandChunks expected = ChunksOfVisitedNails(s.stock, t, safety);
            if (expected.ambiguous)
            {
                ++ambiguous;
            }
            else
            {
                std::set<std::int32_t> global, recorded;
                for (const std::int32_t local : expected.local)
                    global.insert(local > 0 ? lookup[std::size_t(local - 1)] : -1);
                for (const auto& c : chunks.GetCollidingChunks())
                    recorded.insert(c.first);
                ASSERT_EQ(global, recorded);
                // Counts only comparisons with at least one chunk, as two empty sets agree
                // trivially.
                chunkCompared += global.empty() ? 0 : 1;
            }
            for (const auto& c : chunks.GetCollidingChunks())
            {
                // A segment with equal ends measures the distance from a point.
                const float dc = cadcam::GetSegmentTriangleSquaredDistance(c.second, c.second, t.p[0], t.p[1],
                                                                           t.p[2]);
                const float band = safety + 2.0f * spacing;
                EXPECT_LE(dc, band * band + 1e-6f) << "chunk " << c.first;
            }
            if (!projection)
                continue;
            ++contacts[si];
            // The point lies on a nail, within the band around the plane.
            ASSERT_TRUE(query.HasCollisionPoint());
            const P p = query.GetCollisionPoint();
            // Which direction found the contact is not known here, so a nail of any of the three
            // will do.
            ASSERT_TRUE(OnNail(s.stock, 0, p) || OnNail(s.stock, 1, p) || OnNail(s.stock, 2, p));
            const float d2 = cadcam::GetSegmentTriangleSquaredDistance(p, p, t.p[0], t.p[1], t.p[2]);
            const float band = safety + 2.0f * spacing;
            ASSERT_LE(d2, band * band + 1e-6f);
        }
    }
    // The lower limits make sure that contacts, crossings and chunk comparisons really took place;
    // the upper one keeps ambiguity from swallowing the test. The 6,000 are 2,000 triangles at
    // three safety distances.
    EXPECT_GT(contacts[0], 200);
    EXPECT_GT(crossings, 200);
    EXPECT_GT(chunkCompared, 600);
    EXPECT_LT(ambiguous, 300) << "of 6,000";
}

TEST(TriangleCollisionChecker, AgreesWithExhaustiveIntervalsOnACutStock)
{
    ExpectAgreementWithExhaustiveIntervals(true);
}

TEST(TriangleCollisionChecker, AgreesWithExhaustiveIntervalsOnACutStockWithZNailsOnly)
{
    // Both oracles walk the nails the stock really has, so directions without nails add nothing
    // and the same expectations hold.
    ExpectAgreementWithExhaustiveIntervals(false);
}
} // namespace triangle_collision_checker_test
