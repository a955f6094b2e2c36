#include "ParamStoreFixture.h"

#include <misc/qnOmpExceptionCollector.h>
#include <misc/qnRegistryParamStorage.h>
#include <misc/qnThreadParams.h>

#include <gtest/gtest.h>

#include <omp.h>

#include <fstream>
#include <thread>
#include <vector>

namespace thread_params_test
{
using misc::qnOpenMPParams;
using misc::qnstring;

namespace
{
class OpenMPParamsTest : public ParamStoreFixture
{
protected:
    void SetUp() override
    {
        ParamStoreFixture::SetUp();
        qnOpenMPParams::ResetForTesting();
    }
    void TearDown() override
    {
        qnOpenMPParams::ResetForTesting();
        ParamStoreFixture::TearDown();
    }

    static misc::qnWinRegParamStorage Store()
    {
        return misc::qnWinRegParamStorage(qnstring(L"Kolvane"), qnstring(L"Tarvoss"), qnstring(L"OpenmpParams"));
    }

    static std::vector<unsigned char> Bytes(misc::qnWinRegParamStorage& store, const wchar_t* name)
    {
        unsigned char* data = nullptr;
        const std::uint32_t size = store.GetBinary(qnstring(name), data);
        std::vector<unsigned char> bytes(data, data + size);
        delete[] data;
        return bytes;
    }
};
} // namespace

TEST_F(OpenMPParamsTest, MissingCountIsWrittenBackAsTheProcessorCount)
{
    const std::int32_t processors = static_cast<std::int32_t>(misc::GetSystemProcessorCount());
    EXPECT_EQ(qnOpenMPParams::GetThreadCount(), processors);
    auto store = Store();
    EXPECT_EQ(store.GetULong(L"ThreadCount"), static_cast<std::uint32_t>(processors));
    EXPECT_EQ(Bytes(store, L"ThreadCount").size(), 4u);
    EXPECT_EQ(Bytes(store, L"DebugThreadCount"), (std::vector<unsigned char>{1, 0, 0, 0}));
    EXPECT_EQ(omp_get_max_active_levels(), 1);
    EXPECT_GE(qnOpenMPParams::GetPerThreadSlotCount(), omp_get_max_threads());
    EXPECT_GE(qnOpenMPParams::GetPerThreadSlotCount(), processors);
}

TEST_F(OpenMPParamsTest, StoredCountsAreBounded)
{
    const std::uint32_t limit = 4 * misc::GetSystemProcessorCount();
    struct Case
    {
        std::uint32_t stored;
        std::uint32_t expected;
    } cases[] = {{3, 3}, {1, 1}, {0, 1}, {limit, limit}, {limit + 1, limit}, {0x7FFFFFFFu, limit},
                 {0xFFFFFFFEu, limit}};
    for (const Case& c : cases)
    {
        qnOpenMPParams::ResetForTesting();
        Store().SetULong(L"ThreadCount", c.stored);
        EXPECT_EQ(qnOpenMPParams::GetThreadCount(), static_cast<std::int32_t>(c.expected)) << c.stored;
        // The stored value itself is left as it was.
        EXPECT_EQ(Store().GetULong(L"ThreadCount"), c.stored);
    }
}

TEST_F(OpenMPParamsTest, MismatchedValueIsReplacedByABinaryOne)
{
    auto store = Store();
    const std::uint32_t dword = 2;
    store.SetTypedValue(L"ThreadCount", misc::qnWinRegParamStorage::kRegDword, &dword, 4);
    EXPECT_EQ(qnOpenMPParams::GetThreadCount(), static_cast<std::int32_t>(misc::GetSystemProcessorCount()));
    EXPECT_EQ(store.GetULong(L"ThreadCount"), misc::GetSystemProcessorCount());
}

TEST_F(OpenMPParamsTest, ReadOncePerProcess)
{
    Store().SetULong(L"ThreadCount", 2);
    std::vector<std::int32_t> seen(8, 0);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = qnOpenMPParams::GetThreadCount(); });
    for (std::thread& t : threads)
        t.join();
    for (std::int32_t count : seen)
        EXPECT_EQ(count, 2);
    // Later changes of the store are not seen any more.
    Store().SetULong(L"ThreadCount", 3);
    EXPECT_EQ(qnOpenMPParams::GetThreadCount(), 2);
}

TEST_F(OpenMPParamsTest, FailedFirstReadIsNotRetried)
{
    std::ofstream(Root() / "blocker") << "not a folder";
    UseStore(Root() / "blocker" / "store");
    EXPECT_THROW(qnOpenMPParams::GetThreadCount(), misc::qnParamStorageException);
    EXPECT_EQ(qnOpenMPParams::GetThreadCount(), 1);
}

TEST(ThreadPriorityGuardTest, LowersOnceAndRestores)
{
    {
        qnThreadPriorityGuard disabled(false);
        EXPECT_FALSE(disabled.HasChanged());
        EXPECT_EQ(disabled.GetSavedPriority(), 0);
    }
    {
        qnThreadPriorityGuard outer(true);
        EXPECT_TRUE(outer.HasChanged());
        EXPECT_EQ(outer.GetSavedPriority(), 0);
        {
            // Already below normal: left alone, nothing to restore.
            qnThreadPriorityGuard inner(true);
            EXPECT_FALSE(inner.HasChanged());
            EXPECT_EQ(inner.GetSavedPriority(), -1);
        }
        qnThreadPriorityGuard again(true);
        EXPECT_FALSE(again.HasChanged());
    }
    qnThreadPriorityGuard afterwards(true);
    EXPECT_TRUE(afterwards.HasChanged());
    EXPECT_EQ(afterwards.GetSavedPriority(), 0);

    // Priorities are per thread.
    bool otherChanged = false;
    std::thread([&] { otherChanged = qnThreadPriorityGuard(true).HasChanged(); }).join();
    EXPECT_TRUE(otherChanged);
}
} // namespace thread_params_test
