#pragma once
// Two scopes a mesh collision test wraps around a check. One counts the
// chunks in the space under test (when the test wants colliding chunks) and
// copies the lookup that translates their ids; the other puts a nail
// direction's record in place. Each puts back what it replaced when it ends.
// They belong to one collision test on one thread.
#include <qnArdevalCore/chunks/qnvChunkDetection.h>
#include <qnArdevalCore/chunks/qnvChunkRecords.h>

#include <cadcam/qnBoundingBox.h>

#include <cstdint>
#include <set>

namespace Ardeval
{
class qnvSimulationList;

// The nail direction a collision test is checking: an 8-byte value and
// seven 32-bit values.
struct qnvNailDirectionFrame
{
    std::uint64_t key = 0;
    std::int32_t values[7] = {0, 0, 0, 0, 0, 0, 0};
};

// The colliding-chunk state of a collision test, over the detection that
// answers it.
template <typename Detection> struct qnvCollidingChunkState
{
    bool wantsCollidingChunks = false;
    Detection* chunkDetection = nullptr;
    const qnvSimulationList* simulationList = nullptr;
    GlobalChunkIdLookup lookup;
    std::int64_t chunkCount = 0;
    qnvNailDirectionFrame direction;
};
using qnvCollisionChunkContext = qnvCollidingChunkState<qnvChunkDetection>;

template <typename Context> class CollidingChunkScope
{
public:
    CollidingChunkScope(Context& context, const cadcam::qn3dBoundingBox<float>& space)
        : m_context(context), m_savedCount(context.chunkCount)
    {
        context.chunkCount = 0;
        if (!context.wantsCollidingChunks || context.chunkDetection == nullptr ||
            context.simulationList == nullptr)
            return;
        std::set<std::int32_t> ids;
        context.chunkDetection->GetChunksInSpace(space, *context.simulationList, ids);
        context.chunkCount = static_cast<std::int64_t>(ids.size());
        context.lookup = context.chunkDetection->GetGlobalChunkIdLookup();
    }
    ~CollidingChunkScope() { m_context.chunkCount = m_savedCount; }
    CollidingChunkScope(const CollidingChunkScope&) = delete;
    CollidingChunkScope& operator=(const CollidingChunkScope&) = delete;

private:
    Context& m_context;
    std::int64_t m_savedCount;
};

template <typename Context> class DirectionFrameScope
{
public:
    DirectionFrameScope(Context& context, const qnvNailDirectionFrame& direction)
        : m_context(context), m_saved(context.direction)
    {
        context.direction = direction;
    }
    ~DirectionFrameScope() { m_context.direction = m_saved; }
    DirectionFrameScope(const DirectionFrameScope&) = delete;
    DirectionFrameScope& operator=(const DirectionFrameScope&) = delete;

private:
    Context& m_context;
    qnvNailDirectionFrame m_saved;
};
} // namespace Ardeval
