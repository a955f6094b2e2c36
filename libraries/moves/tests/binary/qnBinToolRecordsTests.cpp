/*
 * Checks that tools survive the binary tool format and that the format itself stays put, byte for
 * byte. Most tests take one path: build a tool, write it with WriteTool, read it through a
 * ToolReader and write the result again, so that equal bytes stand in for a comparison of the
 * fields. Records assembled by hand with a ByteBuilder cover what that path does not reach, such
 * as type ids of older file versions, unknown ids, refused values and input that ends too soon.
 * The writer tests fix the exact bytes of an end mill and the sharing of a mesh between two
 * records. Sharing relies on one writer, and later one reader, handling both records in order.
 */
#include "ToolRecordFixtures.h"

#include <cadcam/qncadcamException.h>
#include <moves/qnBinFileVersions.h>
#include <testsupport/DynamicType.h>
#include <testsupport/ToolSamples.h>

#include <tools/qnGenericRevolvedTool.h>
#include <tools/qnMeshSolidDefinition.h>
#include <tools/qnRevolvedSolidDefinition.h>
#include <tools/qnTypedRevolvedTools.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <typeinfo>

namespace qn_bin_tool_records_tests
{
namespace
{
using namespace tooltest;
using testsupport::PartSolid;
using Units = measures::qnUnitsFactory::Units;

// Every kind in both units with revolved, mesh and extruded parts: a tool
// read back writes the very bytes it was read from, so every value its
// getters give, holder and arbor included, survived the trip.
TEST(BinaryToolRecords, EveryKindRoundTrips)
{
    for (Units units : {Units::Millimeters, Units::Inches})
        for (PartSolid solid : {PartSolid::Revolved, PartSolid::Mesh, PartSolid::Extruded})
            for (const testsupport::ToolSample& sample : testsupport::AllToolSamples(units, solid))
            {
                // Three nested loops run through one assertion body, so the trace is what tells
                // which sample, unit and solid failed.
                SCOPED_TRACE(sample.name + " units " + std::to_string(units) + " solid " +
                             std::to_string(static_cast<int>(solid)));
                const std::unique_ptr<cadcam::qnTool> tool = sample.make();
                const Bytes written = WriteTool(*tool);
                ToolReader r(written);
                const std::unique_ptr<cadcam::qnTool> back = r.Read();
                // Fatal on purpose, since the checks below dereference the pointer.
                ASSERT_TRUE(back);
                // The type is compared apart from the bytes, so a tool of the wrong class is
                // reported as such and not just as differing output.
                EXPECT_EQ(testsupport::DynamicType(*back), testsupport::DynamicType(*tool));
                EXPECT_EQ(back->GetUnits(), units);
                // Nothing may be left over: a reader that stops short would start the next record
                // of a longer stream at the wrong byte.
                EXPECT_EQ(r.Remaining(), 0u);
                EXPECT_TRUE(r.notes.empty());
                EXPECT_EQ(WriteTool(*back), written);
            }
}

// A shaft part whose profile crosses the tool axis, whichever side holds more
// of it, reads back as written and writes the bytes it was read from.
TEST(BinaryToolRecords, ProfilesAcrossTheAxisRoundTrip)
{
    using geometry_test::LinesThrough;
    using geometry_test::MembersOf;
    // The slanted line decides where the axis at x = 0 is crossed. In the first case x goes from 2
    // to -3 while y goes from 0 to 10, so it crosses at y = 4, leaving an area of 4 on the right
    // and 9 on the left. The "more area right" case goes from 5 to -1 and crosses near y = 8.3,
    // about 20.8 against 0.8. The downward cases reverse the direction of travel, and the last
    // case never crosses, as a control.
    const struct
    {
        const char* name;
        cadcam::qn2dContour<double> profile;
    } cases[] = {
        {"more area left", LinesThrough<double>({{0, 0}, {2, 0}, {-3, 10}, {0, 10}})},
        {"more area left, downwards", LinesThrough<double>({{0, 10}, {-3, 10}, {2, 0}, {0, 0}})},
        {"more area right", LinesThrough<double>({{0, 0}, {5, 0}, {-1, 10}, {0, 10}})},
        {"across twice", LinesThrough<double>({{0, 0}, {3, 0}, {-4, 5}, {3, 10}, {0, 10}})},
        {"from left of the axis, downwards", LinesThrough<double>({{0, 10}, {2, 10}, {2, 0}, {-1, 0}})},
        {"closed, mostly left", geometry_test::PolygonContour<double>({{-8, 0}, {2, 0}, {2, 10}, {-8, 10}})},
        {"beside the axis", LinesThrough<double>({{0, 0}, {3, 0}, {3, 10}, {0, 10}})},
    };
    // Holder and arbor stay the same for all cases, so a difference between two cases comes from
    // the shaft profile.
    const cadcam::qnHolderDefinition<double> holder =
        testsupport::SampleHolder(PartSolid::Revolved, Units::Millimeters);
    const cadcam::qnArborDefinition<double> arbor =
        testsupport::SampleArbor(PartSolid::Revolved, Units::Millimeters);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        cadcam::qnToolShaft::PartList parts;
        parts.emplace_back(new cadcam::qnNonCuttingPartDefinition<double>(
            cadcam::qnRevolvedSolidDefinition<double>(c.profile, Units::Millimeters)));
        const cadcam::qnGenericRevolvedTool tool(holder, arbor, parts, Units::Millimeters);
        const Bytes written = WriteTool(tool);
        ToolReader r(written);
        const std::unique_ptr<cadcam::qnTool> back = r.Read();
        // A cast to a reference throws std::bad_cast if another kind comes back, which ends the
        // test before the profile is looked at.
        const auto& generic = dynamic_cast<const cadcam::qnGenericRevolvedTool&>(*back);
        // Takes the profile of the first shaft part. Both at(0) and the cast throw if the list is
        // empty or the part is not a revolved solid, so a lost part cannot pass as an equal
        // profile.
        const auto profileOf = [](const cadcam::qnGenericRevolvedTool& t)
        {
            const auto parts = t.GetPartsWithPositions();
            return MembersOf(dynamic_cast<const cadcam::qnRevolvedSolidDefinition<double>&>(
                                 parts.at(0).first->GetSolidDefinition())
                                 .GetProfile());
        };
        // The reference is the profile held by the written tool, not c.profile, so whatever the
        // constructor does to a contour counts on both sides and the trip alone is tested.
        EXPECT_EQ(profileOf(generic), profileOf(tool));
        EXPECT_EQ(WriteTool(generic), written);
    }
}

// Copies the bit pattern into a double, which gives exact control over sign, exponent and
// subnormal values. memcpy is used because reading the integer through a double pointer would
// break the aliasing rules.
double FromBits(std::uint64_t bits)
{
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The inverse of FromBits. Comparing the results is stricter than comparing doubles with ==, which
// takes 0.0 and -0.0 for equal.
std::uint64_t BitsOf(double value)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The kinds that keep a corner radius within the tolerance under no corner
// type, each of the default's dimensions with type 1 and the given radius.
std::vector<std::pair<const char*, std::function<std::unique_ptr<cadcam::qnTool>(double)>>> KeptCornerKinds()
{
    using namespace cadcam;
    // The lambdas below capture this and the unit by value, so they stay valid after the function
    // has returned.
    const int corner = qnTypedRevolvedTool::CornerRadius;
    const Units mm = Units::Millimeters;
// Expands to the five leading constructor arguments that these kinds share, which a function could
// not return as separate arguments. The constructors take the shoulder length before the flute
// length, whereas TypedBase in the hand-built records takes the flute first.
#define QN_DEFAULT_BASE(t)                                                                                   \
    t.GetToolDiameter(), t.GetHolder(), t.GetShoulderLength(), t.GetFluteLength(), t.GetArbor()
    return {
        {"right-hand tap",
         [=](double r)
         {
             const qnTapRH d;
             return std::make_unique<qnTapRH>(QN_DEFAULT_BASE(d), r, corner, d.GetTipAngle(),
                                              d.GetThreadsNumber(), d.GetShoulderDefinitionExtender(), mm);
         }},
        {"left-hand tap",
         [=](double r)
         {
             const qnTapLH d;
             return std::make_unique<qnTapLH>(QN_DEFAULT_BASE(d), r, corner, d.GetTipAngle(),
                                              d.GetThreadsNumber(), d.GetShoulderDefinitionExtender(), mm);
         }},
        {"countersink",
         [=](double r)
         {
             const qnCSink d;
             return std::make_unique<qnCSink>(QN_DEFAULT_BASE(d), r, corner, d.GetTipAngle(),
                                              d.GetShoulderDefinitionExtender(), mm);
         }},
        {"bore bar",
         [=](double r)
         {
             const qnBoreBar d;
             return std::make_unique<qnBoreBar>(QN_DEFAULT_BASE(d), r, d.GetTaperAngle(), corner,
                                                d.GetShoulderDefinitionExtender(), mm);
         }},
        {"face mill",
         [=](double r)
         {
             const qnFaceMill d;
             // Outside diameter comes before taper angle here, and the chamfer mill below has the
             // two the other way round. Both are plain numbers, so a swap would compile and give a
             // tool of the wrong shape.
             return std::make_unique<qnFaceMill>(QN_DEFAULT_BASE(d), r, d.GetOutsideDiameter(),
                                                 d.GetTaperAngle(), corner, d.GetShoulderDefinitionExtender(),
                                                 mm);
         }},
        {"taper mill",
         [=](double r)
         {
             const qnTaperMill d;
             return std::make_unique<qnTaperMill>(QN_DEFAULT_BASE(d), r, d.GetTaperAngle(), corner,
                                                  d.GetShoulderDefinitionExtender(), mm);
         }},
        {"chamfer mill",
         [=](double r)
         {
             const qnChamferMill d;
             return std::make_unique<qnChamferMill>(QN_DEFAULT_BASE(d), r, d.GetTaperAngle(),
                                                    d.GetOutsideDiameter(), corner,
                                                    d.GetShoulderDefinitionExtender(), mm);
         }},
    };
#undef QN_DEFAULT_BASE
}

// The corner radius of a typed tool that has one, and its type.
std::pair<double, int> CornerOf(const cadcam::qnTool& tool)
{
    using namespace cadcam;
    // The corner getters are reached through the concrete classes, so each kind is tried in turn.
    // A kind added to KeptCornerKinds needs a branch here as well.
    if (const auto* t = dynamic_cast<const qnTapRH*>(&tool))
        return {t->GetCornerRadius(), t->GetCornerRadiusType()};
    if (const auto* t = dynamic_cast<const qnTapLH*>(&tool))
        return {t->GetCornerRadius(), t->GetCornerRadiusType()};
    if (const auto* t = dynamic_cast<const qnCSink*>(&tool))
        return {t->GetCornerRadius(), t->GetCornerRadiusType()};
    if (const auto* t = dynamic_cast<const qnBoreBar*>(&tool))
        return {t->GetCornerRadius(), t->GetCornerRadiusType()};
    if (const auto* t = dynamic_cast<const qnFaceMill*>(&tool))
        return {t->GetCornerRadius(), t->GetCornerRadiusType()};
    if (const auto* t = dynamic_cast<const qnTaperMill*>(&tool))
        return {t->GetCornerRadius(), t->GetCornerRadiusType()};
    // The last kind is cast by reference: a tool that is none of the seven throws std::bad_cast
    // instead of returning a made-up corner.
    const auto& t = dynamic_cast<const qnChamferMill&>(tool);
    return {t.GetCornerRadius(), t.GetCornerRadiusType()};
}

// A tool given type 1 with a corner radius within the tolerance reports no
// corner but keeps the radius; written, it reads back to the same radius, bit
// for bit, and writes the bytes it was read from.
TEST(BinaryToolRecords, CornerWithinToleranceRoundTrips)
{
    // The first pattern is a tiny negative number, -1.5 times 2 to the power -879. The second is
    // the smallest positive subnormal and the third a larger subnormal, 5 times 2 to the power
    // -1034. The last two are ordinary values of either sign that still count as no corner.
    // Rounding to zero or dropping the sign anywhere on the way would change the bits.
    const double radii[] = {FromBits(0x8908000000000000u), std::numeric_limits<double>::denorm_min(),
                            FromBits(0x0000050000000000u), 1e-6, -1e-6};
    for (const auto& kind : KeptCornerKinds())
        for (double radius : radii)
        {
            SCOPED_TRACE(std::string(kind.first) + " radius bits " + std::to_string(BitsOf(radius)));
            const std::unique_ptr<cadcam::qnTool> tool = kind.second(radius);
            // These two checks establish the starting state: type 1 went in, no corner is
            // reported, and the radius is still there. Without it the comparisons after the read
            // would prove nothing about kept radii.
            ASSERT_EQ(CornerOf(*tool).second, cadcam::qnTypedRevolvedTool::NoCornerRadius);
            ASSERT_EQ(BitsOf(CornerOf(*tool).first), BitsOf(radius));
            const Bytes written = WriteTool(*tool);
            ToolReader r(written);
            const std::unique_ptr<cadcam::qnTool> back = r.Read();
            EXPECT_EQ(BitsOf(CornerOf(*back).first), BitsOf(radius));
            EXPECT_EQ(CornerOf(*back).second, cadcam::qnTypedRevolvedTool::NoCornerRadius);
            EXPECT_EQ(r.Remaining(), 0u);
            EXPECT_EQ(WriteTool(*back), written);
        }
}

// A chamfer mill record: corner radius, type, taper angle 45, outside diameter 10, flute 12, shoulder 30.
ByteBuilder ChamferRecord(double diameter, double cornerRadius, std::int32_t type)
{
    // The fields particular to the chamfer mill come first, and the block common to typed tools is
    // appended by TypedBase.
    ByteBuilder b;
    b.Int32(12).Int32(1).Double(cornerRadius).Int32(type).Doubles({45, 10});
    return TypedBase(b, 1, diameter, 12, 30, 10, 12);
}

// A record of no corner still drops a radius beyond the tolerance, and one
// whose tool refuses the corner type (a sharp tip) reads as before.
TEST(BinaryToolRecords, NoCornerRecordDropsOtherRadii)
{
    const struct
    {
        const char* name;
        double diameter;
        double radius;
    } cases[] = {
        {"beyond the tolerance", 5, 0.5},
        {"sharp tip", 0, 1e-7},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ToolReader r(ChamferRecord(c.diameter, c.radius, cadcam::qnTypedRevolvedTool::NoCornerRadius).Get());
        const std::unique_ptr<cadcam::qnTool> tool = r.Read();
        EXPECT_EQ(CornerOf(*tool), std::make_pair(0.0, 0));
        EXPECT_EQ(r.Remaining(), 0u);
        // The new bytes cannot be compared with the hand-built record, which still holds the
        // dropped radius. Instead the first output has to be stable: reading and writing it once
        // more must change nothing.
        const Bytes once = WriteTool(*tool);
        ToolReader again(once);
        EXPECT_EQ(WriteTool(*again.Read()), once);
    }
}

// Guards the sample list on which EveryKindRoundTrips depends: a kind without a sample would
// otherwise go untested without any failure.
TEST(BinaryToolRecords, SamplesCoverEveryKindOnce)
{
    const auto samples = testsupport::AllToolSamples(Units::Millimeters, PartSolid::Revolved);
    ASSERT_EQ(samples.size(), 38u);
    std::vector<std::int32_t> ids;
    for (const auto& sample : samples)
    {
        const Bytes bytes = WriteTool(*sample.make());
        std::int32_t id = 0;
        // A record starts with its type id in four bytes. They are copied out because the byte
        // buffer need not be aligned for an integer.
        std::memcpy(&id, bytes.data(), 4);
        ids.push_back(id);
    }
    std::sort(ids.begin(), ids.end());
    // The ids have gaps: 32 to 39 and 44 are not used by any sample. Comparing the whole sorted
    // list catches a kind that appears twice while another is absent, which the count of 38 would
    // let through.
    const std::vector<std::int32_t> expected = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                                                14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26,
                                                27, 28, 29, 30, 31, 40, 41, 42, 43, 45, 46, 47};
    EXPECT_EQ(ids, expected);
}
} // namespace

namespace
{
// The range is spelled out as text and not built from the library's constants, so a change of the
// supported versions shows up here.
std::wstring VersionText(std::uint32_t version)
{
    return L"binary log file version doesn't match logger supported versions.\nVersion read: " +
           std::to_wstring(version) + L", version known: 3 to 882. Cannot process this file.";
}

// The id is a parameter because the number for an end mill depends on the file version: 8 in
// version 697, but 10 in what EndMillBytes expects from the writer.
ByteBuilder EndMillRecord(std::int32_t id)
{
    ByteBuilder b;
    b.Int32(id).Int32(1);
    return TypedBase(b, 1, 10, 15, 30, 8, 20);
}

ByteBuilder LollipopRecord(std::int32_t id)
{
    ByteBuilder b;
    // The extra value ahead of the common block is the outside diameter, which OldTypeIds reads
    // back as 6.
    b.Int32(id).Int32(1).Double(6);
    return TypedBase(b, 1, 10, 15, 30, 8, 20);
}

TEST(BinaryToolFrame, VersionGate)
{
    // One below and one above the supported range. The input is empty and the error already comes
    // from constructing the reader, so the version is checked before any record is read.
    for (std::uint32_t version : {2u, 883u})
    {
        SCOPED_TRACE(version);
        bintest::ExpectError([&] { ToolReader r({}, version); },
                             cadcam::kQnglBinaryLogFileVersionDoesntMatchLoggerVersion, VersionText(version));
    }
    // Both ends of the range are themselves accepted.
    for (std::uint32_t version : {3u, 882u})
        EXPECT_EQ(ToolReader({}, version).reader.GetFileVersion(), version);
}

// Version 697 uses its own numbering. Id 10 is a lollipop mill there, although the writer now
// gives that number to an end mill, so the version must be considered before the id is
// interpreted.
TEST(BinaryToolFrame, OldTypeIds)
{
    {
        ToolReader r(EndMillRecord(8).Get(), 697);
        EXPECT_NE(dynamic_cast<cadcam::qnEndMill*>(r.Read().get()), nullptr);
        EXPECT_EQ(r.Remaining(), 0u);
    }
    {
        ToolReader r(LollipopRecord(10).Get(), 697);
        // Held in a variable because the cast pointer is used in the following lines. The block
        // above tests its pointer within one expression and can let the tool go at once.
        const auto tool = r.Read();
        const auto* mill = dynamic_cast<const cadcam::qnLolMill*>(tool.get());
        ASSERT_NE(mill, nullptr);
        EXPECT_EQ(mill->GetOutsideDiameter(), 6);
        EXPECT_EQ(r.Remaining(), 0u);
    }
    {
        // No tool: nothing more is read and the output keeps what it held.
        ToolReader r(ByteBuilder().Int32(9999).Int32(7).Get(), 697);
        // An address that is never dereferenced. Starting from null would not show whether the
        // reader had overwritten the output with null.
        cadcam::qnTool* sentinel = reinterpret_cast<cadcam::qnTool*>(0x10);
        cadcam::qnTool* tool = sentinel;
        r.reader.ReadTool(tool);
        EXPECT_EQ(tool, sentinel);
        EXPECT_EQ(r.Remaining(), 4u);
    }
    {
        // Id 36 is an error even in the old numbering, unlike 9999, which stands for no tool
        // there.
        ToolReader r(ByteBuilder().Int32(36).Get(), 697);
        cadcam::qnTool* tool = nullptr;
        bintest::ExpectError([&] { r.reader.ReadTool(tool); }, cadcam::kUnknownToolType,
                             L"Unknown tool type");
        EXPECT_EQ(tool, nullptr);
    }
}

// From version 698 on, 9999 is an error like other unknown numbers. The rest of the list probes
// the edges: 0 and -1 lie below the first id, 32 and 44 fall into gaps, and 48 follows the highest
// one, 47.
TEST(BinaryToolFrame, UnknownCurrentIds)
{
    for (std::int32_t id : {9999, 0, 32, 44, -1, 48})
    {
        SCOPED_TRACE(id);
        ToolReader r(ByteBuilder().Int32(id).Int32(1).Get(), 698);
        cadcam::qnTool* tool = nullptr;
        bintest::ExpectError([&] { r.reader.ReadTool(tool); }, cadcam::kUnknownToolType,
                             L"Unknown tool type");
        EXPECT_EQ(tool, nullptr);
        // Of the eight bytes the second four are untouched, so the id is refused before the body
        // is read.
        EXPECT_EQ(r.Remaining(), 4u);
    }
}

TEST(BinaryToolFrame, RejectedValueKeepsTarget)
{
    // Unit and dimensions all differ from those in the record, so a target that had been partly
    // overwritten would give other bytes.
    cadcam::qnEndMill target(12, testsupport::SampleHolder(PartSolid::Revolved, Units::Inches), 40, 20,
                             testsupport::SampleArbor(PartSolid::Revolved, Units::Inches), Units::Inches);
    const Bytes before = WriteTool(target);
    ByteBuilder b;
    // No type id comes first here: Read is handed a tool whose kind is already known, so the
    // record begins with its body.
    b.Int32(1);
    TypedBase(b, 1, 0, 15, 30, 8, 20); // diameter 0
    ToolReader r(b.Get());
    EXPECT_THROW(r.reader.Read(target), misc::qnException);
    EXPECT_EQ(WriteTool(target), before);

    // A failed read of a whole record leaves the output unset.
    ToolReader truncated(ByteBuilder().Int32(10).Int32(1).Double(10).Get());
    cadcam::qnTool* tool = nullptr;
    bintest::ExpectUnexpectedEnd([&] { truncated.reader.ReadTool(tool); });
    EXPECT_EQ(tool, nullptr);
}

// Compares with bytes put together by hand, because a round trip alone would not notice a layout
// mistake made alike by writer and reader. The tool is in inches, and the record holds 2 where the
// millimetre records above hold 1.
TEST(BinaryToolWriter, EndMillBytes)
{
    const cadcam::qnEndMill tool(
        10, testsupport::SampleHolder(PartSolid::Revolved, Units::Inches), 30, 15,
        testsupport::SampleArbor(PartSolid::Revolved, Units::Inches),
        cadcam::qnTypedRevolvedTool::qnShoulderDefinitionExtender(8, 20, Units::Inches), Units::Inches);
    ByteBuilder expected;
    expected.Int32(10).Int32(2);
    TypedBase(expected, 2, 10, 15, 30, 8, 20);
    EXPECT_EQ(WriteTool(tool), expected.Get());
}

TEST(BinaryToolWriter, AbstractToolIsRefused)
{
    // A tool that visits only as the abstract class.
    struct AbstractTool : cadcam::qnEndMill
    {
        void AcceptVisitor(cadcam::qnToolVisitor& visitor) const override
        {
            // The cast chooses the overload for the base class. Passing *this unchanged would let
            // overload resolution prefer a closer base such as qnEndMill, and the tool would be
            // written as an end mill.
            visitor.Visit(static_cast<const cadcam::qnTool&>(*this));
        }
    };
    bintest::ExpectError([] { WriteTool(AbstractTool()); }, cadcam::kUnknownToolType, L"Unknown tool type");
}

TEST(BinaryToolWriter, GenericToolKeepsPartKindsAndPlacements)
{
    const auto samples = testsupport::AllToolSamples(Units::Millimeters, PartSolid::Mesh);
    const auto sample =
        std::find_if(samples.begin(), samples.end(),
                     [](const testsupport::ToolSample& s) { return s.name == "generic tool"; });
    ASSERT_NE(sample, samples.end());
    const std::unique_ptr<cadcam::qnTool> tool = sample->make();
    ToolReader r(WriteTool(*tool));
    const std::unique_ptr<cadcam::qnTool> back = r.Read();
    const auto& generic = dynamic_cast<const cadcam::qnGenericTool&>(*back);
    // The counts are fatal checks because the code below indexes into these lists.
    ASSERT_EQ(generic.GetFourthPartsList().size(), 2u);
    ASSERT_EQ(generic.GetThirdPartsList().size(), 1u);
    ASSERT_EQ(generic.GetFirstPartsList().size(), 1u);
    ASSERT_EQ(generic.GetSecondPartsList().size(), 1u);
    for (const auto& element : generic.GetFourthPartsList())
        EXPECT_NE(dynamic_cast<const cadcam::qnCuttingPartDefinition<double>*>(element.first.Get()), nullptr);
    EXPECT_NE(dynamic_cast<const cadcam::qnNonCuttingPartDefinition<double>*>(
                  generic.GetThirdPartsList()[0].first.Get()),
              nullptr);
    EXPECT_NE(
        dynamic_cast<const cadcam::qnHolderDefinition<double>*>(generic.GetFirstPartsList()[0].first.Get()),
        nullptr);
    EXPECT_NE(
        dynamic_cast<const cadcam::qnArborDefinition<double>*>(generic.GetSecondPartsList()[0].first.Get()),
        nullptr);
    // Element (2, 3) of a placement is its shift along the axis. The second cutting part sits at
    // 10 and is 5 high, so it ends at 15, just where the part of the third list begins. Lost or
    // exchanged placements would break this chain.
    EXPECT_EQ((*generic.GetFourthPartsList()[0].second)(2, 3), 0);
    EXPECT_EQ((*generic.GetFourthPartsList()[1].second)(2, 3), 10);
    EXPECT_EQ(generic.GetFourthPartsList()[1].first->GetHeight(), 5);
    EXPECT_EQ((*generic.GetThirdPartsList()[0].second)(2, 3), 15);
    EXPECT_EQ((*generic.GetFirstPartsList()[0].second)(2, 3), 70);
}

TEST(BinaryToolWriter, SharedMeshIsWrittenOnce)
{
    const cadcam::qnHolderDefinition<double> holder =
        testsupport::SampleHolder(PartSolid::Mesh, Units::Millimeters);
    const cadcam::qnArborDefinition<double> arbor =
        testsupport::SampleArbor(PartSolid::Revolved, Units::Millimeters);
    // Both tools get the same holder and thus the same mesh. The arbor is revolved, which leaves
    // the holder's mesh as the one large item in the records.
    const cadcam::qnEndMill first(10, holder, 30, 15, arbor, Units::Millimeters);
    const cadcam::qnDrill second(8, holder, 30, 15, arbor, 118, Units::Millimeters);
    misc::qnMemoryIOStream stream;
    // One writer serves both records, since it has to know at the second tool that the mesh is
    // already in the stream.
    cadcam::qnBOTools writer(&stream, 0);
    writer.WriteTool(first);
    const std::uint64_t firstSize = stream.GetSize();
    writer.WriteTool(second);
    // The second record carries the mesh as its 8-byte id: the drill's tip angle more, the mesh less.
    EXPECT_LT(stream.GetSize() - firstSize, firstSize / 2);
    // One reader takes both records for the same reason: the id in the second can be resolved only
    // after the first has delivered the mesh.
    ToolReader r(testsupport::StreamBytes(stream));
    const auto a = r.Read();
    const auto b = r.Read();
    EXPECT_EQ(r.Remaining(), 0u);
    const auto& meshA =
        dynamic_cast<const cadcam::qnMeshSolidDefinition<double>&>(a->GetHolder().GetSolidDefinition());
    const auto& meshB =
        dynamic_cast<const cadcam::qnMeshSolidDefinition<double>&>(b->GetHolder().GetSolidDefinition());
    // Compares addresses, not contents: two equal copies would mean that the sharing was lost in
    // reading.
    EXPECT_EQ(meshA.GetMesh().Get(), meshB.GetMesh().Get());
    EXPECT_EQ(meshA.GetMesh()->GetNumberOfTriangles(), 12u);
}
} // namespace
} // namespace qn_bin_tool_records_tests
