// The line and triangle hand-over to render targets: the forms per target
// kind, group deletion, refusal of other kinds with the handlers' content
// kept, colours, colour codes, the palette by attribute and the attribute
// block; and the vertex attributes with a distance proxy.
#include <qnArdevalCore/engine/EncodeGougeExcessValue.h>
#include <qnArdevalCore/rendering/qnvGEDistanceProxy.h>
#include <qnArdevalCore/rendering/qnvRenderToAbstractHandlers.h>
#include <qnArdevalCore/rendering/qnvVertexAttributes.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/simulation/qnvCompactFloat.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/triangulation/qnBasicEdgeVertexDataFilter.h>

#include <testsupport/ThrownText.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace renderer_hand_over_test
{
using namespace Ardeval;
using ArdevalUtil::qnvTriangleAttributes;
using Point = cadcam::qnTPoint3d<float>;

// Everything a target received, in call order.
struct Call
{
    std::string what;
    std::int32_t group = 0;
    std::size_t count = 0;
    // These three defaults differ from the false, null and 0 the tests expect, so a field that an
    // indexed target did not write shows up. The pointer value 1 is there for comparison and is
    // never dereferenced.
    bool indexed = true;
    const std::uint32_t* indices = reinterpret_cast<const std::uint32_t*>(1);
    std::size_t indexCount = 99;
    std::vector<ArdevalUtil::qnvTriangleVertex> vertices;
    std::vector<ArdevalUtil::qnvLineVertex> lineVertices;
    std::vector<ArdevalUtil::qnvRenderTriangle> triangles;
    // One entry per triangle: its three colour codes, or an empty list if the record had no
    // context.
    std::vector<std::vector<std::int32_t>> codes;
    std::vector<ArdevalUtil::qnvRenderLine> lines;
    bool hasAttributes = false;
    std::uint32_t attributeCount = 0;
    // Tells which of the arrays attribute0 to attribute5 were present; deviations is a copy of
    // attribute0.
    bool arrays[6] = {};
    std::vector<float> deviations;
};

// Copies what the tests look at, because the block and its arrays belong to the sender and need
// not outlive the call. A null block leaves the count at 0 and every array absent, so
// hasAttributes is what tells it from an empty block.
void Attributes(Call& c, const qnvTriangleAttributes* a)
{
    c.hasAttributes = a != nullptr;
    if (a == nullptr)
        return;
    c.attributeCount = a->count;
    c.arrays[0] = a->attribute0 != nullptr;
    c.arrays[1] = a->attribute1 != nullptr;
    c.arrays[2] = a->attribute2 != nullptr;
    c.arrays[3] = a->attribute3 != nullptr;
    c.arrays[4] = a->attribute4 != nullptr;
    c.arrays[5] = a->attribute5 != nullptr;
    if (a->attribute0 != nullptr)
        c.deviations.assign(a->attribute0, a->attribute0 + a->count);
}

// Records the calls of an indexed hand-over. The overload without attributes is logged as "flush"
// and the one with attributes as "triangles", which lets the tests check that both arrive and in
// which order.
class IndexedTarget final : public ArdevalUtil::qnvIndexedAbstractRenderer
{
public:
    void SetGroupVisibility(std::int32_t, bool) override {}
    void DeleteGroup(std::int32_t id) override
    {
        calls.emplace_back();
        calls.back().what = "delete";
        calls.back().group = id;
    }
    void SetTriangles(std::int32_t id, const ArdevalUtil::qnvTriangleVertex* v, std::size_t n, bool indexed,
                      const std::uint32_t* indices, std::size_t indexCount) override
    {
        Record("flush", id, v, n, indexed, indices, indexCount, nullptr);
    }
    void SetTriangles(std::int32_t id, const ArdevalUtil::qnvTriangleVertex* v, std::size_t n, bool indexed,
                      const std::uint32_t* indices, std::size_t indexCount, const qnvTriangleAttributes* a) override
    {
        Record("triangles", id, v, n, indexed, indices, indexCount, a);
    }
    void SetLines(std::int32_t id, const ArdevalUtil::qnvLineVertex* v, std::size_t n, bool indexed,
                  const std::uint32_t* indices, std::size_t indexCount) override
    {
        Call c;
        c.what = "lines";
        c.group = id;
        c.count = n;
        c.indexed = indexed;
        c.indices = indices;
        c.indexCount = indexCount;
        c.lineVertices.assign(v, v + n);
        calls.push_back(c);
    }
    std::vector<Call> calls;

private:
    void Record(const char* what, std::int32_t id, const ArdevalUtil::qnvTriangleVertex* v, std::size_t n,
                bool indexed, const std::uint32_t* indices, std::size_t indexCount, const qnvTriangleAttributes* a)
    {
        Call c;
        c.what = what;
        c.group = id;
        c.count = n;
        c.indexed = indexed;
        c.indices = indices;
        c.indexCount = indexCount;
        c.vertices.assign(v, v + n);
        Attributes(c, a);
        calls.push_back(c);
    }
};

// The counterpart that takes whole triangle and line records, with the same two names for the
// SetTriangles overloads. It leaves indexed, indices and indexCount at their defaults.
class RecordTarget final : public ArdevalUtil::qnvAbstractRenderer
{
public:
    void SetGroupVisibility(std::int32_t, bool) override {}
    void DeleteGroup(std::int32_t id) override
    {
        calls.emplace_back();
        calls.back().what = "delete";
        calls.back().group = id;
    }
    void SetTriangles(std::int32_t id, const ArdevalUtil::qnvRenderTriangle* t, std::size_t n) override
    {
        Record("flush", id, t, n, nullptr);
    }
    void SetTriangles(std::int32_t id, const ArdevalUtil::qnvRenderTriangle* t, std::size_t n,
                      const qnvTriangleAttributes* a) override
    {
        Record("triangles", id, t, n, a);
    }
    void SetLines(std::int32_t id, const ArdevalUtil::qnvRenderLine* l, std::size_t n) override
    {
        Call c;
        c.what = "lines";
        c.group = id;
        c.count = n;
        c.lines.assign(l, l + n);
        calls.push_back(c);
    }
    std::vector<Call> calls;

private:
    void Record(const char* what, std::int32_t id, const ArdevalUtil::qnvRenderTriangle* t, std::size_t n,
                const qnvTriangleAttributes* a)
    {
        Call c;
        c.what = what;
        c.group = id;
        c.count = n;
        c.triangles.assign(t, t + n);
        for (std::size_t k = 0; k < n; ++k)
        {
            // The context is an untyped pointer, read here as three 32-bit codes. That fits what
            // the handler sends in packed mode; a null context gives an empty entry. The codes are
            // copied during the call, since the pointer in the stored record need not stay valid
            // afterwards.
            const std::int32_t* codes = static_cast<const std::int32_t*>(t[k].context);
            c.codes.push_back(codes != nullptr ? std::vector<std::int32_t>(codes, codes + 3)
                                               : std::vector<std::int32_t>());
        }
        Attributes(c, a);
        calls.push_back(c);
    }
};

// Derives from the common base alone, so it is neither of the two kinds the handlers know. The
// delete counter shows whether a refusal happened before a delete reached the target.
class OtherTarget final : public ArdevalUtil::qnvAbstractRendererBase
{
public:
    void SetGroupVisibility(std::int32_t, bool) override {}
    void DeleteGroup(std::int32_t) override { ++deletes; }
    int deletes = 0;
};

// Accepts vertices with x > 0.
class PositiveXFilter final : public qnBasicEdgeVertexDataFilter
{
public:
    bool Accept(const qnvNailPoint* vertex) const override
    {
        // Counts refusals as well as acceptances. The counter is mutable because Accept is const.
        ++tests;
        return vertex != nullptr && vertex->vertexData != nullptr && vertex->position[0] > 0.0f;
    }
    mutable int tests = 0;
};

class CountingProxy final : public qnvGEDistanceProxy
{
public:
    explicit CountingProxy(float answer) : m_answer(answer) {}
    float GetDeviation(const Point&, const Point&, std::int32_t, std::int32_t& targetId) override
    {
        ++calls;
        // Keeps the id it was handed before overwriting it. The 5 written back ends up, together
        // with the answer, in the vertex's encoded deviation, which the last test checks.
        seenTarget = targetId;
        targetId = 5;
        return m_answer;
    }
    int calls = 0;
    std::int32_t seenTarget = -7;

private:
    float m_answer;
};

qnvVertexData DataWithDeviation(float deviation)
{
    qnvVertexData d;
    // The last argument is the target id, stored in the same word as the value: 0 here, 5 where
    // the proxy answers.
    EncodeGougeExcessValue(d.deviation, deviation, 0);
    return d;
}

// Triangle k has its corners at x = k, k + 1 and k, so the positions reveal the order of the
// triangles. The fresh vertex data carries no deviation, only the normal (0, 1, 0).
void AddTriangles(qnvRenderTrianglesToAbstractHandler& h, int count)
{
    for (int k = 0; k < count; ++k)
    {
        const float x = float(k);
        qnvVertexData d;
        d.normal[0] = 0.0f;
        d.normal[1] = 1.0f;
        d.normal[2] = 0.0f;
        h.AddTriangle(Point(x, 0, 0), d, Point(x + 1, 0, 0), d, Point(x, 1, 0), d);
    }
}

// The first argument chooses the attribute to colour by, the second is the mask of attributes to
// send: mask 1 sends attribute0 alone, 0x3F all six arrays, and 0 none.
RenderOptions::RenderOptions Options(float attribute, std::int32_t mask)
{
    RenderOptions::RenderOptions o;
    o.value = attribute;
    o.renderFlags = mask;
    return o;
}

// ---- lines -------------------------------------------------------------

TEST(RendererHandOver, NoSegmentDeletesTheGroupForBothKinds)
{
    // An empty hand-over must still reach the target: the group may hold lines from an earlier
    // hand-over, and the delete is what takes those away.
    qnvRenderLinesToAbstractHandler h;
    IndexedTarget indexed;
    RecordTarget records;
    h.ForwardToRendererAndClear(indexed, 7);
    h.ForwardToRendererAndClear(records, 8);
    ASSERT_EQ(indexed.calls.size(), 1u);
    EXPECT_EQ(indexed.calls[0].what, "delete");
    EXPECT_EQ(indexed.calls[0].group, 7);
    ASSERT_EQ(records.calls.size(), 1u);
    EXPECT_EQ(records.calls[0].what, "delete");
    EXPECT_EQ(records.calls[0].group, 8);
}

TEST(RendererHandOver, OneSegmentToAnIndexedTarget)
{
    qnvRenderLinesToAbstractHandler h;
    h.AddLine(Point(1, 2, 3), Point(4, 5, 6));
    IndexedTarget t;
    h.ForwardToRendererAndClear(t, 3);
    ASSERT_EQ(t.calls.size(), 1u);
    const Call& c = t.calls[0];
    EXPECT_EQ(c.what, "lines");
    EXPECT_EQ(c.group, 3);
    ASSERT_EQ(c.count, 2u);
    // Points go out as they were added, two per segment and without an index array.
    EXPECT_FALSE(c.indexed);
    EXPECT_EQ(c.indices, nullptr);
    EXPECT_EQ(c.indexCount, 0u);
    for (int a = 0; a < 3; ++a)
    {
        EXPECT_EQ(c.lineVertices[0].position[a], float(a + 1));
        EXPECT_EQ(c.lineVertices[1].position[a], float(a + 4));
    }
    for (const auto& v : c.lineVertices)
        for (float f : v.color)
            EXPECT_EQ(f, 0.0f);
    // The hand-over empties the handler, so it can be filled again for the next group.
    EXPECT_EQ(h.GetPointCount(), 0u);
}

TEST(RendererHandOver, ThreeSegmentsToARecordTargetInOrder)
{
    qnvRenderLinesToAbstractHandler h;
    for (int k = 0; k < 3; ++k)
        h.AddLine(Point(float(k), 0, 0), Point(float(k), 1, 0));
    RecordTarget t;
    h.ForwardToRendererAndClear(t, 11);
    ASSERT_EQ(t.calls.size(), 1u);
    const Call& c = t.calls[0];
    EXPECT_EQ(c.what, "lines");
    ASSERT_EQ(c.count, 3u);
    for (std::size_t k = 0; k < 3; ++k)
    {
        SCOPED_TRACE(k);
        EXPECT_EQ(c.lines[k].position[0][0], float(k));
        EXPECT_EQ(c.lines[k].position[1][1], 1.0f);
        for (const auto& colour : c.lines[k].color)
            for (float f : colour)
                EXPECT_EQ(f, 0.0f);
        EXPECT_EQ(c.lines[k].context, nullptr);
    }
    // A second hand-over finds the handler empty.
    h.ForwardToRendererAndClear(t, 11);
    ASSERT_EQ(t.calls.size(), 2u);
    EXPECT_EQ(t.calls[1].what, "delete");
}

TEST(RendererHandOver, OtherKindOfLineTargetIsRefusedAndSegmentsKept)
{
    qnvRenderLinesToAbstractHandler h;
    h.AddLine(Point(0, 0, 0), Point(1, 0, 0));
    OtherTarget other;
    // The target's kind is checked before anything is sent or cleared. The segment therefore
    // survives the exception and goes out to the next target that fits.
    EXPECT_EQ(testsupport::ThrownText([&] { h.ForwardToRendererAndClear(other, 1); }),
              "Unknown renderer in qnvRenderLinesToAbstractHandler::ForwardToRendererAndClear!");
    EXPECT_EQ(other.deletes, 0);
    RecordTarget t;
    h.ForwardToRendererAndClear(t, 1);
    ASSERT_EQ(t.calls.size(), 1u);
    EXPECT_EQ(t.calls[0].count, 1u);
}

TEST(RendererHandOver, VisualizerChangesNothingInLines)
{
    // A visualizer can be set on the line handler, but lines keep their zero colour. The bytes of
    // both outputs are compared, so any trace of the red default colour would show.
    qnvVertexDataVisualizer visualizer;
    visualizer.SetDefaultColor(qnvColorData{255, 0, 0, 255});
    qnvRenderLinesToAbstractHandler plain, coloured;
    coloured.SetVisualizer(&visualizer);
    EXPECT_EQ(coloured.GetVisualizer(), &visualizer);
    IndexedTarget a, b;
    for (auto* h : {&plain, &coloured})
        h->AddLine(Point(0, 0, 0), Point(1, 2, 3));
    plain.ForwardToRendererAndClear(a, 2);
    coloured.ForwardToRendererAndClear(b, 2);
    ASSERT_EQ(a.calls.size(), 1u);
    ASSERT_EQ(b.calls.size(), 1u);
    ASSERT_EQ(a.calls[0].lineVertices.size(), b.calls[0].lineVertices.size());
    for (std::size_t n = 0; n < a.calls[0].lineVertices.size(); ++n)
        EXPECT_EQ(0, std::memcmp(&a.calls[0].lineVertices[n], &b.calls[0].lineVertices[n],
                                 sizeof(ArdevalUtil::qnvLineVertex)));
}

TEST(RendererHandOver, PointsNeverMoveWhileAppending)
{
    qnvRenderLinesToAbstractHandler h;
    h.AddLine(Point(1, 1, 1), Point(2, 2, 2));
    // Addresses taken before 100,000 further segments must still hold after them, so the storage
    // has to grow in pieces; a single array that reallocates would move the points. The final
    // count is 2 + 2 * 100,000.
    const Point* first = &h.GetPoint(0);
    const Point* second = &h.GetPoint(1);
    for (int k = 0; k < 100000; ++k)
        h.AddLine(Point(float(k), 0, 0), Point(0, float(k), 0));
    EXPECT_EQ(first, &h.GetPoint(0));
    EXPECT_EQ(second, &h.GetPoint(1));
    EXPECT_EQ(h.GetPointCount(), 200002u);
}

// ---- triangles ---------------------------------------------------------

TEST(RendererHandOver, NoTriangleDeletesTheGroupForEveryKind)
{
    qnvRenderTrianglesToAbstractHandler h;
    IndexedTarget indexed;
    RecordTarget records, packed;
    h.ForwardToRendererAndClear(indexed, 4, Options(0, 0));
    h.ForwardToRendererAndClear(records, 5, Options(0, 0));
    // Packed mode changes what a record target receives, but an empty handler still just deletes
    // the group. The flag stays set on h, so this hand-over comes last.
    h.m_packedColors = true;
    h.ForwardToRendererAndClear(packed, 6, Options(0, 0));
    for (const auto* calls : {&indexed.calls, &records.calls, &packed.calls})
    {
        ASSERT_EQ(calls->size(), 1u);
        EXPECT_EQ((*calls)[0].what, "delete");
    }
    EXPECT_EQ(indexed.calls[0].group, 4);
    EXPECT_EQ(records.calls[0].group, 5);
    EXPECT_EQ(packed.calls[0].group, 6);
}

TEST(RendererHandOver, FilterDropsOnlyTrianglesWithoutAcceptedVertex)
{
    qnvRenderTrianglesToAbstractHandler h;
    PositiveXFilter filter;
    h.SetFilter(&filter);
    qnvVertexData d;
    h.AddTriangle(Point(-1, 0, 0), d, Point(-2, 0, 0), d, Point(-3, 0, 0), d);
    EXPECT_EQ(h.GetVertexCount(), 0u);
    // With no vertex accepted, all three have to be asked before the triangle is dropped.
    EXPECT_EQ(filter.tests, 3);
    // One accepted vertex keeps the whole triangle, with the two refused vertices in their places.
    // Dropping single vertices would break the grouping by three.
    h.AddTriangle(Point(-1, 0, 0), d, Point(-2, 0, 0), d, Point(4, 0, 0), d);
    ASSERT_EQ(h.GetVertexCount(), 3u);
    EXPECT_EQ(h.GetStoredVertex(0).position[0], -1.0f);
    EXPECT_EQ(h.GetStoredVertex(2).position[0], 4.0f);
    // A null filter lets everything through, so the same triangle that was dropped before now
    // brings the count to 6.
    h.SetFilter(nullptr);
    h.AddTriangle(Point(-1, 0, 0), d, Point(-2, 0, 0), d, Point(-3, 0, 0), d);
    EXPECT_EQ(h.GetVertexCount(), 6u);
}

TEST(RendererHandOver, MaskZeroSendsNoAttributes)
{
    for (int kind = 0; kind < 2; ++kind)
    {
        SCOPED_TRACE(kind);
        qnvRenderTrianglesToAbstractHandler h;
        AddTriangles(h, 2);
        IndexedTarget indexed;
        RecordTarget records;
        if (kind == 0)
            h.ForwardToRendererAndClear(indexed, 1, Options(1, 0));
        else
            h.ForwardToRendererAndClear(records, 1, Options(1, 0));
        const std::vector<Call>& calls = kind == 0 ? indexed.calls : records.calls;
        // A filled group arrives twice, first without and then with attributes. For mask 0 the
        // second call still passes a block, but with count 0 and null arrays, so a target must
        // look at the arrays rather than at the block pointer alone.
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].what, "flush");
        EXPECT_EQ(calls[1].what, "triangles");
        EXPECT_TRUE(calls[1].hasAttributes);
        EXPECT_EQ(calls[1].attributeCount, 0u);
        for (bool present : calls[1].arrays)
            EXPECT_FALSE(present);
        EXPECT_EQ(h.GetVertexCount(), 0u);
    }
}

TEST(RendererHandOver, PaletteByDeviation)
{
    qnvRenderTrianglesToAbstractHandler h;
    const float values[3] = {-0.019f, 0.0f, 0.034f};
    h.AddTriangle(Point(0, 0, 0), DataWithDeviation(values[0]), Point(1, 0, 0), DataWithDeviation(values[1]),
                  Point(0, 1, 0), DataWithDeviation(values[2]));
    RecordTarget t;
    // Colours by attribute 1 and sends mask 1, which is the deviation; only attribute0 is filled,
    // with one value per vertex.
    h.ForwardToRendererAndClear(t, 9, Options(1, 1));
    ASSERT_EQ(t.calls.size(), 2u);
    const Call& c = t.calls[1];
    ASSERT_EQ(c.attributeCount, 3u);
    EXPECT_TRUE(c.arrays[0]);
    EXPECT_FALSE(c.arrays[1]);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(c.deviations[std::size_t(k)], values[k], 1e-4f);
    const float palette[5][3] = {{0.82f, 0.067f, 0.255f}, {0.0f, 0.695f, 0.349f}, {0.0f, 0.682f, 0.859f},
                                 {0.953f, 0.467f, 0.201f}, {1.0f, 0.769f, 0.145f}};
    // Palette entries by vertex: -0.019 lands on entry 4, 0.0 on entry 0 and 0.034 on entry 3.
    // Colours must match exactly, while the deviations above get a tolerance because the packed
    // word keeps them at reduced precision.
    const int expected[3] = {4, 0, 3};
    for (int k = 0; k < 3; ++k)
    {
        SCOPED_TRACE(k);
        for (int a = 0; a < 3; ++a)
            EXPECT_EQ(c.triangles[0].color[k][a], palette[expected[k]][a]);
        EXPECT_EQ(c.triangles[0].color[k][3], 1.0f);
    }
    // The flush saw the same recoloured records.
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(t.calls[0].triangles[0].color[k][0], palette[expected[k]][0]);

    // The other palette entries: operation ids 1 and 2 through the integer path.
    // Indexed targets are never recoloured.
    qnvRenderTrianglesToAbstractHandler g;
    g.AddTriangle(Point(0, 0, 0), DataWithDeviation(values[0]), Point(1, 0, 0), DataWithDeviation(values[1]),
                  Point(0, 1, 0), DataWithDeviation(values[2]));
    IndexedTarget indexed;
    g.ForwardToRendererAndClear(indexed, 9, Options(1, 1));
    ASSERT_EQ(indexed.calls.size(), 2u);
    // The same options leave an indexed target's colours alone: every vertex keeps the default
    // colour of a fresh visualizer, which is also what a handler without a visualizer uses.
    const qnvColorData solid = qnvVertexDataVisualizer().GetDefaultColor();
    for (const auto& v : indexed.calls[1].vertices)
        EXPECT_EQ(v.color[0], float(solid.red) / 255.0f);
}

TEST(RendererHandOver, ColouringAttributeOutsideTheMaskRecoloursNothing)
{
    const qnvColorData solid = qnvVertexDataVisualizer().GetDefaultColor();
    // None of the four pairs selects an attribute: 8 is not in mask 1, 1 is not in mask 2, 64 lies
    // outside 0x3F, and 3 is two bits at once, so it names no single attribute even though the
    // mask covers both.
    for (const auto& o : {Options(8, 1), Options(3, 0x3F), Options(1, 2), Options(64, 0x3F)})
    {
        SCOPED_TRACE(o.value);
        qnvRenderTrianglesToAbstractHandler h;
        AddTriangles(h, 1);
        RecordTarget t;
        h.ForwardToRendererAndClear(t, 1, o);
        ASSERT_EQ(t.calls.size(), 2u);
        for (const auto& colour : t.calls[1].triangles[0].color)
        {
            EXPECT_EQ(colour[0], float(solid.red) / 255.0f);
            EXPECT_EQ(colour[1], float(solid.green) / 255.0f);
            EXPECT_EQ(colour[2], float(solid.blue) / 255.0f);
        }
    }
}

TEST(RendererHandOver, ColourCodesInPackedMode)
{
    struct Case
    {
        qnvColorData colour;
        std::int32_t code;
    };
    // Red is the lowest byte, then green, then blue, and alpha is dropped: {1, 2, 3, 128} gives 1
    // + 2 * 256 + 3 * 65536 = 0x030201. White is the exception and becomes -1 instead of 0xFFFFFF,
    // with alpha 255 and alpha 0 alike.
    for (const Case& k : {Case{{255, 255, 255, 255}, -1}, Case{{255, 0, 0, 255}, 255},
                          Case{{1, 2, 3, 128}, 0x030201}, Case{{255, 255, 255, 0}, -1}})
    {
        SCOPED_TRACE(k.code);
        qnvVertexDataVisualizer visualizer;
        visualizer.SetDefaultColor(k.colour);
        qnvRenderTrianglesToAbstractHandler h;
        h.SetVisualizer(&visualizer);
        h.m_packedColors = true;
        AddTriangles(h, 2);
        RecordTarget t;
        h.ForwardToRendererAndClear(t, 1, Options(0, 0));
        ASSERT_EQ(t.calls.size(), 2u);
        // Both calls must carry the codes through the context pointer. The float colours stay 0 in
        // this mode, so a target has to read the codes to get any colour.
        for (const Call& c : t.calls)
        {
            ASSERT_EQ(c.count, 2u);
            for (std::size_t n = 0; n < 2; ++n)
            {
                ASSERT_EQ(c.codes[n].size(), 3u);
                for (std::int32_t code : c.codes[n])
                    EXPECT_EQ(code, k.code);
                for (const auto& colour : c.triangles[n].color)
                    for (float f : colour)
                        EXPECT_EQ(f, 0.0f);
            }
        }
    }
    // ColorCode takes the packed word with alpha in the top byte and red in the lowest, so
    // 0xFF0000FF is opaque red and gives 255.
    EXPECT_EQ(qnvRenderTrianglesToAbstractHandler::ColorCode(0xFFFFFFFFu), -1);
    EXPECT_EQ(qnvRenderTrianglesToAbstractHandler::ColorCode(0xFF0000FFu), 255);
}

TEST(RendererHandOver, RecordsCarryRgbaColoursAndNoVertexIds)
{
    qnvVertexDataVisualizer visualizer;
    visualizer.SetDefaultColor(qnvColorData{51, 102, 204, 255});
    qnvRenderTrianglesToAbstractHandler h;
    h.SetVisualizer(&visualizer);
    AddTriangles(h, 3);
    RecordTarget t;
    h.ForwardToRendererAndClear(t, 2, Options(0, 0));
    ASSERT_EQ(t.calls.size(), 2u);
    for (const Call& c : t.calls)
    {
        ASSERT_EQ(c.count, 3u);
        for (std::size_t k = 0; k < 3; ++k)
        {
            SCOPED_TRACE(k);
            const auto& r = c.triangles[k];
            EXPECT_EQ(r.position[0][0], float(k));
            EXPECT_EQ(r.position[1][0], float(k) + 1);
            EXPECT_EQ(r.position[2][1], 1.0f);
            for (int v = 0; v < 3; ++v)
            {
                // All bits set marks a vertex without an id. The context is null too, as colour
                // codes are sent only in packed mode.
                EXPECT_EQ(r.vertexIndex[v], 0xFFFFFFFFu);
                EXPECT_EQ(r.normal[v][1], 1.0f);
                EXPECT_EQ(r.color[v][0], 51.0f / 255.0f);
                EXPECT_EQ(r.color[v][1], 102.0f / 255.0f);
                EXPECT_EQ(r.color[v][2], 204.0f / 255.0f);
                EXPECT_EQ(r.color[v][3], 1.0f);
            }
            EXPECT_EQ(r.context, nullptr);
        }
    }
}

TEST(RendererHandOver, IndexedTargetGetsThreeVerticesPerTriangle)
{
    qnvRenderTrianglesToAbstractHandler h;
    AddTriangles(h, 4);
    IndexedTarget t;
    // Mask 0x3F asks for all six arrays. Corners are not shared: 4 triangles give 12 vertices and
    // 12 attribute values, even where neighbours have a point in common.
    h.ForwardToRendererAndClear(t, 12, Options(2, 0x3F));
    ASSERT_EQ(t.calls.size(), 2u);
    for (const Call& c : t.calls)
    {
        EXPECT_EQ(c.group, 12);
        EXPECT_EQ(c.count, 12u);
        EXPECT_FALSE(c.indexed);
        EXPECT_EQ(c.indices, nullptr);
        EXPECT_EQ(c.indexCount, 0u);
        for (std::size_t n = 0; n < 12; ++n)
            EXPECT_EQ(c.vertices[n].normal[1], 1.0f);
    }
    EXPECT_EQ(t.calls[0].what, "flush");
    EXPECT_EQ(t.calls[1].what, "triangles");
    EXPECT_EQ(t.calls[1].attributeCount, 12u);
    for (bool present : t.calls[1].arrays)
        EXPECT_TRUE(present);
}

// A group larger than a storage block (4,096 vertices; a triangle straddles
// the boundary) is coloured block by block: every vertex must come out as
// the visualiser's own per-vertex colour of its data, in every colouring
// mode (the usual modes have loops of their own), in both target kinds.
TEST(RendererHandOver, GroupsAcrossStorageBlocksGetTheVisualizersPerVertexColours)
{
    // 1,500 triangles are 4,500 vertices. Since 4,096 is 3 * 1,365 + 1, triangle 1,365, counted
    // from 0, has its first vertex at the end of one block and the other two in the next.
    constexpr int kTriangles = 1500;
    const auto dataOf = [](int n) {
        qnvVertexData d;
        // Every eleventh vertex keeps an unknown deviation; the others run from -0.04 to 0.04 with
        // target ids 0 to 2. Neighbouring vertices thus carry different data, and a colour shifted
        // by one vertex is noticed.
        if (n % 11 != 0)
            EncodeGougeExcessValue(d.deviation, 0.01f * float(n % 9) - 0.04f, n % 3);
        d.SetMoveStamp(n % 5 - 1, 1, 0);
        d.normal[2] = 1.0f;
        return d;
    };
    for (const std::int32_t mode : {qnvVertexDataVisualizer::kDeviation, qnvVertexDataVisualizer::kSolid,
                                    qnvVertexDataVisualizer::kTool, qnvVertexDataVisualizer::kDeviationOffset})
    {
        SCOPED_TRACE(mode);
        qnvVertexDataVisualizer visualizer;
        visualizer.SetColoringMode(mode);
        visualizer.SetDefaultColor(qnvColorData{10, 20, 30, 200});
        for (const std::int32_t drawMode : {WorkpieceDrawModes::WDM_DEVIATION, WorkpieceDrawModes::WDM_DEVIATION_OFFSETED})
        {
            qnvColorScheme& scheme = visualizer.GetSchemeForDrawMode(drawMode);
            scheme.Add(-0.02f, 1.0f, 0.0f, 0.0f);
            scheme.Add(0.0f, 0.0f, 1.0f, 0.0f);
            scheme.Add(0.02f, 0.0f, 0.0f, 1.0f);
        }
        visualizer.GetSchemeForDrawMode(WorkpieceDrawModes::WDM_TOOL).Add(2.0f, 0.5f, 0.5f, 0.5f);
        // Vertices without a deviation get the proxy's, filled in the hand-over's copies only.
        visualizer.SetActiveDistanceProxy(misc::qnAutoPointer<qnvGEDistanceProxy>(new CountingProxy(0.015f)));
        qnvRenderTrianglesToAbstractHandler h;
        h.SetVisualizer(&visualizer);
        IndexedTarget indexed;
        RecordTarget records;
        for (ArdevalUtil::qnvAbstractRendererBase* target :
             std::initializer_list<ArdevalUtil::qnvAbstractRendererBase*>{&indexed, &records})
        {
            // The hand-over clears the handler, so the triangles are added afresh for each target.
            for (int k = 0; k < kTriangles; ++k)
            {
                const qnvVertexData d0 = dataOf(3 * k), d1 = dataOf(3 * k + 1), d2 = dataOf(3 * k + 2);
                h.AddTriangle(Point(float(k), 0, 0), d0, Point(float(k), 1, 0), d1, Point(float(k), 0, 1), d2);
            }
            h.ForwardToRendererAndClear(*target, 4, Options(0, 0));
        }
        ASSERT_EQ(indexed.calls.size(), 2u);
        ASSERT_EQ(records.calls.size(), 2u);
        const std::vector<ArdevalUtil::qnvTriangleVertex>& out = indexed.calls[1].vertices;
        ASSERT_EQ(out.size(), std::size_t(3 * kTriangles));
        ASSERT_EQ(records.calls[1].triangles.size(), std::size_t(kTriangles));
        std::size_t differing = 0;
        for (int n = 0; n < 3 * kTriangles; ++n)
        {
            const float corner[3][3] = {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}};
            float position[3] = {corner[n % 3][0], corner[n % 3][1], corner[n % 3][2]};
            position[0] = float(n / 3);
            // A fresh copy per vertex, built the same way as for the handler, so a deviation
            // filled in by the proxy cannot carry over to another vertex.
            qnvVertexData d = dataOf(n);
            std::uint32_t word = 0;
            visualizer.ComputeVertexColor(position, d.normal, d, word);
            // The word holds red in its lowest byte and alpha in its highest; each byte is scaled
            // to the range 0 to 1.
            const float expected[4] = {float(word & 0xFFu) / 255.0f, float((word >> 8) & 0xFFu) / 255.0f,
                                       float((word >> 16) & 0xFFu) / 255.0f, float(word >> 24) / 255.0f};
            const ArdevalUtil::qnvTriangleVertex& v = out[std::size_t(n)];
            const ArdevalUtil::qnvRenderTriangle& r = records.calls[1].triangles[std::size_t(n / 3)];
            bool same = v.position[0] == position[0] && v.position[1] == position[1] &&
                        v.position[2] == position[2] && r.position[n % 3][0] == position[0];
            for (int a = 0; a < 4; ++a)
                same = same && v.color[a] == expected[a] && r.color[n % 3][a] == expected[a];
            // Differing vertices are counted, so that one mistake gives one failure per mode
            // instead of thousands.
            differing += same ? 0 : 1;
        }
        EXPECT_EQ(differing, 0u);
    }
}

TEST(RendererHandOver, OtherKindIsRefusedAndTheTrianglesStay)
{
    qnvRenderTrianglesToAbstractHandler h;
    AddTriangles(h, 2);
    OtherTarget other;
    EXPECT_EQ(testsupport::ThrownText([&] { h.ForwardToRendererAndClear(other, 3, Options(0, 0)); }),
              "Unknown renderer in qnvExtFieldRenderManager::RenderEdges!");
    // As with the lines, no delete was sent, and all 6 vertices are still there for a target that
    // fits, in their old order.
    EXPECT_EQ(other.deletes, 0);
    EXPECT_EQ(h.GetVertexCount(), 6u);
    RecordTarget t;
    h.ForwardToRendererAndClear(t, 3, Options(0, 0));
    ASSERT_EQ(t.calls.size(), 2u);
    EXPECT_EQ(t.calls[1].count, 2u);
    EXPECT_EQ(t.calls[1].triangles[1].position[0][0], 1.0f);
}

TEST(RendererHandOver, LazyDeviationComesFromTheVisualizersProxy)
{
    qnvVertexDataVisualizer visualizer;
    // The visualizer gets the proxy through the auto pointer. The raw pointer is kept to read the
    // counters and is good only as long as the proxy is held there.
    CountingProxy* proxy = new CountingProxy(0.25f);
    visualizer.SetActiveDistanceProxy(misc::qnAutoPointer<qnvGEDistanceProxy>(proxy));
    qnvRenderTrianglesToAbstractHandler h;
    h.SetVisualizer(&visualizer);
    qnvVertexData unknown;
    h.AddTriangle(Point(0, 0, 0), unknown, Point(1, 0, 0), unknown, Point(0, 1, 0), DataWithDeviation(0.5f));
    RecordTarget t;
    h.ForwardToRendererAndClear(t, 1, Options(0, 1));
    ASSERT_EQ(t.calls.size(), 2u);
    // The two vertices without a deviation cost one call each, although the group is sent twice;
    // the third already has its 0.5 and is not asked for.
    EXPECT_EQ(proxy->calls, 2);
    EXPECT_EQ(proxy->seenTarget, 0);
    ASSERT_EQ(t.calls[1].deviations.size(), 3u);
    EXPECT_NEAR(t.calls[1].deviations[0], 0.25f, 1e-4f);
    EXPECT_NEAR(t.calls[1].deviations[1], 0.25f, 1e-4f);
    EXPECT_NEAR(t.calls[1].deviations[2], 0.5f, 1e-4f);
}

// ---- vertex attributes with a provider ------------------------------------

TEST(RendererHandOver, FillVertexAttributesAsksTheProviderOnlyWhenNeeded)
{
    const float p[3] = {1, 2, 3}, n[3] = {0, 0, 1};
    CountingProxy proxy(-1.5f);
    {
        qnvVertexData data = DataWithDeviation(0.75f);
        // Keeps the packed word, to show that a known deviation is neither asked for nor
        // rewritten.
        const std::int32_t word = data.deviation;
        qnvVertexAttributes out;
        FillVertexAttributes(false, p, n, data, 0x01, &proxy, nullptr, nullptr, out);
        EXPECT_EQ(proxy.calls, 0);
        EXPECT_EQ(data.deviation, word);
        // The value lies above the low 7 bits of the word, so the shift has to come before
        // unpacking.
        EXPECT_EQ(out.deviation, UnpackCompactFloat(word >> 7));
        // With the first argument true the proxy is asked even though a deviation is known, and
        // its answer -1.5 replaces 0.75 in the output.
        FillVertexAttributes(true, p, n, data, 0x01, &proxy, nullptr, nullptr, out);
        EXPECT_EQ(proxy.calls, 1);
        EXPECT_NEAR(out.deviation, -1.5f, 1e-4f);
    }
    {
        qnvVertexData data;
        qnvVertexAttributes out;
        // Mask 0 does not ask for the deviation, so the proxy stays at one call and the word keeps
        // -1, the mark of an unknown deviation.
        FillVertexAttributes(false, p, n, data, 0, &proxy, nullptr, nullptr, out);
        EXPECT_EQ(proxy.calls, 1);
        EXPECT_EQ(data.deviation, -1);
        // Now the deviation is both asked for and unknown. The proxy is handed target id 0, and
        // its answer is written back into data with the id 5 it returned, so the vertex has a
        // known deviation from here on.
        FillVertexAttributes(false, p, n, data, 0x01, &proxy, nullptr, nullptr, out);
        EXPECT_EQ(proxy.calls, 2);
        EXPECT_EQ(proxy.seenTarget, 0);
        std::int32_t expected = -1;
        EncodeGougeExcessValue(expected, -1.5f, 5);
        EXPECT_EQ(data.deviation, expected);
        EXPECT_EQ(out.deviation, UnpackCompactFloat(expected >> 7));
    }
    {
        // 9000 does not fit the packed deviation, and the call throws rather than clipping the
        // value.
        CountingProxy far(9000.0f);
        qnvVertexData data;
        qnvVertexAttributes out;
        EXPECT_EQ(testsupport::ThrownText([&] {
                      FillVertexAttributes(false, p, n, data, 0x01, &far, nullptr, nullptr, out);
                  }),
                  "gouge excess overflow");
    }
}
} // namespace renderer_hand_over_test
