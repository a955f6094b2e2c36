// The findings of a stock-to-stock comparison: texts joined by "; " and the
// verdict moved only towards "different".
#include <qnArdevalCore/comparison/qnvTestCompareResult.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace test_compare_result_test
{
using Ardeval::qnvTestCompare::Result;

// Each row feeds a default-constructed Result a sequence of findings and checks its text and both
// flags. A tolerated finding clears only identical, a difference clears withinTolerance as well,
// and no later finding sets a flag back to true.
TEST(TestCompareResult, FindingsJoinAndTheVerdictOnlyWorsens)
{
    enum Kind
    {
        Difference,
        Tolerated
    };
    struct Case
    {
        const char* name;
        std::vector<std::pair<Kind, const wchar_t*>> findings;
        const wchar_t* message;
        bool identical;
        bool withinTolerance;
    };
    // The flags depend on the kind of finding and not on its text: an empty text still clears them
    // but adds neither text nor separator. So "a", "" and "b" give "a; b", not "a; ; b".
    const Case cases[] = {
        {"nothing", {}, L"", true, true},
        {"an empty difference", {{Difference, L""}}, L"", false, false},
        {"an empty tolerated one", {{Tolerated, L""}}, L"", false, true},
        {"tolerated", {{Tolerated, L"a"}}, L"a", false, true},
        {"tolerated, then a difference", {{Tolerated, L"a"}, {Difference, L"b"}}, L"a; b", false, false},
        {"a difference, then tolerated", {{Difference, L"a"}, {Tolerated, L"b"}}, L"a; b", false, false},
        {"an empty one adds no separator", {{Difference, L"a"}, {Difference, L""}, {Difference, L"b"}}, L"a; b",
         false, false},
        {"tolerated twice", {{Tolerated, L"a"}, {Tolerated, L"b"}}, L"a; b", false, true},
    };
    for (const Case& c : cases)
    {
        // Findings accumulate in a Result, so each row needs its own.
        Result result;
        for (const auto& finding : c.findings)
        {
            const misc::qnstring text(finding.second);
            if (finding.first == Difference)
                result.AddDifference(text);
            else
                result.AddWithinTolerance(text);
        }
        EXPECT_EQ(result.message, std::wstring(c.message)) << c.name;
        EXPECT_EQ(result.identical, c.identical) << c.name;
        EXPECT_EQ(result.withinTolerance, c.withinTolerance) << c.name;
    }
    // Constructing from a text counts as a difference: both flags start false, whereas the
    // "nothing" row shows them true after default construction.
    const Result explained(misc::qnstring(L"Different number of nails: 1 != 2"));
    EXPECT_FALSE(explained.identical);
    EXPECT_FALSE(explained.withinTolerance);
    EXPECT_EQ(explained.message, std::wstring(L"Different number of nails: 1 != 2"));
}
} // namespace test_compare_result_test
