#pragma once
// The cutting contour of a typed turning insert: a closed, counter-clockwise
// contour in the insert's plane and the tool's units, corner radius applied,
// placed as the holder turns the insert.
#include <cadcam/qn2dContour.h>
#include <cadcam/qnTPoint.h>

namespace cadcam
{
class qnTool;
class qnGrooveTurningTool;

// Any tool but the nine typed turning inserts throws. headOnly leaves out
// the body of a groove insert below its shoulder; other inserts ignore it.
qn2dContour<double> BuildInsertCuttingContour(const qnTool& tool, bool headOnly);

class qnTypedExtrudedToolConverterHelper
{
public:
    // The move that brings a groove insert's reference point to the origin.
    static qnTPoint2d<double> GetTranslatePoint(const qnGrooveTurningTool& tool);
};
} // namespace cadcam
