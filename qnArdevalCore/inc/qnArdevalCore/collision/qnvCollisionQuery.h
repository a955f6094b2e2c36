#pragma once
// What a collision test is asked besides whether it touches: the first
// contact point, or the touched chunks (up to a limit), and what it found.
// The tests report each contact on a nail as a nailpoint, in the nail frame
// the query currently holds, and stop once the query needs no further
// nailpoints. The default query asks for neither, so it never needs
// nailpoints and its callback is empty.
//
// The chunk limit and the nail frame change only through the scopes of a
// collision test (CollidingChunkScope, DirectionFrameScope), which put the
// old values back when they end. A query belongs to one thread; it owns
// only its chunk map and is copied by value.
#include <qnArdevalCore/chunks/qnvChunkRecords.h>
#include <qnArdevalCore/collision/qnvNailSystem.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>

#include <cadcam/qnTPoint.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <unordered_map>

namespace Ardeval
{
class qnvChunkDetection;
class qnvSimulationList;
template <typename Query> class CollidingChunkScope;
template <typename Query> class DirectionFrameScope;

class qnvCollisionQuery
{
public:
    using Point = cadcam::qnTPoint3d<float>;
    using ChunkMap = std::unordered_map<std::int32_t, Point>;
    // Called with the range of the nail's elements that a contact met.
    using NailpointCallback = std::function<void(qnvElementRange)>;
    static constexpr std::size_t kNoChunkLimit = std::numeric_limits<std::size_t>::max();

    // Two flags in 16 bits, the point's in the low byte.
    struct Request
    {
        bool wantsCollisionPoint = false;
        bool wantsCollidingChunks = false;

        bool RequestsDiffer(const Request& o) const
        {
            return wantsCollisionPoint != o.wantsCollisionPoint || wantsCollidingChunks != o.wantsCollidingChunks;
        }
    };

    // Asks for nothing, collects no chunks.
    qnvCollisionQuery();
    // Chunks wanted without a simulation list or chunk detection throws
    // "Ardeval::qnvCollisionQuery::qnvCollisionQuery: Not enough objects
    // passed for getting chunk ids!".
    qnvCollisionQuery(const Request& request, const qnvSimulationList* simulationList,
                      qnvChunkDetection* chunkDetection);

    bool NeedsFurtherNailpoints() const
    {
        return (m_request.wantsCollidingChunks && m_collidingChunks.size() < m_maxChunks) ||
               (m_request.wantsCollisionPoint && !m_hasCollisionPoint);
    }

    // One contact: the interval [t0, t1] of the segment from `start` to
    // `end` (nail coordinates) met the elements `range` of the nail. The
    // point is the segment's start; a chunk's point is where the segment
    // leaves the chunk's interval.
    void AddNailpoint(const float (&interval)[2], const float (&start)[3], const float (&end)[3],
                      const qnvSurfaceElementList& nail, qnvElementRange range);
    // Empty while no further nailpoints are needed; otherwise one that adds
    // the nailpoint for the range it is called with. It refers to this
    // query and the nail, which must outlive it.
    NailpointCallback GetNailpointCallback(const float (&interval)[2], const float (&start)[3], const float (&end)[3],
                                           const qnvSurfaceElementList& nail);

    const Request& GetRequest() const { return m_request; }
    bool HasCollisionPoint() const { return m_hasCollisionPoint; }
    const Point& GetCollisionPoint() const { return m_collisionPoint; }
    const ChunkMap& GetCollidingChunks() const { return m_collidingChunks; }
    std::size_t GetMaxChunks() const { return m_maxChunks; }
    const qnvNailSystem& GetNailSystem() const { return m_nailSystem; }
    const GlobalChunkIdLookup& GetChunkLookup() const { return m_lookup; }
    qnvChunkDetection* GetChunkDetection() const { return m_chunkDetection; }
    const qnvSimulationList* GetSimulationList() const { return m_simulationList; }

    // Forgets the point and the chunks; request, limit, lookup and nail
    // system stay.
    void ResetResults();
    // The lookup snapshot; the constructor and the chunk scope take it from
    // the chunk detection.
    void SetChunkLookup(const GlobalChunkIdLookup& lookup) { m_lookup = lookup; }

private:
    template <typename Query> friend class CollidingChunkScope;
    template <typename Query> friend class DirectionFrameScope;

    void SetMaxChunks(std::size_t maxChunks) { m_maxChunks = maxChunks; }
    void SetNailSystem(const qnvNailSystem& system) { m_nailSystem = system; }

    Request m_request;
    qnvChunkDetection* m_chunkDetection = nullptr;
    GlobalChunkIdLookup m_lookup;
    const qnvSimulationList* m_simulationList = nullptr;
    std::size_t m_maxChunks = 0;
    bool m_hasCollisionPoint = false;
    Point m_collisionPoint{0.0f, 0.0f, 0.0f};
    ChunkMap m_collidingChunks;
    qnvNailSystem m_nailSystem;
};
} // namespace Ardeval
