#include "SolidIntersection/FaceScanning/qnvSweepDirections.h"

#include <testsupport/GeometryTestSupport.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <type_traits>

namespace sweep_directions_test
{
using Ardeval::qnvSweepDirections;
using Ardeval::qnvUnitVectorDirections;
using Ardeval::qnvVectorDirections;
using Point = cadcam::qnTPoint3d<float>;

static_assert(std::is_trivially_copyable<qnvSweepDirections>::value, "sweep directions are plain values");

namespace
{
std::string Describe(const Point& move, const Point& orientation)
{
    std::ostringstream text;
    text << "move (" << move.x << ", " << move.y << ", " << move.z << ") orientation (" << orientation.x
         << ", " << orientation.y << ", " << orientation.z << ")";
    return text.str();
}

qnvSweepDirections Make(const Point& move, const Point& orientation)
{
    return qnvSweepDirections(qnvVectorDirections(move), qnvUnitVectorDirections(orientation));
}

void ExpectSameUnit(const qnvUnitVectorDirections& a, const qnvUnitVectorDirections& b)
{
    EXPECT_EQ(a.GetVector(), b.GetVector());
    EXPECT_EQ(a.xyDirection, b.xyDirection);
    EXPECT_EQ(a.yIsZero, b.yIsZero);
    EXPECT_EQ(a.xIsZero, b.xIsZero);
    EXPECT_EQ(a.isVertical, b.isVertical);
    EXPECT_EQ(a.zIsZero, b.zIsZero);
    EXPECT_EQ(a.pointsUp, b.pointsUp);
}

void ExpectSameMove(const qnvVectorDirections& a, const qnvVectorDirections& b)
{
    ExpectSameUnit(a.unit, b.unit);
    EXPECT_EQ(a.vector, b.vector);
    EXPECT_EQ(a.length, b.length);
}

void ExpectSameRelation(const qnvSweepDirections& a, const qnvSweepDirections& b)
{
    EXPECT_EQ(a.isParallel, b.isParallel);
    EXPECT_EQ(a.isPerpendicular, b.isPerpendicular);
    EXPECT_EQ(a.pointsAlong, b.pointsAlong);
}

struct RelationCase
{
    Point move;
    Point orientation;
    bool parallel;
    bool perpendicular;
    bool along;
};

const RelationCase kRelations[] = {
    {{1, 0, 0}, {0, 0, 1}, false, true, false},
    {{1, 0, 0}, {1, 0, 0}, true, false, true},
    {{1, 0, 0}, {-1, 0, 0}, true, false, false},
    {{0, 0, 0}, {0, 0, 1}, true, true, false}, // a zero move is both
    {{0, 0, 1e-7f}, {0, 0, 1}, true, true, false},
    {{3, 0, 3}, {0, 0, 1}, false, false, true},
    {{3, 0, -3}, {0, 0, 1}, false, false, false},
    {{0, 0, -5}, {0, 0, 1}, true, false, false},
    {{1, 0, 1e-5f}, {0, 0, 1}, false, true, false}, // dot 1e-5: still perpendicular
    {{1, 0, 2e-5f}, {0, 0, 1}, false, false, true},
    {{5e-6f, 0, 1}, {0, 0, 1}, true, false, true},  // |cross|^2 2.5e-11
    {{2e-5f, 0, 1}, {0, 0, 1}, false, false, true}, // |cross|^2 4e-10
    {{0, 2, 0}, {0.6f, 0, 0.8f}, false, true, false},
    {{0.6f, 0, 0.8f}, {-0.6f, 0, -0.8f}, true, false, false},
};
} // namespace

TEST(SweepDirections, RelationFlags)
{
    for (const RelationCase& c : kRelations)
    {
        SCOPED_TRACE(Describe(c.move, c.orientation));
        const qnvSweepDirections d = Make(c.move, c.orientation);
        EXPECT_EQ(c.parallel, d.isParallel);
        EXPECT_EQ(c.perpendicular, d.isPerpendicular);
        EXPECT_EQ(c.along, d.pointsAlong);
    }
    const qnvSweepDirections none;
    EXPECT_TRUE(none.isParallel);
    EXPECT_TRUE(none.isPerpendicular);
    EXPECT_FALSE(none.pointsAlong);
    EXPECT_EQ(0.0f, none.move.length);
    EXPECT_TRUE(none.orientation.isVertical && none.orientation.zIsZero);
}

TEST(SweepDirections, ReversedAndFlippedTurnPointsAlong)
{
    for (const RelationCase& c : kRelations)
    {
        SCOPED_TRACE(Describe(c.move, c.orientation));
        const qnvSweepDirections d = Make(c.move, c.orientation);

        const qnvSweepDirections reversed = d.Reversed();
        ExpectSameMove(d.move.Negated(), reversed.move);
        ExpectSameUnit(d.orientation, reversed.orientation);
        const qnvSweepDirections flipped = d.Flipped();
        ExpectSameMove(d.move, flipped.move);
        ExpectSameUnit(d.orientation.Negated(), flipped.orientation);

        for (const qnvSweepDirections* turned : {&reversed, &flipped})
        {
            EXPECT_EQ(d.isParallel, turned->isParallel);
            EXPECT_EQ(d.isPerpendicular, turned->isPerpendicular);
            EXPECT_EQ(!d.isPerpendicular && !d.pointsAlong, turned->pointsAlong);
        }
        ExpectSameRelation(d, reversed.Reversed());
        ExpectSameRelation(d, flipped.Flipped());
    }
}

TEST(SweepDirections, MirroredAndRotatedCopiesKeepTheRelation)
{
    const float h = static_cast<float>(std::sqrt(0.5));
    for (const RelationCase& c : kRelations)
    {
        SCOPED_TRACE(Describe(c.move, c.orientation));
        const qnvSweepDirections d = Make(c.move, c.orientation);

        const qnvSweepDirections mirrored = d.MirroredZ();
        ExpectSameMove(d.move.MirroredZ(), mirrored.move);
        ExpectSameUnit(d.orientation.MirroredZ(), mirrored.orientation);
        ExpectSameRelation(d, mirrored);

        const qnvSweepDirections transformed = d.Transformed(0.6f, 0.8f, h, h);
        ExpectSameMove(d.move.Rotated(0.6f, 0.8f, h, h), transformed.move);
        ExpectSameUnit(d.orientation.Rotated(0.6f, 0.8f, h, h), transformed.orientation);
        ExpectSameRelation(d, transformed);

        const qnvSweepDirections turned = d.RotatedAboutZ(-0.8f, 0.6f);
        ExpectSameMove(d.move.RotatedAboutZ(-0.8f, 0.6f), turned.move);
        ExpectSameUnit(d.orientation.RotatedAboutZ(-0.8f, 0.6f), turned.orientation);
        ExpectSameRelation(d, turned);

        const Point start(1.0f, 2.0f, 3.0f);
        EXPECT_EQ(start + d.move.vector, d.GetEndPoint(start));
    }
}

TEST(SweepDirections, NullOrientationIsRefused)
{
    const qnvVectorDirections move(Point(1.0f, 0.0f, 0.0f));
    const wchar_t* const message = L"Orientation is null in qnvSweepDirections!";
    // Built from (0, 0, 1e-7) the record is the zero direction.
    geometry_test::ExpectRootMessage(
        [&] { (void)qnvSweepDirections(move, qnvUnitVectorDirections(Point(0.0f, 0.0f, 1e-7f))); }, message);
    geometry_test::ExpectRootMessage([&] { (void)qnvSweepDirections(move, qnvUnitVectorDirections()); },
                                     message);

    struct Case
    {
        float z;
        bool refused;
    };
    for (const Case& c : {Case{1e-7f, true}, Case{1e-6f, true}, Case{2e-6f, false}, Case{-2e-6f, false}})
    {
        SCOPED_TRACE(c.z);
        qnvUnitVectorDirections orientation;
        orientation.z = c.z;
        orientation.UpdateFlags();
        if (c.refused)
        {
            geometry_test::ExpectRootMessage([&] { (void)qnvSweepDirections(move, orientation); }, message);
            continue;
        }
        const qnvSweepDirections d(move, orientation);
        EXPECT_EQ(c.z, d.orientation.z);
        EXPECT_TRUE(d.isPerpendicular);
    }
}
} // namespace sweep_directions_test
