#pragma once
// What a caller hands to EnableIncrementalChunkDetection: after every change
// of the stock that created or removed chunks the engine tells it the counts.
// The engine calls it on the changing thread; it may call the engine back.
#include <cstdint>

class qnDravikArdeval;

namespace ArdevalUtil
{
class qnvChunkDetectionHandler
{
public:
    virtual void OnChunksChanged(qnDravikArdeval*, std::int32_t /*before*/, std::int32_t /*now*/,
                                 std::int32_t /*created*/, std::int32_t /*removed*/)
    {
    }
    virtual void OnChunkCountChanged(qnDravikArdeval* engine, std::int64_t before, std::int64_t now) = 0;
    virtual ~qnvChunkDetectionHandler() = default;
};
} // namespace ArdevalUtil
