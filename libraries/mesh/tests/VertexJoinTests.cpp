// The STL translator's vertex merge against the reference merge on random
// soups: lattices the tolerant order orders exactly, lattices it does not,
// and soups that change between the two past their first facets.
#include "Oracles/ReferenceVertexJoin.h"

#include <mesh/qnSTLParser.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace vertex_join_tests
{
namespace
{
using P = cadcam::qnTPoint3d<float>;
using Translator = cadcam::qnTSTLTranslator<float>;

struct Soup
{
    float tolerance = 1e-4f;
    std::vector<P> facets; // three corners each
};

// The translator's merge and the reference on what the translator keeps.
void ExpectSameJoin(const Soup& soup)
{
    cadcam::qnContainerMeshF merged(measures::qnUnitsFactory::Millimeters, soup.tolerance);
    cadcam::qnContainerMeshF plain(measures::qnUnitsFactory::Millimeters, soup.tolerance);
    Translator a;
    Translator b;
    a.Reset(merged);
    b.Reset(plain);
    for (std::size_t f = 0; f + 2 < soup.facets.size(); f += 3)
        for (Translator* t : {&a, &b})
        {
            t->normal = P(0.0f, 0.0f, 1.0f);
            t->vertex1 = soup.facets[f];
            t->vertex2 = soup.facets[f + 1];
            t->vertex3 = soup.facets[f + 2];
            t->AddTriangle<true>();
        }
    a.CreateMesh<true>(merged);
    b.CreateMesh<false>(plain);
    std::vector<std::uint32_t> corners;
    for (const auto& t : plain.GetTriangles())
        corners.insert(corners.end(), t.indices, t.indices + 3);
    const meshtest::ReferenceJoin<float> reference =
        meshtest::ReferenceJoinVertices(plain.GetPoints(), corners, soup.tolerance);
    ASSERT_EQ(merged.GetNumberOfPoints(), reference.points.size());
    ASSERT_EQ(merged.GetNumberOfTriangles() * 3, reference.corners.size());
    for (std::size_t i = 0; i < reference.points.size(); ++i)
    {
        const P& p = merged.GetPoints()[i];
        const P& q = reference.points[i];
        ASSERT_EQ(std::memcmp(&p, &q, sizeof(P)), 0) << "point " << i;
    }
    for (std::size_t t = 0; t < merged.GetNumberOfTriangles(); ++t)
        for (std::size_t c = 0; c < 3; ++c)
            ASSERT_EQ(merged.GetTriangles()[t].indices[c], reference.corners[3 * t + c]) << "triangle " << t;
}

// Facets of a lattice of the given spacing, corners moved by up to `jitter`;
// with `nudge` now and then a copy of a corner moved within the tolerance.
Soup Lattice(unsigned seed, int n, float spacing, float jitter, float tolerance, bool nudge)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> shake(-jitter, jitter);
    std::uniform_int_distribution<int> lift(-3, 3);
    Soup soup;
    soup.tolerance = tolerance;
    std::vector<P> grid;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
        {
            const float x = i == n / 2 ? -0.0f : spacing * static_cast<float>(i - n / 2);
            grid.emplace_back(x + shake(random), spacing * j + shake(random), spacing * lift(random));
        }
    const auto at = [&](int i, int j) { return grid[static_cast<std::size_t>(j * (n + 1) + i)]; };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
        {
            P moved = at(i + 1, j + 1);
            if (nudge && (i * 7 + j) % 11 == 0)
                moved.y += 0.5f * tolerance;
            for (const P& p : {at(i, j), at(i + 1, j), moved, at(i, j), moved, at(i, j + 1)})
                soup.facets.push_back(p);
        }
    return soup;
}

TEST(STLVertexJoin, EqualsTheReferenceOnLattices)
{
    const float tolerance = 1e-4f;
    // Spacings well above, at and below the tolerance, with and without jitter.
    for (unsigned seed = 1; seed <= 3; ++seed)
        for (const float spacing : {0.1f, 1e-4f, 2e-4f, 0.7e-4f})
            for (const float jitter : {0.0f, 0.3e-4f})
                for (const bool nudge : {false, true})
                    ExpectSameJoin(Lattice(seed, 40, spacing, jitter, tolerance, nudge));
}

TEST(STLVertexJoin, EqualsTheReferenceWhenTheOrderBreaksPastTheFirstFacets)
{
    // A clean lattice of more facets than the first look takes, then corners
    // in a band narrower than three tolerances, where the tolerant order is
    // not transitive (a < b < c < a), each coming back several times.
    for (unsigned seed = 1; seed <= 6; ++seed)
    {
        Soup soup = Lattice(seed, 46, 0.1f, 0.0f, 1e-4f, false);
        const float t = soup.tolerance;
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> across(0.0f, 3.0f * t);
        std::uniform_real_distribution<float> along(0.0f, 10.0f);
        std::vector<P> band;
        for (unsigned i = 0; i < 20 + 4 * seed; ++i)
            band.emplace_back(100.0f + across(random), along(random), 0.0f);
        std::uniform_int_distribution<std::size_t> pick(0, band.size() - 1);
        for (int i = 0; i < 600; ++i)
            soup.facets.push_back(band[pick(random)]);
        ExpectSameJoin(soup);
    }
}

TEST(STLVertexJoin, EqualsTheReferenceOnRandomSoups)
{
    std::mt19937 random(11);
    for (int round = 0; round < 20; ++round)
    {
        Soup soup;
        soup.tolerance = round % 5 == 4 ? 0.0f : 1e-3f;
        std::uniform_int_distribution<int> cell(-15, 15);
        std::uniform_real_distribution<float> shake(-2e-3f, 2e-3f);
        const bool shaken = round % 2 == 1;
        for (int f = 0; f < 3000; ++f)
            for (int c = 0; c < 3; ++c)
            {
                P p(0.01f * cell(random), 0.01f * cell(random), 0.01f * cell(random));
                if (shaken && c == 1)
                    p.x += shake(random);
                if (round == 6 && c == 2)
                    p.z = -std::numeric_limits<float>::infinity();
                soup.facets.push_back(p);
            }
        ExpectSameJoin(soup);
    }
}
} // namespace
} // namespace vertex_join_tests
