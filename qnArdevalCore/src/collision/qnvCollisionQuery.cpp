/*
 * Collects the first collision point and one point for each chunk hit, from nails given in a
 * permuted coordinate system. qnvNailSystem keeps the axis order and origin used to bring points
 * back to world coordinates. GetNailpointCallback ties the data of one nail to AddNailpoint, which
 * turns element ranges into results; ResetResults drops these but keeps the request and the id
 * lookup.
 */
#include <qnArdevalCore/chunks/qnvChunkDetection.h>
#include <qnArdevalCore/collision/qnvCollisionQuery.h>

#include <cadcam/qncadcamCodes.h>
#include <cadcam/qncadcamException.h>
#include <misc/qnException.h>

#include <algorithm>

namespace Ardeval
{
namespace
{
GlobalChunkIdLookup NoLookup()
{
    GlobalChunkIdLookup lookup;
    lookup.defaultGlobalId = -1;
    return lookup;
}

void PrepareChunkMap(qnvCollisionQuery::ChunkMap& map)
{
    // At one entry per bucket, the 16 buckets take 16 chunks before the map has to grow.
    map.max_load_factor(1.0f);
    map.rehash(16);
}
} // namespace

qnvNailSystem::qnvNailSystem(int direction, float originValue)
{
    if (direction < 0 || direction > 2)
        throw qncadcamException(cadcam::kCoordinateIndexIsOutOfBounds);
    for (int k = 0; k < 3; ++k)
    {
        // The nail direction always ends up last and the other axes follow in cyclic order.
        // Direction 0 gives (1, 2, 0) with inverse (2, 0, 1); direction 2 gives the plain order
        // (0, 1, 2).
        m_permutation[k] = (direction + 1 + k) % 3;
        m_inverse[m_permutation[k]] = k;
    }
    m_origin[static_cast<std::size_t>(direction)] = originValue;
}

// Takes any axis order; the three entries must be distinct, since each one fills its own slot of
// the inverse.
qnvNailSystem::qnvNailSystem(const int (&permutation)[3], const Point& origin) : m_origin(origin)
{
    for (int k = 0; k < 3; ++k)
    {
        if (permutation[k] < 0 || permutation[k] > 2)
            throw qncadcamException(cadcam::kCoordinateIndexIsOutOfBounds);
        m_permutation[k] = permutation[k];
        m_inverse[permutation[k]] = k;
    }
}

bool qnvNailSystem::operator==(const qnvNailSystem& o) const
{
    return std::equal(m_permutation, m_permutation + 3, o.m_permutation) && m_origin == o.m_origin;
}

qnvCollisionQuery::qnvCollisionQuery() : m_lookup(NoLookup())
{
    PrepareChunkMap(m_collidingChunks);
}

qnvCollisionQuery::qnvCollisionQuery(const Request& request, const qnvSimulationList* simulationList,
                                     qnvChunkDetection* chunkDetection)
    : m_request(request), m_chunkDetection(chunkDetection), m_lookup(NoLookup()), m_simulationList(simulationList),
      m_maxChunks(kNoChunkLimit)
{
    // Both pointers are required only when chunk ids are wanted; otherwise null is accepted and
    // ids are never looked up. The lookup refers to the id table without copying it, so the table
    // must stay valid while the query is in use.
    if (request.wantsCollidingChunks)
    {
        if (simulationList == nullptr || chunkDetection == nullptr)
            throw misc::qnException(0, misc::qnstring(L"Ardeval::qnvCollisionQuery::qnvCollisionQuery: Not enough "
                                                      L"objects passed for getting chunk ids!"));
        m_lookup = chunkDetection->GetGlobalChunkIdLookup();
    }
    PrepareChunkMap(m_collidingChunks);
}

void qnvCollisionQuery::AddNailpoint(const float (&interval)[2], const float (&start)[3], const float (&end)[3],
                                     const qnvSurfaceElementList& nail, qnvElementRange range)
{
    // The first nail wins, and its start point is taken as it is, until ResetResults clears the
    // flag.
    if (m_request.wantsCollisionPoint && !m_hasCollisionPoint)
    {
        m_collisionPoint = m_nailSystem.TransformToWorld(Point(start[0], start[1], start[2]));
        m_hasCollisionPoint = true;
    }
    if (!m_request.wantsCollidingChunks || m_collidingChunks.size() >= m_maxChunks)
        return;
    const qnvElementRange whole = qnvSurfaceElementList::ExpandToIntervals(range);
    // Elements are read in pairs, one interval each. The cap at the nail's size and the test on e
    // + 1 keep the loop from reading half a pair at the end.
    const std::size_t last = std::min(whole.last, nail.size());
    const float t0 = interval[0];
    const float t1 = interval[1];
    for (std::size_t e = whole.first; e + 1 < last; e += 2)
    {
        const std::int32_t id = TranslateLocalChunkIdToGlobal(m_lookup.localToGlobal, m_lookup.defaultGlobalId,
                                                              nail[e].vertexData.chunkId);
        // A chunk already in the map keeps its first point, and the interpolation is skipped.
        if (m_collidingChunks.count(id) != 0)
            continue;
        float f = 1.0f;
        // Share of the way from start to end at the interval's upper element, capped at 1. For an
        // interval 2..6, height 3 gives 0.25, and height 9 gives 1.75, cut to 1. An interval of
        // zero length would divide by zero, so it uses the end point.
        if (t1 != t0)
            f = std::min((nail[e + 1].height - t0) / (t1 - t0), 1.0f);
        const Point p((1.0f - f) * start[0] + f * end[0], (1.0f - f) * start[1] + f * end[1],
                      (1.0f - f) * start[2] + f * end[2]);
        m_collidingChunks.emplace(id, m_nailSystem.TransformToWorld(p));
    }
}

qnvCollisionQuery::NailpointCallback qnvCollisionQuery::GetNailpointCallback(const float (&interval)[2],
                                                                            const float (&start)[3],
                                                                            const float (&end)[3],
                                                                            const qnvSurfaceElementList& nail)
{
    // An empty callback tells the caller that this query wants no more points.
    if (!NeedsFurtherNailpoints())
        return NailpointCallback();
    struct Bound
    {
        qnvCollisionQuery* query;
        float interval[2];
        float start[3];
        float end[3];
        const qnvSurfaceElementList* nail;

        void operator()(qnvElementRange range) const
        {
            query->AddNailpoint(interval, start, end, *nail, range);
        }
    };
    // The three arrays are copied, but the query and the nail are held by pointer, so both must
    // outlive the callback.
    return Bound{this, {interval[0], interval[1]}, {start[0], start[1], start[2]}, {end[0], end[1], end[2]}, &nail};
}

void qnvCollisionQuery::ResetResults()
{
    m_collidingChunks.clear();
    m_hasCollisionPoint = false;
    m_collisionPoint = Point(0.0f, 0.0f, 0.0f);
}
} // namespace Ardeval
