#pragma once
// Whether a box of the turning plane (a profile box {minAxial, minRadius,
// maxAxial, maxRadius}, x axial and y radius) can hold material of a
// rotational field: the exact test reads every nail under the box, the
// quick one only the group caches (refreshing stale groups) and is
// conservative: it never answers free where the exact test does not.
// Both are pure queries apart from those caches. Radii of the boxes are
// never negative; nothing checks it.
#include <qnArdevalCore/turning/qnvRotationalField.h>

#include <cadcam/qnTPoint.h>

namespace Ardeval
{
// Whether [lo, hi] lies within one pair of the list. A range narrower than
// 1e-6 is the point lo; hi below lo is never contained. Touching counts as
// contained: a range ending where material begins is free.
bool ContainsRange(const qnvIntervalList& list, float lo, float hi);

// True when the box holds no material of the field, nail by nail.
bool CheckProfileBoxAgainstRotationalField(const cadcam::qn2dBoundingBox<float>& box,
                                           const qnvRotationalField& field);
// True when the box lies outside the field's profileBox or both group
// tables show it free; false does not prove material.
bool QuickCheckProfileBoxAgainstRotationalField(const cadcam::qn2dBoundingBox<float>& box,
                                                qnvRotationalField& field);

// (x, sqrt(y^2 + z^2)) of a point of the turning-axis-is-X system.
cadcam::qnTPoint2d<float> ToAxialRadial(const cadcam::qnTPoint3d<float>& point);
} // namespace Ardeval
