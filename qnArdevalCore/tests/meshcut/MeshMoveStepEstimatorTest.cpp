#include "RecordingWorkpiece.h"

#include <qnArdevalCore/meshcut/qnvMeshMoveStepEstimator.h>

#include <gtest/gtest.h>

#include <cmath>

namespace mesh_move_step_estimator_test
{
using Ardeval::FieldInterleaving;
using Ardeval::qnvMeshEdges;
using Ardeval::qnvMeshMoveStepEstimator;

namespace
{
using Q = MATH::Quaternion<float>;
using Frame = MATH::Frame<float>;
using P = cadcam::qnTPoint3d<float>;
constexpr float kPi = 3.14159265358979323846f;

// Material inside one box; every query box that meets it is not empty.
class BoxMaterialStock : public stocktest::RecordingWorkpiece
{
public:
    Ardeval::qnvAlignedBox3 material = Ardeval::qnvAlignedBox3::AllSpace();
    int queries = 0;

    bool IsBoxEmpty(const Ardeval::qnvAlignedBox3& box, const FieldInterleaving&) override
    {
        ++queries;
        return box.max.x < material.min.x || box.min.x > material.max.x || box.max.y < material.min.y ||
               box.min.y > material.max.y || box.max.z < material.min.z || box.min.z > material.max.z;
    }
};

Q AboutZ(float radians)
{
    return Q(std::cos(radians / 2.0f), 0.0f, 0.0f, std::sin(radians / 2.0f));
}

// One vertical edge at distance 10 from the axis: o = 0, A = 10 in both frames
// of a turn about Z.
qnvMeshEdges VerticalEdge()
{
    qnvMeshEdges mesh;
    mesh.vertices = {P(10.0f, 0.0f, 0.0f), P(10.0f, 0.0f, 5.0f)};
    mesh.edges = {{0, 1}};
    return mesh;
}

TEST(MeshMoveStepEstimator, QuarterTurnAtTenNeedsEighteenSteps)
{
    BoxMaterialStock stock;
    const qnvMeshEdges mesh = VerticalEdge();
    const std::vector<bool> selection = {true, false};
    const qnvMeshMoveStepEstimator estimator(Frame(P(), Q()), Frame(P(), AboutZ(kPi / 2.0f)), mesh, selection,
                                             stock, FieldInterleaving(), 0.01f);
    EXPECT_NEAR(estimator.GetAngle(), kPi / 2.0f, 1e-6f);
    EXPECT_EQ(estimator.GetSteps(), 18);
    EXPECT_FLOAT_EQ(estimator.GetDeviation(), 1.25f);
    EXPECT_EQ(stock.queries, 1);
}

TEST(MeshMoveStepEstimator, AnglesFoldIntoZeroToPi)
{
    struct Case
    {
        Q from, to;
        float angle;
    };
    const Case cases[] = {
        {Q(), Q(), 0.0f},
        {AboutZ(0.3f), AboutZ(0.3f), 0.0f},
        {Q(), AboutZ(kPi / 2.0f), kPi / 2.0f},
        {Q(), AboutZ(3.0f * kPi / 2.0f), kPi / 2.0f},
        {Q(), Q(0.0f, 1.0f, 0.0f, 0.0f), kPi},
        {Q(), Q(-1.0f, 0.0f, 0.0f, 0.0f), 0.0f},
        {AboutZ(1.0f), AboutZ(-0.5f), 1.5f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(qnvMeshMoveStepEstimator::RotationAngle(c.from, c.to), c.angle, 2e-6f) << c.angle;
}

TEST(MeshMoveStepEstimator, NoRotationOrNoCountingEdgeLeavesOneStep)
{
    const qnvMeshEdges mesh = VerticalEdge();
    {
        // Equal orientations: angle 0, one step whatever the edge.
        BoxMaterialStock stock;
        const std::vector<bool> selection = {true, true};
        const qnvMeshMoveStepEstimator estimator(Frame(P(), AboutZ(0.7f)),
                                                 Frame(P(5.0f, 0.0f, 0.0f), AboutZ(0.7f)), mesh, selection,
                                                 stock, FieldInterleaving(), 0.01f);
        EXPECT_EQ(estimator.GetSteps(), 1);
        EXPECT_EQ(estimator.GetAngle(), 0.0f);
    }
    const Frame start{P(), Q()}, end{P(), AboutZ(kPi / 2.0f)};
    {
        // No material in the edge's swept box.
        BoxMaterialStock stock;
        stock.material = Ardeval::qnvAlignedBox3(Ardeval::geom::TVector3<float>(20, 20, 20),
                                                 Ardeval::geom::TVector3<float>(30, 30, 30));
        const std::vector<bool> selection = {true, true};
        const qnvMeshMoveStepEstimator estimator(start, end, mesh, selection, stock, FieldInterleaving(),
                                                 0.01f);
        EXPECT_EQ(estimator.GetSteps(), 1);
        EXPECT_EQ(estimator.GetDeviation(), 0.0f);
    }
    {
        // No selected end vertex, or an end vertex outside the mesh.
        BoxMaterialStock stock;
        qnvMeshEdges broken = mesh;
        broken.edges.push_back({0, 7});
        broken.edges.push_back({-1, 1});
        const std::vector<bool> none = {false, false};
        const qnvMeshMoveStepEstimator unselected(start, end, broken, none, stock, FieldInterleaving(),
                                                  0.01f);
        EXPECT_EQ(unselected.GetSteps(), 1);
        EXPECT_EQ(unselected.GetDeviation(), 0.0f);
        const std::vector<bool> all = {true, true};
        const qnvMeshMoveStepEstimator invalid(start, end, broken, all, stock, FieldInterleaving(), 0.01f);
        EXPECT_EQ(invalid.GetSteps(), 18);
        EXPECT_EQ(stock.queries, 1);
    }
}

TEST(MeshMoveStepEstimator, LargestEdgeAndFrameDecide)
{
    // A horizontal edge: o = 4, A = 6 at the start; after the quarter turn
    // o = 4, A = 6 again; n = ceil((sqrt(0.08 x 6 + 16) + 4) / 0.08 x pi/2).
    qnvMeshEdges mesh = VerticalEdge();
    mesh.vertices.push_back(P(2.0f, 0.0f, 1.0f));
    mesh.vertices.push_back(P(6.0f, 0.0f, 1.0f));
    mesh.edges.push_back({2, 3});
    BoxMaterialStock stock;
    const std::vector<bool> selection = {false, false, false, true};
    const qnvMeshMoveStepEstimator estimator(Frame(P(), Q()), Frame(P(), AboutZ(kPi / 2.0f)), mesh, selection,
                                             stock, FieldInterleaving(), 0.01f);
    const double expected = std::ceil((std::sqrt(0.08 * 6.0 + 16.0) + 4.0) / 0.08 * (kPi / 2.0));
    EXPECT_EQ(estimator.GetSteps(), static_cast<int>(expected));
    EXPECT_FLOAT_EQ(estimator.GetDeviation(), (2.0f * 4.0f + 6.0f) * 0.125f);
}
} // namespace
} // namespace mesh_move_step_estimator_test
