// The nail-group queries of a 3-axis stock of 2000 x 2000 nails (spacing
// 0.1) after 1000 random spherical cuts, against the brute-force scan of the
// same nails: IsBoxFree, GetMaterialBounds and AccumulateScanRange over
// random boxes of 20 x 20 (200 x 200 nails) at random heights; and the cost of
// a query after marks, every group under the box marked changed before it.
//
// All summaries are current before the timed loops except in the mark case.
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvNailGroupField2d.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
using Ardeval::qnvAlignedBox3;
using Ardeval::qnvFieldWorkpiece;
using V = Ardeval::math::TVector3<float>;
using P = cadcam::qnTPoint3d<float>;

// One stock and one list of boxes are built on first use and shared by all the benchmarks, both
// from fixed random seeds, so the group queries and the brute-force scans answer the same
// questions on the same nails. Ask fetches both before its timed loop and picks the query through
// template arguments. The brute-force functions read heights straight from the stock, while the
// group queries depend on summaries that must be marked whenever a nail under them changes. A nail
// is solid from 0 up to its height, and height 0 means no material.
constexpr int kNails = 2000;
constexpr float kSpacing = 0.1f;
constexpr int kBoxes = 1024;

// Builds the stock on the first call and returns the same object afterwards, so the marks made by
// one benchmark are seen by the next.
qnvFieldWorkpiece& Stock()
{
    static std::unique_ptr<qnvFieldWorkpiece> stock;
    if (stock)
        return *stock;
    stock = std::make_unique<qnvFieldWorkpiece>();
    // 2000 nails have 1999 gaps between them, so the side is 199.9 and the first and last nails
    // stand on the edges of the cube.
    const float side = (kNails - 1) * kSpacing;
    stock->InitializeFromGeometry(Ardeval::qnvInitStockCube(P(0, 0, 0), P(side, side, 50)), 0.0f,
                                  qnvFieldWorkpiece::Box(), kSpacing, qnvFieldWorkpiece::Box());
    Ardeval::qnvNailGroupField2d<Ardeval::HeightGroup>& groups =
        stock->GetNailGroups(Ardeval::FieldInterleaving());
    std::mt19937 random(1u);
    std::uniform_real_distribution<float> centre(0.0f, side), bottom(5.0f, 60.0f), radius(2.0f, 10.0f);
    for (int cut = 0; cut < 1000; ++cut)
    {
        const float cx = centre(random), cy = centre(random), r = radius(random), zb = bottom(random);
        // The conversion to int cuts off the fraction, hence the + 1 at the upper end. Nails taken
        // in needlessly are dropped by the disc test below.
        const int i0 = std::max(0, int((cx - r) / kSpacing)),
                  i1 = std::min(kNails - 1, int((cx + r) / kSpacing) + 1);
        const int j0 = std::max(0, int((cy - r) / kSpacing)),
                  j1 = std::min(kNails - 1, int((cy + r) / kSpacing) + 1);
        for (int j = j0; j <= j1; ++j)
        {
            for (int i = i0; i <= i1; ++i)
            {
                const float dx = i * kSpacing - cx, dy = j * kSpacing - cy, d2 = dx * dx + dy * dy;
                if (d2 > r * r)
                    continue;
                float& h = stock->GetNail(i, j).height;
                // zb acts as the height of the sphere's centre, and the nail is cut to the
                // sphere's underside. With zb = 12 and r = 10 the middle nail drops to 2; with zb
                // = 5 it would reach -5 and is held at 0; with zb = 60 and r = 5 the underside is
                // at 55 and nothing changes.
                h = std::max(0.0f, std::min(h, zb - std::sqrt(r * r - d2)));
                // The height was written directly through the reference, so the group has to be
                // told or its summary would keep the old value.
                groups.MarkGroupChanged(i, j);
            }
        }
        stock->InvalidateSubVolumes(qnvFieldWorkpiece::Box(P(cx - r, cy - r, 0), P(cx + r, cy + r, 50)));
    }
    // Bring every summary up to date.
    groups.IsBoxFree(qnvAlignedBox3(V(0, 0, -1), V(side, side, -1)));
    // The returned groups are dropped; the calls are made so that the timed queries do not pay for
    // summaries left over from the cuts.
    for (int gj = 0; gj < groups.GetLayout().groupsPerColumn; ++gj)
        for (int gi = 0; gi < groups.GetLayout().groupsPerRow; ++gi)
            groups.GetCurrentGroup(gi, gj);
    return *stock;
}

const std::vector<qnvAlignedBox3>& Boxes()
{
    static std::vector<qnvAlignedBox3> boxes;
    if (!boxes.empty())
        return boxes;
    std::mt19937 random(2u);
    const float side = (kNails - 1) * kSpacing;
    // Corners stop 20 short of the far side, so every box lies inside the field. Heights run up to
    // 55 over a stock of 50, so boxes starting above 50 are free wherever they lie.
    std::uniform_real_distribution<float> corner(0.0f, side - 20.0f), z(0.0f, 55.0f);
    for (int k = 0; k < kBoxes; ++k)
    {
        const float x = corner(random), y = corner(random), z0 = z(random);
        boxes.emplace_back(V(x, y, z0), V(x + 20.0f, y + 20.0f, z0 + 5.0f));
    }
    return boxes;
}

// The nails [i0, i1) x [j0, j1) a box covers.
void NailRange(const qnvAlignedBox3& b, int& i0, int& i1, int& j0, int& j1)
{
    // Rounds outwards to a half-open range: a box from x = 3.14 to 23.14 gives i0 = 31 and i1 =
    // 232, nails 31 to 231. A box beside the field gives an empty range, over which the scans do
    // not loop at all.
    i0 = std::max(0, int(std::floor(b.min.x / kSpacing)));
    i1 = std::min(kNails, int(std::ceil(b.max.x / kSpacing)));
    j0 = std::max(0, int(std::floor(b.min.y / kSpacing)));
    j1 = std::min(kNails, int(std::ceil(b.max.y / kSpacing)));
}

bool BruteForceFree(const qnvFieldWorkpiece& stock, const qnvAlignedBox3& b)
{
    int i0, i1, j0, j1;
    NailRange(b, i0, i1, j0, j1);
    for (int j = j0; j < j1; ++j)
        for (int i = i0; i < i1; ++i)
        {
            const float h = stock.GetNailHeight(i, j);
            // The top of the box does not matter, since a nail reaching its bottom already enters
            // it. Touching counts as material: a box starting at 30 is not free over a nail of
            // height 30. The scan stops at the first such nail, so free boxes cost the most, about
            // 40,000 reads.
            if (h > 0.0f && b.min.z <= h)
                return false;
        }
    return true;
}

qnvAlignedBox3 BruteForceBounds(const qnvFieldWorkpiece& stock, const qnvAlignedBox3& b)
{
    int i0, i1, j0, j1;
    NailRange(b, i0, i1, j0, j1);
    qnvAlignedBox3 bounds = qnvAlignedBox3::Empty();
    for (int j = j0; j < j1; ++j)
        for (int i = i0; i < i1; ++i)
        {
            const float h = stock.GetNailHeight(i, j);
            // Each nail adds the vertical piece of it inside the box. For a box from 30 to 35, a
            // nail of 33 adds 30 to 33 and one of 50 adds 30 to 35. With no material the result
            // stays Empty.
            if (h > 0.0f && b.min.z <= h)
                bounds.Merge(qnvAlignedBox3(V(i * kSpacing, j * kSpacing, b.min.z),
                                            V(i * kSpacing, j * kSpacing, std::min(h, b.max.z))));
        }
    return bounds;
}

Ardeval::qnvNailRange BruteForceScanRange(const qnvFieldWorkpiece& stock, const qnvAlignedBox3& b)
{
    int i0, i1, j0, j1;
    NailRange(b, i0, i1, j0, j1);
    Ardeval::qnvNailRange range;
    for (int j = j0; j < j1; ++j)
        for (int i = i0; i < i1; ++i)
        {
            const float h = stock.GetNailHeight(i, j);
            if (h > 0.0f && b.min.z <= h)
            {
                // Ranges are half-open, so i to i + 1 stands for the single column i.
                range.columns.Unite(Ardeval::RangeI(i, i + 1));
                range.rows.Unite(Ardeval::RangeI(j, j + 1));
            }
        }
    return range;
}

enum class Query
{
    Free,
    Bounds,
    ScanRange,
    // Every group under the box marked changed, then the bounds query: the
    // recomputation of 20 x 20 summaries of 10 x 10 nails each.
    BoundsAfterMarks
};

// The box must cover at least one nail, because the last mark uses i1 - 1 and j1 - 1.
void MarkGroupsUnder(Ardeval::qnvNailGroupField2d<Ardeval::HeightGroup>& groups, const qnvAlignedBox3& b)
{
    int i0, i1, j0, j1;
    NailRange(b, i0, i1, j0, j1);
    // One mark per group is enough, so the step equals the group width of 10 nails; a larger step
    // would jump over groups.
    for (int j = j0; j < j1; j += 10)
        for (int i = i0; i < i1; i += 10)
            groups.MarkGroupChanged(i, j);
    groups.MarkGroupChanged(i1 - 1, j1 - 1);
}

// The query answered by the nail groups or by reading every nail.
template <Query query, bool bruteForce> void Ask(benchmark::State& state)
{
    qnvFieldWorkpiece& stock = Stock();
    auto& groups = stock.GetNailGroups(Ardeval::FieldInterleaving());
    const std::vector<qnvAlignedBox3>& boxes = Boxes();
    std::size_t k = 0;
    for (auto _ : state)
    {
        // Every variant starts at box 0 and wraps after kBoxes queries, so all of them see the
        // same sequence.
        const qnvAlignedBox3& b = boxes[k++ % kBoxes];
        // Both template arguments are constants, so the choice can be settled at compile time. All
        // branches still have to compile, which requires each brute-force function to return the
        // same type as its group query.
        if (query == Query::Free)
            benchmark::DoNotOptimize(bruteForce ? BruteForceFree(stock, b) : groups.IsBoxFree(b));
        else if (query == Query::Bounds)
            benchmark::DoNotOptimize(bruteForce ? BruteForceBounds(stock, b) : groups.GetMaterialBounds(b));
        else if (query == Query::ScanRange)
            benchmark::DoNotOptimize(bruteForce ? BruteForceScanRange(stock, b)
                                                : groups.AccumulateScanRange(b, Ardeval::qnvNailRange()));
        else
        {
            // Marking is part of the measured time. bruteForce has no effect in this branch.
            MarkGroupsUnder(groups, b);
            benchmark::DoNotOptimize(groups.GetMaterialBounds(b));
        }
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK_TEMPLATE(Ask, Query::Free, false)->Name("IsBoxFree/groups");
BENCHMARK_TEMPLATE(Ask, Query::Free, true)->Name("IsBoxFree/brute_force");
BENCHMARK_TEMPLATE(Ask, Query::Bounds, false)->Name("GetMaterialBounds/groups");
BENCHMARK_TEMPLATE(Ask, Query::Bounds, true)->Name("GetMaterialBounds/brute_force");
BENCHMARK_TEMPLATE(Ask, Query::ScanRange, false)->Name("AccumulateScanRange/groups");
BENCHMARK_TEMPLATE(Ask, Query::ScanRange, true)->Name("AccumulateScanRange/brute_force");
// Registered after the queries that expect current summaries, because it leaves marks on the
// shared stock.
BENCHMARK_TEMPLATE(Ask, Query::BoundsAfterMarks, false)->Name("RecomputeAfterMarks");
} // namespace
