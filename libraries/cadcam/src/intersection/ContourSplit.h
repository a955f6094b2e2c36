#pragma once
// SplitContourAtExtremumPoints for a caller that drops the source contour
// afterwards: the result shares the source's lines, which that split would
// copy whole, and holds new pieces for everything else.
#include "cadcam/qn2dContour.h"

#include <vector>

namespace cadcam
{
namespace detail
{
qn2dContour<double> SplitContourAtExtremumPointsKeepingLines(const qn2dContour<double>& contour);
// The same pieces appended to a list, for a caller that only reads them.
void AppendExtremumPiecesKeepingLines(const qn2dContour<double>& contour,
                                      std::vector<misc::qnAutoPointer<qn2dGeometry<double>>>& pieces);
class InlineGeometry;
// The split of a contour of these lines and arcs, which belong to the caller:
// every piece is new and held by value, lines copied whole.
std::vector<InlineGeometry> SplitMembersAtExtremumPoints(const std::vector<const qn2dGeometry<double>*>& members);
} // namespace detail
} // namespace cadcam
