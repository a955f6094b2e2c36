#pragma once
// Stocks through the engine archives over memory: what a writer puts into
// one archive (with a progress handler when given), a stock's auto pointer
// saved, and loaded back (a refusal fails the test and leaves it empty).
#include "persistence/PersistenceTestSupport.h"

#include <qnArdevalCore/persistence/qnArdevalBoostArchives.h>
#include <qnArdevalCore/persistence/qnStockRecords.h>

#include <misc/qnMemoryIOStream.h>

#include <gtest/gtest.h>

#include <functional>

namespace stockrecordstest
{
using persistencetest::Bytes;
using Holder = misc::qnAutoPointer<Ardeval::qnvWorkpiece>;

inline Bytes Written(const std::function<void(misc::qnBOBoostArchive&)>& write,
                     qnIProgressHandlerBase* progress = nullptr)
{
    misc::qnMemoryIOStream stream;
    {
        Ardeval::qnArdevalBOBoostArchive archive(&stream);
        if (progress != nullptr)
            archive.SetProgressHandler(progress);
        write(archive);
    }
    return Bytes(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
}

inline Bytes Saved(const Holder& holder, qnIProgressHandlerBase* progress = nullptr)
{
    return Written([&](misc::qnBOBoostArchive& archive) { archive << holder; }, progress);
}

inline Holder Loaded(const Bytes& bytes)
{
    misc::qnMemoryIOStream stream;
    stream.Write(bytes.data(), bytes.size());
    stream.SetPosition(0);
    Holder holder;
    try
    {
        Ardeval::qnArdevalBIBoostArchive archive(&stream);
        archive >> holder;
    }
    catch (const misc::qnException& e)
    {
        ADD_FAILURE() << e.GetCode() << " " << e.GetMessage().ToStdString();
    }
    catch (const std::exception& e)
    {
        ADD_FAILURE() << e.what();
    }
    EXPECT_EQ(0u, stream.GetRemainingBytes());
    return holder;
}
} // namespace stockrecordstest
