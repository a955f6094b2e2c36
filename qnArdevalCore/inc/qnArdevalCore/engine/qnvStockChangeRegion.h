#pragma once
// The region a change of the stock's material touched, as stock-changing
// operations report it to the engine: a 3D box and, for a rotational
// (turning) field, a 2D box of axial and radial coordinates about the
// turning axis (0 X, 1 Y, 2 Z). A region starts empty (mins 3e38, maxes
// -3e38) and is widened by whoever changes material.
#include <cstdint>

namespace Ardeval
{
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
};
} // namespace Ardeval
