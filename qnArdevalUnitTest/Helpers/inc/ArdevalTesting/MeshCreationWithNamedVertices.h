#pragma once
// Small triangle meshes from numbered vertices and triangles. A sample
// derives from MeshCreationWithNamedVerticesFunc, declares its vertices and
// triangles in DefineMesh, and GenerateMesh hands them to the creation
// fixture in ascending name order: handles follow the names, not the order
// of declaration.
#include <misc/qnAutoPointer.h>

#include <cadcam/qnTPoint.h>
#include <mesh/qnTMesh.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <utility>
#include <vector>

namespace ArdevalMeshTesting
{
using Name = std::uint64_t;
using Handle = std::uint64_t;
using Point = cadcam::qnTPoint3d<float>;

// The fixture a sample mesh is generated into: vertex and triangle lists
// indexed by handle, the handles of the names, and the mesh made from them.
class qnvTestingMeshCreationHelper : public testing::Test
{
public:
    using Mesh = cadcam::qnTMesh<float>;
    using MeshPointer = misc::qnAutoPointer<Mesh>;

    qnvTestingMeshCreationHelper();
    ~qnvTestingMeshCreationHelper() override;

    // Unknown names throw "VertexHandle out of bounds" / "TriangleHandle out of bounds".
    Handle GetVertexHandle(Name name) const;
    Handle GetTriangleHandle(Name name) const;

    // Takes the next vertex handle for the name and stores the position there.
    void RegisterVertex(Name name, const Point& position);
    // Takes the next triangle handle for the name; the corners are looked up
    // by their vertex names.
    void AddNamedTriangle(Name name, Name a, Name b, Name c);

    void SetVertex(Handle handle, float x, float y, float z);
    void SetTriangle(Handle handle, Handle a, Handle b, Handle c);
    // meshSrc becomes a new millimetre mesh of copies of the lists, normals recalculated.
    void CreateSourceMesh(const Mesh::PointVector& points, const Mesh::TriangleVector& faces);

    // Builds the sample from the arguments, generates it into this fixture
    // and makes meshSrc of the fixture's lists.
    template <typename Sample, typename... Args> void LoadSample(Args&&... args)
    {
        Sample sample(std::forward<Args>(args)...);
        sample.SetUp(*this);
        sample.DefineMesh(*this);
        sample.GenerateMesh();
        CreateSourceMesh(vertices, triangles);
    }

protected:
    MeshPointer meshSrc;
    MeshPointer meshRes;
    Handle nextVertexHandle = 0;
    Handle nextTriangleHandle = 0;
    std::map<Name, Handle> vertexHandles;
    std::map<Name, Handle> triangleHandles;
    Mesh::PointVector vertices;
    Mesh::TriangleVector triangles;
};

struct MeshCreationWithNamedVerticesFunc
{
    qnvTestingMeshCreationHelper* creator = nullptr;
    std::map<Name, Point> namedVertices;
    std::map<Name, std::vector<Name>> namedTriangles;
    Name nextTriangleName = 1000000000;

    virtual void DefineMesh(qnvTestingMeshCreationHelper& fixture) = 0;

    void SetUp(qnvTestingMeshCreationHelper& fixture) { creator = &fixture; }

    // A name already present keeps its first position.
    void AddVertex(Name name, const Point& position);
    // 1xyz lies at (x, y, z); any other name throws "Autovertices must have
    // four characters and start with a leading 1 (for now)".
    void AddAutoVertex(Name name);
    void AddAutoVertices(std::initializer_list<Name> names);
    // A name already present keeps its first triangle.
    void AddTriangle(Name name, Name a, Name b, Name c);
    // Named by the running counter.
    void AddTriangle(Name a, Name b, Name c);
    // One climb of a strip between x = 0 and x = 1, from z = 4k to z = 4k + 4,
    // named from 8k.
    void AddSnakeSegment(std::uint64_t k);

    // Throws "No mesh creator attached - call SetUp(...) before GenerateMesh()" before SetUp.
    void GenerateMesh();

protected:
    ~MeshCreationWithNamedVerticesFunc() = default;
};
} // namespace ArdevalMeshTesting
