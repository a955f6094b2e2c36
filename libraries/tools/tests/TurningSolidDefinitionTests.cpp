// Turning solid definitions: the defaults of every (insert type, scheme)
// pair, the validation order, unit changes of lengths but not angles, and
// the extractor.
#include "ToolTestSupport.h"

#include <tools/qnExtrudedSolidDefinition.h>
#include <tools/qnMeshSolidDefinition.h>
#include <tools/qnSolidDefinitionCloner.h>
#include <tools/qnTurningSolidDefinition.h>
#include <tools/qnWireSolidDefinition.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

namespace turning_solid_definition_tests
{
using namespace tooltest;
using namespace cadcam;

namespace
{
using Turning = qnTurningSolidDefinition<double>;

// Lists the (insert type, scheme) pairs the tests take as valid: 5 for insert type 0, 10 for each
// of 1 to 3, 3 for each of 4 to 7 and 3 for 8, which makes 50. The list is written by hand and not
// read from the record, so a scheme added to the validation must be added here too before its
// defaults are tested.
const std::vector<std::pair<int, int>>& AllowedPairs()
{
    // The lambda runs once, on the first call, and the static keeps its result, so the returned
    // reference stays valid and callers can loop over it without a copy.
    static const std::vector<std::pair<int, int>> pairs = []
    {
        std::vector<std::pair<int, int>> p;
        // Insert type 0 has no scheme 4, unlike the next group; RecordChecksRunInOrder holds the
        // matching refusal of 0/4.
        for (int type : {0, 1, 2, 3, 8})
            p.emplace_back(0, type);
        // Scheme 7 belongs to no group, so the schemes are spelled out here instead of counted
        // from 0 to 10.
        for (int insert = 1; insert <= 3; ++insert)
            for (int type : {0, 1, 2, 3, 4, 5, 6, 8, 9, 10})
                p.emplace_back(insert, type);
        // Schemes 2 to 6 do not exist for insert types 4 to 7; the refused pair 4/2 in
        // RecordChecksRunInOrder marks that edge.
        for (int insert = 4; insert <= 7; ++insert)
            for (int type : {0, 1, 8})
                p.emplace_back(insert, type);
        // Insert type 8 stops at scheme 2 and has no scheme 8; the pair 8/3 is the refused
        // neighbour.
        for (int type : {0, 1, 2})
            p.emplace_back(8, type);
        return p;
    }();
    return pairs;
}

// Gives a record that holds the defaults of one pair but has not been validated. That lets the
// table tests spoil a field first and hand the record to the constructor afterwards.
qnTurningSolidRecord Defaults(int insertType, int type, int units)
{
    qnTurningSolidRecord record;
    // The three keys must be set before ApplyDefaults, which picks the values by them: 0/8 gets B
    // = 70 where 0/0 gets B = 30, and units 2 turn the height 10 into 0.39.
    record.insertType = insertType;
    record.type = type;
    record.units = units;
    record.ApplyDefaults();
    return record;
}

// Flattens the numeric fields so that one vector comparison covers them. The order, height and
// then A to I, must match the rows of DefaultValuesInBothUnits; shank and hand are not part of it.
std::vector<double> Values(const qnTurningSolidRecord& r)
{
    return {r.height, r.a, r.b, r.c, r.d, r.e, r.f, r.g, r.h, r.i};
}
} // namespace

TEST(TurningSolidDefinition, DefaultsOfEveryPairPassTheValidation)
{
    // Units 1 are millimetres and 2 are inches, so the 50 pairs give 100 rounds, and the trace
    // names the pair and units of a round that fails.
    for (const auto& pair : AllowedPairs())
        for (int units : {1, 2})
        {
            SCOPED_TRACE(std::to_string(pair.first) + "/" + std::to_string(pair.second) + " units " +
                         std::to_string(units));
            const qnTurningSolidRecord record = Defaults(pair.first, pair.second, units);
            // The record is validated on its own first, so a refusal shows up as a list of codes;
            // the constructor below would end the test with an exception instead.
            EXPECT_EQ(ErrorCodes([&] { record.Validate(); }), std::vector<int>{});
            const Turning solid(record);
            EXPECT_EQ(solid.GetUnits(), units);
            EXPECT_EQ(solid.GetShank(), Turning::SK_RECTANGULAR);
            EXPECT_EQ(solid.GetHand(), Turning::HAND_RIGHT);
            // 0.39 is a rounded table value and not 10 / 25.4 = 0.3937, which is why an exact
            // comparison works here.
            EXPECT_EQ(solid.GetHeight(), units == 1 ? 10.0 : 0.39);
        }
}

TEST(TurningSolidDefinition, DefaultValuesInBothUnits)
{
    struct Case
    {
        int insertType;
        int type;
        // Ten numbers in the order of Values(), compared without tolerance.
        std::vector<double> mm;
        std::vector<double> inch;
    };
    // height, A to I
    const Case cases[] = {
        {0, 0, {10, 100, 30, 26, 30, 10, 10, 0, 0, 0}, {0.39, 3.94, 1.18, 1.02, 1.18, 0.39, 0.39, 0, 0, 0}},
        {0, 2, {10, 100, 30, 26, 0, 0, 0, 0, 0, 0}, {0.39, 3.94, 1.18, 1.02, 0, 0, 0, 0, 0, 0}},
        {0,
         8,
         {10, 100, 70, 26, 30, 10, 10, 10, 0, 0},
         {0.39, 3.94, 2.76, 1.02, 1.18, 0.39, 0.39, 0.39, 0, 0}},
        {2, 1, {10, 100, 30, 26, 30, 20, 20, 35, 0, 0}, {0.39, 3.94, 1.18, 1.02, 1.18, 0.79, 0.79, 35, 0, 0}},
        {3, 5, {10, 100, 30, 30, 60, 0, 0, 0, 0, 0}, {0.39, 3.94, 1.18, 1.18, 60, 0, 0, 0, 0, 0}},
        {1, 8, {10, 100, 30, 26, 30, 20, 20, 0, 0, 0}, {0.39, 3.94, 1.18, 1.02, 30, 0.79, 0.79, 0, 0, 0}},
        {5, 1, {10, 100, 30, 30, 8, 45, 26, 0, 0, 0}, {0.39, 3.94, 1.18, 1.18, 0.31, 45, 1.02, 0, 0, 0}},
        {7,
         8,
         {10, 100, 70, 26, 30, 20, 20, 3, 3, 20},
         {0.39, 3.94, 2.76, 1.02, 1.18, 0.79, 0.79, 0.12, 0.12, 20}},
        {8, 0, {10, 100, 30, 26, 6, 45, 0, 0, 0, 0}, {0.39, 3.94, 1.18, 1.02, 0.24, 45, 0, 0, 0, 0}},
        {8, 2, {10, 100, 10, 20, 6, 0, 0, 0, 0, 0}, {0.39, 3.94, 0.39, 0.79, 0.24, 0, 0, 0, 0, 0}},
    };
    // Lengths have their own rounded inch values, such as 100 and 3.94 or 26 and 1.02, while
    // angles are the same in both columns. The same letter can change its meaning with the pair: D
    // = 30 becomes 1.18 for 0/8, where it is a length, but stays 30 for 1/8, where it is an angle.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.insertType) + "/" + std::to_string(c.type));
        EXPECT_EQ(Values(Defaults(c.insertType, c.type, 1)), c.mm);
        EXPECT_EQ(Values(Defaults(c.insertType, c.type, 2)), c.inch);
    }
}

TEST(TurningSolidDefinition, ConstructorsApplyTheDefaultsOfSchemeZero)
{
    // With units alone the constructor falls back to insert type 0 and scheme 0, and it takes A
    // from the inch table.
    const Turning plain(kInch);
    EXPECT_EQ(plain.GetInsertType(), 0);
    EXPECT_EQ(plain.GetType(), 0);
    EXPECT_EQ(plain.GetParameterA(), 3.94);
    // The optional second argument picks the insert type and leaves the scheme at 0. D = 8 and E =
    // 45 show that the defaults follow the insert type, since 0/0 has 30 and 10 there.
    const Turning round(kMm, 6);
    EXPECT_EQ(round.GetInsertType(), 6);
    EXPECT_EQ(round.GetParameterD(), 8.0);
    EXPECT_EQ(round.GetParameterE(), 45.0);
    // 8 is the highest insert type, so 9 is the first value above the range.
    EXPECT_EQ(ErrorCodes([] { Turning(kMm, 9); }),
              std::vector<int>{kInvalidQnTurningSolidDefinitionInsertType});

    // Initialize must drop whatever the record held before. The pair 5/8 and the negative A are
    // set first so that a field left over from the old state would show.
    qnTurningSolidRecord record;
    record.insertType = 5;
    record.type = 8;
    record.a = -1;
    record.Initialize(2);
    EXPECT_EQ(record.insertType, 0);
    EXPECT_EQ(record.type, 0);
    EXPECT_EQ(record.units, 2);
    EXPECT_EQ(record.a, 3.94);
}

// Each case starts from the valid defaults of 0/0 in millimetres: height 10, A 100, B 30, C 26, D
// 30, E 10, F 10 and zero for G, H and I. The expected codes therefore come from the change alone.
TEST(TurningSolidDefinition, RecordChecksRunInOrder)
{
    struct Case
    {
        const char* name;
        std::function<void(qnTurningSolidRecord&)> change;
        // An empty list means that the construction must succeed, as for the left hand.
        std::vector<int> codes;
    };
    // The comparisons between lengths are strict, so the cases set both sides equal: B = 100
    // against A = 100, D = 26 against C = 26, E = 30 against B = 30. A height of 1e-12 still
    // counts as zero, while H = 1e-11 already counts as not zero. The case with shank 2 and height
    // 0 breaks two rules and expects the shank code alone, which fixes the order of these checks.
    const Case cases[] = {
        {"insert type 9", [](auto& r) { r.insertType = 9; }, {kInvalidQnTurningSolidDefinitionInsertType}},
        {"negative insert type",
         [](auto& r) { r.insertType = -1; },
         {kInvalidQnTurningSolidDefinitionInsertType}},
        {"insert type 0, type 4", [](auto& r) { r.type = 4; }, {kInvalidQnTurningSolidDefinitionType}},
        {"insert type 8, type 3",
         [](auto& r) { r.insertType = 8, r.type = 3; },
         {kInvalidQnTurningSolidDefinitionType}},
        {"insert type 4, type 2",
         [](auto& r) { r.insertType = 4, r.type = 2; },
         {kInvalidQnTurningSolidDefinitionType}},
        {"cylindrical shank",
         [](auto& r) { r.shank = 1; },
         {kQnTurningSolidDefinitionSKCylindricalIsReservedAndNotSupported}},
        {"shank 2",
         [](auto& r) { r.shank = 2; },
         {kInvalidQnTurningSolidDefinitionShankMustBeRectangularOrCylindrical}},
        {"negative shank",
         [](auto& r) { r.shank = -1; },
         {kInvalidQnTurningSolidDefinitionShankMustBeRectangularOrCylindrical}},
        {"hand 2", [](auto& r) { r.hand = 2; }, {kInvalidQnTurningSolidDefinitionHandMustBeLeftOrRight}},
        {"negative hand",
         [](auto& r) { r.hand = -1; },
         {kInvalidQnTurningSolidDefinitionHandMustBeLeftOrRight}},
        {"left hand", [](auto& r) { r.hand = 0; }, {}},
        {"zero height",
         [](auto& r) { r.height = 1e-12; },
         {kInvalidQnTurningSolidDefinitionHeightMustBeGreaterThan0}},
        {"shank before height",
         [](auto& r) { r.shank = 2, r.height = 0; },
         {kInvalidQnTurningSolidDefinitionShankMustBeRectangularOrCylindrical}},
        {"A not positive",
         [](auto& r) { r.a = 0; },
         {kInvalidQnTurningSolidDefinitionLinearParameterMustBeGreaterThan0}},
        {"H not zero",
         [](auto& r) { r.h = 1e-11; },
         {kInvalidQnTurningSolidDefinitionDefaultParameterMustBe0}},
        {"A not above B",
         [](auto& r) { r.b = 100; },
         {kInvalidQnTurningSolidDefinitionLinearParameterAMustBeGreaterThanB}},
        {"D not above C",
         [](auto& r) { r.d = 26; },
         {kInvalidQnTurningSolidDefinitionLinearParameterDMustBeGreaterThanC}},
        {"C not above F",
         [](auto& r) { r.f = 26; },
         {kInvalidQnTurningSolidDefinitionLinearParameterCMustBeGreaterThanF}},
        {"B not above E",
         [](auto& r) { r.e = 30; },
         {kInvalidQnTurningSolidDefinitionLinearParameterBMustBeGreaterThanE}},
        {"G not zero", [](auto& r) { r.g = 1; }, {kInvalidQnTurningSolidDefinitionDefaultParameterMustBe0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh record for each case keeps one change from leaking into the next.
        qnTurningSolidRecord record = Defaults(0, 0, 1);
        c.change(record);
        // The braces matter: Turning(record); as a statement would declare a new variable named
        // record instead of building a solid from the captured one.
        EXPECT_EQ(ErrorCodes([&] { Turning{record}; }), c.codes);
    }
}

// Covers the rules that depend on the pair, so each case names its own insert type and scheme and
// then changes one parameter of those defaults.
TEST(TurningSolidDefinition, SchemeChecks)
{
    struct Case
    {
        const char* name;
        int insertType;
        int type;
        std::function<void(qnTurningSolidRecord&)> change;
        std::vector<int> codes;
    };
    // Angle ranges are open at one end or closed at both: E accepts 90 but not 0, whereas F
    // accepts 360 and is refused just below 0. For 0/8, A - B is 100 - 70 = 30, so E = 30 or G =
    // 30 is already too large. For 5/1, F has to lie strictly between D = 8 and C = 30, so F = 30
    // is refused. The range of D depends on the pair as well: it ends at 90 for 2/5 and at 360 for
    // 3/8.
    const Case cases[] = {
        // |value| <= 1e-12 counts as zero.
        {"zero D within tolerance", 0, 2, [](auto& r) { r.d = 1e-13; }, {}},
        {"E angle above 90",
         0,
         1,
         [](auto& r) { r.e = 90.00000001; },
         {kInvalidQnTurningSolidDefinitionAngleParameterEMustBeBetween0And90Degrees}},
        {"E angle of exactly 90", 0, 1, [](auto& r) { r.e = 90; }, {}},
        {"E angle of 0",
         0,
         3,
         [](auto& r) { r.e = 0; },
         {kInvalidQnTurningSolidDefinitionAngleParameterEMustBeBetween0And90Degrees}},
        {"F angle of 360", 0, 3, [](auto& r) { r.f = 360; }, {}},
        {"F angle negative",
         0,
         3,
         [](auto& r) { r.f = -1e-11; },
         {kInvalidQnTurningSolidDefinitionAngleParameterFMustBeBetween0And360Degrees2270}},
        {"E not below A - B",
         0,
         8,
         [](auto& r) { r.e = 30; },
         {kInvalidQnTurningSolidDefinitionLinearParameterEMustBeLessThanAMinusB}},
        {"G not below A - B",
         0,
         8,
         [](auto& r) { r.g = 30; },
         {kInvalidQnTurningSolidDefinitionLinearParameterGMustBeLessThanAMinusB}},
        {"G angle checked with its own code",
         1,
         1,
         [](auto& r) { r.g = 361; },
         {kInvalidQnTurningSolidDefinitionAngleParameterFMustBeBetween0And360Degrees2056}},
        {"D angle above 90",
         2,
         5,
         [](auto& r) { r.d = 91; },
         {kInvalidQnTurningSolidDefinitionAngleParameterDMustBeBetween0And90Degrees}},
        {"D angle above 360",
         3,
         8,
         [](auto& r) { r.d = 361; },
         {kInvalidQnTurningSolidDefinitionAngleParameterDMustBeBetween0And360Degrees}},
        {"scheme 4 wants no D",
         1,
         4,
         [](auto& r) { r.d = 1; },
         {kInvalidQnTurningSolidDefinitionDefaultParameterMustBe0}},
        {"scheme 10 D above C",
         2,
         10,
         [](auto& r) { r.d = 20; },
         {kInvalidQnTurningSolidDefinitionLinearParameterDMustBeGreaterThanC}},
        {"F between D and C",
         4,
         1,
         [](auto& r) { r.f = 8; },
         {kInvalidQnTurningSolidDefinitionLinearParameterFMustBeGreaterThanDAndLess}},
        {"F reaching C",
         5,
         1,
         [](auto& r) { r.f = 30; },
         {kInvalidQnTurningSolidDefinitionLinearParameterFMustBeGreaterThanDAndLess}},
        {"half C above half D",
         6,
         0,
         [](auto& r) { r.d = 30; },
         {kInvalidQnTurningSolidDefinitionLinearParameterCMustBeGreaterThanD}},
        {"I angle above 90",
         7,
         8,
         [](auto& r) { r.i = 95; },
         {kInvalidQnTurningSolidDefinitionAngleParameterIMustBeBetween0And90Degrees}},
        {"round scheme 8 E below A - B",
         4,
         8,
         [](auto& r) { r.e = 31; },
         {kInvalidQnTurningSolidDefinitionLinearParameterEMustBeLessThanAMinusB}},
        {"groove C above D",
         8,
         1,
         [](auto& r) { r.d = 26; },
         {kInvalidQnTurningSolidDefinitionLinearParameterCMustBeGreaterThanD}},
        {"groove scheme 2 A above D",
         8,
         2,
         [](auto& r) { r.d = 100; },
         {kInvalidQnTurningSolidDefinitionLinearParameterAMustBeGreaterThanD}},
        {"groove F must be zero",
         8,
         0,
         [](auto& r) { r.f = 1; },
         {kInvalidQnTurningSolidDefinitionDefaultParameterMustBe0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Millimetre defaults, because the limits in the table, such as A - B = 30, are worked out
        // from them.
        qnTurningSolidRecord record = Defaults(c.insertType, c.type, 1);
        c.change(record);
        EXPECT_EQ(ErrorCodes([&] { Turning{record}; }), c.codes);
    }
}

TEST(TurningSolidDefinition, UnitChangeScalesLengthsOnly)
{
    // In scheme 3 of insert type 0, E = 60 and F = 30 are angles, so one solid shows both kinds of
    // parameter.
    Turning solid(Defaults(0, 3, 1));
    solid.ChangeUnits(kInch, false);
    const double f = 1.0 / 25.4;
    // The lengths are converted and not reloaded from the inch table: A becomes 100 / 25.4 = 3.937
    // and not the default 3.94. EXPECT_DOUBLE_EQ allows for the last bits of that calculation,
    // while the untouched angles below are compared exactly.
    EXPECT_DOUBLE_EQ(solid.GetParameterA(), 100 * f);
    EXPECT_DOUBLE_EQ(solid.GetParameterB(), 30 * f);
    EXPECT_DOUBLE_EQ(solid.GetParameterC(), 26 * f);
    EXPECT_DOUBLE_EQ(solid.GetParameterD(), 30 * f);
    EXPECT_DOUBLE_EQ(solid.GetHeight(), 10 * f);
    EXPECT_EQ(solid.GetParameterE(), 60.0);
    EXPECT_EQ(solid.GetParameterF(), 30.0);
    EXPECT_EQ(solid.GetUnits(), kInch);
    // The record remembers the units its defaults were chosen for.
    EXPECT_EQ(solid.GetRecord().units, 1);

    struct Case
    {
        int insertType;
        int type;
        // H has no flag because it is expected to scale as a length in all the cases below.
        std::vector<bool> angles; // D, E, F, G, I
    };
    const Case cases[] = {
        {0, 1, {false, true, false, false, false}}, {2, 0, {false, true, true, false, false}},
        {3, 9, {false, false, false, true, false}}, {1, 5, {true, false, false, false, false}},
        {1, 6, {false, true, false, false, false}}, {2, 8, {true, false, false, false, false}},
        {8, 1, {false, true, false, false, false}}, {8, 2, {false, false, false, false, false}},
        {4, 0, {false, true, false, false, false}}, {7, 8, {false, false, false, false, true}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.insertType) + "/" + std::to_string(c.type));
        const qnTurningSolidRecord before = Defaults(c.insertType, c.type, 1);
        Turning scaled(before);
        scaled.ChangeUnits(kInch, false);
        const qnTurningSolidRecord& after = scaled.GetRecord();
        // The table copies the numbers, so it has to be filled after ChangeUnits has run. Rows 0
        // to 4 stand for D, E, F, G and I, which means that "parameter 4" in a failure is I.
        const double values[5][2] = {{before.d, after.d},
                                     {before.e, after.e},
                                     {before.f, after.f},
                                     {before.g, after.g},
                                     {before.i, after.i}};
        // An angle must come back unchanged and a length multiplied by f, for example D = 6 of 8/2
        // becomes 0.236. A parameter whose default is 0 passes either way, so a flag tells
        // something only where the default is not zero.
        for (int k = 0; k < 5; ++k)
            EXPECT_DOUBLE_EQ(values[k][1], c.angles[k] ? values[k][0] : values[k][0] * f)
                << "parameter " << k;
        EXPECT_DOUBLE_EQ(after.h, before.h * f);
        EXPECT_DOUBLE_EQ(after.a, before.a * f);
    }
}

TEST(TurningSolidDefinition, GeometricQueriesAreNotImplemented)
{
    const Turning solid(kMm);
    // The whole text is compared, with class, method and final full stop; the adjacent wide
    // literals are joined into one string by the compiler. Whoever implements one of these queries
    // has to replace its expectation here.
    EXPECT_EQ(ErrorMessage([&] { solid.GetPlanarBoundingBox(); }),
              L"cadcam::qnTurningSolidDefinition<double>::GetPlanarBoundingBox: This method has not been "
              L"implemented yet.");
    EXPECT_EQ(ErrorMessage([&] { solid.GetBoundingBox3d(); }),
              L"cadcam::qnTurningSolidDefinition<double>::GetBoundingBox3d: This method has not been "
              L"implemented yet.");
    EXPECT_EQ(ErrorMessage([&] { solid.GetPlanarContour(); }),
              L"cadcam::qnTurningSolidDefinition<double>::GetPlanarContour: This method has not been "
              L"implemented yet.");
}

TEST(TurningSolidDefinition, InsertSizeCheck)
{
    // On success the result equals the scheme of the solid: 0 here and 8 for the 6/8 record below.
    EXPECT_EQ(Turning(kMm, 5).CheckInsertSize(1.0), 0);
    // Insert types 3 and 8 lie just outside the group 4 to 7, and they are refused whatever their
    // parameters are.
    EXPECT_EQ(ErrorCodes([] { Turning(kMm, 3).CheckInsertSize(10.0); }),
              std::vector<int>{kInvalidQnTurningSolidDefinitionInsertType});
    EXPECT_EQ(ErrorCodes([] { Turning(kMm, 8).CheckInsertSize(10.0); }),
              std::vector<int>{kInvalidQnTurningSolidDefinitionInsertType});

    qnTurningSolidRecord record = Defaults(6, 8, 1); // G = H = 3
    // G and H must be strictly less than half the insert size. Half of 6.0 is 3, which equals G
    // and is refused, while half of 6.0 + 1e-9 is just above 3 and passes.
    EXPECT_EQ(Turning(record).CheckInsertSize(6.0 + 1e-9), 8);
    EXPECT_EQ(ErrorCodes([&] { Turning(record).CheckInsertSize(6.0); }),
              std::vector<int>{kInvalidQnTurningSolidDefinitionLinearParameterGMustBeLessThanHalfOfInserts});
    // G = 1 now passes, so the same size 6.0 gets as far as H = 3. This shows that G is checked
    // before H; the lambda captures by reference and sees the new value.
    record.g = 1;
    EXPECT_EQ(ErrorCodes([&] { Turning(record).CheckInsertSize(6.0); }),
              std::vector<int>{kInvalidQnTurningSolidDefinitionLinearParameterHMustBeLessThanHalfOfInserts});
}

TEST(TurningSolidDefinition, ExtractorClonerAndHolderBuilder)
{
    const qnHolderDefinition<double> holder = MakeTurningHolder(4, kInch);
    EXPECT_EQ(holder.GetUnits(), kInch);
    qnTurningSolidDefinitionExtractor<double> extractor;
    // Before any visit the extractor already holds a solid of insert type 0. The holder uses type
    // 4 so that the visit makes a visible difference.
    EXPECT_EQ(extractor.GetResult().GetInsertType(), 0);
    holder.GetSolidDefinition().AcceptVisitor(extractor);
    EXPECT_EQ(extractor.GetResult().GetInsertType(), 4);
    EXPECT_EQ(extractor.GetResult().GetParameterA(), 3.94);
    EXPECT_EQ(holder.GetHeight(), 0.39);

    // The part holds a copy of its own.
    const qnHolderDefinition<double> copy(holder);
    // Different addresses prove that copying the holder clones its solid, so the two do not share
    // one object.
    EXPECT_NE(&copy.GetSolidDefinition(), &holder.GetSolidDefinition());
    EXPECT_EQ(copy.GetHeight(), 0.39);

    struct Case
    {
        const char* name;
        // AcceptVisitor is called on four unrelated types; wrapping the call in a function lets
        // one table hold them all.
        std::function<void(qnSolidDefinitionVisitorGetter<double>&)> accept;
        int code;
    };
    const qnRevolvedSolidDefinition<double> revolved(kMm);
    const qnWireSolidDefinition<double> wire(1, 1, kMm, 0);
    const qnMeshSolidDefinition<double> mesh(kMm);
    const qnExtrudedSolidDefinition<double> extruded(kMm);
    // The lambdas refer to the four solids above, which live until the end of the test and so
    // outlast the loop.
    const Case cases[] = {
        {"revolved", [&](auto& v) { revolved.AcceptVisitor(v); }, kCouldntHandleRevolvedSolidDefinition},
        {"wire", [&](auto& v) { wire.AcceptVisitor(v); }, kCouldntHandleWireSolidDefinition},
        {"mesh", [&](auto& v) { mesh.AcceptVisitor(v); }, kCouldntHandleMeshSolidDefinition},
        {"extruded", [&](auto& v) { extruded.AcceptVisitor(v); }, kCouldntHandleExtrudedSolidDefinition},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The extractor accepts turning solids alone and reports a separate code for each other
        // kind. A new one per case keeps an earlier visit from influencing the result.
        qnTurningSolidDefinitionExtractor<double> other;
        EXPECT_EQ(ErrorCodes([&] { c.accept(other); }), std::vector<int>{c.code});
    }
}
} // namespace turning_solid_definition_tests
