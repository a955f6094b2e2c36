// The sweeper factory's decision table, errors and log lines, and the
// conversion of tool profiles into linked sweepers of a one-sided
// intersector.
#include "DebugMessageCapture.h"
#include "ExceptionMessage.h"
#include "ProfileContours.h"
#include "ThreeAxisCutSupport.h"

#include "SolidIntersection/Intersectors/qnvOneSideSolidSweepers.h"
#include "SolidIntersection/Sweepers/qnvSISweepersFactory.h"
#include "SolidIntersection/Sweepers/qnvToolContourToSISweepers.h"

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace tool_contour_to_sweepers_test
{
using namespace Ardeval;
using namespace Ardeval::SI::Solid;

namespace
{
using sitest::Message;

// Matches a part of a line, so callers need not know what the log puts before or after the text.
// An empty list gives false.
bool HasLine(const std::vector<std::string>& lines, const std::string& text)
{
    for (const std::string& l : lines)
        if (l.find(text) != std::string::npos)
            return true;
    return false;
}

// The intersector is built from the stock, so the stock must be declared first. It is then also
// destroyed last, after the intersector that was given it.
struct Rig
{
    std::unique_ptr<qnvFieldWorkpiece> stock = sitest::SmallStock();
    qnvSolidIntersectorOneSide intersector{*stock, sitest::OptionsFor(FieldInterleaving())};
};

using Cylinder = qnvCylinderSweeper<qnvAdapterScanner>;
using HalfSphere = qnvHalfSphereSweeper<qnvAdapterScanner>;
using Cone = qnvConeSweeper<qnvAdapterScanner>;
using CylinderSurface = qnvCylinderSurfaceSweeper<qnvAdapterScanner>;
using RingSurface = qnvRingSurfaceSweeper<qnvAdapterScanner>;
} // namespace

TEST(SweepersFactory, DecisionTable)
{
    Rig rig;
    // The values are largest radius, tip distance, height, bottom radius and top radius. The
    // height of 1 matters: it is what keeps the surface built from this cone from being flat.
    const qnvSIConeParams cone{2.0f, 0.0f, 1.0f, 1.0f, 2.0f};
    const qnvSICylinderParams cylinder{2.0f, 0.0f, 3.0f};
    // Same order as the cone with a tolerance at the end. The height is 0, so this ring is flat.
    const qnvSIRingParams ring{2.0f, 0.0f, 0.0f, 1.0f, 2.0f, 1e-5f};
    struct Case
    {
        const char* name;
        // Creation is put off into a function so that an exception arises inside the check and not
        // while the table is being built. The lambdas refer to rig and the parameters above, which
        // outlive the table.
        std::function<qnvSISweepersFactory::SweeperPointer()> make;
        // Null means that the call must succeed. Type 2 has a message of its own for cones only;
        // cylinders and rings reject it as unknown, like 3 or -1.
        const char* error;
    } cases[] = {
        {"cone 2", [&] { return qnvSISweepersFactory::CreateConeOrRingSweeper(cone, rig.intersector, 2); },
         "Tools with holes not supported yet for 3axis-model!"},
        {"cone 3", [&] { return qnvSISweepersFactory::CreateConeOrRingSweeper(cone, rig.intersector, 3); },
         "Unknown sweeper-solid-type!"},
        {"cone 0", [&] { return qnvSISweepersFactory::CreateConeOrRingSweeper(cone, rig.intersector, 0); },
         nullptr},
        {"cone 1", [&] { return qnvSISweepersFactory::CreateConeOrRingSweeper(cone, rig.intersector, 1); },
         nullptr},
        {"cylinder 0",
         [&] { return qnvSISweepersFactory::CreateCylinderSweeper(cylinder, rig.intersector, 0); }, nullptr},
        {"cylinder 1",
         [&] { return qnvSISweepersFactory::CreateCylinderSweeper(cylinder, rig.intersector, 1); }, nullptr},
        {"cylinder 2",
         [&] { return qnvSISweepersFactory::CreateCylinderSweeper(cylinder, rig.intersector, 2); },
         "Unknown sweeper-solid-type!"},
        {"cylinder -1",
         [&] { return qnvSISweepersFactory::CreateCylinderSweeper(cylinder, rig.intersector, -1); },
         "Unknown sweeper-solid-type!"},
        {"ring 0", [&] { return qnvSISweepersFactory::CreateRingSweeper(ring, rig.intersector, 0); },
         nullptr},
        {"ring 1", [&] { return qnvSISweepersFactory::CreateRingSweeper(ring, rig.intersector, 1); },
         nullptr},
        {"ring 2", [&] { return qnvSISweepersFactory::CreateRingSweeper(ring, rig.intersector, 2); },
         "Unknown sweeper-solid-type!"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.error != nullptr)
        {
            EXPECT_EQ(Message([&] { c.make(); }), c.error);
            continue;
        }
        const auto sweeper = c.make();
        // The factory hands out sweepers with both caps on. The conversion tests below depend on
        // this, as caps are turned off only where neighbours join.
        EXPECT_TRUE(sweeper->bottomCapEnabled && sweeper->topCapEnabled);
        // The rows are told apart by name from here on, so a renamed or added row must be matched
        // here too or it falls through to the cylinder check at the end.
        if (std::string(c.name) == "cone 0")
        {
            const auto* built = dynamic_cast<const Cone*>(sweeper.get());
            ASSERT_NE(built, nullptr);
            EXPECT_TRUE(built->IsConeSweeper());
            EXPECT_EQ(built->GetBottomRadius(), 1.0f);
            EXPECT_EQ(built->GetTopRadius(), 2.0f);
            continue;
        }
        const std::string name = c.name;
        // Three rows lead to the same class: a cone of type 1, and a ring of either type.
        if (name == "cone 1" || name == "ring 0" || name == "ring 1")
        {
            const auto* ringSweeper = dynamic_cast<const RingSurface*>(sweeper.get());
            ASSERT_NE(ringSweeper, nullptr);
            EXPECT_EQ(ringSweeper->r1, 1.0f);
            EXPECT_EQ(ringSweeper->GetTopRadius(), 2.0f);
            // The cone has height 1 and the rings have 0, so only the rings are flat.
            EXPECT_EQ(ringSweeper->isFlat, name != "cone 1");
            continue;
        }
        if (name == "cylinder 1")
        {
            const auto* surface = dynamic_cast<const CylinderSurface*>(sweeper.get());
            ASSERT_NE(surface, nullptr);
            EXPECT_EQ(surface->largestRadius, 2.0f);
            EXPECT_EQ(surface->height, 3.0f);
            continue;
        }
        // Only the row "cylinder 0" gets this far.
        const auto* built = dynamic_cast<const Cylinder*>(sweeper.get());
        ASSERT_NE(built, nullptr);
        EXPECT_EQ(built->largestRadius, 2.0f);
        EXPECT_EQ(built->height, 3.0f);
    }
}

TEST(SweepersFactory, HalfSphereIsWholeWhenItReachesAboveTheCentre)
{
    Rig rig;
    struct Case
    {
        qnvSIHalfSphereParams params;
        bool full;
    } cases[] = {{{1, 0, 1, 1}, false}, {{1, 0, 2, 1}, true}, {{1, 5, 1, 6}, false}, {{1, 5, 2, 6}, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.params.m_Height);
        EXPECT_EQ(qnvSISweepersFactory::IsFullSphere(c.params), c.full);
        const auto sweeper = qnvSISweepersFactory::CreateHalfSphereSweeper(c.params, rig.intersector);
        const auto* sphere = dynamic_cast<const HalfSphere*>(sweeper.get());
        ASSERT_NE(sphere, nullptr);
        EXPECT_EQ(sphere->fullSphere, c.full);
        // A whole sphere closes at its pole and reports radius 0; a half one ends at the equator
        // with its full radius of 1.
        EXPECT_EQ(sphere->GetTopRadius(), c.full ? 0.0f : 1.0f);
    }
}

TEST(SweepersFactory, RingParamsFromACone)
{
    // A cone with a negative height. The ring starts at the lower end, 2 - 1 = 1, and takes the
    // height as the positive value 1, while the two radii keep their order 3, 1.
    const qnvSIRingParams r = qnvSISweepersFactory::DeriveRingParams({3.0f, 2.0f, -1.0f, 3.0f, 1.0f}, 0.5f);
    EXPECT_EQ(r.m_MaxR, 3.0f);
    EXPECT_EQ(r.m_DistToTip, 1.0f);
    EXPECT_EQ(r.m_Height, 1.0f);
    EXPECT_EQ(r.m_r1, 3.0f);
    EXPECT_EQ(r.m_r2, 1.0f);
    EXPECT_EQ(r.m_Tolerance, 0.5f);
}

TEST(SweepersFactory, LogLinesOnlyWithBothSettings)
{
    {
        // The settings text is present but the first switch is off, and that alone must keep the
        // log empty. The block ends this capture before the next one is made.
        sitest::DebugMessageCapture capture(false, "DebugIntersectors=1\n");
        Rig rig;
        qnvSISweepersFactory::CreateCylinderSweeper({1.5f, 0.25f, 4.0f}, rig.intersector, 0);
        EXPECT_TRUE(capture.Lines().empty());
    }
    sitest::DebugMessageCapture capture(true, "DebugIntersectors=1\n");
    Rig rig;
    qnvSISweepersFactory::CreateCylinderSweeper({1.5f, 0.25f, 4.0f}, rig.intersector, 0);
    qnvSISweepersFactory::CreateHalfSphereSweeper({1.0f, 0.0f, 2.0f, 1.0f}, rig.intersector);
    // The ring call fails, yet its lines are looked for below, so the type and the parameters have
    // to be logged before the exception is thrown.
    EXPECT_EQ(Message(
                  [&] {
                      qnvSISweepersFactory::CreateRingSweeper({2, 0, 0, 1, 2, 0}, rig.intersector, 7);
                  }),
              "Unknown sweeper-solid-type!");
    // Read after all three calls, so one list holds the lines of the cylinder, the sphere and the
    // failed ring.
    const auto lines = capture.Lines();
    EXPECT_TRUE(HasLine(lines, "thread 0 Sweeper: cylinder (r=1.5, distToTip=0.25, height=4)."));
    EXPECT_TRUE(
        HasLine(lines, "thread 0 Sweeper: Using full sphere (r=1, distToTip=0, height=2, centerheight=1)."));
    EXPECT_TRUE(HasLine(lines, "Ring-sweeper type 7"));
    EXPECT_TRUE(HasLine(lines, "params.m_r1=1, params.m_r2=2, params.m_DistToTip=0, params.m_Height=0"));
    EXPECT_TRUE(HasLine(lines, "qnvSISweepersFactory"));
}

// ---------------------------------------------------------------- conversion

namespace
{
// What a conversion should leave in the intersector for one element. The bottom value is compared
// with distToTip, and kHalf and kFull share one class and differ only in fullSphere.
struct Expected
{
    enum Kind
    {
        kCylinder,
        kHalf,
        kFull,
        kCone
    } kind;
    float radius, bottom, height;
    bool bottomCap, topCap;
};

// Fixes the solid type at 0, which lets cones through. A test that needs another type has to call
// Create itself, as the last one does.
void Convert(Rig& rig, const sitest::Contour& contour, double tolerance = 0.001)
{
    qnvToolPartContourToSISweepers<qnvSolidIntersectorOneSide>::Create(contour, rig.intersector,
                                                                       {tolerance, 0});
}
} // namespace

TEST(ToolContourToSweepers, ConversionTable)
{
    // The ball end of radius 2 and length 10 splits at the equator: a half sphere of height 2 and
    // a cylinder of 10 - 2 = 8 above it. The faces where they meet lie inside the tool, so the
    // sphere loses its top cap and the cylinder its bottom cap.
    const double r = 2.0;
    struct Case
    {
        const char* name;
        sitest::Contour contour;
        std::vector<Expected> sweepers;
    } cases[] = {
        {"flat end", sitest::FlatEndProfile(3, 10), {{Expected::kCylinder, 3, 0, 10, true, true}}},
        {"ball end",
         sitest::BallEndProfile(r, 10),
         {{Expected::kHalf, 2, 0, 2, true, false}, {Expected::kCylinder, 2, 2, 8, false, true}}},
        {"exact quarter from the bottom",
         []
         {
             sitest::Contour c;
             // Centre (0, 2), radius 2, from 270 degrees through 90: the arc runs from the tip (0,
             // 0) to the equator (2, 2), so it fits one half sphere and needs no chords.
             sitest::AddArc(c, 0, 2, 2, 270, 90);
             return c;
         }(),
         {{Expected::kHalf, 2, 0, 2, true, true}}},
        {"clockwise half from the top is a whole sphere",
         []
         {
             sitest::Contour c;
             // Starts at the top (0, 4) and turns clockwise to (0, 0). The direction must not
             // matter: the result still begins at 0 and has height 4.
             sitest::AddArc(c, 0, 2, 2, 90, -180);
             return c;
         }(),
         {{Expected::kFull, 2, 0, 4, true, true}}},
        {"upright line on the axis is skipped",
         []
         {
             sitest::Contour c;
             // Both ends have radius 0, so a cylinder made from this line would have no volume.
             sitest::AddLine(c, 0, 0, 0, 5);
             return c;
         }(),
         {}},
        // A line below 0.9 times the tolerance (1e-5) builds nothing; its
        // neighbours meet only if their own ends coincide.
        {"short lines build nothing",
         []
         {
             sitest::Contour c;
             sitest::AddLine(c, 2, 0, 2, 3);
             // This line is 0.000001 long, below the limit of 0.000009. Once it is dropped, the
             // ends at 3 and 3.000001 do not coincide, so the cylinders around it are not joined
             // and keep all their caps.
             sitest::AddLine(c, 2, 3, 2, 3.000001);
             sitest::AddLine(c, 2, 3.000001, 2, 6);
             return c;
         }(),
         {{Expected::kCylinder, 2, 0, 3, true, true},
          {Expected::kCylinder, 2, 3.000001f, 2.999999f, true, true}}},
        {"a gap keeps both caps",
         []
         {
             sitest::Contour c;
             sitest::AddLine(c, 2, 0, 2, 3);
             // Starts 0.5 above the end of the line before, so the two faces are open and both
             // must be cut.
             sitest::AddLine(c, 2, 3.5, 2, 6);
             return c;
         }(),
         {{Expected::kCylinder, 2, 0, 3, true, true}, {Expected::kCylinder, 2, 3.5f, 2.5f, true, true}}},
        {"negative x: abs of the start radius",
         []
         {
             sitest::Contour c;
             sitest::AddLine(c, -2, 0, -2, 4);
             return c;
         }(),
         {{Expected::kCylinder, 2, 0, 4, true, true}}},
        {"sloped line running down",
         []
         {
             sitest::Contour c;
             // Runs from (2, 3) down to (1, 1). The cone must start at the lower end: bottom 1,
             // height 3 - 1 = 2, bottom radius 1 and top radius 2.
             sitest::AddLine(c, 2, 3, 1, 1);
             return c;
         }(),
         {{Expected::kCone, 2, 1, 2, true, true}}},
    };
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new intersector for each row, since the sweepers of a conversion stay in its list.
        Rig rig;
        Convert(rig, c.contour);
        const qnvSISweeperList& list = rig.intersector.GetSweepers();
        // Has to stop the test on a mismatch, because the loop below uses the same index for both
        // lists.
        ASSERT_EQ(list.GetCount(), c.sweepers.size());
        for (std::size_t k = 0; k < c.sweepers.size(); ++k)
        {
            SCOPED_TRACE(k);
            const Expected& e = c.sweepers[k];
            const qnvSweeper& s = list[k];
            if (e.kind == Expected::kCylinder)
                EXPECT_NE(dynamic_cast<const Cylinder*>(&s), nullptr);
            else if (e.kind == Expected::kCone)
            {
                ASSERT_NE(dynamic_cast<const Cone*>(&s), nullptr);
                // The radii are fixed here because the table has a single cone row. Another cone
                // with other radii would need them in Expected.
                EXPECT_EQ(s.GetBottomRadius(), 1.0f);
                EXPECT_EQ(s.GetTopRadius(), 2.0f);
            }
            else
            {
                const auto* sphere = dynamic_cast<const HalfSphere*>(&s);
                ASSERT_NE(sphere, nullptr);
                EXPECT_EQ(sphere->fullSphere, e.kind == Expected::kFull);
            }
            EXPECT_FLOAT_EQ(s.largestRadius, e.radius);
            EXPECT_FLOAT_EQ(s.distToTip, e.bottom);
            // The height is a difference, such as 6 - 3.000001 = 2.999999, so it gets an absolute
            // margin where the other values are compared within a few float steps.
            EXPECT_NEAR(s.height, e.height, 1e-6f);
            EXPECT_EQ(s.bottomCapEnabled, e.bottomCap);
            EXPECT_EQ(s.topCapEnabled, e.topCap);
        }
    }
}

// Beyond the equator the arc is polygonised: its first chord joins the
// half sphere at the equator point; a torus corner becomes joined cones.
TEST(ToolContourToSweepers, ArcsBeyondTheEquatorAndOffTheAxisArePolygonised)
{
    sitest::DebugMessageCapture capture(true, "DebugIntersectors=1\n");
    Rig rig;
    sitest::Contour half;
    // An arc of 120 degrees about (0, 2): the first 90 reach the equator at height 2 and give the
    // half sphere, and the remaining 30 are left for the chords.
    sitest::AddArc(half, 0, 2, 2, 270, 120);
    Convert(rig, half);
    const qnvSISweeperList& list = rig.intersector.GetSweepers();
    // Only a lower bound, because the number of chords follows from the tolerance and is not what
    // this test is about.
    ASSERT_GE(list.GetCount(), 2u);
    ASSERT_NE(dynamic_cast<const HalfSphere*>(&list[0]), nullptr);
    // The sphere and the first chord meet at height 2, so the caps on both sides of that joint are
    // off.
    EXPECT_FALSE(list[0].topCapEnabled);
    EXPECT_FALSE(list[1].bottomCapEnabled);
    EXPECT_FLOAT_EQ(list[1].distToTip, 2.0f);
    for (std::size_t k = 1; k < list.GetCount(); ++k)
        EXPECT_TRUE(list[k].IsConeSweeper());
    EXPECT_TRUE(HasLine(capture.Lines(), "Polygonized geometry has "));

    Rig corner;
    sitest::Contour torus;
    // The centre (1, 1) lies off the axis, so no part of this arc is a sphere. It runs from (1, 0)
    // to (2, 1) and is turned into chords from its start.
    sitest::AddArc(torus, 1, 1, 1, 270, 90);
    Convert(corner, torus);
    const qnvSISweeperList& cones = corner.intersector.GetSweepers();
    ASSERT_GE(cones.GetCount(), 2u);
    // Nothing lies below the first cone, so its bottom face is open and must be cut. The same
    // holds for the top of the last one.
    EXPECT_TRUE(cones[0].bottomCapEnabled);
    for (std::size_t k = 0; k < cones.GetCount(); ++k)
    {
        EXPECT_TRUE(cones[k].IsConeSweeper());
        if (k > 0)
        {
            EXPECT_FALSE(cones[k].bottomCapEnabled);
        }
    }
    EXPECT_TRUE(cones[cones.GetCount() - 1].topCapEnabled);
}

TEST(ToolContourToSweepers, FlatLinesAndZeroRadiusWarning)
{
    // No settings text is passed here, unlike in the tests for the debug lines: the warning must
    // appear without it.
    sitest::DebugMessageCapture capture(true);
    Rig rig;
    sitest::Contour c;
    sitest::AddLine(c, 0, 0, 0, 5);
    // A level line from (0, 5) to (3, 5) has height 0 and adds no sweeper, so together with the
    // axis line the list stays empty.
    sitest::AddLine(c, 0, 5, 3, 5);
    Convert(rig, c);
    EXPECT_TRUE(rig.intersector.GetSweepers().IsEmpty());
    EXPECT_TRUE(
        HasLine(capture.Lines(), "Warning: Cylinder with diameter=0 skipped while creating SI-Solids."));
}

// The third element fails: the two sweepers built before it are released
// (the sanitizer run checks for leaks) and the intersector receives none.
TEST(ToolContourToSweepers, AFailingElementReleasesTheSweepersBuiltBeforeIt)
{
    Rig rig;
    // Two spheres build for any solid type; the cone of a tool with holes fails.
    sitest::Contour c;
    sitest::AddArc(c, 0, 2, 2, 270, 90);
    sitest::AddArc(c, 0, 5, 1, 270, 90);
    // A sloped line from radius 1 to 0.5 needs a cone, and it comes last so that two sweepers
    // already exist when it fails.
    sitest::AddLine(c, 1, 5, 0.5, 8);
    EXPECT_EQ(Message(
                  [&] {
                      // Calls Create directly because Convert would pass type 0, with which the
                      // cone could be built.
                      qnvToolPartContourToSISweepers<qnvSolidIntersectorOneSide>::Create(c, rig.intersector,
                                                                                         {1e-3, 2});
                  }),
              "Tools with holes not supported yet for 3axis-model!");
    EXPECT_TRUE(rig.intersector.GetSweepers().IsEmpty());
    // The largest radius held by the list must stay untouched too, although spheres of radius 2
    // and 1 had been built.
    EXPECT_EQ(rig.intersector.GetSweepers().maxRadius, 0.0f);
}
} // namespace tool_contour_to_sweepers_test
