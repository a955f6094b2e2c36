/*
 * Lets several intersectors act as one by passing each call to the members in the order they were
 * appended. Intersect and Finish merge the answers, so a change in one member marks the whole as
 * changed.
 */
#include "SolidIntersection/Intersectors/qnvSolidIntersectorCollection.h"

#include <misc/qnException.h>

namespace Ardeval
{
qnvSolidIntersectResult& qnvSolidIntersectorCollection::Intersect(qnvSolidIntersectResult& result,
                                                                  const qnvRevolvedLinearToolTrace& move,
                                                                  const MoveStampInfo& stamp,
                                                                  const qnvIntersectionRequest& request)
{
    result = qnvSolidIntersectResult();
    for (const misc::qnAutoPointer<qnvSolidIntersectorInterface>& member : m_intersectors)
    {
        // A fresh result for each member keeps one member's values from reaching the next; they
        // meet only in the merge.
        qnvSolidIntersectResult memberResult;
        member->Intersect(memberResult, move, stamp, request);
        result |= memberResult;
    }
    return result;
}

bool qnvSolidIntersectorCollection::Finish(bool& nailsChanged)
{
    nailsChanged = false;
    for (const misc::qnAutoPointer<qnvSolidIntersectorInterface>& member : m_intersectors)
    {
        bool memberChanged = false;
        // Called before the flags are combined, so a change already found does not keep later
        // members from finishing.
        member->Finish(memberChanged);
        nailsChanged = nailsChanged || memberChanged;
    }
    return nailsChanged;
}

void qnvSolidIntersectorCollection::DebugDraw(qnvDebugDrawGroup& group)
{
    for (const misc::qnAutoPointer<qnvSolidIntersectorInterface>& member : m_intersectors)
        member->DebugDraw(group);
}

// Ignores a null pointer. The options are checked before the member is stored, so a throw leaves
// the list as it was.
void qnvSolidIntersectorCollection::AppendIntersector(
    const misc::qnAutoPointer<qnvSolidIntersectorInterface>& intersector)
{
    if (intersector.IsNull())
        return;
    if (!intersector->GetOptions().IsCompatible(GetOptions()))
        throw misc::qnException(0, L"IntersectorCollection cannot handle new intersector in "
                                   L"qnvSolidIntersectorCollection::AppendIntersector!");
    m_intersectors.push_back(intersector);
}
} // namespace Ardeval
