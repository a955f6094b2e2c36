/*
 * Checks how a measurable object changes its unit, which scale factors apply between units, and
 * how the exceptions of the measures library carry codes, texts and earlier errors. A recording
 * subclass notes the arguments of a Scale call together with the unit held at that moment, so the
 * tests can see the order of steps inside ChangeUnits. A shared helper compares both the code and
 * the text of an expected failure. The tests build their own objects and share no state.
 */
#include <testsupport/CatalogueTestSupport.h>

#include <measures/qnMeasurable.h>
#include <measures/qnmeasuresException.h>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace measurable_tests
{
namespace
{
using measures::qnMeasurable;
using Units = measures::qnUnitsFactory::Units;
constexpr Units kMm = measures::qnUnitsFactory::Millimeters;
constexpr Units kInch = measures::qnUnitsFactory::Inches;

// Records every Scale call and the unit held at that moment.
class RecordingMeasurable : public qnMeasurable
{
public:
    struct Call
    {
        Units newUnits;
        double factor;
        Units heldUnits;
    };

    explicit RecordingMeasurable(Units units) : qnMeasurable(units) {}

    void Scale(const Units& newUnits, const double& factor) override
    {
        calls.push_back({newUnits, factor, GetUnits()});
        // The call is recorded before the throw, and length changes only after it, so a failing
        // Scale leaves length as it was.
        if (failScale)
            throw std::runtime_error("scale failed");
        length *= factor;
    }

    std::vector<Call> calls;
    // 254 mm is exactly 10 inches, which gives the round trip test a round number to compare with.
    double length = 254.0;
    bool failScale = false;
};

void ExpectMeasuresCode(const std::function<void()>& call, std::int32_t code, const wchar_t* text)
{
    try
    {
        call();
        // Reached when the call returns normally. An exception of another type is not caught here
        // and fails the test through the framework.
        ADD_FAILURE() << "no exception";
    }
    catch (const qnmeasuresException& e)
    {
        EXPECT_EQ(e.GetCode(), code);
        // Wrapped in a wstring so that the characters are compared, not the pointers.
        EXPECT_EQ(std::wstring(e.GetMessage()), text);
    }
}

TEST(MeasurableTest, ConstructorChecksTheUnit)
{
    EXPECT_EQ(RecordingMeasurable(kMm).GetUnits(), kMm);
    EXPECT_EQ(RecordingMeasurable(kInch).GetUnits(), kInch);
    // Values outside the two units must be rejected on construction, before an object exists.
    for (int bad : {0, 3, -1})
        ExpectMeasuresCode([bad] { RecordingMeasurable m(static_cast<Units>(bad)); }, measures::kUnknownUnits,
                           L"Unknown Units");
}

struct ChangeCase
{
    Units from;
    Units to;
    bool keepValues;
    double factor;
};

TEST(MeasurableTest, ChangeUnitsCallsScaleWithTheFactor)
{
    // The unit changes in all four rows. With keepValues set the numbers stay, so Scale still runs
    // but with factor 1.0.
    const ChangeCase cases[] = {
        {kMm, kInch, false, 1.0 / 25.4},
        {kInch, kMm, false, 25.4},
        {kMm, kInch, true, 1.0},
        {kInch, kMm, true, 1.0},
    };
    for (const ChangeCase& c : cases)
    {
        RecordingMeasurable m(c.from);
        m.ChangeUnits(c.to, c.keepValues);
        ASSERT_EQ(m.calls.size(), 1u);
        EXPECT_EQ(m.calls[0].newUnits, c.to);
        // Compared exactly, so the factor must be the same double that 1.0 / 25.4 yields, not a
        // nearby one.
        EXPECT_EQ(m.calls[0].factor, c.factor);
        EXPECT_EQ(m.calls[0].heldUnits, c.from) << "Scale must run before the unit is stored";
        EXPECT_EQ(m.GetUnits(), c.to);
    }
    EXPECT_EQ(1.0 / 25.4, 0.03937007874015748);
}

TEST(MeasurableTest, SameUnitCallsNothing)
{
    for (bool keep : {false, true})
    {
        RecordingMeasurable m(kMm);
        m.ChangeUnits(kMm, keep);
        EXPECT_TRUE(m.calls.empty());
        EXPECT_EQ(m.length, 254.0);
    }
}

TEST(MeasurableTest, InvalidTargetKeepsTheOldUnit)
{
    for (int bad : {0, 3})
    {
        RecordingMeasurable m(kInch);
        // The lambda holds m by reference, so the checks below look at the very object whose
        // change was refused.
        ExpectMeasuresCode([&m, bad] { m.ChangeUnits(static_cast<Units>(bad), false); },
                           measures::kUnknownUnits, L"Unknown Units");
        EXPECT_EQ(m.GetUnits(), kInch);
        EXPECT_TRUE(m.calls.empty());
    }
}

TEST(MeasurableTest, FailingScaleKeepsTheOldUnit)
{
    RecordingMeasurable m(kMm);
    m.failScale = true;
    EXPECT_THROW(m.ChangeUnits(kInch, false), std::runtime_error);
    EXPECT_EQ(m.GetUnits(), kMm);
}

TEST(MeasurableTest, RoundTripRescalesLengths)
{
    RecordingMeasurable m(kMm);
    m.ChangeUnits(kInch, false);
    // 254 * (1 / 25.4) may be off in the last bits, hence the comparison that allows a few units
    // of rounding.
    EXPECT_DOUBLE_EQ(m.length, 10.0);
    m.ChangeUnits(kMm, false);
    EXPECT_DOUBLE_EQ(m.length, 254.0);

    // Starts in inches while m is back in millimetres, so the check shows that assignment takes
    // over the unit.
    RecordingMeasurable copy(kInch);
    copy = m;
    EXPECT_EQ(copy.GetUnits(), kMm);
}

TEST(ScaleFactorTest, Pairs)
{
    EXPECT_EQ(measures::GetScaleFactor(kInch, kInch), 1.0);
    EXPECT_EQ(measures::GetScaleFactor(kMm, kMm), 1.0);
    EXPECT_EQ(measures::GetScaleFactor(kInch, kMm), 25.4);
    EXPECT_EQ(measures::GetScaleFactor(kMm, kInch), 1.0 / 25.4);
    EXPECT_EQ(measures::GetInchToMmFactor(), 25.4);
    EXPECT_EQ(measures::GetMmToInchFactor(), 1.0 / 25.4);
    // An unknown unit on either side gives the scale factor error here, not the unknown unit error
    // of the constructor.
    ExpectMeasuresCode([] { measures::GetScaleFactor(kMm, static_cast<Units>(3)); },
                       measures::kUndefinedScaleFactor, L"Undefined ScaleFactor");
    ExpectMeasuresCode([] { measures::GetScaleFactor(static_cast<Units>(0), kInch); },
                       measures::kUndefinedScaleFactor, L"Undefined ScaleFactor");
    EXPECT_EQ(measures::UnitsFromMetricFlag(true), kMm);
    EXPECT_EQ(measures::UnitsFromMetricFlag(false), kInch);
}

TEST(qnmeasuresExceptionTest, UnknownCodeAndCopies)
{
    // Code 7 has no text of its own and falls back to the general one.
    const qnmeasuresException unknown(7);
    EXPECT_EQ(unknown.GetCode(), 7);
    EXPECT_EQ(std::wstring(unknown.GetMessage()), L"Unknown error.");

    const misc::qnException previous(3, misc::qnstring(L"before"));
    const qnmeasuresException e(measures::kUndefinedScaleFactor, &previous);
    ASSERT_EQ(e.GetChain().size(), 1u);
    EXPECT_EQ(e.GetChain()[0].first, 3);

    misc::qnAutoPointer<misc::qnException> target;
    // Both forms of Clone must keep the derived type, and the first also the chain.
    e.Clone(target);
    ASSERT_FALSE(target.IsNull());
    EXPECT_NE(dynamic_cast<const qnmeasuresException*>(target.Get()), nullptr);
    EXPECT_EQ(target->GetChain(), e.GetChain());
    EXPECT_NE(dynamic_cast<const qnmeasuresException*>(e.Clone().Get()), nullptr);

    // Throwing through a reference to the base must still raise the derived type, so handlers for
    // it match.
    const misc::qnException& asRoot = e;
    EXPECT_THROW(asRoot.Throw(), qnmeasuresException);
}
TEST(MeasuresCatalogue, NamedCodes)
{
    catalogue_test::ExpectWellFormed({QN_MEASURES_CATALOGUE(QN_CATALOGUE_ROW)},
                                     qnmeasuresException::Catalogue());
    // Pins the numbers themselves, so renumbering the codes shows up here.
    EXPECT_EQ(measures::kUnknownUnits, 2141);
    EXPECT_EQ(measures::kUndefinedScaleFactor, 2146);
    EXPECT_EQ(std::wstring(qnmeasuresException(measures::kUnknownUnits).GetMessage()), L"Unknown Units");
}
} // namespace
} // namespace measurable_tests
