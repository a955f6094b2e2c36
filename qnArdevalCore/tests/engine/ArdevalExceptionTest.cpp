/*
 * Checks that the engine's exception turns a numeric code into a fixed text, and that it survives
 * being chained, copied and thrown. The first test walks a table of codes through the constructor
 * and then compares the catalogue's rows with a list expanded from the macro. The second puts an
 * earlier exception behind a new one and follows it through the full message, the clone and the
 * throw.
 */
#include <qnArdevalCore/engine/qnArdevalException.h>

#include <testsupport/CatalogueTestSupport.h>

#include <gtest/gtest.h>

#include <string>

namespace ardeval_exception_test
{
namespace
{
using Ardeval::qnArdevalException;

TEST(ArdevalException, CatalogueTexts)
{
    // Codes 3310 to 3321 and 3323 have their own text. The gap at 3322, the neighbours 3309 and
    // 3324, and 0 must fall back to the unknown text.
    const struct
    {
        int code;
        const wchar_t* text;
    } cases[] = {
        {3310, L"2d contour for revolved stock contains invalid element."},
        {3311, L"Contour with mix of arcs/lines and subcontours found."},
        {3312, L"2d contour for revolved stock is not continuous."},
        {3313, L"2d contour for revolved stock has self-intersections."},
        {3314, L"2d contour for revolved stock must satisfy y>=0."},
        {3315, L"2d contour for revolved stock may only be open at y=0."},
        {3316, L"found no end of infinite intersections (odd) when converting contour into revolved stock."},
        {3317, L"found no end of infinite intersections (even) when converting contour into revolved stock."},
        {3318, L"unidentified intersection type when converting contour into revolved stock."},
        {3319, L"Odd number of intersections when converting contour into revolved stock."},
        {3320, L"Could not determine intersection multiplicity."},
        {3321, L"SetStockRevolved: Could not process empty contour."},
        {3323, L"Found an open polyline. Cannot check if points are inside / outside of this polyline."},
        {3322, L"Unknown error."},
        {3309, L"Unknown error."},
        {0, L"Unknown error."},
        {3324, L"Unknown error."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.code);
        const qnArdevalException e(c.code);
        EXPECT_EQ(e.GetCode(), c.code);
        EXPECT_EQ(std::wstring(e.GetMessage()), std::wstring(c.text));
    }
    catalogue_test::ExpectWellFormed({QN_ARDEVAL_CATALOGUE(QN_CATALOGUE_ROW)},
                                     qnArdevalException::Catalogue());
}

TEST(ArdevalException, KeepsTheEarlierExceptionAndCopiesItself)
{
    const misc::qnException earlier(5, misc::qnstring(L"earlier"));
    const qnArdevalException e(3313, &earlier);
    const std::wstring full = e.GetFullMessage();
    // Position 0 means the exception's own text leads; the earlier one may stand anywhere after
    // it.
    EXPECT_EQ(full.find(L"2d contour for revolved stock has self-intersections."), 0u);
    EXPECT_NE(full.find(L"earlier"), std::wstring::npos);

    misc::qnAutoPointer<misc::qnException> clone = e.Clone();
    // A copy sliced to the base type would give null here. The assertion ends the test before the
    // clone is used further.
    ASSERT_NE(dynamic_cast<qnArdevalException*>(clone.Get()), nullptr);
    EXPECT_NE(clone.Get(), &e);
    EXPECT_EQ(clone->GetCode(), 3313);
    EXPECT_EQ(clone->GetMessage(), e.GetMessage());

    try
    {
        // Catching the derived type proves that Throw keeps it. The failure below is reached only
        // when Throw returns.
        e.Throw();
    }
    catch (const qnArdevalException& thrown)
    {
        EXPECT_EQ(thrown.GetCode(), 3313);
        return;
    }
    ADD_FAILURE() << "Throw did not throw the engine exception";
}
} // namespace
} // namespace ardeval_exception_test
