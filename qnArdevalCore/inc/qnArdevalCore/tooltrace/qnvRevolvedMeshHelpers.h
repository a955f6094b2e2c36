#pragma once
// Adjustments of a revolved tool element's profile in the (radius, height)
// plane before intersectors and meshes are built from it: moved off the axis,
// grown or shrunk by the collision tolerance, and cut at the axis.
#include "cadcam/qn2dContour.h"
#include "cadcam/qn2dPolyLine.h"

#include <string>

namespace cadcam
{
// What OffsetToolContour did with the profile.
struct ToolContourOffsetStatus
{
    // The profile was offset (at least one piece was given to the offsetter).
    bool offset = false;
    // A shrinking offset was limited to what the piece could take.
    bool reduced = false;
    // The offset failed: the contour holds its profile as before the call, not
    // grown or shrunk by the tolerance. Collision checks that rely on the
    // tolerance must not treat it as applied.
    bool fellBack = false;
    // The signed offset used for the last piece offset (0 when none was).
    double usedOffset = 0.0;
    // The message of the failure that caused the fall-back.
    std::wstring failure;
};

// Moves the profile right by the offset (not negative). A leading bottom
// quarter arc keeps its bottom point and grows instead, and all after it
// moves by (offset, offset); every other arc becomes lines. 0 changes nothing.
void OffsetProfileAlongX(qn2dContour<double>& contour, float offset, float tolerance);

// Grows (offset >= 0) or shrinks the profile by |offset|, each continuous run
// (gap tolerance = threshold) on its own, polygonised with the tolerance.
// Nothing happens for an empty contour or |offset| <= threshold. Never throws
// from the offsetting; a failure restores the profile and is reported in the
// status and the log.
[[nodiscard]] ToolContourOffsetStatus OffsetToolContour(qn2dContour<double>& contour, double offset,
                                                        double tolerance, double threshold);

// Keeps only what lies at x >= 0: crossing elements are cut at the axis,
// elements at x < 0 dropped, elements on the axis kept.
void CutContourAtYAxis(qn2dContour<double>& contour);

// Open polylines get their ends joined to the axis by horizontal segments.
void ExtendToYAxis(qn2dPolyLine<double>& polyLine);
} // namespace cadcam
