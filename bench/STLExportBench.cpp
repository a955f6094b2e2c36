// The streaming binary STL writer and the primitives handlers of the mesh
// output on 10^6 triangles (a strip of a wavy surface). Items are triangles.
// The writer's counter "allocs" is the heap allocations of the whole write
// loop: it stays 0 however many facets go out, since the writer keeps only
// its count.
#include <qnArdevalCore/engine/qnPrimitivesHandler.h>
#include <qnArdevalCore/engine/qnvSTLExport.h>
#include <qnArdevalCore/triangulation/qnvCollectTriangle.h>

#include <mesh/qnTMesh.h>
#include <platform/Files.h>

#include <benchmark/benchmark.h>
#include <testsupport/AllocationCounting.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

QN_COUNTING_OPERATOR_NEW

namespace
{
using P = Ardeval::qnvSTLExport::Point;
constexpr int kTriangles = 1000000;
constexpr int kColumns = 1000;

P GridPoint(int i, int j)
{
    const float x = float(i) * 0.1f, y = float(j) * 0.1f;
    return P(x, y, std::sin(x) * std::cos(y));
}

// Triangle t of the strip: two per grid cell.
void Corners(int t, P& a, P& b, P& c)
{
    const int cell = t / 2, i = cell % kColumns, j = cell / kColumns;
    if (t % 2 == 0)
    {
        a = GridPoint(i, j);
        b = GridPoint(i + 1, j);
        c = GridPoint(i, j + 1);
    }
    else
    {
        a = GridPoint(i + 1, j);
        b = GridPoint(i + 1, j + 1);
        c = GridPoint(i, j + 1);
    }
}

std::wstring TempFile()
{
    const std::string path = platform::TempFolder() + "/stl-bench-" + std::to_string(::getpid()) + ".stl";
    return std::wstring(path.begin(), path.end());
}

void BM_STLExportAddTriangle(benchmark::State& state)
{
    const std::wstring file = TempFile();
    std::vector<P> corners(3 * kTriangles);
    for (int t = 0; t < kTriangles; ++t)
        Corners(t, corners[3 * t], corners[3 * t + 1], corners[3 * t + 2]);
    double allocations = 0;
    for (auto _ : state)
    {
        Ardeval::qnvSTLExport writer(file);
        writer.SetScale(2.0f, 2.0f, 1.0f);
        writer.SetOffset(10.0f, 0.0f, 0.0f);
        {
            const testsupport::AllocationCounter counter;
            for (int t = 0; t < kTriangles; ++t)
                writer.AddTriangle(corners[3 * t], corners[3 * t + 1], corners[3 * t + 2]);
            allocations += double(counter.Count());
        }
        writer.Close();
    }
    state.counters["allocs"] = benchmark::Counter(allocations, benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * kTriangles);
    std::remove(std::string(file.begin(), file.end()).c_str());
}
BENCHMARK(BM_STLExportAddTriangle)->Unit(benchmark::kMillisecond);

// A collect triangle whose builder holds the strip's triangles.
std::unique_ptr<Ardeval::qnvCollectTriangle> Primitives()
{
    auto primitives = std::make_unique<Ardeval::qnvCollectTriangle>();
    Brenvik::BuildCubeTrianglesTriangleList& list = primitives->builder.GetTriangleList();
    for (int t = 0; t < kTriangles; ++t)
    {
        P c[3];
        Corners(t, c[0], c[1], c[2]);
        Brenvik::CubeTriangle& triangle = list.AppendTriangle();
        for (int k = 0; k < 3; ++k)
        {
            float* p = triangle.vertices[k].position;
            p[0] = c[k].x;
            p[1] = c[k].y;
            p[2] = c[k].z;
        }
    }
    return primitives;
}

void BM_STLWriterPrimitivesHandler(benchmark::State& state)
{
    const std::wstring file = TempFile();
    const std::unique_ptr<Ardeval::qnvCollectTriangle> primitives = Primitives();
    for (auto _ : state)
    {
        Ardeval::qnSTLWriterPrimitivesHandler handler(file);
        handler.HandlePrimitives(*primitives);
        handler.Close();
    }
    state.SetItemsProcessed(state.iterations() * kTriangles);
    std::remove(std::string(file.begin(), file.end()).c_str());
}
BENCHMARK(BM_STLWriterPrimitivesHandler)->Unit(benchmark::kMillisecond);

// Collecting the primitives, then joining them into an indexed float mesh.
void BM_MeshPrimitivesHandler(benchmark::State& state)
{
    const std::unique_ptr<Ardeval::qnvCollectTriangle> primitives = Primitives();
    for (auto _ : state)
    {
        Ardeval::qnMeshPrimitivesHandler handler;
        handler.HandlePrimitives(*primitives);
        cadcam::qnTMesh<float> mesh(measures::qnUnitsFactory::Units(1));
        Ardeval::qnMeshPrimitivesHandler::FillMesh(handler, mesh);
        benchmark::DoNotOptimize(mesh.GetNumberOfPoints());
    }
    state.SetItemsProcessed(state.iterations() * kTriangles);
}
BENCHMARK(BM_MeshPrimitivesHandler)->Unit(benchmark::kMillisecond);
} // namespace
