// The primitives handlers of the mesh output: degenerate counting, the tag of
// a triangle from its corners, per-tag meshes, the STL stream, vertex sharing
// of the OpenMesh converter and the joining of curtain meshes.
#include "ScopedSettingSupport.h"
#include "SettingsTestSupport.h"

// OpenMesh's property arrays grow by a copy of a default vector, whose
// constructor leaves its components unset: a copy inside the library, which
// g++ reports once it is inlined here (clang does not).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <qnArdevalCore/engine/qnPrimitivesHandler.h>
#include <qnArdevalCore/engine/qnvOpenMeshTypes.h>
#include <qnArdevalCore/engine/qnvPullDownMesh.h>
#include <qnArdevalCore/engine/qnvRenderTrianglesToOpenMeshConverter.h>
#include <qnArdevalCore/triangulation/qnvCollectTriangle.h>
#include <qnArdevalCore/stock/qnvVertexData.h>

#include <mesh/qnTMesh.h>
#include <misc/qnException.h>
#include <qnArdevalUtil/qnvAbstractRenderer.h>
#include <testsupport/ThrownText.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace PrimitivesHandlerTest
{
using namespace Ardeval;
using Brenvik::CubeTriangle;
using Brenvik::CubeTriangleVertex;

// The triangles of one finished sub-volume: handed to a handler as a collect
// triangle whose builder holds them (local ids 0, 1, 2, ...).
struct Primitives
{
    // The conversion works on copies of these, so a test can still compare its input with what a
    // handler or converter made of it.
    std::vector<CubeTriangle> triangles;
    // Owns the object the conversion returns by reference. Each conversion replaces it, so a
    // reference from an earlier conversion is dangling after the next one.
    std::unique_ptr<qnvCollectTriangle> collectTriangle;

    // Implicit, so that a test can pass a Primitives straight to HandlePrimitives. Every pass
    // builds a new collect triangle from the list; one Primitives may therefore be handed over
    // several times, and an empty list gives a builder without triangles.
    operator qnvCollectTriangle&()
    {
        collectTriangle = std::make_unique<qnvCollectTriangle>();
        Brenvik::BuildCubeTrianglesTriangleList& list = collectTriangle->builder.GetTriangleList();
        // Runs on across the triangles: the second one gets 3, 4 and 5. Corners at the same
        // position thus still differ in id, and vertex sharing in a test cannot come from equal
        // ids.
        std::uint64_t id = 0;
        for (CubeTriangle t : triangles)
        {
            for (CubeTriangleVertex& v : t.vertices)
            {
                v.index = id++;
                // Takes one corner at a time. The ids are written first, because the triangle
                // appended after this loop must carry the same ids as the corners entered here.
                list.AddTriangle(v);
            }
            list.AppendTriangle(t);
        }
        return *collectTriangle;
    }
};

// Surface data whose first word reads as the float tag value.
qnvVertexData TagData(float value)
{
    // The bits are copied, not converted as a number, since the handler reads the word back as a
    // float.
    qnvVertexData data;
    std::memcpy(&data.deviation, &value, sizeof(value));
    return data;
}

// For patterns that are no ordinary float value. 0xFFFFFFFF and 0x7FFFFFFF both read as NaN, and a
// copy of the bits keeps them exact.
qnvVertexData RawData(std::uint32_t bits)
{
    qnvVertexData data;
    std::memcpy(&data.deviation, &bits, sizeof(bits));
    return data;
}

// Stores only the pointer to the data, so the data must outlive every use of the corner. The
// normal is +z whatever way the finished triangle faces; a test that needs another normal sets it
// itself. The marker lands in the cell field.
CubeTriangleVertex Corner(float x, float y, float z, const qnvVertexData* data = nullptr, std::int32_t marker = 0)
{
    CubeTriangleVertex corner;
    corner.position[0] = x;
    corner.position[1] = y;
    corner.position[2] = z;
    corner.normal[2] = 1.0f;
    corner.vertexData = data;
    corner.cell = marker;
    return corner;
}

// Keeps the corner order, which fixes the winding: (0,0), (1,0), (0,1) runs counter-clockwise seen
// from +z and so faces +z.
CubeTriangle Triangle(const CubeTriangleVertex& a, const CubeTriangleVertex& b, const CubeTriangleVertex& c)
{
    CubeTriangle t;
    t.vertices[0] = a;
    t.vertices[1] = b;
    t.vertices[2] = c;
    return t;
}

// A unit right triangle at height z whose corners carry the given data.
CubeTriangle TaggedTriangle(float z, const qnvVertexData* d0, const qnvVertexData* d1,
                                 const qnvVertexData* d2)
{
    // The area is 0.5, so the triangle is never counted as degenerate. Giving each triangle of a
    // test its own z keeps their corners from coinciding, and the z also tells them apart
    // afterwards.
    return Triangle(Corner(0, 0, z, d0), Corner(1, 0, z, d1), Corner(0, 1, z, d2));
}

// A tag held by two corners wins wherever they sit; with three different tags the first corner
// decides. The rule is neither the smallest nor the largest: 5 7 7 gives 7, while 5 5 7 gives 5.
TEST(MeshPrimitivesHandler, TriangleTagFromItsCorners)
{
    struct Case
    {
        int v0, v1, v2, tag;
    };
    const Case cases[] = {{5, 5, 7, 5}, {5, 7, 7, 7}, {5, 7, 5, 5}, {5, 6, 7, 5}, {7, 7, 7, 7}, {0, 3, 3, 3}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.v0 << ' ' << c.v1 << ' ' << c.v2);
        EXPECT_EQ(c.tag, qnMeshPrimitivesHandler::GetTriangleTag(c.v0, c.v1, c.v2));
    }
}

// The tag is the float cut to an integer, with 0 for whatever has no int32 value. Converting NaN,
// infinity or 1e20 directly would be undefined in C++, as int32 ends near 2.1e9, so these cases
// need a result of their own.
TEST(MeshPrimitivesHandler, CornerTagValue)
{
    struct Case
    {
        const char* name;
        // Held by value in the table, so the address given to the corner stays valid while the
        // case runs.
        qnvVertexData data;
        std::int32_t tag;
    };
    const Case cases[] = {
        {"integral", TagData(5.0f), 5},
        {"truncated towards zero", TagData(6.9f), 6},
        {"negative truncated towards zero", TagData(-2.7f), -2},
        {"all bits set", RawData(0xFFFFFFFFu), 0},
        {"all but the sign bit", RawData(0x7FFFFFFFu), 0},
        {"beyond int32", TagData(1e20f), 0},
        {"infinite", TagData(std::numeric_limits<float>::infinity()), 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.tag, qnMeshPrimitivesHandler::GetCornerTag(Corner(0, 0, 0, &c.data)));
    }
    // A corner without data counts as tag 0, the same as unreadable data.
    EXPECT_EQ(0, qnMeshPrimitivesHandler::GetCornerTag(Corner(0, 0, 0)));
}

// Tags are worked out while the primitives are handled, and degenerate triangles are dropped and
// counted at the same time. The kept triangles stay in input order.
TEST(MeshPrimitivesHandler, CollectsTagsAndCountsDegenerateTriangles)
{
    const qnvVertexData five = TagData(5), seven = TagData(7);
    Primitives primitives;
    primitives.triangles = {
        TaggedTriangle(0, &five, &five, &seven),
        Triangle(Corner(0, 0, 1), Corner(0, 0, 1), Corner(1, 0, 1)), // two identical corners
        TaggedTriangle(2, &five, &seven, &seven),
        Triangle(Corner(0, 0, 3), Corner(1, 1, 3), Corner(2, 2, 3)), // on one line
        TaggedTriangle(4, nullptr, &seven, &seven),
    };
    qnMeshPrimitivesHandler handler;
    handler.HandlePrimitives(primitives);
    // The second triangle has two equal corners. The fourth has three different ones, but they lie
    // on a line, so it has no area either.
    EXPECT_EQ(2, handler.GetRemovedTriangles());
    ASSERT_EQ(3u, handler.GetTriangles().size());
    // Corners 5 5 7 give 5 and 5 7 7 give 7. In the last triangle the corner without data counts
    // as 0, so 0 7 7 gives 7.
    EXPECT_EQ(5, handler.GetTriangles()[0].tag);
    EXPECT_EQ(7, handler.GetTriangles()[1].tag);
    EXPECT_EQ(7, handler.GetTriangles()[2].tag);
    // Height 4 shows that the third kept triangle is the fifth one of the input.
    EXPECT_FLOAT_EQ(4.0f, handler.GetTriangles()[2].corners[0][2]);
}

// One handler gathers two sub-volumes; FillMesh then writes all triangles to the target and
// spreads them over one mesh per tag. Tag 3 occurs in both sub-volumes and must still end up in a
// single mesh.
TEST(MeshPrimitivesHandler, FillMeshWithPerTagMeshes)
{
    const qnvVertexData three = TagData(3), one = TagData(1);
    Primitives first, second;
    first.triangles = {TaggedTriangle(0, &three, &three, &three), TaggedTriangle(1, &one, &one, &one)};
    second.triangles = {TaggedTriangle(2, &three, &three, &three),
                        TaggedTriangle(3, nullptr, nullptr, nullptr)};
    qnMeshPrimitivesHandler handler;
    handler.HandlePrimitives(first);
    handler.HandlePrimitives(second);

    cadcam::qnTMesh<float> target(measures::qnUnitsFactory::Units(1));
    misc::qnAutoPointer<qnMeshPrimitivesHandler::MeshList> meshes(new qnMeshPrimitivesHandler::MeshList());
    // Starts with an entry that matches no triangle, to show that FillMesh replaces the list and
    // does not append to it.
    misc::qnAutoPointer<qnMeshPrimitivesHandler::TagList> tags(new qnMeshPrimitivesHandler::TagList{42});
    qnMeshPrimitivesHandler::FillMesh(handler, target, meshes, tags);

    EXPECT_EQ(4u, target.GetNumberOfTriangles());
    // Four triangles at four heights have no corner in common, which makes 4 x 3 = 12 points.
    EXPECT_EQ(12u, target.GetNumberOfPoints());
    // Tags in the order of their first triangle; the old entry is gone.
    EXPECT_EQ((qnMeshPrimitivesHandler::TagList{3, 1, 0}), *tags);
    ASSERT_EQ(3u, meshes->size());
    // In the order of the tag list: tag 3 has the triangles at z = 0 and z = 2, tag 1 the one at z
    // = 1, tag 0 the one without data.
    const std::size_t counts[3] = {2, 1, 1};
    std::size_t total = 0;
    for (std::size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(counts[i], (*meshes)[i]->GetNumberOfTriangles());
        EXPECT_EQ(target.GetUnits(), (*meshes)[i]->GetUnits());
        total += (*meshes)[i]->GetNumberOfTriangles();
    }
    // With the counts above this shows that every triangle went to exactly one per-tag mesh: 2 + 1
    // + 1 = 4.
    EXPECT_EQ(target.GetNumberOfTriangles(), total);
    // The unnormalised (p1 - p0) x (p2 - p0) of a unit right triangle.
    const auto& normal = (*meshes)[1]->GetTriangles()[0].GetNormal();
    EXPECT_FLOAT_EQ(1.0f, normal.z);
}

// A null mesh list switches the split by tag off. The target is filled as usual, and a tag list
// passed along keeps its entries, here 9 and 8.
TEST(MeshPrimitivesHandler, FillMeshWithoutPerTagListLeavesTagsAlone)
{
    const qnvVertexData three = TagData(3);
    Primitives primitives;
    primitives.triangles = {TaggedTriangle(0, &three, &three, &three)};
    qnMeshPrimitivesHandler handler;
    handler.HandlePrimitives(primitives);
    cadcam::qnTMesh<float> target(measures::qnUnitsFactory::Units(1));
    misc::qnAutoPointer<qnMeshPrimitivesHandler::TagList> tags(new qnMeshPrimitivesHandler::TagList{9, 8});
    qnMeshPrimitivesHandler::FillMesh(handler, target,
                                      misc::qnAutoPointer<qnMeshPrimitivesHandler::MeshList>(), tags);
    EXPECT_EQ(1u, target.GetNumberOfTriangles());
    EXPECT_EQ((qnMeshPrimitivesHandler::TagList{9, 8}), *tags);
}

// Two refusals: a mesh list without a tag list to go with it, and a coordinate too large for the
// mesh. The second is checked by its error code.
TEST(MeshPrimitivesHandler, FillMeshErrors)
{
    Primitives primitives;
    primitives.triangles = {TaggedTriangle(0, nullptr, nullptr, nullptr)};
    qnMeshPrimitivesHandler handler;
    handler.HandlePrimitives(primitives);
    cadcam::qnTMesh<float> target(measures::qnUnitsFactory::Units(1));
    misc::qnAutoPointer<qnMeshPrimitivesHandler::MeshList> meshes(new qnMeshPrimitivesHandler::MeshList());
    EXPECT_THROW(qnMeshPrimitivesHandler::FillMesh(handler, target, meshes,
                                                   misc::qnAutoPointer<qnMeshPrimitivesHandler::TagList>()),
                 misc::qnException);

    Primitives huge;
    // 3.2e38 is still a finite float, as the largest is about 3.4e38, so this reaches the limit of
    // 3e38 and not a test for infinity. The handler takes the triangle; the refusal comes from
    // FillMesh.
    huge.triangles = {Triangle(Corner(0, 0, 0), Corner(3.2e38f, 0, 0), Corner(0, 1, 0))};
    qnMeshPrimitivesHandler infinite;
    infinite.HandlePrimitives(huge);
    try
    {
        qnMeshPrimitivesHandler::FillMesh(infinite, target);
        // Reached only when nothing was thrown; without it the test would pass in silence.
        FAIL() << "a coordinate beyond 3e38 was accepted";
    }
    catch (const misc::qnException& error)
    {
        EXPECT_EQ(3514, error.GetCode());
    }
}

// GoogleTest builds a new fixture for each test, so every test has a folder object of its own.
class STLWriterPrimitivesHandlerTest : public ::testing::Test
{
protected:
    settingstest::TempFolder m_folder;
};

// A sub-volume may have no triangles at all. The file must still have its header and a count of
// zero, however many such sub-volumes arrive.
TEST_F(STLWriterPrimitivesHandlerTest, SubVolumesWithoutTrianglesLeaveAValidFile)
{
    const std::string path = m_folder.File("empty.stl");
    {
        // The inner block ends the handler before the file is read, so the checks see the file as
        // the handler leaves it.
        qnSTLWriterPrimitivesHandler handler(std::wstring(path.begin(), path.end()));
        Primitives nothing;
        handler.HandlePrimitives(nothing);
        handler.HandlePrimitives(nothing);
    }
    const std::string bytes = settingstest::ReadFile(path);
    // A binary STL file starts with an 80-byte header and a 4-byte triangle count: 84 bytes when
    // no triangle follows.
    ASSERT_EQ(84u, bytes.size());
    EXPECT_EQ(std::string(4, '\0'), bytes.substr(80, 4));
}

// The triangle with two equal corners is refused. It must appear neither in the writer's count nor
// in the file, only among the removed ones.
TEST_F(STLWriterPrimitivesHandlerTest, StreamsTrianglesAndCountsRefusals)
{
    const std::string path = m_folder.File("stream.stl");
    {
        qnSTLWriterPrimitivesHandler handler(std::wstring(path.begin(), path.end()));
        Primitives primitives;
        primitives.triangles = {TaggedTriangle(0, nullptr, nullptr, nullptr),
                                Triangle(Corner(0, 0, 0), Corner(0, 0, 0), Corner(1, 0, 0)),
                                TaggedTriangle(1, nullptr, nullptr, nullptr)};
        handler.HandlePrimitives(primitives);
        EXPECT_EQ(1, handler.GetRemovedTriangles());
        EXPECT_EQ(2u, handler.GetWriter().GetTriangleCount());
    }
    const std::string bytes = settingstest::ReadFile(path);
    std::uint32_t count = 0;
    // The count follows the 80-byte header. It must be the number of triangles written, 2, not the
    // 3 handed over.
    std::memcpy(&count, bytes.data() + 80, 4);
    EXPECT_EQ(2u, count);
    // Each record takes 50 bytes: twelve floats for the normal and the corners, and a 2-byte
    // attribute. Two records make 84 + 100 = 184.
    EXPECT_EQ(84u + 2 * 50u, bytes.size());
}

// The file is opened in the constructor, so a bad path shows at once and not with the first
// triangles.
TEST_F(STLWriterPrimitivesHandlerTest, UnopenableFileThrows)
{
    EXPECT_THROW(qnSTLWriterPrimitivesHandler handler(L"/no/such/folder/x.stl"), misc::qnException);
}

// Vertices are welded by exact position, also across separate HandlePrimitives calls, so the
// converter must remember the positions for as long as it lives.
TEST(RenderTrianglesToOpenMeshConverter, ExactlyEqualPositionsShareOneVertex)
{
    qnvOpenMesh mesh;
    const float next = std::nextafter(1.0f, 2.0f);
    {
        // Writes into the caller's mesh. The block ends the converter first, so that the last
        // checks look at the mesh alone.
        qnvRenderTrianglesToOpenMeshConverter<qnvOpenMesh> converter(mesh);
        Primitives first, second;
        first.triangles = {Triangle(Corner(0, 0, 0), Corner(1, 0, 0), Corner(0, 1, 0, nullptr, 99))};
        // Shares the edge (1,0,0)-(0,1,0) with the first sub-volume's triangle.
        second.triangles = {Triangle(Corner(1, 0, 0), Corner(1, 1, 0), Corner(0, 1, 0))};
        converter.HandlePrimitives(first);
        converter.HandlePrimitives(second);
        // Two triangles bring six corners, of which two positions repeat: 6 - 2 = 4 vertices.
        EXPECT_EQ(4u, mesh.n_vertices());
        // The second triangle runs along the shared edge from (0,1,0) to (1,0,0), against the
        // direction of the first. A half-edge mesh takes both faces only because of this.
        EXPECT_EQ(2u, mesh.n_faces());
        const OpenMesh::VPropHandleT<bool> marker(converter.GetMarkerPropertyIndex());
        EXPECT_FALSE(mesh.property(marker, qnvOpenMesh::VertexHandle(0)));
        // Vertex 2 came with marker 99. It stays marked although the second sub-volume brings the
        // same position with marker 0.
        EXPECT_TRUE(mesh.property(marker, qnvOpenMesh::VertexHandle(2)));

        // A position one bit away is a vertex of its own.
        Primitives third;
        third.triangles = {Triangle(Corner(next, 0, 0), Corner(2, 0, 0), Corner(2, 1, 0))};
        converter.HandlePrimitives(third);
        // The four vertices so far and three new ones. With a tolerance, the corner at the next
        // float after 1 would have joined (1,0,0) and left 6.
        EXPECT_EQ(7u, mesh.n_vertices());
        // Corners that collapse onto one vertex add no face.
        Primitives collapsed;
        // All three positions are in the mesh already, so this triangle adds no vertex either.
        collapsed.triangles = {Triangle(Corner(0, 0, 0), Corner(0, 0, 0), Corner(2, 1, 0))};
        converter.HandlePrimitives(collapsed);
        EXPECT_EQ(3u, mesh.n_faces());
    }
    // The mesh keeps its content.
    EXPECT_EQ(7u, mesh.n_vertices());
    EXPECT_EQ(3u, mesh.n_faces());
}

TEST(RenderTrianglesToOpenMeshConverter, RefusedFaceIsAddedWithVerticesOfItsOwn)
{
    qnvOpenMesh mesh;
    qnvRenderTrianglesToOpenMeshConverter<qnvOpenMesh> converter(mesh);
    Primitives primitives;
    // The second face repeats the first one's orientation on the shared
    // edge, which a half-edge mesh refuses.
    primitives.triangles = {Triangle(Corner(0, 0, 0), Corner(1, 0, 0), Corner(0, 1, 0)),
                            Triangle(Corner(0, 0, 0), Corner(1, 0, 0), Corner(0, -1, 0))};
    converter.HandlePrimitives(primitives);
    EXPECT_EQ(2u, mesh.n_faces());
    // Three vertices for the first face, one for (0,-1,0), which was welded before the refusal,
    // and three for the copies the second face is then built on: 3 + 1 + 3 = 7.
    EXPECT_EQ(7u, mesh.n_vertices());
}

// For a mesh type with vertex colours the converter unpacks the packed colour and also stores the
// corner's normal. Vertex 1 is the second corner, since vertices are numbered in the order they
// arrive.
TEST(RenderTrianglesToOpenMeshConverter, DecimationMeshTakesCornerColours)
{
    qnvDecimationOpenMesh mesh;
    qnvRenderTrianglesToOpenMeshConverter<qnvDecimationOpenMesh> converter(mesh);
    Primitives primitives;
    CubeTriangle t = Triangle(Corner(0, 0, 0), Corner(1, 0, 0), Corner(0, 1, 0));
    // Red in the lowest byte, alpha in the highest.
    t.vertices[1].colour = 0xFF140AC8u;
    // Turned from +z to +x. The face itself points to +z, so an x of 1 in the mesh can only come
    // from the corner.
    t.vertices[1].normal[0] = 1.0f;
    t.vertices[1].normal[2] = 0.0f;
    primitives.triangles = {t};
    converter.HandlePrimitives(primitives);
    const auto color = mesh.color(qnvDecimationOpenMesh::VertexHandle(1));
    // 0xFF140AC8 splits into C8 = 200 for red, 0A = 10 for green, 14 = 20 for blue and FF = 255
    // for alpha.
    EXPECT_EQ(200, color[0]);
    EXPECT_EQ(10, color[1]);
    EXPECT_EQ(255, color[3]);
    EXPECT_FLOAT_EQ(1.0f, mesh.normal(qnvDecimationOpenMesh::VertexHandle(1))[0]);
}

// A zigzag strip, two points per row: (0,0), (1,0), (0,1), (1,1) and so on. Each point after the
// second adds a face, so n points give n - 2 faces, and fewer than three points give none.
qnvOpenMesh Curtain(int vertices, float z)
{
    qnvOpenMesh mesh;
    std::vector<qnvOpenMesh::VertexHandle> handles;
    for (int i = 0; i < vertices; ++i)
        handles.push_back(mesh.add_vertex(qnvOpenMesh::Point(float(i % 2), float(i / 2), z)));
    // Every other face swaps its first two points so that neighbours run along their common edge
    // in opposite directions: 0 1 2, then 2 1 3. Without the swap the mesh would refuse the second
    // face.
    for (int i = 0; i + 2 < vertices; ++i)
        if (i % 2 == 0)
            mesh.add_face(handles[i], handles[i + 1], handles[i + 2]);
        else
            mesh.add_face(handles[i + 1], handles[i], handles[i + 2]);
    return mesh;
}

// The curtains are put one after the other: the first keeps its point numbers 0 to 3, and those of
// the second are moved up by 4.
TEST(JoinOpenMeshesToFloatMesh, PointsAndFacesOfCurtainsInListOrder)
{
    // Four points with two faces and three points with one face, together 7 and 3. Both have the
    // same height, so that points of the two really coincide.
    const qnvCurtainList curtains = {Curtain(4, 0), Curtain(3, 0)};
    qnvFloatMeshPointer result;
    JoinOpenMeshesToFloatMesh(curtains, 1, result);
    ASSERT_TRUE(result);
    EXPECT_EQ(7u, result->GetNumberOfPoints());
    EXPECT_EQ(3u, result->GetNumberOfTriangles());
    EXPECT_EQ(1, int(result->GetUnits()));
    EXPECT_FLOAT_EQ(1e-6f, result->GetPrecision());
    // Coincident points of the two curtains stay separate.
    EXPECT_FLOAT_EQ(result->GetPoint(0).x, result->GetPoint(4).x);
    EXPECT_FLOAT_EQ(result->GetPoint(0).y, result->GetPoint(4).y);
    // Every face of a curtain names exactly the points of its own vertices.
    std::size_t triangle = 0;
    // Number of points in the curtains already passed, which is what a vertex number must be
    // raised by: 0 for the first curtain, 4 for the second.
    std::uint32_t base = 0;
    for (const qnvOpenMesh& curtain : curtains)
    {
        for (const auto face : curtain.faces())
        {
            std::vector<std::uint32_t> expected;
            // The order around the face is compared too, because a changed order could flip the
            // triangle.
            for (const auto vertex : curtain.fv_range(face))
                expected.push_back(base + std::uint32_t(vertex.idx()));
            const auto& t = result->GetTriangles()[triangle++];
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(expected[k], t.indices[k]);
        }
        base += std::uint32_t(curtain.n_vertices());
    }
    // Triangle 2 is the only face of the second curtain, so its indices must lie in 4 to 6.
    for (std::uint32_t index : result->GetTriangles()[2].indices)
    {
        EXPECT_GE(index, 4u);
        EXPECT_LE(index, 6u);
    }
}

// With nothing to join, the mesh already in the result stays: the same object, neither replaced
// nor reset.
TEST(JoinOpenMeshesToFloatMesh, EmptyListLeavesTheResult)
{
    qnvFloatMeshPointer result(new cadcam::qnTMesh<float>(measures::qnUnitsFactory::Units(1)));
    const cadcam::qnTMesh<float>* before = result.Get();
    JoinOpenMeshesToFloatMesh(qnvCurtainList(), 1, result);
    EXPECT_EQ(before, result.Get());
}
// ---- drawing the welded mesh ------------------------------------------------

// Every call, with copies of what it received.
class MeshRecordTarget final : public ArdevalUtil::qnvAbstractRenderer
{
public:
    // Each override adds a word to the call list, so a test can check which calls were made and in
    // what order.
    void SetGroupVisibility(std::int32_t, bool) override { calls.push_back("visibility"); }
    void DeleteGroup(std::int32_t id) override
    {
        calls.push_back("delete");
        group = id;
    }
    // The overload without attributes is logged as "flush", which sets it apart from the one with
    // attributes, logged as "triangles".
    void SetTriangles(std::int32_t id, const ArdevalUtil::qnvRenderTriangle* t, std::size_t n) override
    {
        calls.push_back("flush");
        group = id;
        // Copied, because the tests look at the triangles after the drawing call has returned.
        flushed.assign(t, t + n);
    }
    void SetTriangles(std::int32_t id, const ArdevalUtil::qnvRenderTriangle* t, std::size_t n,
                      const ArdevalUtil::qnvTriangleAttributes* a) override
    {
        calls.push_back("triangles");
        group = id;
        triangles.assign(t, t + n);
        // 99 stands for a null attribute pointer, so a test can tell it from a structure whose
        // count is 0.
        attributeCount = a != nullptr ? a->count : 99u;
        attributesNull = a != nullptr && a->attribute0 == nullptr && a->attribute1 == nullptr &&
                         a->attribute2 == nullptr && a->attribute3 == nullptr && a->attribute4 == nullptr &&
                         a->attribute5 == nullptr;
    }
    void SetLines(std::int32_t, const ArdevalUtil::qnvRenderLine*, std::size_t) override { calls.push_back("lines"); }

    std::vector<std::string> calls;
    // The id of the last delete or triangle call. Visibility and line calls leave it as it is.
    std::int32_t group = 0;
    std::vector<ArdevalUtil::qnvRenderTriangle> flushed, triangles;
    std::uint32_t attributeCount = 99u;
    bool attributesNull = false;
};

// The counterpart for renderers that take a vertex array with indices. Vertices, indices and
// attribute count are kept only from the overload with attributes; the other calls leave just
// their word in the list.
class MeshIndexedTarget final : public ArdevalUtil::qnvIndexedAbstractRenderer
{
public:
    void SetGroupVisibility(std::int32_t, bool) override {}
    void DeleteGroup(std::int32_t) override { calls.push_back("delete"); }
    void SetTriangles(std::int32_t, const ArdevalUtil::qnvTriangleVertex*, std::size_t, bool, const std::uint32_t*,
                      std::size_t) override
    {
        calls.push_back("flush");
    }
    void SetTriangles(std::int32_t, const ArdevalUtil::qnvTriangleVertex* v, std::size_t n, bool isIndexed,
                      const std::uint32_t* i, std::size_t indexCount,
                      const ArdevalUtil::qnvTriangleAttributes* a) override
    {
        calls.push_back("triangles");
        vertices.assign(v, v + n);
        indexed = isIndexed;
        indices.assign(i, i + indexCount);
        attributeCount = a != nullptr ? a->count : 99u;
    }
    void SetLines(std::int32_t, const ArdevalUtil::qnvLineVertex*, std::size_t, bool, const std::uint32_t*,
                  std::size_t) override
    {
        calls.push_back("lines");
    }
    std::vector<std::string> calls;
    std::vector<ArdevalUtil::qnvTriangleVertex> vertices;
    std::vector<std::uint32_t> indices;
    bool indexed = false;
    std::uint32_t attributeCount = 99u;
};

// Derives from the common base alone, so it is neither of the two renderer kinds above and leads
// the converter to its error.
class OtherKindTarget final : public ArdevalUtil::qnvAbstractRendererBase
{
public:
    void SetGroupVisibility(std::int32_t, bool) override {}
    void DeleteGroup(std::int32_t) override { ++calls; }
    // Counts group deletions only, enough to show that the group was left alone before the error
    // was thrown.
    int calls = 0;
};

// The colour is packed with red in the lowest byte: 0xFF0000FF is red, 0xFFFF0000 is blue.
CubeTriangleVertex Coloured(float x, float y, float z, std::uint32_t colour, std::int32_t marker = 0)
{
    CubeTriangleVertex v = Corner(x, y, z, nullptr, marker);
    v.colour = colour;
    return v;
}

// Two faces folded at 90 degrees along the y axis: one in z = 0 (normal +z),
// one in x = 0 (normal +x).
void FoldedFaces(qnvRenderTrianglesToOpenMeshConverter<qnvDecimationOpenMesh>& converter,
                 qnvDecimationOpenMesh& mesh)
{
    Primitives p;
    p.triangles = {Triangle(Corner(0, 0, 0), Corner(1, 0, 0), Corner(0, 1, 0)),
                   Triangle(Corner(0, 0, 0), Corner(0, 1, 0), Corner(0, 0, 1))};
    converter.HandlePrimitives(p);
    // Adding faces does not compute their normals here, and drawing reads the stored ones, so they
    // must be updated before corner normals are asked for.
    mesh.update_face_normals();
}

// With draw set to false, the call returns before it looks at the kind of renderer, so even the
// unknown kind passes. With true, an empty mesh deletes the group and sends no triangles, while
// the unknown kind throws although there is nothing to draw.
TEST(OpenMeshConverter, DrawFalseMakesNoCallAndEmptyMeshDeletesTheGroup)
{
    qnvDecimationOpenMesh mesh;
    qnvRenderTrianglesToOpenMeshConverter<qnvDecimationOpenMesh> converter(mesh);
    MeshRecordTarget records;
    MeshIndexedTarget indexed;
    OtherKindTarget other;
    converter.RenderTriangles(records, 5, false);
    converter.RenderTriangles(indexed, 5, false);
    converter.RenderTriangles(other, 5, false);
    EXPECT_TRUE(records.calls.empty());
    EXPECT_TRUE(indexed.calls.empty());
    EXPECT_EQ(other.calls, 0);
    converter.RenderTriangles(records, 5, true);
    converter.RenderTriangles(indexed, 5, true);
    EXPECT_EQ(records.calls, std::vector<std::string>{"delete"});
    EXPECT_EQ(records.group, 5);
    EXPECT_EQ(indexed.calls, std::vector<std::string>{"delete"});
    EXPECT_EQ(testsupport::ThrownText([&] { converter.RenderTriangles(other, 5, true); }),
              "Unknown renderer in qnvExtFieldRenderManager::RenderEdges!");
    EXPECT_EQ(other.calls, 0);
}

// A corner with a marker takes the colour of the face's last corner without one. When all three
// are marked there is no such corner, and each keeps its own colour.
TEST(OpenMeshConverter, InsertedCornersTakeTheFaceColour)
{
    qnvDecimationOpenMesh mesh;
    qnvRenderTrianglesToOpenMeshConverter<qnvDecimationOpenMesh> converter(mesh);
    Primitives p;
    // Face 0: corner 1 inserted, the last non-inserted corner is corner 2.
    // Face 1: all corners inserted, each keeps its own colour.
    p.triangles = {Triangle(Coloured(0, 0, 0, 0xFF0000FFu), Coloured(1, 0, 0, 0xFF00FF00u, 99),
                            Coloured(0, 1, 0, 0xFFFF0000u)),
                   Triangle(Coloured(5, 0, 0, 0xFF000033u, 99), Coloured(6, 0, 0, 0xFF003300u, 99),
                            Coloured(5, 1, 0, 0xFF330000u, 99))};
    converter.HandlePrimitives(p);
    mesh.update_face_normals();
    MeshRecordTarget t;
    converter.RenderTriangles(t, 1, true);
    // The order matters: the call without attributes comes first, then the one with them.
    ASSERT_EQ(t.calls, (std::vector<std::string>{"flush", "triangles"}));
    ASSERT_EQ(t.triangles.size(), 2u);
    const float expected[2][3][3] = {{{1, 0, 0}, {0, 0, 1}, {0, 0, 1}},
                                     {{0.2f, 0, 0}, {0, 0.2f, 0}, {0, 0, 0.2f}}};
    for (int f = 0; f < 2; ++f)
        for (int c = 0; c < 3; ++c)
        {
            SCOPED_TRACE(3 * f + c);
            // OpenMesh's face-vertex order starts at the face's halfedge; find the corner by position.
            const ArdevalUtil::qnvRenderTriangle& r = t.triangles[std::size_t(f)];
            // Stops at 3 when no corner matches; the assertion after the loop then ends the test
            // before the colour array is read out of range. Comparing x and y is enough, as all
            // corners lie in z = 0.
            int k = 0;
            while (k < 3 && !(r.position[k][0] == p.triangles[std::size_t(f)].vertices[c].position[0] &&
                              r.position[k][1] == p.triangles[std::size_t(f)].vertices[c].position[1]))
                ++k;
            ASSERT_LT(k, 3);
            for (int a = 0; a < 3; ++a)
                EXPECT_FLOAT_EQ(r.color[k][a], expected[f][c][a]);
            // The corners carry alpha 255, yet drawing uses a fixed one half.
            EXPECT_EQ(r.color[k][3], 0.5f);
        }
    // A structure was passed, but an empty one: count 0, and all its pointers null.
    EXPECT_EQ(t.attributeCount, 0u);
    EXPECT_TRUE(t.attributesNull);
}

// This mesh type stores no vertex colours, so the red of the corners is lost on the way in and
// black is drawn. Normals are stored all the same.
TEST(OpenMeshConverter, MeshWithoutColoursDrawsBlackAtHalfAlpha)
{
    qnvOpenMesh mesh;
    qnvRenderTrianglesToOpenMeshConverter<qnvOpenMesh> converter(mesh);
    Primitives p;
    p.triangles = {Triangle(Coloured(0, 0, 0, 0xFF0000FFu), Coloured(1, 0, 0, 0xFF0000FFu),
                            Coloured(0, 1, 0, 0xFF0000FFu))};
    converter.HandlePrimitives(p);
    EXPECT_EQ(mesh.n_vertices(), 3u);
    EXPECT_FLOAT_EQ(mesh.normal(qnvOpenMesh::VertexHandle(0))[2], 1.0f);
    mesh.update_face_normals();
    MeshRecordTarget t;
    converter.RenderTriangles(t, 1, true);
    ASSERT_EQ(t.triangles.size(), 1u);
    for (const auto& colour : t.triangles[0].color)
    {
        EXPECT_EQ(colour[0], 0.0f);
        EXPECT_EQ(colour[1], 0.0f);
        EXPECT_EQ(colour[2], 0.0f);
        EXPECT_EQ(colour[3], 0.5f);
    }
}

// The edges threshold decides whether a corner on a fold keeps its face's normal or takes the one
// smoothed over the neighbouring faces. For this 90 degree fold, 0 and 0.1 keep the edge sharp,
// while 1 and 2 smooth it.
TEST(OpenMeshConverter, CornerNormalsByEdgesThreshold)
{
    qnvDecimationOpenMesh mesh;
    qnvRenderTrianglesToOpenMeshConverter<qnvDecimationOpenMesh> converter(mesh);
    FoldedFaces(converter, mesh);
    ASSERT_EQ(mesh.n_faces(), 2u);
    // The two normals add up to (1, 0, 1), whose length is the root of 2, so each part becomes
    // about 0.707.
    const float r = 1.0f / std::sqrt(2.0f);
    struct Case
    {
        float threshold;
        float face0[3], face1[3];
    };
    for (const Case& k : {Case{0.0f, {0, 0, 1}, {1, 0, 0}}, Case{0.1f, {0, 0, 1}, {1, 0, 0}},
                          Case{1.0f, {r, 0, r}, {r, 0, r}}, Case{2.0f, {r, 0, r}, {r, 0, r}}})
    {
        SCOPED_TRACE(k.threshold);
        settingstest::ScopedSetting<float> edges(&qnvEngineDebug::m_EdgesThreshold, k.threshold);
        // Vertex 0 at the origin and vertex 2 at (0, 1, 0) lie on the fold.
        for (int v : {0, 2})
        {
            float n0[3], n1[3];
            converter.ComputeCornerNormal(0, v, n0);
            converter.ComputeCornerNormal(1, v, n1);
            for (int a = 0; a < 3; ++a)
            {
                EXPECT_NEAR(n0[a], k.face0[a], 1e-6f);
                EXPECT_NEAR(n1[a], k.face1[a], 1e-6f);
            }
        }
        // A corner only one face touches keeps its face's normal.
        float lone[3];
        // Vertex 1 belongs to face 0 alone and keeps +z at every threshold.
        converter.ComputeCornerNormal(0, 1, lone);
        EXPECT_NEAR(lone[2], 1.0f, 1e-6f);
    }
    // Stored normals are read as they are: opposite normals sum to zero.
    mesh.set_normal(qnvDecimationOpenMesh::FaceHandle(1), qnvDecimationOpenMesh::Normal(0, 0, -1));
    settingstest::ScopedSetting<float> edges(&qnvEngineDebug::m_EdgesThreshold, 2.0f);
    float zero[3];
    converter.ComputeCornerNormal(0, 0, zero);
    // The sum has no length to divide by, and the result must be plain zeros, not NaN.
    EXPECT_EQ(zero[0], 0.0f);
    EXPECT_EQ(zero[1], 0.0f);
    EXPECT_EQ(zero[2], 0.0f);
}

// Skipped faces leave no gap in the numbering, and both renderer kinds get the same three faces.
TEST(OpenMeshConverter, SkipsDeletedAndHiddenFacesAndNumbersTheCorners)
{
    qnvDecimationOpenMesh mesh;
    qnvRenderTrianglesToOpenMeshConverter<qnvDecimationOpenMesh> converter(mesh);
    Primitives p;
    for (int k = 0; k < 5; ++k)
        p.triangles.push_back(Triangle(Corner(float(2 * k), 0, 0), Corner(float(2 * k + 1), 0, 0),
                                       Corner(float(2 * k), 1, 0)));
    converter.HandlePrimitives(p);
    mesh.update_face_normals();
    // Only sets a flag: the face stays in the mesh until garbage is collected, so drawing has to
    // pass over it by its status.
    mesh.status(qnvDecimationOpenMesh::FaceHandle(1)).set_deleted(true);
    mesh.status(qnvDecimationOpenMesh::FaceHandle(3)).set_hidden(true);
    MeshRecordTarget records;
    converter.RenderTriangles(records, 2, true);
    ASSERT_EQ(records.triangles.size(), 3u);
    ASSERT_EQ(records.flushed.size(), 3u);
    // Face k starts at x = 2k. Without faces 1 and 3 the faces 0, 2 and 4 remain, at 0, 4 and 8.
    const float firstX[3] = {0.0f, 4.0f, 8.0f};
    for (std::size_t k = 0; k < 3; ++k)
    {
        SCOPED_TRACE(k);
        // The smallest x names the face, whichever corner its vertex order starts with.
        float lowest = records.triangles[k].position[0][0];
        for (int c = 0; c < 3; ++c)
        {
            lowest = std::min(lowest, records.triangles[k].position[c][0]);
            // Counted over the faces drawn: face 2 of the mesh is the second one drawn and gets 3,
            // 4 and 5.
            EXPECT_EQ(records.triangles[k].vertexIndex[c], 3 * k + std::size_t(c));
        }
        EXPECT_EQ(lowest, firstX[k]);
        EXPECT_EQ(records.triangles[k].context, nullptr);
    }
    MeshIndexedTarget indexed;
    converter.RenderTriangles(indexed, 2, true);
    ASSERT_EQ(indexed.calls, (std::vector<std::string>{"flush", "triangles"}));
    EXPECT_TRUE(indexed.indexed);
    // Three corners for each of the three faces, none shared, so the indices simply count from 0
    // to 8.
    ASSERT_EQ(indexed.vertices.size(), 9u);
    ASSERT_EQ(indexed.indices.size(), 9u);
    for (std::uint32_t n = 0; n < 9; ++n)
        EXPECT_EQ(indexed.indices[n], n);
    EXPECT_EQ(indexed.attributeCount, 0u);
    for (const auto& v : indexed.vertices)
        EXPECT_EQ(v.color[3], 0.5f);
}
} // namespace PrimitivesHandlerTest
