// Stock meshes of both triangulators as a user gets them: written as binary
// STL, read back by the reader, welded by exact coordinates and checked for
// closedness (every edge once in each direction), the enclosed volume by the
// divergence theorem and the distance from the stock box; and stocks whose
// faces lie exactly on nail planes beside walls.
#include "triangulation/NailNeighbourStocks.h"

#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/triangulation/nailneighbour/qnvNailNeighbourTriangulator.h>

#include <cadcam/qn2dContour.h>
#include <cadcam/qn2dLine.h>
#include <mesh/qnSTLReader.h>
#include <mesh/qnSTLWriter.h>
#include <mesh/qnTMesh.h>
#include <misc/qnFileName.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace stock_mesh_file_round_trip_test
{
using namespace nailneighbourtest;
using FloatMesh = cadcam::qnTMesh<float>;
using MeshPointer = misc::qnAutoPointer<FloatMesh>;

struct Figures
{
    std::size_t triangles = 0;
    std::size_t openEdges = 0;     // used in one direction only
    std::size_t repeatedEdges = 0; // used twice in one direction
    double volume = 0;
    double outside = 0; // largest distance of a corner outside the box
};

// Written and read back; corners keep their own points so that the weld
// here is the only one.
Figures RoundTrip(const FloatMesh& mesh, const std::string& name)
{
    const std::filesystem::path file = std::filesystem::temp_directory_path() / (name + ".stl");
    const qnFileName fileName(misc::qnstring(file.string()));
    cadcam::WriteMeshToSTLFile<float>(fileName, mesh, true, false, true);
    FloatMesh back(measures::qnUnitsFactory::Millimeters);
    cadcam::STLHeaderColor color;
    cadcam::ReadMeshFromSTLFile<float>(fileName, back, color, false, false);
    std::filesystem::remove(file);

    Figures f;
    f.triangles = back.GetTriangles().size();
    std::map<std::array<float, 3>, std::size_t> weld;
    std::map<std::pair<std::size_t, std::size_t>, int> uses;
    for (const auto& t : back.GetTriangles())
    {
        std::size_t id[3];
        std::array<double, 3> p[3];
        for (int k = 0; k < 3; ++k)
        {
            const auto& q = back.GetPoints()[t.indices[k]];
            id[k] = weld.emplace(std::array<float, 3>{q.x, q.y, q.z}, weld.size()).first->second;
            p[k] = {q.x, q.y, q.z};
            const double out[] = {-q.x, q.x - kStockSize, -q.y, q.y - kStockSize, -q.z, q.z - kStockTop};
            for (double d : out)
                f.outside = std::max(f.outside, d);
        }
        for (int k = 0; k < 3; ++k)
            ++uses[{id[k], id[(k + 1) % 3]}];
        f.volume += (p[0][0] * (p[1][1] * p[2][2] - p[1][2] * p[2][1]) -
                     p[0][1] * (p[1][0] * p[2][2] - p[1][2] * p[2][0]) +
                     p[0][2] * (p[1][0] * p[2][1] - p[1][1] * p[2][0])) /
                    6.0;
    }
    for (const auto& e : uses)
    {
        if (uses.find({e.first.second, e.first.first}) == uses.end())
            ++f.openEdges;
        if (e.second > 1)
            ++f.repeatedEdges;
    }
    return f;
}

// The mesh's points with a coordinate off the stock's nail lattice or its
// bounds: the surface of an uncut block needs no other (a side cut for a
// neighbour that has the same side adds the centroid of its triangle).
std::size_t PointsOffTheLattice(const FloatMesh& mesh, const Ardeval::qnvExtFieldWorkpiece& stock)
{
    Ardeval::qnvExtFieldWorkpiece::Scaling axes[3];
    stock.GetFieldScaling(axes[0], axes[1], axes[2]);
    const double bounds[3][2] = {{0.0, kStockSize}, {0.0, kStockSize}, {0.0, kStockTop}};
    std::size_t off = 0;
    for (const auto& p : mesh.GetPoints())
        for (int a = 0; a < 3; ++a)
        {
            const double c = double(p[std::size_t(a)]);
            const double q = (c - double(axes[a].origin)) / double(axes[a].spacing);
            const bool onLattice = std::fabs(q - std::round(q)) <= 1e-3;
            const bool onBound = std::fabs(c - bounds[a][0]) <= 1e-4 || std::fabs(c - bounds[a][1]) <= 1e-4;
            if (!onLattice && !onBound)
            {
                ++off;
                break;
            }
        }
    return off;
}

MeshPointer NewTriangulation(CutScene& scene)
{
    MeshPointer mesh;
    Ardeval::NailNeighbourTriangulator::GetMesh(scene.Ext(), mesh);
    return mesh;
}

MeshPointer OldTriangulation(CutScene& scene, float tolerance)
{
    return scene.engine->ExportStockTriangles(scene.Ext(), misc::qnstring(),
                                              misc::qnAutoPointer<Ardeval::qnvEngine::StockMeshList>(),
                                              misc::qnAutoPointer<Ardeval::qnvEngine::StockTagList>(), tolerance);
}

std::vector<StockCase> CutStocks()
{
    std::vector<StockCase> stocks;
    stocks.push_back(ThroughHole(3, 0.25f));
    stocks.push_back(ThinWallPocket(3, 0.25f));
    stocks.push_back(CrossingSlots(3, 0.25f));
    return stocks;
}

void ExpectClosed(const Figures& f, std::size_t triangles)
{
    EXPECT_EQ(triangles, f.triangles);
    EXPECT_EQ(0u, f.openEdges);
    EXPECT_EQ(0u, f.repeatedEdges);
    EXPECT_LE(f.outside, 1e-4);
}

TEST(StockMeshFileRoundTrip, TheUncutBlockIsClosedAndHoldsItsVolumeWithBothTriangulators)
{
    const std::unique_ptr<CutScene> scene = NewScene(3, 0.25f);
    const MeshPointer fresh = NewTriangulation(*scene);
    const Figures f = RoundTrip(*fresh, "round_trip_block_new");
    ExpectClosed(f, fresh->GetTriangles().size());
    EXPECT_NEAR(4000.0, f.volume, 40.0);

    const MeshPointer old = OldTriangulation(*scene, 0.01f);
    const Figures g = RoundTrip(*old, "round_trip_block_old");
    EXPECT_EQ(0u, PointsOffTheLattice(*old, scene->Ext())) << "a side matched on both boxes was cut";
    ExpectClosed(g, old->GetTriangles().size());
    EXPECT_NEAR(4000.0, g.volume, 40.0);
}

TEST(StockMeshFileRoundTrip, CutStocksOfTheNewTriangulatorAreClosed)
{
    for (StockCase& c : CutStocks())
    {
        SCOPED_TRACE(c.name);
        const MeshPointer mesh = NewTriangulation(*c.scene);
        const Figures f = RoundTrip(*mesh, "round_trip_cut_new");
        ExpectClosed(f, mesh->GetTriangles().size());
        EXPECT_GT(f.volume, 0.0);
        EXPECT_LT(f.volume, 4000.0);
    }
}

// The render-manager export of cut stocks, with and without tolerance: the
// tolerance subdivision draws boxes of every shape side by side (flat beside
// tall), whose face edges the repair must cut where the other side is finer;
// around the through-hole the untouched corner sub-volume meets finer
// neighbours along the stock's outer edges, where corner vertices inside a
// cell face end the coarse edges.
TEST(StockMeshFileRoundTrip, CutStocksOfTheOldTriangulatorAreClosed)
{
    for (StockCase& c : CutStocks())
    {
        // The new triangulator's closed mesh of the same stock as the yardstick.
        const double reference = RoundTrip(*NewTriangulation(*c.scene), "round_trip_cut_reference").volume;
        for (const float tolerance : {0.0f, 0.01f})
        {
            SCOPED_TRACE(c.name + " tolerance " + std::to_string(tolerance));
            const MeshPointer mesh = OldTriangulation(*c.scene, tolerance);
            const Figures f = RoundTrip(*mesh, "round_trip_cut_old");
            ExpectClosed(f, mesh->GetTriangles().size());
            EXPECT_NEAR(reference, f.volume, 0.01 * reference);
        }
    }
}

// ------------------------------------------------------------ faces on nail planes

// Whether a grid line of the scaling lies exactly at `at`.
bool HasGridLineAt(const ArdevalUtil::qnFieldCoordinateScaling& s, float at)
{
    for (int k = 0; k < s.count; ++k)
        if (s.origin + float(k) * s.spacing == at)
            return true;
    return false;
}

// Whether some nail of the surface has an element exactly at `at`.
bool SomeNailEndsAt(const Ardeval::qnvListSurface& s, float at)
{
    for (int j = 0; j < s.GetCountV(); ++j)
        for (int i = 0; i < s.GetCountU(); ++i)
            if (const Ardeval::qnvSurfaceElementList* nail = s.GetNail(i, j))
                for (const Ardeval::qnvSurfaceElement& e : *nail)
                    if (e.height + s.GetBaseOffset() == at)
                        return true;
    return false;
}

// The export of a stock with and without tolerance: closed, and the volume
// within 1% of the solid's. Where the surface runs within a cube face (a
// face on a nail plane), the cells beside it crease on that face at its edge
// vertices; the tolerance draws the wall next to them in coarse boxes whose
// face sides the repair must cut at those vertices.
void ExpectClosedExports(Ardeval::qnvEngine& engine, Ardeval::qnvExtFieldWorkpiece& stock, double volume,
                         const std::string& name)
{
    for (const float tolerance : {0.0f, 0.01f})
    {
        SCOPED_TRACE(name + " tolerance " + std::to_string(tolerance));
        const MeshPointer mesh = engine.ExportStockTriangles(
            stock, misc::qnstring(), misc::qnAutoPointer<Ardeval::qnvEngine::StockMeshList>(),
            misc::qnAutoPointer<Ardeval::qnvEngine::StockTagList>(), tolerance);
        const Figures f = RoundTrip(*mesh, name);
        EXPECT_EQ(mesh->GetTriangles().size(), f.triangles);
        EXPECT_EQ(0u, f.openEdges);
        EXPECT_EQ(0u, f.repeatedEdges);
        EXPECT_NEAR(volume, f.volume, 0.01 * volume);
    }
}

// Radius 6 over [0, 5] and 4 over [5, 10] along the turning axis (x or z),
// made a three-direction stock at 0.25 mm; its grid puts a nail plane
// exactly on the step.
TEST(StockMeshFileRoundTrip, ARevolvedStepOnANailPlaneIsClosedWithTheOldTriangulator)
{
    for (const std::int32_t axis : {2, 0})
    {
        SCOPED_TRACE(testing::Message() << "turning axis " << axis);
        Ardeval::qnvEngine engine;
        engine.SetPrecision(0.25f);
        engine.ForceDataModel(3);
        using P2 = cadcam::qnTPoint2d<float>;
        const P2 corners[] = {P2(0, 0), P2(0, 6), P2(5, 6), P2(5, 4), P2(10, 4), P2(10, 0)};
        cadcam::qn2dContour<float> profile;
        for (std::size_t i = 1; i < std::size(corners); ++i)
            profile.AddGeometry(cadcam::qn2dContour<float>::GeometryPointer(
                new cadcam::qn2dLine<float>(corners[i - 1], corners[i])));
        engine.SetStockRevolved(profile, axis, Point(0, 0, 0), Point(0, 0, 0));
        auto& stock = dynamic_cast<Ardeval::qnvExtFieldWorkpiece&>(*engine.GetWorkpiece());
        stock.FlushPendingCuts();
        // The grid of the nails across the axis meets the step face's nail
        // ends along it (direction d runs its grid along d + 1 and d + 2).
        const int across = (axis + 1) % 3;
        const ArdevalUtil::qnFieldCoordinateScaling& grid =
            (across + 2) % 3 == axis ? stock.GetSurface(across).GetScalingV() : stock.GetSurface(across).GetScalingU();
        ASSERT_TRUE(HasGridLineAt(grid, 5.0f));
        ASSERT_TRUE(SomeNailEndsAt(stock.GetSurface(axis), 5.0f));
        const double pi = 3.14159265358979323846;
        ExpectClosedExports(engine, stock, pi * (36.0 * 5.0 + 16.0 * 5.0), "round_trip_revolved_step");
    }
}
} // namespace stock_mesh_file_round_trip_test
