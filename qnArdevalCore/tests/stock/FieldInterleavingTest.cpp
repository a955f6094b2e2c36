/*
 * Checks the pair of division count and division number that picks one share of an interleaved
 * field. A table drives the constructor through refused and accepted pairs, and a second part
 * drives the setter on an existing object. Refusals are matched by their message.
 */
#include <qnArdevalCore/stock/FieldInterleaving.h>

#include <testsupport/GeometryTestSupport.h>

#include <gtest/gtest.h>

namespace field_interleaving_test
{
using Ardeval::FieldInterleaving;

TEST(FieldInterleaving, CountAndNumberAreChecked)
{
    const FieldInterleaving whole;
    EXPECT_EQ(1, whole.divisionCount);
    EXPECT_EQ(0, whole.divisionNumber);
    EXPECT_EQ(FieldInterleaving(1, 0), whole);

    struct Case
    {
        int count;
        int number;
        const wchar_t* error;
    };
    // Accepted pairs satisfy count >= 1 and 0 <= number < count, so 3 is the highest number for
    // four divisions and 2/2 is already refused.
    const Case cases[] = {
        {0, 0, L"Division-count smaller 1 in FieldInterleaving!"},
        {-3, 0, L"Division-count smaller 1 in FieldInterleaving!"},
        {2, 2, L"Division-number bigger than DivisionCount in FieldInterleaving!"},
        {2, -1, L"Division-number smaller than 0 in FieldInterleaving!"},
        {4, 3, nullptr},
        {1, 0, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.count) + "/" + std::to_string(c.number));
        if (c.error != nullptr)
        {
            geometry_test::ExpectRootMessage([&] { (void)FieldInterleaving(c.count, c.number); }, c.error);
            continue;
        }
        const FieldInterleaving interleaving(c.count, c.number);
        EXPECT_EQ(c.count, interleaving.divisionCount);
        EXPECT_EQ(c.number, interleaving.divisionNumber);
    }

    FieldInterleaving division(3, 1);
    geometry_test::ExpectRootMessage([&] { division.SetDivisionNumber(3); },
                                     L"Division-number bigger than DivisionCount in FieldInterleaving!");
    // The refused 3 must leave the old number 1 in place.
    EXPECT_EQ(1, division.divisionNumber);
    division.SetDivisionNumber(2);
    EXPECT_EQ(FieldInterleaving(3, 2), division);
    EXPECT_NE(FieldInterleaving(3, 1), division);
    EXPECT_NE(FieldInterleaving(4, 2), division);
}
} // namespace field_interleaving_test
