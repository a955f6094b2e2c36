#pragma once
// The closed outlines of a rotational field's material in the half plane
// (x axial, y radius), as float polylines, over a cell range {first axial,
// last axial, first radial, last radial} of its two 1-D fields. Not part of
// this engine yet: the extraction throws "Not available in this engine:
// ExtractLinearizedProfile".
#include <cadcam/qn2dPolyLine.h>

#include <misc/qnAutoPointer.h>

#include <cstdint>
#include <list>

namespace Ardeval
{
class qnvRotationalField;

class qnvRotationalProfileExtraction
{
public:
    // x: the rebuild tolerance of the outlines; cosineThreshold: the corner
    // test of neighbouring boundary normals; noCorners: no corner points.
    static misc::qnAutoPointer<std::list<cadcam::qn2dPolyLine<float>>>
    ExtractLinearizedProfile(const qnvRotationalField& field, const std::int32_t (&cellRange)[4], float x,
                             float cosineThreshold, bool noCorners);
};
} // namespace Ardeval
