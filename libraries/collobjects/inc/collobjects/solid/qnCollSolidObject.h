#pragma once
// The leaves of the collision-object trees: each wraps one placed object of
// the collision library together with the shape it was made from, and puts
// the row-major matrices of the object layer into the library's column-major
// ones (every matrix passed is the transpose in memory). With a base matrix B
// a placement m lands at m x B; a relative placement m lands at m x the
// reference matrix, without the base. A solid object is made by the creation
// protocol: construct it, DT_CreateObject with the object itself (as a
// collision::qnCollObject<double>) as the client and the shape, SetShape,
// then name and placement. Placing and boxing need the library object;
// without one the placement reads as the identity and the box as empty.
// Destruction destroys the library object, then lets go of the base and the
// shape (the last holder deletes the shape).
#include "collobjects/objects/qnCollObject.h"
#include "collobjects/solid/qnCollShapeHandle.h"

#include <collision/api/CollisionTypes.h>

#include <list>

namespace solid
{
class qnCollSolidObject : public collision::qnCollObject<double>
{
public:
    qnCollSolidObject() = default;
    ~qnCollSolidObject() override;

    void SetTransformation(const Matrix& m) override;
    void SetRelativeTransformation(const Matrix& m) override;
    void RestoreReferenceTransformation() override;
    Matrix GetTransformation() const override;
    void StoreReferenceTransformation() override;
    const Matrix& GetReferenceTransformation() const override { return m_reference; }
    // Keeps the placement relative to the base: from F x B to F x base. A
    // singular old base throws misc::qnMathException (kind 7) and changes
    // nothing.
    void SetBaseTransformation(const MatrixPointer& base) override;
    Box GetBoundingBox() const override;
    // A new object on the same shape, placed at the base (or the identity),
    // with the identity as reference and this object's flags and name.
    ObjectPointer Clone() const override;
    void AcceptVisitor(collision::qnCollObjectVisitor<double>& visitor) override { visitor.Visit(*this); }
    void AcceptVisitor(collision::qnCollObjectVisitor<double>& visitor) const override
    {
        visitor.Visit(*this);
    }

    // The object comes to own the shape. A library object set before is
    // destroyed.
    void SetShape(DT_ShapeHandle shape, DT_ObjectHandle object);
    // Shares the shape.
    void SetShape(const qnCollShapePointer& shape, DT_ObjectHandle object);
    // An object without a shape throws "Accessing QN_NULL pointer".
    DT_ShapeHandle GetShape() const;
    qnCollShapePointer GetSharedShape() const { return m_shape; }
    DT_ObjectHandle GetObjectHandle() const { return m_object; }
    const MatrixPointer& GetBaseTransformation() const { return m_base; }

protected:
    // Gives the clone its library object on the shared shape, the base, the
    // flags and the name.
    void CloneInto(qnCollSolidObject& clone) const;

private:
    DT_ObjectHandle m_object = nullptr;
    qnCollShapePointer m_shape;
    Matrix m_reference;
    MatrixPointer m_base;
};

// A solid object whose shape is built from other shapes (a Minkowski sum or
// a hull, which only refer to their operands): it keeps those alive.
class qnCollSolidComplexObject : public qnCollSolidObject
{
public:
    qnCollSolidComplexObject() = default;
    ~qnCollSolidComplexObject() override;

    ObjectPointer Clone() const override;

    // Takes ownership of each shape, after those already held.
    void AddComponents(const std::list<DT_ShapeHandle>& shapes);
    // Shares a shape held elsewhere.
    void AddSharedComponent(const qnCollShapePointer& shape) { m_components.push_back(shape); }
    const std::list<qnCollShapePointer>& GetComponents() const { return m_components; }

private:
    std::list<qnCollShapePointer> m_components;
};
} // namespace solid
