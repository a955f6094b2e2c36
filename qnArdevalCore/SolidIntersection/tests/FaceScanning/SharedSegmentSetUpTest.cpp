// The ball's stamp faces a move's divisions share: every division, taking
// its segments from the share, must hold the very segments its own build
// gives (the collected segments word for word, row ranges included, the
// emptiness and the cap lines), whichever division built them on the field
// and in whichever order the divisions come, over random positions,
// orientations (upright, lying as in the side nail families, tilted, upside
// down), level, ramping and plunging moves, random grids and 1 to 8
// divisions, two grids a move; builders are reused, as the sweepers reuse
// them.
#include "SolidIntersection/FaceScanning/qnvHalfSphereSegments.h"
#include "SolidIntersection/FaceScanning/qnvSILineShare.h"
#include "SolidIntersection/FaceScanning/qnvSharedSetup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace shared_segment_setup_test
{
namespace
{
using Ardeval::FieldInterleaving;
using Ardeval::qnvSweepGrid;
using Ardeval::qnvUnitVectorDirections;
using Ardeval::SI::qnvSIColumnShare;
using Ardeval::SI::qnvSILineShare;
using Ardeval::SI::qnvSIShareKey;
using Ardeval::SI::FaceScanning::DivisionRowOf;
using Ardeval::SI::FaceScanning::qnvHalfSphereSegments;
using Ardeval::SI::FaceScanning::qnvRowRangeLog;
using Ardeval::SI::FaceScanning::qnvSegment;
using P3 = cadcam::qnTPoint3d<float>;

struct GridShape
{
    int columns;
    int rows;
    float columnSpacing;
    float rowSpacing;
    float originX;
    float originY;
    float step;
    float rowStep;
};

qnvSweepGrid GridOf(const GridShape& g, int divisions, int division)
{
    qnvSweepGrid grid;
    grid.firstAxis = ArdevalUtil::qnFieldCoordinateScaling(g.columns, g.columnSpacing,
                                                           float(g.columns - 1) * g.columnSpacing, g.originX);
    grid.rowAxis = Ardeval::qnvFieldCoordinateInterleavedScaling<ArdevalUtil::qnFieldCoordinateScaling>(
        ArdevalUtil::qnFieldCoordinateScaling(g.rows, g.rowSpacing, float(g.rows - 1) * g.rowSpacing,
                                              g.originY),
        FieldInterleaving(divisions, division));
    grid.stepA = g.step;
    grid.stepB = g.rowStep;
    return grid;
}

GridShape RandomGrid(std::mt19937& rng)
{
    const float spacings[] = {0.1f, 0.05f, 0.25f, 0.137f};
    std::uniform_int_distribution<int> pick(0, 3);
    std::uniform_real_distribution<float> origin(-3.0f, 3.0f);
    GridShape g;
    g.columns = std::uniform_int_distribution<int>(20, 300)(rng);
    g.rows = std::uniform_int_distribution<int>(20, 300)(rng);
    g.columnSpacing = spacings[pick(rng)];
    g.rowSpacing = spacings[pick(rng)];
    g.originX = origin(rng);
    g.originY = origin(rng);
    // The step is the field's precision; sometimes far below the spacing.
    g.step =
        std::uniform_int_distribution<int>(0, 2)(rng) == 0 ? 1e-4f : std::min(g.columnSpacing, g.rowSpacing);
    g.rowStep = g.step;
    return g;
}

qnvUnitVectorDirections Unit(float x, float y, float z)
{
    const float n = std::sqrt(x * x + y * y + z * z);
    return qnvUnitVectorDirections(P3(x / n, y / n, z / n));
}

// Orientations: upright, lying in the plane (the side families' view of an
// upright tool), tilted, upside down, and snapped to an axis.
qnvUnitVectorDirections RandomOrientation(std::mt19937& rng)
{
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    switch (std::uniform_int_distribution<int>(0, 5)(rng))
    {
    case 0:
        return Unit(0, 0, 1);
    case 1:
        return Unit(1, 0, 0);
    case 2:
        return Unit(0, -1, 0);
    case 3:
        return Unit(u(rng), u(rng), 0.0f);
    case 4:
        return Unit(0, 0, -1);
    default:
        return Unit(u(rng), u(rng), u(rng) + 0.01f);
    }
}

// Moves: level along an axis or oblique, ramping, plunging, and random.
qnvUnitVectorDirections RandomMove(std::mt19937& rng)
{
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    const float ramp = std::uniform_real_distribution<float>(0.02f, 0.3f)(rng);
    switch (std::uniform_int_distribution<int>(0, 7)(rng))
    {
    case 0:
        return Unit(1, 0, 0);
    case 1:
        return Unit(0, -1, 0);
    case 2:
        return Unit(u(rng), u(rng), 0.0f);
    case 3:
        return Unit(1, 0, -ramp);
    case 4:
        return Unit(0, 1, ramp);
    case 5:
        return Unit(0, 0, -1);
    case 6:
        return Unit(u(rng), u(rng), u(rng) * ramp);
    default:
        return Unit(u(rng), u(rng), u(rng));
    }
}

struct Build
{
    P3 centre;
    qnvUnitVectorDirections orientation;
    int moves; // 0 static, 1 or 2 swept
    qnvUnitVectorDirections first;
    qnvUnitVectorDirections second;
    float radius;
};

Build RandomBuild(std::mt19937& rng, const GridShape& g)
{
    Build b;
    const float w = float(g.columns) * g.columnSpacing;
    const float h = float(g.rows) * g.rowSpacing;
    // Centres within the field, beyond its ends, and on a row line.
    std::uniform_real_distribution<float> x(g.originX - 0.2f * w, g.originX + 1.2f * w);
    std::uniform_real_distribution<float> y(g.originY - 0.2f * h, g.originY + 1.2f * h);
    b.centre = P3(x(rng), y(rng), std::uniform_real_distribution<float>(-5.0f, 5.0f)(rng));
    if (std::uniform_int_distribution<int>(0, 4)(rng) == 0)
        b.centre.y = g.originY + float(std::uniform_int_distribution<int>(0, g.rows)(rng)) * g.rowSpacing;
    b.orientation = RandomOrientation(rng);
    b.moves = std::uniform_int_distribution<int>(0, 2)(rng);
    b.first = RandomMove(rng);
    b.second = RandomMove(rng);
    // Radii from a few rows (ranges narrower than the division count) to many.
    const float radii[] = {0.5f * g.rowSpacing, 1.5f * g.rowSpacing, 0.7f, 2.0f, 5.0f};
    b.radius = radii[std::uniform_int_distribution<int>(0, 4)(rng)];
    return b;
}

bool SetShared(qnvHalfSphereSegments& faces, qnvSIColumnShare* share, const Build& b)
{
    return faces.SetShared(share, b.centre, b.orientation, b.moves > 0 ? &b.first : nullptr,
                           b.moves > 1 ? &b.second : nullptr);
}

// The collected segments word for word, the collection's range, the
// emptiness and the cap lines.
std::vector<std::uint32_t> Words(qnvHalfSphereSegments& faces)
{
    std::vector<std::uint32_t> words;
    words.push_back(faces.isEmpty ? 1u : 0u);
    for (int i = 0; i < 3; ++i)
        words.push_back(faces.capIsLine[i] ? 1u : 0u);
    Ardeval::SI::FaceScanning::qnvSegmentCollection& c = faces.CollectSegments();
    words.push_back(std::uint32_t(c.firstRow));
    words.push_back(std::uint32_t(c.lastRow));
    std::unique_ptr<qnvSIShareKey> key(new qnvSIShareKey);
    for (const qnvSegment* s : c.segments)
    {
        key->Clear();
        EXPECT_TRUE(s->AddShareKey(*key));
        words.push_back(std::uint32_t(key->Count()));
        words.insert(words.end(), key->Words(), key->Words() + key->Count());
    }
    return words;
}

std::string Describe(const Build& b, int divisions, int division)
{
    char text[320];
    std::snprintf(text, sizeof text,
                  "centre (%.9g %.9g %.9g) orientation (%.9g %.9g %.9g) moves %d first (%.9g %.9g %.9g) "
                  "second (%.9g %.9g %.9g) radius %.9g, division %d of %d",
                  double(b.centre.x), double(b.centre.y), double(b.centre.z), double(b.orientation.x),
                  double(b.orientation.y), double(b.orientation.z), b.moves, double(b.first.x),
                  double(b.first.y), double(b.first.z), double(b.second.x), double(b.second.y),
                  double(b.second.z), double(b.radius), division, divisions);
    return text;
}

struct Tally
{
    long builds = 0;
    long fromShare = 0;
};

// One move of `builds` stamp builds over every division in a random order;
// each division's builder is reused from build to build and its segments
// compared with a builder of its own grid that builds alone.
void CompareMove(std::mt19937& rng, const GridShape& g, int divisions, qnvSILineShare& share, Tally& tally)
{
    std::vector<int> order(static_cast<std::size_t>(divisions));
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), rng);
    std::vector<Build> builds;
    const int count = std::uniform_int_distribution<int>(1, 6)(rng);
    for (int i = 0; i < count; ++i)
        builds.push_back(RandomBuild(rng, g));
    // A build repeated within the move reads its own slot again; its near
    // twins (one input turned or one ULP off) must not read it.
    const Build b0 = builds.front();
    builds.push_back(b0);
    std::vector<Build> twins(6, b0);
    twins[0].moves = 2;
    twins[0].second = RandomMove(rng);
    twins[1].moves = std::max(1, b0.moves);
    twins[1].first = Unit(b0.first.x, b0.first.y, b0.first.z + 0.25f);
    twins[2].centre.y = std::nextafter(b0.centre.y, 1e30f);
    twins[3].centre.x = std::nextafter(b0.centre.x, -1e30f);
    twins[4].orientation = RandomOrientation(rng);
    twins[5].moves = b0.moves == 0 ? 1 : 0;
    for (const Build& t : twins)
    {
        builds.push_back(b0);
        builds.push_back(t);
    }
    share.Reset();
    // A second grid of the move (another nail family) with the rows moved
    // or the step changed must not read the first grid's slots.
    GridShape other = g;
    if (std::uniform_int_distribution<int>(0, 1)(rng) == 0)
        other.originY += 0.37f * g.rowSpacing;
    else
        other.rowStep = g.rowStep == 1e-4f ? g.rowSpacing : 1e-4f;
    std::vector<std::pair<int, const GridShape*>> runs;
    for (const int d : order)
    {
        runs.emplace_back(d, &g);
        runs.emplace_back(d, &other);
    }
    for (const auto& run : runs)
    {
        const int d = run.first;
        const qnvSweepGrid grid = GridOf(*run.second, divisions, d);
        std::unique_ptr<qnvSIColumnShare> side(new qnvSIColumnShare);
        side->share = &share;
        const float radius = builds.front().radius;
        qnvHalfSphereSegments shared(&grid, radius), alone(&grid, radius);
        for (const Build& b0 : builds)
        {
            Build b = b0;
            b.radius = radius;
            shared.radius = alone.radius = radius;
            tally.fromShare += SetShared(shared, side.get(), b) ? 1 : 0;
            SetShared(alone, nullptr, b);
            ++tally.builds;
            const std::vector<std::uint32_t> a = Words(alone), s = Words(shared);
            std::size_t first = 0;
            while (first < a.size() && first < s.size() && a[first] == s[first])
                ++first;
            ASSERT_EQ(a, s) << Describe(b, divisions, d) << "; first difference at word " << first << ": "
                            << (first < a.size() ? std::int64_t(std::int32_t(a[first])) : -1) << " alone, "
                            << (first < s.size() ? std::int64_t(std::int32_t(s[first])) : -1) << " shared";
            ASSERT_EQ(shared.outline.scanner, &grid);
            ASSERT_EQ(shared.capLine[2].scanner, &grid);
        }
    }
}

TEST(SharedSegmentSetUp, EachDivisionHoldsTheStampFacesItBuildsAlone)
{
    std::mt19937 rng(20270101u);
    std::unique_ptr<qnvSILineShare> share(new qnvSILineShare);
    Tally tally;
    for (int trial = 0; trial < 1500; ++trial)
    {
        const GridShape g = RandomGrid(rng);
        const int divisions = std::uniform_int_distribution<int>(1, 8)(rng);
        CompareMove(rng, g, divisions, *share, tally);
        if (HasFatalFailure())
            return;
    }
    // Most builds are read from the share: the road under test is taken.
    EXPECT_GT(tally.fromShare, tally.builds / 2) << tally.fromShare << " of " << tally.builds;
}

// A log range that is empty in a division's rows sends that division to its
// own build; one that holds a row of every division does not; the
// division's row of a field row is the floor quotient.
TEST(SharedSegmentSetUp, TheRowLogHoldsForADivisionExactlyWhereEveryRangeKeepsARow)
{
    std::mt19937 rng(77u);
    for (int trial = 0; trial < 20000; ++trial)
    {
        const int count = std::uniform_int_distribution<int>(1, 20)(rng);
        const FieldInterleaving il(count, std::uniform_int_distribution<int>(0, count - 1)(rng));
        qnvRowRangeLog log;
        log.Clear();
        bool holds = true;
        const int ranges = std::uniform_int_distribution<int>(0, 10)(rng);
        for (int i = 0; i < ranges; ++i)
        {
            const int first = std::uniform_int_distribution<int>(-40, 40)(rng);
            const int last = first + std::uniform_int_distribution<int>(-3, 24)(rng);
            log.Add(first, last);
            bool keepsRow = first >= last;
            for (int f = first + 1; f <= last; ++f)
                keepsRow = keepsRow || ((f - il.divisionNumber) % count + count) % count == 0;
            holds = holds && keepsRow;
        }
        // Too many narrow ranges, or more divisions than the narrow span, are judged without a look.
        if (log.HoldsFor(il))
        {
            ASSERT_TRUE(holds) << "count " << count << " number " << il.divisionNumber;
        }
        else if (!log.overflow && count <= qnvRowRangeLog::kShort)
        {
            ASSERT_FALSE(holds) << "count " << count << " number " << il.divisionNumber;
        }
    }
    for (int count = 1; count <= 9; ++count)
        for (int number = 0; number < count; ++number)
            for (int g = -30; g <= 30; ++g)
            {
                const int expected = int(std::floor(double(g - number) / double(count)));
                ASSERT_EQ(expected, DivisionRowOf(g, FieldInterleaving(count, number)));
            }
    EXPECT_EQ(INT_MIN, DivisionRowOf(INT_MIN, FieldInterleaving(8, 3)));
}

// Divisions side by side on one share, each against its own build.
TEST(SharedSegmentSetUp, DivisionsSideBySideHoldTheirOwnStampFaces)
{
    std::mt19937 rng(4242u);
    std::unique_ptr<qnvSILineShare> share(new qnvSILineShare);
    for (int round = 0; round < 60; ++round)
    {
        const GridShape g = RandomGrid(rng);
        const int divisions = std::uniform_int_distribution<int>(2, 8)(rng);
        std::vector<Build> builds;
        for (int i = 0; i < 12; ++i)
            builds.push_back(RandomBuild(rng, g));
        const float radius = builds.front().radius;
        share->Reset();
        std::vector<int> mismatches(std::size_t(divisions), 0);
        std::vector<std::thread> team;
        for (int d = 0; d < divisions; ++d)
            team.emplace_back(
                [&, d]
                {
                    const qnvSweepGrid grid = GridOf(g, divisions, d);
                    std::unique_ptr<qnvSIColumnShare> side(new qnvSIColumnShare);
                    side->share = share.get();
                    qnvHalfSphereSegments shared(&grid, radius), alone(&grid, radius);
                    for (Build b : builds)
                    {
                        b.radius = radius;
                        SetShared(shared, side.get(), b);
                        SetShared(alone, nullptr, b);
                        mismatches[std::size_t(d)] += Words(alone) == Words(shared) ? 0 : 1;
                    }
                });
        for (std::thread& t : team)
            t.join();
        for (int d = 0; d < divisions; ++d)
            ASSERT_EQ(0, mismatches[std::size_t(d)]) << "round " << round << " division " << d;
    }
}
} // namespace
} // namespace shared_segment_setup_test
