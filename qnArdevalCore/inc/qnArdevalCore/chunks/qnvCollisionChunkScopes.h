#pragma once
// Two scopes a collision test wraps around a check of its query. One sets
// the query's chunk limit to the number of chunks in the space under test
// (0 unless the query wants colliding chunks) and refreshes the query's
// lookup that translates their ids; the other puts a nail direction's frame
// in place. Each puts back what it replaced when it ends, also when an
// exception passes. They belong to one collision test on one thread.
#include <qnArdevalCore/chunks/qnvChunkDetection.h>
#include <qnArdevalCore/chunks/qnvChunkRecords.h>
#include <qnArdevalCore/collision/qnvCollisionQuery.h>

#include <cadcam/qnBoundingBox.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <type_traits>
#include <utility>

namespace Ardeval
{
template <typename Query = qnvCollisionQuery> class CollidingChunkScope
{
public:
    CollidingChunkScope(Query& query, const cadcam::qn3dBoundingBox<float>& space)
        : m_query(query), m_saved(query.GetMaxChunks())
    {
        query.SetMaxChunks(0);
        auto* detection = query.GetChunkDetection();
        if (!query.GetRequest().wantsCollidingChunks || detection == nullptr || query.GetSimulationList() == nullptr)
            return;
        std::set<std::int32_t> ids;
        detection->GetChunksInSpace(space, *query.GetSimulationList(), ids);
        query.SetMaxChunks(ids.size());
        query.SetChunkLookup(detection->GetGlobalChunkIdLookup());
    }
    ~CollidingChunkScope() { m_query.SetMaxChunks(m_saved); }
    CollidingChunkScope(const CollidingChunkScope&) = delete;
    CollidingChunkScope& operator=(const CollidingChunkScope&) = delete;

private:
    Query& m_query;
    std::size_t m_saved;
};

template <typename Query = qnvCollisionQuery> class DirectionFrameScope
{
public:
    using System = std::decay_t<decltype(std::declval<const Query&>().GetNailSystem())>;

    DirectionFrameScope(Query& query, const System& system) : m_query(query), m_saved(query.GetNailSystem())
    {
        query.SetNailSystem(system);
    }
    ~DirectionFrameScope() { m_query.SetNailSystem(m_saved); }
    DirectionFrameScope(const DirectionFrameScope&) = delete;
    DirectionFrameScope& operator=(const DirectionFrameScope&) = delete;

private:
    Query& m_query;
    System m_saved;
};
} // namespace Ardeval
