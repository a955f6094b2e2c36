#pragma once
// Several intersectors that act as one: Intersect, Finish and DebugDraw go to
// every member in append order and the result flags are ORed. A member must be
// compatible with the collection's options (it is the candidate, the
// collection the reference); an incompatible one is refused with an exception
// and the collection stays unchanged. An empty pointer is ignored on append;
// an empty member met later raises "Accessing QN_NULL pointer". A member's
// exception propagates and the members after it are not called.
#include "SolidIntersection/Intersectors/qnvSolidIntersectorInterface.h"

#include <misc/qnAutoPointer.h>

#include <cstddef>
#include <vector>

namespace Ardeval
{
class qnvSolidIntersectorCollection : public qnvSolidIntersectorInterface
{
public:
    explicit qnvSolidIntersectorCollection(const qnvSolidIntersectorStaticOptions& options)
        : qnvSolidIntersectorInterface(options)
    {
    }

    qnvSolidIntersectResult& Intersect(qnvSolidIntersectResult& result,
                                       const qnvRevolvedLinearToolTrace& move, const MoveStampInfo& stamp,
                                       const qnvIntersectionRequest& request) override;
    bool Finish(bool& nailsChanged) override;
    void DebugDraw(qnvDebugDrawGroup& group) override;

    // Shares ownership with the caller's pointer.
    void AppendIntersector(const misc::qnAutoPointer<qnvSolidIntersectorInterface>& intersector);

    std::size_t GetCount() const { return m_intersectors.size(); }
    const qnvSolidIntersectorInterface& GetIntersector(std::size_t k) const { return *m_intersectors[k]; }
    // Null for an empty member.
    qnvSolidIntersectorInterface* GetMember(std::size_t k) const { return m_intersectors[k].Get(); }
    // Where the members' pointers are kept (to ask for their line early).
    const void* GetMemberStore() const { return m_intersectors.data(); }

protected:
    std::vector<misc::qnAutoPointer<qnvSolidIntersectorInterface>> m_intersectors;
};
} // namespace Ardeval
