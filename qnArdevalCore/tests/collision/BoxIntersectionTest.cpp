/*
 * Checks qnvBoxIntersection with hand-worked cases first, then with random pairs. The result
 * bounds are read in each box's own frame, measured from its centre along its axes, so a box that
 * is wholly covered gives plus and minus its half extents. The hand-worked cases compare results
 * to stated numbers, while the random test compares the yes/no answer to fcl and the bounds to
 * sampled points. SeparationMargin tells that test which pairs are too close to touching for two
 * float implementations to be held to the same answer.
 */
#include <qnArdevalCore/collision/qnvBoxIntersection.h>

#include <fcl/math/bv/OBB.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace box_intersection_test
{
using Ardeval::OrientedBoxAxesFirst;
using Ardeval::qnvBoxIntersection;
using Bounds = qnvBoxIntersection::Bounds;
using P = cadcam::qnTPoint3d<float>;

float Dot(const P& a, const P& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The turn is about world z, in radians. At angle 0 the axes come out as exactly the world axes,
// which the touching and one-float-step cases depend on.
OrientedBoxAxesFirst MakeBox(const P& centre, const P& halfExtents, float angleZ = 0.0f)
{
    OrientedBoxAxesFirst b;
    b.centre = centre;
    b.halfExtents = halfExtents;
    b.axes[0] = P(std::cos(angleZ), std::sin(angleZ), 0.0f);
    b.axes[1] = P(-std::sin(angleZ), std::cos(angleZ), 0.0f);
    b.axes[2] = P(0.0f, 0.0f, 1.0f);
    return b;
}

Bounds FullBounds(const OrientedBoxAxesFirst& b)
{
    return Bounds(-b.halfExtents, b.halfExtents);
}

// A point in the box's own frame.
P ToFrame(const OrientedBoxAxesFirst& b, const P& world)
{
    // The axes are unit length and perpendicular, so three dot products undo the rotation without
    // a matrix inverse.
    const P d = world - b.centre;
    return P(Dot(d, b.axes[0]), Dot(d, b.axes[1]), Dot(d, b.axes[2]));
}

// The limits are inclusive, and slack is an absolute length added on both sides of each axis.
bool Contains(const Bounds& bounds, const P& p, float slack)
{
    for (int k = 0; k < 3; ++k)
        if (p[k] < bounds.min[k] - slack || p[k] > bounds.max[k] + slack)
            return false;
    return true;
}

void ExpectBounds(const Bounds& actual, const Bounds& expected, float tolerance)
{
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_NEAR(actual.min[k], expected.min[k], tolerance) << "axis " << k;
        EXPECT_NEAR(actual.max[k], expected.max[k], tolerance) << "axis " << k;
    }
}

TEST(BoxIntersection, IdenticalBoxesGiveTheirOwnBounds)
{
    // The turn of 0.3 keeps the axes off the world axes, so rounding enters the result and the
    // comparison needs a tolerance.
    const OrientedBoxAxesFirst box = MakeBox(P(1.0f, 2.0f, 3.0f), P(1.0f, 2.0f, 0.5f), 0.3f);
    Bounds inA;
    Bounds inB;
    ASSERT_TRUE(qnvBoxIntersection::IntersectOrientedBoxes(box, box, inA, inB));
    ExpectBounds(inA, FullBounds(box), 1e-5f);
    ExpectBounds(inB, FullBounds(box), 1e-5f);
}

TEST(BoxIntersection, TurnedCornerEnteringAnAlignedCubeGivesTheCornerRegion)
{
    // A unit cube turned 45 degrees whose +x corner pokes 0.1 into [0, 2]^3 at x = 0.
    const float reach = std::sqrt(2.0f) * 0.5f;
    // The half diagonal of the unit square is 0.7071, so the centre sits at x = -0.6071 and the
    // leading corner lands at x = 0.1, y = 1.
    const OrientedBoxAxesFirst turned = MakeBox(P(0.1f - reach, 1.0f, 1.0f), P(0.5f, 0.5f, 0.5f), float(M_PI / 4));
    const Bounds cube(P(0.0f, 0.0f, 0.0f), P(2.0f, 2.0f, 2.0f));
    Bounds inAligned;
    Bounds inOriented;
    ASSERT_TRUE(qnvBoxIntersection::IntersectAlignedAndOrientedBox(cube, turned, inAligned, inOriented));
    // In the cube's frame (centre (1, 1, 1)): x within [-1, -0.9], y within +-0.1, z the full cube height of the turned box.
    ExpectBounds(inAligned, Bounds(P(-1.0f, -0.1f, -0.5f), P(-0.9f, 0.1f, 0.5f)), 1e-4f);
    // In the turned box's frame the region is the corner (+0.5, -0.5).
    EXPECT_GT(inOriented.min.x, 0.35f);
    // The face x = 0 cuts a triangle with legs 0.1 * sqrt(2) = 0.1414 off the corner. Along the
    // box's own axes it spans x from 0.3586 to 0.5 and y from -0.5 to -0.3586, so 0.35 is a close
    // limit, not a loose one.
    EXPECT_LT(inOriented.max.y, -0.35f);
    // The corner itself belongs to the region, so the outer limits are the box's own half extents,
    // to a tighter tolerance than the aligned side.
    EXPECT_NEAR(inOriented.max.x, 0.5f, 1e-5f);
    EXPECT_NEAR(inOriented.min.y, -0.5f, 1e-5f);
    EXPECT_NEAR(inOriented.min.z, -0.5f, 1e-5f);
    EXPECT_NEAR(inOriented.max.z, 0.5f, 1e-5f);
}

TEST(BoxIntersection, TouchingFacesGiveAFlatRegion)
{
    const OrientedBoxAxesFirst a = MakeBox(P(0.0f, 0.0f, 0.0f), P(1.0f, 1.0f, 1.0f));
    // Box a ends at x = 1 where b begins, and b covers y from -0.5 to 1.5. The common region is
    // the rectangle x = 1, y in [-0.5, 1], z in [-1, 1].
    const OrientedBoxAxesFirst b = MakeBox(P(2.0f, 0.5f, 0.0f), P(1.0f, 1.0f, 1.0f));
    Bounds inA;
    Bounds inB;
    ASSERT_TRUE(qnvBoxIntersection::IntersectOrientedBoxes(a, b, inA, inB));
    ExpectBounds(inA, Bounds(P(1.0f, -0.5f, -1.0f), P(1.0f, 1.0f, 1.0f)), 1e-6f);
    // The same rectangle seen from b's centre (2, 0.5, 0): x = 1 - 2 = -1, and y runs from -0.5 -
    // 0.5 = -1 to 1 - 0.5 = 0.5.
    ExpectBounds(inB, Bounds(P(-1.0f, -1.0f, -1.0f), P(-1.0f, 0.5f, 1.0f)), 1e-6f);
}

TEST(BoxIntersection, SeparatedAlongACrossAxisOnlyLeavesTheOutputsUntouched)
{
    // Two long bars crossing skew, one above the other: only x cross y-ish separates them.
    OrientedBoxAxesFirst a = MakeBox(P(0.0f, 0.0f, 0.0f), P(5.0f, 0.1f, 0.1f), float(M_PI / 4));
    OrientedBoxAxesFirst b = MakeBox(P(0.0f, 0.0f, 0.0f), P(5.0f, 0.1f, 0.1f), float(-M_PI / 4));
    // Tilt both about their long axes so that their face normals do not separate them.
    const float c = std::cos(0.5f);
    const float s = std::sin(0.5f);
    for (OrientedBoxAxesFirst* box : {&a, &b})
    {
        // Both old axes are copied first, because axes[1] is overwritten before axes[2] is
        // computed from it.
        const P y = box->axes[1];
        const P z = box->axes[2];
        box->axes[1] = y * c + z * s;
        box->axes[2] = z * c - y * s;
    }
    // The long axes are horizontal and their cross product is vertical. Each tilted bar reaches
    // 0.1 * (0.479 + 0.878) = 0.136 along z, together 0.271, which is less than the 0.3 between
    // the centres.
    b.centre = P(0.0f, 0.0f, 0.3f);
    // Check first that no face axis separates, so the cross axis is what does.
    for (const OrientedBoxAxesFirst* box : {&a, &b})
        for (int k = 0; k < 3; ++k)
        {
            const P& axis = box->axes[k];
            float ra = 0.0f;
            float rb = 0.0f;
            for (int m = 0; m < 3; ++m)
            {
                ra += a.halfExtents[m] * std::fabs(Dot(axis, a.axes[m]));
                rb += b.halfExtents[m] * std::fabs(Dot(axis, b.axes[m]));
            }
            // On a face axis the bars must overlap or touch: the centre distance may not exceed
            // the sum of the two projected half sizes.
            ASSERT_LE(std::fabs(Dot(b.centre - a.centre, axis)), ra + rb);
        }
    // Bounds of these bars stay within 5 of the centre, so 7 to 8 cannot be mistaken for a
    // computed result.
    const Bounds marker(P(7.0f, 7.0f, 7.0f), P(8.0f, 8.0f, 8.0f));
    Bounds inA = marker;
    Bounds inB = marker;
    EXPECT_FALSE(qnvBoxIntersection::IntersectOrientedBoxes(a, b, inA, inB));
    EXPECT_EQ(inA, marker);
    EXPECT_EQ(inB, marker);
}

TEST(BoxIntersection, PassingOnlyThroughTheAllowanceGivesTheFullBounds)
{
    // Faces one float step apart; the allowance times the long extents
    // (1e3 x 1e-9 per axis) bridges the gap, and no common point exists.
    const OrientedBoxAxesFirst a = MakeBox(P(0.0f, 0.0f, 0.0f), P(0.5f, 1e3f, 1e3f));
    // The next float above 1 is about 1.2e-7 away, and the half extents of 0.5 use up the rest of
    // the distance. An allowance near 1e-6 covers that gap, while one near 1e-9, from extents of
    // 1, does not.
    OrientedBoxAxesFirst b = MakeBox(P(std::nextafter(1.0f, 2.0f), 0.0f, 0.0f), P(0.5f, 1e3f, 1e3f));
    // A quarter turn about x. The y and z half extents are equal, so b stays the same solid with
    // differently named axes.
    b.axes[1] = P(0.0f, 0.0f, 1.0f);
    b.axes[2] = P(0.0f, -1.0f, 0.0f);
    Bounds inA;
    Bounds inB;
    ASSERT_TRUE(qnvBoxIntersection::IntersectOrientedBoxes(a, b, inA, inB));
    EXPECT_EQ(inA, FullBounds(a));
    EXPECT_EQ(inB, FullBounds(b));
    // Without the long extents the same gap separates.
    EXPECT_FALSE(qnvBoxIntersection::IntersectOrientedBoxes(MakeBox(a.centre, P(0.5f, 1.0f, 1.0f)),
                                                            MakeBox(b.centre, P(0.5f, 1.0f, 1.0f)), inA, inB));
}

fcl::OBB<float> ToFcl(const OrientedBoxAxesFirst& b)
{
    fcl::OBB<float> o;
    // fcl keeps the box axes as matrix columns and, like OrientedBoxAxesFirst, stores half
    // lengths.
    for (int k = 0; k < 3; ++k)
        o.axis.col(k) = fcl::Vector3<float>(b.axes[k].x, b.axes[k].y, b.axes[k].z);
    o.To = fcl::Vector3<float>(b.centre.x, b.centre.y, b.centre.z);
    o.extent = fcl::Vector3<float>(b.halfExtents.x, b.halfExtents.y, b.halfExtents.z);
    return o;
}

OrientedBoxAxesFirst RandomBox(std::mt19937& rng)
{
    std::uniform_real_distribution<float> centre(-2.0f, 2.0f);
    std::uniform_real_distribution<float> extent(0.05f, 1.5f);
    // Four independent normal values scaled to unit length are spread evenly over the unit
    // quaternions, so no orientation is favoured.
    std::normal_distribution<float> gauss(0.0f, 1.0f);
    OrientedBoxAxesFirst b;
    b.centre = P(centre(rng), centre(rng), centre(rng));
    b.halfExtents = P(extent(rng), extent(rng), extent(rng));
    // A random rotation from a normalised quaternion.
    float q[4];
    float n = 0.0f;
    for (float& v : q)
    {
        v = gauss(rng);
        n += v * v;
    }
    n = std::sqrt(n);
    for (float& v : q)
        v /= n;
    const float w = q[0], x = q[1], y = q[2], z = q[3];
    // The three axes are the columns of the rotation matrix of q, with w first. The quaternion (1,
    // 0, 0, 0) gives the world axes.
    b.axes[0] = P(1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y));
    b.axes[1] = P(2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x));
    b.axes[2] = P(2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y));
    return b;
}

// The smallest margin by which some axis of the 15 separates (positive) or
// all join (negative of the smallest overlap), in double.
double SeparationMargin(const OrientedBoxAxesFirst& a, const OrientedBoxAxesFirst& b)
{
    // Three face normals of each box and the nine cross products of their edges: 3 + 3 + 9 = 15.
    // The loops below must add exactly that many, as add does not check the index.
    double axes[15][3];
    int count = 0;
    const auto add = [&](const P& v) {
        axes[count][0] = v.x;
        axes[count][1] = v.y;
        axes[count][2] = v.z;
        ++count;
    };
    for (int k = 0; k < 3; ++k)
        add(a.axes[k]);
    for (int k = 0; k < 3; ++k)
        add(b.axes[k]);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
        {
            const P& u = a.axes[i];
            const P& v = b.axes[j];
            add(P(u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x));
        }
    double best = -1e300;
    for (const auto& axis : axes)
    {
        const double len = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
        // Nearly parallel edges give a cross product close to zero, whose direction is mostly
        // rounding. The face normals already cover the parallel case.
        if (len < 1e-3)
            continue;
        const auto proj = [&](const P& v) { return (v.x * axis[0] + v.y * axis[1] + v.z * axis[2]) / len; };
        double ra = 0.0;
        double rb = 0.0;
        for (int m = 0; m < 3; ++m)
        {
            ra += a.halfExtents[m] * std::fabs(proj(a.axes[m]));
            rb += b.halfExtents[m] * std::fabs(proj(b.axes[m]));
        }
        // The largest margin decides, since one separating axis is enough. For aligned boxes of
        // half extent 1 with centres 3 apart it is 3 - 1 - 1 = 1; at 1.5 apart it is -0.5.
        best = std::max(best, std::fabs(proj(b.centre - a.centre)) - ra - rb);
    }
    return best;
}

TEST(BoxIntersection, RandomPairsAgreeWithFclAndBoundTheCommonVolume)
{
    // The fixed seed lets the pair number in a failure message be found again with the same build.
    std::mt19937 rng(2024);
    int overlapping = 0;
    int compared = 0;
    for (int n = 0; n < 100000; ++n)
    {
        const OrientedBoxAxesFirst a = RandomBox(rng);
        const OrientedBoxAxesFirst b = RandomBox(rng);
        Bounds inA;
        Bounds inB;
        const bool ours = qnvBoxIntersection::IntersectOrientedBoxes(a, b, inA, inB);
        // Rounding grows with box size, so the band left out of the comparison does too. With all
        // six half extents at 1 the scale is 7 and pairs within 7e-5 of touching are not compared.
        const double scale = 1.0 + a.halfExtents.x + a.halfExtents.y + a.halfExtents.z + b.halfExtents.x +
                             b.halfExtents.y + b.halfExtents.z;
        if (std::fabs(SeparationMargin(a, b)) >= 1e-5 * scale)
        {
            ++compared;
            ASSERT_EQ(ours, ToFcl(a).overlap(ToFcl(b))) << "pair " << n;
        }
        if (!ours)
            continue;
        ++overlapping;
        // Every grid point of a's box that lies in b must lie in both outputs.
        for (int i = 0; i < 20; ++i)
            for (int j = 0; j < 20; ++j)
                for (int k = 0; k < 20; ++k)
                {
                    // Cell centres, from -0.95 to 0.95 in steps of 0.1 of the half extent, so the
                    // samples lie inside a and not on its faces.
                    const float u[3] = {(2.0f * float(i) + 1.0f) / 20.0f - 1.0f, (2.0f * float(j) + 1.0f) / 20.0f - 1.0f,
                                        (2.0f * float(k) + 1.0f) / 20.0f - 1.0f};
                    const P world = a.centre + a.axes[0] * (u[0] * a.halfExtents.x) +
                                    a.axes[1] * (u[1] * a.halfExtents.y) + a.axes[2] * (u[2] * a.halfExtents.z);
                    const P pb = ToFrame(b, world);
                    if (std::fabs(pb.x) > b.halfExtents.x || std::fabs(pb.y) > b.halfExtents.y ||
                        std::fabs(pb.z) > b.halfExtents.z)
                        continue;
                    const P pa = ToFrame(a, world);
                    // This shows that the bounds are large enough, not that they are tight; the
                    // hand-worked cases above cover tightness. The slack takes up the rounding of
                    // going to world coordinates and back.
                    ASSERT_TRUE(Contains(inA, pa, 5e-5f)) << "pair " << n;
                    ASSERT_TRUE(Contains(inB, pb, 5e-5f)) << "pair " << n;
                }
    }
    // These two counts keep the test from passing on nothing, should the band swallow the
    // comparisons or the boxes hardly ever meet.
    EXPECT_GT(compared, 99000);
    EXPECT_GT(overlapping, 2000);
}
} // namespace box_intersection_test
