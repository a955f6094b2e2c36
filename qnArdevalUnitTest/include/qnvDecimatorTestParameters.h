#pragma once
// One run of the decimator check: a sample file, the distance tolerance, the
// triangle budget of the mesh-size mode and the decimation mode; the mode's
// log text and file suffix, and the name of the run's result file.
#include <misc/qnFileName.h>

#include <cstdint>
#include <ostream>
#include <vector>

namespace ArdevalMeshTesting
{
enum DecimationMode : std::int32_t
{
    Old = 0,      // the test program's reference decimator
    Speed = 1,    // the library's decimator, fast mode
    Size = 2,     // the library's decimator, size mode
    MeshSize = 3, // the library's decimator to a triangle count
};

struct qnDecimatorParameters
{
    qnFileName fileName;
    float tolerance = 0;
    std::int32_t numberOfTriangles = 0;
    std::int32_t mode = Size;

    float GetTolerance() const { return tolerance; }
    std::int32_t GetNumberOfTriangles() const { return numberOfTriangles; }
};

// "<full path> with tolerance 0.1".
std::ostream& operator<<(std::ostream& stream, const qnDecimatorParameters& parameters);

// For each tolerance and file a run of the size mode, then for each budget
// and file a run of the mesh-size mode with tolerance 0.
std::vector<qnDecimatorParameters> MakeDecimatorParameters(const std::vector<misc::qnstring>& files,
                                                           const std::vector<float>& tolerances,
                                                           const std::vector<std::int32_t>& budgets);

// "old\t", "speed\t", "size\t", "meshSize\t", else "none\t".
const wchar_t* DecimationModeLogText(std::int32_t mode);
// "_old", "_speed", "_size", "_meshsize", else nothing.
const wchar_t* DecimationModeSuffix(std::int32_t mode);
// The sample's name with "_meshsize<budget>" (mesh-size mode) or
// "_output_tol<tolerance, six decimals>", then the mode's suffix, in the
// subfolder "output" beside the sample.
qnFileName DecimatorOutputFileName(const qnDecimatorParameters& parameters);
} // namespace ArdevalMeshTesting
