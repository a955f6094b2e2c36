#pragma once
// A test double for the mesh decimator's entry (qnvStockMeshDecimator) that
// decimates nothing and keeps the arguments of its last call and the number
// of calls, for the tests of the reductions that hand it their fixed values.
#include <qnArdevalCore/engine/qnvStockSurfaceMesh.h>

#include <cstddef>
#include <cstdint>

namespace decimatortest
{
// What a reduction handed the decimator, in the decimator's order.
struct DecimatorCall
{
    int calls = 0;
    std::size_t faces = 0;
    float errorBound = 0.0f;
    bool fastMode = false, finalGlobalPass = false, ignoreColour = true;
    float regionAngle = 0.0f, regionDistance = 0.0f;
    int partitionDivisor = 0, minRegionSize = 0, minPartitionSize = 0;
    std::uint64_t facePointListLimit = 0, parallelSampleThreshold = 0, maxValence = 0;
    int maxCandidates = 0;
};
inline DecimatorCall g_decimatorCall;

inline void RecordDecimatorCall(Ardeval::qnvOpenMesh& mesh, float errorBound, bool fastMode, bool finalGlobalPass,
                                bool ignoreColour, float regionAngle, float regionDistance, int partitionDivisor,
                                int minRegionSize, int minPartitionSize, std::uint64_t facePointListLimit,
                                std::uint64_t parallelSampleThreshold, std::uint64_t maxValence, int maxCandidates)
{
    DecimatorCall& c = g_decimatorCall;
    ++c.calls;
    c.faces = mesh.n_faces();
    c.errorBound = errorBound;
    c.fastMode = fastMode;
    c.finalGlobalPass = finalGlobalPass;
    c.ignoreColour = ignoreColour;
    c.regionAngle = regionAngle;
    c.regionDistance = regionDistance;
    c.partitionDivisor = partitionDivisor;
    c.minRegionSize = minRegionSize;
    c.minPartitionSize = minPartitionSize;
    c.facePointListLimit = facePointListLimit;
    c.parallelSampleThreshold = parallelSampleThreshold;
    c.maxValence = maxValence;
    c.maxCandidates = maxCandidates;
}
} // namespace decimatortest
