#pragma once
// Every stock model seen as three dexel fields, one per nail direction X, Y,
// Z, without copying nails: a view of the three-direction stock points at one
// list surface; the 3-axis stock has a Z view over its height field and empty
// X and Y views spanning it. Also the three grid axes of a model as one
// record and their permutation into the frame of a nail direction (grid axes
// first, nail axis last).
#include <qnArdevalCore/stock/qnFieldCoordinateScaling.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>

#include <qnArdevalGeom/RangeI.h>

#include <cadcam/qnBoundingBox.h>

namespace Ardeval
{
class qnvListSurface;
class qnvExtFieldWorkpiece;
class qnvFieldWorkpiece;
class qnvWorkpiece;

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
};

struct qnvDexelFieldViews
{
    qnvDexelFieldView x;
    qnvDexelFieldView y;
    qnvDexelFieldView z;
    qnvExtFieldWorkpiece* workpiece = nullptr;

    static qnvDexelFieldViews InitFromWorkpiece(qnvExtFieldWorkpiece& workpiece);
};

// One direction of the 3-axis model: a null source stands for nails that
// are all the empty list.
struct qnvNailGridView
{
    ArdevalUtil::qnFieldCoordinateScaling first;
    ArdevalUtil::qnFieldCoordinateScaling second;
    float baseOffset = 0.0f;
    qnvSurfaceElementList empty;
    const qnvFieldWorkpiece* source = nullptr;
};

struct qnvNailGridViews
{
    qnvNailGridView x;
    qnvNailGridView y;
    qnvNailGridView z;
    const qnvFieldWorkpiece* workpiece = nullptr;
};

// The auxiliary Z axis of the 3-axis model: 3 nails, z0 - h', z0 and z0 + h'
// with h' = 1.1 (z1 - z0) of the field box; an uninitialised workpiece
// throws "Uninitialized bounding box used", as do the views below.
ArdevalUtil::qnFieldCoordinateScaling ZAxisOf3AxisModel(const qnvFieldWorkpiece& workpiece);
qnvNailGridView CreateXNailGridView(const qnvFieldWorkpiece& workpiece);
qnvNailGridView CreateYNailGridView(const qnvFieldWorkpiece& workpiece);
qnvNailGridView CreateNailGridView(const qnvFieldWorkpiece& workpiece);
qnvNailGridViews CreateNailGridViews(const qnvFieldWorkpiece& workpiece);
qnFieldCoordinateScaling3d CreateFieldScaling3d(const qnvFieldWorkpiece& workpiece);
} // namespace Ardeval
