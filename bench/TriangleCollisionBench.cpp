// Triangles of a collision mesh against the three-direction stock of the
// 1,000-move pocket (data model 3, 1001 x 1001 x 201 nails): a sphere of
// 100,000 triangles (radius 10) dipping 0.3 mm into the pocket floor,
// safety distance 0.5, in the projection and the distance mode and for the
// three kinds of query, beside the exhaustive loop over every material
// interval of every nail near each triangle, and the region form over the
// sphere's box with its candidate blocks. Then the mesh decomposition of
// two 100,000-triangle solids beside FCL's OBBRSS tree build.
#include "ClosedMeshShapes.h"
#include "PocketEngine.h"

#include <qnArdevalCore/chunks/qnvChunkDetection.h>
#include <qnArdevalCore/collision/TMeshDecomposition.h>
#include <qnArdevalCore/collision/qnvTriangleCollisionChecker.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvNailGroupField2d.h>
#include <SolidIntersection/Intersectors/qnvIntersectionStructure.h>

#include <cadcam/qnWildMagicAdapters.h>

#include <fcl/geometry/bvh/BVH_model.h>
#include <fcl/math/bv/OBBRSS.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace Ardeval;
using Point = cadcam::qnTPoint3d<float>;
using Checker = qnvTriangleCollisionChecker;
using closed_mesh_shapes::Mesh;

// Builds one scene on first use, the cut pocket and the sphere's triangles, and lets three
// benchmarks query it: the plain check, the check restricted to a region, and a brute-force loop
// as the yardstick. Each reports triangles per second and a contact count. The second half feeds
// one bracket and one holder mesh to two tree or box builders, so that their times refer to the
// same input. Scene and meshes are prepared outside the timed loops and shared between cases, so
// no case may alter them. The safety distance here serves the checks, the region box and the
// brute-force loop alike.
constexpr float kSafety = 0.5f;

std::unique_ptr<qnvEngine> CutPocket()
{
    auto engine = pocketengine::CutPocket("TriangleCollisionBench");
    engine->OnSimulationEnded();
    return engine;
}

// Members are initialised in the order declared, so the engine must stay ahead of the stock, which
// refers to the workpiece the engine holds. The cast throws std::bad_cast if that workpiece is of
// another type. The detection and the move list live here because queries are given their
// addresses.
struct Scene
{
    std::unique_ptr<qnvEngine> engine = CutPocket();
    qnvExtFieldWorkpiece& stock = dynamic_cast<qnvExtFieldWorkpiece&>(*engine->GetWorkpiece());
    std::vector<Checker::Triangle> triangles;
    qnvChunkDetection detection{nullptr};
    qnvSimulationList moves;

    Scene()
    {
        // 2 x 250 x 200 triangles; the bottom 0.3 below the floor at z = 18.
        const Mesh sphere = closed_mesh_shapes::BumpySphere(201, 250, 10.0f, 0.0f);
        for (std::size_t t = 0; t < sphere.TriangleCount(); ++t)
        {
            Checker::Triangle tri;
            for (int k = 0; k < 3; ++k)
            {
                const auto& c = sphere.Corner(t, k);
                // Moves the sphere's centre to (50, 50, 27.7); with radius 10 its lowest point is
                // at 27.7 - 10 = 17.7.
                tri.p[k] = Point(c[0] + 50.0f, c[1] + 50.0f, c[2] + 27.7f);
            }
            triangles.push_back(tri);
        }
    }
};

// The static is built at the first call, which the benchmarks make before their timed loops, so
// the cutting of the pocket is not measured.
Scene& GetScene()
{
    static Scene scene;
    return scene;
}

Checker::Parameters Params(int mode)
{
    Checker::Parameters p;
    p.safetyDistance = kSafety;
    p.mode = mode;
    return p;
}

// state.range(0): mode; range(1): 0 nothing, 1 the point, 2 chunks.
void BM_CheckIsColliding(benchmark::State& state)
{
    Scene& scene = GetScene();
    const Checker::Parameters parameters = Params(int(state.range(0)));
    const int kind = int(state.range(1));
    // Kind 0 asks for nothing beyond the yes or no. Kind 1 sets the first request flag and kind 2
    // the second, never both, so the extra cost of each shows separately.
    qnvCollisionQuery query = kind == 0 ? qnvCollisionQuery()
                                        : qnvCollisionQuery(qnvCollisionQuery::Request{kind == 1, kind == 2},
                                                            &scene.moves, &scene.detection);
    const Checker::Region region;
    std::size_t contacts = 0;
    for (auto _ : state)
    {
        // Starting again in each round makes the counter the contacts of one pass, independent of
        // how many rounds the library chooses to run.
        contacts = 0;
        for (const Checker::Triangle& t : scene.triangles)
        {
            // One query object serves all triangles, so the results of the previous triangle have
            // to be cleared before the next check.
            query.ResetResults();
            contacts += Checker::CheckIsColliding(t, scene.stock, region, parameters, query) ? 1 : 0;
        }
        benchmark::DoNotOptimize(contacts);
    }
    state.counters["triangles_per_s"] = benchmark::Counter(double(scene.triangles.size()) * double(state.iterations()),
                                                           benchmark::Counter::kIsRate);
    state.counters["contacts"] = double(contacts);
}
BENCHMARK(BM_CheckIsColliding)
    ->ArgNames({"mode", "query"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({0, 2})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({1, 2})
    ->Unit(benchmark::kMillisecond);

// The region form over the sphere's box grown by the safety distance, with
// the candidate blocks of that box: every nail of the box under the block of
// the single-core structure's groups that holds it.
void BM_CheckIsCollidingInRegion(benchmark::State& state)
{
    Scene& scene = GetScene();
    const Checker::Parameters parameters = Params(0);
    const int kind = int(state.range(0));
    qnvCollisionQuery query = kind == 0 ? qnvCollisionQuery()
                                        : qnvCollisionQuery(qnvCollisionQuery::Request{kind == 1, kind == 2},
                                                            &scene.moves, &scene.detection);
    Checker::Region region;
    region.box = Checker::Box();
    for (const Checker::Triangle& t : scene.triangles)
        for (const Point& p : t.p)
            region.box.AddPoint(p);
    // Inflated only after all corners are in, so the margin is added once around the whole sphere
    // and not once per point.
    region.box.Inflate(kSafety, kSafety, kSafety);
    Checker::CandidateBlocks blocks[3];
    for (int d = 0; d < 3; ++d)
    {
        qnvListSurface& surface = scene.stock.GetSurface(d);
        // Block keys are computed from this layout's offsets and group sizes, so they hold only
        // for the structure it is taken from.
        const qnvNailGroupLayout& l =
            surface.GetIntersectionStructures().Get(FieldInterleaving(1, 0)).GetNailGroups().GetLayout();
        const auto& su = surface.GetScalingU();
        const auto& sv = surface.GetScalingV();
        // The two axes across direction d follow cyclically: d = 0 gives (1, 2), d = 1 gives (2,
        // 0) and d = 2 gives (0, 1).
        const std::size_t u = std::size_t((d + 1) % 3), v = std::size_t((d + 2) % 3);
        // Rounding up at the low end and down at the high end keeps just the nails inside the box.
        // With origin 0 and spacing 0.1, a box from 39.53 to 60.47 gives i from 396 to 604. The
        // clamps cut the range to the grid; a box wholly beside the grid leaves the start above
        // the end, and the loops do nothing.
        const int i0 = std::max(0, int(std::ceil((region.box.min[u] - su.origin) / su.spacing)));
        const int i1 = std::min(su.count - 1, int(std::floor((region.box.max[u] - su.origin) / su.spacing)));
        const int j0 = std::max(0, int(std::ceil((region.box.min[v] - sv.origin) / sv.spacing)));
        const int j1 = std::min(sv.count - 1, int(std::floor((region.box.max[v] - sv.origin) / sv.spacing)));
        // Only rows that lie on the layout's stride belong to its groups. With row offset 1,
        // stride 2, width 8 and height 4, nail (20, 13) is in row (13 - 1) / 2 = 6 and so in block
        // {20 / 8, 6 / 4} = {2, 1}, while nail (20, 14) is skipped.
        for (int i = i0; i <= i1; ++i)
            for (int j = j0; j <= j1; ++j)
                if ((j - l.rowOffset) % l.rowStride == 0)
                    blocks[d][{i / l.groupWidth, (j - l.rowOffset) / l.rowStride / l.groupHeight}].insert({i, j});
    }
    std::size_t contacts = 0;
    for (auto _ : state)
    {
        contacts = 0;
        // Every triangle gets the same box and the same blocks, whose preparation above is not
        // timed.
        for (const Checker::Triangle& t : scene.triangles)
        {
            query.ResetResults();
            contacts += Checker::CheckIsCollidingInRegion(t, scene.stock, blocks, region, parameters, query) ? 1 : 0;
        }
        benchmark::DoNotOptimize(contacts);
    }
    state.counters["triangles_per_s"] = benchmark::Counter(double(scene.triangles.size()) * double(state.iterations()),
                                                           benchmark::Counter::kIsRate);
    state.counters["contacts"] = double(contacts);
}
BENCHMARK(BM_CheckIsCollidingInRegion)->ArgName("query")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Every interval of every nail of the three directions within the
// triangle's inflated box, measured whole; no early stop per direction.
bool Exhaustive(const qnvExtFieldWorkpiece& stock, const Checker::Triangle& t)
{
    // Nails outside this box are farther than the safety distance from the triangle, so leaving
    // them out cannot lose a contact.
    const auto box = Checker::GetInflatedTriangleBox(t, kSafety);
    bool contact = false;
    for (int d = 0; d < 3; ++d)
    {
        const qnvListSurface& s = stock.GetSurface(d);
        const int u = (d + 1) % 3, v = (d + 2) % 3;
        const auto& su = s.GetScalingU();
        const auto& sv = s.GetScalingV();
        const int i0 = std::max(0, int(std::ceil((box.min[std::size_t(u)] - su.origin) / su.spacing)));
        const int i1 = std::min(su.count - 1, int(std::floor((box.max[std::size_t(u)] - su.origin) / su.spacing)));
        const int j0 = std::max(0, int(std::ceil((box.min[std::size_t(v)] - sv.origin) / sv.spacing)));
        const int j1 = std::min(sv.count - 1, int(std::floor((box.max[std::size_t(v)] - sv.origin) / sv.spacing)));
        for (int i = i0; i <= i1; ++i)
            for (int j = j0; j <= j1; ++j)
            {
                const qnvSurfaceElementList& nail = *s.GetNail(i, j);
                // Elements come in pairs, the start and the end of one material interval. Testing
                // e + 1 against the size skips empty nails without an unsigned underflow and never
                // reads past an unpaired last element.
                for (std::size_t e = 0; e + 1 < nail.size(); e += 2)
                {
                    // The ends of the interval share the nail's two cross coordinates and differ
                    // only along d, where heights are stored relative to the surface's base
                    // offset.
                    Point a, b;
                    a[std::size_t(u)] = b[std::size_t(u)] = su.GetCoordinate(i);
                    a[std::size_t(v)] = b[std::size_t(v)] = sv.GetCoordinate(j);
                    a[std::size_t(d)] = s.GetBaseOffset() + nail[e].height;
                    b[std::size_t(d)] = s.GetBaseOffset() + nail[e + 1].height;
                    // The distance stands left of the || so that it is computed even after a
                    // contact was found; with the operands swapped, the loop would skip that work.
                    // Squares are compared, 0.5 * 0.5 = 0.25, which saves the root.
                    contact = (cadcam::GetSegmentTriangleSquaredDistance(a, b, t.p[0], t.p[1], t.p[2]) <=
                               kSafety * kSafety) ||
                              contact;
                }
            }
    }
    return contact;
}

void BM_ExhaustiveIntervals(benchmark::State& state)
{
    Scene& scene = GetScene();
    // Every 20th triangle: the loop is slow.
    std::size_t contacts = 0, count = 0;
    for (auto _ : state)
    {
        contacts = 0;
        count = 0;
        // Of 100,000 triangles this takes 0, 20, 40 and so on, 5,000 in all. The rate uses that
        // count, so it stays comparable with the other benchmarks, whereas the contacts cover only
        // the sample.
        for (std::size_t t = 0; t < scene.triangles.size(); t += 20, ++count)
            contacts += Exhaustive(scene.stock, scene.triangles[t]) ? 1 : 0;
        benchmark::DoNotOptimize(contacts);
    }
    state.counters["triangles_per_s"] =
        benchmark::Counter(double(count) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["contacts_of_every_20th"] = double(contacts);
}
BENCHMARK(BM_ExhaustiveIntervals)->Unit(benchmark::kMillisecond);

// A closed L-shaped bracket and a tool holder (a cylinder on a cone), each
// about 100,000 triangles.
constexpr int kBracketCells = 142;

// Cells are nearly cubic, 10 / 142 against 3 / 43. The L keeps cells with i or j below 142 * 2 / 5
// = 56, which leaves 142 * 142 - 86 * 86 = 12,768 per layer. With 568 * 43 side faces and two
// triangles per exposed face, that makes 99,920 triangles.
Mesh Bracket()
{
    constexpr int n = kBracketCells;
    std::vector<float> xs, ys, zs;
    for (int k = 0; k <= n; ++k)
    {
        xs.push_back(10.0f * float(k) / float(n));
        ys.push_back(10.0f * float(k) / float(n));
    }
    for (int k = 0; k <= 43; ++k)
        zs.push_back(3.0f * float(k) / 43.0f);
    return closed_mesh_shapes::CellSolid(xs, ys, zs, [](int i, int j, int) { return i < kBracketCells * 2 / 5 || j < kBracketCells * 2 / 5; });
}

Mesh Holder()
{
    // Profile (radius, height): cone from r 5 at z 0 to r 15 at z 20, cylinder to z 40.
    std::vector<std::array<float, 2>> profile;
    const int steps = 50;
    for (int k = 0; k <= steps; ++k)
        profile.push_back({5.0f + 10.0f * float(k) / steps, 20.0f * float(k) / steps});
    // Starts at 1 because the cone already ended with the ring at radius 15 and height 20;
    // repeating it would add a band of zero height.
    for (int k = 1; k <= steps; ++k)
        profile.push_back({15.0f, 20.0f + 20.0f * float(k) / steps});
    const int segments = 500;
    Mesh mesh;
    closed_mesh_shapes::MeshBuilder b(mesh);
    const auto at = [&](std::size_t p, int s) {
        // The modulo maps segment 500 back to angle 0, so the seam gets exactly the same
        // coordinates as the first ring points and the surface closes.
        const float a = 6.2831853f * float(s % segments) / float(segments);
        return b.Point(profile[p][0] * std::cos(a), profile[p][0] * std::sin(a), profile[p][1]);
    };
    const std::uint32_t bottom = b.Point(0, 0, 0), top = b.Point(0, 0, 40);
    for (int s = 0; s < segments; ++s)
    {
        // The bottom fan runs against the direction of the top fan, so that both caps, like the
        // side quads, face outwards. Per segment there are 2 cap triangles and 100 side quads, 202
        // triangles, hence 101,000 for 500 segments.
        b.Triangle(bottom, at(0, s + 1), at(0, s));
        b.Triangle(top, at(profile.size() - 1, s), at(profile.size() - 1, s + 1));
        for (std::size_t p = 0; p + 1 < profile.size(); ++p)
            b.Quad(at(p, s), at(p, s + 1), at(p + 1, s + 1), at(p + 1, s));
    }
    return mesh;
}

// The first call builds both meshes, whichever is asked for. Any value other than 0 selects the
// holder.
const Mesh& Shape(int which)
{
    static const Mesh bracket = Bracket();
    static const Mesh holder = Holder();
    return which == 0 ? bracket : holder;
}

// Flattens the points in their order, so the mesh's indices stay valid: point 2 fills entries 6, 7
// and 8.
std::vector<float> Coordinates(const Mesh& m)
{
    std::vector<float> c;
    for (const auto& p : m.points)
        c.insert(c.end(), p.begin(), p.end());
    return c;
}

// state.range(0): 0 bracket, 1 holder; range(1): flag word.
void BM_Decompose(benchmark::State& state)
{
    const Mesh& mesh = Shape(int(state.range(0)));
    const std::vector<float> coordinates = Coordinates(mesh);
    std::size_t boxes = 0;
    for (auto _ : state)
    {
        const auto r = TMeshDecomposition<float>::Decompose(int(state.range(1)), coordinates, mesh.indices, 0.96f);
        // A null result is counted as a single box.
        boxes = r ? r->boxes.size() : 1;
        benchmark::DoNotOptimize(r);
    }
    state.counters["triangles"] = double(mesh.TriangleCount());
    state.counters["boxes"] = double(boxes);
}
BENCHMARK(BM_Decompose)
    ->ArgNames({"shape", "flags"})
    ->Args({0, 3})
    ->Args({0, 0})
    ->Args({1, 3})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond);

void BM_FclOBBRSSBuild(benchmark::State& state)
{
    const Mesh& mesh = Shape(int(state.range(0)));
    std::vector<fcl::Vector3<float>> points;
    for (const auto& p : mesh.points)
        points.emplace_back(p[0], p[1], p[2]);
    std::vector<fcl::Triangle> triangles;
    for (std::size_t t = 0; t < mesh.TriangleCount(); ++t)
        triangles.emplace_back(mesh.indices[3 * t], mesh.indices[3 * t + 1], mesh.indices[3 * t + 2]);
    int bvs = 0;
    for (auto _ : state)
    {
        // A new model in each round, as the build is what is measured. FCL expects the begin, add,
        // end order and builds the tree in endModel, so the node count is read only afterwards.
        // Copying the points and triangles into the model is part of the time.
        fcl::BVHModel<fcl::OBBRSS<float>> model;
        model.beginModel();
        model.addSubModel(points, triangles);
        model.endModel();
        bvs = model.getNumBVs();
        benchmark::DoNotOptimize(bvs);
    }
    state.counters["triangles"] = double(mesh.TriangleCount());
    state.counters["boxes"] = double(bvs);
}
BENCHMARK(BM_FclOBBRSSBuild)->ArgName("shape")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
} // namespace
