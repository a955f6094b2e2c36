// The per-move cost of the intersector caches: a hit in the solid and the
// polygon map against a rebuild (the creator runs every move; the intersector
// here is a trivial one, so this is the cache's own overhead), lookups from 8
// threads each on its own map, FinishAllIntersectors over 3 directions x 8
// interleavings, and the segment subtraction of a mesh-tool segment.
#include <qnArdevalCore/meshcut/qnvSegmentSubtraction.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvListSurfaceSegment.h>
#include <qnArdevalCore/triangulation/qnvExtFieldRenderUpdateProxy.h>

#include <SolidIntersection/FaceScanning/qnvPolygonIntersector.h>
#include <SolidIntersection/Intersectors/internal/qnvIntersectorMapImpl.h>
#include <SolidIntersection/Intersectors/qnvIntersectionStructure.h>
#include <SolidIntersection/Intersectors/qnvNailCallback.h>
#include <SolidIntersection/Intersectors/qnvSolidIntersectorFactory.h>

#include <testsupport/ExtrudedSolidBuilders.h>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Ardeval;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

namespace
{
// The map cases time lookups with creators that build almost nothing: the hit cases fill a map
// first and then cycle through the same keys, while the rebuild cases empty the map after each
// lookup so that the creator must run again. The last two cases work on a stock from MakeStock:
// one finishes the intersectors that it put into 24 interleaved structures, the other subtracts a
// prepared segment from nails restored outside the timing. Maps and stocks are local to each case,
// and the set-up comes before the timed loop.
class BenchSolid : public qnvSolidIntersectorInterface
{
public:
    explicit BenchSolid(const qnvSolidIntersectorStaticOptions& o) : qnvSolidIntersectorInterface(o) {}
    qnvSolidIntersectResult& Intersect(qnvSolidIntersectResult& r, const qnvRevolvedLinearToolTrace&,
                                       const MoveStampInfo&, const qnvIntersectionRequest&) override
    {
        return r;
    }
    bool Finish(bool& changed) override
    {
        changed = false;
        return false;
    }
};

// The cache's part of the polygon intersector: parameters and a flush.
class BenchPolygon
{
public:
    explicit BenchPolygon(const qnvPolygonIntersectorParameters& p) : m_params(p) {}
    bool Flush(bool) { return false; }
    bool HasSameParameters(const qnvPolygonIntersectorParameters& p) const { return m_params == p; }

private:
    qnvPolygonIntersectorParameters m_params;
};
// Retire and Serves are free functions in the namespace of BenchPolygon, where a template can find
// them by argument-dependent lookup.
void Retire(BenchPolygon& intersector)
{
    intersector.Flush(true);
}
bool Serves(const BenchPolygon& intersector, const qnvPolygonIntersectorParameters& p)
{
    return intersector.HasSameParameters(p);
}
using BenchPolygonMap = qnvIntersectorMap<qnvPolygonIntersectorParameters, BenchPolygon>;
} // namespace

// BenchPolygon lives in an unnamed namespace, so no other translation unit can supply this member
// for it; the instantiation has to be here, after Retire and Serves are declared.
template BenchPolygonMap::Pointer BenchPolygonMap::GetIntersector(const BenchPolygonMap::Key&,
                                                                  const BenchPolygonMap::Creator&,
                                                                  const qnvPolygonIntersectorParameters&);

namespace
{

const qnvSolidIntersectorMap::Creator kSolidCreator = [](const qnvSolidIntersectorStaticOptions& o)
{ return qnvSolidIntersectorMap::Pointer(new BenchSolid(o)); };
const BenchPolygonMap::Creator kPolygonCreator = [](const qnvPolygonIntersectorParameters& p)
{ return BenchPolygonMap::Pointer(new BenchPolygon(p)); };

// A map holding the intersectors of `elements` tool elements.
void FillSolid(qnvSolidIntersectorMap& map, int elements)
{
    // With 16 elements the keys run from {7, 0} to {7, 15}; a later hit has to use the same first
    // number and an element below the count.
    for (int e = 0; e < elements; ++e)
    {
        qnvSolidIntersectorStaticOptions o;
        map.GetIntersector({7, e}, kSolidCreator, o);
    }
}

void BM_SolidMapHit(benchmark::State& state)
{
    qnvSolidIntersectorMap map;
    FillSolid(map, 16);
    int e = 0;
    for (auto _ : state)
    {
        // The options are built anew in each pass, so their construction is part of the measured
        // hit; the polygon case builds its parameters once, outside the loop.
        qnvSolidIntersectorStaticOptions o;
        benchmark::DoNotOptimize(map.GetIntersector({7, e}, kSolidCreator, o));
        // The mask wraps 15 back to 0 and so fits exactly the 16 elements filled above. With a
        // larger mask some lookups would ask for elements that were not filled in.
        e = (e + 1) & 15;
    }
}
BENCHMARK(BM_SolidMapHit)->Threads(1)->Threads(8);

void BM_SolidMapRebuild(benchmark::State& state)
{
    qnvSolidIntersectorMap map;
    for (auto _ : state)
    {
        qnvSolidIntersectorStaticOptions o;
        benchmark::DoNotOptimize(map.GetIntersector({7, 0}, kSolidCreator, o));
        // Clear runs inside the timing, so the figure holds the destruction of the intersector as
        // well as its creation.
        map.Clear();
    }
}
BENCHMARK(BM_SolidMapRebuild);

void BM_PolygonMapHit(benchmark::State& state)
{
    BenchPolygonMap map;
    qnvPolygonIntersectorParameters p;
    for (int e = 0; e < 16; ++e)
        map.GetIntersector(BenchPolygonMap::Key{7, e, p}, kPolygonCreator, p);
    int e = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(map.GetIntersector(BenchPolygonMap::Key{7, e, p}, kPolygonCreator, p));
        e = (e + 1) & 15;
    }
}
BENCHMARK(BM_PolygonMapHit)->Threads(1)->Threads(8);

void BM_PolygonMapRebuild(benchmark::State& state)
{
    BenchPolygonMap map;
    qnvPolygonIntersectorParameters p;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(map.GetIntersector(BenchPolygonMap::Key{7, 0, p}, kPolygonCreator, p));
        map.Clear();
    }
}
BENCHMARK(BM_PolygonMapRebuild);

// A 2 x 2 square from x = -1 to 1 and y = 3 to 5. The static is built on the first call and lives
// until the program ends, so its address can be kept in intersector parameters.
const cadcam::qnExtrudedSolidDefinition<double>& Square()
{
    static const cadcam::qnExtrudedSolidDefinition<double> solid =
        geometry_test::ExtrudedPolygonSolid({{{-1, 3}, {1, 3}, {1, 5}, {-1, 5}}});
    return solid;
}

// n nails at spacing 1 have n - 1 gaps, so n = 64 gives axes that run from 0 to 63.
std::unique_ptr<qnvExtFieldWorkpiece> MakeStock(int n)
{
    std::unique_ptr<qnvExtFieldWorkpiece> stock(new qnvExtFieldWorkpiece());
    stock->SetDirectionMode(true);
    cadcam::qn3dBoundingBox<float> world;
    const float length = static_cast<float>(n - 1);
    stock->InitializeWorldFromScaling(Scaling(n, 1.0f, length, 0.0f), Scaling(n, 1.0f, length, 0.0f),
                                      Scaling(n, 1.0f, length, 0.0f), world, 1.0f);
    return stock;
}

void BM_FinishAllIntersectors3x8(benchmark::State& state)
{
    std::unique_ptr<qnvExtFieldWorkpiece> stock = MakeStock(64);
    const std::uint64_t eight = 8;
    stock->SetInterleaving(eight, true);
    for (int d = 0; d < 3; ++d)
        for (int k = 0; k < 8; ++k)
        {
            qnvIntersectionStructure& s =
                stock->GetSurface(d).GetIntersectionStructures().Get(FieldInterleaving(8, k));
            // Each of the 24 structures gets four solid intersectors and one polygon intersector,
            // 120 in all.
            FillSolid(s.GetSolidIntersectorMap(), 4);
            qnvPolygonIntersectorParameters p;
            p.solid = &Square();
            // The surface belongs to the structure whose map receives the intersector, so the
            // pointer holds only as long as the stock does.
            p.surface = &s.GetSurface();
            p.options.interleaving = FieldInterleaving(8, k);
            s.GetPolygonIntersectorMap().GetIntersector(qnvPolygonIntersectorMap::Key{7, 0, p},
                                                        &qnvSolidIntersectorFactory::CreatePolygonIntersector,
                                                        p);
        }
    // The maps are not filled again in here, so from the second iteration on the call meets
    // structures that it has already finished once.
    for (auto _ : state)
    {
        bool changed = false;
        // The call stands to the left of ||, so it runs even when changed is already true. With
        // the operands swapped, the first true would skip all remaining structures.
        for (int d = 0; d < 3; ++d)
            for (int k = 0; k < 8; ++k)
                changed = stock->GetSurface(d)
                              .GetIntersectionStructures()
                              .Get(FieldInterleaving(8, k))
                              .FinishAllIntersectors() ||
                          changed;
        benchmark::DoNotOptimize(changed);
    }
}
BENCHMARK(BM_FinishAllIntersectors3x8);

// Cuts and restores: each iteration subtracts one n x n segment of a slot
// from a fresh-material stock.
void BM_SegmentSubtraction(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    // The eight extra nails leave a margin round the segment: n = 64 gives nails 0 to 71, while
    // the segment's box spans 2 to 66 in x and y.
    std::unique_ptr<qnvExtFieldWorkpiece> stock = MakeStock(n + 8);
    qnvListSurface& surface = stock->GetSurface(2);
    // Repeats the scaling that MakeStock gives each axis, so the segment shares the stock's grid.
    const Scaling w(n + 8, 1.0f, static_cast<float>(n + 7), 0.0f);
    const Scaling scalings[3] = {surface.GetScalingU(), surface.GetScalingV(), w};
    qnvListSurfaceSegment segment(
        scalings, cadcam::qn3dBoundingBox<float>(cadcam::qnTPoint3d<float>(2, 2, 0),
                                                 cadcam::qnTPoint3d<float>(2.0f + n, 2.0f + n, 9)));
    // The indices start at the segment's offsets, because its nails are addressed by their place
    // in the stock's grid.
    for (int i = segment.GetIOffset(); i < segment.GetIOffset() + segment.GetCountU(); ++i)
        for (int j = segment.GetJOffset(); j < segment.GetJOffset() + segment.GetCountV(); ++j)
        {
            // Two entries bound one stretch of the nail, the lower facing down and the upper
            // facing up: i = 10 and j = 20 give 3.1 to 6.2. The lower height grows with i and
            // would pass 6 at i = 300, so a much larger n needs other slopes.
            qnvSurfaceElementList* nail = segment.GetNailForWrite(i, j);
            nail->resize(2);
            (*nail)[0].height = 3.0f + 0.01f * i;
            (*nail)[0].vertexData.normal[2] = -1.0f;
            (*nail)[1].height = 6.0f + 0.01f * j;
            (*nail)[1].vertexData.normal[2] = 1.0f;
        }
    // This also sets the default nail that the loop below copies back.
    surface.SetAllToDefault(0.0f, static_cast<float>(n + 7));
    qnvNailCallbackDoNothing callback;
    const qnvExtFieldRenderUpdateProxy none;
    for (auto _ : state)
    {
        // Without the restore, later iterations would subtract from nails that are already cut; it
        // is paused because it writes every nail of the surface.
        state.PauseTiming();
        for (int i = 0; i < surface.GetScalingU().count; ++i)
            for (int j = 0; j < surface.GetScalingV().count; ++j)
                *surface.GetNailForWrite(i, j) = *surface.GetDefaultNail();
        state.ResumeTiming();
        benchmark::DoNotOptimize(
            SubtractSegmentNailDir2(*stock, segment, 0.0f, FieldInterleaving(), none, true, callback));
    }
    // One item is one nail of the segment; the margin nails do not count.
    state.SetItemsProcessed(state.iterations() * segment.GetCountU() * segment.GetCountV());
}
BENCHMARK(BM_SegmentSubtraction)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);
} // namespace
