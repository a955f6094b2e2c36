// Five-axis mesh-tool moves on the three-direction stock: a 100 x 100 x 50 mm
// block at 0.2 mm (about 500,000 nails in the three directions), a ball end of
// 10 mm diameter and 40 mm flute length (about 2,000 triangles), 200 moves of
// 10 mm in a zig-zag 2 mm deep over the top face, the tool axis tilting
// between -30 and +30 degrees (half of the moves about one axis, half about
// two). AddMove from a team of 1, 4 and 8 threads with their interleavings,
// buffered under the budget and unbuffered, the final Flush timed with them.
// Yardstick in the same binary: a plain z-buffer of the placed tool mesh at
// every sub-step pose of the same moves into the Z nails alone (rows divided
// among the threads). Beside them, on one thread, the floor of the swept
// triangles: ours against a stripped builder of the same triangles and the
// hull calls alone (SweptTriangleFloor). Every road prints a hash of its
// nails' heights and stamps. MESH_TOOL_MOVES sets the move count.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "meshcut/MeshToolStepSupport.h"

#include <qnArdevalCore/diagnostics/qnvBenchmarkTimers.h>
#include <qnArdevalCore/meshcut/qnvMeshToolElementMesh.h>
#include <qnArdevalCore/meshcut/qnvMeshToolStepBuffer.h>
#include <qnArdevalCore/meshcut/qnvMeshToolSweptVolume.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>

#include <SolidIntersection/Intersectors/qnvMillingMap.h>

#include <qnArdevalUtil/qnvCutInterpolator.h>

#include <cadcam/qnWildMagicAdapters.h>

#include <benchmark/benchmark.h>

#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace
{
using namespace Ardeval;
using namespace meshtoolstep;

constexpr float kSpacing = 0.2f;

// Unset gives 200. atoi turns text without a leading number into 0, which the clamp raises to 1,
// so Moves() is never empty and its front() can be used without a test.
int MoveCount()
{
    const char* v = std::getenv("MESH_TOOL_MOVES");
    return v != nullptr ? std::max(1, std::atoi(v)) : 200;
}

const ToolMesh& Tool()
{
    static const ToolMesh tool = MakeToolMesh(BallEnd(5.0f, 40.0f, 48, 20), true, 0.02f);
    return tool;
}

Quat Tilt(float aboutX, float aboutY)
{
    return Quat::MultiplyNormalized(Quat::FromAxisAngle(aboutY, 0, 1, 0), Quat::FromAxisAngle(aboutX, 1, 0, 0));
}

// One pose function supplies both ends of each move, so move k ends exactly where move k + 1
// starts. count moves therefore use count + 1 poses.
const std::vector<std::pair<Frame, Frame>>& Moves()
{
    static const std::vector<std::pair<Frame, Frame>> moves = []
    {
        std::vector<std::pair<Frame, Frame>> m;
        const int count = MoveCount();
        const auto pose = [count](int k)
        {
            // Rows of 9 moves along X at 4 mm step-over, back and forth.
            const int row = k / 9, along = k % 9;
            // Odd rows run backwards: k = 8 lies at x = 85, y = 5 and k = 9 at x = 95, y = 9, then
            // k = 10 at x = 85. The step into a new row thus still advances 10 mm in X while it
            // crosses 4 mm in Y.
            const float x = 5.0f + 10.0f * static_cast<float>(row % 2 == 0 ? along : 9 - along);
            const float y = 5.0f + 4.0f * static_cast<float>(row);
            const float ay = 30.0f * std::sin(0.7f * static_cast<float>(k));
            // The second tilt sets in at pose count / 2. With 200 moves, move 99 already ends in
            // it, as its end is pose 100.
            const float ax = k >= count / 2 ? 30.0f * std::cos(0.9f * static_cast<float>(k)) : 0.0f;
            // Height 48 under the block's top at 50 gives the 2 mm depth.
            return Frame(Point(x, y, 48.0f), Tilt(ax, ay));
        };
        for (int k = 0; k < count; ++k)
            m.emplace_back(pose(k), pose(k + 1));
        return m;
    }();
    return moves;
}

// Results of one configuration, kept for the report at exit. The hash stays 0 where no nails are
// hashed, as for the z-buffer, which cuts plain arrays and not a stock.
struct Figures
{
    double seconds = 0.0;
    double removed = 0.0;
    double subSteps = 0.0;
    std::uint64_t hash = 0;
};

// FNV-1a over every nail's heights and stamps of the three directions, bit
// for bit: a change meant to keep the results keeps this. The normals
// (HASH_NORMALS set) differ from run to run in the last bit of a few
// elements; HASH_DUMP names a file that gets every element.
std::uint64_t NailHash(const qnvExtFieldWorkpiece& stock)
{
    const bool normals = std::getenv("HASH_NORMALS") != nullptr;
    std::uint64_t h = 1469598103934665603ull;
    // Each byte is mixed in with an exclusive or and then a multiplication, so the result depends
    // on the order of the bytes. The loops below must keep their order for hashes to stay
    // comparable between runs.
    const auto add = [&h](const void* data, std::size_t size)
    {
        const unsigned char* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t k = 0; k < size; ++k)
            h = (h ^ bytes[k]) * 1099511628211ull;
    };
    // Opened for writing anew at each call, so the file ends up with the elements of the last
    // stock hashed. If it can't be opened, the hash is still computed and only the dump is left
    // out.
    FILE* dump = std::getenv("HASH_DUMP") != nullptr ? std::fopen(std::getenv("HASH_DUMP"), "w") : nullptr;
    for (int d = 0; d < 3; ++d)
    {
        const qnvListSurface& surface = stock.GetSurface(d);
        for (int j = 0; j < surface.GetScalingV().count; ++j)
            for (int i = 0; i < surface.GetScalingU().count; ++i)
            {
                const qnvSurfaceElementList* nail = surface.GetNail(i, j);
                // A nail without a list adds nothing to the hash.
                if (nail == nullptr)
                    continue;
                for (std::size_t k = 0; k < nail->size(); ++k)
                {
                    // %a prints floats in hexadecimal without rounding, so two dumps differ
                    // wherever the bits of a finite value do.
                    if (dump != nullptr)
                        std::fprintf(dump, "%d %d %d %zu %a %a %a %a %d\n", d, i, j, k, (*nail)[k].height,
                                     (*nail)[k].vertexData.normal[0], (*nail)[k].vertexData.normal[1],
                                     (*nail)[k].vertexData.normal[2], (*nail)[k].vertexData.stamp);
                    add(&(*nail)[k].height, sizeof(float));
                    add(&(*nail)[k].vertexData.stamp, sizeof(std::int32_t));
                    if (normals)
                        add((*nail)[k].vertexData.normal, 3 * sizeof(float));
                }
            }
    }
    if (dump != nullptr)
        std::fclose(dump);
    return h;
}
// Defined before the report below, so that it outlives the report's run at exit.
std::map<std::string, Figures> g_table;
// Keys are built from the road's name and its thread count, such as "buffered 8" or "z-buffer 1".
// The report looks them up by these exact strings.
std::map<std::string, Figures>& Table()
{
    return g_table;
}
// For the report at exit, after the tool and the moves are gone.
std::size_t g_moves = 0, g_triangles = 0;

// Builds a new, uncut block at each call; callers own it and may cut it freely.
std::unique_ptr<qnvExtFieldWorkpiece> Block()
{
    return MakeBlockStock(Point(0, 0, 0), Point(100, 100, 50), kSpacing);
}

// The sub-step count of every move, as the steps chose them (all faces marked).
const std::vector<std::int32_t>& SubSteps()
{
    // Counted once against a block that is not cut between the moves, so the counts depend on the
    // moves and the tool alone. The z-buffer takes its poses from them, and both roads use their
    // sum for the sub-step rate.
    static const std::vector<std::int32_t> counts = []
    {
        auto stock = Block();
        const std::vector<bool> all(Tool()->mesh.n_faces(), true);
        std::vector<std::int32_t> c;
        for (const auto& m : Moves())
            c.push_back(ComputeMeshToolStepCount(m.first, m.second, *Tool(), all, *stock, FieldInterleaving(1, 0),
                                                 Tool()->tolerance));
        return c;
    }();
    return counts;
}

// Times the full road for one thread count, buffered or not. Each pass gets a new stock and a new
// entry, so no cut and no buffered step carries over. The figures kept are those of the last pass,
// which is the only one as registered.
void FiveAxisRoad(benchmark::State& state)
{
    const int threads = static_cast<int>(state.range(0));
    const bool buffered = state.range(1) != 0;
    Figures f;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto stock = Block();
        // The tool's volume at the first pose is cut before the starting volume is taken, so the
        // removed figure holds only what the moves themselves take away.
        SubtractToolAt(*stock, *Tool(), Moves().front().first);
        const double before = stock->GetVolume();
        MillingMapEntry entry;
        entry.mesh = Tool();
        // The buffer is given the tool's own tolerance before the first move reaches it.
        entry.stepBuffer.SetTolerance(Tool()->tolerance);
        // Cleared after the preparation, so the timers read below hold nothing of the first cut.
        ClearProfileTable();
        state.ResumeTiming();
        // A clock of its own beside the library's, because the report needs the seconds after the
        // benchmark state is gone.
        const auto t0 = std::chrono::steady_clock::now();
        for (std::size_t k = 0; k < Moves().size(); ++k)
            AddMoveOnTeam(*stock, entry, Moves()[k].first, Moves()[k].second, threads, true,
                          static_cast<std::int32_t>(k), !buffered);
        // Steps still waiting in the buffer have not reached the stock yet. Without this call both
        // the time and the volume read next would lack them.
        FlushEntry(*stock, entry);
        f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.PauseTiming();
        f.removed = before - stock->GetVolume();
        f.hash = NailHash(*stock);
        state.ResumeTiming();
    }
    // Summed after the loop, outside the timed part, since the first call of SubSteps() has to
    // compute the counts.
    for (const std::int32_t n : SubSteps())
        f.subSteps += n;
    g_moves = Moves().size();
    g_triangles = Tool()->mesh.n_faces();
    state.counters["moves/s"] = static_cast<double>(Moves().size()) / f.seconds;
    state.counters["substeps/s"] = f.subSteps / f.seconds;
    state.counters["removed mm3"] = f.removed;
    // Where the time goes, summed over the team's threads: the culling and
    // step count of AddMove, the swept triangles, the whole batch.
    for (const char* timer : {"5xMT", "5xMT step determination", "5xMT create triangles", "5xMT subtraction"})
        state.counters[std::string(timer) + " thread-s"] = GetProfileEntry(timer).Seconds;
    Table()[std::string(buffered ? "buffered " : "unbuffered ") + std::to_string(threads)] = f;
}

// The plain z-buffer: per sub-step pose every triangle over its rectangle of
// Z nails, the smallest and largest depth per nail, then [min, max] off each
// touched nail's single interval; rows by thread.
void PlainZBuffer(benchmark::State& state)
{
    const int threads = static_cast<int>(state.range(0));
    // Serves only for the origin, spacing and count of its Z nails. The block itself is never cut;
    // the heights live in the arrays lo and hi.
    auto stock = Block();
    const qnvListSurface& z = stock->GetSurface(2);
    const auto su = z.GetScalingU(), sv = z.GetScalingV();
    const int nu = su.count, nv = sv.count;
    std::vector<Point> local;
    std::vector<std::array<int, 3>> faces;
    // The points are appended in the mesh's vertex order, so that the idx() stored per corner
    // below also addresses this array.
    for (const auto v : Tool()->mesh.vertices())
    {
        const auto& p = Tool()->mesh.point(v);
        local.emplace_back(p[0], p[1], p[2]);
    }
    for (const auto fh : Tool()->mesh.faces())
    {
        std::array<int, 3> c{};
        int k = 0;
        for (const auto v : Tool()->mesh.fv_range(fh))
            c[static_cast<std::size_t>(k++)] = v.idx();
        faces.push_back(c);
    }
    Figures f;
    for (auto _ : state)
    {
        // Each nail starts as the single interval from 0 to 50, the block's extent in Z.
        std::vector<float> lo(static_cast<std::size_t>(nu) * nv, 0.0f), hi(lo.size(), 50.0f);
        // A smallest depth above the largest marks a nail no triangle has met yet. The first hit
        // sets both, and the nail goes back to this state after each pose.
        std::vector<float> dmin(lo.size(), 3e38f), dmax(lo.size(), -3e38f);
        std::vector<Point> placed(local.size());
        const auto t0 = std::chrono::steady_clock::now();
        for (std::size_t m = 0; m < Moves().size(); ++m)
        {
            // n sub-steps have n + 1 poses, both ends included: n = 4 gives t = 0, 0.25, 0.5, 0.75
            // and 1. n must be at least 1, as t divides by it. The end pose of one move is visited
            // again as the start of the next.
            const int n = SubSteps()[m];
            for (int s = 0; s <= n; ++s)
            {
                const float t = static_cast<float>(s) / static_cast<float>(n);
                const Frame& a = Moves()[m].first;
                const Frame& b = Moves()[m].second;
                const Frame pose(a.position + (b.position - a.position) * t,
                                 Quat::Slerp(a.orientation, b.orientation, t, ArdevalUtil::kMoveSlerpThreshold));
                // Placed by one thread before the team starts; inside the parallel region the
                // points are only read.
                for (std::size_t v = 0; v < local.size(); ++v)
                    placed[v] = Quat::Rotate(pose.orientation, local[v]) + pose.position;
#pragma omp parallel num_threads(threads)
                {
                    // Each thread walks all the triangles but writes only to its own rows, so the
                    // depth arrays need no locks. The list of touched nails is private for the
                    // same reason.
                    const int me = omp_get_thread_num();
                    std::vector<int> touched;
                    for (const auto& fc : faces)
                    {
                        const Point& p0 = placed[static_cast<std::size_t>(fc[0])];
                        const Point& p1 = placed[static_cast<std::size_t>(fc[1])];
                        const Point& p2 = placed[static_cast<std::size_t>(fc[2])];
                        // Twice the signed area in the XY plane. It is zero for a triangle seen
                        // edge-on, which covers no nail and would make the weights below divide by
                        // zero.
                        const float area = (p1.x - p0.x) * (p2.y - p0.y) - (p1.y - p0.y) * (p2.x - p0.x);
                        if (area == 0.0f)
                            continue;
                        // Rounding up at the low end and down at the high end keeps only nails
                        // within the triangle's box. For a box from 1.05 to 1.5 mm past the origin
                        // at 0.2 mm, 5.25 becomes 6 and 7.5 becomes 7. The clamps keep the indices
                        // on the grid; a low end above the high end simply runs no loop.
                        const int i0 = std::max(0, static_cast<int>(std::ceil((std::min({p0.x, p1.x, p2.x}) - su.origin) / su.spacing)));
                        const int i1 = std::min(nu - 1, static_cast<int>(std::floor((std::max({p0.x, p1.x, p2.x}) - su.origin) / su.spacing)));
                        const int j0 = std::max(0, static_cast<int>(std::ceil((std::min({p0.y, p1.y, p2.y}) - sv.origin) / sv.spacing)));
                        const int j1 = std::min(nv - 1, static_cast<int>(std::floor((std::max({p0.y, p1.y, p2.y}) - sv.origin) / sv.spacing)));
                        // Starts at the first row from j0 on that belongs to this thread, that is
                        // with j % threads == me. With 4 threads, j0 = 6 and me = 1, the offset is
                        // (1 - 2 + 4) % 4 = 3, so the rows are 9, 13 and so on. The added threads
                        // keeps the remainder from going negative.
                        for (int j = j0 + ((me - j0 % threads) + threads) % threads; j <= j1; j += threads)
                            for (int i = i0; i <= i1; ++i)
                            {
                                const float x = su.GetCoordinate(i), y = sv.GetCoordinate(j);
                                // Weights of the corners at the nail. Dividing by the signed area
                                // makes them positive inside for either winding, so upward and
                                // downward faces pass through the same code.
                                const float l0 = ((p1.x - x) * (p2.y - y) - (p1.y - y) * (p2.x - x)) / area;
                                const float l1 = ((p2.x - x) * (p0.y - y) - (p2.y - y) * (p0.x - x)) / area;
                                const float l2 = 1.0f - l0 - l1;
                                // A nail exactly on an edge passes for both neighbours, which does
                                // no harm to a smallest and largest depth.
                                if (l0 < 0.0f || l1 < 0.0f || l2 < 0.0f)
                                    continue;
                                const float d = l0 * p0.z + l1 * p1.z + l2 * p2.z;
                                const std::size_t k = static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * nu;
                                // True only at the first hit in this pose, so each nail enters the
                                // list once.
                                if (dmin[k] > dmax[k])
                                {
                                    touched.push_back(static_cast<int>(k));
                                    dmin[k] = dmax[k] = d;
                                }
                                dmin[k] = std::min(dmin[k], d);
                                dmax[k] = std::max(dmax[k], d);
                            }
                    }
                    for (const int k : touched)
                    {
                        const std::size_t u = static_cast<std::size_t>(k);
                        // Cuts only where the tool spans the current top. With the top at 50 and
                        // depths from 48 to 88 the top drops to 48; a later pose from 48.5 to 88
                        // leaves it there, as 48.5 is not below it. A tool wholly under the top
                        // changes nothing, since one interval can't hold a cavity. The top never
                        // falls below lo.
                        if (dmax[u] >= hi[u] && dmin[u] < hi[u])
                            hi[u] = std::max(lo[u], dmin[u]);
                        // Resetting only the touched nails makes the cost of a pose follow the
                        // tool's footprint and not the whole grid.
                        dmin[u] = 3e38f;
                        dmax[u] = -3e38f;
                    }
                }
            }
        }
        f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        double removed = 0.0;
        // Summed over all nails and then scaled by the area each one stands for, 0.2 x 0.2 = 0.04
        // mm2. This includes the cut at the first pose, which FiveAxisRoad leaves out of its
        // figure.
        for (std::size_t k = 0; k < hi.size(); ++k)
            removed += 50.0 - (hi[k] - lo[k]);
        f.removed = removed * su.spacing * sv.spacing;
    }
    for (const std::int32_t n : SubSteps())
        f.subSteps += n;
    state.counters["substeps/s"] = f.subSteps / f.seconds;
    state.counters["removed mm3"] = f.removed;
    Table()["z-buffer " + std::to_string(threads)] = f;
}


// The floor of the swept triangles: for every step the road buffers (taken
// on a run that flushes after every move, against the stock that step sees)
// our CreateStepTriangles and RemoveDuplicates are timed beside a stripped
// builder: every tool vertex and face normal placed once per frame, the
// forward test, the grown face box asked of the stock, the hull of the six
// corners (the one hull call of the method), the prism test, regions, caps
// and quads, then the same duplicate removal. Its triangles must equal ours.
// The hull calls alone, on the inputs the stripped builder hands them, are
// timed last: no builder of these triangles makes fewer.
struct StrippedTool
{
    // corners and normals share the face index of the mesh, and corners holds indices into points.
    // The step's face mask and the records are addressed by that same face index.
    std::vector<Point> points;
    std::vector<std::array<std::size_t, 3>> corners;
    std::vector<Point> normals;
};

// Copies the mesh into flat arrays once, before any timing, so the stripped builder doesn't walk
// half-edges for its corners.
StrippedTool Strip(const qnvOpenMesh& mesh)
{
    StrippedTool t;
    for (const auto v : mesh.vertices())
    {
        const auto& p = mesh.point(v);
        t.points.emplace_back(p[0], p[1], p[2]);
    }
    for (const auto f : mesh.faces())
    {
        std::array<std::size_t, 3> c{};
        int k = 0;
        for (const auto h : mesh.fh_range(f))
            if (k < 3)
                c[static_cast<std::size_t>(k++)] = static_cast<std::size_t>(mesh.to_vertex_handle(h).idx());
        t.corners.push_back(c);
        const auto& n = mesh.normal(f);
        t.normals.emplace_back(n[0], n[1], n[2]);
    }
    return t;
}

// The tool's vertices and face normals at one frame, indexed like those of StrippedTool.
struct Placed
{
    std::vector<Point> vertex, normal;
};

void PlaceStripped(const StrippedTool& t, const Frame& f, Placed& p)
{
    // The vectors are kept from call to call, so only the first placement has to allocate.
    p.vertex.resize(t.points.size());
    p.normal.resize(t.normals.size());
    for (std::size_t v = 0; v < t.points.size(); ++v)
        p.vertex[v] = Quat::Rotate(f.orientation, t.points[v]) + f.position;
    // Normals are directions: they turn with the frame but take no shift.
    for (std::size_t i = 0; i < t.normals.size(); ++i)
        p.normal[i] = Quat::Rotate(f.orientation, t.normals[i]);
}

// The records of sub-step a -> b; hull inputs are appended when asked.
void StrippedRecords(const StrippedTool& t, const std::vector<bool>& mask, const Placed& a, const Placed& b,
                     qnvExtFieldWorkpiece& stock, float tolerance, std::vector<MeshToolSweep::FaceRecord>& records,
                     std::vector<std::vector<Point>>* inputs)
{
    const float grow = tolerance + 1e-5f;
    // One record per tool face, whether it moves material or not, so that neighbouring sub-steps
    // can be compared face by face.
    records.resize(t.corners.size());
    std::vector<Point> six(6);
    for (std::size_t i = 0; i < t.corners.size(); ++i)
    {
        MeshToolSweep::FaceRecord& r = records[i];
        // The records are reused from earlier sub-steps, so each field is reset first. A face
        // counts as skipped until it has passed the mask, the forward test and the stock test.
        r.hull.clear();
        r.skipped = true;
        r.prism = r.prismBefore = false;
        r.region = -1;
        if (!mask[i])
            continue;
        Point fa[3], fb[3];
        // A face sweeps forward if any corner moves towards its outward side, judged with the
        // normal at either end. A motion of (0, 0, -1) gives 1 with the normal (0, 0, -1) and
        // passes, but -1 with (0, 0, 1). A product of exactly 0, as for a face sliding in its own
        // plane, does not pass.
        bool forward = false;
        for (std::size_t j = 0; j < 3; ++j)
        {
            fa[j] = a.vertex[t.corners[i][j]];
            fb[j] = b.vertex[t.corners[i][j]];
            const Point d = fb[j] - fa[j];
            forward = forward || d.Dot(a.normal[i]) > 0.0f || d.Dot(b.normal[i]) > 0.0f;
        }
        if (!forward)
            continue;
        // Holds the face at both ends of the sub-step and is then widened by grow on every side.
        // Faces whose box meets no material are dropped before the costlier hull.
        qnvAlignedBox3 box = qnvAlignedBox3::Empty();
        for (std::size_t j = 0; j < 3; ++j)
        {
            box.AddPoint(math::TVector3<float>(fa[j].x, fa[j].y, fa[j].z));
            box.AddPoint(math::TVector3<float>(fb[j].x, fb[j].y, fb[j].z));
        }
        box.Inflate(math::TVector3<float>(grow, grow, grow));
        if (stock.IsBoxEmpty(box, FieldInterleaving(1, 0)))
            continue;
        // Start and end of each corner lie side by side: a0, b0, a1, b1, a2, b2.
        for (std::size_t j = 0; j < 3; ++j)
        {
            six[2 * j] = fa[j];
            six[2 * j + 1] = fb[j];
        }
        if (inputs != nullptr)
            inputs->push_back(six);
        MeshToolSweep::AddConvexHullTriangles(six, r.hull);
        // The answer decides how the face is emitted: prism faces are joined into regions with
        // caps and border quads, the others contribute their whole hull.
        r.prism = MeshToolSweep::IsPrismHull(r.hull, fa, fb);
        r.skipped = false;
    }
}

// Builds the triangles of a step from its frames, of which there must be at least two. A cap
// depends on the sub-step before and the one after, so the loop keeps a window of two record sets
// and three placements. New triangles are appended to out, and duplicates are then removed from
// all of it, so callers pass an empty vector.
void StrippedTriangles(const StrippedTool& t, const qnvOpenMesh& mesh, const std::vector<bool>& mask,
                       const std::vector<Frame>& frames, qnvExtFieldWorkpiece& stock, float tolerance,
                       std::vector<qnvMeshToolTriangle>& out, std::vector<std::vector<Point>>* inputs)
{
    Placed p0, p1, p2;
    PlaceStripped(t, frames[0], p0);
    PlaceStripped(t, frames[1], p1);
    std::vector<MeshToolSweep::FaceRecord> current, next;
    StrippedRecords(t, mask, p0, p1, stock, tolerance, current, inputs);
    // Whether each face was a prism in the preceding sub-step; nothing precedes the first one.
    std::vector<bool> before(t.corners.size(), false);
    for (std::size_t k = 0; k + 1 < frames.size(); ++k)
    {
        // Four frames make three sub-steps, k = 0 to 2, and k = 2 is the last. It gets blank
        // records as its successor, and the test on last below closes its end caps.
        const bool last = k + 2 == frames.size();
        if (!last)
        {
            PlaceStripped(t, frames[k + 2], p2);
            StrippedRecords(t, mask, p1, p2, stock, tolerance, next, inputs);
        }
        else
            next.assign(current.size(), MeshToolSweep::FaceRecord());
        for (std::size_t i = 0; i < current.size(); ++i)
        {
            // The old flag has to be read before it is overwritten with the current one for the
            // next sub-step.
            current[i].prismBefore = before[i];
            before[i] = current[i].prism;
        }
        for (const MeshToolSweep::Region& region : MeshToolSweep::FindPrismRegions(current, mesh))
        {
            for (const std::int32_t f : region.faces)
            {
                const std::size_t i = static_cast<std::size_t>(f);
                const auto& c = t.corners[i];
                // Start and end caps appear only where a run of prisms begins or ends. A face that
                // is a prism in sub-steps 0 and 1 but not in 2 gets a start cap at frame 0 and an
                // end cap at frame 2; at frame 1 the two prisms meet and neither emits a cap. The
                // start cap's normal is reversed, because the swept body lies on its other side.
                if (current[i].prism != current[i].prismBefore)
                    out.emplace_back(p0.vertex[c[0]], p0.vertex[c[1]], p0.vertex[c[2]], p0.normal[i] * -1.0f);
                if (last || next[i].prism != current[i].prism)
                    out.emplace_back(p1.vertex[c[0]], p1.vertex[c[1]], p1.vertex[c[2]], p1.normal[i]);
            }
            // Only border half-edges sweep out a side quad. Edges between two faces of a region
            // lie inside the joined body and get none.
            for (const std::int32_t h : region.border)
            {
                const auto handle = qnvOpenMesh::HalfedgeHandle(h);
                const std::size_t A = static_cast<std::size_t>(mesh.from_vertex_handle(handle).idx());
                const std::size_t B = static_cast<std::size_t>(mesh.to_vertex_handle(handle).idx());
                MeshToolSweep::AddBorderQuad(p0.vertex[A], p0.vertex[B], p1.vertex[A], p1.vertex[B], out);
            }
        }
        for (const auto& r : current)
            if (!r.skipped && !r.prism)
                out.insert(out.end(), r.hull.begin(), r.hull.end());
        // Moves the window on by one frame: p1 becomes p0, p2 becomes p1, and the old p0 is left
        // in p2 as storage for the next placement. The order of the two placement swaps matters.
        std::swap(current, next);
        std::swap(p0, p1);
        std::swap(p1, p2);
    }
    MeshToolSweep::RemoveDuplicates(out);
}

// Demands the same number of triangles in the same order with exactly equal corners. The normals
// are not compared.
bool SameTriangles(const std::vector<qnvMeshToolTriangle>& a, const std::vector<qnvMeshToolTriangle>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        for (int c = 0; c < 3; ++c)
            if (!(a[k].m_p[c] == b[k].m_p[c]))
                return false;
    return true;
}

// Seconds and counts summed over the steps of one run. steps stays 0 if the benchmark did not run,
// which the report uses to leave its lines out.
struct FloorFigures
{
    double ours = 0.0, stripped = 0.0, hulls = 0.0;
    std::size_t steps = 0, hullCalls = 0, differ = 0;
} g_floor;

void SweptTriangleFloor(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const auto seconds = [](Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); };
    const StrippedTool stripped = Strip(Tool()->mesh);
    FloorFigures f;
    for (auto _ : state)
    {
        f = FloorFigures();
        auto stock = Block();
        SubtractToolAt(*stock, *Tool(), Moves().front().first);
        MillingMapEntry entry;
        entry.mesh = Tool();
        entry.stepBuffer.SetTolerance(Tool()->tolerance);
        std::vector<std::vector<Point>> inputs;
        std::vector<Point> corners;
        // Each move is buffered, measured and only then flushed, so both builders see the stock as
        // it was before that move cut it, with the cuts of all earlier moves in place.
        for (std::size_t k = 0; k < Moves().size(); ++k)
        {
            AddMoveOnTeam(*stock, entry, Moves()[k].first, Moves()[k].second, 1, true, static_cast<std::int32_t>(k),
                          false);
            // A move that leaves no step in the buffer has nothing to measure and is not counted.
            if (!entry.stepBuffer.GetSteps().empty())
            {
                const qnvMeshToolStep& step = entry.stepBuffer.GetSteps().back();
                std::vector<Frame> frames;
                // Both builders get the same frames, and the interpolation is charged to neither.
                MeshToolSweep::InterpolateStepFrames(step.start, step.end, step.subSteps, frames);
                std::vector<qnvMeshToolTriangle> ours, floor;
                auto t0 = Clock::now();
                MeshToolSweep::CreateStepTriangles(Tool()->mesh, step.faceMask, frames, *stock, {}, 1,
                                                   Tool()->tolerance, ours);
                // Timed with ours because StrippedTriangles ends with the same removal.
                MeshToolSweep::RemoveDuplicates(ours);
                f.ours += seconds(t0);
                inputs.clear();
                t0 = Clock::now();
                // The timed run collects no hull inputs, so their copies don't count against it.
                // The untimed run below repeats the work to collect them, into a cleared vector
                // because the function appends.
                StrippedTriangles(stripped, Tool()->mesh, step.faceMask, frames, *stock, Tool()->tolerance, floor,
                                  nullptr);
                f.stripped += seconds(t0);
                floor.clear();
                StrippedTriangles(stripped, Tool()->mesh, step.faceMask, frames, *stock, Tool()->tolerance, floor,
                                  &inputs);
                t0 = Clock::now();
                // The corner vector is reused over all the calls, so the time holds little besides
                // the hulls.
                for (const auto& six : inputs)
                    cadcam::ComputeConvexHullTriangles(six, corners, 1e-5f);
                f.hulls += seconds(t0);
                f.hullCalls += inputs.size();
                // Counts steps that differ, not triangles; 0 at the end means the stripped builder
                // reproduced the corners of each measured step.
                f.differ += SameTriangles(ours, floor) ? 0 : 1;
                ++f.steps;
            }
            // Cuts the stock outside all the timed spans and clears the way for the next move's
            // step.
            FlushEntry(*stock, entry);
        }
    }
    state.counters["ours s"] = f.ours;
    state.counters["stripped s"] = f.stripped;
    state.counters["hull calls s"] = f.hulls;
    state.counters["hull calls"] = static_cast<double>(f.hullCalls);
    state.counters["steps differing"] = static_cast<double>(f.differ);
    g_floor = f;
}

// The product gives six runs: 1, 4 and 8 threads, each buffered and unbuffered. Real time is used
// because the work is spread over a team, and the time of one thread would not show the gain.
BENCHMARK(FiveAxisRoad)
    ->ArgsProduct({{1, 4, 8}, {1, 0}})
    ->ArgNames({"threads", "buffered"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(PlainZBuffer)->Arg(1)->Arg(4)->Arg(8)->ArgName("threads")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SweptTriangleFloor)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Prints from its destructor, once all the benchmarks have run and the program exits. It reads
// only globals defined above it, which are destroyed later than report, and must not call Tool()
// or Moves().
struct Report
{
    ~Report()
    {
        auto& t = Table();
        if (t.empty())
            return;
        std::printf("\nmesh-tool five-axis road, %zu moves, %zu tool triangles\n", g_moves, g_triangles);
        for (const auto& e : t)
            std::printf("  %-14s %9.3f s  %8.1f moves/s  %9.1f sub-steps/s  removed %10.1f mm3  nails %016llx\n",
                        e.first.c_str(), e.second.seconds, static_cast<double>(g_moves) / e.second.seconds,
                        e.second.subSteps / e.second.seconds, e.second.removed,
                        static_cast<unsigned long long>(e.second.hash));
        // Gives 0 for a configuration that was not run, as under a benchmark filter, and the tests
        // below then leave out its lines. Asking count first keeps the lookup from adding an empty
        // entry to the table.
        const auto find = [&](const char* k) { return t.count(k) != 0 ? t[k].seconds : 0.0; };
        const double road1 = find("buffered 1"), road8 = find("buffered 8"), z1 = find("z-buffer 1");
        // A ratio up to 1 meets the goal: 3 s for the road against 4 s for the z-buffer prints
        // 0.75 x.
        if (road1 > 0.0 && z1 > 0.0)
            std::printf("goal: one thread, three directions <= the z-buffer's one direction: %.2f x (%s)\n",
                        road1 / z1, road1 <= z1 ? "met" : "missed");
        if (g_floor.steps > 0)
        {
            std::printf("swept triangles of %zu steps (1 thread): ours %.3f s, stripped %.3f s (%.2f x), %zu hull "
                        "calls %.3f s; steps whose triangles differ: %zu\n",
                        g_floor.steps, g_floor.ours, g_floor.stripped, g_floor.ours / g_floor.stripped,
                        g_floor.hullCalls, g_floor.hulls, g_floor.differ);
            if (z1 > 0.0)
                std::printf("floor: stripped triangles / z-buffer %.2f x, hull calls alone / z-buffer %.2f x\n",
                            g_floor.stripped / z1, g_floor.hulls / z1);
        }
        // Here a larger ratio is better: 8 s on one thread and 1.6 s on eight print 5.00 x, which
        // meets the goal of 4.
        if (road1 > 0.0 && road8 > 0.0)
            std::printf("goal: 1 to 8 threads at least 4 x faster: %.2f x (%s)\n", road1 / road8,
                        road1 / road8 >= 4.0 ? "met" : "missed");
    }
} report;
} // namespace
