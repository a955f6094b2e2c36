// The drawing stock comparison against an independent count: 1,000 seeded
// differences, per-direction counts and every drawn primitive.
#include "comparison/StockCompareTestSupport.h"

#include <qnArdevalCore/comparison/qnvWorkpieceTestCompare.h>
#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace stock_compare_draw_oracle_test
{
using namespace Ardeval;
using namespace stockcomparetest;
namespace wtc = Ardeval::qnvWorkpieceTestCompare;

// Applies 1,000 seeded edits to stock b, then walks a and b nail by nail to work out what the
// drawing comparison has to report. The walk takes its verdicts from NailVerdict and
// ElementVerdict and tallies nails per direction as well as points, lines and texts. Only then
// does CompareDraw5AxisModel run, once, and its counts and the contents of Group() have to equal
// the tallies. Walk and call share the same settings and the tolerance of the same stock a.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// Oracle: every drawn primitive counted from the nails themselves.
TEST_F(StockCompareDraw, SeededDifferencesCountedIndependently)
{
    std::mt19937 rng(1230u);
    CompareSettings s;
    s.relativeTolerance = 1e-5f;
    s.normalAngleTolerance = 0.02f;
    const float tol = AbsoluteTolerance(*a, s);
    for (int n = 0; n < 1000; ++n)
    {
        qnvListSurface& surface = b->GetSurface(int(rng() % 3));
        const int i = int(rng() % unsigned(surface.GetCountU()));
        const int j = int(rng() % unsigned(surface.GetCountV()));
        qnvSurfaceElementList& nail = *surface.GetNailForWrite(i, j);
        const unsigned kind = rng() % 5;
        // An empty nail has no element to change, so it gains one whatever the kind. Nails of b
        // only grow here.
        if (nail.empty() || kind == 4)
        {
            nail.push_back(qnvSurfaceElement(float(rng() % 5), qnvVertexData()));
            continue;
        }
        qnvSurfaceElement& e = nail[rng() % nail.size()];
        // Half a tolerance stays within on the first hit, but a second hit on the same element
        // adds up to a whole one. The walk therefore judges the final state, not the kind of edit.
        if (kind == 0)
            e.height += 0.5f * tol;
        else if (kind == 1)
            e.height += 0.01f * float(1 + rng() % 50);
        else if (kind == 2)
        {
            // Angles run from 0.0013 to 0.0963. The offset keeps a single turn off the 0.02 limit:
            // step 3 gives 0.0163, step 4 gives 0.0213.
            const float angle = 0.005f * float(rng() % 20) + 0.0013f;
            const float y = e.vertexData.normal[1], z = e.vertexData.normal[2];
            e.vertexData.normal[1] = std::cos(angle) * y - std::sin(angle) * z;
            e.vertexData.normal[2] = std::sin(angle) * y + std::cos(angle) * z;
        }
        else
            e.vertexData.chunkId += 1;
    }
    std::uint64_t expected[3][2] = {};
    std::size_t points = 0, lines = 0, texts = 0;
    for (int d = 0; d < 3; ++d)
    {
        const qnvListSurface& sa = a->GetSurface(d);
        const qnvListSurface& sb = b->GetSurface(d);
        const float su = sa.GetScalingU().spacing, sv = sa.GetScalingV().spacing;
        // Heights closer than a thousandth of the finer spacing get no second point, unless the
        // tolerance is larger still: a spacing of 0.5 gives 0.0005.
        const float threshold = std::max(0.001f * std::min(su, sv), tol);
        for (int i = 0; i < sa.GetCountU(); ++i)
            for (int j = 0; j < sa.GetCountV(); ++j)
            {
                const qnvSurfaceElementList& na = *sa.GetNail(i, j);
                const qnvSurfaceElementList& nb = *sb.GetNail(i, j);
                const int v = NailVerdict(na, nb, s, tol);
                if (v == kIdentical)
                    continue;
                ++expected[d][v == kWithin ? 0 : 1];
                // Unequal counts give a box of 12 edges and one text; the elements of such a nail
                // are not drawn one by one.
                if (na.size() != nb.size())
                {
                    lines += 12;
                    ++texts;
                    continue;
                }
                for (std::size_t k = 0; k < na.size(); ++k)
                {
                    if (ElementVerdict(na[k], nb[k], s, tol) == kIdentical)
                        continue;
                    ++points;
                    if (std::fabs(double(na[k].height) - nb[k].height) > threshold)
                    {
                        ++points;
                        ++lines;
                    }
                    const float* p = na[k].vertexData.normal;
                    const float* q = nb[k].vertexData.normal;
                    const double lp = std::sqrt(double(p[0]) * p[0] + double(p[1]) * p[1] + double(p[2]) * p[2]);
                    const double lq = std::sqrt(double(q[0]) * q[0] + double(q[1]) * q[1] + double(q[2]) * q[2]);
                    // The cosine falls as the angle grows, so a smaller cosine means more than
                    // 0.02 apart, and both normals are drawn. The length test keeps zero normals
                    // out of the division.
                    if (lp > 1e-6 && lq > 1e-6 &&
                        (double(p[0]) * q[0] + double(p[1]) * q[1] + double(p[2]) * q[2]) / (lp * lq) <
                            std::cos(0.02))
                        lines += 2;
                }
            }
    }
    wtc::DifferenceCount counts[3];
    const wtc::Result r = wtc::CompareDraw5AxisModel(*a, *b, s, counts);
    EXPECT_FALSE(r.withinTolerance);
    for (int d = 0; d < 3; ++d)
    {
        SCOPED_TRACE(d);
        EXPECT_EQ(expected[d][0], counts[d].withinTolerance);
        EXPECT_EQ(expected[d][1], counts[d].beyondTolerance);
    }
    // Keeps the test from passing on a run that produced hardly any differences.
    EXPECT_GT(expected[2][1], 100u);
    EXPECT_EQ(points, Group().GetPoints().size());
    EXPECT_EQ(lines, Group().GetLines().size());
    EXPECT_EQ(texts, Group().GetTexts().size());
}
} // namespace stock_compare_draw_oracle_test
