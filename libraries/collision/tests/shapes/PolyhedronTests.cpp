// The convex polyhedron: which points it keeps, its layers, and its support
// walk against the linear scan over the same points; flat clouds, refused
// input and constructions on several threads.
#include "CollisionTestSupport.h"

#include "collision/shapes/Polyhedron.h"
#include "platform/DebugSink.h"

#include <misc/qnConstants.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <thread>

namespace polyhedron_tests
{
namespace
{
using namespace collisiontest;

using misc::kPi;

// Some callers pass a temporary PointSet and read vertices after it is gone, so the polyhedron has
// to hold its own copies of the points.
std::unique_ptr<DT_Polyhedron> Build(const PointSet& points)
{
    return std::make_unique<DT_Polyhedron>(points.Base(), points.Count(), points.Indices());
}

// Collects debug-sink text while it lives.
class SinkCapture
{
public:
    // SetDebugCapture hands back the capture it replaces, kept here for the destructor. The lambda
    // holds this object's address, so the object must stay where it was built, and nested captures
    // must end in reverse order.
    SinkCapture()
    {
        m_previous = platform::SetDebugCapture([this](const std::string& text) { m_text += text; });
    }
    // The old capture returns before m_text is destroyed, so the lambda cannot write to a dead
    // string.
    ~SinkCapture() { platform::SetDebugCapture(m_previous); }
    const std::string& Text() const { return m_text; }

private:
    platform::DebugCapture m_previous;
    std::string m_text;
};

TEST(Polyhedron, FourPointsOrFewerAreKeptAsTheyAre)
{
    // Besides a segment and a tetrahedron there is a repeated point and a flat cloud whose last
    // point lies inside the triangle. Larger clouds would drop such points or get no layers; here
    // they stay.
    const std::vector<std::vector<DT_Vec3>> clouds = {
        {{0, 0, 0}, {1, 0, 0}},
        {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}},
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.1, 0.1, 0}},
        {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {0, 0, 4}},
    };
    for (const auto& cloud : clouds)
    {
        SCOPED_TRACE(cloud.size());
        const PointSet points(cloud);
        const auto polyhedron = Build(points);
        ASSERT_EQ(polyhedron->GetVertexCount(), cloud.size());
        ASSERT_TRUE(polyhedron->HasLayers());
        EXPECT_EQ(polyhedron->GetStartVertex(), 0u);
        for (std::uint32_t k = 0; k < cloud.size(); ++k)
        {
            EXPECT_EQ(polyhedron->GetVertex(k), cloud[k]);
            ASSERT_EQ(polyhedron->GetLayerCount(k), 1u);
            std::vector<std::uint32_t> expected;
            for (std::uint32_t m = 0; m < cloud.size(); ++m)
                if (m != k)
                    expected.push_back(m);
            // With so few points there is one layer, in which every vertex neighbours all the
            // others in rising order: vertex 1 of 4 lists 0, 2, 3.
            const std::uint32_t* neighbours = polyhedron->GetNeighbours(k, 0);
            EXPECT_EQ(
                std::vector<std::uint32_t>(neighbours, neighbours + polyhedron->GetNeighbourCount(k, 0)),
                expected);
        }
        Random random(1);
        for (int i = 0; i < 200; ++i)
        {
            const DT_Vec3 v = RandomUnit(random);
            EXPECT_EQ(polyhedron->Support(v), points.Polytope().Support(v));
        }
    }
}

TEST(Polyhedron, DropsInteriorAndRepeatedPoints)
{
    std::vector<DT_Vec3> cube;
    // Bits 0, 1 and 2 of i choose the signs of x, y and z: i = 5 gives (1, -1, 1).
    for (int i = 0; i < 8; ++i)
        cube.push_back({i & 1 ? 1.0 : -1.0, i & 2 ? 1.0 : -1.0, i & 4 ? 1.0 : -1.0});
    std::vector<DT_Vec3> withCentre = cube;
    // The centre goes between the corners, so it cannot be dropped merely for coming last.
    withCentre.insert(withCentre.begin() + 3, DT_Vec3());
    const auto centred = Build(PointSet(withCentre));
    EXPECT_EQ(centred->GetVertexCount(), 8u);

    Random random(3);
    std::vector<DT_Vec3> cloud = RandomCloud(random, 60, {}, 2);
    std::vector<DT_Vec3> repeated = cloud;
    repeated.insert(repeated.end(), cloud.begin(), cloud.begin() + 30);
    // Shuffling parts the copies from their originals, so finding repeats must not depend on them
    // being neighbours.
    std::shuffle(repeated.begin(), repeated.end(), random);
    const auto once = Build(PointSet(cloud));
    const auto twice = Build(PointSet(repeated));
    EXPECT_EQ(twice->GetVertexCount(), once->GetVertexCount());
    std::vector<DT_Vec3> kept;
    for (std::uint32_t k = 0; k < twice->GetVertexCount(); ++k)
        kept.push_back(twice->GetVertex(k));
    // Equal counts alone would not notice a repeated vertex standing in for a lost one.
    for (const DT_Vec3& p : kept)
        EXPECT_EQ(std::count(kept.begin(), kept.end(), p), 1);
}

TEST(Polyhedron, TwoPointsBehaveAsASegment)
{
    const PointSet points({{1, 2, 3}, {-1, 0, 2}});
    const auto polyhedron = Build(points);
    EXPECT_EQ(polyhedron->Support({1, 0, 0}), DT_Vec3(1, 2, 3));
    EXPECT_EQ(polyhedron->Support({-1, 0, 0}), DT_Vec3(-1, 0, 2));
    // In a zero direction both points score 0, and the tie goes to the first.
    EXPECT_EQ(polyhedron->Support({0, 0, 0}), DT_Vec3(1, 2, 3));
    // (1, 2, 3) gives 2 + 3 = 5, the other point only 2.
    EXPECT_EQ(polyhedron->SupportValue({0, 1, 1}), 5.0);
    const DT_BBox box = polyhedron->GetLocalBBox();
    EXPECT_EQ(box.Lower(), DT_Vec3(-1, 0, 2));
    EXPECT_EQ(box.Upper(), DT_Vec3(1, 2, 3));
}

// Two poles plus rings - 1 circles, so 48 rings of 96 segments give 2 + 47 * 96 = 4514 points. The
// loops leave out theta = 0 and phi = 2 pi, which would repeat points. Many points share a plane
// here, unlike in the random clouds.
std::vector<DT_Vec3> TessellatedSphere(int rings, int segments, double radius)
{
    std::vector<DT_Vec3> points = {{0, radius, 0}, {0, -radius, 0}};
    for (int i = 1; i < rings; ++i)
    {
        const double theta = kPi * i / rings;
        for (int j = 0; j < segments; ++j)
        {
            const double phi = 2 * kPi * j / segments;
            points.push_back(
                DT_Vec3(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)) *
                radius);
        }
    }
    return points;
}

TEST(Polyhedron, SupportValuesEqualTheLinearScan)
{
    Random random(5);
    struct Cloud
    {
        std::string name;
        std::vector<DT_Vec3> points;
    };
    std::vector<Cloud> clouds = {
        {"10 points", RandomCloud(random, 10, {1, 0, 0}, 1)},
        {"100 points", RandomCloud(random, 100, {0, -2, 1}, 3)},
        {"10^4 points", RandomCloud(random, 10000, {0, 0, 0}, 5)},
        {"10^4 points on a sphere", {}},
        {"tessellated sphere", TessellatedSphere(48, 96, 2)},
    };
    // Fills the cloud left empty in the list above; the index 3 has to follow any change of order
    // there.
    for (int i = 0; i < 10000; ++i)
        clouds[3].points.push_back(RandomUnit(random) * 4);
    for (const Cloud& cloud : clouds)
    {
        SCOPED_TRACE(cloud.name);
        const PointSet points(cloud.points);
        const auto polyhedron = Build(points);
        ASSERT_TRUE(polyhedron->HasLayers());
        std::uint32_t layers = polyhedron->GetLayerCount(polyhedron->GetStartVertex());
        // Large clouds must really be layered; otherwise the comparison below would say little
        // about a walk across layers.
        if (cloud.points.size() > 100)
        {
            EXPECT_GT(layers, 2u);
        }
        Random directions(9);
        int mismatches = 0;
        for (int k = 0; k < 10000; ++k)
        {
            const DT_Vec3 v = RandomUnit(directions) * Uniform(directions, 0.5, 2);
            const double scan = points.Polytope().SupportValue(v);
            const double walk = polyhedron->SupportValue(v);
            // Exact equality is fair because both sides take dot products with the same
            // coordinates. It holds only while the polyhedron keeps the input points unrounded and
            // the walk ends at a true maximum, not a local one.
            if (walk != scan)
                ++mismatches;
            // Support and SupportValue must agree on the winner. Comparing values and not points
            // against the scan leaves room for ties between different vertices.
            EXPECT_EQ(Dot(v, polyhedron->Support(v)), walk);
        }
        EXPECT_EQ(mismatches, 0);
    }
}

TEST(Polyhedron, ACoplanarCloudIsAnsweredByALinearScan)
{
    Random random(7);
    std::vector<DT_Vec3> flat;
    for (int i = 0; i < 50; ++i)
        flat.push_back({Uniform(random, -1, 1), 0.5, Uniform(random, -1, 1)});
    std::vector<DT_Vec3> line;
    // Scaling rounds each coordinate, so these points are collinear only up to rounding and must
    // still count as flat.
    for (int i = 0; i < 7; ++i)
        line.push_back(DT_Vec3(1, 2, 3) * Uniform(random, -1, 1));
    for (const auto& cloud : {flat, line})
    {
        SCOPED_TRACE(cloud.size());
        const PointSet points(cloud);
        // The capture has to exist before Build, since the message is written during construction.
        // A new one per cloud keeps the first cloud's text from satisfying the second check.
        SinkCapture capture;
        const auto polyhedron = Build(points);
        EXPECT_FALSE(polyhedron->HasLayers());
        EXPECT_NE(capture.Text().find("linear scan"), std::string::npos);
        // Without layers no point is dropped, not even one inside the flat outline.
        EXPECT_EQ(polyhedron->GetVertexCount(), cloud.size());
        for (int k = 0; k < 1000; ++k)
        {
            const DT_Vec3 v = RandomUnit(random);
            EXPECT_EQ(polyhedron->Support(v), points.Polytope().Support(v));
        }
    }
}

TEST(Polyhedron, FewerThanTwoPointsAreRefused)
{
    const PointSet one({{1, 2, 3}});
    // Default construction followed by Build exposes the result as a bool, which the constructor
    // used elsewhere cannot return.
    DT_Polyhedron polyhedron;
    EXPECT_FALSE(polyhedron.Build(one.Base(), 1, one.Indices()));
    EXPECT_FALSE(polyhedron.Build(one.Base(), 0, one.Indices()));
    EXPECT_EQ(polyhedron.GetVertexCount(), 0u);
    // A refused polyhedron stays empty but can still be queried: it answers with the zero vector
    // and 0 and reads no vertex.
    EXPECT_EQ(polyhedron.Support({1, 0, 0}), DT_Vec3());
    EXPECT_EQ(polyhedron.SupportValue({1, 0, 0}), 0.0);
}

TEST(Polyhedron, BuildsOnEightThreadsAtOnce)
{
    Random random(13);
    std::vector<std::vector<DT_Vec3>> clouds;
    // A different cloud per thread makes any working storage shared between constructions show up
    // as a wrong vertex list.
    for (int t = 0; t < 8; ++t)
        clouds.push_back(RandomCloud(random, 2000, RandomPoint(random, 3), 2));
    // Each cloud built alone first gives the reference.
    std::vector<std::vector<DT_Vec3>> reference;
    for (const auto& cloud : clouds)
    {
        const auto alone = Build(PointSet(cloud));
        std::vector<DT_Vec3> vertices;
        for (std::uint32_t k = 0; k < alone->GetVertexCount(); ++k)
            vertices.push_back(alone->GetVertex(k));
        reference.push_back(vertices);
    }
    // Sized before the threads start, so no element moves while they run, and each thread writes
    // only its own entry.
    std::vector<std::vector<DT_Vec3>> built(8);
    std::vector<int> mismatches(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int round = 0; round < 3; ++round)
                {
                    const PointSet points(clouds[t]);
                    const auto polyhedron = Build(points);
                    // Only the last round's vertices remain for the comparison after the joins;
                    // the mismatch count, in contrast, adds up over all three rounds.
                    built[t].clear();
                    for (std::uint32_t k = 0; k < polyhedron->GetVertexCount(); ++k)
                        built[t].push_back(polyhedron->GetVertex(k));
                    // A generator per thread, seeded with t, avoids sharing its state and repeats
                    // the same directions in every round.
                    Random directions(t);
                    for (int k = 0; k < 1000; ++k)
                    {
                        const DT_Vec3 v = RandomUnit(directions);
                        mismatches[t] += polyhedron->SupportValue(v) != points.Polytope().SupportValue(v);
                    }
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < 8; ++t)
    {
        SCOPED_TRACE(t);
        // Compares coordinates and order, so construction has to be deterministic, not merely keep
        // the same set of points.
        EXPECT_EQ(built[t], reference[t]);
        EXPECT_EQ(mismatches[t], 0);
    }
}
} // namespace
} // namespace polyhedron_tests
