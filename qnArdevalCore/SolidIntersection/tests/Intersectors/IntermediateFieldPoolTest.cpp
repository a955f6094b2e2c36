/*
 * Pins down how a pool lends intermediate fields for a surface: how many may exist, which one is
 * handed out next, and what is thrown or logged when fields are returned or freed wrongly. A field
 * is created or reused by ReserveBuffer, counts as used until UnreserveBuffer takes it back, and
 * then waits as available. The shared buffer stands outside these counts. Each test declares its
 * surface before the pool built on it, so the pool is destroyed first, and returns lent fields
 * unless the leftover is what it checks.
 */
#include "DebugMessageCapture.h"

#include "SolidIntersection/Intersectors/qnvIntersectionStructure.h"
#include "SolidIntersection/Intersectors/qnvSIIntermediateFieldPool.h"

#include <qnArdevalCore/stock/qnvListSurface.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace intermediate_field_pool_test
{
namespace
{
using namespace Ardeval;
using Pool = SI::qnvIntermediateFieldPool;
using Handle = Pool::FieldHandle;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

struct Surface
{
    Surface() : surface(qnvCoordinateSelector(2u))
    {
        surface.Initialize(Scaling(8, 1.0f, 7.0f, 0.0f), Scaling(6, 1.0f, 5.0f, 0.0f), 0.0f, 20.0f);
        surface.SetAllToDefault(0.0f, 10.0f);
    }
    qnvListSurface surface;
};

// Gives the whole text of a misc::qnException, or an empty string when f returns normally, so one
// comparison covers both outcomes. Exceptions of other types pass through and fail the test.
std::wstring ErrorOf(const std::function<void()>& f)
{
    try
    {
        f();
    }
    catch (const misc::qnException& e)
    {
        return e.GetMessage().ToStdWString();
    }
    return L"";
}

const wchar_t* const kTooMany = L"Not allowed to create new field-buffer!";
const wchar_t* const kAvailable =
    L"Cannot unreserve buffer in qnvIntermediateFieldPool::UnreserveBuffer: it is already available!";
const wchar_t* const kForeign =
    L"Cannot unreserve buffer in qnvIntermediateFieldPool::UnreserveBuffer: it is not stored in this pool!";
const wchar_t* const kFreedUsed =
    L"Freed field-buffers, that are marked as used in qnvIntermediateFieldPool::FreeAllMemory!";

TEST(IntermediateFieldPool, LendsUpToTheLimitAndReusesTheLastReturnedFieldFirst)
{
    Surface s;
    Pool pool(s.surface, nullptr, FieldInterleaving(2, 1));
    ASSERT_EQ(10u, pool.GetMaximum());
    std::vector<Handle> lent;
    for (int k = 0; k < 10; ++k)
        lent.push_back(pool.ReserveBuffer());
    for (std::size_t k = 0; k < lent.size(); ++k)
        for (std::size_t l = 0; l < k; ++l)
            EXPECT_NE(lent[k].Get(), lent[l].Get());
    // Each field covers the pool's interleave: 6 rows in 2 divisions.
    EXPECT_EQ(8, lent[0]->GetCountI());
    EXPECT_EQ(3, lent[0]->GetRowCount());
    EXPECT_FALSE(pool.CanProvideFieldBuffers(1));
    EXPECT_EQ(kTooMany, ErrorOf([&] { pool.ReserveBuffer(); }));
    EXPECT_EQ(10u, pool.GetUsedCount());

    // Returned in the order third, fifth, and handed out again as fifth, third: the available
    // fields work as a stack.
    SI::qnvIntermediateDexelField* third = lent[2].Get();
    SI::qnvIntermediateDexelField* fifth = lent[4].Get();
    pool.UnreserveBuffer(lent[2]);
    pool.UnreserveBuffer(lent[4]);
    EXPECT_EQ(2u, pool.GetAvailableCount());
    // The returned handles die with their statements, yet both fields still count as used; only
    // UnreserveBuffer ends a loan.
    EXPECT_EQ(fifth, pool.ReserveBuffer().Get());
    EXPECT_EQ(third, pool.ReserveBuffer().Get());
    EXPECT_EQ(0u, pool.GetAvailableCount());
    // Compared by address, so the two fields lent again stay out: 10 - 2 gives 8 available and 2
    // used, and the 2 make FreeAllMemory throw.
    for (Handle& h : lent)
        if (h.Get() != third && h.Get() != fifth)
            pool.UnreserveBuffer(h);
    EXPECT_EQ(8u, pool.GetAvailableCount());
    EXPECT_EQ(2u, pool.GetUsedCount());
    EXPECT_EQ(kFreedUsed, ErrorOf([&] { pool.FreeAllMemory(); }));
}

TEST(IntermediateFieldPool, CountsFreeFieldsAndRoomToCreate)
{
    Surface s;
    Pool pool(s.surface, nullptr, FieldInterleaving());
    std::vector<Handle> lent;
    for (int k = 0; k < 9; ++k)
        lent.push_back(pool.ReserveBuffer());
    pool.UnreserveBuffer(lent[0]);
    pool.UnreserveBuffer(lent[1]);
    // 2 available, 7 used, room for 1 more.
    EXPECT_TRUE(pool.CanProvideFieldBuffers(3));
    EXPECT_FALSE(pool.CanProvideFieldBuffers(4));
    EXPECT_TRUE(pool.CanProvideFieldBuffers(0));
    // The seven fields still lent have to go back first, or FreeAllMemory would throw out of the
    // test.
    for (std::size_t k = 2; k < lent.size(); ++k)
        pool.UnreserveBuffer(lent[k]);
    pool.FreeAllMemory();
}

TEST(IntermediateFieldPool, MaximumComesFromTheSetting)
{
    struct Case
    {
        const char* setting;
        std::uint64_t maximum;
    };
    // 0 is raised to 1, 3 is taken as it is, and -1 turns into the largest 64-bit value, in effect
    // no limit.
    for (const Case& c : {Case{"MaxFieldBuffers=0", 1u}, Case{"MaxFieldBuffers=3", 3u},
                          Case{"MaxFieldBuffers=-1", ~std::uint64_t(0)}})
    {
        // Made before the pool and destroyed after it, so the setting is in place for the pool's
        // whole life.
        sitest::DebugMessageCapture settings(false, c.setting);
        Surface s;
        Pool pool(s.surface, nullptr, FieldInterleaving());
        EXPECT_EQ(c.maximum, pool.GetMaximum()) << c.setting;
        Handle one = pool.ReserveBuffer();
        EXPECT_EQ(c.maximum > 1, pool.CanProvideFieldBuffers(1)) << c.setting;
        pool.UnreserveBuffer(one);
    }
}

TEST(IntermediateFieldPool, SharedBufferIsOneUncountedField)
{
    Surface s;
    Pool pool(s.surface, nullptr, FieldInterleaving());
    Handle a = pool.GetSharedBuffer();
    Handle b = pool.GetSharedBuffer();
    EXPECT_EQ(a.Get(), b.Get());
    EXPECT_EQ(0u, pool.GetUsedCount());
    EXPECT_TRUE(pool.CanProvideFieldBuffers(10));
    // Unreserving the shared field changes nothing, however often.
    pool.UnreserveBuffer(a);
    pool.UnreserveBuffer(b);
    EXPECT_EQ(a.Get(), pool.GetSharedBuffer().Get());
    EXPECT_EQ(0u, pool.GetAvailableCount());
    // No error: the shared field is not lent.
    pool.FreeAllMemory();
    EXPECT_FALSE(pool.HasSharedBuffer());
    // The two are a and b: the pool gave up its own reference, and the field lives on in the
    // clients' handles.
    EXPECT_EQ(2, a.GetRefCount());
}

TEST(IntermediateFieldPool, RefusesDoubleAndForeignReturns)
{
    Surface s;
    Pool pool(s.surface, nullptr, FieldInterleaving());
    Pool other(s.surface, nullptr, FieldInterleaving());
    Handle mine = pool.ReserveBuffer();
    Handle foreign = other.ReserveBuffer();
    // Both handles name one field. Returning it through the copy makes the later return through
    // mine a double one, since the pool looks at the field and not at the handle.
    Handle copy = mine;
    pool.UnreserveBuffer(copy);
    EXPECT_EQ(kAvailable, ErrorOf([&] { pool.UnreserveBuffer(mine); }));
    EXPECT_EQ(kForeign, ErrorOf([&] { pool.UnreserveBuffer(foreign); }));
    // An empty handle counts as the not yet created shared buffer.
    Handle empty;
    EXPECT_EQ(L"", ErrorOf([&] { pool.UnreserveBuffer(empty); }));
    // From here the shared field exists, so a null handle no longer equals it and is refused like
    // a foreign field.
    pool.GetSharedBuffer();
    EXPECT_EQ(kForeign, ErrorOf([&] { pool.UnreserveBuffer(empty); }));
    EXPECT_EQ(1u, pool.GetAvailableCount());
    EXPECT_EQ(0u, pool.GetUsedCount());
    other.UnreserveBuffer(foreign);
}

TEST(IntermediateFieldPool, FreeingWhileLentThrowsAfterEmptyingAndTheClientKeepsItsField)
{
    Surface s;
    Pool pool(s.surface, nullptr, FieldInterleaving());
    // Leaves the pool with one field lent, one available and the shared one, so the freeing has
    // each kind to drop.
    Handle lent = pool.ReserveBuffer();
    Handle back = pool.ReserveBuffer();
    pool.UnreserveBuffer(back);
    pool.GetSharedBuffer();
    EXPECT_EQ(kFreedUsed, ErrorOf([&] { pool.FreeAllMemory(); }));
    EXPECT_EQ(0u, pool.GetUsedCount());
    EXPECT_EQ(0u, pool.GetAvailableCount());
    EXPECT_FALSE(pool.HasSharedBuffer());
    // Only the client's handle is left. The field still takes a new node afterwards, so its use
    // does not depend on the pool.
    EXPECT_EQ(1, lent.GetRefCount());
    EXPECT_EQ(8, lent->GetCountI());
    lent->GetNode(3, 2);
    EXPECT_EQ(1, lent->GetNodesInUse());
    // Emptied: a second call has nothing left to complain about.
    pool.FreeAllMemory();
}

TEST(IntermediateFieldPool, DestroyingWhileLentLogsInsteadOfThrowing)
{
    sitest::DebugMessageCapture capture(true);
    Surface s;
    Handle survivor;
    {
        Pool pool(s.surface, nullptr, FieldInterleaving());
        survivor = pool.ReserveBuffer();
    }
    EXPECT_EQ(1, survivor.GetRefCount());
    EXPECT_EQ(6, survivor->GetRowCount());
    const std::vector<std::string> lines = capture.Lines();
    EXPECT_TRUE(
        std::any_of(lines.begin(), lines.end(),
                    [](const std::string& l)
                    { return l.find("Freed field-buffers, that are marked as used") != std::string::npos; }));
}

TEST(IntermediateFieldPool, LogsItsStepsWithTheCountsAfterTheChange)
{
    sitest::DebugMessageCapture capture(true, "DebugFieldBufferPool=1");
    Surface s;
    Pool pool(s.surface, nullptr, FieldInterleaving());
    Handle a = pool.ReserveBuffer();
    Handle b = pool.ReserveBuffer();
    pool.UnreserveBuffer(a);
    // Takes the field a gave back, which is why the log says reusing and goes from 1/1 to 2/0.
    Handle c = pool.ReserveBuffer();
    pool.GetSharedBuffer();
    Handle shared = pool.GetSharedBuffer();
    pool.UnreserveBuffer(shared);
    pool.UnreserveBuffer(b);
    pool.UnreserveBuffer(c);
    pool.FreeAllMemory();
    // Lines about the shared field carry no counts, as it is in neither. The blanks at some line
    // ends are part of the comparison.
    const std::vector<std::string> expected = {
        "Buffer-Pool: creating new buffer. now used/available: 1/0",
        "Buffer-Pool: creating new buffer. now used/available: 2/0",
        "Buffer-Pool: unreserving buffer. now used/available: 1/1",
        "Buffer-Pool: reusing buffer. now used/available: 2/0",
        "Buffer-Pool: returning shared buffer",
        "Buffer-Pool: returning shared buffer",
        "Buffer-Pool: unreserving shared buffer. ",
        "Buffer-Pool: unreserving buffer. now used/available: 1/1",
        "Buffer-Pool: unreserving buffer. now used/available: 0/2",
        "Buffer-Pool: freeing all memory. ",
    };
    std::vector<std::string> got;
    // Keeps the pool's own lines and cuts each two characters past its first tab, dropping the
    // prefix up to the message.
    for (const std::string& l : capture.Lines())
        if (l.find("qnvSIIntermediateFieldPool") != std::string::npos)
            got.push_back(l.substr(l.find('\t') + 2));
    EXPECT_EQ(expected, got);
}

TEST(IntermediateFieldPool, EveryIntersectionStructureEmbedsOneAndClearsIt)
{
    Surface s;
    qnvIntersectionStructure structure(s.surface, FieldInterleaving(3, 2));
    Pool& pool = structure.GetFieldPool();
    Handle field = pool.ReserveBuffer();
    // Rows 2 and 5 of six.
    EXPECT_EQ(2, field->GetRowCount());
    // Returned first, so that clearing the structure finds no field lent.
    pool.UnreserveBuffer(field);
    pool.GetSharedBuffer();
    structure.ClearAll();
    EXPECT_EQ(0u, pool.GetAvailableCount());
    EXPECT_FALSE(pool.HasSharedBuffer());
}
} // namespace
} // namespace intermediate_field_pool_test
