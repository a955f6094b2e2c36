#pragma once
// The label records of the public interface: the fourteen label texts (the
// eighth unused) and the appearance options that apply to the four label
// styles.
#include <misc/qnstring.h>

#include <cstdint>

namespace Ardeval
{
struct qnvLabelTexts
{
    // 0 gouge title, 1 excess title, 2 surface-point title, 3 position
    // (three values), 4 deviation, 5 absolute deviation, 6 relative
    // deviation, 7 unused, 8 part number, 9 move number, 10 tool number,
    // 11 operation number, 12 tool collision (no value), 13 distance.
    misc::qnstring texts[14];
};

struct qnvLabelOptions
{
    bool shadow = true;
    bool blend = true;
    // Leader length, marker size, shadow width, margin, in pixels.
    std::int32_t layout[4] = {30, 6, 8, 8};
};
} // namespace Ardeval
