// The render hand-over in one 1024 x 768 OSMesa context: the triangle
// hand-over of 1,089 groups of 1,800 triangles with the vertex data of the
// 1001 x 1001 pocket stock (draw mode 2, attribute masks 0 and 63) into the GL vertex-buffer renderer and a counting record target,
// beside a plain fill of the same 40-byte vertices from an array of colours
// with one glBufferData per group; the weld of the 0.5 mm pocket stock's
// sub-volumes into one OpenMesh mesh beside a hash-map weld of the same
// triangles; the textured display lists' compile and replay beside the plain
// display lists'.
#include "PocketEngine.h"

// OpenMesh's property arrays: see the converter's source.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <qnArdevalCore/engine/EncodeGougeExcessValue.h>
#include <qnArdevalCore/simulation/qnvCompactFloat.h>
#include <qnArdevalCore/engine/qnvOpenMeshTypes.h>
#include <qnArdevalCore/engine/qnvRenderTrianglesToOpenMeshConverter.h>
#include <qnArdevalCore/rendering/qnGLListsTexturedRenderer.h>
#include <qnArdevalCore/rendering/qnSubvolumeSelectors.h>
#include <qnArdevalCore/rendering/qnTriangulationFilter.h>
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/rendering/qnvRenderToAbstractHandlers.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/rendering/qnvParameters.h>
#include <qnArdevalCore/rendering/qnvWorkpieceTexture.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/triangulation/qnvCollectTriangle.h>

#include <qnArdevalUtil/qnGLBufferRenderer.h>
#include <qnArdevalUtil/qnGLFunctions.h>
#include <qnArdevalUtil/qnOffscreenGLContext.h>

#include <Brenvik/BuildCubeTrianglesTriangleList.h>

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
using namespace Ardeval;
using GL = ArdevalUtil::qnGLFunctions;
using Point = cadcam::qnTPoint3d<float>;

// The grid in Job() fixes both counts: 33 x 33 groups, and 30 x 30 cells of two triangles each. A
// pass therefore handles 1,089 x 1,800 = 1,960,200 triangles, or 5,880,600 corners. Changing a
// count here without the 33 or 30 used there changes the layout.
constexpr int kGroups = 1089;
constexpr int kTriangles = 1800;

// The GL context and the resource manager of the whole run.
struct Context
{
    Context() : context(1024, 768)
    {
        // The context is made current before the lock is taken and before a case can issue GL
        // calls. Members are destroyed in reverse order, so the manager goes first, then the lock,
        // and the context last.
        context.MakeCurrent();
        lock = std::make_unique<GL::ScopedLock>();
    }
    ArdevalUtil::qnOffscreenGLContext context;
    std::unique_ptr<GL::ScopedLock> lock;
    ArdevalUtil::qnGLResourceManager manager;
};

Context& GLContext()
{
    // Built on the first call and shared by the later ones. Cases that ignore the returned
    // reference still call this function, because their GL calls need a current context.
    static Context context;
    return context;
}

// One group's triangles: a 30 x 30 strip of cells, two triangles each.
struct Group
{
    // The two arrays run in parallel: entry v of one belongs to entry v of the other, and three
    // consecutive entries make a triangle. The passes step by three without a bounds check, so the
    // length must stay a multiple of three, here 5,400.
    std::vector<Point> points;
    std::vector<qnvVertexData> data;
};

// The groups with the vertex data of the 1001 x 1001 stock after the
// 1,000-move pocket (its nails' data in turn, deviations written from a
// formula), and the engine's default visualiser colouring by deviation
// (draw mode 2) with the stock's moves.
struct HandOverJob
{
    std::unique_ptr<qnvSimulationList> moves;
    std::unique_ptr<qnvParameters> parameters;
    std::vector<Group> groups;
};

HandOverJob& Job()
{
    // Made once for all cases and never destroyed.
    static HandOverJob* job = nullptr;
    if (job != nullptr)
        return *job;
    job = new HandOverJob();
    std::unique_ptr<qnvEngine> engine = pocketengine::CutPocket("RenderHandOverBench", 1);
    engine->OnSimulationEnded();
    // The reference cast throws std::bad_cast if the workpiece is of another type. The stock
    // belongs to the engine, so the reference may be used only until the engine is reset below.
    auto& stock = dynamic_cast<qnvFieldWorkpiece&>(*engine->GetWorkpiece());
    // The nails' vertex data is copied out row by row, so it outlives the engine. The 1,002,001
    // entries are fewer than the 5,880,600 corners, which is why the corner loop wraps around with
    // a modulo and passes over them almost six times.
    std::vector<qnvVertexData> nails;
    for (int j = 0; j < pocketjob::kNails; ++j)
        for (int i = 0; i < pocketjob::kNails; ++i)
            nails.push_back(stock.GetNail(i, j).vertexData);
    job->groups.resize(kGroups);
    std::size_t k = 0;
    for (int g = 0; g < kGroups; ++g)
    {
        Group& group = job->groups[std::size_t(g)];
        // Groups are laid out in rows of 33 with a pitch of 3, the width of 30 cells of 0.1, so
        // neighbours meet without overlapping. Group 34, for example, is column 1 of row 1 and
        // starts at (3, 3).
        const float gx = float(g % 33) * 3.0f, gy = float(g / 33) * 3.0f;
        for (int t = 0; t < kTriangles; ++t)
        {
            // Two successive triangles share a cell: the even one is its lower left half, the odd
            // one its upper right half, both wound counter-clockwise seen from above. Triangle 61
            // gives cell 30, which is column 0 of row 1, and its second half.
            const int cell = t / 2;
            const float x = gx + float(cell % 30) * 0.1f, y = gy + float(cell / 30) * 0.1f;
            const Point corners[2][3] = {{Point(x, y, 20), Point(x + 0.1f, y, 20), Point(x, y + 0.1f, 20)},
                                         {Point(x + 0.1f, y, 20), Point(x + 0.1f, y + 0.1f, 20),
                                          Point(x, y + 0.1f, 20)}};
            for (const Point& p : corners[t % 2])
            {
                // This is a copy, so the deviation written next does not alter the nail list. The
                // counter k runs on across groups, so a nail met again on a later round gets
                // another deviation. The sine keeps the values within -0.3 to 0.3 and repeats
                // about every 6,283 corners, slightly more than one group.
                qnvVertexData d = nails[k % nails.size()];
                EncodeGougeExcessValue(d.deviation, 0.3f * std::sin(0.001f * float(k)), 0);
                ++k;
                group.points.push_back(p);
                group.data.push_back(d);
            }
        }
    }
    // The moves are kept and the engine goes: its threads must not share the cores with the cases.
    job->moves = std::make_unique<qnvSimulationList>(*engine->GetSimulationList());
    // The move list has been copied and the nail data too, so nothing kept in the job refers to
    // the engine from here on. The stock reference above is dangling after this call.
    engine.reset();
    job->parameters = std::make_unique<qnvParameters>();
    qnvVertexDataVisualizer& v = *job->parameters->GetVertexDataVisualizer();
    // The visualiser is given a plain pointer to the job's own copy of the moves. That copy has to
    // live as long as the visualiser is used, which holds because the job is not destroyed.
    v.SetSimulationList(job->moves.get());
    v.SetColoringMode(qnvVertexDataVisualizer::kDeviation);
    return *job;
}

const std::vector<Group>& Groups()
{
    return Job().groups;
}

qnvVertexDataVisualizer& DeviationVisualizer()
{
    return *Job().parameters->GetVertexDataVisualizer();
}

// A target that does next to no work: it adds up the triangle count and drops the records. The
// time of a case using it is therefore almost wholly the handler's own. The setup of the pocket
// stock also uses it for a first drawing.
class CountingTarget final : public ArdevalUtil::qnvAbstractRenderer
{
public:
    void SetGroupVisibility(std::int32_t, bool) override {}
    void DeleteGroup(std::int32_t) override {}
    void SetTriangles(std::int32_t, const ArdevalUtil::qnvRenderTriangle* t, std::size_t n,
                      const ArdevalUtil::qnvTriangleAttributes*) override
    {
        triangles += n;
        benchmark::DoNotOptimize(t);
    }
    void SetLines(std::int32_t, const ArdevalUtil::qnvRenderLine*, std::size_t) override {}
    std::size_t triangles = 0;
};

// One handler serves all groups. The forward call empties it again, so each group starts with no
// triangles left from the one before. The loop index is the group id, so a second pass sets the
// same ids again instead of adding new groups.
void HandOverPass(qnvRenderTrianglesToAbstractHandler& handler, ArdevalUtil::qnvAbstractRendererBase& target,
                  const RenderOptions::RenderOptions& options, const std::vector<Group>& groups)
{
    for (int g = 0; g < kGroups; ++g)
    {
        const Group& group = groups[std::size_t(g)];
        for (std::size_t v = 0; v < group.points.size(); v += 3)
            handler.AddTriangle(group.points[v], group.data[v], group.points[v + 1], group.data[v + 1],
                                group.points[v + 2], group.data[v + 2]);
        handler.ForwardToRendererAndClear(target, g, options);
    }
}

void HandOver(benchmark::State& state, ArdevalUtil::qnvAbstractRendererBase& target, std::int32_t mask)
{
    // The visualiser and the groups are fetched before the timed loop. The first call of Job()
    // cuts a whole pocket, and that must not fall into the measurement.
    qnvVertexDataVisualizer& visualizer = DeviationVisualizer();
    qnvRenderTrianglesToAbstractHandler handler;
    handler.SetVisualizer(&visualizer);
    RenderOptions::RenderOptions options;
    options.renderFlags = mask;
    const std::vector<Group>& groups = Groups();
    for (auto _ : state)
        HandOverPass(handler, target, options, groups);
    state.SetItemsProcessed(state.iterations() * std::int64_t(kGroups) * kTriangles);
}

void BM_HandOverToBuffers(benchmark::State& state)
{
    Context& c = GLContext();
    ArdevalUtil::qnGLBufferRenderer target;
    target.SetResourceManager(&c.manager);
    HandOver(state, target, std::int32_t(state.range(0)));
    // The buffers are given back after the timed loop, while the context and its resource manager
    // still exist.
    target.Clear();
}
BENCHMARK(BM_HandOverToBuffers)->Arg(0)->Arg(63)->Unit(benchmark::kMillisecond);

void BM_HandOverToRecords(benchmark::State& state)
{
    CountingTarget target;
    HandOver(state, target, std::int32_t(state.range(0)));
}
BENCHMARK(BM_HandOverToRecords)->Arg(0)->Arg(63)->Unit(benchmark::kMillisecond);

// The yardstick: the same vertices filled from a colour array, one
// glBufferData per group (into the buffer bound).
void YardstickPass(const std::vector<Group>& groups, const std::vector<std::uint32_t>& palette,
                   std::vector<ArdevalUtil::qnvTriangleVertex>& vertices)
{
    for (const Group& group : groups)
    {
        // The caller's vector is reused as scratch space. All groups have 5,400 corners, so it
        // grows at most once and later groups cause no allocation.
        vertices.resize(group.points.size());
        for (std::size_t v = 0; v < group.points.size(); ++v)
        {
            ArdevalUtil::qnvTriangleVertex& out = vertices[v];
            // The shift by one makes room for untouched nails: move index -1 reads entry 0, move 0
            // reads entry 1, and the last move reads the last entry. An index outside -1 to the
            // move count less one would read past the palette.
            const std::uint32_t c = palette[std::size_t(group.data[v].GetMoveIndex() + 1)];
            for (int k = 0; k < 4; ++k)
                out.color[k] = float((c >> (8 * k)) & 0xFFu) / 255.0f;
            for (int a = 0; a < 3; ++a)
            {
                out.position[a] = group.points[v][std::size_t(a)];
                out.normal[a] = group.data[v].normal[a];
            }
        }
        // The buffer object is chosen by the caller's binding. Each call replaces the data store
        // of the group before it, so with 40-byte vertices the buffer holds 216,000 bytes at a
        // time, however many groups are passed.
        GL::glBufferData(GL::GL_ARRAY_BUFFER, GL::GLsizeiptr(vertices.size() * sizeof(vertices[0])),
                         vertices.data(), GL::GL_STATIC_DRAW);
    }
}

std::vector<std::uint32_t> YardstickPalette()
{
    // One colour per move and one for the untouched nails (move index -1).
    std::vector<std::uint32_t> palette(std::size_t(Job().moves->moveList.GetMoveCount()) + 1);
    // The product is cut to its low 32 bits and the top byte is then forced to 0xFF, so every
    // colour is opaque. Entry 0 becomes 0xFF000000 and entry 1 becomes 0xFF3779B1. The multiplier
    // is odd, so entries do not repeat a colour within the first 2^24.
    for (std::size_t k = 0; k < palette.size(); ++k)
        palette[k] = 0xFF000000u | std::uint32_t(k * 2654435761u);
    return palette;
}

void BM_HandOverYardstick(benchmark::State& state)
{
    GLContext();
    const std::vector<Group>& groups = Groups();
    const std::vector<std::uint32_t> palette = YardstickPalette();
    GL::GLuint buffer = 0;
    GL::glGenBuffers(1, &buffer);
    // Bound once for the whole case, since the pass itself binds nothing. Deleting the buffer
    // after the loop also resets this binding to zero.
    GL::glBindBuffer(GL::GL_ARRAY_BUFFER, buffer);
    std::vector<ArdevalUtil::qnvTriangleVertex> vertices;
    for (auto _ : state)
        YardstickPass(groups, palette, vertices);
    GL::glDeleteBuffers(1, &buffer);
    state.SetItemsProcessed(state.iterations() * std::int64_t(kGroups) * kTriangles);
}
BENCHMARK(BM_HandOverYardstick)->Unit(benchmark::kMillisecond);

// What the hand-over hands to an indexed target, kept per group.
class CaptureIndexed final : public ArdevalUtil::qnvIndexedAbstractRenderer
{
public:
    void SetGroupVisibility(std::int32_t, bool) override {}
    void DeleteGroup(std::int32_t) override {}
    void SetTriangles(std::int32_t, const ArdevalUtil::qnvTriangleVertex* v, std::size_t n, bool,
                      const std::uint32_t*, std::size_t, const ArdevalUtil::qnvTriangleAttributes*) override
    {
        // The assignment replaces what an earlier group left, so the caller has to compare before
        // it forwards the next group. Indices and attributes are not kept; a comparison made with
        // this class covers the vertices alone.
        vertices.assign(v, v + n);
    }
    void SetLines(std::int32_t, const ArdevalUtil::qnvLineVertex*, std::size_t, bool, const std::uint32_t*,
                  std::size_t) override
    {
    }
    std::vector<ArdevalUtil::qnvTriangleVertex> vertices;
};

// The stripped prototype of the hand-over: the least code that leaves the
// same vertices in every group's own buffer (1,089 of them, as a target that
// keeps every group must hold). The colour rule of the hand-over's
// visualiser (deviation: decode, step over the deviation scheme, the
// default's alpha) applied inline; no handler storage, no record.
inline std::uint32_t PrototypeColour(const qnvColorSchemeEntries& scheme, const qnvColorData& base,
                                     const qnvVertexData& d)
{
    // The default colour stands unless the deviation word holds a real value and the scheme has
    // entries. The words -1 and 0x7FFFFFFF are tested before decoding, so neither is unpacked as a
    // number.
    qnvColorData c = base;
    if (d.deviation != -1 && d.deviation != 0x7FFFFFFF && !scheme.empty())
    {
        const float dev = UnpackCompactFloat(d.deviation >> 7);
        std::size_t i = 0;
        // Each entry's first value is the upper bound of its step, and the bound belongs to the
        // step. With bounds -0.1, 0 and 0.1, a deviation of -0.3 takes entry 0, 0.05 and 0.1 both
        // take entry 2, and 0.5 lies above all bounds and keeps the last entry, also 2.
        if (!(scheme.size() == 1 || dev <= scheme[0].first))
        {
            i = scheme.size() - 1;
            for (std::size_t k = 1; k < scheme.size(); ++k)
                if (scheme[k - 1].first < dev && dev <= scheme[k].first)
                {
                    i = k;
                    break;
                }
        }
        c = scheme[i].second;
    }
    // The scheme supplies the three low bytes, while the alpha is that of the default colour
    // whichever step was chosen. A scheme colour 0x80112233 with a default alpha of 0xFF gives
    // 0xFF112233.
    return (c.ToWord() & 0x00FFFFFFu) | std::uint32_t(base.alpha) << 24;
}

void PrototypeGroup(const qnvVertexDataVisualizer& visualizer, const Group& group,
                    std::vector<ArdevalUtil::qnvTriangleVertex>& vertices)
{
    // The scheme and the default colour are looked up once per group and not per corner. The
    // vector is then sized to exactly the group's corners, which the byte comparison in
    // BM_HandOverPrototype relies on.
    const qnvColorSchemeEntries& scheme = visualizer.GetSchemeForDrawMode(WorkpieceDrawModes::WDM_DEVIATION);
    const qnvColorData base = visualizer.GetDefaultColor();
    vertices.resize(group.points.size());
    for (std::size_t v = 0; v < group.points.size(); ++v)
    {
        const qnvVertexData& d = group.data[v];
        const std::uint32_t word = PrototypeColour(scheme, base, d);
        ArdevalUtil::qnvTriangleVertex& out = vertices[v];
        for (int k = 0; k < 4; ++k)
            out.color[k] = float((word >> (8 * k)) & 0xFFu) / 255.0f;
        for (int a = 0; a < 3; ++a)
        {
            out.position[a] = group.points[v][std::size_t(a)];
            out.normal[a] = d.normal[a];
        }
    }
}

// The prototype with the hand-over's storage: each triangle's vertices and
// vertex data first appended to block lists (stored vertices never move, as
// the hand-over keeps them), then coloured and copied out block by block.
// The least the stored form allows; the rest of the gap is ours.
struct StoredPrototype
{
    // The two block lists must grow and be cleared together, because a vertex finds its data by
    // its index alone. The plain vector is the contiguous copy that glBufferData needs, as block
    // lists are contiguous only within a block.
    qnvBlockList<ArdevalUtil::qnvTriangleVertex> stored;
    qnvBlockList<qnvVertexData> storedData;
    std::vector<ArdevalUtil::qnvTriangleVertex> vertices;
};

void StoredPrototypePass(const qnvVertexDataVisualizer& visualizer, const std::vector<Group>& groups,
                         const std::vector<GL::GLuint>& buffers, StoredPrototype& p)
{
    const qnvColorSchemeEntries& scheme = visualizer.GetSchemeForDrawMode(WorkpieceDrawModes::WDM_DEVIATION);
    const qnvColorData base = visualizer.GetDefaultColor();
    // Both lists are walked with this one block size, taking a pointer to the start of each block
    // and indexing from it. The data list must therefore break at the same indices as the vertex
    // list.
    constexpr std::size_t kBlock = qnvBlockList<ArdevalUtil::qnvTriangleVertex>::kBlock;
    for (std::size_t g = 0; g < groups.size(); ++g)
    {
        const Group& group = groups[g];
        for (std::size_t v = 0; v < group.points.size(); ++v)
        {
            ArdevalUtil::qnvTriangleVertex& out = p.stored.Append();
            // The colour is not known at this stage; it is computed in the copy-out below. Zeroing
            // it keeps the stored vertex fully defined.
            for (int k = 0; k < 4; ++k)
                out.color[k] = 0.0f;
            for (int a = 0; a < 3; ++a)
            {
                out.position[a] = group.points[v][std::size_t(a)];
                out.normal[a] = group.data[v].normal[a];
            }
            p.storedData.PushBack(group.data[v]);
        }
        const std::size_t n = p.stored.size();
        p.vertices.resize(n);
        for (std::size_t start = 0; start < n; start += kBlock)
        {
            // The last block is usually part full and must not be read to its end. If blocks held
            // 1,024 entries, 5,400 corners would make five full blocks and a last one of 280.
            const std::size_t count = std::min(kBlock, n - start);
            const ArdevalUtil::qnvTriangleVertex* in = &p.stored[start];
            const qnvVertexData* data = &p.storedData[start];
            for (std::size_t j = 0; j < count; ++j)
            {
                const std::uint32_t word = PrototypeColour(scheme, base, data[j]);
                ArdevalUtil::qnvTriangleVertex& out = p.vertices[start + j];
                // The whole vertex is copied first, including its zero colour, and the colour is
                // written over it afterwards. The other order would wipe out the computed colour.
                out = in[j];
                for (int k = 0; k < 4; ++k)
                    out.color[k] = float((word >> (8 * k)) & 0xFFu) / 255.0f;
            }
        }
        GL::glBindBuffer(GL::GL_ARRAY_BUFFER, buffers[g]);
        GL::glBufferData(GL::GL_ARRAY_BUFFER, GL::GLsizeiptr(n * sizeof(p.vertices[0])), p.vertices.data(),
                         GL::GL_STATIC_DRAW);
        // The vertex count is taken from the size of the stored list, so without these two calls
        // the next group would upload this group's vertices again in front of its own.
        p.stored.Clear();
        p.storedData.Clear();
    }
    GL::glBindBuffer(GL::GL_ARRAY_BUFFER, 0);
}

void PrototypePass(const qnvVertexDataVisualizer& visualizer, const std::vector<Group>& groups,
                   const std::vector<GL::GLuint>& buffers, std::vector<ArdevalUtil::qnvTriangleVertex>& vertices)
{
    for (std::size_t g = 0; g < groups.size(); ++g)
    {
        PrototypeGroup(visualizer, groups[g], vertices);
        GL::glBindBuffer(GL::GL_ARRAY_BUFFER, buffers[g]);
        GL::glBufferData(GL::GL_ARRAY_BUFFER, GL::GLsizeiptr(vertices.size() * sizeof(vertices[0])), vertices.data(),
                         GL::GL_STATIC_DRAW);
    }
    GL::glBindBuffer(GL::GL_ARRAY_BUFFER, 0);
}

void BM_HandOverPrototype(benchmark::State& state)
{
    GLContext();
    const std::vector<Group>& groups = Groups();
    qnvVertexDataVisualizer& visualizer = DeviationVisualizer();
    // One buffer per group, in contrast to the yardstick's single one. After a pass all groups are
    // held by GL at the same time, as they are in a renderer that keeps its groups.
    std::vector<GL::GLuint> buffers(groups.size());
    GL::glGenBuffers(GL::GLsizei(buffers.size()), buffers.data());
    std::vector<ArdevalUtil::qnvTriangleVertex> vertices;
    for (auto _ : state)
        PrototypePass(visualizer, groups, buffers, vertices);
    GL::glDeleteBuffers(GL::GLsizei(buffers.size()), buffers.data());
    // The prototype must hand over what the handler hands over, byte for byte.
    qnvRenderTrianglesToAbstractHandler handler;
    // The check runs after the timed loop, so it adds nothing to the measured time. It sends each
    // group through a fresh handler with default options and through the prototype, and compares
    // the two results.
    handler.SetVisualizer(&visualizer);
    CaptureIndexed capture;
    std::size_t differing = 0;
    for (int g = 0; g < kGroups; ++g)
    {
        const Group& group = groups[std::size_t(g)];
        for (std::size_t v = 0; v < group.points.size(); v += 3)
            handler.AddTriangle(group.points[v], group.data[v], group.points[v + 1], group.data[v + 1],
                                group.points[v + 2], group.data[v + 2]);
        handler.ForwardToRendererAndClear(capture, g, RenderOptions::RenderOptions());
        PrototypeGroup(visualizer, group, vertices);
        // The sizes are compared first, so memcmp runs only on arrays of equal length and cannot
        // read past the shorter one. The comparison is by bytes: the order of the vertices counts,
        // and 0.0 differs from -0.0. Each differing group adds one.
        differing += capture.vertices.size() != vertices.size() ||
                             std::memcmp(capture.vertices.data(), vertices.data(),
                                         vertices.size() * sizeof(vertices[0])) != 0
                         ? 1
                         : 0;
    }
    // A mismatch marks the case as failed with the number of groups, since a time for a prototype
    // that leaves other vertices would be no valid lower bound.
    if (differing != 0)
        state.SkipWithError((std::to_string(differing) + " groups differ from the hand-over's").c_str());
    state.SetItemsProcessed(state.iterations() * std::int64_t(kGroups) * kTriangles);
}
BENCHMARK(BM_HandOverPrototype)->Unit(benchmark::kMillisecond);

// The load of a shared machine changes between cases: the hand-over into
// vertex buffers (mask 0), the yardstick and the prototype, pass by pass,
// with the ratios of their best passes.
void BM_HandOverAlternating(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    Context& c = GLContext();
    const std::vector<Group>& groups = Groups();
    const std::vector<std::uint32_t> palette = YardstickPalette();
    qnvVertexDataVisualizer& visualizer = DeviationVisualizer();
    qnvRenderTrianglesToAbstractHandler handler;
    handler.SetVisualizer(&visualizer);
    const RenderOptions::RenderOptions options;
    ArdevalUtil::qnGLBufferRenderer target;
    target.SetResourceManager(&c.manager);
    std::vector<GL::GLuint> buffers(groups.size());
    GL::glGenBuffers(GL::GLsizei(buffers.size()), buffers.data());
    GL::GLuint one = 0;
    GL::glGenBuffers(1, &one);
    std::vector<ArdevalUtil::qnvTriangleVertex> vertices;
    StoredPrototype stored;
    // The slots are 0 for the yardstick, 1 for the prototype, 2 for the hand-over and 3 for the
    // prototype with storage. The counters at the end read them by these numbers. The large start
    // value makes the first pass of each slot the best so far.
    double best[4] = {1e30, 1e30, 1e30, 1e30};
    const auto timed = [&](int slot, auto&& pass) {
        const Clock::time_point start = Clock::now();
        pass();
        best[slot] = std::min(best[slot], std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    };
    // One untimed round: every group's first upload allocates its buffer.
    HandOverPass(handler, target, options, groups);
    // These two passes also size the scratch vectors and the block lists, so the timed rounds do
    // not pay for their first growth.
    PrototypePass(visualizer, groups, buffers, vertices);
    StoredPrototypePass(visualizer, groups, buffers, stored);
    for (auto _ : state)
    {
        timed(0, [&] {
            // The yardstick fills whatever buffer is bound, so its own one is bound inside the
            // timed pass and released after it. It has no untimed round; the cost of its first
            // upload falls into the first of the six rounds and is dropped by taking the best.
            GL::glBindBuffer(GL::GL_ARRAY_BUFFER, one);
            YardstickPass(groups, palette, vertices);
            GL::glBindBuffer(GL::GL_ARRAY_BUFFER, 0);
        });
        timed(1, [&] { PrototypePass(visualizer, groups, buffers, vertices); });
        timed(2, [&] { HandOverPass(handler, target, options, groups); });
        timed(3, [&] { StoredPrototypePass(visualizer, groups, buffers, stored); });
    }
    GL::glDeleteBuffers(1, &one);
    GL::glDeleteBuffers(GL::GLsizei(buffers.size()), buffers.data());
    target.Clear();
    state.counters["yardstick_ms"] = best[0];
    state.counters["prototype_ms"] = best[1];
    // Slot 2 is the real hand-over. A ratio named ours over something is above 1 when the
    // hand-over is the slower of the two: 30 ms against a yardstick of 20 ms would show 1.5.
    state.counters["ours_ms"] = best[2];
    state.counters["ours/yardstick"] = best[2] / best[0];
    state.counters["prototype/yardstick"] = best[1] / best[0];
    state.counters["ours/prototype"] = best[2] / best[1];
    state.counters["stored_prototype_ms"] = best[3];
    state.counters["ours/stored_prototype"] = best[2] / best[3];
    state.counters["stored_prototype/yardstick"] = best[3] / best[0];
}
BENCHMARK(BM_HandOverAlternating)->Iterations(6)->Unit(benchmark::kMillisecond);

// ---- the weld of the 0.5 mm pocket stock ------------------------------------------

// Copies of every sub-volume's finished triangles, taken once.
class Capture final : public qnPrimitivesHandler
{
public:
    void HandlePrimitives(qnvCollectTriangle& ct) override
    {
        // The triangle list is read only after the cycles have been triangulated; the other order
        // would miss the triangles this call makes.
        ct.builder.TriangulateCycleCollection();
        lists.emplace_back();
        lists.back().AssignTriangles(ct.builder.GetTriangleList());
    }
    // Appending to a deque leaves the existing elements where they are, so the lists already taken
    // are not moved or copied as more arrive.
    std::deque<Brenvik::BuildCubeTrianglesTriangleList> lists;
};

struct PocketStock
{
    PocketStock()
    {
        using P = cadcam::qnTPoint3d<float>;
        engine = std::make_unique<qnvEngine>();
        engine->ForceDataModel(3);
        engine->SetPrecision(0.5f);
        // A box whose minimum lies above its maximum contains no point, which is how the second
        // box passed to SetStockCube is left empty.
        const P none(3e38f, 3e38f, 3e38f), noneMax(-3e38f, -3e38f, -3e38f);
        engine->SetStockCube(P(0, 0, 0), P(pocketjob::kSide, pocketjob::kSide, pocketjob::kTop), none, noneMax);
        engine->SetTool(enginetooltest::ToolPointer(
                            roadtest::OneFluteTool(enginetooltest::BallEnd(double(pocketjob::kRadius), 30.0))),
                        1);
        for (const pocketjob::Move& m : pocketjob::ZigZag(pocketjob::kTop - pocketjob::kDepth))
            engine->Cut(pocketengine::At(m.start), pocketengine::At(m.end));
        engine->OnSimulationEnded();
        // A first drawing sets the stock's render state up.
        CountingTarget first;
        engine->Render(&first);
        // The pointer refers to the engine's own workpiece, so the engine is kept as a member for
        // as long as the stock is. A workpiece of another type would make the cast throw.
        stock = &dynamic_cast<qnvExtFieldWorkpiece&>(*engine->GetWorkpiece());
        qnRendererSubvolumeSelector selector(*stock, nullptr, true, false,
                                             qnRendererSubvolumeSelector::Everything());
        const qnTriangulationFilter filter =
            CreateStandardTriangulationFilter(*stock, qnRendererSubvolumeSelector::Everything());
        // The capture object receives the finished lists here, through HandlePrimitives. The
        // triangles can be counted only afterwards; the sum serves as the item count and as the
        // size hint for the weld cases' hash maps.
        stock->GetRenderManager().PrepareRender(capture, selector, filter, false);
        for (const auto& list : capture.lists)
            triangles += list.GetTriangleCount();
    }
    std::unique_ptr<qnvEngine> engine;
    qnvExtFieldWorkpiece* stock = nullptr;
    Capture capture;
    std::size_t triangles = 0;
};

PocketStock& Pocket()
{
    try
    {
        // If the constructor throws, the static stays unbuilt and the next call tries again. The
        // message is printed before the exception is passed on, so it is seen even when nobody
        // catches it.
        static PocketStock pocket;
        return pocket;
    }
    catch (const misc::qnException& error)
    {
        std::fprintf(stderr, "pocket stock: %s\n", misc::WideToAnsi(error.GetMessage()).c_str());
        throw;
    }
}

void BM_WeldIntoOpenMesh(benchmark::State& state)
{
    PocketStock& pocket = Pocket();
    std::size_t vertices = 0, faces = 0;
    for (auto _ : state)
    {
        // Each iteration welds into a new mesh, since a filled one would already hold all the
        // vertices. The building and freeing of the mesh are thus part of the time. The inner
        // scope ends the converter before the counts are read.
        qnvDecimationOpenMesh mesh;
        {
            qnvRenderTrianglesToOpenMeshConverter<qnvDecimationOpenMesh> converter(mesh);
            for (auto& list : pocket.capture.lists)
            {
                qnvCollectTriangle ct;
                // The converter takes a qnvCollectTriangle, so each stored list is first assigned
                // to a fresh one. This step is timed here, whereas the yardstick and the prototype
                // below read the stored lists directly.
                ct.builder.GetTriangleList().AssignTriangles(list);
                converter.HandlePrimitives(ct);
            }
        }
        vertices = mesh.n_vertices();
        faces = mesh.n_faces();
    }
    state.counters["vertices"] = double(vertices);
    state.counters["faces"] = double(faces);
    state.SetItemsProcessed(state.iterations() * std::int64_t(pocket.triangles));
}
BENCHMARK(BM_WeldIntoOpenMesh)->Unit(benchmark::kMillisecond);

// The yardstick: a hash map over the exact float triples.
struct TripleHash
{
    std::size_t operator()(const std::array<float, 3>& p) const
    {
        // The raw bits are hashed without rounding or tolerance, so two corners that differ in the
        // last bit of one coordinate stay separate vertices. memcpy reads the bits without
        // breaking the aliasing rules.
        std::uint32_t bits[3];
        std::memcpy(bits, p.data(), sizeof bits);
        return (std::size_t(bits[0]) * 73856093u) ^ (std::size_t(bits[1]) * 19349663u) ^
               (std::size_t(bits[2]) * 83492791u);
    }
};

void BM_WeldYardstick(benchmark::State& state)
{
    PocketStock& pocket = Pocket();
    std::size_t vertices = 0, faces = 0;
    for (auto _ : state)
    {
        std::unordered_map<std::array<float, 3>, int, TripleHash> index;
        std::vector<std::array<int, 3>> out;
        // Room for one vertex per triangle is ample for a closed surface, which has about half as
        // many vertices as triangles. It keeps the map from rehashing while it fills.
        index.reserve(pocket.triangles);
        out.reserve(pocket.triangles);
        for (const auto& list : pocket.capture.lists)
            for (const Brenvik::CubeTriangle& t : list.GetTriangles())
            {
                std::array<int, 3> f;
                for (int c = 0; c < 3; ++c)
                {
                    const std::array<float, 3> key = {t.vertices[c].position[0], t.vertices[c].position[1],
                                                      t.vertices[c].position[2]};
                    // The map size is read before the insertion, so new corners are numbered 0, 1,
                    // 2 and on without gaps. For a known corner emplace inserts nothing and
                    // returns the old number. After a first triangle 0, 1, 2, a neighbour sharing
                    // corners 1 and 2 could become 1, 3, 2.
                    f[std::size_t(c)] = index.emplace(key, int(index.size())).first->second;
                }
                // A triangle with two corners welded into one has no area and is left out of the
                // faces. Its corners remain in the map and still count as vertices.
                if (f[0] != f[1] && f[1] != f[2] && f[0] != f[2])
                    out.push_back(f);
            }
        vertices = index.size();
        faces = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["vertices"] = double(vertices);
    state.counters["faces"] = double(faces);
    state.SetItemsProcessed(state.iterations() * std::int64_t(pocket.triangles));
}
BENCHMARK(BM_WeldYardstick)->Unit(benchmark::kMillisecond);

// The stripped prototype of the weld: the least code that leaves the same
// OpenMesh mesh (vertices with their normal and colour where the mesh keeps
// them, the same faces): the hash-map weld feeding add_vertex and add_face,
// straight from the stored lists.
void BM_WeldPrototype(benchmark::State& state)
{
    PocketStock& pocket = Pocket();
    std::size_t vertices = 0, faces = 0;
    for (auto _ : state)
    {
        qnvDecimationOpenMesh mesh;
        using VertexHandle = qnvDecimationOpenMesh::VertexHandle;
        std::unordered_map<std::array<float, 3>, int, TripleHash> index;
        index.reserve(pocket.triangles);
        for (const auto& list : pocket.capture.lists)
            for (const Brenvik::CubeTriangle& t : list.GetTriangles())
            {
                VertexHandle f[3];
                for (int c = 0; c < 3; ++c)
                {
                    const Brenvik::CubeTriangleVertex& corner = t.vertices[c];
                    const std::array<float, 3> key = {corner.position[0], corner.position[1], corner.position[2]};
                    const auto at = index.emplace(key, int(index.size()));
                    // Normal and colour are taken from the first triangle that brings a position;
                    // later corners at the same place are welded to it and their own values are
                    // ignored.
                    if (at.second)
                    {
                        const VertexHandle v = mesh.add_vertex(qnvDecimationOpenMesh::Point(key[0], key[1], key[2]));
                        if (mesh.has_vertex_normals())
                            mesh.set_normal(v, qnvDecimationOpenMesh::Normal(corner.normal[0], corner.normal[1],
                                                                              corner.normal[2]));
                        if (mesh.has_vertex_colors())
                        {
                            qnvDecimationOpenMesh::Color colour;
                            // The colour type of the mesh may have three or four channels, and the
                            // loop stops at whichever limit comes first. The lowest byte of the
                            // word goes to channel 0.
                            for (int k = 0; k < int(colour.size()) && k < 4; ++k)
                                colour[k] = static_cast<std::uint8_t>(corner.colour >> (8 * k));
                            mesh.set_color(v, colour);
                        }
                    }
                    // The map's number doubles as the mesh handle. This holds because OpenMesh
                    // numbers its vertices from 0 in the order they are added, and a vertex is
                    // added exactly when the map gains an entry. An extra add_vertex elsewhere in
                    // the loop would shift all later handles.
                    f[c] = VertexHandle(at.first->second);
                }
                if (f[0] != f[1] && f[1] != f[2] && f[0] != f[2])
                    mesh.add_face(f[0], f[1], f[2]);
            }
        vertices = mesh.n_vertices();
        // The faces are counted from the mesh and not from the calls, because add_face refuses a
        // triangle that would make the mesh non-manifold. The figure can therefore be below the
        // yardstick's.
        faces = mesh.n_faces();
        benchmark::DoNotOptimize(&mesh);
    }
    state.counters["vertices"] = double(vertices);
    state.counters["faces"] = double(faces);
    state.SetItemsProcessed(state.iterations() * std::int64_t(pocket.triangles));
}
BENCHMARK(BM_WeldPrototype)->Unit(benchmark::kMillisecond);

// ---- textured display lists ----------------------------------------------------------

// The groups as indexed vertex arrays, coloured in the texture colour
// (planar pass) or one step off (projected pass), every tenth in the
// untextured colour.
struct ListGroups
{
    ListGroups()
    {
        const std::vector<Group>& groups = Groups();
        vertices.resize(groups.size());
        for (std::size_t g = 0; g < groups.size(); ++g)
            for (std::size_t v = 0; v < groups[g].points.size(); ++v)
            {
                ArdevalUtil::qnvTriangleVertex out{};
                // v / 3 is the triangle's number, so all three corners get one colour. Of
                // triangles 0 to 9, number 0 is untextured, 2, 4, 6 and 8 have the texture colour
                // and the five odd ones the cut colour. A group of 1,800 holds 180, 720 and 900 of
                // them.
                const std::uint32_t c = (v / 3) % 10 == 0 ? kUntextured : ((v / 3) % 2 == 0 ? kTexture : kCut);
                for (int k = 0; k < 4; ++k)
                    out.color[k] = float((c >> (8 * k)) & 0xFFu) / 255.0f;
                for (int a = 0; a < 3; ++a)
                    out.position[a] = groups[g].points[v][std::size_t(a)];
                out.normal[2] = 1.0f;
                vertices[g].push_back(out);
            }
    }
    // The cut colour is the texture colour with each of the three low bytes raised by one: 7F to
    // 80, C8 to C9 and E3 to E4. BM_TexturedLists passes the first and the last constant to its
    // renderer, so the vertices and the renderer agree on them.
    static constexpr std::uint32_t kTexture = 0xFF7FC8E3u, kCut = 0xFF80C9E4u, kUntextured = 0xFF3333FFu;
    std::vector<std::vector<ArdevalUtil::qnvTriangleVertex>> vertices;
};

void CompileAndReplay(benchmark::State& state, ArdevalUtil::qnGLListsRenderer& renderer, bool replay)
{
    // Built on the first call, before the timed loop, and shared by the plain and the textured
    // cases, so both work on identical vertices.
    static ListGroups groups;
    // For a replay the lists are compiled once here, outside the timing. In the other mode the
    // loop below compiles them, setting the same group ids anew in each iteration.
    if (replay)
        for (std::size_t g = 0; g < groups.vertices.size(); ++g)
            renderer.SetTriangles(std::int32_t(g), groups.vertices[g].data(), groups.vertices[g].size(), false,
                                  nullptr, 0, nullptr);
    for (auto _ : state)
    {
        if (replay)
        {
            for (const auto& entry : renderer.GetTriangleGroups())
                entry.second.list.Call();
            // Without this call the time could end when the commands are queued. glFinish waits
            // until the drawing is complete, so the replay includes it.
            GL::glFinish();
        }
        else
            for (std::size_t g = 0; g < groups.vertices.size(); ++g)
                renderer.SetTriangles(std::int32_t(g), groups.vertices[g].data(), groups.vertices[g].size(), false,
                                      nullptr, 0, nullptr);
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(kGroups) * kTriangles);
}

void BM_PlainLists(benchmark::State& state)
{
    Context& c = GLContext();
    ArdevalUtil::qnGLListsRenderer renderer;
    renderer.SetResourceManager(&c.manager);
    CompileAndReplay(state, renderer, state.range(0) == 1);
    renderer.Clear();
}
BENCHMARK(BM_PlainLists)->ArgName("replay")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_TexturedLists(benchmark::State& state)
{
    Context& c = GLContext();
    qnvWorkpieceTexture textures(qnvTextureParameters(misc::qnstring("bench-no-such-image.png"), 10.0f, 0.0f,
                                                      misc::qnstring("bench-no-such-image.png"), 10.0f, 10.0f),
                                 &c.manager);
    qnGLListsTexturedRenderer renderer;
    renderer.SetResourceManager(&c.manager);
    // The renderer is given a pointer to the textures, which are declared first and so outlive it.
    // At the end the renderer is cleared before the textures are released, while the GL context is
    // still there.
    renderer.SetTexturing(&textures, ListGroups::kTexture, ListGroups::kUntextured, true);
    CompileAndReplay(state, renderer, state.range(0) == 1);
    renderer.Clear();
    textures.Release();
}
BENCHMARK(BM_TexturedLists)->ArgName("replay")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
} // namespace
