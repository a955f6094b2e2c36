/*
 * Lets tests describe meshes by vertex and triangle names instead of indices. One class collects
 * named points and triangles, and its GenerateMesh replays them into the attached helper, which
 * gives each name a handle and fills plain arrays indexed by those handles. Vertices have to reach
 * the helper before the triangles that use them. The source mesh is built separately, from arrays
 * passed in by the caller.
 */
#include <ArdevalTesting/MeshCreationWithNamedVertices.h>

#include <misc/qnException.h>

namespace ArdevalMeshTesting
{
namespace
{
constexpr measures::qnUnitsFactory::Units kNamedMillimeters = measures::qnUnitsFactory::Millimeters;

[[noreturn]] void Fail(const wchar_t* text)
{
    throw misc::qnException(0, misc::qnstring(text));
}

// Handles may arrive in any order: the array grows to reach the given one, and skipped slots hold
// default elements until they are set.
template <typename Vector> void GrowTo(Vector& v, Handle handle)
{
    if (v.size() < handle + 1)
        v.resize(handle + 1);
}
} // namespace

qnvTestingMeshCreationHelper::qnvTestingMeshCreationHelper()
    : meshSrc(new Mesh(Mesh::PointVector(), Mesh::TriangleVector(), kNamedMillimeters)),
      meshRes(new Mesh(Mesh::PointVector(), Mesh::TriangleVector(), kNamedMillimeters))
{
}

qnvTestingMeshCreationHelper::~qnvTestingMeshCreationHelper() = default;

Handle qnvTestingMeshCreationHelper::GetVertexHandle(Name name) const
{
    const auto it = vertexHandles.find(name);
    if (it == vertexHandles.end())
        Fail(L"VertexHandle out of bounds");
    return it->second;
}

Handle qnvTestingMeshCreationHelper::GetTriangleHandle(Name name) const
{
    const auto it = triangleHandles.find(name);
    if (it == triangleHandles.end())
        Fail(L"TriangleHandle out of bounds");
    return it->second;
}

void qnvTestingMeshCreationHelper::RegisterVertex(Name name, const Point& position)
{
    // Handles are given out in call order, so the order of registration fixes each vertex's index
    // in the array.
    const Handle handle = nextVertexHandle++;
    vertexHandles.emplace(name, handle);
    SetVertex(handle, position.x, position.y, position.z);
}

void qnvTestingMeshCreationHelper::AddNamedTriangle(Name name, Name a, Name b, Name c)
{
    const Handle handle = nextTriangleHandle++;
    triangleHandles.emplace(name, handle);
    // Corner names are resolved at once, so all three vertices must be registered by now. An
    // unknown one throws after the triangle's own name and handle have been taken.
    const Handle ha = GetVertexHandle(a);
    const Handle hb = GetVertexHandle(b);
    const Handle hc = GetVertexHandle(c);
    SetTriangle(handle, ha, hb, hc);
}

void qnvTestingMeshCreationHelper::SetVertex(Handle handle, float x, float y, float z)
{
    GrowTo(vertices, handle);
    vertices[handle] = Mesh::PointVector::value_type(x, y, z);
}

void qnvTestingMeshCreationHelper::SetTriangle(Handle handle, Handle a, Handle b, Handle c)
{
    GrowTo(triangles, handle);
    triangles[handle].indices[0] = static_cast<std::uint32_t>(a);
    triangles[handle].indices[1] = static_cast<std::uint32_t>(b);
    triangles[handle].indices[2] = static_cast<std::uint32_t>(c);
}

void qnvTestingMeshCreationHelper::CreateSourceMesh(const Mesh::PointVector& points,
                                                    const Mesh::TriangleVector& faces)
{
    // Replaces the mesh held so far; the normals are then computed from the new faces.
    meshSrc = MeshPointer(new Mesh(points, faces, kNamedMillimeters));
    meshSrc->RecalculateNormals();
}

void MeshCreationWithNamedVerticesFunc::AddVertex(Name name, const Point& position)
{
    namedVertices.emplace(name, position);
}

// Reads the position from the name's last three digits: 1234 becomes (2, 3, 4). The leading 1
// keeps zeros in front expressible, as in 1005 for (0, 0, 5).
void MeshCreationWithNamedVerticesFunc::AddAutoVertex(Name name)
{
    if (name < 1000 || name > 1999)
        Fail(L"Autovertices must have four characters and start with a leading 1 (for now)");
    AddVertex(name, Point(float(name / 100 % 10), float(name / 10 % 10), float(name % 10)));
}

void MeshCreationWithNamedVerticesFunc::AddAutoVertices(std::initializer_list<Name> names)
{
    for (Name name : names)
        AddAutoVertex(name);
}

void MeshCreationWithNamedVerticesFunc::AddTriangle(Name name, Name a, Name b, Name c)
{
    namedTriangles.emplace(name, std::vector<Name>{a, b, c});
}

void MeshCreationWithNamedVerticesFunc::AddTriangle(Name a, Name b, Name c)
{
    // Automatic names share the map with explicit ones, so a test that uses both overloads must
    // keep the two ranges apart.
    AddTriangle(nextTriangleName++, a, b, c);
}

// Adds one period of a folded strip, one unit wide in x and four long in z. Names b to b + 3 run
// along x = 0 and b + 4 to b + 7 along x = 1; k = 1 uses names from 8 on and covers z from 4 to 8.
void MeshCreationWithNamedVerticesFunc::AddSnakeSegment(std::uint64_t k)
{
    const Name b = 8 * k;
    const float z = float(4 * k);
    // y = 1 at the heights z, z + 1 and z + 4, y = 0 at z + 2 and z + 3.
    const float ys[] = {1, 1, 0, 0, 1};
    for (Name step = 0; step < 4; ++step)
    {
        AddVertex(b + step, Point(0, ys[step], z + float(step)));
        AddVertex(b + 4 + step, Point(1, ys[step], z + float(step)));
    }
    // The closing pair has the names and positions of the next segment's first pair (8 and 12 for
    // k = 0), which is how neighbouring segments join.
    AddVertex(b + 8, Point(0, ys[4], z + 4));
    AddVertex(b + 12, Point(1, ys[4], z + 4));
    // The first argument is the triangle's name, the other three are its corners. These four
    // triangles are one half of each of the strip's four quads, and the next four are the other
    // halves, sharing the diagonal.
    AddTriangle(b, b + 1, b + 4, b);
    AddTriangle(b + 1, b + 2, b + 5, b + 1);
    AddTriangle(b + 2, b + 3, b + 6, b + 2);
    AddTriangle(b + 3, b + 8, b + 7, b + 3);
    AddTriangle(b + 5, b + 1, b + 5, b + 4);
    AddTriangle(b + 6, b + 2, b + 6, b + 5);
    AddTriangle(b + 7, b + 3, b + 7, b + 6);
    AddTriangle(b + 8, b + 8, b + 12, b + 7);
}

void MeshCreationWithNamedVerticesFunc::GenerateMesh()
{
    if (creator == nullptr)
        Fail(L"No mesh creator attached - call SetUp(...) before GenerateMesh()");
    // All vertices go first, since AddNamedTriangle looks up its corners immediately and throws on
    // a missing one.
    for (const auto& vertex : namedVertices)
        creator->RegisterVertex(vertex.first, vertex.second);
    for (const auto& triangle : namedTriangles)
    {
        const std::vector<Name>& corners = triangle.second;
        creator->AddNamedTriangle(triangle.first, corners.at(0), corners.at(1), corners.at(2));
    }
}
} // namespace ArdevalMeshTesting
