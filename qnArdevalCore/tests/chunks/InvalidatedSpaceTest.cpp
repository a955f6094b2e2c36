// The memory of changed space between two chunk updates: initialisation over
// a grid, the boxes that change nothing, the widening across sub-volume
// borders, the per-axis union, the turning box, checked against a scan of
// the nails a widened box holds.
#include <qnArdevalCore/chunks/qnvInvalidatedSpace.h>

#include <testsupport/GeometryTestSupport.h>

#include <gtest/gtest.h>

#include <random>

namespace InvalidatedSpaceTest
{
using namespace Ardeval;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;
using Box = cadcam::qn3dBoundingBox<float>;
using P = cadcam::qnTPoint3d<float>;

// 100 x 100 x 40 nails at 0.1 from the origin, sub-volumes of 32 nails.
SubVolumeLayout Grid()
{
    const Scaling xy(100, 0.1f, 9.9f, 0.0f), z(40, 0.1f, 3.9f, 0.0f);
    return MakeSubVolumeLayout(SubVolumeAxis::Divide(xy, 32), SubVolumeAxis::Divide(xy, 32),
                               SubVolumeAxis::Divide(z, 32));
}

InvalidatedSpace Consumed()
{
    InvalidatedSpace space;
    space.InitializeFromSubVolumes(Grid());
    space.ConsumeInvalidSubVolumes();
    return space;
}

void ExpectRanges(const InvalidatedSpace::Ranges& r, std::initializer_list<RangeI> expected)
{
    std::size_t a = 0;
    for (const RangeI& e : expected)
    {
        SCOPED_TRACE(a);
        EXPECT_EQ(e.begin, r[a].begin);
        EXPECT_EQ(e.end, r[a].end);
        ++a;
    }
}

TEST(InvalidatedSpace, BeforeInitialisationThrows)
{
    InvalidatedSpace space;
    EXPECT_FALSE(space.initialized);
    EXPECT_TRUE(space.fieldScalings[0] == Scaling(0, 1.0f, 0.0f, 0.0f));
    geometry_test::ExpectRootMessage([&] { space.InvalidateSpace(Box(P(0, 0, 0), P(1, 1, 1))); },
                                     L"Ardeval::InvalidatedSpace::InvalidateSpace: ChunkDetection: invalidated "
                                     L"space not initialized (programmers error");
    EXPECT_FALSE(space.HasInvalidSubVolumes());
    ExpectRanges(space.invalidNailRanges, {RangeI::Empty(), RangeI::Empty(), RangeI::Empty()});
}

TEST(InvalidatedSpace, InitialisedEverythingIsInvalid)
{
    InvalidatedSpace space;
    space.InitializeFromSubVolumes(Grid());
    ExpectRanges(space.invalidSubVolumeRanges, {RangeI(0, 4), RangeI(0, 4), RangeI(0, 2)});
    ExpectRanges(space.outdatedVolumeRanges, {RangeI(0, 4), RangeI(0, 4), RangeI(0, 2)});
    ExpectRanges(space.invalidNailRanges, {RangeI(0, 100), RangeI(0, 100), RangeI(0, 40)});
    const InvalidatedSpace::Ranges taken = space.ConsumeInvalidSubVolumes();
    ExpectRanges(taken, {RangeI(0, 4), RangeI(0, 4), RangeI(0, 2)});
    EXPECT_FALSE(space.HasInvalidSubVolumes());
    // The volumes are the update's to reset.
    ExpectRanges(space.outdatedVolumeRanges, {RangeI(0, 4), RangeI(0, 4), RangeI(0, 2)});
}

TEST(InvalidatedSpace, BoxCases)
{
    const struct
    {
        const char* name;
        Box box;
        bool changes;
        std::initializer_list<RangeI> subVolumes;
    } cases[] = {
        {"empty box", Box(), false, {}},
        {"a point", Box(P(1, 1, 1), P(1, 1, 1)), false, {}},
        // Flat in z: a face still invalidates.
        {"flat", Box(P(1, 1, 1), P(2, 2, 1)), true, {RangeI(0, 1), RangeI(0, 1), RangeI(0, 1)}},
        // Nail 31 is the last of sub-volume 0; 1.1 spacings reach nail 32,
        // the shared layer, which sub-volume 1 begins with.
        {"upper border", Box(P(3.0f, 0.5f, 0.5f), P(3.1f, 0.6f, 0.6f)), true,
         {RangeI(0, 2), RangeI(0, 1), RangeI(0, 1)}},
        // Short of the shared layer: sub-volume 0 alone.
        {"inside", Box(P(3.0f, 0.5f, 0.5f), P(3.05f, 0.6f, 0.6f)), true, {RangeI(0, 1), RangeI(0, 1), RangeI(0, 1)}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        InvalidatedSpace space = Consumed();
        space.InvalidateSpace(c.box);
        EXPECT_EQ(c.changes, space.HasInvalidSubVolumes());
        if (c.changes)
            ExpectRanges(space.invalidSubVolumeRanges, c.subVolumes);
        else
            ExpectRanges(space.invalidNailRanges, {RangeI::Empty(), RangeI::Empty(), RangeI::Empty()});
    }
    // A box given with min above max is widened per side, then reordered:
    // x [6.39, 6.11] becomes [6.11, 6.39].
    InvalidatedSpace space = Consumed();
    Box inverted;
    inverted.min.Set(6.5f, 0.5f, 0.5f);
    inverted.max.Set(6.0f, 0.4f, 0.4f);
    space.InvalidateSpace(inverted);
    ExpectRanges(space.invalidSubVolumeRanges, {RangeI(1, 2), RangeI(0, 1), RangeI(0, 1)});
    ExpectRanges(space.invalidNailRanges, {RangeI(61, 64), RangeI(3, 6), RangeI(3, 6)});
}

TEST(InvalidatedSpace, BoxesUnitePerAxis)
{
    InvalidatedSpace space = Consumed();
    space.InvalidateSpace(Box(P(0.1f, 0.1f, 0.1f), P(0.2f, 0.2f, 0.2f)));
    space.InvalidateSpace(Box(P(9.7f, 9.7f, 3.7f), P(9.8f, 9.8f, 3.8f)));
    ExpectRanges(space.invalidSubVolumeRanges, {RangeI(0, 4), RangeI(0, 4), RangeI(0, 2)});
    ExpectRanges(space.invalidNailRanges, {RangeI(0, 100), RangeI(0, 100), RangeI(0, 40)});

    // Below the origin on x: begin 0, end at most 0; alone the region stays
    // empty, united with [5, 7) it becomes [0, 7).
    InvalidatedSpace below = Consumed();
    below.InvalidateSpace(Box(P(-5.0f, 1.0f, 1.0f), P(-4.0f, 2.0f, 2.0f)));
    EXPECT_FALSE(below.HasInvalidSubVolumes());
    EXPECT_EQ(0, below.invalidNailRanges[0].begin);
    EXPECT_LE(below.invalidNailRanges[0].end, 0);
    below.invalidNailRanges[0] = RangeI(5, 7);
    below.InvalidateSpace(Box(P(-5.0f, 1.0f, 1.0f), P(-4.0f, 2.0f, 2.0f)));
    EXPECT_EQ(0, below.invalidNailRanges[0].begin);
    EXPECT_EQ(7, below.invalidNailRanges[0].end);
    InvalidatedSpace::Ranges r = {RangeI(5, 7), RangeI(5, 7), RangeI(5, 7)};
    UniteRanges(r, {RangeI(0, -3), RangeI::Empty(), RangeI(6, 9)});
    ExpectRanges(r, {RangeI(0, 7), RangeI(5, 7), RangeI(5, 9)});
}

TEST(InvalidatedSpace, RangesHoldEveryNailOfTheWidenedBox)
{
    // Brute force over the nails of each axis: every nail within 1.1
    // spacings of the box is in the nail range, and its sub-volume in the
    // sub-volume range.
    std::mt19937 random(17);
    std::uniform_real_distribution<float> where(-1.0f, 11.0f);
    const SubVolumeLayout grid = Grid();
    for (int round = 0; round < 300; ++round)
    {
        SCOPED_TRACE(round);
        InvalidatedSpace space = Consumed();
        float lo[3], hi[3];
        for (int a = 0; a < 3; ++a)
        {
            lo[a] = where(random);
            hi[a] = lo[a] + 0.5f * std::fabs(where(random));
        }
        space.InvalidateSpace(Box(P(lo[0], lo[1], lo[2]), P(hi[0], hi[1], hi[2])));
        for (int a = 0; a < 3; ++a)
        {
            const SubVolumeAxis& axis = grid.Get(a);
            for (std::int32_t k = 0; k < axis.scaling.count; ++k)
            {
                const float c = static_cast<float>(k) * axis.scaling.spacing + axis.scaling.origin;
                const float w = 1.1f * axis.scaling.spacing;
                if (c < lo[a] - w || c > hi[a] + w)
                    continue;
                EXPECT_TRUE(space.invalidNailRanges[static_cast<std::size_t>(a)].Contains(k)) << a << " " << k;
                EXPECT_TRUE(space.invalidSubVolumeRanges[static_cast<std::size_t>(a)].Contains(k / axis.edge))
                    << a << " " << k;
            }
        }
    }
}

TEST(InvalidatedSpace, TurningBox)
{
    qnvStockChangeRegion change;
    change.rotationalMin[0] = 4.0f;
    change.rotationalMax[0] = 2.0f;
    change.rotationalMin[1] = 1.0f;
    change.rotationalMax[1] = 3.0f;
    const Box box = TurningInvalidationBox(change);
    EXPECT_EQ(Box(P(2.0f, 1e-6f, 1.0f), P(4.0f, 1e-6f, 3.0f)), box);
    // The turning state widens the y range around 1e-6 by 1.1 spacings.
    const Scaling x(50, 0.2f, 9.8f, 0.0f), y(11, 0.2f, 2.0f, -1.0f), z(30, 0.2f, 5.8f, 0.0f);
    InvalidatedSpace turning;
    turning.InitializeFromSubVolumes(
        MakeSubVolumeLayout(SubVolumeAxis::Divide(x, 4), SubVolumeAxis::Divide(y, 4), SubVolumeAxis::Divide(z, 4)));
    turning.ConsumeInvalidSubVolumes();
    turning.InvalidateSpace(box);
    // Nails from floor((1e-6 - 0.22 + 1) / 0.2) = 3 to floor((1e-6 + 0.22 + 1) / 0.2) = 6.
    EXPECT_EQ(3, turning.invalidNailRanges[1].begin);
    EXPECT_EQ(7, turning.invalidNailRanges[1].end);
    // Whatever the 3D box, only the 2D one counts; an empty one is no change.
    EXPECT_FALSE(TurningInvalidationBox(qnvStockChangeRegion()).IsInitialized());
    change.minCorner[0] = 1.0f;
    change.maxCorner[0] = 2.0f;
    EXPECT_EQ(box, TurningInvalidationBox(change));
    EXPECT_EQ(1.0f, MillingInvalidationBox(change).min.x);
}
} // namespace InvalidatedSpaceTest
