#pragma once
// The two outputs of the marching-segments triangulator. The container mesh
// builder collects triangles of vertex-data points into a container mesh
// (three new points per triangle, no search for shared vertices: welding is
// the mesh's own rebuild); the light mesh builder makes drawing vertices
// coloured by the vertex-data visualiser and can stream the same triangles
// into the engine's binary STL writer. The builders live as members of the
// triangulator and are never deleted through the base.
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/triangulation/qnvLightMesh.h>
#include <qnArdevalCore/triangulation/qnvVertexDataMesh.h>

#include <misc/qnAutoPointer.h>

#include <cstddef>
#include <cstdint>

namespace Ardeval
{
class qnSTLWriterPrimitivesHandler;

class qnvExtTriangulatorMeshBuilder
{
public:
    virtual void Begin() = 0;
    virtual void End(int units);
    virtual void AddTriangle(const qnvVertexPoint& p0, const qnvVertexPoint& p1, const qnvVertexPoint& p2) = 0;
    // Corners in order around the quad; diagonal13 splits it along p1-p3.
    virtual void AddQuad(const qnvVertexPoint& p0, const qnvVertexPoint& p1, const qnvVertexPoint& p2,
                         const qnvVertexPoint& p3, bool diagonal13) = 0;
    virtual void MergeLastQuads() = 0;

    void SetVisualizer(const misc::qnAutoPointer<qnvVertexDataVisualizer>& visualizer) { m_visualizer = visualizer; }

    // 1 after Begin and AddTriangle, 0 after AddQuad: whether a quad may
    // continue the previous one.
    std::uint8_t GetNewStrip() const { return m_newStrip; }

protected:
    qnvExtTriangulatorMeshBuilder() = default;
    ~qnvExtTriangulatorMeshBuilder() = default;

    misc::qnAutoPointer<qnvVertexDataVisualizer> m_visualizer;
    std::uint8_t m_newStrip = 1;
};

// Right-hand unit normal of (a, b, c): (c - b) x (a - b) normalised; zero
// for a degenerate triangle.
void FaceNormal(const qnvLightVertex& a, const qnvLightVertex& b, const qnvLightVertex& c, float (&normal)[3]);

class qnvExtTriangulatorLightMeshBuilder final : public qnvExtTriangulatorMeshBuilder
{
public:
    void Begin() override;
    // Writes list 1 to the STL writer when one is set, then moves lists 0
    // and 1 into drawing space (position x scale + offset).
    void End(int units) override;
    // Each vertex takes the data of the vertex with the smallest move-tool
    // key, so that a triangle cut by several tools shows the earliest one.
    void AddTriangle(const qnvVertexPoint& p0, const qnvVertexPoint& p1, const qnvVertexPoint& p2) override;
    void AddQuad(const qnvVertexPoint& p0, const qnvVertexPoint& p1, const qnvVertexPoint& p2,
                 const qnvVertexPoint& p3, bool diagonal13) override;
    void MergeLastQuads() override;

    misc::qnAutoPointer<qnvVertexDataVisualizer> GetVisualizer() const { return m_visualizer; }
    void SetTransform(const float (&scale)[3], const float (&offset)[3]);
    void SetWriter(qnSTLWriterPrimitivesHandler* writer) { m_writer = writer; }

    // Position of the point, colour from the visualiser (preset black,
    // alpha 255), the vertex data's normal made unit length.
    qnvLightVertex MakeLightVertex(const qnvVertexPoint& point) const;

    qnvLightMesh& GetLightMesh() { return m_mesh; }

private:
    float m_scale[3] = {1.0f, 1.0f, 1.0f};
    float m_offset[3] = {0.0f, 0.0f, 0.0f};
    qnvLightMesh m_mesh;
    qnSTLWriterPrimitivesHandler* m_writer = nullptr;
};

class qnvExtTriangulatorContainerMeshBuilder final : public qnvExtTriangulatorMeshBuilder
{
public:
    // Fresh arrays; a mesh made earlier keeps the arrays it shares.
    void Begin() override;
    // The result: a new mesh of the units sharing the builder's arrays, precision 1e-6.
    void End(int units) override;
    // Drops triangles whose squared cross product is at most 1e-6.
    void AddTriangle(const qnvVertexPoint& p0, const qnvVertexPoint& p1, const qnvVertexPoint& p2) override;
    void AddQuad(const qnvVertexPoint& p0, const qnvVertexPoint& p1, const qnvVertexPoint& p2,
                 const qnvVertexPoint& p3, bool diagonal13) override;
    void MergeLastQuads() override {}

    // Room for about this many triangles after Begin, so that the arrays of
    // a large stock are not copied as they grow.
    void Reserve(std::size_t triangles);

    misc::qnAutoPointer<qnvTriangulator::Mesh> GetResultMesh() const { return m_result; }
    // The result, which the builder then no longer holds (nor its arrays), so
    // that the caller's holder is the only one.
    misc::qnAutoPointer<qnvTriangulator::Mesh> TakeResultMesh();

    // The squared cross product at or below which a triangle is dropped.
    static constexpr float kMinSquaredCross = 1e-6f;

private:
    misc::qnAutoPointer<qnvTriangulator::Mesh> m_result;
    qnvTriangulator::Mesh::PointVectorPtr m_points;
    qnvTriangulator::Mesh::TriangleVectorPtr m_triangles;
};
} // namespace Ardeval
