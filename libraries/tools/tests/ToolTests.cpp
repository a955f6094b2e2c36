// Tool base classes: part validation on construction, copies, units changes
// through every level, and dispatch through the tool and branch visitors.
#include "ToolTestSupport.h"

#include <tools/qnExtrudedTool.h>
#include <tools/qnMeshSolidDefinition.h>
#include <tools/qnRevolvedTool.h>
#include <tools/qnTypedRevolvedTools.h>

#include <cadcam/qncadcamException.h>

#include <measures/qnmeasuresCodes.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>

namespace tool_tests
{
using namespace tooltest;
using namespace cadcam;

namespace
{
// A revolved tool of no concrete kind: it reaches the abstract-level slots.
class PlainRevolvedTool : public qnRevolvedTool
{
public:
    // Fixes the units to millimetres and leaves the checks to the base constructor, whose errors
    // the tests below look at.
    PlainRevolvedTool(const qnHolderDefinition<double>& holder, const qnArborDefinition<double>& arbor)
        : qnRevolvedTool(holder, arbor, kMm)
    {
    }
    // The zeros only make the class concrete. It does not override the visitor entry points, so
    // dispatch stays at the level of the base classes.
    double GetShoulderLength() const override { return 0.0; }
    double GetOverallLength() const override { return 0.0; }
    double GetFluteLength() const override { return 0.0; }
    double GetToolDiameter() const override { return 0.0; }
};

// Inherits the base constructors, so tests can build it from units alone or from holder, arbor and
// units. It has no tool diameter to supply, unlike the revolved tool above.
class PlainExtrudedTool : public qnExtrudedTool
{
public:
    using qnExtrudedTool::qnExtrudedTool;
    double GetShoulderLength() const override { return 0.0; }
    double GetOverallLength() const override { return 0.0; }
    double GetFluteLength() const override { return 0.0; }
};

// Its first segment runs back towards the axis.
qnHolderDefinition<double> BadHolder() { return HolderFromPoints({{5, 0}, {3, 0}, {3, 10}, {5, 10}}); }

// Records the kind each Visit slot saw.
class KindRecorder : public qnToolVisitor
{
public:
    // Holds the last kind only, and each visit overwrites it. Clear it or take a new recorder
    // before expecting the same name twice, or a missed dispatch would go unnoticed.
    std::string seen;
    // Each slot writes its own parameter type, so a tool sent to a wrong slot shows up by name.
    void Visit(const qnTapRH&) override { seen = "qnTapRH"; }
    void Visit(const qnTapLH&) override { seen = "qnTapLH"; }
    void Visit(const qnTaperMill&) override { seen = "qnTaperMill"; }
    void Visit(const qnSpotDrill&) override { seen = "qnSpotDrill"; }
    void Visit(const qnSpherMill&) override { seen = "qnSpherMill"; }
    void Visit(const qnSlotMill&) override { seen = "qnSlotMill"; }
    void Visit(const qnReamer&) override { seen = "qnReamer"; }
    void Visit(const qnRadMill&) override { seen = "qnRadMill"; }
    void Visit(const qnFaceMill&) override { seen = "qnFaceMill"; }
    void Visit(const qnEndMill&) override { seen = "qnEndMill"; }
    void Visit(const qnDrill&) override { seen = "qnDrill"; }
    void Visit(const qnDoveMill&) override { seen = "qnDoveMill"; }
    void Visit(const qnCtrDrill&) override { seen = "qnCtrDrill"; }
    void Visit(const qnCSink&) override { seen = "qnCSink"; }
    void Visit(const qnCntrBore&) override { seen = "qnCntrBore"; }
    void Visit(const qnChamferMill&) override { seen = "qnChamferMill"; }
    void Visit(const qnBullMill&) override { seen = "qnBullMill"; }
    void Visit(const qnBoreBar&) override { seen = "qnBoreBar"; }
    // Reached by tools without a slot of their own, such as the two plain tools above.
    void Visit(const qnTool&) override { seen = "qnTool"; }
};

// Handles a single kind. The using declaration is needed because the override would otherwise hide
// the other Visit overloads of the base by name.
class EndMillOnly : public qnToolVisitor
{
public:
    using qnToolVisitor::Visit;
    bool reached = false;
    void Visit(const qnEndMill&) override { reached = true; }
};

class FamilyRecorder : public qnToolBranchVisitor
{
public:
    using qnToolBranchVisitor::Visit;
    // Names the family only: every typed revolved tool ends as "revolved", whatever its kind.
    std::string seen;
    void Visit(const qnExtrudedTool&) override { seen = "extruded"; }
    void Visit(const qnRevolvedTool&) override { seen = "revolved"; }
};

// Falls back to Default and counts instead of throwing.
class CountingDefault : public qnToolVisitor
{
public:
    int defaults = 0;
    // The Visit slots that are not overridden end here. The base version throws, so overriding it
    // is the way to ignore unhandled kinds.
    void Default(const qnTool&) override { ++defaults; }
};

// One tool kind with its factory functions, so that a single loop can run the same checks over all
// kinds.
struct KindCase
{
    std::string name;
    std::function<std::unique_ptr<qnTypedRevolvedTool>()> make;
    // Takes the base type to fit in a common table, but must be given a tool of its own kind; see
    // the cast in Kind.
    std::function<std::unique_ptr<qnTypedRevolvedTool>(const qnTypedRevolvedTool&)> copy;
};

// The name has to be the string that KindRecorder writes for Tool, since the test compares the
// two.
template <typename Tool> KindCase Kind(const char* name)
{
    return {name, [] { return std::unique_ptr<qnTypedRevolvedTool>(new Tool()); },
            [](const qnTypedRevolvedTool& tool) {
                // The cast is unchecked: it holds only for a tool that came from make of the same
                // case. A tool of another kind would be undefined behaviour, not a test failure.
                return std::unique_ptr<qnTypedRevolvedTool>(new Tool(static_cast<const Tool&>(tool)));
            }};
}

// Covers each named slot of KindRecorder once; the general qnTool slot is tested separately. A new
// slot needs an entry here to be exercised.
const KindCase kKinds[] = {
    Kind<qnEndMill>("qnEndMill"),       Kind<qnSpherMill>("qnSpherMill"),     Kind<qnCntrBore>("qnCntrBore"),
    Kind<qnReamer>("qnReamer"),         Kind<qnRadMill>("qnRadMill"),         Kind<qnBullMill>("qnBullMill"),
    Kind<qnDrill>("qnDrill"),           Kind<qnSpotDrill>("qnSpotDrill"),     Kind<qnCtrDrill>("qnCtrDrill"),
    Kind<qnTapRH>("qnTapRH"),           Kind<qnTapLH>("qnTapLH"),             Kind<qnCSink>("qnCSink"),
    Kind<qnBoreBar>("qnBoreBar"),       Kind<qnDoveMill>("qnDoveMill"),       Kind<qnTaperMill>("qnTaperMill"),
    Kind<qnSlotMill>("qnSlotMill"),     Kind<qnFaceMill>("qnFaceMill"),       Kind<qnChamferMill>("qnChamferMill"),
};
} // namespace

TEST(RevolvedTool, RefusesHolderThatRunsBackToTheAxis)
{
    // The first segment goes from (5, 0) to (3, 0), horizontally towards the axis. The chain leads
    // from the failed tool through the invalid contour to the broken rule.
    EXPECT_EQ(ErrorCodes([] { PlainRevolvedTool tool(BadHolder(), CylinderArbor(10, 50)); }),
              (std::vector<int>{kCouldntConstructQnRevolvedToolObject, kToolPartContourNotValid,
                                kFirstSegmentOfToolPartProfileShouldNotBeParallelWithOx}));
    // An extruded tool takes the very same holder without complaint, so the contour rules belong
    // to the revolved tool.
    EXPECT_TRUE(ErrorCodes([] { PlainExtrudedTool tool(BadHolder(), CylinderArbor(10, 50), kMm); }).empty());
}

TEST(RevolvedTool, ArborAndHolderRulesSurfaceWrapped)
{
    // The last segment, from (3, 10) to (5, 10), is horizontal. The holder in this case is sound,
    // so the error must come from the arbor.
    const qnArborDefinition<double> badArbor = ArborFromPoints({{3, 0}, {3, 10}, {5, 10}});
    EXPECT_EQ(ErrorCodes([&] { PlainRevolvedTool tool(CylinderHolder(40, 40), badArbor); }),
              (std::vector<int>{kCouldntConstructQnRevolvedToolObject, kToolPartContourNotValid,
                                kLastSegmentOfToolPartProfileShouldNotBeParallelWithOx}));
    // The last point is (8, 5). A horizontal line through it at y = 5 meets the side from (5, 0)
    // to (5, 10) at (5, 5), which the rule forbids.
    const qnHolderDefinition<double> crossing = HolderFromPoints({{5, 0}, {5, 10}, {1, 10}, {8, 5}});
    EXPECT_EQ(ErrorCodes([&] { PlainRevolvedTool tool(crossing, CylinderArbor(10, 50)); }),
              (std::vector<int>{kCouldntConstructQnRevolvedToolObject, kToolPartContourNotValid,
                                kHorizontalLinePassingThroughLastPointOfToolPartContourShouldNot}));

    // Only revolved solids are examined.
    qnMeshSolidDefinition<double> mesh(kMm);
    EXPECT_TRUE(ErrorCodes([&] {
                    PlainRevolvedTool tool(qnHolderDefinition<double>(mesh), CylinderArbor(10, 50));
                }).empty());
}

TEST(RevolvedTool, RefusesUnknownUnits)
{
    // The cast makes a value that is none of the known units. The error from the units library
    // comes out alone, without a code of the tool around it.
    EXPECT_EQ(ErrorCodes([] { PlainExtrudedTool tool(static_cast<Units>(3)); }),
              std::vector<int>{measures::kUnknownUnits});
}

TEST(ExtrudedTool, DefaultPartsAreEmptyRevolvedSolids)
{
    // Built from units alone: the tool makes its own arbor and holder, in its own units, and their
    // empty profiles have height 0.
    const PlainExtrudedTool tool(kInch);
    EXPECT_EQ(tool.GetArbor().GetUnits(), kInch);
    EXPECT_EQ(tool.GetHolder().GetHeight(), 0.0);
}

// Tool, shoulder, arbor, holder and the solids inside the parts each carry units. Mixed units at
// the start show that every level converts from its own and not from those of the tool.
TEST(TypedRevolvedTool, UnitChangeConvertsEveryLevelFromItsOwnUnits)
{
    // Arbor in millimetres, holder already in inches.
    const qnEndMill source(10.0, CylinderHolder(2.0, 4.0, kInch), 30.0, 15.0, CylinderArbor(10.0, 50.8),
                           qnTypedRevolvedTool::qnShoulderDefinitionExtender(12.0, 20.0, kMm), kMm);
    // Works on a copy, so that the untouched source can be compared at the end.
    qnEndMill tool(source);
    // With false the numbers are converted; with true, as further down, only the unit label
    // changes.
    tool.ChangeUnits(kInch, false);
    EXPECT_EQ(tool.GetUnits(), kInch);
    EXPECT_DOUBLE_EQ(tool.GetToolDiameter(), 10.0 / 25.4);
    EXPECT_DOUBLE_EQ(tool.GetFluteLength(), 15.0 / 25.4);
    EXPECT_DOUBLE_EQ(tool.GetShoulderLength(), 30.0 / 25.4);
    EXPECT_DOUBLE_EQ(tool.GetShoulderDefinitionExtender().GetShoulderDiameter(), 12.0 / 25.4);
    EXPECT_DOUBLE_EQ(tool.GetShoulderDefinitionExtender().GetShoulderBaseLength(), 20.0 / 25.4);
    EXPECT_EQ(tool.GetShoulderDefinitionExtender().GetUnits(), kInch);
    // 50.8 mm / 25.4 = 2 inches.
    EXPECT_NEAR(tool.GetArbor().GetHeight(), 2.0, 1e-12);
    // The solid inside the part has units of its own and must follow, or its profile would be read
    // in the wrong ones.
    EXPECT_EQ(tool.GetArbor().GetSolidDefinition().GetUnits(), kInch);
    // Already in inches, so it stays at exactly 4. Converting it from the tool's millimetres would
    // give about 0.157.
    EXPECT_EQ(tool.GetHolder().GetHeight(), 4.0);
    // Shoulder length plus arbor height, both now in inches: about 1.181 + 2 = 3.181.
    EXPECT_NEAR(tool.GetOverallLength(), 30.0 / 25.4 + 2.0, 1e-12);

    // The same units again: nothing changes.
    tool.ChangeUnits(kInch, false);
    // A second conversion would have divided again and given about 0.0155.
    EXPECT_DOUBLE_EQ(tool.GetToolDiameter(), 10.0 / 25.4);

    // Back to millimetres converts the holder too, from its inches.
    tool.ChangeUnits(kMm, false);
    // Compared with a tolerance, because dividing and multiplying by 25.4 may leave a rounding
    // error.
    EXPECT_NEAR(tool.GetToolDiameter(), 10.0, 1e-12);
    // 4 * 25.4 = 101.6. The holder does not return to the inches it was made in but takes the
    // units of the tool.
    EXPECT_NEAR(tool.GetHolder().GetHeight(), 4.0 * 25.4, 1e-12);
    EXPECT_EQ(tool.GetHolder().GetUnits(), kMm);

    // Relabelling keeps every number at every level.
    tool.ChangeUnits(kInch, true);
    // The tool is now 10 inches wide instead of 10 mm: the number stays and the real size changes.
    EXPECT_NEAR(tool.GetToolDiameter(), 10.0, 1e-12);
    EXPECT_NEAR(tool.GetHolder().GetHeight(), 4.0 * 25.4, 1e-12);
    EXPECT_EQ(tool.GetHolder().GetSolidDefinition().GetUnits(), kInch);

    // The copy was deep: the source kept its values.
    EXPECT_EQ(source.GetToolDiameter(), 10.0);
    // Exact comparisons, since no conversion may have touched these values; a shared arbor or
    // holder would show up here.
    EXPECT_EQ(source.GetArbor().GetHeight(), 50.8);
    EXPECT_EQ(source.GetHolder().GetHeight(), 4.0);
}

// The pilot sizes belong to the centre drill itself, so its units change has to convert them along
// with the general dimensions.
TEST(TypedRevolvedTool, CentreDrillPilotFollowsTheUnits)
{
    qnCtrDrill drill(6.0, CylinderHolder(40, 40), 30.0, 15.0, CylinderArbor(10, 50), 118.0, 60.0, 3.0, 4.0,
                     qnTypedRevolvedTool::qnShoulderDefinitionExtender(6.0, 15.0, kMm), kMm);
    drill.ChangeUnits(kInch, false);
    EXPECT_DOUBLE_EQ(drill.GetPilotDiameter(), 3.0 / 25.4);
    EXPECT_DOUBLE_EQ(drill.GetPilotLength(), 4.0 / 25.4);
    EXPECT_DOUBLE_EQ(drill.GetToolDiameter(), 6.0 / 25.4);
    // Angles have no length unit and must come through unchanged, hence the exact comparison.
    EXPECT_EQ(drill.GetTipAngle(), 118.0);
    EXPECT_EQ(drill.GetShoulderAngle(), 60.0);

    // Leaves out the two pilot arguments, so the constructor supplies them: diameter 4 and length
    // 3 for this drill.
    const qnCtrDrill defaults(6.0, CylinderHolder(40, 40), 30.0, 15.0, CylinderArbor(10, 50), 118.0, 60.0,
                              qnTypedRevolvedTool::qnShoulderDefinitionExtender(6.0, 15.0, kMm), kMm);
    EXPECT_DOUBLE_EQ(defaults.GetPilotDiameter(), 4.0);
    EXPECT_DOUBLE_EQ(defaults.GetPilotLength(), 3.0);
}

TEST(TypedRevolvedTool, OverallLengthAddsTheArborHeight)
{
    const qnEndMill withArbor(10.0, CylinderHolder(40, 40), 30.0, 15.0, CylinderArbor(10, 50), kMm);
    // Shoulder length 30 plus arbor height 50 is 80. Neither the flute length of 15 nor the holder
    // height of 40 is added.
    EXPECT_EQ(withArbor.GetOverallLength(), 80.0);
    const qnEndMill emptyArbor(10.0, CylinderHolder(40, 40), 30.0, 15.0, qnArborDefinition<double>(kMm), kMm);
    // An arbor without profile has height 0, which leaves the shoulder length of 30.
    EXPECT_EQ(emptyArbor.GetOverallLength(), 30.0);
}

TEST(ToolVisitor, EveryBuiltKindReachesItsOwnSlot)
{
    for (const KindCase& k : kKinds)
    {
        SCOPED_TRACE(k.name);
        // Held through the base class, so the right slot can be found only by virtual dispatch.
        const std::unique_ptr<qnTypedRevolvedTool> tool = k.make();
        KindRecorder recorder;
        tool->AcceptVisitor(recorder);
        EXPECT_EQ(recorder.seen, k.name);

        // A visitor that handles nothing ends in Default for every kind.
        CountingDefault counting;
        tool->AcceptVisitor(counting);
        // Exactly one call: a kind must not pass through Default more than once on its way.
        EXPECT_EQ(counting.defaults, 1);
        qnToolVisitor plain;
        // The unchanged visitor throws instead, so an unhandled kind is reported and not silently
        // skipped.
        EXPECT_EQ(ErrorCodes([&] { tool->AcceptVisitor(plain); }),
                  std::vector<int>{kVisitorsMethodVisitIsNotImplemented2020});

        FamilyRecorder family;
        // A separate entry point with a visitor of its own; it tells the families apart and not
        // the kinds.
        tool->AcceptBranchVisitor(family);
        EXPECT_EQ(family.seen, "revolved");

        // A copy is the same kind with the same dimensions and its own parts.
        const std::unique_ptr<qnTypedRevolvedTool> copy = k.copy(*tool);
        // A new recorder, since the first one already holds the expected name.
        KindRecorder again;
        copy->AcceptVisitor(again);
        EXPECT_EQ(again.seen, k.name);
        EXPECT_EQ(copy->GetToolDiameter(), tool->GetToolDiameter());
        EXPECT_EQ(copy->GetOverallLength(), tool->GetOverallLength());
        // Different addresses show that the copy holds its own arbor solid, so changing one tool
        // leaves the other alone.
        EXPECT_NE(&copy->GetArbor().GetSolidDefinition(), &tool->GetArbor().GetSolidDefinition());
    }
}

TEST(ToolVisitor, UnhandledKindsAndAbstractLevels)
{
    const qnDrill drill;
    EndMillOnly endMillOnly;
    // Here some other slot is handled, which does not help the drill: its own slot is still the
    // throwing one.
    EXPECT_EQ(ErrorCodes([&] { drill.AcceptVisitor(endMillOnly); }),
              std::vector<int>{kVisitorsMethodVisitIsNotImplemented2020});
    qnEndMill().AcceptVisitor(endMillOnly);
    EXPECT_TRUE(endMillOnly.reached);

    const PlainRevolvedTool revolved(CylinderHolder(40, 40), CylinderArbor(10, 50));
    KindRecorder recorder;
    revolved.AcceptVisitor(recorder);
    // With no override of its own the tool is visited as a plain qnTool, not as any typed kind.
    EXPECT_EQ(recorder.seen, "qnTool");

    const PlainExtrudedTool extruded(kMm);
    FamilyRecorder family;
    extruded.AcceptBranchVisitor(family);
    EXPECT_EQ(family.seen, "extruded");
    // Needed because the revolved tool has just left "qnTool" here, the same value that is
    // expected next.
    recorder.seen.clear();
    extruded.AcceptVisitor(recorder);
    EXPECT_EQ(recorder.seen, "qnTool");

    qnToolBranchVisitor plainBranch;
    // Like the tool visitor, the branch visitor throws for a family that it does not handle.
    EXPECT_EQ(ErrorCodes([&] { extruded.AcceptBranchVisitor(plainBranch); }),
              std::vector<int>{kVisitorsMethodVisitIsNotImplemented2020});
    EXPECT_EQ(ErrorCodes([&] { revolved.AcceptBranchVisitor(plainBranch); }),
              std::vector<int>{kVisitorsMethodVisitIsNotImplemented2020});
}
} // namespace tool_tests
