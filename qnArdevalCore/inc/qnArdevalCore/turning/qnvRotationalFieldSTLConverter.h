#pragma once
// The turned stock as a surface of revolution: every profile piece of the
// rotational field's cell walk (the extraction's cells and corners) swept at
// once around the rotary axis into a strip of triangles, written into a
// binary STL file or a float mesh. The sweep covers 360 degrees, 180 with
// "RotationalDebugView", 270 with "TurningSection" (which also closes the
// two cut faces with the field's triangulated section). The ring's last
// entry is the sweep angle's exact cosine and sine, so that a full sweep
// closes on its first entry. The rotary axis is checked before anything
// else: a bad one leaves an existing file as it was.
#include <mesh/qnTMesh.h>

#include <misc/qnAutoPointer.h>
#include <misc/qnstring.h>

#include <cadcam/qnTPoint.h>

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

namespace Ardeval
{
class qnvRotationalField;

class qnvRotationalFieldSTLConverter
{
public:
    using Ring = std::vector<std::pair<float, float>>;

    // Rotary axis 0, 1 or 2, else "Invalid rotary axis in
    // qnvRotationalFieldSTLConverter::SaveSTL" before anything changes.
    static void SaveSTL(qnvRotationalField& field, int rotaryAxis, const misc::qnstring& fileName,
                        float cosineThreshold, std::size_t segmentCount);
    // Fills the mesh (a new one when the pointer is null).
    static void SaveSTL(qnvRotationalField& field, int rotaryAxis, misc::qnAutoPointer<cadcam::qnTMesh<float>>& mesh,
                        float cosineThreshold, std::size_t segmentCount);

    // segmentCount + 1 entries (cos, -sin) over the sweep angle.
    static Ring BuildAngleRing(std::size_t segmentCount);
    // The strip of one profile piece (x axial, y radius) over the ring,
    // appended as triangles in world order: nothing for a piece on the axis,
    // shorter than 1e-6 or not reaching radius 0; a piece crossing the axis
    // is cut there.
    using Triangle = std::array<cadcam::qnTPoint3d<float>, 3>;
    static void SweepSegment(int rotaryAxis, cadcam::qnTPoint2d<float> p0, cadcam::qnTPoint2d<float> p1,
                             const Ring& ring, std::vector<Triangle>& triangles);
    // Moves p (radius below 0) to where p -> q meets radius 0; false when it
    // does not within the piece (1e-6 of slack).
    static bool ClipSegmentToAxis(cadcam::qnTPoint2d<float>& p, const cadcam::qnTPoint2d<float>& q);
};
} // namespace Ardeval
