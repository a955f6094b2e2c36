// Seeded random cuts through the facade (plunges, slots and pockets of ball
// and flat tools) on the box stock of data models 2 and 3: the surface of
// GetMesh against the nails (volume by the trapezoid rule, ray parity far
// from the surface), its closedness, and the STL file of the same stock.
#include "SettingsTestSupport.h"
#include "engine/EngineTestSupport.h"
#include "engine/RandomCutStocks.h"
#include "engine/StockSurfaceTestSupport.h"
#include "simulation/ThreeAxisRoadSetup.h"
#include "triangulation/ThinNailIntervals.h"

#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/triangulation/qnvLightMesh.h>
#include <qnArdevalCore/triangulation/qnvTriangulator.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace stock_surface_oracle_test
{
using namespace Ardeval;
using namespace stocksurfacetest;
using MeshPointer = misc::qnAutoPointer<FloatMesh>;

class StockSurfaceOracle : public enginetest::EngineTest
{
};

TEST_F(StockSurfaceOracle, RandomCutStocksAgreeWithTheirNails)
{
    for (const int model : {2, 3})
        for (const unsigned seed : {11u, 23u, 37u})
        {
            SCOPED_TRACE(testing::Message() << "model " << model << " seed " << seed);
            int moves = 0;
            const std::unique_ptr<qnvEngine> engine = RandomCutEngine(model, seed, moves);
            const MeshPointer mesh = engine->GetMesh(misc::qnstring(), 0.0f);
            ASSERT_FALSE(mesh.IsNull());
            const qnvListSurface& z = engine->GetExtFieldWorkpiece()->GetSurface(2);
            const NailVolume nails = ZNailVolume(z);
            const double volume = Volume(*mesh);
            const std::string name = "model " + std::to_string(model) + " seed " + std::to_string(seed);
            EXPECT_NEAR(volume, nails.volume, nails.bound) << moves << " moves";
            // The cuts took material off the 4000 mm3 block.
            EXPECT_LT(volume, 3900.0);
            RecordProperty(name + " volume", std::to_string(volume));
            RecordProperty(name + " triangles", int(mesh->GetTriangles().size()));

            if (model == 3)
                ExpectClosed(*mesh, name, 2.0 * engine->GetWorkpiece()->GetScaledMaxAbsCoordinate(2.5e-5f));
            else
            {
                // Cuts from above leave one interval per nail: the walk closes
                // the surface exactly and drops no sliver here.
                const EdgeCheck check = CheckEdges(*mesh, 0.0, 1e-6);
                EXPECT_EQ(check.unmatched, 0);
                for (const std::string& edge : check.listed)
                    ADD_FAILURE() << "unmatched edge " << edge;
            }

            // Ray parity against the nails, two nail spacings from the surface.
            const VerticalParity parity(*mesh, 0.5);
            std::mt19937 random(seed);
            std::uniform_real_distribution<double> x(-1.0, 21.0), h(-1.0, 11.0);
            const double reach = 2.0 * 0.2;
            int checked = 0, disagreeing = 0;
            while (checked < 10000)
            {
                const double px = x(random), py = x(random), pz = h(random);
                const NailSide side = SideByNails(z, px, py, pz, reach);
                if (side == NailSide::Unknown)
                    continue;
                ++checked;
                if (parity.Inside(px, py, pz) != (side == NailSide::Inside) && ++disagreeing <= 5)
                    ADD_FAILURE() << "parity disagrees at (" << px << ", " << py << ", " << pz << ")";
            }
            EXPECT_EQ(disagreeing, 0);

            settingstest::TempFolder folder;
            const std::string path = folder.File("random.stl");
            EXPECT_TRUE(engine->GetMesh(misc::qnstring(Wide(path)), 0.0f).IsNull());
            ExpectWellFormedSTL(path);
            EXPECT_NEAR(Volume(ReadSTL(path)), volume, 1e-4 * volume);
        }
}

// Further seeds of the three-direction stock: the surface has no crack;
// where it is not strictly closed, two of its sheets meet along an edge, and
// only at a sliver: a nail of one of the three directions holds an interval
// of material or a gap shorter than its spacing there, which a surface
// through the nail points cannot wrap without touching itself. Seed 196 had
// a fin of two opposite triangles where sub-volumes meet.
TEST_F(StockSurfaceOracle, ThreeDirectionStocksHaveNoCracksAndPinchOnlyAtSlivers)
{
    std::vector<unsigned> seeds(20);
    std::iota(seeds.begin(), seeds.end(), 100u);
    seeds.push_back(196u);
    std::size_t pinches = 0;
    for (const unsigned seed : seeds)
    {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        int moves = 0;
        const std::unique_ptr<qnvEngine> engine = RandomCutEngine(3, seed, moves);
        const MeshPointer mesh = engine->GetMesh(misc::qnstring(), 0.0f);
        ASSERT_FALSE(mesh.IsNull());
        const EdgeCheck check = CheckEdges(*mesh, kWeld, kRoundingSplit);
        EXPECT_EQ(check.cracks, 0);
        qnvExtFieldWorkpiece& stock = *engine->GetExtFieldWorkpiece();
        ArdevalUtil::qnFieldCoordinateScaling grid[3];
        stock.GetFieldScaling(grid[0], grid[1], grid[2]);
        const std::vector<thinnailintervals::Position> thin = thinnailintervals::ThinIntervalEnds(stock);
        for (const auto& m : check.pinches)
            EXPECT_TRUE(thinnailintervals::NearAThinInterval(thin, {float(m[0]), float(m[1]), float(m[2])}, grid))
                << "two sheets meet away from a sliver at (" << m[0] << ", " << m[1] << ", " << m[2] << ")";
        pinches += check.pinches.size();
        EXPECT_NEAR(Volume(*mesh), ZNailVolume(stock.GetSurface(2)).volume,
                    ZNailVolume(stock.GetSurface(2)).bound);
    }
    RecordProperty("edges where two sheets meet", int(pinches));
}

// The pinches of two seeds looked at closely. Each is the edge between the
// two ends of an interval (material or gap) of one nail shorter than its
// spacing. A cube face that holds the two ends and no other edge vertex
// joins them as partners, and the cubes around that lattice edge each take
// the joined ends into a cycle whose triangles are made of the cycle's own
// nail points: the edge carries four triangles, two each way, and no two of
// them are an opposite pair the fin removal could take. On seed 119 (a
// blade thinner than a spacing, standing in one row of x nails) the two
// cubes beside the blade make the same quad of its nail points and list it
// from different corners; its two diagonals' normal agreements tie (each
// side's normals are equal along z), the tie takes each list's first
// diagonal, and the two sheets cross.
TEST_F(StockSurfaceOracle, AThinIntervalsEdgeCarriesFourTriangles)
{
    using V = std::array<double, 3>;
    struct Seed
    {
        unsigned seed;
        std::size_t pinches;
    };
    for (const Seed& s : {Seed{113u, 1u}, Seed{119u, 12u}})
    {
        SCOPED_TRACE(testing::Message() << "seed " << s.seed);
        int moves = 0;
        const std::unique_ptr<qnvEngine> engine = RandomCutEngine(3, s.seed, moves);
        const MeshPointer mesh = engine->GetMesh(misc::qnstring(), 0.0f);
        ASSERT_FALSE(mesh.IsNull());
        const EdgeCheck check = CheckEdges(*mesh, kWeld, kRoundingSplit);
        EXPECT_EQ(check.cracks, 0);
        EXPECT_EQ(s.pinches, check.pinches.size());

        qnvExtFieldWorkpiece& stock = *engine->GetExtFieldWorkpiece();
        ArdevalUtil::qnFieldCoordinateScaling grid[3];
        stock.GetFieldScaling(grid[0], grid[1], grid[2]);
        // The two ends of every interval shorter than its nail's spacing.
        std::vector<std::pair<V, V>> thin;
        const Ardeval::qnvSurfaceElementList* previous = nullptr;
        V below{};
        thinnailintervals::ForEachNailElement(
            stock, [&](std::size_t k, const Ardeval::qnvSurfaceElementList& nail, int d,
                       const thinnailintervals::Position& p)
            {
                const V at = {p[0], p[1], p[2]};
                if (previous == &nail && k > 0 && at[std::size_t(d)] - below[std::size_t(d)] < grid[d].spacing)
                    thin.emplace_back(below, at);
                previous = &nail;
                below = at;
            });
        const auto near = [](const V& a, const P& b)
        { return std::fabs(a[0] - b.x) < 1e-5 && std::fabs(a[1] - b.y) < 1e-5 && std::fabs(a[2] - b.z) < 1e-5; };
        for (const auto& m : check.pinches)
        {
            const std::pair<V, V>* ends = nullptr;
            for (const auto& t : thin)
                if (std::fabs((t.first[0] + t.second[0]) / 2 - m[0]) < 1e-4 &&
                    std::fabs((t.first[1] + t.second[1]) / 2 - m[1]) < 1e-4 &&
                    std::fabs((t.first[2] + t.second[2]) / 2 - m[2]) < 1e-4)
                    ends = &t;
            ASSERT_NE(ends, nullptr) << "a pinch off any thin interval at (" << m[0] << ", " << m[1] << ", " << m[2]
                                     << ")";
            // The third corners of the triangles using the edge either way.
            std::vector<P> forward, backward;
            for (const auto& t : mesh->GetTriangles())
                for (int e = 0; e < 3; ++e)
                {
                    const P& a = mesh->GetPoints()[t.indices[e]];
                    const P& b = mesh->GetPoints()[t.indices[(e + 1) % 3]];
                    const P& c = mesh->GetPoints()[t.indices[(e + 2) % 3]];
                    if (near(ends->first, a) && near(ends->second, b))
                        forward.push_back(c);
                    if (near(ends->second, a) && near(ends->first, b))
                        backward.push_back(c);
                }
            EXPECT_EQ(2u, forward.size());
            EXPECT_EQ(2u, backward.size());
            for (const P& f : forward)
                for (const P& b : backward)
                    EXPECT_FALSE(near({f.x, f.y, f.z}, b)) << "an opposite pair at (" << m[0] << ", " << m[1] << ", "
                                                          << m[2] << ")";
        }
    }
}

// The three-direction stock with one nail direction: the light mesh of
// Triangulate keeps every triangle of the walk, so welded by exact position
// every directed edge has exactly one opposite (triangles with a repeated
// corner add an edge and its opposite and are left out; no merged flat
// quad leaves a T-vertex on these stocks, so no edge is split). The GetMesh mesh of the same stock leaves out the triangles the
// container builder drops and is just as closed: here they add nothing.
TEST_F(StockSurfaceOracle, TheLightMeshOfARandomCutStockIsClosed)
{
    using Key = std::tuple<float, float, float>;
    for (const unsigned seed : {11u, 23u, 37u})
    {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        int moves = 0;
        const std::unique_ptr<qnvEngine> engine = RandomCutEngine(2, seed, moves);
        const MeshPointer mesh = engine->GetMesh(misc::qnstring(), 0.0f);
        ASSERT_FALSE(mesh.IsNull());
        qnvWorkpiece& stock = *engine->GetWorkpiece();
        const float offset[3] = {0, 0, 0}, scale[3] = {1, 1, 1};
        const qnvLightMesh* light = stock.GetTriangulator()->Triangulate(nullptr, stock, offset, scale);
        ASSERT_NE(light, nullptr);
        const std::vector<qnvLightVertex>& v = light->triangleVertices;
        ASSERT_EQ(0u, v.size() % 3);
        std::map<std::pair<Key, Key>, int> edges;
        std::size_t kept = 0;
        for (std::size_t t = 0; t < v.size(); t += 3)
        {
            const Key c[3] = {Key(v[t].x, v[t].y, v[t].z), Key(v[t + 1].x, v[t + 1].y, v[t + 1].z),
                              Key(v[t + 2].x, v[t + 2].y, v[t + 2].z)};
            if (c[0] == c[1] || c[1] == c[2] || c[2] == c[0])
                continue;
            ++kept;
            for (int e = 0; e < 3; ++e)
                ++edges[{c[e], c[(e + 1) % 3]}];
        }
        int open = 0;
        for (const auto& e : edges)
        {
            const auto back = edges.find({e.first.second, e.first.first});
            if (e.second != 1 || back == edges.end() || back->second != 1)
                ++open;
        }
        EXPECT_EQ(0, open) << kept << " triangles";
        EXPECT_GE(kept, mesh->GetTriangles().size());
        EXPECT_EQ(0, CheckEdges(*mesh, 0.0, 1e-6).unmatched);
    }
}
} // namespace stock_surface_oracle_test
