/*
 * Presents the nails of a workpiece as a grid of two axes plus the direction along the nail. For a
 * stock with three nail directions the views point at its list surfaces, and reading, probing and
 * cutting a nail go through them; some accessors throw for a missing nail, others return false. A
 * height-field stock has nails along z alone, so its x and y grid views are built with an
 * auxiliary z axis derived from its box. Views only point at their surface or workpiece, which
 * must outlive them.
 */
#include <qnArdevalCore/stock/qnvDexelFieldView.h>

#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvIntervalContext.h>

#include <misc/qnException.h>

#include <algorithm>
#include <cmath>

namespace Ardeval
{
namespace
{
RangeI IndexRange(const ArdevalUtil::qnFieldCoordinateScaling& s, float min, float max)
{
    const double lo = std::floor(static_cast<double>(min - s.origin) / static_cast<double>(s.spacing));
    const double hi = std::floor(static_cast<double>(max - s.origin) / static_cast<double>(s.spacing));
    // Beyond the int range (and NaN) clamps to the grid's ends.
    const auto toInt = [](double v) -> std::int32_t
    {
        if (!(v > -2147483648.0))
            return INT_MIN;
        if (!(v < 2147483647.0))
            return INT_MAX;
        return static_cast<std::int32_t>(v);
    };
    const std::int32_t begin = std::max<std::int32_t>(0, toInt(lo));
    const std::int32_t last = toInt(hi);
    // last + 1 would overflow for INT_MAX, hence the separate case. Origin 0, spacing 2, count 10
    // and a box from 3 to 7 give floors 1 and 3, so [1, 4), with the nail at 2 just below the box
    // included. A box wholly below the grid gives an end no greater than begin: -7 to -3 yields 0
    // and -1, which callers must treat as empty.
    const std::int32_t end = last == INT_MAX ? s.count : std::min<std::int32_t>(s.count, last + 1);
    return RangeI(begin, end);
}
} // namespace

void qnFieldCoordinateScaling3d::GetIndexRangesForBox(const ArdevalUtil::qnFieldCoordinateScaling& sx,
                                                      const ArdevalUtil::qnFieldCoordinateScaling& sy,
                                                      const ArdevalUtil::qnFieldCoordinateScaling& sz,
                                                      const cadcam::qn3dBoundingBox<float>& box, RangeI& rx,
                                                      RangeI& ry, RangeI& rz)
{
    rx = IndexRange(sx, box.min.x, box.max.x);
    ry = IndexRange(sy, box.min.y, box.max.y);
    rz = IndexRange(sz, box.min.z, box.max.z);
}

// Puts the axes in the order first, second, along the nail for nails in x; the y variant gives z,
// x, y. Both are cyclic shifts, so handedness is kept.
qnFieldCoordinateScaling3d PermuteScalingsForX(const qnFieldCoordinateScaling3d& s)
{
    return {s.y, s.z, s.x};
}

qnFieldCoordinateScaling3d PermuteScalingsForY(const qnFieldCoordinateScaling3d& s)
{
    return {s.z, s.x, s.y};
}

qnFieldCoordinateScaling3d CopyFieldScaling(qnvWorkpiece& workpiece)
{
    const ArdevalUtil::qnFieldCoordinateScaling* s = workpiece.GetFieldScalings();
    return {s[0], s[1], s[2]};
}

qnvDexelFieldView qnvDexelFieldView::Create(qnvListSurface& surface)
{
    return {surface.GetScalingU(), surface.GetScalingV(), surface.GetBaseOffset(), &surface};
}

qnvDexelFieldView qnvDexelFieldView::CreateForNailDir0(qnvExtFieldWorkpiece& workpiece)
{
    return Create(workpiece.GetSurface(0));
}

qnvDexelFieldView qnvDexelFieldView::CreateForNailDir1(qnvExtFieldWorkpiece& workpiece)
{
    return Create(workpiece.GetSurface(1));
}

qnvDexelFieldView qnvDexelFieldView::CreateForNailDir2(qnvExtFieldWorkpiece& workpiece)
{
    return Create(workpiece.GetSurface(2));
}

// Fetches the nail for writing; a null surface and a missing nail throw alike. GetDexelListOrThrow
// is the counterpart for reading and goes through GetNail on a const surface.
qnvSurfaceElementList& qnvDexelFieldView::GetNailChecked(const qnvDexelFieldView& view, int i, int j)
{
    qnvSurfaceElementList* nail = view.surface == nullptr ? nullptr : view.surface->GetNailForWrite(i, j);
    if (nail == nullptr)
        throw misc::qnException(0, L"Could not get dexel from dexelfield! Coordinates out of range!");
    return *nail;
}

namespace
{
[[noreturn]] void ThrowDexelOutOfRange()
{
    throw misc::qnException(0, L"Could not get dexel from dexelfield! Coordinates out of range!");
}

const qnvSurfaceElementList& ReadSurfaceNail(const qnvListSurface* surface, int i, int j)
{
    const qnvSurfaceElementList* nail = surface == nullptr ? nullptr : surface->GetNail(i, j);
    if (nail == nullptr)
        ThrowDexelOutOfRange();
    return *nail;
}
} // namespace

const qnvSurfaceElementList& qnvDexelFieldView::GetDexelListOrThrow(const qnvDexelFieldView& view, int i, int j)
{
    return ReadSurfaceNail(view.surface, i, j);
}

// The same surface with its two grid axes swapped: scalings are exchanged here and indices in the
// accessors, so (2, 5) in this view is nail (5, 2) of the surface. Both swaps must stay together,
// or coordinates and nails would no longer match.
qnvTransposedDexelFieldView qnvTransposedDexelFieldView::Create(qnvListSurface& surface)
{
    return {surface.GetScalingV(), surface.GetScalingU(), surface.GetBaseOffset(), &surface};
}

qnvSurfaceElementList& qnvTransposedDexelFieldView::GetNailChecked(const qnvTransposedDexelFieldView& view, int i,
                                                                   int j)
{
    qnvSurfaceElementList* nail = view.surface == nullptr ? nullptr : view.surface->GetNailForWrite(j, i);
    if (nail == nullptr)
        ThrowDexelOutOfRange();
    return *nail;
}

const qnvSurfaceElementList& qnvTransposedDexelFieldView::GetDexelListOrThrow(
    const qnvTransposedDexelFieldView& view, int i, int j)
{
    return ReadSurfaceNail(view.surface, j, i);
}

qnvSurfaceElementList& GetDexelChecked(const qnvDexelFieldRow& row, int i)
{
    // The row fixes the second grid index, so i runs along the first axis.
    return qnvDexelFieldView::GetNailChecked(row.view, i, row.fixedIndex);
}

// Only probes: the nail is read as const, the ranges reported to the observer are dropped and the
// result of ProbeInterval is passed on. Cutting is done by SubtractNailInterval.
bool qnvDexelFieldView::ReplaceNailInterval(const qnvDexelFieldView& view, int i, int j,
                                            const qnvNailIntervalRecord& interval,
                                            const qnvIntervalContext& tolerance)
{
    const qnvSurfaceElementList* nail = view.surface == nullptr ? nullptr : view.surface->GetNail(i, j);
    if (nail == nullptr)
        return false;
    auto ignore = [](qnvElementRange) {};
    return nail->ProbeInterval(interval.start, interval.end, interval.entry.normal, interval.exit.normal,
                               tolerance, qnvElementRangeObserver(ignore));
}

bool qnvDexelFieldView::SubtractNailInterval(const qnvDexelFieldView& view, int i, int j,
                                             const qnvNailIntervalRecord& interval,
                                             const qnvIntervalContext& tolerance)
{
    qnvSurfaceElementList* nail = view.surface == nullptr ? nullptr : view.surface->GetNailForWrite(i, j);
    if (nail == nullptr)
        return false;
    return nail->SubtractInterval(interval.start, interval.end, interval.entry, interval.exit, tolerance);
}

namespace
{
bool InNailGrid(const qnvFieldWorkpiece& stock, int i, int j)
{
    return stock.IsInitialized() && i >= 0 && j >= 0 && i < stock.GetNailCountX() && j < stock.GetNailCountY();
}
} // namespace

bool IsTopInInterval(const qnvFieldWorkpiece& stock, int i, int j, const RangeF& range)
{
    if (!InNailGrid(stock, i, j))
        return false;
    const float top = stock.GetNail(i, j).height;
    // Both ends count as inside. The stored height is measured from the base, so range must be
    // too.
    return range.begin <= top && top <= range.end;
}

bool LowerTopToInterval(qnvFieldWorkpiece& stock, int i, int j, const qnvNailIntervalRecord& interval)
{
    if (!InNailGrid(stock, i, j))
        return false;
    qnvSurfaceElement& top = stock.GetNail(i, j);
    // A nail here is a single height, so a cut removes everything above its start and interval.end
    // plays no part: height 10 and interval 6 to 8 leave 6. A start at or above the top changes
    // nothing and returns false.
    if (!(interval.start < top.height))
        return false;
    top.height = interval.start;
    top.vertexData = interval.entry;
    return true;
}

qnvDexelFieldViews qnvDexelFieldViews::InitFromWorkpiece(qnvExtFieldWorkpiece& workpiece)
{
    return {qnvDexelFieldView::CreateForNailDir0(workpiece), qnvDexelFieldView::CreateForNailDir1(workpiece),
            qnvDexelFieldView::CreateForNailDir2(workpiece), &workpiece};
}

ArdevalUtil::qnFieldCoordinateScaling ZAxisOf3AxisModel(const qnvFieldWorkpiece& workpiece)
{
    return AuxiliaryZAxisOf(workpiece);
}

qnFieldCoordinateScaling3d ModelAxesOf(const qnvExtFieldWorkpiece& workpiece)
{
    qnFieldCoordinateScaling3d axes;
    workpiece.GetFieldScaling(axes.x, axes.y, axes.z);
    // When IsAllDirections is false, the z scaling taken from the stock is replaced by one derived
    // from its box.
    if (!workpiece.IsAllDirections())
        axes.z = AuxiliaryZAxisOf(workpiece);
    return axes;
}

ArdevalUtil::qnFieldCoordinateScaling AuxiliaryZAxisOf(const qnvWorkpiece& workpiece)
{
    const qnvWorkpiece::Box& box = workpiece.GetFieldBox();
    box.CheckInitialized();
    // Three positions enclose the box with a margin at both ends: z from 5 to 15 gives h = 11 and
    // positions -6, 5 and 16.
    const float h = 1.1f * (box.max.z - box.min.z);
    return ArdevalUtil::qnFieldCoordinateScaling(3, h, 2.0f * h, box.min.z - h);
}

qnvNailGridView CreateXNailGridView(const qnvFieldWorkpiece& workpiece)
{
    // The axes first and second are y and z here, and z and x in the y view, the same cyclic order
    // as for the list surfaces. source and baseOffset keep their defaults; of the three grid views
    // only the one from CreateNailGridView sets them.
    qnvNailGridView view;
    view.second = ZAxisOf3AxisModel(workpiece);
    view.first = workpiece.GetXYScalings()[1];
    return view;
}

qnvNailGridView CreateYNailGridView(const qnvFieldWorkpiece& workpiece)
{
    qnvNailGridView view;
    view.first = ZAxisOf3AxisModel(workpiece);
    view.second = workpiece.GetXYScalings()[0];
    return view;
}

qnvNailGridView CreateNailGridView(const qnvFieldWorkpiece& workpiece)
{
    workpiece.GetFieldBox().CheckInitialized();
    qnvNailGridView view;
    view.first = workpiece.GetXYScalings()[0];
    view.second = workpiece.GetXYScalings()[1];
    view.baseOffset = workpiece.GetHeightField().GetBaseHeight();
    view.source = &workpiece;
    return view;
}

qnvNailGridViews CreateNailGridViews(const qnvFieldWorkpiece& workpiece)
{
    return {CreateXNailGridView(workpiece), CreateYNailGridView(workpiece), CreateNailGridView(workpiece),
            &workpiece};
}

qnFieldCoordinateScaling3d CreateFieldScaling3d(const qnvFieldWorkpiece& workpiece)
{
    const ArdevalUtil::qnFieldCoordinateScaling z = ZAxisOf3AxisModel(workpiece);
    return {workpiece.GetXYScalings()[0], workpiece.GetXYScalings()[1], z};
}
} // namespace Ardeval
