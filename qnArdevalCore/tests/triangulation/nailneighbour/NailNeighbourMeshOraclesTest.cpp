// Oracles of the nail-neighbour mesh on real stocks, with both builders: the
// box stock and seeded random cuts through the facade at two spacings. The
// vertex set against a brute-force list of every interval end of every nail
// of the three list surfaces; with points welded, every edge in exactly two
// triangles running it in opposite directions and a positive signed volume;
// the enclosed volume against the Z nails' material volume; the builders'
// vertices inside the stock box.
#include "StockLogTestSupport.h"
#include "triangulation/NailNeighbourStocks.h"
#include "triangulation/ThinNailIntervals.h"

#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/triangulation/nailneighbour/qnvEdgeSharpeningDCELTriangulator.h>
#include <qnArdevalCore/triangulation/nailneighbour/qnvNailNeighbourTriangulator.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>

namespace nail_neighbour_mesh_oracles_test
{
using namespace nailneighbourtest;
using thinnailintervals::ForEachNailElement;
using thinnailintervals::ThinIntervalEnds;
namespace nn = Ardeval::NailNeighbourTriangulator;
using Position = thinnailintervals::Position;

std::vector<Position> BruteForceNailPoints(Ardeval::qnvExtFieldWorkpiece& stock)
{
    std::vector<Position> out;
    ForEachNailElement(stock, [&](std::size_t, const Ardeval::qnvSurfaceElementList&, int, const Position& p)
                       { out.push_back(p); });
    return out;
}

// The Z nails' material: interval lengths times the cell area.
double ZNailVolume(const Ardeval::qnvExtFieldWorkpiece& stock)
{
    ArdevalUtil::qnFieldCoordinateScaling s[3];
    stock.GetFieldScaling(s[0], s[1], s[2]);
    const Ardeval::qnvListSurface& z = stock.GetSurface(2);
    double volume = 0.0;
    for (int i = 0; i < s[0].count; ++i)
        for (int j = 0; j < s[1].count; ++j)
        {
            const Ardeval::qnvSurfaceElementList* nail = z.GetNail(i, j);
            if (nail == nullptr)
                continue;
            double length = 0.0;
            for (std::size_t k = 0; k + 1 < nail->size(); k += 2)
                length += double((*nail)[k + 1].height) - double((*nail)[k].height);
            volume += length * double(s[0].spacing) * double(s[1].spacing);
        }
    return volume;
}

struct MeshCheck
{
    bool closed = true;
    std::size_t badEdges = 0;
    std::vector<std::pair<Position, Position>> pinched;
    double volume = 0.0;
    double area = 0.0;
};

// Points welded by position, triangles with a repeated vertex dropped.
MeshCheck CheckMesh(const cadcam::qnTMesh<float>& mesh)
{
    std::map<Position, int> weld;
    std::vector<int> id(mesh.GetPoints().size());
    std::vector<Position> positions;
    for (std::size_t p = 0; p < id.size(); ++p)
    {
        const auto& q = mesh.GetPoints()[p];
        const auto added = weld.emplace(Position{q.x, q.y, q.z}, int(weld.size()));
        if (added.second)
            positions.push_back(added.first->first);
        id[p] = added.first->second;
    }
    std::map<std::pair<int, int>, int> directed;
    MeshCheck check;
    for (const auto& t : mesh.GetTriangles())
    {
        const int a = id[t.indices[0]], b = id[t.indices[1]], c = id[t.indices[2]];
        if (a == b || b == c || c == a)
            continue;
        ++directed[{a, b}];
        ++directed[{b, c}];
        ++directed[{c, a}];
        double p[3][3];
        for (int k = 0; k < 3; ++k)
        {
            const auto& q = mesh.GetPoints()[t.indices[k]];
            p[k][0] = q.x;
            p[k][1] = q.y;
            p[k][2] = q.z;
        }
        const double cx = p[1][1] * p[2][2] - p[1][2] * p[2][1];
        const double cy = p[1][2] * p[2][0] - p[1][0] * p[2][2];
        const double cz = p[1][0] * p[2][1] - p[1][1] * p[2][0];
        check.volume += (p[0][0] * cx + p[0][1] * cy + p[0][2] * cz) / 6.0;
        double u[3], v[3];
        for (int k = 0; k < 3; ++k)
        {
            u[k] = p[1][k] - p[0][k];
            v[k] = p[2][k] - p[0][k];
        }
        const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        check.area += 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    }
    for (const auto& e : directed)
    {
        const auto back = directed.find({e.first.second, e.first.first});
        const int backCount = back == directed.end() ? 0 : back->second;
        if (e.second == 1 && backCount == 1)
            continue;
        // Two sheets meeting along one edge, each closed: the two points of
        // a sliver thinner than a cell, linked in several sections.
        if (e.second == backCount && e.first.first < e.first.second)
            check.pinched.push_back(
                {positions[std::size_t(e.first.first)], positions[std::size_t(e.first.second)]});
        else if (e.second != backCount)
            ++check.badEdges;
    }
    check.closed = check.badEdges == 0;
    return check;
}

enum class Builder
{
    Basic,
    EdgeSharpening
};

struct RunResult
{
    nn::MeshPointer mesh;
    bool skippedLinks = false;
    // The up-front sizing fell short while the sub-volumes were added.
    bool grew = false;
};

class NailNeighbourMeshOracles : public stocktest::StockLogTest
{
protected:
    std::size_t pinchedEdges = 0;
    RunResult Run(Ardeval::qnvExtFieldWorkpiece& stock, Builder builder)
    {
        nn::NailNeighbourTriangulationParameters parameters;
        Point lo, hi;
        stock.GetStockBoundingBox(lo, hi);
        parameters.box = {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z};
        ClearLog();
        RunResult r;
        if (builder == Builder::Basic)
        {
            nn::Components::BasicHalfEdgeToTrianglesBuilder b;
            r.mesh = nn::Triangulator::RunTriangulation(stock, parameters, &b);
        }
        else
        {
            nn::Components::qnvEdgeSharpeningDCELTriangulator b(parameters);
            r.mesh = nn::Triangulator::RunTriangulation(stock, parameters, &b);
        }
        for (const std::string& line : LogLines())
        {
            r.skippedLinks = r.skippedLinks || line.rfind("Neighborlinks inconsistent", 0) == 0;
            r.grew = r.grew || line == "Extra space was required to be allocated. Please allocate beforehand.";
        }
        return r;
    }

    // All the oracles on one stock; exact volume for the box.
    void CheckStock(Ardeval::qnvExtFieldWorkpiece& stock, bool box)
    {
        for (const Builder builder : {Builder::Basic, Builder::EdgeSharpening})
        {
            SCOPED_TRACE(builder == Builder::Basic ? "basic" : "edge-sharpening");
            const RunResult r = Run(stock, builder);
            ASSERT_FALSE(r.mesh.IsNull());
            EXPECT_FALSE(r.skippedLinks);
            EXPECT_FALSE(r.grew);
            // The run's nail points, in id order, come before the builders' vertices.
            std::vector<Position> expected = BruteForceNailPoints(stock);
            ASSERT_LE(expected.size(), r.mesh->GetPoints().size());
            std::vector<Position> got;
            for (std::size_t p = 0; p < expected.size(); ++p)
            {
                const auto& q = r.mesh->GetPoints()[p];
                got.push_back({q.x, q.y, q.z});
            }
            std::sort(expected.begin(), expected.end());
            std::sort(got.begin(), got.end());
            EXPECT_TRUE(expected == got) << "the vertex set is not the stock's nail points";
            Point lo, hi;
            stock.GetStockBoundingBox(lo, hi);
            for (std::size_t p = expected.size(); p < r.mesh->GetPoints().size(); ++p)
            {
                const auto& q = r.mesh->GetPoints()[p];
                ASSERT_TRUE(q.x >= lo.x && q.y >= lo.y && q.z >= lo.z && q.x <= hi.x && q.y <= hi.y &&
                            q.z <= hi.z)
                    << "an inserted vertex outside the stock box";
            }
            const MeshCheck check = CheckMesh(*r.mesh);
            EXPECT_TRUE(check.closed) << check.badEdges << " edges not in exactly two opposite triangles";
            ArdevalUtil::qnFieldCoordinateScaling grid[3];
            stock.GetFieldScaling(grid[0], grid[1], grid[2]);
            const std::vector<Position> thin = ThinIntervalEnds(stock);
            for (const auto& e : check.pinched)
            {
                const Position mid{(e.first[0] + e.second[0]) / 2, (e.first[1] + e.second[1]) / 2,
                                   (e.first[2] + e.second[2]) / 2};
                EXPECT_TRUE(thinnailintervals::NearAThinInterval(thin, mid, grid))
                    << "an edge shared by more than two triangles away from material or a gap "
                       "thinner than a cell: ("
                    << e.first[0] << " " << e.first[1] << " " << e.first[2] << ") (" << e.second[0] << " "
                    << e.second[1] << " " << e.second[2] << ")";
            }
            pinchedEdges += check.pinched.size();
            EXPECT_GT(check.volume, 0.0);
            const double nails = ZNailVolume(stock);
            EXPECT_NEAR(nails, check.volume, check.area * double(grid[0].spacing) / 2.0);
            if (box)
            {
                const double exact = double(kStockSize) * double(kStockSize) * double(kStockTop);
                EXPECT_NEAR(exact, check.volume, 1e-4 * exact);
                EXPECT_TRUE(check.pinched.empty());
            }
        }
    }
};

TEST_F(NailNeighbourMeshOracles, TheBoxStock)
{
    for (const float spacing : {0.25f, 0.1f})
    {
        SCOPED_TRACE(spacing);
        ShowDebugMessages();
        // Faces on the nail grid.
        const ScopedSetting<bool> snap(&Ardeval::qnvEngineDebug::m_SnapToBorder, true);
        auto stock = BoxStock(Point(0, 0, 0), Point(kStockSize, kStockSize, kStockTop), spacing);
        CheckStock(*stock, true);
    }
}

// A gap thinner than a cell inside a box, on Z nails (5, 4) to (5, 8) only
// or also on (6, 4) to (6, 8), between two lattice planes so that no X or Y
// nail sees it. On one row of nails both side sections of each gap nail
// link its two points, each link is an edge, and the polygons on both sides
// are the same quadrangles in opposite order: the gap's two walls lie on
// each other, and their edges are in two triangles each way. Two rows wide,
// the walls are apart and every edge lies in exactly two triangles.
TEST_F(NailNeighbourMeshOracles, AGapOneNailRowWideMakesTwoSheetsShareItsEdges)
{
    const float top = 3.0f, lo = 1.1f, hi = 1.15f;
    for (const int rows : {1, 2})
    {
        SCOPED_TRACE(std::to_string(rows) + " rows");
        ShowDebugMessages();
        const ScopedSetting<bool> snap(&Ardeval::qnvEngineDebug::m_SnapToBorder, true);
        auto stock = BoxStock(Point(0, 0, 0), Point(3, 3, top), 0.25f);
        for (int i = 5; i < 5 + rows; ++i)
            for (int j = 4; j <= 8; ++j)
            {
                Ardeval::qnvSurfaceElementList* nail = stock->GetSurface(2).GetNailForWrite(i, j);
                ASSERT_TRUE(nail != nullptr && nail->size() == 2u);
                const Ardeval::qnvSurfaceElement entry = nail->front(), exit = nail->back();
                const float scale = (exit.height - entry.height) / top;
                Ardeval::qnvSurfaceElement gapExit = exit, gapEntry = entry;
                gapExit.height = entry.height + lo * scale;
                gapEntry.height = entry.height + hi * scale;
                nail->insert(nail->begin() + 1, {gapExit, gapEntry});
            }
        for (const Builder builder : {Builder::Basic, Builder::EdgeSharpening})
        {
            SCOPED_TRACE(builder == Builder::Basic ? "basic" : "edge-sharpening");
            const RunResult r = Run(*stock, builder);
            ASSERT_FALSE(r.mesh.IsNull());
            EXPECT_FALSE(r.skippedLinks);
            const MeshCheck check = CheckMesh(*r.mesh);
            EXPECT_TRUE(check.closed) << check.badEdges << " edges with unequal use each way";
            EXPECT_GT(check.volume, 0.0);
            if (rows == 2)
            {
                EXPECT_TRUE(check.pinched.empty()) << check.pinched.size() << " shared edges";
                continue;
            }
            // The gap's two walls coincide between its end nails: the three
            // inner nails' own edges and the four diagonals that split the
            // walls' quadrangles, each between the gap's two heights in the
            // nail row's plane.
            ASSERT_EQ(7u, check.pinched.size());
            std::size_t vertical = 0;
            for (const auto& e : check.pinched)
            {
                EXPECT_FLOAT_EQ(check.pinched.front().first[0], e.first[0]);
                EXPECT_FLOAT_EQ(check.pinched.front().first[0], e.second[0]);
                EXPECT_NEAR(lo + hi, e.first[2] + e.second[2], 1e-4f);
                EXPECT_NEAR(hi - lo, std::fabs(e.first[2] - e.second[2]), 1e-4f);
                vertical += e.first[1] == e.second[1] ? 1u : 0u;
            }
            EXPECT_EQ(3u, vertical);
        }
    }
}

TEST_F(NailNeighbourMeshOracles, SeededRandomCutsThroughTheFacade)
{
    struct Row
    {
        float spacing;
        unsigned seeds;
    };
    for (const Row row : {Row{0.25f, 10}, Row{0.1f, 2}})
        for (unsigned seed = 1; seed <= row.seeds; ++seed)
        {
            StockCase c = RandomCuts(3, row.spacing, seed);
            SCOPED_TRACE(c.name + " at " + std::to_string(row.spacing));
            ShowDebugMessages();
            const ScopedSetting<bool> show(&Ardeval::qnvEngineDebug::m_ShowDebugMessages, true);
            CheckStock(c.scene->Ext(), false);
        }
    std::printf("edges shared by two closed sheets along slivers: %zu\n", pinchedEdges);
}
} // namespace nail_neighbour_mesh_oracles_test

namespace nail_neighbour_mesh_oracles_test
{
// Counts the feature vertices the triangulator inserts.
class FeatureCounter : public nn::Components::qnvEdgeSharpeningDCELTriangulator
{
public:
    using qnvEdgeSharpeningDCELTriangulator::qnvEdgeSharpeningDCELTriangulator;
    nn::VertexId InsertFeatureVertex(nn::Triangulator::TriangulatorData& td,
                                     const std::vector<nn::HalfEdgeId>& polygon,
                                     const std::vector<nn::VertexId>& vertices, int kind) override
    {
        const nn::VertexId v =
            qnvEdgeSharpeningDCELTriangulator::InsertFeatureVertex(td, polygon, vertices, kind);
        features.push_back(td.GetPoint(v));
        return v;
    }
    std::vector<Position> features;
};

// A 2 mm flat-end slot 3 mm deep at 30 degrees to the x axis, ends inside
// the box: both builders' volumes against the box minus the slot's prism.
// The nail points of the slot's edges lie on their faces with the faces'
// normals, so the bend test takes the polygons over the edges as smooth
// (EdgeSharpening.APolygonAcrossARealEdgeIsSmooth): no feature vertex is
// inserted there, and both builders give the same volume.
TEST_F(NailNeighbourMeshOracles, ASlantedSlot)
{
    ShowDebugMessages();
    const ScopedSetting<bool> snap(&Ardeval::qnvEngineDebug::m_SnapToBorder, true);
    const float spacing = 0.25f;
    CutScene scene(3, Point(0, 0, 0), Point(kStockSize, kStockSize, kStockTop), spacing);
    const float a = 0.5235988f, length = 10.0f, depth = 3.0f;
    const Point from(4.0f, 6.0f, kStockTop - depth);
    const Point to(from.x + length * std::cos(a), from.y + length * std::sin(a), kStockTop - depth);
    scene.Cut(Cutter::Flat, 1.0, {{FrameAt(from.x, from.y, from.z), FrameAt(to.x, to.y, to.z)}});
    const double exact =
        double(kStockSize) * kStockSize * kStockTop - double(depth) * (2.0 * length + 3.14159265358979);
    nn::NailNeighbourTriangulationParameters parameters;
    Point lo, hi;
    scene.Ext().GetStockBoundingBox(lo, hi);
    parameters.box = {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z};
    nn::Components::BasicHalfEdgeToTrianglesBuilder basic;
    const double basicVolume =
        CheckMesh(*nn::Triangulator::RunTriangulation(scene.Ext(), parameters, &basic)).volume;
    FeatureCounter sharpening(parameters);
    const MeshCheck sharp =
        CheckMesh(*nn::Triangulator::RunTriangulation(scene.Ext(), parameters, &sharpening));
    EXPECT_TRUE(sharp.closed);
    EXPECT_NEAR(exact, basicVolume, 1e-4 * exact);
    EXPECT_LE(std::fabs(sharp.volume - exact), std::fabs(basicVolume - exact) + 1e-6 * exact);
    std::printf("slot: exact %.4f, basic %.4f, edge-sharpening %.4f with %zu feature vertices\n", exact,
                basicVolume, sharp.volume, sharpening.features.size());
}
} // namespace nail_neighbour_mesh_oracles_test
