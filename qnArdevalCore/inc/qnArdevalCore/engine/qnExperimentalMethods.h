#pragma once
// The engine's second, smaller interface for functions outside the stable
// public one: raw nail access, chunk information and movability, a mesh of
// the raw nail store and the nail-defect count of the three-direction
// stock. One object per engine, living as long as it; the caller never owns it.
//
// None of these makes the engine's global data current, guards floating
// point or writes the public frame's log line. SetNailCallback, GetAllNails
// and the two movability queries record themselves when they are the
// outermost recorded call, before they act (so a failing call is recorded);
// GetChunkInfo, CallChunkQuery and SetChunkFlag take the engine lock.
//
// The nail callback record keeps four values: 1 for each consumer set and 0
// for none (X, Y, Z grid order XY, YZ, ZX), then the batch size; addresses
// never go into a record.
#include <qnArdevalCore/chunks/qnvChunkRecords.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace ArdevalUtil
{
namespace qnRawNailAccess
{
class Callback;
}

// Two words: how far the chunk can move in a direction, and the chunk it meets there.
struct qnChunkMovabilityEntry
{
    float distance = std::numeric_limits<float>::quiet_NaN();
    std::int32_t blockingChunk = -1;
};

// Entries for +x, +y, +z, -x, -y, -z.
struct qnChunkMovability
{
    std::int32_t chunkId = -1;
    qnChunkMovabilityEntry entries[6];
};

class qnExperimentalMethods
{
public:
    virtual void SetNailCallback(qnRawNailAccess::Callback* xy, qnRawNailAccess::Callback* yz,
                                 qnRawNailAccess::Callback* zx, std::uint64_t batchSize) = 0;
    virtual void GetAllNails() = 0;
    // After an update with splinter removal and volumes; the detection's
    // record of the chunk.
    virtual Ardeval::ChunkInfo& GetChunkInfo(Ardeval::ChunkInfo& info, std::int32_t chunkId) = 0;
    // Sets the chunk's mark to the negation of the flag and redraws its box.
    virtual void SetChunkFlag(std::int32_t chunkId, bool flag) = 0;
    // The chunk's volume; NaN when not computed.
    virtual float CallChunkQuery(std::int32_t chunkId) = 0;
    virtual std::vector<qnChunkMovability>&
    GetChunkMovabilityAlongAllMainAxes(std::vector<qnChunkMovability>& list) = 0;
    virtual qnChunkMovabilityEntry& GetChunkMovabilityInDirection(qnChunkMovabilityEntry& entry,
                                                                  std::int32_t chunkId,
                                                                  const float (&direction)[3]) = 0;
    virtual void* GetRawMesh(void*& mesh, const wchar_t* text, float quality, bool flag) = 0;
    virtual std::uint32_t GetNumberOfNailDefects() = 0;

protected:
    ~qnExperimentalMethods() = default;
};
} // namespace ArdevalUtil

namespace Ardeval
{
class qnvEngine;
class qnvWorkpiece;
class qnvAbstractNailCallback;
namespace qnRawNailAccess
{
class Buffer;
class Callback;
} // namespace qnRawNailAccess

namespace qnExperimental
{
class Methods final : public ArdevalUtil::qnExperimentalMethods
{
public:
    explicit Methods(qnvEngine& engine);
    ~Methods();
    Methods(const Methods&) = delete;
    Methods& operator=(const Methods&) = delete;

    // Replaces the buffer and its nail callback; the old buffer holds nothing then.
    void SetNailCallback(ArdevalUtil::qnRawNailAccess::Callback* xy,
                         ArdevalUtil::qnRawNailAccess::Callback* yz,
                         ArdevalUtil::qnRawNailAccess::Callback* zx, std::uint64_t batchSize) override;
    // The same with consumers this object keeps from then on (a replay's,
    // whose player may end before the engine); the ones kept before go after
    // the buffer has let go of them.
    using OwnedConsumer = std::unique_ptr<ArdevalUtil::qnRawNailAccess::Callback>;
    void SetOwnedNailCallbacks(OwnedConsumer xy, OwnedConsumer yz, OwnedConsumer zx, std::uint64_t batchSize);
    // The kept consumer of grid 0 (XY), 1 (YZ) or 2 (ZX); null for none.
    const ArdevalUtil::qnRawNailAccess::Callback* GetOwnedNailCallback(int grid) const
    {
        return m_ownedConsumers[grid].get();
    }
    // Nothing without a callback; without a stock "Accessing QN_NULL pointer".
    void GetAllNails() override;
    ChunkInfo& GetChunkInfo(ChunkInfo& info, std::int32_t chunkId) override;
    // The same, as a value.
    ChunkInfo GetChunkInfo(std::int32_t chunkId);
    void SetChunkFlag(std::int32_t chunkId, bool flag) override;
    float CallChunkQuery(std::int32_t chunkId) override;
    std::vector<ArdevalUtil::qnChunkMovability>&
    GetChunkMovabilityAlongAllMainAxes(std::vector<ArdevalUtil::qnChunkMovability>& list) override;
    ArdevalUtil::qnChunkMovabilityEntry&
    GetChunkMovabilityInDirection(ArdevalUtil::qnChunkMovabilityEntry& entry, std::int32_t chunkId,
                                  const float (&direction)[3]) override;
    void* GetRawMesh(void*& mesh, const wchar_t* text, float quality, bool flag) override;
    std::uint32_t GetNumberOfNailDefects() override;

    // The nail callback for the cuts on the stock, null without a buffer.
    qnvAbstractNailCallback* PrepareNailCallback(qnvWorkpiece& stock);
    // After a cut has been written into the nails: hands over what it touched.
    void DeliverTouchedNails();

private:
    void RequireStockAndMoves(const char* where, const wchar_t* what) const;

    qnvEngine& m_engine;
    std::unique_ptr<qnRawNailAccess::Buffer> m_buffer;
    std::unique_ptr<qnRawNailAccess::Callback> m_callback;
    const qnvWorkpiece* m_callbackStock = nullptr;
    OwnedConsumer m_ownedConsumers[3];
};
} // namespace qnExperimental
} // namespace Ardeval
