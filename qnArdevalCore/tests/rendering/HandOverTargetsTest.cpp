// The hand-over against the real GL targets, on the triangles of a cut
// three-direction stock (the zig-zag ball pocket at 0.5 mm): handed over
// group by group, the vertex buffers, the display lists and the textured
// lists without a texture draw the same picture pixel for pixel, and a
// non-indexed target gets records equal to the indexed targets' vertices.
// The same triangles welded into an OpenMesh mesh give the vertex and face
// counts of an independent weld over the exact float triples; the mesh,
// decimated, draws as one group of three vertices per face.
// OpenMesh's property arrays grow by a copy of a default vector whose
// components are unset, which g++ reports once inlined here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "../../../bench/PocketJob.h"
#include "EngineToolTestSupport.h"
#include "engine/EngineCutTestSupport.h"
#include "simulation/ThreeAxisRoadSetup.h"

#include <qnArdevalCore/engine/qnPrimitivesHandler.h>
#include <qnArdevalCore/engine/qnvOpenMeshTypes.h>
#include <qnArdevalCore/engine/qnvRenderTrianglesToOpenMeshConverter.h>
#include <qnArdevalCore/meshproc/qnvMeshDecimator.h>
#include <qnArdevalCore/rendering/qnGLListsTexturedRenderer.h>
#include <qnArdevalCore/rendering/qnSubvolumeSelectors.h>
#include <qnArdevalCore/rendering/qnTriangulationFilter.h>
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/rendering/qnvRenderToAbstractHandlers.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/triangulation/qnvCollectTriangle.h>

#include <qnArdevalUtil/qnGLBufferRenderer.h>
#include <qnArdevalUtil/qnGLFunctions.h>
#include <qnArdevalUtil/qnGLListsRenderer.h>
#include <qnArdevalUtil/qnOffscreenGLContext.h>

#include <Brenvik/BuildCubeTrianglesTriangleList.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace hand_over_targets_test
{
using namespace enginecuttest;
using GL = ArdevalUtil::qnGLFunctions;
using ArdevalUtil::qnvRenderTriangle;
using ArdevalUtil::qnvTriangleVertex;

// The view spans 120 units across these pixels, a little more than two pixels per unit.
constexpr int kPixels = 256;
// The pocket stock's nail spacing.
constexpr float kPocketSpacing = 0.5f;

// Copies of every sub-volume's finished triangles.
class Capture final : public Ardeval::qnPrimitivesHandler
{
public:
    // The builder arrives with cycles that are not yet triangles, so they are triangulated before
    // the list is read. Empty sub-volumes are dropped, which gives the rule the tests rely on:
    // each stored list has at least one triangle, so handing the lists over yields exactly one
    // group per list.
    void HandlePrimitives(Ardeval::qnvCollectTriangle& ct) override
    {
        ct.builder.TriangulateCycleCollection();
        if (ct.builder.GetTriangleList().GetTriangleCount() == 0)
            return;
        lists.emplace_back();
        lists.back().AssignTriangles(ct.builder.GetTriangleList());
    }
    // A deque grows without moving the lists already stored, which matters with this many
    // triangles.
    std::deque<Brenvik::BuildCubeTrianglesTriangleList> lists;
};

// The vertex arrays an indexed target receives, by group.
class IndexedRecorder final : public ArdevalUtil::qnvIndexedAbstractRenderer
{
public:
    using ArdevalUtil::qnvIndexedAbstractRenderer::SetTriangles;
    void SetGroupVisibility(std::int32_t, bool) override {}
    void DeleteGroup(std::int32_t id) override { groups.erase(id); }
    // Vertices come unshared, three in a row per triangle, so there is no index array to record
    // and a true flag counts as a failure. The array is copied because it is the caller's and is
    // needed after the call. A second hand-over of the same id replaces the first.
    void SetTriangles(std::int32_t id, const qnvTriangleVertex* v, std::size_t n, bool indexed, const std::uint32_t*,
                      std::size_t, const ArdevalUtil::qnvTriangleAttributes*) override
    {
        EXPECT_FALSE(indexed);
        groups[id].assign(v, v + n);
    }
    void SetLines(std::int32_t, const ArdevalUtil::qnvLineVertex*, std::size_t, bool, const std::uint32_t*,
                  std::size_t) override
    {
    }
    std::map<std::int32_t, std::vector<qnvTriangleVertex>> groups;
};

// The records a non-indexed target receives, by group.
class RecordRecorder final : public ArdevalUtil::qnvAbstractRenderer
{
public:
    void SetGroupVisibility(std::int32_t, bool) override {}
    void DeleteGroup(std::int32_t id) override { groups.erase(id); }
    // Counterpart of the recorder above: here n counts whole triangles, not vertices, so a group
    // has a third as many entries.
    void SetTriangles(std::int32_t id, const qnvRenderTriangle* t, std::size_t n,
                      const ArdevalUtil::qnvTriangleAttributes*) override
    {
        groups[id].assign(t, t + n);
    }
    void SetLines(std::int32_t, const ArdevalUtil::qnvRenderLine*, std::size_t) override {}
    std::map<std::int32_t, std::vector<qnvRenderTriangle>> groups;
};

// Cuts the pocket once per test and keeps its triangles, so that every target in a test is fed
// from the same captured lists and not from a new triangulation.
class HandOverTargets : public CutEngineTest
{
protected:
    // The pocket cut through the facade, its surface captured sub-volume by
    // sub-volume through the render manager's preparation.
    void CutPocketAndCapture()
    {
        MakeEngine("", false, false);
        PlaceStock(3, pocketjob::kSide, pocketjob::kTop, kPocketSpacing);
        engine->SetTool(enginetooltest::ToolPointer(
                            roadtest::OneFluteTool(enginetooltest::BallEnd(double(pocketjob::kRadius), 30.0))),
                        1);
        // Every move runs at one level, the pocket's depth below the top of the stock.
        for (const pocketjob::Move& m : pocketjob::ZigZag(pocketjob::kTop - pocketjob::kDepth))
            engine->Cut(At(m.start.x, m.start.y, m.start.z), At(m.end.x, m.end.y, m.end.z));
        // The engine is told that cutting is over before anything is drawn from it.
        engine->OnSimulationEnded();
        // A first drawing sets the stock's render state up.
        RecordRecorder first;
        engine->Render(&first);
        auto& three = dynamic_cast<Ardeval::qnvExtFieldWorkpiece&>(*engine->GetWorkpiece());
        Ardeval::qnRendererSubvolumeSelector selector(three, nullptr, true, false,
                                                      Ardeval::qnRendererSubvolumeSelector::Everything());
        // Selector and filter both take everything, so the capture covers the whole surface and
        // leaves out no part of the stock.
        const Ardeval::qnTriangulationFilter filter =
            Ardeval::CreateStandardTriangulationFilter(three, Ardeval::qnRendererSubvolumeSelector::Everything());
        three.GetRenderManager().PrepareRender(capture, selector, filter, false);
        for (const auto& list : capture.lists)
            triangles += list.GetTriangleCount();
    }

    // Every captured sub-volume as one group (its index) through the handler.
    void HandOver(ArdevalUtil::qnvAbstractRendererBase& target)
    {
        // A new visualizer in solid mode for each call: the colours depend on no earlier
        // hand-over, so any difference between two pictures comes from the targets.
        Ardeval::qnvVertexDataVisualizer visualizer;
        visualizer.SetColoringMode(Ardeval::qnvVertexDataVisualizer::kSolid);
        Ardeval::qnvRenderTrianglesToAbstractHandler handler;
        handler.SetVisualizer(&visualizer);
        const RenderOptions::RenderOptions options;
        // Stands in for vertices that carry no data of their own, since AddTriangle takes a
        // reference and a null pointer must not be dereferenced.
        const Ardeval::qnvVertexData none;
        std::int32_t group = 0;
        for (const auto& list : capture.lists)
        {
            for (const Brenvik::CubeTriangle& t : list.GetTriangles())
            {
                const auto& a = t.vertices[0];
                const auto& b = t.vertices[1];
                const auto& c = t.vertices[2];
                handler.AddTriangle(Point(a.position[0], a.position[1], a.position[2]),
                                    a.vertexData != nullptr ? *a.vertexData : none,
                                    Point(b.position[0], b.position[1], b.position[2]),
                                    b.vertexData != nullptr ? *b.vertexData : none,
                                    Point(c.position[0], c.position[1], c.position[2]),
                                    c.vertexData != nullptr ? *c.vertexData : none);
            }
            // The handler collects triangles until it is forwarded. Clearing it in the same step
            // keeps group k from also containing the triangles of groups 0 to k - 1.
            handler.ForwardToRendererAndClear(target, group++, options);
        }
    }

    Capture capture;
    std::size_t triangles = 0;
};

// x and y in [-10, 110], tilted 35 degrees about x so that the pocket's
// walls show; lit through the vertex colours.
void SetUpLitView()
{
    // All state a picture depends on is set or cleared here, so each target is drawn from the same
    // starting point. The depth range of 300 either way leaves room for the tilted stock, which
    // would otherwise be clipped.
    GL::glViewport(0, 0, kPixels, kPixels);
    GL::glMatrixMode(GL::GL_PROJECTION);
    GL::glLoadIdentity();
    GL::glOrtho(-10.0, 110.0, -10.0, 110.0, -300.0, 300.0);
    GL::glMatrixMode(GL::GL_MODELVIEW);
    GL::glLoadIdentity();
    GL::glRotatef(-35.0f, 1.0f, 0.0f, 0.0f);
    GL::glEnable(GL::GL_DEPTH_TEST);
    GL::glEnable(GL::GL_LIGHTING);
    GL::glEnable(GL::GL_LIGHT0);
    GL::glEnable(GL::GL_COLOR_MATERIAL);
    // Three unequal channels give a bluish background, and its colour is what IsBackground
    // compares with.
    GL::glClearColor(0.1f, 0.2f, 0.3f, 1.0f);
    GL::glClear(GL::GL_COLOR_BUFFER_BIT | GL::GL_DEPTH_BUFFER_BIT);
}

std::vector<std::uint8_t> DrawBuffers(ArdevalUtil::qnGLBufferRenderer& target,
                                      ArdevalUtil::qnOffscreenGLContext& context)
{
    SetUpLitView();
    // The array state is switched on once around all groups and off again afterwards, so it does
    // not carry over into the display-list drawings that follow.
    target.EnableTriangleArrays();
    // A vertex takes 40 bytes, or ten floats: four for the colour, three for the position and
    // three for the normal. The numbers passed to DrawTriangles must agree with the layout of
    // qnvTriangleVertex; a change there has to be repeated here.
    for (const auto& group : target.GetTriangleGroups())
        if (group.second.visible)
            group.second.DrawTriangles(40, 16, 0, 28);
    target.DisableTriangleArrays();
    EXPECT_EQ(GL::GL_NO_ERROR, GL::glGetError());
    return context.ReadColor();
}

// Takes the common base of the plain and the textured list renderer, so both are drawn by the same
// code.
std::vector<std::uint8_t> DrawLists(ArdevalUtil::qnGLListsManager& target, ArdevalUtil::qnOffscreenGLContext& context)
{
    SetUpLitView();
    for (const auto& group : target.GetTriangleGroups())
        if (group.second.visible)
            group.second.list.Call();
    EXPECT_EQ(GL::GL_NO_ERROR, GL::glGetError());
    return context.ReadColor();
}

// The picture's first pixel lies outside the stock: the clear colour.
bool IsBackground(const std::vector<std::uint8_t>& image, std::size_t p)
{
    // p is a byte offset to a pixel's first channel, not a pixel number. Alpha is left out of the
    // comparison. The image must not be empty.
    return std::memcmp(&image[0], &image[p], 3) == 0;
}

// Compares as far as the shorter picture goes and adds one for unequal sizes, so a result of 0
// means equal in size and in every byte. Writing p + 3 < size() avoids the unsigned wrap-around
// that size() - 3 would give for an empty picture.
std::size_t DifferingPixels(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    std::size_t n = 0;
    for (std::size_t p = 0; p + 3 < a.size() && p + 3 < b.size(); p += 4)
        n += std::memcmp(&a[p], &b[p], 4) != 0 ? 1 : 0;
    return n + (a.size() != b.size() ? 1 : 0);
}

TEST_F(HandOverTargets, TheSameTrianglesGiveTheSamePictureInEveryGLTargetAndTheSameRecords)
{
    CutPocketAndCapture();
    // Guards against a hollow pass: with few or no triangles, all the comparisons below would hold
    // trivially.
    ASSERT_GT(capture.lists.size(), 50u);
    ASSERT_GT(triangles, 50000u);

    ArdevalUtil::qnOffscreenGLContext context(kPixels, kPixels);
    ASSERT_TRUE(context.MakeCurrent());
    GL::ScopedLock lock;
    // All three targets share the engine's manager, so one call at the end can delete everything
    // they leave behind.
    ArdevalUtil::qnGLResourceManager& manager = engine->GetGLResourceManager();

    ArdevalUtil::qnGLBufferRenderer buffers;
    buffers.SetResourceManager(&manager);
    HandOver(buffers);
    // One group per captured list, as no list is empty; a smaller number would mean that groups
    // had overwritten each other.
    ASSERT_EQ(capture.lists.size(), buffers.GetTriangleGroups().size());
    const std::vector<std::uint8_t> fromBuffers = DrawBuffers(buffers, context);
    context.WritePng("hand-over-buffers.png");

    ArdevalUtil::qnGLListsRenderer lists;
    lists.SetResourceManager(&manager);
    HandOver(lists);
    ASSERT_EQ(capture.lists.size(), lists.GetTriangleGroups().size());
    const std::vector<std::uint8_t> fromLists = DrawLists(lists, context);

    Ardeval::qnGLListsTexturedRenderer textured;
    textured.SetResourceManager(&manager);
    HandOver(textured);
    ASSERT_EQ(capture.lists.size(), textured.GetTriangleGroups().size());
    const std::vector<std::uint8_t> fromTextured = DrawLists(textured, context);

    // A real picture: most of it stock, shaded in many tones.
    std::size_t stockPixels = 0;
    // Counting distinct tones catches a picture that is filled but unlit, which would still
    // compare equal between targets.
    std::set<std::array<std::uint8_t, 3>> tones;
    for (std::size_t p = 0; p + 3 < fromBuffers.size(); p += 4)
        if (!IsBackground(fromBuffers, p))
        {
            ++stockPixels;
            tones.insert({fromBuffers[p], fromBuffers[p + 1], fromBuffers[p + 2]});
        }
    // At least 32768 of the 65536 pixels have to show the stock.
    EXPECT_GT(stockPixels, std::size_t(kPixels * kPixels / 2));
    EXPECT_GT(tones.size(), 20u);

    // Buffers equal to lists, and lists equal to textured lists, makes all three equal, so the
    // third pair needs no check.
    EXPECT_EQ(0u, DifferingPixels(fromBuffers, fromLists));
    EXPECT_EQ(0u, DifferingPixels(fromLists, fromTextured));

    // Clear only hands the GL objects to the manager; DeletePendingObjects removes them. Both have
    // to run while this context is current and the lock is held.
    buffers.Clear();
    lists.Clear();
    textured.Clear();
    manager.DeletePendingObjects();

    // The record path: per group, record k holds vertices 3k, 3k + 1, 3k + 2
    // of the indexed hand-over, bit for bit.
    IndexedRecorder indexed;
    // The recorders issue no GL calls; they just keep what the handler sends, so the two forms can
    // be compared in memory.
    HandOver(indexed);
    RecordRecorder records;
    HandOver(records);
    ASSERT_EQ(indexed.groups.size(), records.groups.size());
    std::size_t compared = 0;
    for (const auto& entry : indexed.groups)
    {
        const auto found = records.groups.find(entry.first);
        ASSERT_NE(records.groups.end(), found) << entry.first;
        const std::vector<qnvTriangleVertex>& v = entry.second;
        const std::vector<qnvRenderTriangle>& r = found->second;
        ASSERT_EQ(v.size(), 3 * r.size()) << entry.first;
        for (std::size_t k = 0; k < r.size(); ++k)
            for (int c = 0; c < 3; ++c)
            {
                // For example, corner 1 of record 2 is vertex 3 * 2 + 1 = 7. Comparing bytes is
                // stricter than comparing floats: 0.0 and -0.0 would count as different.
                const qnvTriangleVertex& corner = v[3 * k + std::size_t(c)];
                ASSERT_EQ(0, std::memcmp(corner.position, r[k].position[c], sizeof corner.position))
                    << entry.first << " " << k;
                ASSERT_EQ(0, std::memcmp(corner.normal, r[k].normal[c], sizeof corner.normal))
                    << entry.first << " " << k;
                ASSERT_EQ(0, std::memcmp(corner.color, r[k].color[c], sizeof corner.color))
                    << entry.first << " " << k;
                ++compared;
            }
    }
    // Checks completeness: three corners for every captured triangle, so none was lost or doubled
    // on the way through the handler.
    EXPECT_EQ(3 * triangles, compared);
}

// Exact float triples, hashed by their bits.
struct TripleHash
{
    // The bits are copied out with memcpy because reading a float through an integer pointer is
    // undefined behaviour. Each coordinate has its own multiplier, so that triples with the same
    // values in another order usually hash differently.
    std::size_t operator()(const std::array<float, 3>& p) const
    {
        std::uint32_t bits[3];
        std::memcpy(bits, p.data(), sizeof bits);
        return (std::size_t(bits[0]) * 73856093u) ^ (std::size_t(bits[1]) * 19349663u) ^
               (std::size_t(bits[2]) * 83492791u);
    }
};

TEST_F(HandOverTargets, TheWeldedMeshHasTheCountsOfAnIndependentWeldAndDrawsDecimated)
{
    CutPocketAndCapture();
    ASSERT_GT(triangles, 50000u);

    // The oracle: one vertex per exact position, a face per triangle with
    // three different vertices.
    std::unordered_map<std::array<float, 3>, int, TripleHash> index;
    std::size_t faces = 0;
    for (const auto& list : capture.lists)
        for (const Brenvik::CubeTriangle& t : list.GetTriangles())
        {
            int f[3];
            for (int c = 0; c < 3; ++c)
            {
                const std::array<float, 3> key = {t.vertices[c].position[0], t.vertices[c].position[1],
                                                  t.vertices[c].position[2]};
                // The size passed in is read before the insertion, so a new position gets the next
                // free number and a known one returns the number it already has. The first
                // triangle gets 0, 1 and 2; a neighbour sharing an edge with it adds only 3.
                f[c] = index.emplace(key, int(index.size())).first->second;
            }
            // A triangle with two corners at the same position collapses to a line or point in the
            // weld and is not counted as a face.
            faces += (f[0] != f[1] && f[1] != f[2] && f[0] != f[2]) ? 1 : 0;
        }

    Ardeval::qnvDecimationOpenMesh mesh;
    Ardeval::qnvRenderTrianglesToOpenMeshConverter<Ardeval::qnvDecimationOpenMesh> converter(mesh);
    // One converter takes all lists in turn, so corners on the border of two sub-volumes are
    // welded too. The equal counts below would fail if each list were welded on its own.
    for (auto& list : capture.lists)
    {
        Ardeval::qnvCollectTriangle ct;
        ct.builder.GetTriangleList().AssignTriangles(list);
        converter.HandlePrimitives(ct);
    }
    EXPECT_EQ(index.size(), mesh.n_vertices());
    EXPECT_EQ(faces, mesh.n_faces());

    // OpenMesh stores face normals only on request, so this has to come before they are computed.
    mesh.request_face_normals();
    mesh.update_face_normals();
    Ardeval::DecimateOpenMesh(mesh, 0.01f, true, true, false, 1.04f, 10.0f, 16, 100, 25000, 100, 500, 150, 5);
    ASSERT_GT(mesh.n_faces(), 0u);
    // In OpenMesh, n_faces still counts faces merely marked as deleted until garbage collection. A
    // lower number thus shows that the removed faces have really left the mesh.
    ASSERT_LT(mesh.n_faces(), faces);
    // Decimation has merged faces and moved the surface, so the normals computed before it no
    // longer fit the ones that are left and are computed again for drawing.
    mesh.update_face_normals();

    ArdevalUtil::qnOffscreenGLContext context(kPixels, kPixels);
    ASSERT_TRUE(context.MakeCurrent());
    GL::ScopedLock lock;
    ArdevalUtil::qnGLBufferRenderer target;
    target.SetResourceManager(&engine->GetGLResourceManager());
    converter.RenderTriangles(target, 5, true);
    ASSERT_EQ(1u, target.GetTriangleGroups().size());
    const ArdevalUtil::qnGLBufferGroup& group = target.GetTriangleGroups().begin()->second;
    // Faces do not share vertices in the buffer, so each of them adds exactly three.
    EXPECT_EQ(3 * mesh.n_faces(), std::size_t(group.vertexCount));
    const std::vector<std::uint8_t> picture = DrawBuffers(target, context);
    std::size_t stockPixels = 0;
    for (std::size_t p = 0; p + 3 < picture.size(); p += 4)
        stockPixels += IsBackground(picture, p) ? 0 : 1;
    // Same threshold as for the full mesh: the decimated one must still cover more than half of
    // the view, so the simplification has not eaten the stock away.
    EXPECT_GT(stockPixels, std::size_t(kPixels * kPixels / 2));
    // As in the other test, the buffers are released and deleted while their context is still
    // current.
    target.Clear();
    engine->GetGLResourceManager().DeletePendingObjects();
}
} // namespace hand_over_targets_test
