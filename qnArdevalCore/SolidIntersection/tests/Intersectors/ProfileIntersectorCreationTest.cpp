// Creation of sweeper intersectors from a tool element's revolved profile:
// the one-sided road on the 3-axis stock, the two-sided collection of convex
// parts on a list surface, the wire creator, and the turning creator.
#include "DebugMessageCapture.h"
#include "ExceptionMessage.h"
#include "ProfileContours.h"
#include "ThreeAxisCutSupport.h"

#include "SolidIntersection/FaceScanning/qnvWireIntersector.h"
#include "SolidIntersection/Intersectors/qnvIntersectorMap.h"
#include "SolidIntersection/Intersectors/qnvSolidIntersectorFactory.h"
#include "SolidIntersection/Intersectors/qnvSolidIntersectorOneSide.h"
#include "SolidIntersection/Intersectors/qnvSolidIntersectorTwoSides.h"
#include "SolidIntersection/Intersectors/qnvTurningIntersectorMap.h"

#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/tooltrace/ToolElementProfileData.h>
#include <qnArdevalCore/turning/qnvTurningFieldWithoutExtField.h>
#include <qnArdevalCore/turning/qnvTurningIntersector.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace profile_intersector_creation_test
{
using namespace Ardeval;

namespace
{
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;
using Factory = qnvSolidIntersectorFactory;

using sitest::Message;

cadcam::ToolElementProfileData Profile(const sitest::Contour& c)
{
    // The trailing 1 and 0.0 are the same for each contour, so a test varies the profile through
    // its contour alone.
    return cadcam::ToolElementProfileData(c, 1, 0.0);
}

// A flat end mill whose shank is narrower: two convex parts, the step
// between them turning right.
sitest::Contour SteppedProfile()
{
    // The points are radius and height, running from the axis outwards, up and back to the axis.
    // Each line must start where the one before ended. The radius is 3 up to height 4, narrows to
    // 1 at height 5, stays there to 8 and widens to 2 from 9 to 12. That waist keeps the profile
    // from being one convex part.
    sitest::Contour c;
    sitest::AddLine(c, 0, 0, 3, 0);
    sitest::AddLine(c, 3, 0, 3, 4);
    sitest::AddLine(c, 3, 4, 1, 5);
    sitest::AddLine(c, 1, 5, 1, 8);
    sitest::AddLine(c, 1, 8, 2, 9);
    sitest::AddLine(c, 2, 9, 2, 12);
    sitest::AddLine(c, 2, 12, 0, 12);
    return c;
}

struct Surface
{
    explicit Surface(unsigned direction = 2u) : surface{qnvCoordinateSelector(direction)}
    {
        // The numbers of a scaling must agree with each other: 20 nails have 19 gaps of 0.5, which
        // gives the extent 9.5, from -5 to 4.5.
        surface.Initialize(Scaling(20, 0.5f, 9.5f, -5.0f), Scaling(20, 0.5f, 9.5f, -5.0f), -5.0f, 20.0f);
        surface.SetAllToDefault(0.0f, 10.0f);
    }
    // The destructor's body runs before the member is destroyed, so the intersection structures
    // are cleared while the surface still exists. Anything that leased a field from them has to be
    // gone by then, so the tests declare the intersector after the Surface.
    ~Surface() { surface.GetIntersectionStructures().ClearAll(); }
    qnvListSurface surface;
};

const qnvSolidIntersectorCollection& AsCollection(const Factory::IntersectorPointer& p)
{
    // A cast to a reference throws std::bad_cast on another type, so a wrong result ends the test
    // instead of being read as a collection. The reference stays valid only as long as the pointer
    // passed in keeps the object alive.
    return dynamic_cast<const qnvSolidIntersectorCollection&>(*p);
}
} // namespace

TEST(ProfileIntersectorCreation, OneSidedSweepersFollowTheOffsets)
{
    auto stock = sitest::SmallStock();
    struct Case
    {
        // Both offsets add to the profile's radius of 2: a radial offset of 0.5 gives 2.5 and an
        // offset of 0.25 gives 2.25. The offset 5e-7 lies far below the 1e-4 tolerance, so that
        // case still expects 2.
        float radialOffset, offset, radius;
    } cases[] = {{0.0f, 0.0f, 2.0f}, {0.5f, 0.0f, 2.5f}, {0.0f, 5e-7f, 2.0f}, {0.0f, 0.25f, 2.25f}};
    for (const Case& c : cases)
    {
        // The factor 10 gives each case its own trace number: 0, 0.5, 5e-6 and 2.5.
        SCOPED_TRACE(c.radialOffset + 10 * c.offset);
        qnvSolidIntersectorStaticOptions options = sitest::OptionsFor(FieldInterleaving());
        options.radialOffset = c.radialOffset;
        options.offset = c.offset;
        const auto p =
            Factory::CreateOneSidedIntersectors(options, Profile(sitest::FlatEndProfile(2, 5)), 1, *stock);
        const auto& si = dynamic_cast<const qnvSolidIntersectorOneSide&>(*p);
        ASSERT_FALSE(si.GetSweepers().IsEmpty());
        EXPECT_NEAR(c.radius, si.GetSweepers().maxRadius, 1e-4);
    }
}

TEST(ProfileIntersectorCreation, NegativeRadialOffsetIsRefused)
{
    auto stock = sitest::SmallStock();
    Surface s;
    qnvSolidIntersectorStaticOptions options = sitest::OptionsFor(FieldInterleaving());
    options.radialOffset = -0.1f;
    // Options and profile are built outside the lambdas, so the message compared below can only
    // come from the creator called inside. Both creators must refuse with the same text.
    const auto profile = Profile(sitest::FlatEndProfile(2, 5));
    EXPECT_EQ("Cannot use OffsetProfileAlongX with negative offset!",
              Message([&] { Factory::CreateOneSidedIntersectors(options, profile, 1, *stock); }));
    EXPECT_EQ("Cannot use OffsetProfileAlongX with negative offset!",
              Message([&] { Factory::CreateTwoSidedIntersectors(options, profile, 1, s.surface); }));
}

TEST(ProfileIntersectorCreation, TwoSidedPartsFollowTheAxisAndNailDirection)
{
    struct Case
    {
        const char* name;
        bool verticalAxis;
        unsigned direction;
        // True where exactly one part is expected. The same stepped profile gives one part when
        // the axis is vertical and the nails lie along x, and several in the other two cases.
        bool single;
    } cases[] = {
        {"free axis", false, 2u, false},
        {"vertical axis, nails along x", true, 0u, true},
        {"vertical axis, nails along z", true, 2u, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The nail direction is fixed when the surface is constructed, so each case needs its own
        // surface.
        Surface s(c.direction);
        qnvSolidIntersectorStaticOptions options = sitest::OptionsFor(FieldInterleaving());
        options.verticalAxis = c.verticalAxis;
        const auto p = Factory::CreateTwoSidedIntersectors(options, Profile(SteppedProfile()), 1, s.surface);
        const auto& collection = AsCollection(p);
        if (c.single)
            EXPECT_EQ(1u, collection.GetCount());
        else
            EXPECT_GT(collection.GetCount(), 1u);
        for (std::size_t k = 0; k < collection.GetCount(); ++k)
        {
            // The cast also checks that each part is two-sided; any other type throws.
            const auto& part = dynamic_cast<const qnvSolidIntersectorTwoSides&>(collection.GetIntersector(k));
            EXPECT_FALSE(part.GetSweepers().IsEmpty());
            EXPECT_FALSE(part.GetOptions().useSharedBuffer);
        }
    }
}

// A pool that cannot lend a field per part makes every part use the shared one.
TEST(ProfileIntersectorCreation, ShortPoolGivesEveryPartTheSharedBuffer)
{
    // Declared before the surface, so the setting is in force when the parts are created and
    // outlives both the surface and the intersectors.
    sitest::DebugMessageCapture settings(false, "MaxFieldBuffers=1\n");
    Surface s;
    const auto p = Factory::CreateTwoSidedIntersectors(sitest::OptionsFor(FieldInterleaving()),
                                                       Profile(SteppedProfile()), 1, s.surface);
    const auto& collection = AsCollection(p);
    // With a single part one buffer would be enough and the loop below would prove nothing, so the
    // test stops here unless there are more.
    ASSERT_GT(collection.GetCount(), 1u);
    for (std::size_t k = 0; k < collection.GetCount(); ++k)
        EXPECT_TRUE(collection.GetIntersector(k).GetOptions().useSharedBuffer);
}

// Without a rotational field the turning creator refuses rather than build an
// intersector over nothing; with one it builds the turning intersector.
TEST(ProfileIntersectorCreation, TurningCreatorNeedsARotationalField)
{
    Surface s;
    EXPECT_EQ("Not available in this engine: qnvUpdatedRenderable_RotationalFieldInstance::GetOrCreateField",
              Message([] { Factory::CreateTurningIntersector(qnvTurningIntersectorParams()); }));
    // The intersector refers to this field by address, as the pointer comparison below shows, so
    // the field must outlive it. Declaring it first ensures that.
    qnvTurningFieldWithoutExtField field(ArdevalUtil::qnFieldCoordinateScaling(11, 1.0f, 10.0f, 0.0f),
                                         ArdevalUtil::qnFieldCoordinateScaling(6, 1.0f, 5.0f, 0.0f));
    qnvTurningIntersectorParams params;
    params.rotationalField = &field;
    params.offset = 0.25f;
    const auto p = Factory::CreateTurningIntersector(params);
    const auto* turning = dynamic_cast<const qnvTurningIntersector*>(p.Get());
    ASSERT_NE(turning, nullptr);
    EXPECT_EQ(turning->GetParams().rotationalField, &field);
    EXPECT_EQ(turning->GetParams().offset, 0.25f);
    EXPECT_TRUE(turning->GetConvexParts().empty());
}

TEST(ProfileIntersectorCreation, WireCreatorPassesItsValuesAndLeasesAField)
{
    Surface s;
    SI::qnvIntermediateFieldPool& pool =
        s.surface.GetIntersectionStructures().Get(FieldInterleaving()).GetFieldPool();
    // The count before creation is the baseline, so the test does not depend on the pool starting
    // out empty.
    const std::size_t leased = pool.GetUsedCount();
    {
        // Radius 1, length 2 and step length 3 all differ, so arguments passed on in the wrong
        // order would show. The inner block ends the intersector's life before the final count is
        // taken.
        const auto p = Factory::CreateWireIntersector(sitest::OptionsFor(FieldInterleaving()), 1, 2, false, 3,
                                                      s.surface);
        const auto* wire = dynamic_cast<const qnvWireIntersector*>(p.Get());
        ASSERT_NE(nullptr, wire);
        EXPECT_EQ(1.0f, wire->GetRadius());
        EXPECT_EQ(2.0f, wire->GetWireLength());
        EXPECT_FALSE(wire->IsInfinite());
        EXPECT_EQ(3.0f, wire->GetMaxStepLength());
        EXPECT_EQ(0.0f, wire->clipRanges.startHigh);
        EXPECT_EQ(leased + 1, pool.GetUsedCount());
    }
    EXPECT_EQ(leased, pool.GetUsedCount()) << "the field goes back to the pool";
}
} // namespace profile_intersector_creation_test
