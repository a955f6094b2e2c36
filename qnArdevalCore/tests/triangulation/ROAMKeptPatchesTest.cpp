// Updates that leave unchanged patches alone against updates that do every
// patch of their job again: after cuts, boxes that miss part of a cut,
// heights put back, repeated refreshes with nothing changed, and changes of
// a patch's own rules, both give the same meshes, drawing lists, markers and
// trees. A refused pair ends the keeping until the pool is reset.
#include "ROAMTestSupport.h"

#include <qnArdevalCore/triangulation/qnvROAMLandscape.h>

#include <gtest/gtest.h>


namespace ROAMKeptPatchesTest
{
using namespace roamtest;
using namespace Ardeval;

std::uint64_t UsedNodes(const qnvROAMTreeNodePool& pool)
{
    std::uint64_t used = 0;
    for (std::size_t k = 0; k < pool.GetArenaCount(); ++k)
        used += pool.GetArena(k)->GetUsed();
    return used;
}

// Everything an update leaves behind that a caller can see.
struct State
{
    std::vector<float> points;
    std::vector<std::int32_t> pointData;
    std::vector<std::uint32_t> triangles;
    std::vector<float> drawing;
    std::vector<std::uint32_t> drawingIndices;
    std::vector<std::uint8_t> markers;
    std::vector<std::int32_t> jobs;
    std::vector<std::array<int, 6>> collected;
    std::uint64_t nodes = 0;

    bool operator==(const State& o) const
    {
        return points == o.points && pointData == o.pointData && triangles == o.triangles && drawing == o.drawing &&
               drawingIndices == o.drawingIndices && markers == o.markers && jobs == o.jobs &&
               collected == o.collected && nodes == o.nodes;
    }
};

State StateOf(qnvROAMTriangulator& t, qnvFieldWorkpiece& stock)
{
    State s;
    const misc::qnAutoPointer<qnvTriangulator::Mesh> mesh = t.GetMesh(stock);
    for (const auto& p : mesh->GetPoints())
    {
        s.points.insert(s.points.end(), {p.point.x, p.point.y, p.point.z, p.data.normal[0], p.data.normal[1],
                                         p.data.normal[2]});
        s.pointData.insert(s.pointData.end(), {p.data.deviation, p.data.stamp, p.data.chunkId, p.data.auxId});
    }
    for (const auto& tri : mesh->GetTriangles())
        s.triangles.insert(s.triangles.end(), tri.indices, tri.indices + 3);
    const float offset[3] = {0, 0, 0}, scale[3] = {1, 1, 1};
    const qnvLightMesh* lists = t.TriangulateSub(nullptr, stock, offset, scale, -1, -1, -1, -1);
    for (const qnvLightVertex& v : lists->sharedVertices)
        s.drawing.insert(s.drawing.end(), {v.x, v.y, v.z, v.nx, v.ny, v.nz, float(v.red), float(v.alpha)});
    for (const qnvLightVertex& v : lists->triangleVertices)
        s.drawing.insert(s.drawing.end(), {v.x, v.y, v.z, v.nx, v.ny, v.nz});
    s.drawingIndices.assign(lists->indices.begin(), lists->indices.end());
    qnvROAMTerrain& terrain = *t.GetTerrain();
    for (qnvROAMLandscape* l : {&terrain.GetTop(), &terrain.GetBottom()})
    {
        const std::int32_t n = l->GetPatchCount();
        s.markers.insert(s.markers.end(), l->GetChangedMarkers(), l->GetChangedMarkers() + n);
        s.markers.insert(s.markers.end(), l->GetHoleMarkers(), l->GetHoleMarkers() + n);
        s.jobs.insert(s.jobs.end(), l->GetLastJob().begin(), l->GetLastJob().end());
        s.jobs.push_back(-1);
        const auto c = Collected(*l);
        s.collected.insert(s.collected.end(), c.begin(), c.end());
        s.nodes += UsedNodes(l->GetPool());
    }
    return s;
}

std::int32_t KeptCount(const qnvROAMTriangulator& t)
{
    return t.GetTerrain()->GetTop().GetLastKeptCount() + t.GetTerrain()->GetBottom().GetLastKeptCount();
}

TEST(ROAMKeptPatches, UpdatesThatKeepUnchangedPatchesGiveWhatRedoingEveryPatchGives)
{
    const struct
    {
        int nx, ny;
        float spacing;
        unsigned seed;
        bool throughHoles;
    } stocks[] = {{130, 110, 0.25f, 42, false}, {161, 98, 0.2f, 7, true}, {97, 200, 0.3f, 19, true}};
    for (const auto& c : stocks)
    {
        SCOPED_TRACE(testing::Message() << c.nx << " x " << c.ny << " seed " << c.seed);
        auto stock = BoxStock(c.nx, c.ny, c.spacing, 6.0f);
        RandomCuts(*stock, c.seed, 4, c.throughHoles);
        qnvROAMTriangulator keeping, redoing;
        redoing.SetKeepUnchangedPatches(false);
        ASSERT_TRUE(StateOf(keeping, *stock) == StateOf(redoing, *stock));

        std::vector<float> saved;
        for (const qnvSurfaceElement& e : stock->GetHeightField().GetElements())
            saved.push_back(e.height);
        std::mt19937 random(c.seed);
        std::int32_t kept = 0;
        for (int step = 0; step < 12; ++step)
        {
            SCOPED_TRACE(testing::Message() << "step " << step);
            const int kind = step % 4;
            if (kind == 0 || kind == 1)
                RandomCuts(*stock, c.seed * 31u + unsigned(step), 1, c.throughHoles);
            else if (kind == 2)
            {
                // Back to the heights of the first build: patches collected
                // in between from other heights must be collected again.
                std::vector<qnvSurfaceElement>& nails = stock->GetHeightField().GetElements();
                for (std::size_t k = 0; k < nails.size(); ++k)
                    nails[k].height = saved[k];
            }
            if (kind == 1)
            {
                // A box over one corner of the field only, so that forced
                // splits reach patches whose heights changed outside it.
                const float x = float(random() % unsigned(c.nx)), y = float(random() % unsigned(c.ny));
                const qnvTriangulator::Boxes boxes = {
                    cadcam::qn3dBoundingBox<float>(P(x, y, 0), P(x + 40.0f, y + 40.0f, 6.0f))};
                keeping.InvalidateBoxes(*stock, boxes, misc::qnAutoPointer<RenderCellList>());
                redoing.InvalidateBoxes(*stock, boxes, misc::qnAutoPointer<RenderCellList>());
            }
            else
            {
                keeping.Invalidate();
                redoing.Invalidate();
            }
            kept += KeptCount(keeping);
            EXPECT_EQ(0, KeptCount(redoing));
            ASSERT_TRUE(StateOf(keeping, *stock) == StateOf(redoing, *stock));
        }
        EXPECT_GT(kept, 0) << "patches were left alone";

        // A patch's own rule changed under the landscape is done again.
        for (qnvROAMTriangulator* t : {&keeping, &redoing})
        {
            t->GetTerrain()->GetTop().GetPatch(1).SetMidpointVariance(true);
            t->Invalidate();
        }
        ASSERT_TRUE(StateOf(keeping, *stock) == StateOf(redoing, *stock));
    }
}

TEST(ROAMKeptPatches, ARefusedPairEndsTheKeepingUntilTheRebuild)
{
    auto stock = BoxStock(97, 65, 1.0f, 4.0f);
    RandomCuts(*stock, 17, 8, false);
    qnvROAMTerrain terrain(*stock);
    qnvROAMParameters p = terrain.GetParameters();
    p.arenaBytes = 48 * 200;
    p.maxNodes = 200;
    CustomLandscape tight(terrain, p, true);
    qnvROAMLandscape& top = *tight.landscape;
    top.SetVarianceThreshold(0.01f);
    top.UpdateRegion(0, 0, 96, 64);
    ASSERT_TRUE(top.GetPool().HasRefused());
    top.UpdateRegion(0, 0, 96, 64);
    EXPECT_EQ(0, top.GetLastKeptCount()) << "the order of the splits may matter now";
    top.GetPool().Reset();
    EXPECT_FALSE(top.GetPool().HasRefused());

    // With room enough the same update keeps every patch.
    terrain.UpdateAll();
    terrain.UpdateAll();
    terrain.UpdateAll();
    EXPECT_FALSE(terrain.GetTop().GetPool().HasRefused());
    EXPECT_EQ(terrain.GetTop().GetPatchCount(), terrain.GetTop().GetLastKeptCount());
}
} // namespace ROAMKeptPatchesTest
