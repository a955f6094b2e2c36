#pragma once
// The check the sweep-box tests share: a computed box holds a sampled one,
// up to float rounding of the coordinates' scale.
#include "Oracles/SweptShapeSampler.h"

#include <cadcam/qnBoundingBox.h>

#include <gtest/gtest.h>

namespace sweeptest
{
inline void ExpectEncloses(const cadcam::qn3dBoundingBox<float>& box, const oracle::SampledBox& sampled,
                           double scale)
{
    const double slack = 2e-6 * scale;
    const float lo[3] = {box.min.x, box.min.y, box.min.z};
    const float hi[3] = {box.max.x, box.max.y, box.max.z};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_LE(lo[i], sampled.min[i] + slack) << "axis " << i;
        EXPECT_GE(hi[i], sampled.max[i] - slack) << "axis " << i;
    }
}
} // namespace sweeptest
