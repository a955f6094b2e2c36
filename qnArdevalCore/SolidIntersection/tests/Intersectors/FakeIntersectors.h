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
