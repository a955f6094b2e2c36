#pragma once
// One run of the triangulator check: a stock file, the tolerance, the
// sharpen-edges switch of the old triangulation and which triangulator runs.
#include <misc/qnFileName.h>

#include <cstdint>
#include <ostream>

namespace ArdevalTriangulatorTesting
{
struct qnvTriangulatorParameters
{
    qnFileName fileName;
    float tolerance = 0.01f;
    bool sharpenEdges = false;
    // 0 the old triangulator, 1 the new one, anything else none.
    std::int32_t mode = 1;
};

// "<full path> with tolerance 0.01 new triangulator" (" old triangulator",
// " no triangulator").
std::ostream& operator<<(std::ostream& stream, const qnvTriangulatorParameters& parameters);
} // namespace ArdevalTriangulatorTesting
