#pragma once
// Helpers of the engine's stock surface output: the copy of a stock
// triangulation (points with vertex data) into a plain float mesh, and the
// reduction of an output mesh to a tolerance on an OpenMesh mesh.
#include <qnArdevalCore/engine/qnvOpenMeshTypes.h>
#include <qnArdevalCore/stock/qnTPointData.h>
#include <qnArdevalCore/stock/qnvVertexData.h>

#include <mesh/qnContainerMesh.h>
#include <mesh/qnTMesh.h>

#include <misc/qnAutoPointer.h>

#include <cstdint>

namespace Ardeval
{
class qnvWorkpiece;

using qnvTriangulationMesh =
    cadcam::qnContainerMesh<float, cadcam::qnTPointData<float, qnvVertexData>, cadcam::qnTPoint3d<float>>;

// The positions in order and the triangles unchanged, with the
// triangulation's units and precision 1e-6; an empty triangulation pointer
// gives an empty mesh in units 1.
misc::qnAutoPointer<cadcam::qnContainerMeshF> CopyTriangulationToContainerMesh(
    const misc::qnAutoPointer<qnvTriangulationMesh>& triangulation);

// The mesh that GetTriangulationInWorld(-1) copied by
// CopyTriangulationToContainerMesh gives, bit for bit: a marching-segments
// stock is walked straight into world positions, any other stock's
// triangulation is copied in one pass.
misc::qnAutoPointer<cadcam::qnTMesh<float>> TriangulationInWorldAsMesh(qnvWorkpiece& stock);

// The decimator's error entry (DecimateOpenMesh's signature), passed in so
// that a caller can see the arguments the reduction hands it.
using qnvStockMeshDecimator = void (*)(qnvOpenMesh& mesh, float errorBound, bool fastMode, bool finalGlobalPass,
                                       bool ignoreColour, float regionAngle, float regionDistance,
                                       int partitionDivisor, int minRegionSize, int minPartitionSize,
                                       std::uint64_t facePointListLimit, std::uint64_t parallelSampleThreshold,
                                       std::uint64_t maxValence, int maxCandidates);

// Replaces the mesh's triangles by those of the quadric decimator run within
// the tolerance (at least 1e-6; NaN allows no collapse), corners joined
// within 1e-6 and normals the unnormalised cross products.
void ReduceStockMesh(cadcam::qnTMesh<float>& mesh, float tolerance, bool fastMode);
void ReduceStockMesh(cadcam::qnTMesh<float>& mesh, float tolerance, bool fastMode, qnvStockMeshDecimator decimate);
// The export's last step on road B: fins (two triangles with the same
// corners in opposite order) removed, and each open edge whose reverse runs
// as a chain of open edges along it cut at the chain's vertices.
void CloseTJunctions(cadcam::qnTMesh<float>& mesh);
// The cutting results' raw mesh: reduced in fast mode (its decimation,
// qnvCuttingResultCollector::DecimateRawMesh, with the engine's decimator).
void ReduceRawMesh(cadcam::qnTMesh<float>& mesh, float tolerance, qnvStockMeshDecimator decimate);
} // namespace Ardeval
