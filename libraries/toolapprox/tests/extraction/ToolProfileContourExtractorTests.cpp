// The profile contour extractor: what every tool kind yields, exact profiles,
// independent copies and the failures of the constructor.
#include "ApproximationTestSupport.h"
#include "ToolCases.h"

#include <toolapprox/qnToolProfileContourExtractor.h>

#include <cadcam/qnIsEqual.h>
#include <cadcam/qncadcamException.h>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace tool_profile_contour_extractor_tests
{
namespace
{
using namespace approxtest;
using namespace cadcam;

// The flags start from their defaults and one member is set through a pointer to member, so the
// same helper serves all four elements. The result selects a single element only because default
// flags select none.
qnToolElementFlags Only(bool qnToolElementFlags::*flag)
{
    qnToolElementFlags flags;
    flags.*flag = true;
    return flags;
}

// EveryToolKind queries one profile for each entry, so an element that is not listed here goes
// untested there.
const qnToolElementFlags kEachElement[] = {Only(&qnToolElementFlags::flute), Only(&qnToolElementFlags::shaft),
                                           Only(&qnToolElementFlags::arbor),
                                           Only(&qnToolElementFlags::holder)};

// Each kind ends in one of three ways: the constructor throws, the profile pointer is null, or it
// is set. Kinds that throw leave the loop body early through continue.
TEST(ToolProfileContourExtractor, EveryToolKind)
{
    for (const ToolKindCase& c : AllToolKinds())
    {
        SCOPED_TRACE(c.name);
        const ToolPointer tool = c.make();
        if (c.outcome == Outcome::NotVisited)
        {
            // Optic and turning tools are refused by the extractor, the others by the
            // creator.
            const bool refused =
                c.name == "optic diamond tool" || c.name.find("turning tool") != std::string::npos;
            // The extractor is built inside the lambda because its constructor does the work that
            // throws; no profile is asked for.
            const std::wstring message =
                ErrorMessage([&] { qnToolProfileContourExtractor extractor(*tool); });
            EXPECT_EQ(message, refused ? L"qnToolProfileContourExtractor: not implemented yet"
                                       : L"Visitor's method 'Visit' is not implemented.");
            // A refusal by the extractor is expected to give code 0, so the message checked above
            // is what identifies it. The creator's refusal has a code of its own.
            EXPECT_EQ(ErrorCode([&] { qnToolProfileContourExtractor extractor(*tool); }),
                      refused ? 0 : kVisitorsMethodVisitIsNotImplemented2020);
            continue;
        }
        // The abstract tool has its own error and must be dealt with before the extractor is built
        // in the open below, where an exception would end the loop and leave the later kinds
        // unchecked.
        if (c.name == "abstract tool")
        {
            EXPECT_EQ(ErrorMessage([&] { qnToolProfileContourExtractor extractor(*tool); }),
                      L"Can't extract contour from abstract tool.");
            continue;
        }
        const qnToolProfileContourExtractor extractor(*tool);
        for (const qnToolElementFlags& flags : kEachElement)
        {
            const misc::qnAutoPointer<Contour> profile = extractor.GetProfileContour(flags, false);
            // Only the pointer is tested, not the content: an element that a tool lacks may still
            // give a contour that is set but empty, as the laser's holder does further down.
            EXPECT_EQ(static_cast<bool>(profile), c.outcome != Outcome::Nothing);
        }
    }
}

// Typed tools take dimensions that are not finite; their profiles are refused
// with the revolved profile's error instead of stopping the process.
TEST(ToolProfileContourExtractor, DimensionsThatAreNotFiniteAreRefused)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A bad diameter or corner radius is reported as a radius, a bad tip angle as a height. The
    // factories capture nan and inf by reference, which holds because they run inside this
    // function.
    const struct
    {
        const char* name;
        std::function<ToolPointer()> make;
        std::wstring message;
    } cases[] = {
        {"end mill of diameter NaN", [&] { return Own(new qnEndMill(nan, Holder(), 30, 20, Arbor(), kMm)); },
         L"Invalid Radius in profile"},
        {"end mill of infinite diameter",
         [&] { return Own(new qnEndMill(inf, Holder(), 30, 20, Arbor(), kMm)); }, L"Invalid Radius in profile"},
        {"bull-nose mill of corner radius NaN",
         [&] { return Own(new qnBullMill(10, Holder(), 30, 15, Arbor(), nan, Extender(10, 15, kMm), kMm)); },
         L"Invalid Radius in profile"},
        {"drill of tip angle NaN", [&] { return Own(new qnDrill(10, Holder(), 30, 15, Arbor(), nan, kMm)); },
         L"Invalid Height in profile"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The tool is made outside the checked lambda, so its own constructor has to accept the
        // value and the expected error can come only from the extractor.
        const ToolPointer tool = c.make();
        EXPECT_EQ(ErrorMessage([&] { qnToolProfileContourExtractor extractor(*tool); }), c.message);
    }
}

TEST(ToolProfileContourExtractor, ExactProfileOfTheEndMill)
{
    // Diameter 10 gives radius 5. The flute runs from height 0 to 20 and the shaft from 20 to 30.
    const qnEndMill tool(10, Holder(), 30, 20, Arbor(), kMm);
    const qnToolProfileContourExtractor extractor(tool);
    const misc::qnAutoPointer<Contour> flute =
        extractor.GetProfileContour(Only(&qnToolElementFlags::flute), false);
    ASSERT_TRUE(flute);
    // The profile goes from the axis outwards and then up. It is not closed back to the axis at
    // height 20. The tolerance 0.0 demands the exact coordinates.
    ExpectVertices(*flute, {{0, 0}, {5, 0}, {5, 20}}, 0.0);
    const misc::qnAutoPointer<Contour> shaft =
        extractor.GetProfileContour(Only(&qnToolElementFlags::shaft), false);
    // Joined to an empty target, the shaft starts on the axis.
    ExpectVertices(*shaft, {{0, 20}, {5, 20}, {5, 30}}, 0.0);
}

TEST(ToolProfileContourExtractor, LaserGivesTheEndMillOfItsDiameter)
{
    // The tool is a temporary that is gone after this statement, while the profiles are fetched
    // later, so the extractor must not need the tool once it is built. Diameter 6 and length 40
    // give radius 3 and a top at 40.
    const qnToolProfileContourExtractor laser(qnWireTool(6.0f, 40.0f, kMm, false));
    ExpectVertices(*laser.GetProfileContour(Only(&qnToolElementFlags::flute), false),
                   {{0, 0}, {3, 0}, {3, 40}}, 0.0);
    // A laser does have an approximation, so its missing holder is an empty contour and not a null
    // pointer.
    EXPECT_TRUE(laser.GetProfileContour(Only(&qnToolElementFlags::holder), false)->empty());
    const qnToolProfileContourExtractor wire(qnWireTool(6.0f, 40.0f, kMm, true));
    // With the last argument true the same dimensions give no approximation at all, and the
    // pointer itself is null.
    EXPECT_FALSE(wire.GetProfileContour(Only(&qnToolElementFlags::flute), false));
}

TEST(ToolProfileContourExtractor, CopiesAreEqualAndIndependent)
{
    const qnBullMill tool;
    const qnToolProfileContourExtractor extractor(tool);
    const qnToolElementFlags flags = Only(&qnToolElementFlags::flute);
    const misc::qnAutoPointer<Contour> first = extractor.GetProfileContour(flags, false);
    const misc::qnAutoPointer<Contour> second = extractor.GetProfileContour(flags, false);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.Get(), second.Get());
    // A count of 1 shows that the extractor keeps no reference to the contour it hands out, so the
    // caller is its only owner.
    EXPECT_EQ(first.GetRefCount(), 1);
    EXPECT_TRUE(qnIsEqual::Check(*first, *second));

    // Reversing the members of one in place leaves the other as it was.
    const std::vector<Ends> before = Pieces(*second);
    first->Reverse();
    // Reverse would show geometry objects shared between the copies; the added line would show a
    // shared list.
    first->AddGeometry(Line(P2(0, 0), P2(1, 1)));
    const std::vector<Ends> after = Pieces(*second);
    // The sizes must agree before the loop indexes both vectors with the same i.
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i)
    {
        ExpectNear(after[i].start, before[i].start, 0.0);
        ExpectNear(after[i].end, before[i].end, 0.0);
    }
    // A fresh copy still equals the untouched one, so changing the first did not reach the
    // extractor's own data either.
    EXPECT_TRUE(qnIsEqual::Check(*second, *extractor.GetProfileContour(flags, false)));
}

TEST(ToolProfileContourExtractor, NoFlagGivesAnEmptyContour)
{
    // The braces matter: with qnEndMill() in their place the line would declare a function instead
    // of an object.
    const qnToolProfileContourExtractor extractor(qnEndMill{});
    const misc::qnAutoPointer<Contour> none = extractor.GetProfileContour(qnToolElementFlags(), false);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

TEST(ToolProfileContourExtractor, StackedElements)
{
    const qnEndMill tool(10, Holder(), 30, 20, Arbor(), kMm);
    const qnToolProfileContourExtractor extractor(tool);
    // With the second argument true a lone arbor is moved down to stand at height 0; with false it
    // stays at 30, where the shaft ends.
    const misc::qnAutoPointer<Contour> arbor =
        extractor.GetProfileContour(Only(&qnToolElementFlags::arbor), true);
    EXPECT_NEAR(arbor->GetBoundingBox().min.y, 0.0, 1e-12);
    const misc::qnAutoPointer<Contour> placed =
        extractor.GetProfileContour(Only(&qnToolElementFlags::arbor), false);
    EXPECT_NEAR(placed->GetBoundingBox().min.y, 30.0, 1e-12);
}

// The error arises in the constructor, not in a later GetProfileContour call, so an extractor that
// exists has its approximation built.
TEST(ToolProfileContourExtractor, ApproximationFailuresLeaveTheConstructor)
{
    // A generic revolved tool without a shaft fails while its approximation is
    // built.
    EXPECT_EQ(ErrorMessage([] { qnToolProfileContourExtractor extractor(qnGenericRevolvedTool{}); }),
              L"Accessing QN_NULL pointer");
}
} // namespace
} // namespace tool_profile_contour_extractor_tests
