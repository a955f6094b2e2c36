// The preparation of a mesh tool's milling-map entries before a mesh cut:
// each division's entry gets its own record and sweep mesh, both made from
// the engine's element mesh, and a prepared entry is left alone.
#include "EngineToolTestSupport.h"
#include "MeshToolStepSupport.h"
#include "RecordingWorkpiece.h"

#include <qnArdevalCore/meshcut/qnvMeshToolElementMesh.h>
#include <qnArdevalCore/meshcut/qnvMeshToolSimulation.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/tooltrace/qnGenericToolHelper.h>
#include <qnArdevalCore/tooltrace/qnvAdditionalToolData.h>
#include <qnArdevalCore/tooltrace/qnvMeshCreation.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>

#include <SolidIntersection/Intersectors/qnvExtFieldIntersectionStructure.h>

#include <mesh/qnTMesh.h>

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace mesh_tool_preparation_test
{
namespace
{
using namespace enginetooltest;
using Ardeval::FieldInterleaving;
using Ardeval::MillingMapEntry;
using Ardeval::qnvMeshToolElementMesh;
namespace sim = Ardeval::qnvMeshToolSimulation;

constexpr int kDivisions = 4;
constexpr float kTolerance = 0.05f;
// Part of the milling-map key, so preparation and Entry() must use the same value to meet at the
// same record.
constexpr float kOffset = 0.25f;

// Builds a divided block stock and a two-part tool afresh for each test. The preparation writes
// into maps reached through the stock, and Entry() and EngineMesh() read the two results back: the
// cut's own entry and the engine mesh it was made from.
class MeshToolPreparation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        stock = meshtoolstep::MakeBlockStock({0, 0, 0}, {10, 10, 5}, 0.5f);
        // Comes before any use of FieldInterleaving(kDivisions, k), which is valid only on a stock
        // divided that way.
        stock->SetInterleaving(kDivisions, true);
        // A revolved flute meshed by the engine and a mesh holder in place
        // whose mesh the engine shares: both ways a record is made from.
        PartsList cutting, shafts, arbors, holders;
        cutting.emplace_back(PartOf<cadcam::qnCuttingPartDefinition<double>>(Cylinder(2, 0, 10)),
                             Translation(0, 0, 0));
        holders.emplace_back(PartOf<cadcam::qnHolderDefinition<double>>(
                                 cadcam::qnMeshSolidDefinition<double>(BoxMeshOf(3, 3, 3))),
                             Translation(0, 0, 0));
        tool.reset(new Ardeval::qnvTool(
            ToolPointer(new cadcam::qnGenericTool(holders, arbors, shafts, cutting, kMm)), 1, 20));
        // Needs the finished tool; the preparation calls below all take their tool data from here.
        toolData.PrecomputeNewTool(*tool);
    }
    void TearDown() override
    {
        // The maps are released by the address of the stock's intersection structures. That works
        // here because TearDown runs before the fixture's members, the stock among them, are
        // destroyed.
        for (int k = 0; k < kDivisions; ++k)
            Ardeval::ReleaseMillingMap(&stock->GetIntersectionStructures().Get(FieldInterleaving(kDivisions, k)));
    }

    // Indexing inserts an empty entry if the key is missing, so an entry that was not prepared
    // shows up as a null mesh and not as an exception. The key holds the element id and offset,
    // but no tolerance.
    MillingMapEntry& Entry(const Ardeval::qnvToolElement& element, int division)
    {
        Ardeval::MillingMapKey key;
        key.id = Ardeval::ToolElementUniqueId::FromElementId(element.GetElementId());
        key.offset = kOffset;
        return stock->GetExtFieldStructures().Get(FieldInterleaving(kDivisions, division)).GetMillingMap()[key];
    }

    // Reads a different map from Entry(), one keyed by element and tolerance. at() throws on a
    // missing key, so call this only after the element was prepared for that division with
    // kTolerance.
    const Ardeval::qnvEngineToolMesh& EngineMesh(const Ardeval::qnvToolElement& element, int division)
    {
        const Ardeval::qnvMillingMap& map = Ardeval::GetMillingMapRef(*stock, FieldInterleaving(kDivisions, division));
        return *map.at(Ardeval::qnvToolMeshKey(element, kTolerance));
    }

    std::unique_ptr<Ardeval::qnvExtFieldWorkpiece> stock;
    std::unique_ptr<Ardeval::qnvTool> tool;
    Ardeval::qnvAdditionalToolData toolData;
};

// Face i holds triangle i's corners, narrowed to float, in cyclic order.
void ExpectFacesInEngineOrder(const Ardeval::qnvOpenMesh& mesh, const cadcam::qnTMesh<double>& source)
{
    // Stops this helper on a count mismatch, so the loop below cannot ask the source for a
    // triangle it does not have.
    ASSERT_EQ(mesh.n_faces(), source.GetNumberOfTriangles());
    std::size_t i = 0;
    for (const auto f : mesh.faces())
    {
        OpenMesh::Vec3f corners[3];
        int n = 0;
        for (const auto v : mesh.fv_range(f))
            corners[n++] = mesh.point(v);
        bool matched = false;
        // A face may start at any of its corners, so three shifts are tried. Corners stored as 2,
        // 0, 1 match at shift 1; a reversed triangle such as 0, 2, 1 matches at none and fails,
        // which guards the winding.
        for (int shift = 0; shift < 3 && !matched; ++shift)
        {
            matched = true;
            for (int j = 0; j < 3; ++j)
            {
                const auto& p = source.GetTriangleCorner(i, j);
                // Narrowed in the same way as the stored points, which is why the comparison can
                // be exact.
                const OpenMesh::Vec3f q(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
                matched = matched && corners[(j + shift) % 3] == q;
            }
        }
        EXPECT_TRUE(matched) << "face " << i;
        ++i;
    }
}

TEST_F(MeshToolPreparation, EveryDivisionGetsARecordAndASweepMeshOfItsOwn)
{
    // Both the flute and the holder must have become elements, or one of the two ways of making a
    // record would go untested.
    ASSERT_GE(tool->GetElements().size(), 2u);
    for (std::size_t e = 0; e < tool->GetElements().size(); ++e)
    {
        SCOPED_TRACE(e);
        const Ardeval::qnvToolElement& element = tool->GetElements()[e];
        // Collects the record and sweep mesh of all four divisions, eight addresses per element.
        // An insert that fails means two places share one mesh. The objects stay alive in their
        // entries, so no address can be reused meanwhile.
        std::set<const qnvMeshToolElementMesh*> seen;
        for (int k = 0; k < kDivisions; ++k)
        {
            SCOPED_TRACE(k);
            sim::PrepareToolElementMesh(*stock, FieldInterleaving(kDivisions, k), element, kOffset, toolData,
                                        kTolerance);
            MillingMapEntry& entry = Entry(element, k);
            ASSERT_FALSE(entry.mesh.IsNull());
            ASSERT_FALSE(entry.sweepMesh.IsNull());
            EXPECT_TRUE(seen.insert(entry.mesh.Get()).second);
            EXPECT_TRUE(seen.insert(entry.sweepMesh.Get()).second);

            // Fetched again for each division, because each has its own engine map.
            const Ardeval::qnvEngineToolMesh& engine = EngineMesh(element, k);
            const qnvMeshToolElementMesh& record = *entry.mesh;
            EXPECT_EQ(record.createdWithTolerance, engine.IsCreatedWithTolerance());
            EXPECT_EQ(record.tolerance, engine.GetTolerance());
            const auto& box = engine.GetBoundingBox();
            EXPECT_EQ(record.box.min.x, box.GetMin().x);
            EXPECT_EQ(record.box.min.y, box.GetMin().y);
            EXPECT_EQ(record.box.min.z, box.GetMin().z);
            EXPECT_EQ(record.box.max.x, box.GetMax().x);
            EXPECT_EQ(record.box.max.y, box.GetMax().y);
            EXPECT_EQ(record.box.max.z, box.GetMax().z);
            ExpectFacesInEngineOrder(record.mesh, engine.GetMesh());
            ExpectFacesInEngineOrder(entry.sweepMesh->mesh, engine.GetMesh());
            // The cast gives both list items the same pointer type. The record is reached through
            // a const reference and the sweep mesh is not, and a braced list of mixed types would
            // not compile.
            for (const Ardeval::qnvOpenMesh* mesh : {&record.mesh, static_cast<const Ardeval::qnvOpenMesh*>(&entry.sweepMesh->mesh)})
            {
                EXPECT_TRUE(mesh->has_face_normals());
                EXPECT_TRUE(mesh->has_halfedge_normals());
            }
            // The sweep mesh carries the record's normals, not fresh ones.
            for (const auto f : record.mesh.faces())
                EXPECT_EQ(entry.sweepMesh->mesh.normal(f), record.mesh.normal(f));
            // Corner normals live on the halfedges inside faces; border
            // halfedges of the open holder mesh carry none.
            for (const auto h : record.mesh.halfedges())
            {
                if (!record.mesh.is_boundary(h))
                {
                    EXPECT_EQ(entry.sweepMesh->mesh.normal(h), record.mesh.normal(h));
                }
            }
        }
    }
}

TEST_F(MeshToolPreparation, PreparedEntriesAreLeftAloneAndAMissingSweepMeshIsCopied)
{
    const Ardeval::qnvToolElement& element = tool->GetElements()[0];
    const FieldInterleaving division(kDivisions, 2);
    sim::PrepareToolElementMesh(*stock, division, element, kOffset, toolData, kTolerance);
    // One reference serves the whole test, so later preparations must update this entry in place.
    MillingMapEntry& entry = Entry(element, 2);
    const qnvMeshToolElementMesh* record = entry.mesh.Get();
    const qnvMeshToolElementMesh* sweep = entry.sweepMesh.Get();
    sim::PrepareToolElementMesh(*stock, division, element, kOffset, toolData, kTolerance);
    // A repeated call must keep both objects: a rebuilt mesh with equal content would still fail
    // here.
    EXPECT_EQ(entry.mesh.Get(), record);
    EXPECT_EQ(entry.sweepMesh.Get(), sweep);

    // Another tolerance still finds the entry prepared: the record stays.
    sim::PrepareToolElementMesh(*stock, division, element, kOffset, toolData, 2 * kTolerance);
    // Doubling the tolerance to 0.1 leads to the same key, since the entry is found by element and
    // offset only.
    EXPECT_EQ(entry.mesh.Get(), record);

    // Removes only the sweep mesh, leaving the entry half prepared.
    entry.sweepMesh = misc::qnAutoPointer<qnvMeshToolElementMesh>();
    sim::PrepareToolElementMesh(*stock, division, element, kOffset, toolData, kTolerance);
    EXPECT_EQ(entry.mesh.Get(), record);
    ASSERT_FALSE(entry.sweepMesh.IsNull());
    // It must be a separate copy and not the record shared, as decomposition puts temporary face
    // properties on the sweep mesh and has to leave the record untouched.
    EXPECT_NE(entry.sweepMesh.Get(), record);
    ExpectFacesInEngineOrder(entry.sweepMesh->mesh, EngineMesh(element, 2).GetMesh());
}

// A stock of another kind must be refused with an error, not skipped. The whole message is
// compared, including the class name at its end, so rewording it means changing this test too.
TEST_F(MeshToolPreparation, StocksWithoutMillingMapsAreRefused)
{
    stocktest::RecordingWorkpiece other;
    EXPECT_EQ(ErrorText([&] {
                  sim::PrepareToolElementMesh(other, FieldInterleaving(), tool->GetElements()[0], kOffset, toolData,
                                              kTolerance);
              }),
              "Ardeval::qnvMeshToolSimulation::PrepareToolElementMesh: can't get milling map for qnvWorkpiece");
}
} // namespace
} // namespace mesh_tool_preparation_test
