// The primitives handler's two sending operations on hand-made triangle and
// segment lists: the forms per target kind, the palette colours, the
// attribute arrays, deletions of empty groups and the switches.
#include "../ScopedSettingSupport.h"
#include "triangulation/NailNeighbourTestSupport.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/rendering/qnRendererPrimitivesHandler.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>

#include <Brenvik/BuildCubeTrianglesTriangleList.h>
#include <Brenvik/CubeTrianglesBuilder.h>

#include <testsupport/ThrownText.h>

#include <gtest/gtest.h>

namespace renderer_primitives_handler_test
{
using namespace Ardeval;
using settingstest::ScopedSetting;
using Point = cadcam::qnTPoint3d<float>;
using ArdevalUtil::qnvTriangleAttributes;

// One recorded call. The braced initialisers below fill it by position, so the order of the fields
// matters. `colours` holds four floats per vertex, which puts the first channel of vertex k at
// index 4 * k.
struct Call
{
    std::string what;
    std::int32_t group;
    std::size_t vertices, indices;
    std::vector<float> colours;
    bool hasAttribute0, hasAttribute1;
    std::uint32_t attributeCount;
};

// Copies the colours into its own record during the call, so the checks can read them after the
// handler has returned.
class IndexedTarget final : public ArdevalUtil::qnvIndexedAbstractRenderer
{
public:
    void SetGroupVisibility(std::int32_t, bool) override {}
    void DeleteGroup(std::int32_t id) override { calls.push_back({"delete", id, 0, 0, {}, false, false, 0}); }
    void SetTriangles(std::int32_t id, const ArdevalUtil::qnvTriangleVertex* v, std::size_t n, bool,
                      const std::uint32_t*, std::size_t indices, const qnvTriangleAttributes* a) override
    {
        Call c{"triangles", id, n, indices, {}, false, false, 0};
        for (std::size_t k = 0; k < n; ++k)
            c.colours.insert(c.colours.end(), v[k].color, v[k].color + 4);
        // A null attribute pointer leaves the flags false and the count 0. A record with count 0
        // therefore does not tell a missing attribute struct from an empty one.
        if (a != nullptr)
        {
            c.hasAttribute0 = a->attribute0 != nullptr;
            c.hasAttribute1 = a->attribute1 != nullptr;
            c.attributeCount = a->count;
        }
        calls.push_back(c);
    }
    void SetLines(std::int32_t id, const ArdevalUtil::qnvLineVertex* v, std::size_t n, bool, const std::uint32_t*,
                  std::size_t) override
    {
        Call c{"lines", id, n, 0, {}, false, false, 0};
        for (std::size_t k = 0; k < n; ++k)
            c.colours.insert(c.colours.end(), v[k].color, v[k].color + 4);
        calls.push_back(c);
    }
    std::vector<Call> calls;
};

// Takes whole triangles and lines without an index list. It only sums the counts, so it does not
// matter over how many calls the handler spreads them.
class RecordTarget final : public ArdevalUtil::qnvAbstractRenderer
{
public:
    void SetGroupVisibility(std::int32_t, bool) override {}
    void DeleteGroup(std::int32_t) override {}
    void SetTriangles(std::int32_t, const ArdevalUtil::qnvRenderTriangle*, std::size_t n,
                      const qnvTriangleAttributes*) override
    {
        triangles += n;
    }
    void SetLines(std::int32_t, const ArdevalUtil::qnvRenderLine*, std::size_t n) override { lines += n; }
    std::size_t triangles = 0, lines = 0;
};

// Derives from the common base alone and so offers neither form of SetTriangles or SetLines, which
// leaves the handler no way to send to it.
class OtherTarget final : public ArdevalUtil::qnvAbstractRendererBase
{
public:
    void SetGroupVisibility(std::int32_t, bool) override {}
    void DeleteGroup(std::int32_t) override {}
};

class RendererPrimitivesHandler : public ::testing::Test
{
protected:
    // Runs before each test body, so every test has its own stock with the visualizer already
    // attached when it constructs a handler.
    void SetUp() override
    {
        stock = nailneighbourtest::BoxStock(Point(0, 0, 0), Point(2, 2, 1), 0.5f);
        stock->SetEngineSharedData(misc::qnAutoPointer<qnvVertexDataVisualizer>(new qnvVertexDataVisualizer));
    }
    std::unique_ptr<qnvExtFieldWorkpiece> stock;
};

TEST_F(RendererPrimitivesHandler, FormsDeletionsAndSwitches)
{
    // The triangles use corners 0, 1, 2 and 1, 2, 3. That makes six corners but only four distinct
    // points, told apart by the indices 4 to 7.
    const std::vector<Brenvik::CubeTriangle> two = [] {
        Ardeval::qnvNailPoint p[4];
        for (int k = 0; k < 4; ++k)
        {
            p[k].index = std::uint64_t(4 + k);
            p[k].position[0] = float(k);
            // The checks on colours[0] and colours[1] expect the low byte 0xFF as 1.0 in the first
            // channel and the next byte 0x00 as 0.0 in the second.
            p[k].colour = 0xFF0000FFu;
        }
        return std::vector<Brenvik::CubeTriangle>{Brenvik::CubeTriangle(p[0], 0, p[1], 0, p[2], 0, 1),
                                                  Brenvik::CubeTriangle(p[1], 0, p[2], 0, p[3], 0, 1)};
    }();
    Brenvik::BuildCubeTrianglesTriangleList list, empty;
    list.AppendTriangles(two.begin(), two.end());
    Brenvik::BuildCubeTrianglesEdgeList edges, noEdges;
    const float a[3] = {0, 0, 0}, b[3] = {1, 0, 0};
    edges.Append(a, b);

    RenderOptions::RenderOptions options;
    IndexedTarget indexed;
    {
        // The block limits the switched-off setting to this handler; the calls after it have to
        // reach the target.
        ScopedSetting<bool> off(&qnvEngineDebug::m_OpenGLCalls, false);
        qnRendererPrimitivesHandler handler(*stock, &indexed, options, nullptr);
        handler.RenderTriangles(list, indexed, 7);
        handler.RenderEdges(edges, indexed, 8);
        EXPECT_TRUE(indexed.calls.empty()) << "\"OpenGLCalls\" off sends nothing";
        EXPECT_FALSE(handler.IsHandled());
    }
    // This handler serves all three targets below, because each render call names its own target,
    // whichever one was given at construction.
    qnRendererPrimitivesHandler handler(*stock, &indexed, options, nullptr);
    handler.RenderTriangles(list, indexed, 7);
    // The pair's first call (without attributes) has an empty body here.
    ASSERT_EQ(1u, indexed.calls.size());
    EXPECT_EQ(4u, indexed.calls[0].vertices) << "the shared corners once";
    EXPECT_EQ(6u, indexed.calls[0].indices);
    EXPECT_FLOAT_EQ(1.0f, indexed.calls[0].colours[0]);
    EXPECT_FLOAT_EQ(0.0f, indexed.calls[0].colours[1]);
    EXPECT_EQ(0u, indexed.calls[0].attributeCount) << "no mask, no attributes";
    handler.RenderEdges(edges, indexed, 8);
    ASSERT_EQ(2u, indexed.calls.size());
    EXPECT_EQ("lines", indexed.calls[1].what);
    EXPECT_EQ(2u, indexed.calls[1].vertices);
    indexed.calls.clear();
    // An empty list must still reach the target, as a deletion of its group. Otherwise the
    // triangles sent earlier under 7 would stay there.
    handler.RenderTriangles(empty, indexed, 7);
    handler.RenderEdges(noEdges, indexed, 8);
    ASSERT_EQ(2u, indexed.calls.size());
    EXPECT_EQ("delete", indexed.calls[0].what);
    EXPECT_EQ(7, indexed.calls[0].group);
    EXPECT_EQ(8, indexed.calls[1].group);

    RecordTarget records;
    // The same lists now count as 2 triangles and 1 segment, where the indexed form had 4 vertices
    // with 6 indices, and 2 line vertices.
    handler.RenderTriangles(list, records, 7);
    handler.RenderEdges(edges, records, 8);
    EXPECT_EQ(2u, records.triangles);
    EXPECT_EQ(1u, records.lines);

    OtherTarget other;
    // Both operations are expected to throw this same text, and it is compared as a whole.
    const std::string message = "Unknown renderer in qnvExtFieldRenderManager::RenderEdges!";
    EXPECT_EQ(message, testsupport::ThrownText([&] { handler.RenderTriangles(list, other, 7); }));
    EXPECT_EQ(message, testsupport::ThrownText([&] { handler.RenderEdges(edges, other, 8); }));
}

TEST_F(RendererPrimitivesHandler, AColourChannelOutsideTheMaskColoursWithoutSendingItsArray)
{
    // The nail points keep a pointer to this record, so it has to outlive the list and the render
    // calls.
    qnvVertexData data;
    data.stamp = 3; // no move: operation id -1 -> palette entry 4
    Ardeval::qnvNailPoint p[3];
    for (int k = 0; k < 3; ++k)
    {
        p[k].index = std::uint64_t(k);
        p[k].position[k % 3] = 1.0f;
        // The third corner has no vertex data, so one triangle covers both the coloured and the
        // fallback vertex.
        p[k].vertexData = k == 2 ? nullptr : &data;
    }
    const std::vector<Brenvik::CubeTriangle> one = {Brenvik::CubeTriangle(p[0], 0, p[1], 0, p[2], 0, 1)};
    Brenvik::BuildCubeTrianglesTriangleList list;
    list.AppendTriangles(one.begin(), one.end());
    struct Case
    {
        const char* name;
        float value;
        std::int32_t flags;
        bool array1;
        std::uint32_t count;
    };
    // The channel value is 2 in both cases and only the flags differ. With flags 2 the second
    // array is sent with one entry per vertex, hence the count 3; with flags 0 nothing is sent,
    // but the colours must be the same.
    for (const Case& c : {Case{"channel 2, mask 0", 2.0f, 0, false, 0u}, Case{"channel 2, mask 2", 2.0f, 2, true, 3u}})
    {
        SCOPED_TRACE(c.name);
        RenderOptions::RenderOptions options;
        options.value = c.value;
        options.renderFlags = c.flags;
        IndexedTarget target;
        // The options go in through the constructor, so each case builds its own handler.
        qnRendererPrimitivesHandler handler(*stock, &target, options, nullptr);
        handler.RenderTriangles(list, target, 1);
        ASSERT_EQ(1u, target.calls.size());
        EXPECT_EQ(c.array1, target.calls[0].hasAttribute1);
        EXPECT_FALSE(target.calls[0].hasAttribute0);
        EXPECT_EQ(c.count, target.calls[0].attributeCount);
        // Palette entry 4 (operation id -1) for the vertices with data, entry
        // 0 for the one without (a zero record).
        EXPECT_FLOAT_EQ(1.0f, target.calls[0].colours[0]);
        EXPECT_FLOAT_EQ(0.769f, target.calls[0].colours[1]);
        // Index 8 is 2 * 4, the first channel of the third vertex, which is the one without data.
        EXPECT_FLOAT_EQ(0.82f, target.calls[0].colours[8]);
        EXPECT_FLOAT_EQ(0.067f, target.calls[0].colours[9]);
    }
}
} // namespace renderer_primitives_handler_test
