#pragma once
// Recording stand-ins for the intersectors the caches keep: they count their
// finishes and report a change when told to.
#include "SolidIntersection/Intersectors/qnvSolidIntersectorInterface.h"

#include <misc/qnAutoPointer.h>

#include <atomic>

namespace sitest
{
class FakeSolidIntersector : public Ardeval::qnvSolidIntersectorInterface
{
public:
    explicit FakeSolidIntersector(const Ardeval::qnvSolidIntersectorStaticOptions& options,
                                  bool changes = false, std::atomic<int>* destroyed = nullptr)
        : qnvSolidIntersectorInterface(options), changes(changes), destroyed(destroyed)
    {
    }
    ~FakeSolidIntersector() override
    {
        if (destroyed)
            ++*destroyed;
    }
    Ardeval::qnvSolidIntersectResult& Intersect(Ardeval::qnvSolidIntersectResult& result,
                                                const Ardeval::qnvRevolvedLinearToolTrace&,
                                                const Ardeval::MoveStampInfo&,
                                                const Ardeval::qnvIntersectionRequest&) override
    {
        return result;
    }
    bool Finish(bool& nailsChanged) override
    {
        ++finishes;
        nailsChanged = changes;
        return changes;
    }

    int finishes = 0;
    bool changes;
    std::atomic<int>* destroyed;
};
} // namespace sitest

#include "SolidIntersection/Intersectors/qnvTurningIntersectorMap.h"

#include <vector>

namespace sitest
{
// Buffers cuts until flushed; `order` collects the flush order by tag.
class FakePolygonIntersector
{
public:
    FakePolygonIntersector(const Ardeval::qnvPolygonIntersectorParameters& params, int tag = 0,
                           std::vector<int>* order = nullptr)
        : params(params), tag(tag), order(order)
    {
    }
    bool Flush(bool)
    {
        ++finishes;
        if (order)
            order->push_back(tag);
        const bool changed = pending > 0;
        applied += pending;
        pending = 0;
        return changed;
    }
    bool HasSameParameters(const Ardeval::qnvPolygonIntersectorParameters& other) const
    {
        return params == other;
    }

    Ardeval::qnvPolygonIntersectorParameters params;
    int tag;
    std::vector<int>* order;
    int finishes = 0;
    int pending = 0;
    int applied = 0;
};

// What the cache asks of the stand-in, as of the polygon intersector.
inline void Retire(FakePolygonIntersector& intersector)
{
    intersector.Flush(true);
}
inline bool Serves(const FakePolygonIntersector& intersector,
                   const Ardeval::qnvPolygonIntersectorParameters& p)
{
    return intersector.HasSameParameters(p);
}
inline bool FinishBuffered(FakePolygonIntersector& intersector)
{
    return intersector.Flush(true);
}

// A polygon cache of stand-ins; its bodies are instantiated by the test that uses it.
using FakePolygonMap =
    Ardeval::qnvIntersectorMap<Ardeval::qnvPolygonIntersectorParameters, FakePolygonIntersector>;

class FakeTurningIntersector : public Ardeval::qnvTurningIntersectorInterface
{
public:
    explicit FakeTurningIntersector(const Ardeval::qnvTurningIntersectorParams& params) : params(params) {}
    void DebugDraw() override { ++draws; }
    const Ardeval::qnvTurningIntersectorParams& GetParams() const override { return params; }

    Ardeval::qnvTurningIntersectorParams params;
    int draws = 0;
};
} // namespace sitest
