// The level check of a holder-shaped collision mesh against a stock made
// from a block with a wavy top, at seeded placements around and into the
// block, against the exact distance between the two meshes (every triangle
// pair near enough to matter), FCL's contacts and an inside test of the block; and the chunks a chunk query names
// on a slotted stock against the flood fill of its nail intervals.
#include "../ScopedSettingSupport.h"
#include "../TargetMeshTestSupport.h"
#include "chunks/IntervalComponentsOracle.h"

#include <qnArdevalCore/chunks/qnvChunkDetection.h>
#include <qnArdevalCore/chunks/qnvChunkRecords.h>
#include <qnArdevalCore/collision/qnvMeshCollisionChecker.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>

#include <cadcam/qnWildMagicAdapters.h>

#include <Wm5DistTriangle3Triangle3.h>

#include <fcl/geometry/bvh/BVH_model.h>
#include <fcl/math/bv/OBBRSS.h>
#include <fcl/narrowphase/collision.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <map>
#include <random>
#include <set>
#include <tuple>

namespace collision_mesh_oracle_test
{
using Ardeval::qnvMeshCollisionChecker;
using targetmeshtest::MeshF;
using targetmeshtest::P3f;
using Frame = MATH::Frame<float>;
using Q = MATH::Quaternion<float>;

namespace
{
constexpr float kSpacing = 0.1f;

double Top(double x, double y)
{
    return 2.0 + 0.4 * std::sin(1.3 * x) * std::cos(0.9 * y);
}

// A cone (radius 0.3 at z = 0 to 1 at z = 1) under a cylinder up to z = 2.5, closed.
MeshF Holder(int segments)
{
    MeshF mesh(measures::qnUnitsFactory::Millimeters);
    auto& points = mesh.GetPoints();
    auto& triangles = mesh.GetTriangles();
    const float radius[3] = {0.3f, 1.0f, 1.0f};
    const float height[3] = {0.0f, 1.0f, 2.5f};
    for (int ring = 0; ring < 3; ++ring)
        for (int s = 0; s < segments; ++s)
        {
            const double a = 2.0 * 3.14159265358979 * s / segments;
            points.push_back(P3f(float(radius[ring] * std::cos(a)), float(radius[ring] * std::sin(a)), height[ring]));
        }
    const std::uint32_t bottom = std::uint32_t(points.size());
    points.push_back(P3f(0, 0, 0));
    points.push_back(P3f(0, 0, 2.5f));
    const auto at = [segments](int ring, int s) { return std::uint32_t(ring * segments + (s % segments)); };
    for (int s = 0; s < segments; ++s)
    {
        for (int ring = 0; ring < 2; ++ring)
        {
            triangles.emplace_back(at(ring, s), at(ring, s + 1), at(ring + 1, s + 1), P3f());
            triangles.emplace_back(at(ring, s), at(ring + 1, s + 1), at(ring + 1, s), P3f());
        }
        triangles.emplace_back(bottom, at(0, s + 1), at(0, s), P3f());
        triangles.emplace_back(bottom + 1, at(2, s), at(2, s + 1), P3f());
    }
    return mesh;
}

Wm5::Triangle3d Corners(const MeshF& mesh, std::size_t t, const Frame& frame)
{
    Wm5::Vector3d v[3];
    for (int k = 0; k < 3; ++k)
    {
        const P3f p = Q::Rotate(frame.orientation, mesh.GetPoints()[mesh.GetTriangles()[t].indices[k]]) + frame.position;
        v[k] = Wm5::Vector3d(p.x, p.y, p.z);
    }
    return Wm5::Triangle3d(v[0], v[1], v[2]);
}

struct Box
{
    double lo[3], hi[3];
};

Box BoxOf(const Wm5::Triangle3d& t)
{
    Box b;
    for (int k = 0; k < 3; ++k)
    {
        b.lo[k] = std::min({t.V[0][k], t.V[1][k], t.V[2][k]});
        b.hi[k] = std::max({t.V[0][k], t.V[1][k], t.V[2][k]});
    }
    return b;
}

// The largest gap along an axis: a lower bound of the distance.
double Gap(const Box& a, const Box& b)
{
    double gap = 0.0;
    for (int k = 0; k < 3; ++k)
        gap = std::max(gap, std::max(b.lo[k] - a.hi[k], a.lo[k] - b.hi[k]));
    return gap;
}

struct Plane
{
    Wm5::Vector3d n;
    double d = 0.0;
    bool valid = false;
};

Plane PlaneOf(const Wm5::Triangle3d& t)
{
    Plane p;
    p.n = (t.V[1] - t.V[0]).Cross(t.V[2] - t.V[0]);
    const double length = p.n.Length();
    if (length < 1e-12)
        return p;
    p.n /= length;
    p.d = p.n.Dot(t.V[0]);
    p.valid = true;
    return p;
}

// With every corner of `t` on one side of the plane, their least distance
// to it bounds the distance from below.
double PlaneGap(const Plane& p, const Wm5::Triangle3d& t)
{
    if (!p.valid)
        return 0.0;
    const double s0 = p.n.Dot(t.V[0]) - p.d, s1 = p.n.Dot(t.V[1]) - p.d, s2 = p.n.Dot(t.V[2]) - p.d;
    if (s0 > 0.0 && s1 > 0.0 && s2 > 0.0)
        return std::min({s0, s1, s2});
    if (s0 < 0.0 && s1 < 0.0 && s2 < 0.0)
        return -std::max({s0, s1, s2});
    return 0.0;
}

// One mesh's triangles with their boxes and planes.
struct Side
{
    std::vector<Wm5::Triangle3d> triangles;
    std::vector<Box> boxes;
    std::vector<Plane> planes;
    Box all{{1e300, 1e300, 1e300}, {-1e300, -1e300, -1e300}};

    explicit Side(std::vector<Wm5::Triangle3d> t) : triangles(std::move(t))
    {
        for (const Wm5::Triangle3d& x : triangles)
        {
            boxes.push_back(BoxOf(x));
            planes.push_back(PlaneOf(x));
            for (int k = 0; k < 3; ++k)
            {
                all.lo[k] = std::min(all.lo[k], boxes.back().lo[k]);
                all.hi[k] = std::max(all.hi[k], boxes.back().hi[k]);
            }
        }
    }
};

// The least Wild Magic triangle-triangle distance over all pairs, or `cap`
// when it is not below it. Pairs are taken in the order of a lower bound
// (box gap, and each plane against the other's corners): once that bound
// reaches the distance found, no later pair can be nearer.
double MeshDistanceBelow(const std::vector<Wm5::Triangle3d>& mesh, const Side& other, double cap)
{
    const Side side(mesh);
    double distance = cap;
    // The distance between two corners bounds it from above.
    double squared = cap * cap;
    for (std::size_t b = 0; b < other.triangles.size(); ++b)
        if (Gap(side.all, other.boxes[b]) < cap)
            for (const Wm5::Triangle3d& a : side.triangles)
                squared = std::min(squared, (a.V[0] - other.triangles[b].V[0]).SquaredLength());
    distance = std::min(distance, std::sqrt(squared));
    std::vector<std::tuple<double, std::size_t, std::size_t>> pairs;
    for (std::size_t b = 0; b < other.triangles.size(); ++b)
    {
        if (Gap(side.all, other.boxes[b]) >= distance)
            continue;
        for (std::size_t a = 0; a < side.triangles.size(); ++a)
        {
            double bound = Gap(side.boxes[a], other.boxes[b]);
            if (bound >= distance)
                continue;
            bound = std::max({bound, PlaneGap(side.planes[a], other.triangles[b]),
                              PlaneGap(other.planes[b], side.triangles[a])});
            if (bound < distance)
                pairs.emplace_back(bound, a, b);
        }
    }
    std::sort(pairs.begin(), pairs.end());
    for (const auto& [bound, a, b] : pairs)
    {
        if (bound >= distance)
            break;
        distance = std::min(distance,
                            std::sqrt(Wm5::DistTriangle3Triangle3d(side.triangles[a], other.triangles[b]).GetSquared()));
    }
    return distance;
}

std::shared_ptr<fcl::BVHModel<fcl::OBBRSSd>> FclModel(const MeshF& mesh)
{
    std::vector<fcl::Vector3d> points;
    for (const P3f& p : mesh.GetPoints())
        points.emplace_back(p.x, p.y, p.z);
    std::vector<fcl::Triangle> triangles;
    for (const auto& t : mesh.GetTriangles())
        triangles.emplace_back(t.indices[0], t.indices[1], t.indices[2]);
    auto model = std::make_shared<fcl::BVHModel<fcl::OBBRSSd>>();
    model->beginModel();
    model->addSubModel(points, triangles);
    model->endModel();
    return model;
}

fcl::Transform3d ToFcl(const Frame& f)
{
    fcl::Transform3d t = fcl::Transform3d::Identity();
    t.linear() =
        fcl::Quaterniond(f.orientation.w, f.orientation.x, f.orientation.y, f.orientation.z).toRotationMatrix();
    t.translation() = fcl::Vector3d(f.position.x, f.position.y, f.position.z);
    return t;
}
} // namespace

// Mesh A (a 1,998-triangle holder) against the stock imported at 0.1 mm from
// mesh B (a 2,042-triangle block with a wavy top), 200 seeded placements,
// both modes at the same placements.
TEST(CollisionMeshOracle, ReportedLevelsMatchTheTrueDistance)
{
    const MeshF block = targetmeshtest::MakeHeightField(0, 0, 6, 6, 30, 30, 0, Top, true);
    const MeshF holder = Holder(333);
    ASSERT_EQ(holder.GetTriangles().size(), 1998u);
    ASSERT_EQ(block.GetTriangles().size(), 2042u);
    Ardeval::qnvExtFieldWorkpiece stock;
    stock.SetDirectionMode(true);
    stock.InitializeFromGeometry(Ardeval::qnvInitStockMesh(misc::qnAutoPointer<MeshF>(new MeshF(block))), 0.0f,
                                 Ardeval::qnvExtFieldWorkpiece::Box(), kSpacing, Ardeval::qnvExtFieldWorkpiece::Box());
    std::vector<Wm5::Triangle3d> blockTriangles;
    for (std::size_t t = 0; t < block.GetTriangles().size(); ++t)
        blockTriangles.push_back(Corners(block, t, Frame()));
    const Side blockSide(blockTriangles);
    const auto blockModel = FclModel(block), holderModel = FclModel(holder);
    const fcl::CollisionObjectd blockObject(blockModel, fcl::Transform3d::Identity());

    const float levels[3] = {1.5f, 0.5f, 0.0f};
    // Distances beyond the largest level and a spacing decide nothing: the
    // exact distance is needed only below this cap.
    const double cap = 2.0;
    struct Placement
    {
        Frame frame;
        double distance;
        bool penetrating, deep;
    };
    std::vector<Placement> placements;
    std::mt19937 rng(2024);
    std::uniform_real_distribution<float> xy(0.5f, 5.5f), lift(-1.0f, 2.5f), tilt(-0.3f, 0.3f);
    for (int k = 0; k < 200; ++k)
    {
        const float x = xy(rng), y = xy(rng);
        const float z = float(Top(x, y)) + lift(rng);
        const float ax = tilt(rng), ay = tilt(rng);
        const float n = std::sqrt(1.0f + ax * ax + ay * ay);
        placements.push_back({Frame(P3f(x, y, z), Q(1.0f / n, ax / n, ay / n, 0.0f)), cap, false, false});
    }
#pragma omp parallel for schedule(dynamic)
    for (std::size_t k = 0; k < placements.size(); ++k)
    {
        Placement& p = placements[k];
        std::vector<Wm5::Triangle3d> world;
        for (std::size_t t = 0; t < holder.GetTriangles().size(); ++t)
            world.push_back(Corners(holder, t, p.frame));
        p.distance = MeshDistanceBelow(world, blockSide, cap);
        // FCL's contacts and their depth.
        const fcl::CollisionObjectd holderObject(holderModel, ToFcl(p.frame));
        fcl::CollisionRequestd request(100000, true);
        fcl::CollisionResultd result;
        fcl::collide(&holderObject, &blockObject, request, result);
        for (std::size_t c = 0; c < result.numContacts(); ++c)
            p.penetrating = p.penetrating || result.getContact(c).penetration_depth > kSpacing;
        // Deep inside: a vertex of the holder a spacing and more below the
        // wavy top (a holder wholly inside has no contacts for FCL).
        for (const P3f& v : holder.GetPoints())
        {
            const P3f w = Q::Rotate(p.frame.orientation, v) + p.frame.position;
            p.deep = p.deep || (w.x > 0.3f && w.x < 5.7f && w.y > 0.3f && w.y < 5.7f && w.z > 0.3f &&
                                w.z < Top(w.x, w.y) - 2.0 * kSpacing);
        }
    }

    int penetrating = 0, reported = 0, free = 0;
    Ardeval::qnvEngineDebug& settings = *Ardeval::qnvEngineDebug::GetInstance();
    const int savedMode = settings.m_CollisionMeshMode.value;
    for (const int mode : {1, 0})
    {
        settings.m_CollisionMeshMode.value = mode;
        qnvMeshCollisionChecker checker;
        const std::int32_t id =
            checker.AddMesh(qnvMeshCollisionChecker::Mesh(new MeshF(holder)), std::vector<float>(levels, levels + 3));
        for (std::size_t k = 0; k < placements.size(); ++k)
        {
            const Placement& p = placements[k];
            SCOPED_TRACE(testing::Message() << "mode " << mode << ", placement " << k);
            std::vector<Ardeval::MeshCollisionRecord> records;
            checker.MoveMesh(id, p.frame);
            checker.CheckMeshes(stock, records, Ardeval::qnvCollisionQuery());
            ASSERT_LE(records.size(), 1u);
            const float found = records.empty() ? 3e38f : records.front().safetyDistance;
            if (!records.empty())
            {
                ++reported;
                EXPECT_LE(p.distance, double(found) + kSpacing) << "reported " << found;
                EXPECT_EQ(levels[records.front().levelIndex], found);
            }
            else
                ++free;
            for (const float level : levels)
            {
                const double sure = mode == 1 ? level - kSpacing : level / std::sqrt(3.0) - kSpacing;
                if (p.distance <= sure)
                {
                    EXPECT_LE(found, level) << "distance " << p.distance << " within level " << level;
                }
            }
            if (p.penetrating || p.deep)
            {
                ++penetrating;
                EXPECT_EQ(found, 0.0f) << "penetrating (FCL " << p.penetrating << ", deep vertex " << p.deep << ")";
            }
        }
    }
    settings.m_CollisionMeshMode.value = savedMode;
    EXPECT_GT(penetrating, 20);
    EXPECT_GT(reported, 160);
    EXPECT_GT(free, 20);
    EXPECT_GT(std::count_if(placements.begin(), placements.end(), [](const Placement& p) { return p.penetrating; }), 10);
}

// A chunk query: at seeded placements over a stock cut into four pieces by
// three through slots, in both modes, the level found is the one the true
// distance to the nail intervals gives (every interval against every
// triangle), and every chunk named is a piece of the flood fill holding an
// interval within that level (one spacing of slack); each once. The passes
// name the pieces their contacts meet, not every piece within the level: in
// the distance mode only the surface pass's first contact records one, so a
// violation the quick pass found alone names none.
TEST(CollisionMeshOracle, ChunkRecordsNameThePiecesWithinTheLevel)
{
    const float spacing = 0.2f;
    nailneighbourtest::CutScene scene(3, P3f(0, 0, 0), P3f(12, 12, 6), spacing);
    std::vector<nailneighbourtest::CutMove> slots;
    for (const float x : {3.0f, 6.0f, 9.0f})
        slots.push_back({nailneighbourtest::FrameAt(x, -2.0f, -1.0f), nailneighbourtest::FrameAt(x, 14.0f, -1.0f)});
    scene.Cut(nailneighbourtest::Cutter::Flat, 0.3, slots);
    Ardeval::qnvEngine& engine = *scene.engine;
    Ardeval::qnvExtFieldWorkpiece& stock = scene.Ext();
    std::vector<std::int32_t> pieces;
    ASSERT_EQ(4, engine.GetChunks(pieces)) << "the slots cut four pieces";

    // The flood fill's pieces and the global chunk id each carries.
    const chunkoracle::IntervalComponents components(stock);
    const Ardeval::GlobalChunkIdLookup lookup = stock.GetChunkDetection().GetGlobalChunkIdLookup();
    struct Interval
    {
        P3f from, to;
        std::int32_t chunk;
    };
    std::vector<Interval> intervals;
    std::map<std::size_t, std::int32_t> chunkOf;
    for (int d = 0; d < 3; ++d)
    {
        const Ardeval::qnvListSurface& surface = stock.GetSurface(d);
        for (int j = 0; j < surface.GetCountV(); ++j)
            for (int i = 0; i < surface.GetCountU(); ++i)
            {
                const Ardeval::qnvSurfaceElementList& nail = *surface.GetNail(i, j);
                for (std::size_t e = 0; e + 1 < nail.size(); e += 2)
                {
                    const std::int32_t global = Ardeval::TranslateLocalChunkIdToGlobal(
                        lookup.localToGlobal, lookup.defaultGlobalId, nail[e].vertexData.chunkId);
                    const auto known = chunkOf.emplace(components.OfInterval(d, i, j, e / 2), global);
                    ASSERT_EQ(known.first->second, global) << "one chunk per piece";
                    float a[3], b[3];
                    a[(d + 1) % 3] = b[(d + 1) % 3] = surface.GetScalingU().GetCoordinate(i);
                    a[(d + 2) % 3] = b[(d + 2) % 3] = surface.GetScalingV().GetCoordinate(j);
                    a[d] = surface.GetBaseOffset() + nail[e].height;
                    b[d] = surface.GetBaseOffset() + nail[e + 1].height;
                    intervals.push_back({P3f(a[0], a[1], a[2]), P3f(b[0], b[1], b[2]), global});
                }
            }
    }
    ASSERT_EQ(4u, std::set<std::int32_t>(pieces.begin(), pieces.end()).size());

    const MeshF holder = Holder(16);
    const float levels[3] = {1.5f, 0.5f, 0.0f};
    qnvMeshCollisionChecker checker;
    const std::int32_t id =
        checker.AddMesh(qnvMeshCollisionChecker::Mesh(new MeshF(holder)), std::vector<float>(levels, levels + 3));
    Ardeval::qnvCollisionQuery::Request request;
    request.wantsCollidingChunks = true;
    const Ardeval::qnvCollisionQuery query(request, engine.GetSimulationList(), &stock.GetChunkDetection());

    std::mt19937 rng(77);
    std::uniform_real_distribution<float> xy(1.0f, 11.0f), lift(-0.8f, 1.8f), tilt(-0.3f, 0.3f);
    int named = 0, twoPieces = 0, unnamed = 0, free = 0;
    for (const int mode : {1, 0})
    {
        const settingstest::ScopedSetting<int> setting(&Ardeval::qnvEngineDebug::m_CollisionMeshMode, mode);
        for (int placement = 0; placement < 60; ++placement)
        {
            SCOPED_TRACE(testing::Message() << "mode " << mode << ", placement " << placement);
            const float ax = tilt(rng), ay = tilt(rng);
            const float n = std::sqrt(1.0f + ax * ax + ay * ay);
            const float x = xy(rng), y = xy(rng), z = 6.0f + lift(rng);
            const Frame frame(P3f(x, y, z), Q(1.0f / n, ax / n, ay / n, 0.0f));
            std::vector<P3f> corners;
            for (const auto& t : holder.GetTriangles())
                for (int k = 0; k < 3; ++k)
                    corners.push_back(Q::Rotate(frame.orientation, holder.GetPoints()[t.indices[k]]) +
                                      frame.position);
            cadcam::qn3dBoundingBox<float> reach;
            for (const P3f& p : corners)
                reach.AddPoint(p);

            // Every piece's nearest interval, and the nearest of all.
            std::map<std::int32_t, float> nearest;
            float distance = 3e38f;
            for (const Interval& v : intervals)
            {
                const float gap = std::max(
                    {reach.min.x - std::max(v.from.x, v.to.x), std::min(v.from.x, v.to.x) - reach.max.x,
                     reach.min.y - std::max(v.from.y, v.to.y), std::min(v.from.y, v.to.y) - reach.max.y,
                     reach.min.z - std::max(v.from.z, v.to.z), std::min(v.from.z, v.to.z) - reach.max.z});
                if (gap > levels[0] + spacing)
                    continue;
                float best = 3e38f;
                for (std::size_t c = 0; c < corners.size(); c += 3)
                    best = std::min(best, cadcam::GetSegmentTriangleSquaredDistance(v.from, v.to, corners[c],
                                                                                     corners[c + 1], corners[c + 2]));
                best = std::sqrt(best);
                const auto known = nearest.emplace(v.chunk, best);
                known.first->second = std::min(known.first->second, best);
                distance = std::min(distance, best);
            }

            std::vector<Ardeval::MeshCollisionRecord> records;
            checker.MoveMesh(id, frame);
            checker.CheckMeshes(stock, records, query);
            const qnvMeshCollisionChecker::MovingMesh& record = *checker.FindMesh(id);
            const float level = record.colliding ? record.collisionDistance : 3e38f;
            EXPECT_LE(distance, level + spacing) << "found at " << level;
            for (const float l : levels)
            {
                const float sure = mode == 1 ? l - spacing : l / std::sqrt(3.0f) - spacing;
                if (distance <= sure)
                {
                    EXPECT_LE(level, l) << "distance " << distance << " within level " << l;
                }
            }
            if (!record.colliding)
            {
                EXPECT_TRUE(records.empty());
                ++free;
                continue;
            }
            std::set<std::int32_t> chunks;
            for (const Ardeval::MeshCollisionRecord& r : records)
            {
                EXPECT_TRUE(chunks.insert(r.chunkId).second) << "chunk " << r.chunkId << " once";
                EXPECT_EQ(level, r.safetyDistance);
                const auto piece = nearest.find(r.chunkId);
                ASSERT_NE(piece, nearest.end()) << "chunk " << r.chunkId << " is a piece near the holder";
                EXPECT_LE(piece->second, level + spacing) << "chunk " << r.chunkId;
            }
            named += chunks.empty() ? 0 : 1;
            unnamed += chunks.empty() ? 1 : 0;
            twoPieces += chunks.size() >= 2 ? 1 : 0;
        }
    }
    EXPECT_GT(named, 40);
    EXPECT_GT(twoPieces, 3);
    EXPECT_GT(free, 5);
    // The distance mode's quick-pass-only violations.
    EXPECT_GT(unnamed, 0);
}
} // namespace collision_mesh_oracle_test
