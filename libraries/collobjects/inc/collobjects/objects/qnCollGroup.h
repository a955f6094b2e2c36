#pragma once
// A group of collision objects moved together. Members keep the order they
// were added in and are shared with their other holders. Adding an object
// stores its present placement as its reference and hands it the group's
// base pointer; a group placement is passed to every member as a relative
// placement (each leaf applies it after its own reference). No leaf may
// appear twice among a group's leaves, and no group may contain itself:
// AddObject refuses both and then changes nothing. The box of a group is the
// union of its members' boxes, the empty box (1e308 / -1e308) without
// members. An empty member pointer met while placing, boxing or visiting
// throws "Accessing QN_NULL pointer" with the members before it done.
#include "collobjects/objects/qnCollObject.h"

#include <list>

namespace collision
{
template <typename T> class qnCollGroup : public qnCollObject<T>
{
public:
    using typename qnCollObject<T>::Matrix;
    using typename qnCollObject<T>::MatrixPointer;
    using typename qnCollObject<T>::ObjectPointer;
    using typename qnCollObject<T>::Box;

    qnCollGroup() = default;
    ~qnCollGroup() override = default;

    void SetTransformation(const Matrix& m) override;
    void SetRelativeTransformation(const Matrix& m) override;
    void RestoreReferenceTransformation() override;
    Matrix GetTransformation() const override { return m_current; }
    void StoreReferenceTransformation() override { m_reference = m_current; }
    const Matrix& GetReferenceTransformation() const override { return m_reference; }
    void SetBaseTransformation(const MatrixPointer& base) override;
    Box GetBoundingBox() const override;
    // Throws misc::qnException "Not Implemented yet".
    ObjectPointer Clone() const override;
    void AcceptVisitor(qnCollObjectVisitor<T>& visitor) override { visitor.Visit(*this); }
    void AcceptVisitor(qnCollObjectVisitor<T>& visitor) const override { visitor.Visit(*this); }

    // Throws misc::qnException "collision::One can't add objects that are
    // already in the group" for a shared leaf, and "collision::One can't add
    // a group to itself or to a group it contains" for a cycle.
    virtual void AddObject(const ObjectPointer& object);
    // Every member that is the object; the removed object keeps its matrices.
    virtual void RemoveObject(const ObjectPointer& object);

    const std::list<ObjectPointer>& GetMembers() const { return m_members; }

private:
    std::list<ObjectPointer> m_members;
    Matrix m_reference;
    Matrix m_current;
    MatrixPointer m_base;
};

extern template class qnCollGroup<double>;
} // namespace collision
