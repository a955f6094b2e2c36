// Tools and stock meshes through the facade that stopped the process or cut
// nothing without a word: each is refused with the library's exception and
// its message, and the engine cuts as before afterwards.
#include "engine/EngineCutTestSupport.h"

#include <moves/qnBinTools.h>
#include <testsupport/ByteBuilder.h>
#include <testsupport/MeshTestSupport.h>
#include <tools/qnGenericRevolvedTool.h>

#include <misc/qnException.h>
#include <misc/qnMemoryIOStream.h>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>

namespace engine_tool_input_test
{

using namespace enginecuttest;
using enginetooltest::ErrorText;
using enginetooltest::ToolPointer;

namespace
{
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Adds the check that an engine still works after a refusal. It sets a fresh end mill, so it does
// not depend on what the refused call left behind.
class EngineToolInput : public CutEngineTest
{
protected:
    // A slot through the stock removes material with the current tool.
    void ExpectCutsWithAnEndMill()
    {
        engine->SetTool(enginetooltest::EndMill(), 8);
        const float before = engine->GetCurrentStockVolume();
        // The result of Cut alone would not show a tool that removes nothing, so the stock volume
        // has to fall by more than 100 as well.
        EXPECT_TRUE(engine->Cut(At(10, 2, 7), At(10, 18, 7)));
        EXPECT_LT(engine->GetCurrentStockVolume(), before - 100.0f);
    }
};

// Only the cutting part takes the radius under test. The holder, the arbor and the non-cutting
// part of radius 3 are the same for each call, so a refusal can be traced to the flute.
ToolPointer GenericRevolvedOfFluteRadius(double radius)
{
    cadcam::qnToolShaft::PartList parts;
    parts.emplace_back(
        new cadcam::qnCuttingPartDefinition<double>(enginetooltest::Cylinder(radius, 0, 20)));
    parts.emplace_back(new cadcam::qnNonCuttingPartDefinition<double>(enginetooltest::Cylinder(3, 0, 10)));
    return ToolPointer(
        new cadcam::qnGenericRevolvedTool(enginetooltest::Holder(), enginetooltest::Arbor(), parts, enginetooltest::kMm));
}

ToolPointer GenericOfFluteRadius(double radius)
{
    // The three lists before the cutting parts are passed empty, which leaves the flute as the
    // tool's single part and the only place for a bad radius.
    cadcam::qnGenericTool::PartsList cutting, none;
    cutting.emplace_back(enginetooltest::PartOf<cadcam::qnCuttingPartDefinition<double>>(
                             enginetooltest::Cylinder(radius, 0, 20)),
                         enginetooltest::Translation(0, 0, 0));
    return ToolPointer(new cadcam::qnGenericTool(none, none, none, cutting, enginetooltest::kMm));
}

// An end mill record of the current file version, its diameter as given:
// the reader builds no profile from the diameter, the engine's conversion does.
ToolPointer ReadEndMill(double diameter)
{
    // The fields have to be written in the order in which the reader takes them; one left out
    // would shift all that follow.
    testsupport::ByteBuilder b;
    b.Int32(10).Int32(1).Doubles({diameter, 20, 30});
    // Two closed-off profiles of three lines each, running from the axis out to r, up to 40 and
    // back to the axis. Their radii stay 5 and 20 whatever the diameter is, so a NaN diameter
    // stands in an otherwise sound record.
    for (const double r : {5.0, 20.0})
    {
        b.Int32(1).Int32(0).ContourHeader(3);
        b.LineRecord(0, 0, r, 0).LineRecord(r, 0, r, 40).LineRecord(r, 40, 0, 40);
    }
    b.Int32(1).Doubles({10, 20});
    misc::qnMemoryIOStream stream;
    stream.Write(b.Get().data(), b.Get().size());
    // Writing leaves the position at the end of the data, so it is set back for the reader to
    // begin at the first byte.
    stream.SetPosition(0);
    std::vector<cadcam::qnLostDataNote> notes;
    cadcam::qnBITools reader(&stream, 882, false, &notes, true, true, 1);
    cadcam::qnTool* tool = nullptr;
    reader.ReadTool(tool);
    return ToolPointer(tool);
}
} // namespace

TEST_F(EngineToolInput, ToolsOfDimensionsThatAreNotFiniteAreRefused)
{
    // Two refusals are told apart. NaN and infinity fail as the profile is built, while 0, -10 and
    // 1e-30 are finite and fail as a cutting radius. The last one is positive, so a plain test for
    // r <= 0 would let it through.
    const struct
    {
        const char* name;
        // A factory and not a finished tool, so that the tool is made inside ErrorText and an
        // exception from its making is caught like one from SetTool.
        std::function<ToolPointer()> make;
        const char* message;
    } cases[] = {
        {"end mill of diameter NaN",
         []
         {
             return ToolPointer(new cadcam::qnEndMill(kNaN, enginetooltest::Holder(), 30, 20,
                                                      enginetooltest::Arbor(), enginetooltest::kMm));
         },
         "Invalid Radius in profile"},
        {"end mill of infinite diameter",
         []
         {
             return ToolPointer(new cadcam::qnEndMill(kInf, enginetooltest::Holder(), 30, 20,
                                                      enginetooltest::Arbor(), enginetooltest::kMm));
         },
         "Invalid Radius in profile"},
        {"end mill read with diameter NaN", [] { return ReadEndMill(kNaN); }, "Invalid Radius in profile"},
        {"generic revolved tool of flute radius NaN", [] { return GenericRevolvedOfFluteRadius(kNaN); },
         "Invalid Radius in profile"},
        {"generic tool of flute radius NaN", [] { return GenericOfFluteRadius(kNaN); },
         "Invalid Radius in profile"},
        {"generic revolved tool of flute radius 0", [] { return GenericRevolvedOfFluteRadius(0); },
         "Invalid radius in cutting part profile"},
        {"generic revolved tool of flute radius -10", [] { return GenericRevolvedOfFluteRadius(-10); },
         "Invalid radius in cutting part profile"},
        {"generic revolved tool of flute radius 1e-30", [] { return GenericRevolvedOfFluteRadius(1e-30); },
         "Invalid radius in cutting part profile"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case gets a new engine, so the tool count of 0 below proves that this refusal came
        // before the tool was appended.
        MakeEngine(std::string(), true, false);
        EXPECT_EQ(ErrorText([&] { engine->SetTool(c.make(), 7); }), c.message);
        EXPECT_EQ(List().tools.GetCount(), 0u);
        ExpectCutsWithAnEndMill();
    }
    // The same tools with finite dimensions cut.
    for (const std::function<ToolPointer()>& make : std::vector<std::function<ToolPointer()>>{
             [] { return ReadEndMill(10); }, [] { return GenericRevolvedOfFluteRadius(5); }})
    {
        MakeEngine(std::string(), true, false);
        // Diameter 10 and flute radius 5 go through the same builders as the refused tools. That
        // they cut shows the refusals are due to the dimension and not to the rest of the record
        // or part list.
        engine->SetTool(make(), 7);
        const float before = engine->GetCurrentStockVolume();
        EXPECT_TRUE(engine->Cut(At(10, 2, 7), At(10, 18, 7)));
        EXPECT_LT(engine->GetCurrentStockVolume(), before - 100.0f);
    }
}

// A mesh stock whose triangles name points the mesh does not have read beyond
// the points (or cut an empty stock): refused before the mesh is used, with
// no stock set, on every data model; a whole mesh then makes the stock.
TEST_F(EngineToolInput, MeshesWithTriangleIndicesBeyondThePointsAreRefused)
{
    using mesh_test::BoxMesh;
    const Point lo(0, 0, 0), hi(kSize, kSize, kTop);
    // The box has the points 0 to 7, so 8 is the first index beyond them. 0xFFFFFFFF would read as
    // -1 in a signed comparison and slip past an upper bound.
    for (const std::int32_t dataModel : {1, 2, 3})
        for (const std::uint32_t index : {8u, 99u, 0xFFFFFFFFu})
        {
            SCOPED_TRACE(::testing::Message() << "data model " << dataModel << ", index " << index);
            MakeEngine(std::string(), false, true);
            engine->ForceDataModel(dataModel);
            engine->SetPrecision(kSpacing);
            const mesh_test::MeshPointer bad = BoxMesh(lo, hi);
            // One corner of one triangle is changed, and neither is the first, so a check of the
            // first triangle or the first corner alone would miss it.
            bad->GetTriangles()[5].indices[1] = index;
            EXPECT_EQ(ErrorText([&] { engine->SetMesh(bad, 3e38f, enginetest::kNone, enginetest::kNoneMax); }),
                      "Triangle vertex index beyond the mesh points");
            EXPECT_FALSE(engine->HasStock());

            // The sound mesh goes to the same engine, which shows that a refusal does not block
            // later stocks.
            engine->SetMesh(BoxMesh(lo, hi), 3e38f, enginetest::kNone, enginetest::kNoneMax);
            ASSERT_TRUE(engine->HasStock());
            const float before = engine->GetCurrentStockVolume();
            // The stock is an approximation at the chosen spacing, so up to 5 percent less than
            // the box's volume is accepted.
            EXPECT_GT(before, 0.95f * kSize * kSize * kTop);
            engine->Cut(At(10, 2, 7), At(10, 18, 7));
            EXPECT_LT(engine->GetCurrentStockVolume(), before - 100.0f);
        }
    // Four points, a triangle naming the hundredth.
    MakeEngine(std::string(), false, true);
    engine->SetPrecision(kSpacing);
    // The points are 0 to 3, and the bad index is the last corner of the third triangle, a
    // different place from the one in the box above.
    const mesh_test::MeshPointer tetra(new cadcam::qnTMesh<float>(
        {Point(0, 0, 0), Point(10, 0, 0), Point(0, 10, 0), Point(0, 0, 10)},
        {{0, 2, 1, Point(0, 0, -1)}, {0, 1, 3, Point(0, -1, 0)}, {0, 3, 99, Point(-1, 0, 0)},
         {1, 2, 3, Point(1, 1, 1)}},
        enginetooltest::kMm));
    EXPECT_EQ(ErrorText([&] { engine->SetMesh(tetra, 3e38f, enginetest::kNone, enginetest::kNoneMax); }),
              "Triangle vertex index beyond the mesh points");
    EXPECT_FALSE(engine->HasStock());
}
} // namespace engine_tool_input_test
