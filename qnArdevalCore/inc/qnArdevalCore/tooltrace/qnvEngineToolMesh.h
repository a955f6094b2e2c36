#pragma once
// The engine's mesh of a tool element or of one element type of a tool: the
// double source mesh it was made from (shared), whether it was made with the
// tolerance asked for, the two tolerances it was made with and its float
// box. Built once, then only read; shared through auto pointers by the mesh
// caches, the mesh solids of sawing tools and the mesh-tool simulation.
#include <cadcam/qnBoundingBox.h>

#include <misc/qnAutoPointer.h>

#include <cstdint>

namespace cadcam
{
class qnTool;
template <typename T> class qnTMesh;
} // namespace cadcam

namespace Ardeval
{
class qnvEngineToolMesh
{
public:
    using SourceMeshPointer = misc::qnAutoPointer<cadcam::qnTMesh<double>>;

    qnvEngineToolMesh();
    // Out of line: the source mesh is released where its type is complete.
    ~qnvEngineToolMesh();
    qnvEngineToolMesh(const qnvEngineToolMesh&) = delete;
    qnvEngineToolMesh& operator=(const qnvEngineToolMesh&) = delete;

    // Takes the source mesh over (shared) as the mesh's triangles.
    void ImportSourceMesh(const SourceMeshPointer& mesh);
    const SourceMeshPointer& GetSourceMesh() const { return m_source; }
    // The source mesh; an empty one throws "Accessing QN_NULL pointer".
    const cadcam::qnTMesh<double>& GetMesh() const;

    void SetCreated(bool created, float tolerance, float solidTolerance);
    bool IsCreatedWithTolerance() const { return m_created; }
    float GetTolerance() const { return m_tolerance; }
    float GetSolidTolerance() const { return m_solidTolerance; }

    // The source mesh's box in float; the empty box without points.
    void ComputeBoundingBox();
    const cadcam::qn3dBoundingBox<float>& GetBoundingBox() const { return m_box; }

private:
    SourceMeshPointer m_source;
    bool m_created = false;
    float m_tolerance = 0.0f;
    float m_solidTolerance = 0.0f;
    cadcam::qn3dBoundingBox<float> m_box;
};

using qnvEngineToolMeshPointer = misc::qnAutoPointer<qnvEngineToolMesh>;

// The mesh of all parts of one element type of a tool (qnvToolMeshUtility::
// CreateMeshForTool with the part index as the dump's tool id), created
// with the first tolerance when the creator could apply it.
qnvEngineToolMeshPointer CreateToolMesh(const cadcam::qnTool& tool, std::int32_t elementType, float tolerance,
                                        float solidTolerance, std::int32_t partIndex = -1);
// The same with offset, as the sawing conversion builds its cutting mesh.
qnvEngineToolMeshPointer BuildEngineToolMesh(const cadcam::qnTool& tool, std::int32_t partIndex,
                                             std::int32_t elementType, double offset, double tolerance);
} // namespace Ardeval
