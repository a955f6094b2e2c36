// The oriented box against a plain turn of its offsets (Rodrigues' formula),
// its measures, bounding box and placement; the other shape kinds' measures,
// placements and visitor dispatch.
#include "CollObjectsTestSupport.h"

#include "collobjects/shapes/qnBox.h"
#include "collobjects/shapes/qnRevolvedShapes.h"

#include <cadcam/qncadcamException.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace box_tests
{
namespace
{
using namespace collobjectstest;
using P3 = cadcam::qnTPoint3d<double>;
using Box = cadcam::qnBox<double>;
using PointPointer = Box::PointPointer;
const double kPi = 3.14159265358979323846;

PointPointer At(double x, double y, double z)
{
    return PointPointer(new cadcam::qn3dPoint<double>(P3(x, y, z)));
}

P3 Corner(const Box& box, int a, int b, int c)
{
    return box.GetCorner(a, b, c)->GetPosition();
}

void ExpectNear(const P3& actual, const P3& expected, double tolerance = 1e-12)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(Box, AnUnturnedBox)
{
    const P3 axes[] = {P3(0, 0, 1), P3(1, 0, 0), P3(1, 2, 3)};
    for (const P3& axis : axes)
    {
        SCOPED_TRACE(::testing::Message() << axis.x << " " << axis.y << " " << axis.z);
        const Box box(At(0, 0, 0), 2, 3, 4, At(axis.x, axis.y, axis.z), 0);
        for (int a = 0; a < 2; ++a)
            for (int b = 0; b < 2; ++b)
                for (int c = 0; c < 2; ++c)
                    EXPECT_EQ(Corner(box, a, b, c), P3(a ? 1 : -1, b ? 1.5 : -1.5, c ? 2 : -2));
        EXPECT_EQ(box.GetVolume(), 24.0);
        EXPECT_EQ(box.GetSurfaceArea(), 52.0);
        EXPECT_TRUE(box.IsSolid());
        EXPECT_EQ(box.GetBoundingBox().min, P3(-1, -1.5, -2));
        EXPECT_EQ(box.GetBoundingBox().max, P3(1, 1.5, 2));
        EXPECT_TRUE(Near(box.GetTransformationMatrix(), Matrix()));
    }
}

TEST(Box, AQuarterTurnAboutZ)
{
    const Box box(At(0, 0, 0), 2, 4, 1, At(0, 0, 1), 90);
    ExpectNear(Corner(box, 1, 0, 0) - Corner(box, 0, 0, 0), P3(0, 2, 0));
    EXPECT_NEAR(box.GetBoundingBox().max.x - box.GetBoundingBox().min.x, 4, 1e-12);
    EXPECT_NEAR(box.GetBoundingBox().max.y - box.GetBoundingBox().min.y, 2, 1e-12);
    const Matrix m = box.GetTransformationMatrix();
    ExpectNear(P3(m(0, 0), m(1, 0), m(2, 0)), P3(0, 1, 0));
    ExpectNear(P3(m(0, 1), m(1, 1), m(2, 1)), P3(-1, 0, 0));
    ExpectNear(P3(m(0, 2), m(1, 2), m(2, 2)), P3(0, 0, 1));
}

TEST(Box, CornersAgainstAPlainTurn)
{
    std::mt19937_64 random(134);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int k = 0; k < 500; ++k)
    {
        SCOPED_TRACE(k);
        const P3 axis(u(random), u(random), u(random));
        // Every tenth one a half turn, which has no sine part either.
        const double angle = k % 10 == 0 ? 180.0 : 360 * u(random);
        const P3 centre(5 * u(random), 5 * u(random), 5 * u(random));
        const double size[3] = {1 + u(random), 2 + u(random), 3 + u(random)};
        const Box box(At(centre.x, centre.y, centre.z), size[0], size[1], size[2], At(axis.x, axis.y, axis.z),
                      angle);
        const Matrix turn = Placement(axis.x, axis.y, axis.z, angle, centre.x, centre.y, centre.z);
        for (int a = 0; a < 2; ++a)
            for (int b = 0; b < 2; ++b)
                for (int c = 0; c < 2; ++c)
                {
                    P3 offset((a - 0.5) * size[0], (b - 0.5) * size[1], (c - 0.5) * size[2]);
                    cadcam::TransformPointByMatrix(offset, turn, false);
                    ExpectNear(Corner(box, a, b, c), offset, 1e-9);
                }
        // The placement maps the local box onto it.
        const Matrix m = box.GetTransformationMatrix();
        P3 local(0.5 * size[0], -0.5 * size[1], 0.5 * size[2]);
        cadcam::TransformPointByMatrix(local, m, false);
        ExpectNear(local, Corner(box, 1, 0, 1), 1e-9);
    }
}

TEST(Box, AHalfTurnAboutASkewAxisSwapsTheSides)
{
    const Box box(At(0, 0, 0), 2, 3, 4, At(1, 1, 0), 180);
    const auto& bounds = box.GetBoundingBox();
    EXPECT_NEAR(bounds.max.x - bounds.min.x, 3, 1e-9);
    EXPECT_NEAR(bounds.max.y - bounds.min.y, 2, 1e-9);
    EXPECT_NEAR(bounds.max.z - bounds.min.z, 4, 1e-9);
}

TEST(Box, DegenerateAndRefusedBoxes)
{
    const Box flat(At(1, 2, 3), 2, 3, 0, At(0, 1, 0), 30);
    const Box unit(At(1, 2, 3), 1, 1, 1, At(0, 1, 0), 30);
    EXPECT_TRUE(Near(flat.GetTransformationMatrix(), unit.GetTransformationMatrix()));
    EXPECT_EQ(flat.GetVolume(), 0.0);

    const Box noAxis(At(0, 0, 0), 1, 1, 1, At(0, 0, 0), 30);
    geometry_test::ExpectCadcamCode([&] { noAxis.GetCorner(0, 0, 0); }, 2189);
    ExpectRootMessage([] { Box(At(0, 0, 0), -1, 1, 1, At(0, 0, 1), 0); },
                      L"box size should be finite and not negative");
    ExpectRootMessage([] { Box(At(0, 0, 0), 1, NAN, 1, At(0, 0, 1), 0); },
                      L"box size should be finite and not negative");
    ExpectRootMessage([] { Box(PointPointer(), 1, 1, 1, At(0, 0, 1), 0).GetCorner(0, 0, 0); },
                      L"Accessing QN_NULL pointer");
}

TEST(Box, SharedPointsMoveTheBoxButNotItsCachedBounds)
{
    const PointPointer centre = At(0, 0, 0);
    const Box box(centre, 2, 2, 2, At(0, 0, 1), 0);
    EXPECT_EQ(box.GetBoundingBox().max.x, 1.0);
    centre->SetPosition(P3(10, 0, 0));
    EXPECT_EQ(Corner(box, 1, 1, 1), P3(11, 1, 1));
    EXPECT_EQ(box.GetBoundingBox().max.x, 1.0);
    EXPECT_EQ(box.GetCenter().Get(), centre.Get());
}

struct KindRecorder : cadcam::qn3dShapeVisitor<double>
{
    void Visit(const cadcam::qnBox<double>&) override { kind = "box"; }
    void Visit(const cadcam::qnCylinder<double>&) override { kind = "cylinder"; }
    void Visit(const cadcam::qnCone<double>&) override { kind = "cone"; }
    void Visit(const cadcam::qnTorus<double>&) override { kind = "torus"; }
    void Visit(const cadcam::qnTruncatedCone<double>&) override { kind = "truncated cone"; }
    void Visit(const cadcam::qnSphere<double>&) override { kind = "sphere"; }
    std::string kind;
};

TEST(ShapeKinds, MeasuresPlacementsAndVisits)
{
    const cadcam::qnCylinder<double> cylinder(At(0, 0, 0), At(0, 0, 4), 1);
    const cadcam::qnCone<double> cone(At(0, 0, 0), At(3, 0, 0), 2);
    const cadcam::qnTorus<double> torus(At(0, 0, -1), At(0, 0, 1), 5);
    const cadcam::qnSphere<double> sphere(At(1, 1, 1), 2);
    const Box box(At(0, 0, 0), 1, 1, 1, At(0, 0, 1), 0);
    const cadcam::qnTruncatedCone<double> truncated(At(0, 0, 0), At(0, 0, 1), 2, 1);

    struct Case
    {
        const cadcam::qn3dShape<double>& shape;
        std::string kind;
        double volume;
        double area;
        P3 min;
        P3 max;
    };
    const double coneSlant = std::sqrt(9.0 + 4.0);
    const Case cases[] = {
        {cylinder, "cylinder", kPi * 4, 2 * kPi * 4 + 2 * kPi, P3(-1, -1, 0), P3(1, 1, 4)},
        {cone, "cone", kPi * 4 * 3 / 3, kPi * 2 * coneSlant + kPi * 4, P3(0, -2, -2), P3(3, 2, 2)},
        {torus, "torus", 2 * kPi * kPi * 5, 4 * kPi * kPi * 5, P3(-6, -6, -1), P3(6, 6, 1)},
        {sphere, "sphere", 4.0 / 3 * kPi * 8, 4 * kPi * 4, P3(-1, -1, -1), P3(3, 3, 3)},
        {box, "box", 1, 6, P3(-0.5, -0.5, -0.5), P3(0.5, 0.5, 0.5)},
        {truncated, "truncated cone", kPi / 3 * 7, kPi * 5 + kPi * 3 * std::sqrt(2.0), P3(-2, -2, 0),
         P3(2, 2, 1)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        KindRecorder recorder;
        c.shape.AcceptVisitor(recorder);
        EXPECT_EQ(recorder.kind, c.kind);
        EXPECT_NEAR(c.shape.GetVolume(), c.volume, 1e-9);
        EXPECT_NEAR(c.shape.GetSurfaceArea(), c.area, 1e-9);
        ExpectNear(c.shape.GetBoundingBox().min, c.min, 1e-9);
        ExpectNear(c.shape.GetBoundingBox().max, c.max, 1e-9);
        EXPECT_TRUE(c.shape.IsSolid());
    }

    EXPECT_EQ(torus.GetTubeRadius(), 1.0);
    EXPECT_TRUE(
        Near(cylinder.GetTransformationMatrix(), cadcam::AxisPointsPlacement(P3(0, 0, 0), P3(0, 0, 4))));
    EXPECT_TRUE(
        Near(torus.GetTransformationMatrix(), cadcam::AxisPointsPlacement(P3(0, 0, -1), P3(0, 0, 1))));
    const Matrix coneFrame = cone.GetTransformationMatrix();
    EXPECT_TRUE(Near(coneFrame, cadcam::AxisPointsPlacement(P3(0, 0, 0), P3(3, 0, 0))));
    EXPECT_NEAR(coneFrame(0, 3), 1.5, 1e-15);

    ExpectRootMessage([] { cadcam::qnSphere<double>(At(0, 0, 0), -1); },
                      L"sphere radius should be finite and not negative");
    ExpectRootMessage([] { cadcam::qnCylinder<double>(At(0, 0, 0), At(0, 0, 1), -2); },
                      L"cylinder radius should be finite and not negative");
    ExpectRootMessage([] { cadcam::qnTorus<double>(At(0, 0, 0), At(0, 0, 0), 1); },
                      L"center1 and center2 should be not equal");
}
} // namespace
} // namespace box_tests
