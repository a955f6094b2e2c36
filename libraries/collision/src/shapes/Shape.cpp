/*
 * Derives bounding boxes from support values alone, so it serves any convex shape. A world axis
 * expressed in the shape's frame is a row of the basis; querying that row and its negative gives
 * both bounds. A sphere of radius 2 at 5 with margin 0.5 spans 2.5 to 7.5.
 */
#include "collision/shapes/Shape.h"

DT_BBox DT_Convex::GetBBox(const DT_Xform& xform, double margin) const
{
    DT_BBox box;
    for (int i = 0; i < 3; ++i)
    {
        const DT_Vec3& b = xform.basis.row[i];
        box.range[i].lower = xform.origin[i] - SupportValue(-b) - margin;
        box.range[i].upper = xform.origin[i] + SupportValue(b) + margin;
    }
    return box;
}

DT_BBox DT_Convex::GetRotatedBBox(const DT_Basis& basis) const
{
    DT_BBox box;
    for (int i = 0; i < 3; ++i)
    {
        const DT_Vec3& b = basis.row[i];
        box.range[i].lower = -SupportValue(-b);
        box.range[i].upper = SupportValue(b);
    }
    return box;
}

DT_BBox DT_Convex::GetLocalBBox() const
{
    return GetRotatedBBox(DT_Basis::Identity());
}
