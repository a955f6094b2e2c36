// The OpenGL layer against plain GL in one off-screen context of 1024 x 768:
// a checked entry point against the raw pointer, a group upload of the
// vertex-buffer render target against a raw glBufferData of the same bytes,
// and a drawing pass of both GL render targets against the same triangles
// drawn from client memory.
#include <qnArdevalUtil/qnGLBufferRenderer.h>
#include <qnArdevalUtil/qnGLFunctions.h>
#include <qnArdevalUtil/qnGLListsRenderer.h>
#include <qnArdevalUtil/qnGLPlatform.h>
#include <qnArdevalUtil/qnGLResourceManager.h>
#include <qnArdevalUtil/qnOffscreenGLContext.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace ArdevalUtil;
using GL = qnGLFunctions;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

// One context for the whole run, current on the benchmark thread.
qnOffscreenGLContext& BenchContext()
{
    // Built on the first call and kept until the program ends. Later calls reuse it and make it
    // current again if it no longer is, so each benchmark calls this before it looks up or calls
    // an entry point.
    static qnOffscreenGLContext context(kWidth, kHeight);
    if (!context.IsCurrent())
        context.MakeCurrent();
    return context;
}

// The pointer OSMesaGetProcAddress gives, through the layer's OSMesa loader.
template <class Fn> Fn RawEntry(const char* name)
{
    return reinterpret_cast<Fn>(qnGLPlatform::Current().LoadAddress(name));
}

// Needs a current context, as glGetString returns null without one; a null result becomes an empty
// label. The name goes into the benchmark's label so that figures can be told apart by renderer.
std::string RendererName()
{
    using GetString = const GL::GLubyte* (*)(GL::GLenum);
    const auto getString = RawEntry<GetString>("glGetString");
    const auto* text = reinterpret_cast<const char*>(getString(GL::GL_RENDERER));
    return text != nullptr ? text : "";
}

// --- one entry point, 10,000,000 calls ---

constexpr int kColorCalls = 10000000;

void BM_Color4fChecked(benchmark::State& state)
{
    BenchContext();
    // Taken once, outside the timed loop, so the figure holds the cost of the checked calls and
    // not that of locking.
    GL::ScopedLock lock;
    GL::glColor4f(0.0f, 0.0f, 0.0f, 1.0f); // the table is filled before timing
    for (auto _ : state)
    {
        // The red value changes with every call: k = 0 gives 0, k = 255 gives about 1, and k = 256
        // starts again at 0. The raw benchmark runs the same loop with the same arguments, so the
        // difference between the two is the cost of the layer.
        for (int k = 0; k < kColorCalls; ++k)
            GL::glColor4f(static_cast<float>(k & 255) * (1.0f / 255.0f), 0.5f, 0.25f, 1.0f);
    }
    // Items are single calls, 10,000,000 to an iteration, so the reported rate is calls per
    // second.
    state.SetItemsProcessed(state.iterations() * kColorCalls);
    state.SetLabel(RendererName());
}
BENCHMARK(BM_Color4fChecked)->Unit(benchmark::kMillisecond);

void BM_Color4fRaw(benchmark::State& state)
{
    BenchContext();
    using Color4f = void (*)(GL::GLfloat, GL::GLfloat, GL::GLfloat, GL::GLfloat);
    // Looked up once before timing; the loop then pays for an indirect call and nothing of the
    // lookup.
    const auto color4f = RawEntry<Color4f>("glColor4f");
    for (auto _ : state)
    {
        for (int k = 0; k < kColorCalls; ++k)
            color4f(static_cast<float>(k & 255) * (1.0f / 255.0f), 0.5f, 0.25f, 1.0f);
    }
    state.SetItemsProcessed(state.iterations() * kColorCalls);
}
BENCHMARK(BM_Color4fRaw)->Unit(benchmark::kMillisecond);

// --- one group upload ---

qnvTriangleVertex GridVertex(float x, float y)
{
    // Value-initialised, so the members not set below, such as normal[0] and normal[1], are zero
    // and the normal is the unit vector along z.
    qnvTriangleVertex v{};
    v.color[0] = 0.8f;
    v.color[1] = 0.6f;
    v.color[2] = 0.2f;
    v.color[3] = 1.0f;
    v.position[0] = x;
    v.position[1] = y;
    v.position[2] = 0.1f * std::sin(x * 0.37f + y * 0.11f);
    v.normal[2] = 1.0f;
    return v;
}

// 100,000 triangles as 300,000 vertices.
const std::vector<qnvTriangleVertex>& SoupVertices()
{
    // Built on the first call and shared by later ones. Callers fetch it before their timed loop,
    // so building it is never measured.
    static const std::vector<qnvTriangleVertex> vertices = [] {
        std::vector<qnvTriangleVertex> out;
        out.reserve(300000);
        for (int t = 0; t < 100000; ++t)
        {
            // Triangles lie in rows of 400: t = 401 gives x = 1, y = 1, and the last, t = 99,999,
            // gives x = 399, y = 249.
            const float x = static_cast<float>(t % 400), y = static_cast<float>(t / 400);
            out.push_back(GridVertex(x, y));
            out.push_back(GridVertex(x + 1.0f, y));
            out.push_back(GridVertex(x, y + 1.0f));
        }
        return out;
    }();
    return vertices;
}

// A 317 x 317 vertex grid: 200,000 triangles over 100,489 vertices.
struct IndexedGrid
{
    std::vector<qnvTriangleVertex> vertices;
    std::vector<std::uint32_t> indices;
};

const IndexedGrid& GridMesh()
{
    static const IndexedGrid grid = [] {
        constexpr std::uint32_t n = 317;
        IndexedGrid out;
        out.vertices.reserve(n * n);
        for (std::uint32_t j = 0; j < n; ++j)
            for (std::uint32_t i = 0; i < n; ++i)
                out.vertices.push_back(GridVertex(static_cast<float>(i), static_cast<float>(j)));
        // 316 x 316 quads give 199,712 triangles; the last 288 repeat the first.
        for (std::uint32_t j = 0; j + 1 < n; ++j)
            for (std::uint32_t i = 0; i + 1 < n; ++i)
            {
                // Corners of one quad in row-major numbering. For i = j = 0 they are a = 0, b = 1,
                // c = 317, d = 318, giving the triangles 0, 1, 318 and 0, 318, 317, both
                // counterclockwise in x and y. The loops stop one short of n, so the largest index
                // is 100,488, the last vertex.
                const std::uint32_t a = j * n + i, b = a + 1, c = a + n, d = c + 1;
                out.indices.insert(out.indices.end(), {a, b, d, a, d, c});
            }
        // The quads leave 599,136 indices, so k runs from 0 to 863 and copies 864 of them. That is
        // a multiple of three, so the list still ends on a whole triangle.
        for (std::size_t k = 0; out.indices.size() < 600000; ++k)
            out.indices.push_back(out.indices[k]);
        return out;
    }();
    return grid;
}

void BM_UploadTrianglesRenderer(benchmark::State& state)
{
    BenchContext();
    GL::ScopedLock lock;
    // Argument 0 uploads the separate triangles without indices, argument 1 the grid with its
    // indices. The raw benchmark uses the same two cases.
    const bool indexed = state.range(0) != 0;
    const std::vector<qnvTriangleVertex>& vertices = indexed ? GridMesh().vertices : SoupVertices();
    // Null in the non-indexed case, so every use below is guarded by indexed.
    const std::vector<std::uint32_t>* indices = indexed ? &GridMesh().indices : nullptr;
    // Declared before the renderer that is given its address, so it is destroyed after it.
    qnGLResourceManager manager;
    qnGLBufferRenderer renderer;
    renderer.SetResourceManager(&manager);
    const std::size_t bytes =
        vertices.size() * sizeof(qnvTriangleVertex) + (indexed ? indices->size() * sizeof(std::uint32_t) : 0);
    for (auto _ : state)
    {
        renderer.SetTriangles(1, vertices.data(), vertices.size(), indexed, indexed ? indices->data() : nullptr,
                              indexed ? indices->size() : 0, nullptr);
        // Waits until GL has completed the commands, so that an upload's whole cost falls into its
        // own iteration.
        GL::glFinish();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    // Runs while the context is current, the lock is held and the manager still exists.
    renderer.Clear();
}
BENCHMARK(BM_UploadTrianglesRenderer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_UploadTrianglesRaw(benchmark::State& state)
{
    BenchContext();
    const bool indexed = state.range(0) != 0;
    const std::vector<qnvTriangleVertex>& vertices = indexed ? GridMesh().vertices : SoupVertices();
    // Bound in both cases, so the grid is also built for argument 0, but still ahead of the timed
    // loop.
    const std::vector<std::uint32_t>& indices = GridMesh().indices;
    using GenBuffers = void (*)(GL::GLsizei, GL::GLuint*);
    using BindBuffer = void (*)(GL::GLenum, GL::GLuint);
    using BufferData = void (*)(GL::GLenum, GL::GLsizeiptr, const GL::GLvoid*, GL::GLenum);
    using Finish = void (*)();
    const auto genBuffers = RawEntry<GenBuffers>("glGenBuffers");
    const auto bindBuffer = RawEntry<BindBuffer>("glBindBuffer");
    const auto bufferData = RawEntry<BufferData>("glBufferData");
    const auto deleteBuffers = RawEntry<void (*)(GL::GLsizei, const GL::GLuint*)>("glDeleteBuffers");
    const auto finish = RawEntry<Finish>("glFinish");
    GL::GLuint names[2] = {0, 0};
    // Both names are made once and used again in each iteration, where glBufferData replaces the
    // previous contents. Creating and deleting the names is not timed.
    genBuffers(2, names);
    const std::size_t vertexBytes = vertices.size() * sizeof(qnvTriangleVertex);
    // Zero without indices, so the reported byte rate counts just what was sent.
    const std::size_t indexBytes = indexed ? indices.size() * sizeof(std::uint32_t) : 0;
    for (auto _ : state)
    {
        bindBuffer(GL::GL_ARRAY_BUFFER, names[0]);
        bufferData(GL::GL_ARRAY_BUFFER, static_cast<GL::GLsizeiptr>(vertexBytes), vertices.data(), GL::GL_STATIC_DRAW);
        // Unbinding matters beyond this loop: with a buffer still bound here, the client-memory
        // pass would have its addresses taken as offsets into that buffer.
        bindBuffer(GL::GL_ARRAY_BUFFER, 0);
        if (indexed)
        {
            bindBuffer(GL::GL_ELEMENT_ARRAY_BUFFER, names[1]);
            bufferData(GL::GL_ELEMENT_ARRAY_BUFFER, static_cast<GL::GLsizeiptr>(indexBytes), indices.data(),
                       GL::GL_STATIC_DRAW);
            bindBuffer(GL::GL_ELEMENT_ARRAY_BUFFER, 0);
        }
        finish();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (vertexBytes + indexBytes)));
    deleteBuffers(2, names);
}
BENCHMARK(BM_UploadTrianglesRaw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// --- a drawing pass: 1,089 groups of 1,800 triangles ---

constexpr int kGroupsPerSide = 33;                          // 1,089 groups
constexpr int kQuadsPerSide = 30;                           // 900 quads, 1,800 triangles a group
// Six vertices a quad, 30 * 30 * 6 = 5,400 a group.
constexpr int kGroupVertices = kQuadsPerSide * kQuadsPerSide * 6; // non-indexed

// Group g covers one cell of a 33 x 33 partition of the view; a gentle wave
// gives the normals something to light.
const std::vector<std::vector<qnvTriangleVertex>>& PassGroups()
{
    static const std::vector<std::vector<qnvTriangleVertex>> groups = [] {
        std::vector<std::vector<qnvTriangleVertex>> out(kGroupsPerSide * kGroupsPerSide);
        // A cell is about 31.03 by 23.27 units, and SetUpPass makes one unit one pixel.
        const float cellX = static_cast<float>(kWidth) / kGroupsPerSide;
        const float cellY = static_cast<float>(kHeight) / kGroupsPerSide;
        const auto vertex = [](float x, float y) {
            qnvTriangleVertex v{};
            v.color[0] = 0.7f;
            v.color[1] = 0.7f;
            v.color[2] = 0.75f;
            v.color[3] = 1.0f;
            v.position[0] = x;
            v.position[1] = y;
            // The surface is flat, inside the depth range of -1 to 1 that SetUpPass sets; the wave
            // is in the normals alone.
            v.position[2] = -0.5f;
            const float nx = 0.3f * std::sin(x * 0.05f), ny = 0.3f * std::cos(y * 0.05f);
            // Normals are scaled to unit length here because SetUpPass does not enable GL's own
            // normalising. At x = y = 0 the vector (0, 0.3, 1) has length 1.044 and becomes about
            // (0, 0.287, 0.958).
            const float length = std::sqrt(nx * nx + ny * ny + 1.0f);
            v.normal[0] = nx / length;
            v.normal[1] = ny / length;
            v.normal[2] = 1.0f / length;
            return v;
        };
        for (int gy = 0; gy < kGroupsPerSide; ++gy)
            for (int gx = 0; gx < kGroupsPerSide; ++gx)
            {
                // Row-major, so out[34] is the cell gx = 1, gy = 1. The renderer benchmarks use
                // this position as the group number.
                std::vector<qnvTriangleVertex>& group = out[gy * kGroupsPerSide + gx];
                group.reserve(kGroupVertices);
                const float stepX = cellX / kQuadsPerSide, stepY = cellY / kQuadsPerSide;
                for (int qy = 0; qy < kQuadsPerSide; ++qy)
                    for (int qx = 0; qx < kQuadsPerSide; ++qx)
                    {
                        // Worked out from the cell and quad numbers instead of adding steps up, so
                        // rounding errors do not build up across a group.
                        const float x = gx * cellX + qx * stepX, y = gy * cellY + qy * stepY;
                        const qnvTriangleVertex a = vertex(x, y), b = vertex(x + stepX, y),
                                                c = vertex(x, y + stepY), d = vertex(x + stepX, y + stepY);
                        group.insert(group.end(), {a, b, d, a, d, c});
                    }
            }
        return out;
    }();
    return groups;
}

// Fixed-function state shared by the three drawing benchmarks, so that they draw the same picture.
// It goes through the checked entry points, and each caller holds the lock around it. The state
// stays set in the shared context afterwards.
void SetUpPass()
{
    GL::glViewport(0, 0, kWidth, kHeight);
    GL::glMatrixMode(GL::GL_PROJECTION);
    GL::glLoadIdentity();
    // Maps x from 0 to 1024 and y from 0 to 768 onto the viewport, so the groups of PassGroups
    // fill the image.
    GL::glOrtho(0.0, kWidth, 0.0, kHeight, -1.0, 1.0);
    GL::glMatrixMode(GL::GL_MODELVIEW);
    GL::glLoadIdentity();
    GL::glEnable(GL::GL_DEPTH_TEST);
    GL::glEnable(GL::GL_LIGHTING);
    GL::glEnable(GL::GL_LIGHT0);
    GL::glColorMaterial(GL::GL_FRONT_AND_BACK, GL::GL_AMBIENT_AND_DIFFUSE);
    // Lets the vertex colours supply the ambient and diffuse material; with lighting on they would
    // otherwise have no effect.
    GL::glEnable(GL::GL_COLOR_MATERIAL);
    GL::glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
}

// Call it after the timed loop, when the iteration count is final. Counters marked kIsRate are
// divided by the elapsed time: 10 passes in one second give 10 fps and, at 1,960,200 triangles a
// pass, about 19.6 Mtri/s.
void FinishFrame(benchmark::State& state, std::size_t triangles)
{
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["Mtri/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * triangles * 1e-6,
                                                  benchmark::Counter::kIsRate);
}

// The leading std::size_t makes the whole product that type, and dividing last keeps it exact:
// 5,880,600 vertices / 3 = 1,960,200 triangles.
constexpr std::size_t kPassTriangles = std::size_t(kGroupsPerSide) * kGroupsPerSide * kGroupVertices / 3;

void BM_DrawPassClientArrays(benchmark::State& state)
{
    BenchContext();
    const auto& groups = PassGroups();
    {
        // Held just for the checked calls in SetUpPass; the timed loop below uses raw pointers.
        GL::ScopedLock lock;
        SetUpPass();
    }
    using Clear = void (*)(GL::GLbitfield);
    using Enable = void (*)(GL::GLenum);
    using Pointer = void (*)(GL::GLint, GL::GLenum, GL::GLsizei, const GL::GLvoid*);
    using NormalPointer = void (*)(GL::GLenum, GL::GLsizei, const GL::GLvoid*);
    using DrawArrays = void (*)(GL::GLenum, GL::GLint, GL::GLsizei);
    const auto clear = RawEntry<Clear>("glClear");
    const auto enableClientState = RawEntry<Enable>("glEnableClientState");
    const auto disableClientState = RawEntry<Enable>("glDisableClientState");
    const auto vertexPointer = RawEntry<Pointer>("glVertexPointer");
    const auto colorPointer = RawEntry<Pointer>("glColorPointer");
    const auto normalPointer = RawEntry<NormalPointer>("glNormalPointer");
    const auto drawArrays = RawEntry<DrawArrays>("glDrawArrays");
    const auto finish = RawEntry<void (*)()>("glFinish");
    for (auto _ : state)
    {
        clear(GL::GL_COLOR_BUFFER_BIT | GL::GL_DEPTH_BUFFER_BIT);
        enableClientState(GL::GL_VERTEX_ARRAY);
        enableClientState(GL::GL_NORMAL_ARRAY);
        enableClientState(GL::GL_COLOR_ARRAY);
        for (const std::vector<qnvTriangleVertex>& group : groups)
        {
            const qnvTriangleVertex* data = group.data();
            // Position, normal and colour are interleaved, so the stride is the whole vertex and
            // the three pointers differ in their start. GL reads the memory during the draw call,
            // so the vectors must stay in place until then; PassGroups keeps them for the whole
            // run.
            vertexPointer(3, GL::GL_FLOAT, sizeof(qnvTriangleVertex), data->position);
            normalPointer(GL::GL_FLOAT, sizeof(qnvTriangleVertex), data->normal);
            colorPointer(4, GL::GL_FLOAT, sizeof(qnvTriangleVertex), data->color);
            drawArrays(GL::GL_TRIANGLES, 0, static_cast<GL::GLsizei>(group.size()));
        }
        // Switched off again in every pass, so no enabled array pointing at client memory is left
        // for the benchmarks that follow.
        disableClientState(GL::GL_VERTEX_ARRAY);
        disableClientState(GL::GL_NORMAL_ARRAY);
        disableClientState(GL::GL_COLOR_ARRAY);
        finish();
    }
    FinishFrame(state, kPassTriangles);
    state.SetLabel(RendererName());
}
// Real time makes the rates count wall-clock time, including any spent waiting for other threads.
BENCHMARK(BM_DrawPassClientArrays)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DrawPassBufferRenderer(benchmark::State& state)
{
    BenchContext();
    const auto& groups = PassGroups();
    GL::ScopedLock lock;
    SetUpPass();
    qnGLResourceManager manager;
    qnGLBufferRenderer renderer;
    renderer.SetResourceManager(&manager);
    // The groups are handed over before timing, so the loop measures drawing alone, whereas the
    // client-memory pass has its vertices read from the vectors in each draw.
    for (std::size_t g = 0; g < groups.size(); ++g)
        renderer.SetTriangles(static_cast<std::int32_t>(g), groups[g].data(), groups[g].size(), false, nullptr, 0,
                              nullptr);
    for (auto _ : state)
    {
        GL::glClear(GL::GL_COLOR_BUFFER_BIT | GL::GL_DEPTH_BUFFER_BIT);
        // Enabled once around all groups rather than for each one, as in the client-memory pass.
        renderer.EnableTriangleArrays();
        for (const auto& group : renderer.GetTriangleGroups())
            if (group.second.count != 0)
                group.second.DrawTriangles(40, 16, 0, 28);
        renderer.DisableTriangleArrays();
        GL::glFinish();
    }
    FinishFrame(state, kPassTriangles);
    renderer.Clear();
}
BENCHMARK(BM_DrawPassBufferRenderer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DrawPassListsRenderer(benchmark::State& state)
{
    BenchContext();
    const auto& groups = PassGroups();
    GL::ScopedLock lock;
    SetUpPass();
    qnGLResourceManager manager;
    qnGLListsRenderer renderer;
    renderer.SetResourceManager(&manager);
    // Same groups and numbers as in the buffer benchmark, and also outside the timing, so the two
    // results differ by how a stored group is drawn.
    for (std::size_t g = 0; g < groups.size(); ++g)
        renderer.SetTriangles(static_cast<std::int32_t>(g), groups[g].data(), groups[g].size(), false, nullptr, 0,
                              nullptr);
    for (auto _ : state)
    {
        // Each pass starts with cleared depth; otherwise the equal depths of the previous pass
        // would fail GL's default less-than test and nothing new would be drawn.
        GL::glClear(GL::GL_COLOR_BUFFER_BIT | GL::GL_DEPTH_BUFFER_BIT);
        for (const auto& group : renderer.GetTriangleGroups())
            group.second.list.Call();
        GL::glFinish();
    }
    FinishFrame(state, kPassTriangles);
    renderer.Clear();
}
BENCHMARK(BM_DrawPassListsRenderer)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
