// The surface of one chunk of a cut stock: its box, its enclosed volume
// against the chunk's nail material and against the whole stock's mesh, the
// reduced file, an id no element carries, and no stock.
#include "engine/StockSurfaceTestSupport.h"
#include "Oracles/MeshSolidOracle.h"
#include "triangulation/NailNeighbourTestSupport.h"

#include <qnArdevalCore/chunks/qnvChunkDetection.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace EngineChunkMeshTest
{
using namespace Ardeval;
using nailneighbourtest::CutScene;
using nailneighbourtest::Cutter;
using nailneighbourtest::FrameAt;
using nailneighbourtest::Point;
using P3 = qnvEngine::Point3;

// The trapezoid volume of the Z nails' material of one chunk and its bound.
stocksurfacetest::NailVolume ChunkNailVolume(qnvExtFieldWorkpiece& stock, std::int32_t id)
{
    const qnvListSurface& z = stock.GetSurface(2);
    const GlobalChunkIdLookup lookup = stock.GetChunkDetection().GetGlobalChunkIdLookup();
    const auto length = [&](int i, int j) {
        double l = 0.0;
        const qnvSurfaceElementList& nail = *z.GetNail(i, j);
        for (std::size_t k = 0; k + 1 < nail.size(); k += 2)
            if (TranslateLocalChunkIdToGlobal(lookup.localToGlobal, lookup.defaultGlobalId,
                                              nail[k].vertexData.chunkId) == id)
                l += double(nail[k + 1].height) - double(nail[k].height);
        return l;
    };
    const double area = double(z.GetScalingU().spacing) * double(z.GetScalingV().spacing);
    stocksurfacetest::NailVolume v;
    for (int j = 0; j + 1 < z.GetCountV(); ++j)
        for (int i = 0; i + 1 < z.GetCountU(); ++i)
        {
            const double l[4] = {length(i, j), length(i + 1, j), length(i + 1, j + 1), length(i, j + 1)};
            v.volume += area * (l[0] + l[1] + l[2] + l[3]) / 4.0;
            v.bound += area * (std::max(std::max(l[0], l[1]), std::max(l[2], l[3])) -
                               std::min(std::min(l[0], l[1]), std::min(l[2], l[3])));
        }
    return v;
}

TEST(EngineChunkMesh, HalvesOfACutStock)
{
    {
        qnvEngine none;
        EXPECT_FALSE(none.GetChunkMesh(1, misc::qnstring(), 0.0f));
    }
    CutScene scene(3, Point(0, 0, 0), Point(12, 6, 4), 0.25f);
    scene.Cut(Cutter::Flat, 0.5f, {{FrameAt(6.0f, -2.0f, -1.0f), FrameAt(6.0f, 8.0f, -1.0f)}});
    qnvEngine& engine = *scene.engine;
    std::vector<std::int32_t> ids;
    ASSERT_EQ(2, engine.GetChunks(ids));
    std::vector<std::int32_t> left;
    engine.FindChunksAtPositions({P3(3, 3, 4)}, 0.3f, left);
    ASSERT_EQ(1u, left.size());
    const auto whole = engine.GetMesh(misc::qnstring(), 0.0f);
    ASSERT_TRUE(whole);
    double sum = 0.0;
    for (const std::int32_t id : ids)
    {
        SCOPED_TRACE(id);
        const auto mesh = engine.GetChunkMesh(id, misc::qnstring(), 0.0f);
        ASSERT_TRUE(mesh);
        ASSERT_GT(mesh->GetNumberOfTriangles(), 0u);
        const oracle::PointBox box = oracle::BoxOfPoints(*mesh);
        if (id == left[0])
            EXPECT_LT(box.max[0], 6.0);
        else
            EXPECT_GT(box.min[0], 6.0);
        const double volume = oracle::SignedVolume(*mesh);
        const stocksurfacetest::NailVolume nails = ChunkNailVolume(scene.Ext(), id);
        EXPECT_NEAR(nails.volume, volume, nails.bound + 1e-3 * nails.volume);
        sum += volume;
    }
    EXPECT_NEAR(oracle::SignedVolume(*whole), sum, 1e-4 * sum) << "the chunks add up to the stock";

    // An id no element carries: no triangles, and a file with a zero count.
    const auto nothing = engine.GetChunkMesh(99, misc::qnstring(), 0.0f);
    ASSERT_TRUE(nothing);
    EXPECT_EQ(0u, nothing->GetNumberOfTriangles());
    const std::string dir = ::testing::TempDir();
    const std::string empty = dir + "chunk_mesh_none_" + std::to_string(::getpid()) + ".stl";
    EXPECT_FALSE(engine.GetChunkMesh(99, stocksurfacetest::Wide(empty), 0.0f));
    const std::vector<char> bytes = stocksurfacetest::ReadBytes(empty);
    ASSERT_EQ(84u, bytes.size());
    EXPECT_EQ(0, bytes[80] | bytes[81] | bytes[82] | bytes[83]);
    // With a tolerance the reduced mesh goes to the file.
    const std::string reduced = dir + "chunk_mesh_left_" + std::to_string(::getpid()) + ".stl";
    EXPECT_FALSE(engine.GetChunkMesh(left[0], stocksurfacetest::Wide(reduced), 0.05f));
    const std::vector<char> written = stocksurfacetest::ReadBytes(reduced);
    ASSERT_GE(written.size(), 84u);
    std::uint32_t count = 0;
    std::memcpy(&count, written.data() + 80, 4);
    EXPECT_EQ(std::size_t(count), (written.size() - 84) / 50);
    const auto back = stocksurfacetest::ReadSTL(reduced);
    EXPECT_GT(back.GetNumberOfTriangles(), 0u);
    EXPECT_LT(oracle::BoxOfPoints(back).max[0], 6.0);
    std::remove(empty.c_str());
    std::remove(reduced.c_str());
}
} // namespace EngineChunkMeshTest
