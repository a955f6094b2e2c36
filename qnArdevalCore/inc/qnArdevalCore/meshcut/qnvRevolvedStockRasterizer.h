#pragma once
// The material of a revolved stock in the two 1-D fields of a rotational
// field: the profile (x axial, y radius >= 0) is checked, closed along the
// axis where it is open there, split into pieces monotone in x and y, and
// every nail line of both fields is crossed with it; the material between
// the crossings is united with the nails.
//
// Tolerance t = 1e-5 times the profile's scale. Refused profiles throw
// qnArdevalException: 3310 a member other than a line, an arc or a
// contour; 3311 lines or arcs beside sub-contours; 3312 not continuous
// within t; 3313 self-intersecting; 3315 open other than at y = 0; 3314 a
// piece below y = -t. A profile of sub-contours alone is united with the
// field sub-contour by sub-contour. A nail line whose crossings cannot be
// paired throws 3316 to 3320; the nails done before keep their material.
#include <qnArdevalCore/stock/qnvIntervalContext.h>
#include <qnArdevalCore/turning/qnvContourCrossingClassifier.h>
#include <qnArdevalCore/turning/qnvRotationalField.h>
#include <qnArdevalCore/turning/qnvRotationalFieldContourCuts.h>

#include <SolidIntersection/Intersectors/qnvSolidIntersectorInterface.h>

#include <cadcam/qn2dContour.h>

#include <vector>

namespace Ardeval
{
// The profile as the nails are crossed with it: closed, of monotone lines
// and arcs, gaps closed; or, for a profile of sub-contours, one per
// sub-contour. Throws the profile errors above.
struct qnvRevolvedProfilePiece
{
    qnvContourElements<float> elements;
    bool counterClockwise = true;
};
std::vector<qnvRevolvedProfilePiece> PrepareRevolvedProfile(const cadcam::qn2dContour<float>& profile);

// Empties both fields, then unites the profile with them (move -1, code 1:
// the elements' stamp 0). A nail that changed sets its bit; the vectors grow
// to the fields' counts when shorter. The context's snap tolerance is the
// point tolerance of the crossings.
void RasterizeRevolvedStock(const cadcam::qn2dContour<float>& profile, qnvRotationalField& field,
                            std::vector<bool>& changedRadialNails, std::vector<bool>& changedAxialNails,
                            const qnvIntervalContext& context);
void RasterizeRevolvedContour(const cadcam::qn2dContour<float>& profile, qnvRotationalField& field,
                              const MoveStampInfo& move, const qnvIntervalContext& context,
                              std::vector<bool>& changedRadialNails, std::vector<bool>& changedAxialNails);

// The surface points of one nail line, in pairs (entry, exit): along = 1 the
// vertical line x = position of a radial nail, along = 0 the horizontal line
// y = position of an axial nail, from segmentStart to segmentEnd along it.
// Heights are coordinates along the nail, normals the profile's outward unit
// normal (across the nail, along it).
void CollectNailSurfacePoints(const qnvContourElements<float>& profile, int along, float position,
                              float segmentStart, float segmentEnd, bool counterClockwise, float pointTolerance,
                              std::vector<qnvNailHit>& points);
} // namespace Ardeval
