// The hidden-triangle search beside Embree 3 on the closed icosphere of
// radius 50 mm with 1,310,720 triangles (about half its faces lie under the
// other half), on 1, 2 and 4 threads:
// - ours: FindHiddenTriangles on the imported OpenMesh mesh;
// - Embree: a BVH of the same triangles (built on a device of that many
//   threads) and, per face, an upward occlusion ray from the centroid and,
//   when that one is blocked, from the three corners pulled towards the
//   centroid (0.98 corner + 0.02 centroid), the face itself refused by an
//   occlusion filter; the rays run in an OpenMP loop of that many threads.
// The timed region of each: everything from the mesh's corners to the set of
// hidden faces (the BVH build included). Counters: milliseconds, input
// triangles, hidden faces, faces per second, and for Embree the faces whose
// verdict differs from ours (a check that both answer the same question).
// Run the pairs in turn: --benchmark_repetitions=N
// --benchmark_enable_random_interleaving=true.
#if defined(__GNUC__) && !defined(__clang__)
// OpenMesh's property arrays grow by a copy of a default vector whose
// components are unset: g++ reports it once the copy is inlined here.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "PullDownBenchMeshes.h"

#include <qnArdevalCore/meshproc/qnvHiddenTriangles.h>

#include <benchmark/benchmark.h>
#include <embree3/rtcore.h>
#include <omp.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using Ardeval::qnvOpenMesh;

const qnvOpenMesh& Sphere()
{
    return pulldownbench::ImportedSphere();
}

double Milliseconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

const std::set<std::uint32_t>& OursOnOneThread()
{
    static const std::set<std::uint32_t> hidden = Ardeval::OpenMeshTools::FindHiddenTriangles(Sphere(), 1);
    return hidden;
}

void Report(benchmark::State& state, double ms, std::size_t hidden)
{
    state.counters["ms"] = ms;
    state.counters["in_triangles"] = double(Sphere().n_faces());
    state.counters["hidden_faces"] = double(hidden);
    state.counters["faces_per_s"] =
        benchmark::Counter(double(Sphere().n_faces()) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_OursFindHiddenTriangles(benchmark::State& state)
{
    const qnvOpenMesh& mesh = Sphere();
    std::size_t hidden = 0;
    double ms = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        // The result is freed after the clock stops: the caller's cost, not the search's.
        const std::set<std::uint32_t> found = Ardeval::OpenMeshTools::FindHiddenTriangles(mesh, std::int32_t(state.range(0)));
        ms = Milliseconds(start);
        hidden = found.size();
    }
    Report(state, ms, hidden);
}
BENCHMARK(BM_OursFindHiddenTriangles)->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// The triangle soup Embree reads in place: the vertex array is padded, as
// Embree reads 16 bytes of its last vertex.
struct Soup
{
    std::vector<float> vertices;
    std::vector<unsigned> indices;
};

const Soup& SphereSoup()
{
    static const Soup soup = [] {
        const qnvOpenMesh& mesh = Sphere();
        Soup s;
        s.vertices.reserve(mesh.n_vertices() * 3 + 1);
        for (const auto v : mesh.vertices())
            for (int k = 0; k < 3; ++k)
                s.vertices.push_back(mesh.point(v)[k]);
        s.vertices.push_back(0.0f);
        s.indices.reserve(mesh.n_faces() * 3);
        for (const auto f : mesh.faces())
            for (const auto v : mesh.fv_range(f))
                s.indices.push_back(unsigned(v.idx()));
        return s;
    }();
    return soup;
}

// The context the filter reads the ray's own face from.
struct SelfContext
{
    RTCIntersectContext context;
    unsigned self;
};

void RefuseSelf(const RTCFilterFunctionNArguments* args)
{
    const unsigned self = reinterpret_cast<const SelfContext*>(args->context)->self;
    for (unsigned i = 0; i < args->N; ++i)
        if (args->valid[i] == -1 && RTCHitN_primID(args->hit, args->N, i) == self)
            args->valid[i] = 0;
}

class EmbreeDevice
{
public:
    explicit EmbreeDevice(int threads)
        : m_device(rtcNewDevice(("threads=" + std::to_string(threads) + ",set_affinity=0").c_str()))
    {
        if (!m_device)
            throw std::runtime_error("rtcNewDevice failed");
    }
    ~EmbreeDevice() { rtcReleaseDevice(m_device); }
    EmbreeDevice(const EmbreeDevice&) = delete;
    EmbreeDevice& operator=(const EmbreeDevice&) = delete;
    RTCDevice Get() const { return m_device; }

private:
    RTCDevice m_device;
};

RTCScene BuildScene(RTCDevice device, const Soup& soup)
{
    RTCScene scene = rtcNewScene(device);
    RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    rtcSetSharedGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, soup.vertices.data(), 0,
                               3 * sizeof(float), (soup.vertices.size() - 1) / 3);
    rtcSetSharedGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, soup.indices.data(), 0,
                               3 * sizeof(unsigned), soup.indices.size() / 3);
    rtcSetGeometryOccludedFilterFunction(geometry, RefuseSelf);
    rtcCommitGeometry(geometry);
    rtcAttachGeometry(scene, geometry);
    rtcReleaseGeometry(geometry);
    rtcCommitScene(scene);
    return scene;
}

bool Occluded(RTCScene scene, SelfContext& context, float x, float y, float z)
{
    RTCRay ray;
    ray.org_x = x;
    ray.org_y = y;
    ray.org_z = z;
    ray.dir_x = 0.0f;
    ray.dir_y = 0.0f;
    ray.dir_z = 1.0f;
    ray.tnear = 0.0f;
    ray.tfar = std::numeric_limits<float>::infinity();
    ray.time = 0.0f;
    ray.mask = 0xFFFFFFFFu;
    ray.id = 0;
    ray.flags = 0;
    rtcOccluded1(scene, &context.context, &ray);
    return ray.tfar < 0.0f;
}

// Face by face: hidden when the centroid's ray and the three shrunk corners'
// rays are all blocked by another face.
std::vector<char> EmbreeHidden(RTCScene scene, const Soup& soup, int threads)
{
    const std::int64_t faces = std::int64_t(soup.indices.size() / 3);
    std::vector<char> hidden(std::size_t(faces), 0);
#pragma omp parallel num_threads(threads)
    {
        SelfContext context;
        rtcInitIntersectContext(&context.context);
#pragma omp for schedule(static)
        for (std::int64_t f = 0; f < faces; ++f)
        {
            context.self = unsigned(f);
            const float* c[3];
            for (int k = 0; k < 3; ++k)
                c[k] = soup.vertices.data() + 3 * std::size_t(soup.indices[std::size_t(3 * f + k)]);
            float m[3];
            for (int j = 0; j < 3; ++j)
                m[j] = (c[0][j] + c[1][j] + c[2][j]) / 3.0f;
            if (!Occluded(scene, context, m[0], m[1], m[2]))
                continue;
            bool covered = true;
            for (int k = 0; k < 3 && covered; ++k)
                covered = Occluded(scene, context, c[k][0] * 0.98f + m[0] * 0.02f, c[k][1] * 0.98f + m[1] * 0.02f,
                                   c[k][2] * 0.98f + m[2] * 0.02f);
            hidden[std::size_t(f)] = covered ? 1 : 0;
        }
    }
    return hidden;
}

// Out of line, so instruction counts can be taken of the timed part alone.
__attribute__((noinline)) RTCScene EmbreeBuildAndQuery(RTCDevice device, const Soup& soup, int threads,
                                                       std::vector<char>& hidden)
{
    RTCScene scene = BuildScene(device, soup);
    hidden = EmbreeHidden(scene, soup, threads);
    return scene;
}

void BM_EmbreeBuildAndOcclusion(benchmark::State& state)
{
    const int threads = int(state.range(0));
    const Soup& soup = SphereSoup();
    EmbreeDevice device(threads);
    std::vector<char> hidden;
    double ms = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        RTCScene scene = EmbreeBuildAndQuery(device.Get(), soup, threads, hidden);
        ms = Milliseconds(start);
        rtcReleaseScene(scene);
    }
    std::size_t count = 0, differs = 0;
    const std::set<std::uint32_t>& ours = OursOnOneThread();
    for (std::size_t f = 0; f < hidden.size(); ++f)
    {
        count += hidden[f] ? 1 : 0;
        differs += (hidden[f] != 0) != (ours.count(std::uint32_t(f)) != 0) ? 1 : 0;
    }
    Report(state, ms, count);
    state.counters["differs_from_ours"] = double(differs);
}
BENCHMARK(BM_EmbreeBuildAndOcclusion)->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
// The floor of the search as the fixed method gives it: the same grid (cells
// per side, cell of a point, every cell's faces in face order), the same
// point test and the same serial one-thread decision, on plain arrays (a
// face's corners copied from the soup, the grid as one offset and one index
// array) instead of OpenMesh and a list per cell.
namespace stripped
{
using V = OpenMesh::Vec3f;
using Tri = std::array<V, 3>;

std::int64_t CellOf(float value, float origin, float size, std::int64_t n)
{
    const float q = (value - origin) / size;
    if (!(q > 0.0f))
        return 0;
    if (q >= static_cast<float>(n - 1))
        return n - 1;
    return static_cast<std::int64_t>(q);
}

bool TakeCoverer(std::uint32_t a, std::uint32_t b, std::vector<std::int64_t>& coveredBy)
{
    for (std::int64_t c = coveredBy[b]; c >= 0; c = coveredBy[std::size_t(c)])
        if (c == std::int64_t(a))
            return false;
    if (coveredBy[a] < 0)
        coveredBy[a] = b;
    return true;
}

// Out of line, so instruction counts can be taken of it alone.
__attribute__((noinline)) std::set<std::uint32_t> Hidden(const Soup& soup, int threads)
{
    const std::int64_t faces = std::int64_t(soup.indices.size() / 3);
    std::vector<Tri> tri(static_cast<std::size_t>(faces));
    std::vector<Ardeval::OpenMeshTools::PointBelowTriangle> below(static_cast<std::size_t>(faces));
    float x0 = std::numeric_limits<float>::max(), y0 = x0, x1 = -x0, y1 = -x0;
    for (std::size_t i = 0; i + 1 < soup.vertices.size(); i += 3)
    {
        x0 = std::min(x0, soup.vertices[i]);
        x1 = std::max(x1, soup.vertices[i]);
        y0 = std::min(y0, soup.vertices[i + 1]);
        y1 = std::max(y1, soup.vertices[i + 1]);
    }
    const std::int64_t n = std::int64_t(Ardeval::OpenMeshTools::GetHiddenTriangleGridSize(std::uint64_t(faces)));
    const float w = (x1 - x0) / float(n), h = (y1 - y0) / float(n);
    std::vector<std::array<std::int64_t, 4>> range(static_cast<std::size_t>(faces));
#pragma omp parallel for schedule(static) num_threads(threads)
    for (std::int64_t f = 0; f < faces; ++f)
    {
        Tri& t = tri[std::size_t(f)];
        for (int k = 0; k < 3; ++k)
        {
            const float* v = soup.vertices.data() + 3 * std::size_t(soup.indices[std::size_t(3 * f + k)]);
            t[std::size_t(k)] = V(v[0], v[1], v[2]);
        }
        below[std::size_t(f)] = Ardeval::OpenMeshTools::PointBelowTriangle(t[0], t[1], t[2]);
        const float bx0 = std::min(t[0][0], std::min(t[1][0], t[2][0])), bx1 = std::max(t[0][0], std::max(t[1][0], t[2][0]));
        const float by0 = std::min(t[0][1], std::min(t[1][1], t[2][1])), by1 = std::max(t[0][1], std::max(t[1][1], t[2][1]));
        range[std::size_t(f)] = {CellOf(bx0, x0, w, n), CellOf(bx1, x0, w, n), CellOf(by0, y0, h, n), CellOf(by1, y0, h, n)};
    }
    // Offsets by a count per cell, then every cell's faces in face order; each thread its band of rows.
    std::vector<std::uint64_t> offset(std::size_t(n * n + 1), 0);
#pragma omp parallel num_threads(threads)
    {
        const std::int64_t t = omp_get_thread_num(), m = omp_get_num_threads();
        const std::int64_t first = n * t / m, last = n * (t + 1) / m;
        for (const auto& r : range)
            for (std::int64_t row = std::max(first, r[2]); row < std::min(last, r[3] + 1); ++row)
                for (std::int64_t c = r[0]; c <= r[1]; ++c)
                    ++offset[std::size_t(row * n + c + 1)];
    }
    for (std::size_t i = 1; i < offset.size(); ++i)
        offset[i] += offset[i - 1];
    std::vector<std::uint32_t> cell(offset.back());
#pragma omp parallel num_threads(threads)
    {
        const std::int64_t t = omp_get_thread_num(), m = omp_get_num_threads();
        const std::int64_t first = n * t / m, last = n * (t + 1) / m;
        std::vector<std::uint64_t> fill(offset.begin() + first * n, offset.begin() + last * n);
        for (std::size_t f = 0; f < range.size(); ++f)
        {
            const auto& r = range[f];
            for (std::int64_t row = std::max(first, r[2]); row < std::min(last, r[3] + 1); ++row)
                for (std::int64_t c = r[0]; c <= r[1]; ++c)
                    cell[fill[std::size_t((row - first) * n + c)]++] = std::uint32_t(f);
        }
    }
    // Every test point's first face above it, then the serial decision,
    // which goes on through the cell only when a covers that face.
    struct Hit
    {
        std::uint32_t face = 0xFFFFFFFFu, next = 0;
    };
    auto cellOf = [&](const V& p) { return std::size_t(CellOf(p[1], y0, h, n) * n + CellOf(p[0], x0, w, n)); };
    auto gather = [&](std::int64_t count, int per, std::vector<Hit>& out, auto pointOf) {
#pragma omp parallel for schedule(static, 2048) num_threads(threads)
        for (std::int64_t k = 0; k < count; ++k)
            for (int j = 0; j < per; ++j)
            {
                V p;
                const std::uint32_t a = pointOf(k, j, p);
                const std::size_t id = cellOf(p);
                for (std::uint64_t e = offset[id]; e < offset[id + 1]; ++e)
                {
                    const std::uint32_t b = cell[e];
                    if (b != a && below[b](p))
                    {
                        out[std::size_t(k * per + j)] = {b, std::uint32_t(e + 1 - offset[id])};
                        break;
                    }
                }
            }
    };
    std::vector<std::int64_t> coveredBy(static_cast<std::size_t>(faces), -1);
    auto decide = [&](const Hit& hit, auto pointOf, std::int64_t k, int j) {
        if (hit.face == 0xFFFFFFFFu)
            return false;
        V p;
        const std::uint32_t a = pointOf(k, j, p);
        if (TakeCoverer(a, hit.face, coveredBy))
            return true;
        const std::size_t id = cellOf(p);
        for (std::uint64_t e = offset[id] + hit.next; e < offset[id + 1]; ++e)
        {
            const std::uint32_t b = cell[e];
            if (b != a && below[b](p) && TakeCoverer(a, b, coveredBy))
                return true;
        }
        return false;
    };
    std::vector<Hit> hits(static_cast<std::size_t>(faces));
    const auto centre = [&](std::int64_t k, int, V& p) {
        const Tri& t = tri[std::size_t(k)];
        p = (t[0] + t[1] + t[2]) / 3.0f;
        return std::uint32_t(k);
    };
    gather(faces, 1, hits, centre);
    std::vector<std::uint32_t> middle;
    for (std::int64_t a = 0; a < faces; ++a)
        if (decide(hits[std::size_t(a)], centre, a, 0))
            middle.push_back(std::uint32_t(a));
    hits.assign(middle.size() * 3, Hit());
    const auto corner = [&](std::int64_t k, int j, V& p) {
        const Tri& t = tri[middle[std::size_t(k)]];
        p = t[std::size_t(j)] * 0.98f + ((t[0] + t[1] + t[2]) / 3.0f) * (1.0f - 0.98f);
        return middle[std::size_t(k)];
    };
    gather(std::int64_t(middle.size()), 3, hits, corner);
    std::set<std::uint32_t> result;
    for (std::size_t k = 0; k < middle.size(); ++k)
    {
        bool covered = true;
        for (int j = 0; j < 3 && covered; ++j)
            covered = decide(hits[k * 3 + std::size_t(j)], corner, std::int64_t(k), j);
        if (covered)
            result.insert(result.end(), middle[k]);
    }
    return result;
}
} // namespace stripped

void BM_StrippedFindHidden(benchmark::State& state)
{
    const Soup& soup = SphereSoup();
    std::set<std::uint32_t> found;
    double ms = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        std::set<std::uint32_t> result = stripped::Hidden(soup, int(state.range(0)));
        ms = Milliseconds(start);
        found.swap(result);
    }
    Report(state, ms, found.size());
    state.counters["differs_from_ours"] = double(found == OursOnOneThread() ? 0 : 1);
}
BENCHMARK(BM_StrippedFindHidden)->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
