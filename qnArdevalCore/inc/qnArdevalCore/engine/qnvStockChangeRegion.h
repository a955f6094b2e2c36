#pragma once
// The region a change of the stock's material touched, as stock-changing
// operations report it to the engine: a 3D box and, for a rotational
// (turning) field, a 2D box of axial and radial coordinates about the
// turning axis (0 X, 1 Y, 2 Z). A region starts empty (mins 3e38, maxes
// -3e38) and is widened by whoever changes material.
#include <cstdint>

namespace cadcam
{
template <typename T> class qn3dBoundingBox;
}

namespace Ardeval
{
class qnvWorkpiece;

struct qnvStockChangeRegion
{
    float minCorner[3] = {3e38f, 3e38f, 3e38f};
    float maxCorner[3] = {-3e38f, -3e38f, -3e38f};
    float rotationalMin[2] = {3e38f, 3e38f};
    float rotationalMax[2] = {-3e38f, -3e38f};
    std::int32_t turningAxis = 0;

    bool IsEmpty() const
    {
        for (int a = 0; a < 3; ++a)
            if (minCorner[a] != 3e38f || maxCorner[a] != -3e38f)
                return false;
        for (int a = 0; a < 2; ++a)
            if (rotationalMin[a] != 3e38f || rotationalMax[a] != -3e38f)
                return false;
        return true;
    }
    // Unites a world box with the 3D box; an empty box adds nothing.
    void AddBox(const cadcam::qn3dBoundingBox<float>& box);
    // Unites the 2D box {min axial, min radial, max axial, max radial} into
    // the turning box; a non-empty turning box of another axis throws.
    void AddTurningChange(const float box[4], std::int32_t axis);
    // Three boxes in their list surfaces' axes (X, Y, Z nails: (y, z, x),
    // (z, x, y), (x, y, z)), each {min, max} of 6 floats, united into the 3D
    // box as world boxes; then the turning box when it is not empty.
    void AddDirectionBoxes(const float boxes[3][6], const float turningBox[4], std::int32_t axis);
    // The render manager of a three-direction stock hears the 3D box, its
    // turning field's renderer the turning box, then the render manager the
    // update after the cut (qnvChunkSplitOff.cpp).
    void ApplyToWorkpiece(qnvWorkpiece& stock) const;
};
} // namespace Ardeval
