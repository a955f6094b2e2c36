// The triangle tests of the turning stock against an exact revolved solid:
// seeded stepped shafts (two radii along x) in rotational fields, random
// triangles around them, safety 0 and 0.2. Contact wherever a dense sample
// of the triangle lies inside the material; none where every sample stays
// farther than the safety distance and a nail spacing from it.
#include <qnArdevalCore/collision/qnvCollisionQuery.h>
#include <qnArdevalCore/collision/qnvRotationalTriangleTests.h>
#include <qnArdevalCore/collision/qnvTriangleCollisionChecker.h>
#include <qnArdevalCore/turning/qnvRotationalField.h>
#include <qnArdevalCore/turning/qnvTurningPrismSubtraction.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

namespace rotational_triangle_oracle_test
{
using Ardeval::qnvTriangleCollisionChecker;
using Point = cadcam::qnTPoint3d<float>;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

constexpr float kSpacing = 0.25f;

// Radius r1 on [x0, xm), r2 on [xm, x1] about the x axis.
struct Shaft
{
    double x0, xm, x1, r1, r2;

    double RadiusAt(double x) const { return x < x0 || x > x1 ? 0.0 : (x < xm ? r1 : r2); }
    bool Inside(double x, double rho, double margin) const
    {
        return (x > x0 + margin && x < xm - margin && rho < r1 - margin) ||
               (x > xm + margin && x < x1 - margin && rho < r2 - margin);
    }
    // Distance in the (x, radius) half-plane to the union of the two
    // rectangles: the distance to the revolved solid.
    double Distance(double x, double rho) const
    {
        auto box = [&](double a, double b, double r) {
            const double dx = std::max({a - x, 0.0, x - b});
            const double dr = std::max(rho - r, 0.0);
            return std::hypot(dx, dr);
        };
        return std::min(box(x0, xm, r1), box(xm, x1, r2));
    }
};

// The field of the shaft: radial nails hold [0, R(x)], axial nails the x
// range where the radius exceeds theirs (one interval for a two-step shaft).
std::unique_ptr<Ardeval::qnvRotationalField> MakeField(const Shaft& s)
{
    const int axialCount = int(std::lround(12.0 / kSpacing)) + 1;
    const int radialCount = int(std::lround(7.0 / kSpacing)) + 1;
    auto field = std::make_unique<Ardeval::qnvRotationalField>(
        Scaling(axialCount, kSpacing, float(axialCount - 1) * kSpacing, -1.0f), 0.0f,
        Scaling(radialCount, kSpacing, float(radialCount - 1) * kSpacing, 0.0f), 0.0f);
    for (int i = 0; i < field->radialNails->GetCount(); ++i)
    {
        const double x = -1.0 + double(i) * kSpacing;
        Ardeval::qnvSurfaceElementList& nail = field->radialNails->GetNail(i);
        const double r = s.RadiusAt(x);
        if (r <= 0.0)
            nail.clear();
        else
            nail.ClipToRange(0.0f, float(r));
    }
    for (int j = 0; j < field->axialNails->GetCount(); ++j)
    {
        const double r = double(j) * kSpacing;
        Ardeval::qnvSurfaceElementList& nail = field->axialNails->GetNail(j);
        const double lo = r < s.r1 ? s.x0 : s.xm, hi = r < s.r2 ? s.x1 : s.xm;
        if (r >= std::max(s.r1, s.r2) || !(lo < hi))
            nail.clear();
        else
            nail.ClipToRange(float(lo), float(hi));
    }
    field->radialNails->groupTable->MarkAllChanged();
    field->axialNails->groupTable->MarkAllChanged();
    return field;
}

// Points of the triangle at most `step` apart (a barycentric lattice).
template <typename Visit> void Sample(const qnvTriangleCollisionChecker::Triangle& t, double step, Visit visit)
{
    double longest = 0.0;
    for (int e = 0; e < 3; ++e)
    {
        const Point& a = t.p[e];
        const Point& b = t.p[(e + 1) % 3];
        longest = std::max(longest, std::sqrt(double((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) +
                                                     (a.z - b.z) * (a.z - b.z))));
    }
    const int n = std::max(1, int(std::ceil(longest / step)));
    for (int i = 0; i <= n; ++i)
        for (int j = 0; i + j <= n; ++j)
        {
            const double u = double(i) / n, v = double(j) / n, w = 1.0 - u - v;
            double p[3];
            for (int c = 0; c < 3; ++c)
                p[c] = w * double(t.p[0][std::size_t(c)]) + u * double(t.p[1][std::size_t(c)]) +
                       v * double(t.p[2][std::size_t(c)]);
            visit(p[0], std::hypot(p[1], p[2]));
        }
}

// Counts of the triangles the oracle decides, per expectation.
struct Outcome
{
    int mustHit = 0, mustMiss = 0, unchecked = 0;
};

// Runs the seeded shafts and triangles; checks the expectations asked for.
Outcome RunOracle(bool checkContacts, bool checkMisses)
{
    std::mt19937 random(20261231u);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    Ardeval::qnvPolygonScanLists lists;
    Outcome o;
    for (int stock = 0; stock < 5; ++stock)
    {
        Shaft s;
        s.x0 = 0.3 + 1.5 * unit(random);
        s.x1 = 8.5 + 1.5 * unit(random);
        s.xm = s.x0 + (s.x1 - s.x0) * (0.3 + 0.4 * unit(random));
        s.r1 = 1.0 + 4.0 * unit(random);
        s.r2 = 1.0 + 4.0 * unit(random);
        const auto field = MakeField(s);
        for (const float safety : {0.0f, 0.2f})
        {
            qnvTriangleCollisionChecker::RotationalContext context;
            context.safetyDistance = safety;
            context.tolerance = 1e-4f;
            for (int n = 0; n < 200; ++n)
            {
                // A triangle of edges up to 3 mm about a point around the shaft.
                const float angle = 6.2831853f * unit(random);
                const float rho = 6.5f * unit(random);
                const Point centre(-0.5f + 11.0f * unit(random), rho * std::cos(angle), rho * std::sin(angle));
                const float size = 0.05f + 2.95f * unit(random);
                qnvTriangleCollisionChecker::Triangle t;
                for (Point& p : t.p)
                    p = centre + Point(size * (unit(random) - 0.5f), size * (unit(random) - 0.5f),
                                       size * (unit(random) - 0.5f));
                bool inside = false;
                double nearest = 1e30;
                Sample(t, 0.2 * kSpacing, [&](double x, double r) {
                    inside = inside || s.Inside(x, r, 1e-3);
                    nearest = std::min(nearest, s.Distance(x, r));
                });
                Ardeval::qnvCollisionQuery query;
                const bool hit = qnvTriangleCollisionChecker::CheckIsCollidingRotational(t, *field, context, lists, 0,
                                                                                         query);
                const std::string what = "shaft " + std::to_string(stock) + " safety " + std::to_string(safety) +
                                         " triangle " + std::to_string(n) + " nearest " + std::to_string(nearest) + " size " + std::to_string(size) + " at " + std::to_string(centre.x) + " rho " + std::to_string(rho);
                if (inside)
                {
                    ++o.mustHit;
                    if (checkContacts)
                    {
                        EXPECT_TRUE(hit) << what;
                    }
                }
                else if (nearest > double(safety) + kSpacing + 0.2 * kSpacing)
                {
                    ++o.mustMiss;
                    if (checkMisses)
                    {
                        EXPECT_FALSE(hit) << what;
                    }
                }
                else
                    ++o.unchecked;
                if (checkContacts && safety > 0.0f && nearest < double(safety) - 0.2 * kSpacing && !inside)
                {
                    EXPECT_TRUE(hit) << "within the safety distance: " << what;
                }
            }
        }
    }
    return o;
}

TEST(RotationalTriangleTests, NoContactFartherThanTheSafetyDistanceAndASpacing)
{
    const Outcome o = RunOracle(false, true);
    EXPECT_GT(o.mustHit, 300);
    EXPECT_GT(o.mustMiss, 300);
    EXPECT_GT(o.unchecked, 10);
}

// Also triangles wholly inside the material or wholly within the safety
// band, which cross no interval's end.
TEST(RotationalTriangleTests, ContactWhereverASampleIsInsideOrWithinTheSafetyDistance)
{
    RunOracle(true, false);
}
// The world triangle of a turning-system triangle when the turning axis is
// world axis k: turning coordinate c is world coordinate (k + c) % 3.
qnvTriangleCollisionChecker::Triangle ToWorld(const qnvTriangleCollisionChecker::Triangle& turned, int k)
{
    qnvTriangleCollisionChecker::Triangle world;
    for (int v = 0; v < 3; ++v)
        for (int c = 0; c < 3; ++c)
            world.p[v][std::size_t((k + c) % 3)] = turned.p[v][std::size_t(c)];
    return world;
}

// The rotational road hands the triangle permuted for the turning axis: the
// same turning-system triangle placed about each world axis meets the same
// material, the point is recorded in world coordinates on the triangle, and
// the query's nail system is the identity again afterwards.
TEST(RotationalTriangleTests, TheRoadPermutesTheTriangleForEachTurningAxisAndRestoresTheNailSystem)
{
    const Shaft s{1.0, 5.0, 9.0, 3.0, 2.0};
    const auto field = MakeField(s);
    Ardeval::qnvPolygonScanLists lists;
    qnvTriangleCollisionChecker::RotationalContext context;
    // Wholly inside the material between two nail planes (x 3.05 to 3.2,
    // spacing 0.25): it crosses no interval's end.
    qnvTriangleCollisionChecker::Triangle inside;
    inside.p[0] = Point(3.05f, 1.0f, 0.2f);
    inside.p[1] = Point(3.2f, 1.1f, 0.3f);
    inside.p[2] = Point(3.1f, 0.9f, 0.5f);
    // Beside the shaft's end face, 0.65 mm away.
    qnvTriangleCollisionChecker::Triangle beside = inside;
    for (Point& p : beside.p)
        p.x += 6.6f;
    for (int k = 0; k < 3; ++k)
    {
        SCOPED_TRACE(k);
        Ardeval::qnvCollisionQuery query(Ardeval::qnvCollisionQuery::Request{true, false}, nullptr, nullptr);
        const qnvTriangleCollisionChecker::Triangle world = ToWorld(inside, k);
        EXPECT_TRUE(qnvTriangleCollisionChecker::CheckIsCollidingRotational(world, *field, context, lists, k, query));
        ASSERT_TRUE(query.HasCollisionPoint());
        EXPECT_TRUE(query.GetNailSystem() == Ardeval::qnvNailSystem());
        const Point p = query.GetCollisionPoint();
        for (int c = 0; c < 3; ++c)
        {
            const std::size_t w = std::size_t((k + c) % 3);
            const float lo = std::min({inside.p[0][std::size_t(c)], inside.p[1][std::size_t(c)], inside.p[2][std::size_t(c)]});
            const float hi = std::max({inside.p[0][std::size_t(c)], inside.p[1][std::size_t(c)], inside.p[2][std::size_t(c)]});
            EXPECT_GE(p[w], lo - 1e-5f) << c;
            EXPECT_LE(p[w], hi + 1e-5f) << c;
        }
        // The nail test called with the turning-system triangle itself records
        // the same point, in turning coordinates: the road handed it exactly
        // that triangle and mapped the point back through the permutation.
        Ardeval::qnvRotationalTriangleContext direct;
        direct.field = field.get();
        Ardeval::qnvTurningTriangle turned;
        for (int v = 0; v < 3; ++v)
            turned.p[v] = inside.p[v];
        Ardeval::qnvCollisionQuery recorded(Ardeval::qnvCollisionQuery::Request{true, false}, nullptr, nullptr);
        ASSERT_TRUE(Ardeval::RotationalFieldNailTriangleTest(turned, direct, recorded));
        ASSERT_TRUE(recorded.HasCollisionPoint());
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(recorded.GetCollisionPoint()[std::size_t(c)], p[std::size_t((k + c) % 3)]) << c;
        Ardeval::qnvCollisionQuery none;
        EXPECT_FALSE(qnvTriangleCollisionChecker::CheckIsCollidingRotational(ToWorld(beside, k), *field, context,
                                                                             lists, k, none));
        // With a safety distance reaching the end face it touches.
        qnvTriangleCollisionChecker::RotationalContext safe;
        safe.safetyDistance = 0.7f;
        EXPECT_TRUE(qnvTriangleCollisionChecker::CheckIsCollidingRotational(ToWorld(beside, k), *field, safe, lists,
                                                                            k, none));
    }
}

// The axis test answers only for triangles whose shadow comes within the
// minimum radius of the axis, from the axial nails up to that radius plus
// the safety distance, over the triangle's axial range.
TEST(RotationalTriangleTests, TheAxisTestReadsTheAxialNailsNearTheAxis)
{
    const Shaft s{1.0, 5.0, 9.0, 3.0, 2.0};
    const auto field = MakeField(s);
    Ardeval::qnvPolygonScanLists lists;
    Ardeval::qnvRotationalTriangleContext context;
    context.field = field.get();
    context.tolerance = 1e-4f;
    // The field holds no material at radius 0: the first axial nail with
    // material (radius 0.25) is within the safety distance.
    context.safetyDistance = 0.3f;
    Ardeval::qnvTurningTriangle across;
    across.p[0] = Point(4.0f, -0.5f, -0.5f);
    across.p[1] = Point(4.1f, 0.5f, -0.5f);
    across.p[2] = Point(4.05f, 0.0f, 0.5f);
    Ardeval::qnvCollisionQuery query(Ardeval::qnvCollisionQuery::Request{true, false}, nullptr, nullptr);
    EXPECT_TRUE(Ardeval::RotationalFieldAxisTriangleTest(across, context, lists, query));
    ASSERT_TRUE(query.HasCollisionPoint());
    EXPECT_NEAR(0.0f, query.GetCollisionPoint().y, 1e-5f);
    EXPECT_NEAR(0.0f, query.GetCollisionPoint().z, 1e-5f);
    // Off the axis: not this test's business.
    Ardeval::qnvTurningTriangle off = across;
    for (Point& p : off.p)
        p.z += 1.0f;
    Ardeval::qnvCollisionQuery none;
    EXPECT_FALSE(Ardeval::RotationalFieldAxisTriangleTest(off, context, lists, none));
    // Across the axis 0.5 mm beyond the shaft's end, within the safety
    // distance or not.
    Ardeval::qnvTurningTriangle end = across;
    for (Point& p : end.p)
        p.x += 5.5f;
    EXPECT_FALSE(Ardeval::RotationalFieldAxisTriangleTest(end, context, lists, none));
    context.safetyDistance = 0.6f;
    EXPECT_TRUE(Ardeval::RotationalFieldAxisTriangleTest(end, context, lists, none));
}
} // namespace rotational_triangle_oracle_test
