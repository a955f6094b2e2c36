// Run and its block-loop stage: bridges, their matching, the block loops of
// the triangulators and of the fixer's own fan, Run's errors, and closed
// spheres (whole or with holes) rebuilt and checked by edge matching,
// volume and ray parity against the original.
// OpenMesh's property arrays grow by a copy of a default vector whose
// components are unset, which g++ reports once inlined here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <meshtools/qnMeshGapByPlaneSliceFixer.h>
#include <meshtools/qnPlaneDetectTriangulator.h>
#include <meshtools/qnSimpleLoopTriangulator.h>
#include <meshtools/qnTriangleCollector.h>

#include <mesh/qnOrientedMeshBuilder.h>

#include <misc/qnException.h>
#include <testsupport/MeshTestSupport.h>
#include <testsupport/SphereMeshes.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <map>
#include <set>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <tuple>
#include <string>
#include <vector>

namespace MeshGapFixerRunTest
{
using meshtools::qnMeshGapByPlaneSliceFixer;
using Fixer = qnMeshGapByPlaneSliceFixer;
using Point = Fixer::Point;
using sphere_test::Mesh;
using sphere_test::MeshPointer;

enum class Triangulation
{
    Fan,
    Simple,
    PlaneDetect
};
const char* Name(Triangulation t)
{
    return t == Triangulation::Fan ? "own fan" : t == Triangulation::Simple ? "simple" : "plane detect";
}

MeshPointer RunWith(const Mesh& mesh, double gap, double dist, Triangulation t, bool ignoreDirection = false)
{
    if (t == Triangulation::Fan)
        return Fixer::Run(mesh, gap, dist, ignoreDirection);
    if (t == Triangulation::Simple)
        return Fixer::Run(mesh, gap, dist, misc::qnAutoPointer<meshtools::qnLoopTriangulator>(new meshtools::qnSimpleLoopTriangulator()), ignoreDirection);
    return Fixer::Run(mesh, gap, dist, misc::qnAutoPointer<meshtools::qnLoopTriangulator>(new meshtools::qnPlaneDetectTriangulator()), ignoreDirection);
}


using Block = Fixer::Block;
constexpr std::uint32_t kNone = Fixer::kNone;

// Records the loops it is given; gives up (throws) past a point budget, so a
// loop that would not end fails the test instead of hanging it.
struct LoopRecorder : meshtools::qnLoopTriangulator
{
    struct Loop
    {
        std::vector<Point> points;
        std::vector<std::array<unsigned, 3>> ids;
        bool ended = false;
    };
    std::vector<Loop> loops;
    std::size_t budget = 1000000;
    void BeginLoop() override
    {
        if (!loops.empty() && !loops.back().ended)
            loops.pop_back();
        loops.emplace_back();
    }
    void AddPointToCurrentLoop(const Point& p, const unsigned ids[3]) override
    {
        if (budget-- == 0)
            throw std::runtime_error("loop does not end");
        loops.back().points.push_back(p);
        loops.back().ids.push_back({ids[0], ids[1], ids[2]});
    }
    void EndLoop() override { loops.back().ended = true; }
    misc::qnAutoPointer<Mesh> CreateMesh(Units units) override { return misc::qnAutoPointer<Mesh>(new Mesh(units)); }
    std::vector<Loop> Ended() const
    {
        std::vector<Loop> out;
        for (const Loop& l : loops)
            if (l.ended)
                out.push_back(l);
        return out;
    }
};

Ardeval::qnvOpenMesh OpenMeshOf(const Mesh& mesh)
{
    Ardeval::qnvOpenMesh out;
    Ardeval::qnTriangleCollector::ImportToOpenMesh(out, mesh);
    return out;
}

struct FamilySpec
{
    Point normal;
    double offset, spacing;
    std::uint32_t count;
};

// Sliced, gap-closed and bridged as Run does it, with the families given.
void Prepare(Fixer& fixer, const Ardeval::qnvOpenMesh& mesh, const std::vector<FamilySpec>& families)
{
    fixer.maximumGap2 = 4.0;
    fixer.InitVisit(mesh.n_edges());
    for (const FamilySpec& f : families)
        fixer.AddFamily(f.normal, f.offset, f.spacing, f.count);
    fixer.SliceMesh(mesh);
    fixer.UngapSlices(0, 0);
    fixer.CreateBridges();
    fixer.ConnectBridges();
}

// Sliced and gap-closed as Run does it, on its own plane families at the
// given spacing; bridges are left to the caller.
void SliceOnPlanes(Fixer& fixer, const Ardeval::qnvOpenMesh& mesh, double spacing)
{
    fixer.maximumGap2 = 4.0;
    fixer.InitVisit(mesh.n_edges());
    fixer.InitPlanes(mesh, spacing);
    fixer.SliceMesh(mesh);
    fixer.UngapSlices(0, 0);
}

// x planes at -0.5 and 0.5 (planes 0, 1), one y plane at -10 that misses
// the sphere of radius 2 (plane 2), one z plane at 0.25 (plane 3).
const std::vector<FamilySpec> kSparse = {{Point(1, 0, 0), -0.5, 1.0, 2},
                                         {Point(0, 1, 0), -10.0, 1.0, 1},
                                         {Point(0, 0, 1), 0.25, 1.0, 1}};

TEST(MeshGapFixerRunBridges, CrossingsOfAClosedSphere)
{
    const MeshPointer sphere = sphere_test::GeodesicSphere(2.0, 8);
    const Ardeval::qnvOpenMesh mesh = OpenMeshOf(*sphere);
    Fixer fixer;
    Prepare(fixer, mesh, kSparse);
    // The missed family takes part in no bridge.
    for (const Fixer::Bridge& b : fixer.bridges)
    {
        EXPECT_NE(b.planeA, 2u);
        EXPECT_NE(b.planeB, 2u);
    }
    // The z plane's circle crosses each x plane up and down.
    for (const std::uint32_t x : {0u, 1u})
    {
        SCOPED_TRACE(x);
        const Fixer::BridgeList* list = fixer.GetBridges(3, x);
        ASSERT_TRUE(list != nullptr);
        ASSERT_EQ(list->size(), 2u);
        const std::uint32_t c0 = fixer.planes[3].elements[fixer.bridges[(*list)[0]].elementA].crossing;
        const std::uint32_t c1 = fixer.planes[3].elements[fixer.bridges[(*list)[1]].elementA].crossing;
        EXPECT_EQ(c0 & 0x7FFFFFFFu, x);
        EXPECT_EQ(c1 & 0x7FFFFFFFu, x);
        EXPECT_NE(c0 & 0x80000000u, c1 & 0x80000000u);
        // Each crossing of the x plane's circle with the z plane is matched
        // with one of them, at the same point.
        const Fixer::BridgeList* back = fixer.GetBridges(x, 3);
        ASSERT_TRUE(back != nullptr);
        ASSERT_EQ(back->size(), 2u);
        for (const std::uint32_t g : *back)
        {
            const Fixer::Bridge& b = fixer.bridges[g];
            ASSERT_NE(b.elementB, kNone);
            EXPECT_EQ(fixer.planes[3].elements[b.elementB].bridge, g);
            const Point p = fixer.BridgePoint(g);
            EXPECT_NEAR(p.x, x == 0 ? -0.5 : 0.5, 1e-9);
            EXPECT_NEAR(p.z, 0.25, 1e-9);
            bool same = false;
            for (const std::uint32_t h : *list)
                same = same || (fixer.BridgePoint(h) - p).GetLength() < 1e-6;
            EXPECT_TRUE(same);
        }
    }
    // Both closed circles begin and end with elements naming each other.
    for (const std::uint32_t plane : {0u, 1u, 3u})
    {
        const std::vector<Fixer::ChainElement>& e = fixer.planes[plane].elements;
        ASSERT_GE(e.size(), 4u);
        EXPECT_TRUE(Fixer::IsClosedChainEnd(e.front()));
        EXPECT_TRUE(Fixer::IsClosedChainEnd(e.back()));
        EXPECT_EQ(e.front().bridge, e.size() - 1);
        EXPECT_EQ(e.back().bridge, 0u);
        LoopRecorder recorder;
        try
        {
            fixer.OutputLoop(plane, 0, Block{1, 3, 3}, recorder);
            ADD_FAILURE() << "no exception";
        }
        catch (const misc::qnException& ex)
        {
            EXPECT_EQ(std::wstring(ex.GetMessage()), L"meshtools::qnMeshGapByPlaneSliceFixer::OutputLoop: Can't "
                                                     L"output starting from ClosedChainStartEnd element");
        }
    }
}

// Two planes of different families with one chain each, crossings at the
// positions given (plane 0's, then plane 1's), as ConnectBridges meets them.
Fixer CrossingTable(const std::vector<double>& first, const std::vector<double>& second)
{
    Fixer fixer;
    fixer.AddFamily(Point(1, 0, 0), 0.0, 1.0, 1);
    fixer.AddFamily(Point(0, 1, 0), 0.0, 1.0, 1);
    fixer.AddFamily(Point(0, 0, 1), 0.0, 1.0, 1);
    const auto add = [&](std::uint32_t plane, std::uint32_t other, const std::vector<double>& positions)
    {
        for (const double p : positions)
        {
            Fixer::ChainElement e;
            e.point = 0;
            e.crossing = other;
            e.bridge = std::uint32_t(fixer.bridges.size());
            e.position = p;
            Fixer::Bridge b;
            b.planeA = plane;
            b.planeB = other;
            b.planeC = 2;
            b.elementA = std::uint32_t(fixer.planes[plane].elements.size());
            fixer.planes[plane].elements.push_back(e);
            fixer.bridgeTable[Fixer::PairKey(plane, other)].push_back(e.bridge);
            fixer.bridges.push_back(b);
        }
    };
    add(0, 1, first);
    add(1, 0, second);
    fixer.ConnectBridges();
    return fixer;
}

// The bridge table against a std::map: lists by key through its growth,
// keys that share a start slot, absent keys, entries in the order they came.
TEST(MeshGapFixerRunBridges, TableKeepsEveryPairsListThroughGrowth)
{
    Fixer::BridgeTable table;
    std::map<std::uint64_t, std::vector<std::uint32_t>> expected;
    std::vector<std::uint64_t> order;
    std::uint64_t seed = 12345;
    const auto next = [&]() { return seed = seed * 6364136223846793005ull + 1442695040888963407ull; };
    for (std::uint32_t i = 0; i < 20000; ++i)
    {
        // Few planes, so that lists grow past their in-place room, and keys
        // 17 apart, which meet at one slot while the table has 17.
        const std::uint32_t a = std::uint32_t(next() >> 40) % 60, b = std::uint32_t(next() >> 40) % 60;
        const std::uint64_t key = i % 3 == 0 ? 17u * (i % 40) : Fixer::PairKey(a, b);
        if (expected.find(key) == expected.end())
            order.push_back(key);
        expected[key].push_back(i);
        table[key].push_back(i);
    }
    ASSERT_EQ(table.size(), expected.size());
    for (const auto& [key, list] : expected)
    {
        const Fixer::BridgeList* found = table.Find(key);
        ASSERT_NE(found, nullptr) << key;
        EXPECT_TRUE(std::equal(found->begin(), found->end(), list.begin(), list.end())) << key;
    }
    EXPECT_EQ(table.Find(Fixer::PairKey(61, 0)), nullptr);
    EXPECT_EQ(table.Find(17u * 41u), nullptr);
    std::size_t k = 0;
    for (const Fixer::BridgeTable::value_type& entry : table)
        EXPECT_EQ(entry.first, order[k++]);
    Fixer::BridgeTable copy = table;
    table.clear();
    EXPECT_EQ(table.Find(order[0]), nullptr);
    ASSERT_NE(copy.Find(order[0]), nullptr);
    EXPECT_EQ(copy.Find(order[0])->size(), expected[order[0]].size());
}

TEST(MeshGapFixerRunBridges, LayerIndexIsTheCeilingOfThePlaneSteps)
{
    Fixer fixer;
    fixer.AddFamily(Point(1, 0, 0), -0.5, 0.25, 8);
    fixer.AddFamily(Point(0.6, 0.8, 0), 3.0, 0.1, 30);
    // The layer as the rule states it: the lowest plane on or above the
    // point, clamped to the first plane and to one past the last.
    const auto expected = [&](std::uint32_t f, const Point& p)
    {
        const Fixer::PlaneFamily& family = fixer.families[f];
        const double d = family.normal.x * p.x + family.normal.y * p.y + family.normal.z * p.z;
        const double steps = std::ceil((d - family.offset) / family.spacing);
        if (!(steps > 0.0))
            return family.firstPlane;
        if (steps > double(family.planeCount))
            return family.firstPlane + family.planeCount;
        return family.firstPlane + std::uint32_t(steps);
    };
    std::vector<double> along = {-100.0, -0.0, 0.0, std::nan(""), 1e300, -1e300, 7.0, 12.0};
    for (int k = -2; k <= 32; ++k)
        for (const double base : {-0.5 + 0.25 * k, 3.0 + 0.1 * k})
        {
            along.push_back(base);
            along.push_back(std::nextafter(base, 1e9));
            along.push_back(std::nextafter(base, -1e9));
            along.push_back(base + 0.125);
        }
    for (const double x : along)
        for (std::uint32_t f = 0; f < 2; ++f)
        {
            // Along the family's own normal, so the distance is x itself
            // up to rounding.
            const Point p = fixer.families[f].normal * x;
            EXPECT_EQ(fixer.LayerIndex(f, p), expected(f, p)) << "family " << f << " at " << x;
        }
}

// The upper lists are put in order by a counting sort that relies on the
// table's order; a table filled in another order matches alike.
TEST(MeshGapFixerRunBridges, MatchingDoesNotDependOnTheTablesOrder)
{
    const MeshPointer sphere = sphere_test::GeodesicSphere(2.0, 8);
    const Ardeval::qnvOpenMesh mesh = OpenMeshOf(*sphere);
    Fixer fixer;
    SliceOnPlanes(fixer, mesh, 0.3);
    fixer.CreateBridges();
    Fixer reordered = fixer;
    std::vector<Fixer::BridgeTable::value_type> entries(fixer.bridgeTable.begin(), fixer.bridgeTable.end());
    ASSERT_GT(entries.size(), 100u);
    std::reverse(entries.begin(), entries.end());
    reordered.bridgeTable.clear();
    for (const Fixer::BridgeTable::value_type& entry : entries)
        reordered.bridgeTable[entry.first] = entry.second;
    fixer.ConnectBridges();
    reordered.ConnectBridges();
    std::size_t matched = 0;
    ASSERT_EQ(fixer.bridges.size(), reordered.bridges.size());
    for (std::size_t b = 0; b < fixer.bridges.size(); ++b)
    {
        EXPECT_EQ(fixer.bridges[b].elementB, reordered.bridges[b].elementB) << b;
        matched += fixer.bridges[b].elementB != kNone ? 1u : 0u;
    }
    EXPECT_GT(matched, fixer.bridges.size() / 3);
    for (std::size_t r = 0; r < fixer.planes.size(); ++r)
        for (std::size_t e = 0; e < fixer.planes[r].elements.size(); ++e)
            EXPECT_EQ(fixer.planes[r].elements[e].bridge, reordered.planes[r].elements[e].bridge) << r << " " << e;
}

// Each list of the table holds its plane pair's bridges in the order of
// the plane's chain elements, and the lists come in key order.
TEST(MeshGapFixerRunBridges, TableListsFollowTheChainsInKeyOrder)
{
    const MeshPointer sphere = sphere_test::CutHoles(*sphere_test::GeodesicSphere(10.0, 12), 10.0, 6, 1.5);
    const Ardeval::qnvOpenMesh mesh = OpenMeshOf(*sphere);
    Fixer fixer;
    SliceOnPlanes(fixer, mesh, 0.4);
    fixer.CreateBridges();
    std::map<std::uint64_t, std::vector<std::uint32_t>> expected;
    for (std::uint32_t d = 0; d < fixer.planes.size(); ++d)
        for (const Fixer::ChainElement& e : fixer.planes[d].elements)
            if (Fixer::IsBridgeElement(e))
                expected[Fixer::PairKey(d, e.crossing & ~Fixer::kUpwards)].push_back(e.bridge);
    ASSERT_GT(expected.size(), 200u);
    ASSERT_EQ(fixer.bridgeTable.size(), expected.size());
    auto want = expected.begin();
    for (const Fixer::BridgeTable::value_type& entry : fixer.bridgeTable)
    {
        ASSERT_EQ(entry.first, want->first);
        EXPECT_TRUE(std::equal(entry.second.begin(), entry.second.end(), want->second.begin(), want->second.end()))
            << "pair " << (entry.first >> 32) << " " << std::uint32_t(entry.first);
        ++want;
    }
}

// Run matches straight from the sorted lists, without the table: the same
// bridges, elements and partners as the table's two steps, on a whole and a
// holed sphere (open chains and points the ungapping inserted).
TEST(MeshGapFixerRunBridges, MatchingWithoutTheTableMatchesAlike)
{
    struct Row
    {
        const char* name;
        MeshPointer mesh;
        double spacing;
        bool ignoreDirection;
    };
    const std::vector<Row> rows = {
        {"whole sphere", sphere_test::GeodesicSphere(2.0, 8), 0.3, false},
        {"holed sphere", sphere_test::CutHoles(*sphere_test::GeodesicSphere(10.0, 12), 10.0, 6, 1.5), 0.4, false},
        {"holed sphere, directions repaired",
         sphere_test::CutHoles(*sphere_test::GeodesicSphere(10.0, 12), 10.0, 6, 1.5), 0.4, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const Ardeval::qnvOpenMesh mesh = OpenMeshOf(*row.mesh);
        Fixer table;
        table.undirected = row.ignoreDirection;
        SliceOnPlanes(table, mesh, row.spacing);
        if (row.ignoreDirection)
            table.FixChainingDirection();
        Fixer direct = table;
        table.CreateBridges();
        table.ConnectBridges();
        direct.CreateAndConnectBridges();
        EXPECT_EQ(direct.bridgeTable.size(), 0u);
        ASSERT_EQ(table.bridges.size(), direct.bridges.size());
        std::size_t matched = 0;
        for (std::size_t b = 0; b < table.bridges.size(); ++b)
        {
            const Fixer::Bridge& x = table.bridges[b];
            const Fixer::Bridge& y = direct.bridges[b];
            EXPECT_EQ(std::tie(x.planeA, x.planeB, x.planeC, x.elementA, x.elementB, x.visitMask),
                      std::tie(y.planeA, y.planeB, y.planeC, y.elementA, y.elementB, y.visitMask))
                << "bridge " << b;
            matched += x.elementB != kNone ? 1u : 0u;
        }
        EXPECT_GT(matched, table.bridges.size() / 3);
        for (std::size_t r = 0; r < table.planes.size(); ++r)
        {
            const std::vector<Fixer::ChainElement>& x = table.planes[r].elements;
            const std::vector<Fixer::ChainElement>& y = direct.planes[r].elements;
            ASSERT_EQ(x.size(), y.size()) << "plane " << r;
            for (std::size_t e = 0; e < x.size(); ++e)
                EXPECT_EQ(std::tie(x[e].point, x[e].crossing, x[e].bridge, x[e].t, x[e].position),
                          std::tie(y[e].point, y[e].crossing, y[e].bridge, y[e].t, y[e].position))
                    << "plane " << r << " element " << e;
        }
        // The direct way keeps the crossings' points it computed; the fan
        // from them gives the same points, bit for bit, and triangles.
        cadcam::qnOrientedMeshBuilder<double> fromTable(0, 0, 0), fromDirect(0, 0, 0);
        table.FanLoops(fromTable);
        direct.FanLoops(fromDirect);
        const std::vector<Point>& a = *fromTable.GetPoints();
        const std::vector<Point>& b = *fromDirect.GetPoints();
        ASSERT_EQ(a.size(), b.size());
        EXPECT_GT(a.size(), 100u);
        for (std::size_t i = 0; i < a.size(); ++i)
            EXPECT_EQ(std::memcmp(&a[i], &b[i], sizeof(Point)), 0) << "point " << i;
        EXPECT_EQ(fromTable.GetNumberOfTriangles(), fromDirect.GetNumberOfTriangles());
        EXPECT_EQ(fromTable.GetNumberOfEdges(), fromDirect.GetNumberOfEdges());
    }
}

TEST(MeshGapFixerRunBridges, MatchingTakesTheNearestWithinAHundredth)
{
    struct Row
    {
        const char* name;
        std::vector<double> first, second;
        // Per crossing of plane 0, the index of its partner among plane 1's, or -1.
        std::vector<int> partner;
    };
    const std::vector<Row> rows = {
        {"0.0099 apart", {1.0}, {1.0099}, {0}},
        {"0.0101 apart", {1.0}, {1.0101}, {-1}},
        {"the nearer of two", {1.0}, {1.004, 0.998}, {1}},
        {"two equally close: the first", {1.0}, {1.005, 0.995}, {0}},
        // Plane 0's second crossing lies nearer the one of plane 1: only it
        // is matched.
        {"a nearer crossing of the same plane", {1.0, 1.002}, {1.003}, {-1, 0}},
        {"each its own", {1.0, 3.0}, {3.001, 0.999}, {1, 0}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const Fixer fixer = CrossingTable(row.first, row.second);
        for (std::size_t i = 0; i < row.first.size(); ++i)
        {
            const Fixer::Bridge& b = fixer.bridges[i];
            if (row.partner[i] < 0)
            {
                EXPECT_EQ(b.elementB, kNone);
                continue;
            }
            EXPECT_EQ(b.elementB, std::uint32_t(row.partner[i]));
            EXPECT_EQ(fixer.planes[1].elements[std::size_t(row.partner[i])].bridge, i);
        }
    }
}

// Plane 0 (x) holds a closed chain crossing plane 1 (y) three times, plane 1
// one crossing plane 0 twice. The first two crossings of plane 0 lie at
// one point and are both matched to plane 1's second element, which names
// only the second of them; the third is matched to plane 1's first.
Fixer CoincidentCrossings()
{
    Fixer fixer;
    fixer.AddFamily(Point(1, 0, 0), 0.0, 1.0, 1);
    fixer.AddFamily(Point(0, 1, 0), 0.0, 1.0, 1);
    fixer.AddFamily(Point(0, 0, 1), 0.0, 1.0, 1);
    const auto ring = [&](std::uint32_t plane, const std::vector<Point>& points)
    {
        for (std::size_t k = 0; k < points.size(); ++k)
        {
            Fixer::SlicePoint p;
            p.position = points[k];
            p.next = std::uint32_t((k + 1) % points.size());
            p.prev = std::uint32_t((k + points.size() - 1) % points.size());
            fixer.planes[plane].points.push_back(p);
        }
    };
    ring(0, {Point(0, -1, 0), Point(0, 1, 0), Point(0, 1, 1), Point(0, -1, 1)});
    ring(1, {Point(-1, 0, 0), Point(1, 0, 0), Point(1, 0, 1), Point(-1, 0, 1)});
    const auto element = [](std::uint32_t point, std::uint32_t crossing, std::uint32_t bridge, double t)
    {
        Fixer::ChainElement e;
        e.point = point;
        e.crossing = crossing;
        e.bridge = bridge;
        e.t = t;
        return e;
    };
    const auto bridge = [](std::uint32_t a, std::uint32_t b, std::uint32_t ea, std::uint32_t eb)
    {
        Fixer::Bridge g;
        g.planeA = a;
        g.planeB = b;
        g.planeC = 2;
        g.elementA = ea;
        g.elementB = eb;
        return g;
    };
    // Bridges 0 and 1 at (0, 0, 0), bridge 2 at (0, 0, 1); 3 and 4 are
    // plane 1's own, matched away.
    fixer.planes[0].elements = {element(kNone, 0x7FFFFFFFu, 4, 0), element(0, 0x80000001u, 0, 0.5),
                                element(0, 0x80000001u, 1, 0.5), element(2, 0x80000001u, 2, 0.5),
                                element(kNone, 0x7FFFFFFFu, 0, 0)};
    fixer.planes[1].elements = {element(kNone, 0x7FFFFFFFu, 3, 0), element(2, 0x00000000u, 2, 0.5),
                                element(0, 0x00000000u, 1, 0.5), element(kNone, 0x7FFFFFFFu, 0, 0)};
    fixer.bridges = {bridge(0, 1, 1, 2), bridge(0, 1, 2, 2), bridge(0, 1, 3, 1), bridge(1, 0, 1, kNone),
                     bridge(1, 0, 2, kNone)};
    return fixer;
}

TEST(MeshGapFixerRunLoops, TwoCrossingsAtOnePointEndTheirLoop)
{
    Fixer fixer = CoincidentCrossings();
    LoopRecorder recorder;
    const auto start = std::chrono::steady_clock::now();
    // From the first crossing the loop switches to plane 1 and comes back
    // through the second crossing only, round and round without the mend.
    ASSERT_NO_THROW(fixer.OutputLoop(0, 1, Block{0, 1, 2}, recorder));
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0);
    ASSERT_EQ(recorder.loops.size(), 1u);
    EXPECT_TRUE(recorder.loops[0].ended);
    EXPECT_LT(recorder.loops[0].points.size(), 20u);
}

TEST(MeshGapFixerRunLoops, AnUnmatchedCrossingEndsItsLoop)
{
    const MeshPointer sphere = sphere_test::GeodesicSphere(2.0, 8);
    const Ardeval::qnvOpenMesh mesh = OpenMeshOf(*sphere);
    Fixer fixer;
    Prepare(fixer, mesh, kSparse);
    // Unmatch one crossing of plane 1 with plane 3: its partner element in
    // plane 3 names its own bridge again.
    const std::uint32_t g = (*fixer.GetBridges(1, 3))[0];
    const std::uint32_t partner = fixer.bridges[g].elementB;
    ASSERT_NE(partner, kNone);
    std::uint32_t own = kNone;
    for (const std::uint32_t h : *fixer.GetBridges(3, 1))
        if (fixer.bridges[h].elementA == partner)
            own = h;
    ASSERT_NE(own, kNone);
    fixer.bridges[g].elementB = kNone;
    fixer.planes[3].elements[partner].bridge = own;
    const Point cut = fixer.BridgePoint(own);

    LoopRecorder recorder;
    fixer.OutputAllLoops(recorder);
    // The loops that reach the unmatched crossing in plane 3 end there.
    std::size_t endingThere = 0;
    for (const LoopRecorder::Loop& loop : recorder.Ended())
        if ((loop.points.back() - cut).GetLength() < 1e-12)
            ++endingThere;
    EXPECT_GE(endingThere, 2u);
    for (const LoopRecorder::Loop& loop : recorder.Ended())
        EXPECT_GE(loop.points.size(), 3u);
}

TEST(MeshGapFixerRunLoops, EveryBlockLoopOncePerQuadrant)
{
    const MeshPointer sphere = sphere_test::GeodesicSphere(2.0, 8);
    const Ardeval::qnvOpenMesh mesh = OpenMeshOf(*sphere);
    struct Row
    {
        const char* name;
        std::vector<FamilySpec> families;
    };
    const std::vector<Row> rows = {
        {"sparse planes", kSparse},
        {"a grid of 0.7", {{Point(1, 0, 0), -2.45, 0.7, 8}, {Point(0, 1, 0), -2.45, 0.7, 8}, {Point(0, 0, 1), -2.45, 0.7, 8}}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Fixer fixer;
        Prepare(fixer, mesh, row.families);
        LoopRecorder recorder;
        fixer.OutputAllLoops(recorder);
        const std::vector<LoopRecorder::Loop> loops = recorder.Ended();
        // A matched crossing is a corner of the four blocks around it: it
        // lies in four loops, and all four of its quadrants are visited.
        std::size_t matched = 0;
        for (std::uint32_t g = 0; g < fixer.bridges.size(); ++g)
        {
            const Fixer::Bridge& b = fixer.bridges[g];
            if (b.elementB == kNone || fixer.planes[b.planeA].elements[b.elementA].bridge != g)
                continue;
            ++matched;
            EXPECT_EQ(b.visitMask, 0xFu);
            const Point p = fixer.BridgePoint(g);
            std::size_t in = 0;
            for (const LoopRecorder::Loop& loop : loops)
            {
                std::size_t k = 0;
                while (k < loop.points.size() && !(loop.points[k] == p))
                    ++k;
                in += k < loop.points.size() ? 1 : 0;
            }
            EXPECT_EQ(in, 4u);
        }
        EXPECT_GT(matched, 0u);
        EXPECT_EQ(fixer.bridges.size(), 2 * matched);
    }
}

TEST(MeshGapFixerRunFan, AvoidsTrianglesOnOnePlaneWhereItCan)
{
    using V = Fixer::FanVertex;
    // Convex polygons in z = 0, their corners' plane ids as given.
    const auto polygon = [](const std::vector<std::array<std::uint32_t, 2>>& ids)
    {
        std::vector<V> out;
        for (std::size_t k = 0; k < ids.size(); ++k)
        {
            const double a = 2.0 * M_PI * double(k) / double(ids.size());
            out.push_back({Point(std::cos(a), std::sin(a), 0.0), {ids[k][0], ids[k][1]}});
        }
        return out;
    };
    struct Row
    {
        const char* name;
        std::vector<V> polygon;
        bool avoidable;
    };
    const std::vector<Row> rows = {
        // (0, 1, 2) lies on plane 5: the fan starts at corner 1.
        {"rotated to corner 1", polygon({{5, 7}, {5, 8}, {5, 9}, {6, 9}}), true},
        // Corners 0 and 1 fail, corner 2 starts a fan off every plane.
        {"rotated further", polygon({{1, 2}, {1, 3}, {4, 5}, {1, 6}, {1, 7}}), true},
        {"all on one plane pair", polygon({{5, 9}, {5, 9}, {5, 9}, {5, 9}, {5, 9}}), false},
        {"a triangle", polygon({{5, 9}, {5, 9}, {5, 9}}), false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        cadcam::qnOrientedMeshBuilder<double> builder(0, 0, 0);
        std::vector<V> corners = row.polygon;
        Fixer::FanPolygon(corners, builder);
        const MeshPointer mesh = meshtools::CreateMeshFromBuilder(builder, measures::qnUnitsFactory::Millimeters);
        ASSERT_EQ(mesh->GetNumberOfTriangles(), row.polygon.size() - 2);
        double area = 0.0;
        for (const auto& t : mesh->GetTriangles())
        {
            const V* c[3] = {nullptr, nullptr, nullptr};
            for (int k = 0; k < 3; ++k)
                for (const V& v : row.polygon)
                    if (v.position == mesh->GetPoints()[t.indices[k]])
                        c[k] = &v;
            ASSERT_TRUE(c[0] && c[1] && c[2]);
            const Point e1 = c[1]->position - c[0]->position, e2 = c[2]->position - c[0]->position;
            area += std::fabs(e1.Cross(e2).z) / 2.0;
            if (!row.avoidable)
                continue;
            for (const std::uint32_t id : c[0]->ids)
                EXPECT_FALSE((c[1]->ids[0] == id || c[1]->ids[1] == id) && (c[2]->ids[0] == id || c[2]->ids[1] == id));
        }
        const double n = double(row.polygon.size());
        EXPECT_NEAR(area, n / 2.0 * std::sin(2.0 * M_PI / n), 1e-12);
    }
}

TEST(MeshGapFixerRun, RefusesPlaneDistancesNotAboveATrillionthBeforeImporting)
{
    // Without its triangle array the import would throw first.
    const Mesh broken(Mesh::PointVectorPtr(new Mesh::PointVector()), Mesh::TriangleVectorPtr(),
                      measures::qnUnitsFactory::Millimeters);
    for (const double dist : {0.0, 1e-13, 1e-12, -1.0, -1e-13, std::nan("")})
    {
        SCOPED_TRACE(dist);
        for (const Triangulation t : {Triangulation::Fan, Triangulation::Simple})
        {
            try
            {
                RunWith(broken, 1.0, dist, t);
                ADD_FAILURE() << "no exception";
            }
            catch (const misc::qnException& e)
            {
                EXPECT_EQ(e.GetCode(), 0);
                EXPECT_EQ(std::wstring(e.GetMessage()), L"meshtools::qnMeshGapByPlaneSliceFixer::Run: planeDist can't be 0");
            }
        }
    }
    // Plane indices fill 31 bits: a distance that needs more planes is refused.
    const misc::qnAutoPointer<Mesh> box = mesh_test::BoxMeshOf<double>(Point(0, 0, 0), Point(100, 100, 100));
    try
    {
        Fixer::Run(*box, 1.0, 1e-7, false);
        ADD_FAILURE() << "no exception";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(std::wstring(e.GetMessage()), L"meshtools::qnMeshGapByPlaneSliceFixer::InitPlanes: too many planes");
    }
    const MeshPointer sphere = sphere_test::GeodesicSphere(2.0, 4);
    try
    {
        Fixer::Run(*sphere, 1.0, 0.5, misc::qnAutoPointer<meshtools::qnLoopTriangulator>(), false);
        ADD_FAILURE() << "no exception";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(std::wstring(e.GetMessage()), L"Accessing QN_NULL pointer");
    }
}

TEST(MeshGapFixerRun, PlaneFamiliesCoverTheBoxWithMargins)
{
    const misc::qnAutoPointer<Mesh> box = mesh_test::BoxMeshOf<double>(Point(-1.0, 0.0, 2.0), Point(3.0, 0.5, 2.25));
    const Ardeval::qnvOpenMesh mesh = OpenMeshOf(*box);
    for (const double spacing : {1.0, 0.3, 0.07})
    {
        SCOPED_TRACE(spacing);
        Fixer fixer;
        fixer.InitPlanes(mesh, spacing);
        ASSERT_EQ(fixer.families.size(), 3u);
        const double lo[3] = {-1.0, 0.0, 2.0}, hi[3] = {3.0, 0.5, 2.25};
        std::uint32_t first = 0;
        for (std::size_t a = 0; a < 3; ++a)
        {
            SCOPED_TRACE(a);
            const Fixer::PlaneFamily& f = fixer.families[a];
            EXPECT_EQ(f.normal[a], 1.0);
            EXPECT_EQ(f.normal[(a + 1) % 3], 0.0);
            EXPECT_EQ(f.firstPlane, first);
            const double min = lo[a] - spacing / 2.0, max = hi[a] + spacing / 2.0;
            EXPECT_EQ(f.planeCount, std::uint32_t(std::ceil((max - min) / spacing + 3.0)));
            EXPECT_DOUBLE_EQ(f.offset, min - spacing);
            EXPECT_EQ(f.spacing, spacing);
            for (std::uint32_t k = 0; k < f.planeCount; ++k)
            {
                EXPECT_EQ(fixer.planes[first + k].family, a);
                EXPECT_DOUBLE_EQ(fixer.planes[first + k].distance, f.offset + k * spacing);
            }
            // Every vertex has a plane below and above it.
            EXPECT_LT(f.offset + spacing, lo[a]);
            EXPECT_GT(f.offset + (f.planeCount - 2) * spacing, hi[a]);
            first += f.planeCount;
        }
        EXPECT_EQ(fixer.planes.size(), first);
    }
}

TEST(MeshGapFixerRun, ResultIsInTheInputsUnits)
{
    const MeshPointer sphere = sphere_test::GeodesicSphere(2.0, 6);
    const Mesh inches(sphere->GetPointArray(), sphere->GetTriangleArray(), measures::qnUnitsFactory::Inches);
    for (const Triangulation t : {Triangulation::Fan, Triangulation::Simple, Triangulation::PlaneDetect})
    {
        SCOPED_TRACE(Name(t));
        const MeshPointer out = RunWith(inches, 0.5, 0.3, t);
        EXPECT_EQ(out->GetUnits(), measures::qnUnitsFactory::Inches);
        EXPECT_GT(out->GetNumberOfTriangles(), 100u);
    }
}

// Whether an edge lies on one of the axis planes: its ends agree in a coordinate.
bool OnAnAxisPlane(const Point& a, const Point& b)
{
    return std::fabs(a.x - b.x) < 1e-9 || std::fabs(a.y - b.y) < 1e-9 || std::fabs(a.z - b.z) < 1e-9;
}

// The directed edges without an opposite, by corner position.
std::vector<std::pair<Point, Point>> OpenEdges(const Mesh& mesh)
{
    std::map<std::tuple<double, double, double, double, double, double>, int> count;
    for (const auto& t : mesh.GetTriangles())
        for (int k = 0; k < 3; ++k)
        {
            const Point& a = mesh.GetPoints()[t.indices[k]];
            const Point& b = mesh.GetPoints()[t.indices[(k + 1) % 3]];
            if (a == b)
                continue;
            ++count[std::make_tuple(a.x, a.y, a.z, b.x, b.y, b.z)];
            --count[std::make_tuple(b.x, b.y, b.z, a.x, a.y, a.z)];
        }
    std::vector<std::pair<Point, Point>> out;
    for (const auto& c : count)
        if (c.second > 0)
            out.emplace_back(Point(std::get<0>(c.first), std::get<1>(c.first), std::get<2>(c.first)),
                             Point(std::get<3>(c.first), std::get<4>(c.first), std::get<5>(c.first)));
    return out;
}

// Hands the loops to the plain fan triangulator and keeps a copy of each.
struct FanRecorder : meshtools::qnLoopTriangulator
{
    explicit FanRecorder(std::vector<LoopRecorder::Loop>& kept) : loops(kept) {}
    std::vector<LoopRecorder::Loop>& loops;
    meshtools::qnSimpleLoopTriangulator fan;
    void BeginLoop() override
    {
        if (!loops.empty() && !loops.back().ended)
            loops.pop_back();
        loops.emplace_back();
        fan.BeginLoop();
    }
    void AddPointToCurrentLoop(const Point& p, const unsigned ids[3]) override
    {
        loops.back().points.push_back(p);
        loops.back().ids.push_back({ids[0], ids[1], ids[2]});
        fan.AddPointToCurrentLoop(p, ids);
    }
    void EndLoop() override
    {
        fan.EndLoop();
        loops.back().ended = true;
    }
    misc::qnAutoPointer<Mesh> CreateMesh(Units units) override { return fan.CreateMesh(units); }
};

// The plain fan's result is not closed, and why: each block loop is fanned
// from its first point, so where that point and a piece of chain lie on one
// cut plane the triangles lie flat in the plane, and the block across the
// plane fans the same piece from its own first point. The two blocks cover
// one region of the plane with different diagonals, which have no opposite.
TEST(MeshGapFixerRunOracles, SimpleRunIsThePlainFanOfEachBlockLoop)
{
    const MeshPointer sphere = sphere_test::GeodesicSphere(5.0, 8);
    std::vector<LoopRecorder::Loop> loops;
    const MeshPointer out = Fixer::Run(
        *sphere, 2.0, 1.0, misc::qnAutoPointer<meshtools::qnLoopTriangulator>(new FanRecorder(loops)), false);
    using Corner = std::tuple<double, double, double>;
    const auto corner = [](const Point& p) { return Corner(p.x, p.y, p.z); };
    const auto edge = [&](const Point& a, const Point& b)
    {
        const Corner ca = corner(a), cb = corner(b);
        return ca < cb ? std::make_pair(ca, cb) : std::make_pair(cb, ca);
    };
    std::multiset<std::array<Corner, 3>> fan;
    std::set<std::pair<Corner, Corner>> flatEdges;
    for (const LoopRecorder::Loop& loop : loops)
    {
        if (!loop.ended)
            continue;
        for (std::size_t k = 2; k < loop.points.size(); ++k)
        {
            const std::size_t c[3] = {0, k - 1, k};
            std::array<Corner, 3> t = {corner(loop.points[c[0]]), corner(loop.points[c[1]]), corner(loop.points[c[2]])};
            std::sort(t.begin(), t.end());
            fan.insert(t);
            bool flat = false;
            for (int f = 0; f < 3; ++f)
                flat = flat || (loop.ids[c[0]][f] != kNone && loop.ids[c[1]][f] == loop.ids[c[0]][f] &&
                                loop.ids[c[2]][f] == loop.ids[c[0]][f]);
            if (flat)
                for (int e = 0; e < 3; ++e)
                    flatEdges.insert(edge(loop.points[c[e]], loop.points[c[(e + 1) % 3]]));
        }
    }
    // Every triangle built is a triangle (first, k - 1, k) of a loop; the
    // builder only drops copies on edges of more than two triangles.
    ASSERT_GT(out->GetNumberOfTriangles(), 4000u);
    for (const auto& t : out->GetTriangles())
    {
        std::array<Corner, 3> c = {corner(out->GetPoints()[t.indices[0]]), corner(out->GetPoints()[t.indices[1]]),
                                   corner(out->GetPoints()[t.indices[2]])};
        std::sort(c.begin(), c.end());
        const auto found = fan.find(c);
        ASSERT_TRUE(found != fan.end());
        fan.erase(found);
    }
    const std::vector<std::pair<Point, Point>> open = OpenEdges(*out);
    EXPECT_GT(open.size(), 0u);
    for (const auto& e : open)
        EXPECT_EQ(flatEdges.count(edge(e.first, e.second)), 1u) << "an open edge off the flat triangles";
    // The fixer's own fan, which avoids triangles on one plane, is closed.
    EXPECT_EQ(OpenEdges(*Fixer::Run(*sphere, 2.0, 1.0, false)).size(), 0u);
}

TEST(MeshGapFixerRunOracles, SpheresAreRebuiltClosedAndTheirHolesClosedUpToTheGap)
{
    const double R = 20.0, dist = 1.0, gap = 2.0;
    const MeshPointer sphere = sphere_test::GeodesicSphere(R, 32);
    ASSERT_EQ(sphere->GetNumberOfTriangles(), 20480u);
    ASSERT_EQ(sphere_test::UnmatchedEdges(*sphere), 0u);
    const double volume = 4.0 / 3.0 * M_PI * R * R * R;
    const MeshPointer small = sphere_test::CutHoles(*sphere, R, 10, 1.5);
    const MeshPointer large = sphere_test::CutHoles(*sphere, R, 10, 5.0);
    ASSERT_GT(sphere_test::UnmatchedEdges(*small), 0u);
    // Samples off the surface by more than twice the plane distance.
    std::vector<Point> samples;
    for (int i = -3; i <= 3; ++i)
        for (int j = -3; j <= 3; ++j)
            for (int k = -3; k <= 3; ++k)
            {
                const Point p(i * 7.9 + 0.31, j * 7.9 - 0.17, k * 7.9 + 0.07);
                if (std::fabs(p.GetLength() - R) > 2.0 * dist)
                    samples.push_back(p);
            }
    struct Row
    {
        const char* name;
        const Mesh* input;
        bool closed;
        bool ignoreDirection;
    };
    const std::vector<Row> rows = {{"closed sphere", sphere.Get(), true, false},
                                   {"holes of 1.5 mm", small.Get(), true, false},
                                   {"holes of 1.5 mm, direction ignored", small.Get(), true, true},
                                   {"holes of 5 mm", large.Get(), false, false}};
    for (const Row& row : rows)
        for (const Triangulation t : {Triangulation::Fan, Triangulation::Simple, Triangulation::PlaneDetect})
        {
            if (row.ignoreDirection && t == Triangulation::PlaneDetect)
                continue;
            SCOPED_TRACE(std::string(row.name) + ", " + Name(t));
            const MeshPointer out = RunWith(*row.input, gap, dist, t, row.ignoreDirection);
            ASSERT_GT(out->GetNumberOfTriangles(), 10000u);
            for (const Point& p : out->GetPoints())
                ASSERT_LE(std::fabs(p.GetLength() - R), dist);
            const std::vector<std::pair<Point, Point>> open = OpenEdges(*out);
            if (!row.closed)
            {
                EXPECT_GT(open.size(), 20u);
                continue;
            }
            if (t == Triangulation::Simple)
            {
                // The plain fan may lay a triangle flat on a cut plane, where
                // the block beside it lays one too: the only open edges
                // left lie on the planes.
                EXPECT_LT(open.size(), 40u);
                for (const auto& e : open)
                    EXPECT_TRUE(OnAnAxisPlane(e.first, e.second));
            }
            else
                EXPECT_EQ(open.size(), 0u);
            EXPECT_NEAR(sphere_test::EnclosedVolume(*out), volume, 0.03 * volume);
            for (const Point& p : samples)
                ASSERT_EQ(sphere_test::InsideByParity(*out, p), sphere_test::InsideByParity(*sphere, p))
                    << p.x << " " << p.y << " " << p.z;
            if (t == Triangulation::Simple)
            {
                // The builder welded equal corners: no two points closer than 1e-12.
                std::vector<Point> points = out->GetPoints();
                std::sort(points.begin(), points.end(), [](const Point& a, const Point& b) { return a.x < b.x; });
                for (std::size_t i = 0; i < points.size(); ++i)
                    for (std::size_t j = i + 1; j < points.size() && points[j].x - points[i].x <= 1e-12; ++j)
                        ASSERT_GT((points[j] - points[i]).GetLength(), 1e-12);
            }
        }
}
} // namespace MeshGapFixerRunTest
