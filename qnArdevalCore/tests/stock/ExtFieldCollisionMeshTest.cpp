/*
 * Checks that a stock registers a tool element with its collision checker once, on the first
 * request, and returns the same id afterwards. One test first hands the stock a checker that
 * records what it receives, then uses a second stock without one to look at the checker it makes
 * itself. The other test fetches the milling map of one interleaving twice and compares the
 * addresses.
 */
#include "EngineToolTestSupport.h"

#include <qnArdevalCore/collision/qnvMeshCollisionChecker.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/tooltrace/qnvMeshCreation.h>

#include <mesh/qnTMesh.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace ext_field_collision_mesh_test
{
namespace
{
using namespace enginetooltest;

// Its ids begin at 101 while those of the checker a stock makes itself begin at 1, so an expected
// id also shows which checker answered. A null mesh is recorded as 0 triangles, which the test can
// tell from a real mesh.
class RecordingChecker final : public Ardeval::qnvMeshCollisionChecker
{
public:
    std::int32_t AddMesh(const Mesh& mesh, const std::vector<float>& levels) override
    {
        triangles.push_back(mesh.IsNull() ? 0u : mesh->GetTriangles().size());
        distances.push_back(levels);
        // The size is read after the push, so the first call returns 101.
        return 100 + static_cast<std::int32_t>(distances.size());
    }
    std::vector<std::size_t> triangles;
    std::vector<std::vector<float>> distances;
};
} // namespace

TEST(ExtFieldCollisionMesh, EachElementIsRegisteredOnce)
{
    const Ardeval::qnvTool tool(ToolPointer(MakeGeneric(1, 1, 0, 0)), 0, 20);
    Ardeval::qnvExtFieldWorkpiece stock;
    stock.SetDirectionMode(true);
    stock.Initialize(Ardeval::qnvExtFieldWorkpiece::Box(cadcam::qnTPoint3d<float>(0, 0, 0),
                                                        cadcam::qnTPoint3d<float>(10, 10, 10)),
                     1.0f, false);
    // The stock takes ownership in the next statement; the raw pointer stays only to read the
    // records and is valid as long as the stock holds the checker.
    auto* checker = new RecordingChecker();
    stock.SetMeshCollisionChecker(std::unique_ptr<Ardeval::qnvMeshCollisionChecker>(checker));
    const Ardeval::qnvToolElement& flute = tool.GetElements()[0];
    const Ardeval::qnvToolElement& shaft = tool.GetElements()[1];
    EXPECT_EQ(101, stock.GetCollisionMeshId(flute, 0.5));
    EXPECT_EQ(101, stock.GetCollisionMeshId(flute, 2.0)) << "another distance keeps the first id";
    EXPECT_EQ(102, stock.GetCollisionMeshId(shaft, -1.0));
    EXPECT_EQ((std::vector<std::vector<float>>{{0.5f}, {0.0f}}), checker->distances)
        << "one level each, a negative distance registered as 0";
    ASSERT_EQ(2u, checker->triangles.size());
    EXPECT_GT(checker->triangles[0], 0u) << "the element's own mesh";

    // Without a checker one is made on first use.
    Ardeval::qnvExtFieldWorkpiece fresh;
    fresh.Initialize(Ardeval::qnvExtFieldWorkpiece::Box(cadcam::qnTPoint3d<float>(0, 0, 0),
                                                        cadcam::qnTPoint3d<float>(10, 10, 10)),
                     1.0f, false);
    EXPECT_EQ(1, fresh.GetCollisionMeshId(flute, 1.0)) << "ids start at 1";
    EXPECT_EQ(2, fresh.GetCollisionMeshId(shaft, 1.0));
    ASSERT_NE(nullptr, fresh.GetMeshCollisionChecker());
    EXPECT_EQ(2u, fresh.GetMeshCollisionChecker()->GetMeshCount());
    const Ardeval::qnvMeshCollisionChecker::MovingMesh* record = fresh.GetMeshCollisionChecker()->FindMesh(1);
    ASSERT_NE(nullptr, record);
    EXPECT_GT(record->mesh->GetTriangles().size(), 0u) << "the element's float mesh";
    ASSERT_EQ(1u, record->safetyDistances.size());
    EXPECT_EQ(1.0f, record->safetyDistances.begin()->first);
}

TEST(ExtFieldCollisionMesh, MillingMapBelongsToTheStructureOfItsDivision)
{
    Ardeval::qnvExtFieldWorkpiece stock;
    stock.Initialize(Ardeval::qnvExtFieldWorkpiece::Box(cadcam::qnTPoint3d<float>(0, 0, 0),
                                                        cadcam::qnTPoint3d<float>(10, 10, 10)),
                     1.0f, false);
    const Ardeval::FieldInterleaving single;
    Ardeval::qnvMillingMap& map = Ardeval::GetMillingMapRef(stock, single);
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(&map, &Ardeval::GetMillingMapRef(stock, single)) << "found again under the same structure";
    // The release goes by the structure's address, so it has to run while the stock still owns
    // that structure.
    Ardeval::ReleaseMillingMap(&stock.GetIntersectionStructures().Get(single));
}
} // namespace ext_field_collision_mesh_test
