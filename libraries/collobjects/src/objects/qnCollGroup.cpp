/*
 * Passes placements, base matrices and box queries on to the members of a composite object.
 * SetTransformation, SetRelativeTransformation and RestoreReferenceTransformation all end in a
 * relative move of each member, which works from the reference that AddObject had the member
 * store. AddObject runs its checks through visitors before it changes anything, so a refused
 * object keeps its reference and base. A null member makes the forwarding methods throw.
 */
#include "collobjects/objects/qnCollGroup.h"

#include "collobjects/objects/qnCollObjectsVisitor.h"

#include <misc/qnException.h>
#include <misc/qnNullPointer.h>

#include <set>

namespace collision
{
namespace
{
// Whether a tree holds a given group, the root included.
template <typename T> class GroupFinder final : public qnCollObjectVisitor<T>
{
public:
    explicit GroupFinder(const qnCollGroup<T>* target) : m_target(target) {}

    bool Found() const { return m_found; }

    void Visit(qnCollGroup<T>& group) override { Search(group); }
    void Visit(const qnCollGroup<T>& group) override { Search(group); }
    void Visit(qnCollObject<T>&) override {}
    void Visit(const qnCollObject<T>&) override {}

private:
    // Compares groups by address and recurses through AcceptVisitor; once m_found is set, the
    // loops at each depth stop. Null members are skipped here, not reported.
    void Search(const qnCollGroup<T>& group)
    {
        if (&group == m_target)
            m_found = true;
        for (auto it = group.GetMembers().begin(); !m_found && it != group.GetMembers().end(); ++it)
            if (!it->IsNull())
                (*it)->AcceptVisitor(*this);
    }

    const qnCollGroup<T>* m_target;
    bool m_found = false;
};

// Hands back the same reference it was given, so the check can sit inside a call chain.
template <typename T> const misc::qnAutoPointer<T>& Checked(const misc::qnAutoPointer<T>& member)
{
    if (member.IsNull())
        misc::ThrowNullPointerAccess();
    return member;
}
} // namespace

template <typename T> void qnCollGroup<T>::SetTransformation(const Matrix& m)
{
    m_current = m;
    this->SetRelativeTransformation(m);
}

template <typename T> void qnCollGroup<T>::SetRelativeTransformation(const Matrix& m)
{
    m_current = m;
    for (const ObjectPointer& member : m_members)
        Checked(member)->SetRelativeTransformation(m);
}

template <typename T> void qnCollGroup<T>::RestoreReferenceTransformation()
{
    this->SetTransformation(m_reference);
}

template <typename T> void qnCollGroup<T>::SetBaseTransformation(const MatrixPointer& base)
{
    m_base = base;
    for (const ObjectPointer& member : m_members)
        Checked(member)->SetBaseTransformation(m_base);
}

template <typename T> typename qnCollGroup<T>::Box qnCollGroup<T>::GetBoundingBox() const
{
    // An empty group returns this box just as its default constructor left it.
    Box box;
    for (const ObjectPointer& member : m_members)
    {
        const Box memberBox = Checked(member)->GetBoundingBox();
        box.AddPoint(memberBox.min);
        box.AddPoint(memberBox.max);
    }
    return box;
}

template <typename T> typename qnCollGroup<T>::ObjectPointer qnCollGroup<T>::Clone() const
{
    throw misc::qnException(0, misc::qnstring(L"Not Implemented yet"));
}

template <typename T> void qnCollGroup<T>::AddObject(const ObjectPointer& object)
{
    // The group itself needs no current object, since its members are collected one by one; the
    // new object may be a leaf, so its owning pointer is set first.
    qnCollObjectsVisitor<T> ownLeaves;
    this->AcceptVisitor(ownLeaves);
    qnCollObjectsVisitor<T> newLeaves;
    newLeaves.SetCurrentObject(object);
    object->AcceptVisitor(newLeaves);

    // Leaves are matched by the data block their pointers share, so a second pointer to the same
    // object is recognised. Null leaves stay out of the set.
    std::set<const misc::autoPtrData*> present;
    for (const ObjectPointer& leaf : ownLeaves.GetObjects())
        if (leaf.GetData() != nullptr)
            present.insert(leaf.GetData());
    for (const ObjectPointer& leaf : newLeaves.GetObjects())
        if (present.count(leaf.GetData()) != 0)
            throw misc::qnException(
                0, misc::qnstring(L"collision::One can't add objects that are already in the group"));

    // An empty group slips through the leaf test; a cycle would make every walk endless.
    GroupFinder<T> finder(this);
    object->AcceptVisitor(finder);
    if (finder.Found())
        throw misc::qnException(
            0, misc::qnstring(L"collision::One can't add a group to itself or to a group it contains"));

    // The reference is stored before the base changes, because SetBaseTransformation moves the
    // object and the reference would otherwise take in the group's base.
    object->StoreReferenceTransformation();
    object->SetBaseTransformation(m_base);
    m_members.push_back(object);
}

template <typename T> void qnCollGroup<T>::RemoveObject(const ObjectPointer& object)
{
    // Drops each matching entry and does nothing if there is none. The removed object keeps its
    // placement and base.
    m_members.remove_if([&](const ObjectPointer& member) { return IsSameObject(member, object); });
}

template class qnCollGroup<double>;
} // namespace collision
