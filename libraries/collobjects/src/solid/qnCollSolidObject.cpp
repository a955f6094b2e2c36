/*
 * Places a library collision object and manages it together with the shape it uses. Matrices are
 * row-major on this side and column-major in the library, so Place and GetTransformation transpose
 * on the way in and out. SetTransformation multiplies by the base on the right, while
 * SetRelativeTransformation multiplies by the stored reference, so StoreReferenceTransformation
 * has to come before relative moves. Clones share the shape through a counted handle, but each has
 * a library object of its own.
 */
#include "collobjects/solid/qnCollSolidObject.h"

#include <collision/api/ObjectApi.h>

#include <misc/qnNullPointer.h>

#include <algorithm>

namespace solid
{
namespace
{
using Matrix = qnCollSolidObject::Matrix;

// Row-major in, column-major out, and back: the transpose in memory.
void Transposed(const double in[16], double out[16])
{
    // The x translation at in[3] lands in out[12]. The two arrays must not overlap.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[4 * c + r] = in[4 * r + c];
}

void Place(DT_ObjectHandle object, const Matrix& m)
{
    double columns[16];
    Transposed(m.m, columns);
    DT_SetMatrixd(object, columns);
}
} // namespace

qnCollSolidObject::~qnCollSolidObject()
{
    // The library object goes first; m_shape is released after this body, so the shape outlives
    // the object using it.
    if (m_object != nullptr)
        DT_DestroyObject(m_object);
}

void qnCollSolidObject::SetTransformation(const Matrix& m)
{
    Place(m_object, m_base.IsNull() ? m : m * *m_base);
}

void qnCollSolidObject::SetRelativeTransformation(const Matrix& m)
{
    // The base is not applied here: the reference is a full placement, with any base in force when
    // it was stored already in it.
    Place(m_object, m * m_reference);
}

void qnCollSolidObject::RestoreReferenceTransformation()
{
    this->SetTransformation(m_reference);
}

qnCollSolidObject::Matrix qnCollSolidObject::GetTransformation() const
{
    Matrix columns;
    DT_GetMatrixd(m_object, columns.m);
    Matrix rows;
    Transposed(columns.m, rows.m);
    return rows;
}

void qnCollSolidObject::StoreReferenceTransformation()
{
    m_reference = this->GetTransformation();
}

void qnCollSolidObject::SetBaseTransformation(const MatrixPointer& base)
{
    // The old base is divided out before m_base is replaced. With plain shifts along x, a
    // placement of 13 under base 10 comes down to 3, and a new base of 20 puts the object at 23.
    Matrix placement = this->GetTransformation();
    if (!m_base.IsNull())
        placement = placement * m_base->Inverse();
    m_base = base;
    this->SetTransformation(placement);
}

qnCollSolidObject::Box qnCollSolidObject::GetBoundingBox() const
{
    Box box;
    if (m_object == nullptr)
        return box;
    double lower[3];
    double upper[3];
    DT_GetBBox(m_object, lower, upper);
    // The corners are sorted per axis, so min does not exceed max whichever way round the library
    // reports them.
    box.min.Set(std::min(lower[0], upper[0]), std::min(lower[1], upper[1]), std::min(lower[2], upper[2]));
    box.max.Set(std::max(lower[0], upper[0]), std::max(lower[1], upper[1]), std::max(lower[2], upper[2]));
    return box;
}

qnCollSolidObject::ObjectPointer qnCollSolidObject::Clone() const
{
    qnCollSolidObject* clone = new qnCollSolidObject();
    // The pointer owns the clone before it is filled, so an exception in CloneInto still frees it.
    ObjectPointer result(clone);
    CloneInto(*clone);
    return result;
}

void qnCollSolidObject::CloneInto(qnCollSolidObject& clone) const
{
    const DT_ShapeHandle shape = GetShape();
    // The client pointer is cast to the base class first because the checker's callback casts it
    // back from void to exactly that type.
    clone.SetShape(m_shape, DT_CreateObject(static_cast<collision::qnCollObject<double>*>(&clone), shape));
    clone.SetBaseTransformation(MatrixPointer(m_base));
    clone.SetFlags(GetFlags());
    clone.SetName(GetName());
}

void qnCollSolidObject::SetShape(DT_ShapeHandle shape, DT_ObjectHandle object)
{
    // The new handle takes ownership and will delete the shape, so the same raw shape must not be
    // wrapped twice.
    SetShape(qnCollShapePointer(new qnCollShapeHandle(shape)), object);
}

void qnCollSolidObject::SetShape(const qnCollShapePointer& shape, DT_ObjectHandle object)
{
    // The old library object is destroyed while its shape is still held. Passing the current
    // object again keeps it alive and swaps the shape alone.
    if (m_object != nullptr && m_object != object)
        DT_DestroyObject(m_object);
    m_shape = shape;
    m_object = object;
}

DT_ShapeHandle qnCollSolidObject::GetShape() const
{
    return m_shape->Get();
}

qnCollSolidComplexObject::~qnCollSolidComplexObject() = default;

qnCollSolidComplexObject::ObjectPointer qnCollSolidComplexObject::Clone() const
{
    qnCollSolidComplexObject* clone = new qnCollSolidComplexObject();
    ObjectPointer result(clone);
    CloneInto(*clone);
    // The component handles are shared with the original, so a component shape lives until the
    // last holder is gone.
    clone->m_components = m_components;
    return result;
}

void qnCollSolidComplexObject::AddComponents(const std::list<DT_ShapeHandle>& shapes)
{
    for (DT_ShapeHandle shape : shapes)
        m_components.push_back(qnCollShapePointer(new qnCollShapeHandle(shape)));
}
} // namespace solid
