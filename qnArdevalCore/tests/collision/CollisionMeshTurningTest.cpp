// Collision meshes against a turned stock: while the spindle turns, a mesh
// is checked against the stock revolved about the turning axis, not against
// its nails. The oracle is the turned box's profile in (axial, radius) and
// the cube's revolved shadow computed by hand; a nail interval widened by
// the safety distance at both ends is what reaches a mesh. The same road
// serves the safety-distance check of a mesh flute in a turning move.
#include "EngineToolTestSupport.h"
#include "TargetMeshTestSupport.h"
#include "engine/EngineStockTestSupport.h"

#include <qnArdevalCore/collision/qnvMeshCollisionChecker.h>
#include <qnArdevalCore/diagnostics/qnvToolBehavior.h>
#include <qnArdevalCore/engine/qnvMoveReport.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/turning/qnvUpdatedRotationalFieldInstance.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

namespace collision_mesh_turning_test
{
using enginetest::kNone;
using enginetest::kNoneMax;
using enginetest::P3;
using Ardeval::MeshCollisionRecord;
using Ardeval::qnvMeshCollisionChecker;
using Frame = MATH::Frame<float>;
using Q = MATH::Quaternion<float>;

namespace
{
constexpr float kHalfWidth = 5.0f;   // the box stock: |x|, |z| <= 5, 0 <= y <= 10
constexpr float kLength = 10.0f;
constexpr float kSafety = 1.0f;

Frame At(float x, float y, float z)
{
    return Frame(P3(x, y, z), Q(1, 0, 0, 0));
}

// A cube of side 2 about the origin.
qnvMeshCollisionChecker::Mesh Cube()
{
    using P3d = targetmeshtest::P3d;
    return qnvMeshCollisionChecker::Mesh(new targetmeshtest::MeshF(targetmeshtest::MakeBox(P3d(-1, -1, -1), P3d(1, 1, 1), 2)));
}

// How far two intervals overlap; negative: their gap.
float Overlap(float a0, float a1, float b0, float b1)
{
    return std::min(a1, b1) - std::max(a0, b0);
}

// The cube about (x, y, z) revolved about Y against the box turned about Y
// (axial 0..10, radius 0..5 sqrt 2): in contact when, along one of the two
// profile coordinates, the shadows overlap and along the other they come
// closer than the safety distance. Placements within 0.5 of a decision are
// left out (the nails sample the profile every 0.25).
enum class Expect
{
    free,
    contact,
    unsure
};
Expect Oracle(float x, float y, float z)
{
    const float axial = Overlap(y - 1, y + 1, 0, kLength);
    const float dx = std::max({0.0f, std::fabs(x) - 1}), dz = std::max({0.0f, std::fabs(z) - 1});
    const float rhoMin = std::sqrt(dx * dx + dz * dz);
    const float rhoMax = std::sqrt((std::fabs(x) + 1) * (std::fabs(x) + 1) + (std::fabs(z) + 1) * (std::fabs(z) + 1));
    const float radial = Overlap(rhoMin, rhoMax, 0, kHalfWidth * std::sqrt(2.0f));
    const float m = 0.5f;
    if ((axial > m && -radial < kSafety - m) || (radial > m && -axial < kSafety - m))
        return Expect::contact;
    if ((axial < -m || -radial > kSafety + m) && (radial < -m || -axial > kSafety + m))
        return Expect::free;
    return Expect::unsure;
}

// The twelve triangles of the cube of edge v about the origin, normals out.
misc::qnAutoPointer<cadcam::qnTMesh<double>> DoubleCube(double v)
{
    const double a = v / 2;
    cadcam::qnTMesh<double>::PointVector points;
    for (int code = 0; code < 8; ++code)
        points.push_back({(code & 4) ? a : -a, (code & 2) ? a : -a, (code & 1) ? a : -a});
    const int faces[12][3] = {{0, 2, 4}, {4, 2, 6}, {1, 5, 3}, {5, 7, 3}, {0, 1, 2}, {1, 3, 2},
                              {4, 6, 5}, {5, 6, 7}, {0, 4, 1}, {4, 5, 1}, {2, 3, 6}, {6, 3, 7}};
    cadcam::qnTMesh<double>::TriangleVector triangles;
    for (const auto& f : faces)
    {
        const auto& p = points[std::size_t(f[0])];
        const auto& q = points[std::size_t(f[1])];
        const auto& r = points[std::size_t(f[2])];
        cadcam::qnTPoint3d<double> n = (q - p).Cross(r - p);
        n.Normalize();
        triangles.push_back({std::uint32_t(f[0]), std::uint32_t(f[1]), std::uint32_t(f[2]), {n.x, n.y, n.z}});
    }
    return misc::qnAutoPointer<cadcam::qnTMesh<double>>(
        new cadcam::qnTMesh<double>(points, triangles, enginetooltest::kMm));
}
} // namespace

class CollisionMeshTurning : public enginetest::StockEngineTest
{
protected:
    void SetUp() override
    {
        StockEngineTest::SetUp();
        engine->ForceDataModel(3);
        engine->SetPrecision(0.25f);
        SetBox(P3(-kHalfWidth, 0, -kHalfWidth), P3(kHalfWidth, kLength, kHalfWidth));
        engine->SetTurningRotaryAxis(1);
    }
    Ardeval::qnvExtFieldWorkpiece& Stock() { return *engine->GetExtFieldWorkpiece(); }
    std::size_t Check(qnvMeshCollisionChecker& checker)
    {
        std::vector<MeshCollisionRecord> records;
        checker.CheckMeshes(Stock(), records, Ardeval::qnvCollisionQuery());
        return records.size();
    }
};

TEST_F(CollisionMeshTurning, MeshesMeetTheStockRevolvedAboutTheTurningAxis)
{
    engine->SetTurningSpindleMode(1);
    ASSERT_TRUE(Stock().GetTurningSpindleState().IsOn());
    qnvMeshCollisionChecker checker;
    const std::int32_t id = checker.AddMesh(Cube(), {kSafety});
    int contacts = 0, frees = 0;
    for (float y = -4.0f; y <= 14.0f; y += 1.5f)
        for (float x = -10.0f; x <= 10.0f; x += 2.5f)
            for (const float z : {0.0f, 3.0f, 7.0f})
            {
                const Expect expected = Oracle(x, y, z);
                if (expected == Expect::unsure)
                    continue;
                std::ostringstream where;
                where << "(" << x << ", " << y << ", " << z << ")";
                SCOPED_TRACE(where.str());
                checker.MoveMesh(id, At(x, y, z));
                EXPECT_EQ(expected == Expect::contact ? 1u : 0u, Check(checker));
                (expected == Expect::contact ? contacts : frees) += 1;
            }
    // Both answers are well represented.
    EXPECT_GT(contacts, 20);
    EXPECT_GT(frees, 20);
}

TEST_F(CollisionMeshTurning, SwitchingTheSpindleChecksTheMeshAgain)
{
    qnvMeshCollisionChecker checker;
    const std::int32_t id = checker.AddMesh(Cube(), {kSafety});
    // Beside the box's face z = 5 by 1.5, but inside its turned corners.
    checker.MoveMesh(id, At(0.0f, 5.0f, 7.5f));
    EXPECT_EQ(0u, Check(checker));
    engine->SetTurningSpindleMode(1);
    EXPECT_EQ(1u, Check(checker)) << "the spindle switched on makes the cached result stale";
    engine->SetTurningSpindleMode(0);
    EXPECT_EQ(0u, Check(checker)) << "switched off while colliding: checked again";
}

// A mesh flute passing the turned cylinder's face 0.5 away, the case of the
// tool tests: a safety violation exactly when the distance exceeds the gap.
TEST_F(CollisionMeshTurning, AMeshFlutePassingInsideTheSafetyDistanceViolatesIt)
{
    for (const float safety : {0.25f, 0.75f, 10.0f})
    {
        SCOPED_TRACE(safety);
        RecreateEngine();
        engine->SetPrecision(0.1f);
        engine->ForceDataModel(3);
        engine->SetStockCylinder(10, 10, P3(0, 0, 0), P3(0, 1, 0), P3(0, 0, 0), P3(0, 0, 0));
        engine->SetTurningSpindleMode(1);
        ArdevalUtil::qnvToolBehavior behavior;
        behavior.Flute.IsCollisionChecked = true;
        behavior.Flute.SimulateThicknessInTurning = true;
        behavior.Flute.IsSafetyDistanceChecked = true;
        engine->SetToolbehavior(behavior, false);
        engine->SetSafetyDistance(safety);
        engine->SetCollisionTolerance(0);
        const cadcam::qnMeshSolidDefinition<double> cube(*DoubleCube(10));
        engine->SetTool(Ardeval::qnvEngine::ToolPointer(new cadcam::qnGenericExtrudedTool(
                            cadcam::qnCuttingPartDefinition<double>(cube),
                            cadcam::qnHolderDefinition<double>(enginetooltest::kMm), enginetooltest::kMm)),
                        0);
        // The cube spans y from -10.5 to -0.5: 0.5 below the stock's face y = 0.
        engine->BufferedCut(At(0, -5.5f, 0), At(10, -5.5f, 0));
        std::vector<Ardeval::qnvMoveReport> reports;
        engine->SimulateBufferedCuts(reports);
        ASSERT_EQ(1u, reports.size());
        EXPECT_EQ(safety > 0.5f ? 16 : 0, reports[0].collisionFlags);
        EXPECT_FALSE(reports[0].materialRemoved);
    }
}
} // namespace collision_mesh_turning_test
