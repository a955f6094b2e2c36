#include <testsupport/CatalogueTestSupport.h>

#include <misc/qnException.h>
#include <misc/qnRangeException.h>
#include <misc/qnmiscException.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace exception_test
{
using misc::qnException;
using misc::qnstring;

namespace
{
template <typename Caught> Caught CatchThrown(const qnException& e)
{
    try
    {
        e.Throw();
    }
    catch (const Caught& caught)
    {
        return caught;
    }
    catch (...)
    {
    }
    ADD_FAILURE() << "Throw did not keep the class";
    throw std::logic_error("unreachable");
}
} // namespace

TEST(Exception, ChainTakesPreviousThenItsChain)
{
    const qnException c(3, qnstring(L"C"));
    const qnException b(2, qnstring(L"B"), &c);
    const qnException a(1, qnstring(L"A"), &b);
    const qnException m(0, qnstring(L"M"), &a);

    ASSERT_EQ(m.GetChain().size(), 3u);
    EXPECT_EQ(m.GetChain()[0].first, 1);
    EXPECT_EQ(m.GetChain()[0].second, L"A");
    EXPECT_EQ(m.GetChain()[1].second, L"B");
    EXPECT_EQ(m.GetChain()[2].first, 3);
    EXPECT_EQ(m.GetFullMessage(), L"M:\n A:\n  B:\n   C");
}

TEST(Exception, FullMessageWithoutChainHasNoColon)
{
    const qnException e(0, qnstring(L"plain"));
    EXPECT_TRUE(e.GetChain().empty());
    EXPECT_EQ(e.GetFullMessage(), L"plain");
}

TEST(Exception, CopiesAreDeepAndDropTheNarrowCopy)
{
    qnstring text(L"message");
    text.SetNarrowCopyForTest("stale");
    auto* previous = new qnException(7, qnstring(L"before"));
    qnException e(1, text, previous);
    delete previous; // the chain keeps its own copy

    const qnException copy(e);
    EXPECT_EQ(copy.GetMessage(), L"message");
    EXPECT_TRUE(copy.GetMessage().NarrowCopy().empty());
    EXPECT_TRUE(e.GetMessage().NarrowCopy().empty());
    ASSERT_EQ(copy.GetChain().size(), 1u);
    EXPECT_EQ(copy.GetChain()[0].second, L"before");
}

TEST(Exception, ThrowAndCloneKeepTheDerivedClass)
{
    const misc::qnIdxRangeException<std::size_t> idx(4, 7);
    const qnException& asRoot = idx;
    const auto thrown = CatchThrown<misc::qnIdxRangeException<std::size_t>>(asRoot);
    EXPECT_EQ(thrown.GetIndex(), 7u);
    EXPECT_EQ(thrown.GetMaxIndex(), 4u);

    misc::qnAutoPointer<qnException> clone = asRoot.Clone();
    EXPECT_EQ(clone.GetRefCount(), 1);
    auto* typed = dynamic_cast<misc::qnIdxRangeException<std::size_t>*>(clone.Get());
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->GetMessage(), idx.GetMessage());

    const misc::qnRangeException<double> range(0.0, 10.0, 11.0);
    const auto rangeThrown = CatchThrown<misc::qnRangeException<double>>(range);
    EXPECT_EQ(rangeThrown.GetValue(), 11.0);
    EXPECT_NE(dynamic_cast<misc::qnRangeException<double>*>(static_cast<const qnException&>(range).Clone().Get()),
              nullptr);

    const misc::qnMathException math(qnstring(L"3x4"), 1);
    EXPECT_NE(dynamic_cast<misc::qnMathException*>(static_cast<const qnException&>(math).Clone().Get()), nullptr);
    const auto mathThrown = CatchThrown<misc::qnMathException>(math);
    EXPECT_EQ(mathThrown.GetKind(), 1);
}

TEST(Exception, IndexRangeMessage)
{
    const misc::qnIdxRangeException<std::size_t> e(4, 7);
    EXPECT_EQ(e.GetCode(), 0);
    EXPECT_EQ(e.GetMessage(), L"Index out of bounds. Max index accepted: 4, index given: 7.");
    const misc::qnIdxRangeException<std::size_t> big(std::numeric_limits<std::size_t>::max(), 0);
    EXPECT_EQ(big.GetMessage(), L"Index out of bounds. Max index accepted: 18446744073709551615, index given: 0.");
}

TEST(Exception, ValueRangeKindsAndMessages)
{
    struct Case
    {
        double value;
        std::int32_t kind;
        const wchar_t* message;
    };
    const Case cases[] = {
        {5.0, 2, L"Given value (5.000000) is out of range (0.000000 , 10.000000)"},
        {-1.0, 1, L"Given value (-1.000000) is less than allowed min value (0.000000)"},
        {11.0, 0, L"Given value (11.000000) is greater than allowed max value (10.000000)"},
        {std::nan(""), 2, L"Given value (nan) is out of range (0.000000 , 10.000000)"},
    };
    for (const Case& c : cases)
    {
        const misc::qnRangeException<double> e(0.0, 10.0, c.value);
        EXPECT_EQ(e.GetRangeKind(), c.kind) << c.value;
        EXPECT_EQ(e.GetMessage(), c.message) << c.value;
        EXPECT_EQ(e.GetCode(), 0);
    }
    const misc::qnRangeException<float> withPrecision(0.0f, 1.5f, 2.0f, 2);
    EXPECT_EQ(withPrecision.GetMessage(), L"Given value (2.00) is greater than allowed max value (1.50)");
}

TEST(Exception, AdHocMessageNamesTheOperation)
{
    EXPECT_EQ(misc::MakeErrorMessage("N::C::Operation", qnstring(L"went wrong")), L"N::C::Operation: went wrong");
}

TEST(MiscCatalogue, CodesToTexts)
{
    struct Case
    {
        std::int32_t code;
        const wchar_t* text;
    };
    const Case cases[] = {
        {10012, L"Unexpected end of input stream!"},
        {2018, L"Unexpected end of binary log stream!"},
        {2576, L"Conversion from value to string failed"},
        {6000, L"USER_BREAK"},
        {7113, L"Determinant is zero, cannot find matrix inverse"},
        {10013, L"Conversion to ascii failed"},
        {1, L"Unknown error."},
        {7102, L"Unknown error."},
    };
    for (const Case& c : cases)
    {
        const qnmiscException e(c.code);
        EXPECT_EQ(e.GetCode(), c.code);
        EXPECT_EQ(e.GetMessage(), c.text) << c.code;
        EXPECT_TRUE(e.GetChain().empty());
    }
}

TEST(MiscCatalogue, TableIsSortedAndUnique)
{
    const misc::qnMessageCatalogue& cat = qnmiscException::Catalogue();
    for (const auto* it = cat.begin(); it + 1 < cat.end(); ++it)
        EXPECT_LT(it->code, (it + 1)->code);
}

TEST(MiscCatalogue, NamedCodes)
{
    catalogue_test::ExpectWellFormed({QN_MISC_CATALOGUE(QN_CATALOGUE_ROW)}, qnmiscException::Catalogue());
    EXPECT_EQ(misc::kUnexpectedEndOfInputStream, 10012);
    EXPECT_EQ(misc::kUnexpectedEndOfBinaryLogStream, 2018);
    EXPECT_EQ(misc::kRequestedFileCouldntBeLoaded, 3601);
    EXPECT_EQ(misc::kUserBreak, 6000);
    EXPECT_EQ(qnmiscException(misc::kUserBreak).GetMessage(), L"USER_BREAK");

    // The math kinds in kind order, each with a code of the general catalogue
    // whose text its prefix begins like.
    struct Kind
    {
        std::int32_t kind;
        std::int32_t value;
        std::wstring prefix;
        std::int32_t code;
    };
    const Kind kinds[] = {
#define QN_KIND_ROW(kind, name, prefix, code) {kind, misc::qnMathException::name, prefix, misc::code},
        QN_MATH_KINDS(QN_KIND_ROW)
#undef QN_KIND_ROW
    };
    ASSERT_EQ(sizeof(kinds) / sizeof(kinds[0]), 9u);
    for (std::int32_t k = 0; k < 9; ++k)
    {
        SCOPED_TRACE(k);
        EXPECT_EQ(kinds[k].kind, k);
        EXPECT_EQ(kinds[k].value, k);
        ASSERT_NE(qnmiscException::Catalogue().Find(kinds[k].code), nullptr);
        const std::wstring text = qnmiscException::Catalogue().Find(kinds[k].code);
        EXPECT_EQ(kinds[k].prefix.compare(0, 6, text, 0, 6), 0);
        const misc::qnMathException e(qnstring(L"d"), k);
        EXPECT_EQ(e.GetCode(), kinds[k].code);
        EXPECT_EQ(e.GetMessage(), kinds[k].prefix + L"d");
    }
    EXPECT_EQ(misc::qnMathException::SingularMatrix, 7);
    EXPECT_EQ(misc::kDeterminantIsZeroCannotFindMatrixInverse, 7113);
}

TEST(MiscCatalogue, PreviousJoinsTheChain)
{
    const qnException inner(5, qnstring(L"inner"));
    const qnException outer(4, qnstring(L"outer"), &inner);
    const qnmiscException e(2018, &outer);
    EXPECT_EQ(e.GetMessage(), L"Unexpected end of binary log stream!");
    ASSERT_EQ(e.GetChain().size(), 2u);
    EXPECT_EQ(e.GetChain()[0].first, 4);
    EXPECT_EQ(e.GetChain()[1].second, L"inner");
}

TEST(MiscCatalogue, MemoryAndMathExceptions)
{
    const misc::qnMemoryException mem(100);
    EXPECT_EQ(mem.GetCode(), 0);
    EXPECT_EQ(mem.GetMessage(), L"Allocation of 100 bytes failed.");
    EXPECT_EQ(mem.GetRequestedSize(), 100u);

    struct Case
    {
        std::int32_t kind;
        std::int32_t code;
        const wchar_t* message;
    };
    const Case cases[] = {
        {1, 7110, L"Matrix not square: 3x4"},
        {3, 7104, L"Incompatible matrices: 3x4"},
        {7, 7113, L"Determinant is zero, cannot find matrix inverse: 3x4"},
        {12, 7100, L"Undefined MATH EXCEPTION TYPE!!! Please review qnMathException: 3x4"},
        {-1, 7100, L"Undefined MATH EXCEPTION TYPE!!! Please review qnMathException: 3x4"},
    };
    for (const Case& c : cases)
    {
        const misc::qnMathException e(qnstring(L"3x4"), c.kind);
        EXPECT_EQ(e.GetCode(), c.code) << c.kind;
        EXPECT_EQ(e.GetMessage(), c.message) << c.kind;
    }
}

TEST(MiscCatalogue, ThrowThroughRootKeepsCatalogueClass)
{
    const qnmiscException e(3601);
    const auto thrown = CatchThrown<qnmiscException>(e);
    EXPECT_EQ(thrown.GetCode(), 3601);
    EXPECT_NE(dynamic_cast<qnmiscException*>(static_cast<const qnException&>(e).Clone().Get()), nullptr);
}
} // namespace exception_test
