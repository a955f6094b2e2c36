/*
 * Lets three kinds of stock model be read as nails along the directions 0, 1 and 2, each with a
 * two-index grid and an offset. The constructors build one view per direction, and the getters
 * pick nails, scalings and offsets out of these views. A height field has nails only in direction
 * 2, a rotational field in 0 and 2; the remaining directions yield an empty list. The views point
 * into the model, which must outlive its adapter.
 */
#include <qnArdevalCore/stock/qnvUniformNailModelAdapter.h>

#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/turning/qnvRotationalField.h>

#include <misc/qnException.h>

namespace Ardeval
{
namespace detail
{
void ThrowUnexpectedNailDirection()
{
    throw misc::qnException(0, L"Unexpected nailDir in qnvUniformNailModelAdapter::GetConstNailFastButUnsafe!");
}
} // namespace detail

namespace
{
template <typename Views> const auto& ViewOf(const Views& views, int direction)
{
    switch (direction)
    {
    case 0:
        return views.x;
    case 1:
        return views.y;
    case 2:
        return views.z;
    default:
        detail::ThrowUnexpectedNailDirection();
    }
}

// The first axes of the views run cyclically: x nails begin with the y grid, y nails with the z
// grid and z nails with the x grid. So the x scaling comes from the z view, y from the x view and
// z from the y view.
template <typename Views> qnvAxisScalings ScalingsOf(const Views& views)
{
    qnvAxisScalings s;
    s.Get(0) = views.z.first;
    s.Get(1) = views.x.first;
    s.Get(2) = views.y.first;
    return s;
}

template <typename Views> qnvAxisOffsets OffsetsOf(const Views& views)
{
    qnvAxisOffsets o;
    o.Get(0) = views.x.baseOffset;
    o.Get(1) = views.y.baseOffset;
    o.Get(2) = views.z.baseOffset;
    return o;
}
} // namespace

qnvUniformNailModelAdapter<qnvExtFieldWorkpiece>::qnvUniformNailModelAdapter(qnvExtFieldWorkpiece& stock)
    : views(qnvDexelFieldViews::InitFromWorkpiece(stock))
{
}

const qnvDexelFieldView& qnvUniformNailModelAdapter<qnvExtFieldWorkpiece>::View(int direction) const
{
    return ViewOf(views, direction);
}

qnvAxisScalings qnvUniformNailModelAdapter<qnvExtFieldWorkpiece>::GetScalings() const
{
    qnvAxisScalings s = ScalingsOf(views);
    // Z nails only: the empty X surface has no y grid, the Z surface's second
    // axis is it; the cells along z are those of the auxiliary axis.
    if (!views.workpiece->IsAllDirections())
    {
        s.Get(1) = views.z.second;
        s.Get(2) = AuxiliaryZAxisOf(*views.workpiece);
    }
    return s;
}

qnvAxisOffsets qnvUniformNailModelAdapter<qnvExtFieldWorkpiece>::GetOffsets() const
{
    return OffsetsOf(views);
}

qnvUniformNailModelAdapter<qnvFieldWorkpiece>::qnvUniformNailModelAdapter(qnvFieldWorkpiece& stock)
    : views(CreateNailGridViews(stock)), m_stock(&stock)
{
}

// Makes a height field cell look like a nail from 0 up to its top surface. The elements are
// written into one list owned by the view, so a result holds only until the next call for
// direction 2, and two threads cannot share an adapter.
const qnvSurfaceElementList* qnvUniformNailModelAdapter<qnvFieldWorkpiece>::GetNail(int direction, int i, int j)
{
    if (direction != 2)
    {
        if (direction != 0 && direction != 1)
            detail::ThrowUnexpectedNailDirection();
        return &(direction == 0 ? views.x : views.y).empty;
    }
    qnvNailGridView& z = views.z;
    qnvSurfaceElementList& nail = z.empty;
    if (i < 0 || j < 0 || i >= z.first.count || j >= z.second.count || z.source == nullptr)
    {
        nail.clear();
        return &nail;
    }
    const qnvSurfaceElement& top = z.source->GetNail(i, j);
    // Written as a negation so that a NaN height also counts as no material.
    if (!(top.height > 0.0f))
    {
        nail.clear();
        return &nail;
    }
    // Resized before bottom is bound, as growing may move the elements. The list is reused, so the
    // fields set below replace values that may remain from an earlier cell.
    nail.resize(2);
    qnvSurfaceElement& bottom = nail[0];
    bottom.height = 0.0f;
    bottom.vertexData = qnvVertexData();
    bottom.vertexData.deviation = -1;
    bottom.vertexData.normal[0] = 0.0f;
    bottom.vertexData.normal[1] = 0.0f;
    bottom.vertexData.normal[2] = -1.0f;
    bottom.vertexData.stamp = 0;
    bottom.vertexData.chunkId = -1;
    bottom.vertexData.flag0 = bottom.vertexData.flag1 = bottom.vertexData.flag2 = 0;
    bottom.vertexData.auxId = -1;
    bottom.SetUserValue(0);
    nail[1] = top;
    return &nail;
}

const qnvNailGridView& qnvUniformNailModelAdapter<qnvFieldWorkpiece>::View(int direction) const
{
    return ViewOf(views, direction);
}

qnvAxisScalings qnvUniformNailModelAdapter<qnvFieldWorkpiece>::GetScalings() const
{
    return ScalingsOf(views);
}

qnvAxisOffsets qnvUniformNailModelAdapter<qnvFieldWorkpiece>::GetOffsets() const
{
    return OffsetsOf(views);
}
namespace
{
// The axis across the profile plane gets a single nail and merely borrows its spacing.
ArdevalUtil::qnFieldCoordinateScaling SingleNailAxis(const ArdevalUtil::qnFieldCoordinateScaling& like)
{
    return ArdevalUtil::qnFieldCoordinateScaling(1, like.spacing, 0.0f, 0.0f);
}

// Null means that there is no such nail, unlike the empty list which the height field gives for an
// index outside its grid. Callers must test for it.
const qnvSurfaceElementList* NailOf(qnvTDexelField1d* field, int k)
{
    if (field == nullptr || k < 0 || k >= field->GetCount())
        return nullptr;
    return &field->GetNail(k);
}
} // namespace

// The second index counts the axial nails, which is why GetConstNailFastButUnsafe reads j here and
// i for the z view.
qnvNailGridView CreateRotationalXNailGridView(qnvRotationalField& field)
{
    qnvNailGridView view;
    view.first = SingleNailAxis(field.radialNails->scaling);
    view.second = field.axialNails->scaling;
    view.baseOffset = field.axialNails->baseOffset;
    view.field = field.axialNails.get();
    return view;
}

qnvNailGridView CreateRotationalZNailGridView(qnvRotationalField& field)
{
    qnvNailGridView view;
    view.first = field.radialNails->scaling;
    view.second = SingleNailAxis(field.radialNails->scaling);
    view.baseOffset = field.radialNails->baseOffset;
    view.field = field.radialNails.get();
    return view;
}

// The y view gets grids but no field, as no nails cross the profile plane. Its first axis must
// still carry the axial nails' scaling, since ScalingsOf reads the z scaling from it.
qnvNailGridViews qnvDexelFieldViews::InitFromRotationalField(qnvRotationalField& field)
{
    qnvNailGridViews views;
    views.x = CreateRotationalXNailGridView(field);
    views.y.first = field.axialNails->scaling;
    views.y.second = field.radialNails->scaling;
    views.y.baseOffset = 0.0f;
    views.z = CreateRotationalZNailGridView(field);
    views.rotational = &field;
    return views;
}

qnvUniformNailModelAdapter<qnvRotationalField>::qnvUniformNailModelAdapter(qnvRotationalField& field)
    : views(qnvDexelFieldViews::InitFromRotationalField(field))
{
}

// The index along the single-nail axis is ignored, so its value makes no difference.
const qnvSurfaceElementList* qnvUniformNailModelAdapter<qnvRotationalField>::GetConstNailFastButUnsafe(int direction,
                                                                                                     int i, int j) const
{
    switch (direction)
    {
    case 0:
        return NailOf(views.x.field, j);
    case 1:
        return &views.y.empty;
    case 2:
        return NailOf(views.z.field, i);
    default:
        detail::ThrowUnexpectedNailDirection();
    }
}

const qnvNailGridView& qnvUniformNailModelAdapter<qnvRotationalField>::View(int direction) const
{
    return ViewOf(views, direction);
}

qnvAxisScalings qnvUniformNailModelAdapter<qnvRotationalField>::GetScalings() const
{
    return ScalingsOf(views);
}

qnvAxisOffsets qnvUniformNailModelAdapter<qnvRotationalField>::GetOffsets() const
{
    return OffsetsOf(views);
}
} // namespace Ardeval
