/*
 * Tests that library exceptions and position records survive copying: CollCoreException takes over
 * code, message and chain of another exception, and qnDynamicPosVector makes its own records, so a
 * copy is unaffected when its source is cleared. Indexes outside the list give null instead of an
 * error.
 */
#include <collprim/core/qnCollCoreException.h>
#include <collprim/core/qnDynamicPosVector.h>

#include <gtest/gtest.h>

namespace qn_coll_core_exception_tests
{
namespace
{
using cadcam::qnTPoint3d;

TEST(CollCoreException, CopiesAnyLibraryExceptionWithItsChain)
{
    const misc::qnException root(2189, L"Can't normalize null vector.");
    // root is passed as the cause, so the chain of a copy holds that one entry, 2189, and not
    // outer's own 2843.
    const misc::qnException outer(2843, L"Encountered antiparallel tool orientations.", &root);
    const cc::CollCoreException copy(outer);
    EXPECT_EQ(copy.GetCode(), 2843);
    EXPECT_EQ(copy.GetMessage(), outer.GetMessage());
    ASSERT_EQ(copy.GetChain().size(), 1u);
    EXPECT_EQ(copy.GetChain()[0].first, 2189);

    const misc::qnAutoPointer<misc::qnException> clone = copy.Clone();
    // The clone comes back as a base pointer and must keep its derived type, or handlers for
    // CollCoreException would miss it when it is thrown.
    EXPECT_NE(dynamic_cast<const cc::CollCoreException*>(clone.Get()), nullptr);
    EXPECT_THROW(copy.Throw(), cc::CollCoreException);
    const cc::CollCoreException named(cc::CollError::SpherePointBetween);
    EXPECT_EQ(named.GetCode(), 7003);
    EXPECT_EQ(named.GetMessage(), L"cc::Sphere point collision check between points");
}

TEST(DynamicPosVector, OwnsItsRecordsInOrder)
{
    cc::qnDynamicPosVector list;
    EXPECT_EQ(list.GetSize(), 0);
    EXPECT_EQ(list.Get(0), nullptr);
    list.Clear();
    EXPECT_EQ(list.GetSize(), 0);
    EXPECT_EQ(cc::qnDynamicPosVector(list).GetSize(), 0);
    // Record i runs from x = i to i + 1, so a wrong order shows: index 3 starts at 3 and index 4
    // ends at 5.
    for (int i = 0; i < 10; ++i)
        list.Add(qnTPoint3d<double>(i, 0, 0), qnTPoint3d<double>(i + 1, 0, 0), qnTPoint3d<double>(0, 0, 1),
                 qnTPoint3d<double>(0, 1, 0));
    ASSERT_EQ(list.GetSize(), 10);
    EXPECT_EQ(list.Get(10), nullptr) << "at the size: null, not an error";
    EXPECT_EQ(list.Get(-1), nullptr);
    EXPECT_EQ(list.Get(3)->startPoint, qnTPoint3d<double>(3, 0, 0));
    EXPECT_EQ(list.Get(9)->endAxis, qnTPoint3d<double>(0, 1, 0));

    const cc::qnDynamicPosVector copy(list);
    ASSERT_EQ(copy.GetSize(), 10);
    EXPECT_NE(copy.Get(4), list.Get(4));
    EXPECT_EQ(copy.Get(4)->endPoint, qnTPoint3d<double>(5, 0, 0));
    list.Clear();
    EXPECT_EQ(list.GetSize(), 0);
    EXPECT_EQ(copy.GetSize(), 10);
}
} // namespace
} // namespace qn_coll_core_exception_tests
