// OpenMesh's vector push warns in g++ once inlined here (clang does not).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "Intersectors/BufferedCubeStep.h"

#include <qnArdevalCore/collision/qnvVolumeComputation.h>
#include <qnArdevalCore/meshcut/qnvMeshToolElementMesh.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>

namespace buffered_cube_step
{
// Replaces the entry's tool by a closed cube of twelve triangles centred on the origin.
void SetCubeTool(Ardeval::MillingMapEntry& entry, float half)
{
    using Ardeval::qnvOpenMesh;
    Ardeval::qnvMeshToolElementMesh* record = new Ardeval::qnvMeshToolElementMesh;
    qnvOpenMesh& mesh = record->mesh;
    qnvOpenMesh::VertexHandle c[8];
    // Bits 0, 1 and 2 of k choose the sign of x, y and z, so corner 5 is (half, -half, half).
    for (int k = 0; k < 8; ++k)
        c[k] = mesh.add_vertex(qnvOpenMesh::Point(k & 1 ? half : -half, k & 2 ? half : -half, k & 4 ? half : -half));
    // Each face runs counter-clockwise seen from outside. Neighbouring faces thus cross their
    // common edge in opposite directions, which the half-edge mesh needs to join them.
    const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& q : quads)
    {
        mesh.add_face(c[q[0]], c[q[1]], c[q[2]]);
        mesh.add_face(c[q[0]], c[q[2]], c[q[3]]);
    }
    record->createdWithTolerance = true;
    record->tolerance = 0.01f;
    // Called once faces and tolerance are set; only then does the entry's pointer take the record.
    Ardeval::FinishMeshToolElementMesh(*record);
    entry.mesh = misc::qnAutoPointer<Ardeval::qnvMeshToolElementMesh>(record);
}

std::uint32_t BufferCubeStep(Ardeval::qnvExtFieldWorkpiece& stock, Ardeval::MillingMapEntry& entry,
                                    float x, float y, float z)
{
    using Q = MATH::Quaternion<float>;
    // A tool the caller has set stays as it is.
    if (entry.mesh.IsNull())
        SetCubeTool(entry, 0.5f);
    const MATH::Frame<float> start(cadcam::qnTPoint3d<float>(x - 0.5f, y, z), Q());
    const MATH::Frame<float> end(cadcam::qnTPoint3d<float>(x + 0.5f, y, z), Q::FromAxisAngle(20.0f, 1, 0, 0));
    Ardeval::MeshVolumeSubtraction::MoveInfo move;
    move.moveIndex = 3;
    Ardeval::qnvMoveIntersection::Result result;
    entry.stepBuffer.SetTolerance(0.01f);
#pragma omp parallel num_threads(1)
    // The region has one thread, so writing the shared result is no race. The interleaving (1, 0)
    // is a single division, so this call covers the whole field.
    result = entry.stepBuffer.AddMove(stock, entry, start, end, true, Ardeval::FieldInterleaving(1, 0), move, false,
                                      1e-5f);
    // As the engine does with a move's result: the region about to change is marked now.
    if (result.changedBox.IsInitialized())
        Ardeval::qnvVolumeComputation::Invalidate(stock, result.changedBox);
    return result.flags;
}
} // namespace buffered_cube_step
