// The decimator check's meshes: each built here from its closed-form surface
// (or cut through the engine and taken from its STL export), written with
// the library's STL writer and read back with the reader the check uses.
// The checks themselves do not run here, so that a fault of the library
// shows in the test program.
#include "DecimatorTestSamples.h"

#include <ArdevalTesting/ArdevalTestHelpers.h>

#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalUtil/qnvMeshStatistics.h>

#include <mesh/qnSTLReader.h>
#include <mesh/qnSTLWriter.h>
#include <mesh/qnTMesh.h>
#include <misc/qnFileName.h>
#include <testsupport/SphereMeshes.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace DecimatorSamples
{
namespace
{
namespace fs = std::filesystem;
using Mesh = cadcam::qnTMesh<float>;
using P3 = cadcam::qnTPoint3d<float>;
using Corners = std::array<std::uint32_t, 3>;

const double kPi = 3.14159265358979323846;

// Points in double until written; a coordinate within 1e-9 of 0 is 0, so
// that no corner prints as -0 beside a +0 twin.
struct Builder
{
    std::vector<std::array<double, 3>> points;
    std::vector<Corners> triangles;

    std::uint32_t Add(double x, double y, double z)
    {
        const auto snap = [](double v) { return std::fabs(v) < 1e-9 ? 0.0 : v; };
        points.push_back({snap(x), snap(y), snap(z)});
        return static_cast<std::uint32_t>(points.size() - 1);
    }
    void Triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) { triangles.push_back({a, b, c}); }
    // a, b, c, d counter-clockwise seen from outside.
    void Quad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d)
    {
        Triangle(a, b, c);
        Triangle(a, c, d);
    }

    Mesh ToMesh() const
    {
        Mesh::PointVector p;
        p.reserve(points.size());
        for (const auto& q : points)
            p.push_back(P3(float(q[0]), float(q[1]), float(q[2])));
        Mesh::TriangleVector t;
        t.reserve(triangles.size());
        for (const Corners& c : triangles)
        {
            const auto& a = points[c[0]];
            const auto& b = points[c[1]];
            const auto& d = points[c[2]];
            const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            const double w[3] = {d[0] - a[0], d[1] - a[1], d[2] - a[2]};
            double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
            const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            if (length > 0)
                for (double& v : n)
                    v /= length;
            t.push_back(Mesh::TriangleVector::value_type(c[0], c[1], c[2],
                                                         P3(float(n[0]), float(n[1]), float(n[2]))));
        }
        return Mesh(p, t, measures::qnUnitsFactory::Millimeters);
    }
};

// The geodesic sphere of radius 2 at frequency 32: 20 * 32^2 faces. Small
// enough that growths of the splitter's 0.01 mm distance budget cover most
// of it; smaller ones make the decimation collapse for seconds.
Builder Icosphere()
{
    Builder b;
    const sphere_test::MeshPointer sphere = sphere_test::GeodesicSphere(2.0, 32);
    for (const auto& p : sphere->GetPoints())
        b.Add(p.x, p.y, p.z);
    for (const auto& t : sphere->GetTriangles())
        b.Triangle(t.indices[0], t.indices[1], t.indices[2]);
    return b;
}

// Radii 1 and 0.3 about z, 80 steps each way.
Builder Torus()
{
    Builder b;
    constexpr int n = 80;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
        {
            const double u = 2 * kPi * i / n;
            const double v = 2 * kPi * j / n;
            const double ring = 1 + 0.3 * std::cos(v);
            b.Add(ring * std::cos(u), ring * std::sin(u), 0.3 * std::sin(v));
        }
    const auto at = [](int i, int j) { return std::uint32_t((i % n) * n + (j % n)); };
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            b.Quad(at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
    return b;
}

// Radius 0.5 and height 1 about z: 100 steps around, 19 bands, a fan per cap.
Builder CappedCylinder()
{
    Builder b;
    constexpr int n = 100;
    const int bands = 19;
    for (int j = 0; j <= bands; ++j)
        for (int i = 0; i < n; ++i)
        {
            const double u = 2 * kPi * i / n;
            b.Add(0.5 * std::cos(u), 0.5 * std::sin(u), 1.0 * j / bands);
        }
    const auto at = [](int i, int j) { return std::uint32_t(j * n + (i % n)); };
    for (int j = 0; j < bands; ++j)
        for (int i = 0; i < n; ++i)
            b.Quad(at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
    const std::uint32_t bottom = b.Add(0, 0, 0);
    const std::uint32_t top = b.Add(0, 0, 1);
    for (int i = 0; i < n; ++i)
    {
        b.Triangle(bottom, at(i + 1, 0), at(i, 0));
        b.Triangle(top, at(i, bands), at(i + 1, bands));
    }
    return b;
}

// 100 x 100 cells over 50 x 50 mm with bumps of up to 2 mm; the border stays open.
Builder HeightField()
{
    Builder b;
    constexpr int n = 100;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
        {
            const double x = 0.5 * i;
            const double y = 0.5 * j;
            b.Add(x, y, 1.2 * std::sin(x / 4) * std::cos(y / 6) + 0.8 * std::sin((x + y) / 9));
        }
    const auto at = [](int i, int j) { return std::uint32_t(j * (n + 1) + i); };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            b.Quad(at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
    return b;
}

// A 10 mm cube: two triangles per side.
Builder Cube()
{
    Builder b;
    for (int k = 0; k < 8; ++k)
        b.Add(k & 1 ? 10 : 0, k & 2 ? 10 : 0, k & 4 ? 10 : 0);
    b.Quad(0, 2, 3, 1); // z = 0
    b.Quad(4, 5, 7, 6); // z = 10
    b.Quad(0, 1, 5, 4); // y = 0
    b.Quad(2, 6, 7, 3); // y = 10
    b.Quad(0, 4, 6, 2); // x = 0
    b.Quad(1, 3, 7, 5); // x = 10
    return b;
}

// A 20 x 20 x 10 mm three-direction block with a ball-end pocket and an
// end-mill step, exported through the engine's STL export at 0.01 mm.
void WriteCutStock(const fs::path& file)
{
    using Frame = MATH::Frame<float>;
    Ardeval::qnvEngine engine;
    engine.SetPrecision(0.25f);
    engine.ForceDataModel(3);
    engine.SetStockCube(P3(0, 0, 0), P3(20, 20, 10), P3(0, 0, 0), P3(0, 0, 0));
    const MATH::Quaternion<float> up = MATH::QuaternionFromDirectionAndSpin(P3(0, 0, 1), 0.0f);
    const auto cut = [&engine, &up](const std::vector<P3>& path)
    {
        for (std::size_t i = 1; i < path.size(); ++i)
            engine.Cut(Frame(path[i - 1], up), Frame(path[i], up));
    };
    engine.SetTool(ArdevalTesting::MakeBallMill(6, 30), 1);
    cut({P3(6, 6, 12), P3(6, 6, 7), P3(14, 6, 7), P3(14, 9, 7), P3(6, 9, 7), P3(6, 9, 12)});
    engine.SetTool(ArdevalTesting::MakeEndMill(4, 30), 1);
    cut({P3(-5, 16, 14), P3(-5, 16, 7), P3(25, 16, 7), P3(25, 16, 14)});
    engine.GetMesh(misc::qnstring(file.string()), 0.01f);
}

struct Expected
{
    // 0 when the recipe does not fix it.
    std::uint64_t triangles = 0;
    // Open edges of a mesh with a free border; -1 for a closed mesh.
    std::int64_t openEdges = -1;
};

void Check(const fs::path& file, const Expected& expected)
{
    const std::string name = file.filename().string();
    const auto require = [&name](bool condition, const std::string& property)
    {
        if (!condition)
            throw std::runtime_error("decimator sample " + name + ": " + property);
    };
    Mesh mesh(measures::qnUnitsFactory::Millimeters);
    cadcam::STLHeaderColor colour;
    cadcam::ReadMeshFromSTLFile<float>(qnFileName(misc::qnstring(file.string())), mesh, colour, true, true);
    const Ardeval::SimpleChangeableMesh::MeshStatistics stats(mesh);
    const std::uint64_t triangles = stats.triangles.numTriangles;
    require(expected.triangles == 0 || triangles == expected.triangles,
            std::to_string(expected.triangles) + " triangles expected, read " + std::to_string(triangles));
    require(triangles > 0, "no triangle read back");
    require(stats.triangles.numDegeneratedTriangles == 0, "degenerate triangles");
    require(stats.edges.numIrregularEdges == 0,
            std::to_string(stats.edges.numIrregularEdges) + " irregular edges");
    const std::int64_t open = static_cast<std::int64_t>(stats.edges.numUnmatchedEdges);
    if (expected.openEdges < 0)
        require(open == 0, std::to_string(open) + " open edges in a closed mesh");
    else
        require(open == expected.openEdges,
                std::to_string(expected.openEdges) + " open edges expected, found " + std::to_string(open));
}

void WriteMesh(const fs::path& file, const Builder& builder, bool binary)
{
    cadcam::WriteMeshToSTLFile<float>(qnFileName(misc::qnstring(file.string())), builder.ToMesh(), binary,
                                      false, true);
}
} // namespace

void WriteDecimatorTestSamples(const fs::path& samples)
{
    const fs::path folder = samples / "DecimatorTest";
    fs::create_directories(folder);
    struct Recipe
    {
        const char* fileName;
        std::function<Builder()> build;
        bool binary;
        Expected expected;
    };
    const Recipe recipes[] = {
        {"icosphere.stl", Icosphere, true, {20480, -1}},
        {"torus.stl", Torus, true, {12800, -1}},
        {"capped_cylinder.stl", CappedCylinder, false, {4000, -1}},
        {"height_field_open.stl", HeightField, true, {20000, 400}},
        {"cube.stl", Cube, true, {12, -1}},
    };
    for (const Recipe& recipe : recipes)
    {
        WriteMesh(folder / recipe.fileName, recipe.build(), recipe.binary);
        Check(folder / recipe.fileName, recipe.expected);
    }
    const fs::path cutStock = folder / "cut_stock.stl";
    WriteCutStock(cutStock);
    Check(cutStock, Expected{});
}
} // namespace DecimatorSamples
