#pragma once
// The shared owner of one collision-library shape: held through a
// misc::qnAutoPointer, it deletes its shape (when not null) with the last
// reference, so objects that share the pointer share the shape.
#include <collision/api/CollisionTypes.h>

#include <misc/qnAutoPointer.h>

namespace solid
{
class qnCollShapeHandle
{
public:
    explicit qnCollShapeHandle(DT_ShapeHandle shape) : m_shape(shape) {}
    ~qnCollShapeHandle();
    qnCollShapeHandle(const qnCollShapeHandle&) = delete;
    qnCollShapeHandle& operator=(const qnCollShapeHandle&) = delete;

    DT_ShapeHandle Get() const { return m_shape; }

private:
    DT_ShapeHandle m_shape;
};

using qnCollShapePointer = misc::qnAutoPointer<qnCollShapeHandle>;
} // namespace solid
