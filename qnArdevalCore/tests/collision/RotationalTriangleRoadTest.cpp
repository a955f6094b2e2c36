// The turning stock's triangle road with recording tests in place of the
// field's: what each test is handed (the triangle in the turning system,
// the query's frame while it runs, the context), when the axis test runs,
// and that the query's nail system comes back even when a test throws.
#include <qnArdevalCore/collision/qnvCollisionQuery.h>
#include <qnArdevalCore/collision/qnvRotationalTriangleRoad.h>
#include <qnArdevalCore/turning/qnvRotationalField.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace rotational_triangle_road_test
{
using Ardeval::qnvCollisionQuery;
using Ardeval::qnvNailSystem;
using Ardeval::qnvTriangleCollisionChecker;
using Ardeval::qnvTurningTriangle;
using Point = cadcam::qnTPoint3d<float>;

// One recorded call. The triangle and the nail system are held by value, because the query's frame
// is put back before the assertions run; the field and the scan lists are held by address, so the
// tests can check that the very same objects were handed on.
struct Call
{
    char test;
    qnvTurningTriangle triangle;
    qnvNailSystem system;
    const Ardeval::qnvRotationalField* field;
    float safety, tolerance;
    const Ardeval::qnvPolygonScanLists* extra;
};

// Takes the place of the field's tests in RotationalTriangleRoad: it measures nothing, answers
// with preset flags and keeps the calls in the order they came.
struct RecordingTests
{
    bool nailHit = false, axisHit = false, nailThrows = false;
    std::vector<Call> calls;

    bool Nail(const qnvTurningTriangle& t, const Ardeval::qnvRotationalTriangleContext& c, qnvCollisionQuery& q)
    {
        // Recorded before the throw below, so a failing nail test still counts as one call.
        calls.push_back({'n', t, q.GetNailSystem(), c.field, c.safetyDistance, c.tolerance, nullptr});
        if (nailThrows)
            throw std::runtime_error("nail test failed");
        return nailHit;
    }
    bool Axis(const qnvTurningTriangle& t, const Ardeval::qnvRotationalTriangleContext& c,
              Ardeval::qnvPolygonScanLists& extra, qnvCollisionQuery& q)
    {
        calls.push_back({'a', t, q.GetNailSystem(), c.field, c.safetyDistance, c.tolerance, &extra});
        return axisHit;
    }
};

std::unique_ptr<Ardeval::qnvRotationalField> SmallField()
{
    using Scaling = ArdevalUtil::qnFieldCoordinateScaling;
    return std::make_unique<Ardeval::qnvRotationalField>(Scaling(5, 1.0f, 4.0f, 0.0f), 0.0f,
                                                         Scaling(3, 1.0f, 2.0f, 0.0f), 0.0f);
}

// Nine different coordinates, so a wrong permutation or a swapped vertex cannot compare equal by
// chance.
qnvTriangleCollisionChecker::Triangle WorldTriangle()
{
    qnvTriangleCollisionChecker::Triangle t;
    t.p[0] = Point(1.0f, 2.0f, 3.0f);
    t.p[1] = Point(4.0f, 5.0f, 6.0f);
    t.p[2] = Point(7.0f, 8.0f, 9.0f);
    return t;
}

// Every axis (also outside 0..2, taken modulo 3): both tests get the world
// triangle with turning coordinate c = world coordinate (k + c) % 3, the
// query's frame is that permutation while they run and the identity after.
TEST(RotationalTriangleTests, TheRoadHandsEachTestThePermutedTriangleInThePermutedFrame)
{
    const auto field = SmallField();
    const qnvTriangleCollisionChecker::Triangle world = WorldTriangle();
    qnvTriangleCollisionChecker::RotationalContext context;
    context.safetyDistance = 0.3f;
    context.tolerance = 2e-5f;
    Ardeval::qnvPolygonScanLists extra;
    const struct
    {
        // The axis as passed and the world coordinate k it must select. For -1 the answer is 2,
        // although -1 % 3 is -1 in C++, so a bare remainder would not do.
        int axis, k;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {-1, 2}, {5, 2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.axis);
        RecordingTests tests;
        qnvCollisionQuery query(qnvCollisionQuery::Request{true, false}, nullptr, nullptr);
        EXPECT_FALSE(Ardeval::RotationalTriangleRoad(world, *field, context, extra, c.axis, query, tests));
        // Has to be an ASSERT: the lines below index calls[0] and calls[1].
        ASSERT_EQ(tests.calls.size(), 2u);
        EXPECT_EQ(tests.calls[0].test, 'n');
        EXPECT_EQ(tests.calls[1].test, 'a');
        const int permutation[3] = {c.k, (c.k + 1) % 3, (c.k + 2) % 3};
        const qnvNailSystem expected(permutation, Point(0.0f, 0.0f, 0.0f));
        for (const Call& call : tests.calls)
        {
            // With k = 1 vertex 0, (1, 2, 3) in the world, must arrive as (2, 3, 1).
            for (int v = 0; v < 3; ++v)
                for (int t = 0; t < 3; ++t)
                    EXPECT_EQ(call.triangle.p[v][std::size_t(t)], world.p[v][std::size_t((c.k + t) % 3)])
                        << call.test << " vertex " << v << " coordinate " << t;
            EXPECT_TRUE(call.system == expected) << call.test;
            EXPECT_EQ(call.field, field.get());
            EXPECT_EQ(call.safety, 0.3f);
            EXPECT_EQ(call.tolerance, 2e-5f);
        }
        // The axis test must get the caller's own lists, not a copy of them.
        EXPECT_EQ(tests.calls[1].extra, &extra);
        EXPECT_TRUE(query.GetNailSystem() == qnvNailSystem());
    }
}

// The axis test runs unless the radial nails touched and the query wants
// nothing more; the answer is either test's contact.
TEST(RotationalTriangleTests, TheRoadRunsTheAxisTestUnlessTheNailTestSatisfiedTheQuery)
{
    const auto field = SmallField();
    Ardeval::qnvPolygonScanLists extra;
    const struct
    {
        // Preset answers and the query's wish for a point, then the expected number of calls and
        // result. The recording tests store no point, so a query that wants one stays unsatisfied
        // even after a nail hit: {true, false, true} runs both tests, and the axis test's miss
        // must not wipe out the earlier hit. Only {true, false, false} stops after one call.
        bool nailHit, axisHit, wantsPoint;
        std::size_t calls;
        bool result;
    } cases[] = {
        {false, false, true, 2, false}, {false, true, true, 2, true},  {true, false, true, 2, true},
        {true, false, false, 1, true},  {false, true, false, 2, true}, {false, false, false, 2, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.nailHit << c.axisHit << c.wantsPoint);
        RecordingTests tests;
        tests.nailHit = c.nailHit;
        tests.axisHit = c.axisHit;
        qnvCollisionQuery query(qnvCollisionQuery::Request{c.wantsPoint, false}, nullptr, nullptr);
        EXPECT_EQ(Ardeval::RotationalTriangleRoad(WorldTriangle(), *field, {}, extra, 1, query, tests), c.result);
        EXPECT_EQ(tests.calls.size(), c.calls);
    }
}

// A test that throws leaves the caller's frame in the query, whatever it was.
TEST(RotationalTriangleTests, TheRoadRestoresTheCallersNailSystemWhenATestThrows)
{
    const auto field = SmallField();
    Ardeval::qnvPolygonScanLists extra;
    // The second frame differs from the identity, which tells restoring the caller's frame apart
    // from merely resetting to the default one.
    for (const qnvNailSystem& before : {qnvNailSystem(), qnvNailSystem(Ardeval::X_NAILS, 2.5f)})
    {
        RecordingTests tests;
        tests.nailThrows = true;
        qnvCollisionQuery query(qnvCollisionQuery::Request{true, false}, nullptr, nullptr);
        // Puts `before` into the query for this pass. It is declared after the query and so is
        // destroyed first, while the query still exists.
        Ardeval::DirectionFrameScope<> callers(query, before);
        EXPECT_THROW(Ardeval::RotationalTriangleRoad(WorldTriangle(), *field, {}, extra, 2, query, tests),
                     std::runtime_error);
        EXPECT_TRUE(query.GetNailSystem() == before);
        // Only the nail test was reached; its exception leaves the road before the axis test.
        EXPECT_EQ(tests.calls.size(), 1u);
    }
}

// The checker's own road is this road with the field's tests: both answer
// alike on a field holding material.
TEST(RotationalTriangleTests, TheCheckersRoadIsTheRoadWithTheFieldsOwnTests)
{
    const auto field = SmallField();
    // A shaft of radius 1.5 over the whole axial range.
    for (int i = 0; i < field->radialNails->GetCount(); ++i)
        field->radialNails->GetNail(i).ClipToRange(0.0f, 1.5f);
    // The index serves as the radius: nails 0 and 1 lie within 1.5 and hold material from 0 to 4,
    // those from 2 on are emptied. This must describe the same shaft as the radial nails above.
    for (int j = 0; j < field->axialNails->GetCount(); ++j)
    {
        if (float(j) < 1.5f)
            field->axialNails->GetNail(j).ClipToRange(0.0f, 4.0f);
        else
            field->axialNails->GetNail(j).clear();
    }
    // The nails were written directly, so both group tables are told that everything changed
    // before a query reads the field.
    field->radialNails->groupTable->MarkAllChanged();
    field->axialNails->groupTable->MarkAllChanged();
    Ardeval::qnvPolygonScanLists extra;
    int hits = 0, misses = 0;
    for (int axis = 0; axis < 3; ++axis)
        for (const float shift : {0.0f, 1.0f, 3.0f, 10.0f})
        {
            // Laid out in turning coordinates. The shift moves coordinate 0 from 1.0..1.5 up to
            // 11.0..11.5, well clear of the shaft, so that both answers occur.
            qnvTriangleCollisionChecker::Triangle t;
            t.p[0] = Point(1.0f + shift, 0.2f, 0.1f);
            t.p[1] = Point(1.5f + shift, 0.4f, 0.3f);
            t.p[2] = Point(1.2f + shift, 0.1f, 0.6f);
            qnvTriangleCollisionChecker::Triangle world;
            // The inverse of the road's permutation: for axis 1 coordinate 0 is stored as world
            // coordinate 1, which the road reads back as coordinate 0.
            for (int v = 0; v < 3; ++v)
                for (int c = 0; c < 3; ++c)
                    world.p[v][std::size_t((axis + c) % 3)] = t.p[v][std::size_t(c)];
            // One query for each road, so a contact found by one cannot end the other's search.
            qnvCollisionQuery a(qnvCollisionQuery::Request{true, false}, nullptr, nullptr);
            qnvCollisionQuery b(qnvCollisionQuery::Request{true, false}, nullptr, nullptr);
            Ardeval::RotationalFieldTriangleTests real;
            const bool viaRoad = Ardeval::RotationalTriangleRoad(world, *field, {}, extra, axis, a, real);
            ++(viaRoad ? hits : misses);
            EXPECT_EQ(viaRoad, qnvTriangleCollisionChecker::CheckIsCollidingRotational(world, *field, {}, extra, axis, b));
            EXPECT_EQ(a.HasCollisionPoint(), b.HasCollisionPoint());
            if (a.HasCollisionPoint() && b.HasCollisionPoint())
            {
                // Compared exactly: the same tests on the same input must give the same floats.
                for (std::size_t c = 0; c < 3; ++c)
                    EXPECT_EQ(a.GetCollisionPoint()[c], b.GetCollisionPoint()[c]);
            }
        }
    // Without both a hit and a miss the comparison above could pass on a constant answer.
    EXPECT_GT(hits, 0);
    EXPECT_GT(misses, 0);
}
} // namespace rotational_triangle_road_test
