#pragma once
// The sharp corner between two surface points of a 2-D profile: where the
// tangent lines through the points (each perpendicular to its unit normal)
// meet. Normals that are parallel, anti-parallel or closer in direction
// than the cosine threshold allow meet nowhere: points of one move then
// give no corner, points of different moves their midpoint. A meeting point
// farther than the maximal distance along the first tangent also gives the
// midpoint, and isIntersection false.
#include <qnArdevalCore/stock/qnvVertexData.h>

#include <cadcam/qnTPoint.h>

namespace Ardeval
{
// Both flags are cleared first; point is written only when hasPoint is set.
// Of the attributes only the move stamps are read.
void ComputeLineIntersection2d(const cadcam::qnTPoint2d<float>& p1, const cadcam::qnTPoint2d<float>& n1,
                               const qnvVertexData& a1, const cadcam::qnTPoint2d<float>& p2,
                               const cadcam::qnTPoint2d<float>& n2, const qnvVertexData& a2,
                               cadcam::qnTPoint2d<float>& point, bool& hasPoint, bool& isIntersection,
                               float cosineThreshold, float maxDistance);
} // namespace Ardeval
