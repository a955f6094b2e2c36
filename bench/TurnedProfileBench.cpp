// A turned shaft leaving the rotational field. The field: 200 mm along X at
// 0.2 mm (1,001 radial nails) with radii 0 to 71 mm at 0.2 mm (356 axial
// nails: the parallel write-back needs rows up to the stock's corner
// radius), cut by contour cuts into a stepped shaft (diameters 100, 80 and
// 60 mm, a groove, a 2 mm chamfer, a 5 mm fillet), every radial nail marked
// changed; the stock: a cylinder of 100 mm diameter, 200 mm long, at 0.2 mm
// (about 1.25 million nails).
//
// Cases: the write-back into the two ortho surfaces and into the parallel
// surface on 1, 4 and 8 threads, and beside each the yardstick, the plain
// per-nail method (every nail crossed analytically with the extracted
// profile polygon and its air subtracted, no snapping, no stamps) on the
// same threads; the linearized and the arc-fitted extraction; the export
// into an STL file and into a mesh (48 segments), and the yardstick of raw
// write bandwidth (the same facets from a prepared array in one fwrite).
#include "MeshBytesHash.h"
#include "ParallelTurningScope.h"
#include "turning/MillTurnStockSupport.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/stock/qnvIntervalContext.h>
#include <qnArdevalCore/turning/qnvConvertRotationalTo3d.h>
#include <qnArdevalCore/turning/qnvRotationalField.h>
#include <qnArdevalCore/turning/qnvRotationalFieldContourCuts.h>
#include <qnArdevalCore/turning/qnvRotationalFieldSTLConverter.h>
#include <qnArdevalCore/turning/qnvRotationalProfileExtraction.h>

#include <cadcam/qn2dArc.h>
#include <cadcam/qn2dLine.h>

#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <initializer_list>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
using namespace Ardeval;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;
using P2 = cadcam::qnTPoint2d<double>;

constexpr float kSpacing = 0.2f;

cadcam::qn2dContour<double> Polygon(const std::vector<P2>& points)
{
    cadcam::qn2dContour<double> c;
    for (std::size_t k = 0; k < points.size(); ++k)
        c.AddGeometry(cadcam::qn2dContour<double>::GeometryPointer(
            new cadcam::qn2dLine<double>(points[k], points[(k + 1) % points.size()])));
    return c;
}

// The shaft's cuts in (x, r): down to 40 from x = -40 with a 5 mm fillet in
// the inner corner, down to 30 from x = 30, a groove, a chamfer at the end.
std::vector<cadcam::qn2dContour<double>> ShaftCuts()
{
    std::vector<cadcam::qn2dContour<double>> cuts;
    {
        cadcam::qn2dContour<double> c;
        const auto line = [&c](P2 a, P2 b)
        { c.AddGeometry(cadcam::qn2dContour<double>::GeometryPointer(new cadcam::qn2dLine<double>(a, b))); };
        line(P2(101, 40), P2(101, 52));
        line(P2(101, 52), P2(-40, 52));
        line(P2(-40, 52), P2(-40, 45));
        c.AddGeometry(cadcam::qn2dContour<double>::GeometryPointer(new cadcam::qn2dArc<double>(P2(-35, 45), 5.0, 180.0, 90.0)));
        line(P2(-35, 40), P2(101, 40));
        cuts.push_back(c);
    }
    cuts.push_back(Polygon({P2(30, 30), P2(101, 30), P2(101, 41), P2(30, 41)}));
    cuts.push_back(Polygon({P2(-70, 44), P2(-60, 44), P2(-60, 52), P2(-70, 52)}));
    cuts.push_back(Polygon({P2(97.4, 30.5), P2(100.4, 27.5), P2(100.4, 30.5)}));
    return cuts;
}

std::unique_ptr<qnvRotationalField> MakeShaft(std::vector<bool>& changedOrtho)
{
    auto field = std::make_unique<qnvRotationalField>(Scaling(1001, kSpacing, 200.0f, -100.0f), 0.0f,
                                                      Scaling(356, kSpacing, 71.0f, 0.0f), 0.0f);
    for (int i = 0; i < 1001; ++i)
    {
        const float x = -100.0f + kSpacing * float(i);
        if (x < -99.9f || x > 99.9f)
            field->radialNails->GetNail(i).clear();
        else
            field->radialNails->GetNail(i).ClipToRange(0.0f, 50.0f);
    }
    for (int j = 0; j < 356; ++j)
    {
        if (kSpacing * float(j) >= 50.0f)
            field->axialNails->GetNail(j).clear();
        else
            field->axialNails->GetNail(j).ClipToRange(-99.9f, 99.9f);
    }
    std::vector<bool> parallel;
    changedOrtho.assign(1001, false);
    MoveStampInfo stamp;
    stamp.move = 1;
    for (const auto& cut : ShaftCuts())
        CutRotationalFieldWithContour(cut, stamp, *field, false, qnvIntervalContext(), changedOrtho, parallel);
    std::fill(changedOrtho.begin(), changedOrtho.end(), true);
    return field;
}

struct Scene
{
    std::unique_ptr<qnvExtFieldWorkpiece> stock;
    std::unique_ptr<qnvRotationalField> shaft;
    std::vector<bool> changedOrtho;
    // The stock's nails as made, per surface.
    std::vector<std::vector<qnvSurfaceElementList>> saved;
    // The extracted outline, for the plain method.
    std::vector<std::vector<cadcam::qnTPoint2d<float>>> outline;

    static Scene& Get()
    {
        static Scene scene = Make();
        return scene;
    }
    static Scene Make()
    {
        Scene s;
        s.stock = millturn::MakeStock({-100.0, -50.0, -50.0}, {100.0, 50.0, 50.0}, kSpacing,
                                      millturn::AxisCylinder(0, 50.0, -99.9, 99.9));
        s.shaft = MakeShaft(s.changedOrtho);
        for (int d = 0; d < 3; ++d)
        {
            const qnvListSurface& surface = s.stock->GetSurface(d);
            std::vector<qnvSurfaceElementList> nails;
            for (int j = 0; j < surface.GetCountV(); ++j)
                for (int i = 0; i < surface.GetCountU(); ++i)
                    nails.push_back(*surface.GetNail(i, j));
            s.saved.push_back(std::move(nails));
        }
        const std::int32_t range[4] = {0, 1001, 0, 356};
        const auto lines = qnvRotationalProfileExtraction::ExtractLinearizedProfile(*s.shaft, range, 0.01f, 0.9f, false);
        for (const auto& line : *lines)
            s.outline.emplace_back(line.GetPoints().begin(), line.GetPoints().end());
        return s;
    }
    void Restore(int d)
    {
        qnvListSurface& surface = stock->GetSurface(d);
        std::size_t k = 0;
        for (int j = 0; j < surface.GetCountV(); ++j)
            for (int i = 0; i < surface.GetCountU(); ++i)
                *surface.GetNailForWrite(i, j) = saved[std::size_t(d)][k++];
    }
};

struct Threads : ParallelTurningScope
{
    explicit Threads(int count) : ParallelTurningScope(count > 1, count) {}
};

// FNV-1a over bytes, and over every element of the surfaces (field by
// field, no padding): a road that keeps its results keeps its hash.
struct Fnv
{
    std::uint64_t h = 0xcbf29ce484222325ull;
    void Mix(const void* data, std::size_t bytes)
    {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < bytes; ++i)
            h = (h ^ p[i]) * 1099511628211ull;
    }
    template <class T> void Value(const T& v) { Mix(&v, sizeof v); }
};

std::string SurfacesHash(qnvExtFieldWorkpiece& stock, std::initializer_list<int> directions)
{
    Fnv f;
    for (const int d : directions)
    {
        const qnvListSurface& surface = stock.GetSurface(d);
        for (int j = 0; j < surface.GetCountV(); ++j)
            for (int i = 0; i < surface.GetCountU(); ++i)
            {
                const qnvSurfaceElementList& nail = *surface.GetNail(i, j);
                f.Value(nail.size());
                for (const qnvSurfaceElement& e : nail)
                {
                    const qnvVertexData& v = e.vertexData;
                    f.Value(e.height);
                    f.Value(v.deviation);
                    f.Mix(v.normal, sizeof v.normal);
                    f.Value(v.stamp);
                    f.Value(v.chunkId);
                    f.Value(v.flag0);
                    f.Value(v.flag1);
                    f.Value(v.flag2);
                    f.Value(v.auxId);
                }
            }
    }
    char text[32];
    std::snprintf(text, sizeof text, "%016" PRIx64, f.h);
    return text;
}

// The radii (across = radius, along = x) where the line r = R or x = X of
// the (x, r) plane crosses the outline, sorted: the material intervals are
// pairs of them.
void Crossings(const std::vector<std::vector<cadcam::qnTPoint2d<float>>>& outline, bool alongAxis, double at,
               std::vector<double>& out)
{
    out.clear();
    for (const auto& line : outline)
        for (std::size_t k = 1; k < line.size(); ++k)
        {
            const double a0 = alongAxis ? line[k - 1].y : line[k - 1].x, a1 = alongAxis ? line[k].y : line[k].x;
            const double b0 = alongAxis ? line[k - 1].x : line[k - 1].y, b1 = alongAxis ? line[k].x : line[k].y;
            if ((a0 <= at) == (a1 <= at))
                continue;
            out.push_back(b0 + (at - a0) * (b1 - b0) / (a1 - a0));
        }
    std::sort(out.begin(), out.end());
}

// Subtracts the complement of the material intervals [m0, m1], [m2, m3]...
// of the nail (world, base offset given) within [lo, hi].
void SubtractAir(qnvSurfaceElementList& nail, float base, const std::vector<std::pair<double, double>>& material,
                 double lo, double hi)
{
    double from = lo;
    for (const auto& m : material)
    {
        if (m.first > from)
            nail.SubtractRange(float(from) - base, float(m.first) - base);
        from = std::max(from, m.second);
    }
    if (hi > from)
        nail.SubtractRange(float(from) - base, float(hi) - base);
}

// The ortho surfaces (Z nails at (x, y), Y nails at (z, x)).
void PlainOrtho(Scene& s)
{
    for (const int d : {2, 1})
    {
        qnvListSurface& surface = s.stock->GetSurface(d);
        const float base = surface.GetBaseOffset();
        const bool xFirst = d == 2;
        const int nx = xFirst ? surface.GetCountU() : surface.GetCountV();
        const int ne = xFirst ? surface.GetCountV() : surface.GetCountU();
#pragma omp parallel for schedule(dynamic, 1)
        for (int ix = 0; ix < nx; ++ix)
        {
            std::vector<double> radii;
            std::vector<std::pair<double, double>> material;
            const Scaling& sx = xFirst ? surface.GetScalingU() : surface.GetScalingV();
            const Scaling& se = xFirst ? surface.GetScalingV() : surface.GetScalingU();
            Crossings(s.outline, false, sx.origin + double(ix) * sx.spacing, radii);
            for (int ie = 0; ie < ne; ++ie)
            {
                const double e = se.origin + double(ie) * se.spacing;
                material.clear();
                // Each radius interval [r0, r1] is the ring |t| in [sqrt(r0^2 - e^2), sqrt(r1^2 - e^2)].
                std::vector<std::pair<double, double>> upper;
                for (std::size_t k = 0; k + 1 < radii.size(); k += 2)
                {
                    const double r0 = radii[k], r1 = radii[k + 1];
                    if (r1 <= std::fabs(e))
                        continue;
                    const double t1 = std::sqrt(r1 * r1 - e * e);
                    const double t0 = r0 > std::fabs(e) ? std::sqrt(r0 * r0 - e * e) : 0.0;
                    upper.emplace_back(t0, t1);
                }
                for (auto it = upper.rbegin(); it != upper.rend(); ++it)
                    material.emplace_back(-it->second, -it->first);
                for (const auto& u : upper)
                    material.emplace_back(u.first, u.second);
                qnvSurfaceElementList& nail = xFirst ? *surface.GetNailForWrite(ix, ie) : *surface.GetNailForWrite(ie, ix);
                SubtractAir(nail, base, material, -80.0, 80.0);
            }
        }
    }
}

void PlainParallel(Scene& s)
{
    qnvListSurface& surface = s.stock->GetSurface(0);
    const float base = surface.GetBaseOffset();
#pragma omp parallel for schedule(dynamic, 1)
    for (int j = 0; j < surface.GetCountV(); ++j)
    {
        std::vector<double> xs;
        std::vector<std::pair<double, double>> material;
        for (int i = 0; i < surface.GetCountU(); ++i)
        {
            const double y = surface.GetScalingU().origin + double(i) * surface.GetScalingU().spacing;
            const double z = surface.GetScalingV().origin + double(j) * surface.GetScalingV().spacing;
            Crossings(s.outline, true, std::hypot(y, z), xs);
            material.clear();
            for (std::size_t k = 0; k + 1 < xs.size(); k += 2)
                material.emplace_back(xs[k], xs[k + 1]);
            SubtractAir(*surface.GetNailForWrite(i, j), base, material, -101.0, 101.0);
        }
    }
}

// range(0): threads; range(1): 0 the write-back, 1 the plain method.
void OrthoWriteBackBench(benchmark::State& state)
{
    Scene& s = Scene::Get();
    const Threads threads(int(state.range(0)));
    for (auto _ : state)
    {
        state.PauseTiming();
        s.Restore(1);
        s.Restore(2);
        std::vector<bool> changed = s.changedOrtho;
        qnvTransferAdapters adapters = qnvTransferAdapters::Create(*s.stock, 0);
        state.ResumeTiming();
        if (state.range(1) == 0)
        {
            bool a = false, b = false;
            SubtractInvertedRotational_From3d_YorZNails(a, *s.shaft->radialNails, adapters.orthoFirst, 0.01f, changed);
            SubtractInvertedRotational_From3d_YorZNails(b, *s.shaft->radialNails, adapters.orthoSecond, 0.01f,
                                                        changed);
        }
        else
            PlainOrtho(s);
    }
    state.SetLabel(SurfacesHash(*s.stock, {1, 2}));
    state.counters["nails/s"] = benchmark::Counter(double(s.saved[1].size() + s.saved[2].size()),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}

void ParallelWriteBackBench(benchmark::State& state)
{
    Scene& s = Scene::Get();
    const Threads threads(int(state.range(0)));
    for (auto _ : state)
    {
        state.PauseTiming();
        s.Restore(0);
        qnvTransferAdapters adapters = qnvTransferAdapters::Create(*s.stock, 0);
        state.ResumeTiming();
        if (state.range(1) == 0)
        {
            bool c = false;
            SubtractInvertedRotational_From3d_XNails(c, *s.shaft->radialNails, *s.shaft->axialNails,
                                                     adapters.parallel, 0.01f);
        }
        else
            PlainParallel(s);
    }
    state.SetLabel(SurfacesHash(*s.stock, {0}));
    state.counters["nails/s"] =
        benchmark::Counter(double(s.saved[0].size()), benchmark::Counter::kIsIterationInvariantRate);
}

const std::int32_t kWhole[4] = {0, 1001, 0, 356};

void ExtractLinearizedBench(benchmark::State& state)
{
    Scene& s = Scene::Get();
    std::size_t points = 0;
    for (auto _ : state)
    {
        const auto lines = qnvRotationalProfileExtraction::ExtractLinearizedProfile(*s.shaft, kWhole, 0.01f, 0.9f, false);
        points = 0;
        for (const auto& l : *lines)
            points += l.size();
    }
    state.counters["points"] = double(points);
}

void ExtractProfileBench(benchmark::State& state)
{
    Scene& s = Scene::Get();
    std::size_t elements = 0;
    for (auto _ : state)
    {
        const auto contours = qnvRotationalProfileExtraction::ExtractProfile(*s.shaft, kWhole, 0.01f, 0.9f);
        elements = 0;
        for (const auto& c : *contours)
            elements += c.size();
    }
    state.counters["elements"] = double(elements);
}

std::string TempFile(const char* name)
{
    return "/tmp/turned_profile_bench_" + std::to_string(getpid()) + "_" + name + ".stl";
}

std::uint32_t g_facets = 0;

void SaveSTLFileBench(benchmark::State& state)
{
    Scene& s = Scene::Get();
    const std::string path = TempFile("export");
    const misc::qnstring name(std::wstring(path.begin(), path.end()));
    for (auto _ : state)
        qnvRotationalFieldSTLConverter::SaveSTL(*s.shaft, 0, name, 0.9f, 48);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    Fnv hash;
    if (f != nullptr)
    {
        std::vector<unsigned char> bytes(1 << 16);
        for (std::size_t n; (n = std::fread(bytes.data(), 1, bytes.size(), f)) > 0;)
            hash.Mix(bytes.data(), n);
        std::fseek(f, 80, SEEK_SET);
        if (std::fread(&g_facets, 4, 1, f) != 1)
            g_facets = 0;
        std::fclose(f);
    }
    char text[32];
    std::snprintf(text, sizeof text, "%016" PRIx64, hash.h);
    state.SetLabel(text);
    std::remove(path.c_str());
    state.counters["facets"] = double(g_facets);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * (84 + 50 * std::int64_t(g_facets)));
}

void SaveSTLMeshBench(benchmark::State& state)
{
    Scene& s = Scene::Get();
    std::size_t triangles = 0;
    for (auto _ : state)
    {
        misc::qnAutoPointer<cadcam::qnTMesh<float>> mesh;
        qnvRotationalFieldSTLConverter::SaveSTL(*s.shaft, 0, mesh, 0.9f, 48);
        triangles = mesh->GetNumberOfTriangles();
    }
    state.counters["triangles"] = double(triangles);
    misc::qnAutoPointer<cadcam::qnTMesh<float>> mesh;
    qnvRotationalFieldSTLConverter::SaveSTL(*s.shaft, 0, mesh, 0.9f, 48);
    const std::uint64_t hash = benchhash::MeshBytesHash(*mesh, benchhash::Normals::Hashed);
    char text[32];
    std::snprintf(text, sizeof text, "%016" PRIx64, hash);
    state.SetLabel(text);
}

// The same bytes as the file export (its facet count measured there) from
// one prepared array in one fwrite.
void RawWriteBench(benchmark::State& state)
{
    if (g_facets == 0)
    {
        state.SkipWithError("run after SaveSTLFileBench");
        return;
    }
    std::vector<char> bytes(84 + 50 * std::size_t(g_facets), 1);
    const std::string path = TempFile("raw");
    for (auto _ : state)
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    std::remove(path.c_str());
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}

// The floor of the export's file handling: the same bytes from a prepared
// array written as the engine's writer commits a file (a new file beside
// the target in 64 KiB writes, synced, closed and renamed over it), so that
// nothing is lost when the write fails.
void RawWriteCommittedBench(benchmark::State& state)
{
    if (g_facets == 0)
    {
        state.SkipWithError("run after SaveSTLFileBench");
        return;
    }
    std::vector<char> bytes(84 + 50 * std::size_t(g_facets), 1);
    const std::string path = TempFile("committed");
    const std::string part = path + ".part";
    for (auto _ : state)
    {
        const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0)
        {
            state.SkipWithError("cannot create the file");
            break;
        }
        bool ok = true;
        for (std::size_t at = 0; at < bytes.size() && ok; at += 1 << 16)
        {
            const std::size_t n = std::min<std::size_t>(1 << 16, bytes.size() - at);
            ok = ::write(fd, bytes.data() + at, n) == static_cast<ssize_t>(n);
        }
        ok = ::fsync(fd) == 0 && ok;
        ok = ::close(fd) == 0 && ok;
        if (!ok || std::rename(part.c_str(), path.c_str()) != 0)
        {
            state.SkipWithError("write failed");
            break;
        }
    }
    std::remove(part.c_str());
    std::remove(path.c_str());
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}
} // namespace

BENCHMARK(OrthoWriteBackBench)->ArgsProduct({{1, 4, 8}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ParallelWriteBackBench)->ArgsProduct({{1, 4, 8}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ExtractLinearizedBench)->Unit(benchmark::kMillisecond);
BENCHMARK(ExtractProfileBench)->Unit(benchmark::kMillisecond);
BENCHMARK(SaveSTLFileBench)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RawWriteBench)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RawWriteCommittedBench)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SaveSTLMeshBench)->Unit(benchmark::kMillisecond);
