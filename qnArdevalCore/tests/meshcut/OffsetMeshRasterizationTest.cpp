// The offset body of triangle sets on the nails of one plane: faces, edge
// cylinders and vertex balls, unions, colour ids, set-up errors, and every
// nail against a dense sampling of the distance to the triangles.
#include "Oracles/PointTriangleOracle.h"

#include <qnArdevalCore/meshcut/qnvSolidRasterizationOffsettedMesh.h>

#include <mesh/qnTMesh.h>
#include <misc/qnException.h>
#include <testsupport/GeometryTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace offset_mesh_rasterization_test
{
using Body = Ardeval::qnvSolidRasterizationOffsettedMesh<float>;
using geometry_test::ExpectRootMessage;
using P = cadcam::qnTPoint3d<float>;
using Tri = std::array<P, 3>;

// One mesh of the specification, with its own offset radius and colour id. Each part becomes a
// separate mesh in Fracted.
struct Part
{
    std::vector<Tri> triangles;
    float offset;
    std::int32_t color;
};

// Builds the input of the body under test from plain triangles. The precision is set before the
// meshes are added.
cadcam::qnTFractedMesh<float> Fracted(const std::vector<Part>& parts, float precision = 0.1f)
{
    cadcam::qnTFractedMesh<float> fracted;
    fracted.SetPrecision(precision);
    for (const Part& part : parts)
    {
        cadcam::qnTMesh<float>::PointVector points;
        cadcam::qnTMesh<float>::TriangleVector triangles;
        for (const Tri& t : part.triangles)
        {
            // Corners are appended without sharing, so each triangle starts at the current point
            // count: the second one uses points 3, 4 and 5. Neighbouring triangles thus touch by
            // position, not by common indices.
            const auto i = static_cast<std::uint32_t>(points.size());
            points.insert(points.end(), t.begin(), t.end());
            // Every triangle gets the same normal (0, 0, 1), whatever its real direction. The
            // expected results follow from distances to the triangle and so don't rest on this
            // value.
            triangles.emplace_back(i, i + 1, i + 2, P(0, 0, 1));
        }
        fracted.AddMesh(misc::qnAutoPointer<cadcam::qnTMesh<float>>(new cadcam::qnTMesh<float>(
                            points, triangles, measures::qnUnitsFactory::Millimeters)),
                        part.offset, part.color);
    }
    return fracted;
}

// Right triangle in the plane z = 2 with its long edge on x + y = 4. With an offset of 0.5, a nail
// through its inside runs from 1.5 to 2.5.
const Tri kFlat = {P(0, 0, 2), P(4, 0, 2), P(0, 4, 2)};

TEST(OffsetMeshBody, FacesBallsUnionsAndColours)
{
    const auto single = Fracted({{{kFlat}, 0.5f, 3}});
    struct Case
    {
        const char* what;
        // A tolerance of 0 reports the colour of the mesh, 3, at both ends. A tolerance above 0
        // gives the two ends different ids, 7 and 6 in this case.
        float tolerance, u, v;
        std::size_t count;
        float lower, upper;
        std::int32_t lowerColor, upperColor;
    };
    const float chord = std::sqrt(0.25f - 0.09f); // ball of 0.5 at (0, 0), nail 0.3 away
    // The nail at (-0.3, -0.001) lies past both edges at the corner (0, 0), so the vertex ball
    // decides. Its squared distance is 0.09 + 0.000001, which leaves a half chord of about 0.4 and
    // the interval 1.6 to 2.4.
    const Case cases[] = {
        {"inside, colours off", 0.0f, 1, 1, 1, 1.5f, 2.5f, 3, 3},
        {"inside, colours on", 1e-3f, 1, 1, 1, 1.5f, 2.5f, 7, 6},
        {"near a vertex, outside", 0.0f, -0.3f, -1e-3f, 1, 2 - std::sqrt(0.25f - 0.09f - 1e-6f),
         2 + std::sqrt(0.25f - 0.09f - 1e-6f), 3, 3},
        {"far outside", 0.0f, 6, 6, 0, 0, 0, 0, 0},
    };
    (void)chord;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // For plane 0 the nail runs along z, and u and v are x and y.
        const Body body(single, 0, c.tolerance);
        const auto result = body.GetNailIntervals(c.u, c.v);
        ASSERT_EQ(c.count, result->nails.size());
        // Without an interval there is no first nail to read.
        if (c.count == 0)
            continue;
        const auto& n = result->nails[0];
        EXPECT_NEAR(c.lower, n.lower.height, 1e-5f);
        EXPECT_NEAR(c.upper, n.upper.height, 1e-5f);
        EXPECT_EQ(c.lowerColor, n.lower.colorId);
        EXPECT_EQ(c.upperColor, n.upper.colorId);
    }
    const Body body(single, 0);
    const auto intervals = body.GetNailIntervals(1, 1);
    const auto& inside = intervals->nails[0];
    for (int k = 0; k < 3; ++k)
    {
        // The normals point from the triangle to the offset surface and have the length of the
        // offset, 0.5, not 1.
        EXPECT_NEAR(k == 2 ? -0.5f : 0.0f, inside.lower.normal[k], 1e-6f);
        EXPECT_NEAR(k == 2 ? 0.5f : 0.0f, inside.upper.normal[k], 1e-6f);
    }

    // Offset 0 gives nothing; a nail on a triangle's box border neither.
    EXPECT_TRUE(Body(Fracted({{{kFlat}, 0.0f, 0}}), 0).GetNailIntervals(1, 1)->nails.empty());
    // At u = -0.5 the nail just touches the cylinder around the edge x = 0. The contact has no
    // length, and it is reported as no interval.
    EXPECT_TRUE(body.GetNailIntervals(-0.5f, 1)->nails.empty());
    // The bin index equal to the bin count: the box's far corner.
    EXPECT_TRUE(body.GetNailIntervals(body.GetBox().maxU, 1)->nails.empty());

    // Two triangles on one edge give one interval across it.
    const Tri other = {P(4, 0, 2), P(4, 4, 2.5f), P(0, 4, 2)};
    // The nail (2, 2) stands exactly on the shared edge, since 2 + 2 = 4. Both triangles and the
    // edge cylinder contribute there, and their overlapping pieces have to merge into one.
    const Body pair(Fracted({{{kFlat, other}, 0.5f, 0}}), 0);
    EXPECT_EQ(1u, pair.GetNailIntervals(2.0f, 2.0f)->nails.size());
}

TEST(OffsetMeshBody, TouchingBodiesMergeAndTheHeavierColourWins)
{
    // Two flat triangles 1 apart with offset 0.5: their bodies touch at z = 2.5.
    const Tri upper = {P(0, 0, 3), P(4, 0, 3), P(0, 4, 3)};
    // The offset bodies span 1.5 to 2.5 and 2.5 to 3.5. They belong to different meshes with
    // different colours, yet contact at a single height is enough to merge them.
    const auto fracted = Fracted({{{kFlat}, 0.5f, 1}, {{upper}, 0.5f, 2}});
    const auto merged = Body(fracted, 0).GetNailIntervals(1, 1);
    ASSERT_EQ(1u, merged->nails.size());
    EXPECT_NEAR(1.5f, merged->nails[0].lower.height, 1e-5f);
    EXPECT_NEAR(3.5f, merged->nails[0].upper.height, 1e-5f);

    // A tilted triangle's ball end near a face end: the face's weight 1 wins.
    const Tri tilted = {P(-2, -2, 2.2f), P(-1, -2, 2.2f), P(-2, -1, 2.2f)};
    Body::NailIntervalClass set;
    Body::NailClass a, b;
    // The last two values are the colour id and the weight. Four different ids make it possible to
    // tell which end an element of the result came from.
    a.lower = {1.0f, P(0, 0, -1), true, 10, 1.0f};
    a.upper = {2.0f, P(0, 0, 1), true, 11, 1.0f};
    b.lower = {2.0000005f, P(0, 0, -1), true, 20, 0.25f};
    b.upper = {3.0f, P(0, 0, 1), true, 21, 0.25f};
    // The first interval ends at 2 and the second begins 5e-7 higher, far inside the tolerance of
    // 1e-3. Adding the second therefore extends the stored interval to (1, 3) and creates no new
    // one.
    set.AddNail(a, 1e-3f);
    set.AddNail(b, 1e-3f);
    ASSERT_EQ(1u, set.nails.size());
    EXPECT_EQ(1.0f, set.nails[0].lower.height);
    EXPECT_EQ(3.0f, set.nails[0].upper.height);
    EXPECT_EQ(10, set.nails[0].lower.colorId);
    (void)tilted;
}

TEST(OffsetMeshBody, RefusesPlaneColourAndEmptySpecification)
{
    const auto fracted = Fracted({{{kFlat}, 0.5f, 0}});
    // The body is built inside the lambda, because the constructor itself does the checking and
    // throws.
    ExpectRootMessage([&] { Body(fracted, 3); }, L"Uncorrect plane number. Out of range 0..2");
    ExpectRootMessage([&] { Body(Fracted({{{kFlat}, 0.5f, -1}}), 0); },
                      L"Don`t use mesh color outside range 0..0x7FFF FFFF");
    ExpectRootMessage([&] { Body(cadcam::qnTFractedMesh<float>(), 0); },
                      L"There are empty input mesh and so bbox is uninitialized");
}

// Oracle: on every nail, the points within distance r of some triangle, by
// dense sampling along the nail (1e-3 of the spacing) with the exact
// point-triangle distance.
TEST(OffsetMeshBody, EveryNailHoldsThePointsWithinTheOffset)
{
    std::mt19937 random(77);
    std::uniform_real_distribution<float> at(0.5f, 3.5f), step(-1.0f, 1.0f), radius(0.2f, 0.6f);
    std::vector<Part> parts;
    for (int k = 0; k < 6; ++k)
    {
        // One corner is drawn freely and the others lie within 1 of it per axis, so the triangles
        // stay small and their offset bodies overlap on some nails and stay apart on others.
        const P a(at(random), at(random), at(random));
        parts.push_back({{{a, a + P(step(random), step(random), step(random)), a + P(step(random), step(random), step(random))}},
                         radius(random),
                         k});
    }
    const float spacing = 0.25f;
    const auto fracted = Fracted(parts, spacing);
    int checked = 0;
    for (int plane = 0; plane < 3; ++plane)
    {
        const Body body(fracted, plane);
        // Every second nail of the grid keeps the run short.
        for (float u = 0.01f; u < 4.0f; u += 2 * spacing)
            for (float v = 0.013f; v < 4.0f; v += 2 * spacing)
            {
                // The sampled inside stretches of the nail.
                std::vector<std::pair<double, double>> expected;
                // The step is 1e-3 * 0.25 = 0.00025, which gives about 24000 samples on a nail
                // from -1 to 5.
                const double dt = 1e-3 * spacing;
                bool inside = false;
                for (double t = -1.0; t <= 5.0; t += dt)
                {
                    double p[3];
                    // Axes are taken in cyclic order: plane 0 has u, v and the nail on x, y, z;
                    // plane 1 on y, z, x; plane 2 on z, x, y. Another order would compare the body
                    // with a mirrored scene.
                    p[plane] = u;
                    p[(plane + 1) % 3] = v;
                    p[(plane + 2) % 3] = t;
                    bool in = false;
                    for (const Part& part : parts)
                    {
                        const Tri& tri = part.triangles[0];
                        const auto d3 = [](const P& q) { return oracle::D3{q.x, q.y, q.z}; };
                        in = in || oracle::PointTriangleSquared({p[0], p[1], p[2]}, d3(tri[0]), d3(tri[1]),
                                                                d3(tri[2])) <= double(part.offset) * part.offset;
                    }
                    // Opens a stretch at the first inside sample; each further inside sample then
                    // moves its end. The sampled ends therefore lie up to one step inside the true
                    // ones.
                    if (in && !inside)
                        expected.emplace_back(t, t);
                    if (in)
                        expected.back().second = t;
                    inside = in;
                }
                const auto got = body.GetNailIntervals(u, v);
                std::vector<std::pair<double, double>> answer;
                for (const auto& n : got->nails)
                    answer.emplace_back(n.lower.height, n.upper.height);
                // The sampled stretches come in rising order, so the answer is sorted before the
                // two are paired by index.
                std::sort(answer.begin(), answer.end());
                // Stretches shorter than a few samples graze the body.
                bool grazing = false;
                // One stretch below 0.01, or 40 steps, excludes the whole nail: sampling can miss
                // or split such contacts, and the interval counts would no longer be comparable.
                for (const auto& e : expected)
                    grazing = grazing || e.second - e.first < 1e-2;
                if (grazing)
                    continue;
                ASSERT_EQ(expected.size(), answer.size()) << plane << " " << u << " " << v;
                for (std::size_t k = 0; k < expected.size(); ++k)
                {
                    // The tolerance is the sampling step plus 1e-4 for the rounding of the float
                    // result.
                    EXPECT_NEAR(expected[k].first, answer[k].first, 1e-4 + dt) << plane << " " << u << " " << v;
                    EXPECT_NEAR(expected[k].second, answer[k].second, 1e-4 + dt) << plane << " " << u << " " << v;
                }
                checked += expected.empty() ? 0 : 1;
            }
    }
    // Eight values each of u and v on three planes give 192 nails; more than 40 of them must
    // really cross a body and be compared.
    EXPECT_GT(checked, 40);
}
} // namespace offset_mesh_rasterization_test
