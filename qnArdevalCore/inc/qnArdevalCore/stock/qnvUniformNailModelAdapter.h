#pragma once
// Every stock model as three nail directions X, Y, Z (0, 1, 2) with the same
// operations, for the code that links and heals nail points. The nails of
// direction d stand on the grid of axes (d + 1) mod 3 (index i) and
// (d + 2) mod 3 (index j); heights are relative to the direction's base
// offset. One specialisation per model:
// - three-direction stock: the views of its three list surfaces;
// - 3-axis stock: a Z view over the height field whose nail is refilled on
//   every GetNail (so an adapter is not shared between threads), and empty X
//   and Y views over the auxiliary Z axis. Building it on a stock that was
//   never initialised throws "Uninitialized bounding box used".
// Scalings come in X, Y, Z order: X from the Z view's first axis, Y from
// the X view's first axis, Z from the Y view's first axis; the offsets are
// the X, Y and Z views' base offsets. A direction outside 0..2 throws
// misc::qnException "Unexpected nailDir in
// qnvUniformNailModelAdapter::GetConstNailFastButUnsafe!".
#include <qnArdevalCore/collision/qnvVolumeComputation.h>
#include <qnArdevalCore/stock/qnvDexelFieldView.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

namespace Ardeval
{
class qnvExtFieldWorkpiece;
class qnvFieldWorkpiece;
class qnvRotationalField;

using qnvAxisScalings = qnvTDimensionalContainer3d<ArdevalUtil::qnFieldCoordinateScaling>;
using qnvAxisOffsets = qnvTDimensionalContainer3d<float>;

template <typename Model> class qnvUniformNailModelAdapter;

template <> class qnvUniformNailModelAdapter<qnvExtFieldWorkpiece>
{
public:
    explicit qnvUniformNailModelAdapter(qnvExtFieldWorkpiece& stock);

    // The list surface's nail: null outside the grid, no other check.
    const qnvSurfaceElementList* GetConstNailFastButUnsafe(int direction, int i, int j) const
    {
        return View(direction).surface->GetNail(i, j);
    }
    const qnvDexelFieldView& View(int direction) const;
    qnvAxisScalings GetScalings() const;
    qnvAxisOffsets GetOffsets() const;
    qnvExtFieldWorkpiece& GetStock() const { return *views.workpiece; }

    qnvDexelFieldViews views;
};

template <> class qnvUniformNailModelAdapter<qnvFieldWorkpiece>
{
public:
    explicit qnvUniformNailModelAdapter(qnvFieldWorkpiece& stock);

    // Z: the view's own nail, emptied, or refilled with the two elements of
    // nail (i, j) when it lies in the view's grid with a top above 0: a
    // bottom at 0 (normal (0, 0, -1), no deviation, stamp 0, chunk id -1,
    // flag bytes 0, last word -1), then a copy of the top. X and Y: empty.
    const qnvSurfaceElementList* GetNail(int direction, int i, int j);
    const qnvSurfaceElementList* GetConstNailFastButUnsafe(int direction, int i, int j)
    {
        return GetNail(direction, i, j);
    }
    const qnvNailGridView& View(int direction) const;
    qnvAxisScalings GetScalings() const;
    qnvAxisOffsets GetOffsets() const;
    qnvFieldWorkpiece& GetStock() const { return *m_stock; }

    qnvNailGridViews views;

private:
    qnvFieldWorkpiece* m_stock;
};

// The rotational field: X nails are the axial nails (by the second grid
// index), Z nails the radial nails (by the first), both null outside their
// 1-D field; every Y nail is the Y view's one empty nail.
template <> class qnvUniformNailModelAdapter<qnvRotationalField>
{
public:
    explicit qnvUniformNailModelAdapter(qnvRotationalField& field);
    const qnvSurfaceElementList* GetConstNailFastButUnsafe(int direction, int i, int j) const;
    const qnvNailGridView& View(int direction) const;
    qnvAxisScalings GetScalings() const;
    qnvAxisOffsets GetOffsets() const;
    qnvRotationalField& GetStock() const { return *views.rotational; }

    qnvNailGridViews views;
};

namespace detail
{
[[noreturn]] void ThrowUnexpectedNailDirection();
}
} // namespace Ardeval
