#pragma once
// The plane outline of a typed turning insert's holder, drawn from its
// turning solid definition in the frame of the insert's cutting contour and
// in the holder's units.
#include <cadcam/qn2dContour.h>

namespace cadcam
{
class qnTool;

// Tools other than the nine typed turning inserts throw qncadcamException 2020.
qn2dContour<double> BuildInsertHolderContour(const qnTool& tool);
} // namespace cadcam
