/*
 * Checks the conversion of every supported tool family into a generic tool, which is four lists of
 * parts with placements: holder, arbor, non-cutting and cutting. One table states for each family
 * how many parts a list has, what kind of solid they carry and at which height they sit. The other
 * tests look at what is copied and what is shared, at the tolerance used when a sawing tool is
 * meshed, and at the engine tool built from a converted one. Expected values that depend on a mesh
 * are computed by the same mesh functions instead of being written down.
 */
#include "EngineToolTestSupport.h"

#include <qnArdevalCore/tooltrace/qnGenericToolHelper.h>
#include <qnArdevalCore/tooltrace/qnvToolMeshUtility.h>

#include <tools/qnWireSolidDefinition.h>

#include <mesh/qnTMesh.h>

#include <gtest/gtest.h>

namespace generic_tool_helper_test
{
namespace
{
using namespace enginetooltest;
namespace helper = Ardeval::qnGenericToolHelper;

// Any is a wildcard for expectations and is never returned by KindOf; None marks an empty list or
// a solid of no listed kind.
enum Solid
{
    None,
    Revolved,
    Extruded,
    Mesh,
    Wire,
    Any
};

// Tries the concrete classes in turn and returns the first that fits. An unrecognised solid gives
// None, which then fails against the expected kind.
Solid KindOf(const cadcam::qnSolidDefinition<double>& solid)
{
    if (dynamic_cast<const cadcam::qnRevolvedSolidDefinition<double>*>(&solid))
        return Revolved;
    if (dynamic_cast<const cadcam::qnExtrudedSolidDefinition<double>*>(&solid))
        return Extruded;
    if (dynamic_cast<const cadcam::qnMeshSolidDefinition<double>*>(&solid))
        return Mesh;
    if (dynamic_cast<const cadcam::qnWireSolidDefinition<double>*>(&solid))
        return Wire;
    return None;
}

// The kind and height apply to each part of the list, so a list whose parts differ in height has
// to leave the height unchecked.
struct ListExpectation
{
    std::size_t count;
    Solid solid;
    // Z translation of the placement; NaN where it is not checked.
    double z;
};

struct FamilyCase
{
    ToolMaker maker;
    // Holder, arbor, non-cutting, cutting lists.
    ListExpectation lists[4];
    // What IsRevolvedTool must answer for the converted tool; the next flag says whether a wire
    // solid must be found in it.
    bool revolved;
    bool wire;
};

// Index order follows the part lists, holder first and cutting last, which is the reverse of the
// engine's element types.
const cadcam::qnGenericTool::PartsList& ListOf(const cadcam::qnGenericTool& tool, int i)
{
    return i == 0   ? tool.GetFirstPartsList()
           : i == 1 ? tool.GetSecondPartsList()
           : i == 2 ? tool.GetThirdPartsList()
                    : tool.GetFourthPartsList();
}

// True only for the identity with z at row 2, column 3. The comparison is exact, so expected
// heights must be computed with the same rounding as the conversion.
bool IsPlacedAtZ(const Matrix& m, double z)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            const double expected = r == 2 && c == 3 ? z : r == c ? 1.0 : 0.0;
            if (m(r, c) != expected)
                return false;
        }
    return true;
}

// The expected height of the chain saw's holder: the blade mesh is built at the guessed tolerance
// and its Z extent measured. Tolerance and box limits pass through float because the result is
// compared exactly, and a difference taken in double could miss it in the last digits.
double BladeHeight()
{
    bool fromGeometry = false;
    const cadcam::qnChainSawTool saw;
    const double tolerance =
        static_cast<float>(Ardeval::qnvToolMeshUtility::GuessMeshToleranceFromToolElement(saw, 1));
    const auto mesh = Ardeval::qnvToolMeshUtility::CreateMeshForTool(1, 0, saw, tolerance, 0, fromGeometry);
    const auto& box = mesh->GetBoundingBox();
    return static_cast<double>(static_cast<float>(box.max.z) - static_cast<float>(box.min.z));
}

TEST(GenericToolHelper, EveryFamilyConvertsAsItsTableSays)
{
    // Switches off the height check in IsPlacedAtZ's caller, as NaN compares equal to nothing and
    // is tested by isnan.
    const double nan = std::nan("");
    // The end mill has its arbor at 30 and its holder at 80, and the inch version has the same
    // numbers: lengths are not rescaled, only the unit is carried over. For the generic tool of
    // five parts, each part sits 10 higher than the one before, cutting parts first: 0 and 10,
    // then 20, 30 and 40. It does not count as revolved, while a single revolved cutting part
    // does. The optic diamond converts to four empty lists without an error.
    std::vector<FamilyCase> cases = {
        {{"end mill", [] { return EndMill(); }},
         {{1, Revolved, 80}, {1, Revolved, 30}, {1, Revolved, 0}, {1, Revolved, 0}},
         true,
         false},
        {{"bull-nose mill", [] { return BullMill(); }},
         {{1, Any, nan}, {1, Any, 30}, {1, Revolved, 0}, {1, Revolved, 0}},
         true,
         false},
        {{"generic revolved", [] { return GenericRevolved(); }},
         {{1, Any, nan}, {1, Any, nan}, {1, Revolved, 0}, {1, Revolved, 0}},
         true,
         false},
        {{"generic extruded", [] { return GenericExtruded(); }},
         {{1, Any, 0}, {1, Any, 0}, {0, None, 0}, {1, Extruded, 0}},
         false,
         false},
        {{"chain saw", [] { return ToolPointer(new cadcam::qnChainSawTool()); }},
         {{1, Any, BladeHeight()}, {0, None, 0}, {0, None, 0}, {1, Mesh, 0}},
         false,
         false},
        {{"wire", [] { return ToolPointer(new cadcam::qnWireTool(0.25f, 50.0f, kMm, true)); }},
         {{0, None, 0}, {0, None, 0}, {0, None, 0}, {1, Wire, 0}},
         false,
         true},
        {{"optic diamond", [] { return ToolPointer(new cadcam::qnOpticDiamondTool()); }},
         {{0, None, 0}, {0, None, 0}, {0, None, 0}, {0, None, 0}},
         false,
         false},
        {{"generic", [] { return ToolPointer(MakeGeneric(2, 1, 1, 1)); }},
         {{1, Revolved, 40}, {1, Revolved, 30}, {1, Revolved, 20}, {2, Revolved, nan}},
         false,
         false},
        {{"generic, one revolved cutting part", [] { return ToolPointer(MakeGeneric(1, 0, 0, 0)); }},
         {{0, None, 0}, {0, None, 0}, {0, None, 0}, {1, Revolved, 0}},
         true,
         false},
        {{"end mill in inches", [] { return EndMill(kInch); }},
         {{1, Revolved, 80}, {1, Revolved, 30}, {1, Revolved, 0}, {1, Revolved, 0}},
         true,
         false},
    };
    // Each insert shares one expectation: an extruded cutting part, holder and arbor at height 0,
    // and no non-cutting part.
    for (const ToolMaker& insert : TurningInserts())
        cases.push_back({insert, {{1, Any, 0}, {1, Any, 0}, {0, None, 0}, {1, Extruded, 0}}, false, false});

    for (const FamilyCase& c : cases)
    {
        SCOPED_TRACE(c.maker.name);
        const ToolPointer source = c.maker.make();
        const GenericPointer converted = helper::ConvertToGenericTool(*source, 0.0f);
        ASSERT_FALSE(converted.IsNull());
        EXPECT_EQ(converted->GetUnits(), source->GetUnits());
        for (int i = 0; i < 4; ++i)
        {
            SCOPED_TRACE(i);
            const auto& list = ListOf(*converted, i);
            // Ends the test on a wrong count, since the loop below would pass silently over a list
            // that is empty by mistake.
            ASSERT_EQ(list.size(), c.lists[i].count);
            for (const auto& entry : list)
            {
                if (c.lists[i].solid != Any)
                {
                    EXPECT_EQ(KindOf(entry.first->GetSolidDefinition()), c.lists[i].solid);
                }
                if (!std::isnan(c.lists[i].z))
                {
                    EXPECT_TRUE(IsPlacedAtZ(*entry.second, c.lists[i].z));
                }
            }
        }
        EXPECT_EQ(helper::IsRevolvedTool(*converted), c.revolved);
        EXPECT_EQ(helper::GetWireSolidDefinition(*converted) != nullptr, c.wire);
    }
}

TEST(GenericToolHelper, PartsComeFromTheSourceTool)
{
    const ToolPointer mill = EndMill();
    const GenericPointer converted = helper::ConvertToGenericTool(*mill, 0.0f);
    // The unchecked cast relies on an end mill's cutting part being revolved, as the family table
    // establishes.
    const auto& flute = static_cast<const cadcam::qnRevolvedSolidDefinition<double>&>(
        converted->GetFourthPartsList()[0].first->GetSolidDefinition());
    EXPECT_NEAR(flute.GetMaxRadius(), 5.0, 1e-9);
    // Flute and shaft share one identity placement; the arbor and holder have their own.
    EXPECT_EQ(converted->GetFourthPartsList()[0].second, converted->GetThirdPartsList()[0].second);
    EXPECT_NE(converted->GetSecondPartsList()[0].second, converted->GetFirstPartsList()[0].second);
    // Parts are deep copies: the holder's solid is not the source's.
    EXPECT_NE(&converted->GetFirstPartsList()[0].first->GetSolidDefinition(),
              &mill->GetHolder().GetSolidDefinition());
    EXPECT_DOUBLE_EQ(converted->GetFirstPartsList()[0].first->GetHeight(), mill->GetHolder().GetHeight());

    const cadcam::qnWireTool wireTool(0.25f, 50.0f, kMm, true);
    const GenericPointer wire = helper::ConvertToGenericTool(wireTool, 0.0f);
    const cadcam::qnWireSolidDefinition<double>* solid = helper::GetWireSolidDefinition(*wire);
    ASSERT_NE(solid, nullptr);
    EXPECT_DOUBLE_EQ(solid->GetDiameter(), 0.25);
    EXPECT_DOUBLE_EQ(solid->GetWireHeight(), 50.0);
    // A tool that is not generic yields null, not an error, so callers may ask without converting
    // first.
    EXPECT_EQ(helper::GetWireSolidDefinition(*mill), nullptr);
}

// Unlike the end mill's parts, those of a tool that is already generic are not copied: the new
// tool holds the same part and placement objects, so a change to a shared placement shows in both
// tools.
TEST(GenericToolHelper, GenericToolIsCopiedSharingItsParts)
{
    const GenericPointer source = MakeGeneric(1, 1, 1, 1);
    const GenericPointer copy = helper::ConvertToGenericTool(*source, 0.0f);
    ASSERT_NE(copy.Get(), source.Get());
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(ListOf(*copy, i)[0].first, ListOf(*source, i)[0].first);
        EXPECT_EQ(ListOf(*copy, i)[0].second, ListOf(*source, i)[0].second);
    }
    // Two cutting parts are not a revolved tool, even though both are revolved.
    EXPECT_FALSE(helper::IsRevolvedTool(*MakeGeneric(2, 0, 0, 0)));
}

// Zero means that no tolerance is given. Otherwise the smaller of the given value and the guess is
// used: a fiftieth of the guess takes effect, ten times the guess does not. Triangle counts stand
// in for the tolerance, which cannot be read back from the mesh.
TEST(GenericToolHelper, SawingToleranceIsTheGuessUnlessASmallerOneIsGiven)
{
    const cadcam::qnChainSawTool saw;
    const float guess =
        static_cast<float>(Ardeval::qnvToolMeshUtility::GuessMeshToleranceFromToolElement(saw, 1));
    const auto trianglesAt = [&saw](float tolerance)
    {
        bool fromGeometry = false;
        return Ardeval::qnvToolMeshUtility::CreateMeshForTool(1, 0, saw, tolerance, 0, fromGeometry)
            ->GetNumberOfTriangles();
    };
    const auto convertedTriangles = [&saw](float tolerance)
    {
        const GenericPointer converted = helper::ConvertToGenericTool(saw, tolerance);
        const auto& solid = static_cast<const cadcam::qnMeshSolidDefinition<double>&>(
            converted->GetFourthPartsList()[0].first->GetSolidDefinition());
        return solid.GetMesh()->GetNumberOfTriangles();
    };
    const float finer = guess / 50.0f;
    // If both tolerances gave the same triangle count, the comparisons below could not tell them
    // apart.
    ASSERT_NE(trianglesAt(guess), trianglesAt(finer));
    EXPECT_EQ(convertedTriangles(0.0f), trianglesAt(guess));
    EXPECT_EQ(convertedTriangles(finer), trianglesAt(finer));
    EXPECT_EQ(convertedTriangles(guess * 10.0f), trianglesAt(guess));
}

TEST(GenericToolHelper, MeshSolidKeepsItsEngineMeshAndSharesTheMesh)
{
    const cadcam::qnChainSawTool saw;
    const Ardeval::qnvEngineToolMeshPointer mesh = Ardeval::BuildEngineToolMesh(saw, -1, 1, 0.0, 0.01);
    const Ardeval::qnvMeshSolid solid(mesh);
    // The solid hands out the engine mesh's own source mesh, so both refer to one object and no
    // triangles are duplicated.
    EXPECT_EQ(solid.GetMesh().Get(), mesh->GetSourceMesh().Get());
    EXPECT_EQ(solid.GetEngineMesh(), mesh);
    EXPECT_FLOAT_EQ(mesh->GetSolidTolerance(), 0.0f);
    EXPECT_TRUE(mesh->GetBoundingBox().IsInitialized());
    // An engine mesh without a source mesh is refused when the solid is constructed, not at its
    // first use.
    EXPECT_EQ(
        ErrorText(
            []
            { Ardeval::qnvMeshSolid(Ardeval::qnvEngineToolMeshPointer(new Ardeval::qnvEngineToolMesh())); }),
        "Accessing QN_NULL pointer");
}

TEST(GenericToolHelper, EngineToolOfConvertedEndMillStartsWithItsFlute)
{
    // The engine reads the lists from last to first, so the cutting part becomes element 0 and the
    // holder element 3.
    const Ardeval::qnvTool tool(ToolPointer(helper::ConvertToGenericTool(*EndMill(), 0.0f)), 0,
                                Ardeval::TB_REVOLVED);
    ASSERT_EQ(tool.GetElements().size(), 4u);
    const std::int32_t types[] = {1, 2, 3, 4};
    // Arbor at the shoulder length, holder at the overall length (shoulder 30 + arbor 50).
    const double shifts[] = {0, 0, 30, 80};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(tool.GetElements()[i].GetElementType(), types[i]);
        EXPECT_DOUBLE_EQ(tool.GetElements()[i].GetZShift(), shifts[i]);
    }
    // The element points at the solid inside the tool's own part list, so that solid lives only as
    // long as the tool keeps the part.
    EXPECT_EQ(tool.GetElements()[0].GetSolid(),
              &tool.GetGenericTool()->GetFourthPartsList()[0].first->GetSolidDefinition());
}

TEST(GenericToolHelper, Failures)
{
    // A tool of no known family is refused by the conversion itself, whereas the generic sawing
    // tool gets as far as the mesh creator, whose error comes through unchanged.
    EXPECT_EQ(ErrorText([] { helper::ConvertToGenericTool(AbstractTool(), 0.0f); }),
              "Unknown tool in ConvertToGenericTool");
    EXPECT_EQ(ErrorText([] { helper::ConvertToGenericTool(cadcam::qnGenericSawingTool(), 0.0f); }),
              "qnSawingToolMeshCreator: Not implemented!");
}
} // namespace
} // namespace generic_tool_helper_test
