// The two mesh builders of the marching-segments triangulator: the container
// builder's dropped slivers and stretched quads, the light builder's colour
// choice by the tool id of the moves, its normals and its STL stream.
#include "SettingsTestSupport.h"
#include "rendering/VisualizerTestSupport.h"

#include <qnArdevalCore/engine/qnPrimitivesHandler.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/triangulation/qnvExtTriangulatorMeshBuilder.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace mesh_builders_test
{
using namespace Ardeval;
using P3 = cadcam::qnTPoint3d<float>;

// The defaults of -1 give a vertex that no move has cut; LightBuilderNormals relies on this to get
// the face normal instead of a stored one.
qnvVertexPoint At(float x, float y, float z, std::int32_t move = -1, std::int32_t chunk = -1)
{
    qnvVertexData d;
    d.SetMoveIndex(move);
    d.chunkId = chunk;
    return qnvVertexPoint(d, P3(x, y, z));
}

misc::qnAutoPointer<qnvVertexDataVisualizer> Visualizer()
{
    return misc::qnAutoPointer<qnvVertexDataVisualizer>(new qnvVertexDataVisualizer());
}

// Each case feeds a fresh builder between Begin and End, so neither points nor strip state carry
// over from one case to the next.
TEST(MeshBuilders, ContainerBuilderCases)
{
    struct Case
    {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing; a
        // capturing lambda would not convert to it.
        void (*feed)(qnvExtTriangulatorContainerMeshBuilder&);
        std::size_t points;
        std::size_t triangles;
        // Expected strip flag once the feed is done: 0 when the last thing kept was a quad, 1 when
        // it was a triangle or when nothing was kept since Begin.
        std::uint8_t newStrip;
    };
    const Case cases[] = {
        {"zero-area triangle after a quad is dropped and keeps the strip",
         [](qnvExtTriangulatorContainerMeshBuilder& b) {
             b.AddQuad(At(0, 0, 1), At(1, 0, 1), At(1, 1, 1), At(0, 1, 1), false);
             // The three points lie on one line, so the cross product is zero. Only the quad's 4
             // points and 2 triangles remain, and the flag stays at the quad's 0.
             b.AddTriangle(At(0, 0, 0), At(1, 0, 0), At(2, 0, 0));
         },
         4, 2, 0},
        // A sliver 0.005 wide on a 0.1 grid: squared cross product 2.5e-7.
        {"sliver below the limit", [](qnvExtTriangulatorContainerMeshBuilder& b) {
             b.AddTriangle(At(0, 0, 0), At(0.1f, 0, 0), At(0.1f, 0.005f, 0)); },
         0, 0, 1},
        {"real triangle", [](qnvExtTriangulatorContainerMeshBuilder& b) {
             // The cross product here has length 1, far above the limit that drops the sliver of
             // the case before.
             b.AddTriangle(At(0, 0, 0), At(1, 0, 0), At(0, 1, 0)); },
         3, 1, 1},
        {"two continuing quads at one height",
         [](qnvExtTriangulatorContainerMeshBuilder& b) {
             b.AddQuad(At(0, 0, 1), At(1, 0, 1), At(1, 1, 1), At(0, 1, 1), true);
             // The near edge of this quad is the far edge of the one before and all heights are 1,
             // so the first quad is stretched to y = 2 and the counts stay at 4 points and 2
             // triangles.
             b.AddQuad(At(0, 1, 1), At(1, 1, 1), At(1, 2, 1), At(0, 2, 1), true);
         },
         4, 2, 0},
        {"continuing quads at different heights",
         [](qnvExtTriangulatorContainerMeshBuilder& b) {
             b.AddQuad(At(0, 0, 1), At(1, 0, 1), At(1, 1, 1), At(0, 1, 1), false);
             // The far edge rises to z = 2, so the first quad cannot be stretched. The common edge
             // is still shared: 4 + 2 points and 2 + 2 triangles.
             b.AddQuad(At(0, 1, 1), At(1, 1, 1), At(1, 2, 2), At(0, 2, 2), false);
         },
         6, 4, 0},
        {"a quad after a triangle starts a new strip",
         [](qnvExtTriangulatorContainerMeshBuilder& b) {
             b.AddQuad(At(0, 0, 1), At(1, 0, 1), At(1, 1, 1), At(0, 1, 1), false);
             b.AddTriangle(At(0, 0, 0), At(1, 0, 0), At(0, 1, 0));
             // This quad touches the first one at y = 1, but the triangle in between ended the
             // strip, so the edge is not reused: 4 + 3 + 4 = 11 points and 2 + 1 + 2 = 5
             // triangles.
             b.AddQuad(At(0, 1, 1), At(1, 1, 1), At(1, 2, 1), At(0, 2, 1), false);
         },
         11, 5, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        qnvExtTriangulatorContainerMeshBuilder builder;
        builder.Begin();
        c.feed(builder);
        // The argument selects the units of the finished mesh; 2 is the value that yields the
        // inches expected below.
        builder.End(2);
        const misc::qnAutoPointer<qnvTriangulator::Mesh> mesh = builder.GetResultMesh();
        EXPECT_EQ(c.points, mesh->GetNumberOfPoints());
        EXPECT_EQ(c.triangles, mesh->GetNumberOfTriangles());
        EXPECT_EQ(c.newStrip, builder.GetNewStrip());
        EXPECT_EQ(measures::qnUnitsFactory::Inches, mesh->GetUnits());
        EXPECT_FLOAT_EQ(1e-6f, mesh->GetPrecision());
        mesh->CheckVertexIndices();
    }
}

TEST(MeshBuilders, ContainerBuilderStretchesTheQuadAndKeepsEarlierMeshes)
{
    qnvExtTriangulatorContainerMeshBuilder builder;
    // Adding before the first Begin has to throw, as there is no mesh yet to add to.
    EXPECT_THROW(builder.AddTriangle(At(0, 0, 0), At(1, 0, 0), At(0, 1, 0)), misc::qnException);
    builder.Begin();
    builder.AddQuad(At(0, 0, 1), At(1, 0, 1), At(1, 1, 1), At(0, 1, 1), false);
    // The last argument is false here and true in the table's stretching case, and a flat
    // continuing quad is stretched either way.
    builder.AddQuad(At(0, 1, 1), At(1, 1, 1), At(1, 3, 1), At(0, 3, 1), false);
    builder.End(1);
    const misc::qnAutoPointer<qnvTriangulator::Mesh> first = builder.GetResultMesh();
    const auto& pts = first->GetPoints();
    // Points p0, p1, p3, p2 of the first quad, the far edge moved to y = 3.
    EXPECT_EQ(P3(0, 3, 1), pts[2].point);
    EXPECT_EQ(P3(1, 3, 1), pts[3].point);
    // (A, B, D) and (A, D, C): both face up.
    for (const auto& t : first->GetTriangles())
        EXPECT_GT(t.normal.z, 0.0f);

    builder.Begin();
    builder.AddTriangle(At(0, 0, 0), At(1, 0, 0), At(0, 1, 0));
    // The second Begin must not reuse the mesh handed out before: the caller's copy keeps its 4
    // points while new triangles are collected.
    EXPECT_EQ(4u, first->GetNumberOfPoints());
    // Until End is called, GetResultMesh keeps answering the previously finished mesh, not the one
    // under construction.
    EXPECT_EQ(first.Get(), builder.GetResultMesh().Get());
    builder.End(1);
    EXPECT_EQ(3u, builder.GetResultMesh()->GetNumberOfPoints());
}

TEST(MeshBuilders, LightBuilderNeedsItsVisualizer)
{
    qnvExtTriangulatorLightMeshBuilder builder;
    // Begin works without a visualizer; the lack of one shows only when the first triangle or quad
    // is added.
    builder.Begin();
    try
    {
        builder.AddTriangle(At(0, 0, 0), At(1, 0, 0), At(0, 1, 0));
        FAIL() << "nothing thrown";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ("Accessing QN_NULL pointer", misc::WideToAnsi(e.GetMessage()));
    }
    EXPECT_THROW(builder.AddQuad(At(0, 0, 0), At(1, 0, 0), At(1, 1, 0), At(0, 1, 0), false), misc::qnException);
    // Both failed calls must leave the list empty, so the visualizer has to be checked before any
    // vertex is stored.
    EXPECT_TRUE(builder.GetLightMesh().triangleVertices.empty());
}

TEST(MeshBuilders, LightBuilderTakesTheDataOfTheSmallestKey)
{
    misc::qnAutoPointer<qnvVertexDataVisualizer> visualizer = Visualizer();
    visualizer->SetColoringKind(qnvVertexDataVisualizer::kChunkColoring);
    // Move m is made by the tool of id m.
    qnvSimulationList moves;
    for (std::int32_t m = 0; m < 6; ++m)
    {
        visualizertest::AddTool(moves, m);
        visualizertest::AddMove(moves, m, 1, 0, visualizertest::FrameAt(P3(0, 0, 0)), visualizertest::FrameAt(P3(1, 0, 0)));
    }
    visualizer->SetSimulationList(&moves);
    qnvExtTriangulatorLightMeshBuilder builder;
    builder.SetVisualizer(visualizer);
    builder.Begin();
    // Keys 0, 5, 3 (move index = key), each point with a chunk of its own.
    const qnvVertexPoint p[3] = {At(0, 0, 0, 0, 10), At(1, 0, 0, 5, 11), At(0, 1, 0, 3, 12)};
    builder.AddTriangle(p[0], p[1], p[2]);
    const auto& list = builder.GetLightMesh().triangleVertices;
    ASSERT_EQ(3u, list.size());
    // Entry k is the index of the point whose colour vertex k must carry: vertex 0 that of p[2]
    // with key 3, vertices 1 and 2 that of p[1] with key 5.
    const int expected[3] = {2, 1, 1};
    for (int k = 0; k < 3; ++k)
    {
        SCOPED_TRACE(k);
        // The expected colour is computed by the builder from the chosen point, so the test does
        // not depend on actual colour values.
        const qnvLightVertex own = builder.MakeLightVertex(p[expected[k]]);
        EXPECT_EQ(own.red, list[k].red);
        EXPECT_EQ(own.green, list[k].green);
        EXPECT_EQ(own.blue, list[k].blue);
        // Positions stay the arguments'.
        EXPECT_EQ(p[k].point.x, list[k].x);
        EXPECT_EQ(p[k].point.y, list[k].y);
    }
    EXPECT_EQ(1, builder.GetNewStrip());
}

TEST(MeshBuilders, LightBuilderNormals)
{
    qnvExtTriangulatorLightMeshBuilder builder;
    builder.SetVisualizer(Visualizer());
    builder.Begin();
    qnvVertexPoint cut = At(0, 0, 0, 4);
    // The stored normal (3, 0, 4) has length 5, which gives the 0.6 and 0.8 expected below.
    cut.data.normal[0] = 3.0f;
    cut.data.normal[2] = 4.0f;
    // A vertex cut by a move keeps its stored normal, made unit length.
    builder.AddTriangle(cut, At(1, 0, 0, 4), At(0, 1, 0, 4));
    // An uncut first vertex: the face normal of (q0, q1, q2) for all three.
    builder.AddTriangle(At(0, 0, 0), At(0, 1, 0), At(1, 0, 0));
    // Zero-area: kept, with a zero normal.
    builder.AddTriangle(At(0, 0, 0), At(1, 0, 0), At(2, 0, 0));
    const auto& list = builder.GetLightMesh().triangleVertices;
    ASSERT_EQ(9u, list.size());
    EXPECT_FLOAT_EQ(0.6f, list[0].nx);
    EXPECT_FLOAT_EQ(0.8f, list[0].nz);
    // The edges (0, 1, 0) and (1, 0, 0) have the cross product (0, 0, -1), so this winding faces
    // down.
    for (int k = 3; k < 6; ++k)
        EXPECT_FLOAT_EQ(-1.0f, list[k].nz);
    // The sum of squares is 0 only if all three components are; a NaN from dividing by the zero
    // length would fail here too.
    for (int k = 6; k < 9; ++k)
        EXPECT_EQ(0.0f, list[k].nx * list[k].nx + list[k].ny * list[k].ny + list[k].nz * list[k].nz);
}

TEST(MeshBuilders, LightBuilderQuadsStretchAndMerge)
{
    qnvExtTriangulatorLightMeshBuilder builder;
    builder.SetVisualizer(Visualizer());
    builder.Begin();
    builder.AddQuad(At(0, 0, 1), At(1, 0, 1), At(1, 1, 1), At(0, 1, 1), false);
    builder.AddQuad(At(0, 1, 1), At(1, 1, 1), At(1, 4, 1), At(0, 4, 1), false);
    // This reference is read again after the later Begin calls, which empty the same vector: the
    // counts below start from zero each time.
    const auto& list = builder.GetLightMesh().triangleVertices;
    ASSERT_EQ(6u, list.size());
    // (L0, L1, L2), (L0, L2, L3) with L2 and L3 moved to the far edge.
    EXPECT_EQ(4.0f, list[2].y);
    // Entries 2 and 4 are the same corner L2, stored once per triangle, so a stretch has to move
    // three entries: 2, 4 and 5.
    EXPECT_EQ(4.0f, list[4].y);
    EXPECT_EQ(4.0f, list[5].y);
    EXPECT_EQ(0.0f, list[0].y);
    EXPECT_EQ(1.0f, list[0].nz);

    // Two side-by-side quads of one row merge into one.
    builder.Begin();
    builder.AddQuad(At(0, 0, 1), At(1, 0, 1), At(1, 1, 1), At(0, 1, 1), false);
    builder.AddTriangle(At(5, 5, 5), At(6, 5, 5), At(5, 6, 5));
    // The last thing added is a triangle, so there are no two quads to join and the 6 + 3 vertices
    // stay.
    builder.MergeLastQuads();
    EXPECT_EQ(9u, list.size());
    // Sloped, so that the second quad is not taken as a stretch of the first.
    builder.Begin();
    builder.AddQuad(At(0, 0, 0), At(1, 0, 0), At(1, 1, 1), At(0, 1, 1), false);
    builder.AddQuad(At(1, 0, 0), At(2, 0, 0), At(2, 1, 1), At(1, 1, 1), false);
    ASSERT_EQ(12u, list.size());
    // The quads share the edge at x = 1. The merged one spans x = 0 to 2: L1 and L2 move to 2
    // while L0 and L3 stay at 0.
    builder.MergeLastQuads();
    ASSERT_EQ(6u, list.size());
    EXPECT_EQ(0.0f, list[0].x);
    EXPECT_EQ(2.0f, list[1].x);
    EXPECT_EQ(2.0f, list[2].x);
    EXPECT_EQ(2.0f, list[4].x);
    EXPECT_EQ(0.0f, list[5].x);
}

class LightBuilderWriter : public ::testing::Test
{
protected:
    settingstest::TempFolder m_folder;
};

TEST_F(LightBuilderWriter, EndStreamsListOneAndTransformsTheDrawingLists)
{
    const std::string path = m_folder.File("light.stl");
    qnvExtTriangulatorLightMeshBuilder builder;
    builder.SetVisualizer(Visualizer());
    const float scale[3] = {0.5f, 2.0f, 1.0f};
    const float offset[3] = {10.0f, 20.0f, 30.0f};
    builder.SetTransform(scale, offset);
    builder.Begin();
    // The two drawing lists are filled by hand, after Begin, to show what End does to each of
    // them.
    builder.GetLightMesh().indices = {0, 1, 2};
    builder.GetLightMesh().sharedVertices.resize(1);
    builder.GetLightMesh().sharedVertices[0].nx = 1.0f;
    builder.AddTriangle(At(0, 0, 0), At(2, 0, 0), At(0, 1, 0));
    builder.AddQuad(At(0, 0, 1), At(1, 0, 1), At(1, 1, 1), At(0, 1, 1), true);
    {
        // The handler lives in a scope of its own so that it is destroyed, and its file finished,
        // before the bytes are read back.
        qnSTLWriterPrimitivesHandler handler(std::wstring(path.begin(), path.end()));
        // The writer is set only after all triangles were added, so the streaming is done entirely
        // by End.
        builder.SetWriter(&handler);
        builder.End(1);
        EXPECT_EQ(3u, handler.GetWriter().GetTriangleCount());
    }
    const std::string bytes = settingstest::ReadFile(path);
    // A binary STL has an 80-byte header, a 4-byte count and 50 bytes per facet; one triangle and
    // one quad make 3 facets, 234 bytes in all.
    ASSERT_EQ(84u + 3u * 50u, bytes.size());
    std::uint32_t count = 0;
    std::memcpy(&count, bytes.data() + 80, 4);
    EXPECT_EQ(3u, count);
    // The first vertex of the first facet, after the facet normal: scaled and offset.
    float v[3];
    std::memcpy(v, bytes.data() + 84 + 12, 12);
    EXPECT_EQ(10.0f, v[0]);
    EXPECT_EQ(20.0f, v[1]);
    EXPECT_EQ(30.0f, v[2]);

    const qnvLightMesh& mesh = builder.GetLightMesh();
    EXPECT_EQ(std::vector<std::uint32_t>({0, 1, 2}), mesh.indices);
    EXPECT_EQ(10.0f, mesh.sharedVertices[0].x);
    // Only positions are transformed: x goes from 0 to 0 * 0.5 + 10 = 10, while the normal keeps
    // its 1.
    EXPECT_EQ(1.0f, mesh.sharedVertices[0].nx);
    // Scale is applied before offset: 2 * 0.5 + 10 = 11 here, and 1 * 2 + 20 = 22 for y below.
    EXPECT_EQ(11.0f, mesh.triangleVertices[1].x);
    EXPECT_EQ(22.0f, mesh.triangleVertices[2].y);
    EXPECT_EQ(1.0f, mesh.triangleVertices[0].nz);
}
} // namespace mesh_builders_test
