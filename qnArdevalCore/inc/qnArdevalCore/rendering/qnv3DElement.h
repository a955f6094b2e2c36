#pragma once
// The marked 3-D elements the engine shows: the common base with the
// direction and length of its label leader, and the zoom box, one step of
// the zoom. A corner of a zoom box is unset while all three coordinates are
// -3e38.
#include <cadcam/qnTPoint.h>

namespace Ardeval
{
class qnv3DElement
{
public:
    virtual ~qnv3DElement() = default;

    cadcam::qnTPoint3d<float> labelDirection{0.0f, 0.0f, 1.0f};
    // In window pixels.
    float labelDistance = 0.0f;
};

class qnvMeasurementZoomBox : public qnv3DElement
{
public:
    static constexpr float kUnset = -3e38f;

    cadcam::qnTPoint3d<float> leftBottom{kUnset, kUnset, kUnset};
    cadcam::qnTPoint3d<float> rightTop{kUnset, kUnset, kUnset};
    // The stock precision that belongs to the box.
    float precision = kUnset;
};

// On each axis the face of the box nearer to the point moves onto it (the
// upper one on a tie).
void SnapBoxToPoint(const cadcam::qnTPoint3d<float>& point, qnvMeasurementZoomBox& box);
} // namespace Ardeval
