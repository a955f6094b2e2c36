#pragma once
// How two float line segments meet, as a number: 0 no contact, 1 a crossing
// at a point inside both, 2 touching at an end point (or end points within
// the tolerance, or a contact of length at most the tolerance), 3 an overlap
// of two collinear pieces longer than the tolerance. The segment contact
// classification decides; a segment whose ends coincide is a point and can
// only touch (2) a segment it lies on.
#include "cadcam/qn2dLine.h"

namespace intersect
{
int qn2dLineLineIntersection(const cadcam::qn2dLine<float>& first, const cadcam::qn2dLine<float>& second,
                             float tolerance);
} // namespace intersect
