// The robust check of real primitives on configurations their kernels find
// hard, against the dense sampling of the posed profile.
#include "SweptTestSupport.h"

#include <collprim/kinds/qnCollCone.h>
#include <collprim/kinds/qnCollCylinder.h>
#include <collprim/kinds/qnCollSphere.h>
#include <collprim/kinds/qnCollTorus.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace robust_degenerate_tests
{
namespace
{
using cadcam::qnTPoint3d;
using cc::qnCollMotion;

const cc::qnTolerance kTolerance(measures::qnUnitsFactory::Millimeters, 0.04);
const qnTPoint3d<double> kUp(0, 0, 1);

struct Kind
{
    const char* name;
    std::function<std::unique_ptr<cc::qnCollPrimitiveGeo>()> make;
    oracle::RevolvedSolid solid;
    // Posed by the primitive's own motion (normalised linear axis), not by
    // the swept-profile motion.
    bool analytic = false;
};

bool TouchesAt(const oracle::RevolvedSolid& solid, const qnCollMotion& m, const oracle::Triangle& t, double u,
               double grow)
{
    const cc::qnCollPosition p = m.GetPositionAt(u);
    const int grid = 48;
    for (int i = 0; i <= grid; ++i)
        for (int j = 0; i + j <= grid; ++j)
        {
            const qnTPoint3d<double> X =
                t.a + (t.b - t.a) * (double(i) / grid) + (t.c - t.a) * (double(j) / grid);
            const qnTPoint3d<double> v = X - p.point;
            const double z = v.Dot(p.axis);
            const double local[3] = {(v - p.axis * z).GetLength(), 0, z};
            if (solid.Contains(local, grow))
                return true;
        }
    return false;
}

void ExpectAnalyticAgrees(cc::qnCollPrimitiveGeo& primitive, const oracle::RevolvedSolid& solid,
                          const qnCollMotion& m, const oracle::Triangle& t)
{
    testprim::TestTriangle tri(t);
    primitive.SetMotion(m);
    const cc::qnCheckRes r = primitive.Check(tri.coll);
    ASSERT_FALSE(r.HasException());
    const int count = 400;
    testprim::ExpectSampledContact(
        r,
        [&](double grow)
        { return oracle::SampleMotion([&](double u) { return TouchesAt(solid, m, t, u, grow); }, count); },
        0.06, 1.0 / (count - 1));
}

std::vector<Kind> Kinds()
{
    return {
        {"cone", [] { return std::make_unique<cc::qnCollCone>(0, 1, 2.5, 3, kTolerance, 0); },
         oracle::ConeSolid(1, 2.5, 3)},
        {"torus", [] { return std::make_unique<cc::qnCollTorus>(0, 3, 1, kTolerance); },
         oracle::FilledTorusSolid(2, 1)},
        {"sphere",
         [] { return std::make_unique<cc::qnCollSphere>(0, 1, kTolerance); },
         {0, 2, [](double z) { return std::sqrt(std::max(0.0, 1 - (z - 1) * (z - 1))); }, {}},
         true},
        {"cylinder",
         [] { return std::make_unique<cc::qnCollCylinder>(0, 1, 3, 0, kTolerance); },
         {0, 3, [](double) { return 1.0; }, {}},
         true},
    };
}

struct Degenerate
{
    const char* name;
    qnCollMotion motion;
    oracle::Triangle triangle;
};

std::vector<Degenerate> Cases()
{
    const qnTPoint3d<double> o(0, 0, 0), x(6, 0, 0);
    const double s = std::sin(0.05), c = std::cos(0.05);
    return {
        // A vertex touched at one instant only, at the side and at the top.
        {"vertex grazed at one instant",
         qnCollMotion(o, qnTPoint3d<double>(4, 0, 0), kUp),
         {{2, 1, 1}, {2.5, 3, 1}, {1.5, 3, 1.2}}},
        {"vertex grazed on the top rim",
         qnCollMotion(o, qnTPoint3d<double>(4, 0, 0), kUp),
         {{2, 1, 3}, {2.5, 3, 3.5}, {1.5, 3, 3.2}}},
        // An edge parallel to the motion, at the height of the rim.
        {"edge along the motion", qnCollMotion(o, x, kUp), {{-2, 2.5, 3}, {8, 2.5, 3}, {3, 6, 3.5}}},
        {"edge along the motion at the side",
         qnCollMotion(o, x, kUp),
         {{-2, 2.5, 0.5}, {8, 2.5, 0.5}, {3, 2.5, 4}}},
        // A vertex exactly on the rim at the start.
        {"vertex on the rim",
         qnCollMotion(o, qnTPoint3d<double>(0, 4, 0), kUp),
         {{2.5, 0, 3}, {5, 1, 3}, {5, -1, 2}}},
        // The axis turning by almost 180 degrees about a horizontal axis.
        {"axis turning near 180",
         qnCollMotion(o, qnTPoint3d<double>(0.5, 0, 0), kUp, qnTPoint3d<double>(s, 0, -c)),
         {{-4, -4, 2}, {4, -4, 2}, {0, 4, 2.5}}},
        {"axis turning near 180, far triangle",
         qnCollMotion(o, qnTPoint3d<double>(0.5, 0, 0), kUp, qnTPoint3d<double>(s, 0, -c)),
         {{8, -1, 0}, {9, 1, 0}, {8, 0, 1}}},
    };
}
} // namespace

TEST(RobustDegenerate, AgreesWithTheSampledProfile)
{
    testprim::OracleCase oc;
    oc.robust = true;
    oc.grow = 0.06;
    int failures = 0;
    for (const Kind& k : Kinds())
        for (const Degenerate& d : Cases())
        {
            SCOPED_TRACE(testing::Message() << k.name << ": " << d.name);
            auto primitive = k.make();
            if (k.analytic)
                ExpectAnalyticAgrees(*primitive, k.solid, d.motion, d.triangle);
            else
                testprim::ExpectAgreesMoving(*primitive, k.solid, d.motion, d.triangle, oc);
            testprim::TestTriangle tri(d.triangle);
            primitive->SetMotion(d.motion);
            failures += primitive->CheckMain(tri.coll).HasException();
        }
    // The one-instant grazes fail in the kernels of the analytic kinds.
    EXPECT_GE(failures, 3);
}
} // namespace robust_degenerate_tests
