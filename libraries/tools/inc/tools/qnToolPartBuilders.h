#pragma once
// Default parts of tools: cylinders and point profiles turned into revolved
// arbors and holders. Units are given as the plain unit numbers (1 mm, 2 in).
#include "tools/qnRevolvedSolidDefinition.h"
#include "tools/qnToolPartDefinition.h"

#include <cadcam/qn2dPolyLine.h>
#include <cadcam/qnTPoint.h>

#include <cstddef>

namespace cadcam
{
// (d/2, 0) to (d/2, h); empty when |h| <= 1e-6.
qn2dPolyLine<double> MakeCylinderProfile(double diameter, double height);
void MakeCylinderArbor(qnArborDefinition<double>& result, double diameter, double height, int units);
void MakeCylinderHolder(qnHolderDefinition<double>& result, double diameter, double height, int units);

// The polyline through the points in order; a point within 1e-12 of the last
// kept one is dropped.
qnRevolvedSolidDefinition<double> MakePointsProfile(const qnTPoint2d<double>* points, std::size_t count, int units);
void MakeArborFromPoints(qnArborDefinition<double>& result, const qnTPoint2d<double>* points, std::size_t count,
                         int units);
void MakeHolderFromPoints(qnHolderDefinition<double>& result, const qnTPoint2d<double>* points, std::size_t count,
                          int units);
} // namespace cadcam
