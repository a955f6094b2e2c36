// The level check of a holder-shaped collision mesh against a stock made
// from a block with a wavy top, at seeded placements around and into the
// block, against the exact distance between the two meshes (every triangle
// pair) and an inside test of the block.
#include "../TargetMeshTestSupport.h"

#include <qnArdevalCore/collision/qnvMeshCollisionChecker.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>

#include <Wm5DistTriangle3Triangle3.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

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

double BoxGap(const Wm5::Triangle3d& a, const Wm5::Triangle3d& b)
{
    double gap = 0.0;
    for (int k = 0; k < 3; ++k)
    {
        const double alo = std::min({a.V[0][k], a.V[1][k], a.V[2][k]});
        const double ahi = std::max({a.V[0][k], a.V[1][k], a.V[2][k]});
        const double blo = std::min({b.V[0][k], b.V[1][k], b.V[2][k]});
        const double bhi = std::max({b.V[0][k], b.V[1][k], b.V[2][k]});
        gap = std::max(gap, std::max(blo - ahi, alo - bhi));
    }
    return gap;
}
} // namespace

TEST(CollisionMeshOracle, ReportedLevelsMatchTheTrueDistance)
{
    const MeshF block = targetmeshtest::MakeHeightField(0, 0, 6, 6, 12, 12, 0, Top, true);
    const MeshF holder = Holder(16);
    Ardeval::qnvExtFieldWorkpiece stock;
    stock.SetDirectionMode(true);
    stock.InitializeFromGeometry(Ardeval::qnvInitStockMesh(misc::qnAutoPointer<MeshF>(new MeshF(block))), 0.0f,
                                 Ardeval::qnvExtFieldWorkpiece::Box(), kSpacing, Ardeval::qnvExtFieldWorkpiece::Box());
    std::vector<Wm5::Triangle3d> blockTriangles;
    for (std::size_t t = 0; t < block.GetTriangles().size(); ++t)
        blockTriangles.push_back(Corners(block, t, Frame()));

    const float levels[3] = {1.5f, 0.5f, 0.0f};
    std::mt19937 rng(2024);
    std::uniform_real_distribution<float> xy(0.5f, 5.5f), lift(-1.0f, 2.5f), tilt(-0.3f, 0.3f);
    int penetrating = 0, reported = 0, free = 0;
    Ardeval::qnvEngineDebug& settings = *Ardeval::qnvEngineDebug::GetInstance();
    const int savedMode = settings.m_CollisionMeshMode.value;
    for (const int mode : {1, 0})
    {
        settings.m_CollisionMeshMode.value = mode;
        qnvMeshCollisionChecker checker;
        const std::int32_t id =
            checker.AddMesh(qnvMeshCollisionChecker::Mesh(new MeshF(holder)), std::vector<float>(levels, levels + 3));
        for (int placement = 0; placement < 100; ++placement)
        {
            SCOPED_TRACE(testing::Message() << "mode " << mode << ", placement " << placement);
            const float x = xy(rng), y = xy(rng);
            const float z = float(Top(x, y)) + lift(rng);
            const float ax = tilt(rng), ay = tilt(rng);
            const float n = std::sqrt(1.0f + ax * ax + ay * ay);
            const Frame frame(P3f(x, y, z), Q(1.0f / n, ax / n, ay / n, 0.0f));

            double distance = 1e30;
            for (std::size_t t = 0; t < holder.GetTriangles().size(); ++t)
            {
                const Wm5::Triangle3d a = Corners(holder, t, frame);
                for (const Wm5::Triangle3d& b : blockTriangles)
                    if (BoxGap(a, b) < distance)
                        distance = std::min(distance, std::sqrt(Wm5::DistTriangle3Triangle3d(a, b).GetSquared()));
            }
            // Deep inside: a vertex of the holder a spacing and more below the wavy top.
            bool deep = false;
            for (const P3f& p : holder.GetPoints())
            {
                const P3f w = Q::Rotate(frame.orientation, p) + frame.position;
                deep = deep || (w.x > 0.3f && w.x < 5.7f && w.y > 0.3f && w.y < 5.7f && w.z > 0.3f &&
                                w.z < Top(w.x, w.y) - 2.0 * kSpacing);
            }

            std::vector<Ardeval::MeshCollisionRecord> records;
            checker.MoveMesh(id, frame);
            checker.CheckMeshes(stock, records, Ardeval::qnvCollisionQuery());
            ASSERT_LE(records.size(), 1u);
            const float found = records.empty() ? 3e38f : records.front().safetyDistance;
            if (!records.empty())
            {
                ++reported;
                EXPECT_LE(distance, double(found) + kSpacing) << "reported " << found;
                EXPECT_EQ(levels[records.front().levelIndex], found);
            }
            else
                ++free;
            for (const float level : levels)
            {
                const double sure = mode == 1 ? level - kSpacing : level / std::sqrt(3.0) - kSpacing;
                if (distance <= sure)
                {
                    EXPECT_LE(found, level) << "distance " << distance << " within level " << level;
                }
            }
            if (deep)
            {
                ++penetrating;
                EXPECT_EQ(found, 0.0f) << "penetrating";
            }
        }
    }
    settings.m_CollisionMeshMode.value = savedMode;
    EXPECT_GT(penetrating, 10);
    EXPECT_GT(reported, 80);
    EXPECT_GT(free, 10);
}
} // namespace collision_mesh_oracle_test
