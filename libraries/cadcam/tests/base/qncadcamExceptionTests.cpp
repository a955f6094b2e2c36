#include <testsupport/CatalogueTestSupport.h>

#include <cadcam/qnWMException.h>
#include <cadcam/qncadcamException.h>

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

namespace qncadcam_exception_tests
{
namespace
{
struct CodeText
{
    std::int32_t code;
    const wchar_t* text;
};

const CodeText kSamples[] = {
    {2019, L"QNGL binary marker not found. Cannot process this file."},
    {2020, L"Visitor's method 'Visit' is not implemented."},
    {2022, L"Visitor's method 'Visit' is not implemented."},
    {2023,
     L"Invalid backwards move at the same Y detected in tool profile.Consecutive points at the same Y must "
     L"have increasing X values."},
    {2056, L"Invalid qnTurningSolidDefinition angle parameter F must be between 0 and 360 degrees."},
    {2270, L"Invalid qnTurningSolidDefinition angle parameter F must be between 0 and 360 degrees."},
    {2147, L"Outside diameter must be > 0 "},
    {2153, L"Shoulder length must be > cornerRadius*(1-sin(taperAngle))"},
    {2189, L"Can't normalize null vector."},
    {2192, L"Can't calculate area of unclosed polyline"},
    {2229, L"Empty contour doesn't have start/end points"},
    {2231, L"Invalid arbor definition as tool shaft part"},
    {2315, L"Corner radius fillet is not fitting inside barrel"},
    {2316, L"Couldn't construct a qnLolMill object"},
    {3507, L"Found word 'end' but not detected any of \n keywords' : 'end solid', 'end loop' ,'end facet' "},
    {6251, L"Unknown keyword!"},
    {7108, L"Determinant is zero, cannot find matrix inverse"},
    {9999, L"Memory requirements exceeded available memory."},
    // Codes without a row keep the code and say so.
    {2230, L"Unknown error."},
    {2018, L"Unknown error."},
    {0, L"Unknown error."},
    {-1, L"Unknown error."},
    {10000, L"Unknown error."},
};

TEST(qncadcamExceptionTest, CodesGiveTheirCatalogueTexts)
{
    for (const CodeText& sample : kSamples)
    {
        const qncadcamException e(sample.code);
        EXPECT_EQ(e.GetCode(), sample.code);
        EXPECT_EQ(std::wstring(e.GetMessage()), std::wstring(sample.text)) << "code " << sample.code;
        EXPECT_TRUE(e.GetChain().empty());
    }
}

TEST(qncadcamExceptionTest, CatalogueIsSortedAndComplete)
{
    const misc::qnMessageCatalogue& catalogue = qncadcamException::Catalogue();
    EXPECT_EQ(catalogue.Size(), 273u);
    const misc::qnCatalogueEntry* previous = nullptr;
    for (const misc::qnCatalogueEntry& entry : catalogue)
    {
        if (previous != nullptr)
        {
            EXPECT_LT(previous->code, entry.code);
        }
        previous = &entry;
    }
    EXPECT_NE(std::wstring(catalogue.Find(2315)), std::wstring(catalogue.Find(2316)));
}

TEST(qncadcamExceptionTest, NamedCodes)
{
    catalogue_test::ExpectWellFormed({QN_CADCAM_CATALOGUE(QN_CATALOGUE_ROW)}, qncadcamException::Catalogue());

    // Names come from the texts; a text that stands twice gives names with the code.
    EXPECT_EQ(cadcam::kInvalidFluteLength, 2103);
    EXPECT_EQ(cadcam::kCantNormalizeNullVector, 2189);
    EXPECT_EQ(cadcam::kEmptyContourCantBeCheckedForCloseness, 2190);
    EXPECT_EQ(cadcam::kVisitorsMethodVisitIsNotImplemented2020, 2020);
    EXPECT_EQ(cadcam::kVisitorsMethodVisitIsNotImplemented2022, 2022);
    EXPECT_EQ(cadcam::kTipAngleMustBeAtLeast1AndAtMost180, 2113);
    EXPECT_EQ(std::wstring(qncadcamException(cadcam::kInvalidFluteLength).GetMessage()),
              L"Invalid flute length");

    // Codes thrown without a row of their own keep "Unknown error.".
    const std::int32_t withoutText[] = {
#define QN_WITHOUT_TEXT(code, name) cadcam::name,
        QN_CADCAM_CODES_WITHOUT_TEXT(QN_WITHOUT_TEXT)
#undef QN_WITHOUT_TEXT
    };
    EXPECT_EQ(std::vector<std::int32_t>(std::begin(withoutText), std::end(withoutText)),
              (std::vector<std::int32_t>{2230, 2251, 2279, 2336}));
    for (const std::int32_t code : withoutText)
    {
        EXPECT_EQ(qncadcamException::Catalogue().Find(code), nullptr) << code;
        EXPECT_EQ(std::wstring(qncadcamException(code).GetMessage()), L"Unknown error.") << code;
    }
}

TEST(qnWMExceptionTest, NamedCodes)
{
    catalogue_test::ExpectWellFormed({QN_WM_CATALOGUE(QN_CATALOGUE_ROW)}, qnWMException::Catalogue());
    EXPECT_EQ(cadcam::kUnknownException, 0);
    EXPECT_EQ(cadcam::kContourTriangulationError, 7053);
    EXPECT_EQ(std::wstring(qnWMException(cadcam::kNegativePolynomDegree).GetMessage()),
              L"Negative Polynom degree");
}

TEST(qncadcamExceptionTest, PreviousExceptionJoinsTheChain)
{
    const misc::qnException root(42, misc::qnstring(L"inner failure"));
    const qncadcamException middle(2189, &root);
    const qncadcamException outer(2216, &middle);

    EXPECT_EQ(std::wstring(outer.GetMessage()), L"Can't close this polyline");
    ASSERT_EQ(outer.GetChain().size(), 2u);
    EXPECT_EQ(outer.GetChain()[0].first, 2189);
    EXPECT_EQ(std::wstring(outer.GetChain()[0].second), L"Can't normalize null vector.");
    EXPECT_EQ(outer.GetChain()[1].first, 42);
    EXPECT_EQ(std::wstring(outer.GetChain()[1].second), L"inner failure");
    EXPECT_EQ(std::wstring(outer.GetFullMessage()),
              L"Can't close this polyline:\n Can't normalize null vector.:\n  inner failure");
}

TEST(qncadcamExceptionTest, ThrowAndCloneKeepTheClass)
{
    const misc::qnException root(7, misc::qnstring(L"root"));
    const qncadcamException original(2192, &root);
    const misc::qnException& asRoot = original;

    EXPECT_THROW(
        {
            try
            {
                asRoot.Throw();
            }
            catch (const qncadcamException& caught)
            {
                EXPECT_EQ(caught.GetCode(), 2192);
                throw;
            }
        },
        qncadcamException);

    const misc::qnAutoPointer<misc::qnException> copy = asRoot.Clone();
    ASSERT_FALSE(copy.IsNull());
    EXPECT_NE(dynamic_cast<const qncadcamException*>(copy.Get()), nullptr);
    EXPECT_EQ(copy->GetCode(), 2192);
    EXPECT_EQ(std::wstring(copy->GetMessage()), std::wstring(original.GetMessage()));
    EXPECT_EQ(copy->GetChain(), original.GetChain());
}
} // namespace
} // namespace qncadcam_exception_tests
