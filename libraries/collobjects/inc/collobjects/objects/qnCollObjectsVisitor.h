#pragma once
// The collector of leaves: every leaf of a tree, depth first in member order
// (a leaf reached twice is listed twice). A leaf visit appends the current
// object, not the visited one, so a caller that lets an arbitrary object
// accept the collector sets that object as current first; a group runs a
// fresh collector per member.
#include "collobjects/objects/qnCollObject.h"

#include <list>

namespace collision
{
template <typename T> class qnCollObjectsVisitor : public qnCollObjectVisitor<T>
{
public:
    using ObjectPointer = typename qnCollObject<T>::ObjectPointer;

    void SetCurrentObject(const ObjectPointer& object) { m_current = object; }
    const std::list<ObjectPointer>& GetObjects() const { return m_objects; }

    void Visit(qnCollGroup<T>& group) override { CollectMembers(group); }
    void Visit(const qnCollGroup<T>& group) override { CollectMembers(group); }
    void Visit(qnCollObject<T>&) override { m_objects.push_back(m_current); }
    void Visit(const qnCollObject<T>&) override { m_objects.push_back(m_current); }

private:
    void CollectMembers(const qnCollGroup<T>& group);

    ObjectPointer m_current;
    std::list<ObjectPointer> m_objects;
};

extern template class qnCollObjectsVisitor<double>;
} // namespace collision
