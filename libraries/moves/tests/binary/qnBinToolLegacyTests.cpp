// Tool records of old file versions, built byte by byte on both sides of
// every version threshold, with the fields read and the notes appended.
#include "ToolRecordFixtures.h"

#include <cadcam/qncadcamException.h>
#include <tools/qnArcProfileMills.h>
#include <tools/qnChainSawTool.h>
#include <tools/qnGenericExtrudedTool.h>
#include <tools/qnGenericRevolvedTool.h>
#include <tools/qnGenericSawingTool.h>
#include <tools/qnOpticDiamondTool.h>
#include <tools/qnRevolvedSolidDefinition.h>
#include <tools/qnTurningSolidDefinition.h>
#include <tools/qnTypedExtrudedTools.h>
#include <tools/qnTypedRevolvedTools.h>
#include <tools/qnWireTool.h>

#include <functional>
#include <limits>

namespace qn_bin_tool_legacy_tests
{
namespace
{
using namespace tooltest;
using cadcam::qnTool;

// The type id of the version: the current id from 698, the old one before.
ByteBuilder& Id(ByteBuilder& b, std::uint32_t version, std::int32_t current, std::int32_t old)
{
    return b.Int32(version >= 698 ? current : old);
}

ByteBuilder& UnitsField(ByteBuilder& b, std::uint32_t version, std::int32_t units)
{
    // Callers pass a unit for old versions too; through version 24 it is dropped here, and the
    // reader has to take its default unit.
    if (version > 24)
        b.Int32(units);
    return b;
}

// An arbor or holder record in the form of its version.
ByteBuilder& PartRecord(ByteBuilder& b, std::uint32_t version, std::int32_t units, const Points& points)
{
    // A part has three forms. Through version 48 it is a 32-bit point count and coordinate pairs,
    // from 49 to 60 a contour of lines, and from 61 an int stands before the contour. The unit in
    // front follows its own threshold, so versions 25 to 48 have a unit and a polyline.
    UnitsField(b, version, units);
    if (version <= 48)
    {
        b.UInt32(static_cast<std::uint32_t>(points.size()));
        for (const auto& p : points)
            b.Double(p.first).Double(p.second);
        return b;
    }
    if (version > 60)
        b.Int32(0);
    return ContourOfLines(b, points);
}

// The typed revolved base in the form of its version, with a cylinder arbor
// and holder of the given diameters.
ByteBuilder& Base(ByteBuilder& b, std::uint32_t version, std::int32_t units, double diameter, double flute,
                  double shoulder, double shoulderDiameter, double shoulderBase, double arborDiameter = 10,
                  double holderDiameter = 40)
{
    b.Doubles({diameter, flute, shoulder});
    // The length in the old arbor pair includes the shoulder: an arbor of 50 on a tool with
    // shoulder length 30 is stored as 80. The profile form below stores the plain 50.
    if (version <= 22)
        b.Doubles({arborDiameter, 50 + shoulder});
    else
        PartRecord(b, version, units, Cylinder(arborDiameter, 50));
    // The holder changed form one version before the arbor. Version 22 therefore has an arbor pair
    // followed by a holder profile, and the two tests must not be merged.
    if (version <= 21)
        b.Doubles({holderDiameter, 40});
    else
        PartRecord(b, version, units, Cylinder(holderDiameter, 40));
    // The shoulder fields came in steps: none through 129, diameter and base length at 130, and a
    // unit in front of them from 131.
    if (version < 130)
        return b;
    if (version > 130)
        b.Int32(units);
    return b.Doubles({shoulderDiameter, shoulderBase});
}

// The current turning solid record of a default insert of the type.
ByteBuilder& TurningHolder(ByteBuilder& b, std::int32_t insertType)
{
    // The values come from a default definition built for this insert type, so the record is one
    // the library itself would accept. The order below is the file order: four ints, then ten
    // doubles.
    const cadcam::qnTurningSolidDefinition<double> solid(measures::qnUnitsFactory::Millimeters, insertType);
    const cadcam::qnTurningSolidRecord& r = solid.GetRecord();
    b.Int32(1).Int32(3).Int32s({r.insertType, r.type, r.shank, r.hand});
    return b.Doubles({r.height, r.a, r.b, r.c, r.d, r.e, r.f, r.g, r.h, r.i});
}

// It throws on a wrong class because a gtest ASSERT can leave only a function returning void. The
// result refers into the tool, so the tool must outlive it.
template <typename T> const T& As(const qnTool& tool)
{
    const T* typed = dynamic_cast<const T*>(&tool);
    if (typed == nullptr)
        throw std::runtime_error("unexpected tool class");
    return *typed;
}

// Tells which insert type a holder was made for, or -1 when its solid is not a turning solid, so a
// holder of the wrong kind fails the comparison and does not throw.
int InsertTypeOf(const cadcam::qnToolPartDefinition<double>& part)
{
    const auto* solid =
        dynamic_cast<const cadcam::qnTurningSolidDefinition<double>*>(&part.GetSolidDefinition());
    return solid ? solid->GetInsertType() : -1;
}

// One record to read and what must come of it. The notes are the complete expected list in order,
// so an empty list demands that the reader reports none. Unless a row sets it, the default unit is
// 1.
struct Row
{
    std::string name;
    std::uint32_t version;
    ByteBuilder bytes;
    std::function<void(const qnTool&)> check;
    std::vector<std::int32_t> notes;
    std::int32_t defaultUnits = 1;
};

// A record refused by the reader is reported as a failure and the next row still runs. A null tool
// ends the whole run, as ASSERT returns from this function, because the check needs a tool to look
// at.
void RunRows(const std::vector<Row>& rows)
{
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name + " at version " + std::to_string(row.version));
        ToolReader r(row.bytes.Get(), row.version, row.defaultUnits);
        std::unique_ptr<qnTool> tool;
        try
        {
            tool = r.Read();
        }
        catch (const misc::qnException& e)
        {
            ADD_FAILURE() << "code " << e.GetCode();
            continue;
        }
        ASSERT_TRUE(tool);
        row.check(*tool);
        // The notes are compared after the tool, and the byte count last. The latter also catches
        // fields that the reader skipped but no check looks at.
        EXPECT_EQ(r.NoteCodes(), row.notes);
        EXPECT_EQ(r.Remaining(), 0u);
    }
}

// The dimensions are fixed: diameter 10, flute length 15, shoulder length 30, shoulder diameter 8
// and base length 20. The shoulder differs from diameter and flute length on purpose of the
// checks, which can tell read values from filled-in ones.
ByteBuilder EndMill(std::uint32_t v, std::int32_t units)
{
    ByteBuilder b;
    Id(b, v, 10, 8);
    UnitsField(b, v, units);
    return Base(b, v, units, 10, 15, 30, 8, 20);
}

TEST(BinaryToolLegacy, UnitsAndShoulder)
{
    // Where the file has no shoulder fields, the shoulder takes the tool diameter and the flute
    // length, here 10 and 15. From version 130 the stored 8 and 20 must come back.
    const auto endMill = [](double diameter, double shoulderDiameter, double shoulderBase, int units)
    {
        return [=](const qnTool& tool)
        {
            const auto& mill = As<cadcam::qnEndMill>(tool);
            EXPECT_EQ(mill.GetUnits(), units);
            EXPECT_EQ(mill.GetToolDiameter(), diameter);
            EXPECT_EQ(mill.GetFluteLength(), 15);
            EXPECT_EQ(mill.GetShoulderLength(), 30);
            EXPECT_EQ(mill.GetHolder().GetUnits(), units);
            EXPECT_EQ(mill.GetHolder().GetHeight(), 40);
            EXPECT_EQ(mill.GetShoulderDefinitionExtender().GetShoulderDiameter(), shoulderDiameter);
            EXPECT_EQ(mill.GetShoulderDefinitionExtender().GetShoulderBaseLength(), shoulderBase);
        };
    };
    std::vector<Row> rows;
    // At version 24 the record has no unit, so the 2 comes from the default in the last column.
    // The next row has the same default but a stored unit of 1, and the stored one wins.
    rows.push_back({"no units field", 24, EndMill(24, 2), endMill(10, 10, 15, 2), {}, 2});
    rows.push_back({"units field", 25, EndMill(25, 1), endMill(10, 10, 15, 1), {}, 2});
    rows.push_back({"no shoulder", 129, EndMill(129, 2), endMill(10, 10, 15, 2), {}});
    rows.push_back({"shoulder without units", 130, EndMill(130, 2), endMill(10, 8, 20, 2), {}, 2});
    rows.push_back({"shoulder with units", 131, EndMill(131, 2), endMill(10, 8, 20, 2), {}});
    // Cylinder pairs instead of arbor and holder records.
    rows.push_back({"cylinder pairs", 21, EndMill(21, 1), endMill(10, 10, 15, 1), {}});
    RunRows(rows);

    // With default unit 0 and no unit in the file there is nothing to fall back on, so the read is
    // refused with its own error.
    ToolReader r(EndMill(24, 1).Get(), 24, 0);
    bintest::ExpectError([&] { r.Read(); }, cadcam::kDefaultUnitsShouldBeDefined,
                         L"Default units should be defined");
}

// Every road of the reader that builds a revolved profile refuses a
// dimension that is not finite (or too large for the profile) with the
// profile's error instead of stopping the process; the same record with
// finite values reads, also after a refusal.
TEST(BinaryToolLegacy, ArborsAndHoldersThatAreNotFiniteAreRefused)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The version picks the form in which the part is stored, and so the code that builds its
    // profile: pairs at 21 and 22, polylines at 30 and 48, a contour at 60. The value 1e308 is a
    // finite double but still too large for a profile.
    const struct
    {
        const char* name;
        std::uint32_t version;
        double arbor, holder;
    } cases[] = {
        {"arbor cylinder pair", 22, nan, 40},
        {"arbor cylinder pair, too large", 22, 1e308, 40},
        {"holder cylinder pair", 21, 10, nan},
        {"holder cylinder pair, infinite", 21, 10, inf},
        {"polyline arbor profile", 48, nan, 40},
        {"polyline holder profile", 30, 10, -inf},
        {"contour arbor profile", 60, nan, 40},
        {"revolved solid of an arbor", 882, nan, 40},
        {"revolved solid of a holder", 882, 10, inf},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + " at version " + std::to_string(c.version));
        // Only the two diameters vary, so a refusal can come from nothing else in the record.
        const auto endMill = [&](double arbor, double holder)
        {
            ByteBuilder b;
            Id(b, c.version, 10, 8);
            UnitsField(b, c.version, 1);
            return Base(b, c.version, 1, 10, 15, 30, 8, 20, arbor, holder);
        };
        ToolReader refused(endMill(c.arbor, c.holder).Get(), c.version);
        bintest::ExpectError([&] { refused.Read(); }, cadcam::kInvalidRadiusInProfile, L"Invalid Radius in profile");
        // The same layout with diameters 10 and 40 must read to its last byte, which shows that
        // the refusal above was due to the value and not to a badly built record.
        ToolReader read(endMill(10, 40).Get(), c.version);
        const std::unique_ptr<qnTool> tool = read.Read();
        ASSERT_TRUE(tool);
        EXPECT_EQ(As<cadcam::qnEndMill>(*tool).GetHolder().GetHeight(), 40);
        EXPECT_EQ(read.Remaining(), 0u);
    }
}

TEST(BinaryToolLegacy, GenericRevolvedShaft)
{
    // The profiles have different heights, 20 for cutting and 10 for the shaft, so the checks
    // notice if the two parts change places.
    const Points cutting = {{0, 0}, {5, 0}, {5, 20}, {0, 20}};
    const Points shaft = {{0, 0}, {3, 0}, {3, 10}, {0, 10}};
    // Version 259 stores exactly two solids, and their order tells what they are: cutting first,
    // then non-cutting. From 260 there is a count, and an int before each solid gives its role, 0
    // for cutting and 1 for non-cutting.
    ByteBuilder singleParts;
    Id(singleParts, 259, 30, 22).Int32(1);
    RevolvedSolid(singleParts, 1, cutting);
    RevolvedSolid(singleParts, 1, shaft);
    PartRecord(singleParts, 259, 1, Cylinder(10, 50));
    PartRecord(singleParts, 259, 1, Cylinder(40, 40));
    ByteBuilder counted;
    Id(counted, 260, 30, 22).Int32(1).Size(2);
    RevolvedSolid(counted.Int32(0), 1, cutting);
    RevolvedSolid(counted.Int32(1), 1, shaft);
    PartRecord(counted, 260, 1, Cylinder(10, 50));
    PartRecord(counted, 260, 1, Cylinder(40, 40));
    const auto check = [](const qnTool& tool)
    {
        const auto& generic = As<cadcam::qnGenericRevolvedTool>(tool);
        ASSERT_EQ(generic.GetShaft().GetParts().size(), 2u);
        ASSERT_EQ(generic.GetCuttingParts().size(), 1u);
        ASSERT_EQ(generic.GetNonCuttingParts().size(), 1u);
        EXPECT_EQ(generic.GetCuttingParts()[0].first->GetHeight(), 20);
        EXPECT_EQ(generic.GetNonCuttingParts()[0].first->GetHeight(), 10);
        EXPECT_EQ(generic.GetArbor().GetHeight(), 50);
    };
    RunRows({{"one cutting and one non-cutting part", 259, singleParts, check, {}},
             {"counted part list", 260, counted, check, {}}});
}

TEST(BinaryToolLegacy, DrillAndReamerDefaults)
{
    // The pilot values stand between the two angles and the revolved base. The diameter exists
    // from version 729 and the length from 832, so versions 729 to 831 have one without the other.
    const auto centreDrill = [](std::uint32_t v, bool pilotDiameter, bool pilotLength)
    {
        ByteBuilder b;
        Id(b, v, 1, 5).Int32(1).Doubles({118, 60});
        if (pilotDiameter)
            b.Double(3.5);
        if (pilotLength)
            b.Double(2.5);
        return Base(b, v, 1, 6, 15, 30, 6, 15);
    };
    // For this drill of diameter 6 the reader fills in 4 and 3 when the pilot values are absent.
    // At 729 the stored diameter 3.5 is used while the length stays 3, so the filled-in length
    // does not follow the stored pilot diameter. The comparison allows for rounding in the last
    // places.
    const auto pilot = [](double diameter, double length)
    {
        return [=](const qnTool& tool)
        {
            const auto& drill = As<cadcam::qnCtrDrill>(tool);
            EXPECT_EQ(drill.GetTipAngle(), 118);
            EXPECT_EQ(drill.GetShoulderAngle(), 60);
            EXPECT_DOUBLE_EQ(drill.GetPilotDiameter(), diameter);
            EXPECT_DOUBLE_EQ(drill.GetPilotLength(), length);
        };
    };
    // The chamfer ratio is the last field, after the base, and comes from version 823 on. Older
    // reamers get 0.
    const auto reamer = [](std::uint32_t v, bool ratio)
    {
        ByteBuilder b;
        Id(b, v, 6, 12).Int32(1);
        Base(b, v, 1, 10, 15, 30, 10, 15);
        if (ratio)
            b.Double(0.2);
        return b;
    };
    const auto ratio = [](double expected) {
        return [=](const qnTool& tool)
        { EXPECT_EQ(As<cadcam::qnReamer>(tool).GetTipChamferRatio(), expected); };
    };
    RunRows({{"centre drill without pilot", 728, centreDrill(728, false, false), pilot(4, 3), {}},
             {"centre drill with pilot diameter", 729, centreDrill(729, true, false), pilot(3.5, 3), {}},
             {"centre drill with pilot diameter", 831, centreDrill(831, true, false), pilot(3.5, 3), {}},
             {"centre drill with both", 832, centreDrill(832, true, true), pilot(3.5, 2.5), {}},
             {"reamer without ratio", 822, reamer(822, false), ratio(0), {}},
             {"reamer with ratio", 823, reamer(823, true), ratio(0.2), {}}});
}

TEST(BinaryToolLegacy, TaperMillDiameterRepair)
{
    // A corner radius of 3 needs a diameter of at least 6, but the record says 4. Version 32
    // widens the tool to 6 and appends note 4, keeping radius and taper angle.
    const auto taper = [](std::uint32_t v)
    {
        ByteBuilder b;
        Id(b, v, 17, 16).Int32(1).Doubles({3, 5}).Int32(1);
        return Base(b, v, 1, 4, 15, 30, 4, 15);
    };
    RunRows({{"corner wider than the diameter",
              32,
              taper(32),
              [](const qnTool& tool)
              {
                  const auto& mill = As<cadcam::qnTaperMill>(tool);
                  EXPECT_EQ(mill.GetToolDiameter(), 6);
                  EXPECT_EQ(mill.GetCornerRadius(), 3);
                  EXPECT_EQ(mill.GetTaperAngle(), 5);
              },
              {4}}});
    // From version 33 the values go to the constructor unchanged, which refuses them.
    ToolReader r(taper(33).Get(), 33);
    // The target is written out before and after the refused read. Equal bytes mean that none of
    // its stored fields changed.
    cadcam::qnTaperMill target;
    const Bytes before = WriteTool(target);
    std::int32_t id = 0;
    // Reading into a given tool starts after the type id, so the id has to be consumed first.
    // Otherwise it would be taken for the unit and all later fields would shift.
    r.reader.GetHelper().ReadInt(id); // the old type id
    bintest::ExpectCode([&] { r.reader.Read(target); }, 2126);
    EXPECT_TRUE(r.notes.empty());
    EXPECT_EQ(WriteTool(target), before);
}

TEST(BinaryToolLegacy, LollipopRepairs)
{
    // Shoulder length 30 and base length 20 are fixed; the four arguments are the values that the
    // repairs look at or change.
    const auto lollipop = [](double outside, double diameter, double flute, double shoulderDiameter)
    {
        ByteBuilder b;
        Id(b, 301, 18, 10).Int32(1).Double(outside);
        return Base(b, 301, 1, diameter, flute, 30, shoulderDiameter, 20);
    };
    const auto check = [](double outside, double flute, double shoulderDiameter)
    {
        return [=](const qnTool& tool)
        {
            const auto& mill = As<cadcam::qnLolMill>(tool);
            EXPECT_EQ(mill.GetOutsideDiameter(), outside);
            EXPECT_EQ(mill.GetFluteLength(), flute);
            EXPECT_EQ(mill.GetShoulderDefinitionExtender().GetShoulderDiameter(), shoulderDiameter);
        };
    };
    // In the first row flute length 3 comes back as 4 and shoulder diameter 4 as 6, the outside
    // diameter, with two notes. In the second the outside diameter 0 becomes 6, the shoulder
    // diameter, with one note, and flute length 5 is left alone.
    RunRows({{"narrow shoulder and short flutes", 301, lollipop(6, 8, 3, 4), check(6, 4, 6), {19, 20}},
             {"no outside diameter", 301, lollipop(0, 8, 5, 6), check(6, 5, 6), {21}}});

    // The notes come at the moment of the repair, even when the tool is then refused.
    ToolReader r(lollipop(12, 8, 3, 10).Get(), 301);
    EXPECT_THROW(r.Read(), misc::qnException);
    // The notes are kept by the reader and not by the tool, so they can still be looked at after
    // the exception. A caller must not take a note as a sign that a tool was delivered.
    EXPECT_EQ(r.NoteCodes(), (std::vector<std::int32_t>{19, 20}));
}

TEST(BinaryToolLegacy, BarrelMillExtraValues)
{
    // Seven more values stand between the mill's own fields and the base in versions 741 to 753
    // only. The reader must step over them, or the base would start at the wrong byte; the same
    // check serves all four rows because they do not affect the fields it compares.
    const auto barrel = [](std::uint32_t v, bool extra)
    {
        ByteBuilder b;
        Id(b, v, 20, 20).Int32(1).Doubles({8, 1, 10});
        if (extra)
            b.Double(1.5).Int32s({1, 2, 3}).Double(2.5).Int32(4).Double(3.5);
        return Base(b, v, 1, 10, 10, 30, 8, 10);
    };
    const auto check = [](const qnTool& tool)
    {
        const auto& mill = As<cadcam::qnBarrelMill>(tool);
        EXPECT_EQ(mill.GetUpperDiameter(), 8);
        EXPECT_EQ(mill.GetCornerRadius(), 1);
        EXPECT_EQ(mill.GetProfileRadius(), 10);
        EXPECT_EQ(mill.GetToolDiameter(), 10);
    };
    RunRows({{"before the extra values", 740, barrel(740, false), check, {}},
             {"first with extra values", 741, barrel(741, true), check, {}},
             {"last with extra values", 753, barrel(753, true), check, {}},
             {"after the extra values", 754, barrel(754, false), check, {}}});
}

TEST(BinaryToolLegacy, TurningTools)
{
    const cadcam::qnTriangleTurningTool triangle;
    const cadcam::qnDiamondTurningTool diamond;
    // Through version 594 a triangle is nothing but its type id. From 595 its fields follow, but
    // no holder, so the holder of insert type 0 that the check expects is made by the reader.
    const auto triangleRecord = [&](std::uint32_t v)
    {
        ByteBuilder b;
        b.Int32(26);
        if (v < 595)
            return b;
        b.Int32(1).Double(triangle.GetThickness()).Double(0.5).Bool(true).Int32s({1, 2});
        return b.Doubles({triangle.GetClearanceAngle(), triangle.GetCornerRadius(),
                          triangle.GetInscribedCircleDiameter()});
    };
    // Three thresholds overlap here. The unit is stored through 746, four values that are read and
    // dropped through 716, and the holder from 648. So 640 has unit and dropped values, 700 has
    // all three, 720 has unit and holder, and 747 the holder alone.
    const auto diamondRecord = [&](std::uint32_t v)
    {
        ByteBuilder b;
        Id(b, v, 23, 27);
        if (v <= 746)
            b.Int32(1);
        // Twice the default thickness, so that a tool left at its defaults would fail the check.
        b.Double(diamond.GetThickness() * 2);
        if (v <= 716)
            b.Double(0.5).Bool(true).Int32s({1, 2});
        if (v >= 648)
            TurningHolder(b, 1);
        return b.Doubles({diamond.GetClearanceAngle(), diamond.GetCornerRadius(),
                          diamond.GetInscribedCircleDiameter(), diamond.GetFormAngle()});
    };
    const auto checkTriangle = [&](const qnTool& tool)
    {
        const auto& insert = As<cadcam::qnTriangleTurningTool>(tool);
        EXPECT_EQ(insert.GetThickness(), triangle.GetThickness());
        EXPECT_EQ(insert.GetInscribedCircleDiameter(), triangle.GetInscribedCircleDiameter());
        EXPECT_EQ(InsertTypeOf(insert.GetHolder()), 0);
    };
    const auto checkDiamond = [&](const qnTool& tool)
    {
        const auto& insert = As<cadcam::qnDiamondTurningTool>(tool);
        EXPECT_EQ(insert.GetThickness(), diamond.GetThickness() * 2);
        EXPECT_EQ(insert.GetFormAngle(), diamond.GetFormAngle());
        EXPECT_EQ(InsertTypeOf(insert.GetHolder()), 1);
    };
    // The first row checks the class alone, by the cast, since its record holds no values to
    // compare.
    RunRows({{"triangle before its first version",
              594,
              triangleRecord(594),
              [](const qnTool& tool) { As<cadcam::qnTriangleTurningTool>(tool); },
              {}},
             {"triangle with the legacy holder", 595, triangleRecord(595), checkTriangle, {}},
             {"diamond with dropped values and legacy holder", 640, diamondRecord(640), checkDiamond, {}},
             {"diamond with dropped values and holder", 700, diamondRecord(700), checkDiamond, {}},
             {"diamond with units and holder", 720, diamondRecord(720), checkDiamond, {}},
             {"diamond without units", 747, diamondRecord(747), checkDiamond, {}}});
}

TEST(BinaryToolLegacy, WireSawAndOpticTools)
{
    // The end flag is stored from version 599. It is written as false because older records yield
    // true, so a reader that ignored the flag would be noticed.
    const auto wire = [](std::uint32_t v)
    {
        ByteBuilder b;
        b.Int32(23).Int32(2).Float(0.25f).Float(80.5f);
        if (v >= 599)
            b.Bool(false);
        return b;
    };
    const auto isWire = [](bool expected)
    {
        return [=](const qnTool& tool)
        {
            const auto& w = As<cadcam::qnWireTool>(tool);
            EXPECT_EQ(w.IsWire(), expected);
            EXPECT_EQ(w.GetWireDiameter(), 0.25f);
            EXPECT_EQ(w.GetWireLength(), 80.5f);
            EXPECT_EQ(w.GetUnits(), 2);
        };
    };
    ByteBuilder oldChainSaw;
    oldChainSaw.Int32(25).Int32(1);
    ByteBuilder chainSaw;
    // The values the checks look at are all different, so a shift by one field shows: tip mode 1
    // is the first int, blade length 450 the third double of its group and upper width 70 the
    // last.
    chainSaw.Int32(25).Int32(1).Double(15).Int32s({1, 0}).Doubles({90, 4, 450, 250, 70});
    PartRecord(chainSaw, 423, 1, Cylinder(40, 40));
    ByteBuilder sawing;
    sawing.Int32(24).Int32(1).Double(3.5);
    PartRecord(sawing, 424, 1, Cylinder(40, 40));
    ByteBuilder optic;
    // The holder comes before the arbor here, the other way round from the revolved base. The
    // heights 40 and 50 would come out exchanged if the order were mixed up.
    optic.Int32(47).Int32(1).Doubles({0.4, 55}).Int32(1).Doubles({20, -10}).Int32(1).Doubles({5, 2.5, 1.5});
    PartRecord(optic, 877, 1, Cylinder(40, 40));
    PartRecord(optic, 877, 1, Cylinder(10, 50));
    // Old records with no dimensions must give the default tool. Comparing with a default object
    // and not with a number keeps the test right if the defaults change.
    const cadcam::qnChainSawTool defaultSaw;
    const cadcam::qnOpticDiamondTool defaultOptic;
    RunRows(
        {{"wire without end flag", 598, wire(598), isWire(true), {}},
         {"wire with end flag", 599, wire(599), isWire(false), {}},
         {"chain saw of units only",
          422,
          oldChainSaw,
          [&](const qnTool& tool)
          { EXPECT_EQ(As<cadcam::qnChainSawTool>(tool).GetBladeLength(), defaultSaw.GetBladeLength()); },
          {}},
         {"chain saw",
          423,
          chainSaw,
          [](const qnTool& tool)
          {
              const auto& saw = As<cadcam::qnChainSawTool>(tool);
              EXPECT_EQ(saw.GetBladeLength(), 450);
              EXPECT_EQ(saw.GetBladeTipMode(), 1);
              EXPECT_EQ(saw.GetBladeUpperWidth(), 70);
              // Version 423 is the first with saw fields for the chain saw, but the generic sawing
              // tool gets its own one version later; at 423 it is still a bare type id and has
              // thickness 5.
              EXPECT_EQ(saw.GetHolder().GetHeight(), 40);
          },
          {}},
         {"generic sawing tool of nothing",
          423,
          ByteBuilder().Int32(24),
          [](const qnTool& tool) { EXPECT_EQ(As<cadcam::qnGenericSawingTool>(tool).GetBladeThickness(), 5); },
          {}},
         {"generic sawing tool",
          424,
          sawing,
          [](const qnTool& tool)
          { EXPECT_EQ(As<cadcam::qnGenericSawingTool>(tool).GetBladeThickness(), 3.5); },
          {}},
         {"optic diamond of nothing",
          876,
          ByteBuilder().Int32(47),
          [&](const qnTool& tool)
          { EXPECT_EQ(As<cadcam::qnOpticDiamondTool>(tool).GetNoseRadius(), defaultOptic.GetNoseRadius()); },
          {}},
         {"optic diamond",
          877,
          optic,
          [](const qnTool& tool)
          {
              const auto& d = As<cadcam::qnOpticDiamondTool>(tool);
              EXPECT_EQ(d.GetNoseRadius(), 0.4);
              EXPECT_EQ(d.GetRakeAngle(), -10);
              EXPECT_EQ(d.GetSecondaryMode(), 1);
              EXPECT_EQ(d.GetDepth(), 1.5);
              EXPECT_EQ(d.GetHolder().GetHeight(), 40);
              EXPECT_EQ(d.GetArbor().GetHeight(), 50);
          },
          {}}});
}
} // namespace

namespace
{
TEST(BinaryToolLegacy, CompatibilityConstructorsOfOldRecords)
{
    // The shoulder is stored as 9 and 12 in both versions. At 153 these bytes are read but the
    // tool ends with 8 and 10, as its constructor sets them; from 154 the stored values count.
    const auto barrel = [](std::uint32_t v)
    {
        ByteBuilder b;
        Id(b, v, 20, 20).Int32(1).Doubles({8, 1, 10});
        return Base(b, v, 1, 10, 10, 30, 9, 12);
    };
    const auto shoulder = [](double diameter, double base)
    {
        return [=](const qnTool& tool)
        {
            const auto& mill = As<cadcam::qnTypedRevolvedTool>(tool);
            EXPECT_EQ(mill.GetShoulderDefinitionExtender().GetShoulderDiameter(), diameter);
            EXPECT_EQ(mill.GetShoulderDefinitionExtender().GetShoulderBaseLength(), base);
        };
    };
    // Both records store shoulder length 30. Through version 551 the tool has 15 instead, the same
    // as its flute length, and from 552 the stored value.
    const auto slot = [](std::uint32_t v)
    {
        ByteBuilder b;
        Id(b, v, 14, 13).Int32(1).Double(1).Int32(1);
        return Base(b, v, 1, 10, 15, 30, 10, 15);
    };
    const auto shoulderLength = [](double expected)
    { return [=](const qnTool& tool) { EXPECT_EQ(tool.GetShoulderLength(), expected); }; };
    // The flatness radius follows the other two tip values from version 287. Without it the mill
    // has 0.
    const auto convex = [](std::uint32_t v)
    {
        ByteBuilder b;
        Id(b, v, 21, 21).Int32(1).Doubles({1, 20});
        if (v >= 287)
            b.Double(2);
        return Base(b, v, 1, 10, 15, 30, 10, 15);
    };
    const auto flatness = [](double expected)
    {
        return [=](const qnTool& tool)
        { EXPECT_EQ(As<cadcam::qnConvexTipMill>(tool).GetFlatnessRadius(), expected); };
    };
    // Below 155 the outside diameter is the arbor's first diameter.
    const auto lollipop = [](std::uint32_t v)
    {
        ByteBuilder b;
        Id(b, v, 18, 10).Int32(1);
        if (v >= 155)
            b.Double(5);
        b.Doubles({8, 15, 30});
        // The first point has radius 3, so the arbor starts with diameter 6, which is the outside
        // diameter expected at version 154. The stored 5 at version 155 differs from it and shows
        // which source was used.
        PartRecord(b, v, 1, {{3, 0}, {3, 50}, {0, 50}});
        PartRecord(b, v, 1, Cylinder(40, 40));
        return b.Int32(1).Doubles({6, 20});
    };
    const auto outside = [](double expected)
    {
        return [=](const qnTool& tool)
        { EXPECT_EQ(As<cadcam::qnLolMill>(tool).GetOutsideDiameter(), expected); };
    };
    RunRows({{"barrel shoulder from the compatibility constructor", 153, barrel(153), shoulder(8, 10), {}},
             {"barrel shoulder as read", 154, barrel(154), shoulder(9, 12), {}},
             {"slot mill of the compatibility constructor", 551, slot(551), shoulderLength(15), {}},
             {"slot mill", 552, slot(552), shoulderLength(30), {}},
             {"convex-tip mill without flatness", 286, convex(286), flatness(0), {}},
             {"convex-tip mill", 287, convex(287), flatness(2), {}},
             {"lollipop from the arbor", 154, lollipop(154), outside(6), {}},
             {"lollipop", 155, lollipop(155), outside(5), {}}});
}

TEST(BinaryToolLegacy, GenericExtrudedArbor)
{
    // The arbor, when stored, stands between the cutting part and the holder. Reading it at 744
    // would take the holder for the arbor and leave nothing for the holder.
    const auto extruded = [](std::uint32_t v)
    {
        ByteBuilder b;
        b.Int32(40).Int32(2);
        RevolvedSolid(b, 2, Cylinder(8, 4));
        if (v > 744)
            RevolvedSolid(b, 2, Cylinder(10, 50));
        return RevolvedSolid(b, 2, Cylinder(40, 40));
    };
    const auto arbor = [](bool present)
    {
        return [=](const qnTool& tool)
        {
            const auto& generic = As<cadcam::qnGenericExtrudedTool>(tool);
            EXPECT_EQ(generic.GetCuttingPart().GetHeight(), 4);
            EXPECT_EQ(generic.GetHolder().GetHeight(), 40);
            EXPECT_EQ(generic.GetUnits(), 2);
            // A tool without a stored arbor still has an arbor definition, with an empty profile,
            // so it is the profile that tells whether there is one. The cast to a reference throws
            // if the solid is of another kind.
            const auto& solid = dynamic_cast<const cadcam::qnRevolvedSolidDefinition<double>&>(
                generic.GetArbor().GetSolidDefinition());
            EXPECT_EQ(solid.GetProfile().empty(), !present);
        };
    };
    RunRows({{"without arbor", 744, extruded(744), arbor(false), {}},
             {"with arbor", 745, extruded(745), arbor(true), {}}});
}
} // namespace
} // namespace qn_bin_tool_legacy_tests
