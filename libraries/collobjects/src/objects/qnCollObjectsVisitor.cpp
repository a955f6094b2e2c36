/*
 * Gathers the objects each member of a group yields and appends them in member order.
 */
#include "collobjects/objects/qnCollObjectsVisitor.h"

#include "collobjects/objects/qnCollGroup.h"

#include <misc/qnNullPointer.h>

namespace collision
{
template <typename T> void qnCollObjectsVisitor<T>::CollectMembers(const qnCollGroup<T>& group)
{
    for (const ObjectPointer& member : group.GetMembers())
    {
        if (member.IsNull())
            misc::ThrowNullPointerAccess();
        // A fresh collector per member ties the current object to that member; the visit itself
        // passes no owning pointer.
        qnCollObjectsVisitor<T> collector;
        collector.SetCurrentObject(member);
        member->AcceptVisitor(collector);
        m_objects.insert(m_objects.end(), collector.m_objects.begin(), collector.m_objects.end());
    }
}

template class qnCollObjectsVisitor<double>;
} // namespace collision
