// The 3-axis stock's render manager while the calling thread sends one
// batch and the team renders the next: every call and every byte a target
// receives, on four threads and on one, against a model that renders each
// changed sub-volume on its own renderers (slot t of each batch on renderer
// t, or all on one) and rebuilds the groups from their buffers; the GL
// target's buffers read back; and a hand-over or renderer that throws
// leaving every record not handed over changed.
#include "HeightFieldRenderStocks.h"
#include "../ScopedSettingSupport.h"

#include <qnArdevalCore/rendering/qnvGLRenderTarget.h>
#include <qnArdevalCore/rendering/qnvHeightFieldRenderManager.h>

#include <qnArdevalUtil/qnGLBufferRenderer.h>
#include <qnArdevalUtil/qnGLFunctions.h>
#include <qnArdevalUtil/qnGLPlatform.h>
#include <qnArdevalUtil/qnGLResourceManager.h>
#include <qnArdevalUtil/qnOffscreenGLContext.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace height_field_render_overlap_test
{
using namespace hfrendertest;
using Ardeval::qnvEngineDebug;
using Ardeval::qnvHeightFieldRenderManager;
using Ardeval::qnvRenderProgressThrottle;
using Ardeval::qnvStockSubVolume;
using settingstest::ScopedSetting;
namespace au = ArdevalUtil;

// One call a target received: 't' triangles without attributes, 'T' with,
// 'L' lines, 'D' a deletion; the floats of every vertex in the order the
// target was given them, and the indices.
struct Sent
{
    char kind;
    std::int32_t id;
    std::vector<float> floats;
    std::vector<std::uint32_t> indices;
    // Floats are compared with plain equality and no tolerance, so a match needs the model to
    // repeat the manager's arithmetic exactly, down to the division that unpacks a colour.
    bool operator==(const Sent& o) const
    {
        return kind == o.kind && id == o.id && floats == o.floats && indices == o.indices;
    }
};

// Gives the kind, the group and the two sizes only, which keeps a failure message short. Two calls
// that differ in a value but not in length print the same text.
std::string Describe(const Sent& s)
{
    return std::string(1, s.kind) + " " + std::to_string(s.id) + " floats " + std::to_string(s.floats.size()) +
           " indices " + std::to_string(s.indices.size());
}

// Throws from its first SetTriangles of one group.
struct Throwing
{
    // INT_MIN means "never throw": group ids here are the manager's base plus a record index, and
    // none of them comes near it. Setting it again after a failure lets the same target take the
    // next render.
    std::int32_t at = INT_MIN;
    void Check(std::int32_t id) const
    {
        if (id == at)
            throw misc::qnException(91, misc::qnstring(L"The target is full."));
    }
};

// Target for the indexed path. The using declaration keeps the base class's other SetTriangles
// overloads visible, which the overrides below would otherwise hide.
class IndexedBytes : public au::qnvIndexedAbstractRenderer, public Throwing
{
public:
    using au::qnvIndexedAbstractRenderer::SetTriangles;
    void SetGroupVisibility(std::int32_t, bool) override {}
    void DeleteGroup(std::int32_t id) override { calls.push_back({'D', id, {}, {}}); }
    void SetTriangles(std::int32_t id, const au::qnvTriangleVertex* v, std::size_t count, bool,
                      const std::uint32_t* indices, std::size_t indexCount) override
    {
        // The check comes before the record is stored, and just in the overload without
        // attributes. A group that fails therefore leaves neither a 't' nor, since the exception
        // ends its hand-over, a 'T'. The failure test relies on this when it counts 'T' calls as
        // finished hand-overs.
        Check(id);
        calls.push_back(Record('t', id, v, count, indices, indexCount));
    }
    void SetTriangles(std::int32_t id, const au::qnvTriangleVertex* v, std::size_t count, bool,
                      const std::uint32_t* indices, std::size_t indexCount, const au::qnvTriangleAttributes*) override
    {
        calls.push_back(Record('T', id, v, count, indices, indexCount));
    }
    void SetLines(std::int32_t id, const au::qnvLineVertex* v, std::size_t count, bool, const std::uint32_t* indices,
                  std::size_t indexCount) override
    {
        calls.push_back(Record('L', id, v, count, indices, indexCount));
    }
    std::vector<Sent> calls;

private:
    template <class V>
    static Sent Record(char kind, std::int32_t id, const V* v, std::size_t count, const std::uint32_t* indices,
                       std::size_t indexCount)
    {
        // Treats a vertex as a packed run of floats: 10 for a triangle vertex and 7 for a line
        // vertex. Four triangle vertices thus become 40 floats. A member of another type or any
        // padding in the vertex structs would break the comparison with the model, which appends
        // colour, position and normal one after the other.
        Sent s{kind, id, std::vector<float>(count * sizeof(V) / sizeof(float)), {indices, indices + indexCount}};
        // With no vertices the source pointer may be null, which memcpy does not allow even for
        // zero bytes.
        if (count > 0)
            std::memcpy(s.floats.data(), v, count * sizeof(V));
        return s;
    }
};

// Target for the path without shared vertices. It flattens each triangle to the same float order
// as the indexed target, so that one model can describe both.
class PlainBytes : public au::qnvAbstractRenderer, public Throwing
{
public:
    using au::qnvAbstractRenderer::SetTriangles;
    void SetGroupVisibility(std::int32_t, bool) override {}
    void DeleteGroup(std::int32_t id) override { calls.push_back({'D', id, {}, {}}); }
    void SetTriangles(std::int32_t id, const au::qnvRenderTriangle* t, std::size_t count) override
    {
        Check(id);
        calls.push_back(Record('t', id, t, count));
    }
    void SetTriangles(std::int32_t id, const au::qnvRenderTriangle* t, std::size_t count,
                      const au::qnvTriangleAttributes*) override
    {
        calls.push_back(Record('T', id, t, count));
    }
    void SetLines(std::int32_t id, const au::qnvRenderLine* lines, std::size_t count) override
    {
        // A line gives two ends of colour and position, 14 floats, and no indices. The model
        // likewise adds no indices for edges when it is not indexed.
        Sent s{'L', id, {}, {}};
        for (std::size_t k = 0; k < count; ++k)
            for (int c = 0; c < 2; ++c)
            {
                s.floats.insert(s.floats.end(), lines[k].color[c], lines[k].color[c] + 4);
                s.floats.insert(s.floats.end(), lines[k].position[c], lines[k].position[c] + 3);
            }
        calls.push_back(s);
    }
    std::vector<Sent> calls;

private:
    static Sent Record(char kind, std::int32_t id, const au::qnvRenderTriangle* t, std::size_t count)
    {
        Sent s{kind, id, {}, {}};
        for (std::size_t k = 0; k < count; ++k)
            for (int c = 0; c < 3; ++c)
            {
                s.floats.insert(s.floats.end(), t[k].color[c], t[k].color[c] + 4);
                s.floats.insert(s.floats.end(), t[k].position[c], t[k].position[c] + 3);
                s.floats.insert(s.floats.end(), t[k].normal[c], t[k].normal[c] + 3);
                // The corner's vertex number is kept although the corner is also written out in
                // full. This lets the test see whether the manager passes on the renderer's own
                // numbering.
                s.indices.push_back(t[k].vertexIndex[c]);
            }
        return s;
    }
};

// The manager's edge colour: opaque red for the debug colour, else black
// with the default colour's alpha.
std::uint32_t EdgeColour(qnvFieldWorkpiece& stock)
{
    if (qnvEngineDebug::GetInstance()->m_UseEdgesDbgColor.value)
        return 0xFF0000FFu;
    return Visualizer(stock).GetDefaultColorWord() & 0xFF000000u;
}

// Unpacks from the lowest byte up, so red comes first and alpha last. 0xFF0000FF gives 1, 0, 0, 1,
// and 0xFF204080 gives 128/255, 64/255, 32/255, 1.
void Colour(std::uint32_t packed, std::vector<float>& out)
{
    for (int k = 0; k < 4; ++k)
        out.push_back(float((packed >> (8 * k)) & 0xFFu) / 255.0f);
}

// What a target must receive for one sub-volume, from the buffers of the
// renderer that rendered it: indexed, each vertex once in order of first
// use; plain, every corner of every triangle.
struct Model
{
    bool indexed = true;
    bool drawEdges = false;
    std::uint32_t edgeColor = 0;

    // Appends the calls for one sub-volume in the order the target must see them: triangles, the
    // same triangles with attributes, then lines. The flags remember across renders whether the
    // target holds a triangle group (0) and a line group (1), so a group that becomes empty is
    // deleted once and one that was never sent causes no call.
    void Expect(const qnvHeightFieldRendererOptimized& r, std::int32_t triangleGroup, std::int32_t lineGroup,
                qnvStockSubVolume& flags, std::vector<Sent>& out) const
    {
        const auto& triangles = r.GetTriangles();
        const auto& vertices = r.GetVertices();
        if (triangles.size() > 0)
        {
            Sent s{'t', triangleGroup, {}, {}};
            // Maps a vertex of the renderer's buffer to its place in the sent array, with -1 for
            // not sent yet. Triangles (5,7,9) and (7,5,2) send four vertices and the indices
            // 0,1,2,1,0,3.
            std::vector<std::int64_t> first(std::size_t(vertices.GetVertexCount()) + 1, -1);
            std::int64_t used = 0;
            for (std::size_t t = 0; t < triangles.size(); ++t)
                for (std::uint32_t v : triangles[t].v)
                {
                    const Ardeval::RenderVertex& x = vertices[v];
                    if (indexed && first[v] >= 0)
                    {
                        s.indices.push_back(std::uint32_t(first[v]));
                        continue;
                    }
                    Colour(x.color, s.floats);
                    s.floats.insert(s.floats.end(), x.position, x.position + 3);
                    s.floats.insert(s.floats.end(), x.normal, x.normal + 3);
                    if (indexed)
                    {
                        first[v] = used;
                        s.indices.push_back(std::uint32_t(used++));
                    }
                    else
                    {
                        // Without sharing, the index stays the renderer's own vertex number. The
                        // triangles (5,7,9) and (7,5,2) then send six full corners and the numbers
                        // 5,7,9,7,5,2.
                        s.indices.push_back(v);
                    }
                }
            out.push_back(s);
            // The second call repeats the whole content and differs in its kind alone, because the
            // manager hands the triangles over once without and once with attributes.
            s.kind = 'T';
            out.push_back(s);
            flags.flags[0] = 1;
        }
        else if (flags.flags[0] != 0)
        {
            out.push_back({'D', triangleGroup, {}, {}});
            flags.flags[0] = 0;
        }
        const auto& edges = r.GetEdges();
        // Switching edges off counts the same as having none: a line group sent earlier falls
        // through to the deletion below.
        if (drawEdges && edges.size() > 0)
        {
            Sent s{'L', lineGroup, {}, {}};
            // Lines number their vertices afresh from zero, since the line group has buffers of
            // its own and shares nothing with the triangle group.
            std::vector<std::int64_t> first(std::size_t(vertices.GetVertexCount()) + 1, -1);
            std::int64_t used = 0;
            for (std::size_t k = 0; k < edges.size(); ++k)
                for (std::uint32_t v : edges[k].v)
                {
                    if (indexed && first[v] >= 0)
                    {
                        s.indices.push_back(std::uint32_t(first[v]));
                        continue;
                    }
                    Colour(edgeColor, s.floats);
                    s.floats.insert(s.floats.end(), vertices[v].position, vertices[v].position + 3);
                    if (indexed)
                    {
                        first[v] = used;
                        s.indices.push_back(std::uint32_t(used++));
                    }
                }
            out.push_back(s);
            flags.flags[1] = 1;
        }
        else if (flags.flags[1] != 0)
        {
            out.push_back({'D', lineGroup, {}, {}});
            flags.flags[1] = 0;
        }
    }
};

// 150 x 130 nails cut by seeded plunges and slots: 13 x 11 = 143 sub-volumes, eight batches.
std::unique_ptr<qnvFieldWorkpiece> CutStock(unsigned seed)
{
    auto stock = BoxStock(150, 130, 1.0f, 8.0f);
    CutRandomly(*stock, seed);
    // With twenty records to a batch, 143 leaves three for the last one, records 140 to 142. The
    // rounds below pick record 141 on that basis, so another count would shift what they cover.
    EXPECT_EQ(143u, stock->GetSubVolumes()->size());
    return stock;
}

void Render(qnvHeightFieldRenderManager& manager, qnvFieldWorkpiece& stock, au::qnvAbstractRendererBase* target)
{
    qnvRenderProgressThrottle throttle;
    const Frame f = FrameOf(stock);
    manager.Render(stock.GetSubVolumes(), stock, f.origin, f.scale, throttle, target);
}

// The model's own renderers, slot t of every batch on renderer t (one for all on the serial path).
struct ModelRenderers
{
    // One instance must serve all rounds of a test. The renderers carry state from one sub-volume
    // to the next, and a fresh set would forget what the manager's renderers still remember.
    explicit ModelRenderers(bool serial) : serial(serial) {}
    // Runs before the manager's Render, which clears the changed marks this reads. The marks are
    // left as they are, so the manager then finds the same work to do.
    std::vector<Sent> Expect(qnvFieldWorkpiece& stock, const Model& model, std::int32_t base,
                             std::vector<qnvStockSubVolume>& flags)
    {
        const Frame f = FrameOf(stock);
        const auto& list = *stock.GetSubVolumes();
        const std::int32_t n = std::int32_t(list.size());
        std::vector<Sent> out;
        for (std::size_t m = 0; m < list.size(); ++m)
        {
            const qnvStockSubVolume& r = list[m];
            if (!r.changed)
                continue;
            // The slot follows the position in the list, not the count of changed records: record
            // 47 goes to renderer 7 even if its whole batch is otherwise clean. The choice matters
            // because the bottom made by FastRenderSub depends on the last RenderSub of the same
            // renderer.
            qnvHeightFieldRendererOptimized& renderer = renderers[serial ? 0 : m % 20];
            if (r.fastRenderOnly)
                renderer.FastRenderSub(stock, f.origin, f.scale, r.minI, r.maxI, r.minJ, r.maxJ);
            else
                renderer.RenderSub(stock, f.origin, f.scale, r.minI, r.maxI, r.minJ, r.maxJ);
            // Triangle groups come first and line groups follow after all of them. With 143
            // records, record 141 has its triangles at base + 141 and its lines at base + 284.
            model.Expect(renderer, base + std::int32_t(m), base + n + std::int32_t(m), flags[m], out);
        }
        return out;
    }
    bool serial;
    qnvHeightFieldRendererOptimized renderers[20];
};

template <class Target>
void ExpectSame(const std::vector<Sent>& expected, const Target& target)
{
    // The sizes must agree before the loop indexes both lists. A failed assertion leaves this
    // helper alone, and the calling test goes on to its next check.
    ASSERT_EQ(expected.size(), target.calls.size());
    for (std::size_t k = 0; k < expected.size(); ++k)
        ASSERT_TRUE(expected[k] == target.calls[k])
            << "call " << k << ": expected " << Describe(expected[k]) << ", got " << Describe(target.calls[k]);
}

struct Case
{
    unsigned seed;
    int threads;
    bool indexed;
};

// For each case the model first works out the calls from the changed marks, then the manager
// renders the same stock to a recording target. Flags and renderers of the model live through the
// three rounds, so deletions and state carried between renders are compared as well.
TEST(HeightFieldRenderOverlap, EveryTargetReceivesTheModelsCallsByteForByte)
{
    const Case cases[] = {{1, 4, true}, {1, 1, true}, {2, 4, true}, {3, 4, true}, {2, 4, false}, {3, 1, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "seed " << c.seed << ", " << c.threads << " threads, "
                                          << (c.indexed ? "indexed" : "plain"));
        ScopedSetting<int> count(&qnvEngineDebug::m_TriangulateOpenMPThreads, c.threads);
        auto stock = CutStock(c.seed);
        auto& list = *stock->GetSubVolumes();
        // As 20 is a multiple of 5, the quick records fall on slots 2, 7, 12 and 17 in each batch.
        // On four threads those renderers never run RenderSub, while on one thread the single
        // renderer mixes both kinds.
        for (std::size_t m = 0; m < list.size(); ++m)
            list[m].fastRenderOnly = m % 5 == 2;
        qnvHeightFieldRenderManager& manager = stock->GetRenderManager();
        manager.BeginRender(list.size(), true);
        Model model;
        model.indexed = c.indexed;
        model.edgeColor = EdgeColour(*stock);
        ModelRenderers renderers(c.threads == 1);
        std::vector<qnvStockSubVolume> flags(list.size());
        IndexedBytes indexed;
        PlainBytes plain;
        au::qnvAbstractRendererBase* target = c.indexed ? static_cast<au::qnvAbstractRendererBase*>(&indexed) : &plain;

        // Round 1 everything with edges; round 2 without edges, the third
        // batch clean (its neighbours' hand-overs wait across it) and every
        // third record of the others; round 3 one record of the last batch.
        for (int round = 0; round < 3; ++round)
        {
            SCOPED_TRACE(::testing::Message() << "round " << round);
            model.drawEdges = round == 0;
            Visualizer(*stock).SetRenderSwitch(model.drawEdges);
            // In round 1 record 60 is changed, 61 is clean (remainder 1) and 45 is clean (third
            // batch). Record 141 loses its line group in that round, so round 2 expects its
            // triangles again but no second deletion.
            for (std::size_t m = 0; m < list.size(); ++m)
                list[m].changed = round == 0 || (round == 1 && m / 20 != 2 && m % 3 != 1) || (round == 2 && m == 141);
            const std::vector<Sent> expected = renderers.Expect(*stock, model, manager.GetGroupBase(), flags);
            // Render clears the marks, so they are copied here for the triangle total below.
            std::vector<bool> changed;
            for (const auto& r : list)
                changed.push_back(r.changed);
            indexed.calls.clear();
            plain.calls.clear();
            Render(manager, *stock, target);
            if (c.indexed)
                ExpectSame(expected, indexed);
            else
                ExpectSame(expected, plain);
            std::uint64_t total = 0;
            for (std::size_t m = 0; m < list.size(); ++m)
            {
                EXPECT_FALSE(list[m].changed) << m;
                // Clean records are compared too: they must keep the flags of an earlier round,
                // such as a line group from round 0 that round 1 did not touch.
                EXPECT_EQ(flags[m].flags[0], list[m].flags[0]) << m;
                EXPECT_EQ(flags[m].flags[1], list[m].flags[1]) << m;
                if (changed[m])
                    total += list[m].renderedCount;
            }
            // The stock's count must cover the records of this render alone, so the clean ones are
            // left out of the sum.
            EXPECT_EQ(total, stock->GetRenderedTriangleCount());
        }
        manager.EndRender();
    }
}

// A group's buffer object, read back from GL.
using GLenum = au::qnGLTypes::GLenum;

// Needs a current context. If the function cannot be loaded, the result stays zero-filled, so the
// test reports a failure in place of calling through a null pointer. The binding is set back to 0
// to leave no buffer bound for later code.
template <class T> std::vector<T> ReadBuffer(GLenum kind, const au::qnGLBuffer& buffer, std::size_t count)
{
    using GetData = void (*)(GLenum, std::ptrdiff_t, std::ptrdiff_t, void*);
    const auto get = reinterpret_cast<GetData>(au::qnGLPlatform::Current().LoadAddress("glGetBufferSubData"));
    EXPECT_NE(nullptr, get);
    std::vector<T> out(count);
    if (get == nullptr || count == 0)
        return out;
    au::qnGLFunctions::glBindBuffer(kind, buffer.GetName());
    get(kind, 0, std::ptrdiff_t(count * sizeof(T)), out.data());
    au::qnGLFunctions::glBindBuffer(kind, 0);
    return out;
}

TEST(HeightFieldRenderOverlap, TheOwnVertexBuffersHoldTheModelsGroups)
{
    au::qnOffscreenGLContext context(64, 64);
    context.MakeCurrent();
    {
        au::qnGLFunctions::ScopedLock lock;
        ScopedSetting<bool> buffers(&qnvEngineDebug::m_UseVBOs3Axis, true);
        for (int threads : {4, 1})
        {
            SCOPED_TRACE(::testing::Message() << threads << " threads");
            ScopedSetting<int> count(&qnvEngineDebug::m_TriangulateOpenMPThreads, threads);
            // Declared before the stock, so it is destroyed after it: the stock's render manager
            // is given a pointer to this object below.
            au::qnGLResourceManager resources;
            auto stock = CutStock(7);
            auto& list = *stock->GetSubVolumes();
            // Since 7 does not divide 20, a slot changes between quick and full records. Record 4
            // is full and record 24 is quick, both on slot 4, so a quick render here also follows
            // a full one on the same renderer.
            for (std::size_t m = 0; m < list.size(); ++m)
                list[m].fastRenderOnly = m % 7 == 3;
            qnvHeightFieldRenderManager& manager = stock->GetRenderManager();
            manager.SetGLResourceManager(&resources);
            manager.BeginRender(list.size(), false);
            Visualizer(*stock).SetRenderSwitch(true);
            Model model;
            model.drawEdges = true;
            model.edgeColor = EdgeColour(*stock);
            ModelRenderers renderers(threads == 1);
            std::vector<qnvStockSubVolume> flags(list.size());
            const std::vector<Sent> expected = renderers.Expect(*stock, model, manager.GetGroupBase(), flags);
            // With no target given, the manager fills its own buffers, which are read back below.
            Render(manager, *stock, nullptr);

            const au::qnGLBufferRenderer& target = manager.GetGLRenderers().GetBufferRenderer();
            std::size_t checked = 0;
            for (const Sent& s : expected)
            {
                // The 't' and 'T' entries of a group hold the same data and end in the same
                // buffers, so comparing one of them is enough.
                if (s.kind == 't')
                    continue;
                const bool lines = s.kind == 'L';
                const auto& groups = lines ? target.GetLineGroups() : target.GetTriangleGroups();
                const auto group = groups.find(s.id);
                ASSERT_NE(groups.end(), group) << s.id;
                // A line vertex is colour (4) and position (3); a triangle vertex adds the normal
                // (3).
                const std::size_t vertexFloats = lines ? 7 : 10;
                EXPECT_EQ(s.floats.size() / vertexFloats, group->second.vertexCount) << s.id;
                EXPECT_EQ(s.indices.size(), group->second.count) << s.id;
                EXPECT_EQ(s.floats, ReadBuffer<float>(au::qnGLFunctions::GL_ARRAY_BUFFER, group->second.vertexBuffer, s.floats.size())) << s.id;
                EXPECT_EQ(s.indices,
                          ReadBuffer<std::uint32_t>(au::qnGLFunctions::GL_ELEMENT_ARRAY_BUFFER, group->second.indexBuffer, s.indices.size()))
                    << s.id;
                ++checked;
            }
            // There is at most one 'T' entry for each of the 143 sub-volumes, so a higher count
            // proves that line groups were compared too.
            EXPECT_GT(checked, 143u) << "every triangle group and the line groups";
            manager.EndRender();
        }
    }
    context.Release();
}

// Sub-volume 7 of the 45 of an 82 x 40 stock (or the one given) gets a cut
// wall whose move cannot be read, so its renderer throws.
struct Failure
{
    const char* what;
    bool inRenderer;
    // Index into the list of records. Batch and slot follow from it: 23 is 1 x 20 + 3, batch 1,
    // slot 3, and the last batch holds 40 to 44.
    std::size_t m;
};

// Makes one record fail, either in the target or in its renderer, and checks which records lost
// their changed mark. That mark is what a later Render goes by, so a record that was not handed
// over must keep it or it would never be drawn.
TEST(HeightFieldRenderOverlap, AFailureLeavesEveryRecordNotHandedOverChanged)
{
    ScopedSetting<bool> optimisation(&qnvEngineDebug::m_NormalOptimization, true);
    const Failure failures[] = {{"send of batch 1, slot 3", false, 23},
                                {"send of the last batch", false, 41},
                                {"send of the first record", false, 0},
                                {"renderer of batch 1, slot 7", true, 27},
                                {"renderer of the last batch", true, 42}};
    for (const Failure& f : failures)
        for (int threads : {4, 1})
            for (bool indexed : {true, false})
            {
                SCOPED_TRACE(::testing::Message() << f.what << ", " << threads << " threads, "
                                                  << (indexed ? "indexed" : "plain"));
                ScopedSetting<int> count(&qnvEngineDebug::m_TriangulateOpenMPThreads, threads);
                auto stock = BoxStock(82, 40, 1.0f, 5.0f);
                auto& list = *stock->GetSubVolumes();
                ASSERT_EQ(45u, list.size());
                for (auto& record : list)
                    record.fastRenderOnly = false;
                qnvHeightFieldRenderManager& manager = stock->GetRenderManager();
                if (f.inRenderer)
                {
                    // The last row and column of sub-volumes reach past the grid.
                    const auto& bad = list[f.m];
                    const int lastI = std::min(bad.maxI - 2, stock->GetNailCountX() - 1);
                    const int lastJ = std::min(bad.maxJ - 2, stock->GetNailCountY() - 1);
                    // The lowered block keeps two nails away from the sub-volume's borders, so
                    // that its walls, and with them move 5, concern this record's renderer and not
                    // a neighbour's.
                    for (int i = bad.minI + 2; i <= lastI; ++i)
                        for (int j = bad.minJ + 2; j <= lastJ; ++j)
                        {
                            stock->GetNail(i, j).height = 1.0f;
                            stock->GetNail(i, j).vertexData.SetMoveIndex(5);
                        }
                    manager.SetWallMoveLookup(10, [](std::int32_t m, Ardeval::qnvHeightFieldWallMove&) -> bool {
                        if (m == 5)
                            throw misc::qnException(91, misc::qnstring(L"The target is full."));
                        return false;
                    });
                }
                manager.BeginRender(45, true);
                IndexedBytes indexedTarget;
                PlainBytes plainTarget;
                Throwing& thrower = indexed ? static_cast<Throwing&>(indexedTarget) : plainTarget;
                au::qnvAbstractRendererBase* target =
                    indexed ? static_cast<au::qnvAbstractRendererBase*>(&indexedTarget) : &plainTarget;
                if (!f.inRenderer)
                    thrower.at = manager.GetGroupBase() + std::int32_t(f.m);
                try
                {
                    Render(manager, *stock, target);
                    ADD_FAILURE() << "no throw";
                }
                catch (const misc::qnException& e)
                {
                    // Code and message must reach the caller unchanged, whether the exception
                    // began in the target or in a renderer working for the team.
                    EXPECT_EQ(91, e.GetCode());
                    EXPECT_EQ(misc::qnstring(L"The target is full."), e.GetMessage());
                }
                // Handed over: every record before the failing one, and on
                // four threads a renderer's failure lets the rest of its
                // batch be handed over.
                const std::size_t batchEnd = std::min<std::size_t>(45, (f.m / 20 + 1) * 20);
                std::vector<std::int32_t> sent;
                for (const Sent& s : indexed ? indexedTarget.calls : plainTarget.calls)
                    if (s.kind == 'T')
                        sent.push_back(s.id - manager.GetGroupBase());
                std::vector<std::int32_t> handedOver;
                for (std::size_t m = 0; m < 45; ++m)
                {
                    const bool done = m < f.m || (f.inRenderer && threads == 4 && m > f.m && m < batchEnd);
                    EXPECT_EQ(!done, list[m].changed) << m;
                    if (done)
                        handedOver.push_back(std::int32_t(m));
                }
                // Compares the order as well as the set: hand-overs must come in ascending record
                // order, even when the team renders them.
                EXPECT_EQ(handedOver, sent);

                // The next render sends exactly the rest.
                manager.SetWallMoveLookup(10, [](std::int32_t, Ardeval::qnvHeightFieldWallMove&) { return false; });
                thrower.at = INT_MIN;
                indexedTarget.calls.clear();
                plainTarget.calls.clear();
                Render(manager, *stock, target);
                std::vector<std::int32_t> rest;
                for (const Sent& s : indexed ? indexedTarget.calls : plainTarget.calls)
                    if (s.kind == 'T')
                        rest.push_back(s.id - manager.GetGroupBase());
                EXPECT_EQ(45u - handedOver.size(), rest.size());
                for (const auto& record : list)
                    EXPECT_FALSE(record.changed);
                manager.SetWallMoveLookup(0, nullptr);
                manager.EndRender();
            }
}
} // namespace height_field_render_overlap_test
