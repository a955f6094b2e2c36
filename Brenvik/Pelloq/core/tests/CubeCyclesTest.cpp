// The cube topology's cycles of one cell: the face check and its cacheable
// flag, the pairing maps (distinct vertices, the point matcher on two
// vertices, the rotation of a face that starts with a set adjusted flag),
// the walk of a corner cut in both orientations, and the error traces.
#include <Brenvik/CubeTopology.h>
#include <Brenvik/CycleCollection.h>
#include <Brenvik/DexelFieldEdgeExtractor2d.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/tooltrace/TraceMessage.h>
#include <qnArdevalCore/triangulation/qnvPointMatcher.h>

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <string>
#include <vector>

namespace cube_cycles_test
{

namespace CubeCyclesTest
{
using namespace Brenvik;

// Sets a setting for one scope.
class ScopedSetting
{
public:
    ScopedSetting(bool& setting, bool value) : m_setting(setting), m_old(setting) { m_setting = value; }
    ~ScopedSetting() { m_setting = m_old; }
    ScopedSetting(const ScopedSetting&) = delete;
    ScopedSetting& operator=(const ScopedSetting&) = delete;

private:
    bool& m_setting;
    bool m_old;
};

bool& PrototypeMatching()
{
    return Ardeval::qnvEngineDebug::GetInstance()->m_PrototypeMatching.value;
}

// The point at parameter t on edge e of the unit cell, from the cube's
// geometry: edges 0-3 run along z at (x, y) = (0,0), (1,0), (1,1), (0,1);
// 4-7 along x at (y, z) likewise; 8-11 along y at (x, z) = (0,0), (0,1),
// (1,1), (1,0).
void UnitEdgePoint(int e, float t, float (&p)[3])
{
    static const float across[3][4][2] = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}},
                                          {{0, 0}, {1, 0}, {1, 1}, {0, 1}},
                                          {{0, 0}, {0, 1}, {1, 1}, {1, 0}}};
    const float* c = across[e / 4][e % 4];
    if (e < 4)
    {
        p[0] = c[0];
        p[1] = c[1];
        p[2] = t;
    }
    else if (e < 8)
    {
        p[0] = t;
        p[1] = c[0];
        p[2] = c[1];
    }
    else
    {
        p[0] = c[0];
        p[1] = t;
        p[2] = c[1];
    }
}

// A unit cell whose vertex records keep their addresses.
struct UnitCell
{
    UnitCell()
    {
        for (int i = 0; i < 3; ++i)
        {
            box.min[i] = 0.0f;
            box.max[i] = 1.0f;
        }
    }

    // A record on the edge at t, referenced from the edge's list under `label`
    // (the edge itself unless given).
    Ardeval::qnvNailPoint& Add(int edge, float t, bool entry, const float (&normal)[3], int label = -1)
    {
        records.emplace_back();
        Ardeval::qnvNailPoint& r = records.back();
        UnitEdgePoint(edge, t, r.position);
        std::copy(normal, normal + 3, r.normal);
        r.entry = entry ? 1u : 0u;
        lists[edge].emplace_back(&r, label < 0 ? edge : label);
        return r;
    }
    void Refer(int list, const Ardeval::qnvNailPoint& r, int label) { lists[list].emplace_back(&r, label); }

    std::deque<Ardeval::qnvNailPoint> records;
    EdgeVertexLists lists;
    CellBox box;
};

// A plane slab: `count` vertices on each z edge, alternating flags upward.
void AddZSlabs(UnitCell& cell, int count, bool firstEntry = false)
{
    for (int e = 0; e < 4; ++e)
        for (int k = 0; k < count; ++k)
        {
            const bool entry = (k % 2 == 0) == firstEntry;
            const float normal[3] = {0.0f, 0.0f, entry ? -1.0f : 1.0f};
            cell.Add(e, (float(k) + 0.5f) / float(count), entry, normal);
        }
}

std::vector<int> EdgesOf(const Cycle& cycle)
{
    std::vector<int> edges;
    for (const VertexRef& r : cycle.vertices)
        edges.push_back(r.edge);
    return edges;
}

// A cycle list holding one stale cycle, to see that outputs are cleared.
CycleList StaleCycles()
{
    CycleList cycles(1);
    cycles.back().tag = 77;
    return cycles;
}

TEST(CubeCyclesBuild, CellWithoutVerticesGivesTrueAndNoCycles)
{
    CubeTopology topology;
    UnitCell cell;
    CycleList cycles = StaleCycles();
    bool cacheable = true;
    EXPECT_TRUE(topology.buildCycles(cell.box, cell.lists, cycles, cacheable, nullptr, 3));
    EXPECT_TRUE(cycles.empty());
    EXPECT_TRUE(cacheable);
    EXPECT_EQ(1u, topology.GetBuildCount());
}

TEST(CubeCyclesFaces, OnlyAFaceOfExactlyFourVerticesClearsCacheable)
{
    const float up[3] = {0, 0, 1};
    const struct
    {
        const char* name;
        int perZEdge;
        bool faceZeroRing;
        std::size_t counts[6];
        bool cacheable;
    } cases[] = {
        {"no vertices", 0, false, {0, 0, 0, 0, 0, 0}, true},
        {"one slab: faces of two", 1, false, {0, 2, 2, 0, 2, 2}, true},
        {"two slabs: faces of four", 2, false, {0, 4, 4, 0, 4, 4}, false},
        {"three slabs: faces of six", 3, false, {0, 6, 6, 0, 6, 6}, true},
        {"one vertex on each edge of face 0", 0, true, {4, 1, 1, 0, 1, 1}, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        UnitCell cell;
        AddZSlabs(cell, c.perZEdge);
        if (c.faceZeroRing)
            for (const int e : {8, 5, 11, 4})
                cell.Add(e, 0.5f, false, up);
        CubeTopology topology;
        std::size_t counts[6] = {9, 9, 9, 9, 9, 9};
        bool cacheable = true;
        topology.checkFaces(cell.lists, counts, cacheable);
        for (int f = 0; f < 6; ++f)
            EXPECT_EQ(c.counts[f], counts[f]) << "face " << f;
        EXPECT_EQ(c.cacheable, cacheable);
        // Never set again once cleared.
        bool cleared = false;
        topology.checkFaces(cell.lists, counts, cleared);
        EXPECT_FALSE(cleared);
        if (c.perZEdge == 1 || c.perZEdge == 2)
        {
            CycleList cycles;
            bool built = true;
            EXPECT_TRUE(topology.buildCycles(cell.box, cell.lists, cycles, built, nullptr, 0));
            EXPECT_EQ(c.cacheable, built);
            EXPECT_EQ(std::size_t(c.perZEdge), cycles.size());
        }
    }
}

TEST(CubeCyclesFaces, DisagreeingFacesGiveFalseAndAnEmptyOutput)
{
    const float down[3] = {0, 0, -1};
    const struct
    {
        const char* name;
        int flipped;        // the z edge whose flag is flipped, or -1
        bool oddVertex;     // one more vertex on edge 4
        bool nullReference; // a reference without a vertex on edge 8
        bool consistent;
    } cases[] = {
        {"a plain slab", -1, false, false, true},
        {"equal adjusted flags side by side", 2, false, false, false},
        {"odd face count", -1, true, false, false},
        {"a reference without a vertex", -1, false, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        UnitCell cell;
        for (int e = 0; e < 4; ++e)
            cell.Add(e, 0.4f, e != c.flipped, down);
        if (c.oddVertex)
            cell.Add(4, 0.5f, true, down);
        if (c.nullReference)
            cell.lists[8].emplace_back(nullptr, 8);
        CubeTopology topology;
        CycleList cycles = StaleCycles();
        bool cacheable = true;
        EXPECT_EQ(c.consistent, topology.buildCycles(cell.box, cell.lists, cycles, cacheable, nullptr, 0));
        EXPECT_EQ(c.consistent ? 1u : 0u, cycles.size());
    }
}

TEST(CubeCyclesBuild, CornerCutWalksFromEdgeFourAndReversesForTheOtherFace)
{
    // The corner (x min, y min, z min): material in it (flags clear, normals
    // away from the corner) or cut away (flags set, normals into it).
    const struct
    {
        const char* name;
        bool flags;
        bool prototypeMatching;
        std::vector<int> edges;
    } cases[] = {
        {"material in the corner", false, false, {4, 8, 0}},
        {"material in the corner, point matcher", false, true, {4, 8, 0}},
        {"corner removed", true, false, {0, 8, 4}},
        {"corner removed, point matcher", true, true, {0, 8, 4}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScopedSetting matching(PrototypeMatching(), c.prototypeMatching);
        const float s = (c.flags ? -1.0f : 1.0f) / std::sqrt(3.0f);
        const float normal[3] = {s, s, s};
        UnitCell cell;
        const Ardeval::qnvNailPoint* at[12] = {};
        for (const int e : {0, 4, 8})
            at[e] = &cell.Add(e, 0.3f, c.flags, normal);
        CubeTopology topology;
        CycleList cycles;
        bool cacheable = true;
        ASSERT_TRUE(topology.buildCycles(cell.box, cell.lists, cycles, cacheable, nullptr, 42));
        ASSERT_EQ(1u, cycles.size());
        const Cycle& cycle = cycles.front();
        EXPECT_EQ(c.edges, EdgesOf(cycle));
        for (const VertexRef& r : cycle.vertices)
            EXPECT_EQ(at[r.edge], r.vertex) << "edge " << r.edge;
        EXPECT_EQ(42u, cycle.tag);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(cell.box.min[i], cycle.box.min[i]);
            EXPECT_EQ(cell.box.max[i], cycle.box.max[i]);
        }
        EXPECT_TRUE(cacheable);
        // The start vertex selects face 0 or the other face of its edge.
        const VertexRef& start = c.flags ? cycle.vertices.back() : cycle.vertices.front();
        EXPECT_EQ(4, start.edge);
        EXPECT_EQ(c.flags ? 2 : 0, Cube::getFaceOfEdgeVertex(start.edge, start.vertex->entry != 0));
    }
}

TEST(CubeCyclesMaps, TheSameVertexOnTwoEdgesCountsOnce)
{
    const float normal[3] = {0.57735f, 0.57735f, 0.57735f};
    for (const bool shared : {false, true})
    {
        SCOPED_TRACE(shared ? "shared" : "distinct");
        UnitCell cell;
        const Ardeval::qnvNailPoint& corner = cell.Add(0, 0.0f, false, normal);
        if (shared)
            cell.Refer(4, corner, 4);
        else
            cell.Add(4, 0.0f, false, normal);
        cell.Add(8, 0.3f, false, normal);
        CubeTopology topology;
        std::size_t counts[6];
        bool cacheable = true;
        topology.checkFaces(cell.lists, counts, cacheable);
        FaceEdgesWorkspace workspace;
        topology.buildFaceEdgesMaps(workspace, cell.lists, counts, cell.box, topology.GetLinks(), nullptr);
        EXPECT_EQ(shared ? 2u : 3u, workspace.VertexCount());
        const std::uint32_t k = workspace.IndexOf(&corner);
        ASSERT_LT(k, workspace.VertexCount());
        EXPECT_EQ(&corner, workspace.Vertex(k).vertex);
        EXPECT_EQ(0, workspace.Vertex(k).edge) << "the first reference is kept";
    }
}

TEST(CubeCyclesMaps, PointMatcherPairsTwoFaceVerticesAsTheyCome)
{
    ScopedSetting matching(PrototypeMatching(), true);
    CubeTopology topology;
    {
        Ardeval::qnvMatchingPoint points[2];
        points[0].position[0] = 0.2f;
        points[0].normal[1] = 1.0f;
        points[1].position[0] = 0.8f;
        points[1].normal[1] = -1.0f;
        const float faceBox[6] = {0, 0, 0, 1, 1, 1};
        std::int32_t pairs[2] = {-5, -5};
        topology.GetLinks().MatchPoints(pairs, points, 2, faceBox, 2, nullptr);
        EXPECT_EQ(1, pairs[0]);
        EXPECT_EQ(0, pairs[1]);
    }
    UnitCell cell;
    AddZSlabs(cell, 1);
    std::size_t counts[6];
    bool cacheable = true;
    ASSERT_TRUE(topology.checkFaces(cell.lists, counts, cacheable));
    FaceEdgesWorkspace workspace;
    topology.buildFaceEdgesMaps(workspace, cell.lists, counts, cell.box, topology.GetLinks(), nullptr);
    for (const int f : {1, 2, 4, 5})
    {
        SCOPED_TRACE(testing::Message() << "face " << f);
        const FaceEdgesMap& map = workspace.maps[f];
        ASSERT_EQ(2u, map.count);
        // The face's two z edges.
        std::vector<const Ardeval::qnvNailPoint*> onFace;
        for (int k = 0; k < 4; ++k)
            for (const VertexRef& r : cell.lists[faceEdges[4 * f + k]])
                onFace.push_back(r.vertex);
        ASSERT_EQ(2u, onFace.size());
        const std::uint32_t a = workspace.IndexOf(onFace[0]), b = workspace.IndexOf(onFace[1]);
        ASSERT_NE(nullptr, map.Find(a));
        ASSERT_NE(nullptr, map.Find(b));
        EXPECT_EQ(b, map.Find(a)->partner);
        EXPECT_EQ(a, map.Find(b)->partner);
    }
    for (const int f : {0, 3})
        EXPECT_TRUE(workspace.maps[f].Empty());
}

TEST(CubeCyclesMaps, AFaceStartingWithASetAdjustedFlagPairsItsLastVertexFirst)
{
    // Face 0 with one vertex at the middle of each side, normals along the
    // sides turning one way round: both pairings cost the same, so the
    // minimum-cost pairing's tie rule acts on the default order. Walk:
    // edge 8, 5 forward, 11, 4 backward; adjusted flags alternate.
    ScopedSetting matching(PrototypeMatching(), false);
    const struct
    {
        bool flag8;
        int partnerOf8, partnerOf11;
    } cases[] = {{false, 4, 5}, {true, 5, 4}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "flag of edge 8: " << c.flag8);
        UnitCell cell;
        const float n8[3] = {0, 1, 0}, n5[3] = {1, 0, 0}, n11[3] = {0, -1, 0}, n4[3] = {-1, 0, 0};
        const Ardeval::qnvNailPoint* at[12] = {};
        at[8] = &cell.Add(8, 0.5f, c.flag8, n8);
        at[5] = &cell.Add(5, 0.5f, !c.flag8, n5);
        at[11] = &cell.Add(11, 0.5f, !c.flag8, n11);
        at[4] = &cell.Add(4, 0.5f, c.flag8, n4);
        const DexelFieldEdgeExtractor2d::Extractor extractor(0, cell.box);
        const auto cost = [&](int a, int b) { return extractor.PairCost(cell.lists[a][0], cell.lists[b][0]); };
        ASSERT_EQ(cost(8, 5) + cost(11, 4), cost(8, 4) + cost(11, 5)) << "a tie";

        CubeTopology topology;
        std::size_t counts[6];
        bool cacheable = true;
        topology.checkFaces(cell.lists, counts, cacheable);
        ASSERT_EQ(4u, counts[0]);
        FaceEdgesWorkspace workspace;
        topology.buildFaceEdgesMaps(workspace, cell.lists, counts, cell.box, topology.GetLinks(), nullptr);
        const FaceEdgesMap& map = workspace.maps[0];
        ASSERT_EQ(4u, map.count);
        const auto partner = [&](int e) -> const Ardeval::qnvNailPoint*
        {
            const FaceEdgeNode* node = map.Find(workspace.IndexOf(at[e]));
            return node == nullptr ? nullptr : workspace.Vertex(node->partner).vertex;
        };
        EXPECT_EQ(at[c.partnerOf8], partner(8));
        EXPECT_EQ(at[c.partnerOf11], partner(11));
        EXPECT_EQ(at[8], partner(c.partnerOf8));
        EXPECT_EQ(at[11], partner(c.partnerOf11));
    }
}

// Cells on which the walk fails, one per trace.
void MislabelledCornerCut(UnitCell& cell)
{
    // The vertex of edge 0 is referenced as one of edge 3.
    const float normal[3] = {0.57735f, 0.57735f, 0.57735f};
    cell.Add(0, 0.3f, false, normal, 3);
    cell.Add(4, 0.3f, false, normal);
    cell.Add(8, 0.3f, false, normal);
}

void SharedVertexOnTwoLists(UnitCell& cell)
{
    // One record referenced from the lists of edges 7 and 10 (both on
    // face 3): the face map keeps one node per key.
    const float n0[3] = {0.66f, -0.59f, -0.27f}, n1[3] = {0.84f, 0.96f, -0.02f}, n2[3] = {-0.82f, 0.22f, -0.21f};
    cell.Add(7, 0.25f, false, n0, 7);
    cell.Add(10, 0.1f, false, n1, 6);
    const Ardeval::qnvNailPoint& shared = cell.Add(10, 0.834f, true, n2, 10);
    cell.lists[10].pop_back();
    cell.Refer(7, shared, 10);
    cell.Refer(10, shared, 10);
}

void MoreSlabsThanTheWalkBudget(UnitCell& cell)
{
    // 2,600 cycles of four vertices: more vertices than one call may append.
    AddZSlabs(cell, 2600, true);
}

TEST(CubeCyclesTraces, FailuresTraceOnlyWhileVerbose)
{
    const struct
    {
        const char* name;
        void (*make)(UnitCell&);
        bool prototypeMatching;
        const wchar_t* text;
    } cases[] = {
        {"walk leaves the face of a mislabelled reference", MislabelledCornerCut, false,
         L"Brenvik::CubeTopology::buildCycles: buildCycles: error: from not in faceEdgesMap !"},
        {"a partner already removed", SharedVertexOnTwoLists, false,
         L"Brenvik::CubeTopology::buildCycles: buildCycles: error: to not in faceEdgesMap !"},
        {"walk budget used up", MoreSlabsThanTheWalkBudget, true,
         L"Brenvik::CubeTopology::buildCycles: error:  faceEdgesMap not empty: face = 1 !"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScopedSetting matching(PrototypeMatching(), c.prototypeMatching);
        UnitCell cell;
        c.make(cell);
        for (const bool verbose : {false, true})
        {
            SCOPED_TRACE(verbose ? "verbose" : "quiet");
            CubeTopology topology;
            topology.verbose = verbose;
            Ardeval::TraceMessageCapture traces;
            CycleList cycles;
            bool cacheable = true;
            EXPECT_FALSE(topology.buildCycles(cell.box, cell.lists, cycles, cacheable, nullptr, 0));
            if (!verbose)
                EXPECT_TRUE(traces.Texts().empty());
            else
            {
                ASSERT_EQ(1u, traces.Texts().size());
                EXPECT_EQ(std::wstring(c.text), traces.Texts()[0]);
            }
        }
    }
}

TEST(CubeCyclesTraces, ANullFormatTracesNothing)
{
    Ardeval::TraceMessageCapture traces;
    Ardeval::TraceMessage(nullptr);
    EXPECT_TRUE(traces.Texts().empty());
    Ardeval::TraceMessage(L"%ls = %d", L"x", 3);
    ASSERT_EQ(1u, traces.Texts().size());
    EXPECT_EQ(std::wstring(L"x = 3"), traces.Texts()[0]);
}
} // namespace CubeCyclesTest
} // namespace cube_cycles_test
