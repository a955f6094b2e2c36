/*
 * Exercises how tool elements are turned into engine meshes and where those meshes are kept. The
 * fixture builds one field stock and one tool whose parts are stacked along z, and the tests pick
 * parts by index through Element(). Meshes come either from CreateToolElementMesh, from the
 * milling map that belongs to a stock's field structure, or from a free-standing element cache.
 * The tests compare mesh pointers, map sizes and reference counts to tell a shared mesh from a
 * rebuilt one. The last test ties the life of a milling map to the structure it was made for.
 */
#include "EngineToolTestSupport.h"
#include "RecordingWorkpiece.h"

#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/tooltrace/qnGenericToolHelper.h>
#include <qnArdevalCore/tooltrace/qnvAdditionalToolData.h>
#include <qnArdevalCore/tooltrace/qnvMeshCreation.h>
#include <qnArdevalCore/tooltrace/qnvToolMeshUtility.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace mesh_creation_test
{
namespace
{
using namespace enginetooltest;
using Ardeval::FieldInterleaving;
using Ardeval::qnvAdditionalToolData;
using Ardeval::qnvFieldWorkpiece;
using Ardeval::qnvTool;
using P = cadcam::qnTPoint3d<float>;

// The elements come out as 0 cutting part, 1 shaft, 2 arbor and 3 holder. The tests rely on this
// order and on how each part is modelled, so changing a part here changes what they prove.
class MeshCreation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        stock.Initialize(qnvFieldWorkpiece::Box(P(0, 0, 0), P(10, 5, 3)), 0.5f, false);
        // A revolved flute and shaft, an extruded arbor, a mesh holder in place and a mesh part moved up.
        PartsList cutting, shafts, arbors, holders;
        cutting.emplace_back(PartOf<cadcam::qnCuttingPartDefinition<double>>(Cylinder(2, 0, 10)),
                             Translation(0, 0, 0));
        // The unit box is moved up by 10, so its top lies at z = 11, where the arbor starts. The
        // move also makes this the mesh part that has to be copied into place.
        shafts.emplace_back(PartOf<cadcam::qnNonCuttingPartDefinition<double>>(
                                cadcam::qnMeshSolidDefinition<double>(BoxMeshOf(1, 1, 1))),
                            Translation(0, 0, 10));
        // A 2 x 3 rectangle extruded by 4 along z. Its translation of 11 is the lower z bound that
        // ToleranceLimitOnlyLowers expects.
        cadcam::qnPlanarProfile profile;
        profile.contours.push_back(geometry_test::PolygonContour<double>({{0, 0}, {2, 0}, {2, 3}, {0, 3}}));
        arbors.emplace_back(
            PartOf<cadcam::qnArborDefinition<double>>(cadcam::qnExtrudedSolidDefinition<double>(
                profile, cadcam::qn3dPoint<double>(cadcam::qnTPoint3d<double>(0, 0, 4)), kMm)),
            Translation(0, 0, 11));
        // The zero translation matters: it lets the holder's own mesh be used without a copy.
        holders.emplace_back(PartOf<cadcam::qnHolderDefinition<double>>(
                                 cadcam::qnMeshSolidDefinition<double>(BoxMeshOf(3, 3, 3))),
                             Translation(0, 0, 0));
        // The constructor takes holders first and cutting parts last, the reverse of the element
        // order.
        tool.reset(new qnvTool(ToolPointer(new cadcam::qnGenericTool(holders, arbors, shafts, cutting, kMm)),
                               1, 20));
        // Needs the finished tool, so it comes last. The tests hand this data to each mesh call
        // that works on a stock.
        toolData.PrecomputeNewTool(*tool);
    }
    void TearDown() override
    {
        // Members outlive TearDown, so the stock and its structure still exist when the map is
        // released through the structure's address.
        Ardeval::ReleaseMillingMap(&stock.GetFieldStructures().Get(FieldInterleaving()));
    }

    // The reference points into the tool and is valid only while the tool lives.
    const Ardeval::qnvToolElement& Element(int i) const { return tool->GetElements()[i]; }

    qnvFieldWorkpiece stock;
    std::unique_ptr<qnvTool> tool;
    qnvAdditionalToolData toolData;
};

TEST_F(MeshCreation, MillingMapHoldsOneMeshPerElementAndTolerance)
{
    // The default interleaving selects the structure of a stock that has not been divided.
    const FieldInterleaving single;
    Ardeval::qnvMillingMap& map = Ardeval::GetMillingMapRef(stock, single);
    EXPECT_TRUE(map.empty());
    Ardeval::EnsureMillingToolMesh(stock, single, Element(0), 0.01f, toolData, 0.0f);
    ASSERT_EQ(map.size(), 1u);
    // The address is kept to show that the second, identical request finds the entry instead of
    // replacing it with an equal mesh.
    const Ardeval::qnvEngineToolMesh* first = map.begin()->second.Get();
    Ardeval::EnsureMillingToolMesh(stock, single, Element(0), 0.01f, toolData, 0.0f);
    EXPECT_EQ(map.size(), 1u);
    EXPECT_EQ(map.begin()->second.Get(), first);
    // A tolerance one float step away is another mesh.
    Ardeval::EnsureMillingToolMesh(stock, single, Element(0), std::nextafter(0.01f, 1.0f), toolData, 0.0f);
    EXPECT_EQ(map.size(), 2u);
    // A tolerance already in the map with another element adds a third entry, so the element is
    // part of the key too.
    Ardeval::EnsureMillingToolMesh(stock, single, Element(1), 0.01f, toolData, 0.0f);
    EXPECT_EQ(map.size(), 3u);
    // The map found at the start is still the same object after three insertions, so a held
    // reference stays usable while the structure exists.
    EXPECT_EQ(&Ardeval::GetMillingMapRef(stock, single), &map);
}

TEST_F(MeshCreation, MillingMapOfOtherStocksIsRefused)
{
    stocktest::RecordingWorkpiece other;
    EXPECT_EQ(ErrorText([&] { Ardeval::GetMillingMapRef(other, FieldInterleaving()); }),
              "Ardeval::GetMillingMapRef: can't get milling map for qnvWorkpiece");
    // A division the stock has no structure for fails in the stock.
    EXPECT_NE(ErrorText([&] { Ardeval::GetMillingMapRef(stock, FieldInterleaving(4, 1)); }), "");
}

// The limit caps the solid tolerance and can't raise it. Zero and negative limits mean no cap. A
// revolved element starts from the stock's smallest spacing, an extruded one from the parameter of
// its own solid, and the 0.02 tolerance passes through untouched.
TEST_F(MeshCreation, ToleranceLimitOnlyLowers)
{
    const float spacing = stock.GetMinSpacing();
    const float solidParameter =
        static_cast<float>(Ardeval::GetSolidDefinitionParameter(*Element(2).GetSolid()));
    // With a parameter of zero, half of it would be a zero limit, which means no cap, and that
    // case would prove nothing.
    ASSERT_GT(solidParameter, 0.0f);
    struct Case
    {
        float limit;
        float revolved;
        float solid;
    };
    // Which of spacing and solidParameter is smaller isn't assumed, hence the std::min calls. With
    // a spacing of 0.5 and a parameter of 0.1, for example, a limit of 0.25 would give 0.25 for
    // the revolved and 0.1 for the extruded element.
    const Case cases[] = {
        {0.0f, spacing, solidParameter},
        {-1.0f, spacing, solidParameter},
        {spacing / 2, spacing / 2, std::min(spacing / 2, solidParameter)},
        {solidParameter / 2, std::min(spacing, solidParameter / 2), solidParameter / 2},
        {1e6f, spacing, solidParameter},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.limit);
        const auto revolved = Ardeval::CreateToolElementMesh(stock, Element(0), 0.02f, toolData, c.limit);
        EXPECT_TRUE(revolved->IsCreatedWithTolerance());
        EXPECT_FLOAT_EQ(revolved->GetTolerance(), 0.02f);
        EXPECT_FLOAT_EQ(revolved->GetSolidTolerance(), c.revolved);
        const auto extruded = Ardeval::CreateToolElementMesh(stock, Element(2), 0.02f, toolData, c.limit);
        EXPECT_FLOAT_EQ(extruded->GetSolidTolerance(), c.solid);
        // The arbor's bottom stays at 11 within 1e-5, so the 0.02 tolerance has not grown the
        // extruded mesh downwards.
        EXPECT_NEAR(extruded->GetBoundingBox().min.z, 11.0f, 1e-5f);
    }
}

TEST_F(MeshCreation, MeshSolidInPlaceIsSharedNotRebuilt)
{
    const auto holder = Ardeval::CreateToolElementMesh(stock, Element(3), 0.01f, toolData, 0.0f);
    // The cast holds because SetUp builds the holder from a mesh solid.
    const auto& solid = static_cast<const cadcam::qnMeshSolidDefinition<double>&>(*Element(3).GetSolid());
    EXPECT_EQ(holder->GetSourceMesh().Get(), solid.GetMesh().Get());
    EXPECT_FALSE(holder->IsCreatedWithTolerance());
    // A mesh part moved up is copied into place.
    const auto shaft = Ardeval::CreateToolElementMesh(stock, Element(1), 0.01f, toolData, 0.0f);
    EXPECT_NE(
        shaft->GetSourceMesh().Get(),
        static_cast<const cadcam::qnMeshSolidDefinition<double>&>(*Element(1).GetSolid()).GetMesh().Get());
    EXPECT_FLOAT_EQ(shaft->GetBoundingBox().max.z, 11.0f);

    // A mesh solid holding an engine mesh hands out that very mesh.
    const Ardeval::qnvEngineToolMeshPointer engineMesh =
        Ardeval::BuildEngineToolMesh(cadcam::qnChainSawTool(), -1, 1, 0.0, 0.01);
    const Ardeval::qnvMeshSolid meshSolid(engineMesh);
    PartsList cutting;
    cutting.emplace_back(PartOf<cadcam::qnCuttingPartDefinition<double>>(meshSolid), Translation(0, 0, 0));
    // With only a cutting part given, that part is element 0.
    const qnvTool saw(ToolPointer(new cadcam::qnGenericTool({}, {}, {}, cutting, kMm)), 2, 20);
    const auto sawMesh = Ardeval::CreateToolElementMesh(stock, saw.GetElements()[0], 0.01f, toolData, 0.0f);
    EXPECT_EQ(sawMesh->GetSourceMesh().Get(), engineMesh->GetSourceMesh().Get());
}

TEST_F(MeshCreation, ElementMeshCacheBuildsOncePerFloatTolerance)
{
    Ardeval::qnvToolElementMeshCache cache;
    // Both round to the same float.
    const auto first = Ardeval::GetOrCreateToolElementMesh(cache, Element(0), 0.01);
    // Floats near 0.01 are about 9e-10 apart, so adding 1e-12 doesn't reach the next one and the
    // key stays the same.
    const auto again = Ardeval::GetOrCreateToolElementMesh(cache, Element(0), 0.01 + 1e-12);
    EXPECT_EQ(first.mesh.Get(), again.mesh.Get());
    EXPECT_EQ(cache.size(), 1u);
    // The growth differs by 0.24 between the two tolerances, which leaves room above the 0.2
    // checked below.
    const auto other = Ardeval::GetOrCreateToolElementMesh(cache, Element(0), 0.25);
    EXPECT_NE(other.mesh.Get(), first.mesh.Get());
    // The tolerance grows the mesh.
    EXPECT_GT(other.mesh->GetBoundingBox().max.x, first.mesh->GetBoundingBox().max.x + 0.2f);
    EXPECT_EQ(cache.size(), 2u);
    // The holder's mesh already lies in place and zero tolerance asks for no growth, so nothing is
    // created.
    EXPECT_FALSE(Ardeval::GetOrCreateToolElementMesh(cache, Element(3), 0.0).created);
}

// The meshes kept for a structure must go with it: a structure built later at
// the same address would otherwise start with another stock's meshes.
TEST_F(MeshCreation, MillingMapGoesWithItsStructure)
{
    using Stock = std::unique_ptr<Ardeval::qnvWorkpiece>;
    // Both factories return the base pointer so that one table can hold either kind of stock.
    const auto field = [] {
        auto* s = new qnvFieldWorkpiece();
        s->Initialize(qnvFieldWorkpiece::Box(P(0, 0, 0), P(10, 5, 3)), 0.5f, false);
        return Stock(s);
    };
    const auto ext = [] {
        auto* s = new Ardeval::qnvExtFieldWorkpiece();
        s->Initialize(Ardeval::qnvExtFieldWorkpiece::Box(P(0, 0, 0), P(10, 5, 3)), 1.0f, false);
        return Stock(s);
    };
    struct Case
    {
        const char* name;
        std::function<Stock()> make;
        // Above 1, the stock is divided before its mesh is made.
        std::uint64_t divisions;
        // The casts inside these functions rely on the make function in the same row.
        std::function<void(Stock&)> drop;
    };
    const auto destroy = [](Stock& s) { s.reset(); };
    const Case cases[] = {
        {"field stock destroyed", field, 1, destroy},
        {"field structures recreated", field, 1,
         [](Stock& s) { static_cast<qnvFieldWorkpiece&>(*s).RecreateIntersectionStructures(); }},
        {"field divisions resized", field, 2, [](Stock& s) { s->SetInterleaving(4, false); }},
        {"field divisions dropped", field, 2, [](Stock& s) { s->SetInterleaving(1, false); }},
        {"extended stock destroyed", ext, 1, destroy},
        {"extended stock initialised again", ext, 1,
         [](Stock& s) {
             static_cast<Ardeval::qnvExtFieldWorkpiece&>(*s).Initialize(
                 Ardeval::qnvExtFieldWorkpiece::Box(P(0, 0, 0), P(4, 4, 4)), 1.0f, false);
         }},
        {"extended divisions dropped", ext, 2, [](Stock& s) { s->SetInterleaving(1, false); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Stock s = c.make();
        if (c.divisions > 1)
            s->SetInterleaving(c.divisions, false);
        // Divided stocks use (2, 1), a structure that disappears when the stock goes back to one
        // division. Undivided ones use (1, 0).
        const FieldInterleaving il(static_cast<std::int32_t>(c.divisions), c.divisions > 1 ? 1 : 0);
        Ardeval::EnsureMillingToolMesh(*s, il, Element(0), 0.01f, toolData, 0.0f);
        const Ardeval::qnvMillingMap& map = Ardeval::GetMillingMapRef(*s, il);
        ASSERT_EQ(1u, map.size());
        // This copy keeps the mesh alive past the drop. The count is 2, one for the map and one
        // for this pointer, and must fall to 1.
        const Ardeval::qnvEngineToolMeshPointer kept = map.begin()->second;
        ASSERT_EQ(2, kept.GetRefCount());
        // The map reference above may dangle from here on, so only the kept pointer is read
        // afterwards.
        c.drop(s);
        EXPECT_EQ(1, kept.GetRefCount()) << "the map let go of the mesh";
    }
}
} // namespace
} // namespace mesh_creation_test
