#pragma once
// Every stock model seen as three dexel fields, one per nail direction X, Y,
// Z, without copying nails: a view of the three-direction stock points at one
// list surface; the 3-axis stock has a Z view over its height field and empty
// X and Y views spanning it. Also the three grid axes of a model as one
// record and their permutation into the frame of a nail direction (grid axes
// first, nail axis last).
#include <qnArdevalCore/stock/qnFieldCoordinateScaling.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>

#include <qnArdevalGeom/RangeF.h>
#include <qnArdevalGeom/RangeI.h>

#include <cadcam/qnBoundingBox.h>

namespace Ardeval
{
class qnvListSurface;
class qnvExtFieldWorkpiece;
class qnvFieldWorkpiece;
class qnvRotationalField;
class qnvTDexelField1d;
class qnvWorkpiece;
struct qnvNailGridViews;
struct qnvIntervalContext;

// An interval an intersector applies to one nail: its start and end heights
// along the nail (relative to the direction's base offset) and the surface
// values of its two ends, entry (start) and exit (end).
struct qnvNailIntervalRecord
{
    float start = 0.0f;
    float end = 0.0f;
    qnvVertexData entry;
    qnvVertexData exit;
};

struct qnFieldCoordinateScaling3d
{
    ArdevalUtil::qnFieldCoordinateScaling x;
    ArdevalUtil::qnFieldCoordinateScaling y;
    ArdevalUtil::qnFieldCoordinateScaling z;

    bool operator==(const qnFieldCoordinateScaling3d& o) const { return x == o.x && y == o.y && z == o.z; }

    // The node ranges of the box per axis: [floor((min - origin) / spacing)
    // clamped at 0, floor((max - origin) / spacing) + 1 clamped at the count),
    // the differences formed in float and divided in double.
    static void GetIndexRangesForBox(const ArdevalUtil::qnFieldCoordinateScaling& sx,
                                     const ArdevalUtil::qnFieldCoordinateScaling& sy,
                                     const ArdevalUtil::qnFieldCoordinateScaling& sz,
                                     const cadcam::qn3dBoundingBox<float>& box, RangeI& rx, RangeI& ry, RangeI& rz);
};

// {Y, Z, X} and {Z, X, Y}.
qnFieldCoordinateScaling3d PermuteScalingsForX(const qnFieldCoordinateScaling3d& s);
qnFieldCoordinateScaling3d PermuteScalingsForY(const qnFieldCoordinateScaling3d& s);
// The workpiece's GetFieldScalings as one record.
qnFieldCoordinateScaling3d CopyFieldScaling(qnvWorkpiece& workpiece);

struct qnvDexelFieldView
{
    ArdevalUtil::qnFieldCoordinateScaling first;
    ArdevalUtil::qnFieldCoordinateScaling second;
    float baseOffset = 0.0f;
    qnvListSurface* surface = nullptr;

    static qnvDexelFieldView Create(qnvListSurface& surface);
    static qnvDexelFieldView CreateForNailDir0(qnvExtFieldWorkpiece& workpiece);
    static qnvDexelFieldView CreateForNailDir1(qnvExtFieldWorkpiece& workpiece);
    static qnvDexelFieldView CreateForNailDir2(qnvExtFieldWorkpiece& workpiece);

    // The nail (i, j) for writing: a cell at a shared sentinel gets its own
    // copy first. Outside the grid misc::qnException "Could not get dexel
    // from dexelfield! Coordinates out of range!".
    static qnvSurfaceElementList& GetNailChecked(const qnvDexelFieldView& view, int i, int j);
    // The nail (i, j) as stored, for reading; the same range error.
    static const qnvSurfaceElementList& GetDexelListOrThrow(const qnvDexelFieldView& view, int i, int j);

    // The setters of the intersectors. Replace only reports what the interval
    // would touch (the check-only road) and reads the nail as stored, never
    // copying it; Subtract removes the interval, a cell still at a shared
    // sentinel getting its own copy first. Both answer whether the nail was
    // touched; a cell outside the grid answers false.
    static bool ReplaceNailInterval(const qnvDexelFieldView& view, int i, int j,
                                    const qnvNailIntervalRecord& interval, const qnvIntervalContext& tolerance);
    static bool SubtractNailInterval(const qnvDexelFieldView& view, int i, int j,
                                     const qnvNailIntervalRecord& interval, const qnvIntervalContext& tolerance);
};

// One row of a view's nails along its first grid axis: that axis' scaling,
// the base offset of the nails, the fixed index on the second axis.
struct qnvDexelFieldRow
{
    ArdevalUtil::qnFieldCoordinateScaling scaling;
    float baseOffset = 0.0f;
    int fixedIndex = 0;
    qnvDexelFieldView view;

    static qnvDexelFieldRow Create(const qnvDexelFieldView& view, int fixedIndex)
    {
        return {view.first, view.baseOffset, fixedIndex, view};
    }
    // Nail i of the row as stored, as qnvDexelFieldView::GetDexelListOrThrow.
    const qnvSurfaceElementList& GetDexelListOrThrow(int i) const
    {
        return qnvDexelFieldView::GetDexelListOrThrow(view, i, fixedIndex);
    }
};

// A list surface seen with its grid axes exchanged: the view's first axis is
// the surface's second, so the view's nail (i, j) is the surface's (j, i).
// Readers exchange the first two normal components of what they read, so
// that normals are in the frame (first view axis, second view axis, nail).
struct qnvTransposedDexelFieldView
{
    ArdevalUtil::qnFieldCoordinateScaling first;
    ArdevalUtil::qnFieldCoordinateScaling second;
    float baseOffset = 0.0f;
    qnvListSurface* surface = nullptr;

    static qnvTransposedDexelFieldView Create(qnvListSurface& surface);
    // As the plain view's accessors, at the surface's cell (j, i).
    static qnvSurfaceElementList& GetNailChecked(const qnvTransposedDexelFieldView& view, int i, int j);
    static const qnvSurfaceElementList& GetDexelListOrThrow(const qnvTransposedDexelFieldView& view, int i,
                                                            int j);
};

// One row of a transposed view along its first axis.
struct qnvTransposedDexelFieldRow
{
    ArdevalUtil::qnFieldCoordinateScaling scaling;
    float baseOffset = 0.0f;
    int fixedIndex = 0;
    qnvTransposedDexelFieldView view;

    static qnvTransposedDexelFieldRow Create(const qnvTransposedDexelFieldView& view, int fixedIndex)
    {
        return {view.first, view.baseOffset, fixedIndex, view};
    }
    const qnvSurfaceElementList& GetDexelListOrThrow(int i) const
    {
        return qnvTransposedDexelFieldView::GetDexelListOrThrow(view, i, fixedIndex);
    }
};

// Nail i of the row for writing, as qnvDexelFieldView::GetNailChecked.
qnvSurfaceElementList& GetDexelChecked(const qnvDexelFieldRow& row, int i);

// The setters of the 3-axis stock's Z view, on its nail tops. In: range.begin
// <= top <= range.end. Lower: a start strictly below the top becomes the top,
// with the entry end's surface values; whether it did. The interval's end is
// not used. A nail outside the grid answers false.
bool IsTopInInterval(const qnvFieldWorkpiece& stock, int i, int j, const RangeF& range);
bool LowerTopToInterval(qnvFieldWorkpiece& stock, int i, int j, const qnvNailIntervalRecord& interval);

struct qnvDexelFieldViews
{
    qnvDexelFieldView x;
    qnvDexelFieldView y;
    qnvDexelFieldView z;
    qnvExtFieldWorkpiece* workpiece = nullptr;

    static qnvDexelFieldViews InitFromWorkpiece(qnvExtFieldWorkpiece& workpiece);
    // The X, Y and Z views of a rotational field (CreateRotationalXNailGridView,
    // a Y view {axis B, axis A, base 0, empty, no field}, CreateRotationalZNailGridView).
    static qnvNailGridViews InitFromRotationalField(qnvRotationalField& field);
};

// One direction of the 3-axis model or of the rotational field: a null
// source (and null field) stands for nails that are all the empty list. A
// rotational view takes its nails from one of the field's 1-D fields.
struct qnvNailGridView
{
    ArdevalUtil::qnFieldCoordinateScaling first;
    ArdevalUtil::qnFieldCoordinateScaling second;
    float baseOffset = 0.0f;
    qnvSurfaceElementList empty;
    const qnvFieldWorkpiece* source = nullptr;
    qnvTDexelField1d* field = nullptr;
};

struct qnvNailGridViews
{
    qnvNailGridView x;
    qnvNailGridView y;
    qnvNailGridView z;
    const qnvFieldWorkpiece* workpiece = nullptr;
    qnvRotationalField* rotational = nullptr;
};

// The auxiliary Z axis of the 3-axis model: 3 nails, z0 - h', z0 and z0 + h'
// with h' = 1.1 (z1 - z0) of the field box; an uninitialised workpiece
// throws "Uninitialized bounding box used", as do the views below.
ArdevalUtil::qnFieldCoordinateScaling ZAxisOf3AxisModel(const qnvFieldWorkpiece& workpiece);
// The same axis of any stock's field box.
ArdevalUtil::qnFieldCoordinateScaling AuxiliaryZAxisOf(const qnvWorkpiece& workpiece);
// The three axis scalings of a three-direction stock: its field scalings,
// and with Z nails only (no X and Y nails, so no Z grid) the auxiliary Z
// axis in place of the empty one.
qnFieldCoordinateScaling3d ModelAxesOf(const qnvExtFieldWorkpiece& workpiece);
qnvNailGridView CreateXNailGridView(const qnvFieldWorkpiece& workpiece);
qnvNailGridView CreateYNailGridView(const qnvFieldWorkpiece& workpiece);
qnvNailGridView CreateNailGridView(const qnvFieldWorkpiece& workpiece);
qnvNailGridViews CreateNailGridViews(const qnvFieldWorkpiece& workpiece);
qnFieldCoordinateScaling3d CreateFieldScaling3d(const qnvFieldWorkpiece& workpiece);
// The rotational field's axis A is its radial nails' 1-D field, axis B its
// axial nails'. X view: {{count 1, spacing of A, length 0, origin 0},
// scaling of B, base of B, nails of B}; Z view: {scaling of A, {count 1,
// spacing of A, length 0, origin 0}, base of A, nails of A}.
qnvNailGridView CreateRotationalXNailGridView(qnvRotationalField& field);
qnvNailGridView CreateRotationalZNailGridView(qnvRotationalField& field);
} // namespace Ardeval
