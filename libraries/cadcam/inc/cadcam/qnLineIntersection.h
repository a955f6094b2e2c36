#pragma once
// Crossing point of two lines taken as infinite, exact where the inputs allow:
// no tolerance, one division.
#include "cadcam/qn2dLine.h"

namespace cadcam
{
namespace qnIsIntersect
{
// The two lines taken as infinite; false only for parallel distinct lines
// (`point` then untouched); one common line gives its first start point.
bool GetLinesIntersection(const qn2dLine<float>& first, const qn2dLine<float>& second, qnTPoint2d<float>& point);
bool GetLinesIntersection(const qn2dLine<double>& first, const qn2dLine<double>& second, qnTPoint2d<double>& point);
// The same for the lines from p to q and from r to s, given by their ends.
bool GetLinesIntersection(const qnTPoint2d<float>& p, const qnTPoint2d<float>& q, const qnTPoint2d<float>& r,
                          const qnTPoint2d<float>& s, qnTPoint2d<float>& point);
bool GetLinesIntersection(const qnTPoint2d<double>& p, const qnTPoint2d<double>& q,
                          const qnTPoint2d<double>& r, const qnTPoint2d<double>& s,
                          qnTPoint2d<double>& point);
} // namespace qnIsIntersect
} // namespace cadcam
