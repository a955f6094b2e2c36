/*
 * Checks the records that qnvAdditionalToolData keeps for tools and their elements, and its
 * history of tool behaviours by move number. The tests build small generic tools from Part lists
 * through ToolOf, hand them to PrecomputeNewTool and read the records back under keys made of the
 * tool index and the element number. Cutting parts are numbered first, then shafts, then arbors.
 * Has and Find calls report a missing record quietly, while getters for elements and behaviours
 * fail with a fixed message, which ErrorText captures.
 */
#include "EngineToolSettingsTest.h"
#include "EngineToolTestSupport.h"

#include <qnArdevalCore/tooltrace/ToolElementProfileData.h>
#include <qnArdevalCore/tooltrace/qnGenericToolHelper.h>
#include <qnArdevalCore/tooltrace/qnvAdditionalToolData.h>

#include <mesh/qnTMesh.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

namespace additional_tool_data_test
{
namespace
{
using namespace enginetooltest;
using Ardeval::qnvAdditionalToolData;
using Ardeval::qnvTool;
using Behavior = ArdevalUtil::qnvToolBehavior;
using Solid = cadcam::qnSolidDefinition<double>;

// The mark goes into EccentricMode, so one integer tells which behaviour a lookup returned.
Behavior B(int mark)
{
    Behavior b;
    b.EccentricMode = mark;
    return b;
}

// One part of a generic tool under test: element type, solid, Z shift.
struct Part
{
    // 1 is a cutting part, 2 a non-cutting part, 3 an arbor and 4 a holder. ToolOf uses type - 1
    // as an array index, so the value must stay within 1 to 4.
    int type;
    std::shared_ptr<Solid> solid;
    double z;
};

// Copies the solid as its concrete type S, so callers can pass temporaries and the dynamic type
// survives behind the base pointer.
template <typename S> std::shared_ptr<Solid> Share(const S& solid)
{
    return std::make_shared<S>(solid);
}

// Sorts the parts into one list per type and builds the tool from those lists. Parts of the same
// type keep their order, but a shaft written ahead of a flute gives the same tool as one written
// after it, so element numbers don't simply follow the list.
std::unique_ptr<qnvTool> ToolOf(const std::vector<Part>& parts, int index = 0)
{
    PartsList lists[4];
    for (const Part& p : parts)
    {
        PartPointer part = p.type == 1   ? PartOf<cadcam::qnCuttingPartDefinition<double>>(*p.solid)
                           : p.type == 2 ? PartOf<cadcam::qnNonCuttingPartDefinition<double>>(*p.solid)
                           : p.type == 3 ? PartOf<cadcam::qnArborDefinition<double>>(*p.solid)
                                         : PartOf<cadcam::qnHolderDefinition<double>>(*p.solid);
        lists[p.type - 1].emplace_back(part, Translation(0, 0, p.z));
    }
    return std::unique_ptr<qnvTool>(new qnvTool(
        ToolPointer(new cadcam::qnGenericTool(lists[3], lists[2], lists[1], lists[0], kMm)), index, 20));
}

std::uint64_t Key(int tool, int element)
{
    return Ardeval::MakeToolElementId(tool, element);
}

// Makes a 2 by 3 rectangle extruded along the given vector. With normal (0, 1, 0), extrusion (0.5,
// 0, 4) and offset 1, the expected box runs from (0, 0, 1) to (2.5, 3, 5): X ends at 2 + 0.5, and
// Z starts at the offset and ends at 1 + 4.
cadcam::qnExtrudedSolidDefinition<double> Extruded(const cadcam::qnTPoint3d<double>& normal,
                                                   const cadcam::qnTPoint3d<double>& extrusion, double offset)
{
    cadcam::qnPlanarProfile profile;
    profile.contours.push_back(geometry_test::PolygonContour<double>({{0, 0}, {2, 0}, {2, 3}, {0, 3}}));
    profile.offset = offset;
    profile.normal = cadcam::qn3dPoint<double>(normal);
    return cadcam::qnExtrudedSolidDefinition<double>(profile, cadcam::qn3dPoint<double>(extrusion), kMm);
}

// An entry holds from its first move up to the next entry. A set between two entries is therefore
// dropped when it repeats the behaviour already in force there, but before the first entry or
// beyond the last one an equal behaviour is still stored.
TEST(AdditionalToolData, BehaviourMapCases)
{
    struct Step
    {
        char op; // 's' set (move, mark), 'r' reset to move
        std::uint64_t move;
        int mark;
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        // Expected first moves and marks of tool 1 afterwards.
        std::vector<std::pair<std::uint64_t, int>> entries;
    };
    // A reset leaves one entry, placed at move 0: the one in force at the given move. With entries
    // at 0, 5 and 9, move 7 falls under the entry at 5, so mark 2 remains. With entries at 8 and 9
    // nothing is in force at 7 yet, and the earliest entry, mark 1, is taken.
    const std::vector<Case> cases = {
        {"entries at 0 and 10", {{'s', 0, 1}, {'s', 10, 2}}, {{0, 1}, {10, 2}}},
        {"insert before the first", {{'s', 5, 1}, {'s', 3, 1}}, {{3, 1}, {5, 1}}},
        {"replace", {{'s', 5, 1}, {'s', 5, 2}}, {{5, 2}}},
        {"equal behaviour inside adds nothing", {{'s', 5, 1}, {'s', 9, 2}, {'s', 7, 1}}, {{5, 1}, {9, 2}}},
        {"other behaviour inside adds", {{'s', 5, 1}, {'s', 9, 2}, {'s', 7, 3}}, {{5, 1}, {7, 3}, {9, 2}}},
        {"equal behaviour beyond the last adds", {{'s', 5, 1}, {'s', 12, 1}}, {{5, 1}, {12, 1}}},
        {"reset to 7 of 0, 5, 9", {{'s', 0, 1}, {'s', 5, 2}, {'s', 9, 3}, {'r', 7, 0}}, {{0, 2}}},
        {"reset to 7 of 8, 9", {{'s', 8, 1}, {'s', 9, 2}, {'r', 7, 0}}, {{0, 1}}},
        {"reset to a later move", {{'s', 0, 1}, {'s', 5, 2}, {'r', 70, 0}}, {{0, 2}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        qnvAdditionalToolData data;
        for (const Step& s : c.steps)
        {
            if (s.op == 's')
                data.SetToolBehavior(s.move, 1, B(s.mark));
            else
                data.ResetBehaviorsToMove(s.move);
        }
        std::vector<std::pair<std::uint64_t, int>> entries;
        for (const auto& e : data.GetBehaviors().at(1))
            entries.emplace_back(e.first, e.second.EccentricMode);
        EXPECT_EQ(entries, c.entries);
    }
}

TEST(AdditionalToolData, BehaviourLookup)
{
    qnvAdditionalToolData data;
    data.SetToolBehavior(0, 1, B(1));
    data.SetToolBehavior(10, 1, B(2));
    // A lookup finds the last entry that starts at or before the asked move: move 9 still gives
    // mark 1, move 10 gives mark 2, and so does move 29.
    for (std::uint64_t move = 0; move < 30; ++move)
        EXPECT_EQ(data.GetToolBehavior(move, 1).EccentricMode, move < 10 ? 1 : 2) << move;
    const std::string missing = "Could not find behavior in qnvAdditionalToolData::GetToolBehavior!";
    EXPECT_EQ(ErrorText([&] { data.GetToolBehavior(0, 2); }), missing);
    data.SetToolBehavior(5, 3, B(1));
    // Tool 3 has an entry, but it starts at move 5, so move 3 fails just like an unknown tool.
    EXPECT_EQ(ErrorText([&] { data.GetToolBehavior(3, 3); }), missing);
    EXPECT_EQ(data.GetToolBehavior(5, 3).EccentricMode, 1);
    // Records differing in any field are different behaviours.
    Behavior other = B(1);
    other.EccentricDirection[2] = 1.0f;
    data.SetToolBehavior(7, 3, other);
    EXPECT_EQ(data.GetBehaviors().at(3).size(), 2u);
}

// The profile reaches from X -4 to 3, and the box uses the larger distance from the axis, 4, on
// both sides in X and Y. The shift of 5 turns Z 0 to 20 into 5 to 25. The radius runs from the
// origin to the farthest box corner: sqrt(16 + 16 + 625), about 25.63.
TEST(AdditionalToolData, RevolvedElementBox)
{
    const auto profile = geometry_test::LinesThrough({{-4, 0}, {3, 0}, {3, 20}, {-4, 20}});
    const qnvAdditionalToolData::ToolElementData d = qnvAdditionalToolData::RevolvedElementData(profile, 5.0);
    EXPECT_EQ(d.box.min, cadcam::qnTPoint3d<float>(-4, -4, 5));
    EXPECT_EQ(d.box.max, cadcam::qnTPoint3d<float>(4, 4, 25));
    EXPECT_FLOAT_EQ(d.radius, std::sqrt(4.0f * 4.0f + 4.0f * 4.0f + 25.0f * 25.0f));
    // An empty contour leaves the box uninitialised; it doesn't collapse to a point at the shift.
    EXPECT_FALSE(
        qnvAdditionalToolData::RevolvedElementData(cadcam::qn2dContour<double>(), 5.0).box.IsInitialized());
}

// A flute, a shaft and an arbor of three solid kinds show which records a kind gets: profile data
// for revolved solids, a solid copy for extruded ones and a mark for meshes. A box is kept for all
// three.
TEST(AdditionalToolData, ElementRecordsByKind)
{
    qnvAdditionalToolData data;
    const auto tool = ToolOf({{1, Share(Cylinder(4, 0, 20)), 5},
                              {2, Share(Extruded({0, 1, 0}, {0.5, 0, 4}, 1)), 0},
                              {3, Share(cadcam::qnMeshSolidDefinition<double>(BoxMeshOf(1, 2, 3))), 30}},
                             2);
    data.PrecomputeNewTool(*tool);
    // Revolved flute: profile data and its box.
    ASSERT_TRUE(data.HasToolElementProfileData(Key(2, 0)));
    EXPECT_FLOAT_EQ(data.GetToolElementProfileData(Key(2, 0)).GetBottom(), 5.0f);
    EXPECT_EQ(data.GetToolElementData(Key(2, 0)).box.max, cadcam::qnTPoint3d<float>(4, 4, 25));
    // Extruded shaft: box of the formula and a private copy of its solid.
    ASSERT_TRUE(data.HasExtrudedToolElementData(Key(2, 1)));
    // Addresses are compared here, not contents: the record must not point at the solid owned by
    // the tool.
    EXPECT_NE(data.GetExtrudedToolElementData(Key(2, 1)).Get(), tool->GetElements()[1].GetSolid());
    EXPECT_EQ(data.GetToolElementData(Key(2, 1)).box.min, cadcam::qnTPoint3d<float>(0, 0, 1));
    EXPECT_EQ(data.GetToolElementData(Key(2, 1)).box.max, cadcam::qnTPoint3d<float>(2.5f, 3, 5));
    EXPECT_FALSE(data.HasToolElementProfileData(Key(2, 1)));
    // Mesh arbor: the mark and the mesh box moved up.
    EXPECT_TRUE(data.IsMeshToolElement(Key(2, 2)));
    EXPECT_EQ(data.GetToolElementData(Key(2, 2)).box.max, cadcam::qnTPoint3d<float>(1, 2, 33));
    EXPECT_FALSE(data.IsMeshToolElement(Key(2, 0)));
    EXPECT_FLOAT_EQ(data.GetWireDiameter(2), 0.0f);

    qnvAdditionalToolData other;
    EXPECT_FALSE(data.HasSameElementData(Key(2, 2), other));
    other.PrecomputeNewTool(*tool);
    EXPECT_TRUE(data.HasSameElementData(Key(2, 2), other));
}

// Comparing addresses proves that finder and getter return the same stored record, with no copy in
// between. A finder can thus replace a Has call followed by a Get.
TEST(AdditionalToolData, FindersGiveTheRecordsTheGettersGiveAndNullWhereThereIsNone)
{
    qnvAdditionalToolData data;
    const auto tool =
        ToolOf({{1, Share(Cylinder(4, 0, 20)), 5}, {2, Share(Extruded({0, 1, 0}, {0.5, 0, 4}, 1)), 0}}, 2);
    data.PrecomputeNewTool(*tool);
    for (std::int32_t e = 0; e < 2; ++e)
    {
        ASSERT_TRUE(data.HasElementData(Key(2, e))) << e;
        EXPECT_EQ(data.FindToolElementData(Key(2, e)), &data.GetToolElementData(Key(2, e))) << e;
    }
    EXPECT_EQ(data.FindToolElementProfileData(Key(2, 0)), &data.GetToolElementProfileData(Key(2, 0)));
    EXPECT_EQ(data.FindToolElementProfileData(Key(2, 1)), nullptr);
    // Neither an element beyond the tool's nor another tool's has any.
    EXPECT_FALSE(data.HasElementData(Key(2, 2)));
    EXPECT_EQ(data.FindToolElementData(Key(2, 2)), nullptr);
    EXPECT_EQ(data.FindToolElementData(Key(3, 0)), nullptr);
    EXPECT_EQ(data.FindToolElementProfileData(Key(3, 0)), nullptr);
}

// The tolerance comes from the flute's box and the box overlapping it in Z. If the other box is
// narrower, it is the overlap's share of that box: 360 / 720 = 0.5. If it is wider, it is the
// overlap's share of the flute with a minus sign: 500 / 2000 gives -0.25. With no overlap or equal
// widths it stays at 1e-6, and a wire or a tool without a flute gets 0.
TEST(AdditionalToolData, OverlapAndDownwardsTolerance)
{
    struct Case
    {
        const char* name;
        std::vector<Part> parts;
        bool overlap;
        double tolerance;
    };
    // Flute box x, y in [-5, 5], z in [0, 20]: volume 2000.
    const std::vector<Case> cases = {
        {"one flute", {{1, Share(Cylinder(5, 0, 20)), 0}}, false, 1e-6},
        {"touching Z ranges",
         {{1, Share(Cylinder(5, 0, 20)), 0}, {2, Share(Cylinder(3, 0, 10)), 20}},
         false,
         1e-6},
        // Shaft [-3, 3]^2 x [10, 30]: overlap [-3, 3]^2 x [10, 20] = 360 of the shaft's 720.
        {"narrower shaft overlapping",
         {{1, Share(Cylinder(5, 0, 20)), 0}, {2, Share(Cylinder(3, 0, 20)), 10}},
         true,
         0.5},
        // Holder [-8, 8]^2 x [15, 55]: overlap [-5, 5]^2 x [15, 20] = 500 of the flute's 2000.
        {"wider holder overlapping",
         {{1, Share(Cylinder(5, 0, 20)), 0}, {4, Share(Cylinder(8, 0, 40)), 15}},
         true,
         -0.25},
        // Equal width: the overlap is inside neither box in X or Y.
        {"same width", {{1, Share(Cylinder(5, 0, 20)), 0}, {2, Share(Cylinder(5, 0, 20)), 10}}, true, 1e-6},
        {"wire", {{1, Share(cadcam::qnWireSolidDefinition<double>(0.25, 50, kMm, 0)), 0}}, false, 0.0},
        {"no flute", {{4, Share(Cylinder(8, 0, 40)), 0}}, false, 0.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        qnvAdditionalToolData data;
        // The tool is a temporary that is gone after this statement, so the lookups below must not
        // depend on it.
        data.PrecomputeNewTool(*ToolOf(c.parts, 3));
        EXPECT_EQ(data.HasZOverlappingElements(3), c.overlap);
        EXPECT_FLOAT_EQ(data.GetDownwardsTolerance(3), static_cast<float>(c.tolerance));
    }
    qnvAdditionalToolData wire;
    wire.PrecomputeNewTool(
        *ToolOf({{1, Share(cadcam::qnWireSolidDefinition<double>(0.25, 50, kMm, 0)), 0}}, 4));
    // A wire is described by a diameter stored per tool; its element record exists, but without a
    // box and with radius 0.
    EXPECT_FLOAT_EQ(wire.GetWireDiameter(4), 0.25f);
    EXPECT_FALSE(wire.GetToolElementData(Key(4, 0)).box.IsInitialized());
    EXPECT_EQ(wire.GetToolElementData(Key(4, 0)).radius, 0.0f);
}

// Converted tools must end up in the same record kinds as hand-built ones: the end mill as
// revolved elements, the turning insert as an extruded one. Both share one object, where the tool
// indices 0 and 1 keep their keys apart.
TEST(AdditionalToolData, ConvertedToolsOfSeveralFamilies)
{
    qnvAdditionalToolData data;
    const qnvTool mill(ToolPointer(Ardeval::qnGenericToolHelper::ConvertToGenericTool(*EndMill(), 0.0f)), 0,
                       0);
    const qnvTool insert(ToolPointer(Ardeval::qnGenericToolHelper::ConvertToGenericTool(
                             cadcam::qnTriangleTurningTool(), 0.0f)),
                         1, 1);
    data.PrecomputeNewTool(mill);
    data.PrecomputeNewTool(insert);
    for (int e = 0; e < 4; ++e)
        EXPECT_TRUE(data.HasToolElementProfileData(Key(0, e))) << e;
    EXPECT_TRUE(data.HasExtrudedToolElementData(Key(1, 0)));
    EXPECT_FLOAT_EQ(data.GetToolElementData(Key(0, 3)).box.min.z, 80.0f);
}

// The profile normal is (0, 0, 1) here, whereas the accepted shafts use (0, 1, 0). The whole
// message is compared, so rewording it breaks this test.
TEST(AdditionalToolData, ExtrudedElementOutsideTheXZPlaneIsRefused)
{
    qnvAdditionalToolData data;
    const auto tool = ToolOf({{1, Share(Extruded({0, 0, 1}, {0, 0, 4}, 0)), 0}});
    EXPECT_EQ(
        ErrorText([&] { data.PrecomputeNewTool(*tool); }),
        "Ardeval::qnvAdditionalToolData::PrecomputeNewTool::SolidDispatcher::Visit: Unsupported solid "
        "definition! Cannot simulate an extruded tool element with non - default plane yet. Please use XZ "
        "plane!");
}

// PrecomputeNewTool must work as all or nothing: when one element is refused, the records of its
// siblings and of the tool have to go too. Otherwise a later tool with the same index would find
// stale data under the same keys.
TEST(AdditionalToolData, FailedToolLeavesNothingBehind)
{
    qnvAdditionalToolData data;
    // The flute is fine, the shaft fails: neither may be found afterwards.
    const auto failing =
        ToolOf({{1, Share(Cylinder(5, 0, 20)), 0}, {2, Share(Extruded({1, 0, 0}, {0, 0, 4}, 0)), 20}}, 6);
    EXPECT_NE(ErrorText([&] { data.PrecomputeNewTool(*failing); }), "");
    EXPECT_FALSE(data.HasElementData(Key(6, 0)));
    EXPECT_FALSE(data.HasToolElementProfileData(Key(6, 0)));
    EXPECT_EQ(ErrorText([&] { data.GetToolData(6); }),
              "Ardeval::qnvAdditionalToolData::GetToolData: ToolData does not exist!");

    // The next tool of that index finds only its own records.
    data.PrecomputeNewTool(
        *ToolOf({{2, Share(cadcam::qnMeshSolidDefinition<double>(BoxMeshOf(1, 1, 1))), 0}}, 6));
    // The lone mesh shaft becomes element 0 and so takes the very key the failed flute had.
    EXPECT_TRUE(data.IsMeshToolElement(Key(6, 0)));
    EXPECT_FALSE(data.HasToolElementProfileData(Key(6, 0)));
    EXPECT_FALSE(data.HasElementData(Key(6, 1)));

    // Precomputing an index again with another kind drops the old kind's record.
    data.PrecomputeNewTool(*ToolOf({{1, Share(Cylinder(5, 0, 20)), 0}}, 6));
    EXPECT_TRUE(data.HasToolElementProfileData(Key(6, 0)));
    EXPECT_FALSE(data.IsMeshToolElement(Key(6, 0)));
}

// Tool 1 brings revolved, extruded and mesh elements plus a behaviour, and tool 2 a wire, so Clear
// has something of each kind to remove.
TEST(AdditionalToolData, ClearEmptiesEverything)
{
    qnvAdditionalToolData data;
    data.PrecomputeNewTool(
        *ToolOf({{1, Share(Cylinder(5, 0, 20)), 0},
                 {2, Share(Extruded({0, 1, 0}, {0, 0, 4}, 0)), 20},
                 {3, Share(cadcam::qnMeshSolidDefinition<double>(BoxMeshOf(1, 1, 1))), 30}},
                1));
    data.PrecomputeNewTool(
        *ToolOf({{1, Share(cadcam::qnWireSolidDefinition<double>(0.25, 50, kMm, 0)), 0}}, 2));
    data.SetToolBehavior(0, 1, B(1));
    data.Clear();
    for (int e = 0; e < 3; ++e)
    {
        EXPECT_FALSE(data.HasElementData(Key(1, e)));
        EXPECT_FALSE(data.HasToolElementProfileData(Key(1, e)));
        EXPECT_FALSE(data.HasExtrudedToolElementData(Key(1, e)));
        EXPECT_FALSE(data.IsMeshToolElement(Key(1, e)));
    }
    // The wire diameter falls back to 0, while the getters below fail, each with its own message.
    EXPECT_FLOAT_EQ(data.GetWireDiameter(2), 0.0f);
    EXPECT_EQ(ErrorText([&] { data.GetToolData(1); }),
              "Ardeval::qnvAdditionalToolData::GetToolData: ToolData does not exist!");
    EXPECT_EQ(ErrorText([&] { data.GetToolElementData(Key(1, 0)); }),
              "Ardeval::qnvAdditionalToolData::GetToolElementData: ToolElementData does not exist!");
    EXPECT_EQ(ErrorText([&] { data.GetDownwardsTolerance(1); }),
              "Ardeval::qnvAdditionalToolData::GetDownwardsTolerance: Info about downwards move tolerance is "
              "missing!");
    EXPECT_EQ(ErrorText([&] { data.HasZOverlappingElements(1); }),
              "Ardeval::qnvAdditionalToolData::HasZOverlappingElements: Info about overlapping is missing!");
    EXPECT_EQ(
        ErrorText([&] { data.GetExtrudedToolElementData(Key(1, 1)); }),
        "Ardeval::qnvAdditionalToolData::GetExtrudedToolElementData: Additional extruded data missing!");
    EXPECT_EQ(ErrorText([&] { data.GetToolElementProfileData(Key(1, 0)); }),
              "Additional revolved data missing in qnvAdditionalToolData::GetToolElementProfileData!");
    EXPECT_EQ(ErrorText([&] { data.GetToolBehavior(0, 1); }),
              "Could not find behavior in qnvAdditionalToolData::GetToolBehavior!");
}

// Writing is finished before the first thread starts, so this covers parallel reading and nothing
// more. The flute radius 1 + t and the mark t * 100 + m name the tool and entry they belong to,
// which exposes a mixed-up record.
TEST(AdditionalToolData, ConcurrentLookupsWhileNothingWrites)
{
    qnvAdditionalToolData data;
    std::vector<std::unique_ptr<qnvTool>> tools;
    for (int t = 0; t < 20; ++t)
    {
        tools.push_back(
            ToolOf({{1, Share(Cylinder(1 + t, 0, 10)), 0}, {2, Share(Cylinder(0.5, 0, 10)), 10}}, t));
        data.PrecomputeNewTool(*tools.back());
        for (int m = 0; m < 10; ++m)
            data.SetToolBehavior(static_cast<std::uint64_t>(m * 10), t, B(t * 100 + m));
    }
    // Each thread counts in its own slot, so the counters need no lock.
    std::vector<int> wrong(8, 0);
    std::vector<std::thread> threads;
    for (int th = 0; th < 8; ++th)
        threads.emplace_back(
            [&, th]
            {
                for (int round = 0; round < 2000; ++round)
                {
                    // In round 5 thread 3 takes tool 8 and move 35, which lies in entry 3, so mark
                    // 803 is expected. Moves run up to 119 but the last entry starts at 90, hence
                    // the cap at 9.
                    const int t = (round + th) % 20;
                    const std::uint64_t move = static_cast<std::uint64_t>((round * 7) % 120);
                    const int expectedMark =
                        t * 100 + static_cast<int>(std::min<std::uint64_t>(move / 10, 9));
                    if (data.GetToolBehavior(move, t).EccentricMode != expectedMark)
                        ++wrong[th];
                    if (data.GetToolElementData(Key(t, 0)).box.max.x != static_cast<float>(1 + t))
                        ++wrong[th];
                    if (!data.HasToolElementProfileData(Key(t, 1)))
                        ++wrong[th];
                }
            });
    // The counters may be read only after joining, and destroying a joinable std::thread would end
    // the program.
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong, std::vector<int>(8, 0));
}

// With ExportToolProfiles set, precomputing writes a text file per element profile. The name holds
// the tool index, the index again with the element number, and the part type: element 1 of tool 2,
// a shaft, becomes tool2_element2-1_type2.txt.
TEST_F(EngineToolSettingsTest, ProfileDumpsNameTheirFilesByToolAndElement)
{
    const std::string folder = UseSettings("ExportToolProfiles=1\n");
    qnvAdditionalToolData data;
    data.PrecomputeNewTool(*ToolOf({{1, Share(Cylinder(5, 0, 20)), 0},
                                    {2, Share(Cylinder(3, 0, 20)), 20},
                                    {2, Share(cadcam::qnMeshSolidDefinition<double>(BoxMeshOf(1, 1, 1))), 0}},
                                   2));
    std::ifstream first(folder + "tool2_element2-0_type1.txt");
    std::string line;
    ASSERT_TRUE(std::getline(first, line));
    EXPECT_EQ(line, "_Points");
    EXPECT_TRUE(std::filesystem::exists(folder + "tool2_element2-1_type2.txt"));
    // Element 2 is a mesh and has no profile, so no file may appear for it.
    EXPECT_FALSE(std::filesystem::exists(folder + "tool2_element2-2_type2.txt"));
}
} // namespace
} // namespace additional_tool_data_test
