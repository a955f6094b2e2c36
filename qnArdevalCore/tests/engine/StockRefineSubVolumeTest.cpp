// The refined stock of one sub-volume against a stock set up at the finer
// nail density over the same region and cut move by move: nail by nail on
// the core; its clipping at the stock's upper border; its trimming where the
// engine's stock holds no material; the replay of the snapshot's events.
#include "Oracles/NailIntervalOracle.h"
#include "engine/RefineSceneSupport.h"

#include <qnArdevalCore/engine/StockRefineSubVolume.h>
#include <qnArdevalCore/simulation/qnvCompactFloat.h>
#include <qnArdevalCore/simulation/qnvFieldSubVolumes3d.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>

namespace stock_refine_sub_volume_test
{
using namespace Ardeval;
namespace rs = Ardeval::StockRefineSubVolume;
using refinetest::Point;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

namespace
{
constexpr float kSize = 20.0f;
constexpr float kSpacing = 0.5f;
// Must be a power of two, as ComputeRegion refuses other edges. About 40 nails on an axis give two
// full sub-volumes and a shorter third, so (1, 1, 1) is an inner one with neighbours on all sides.
constexpr std::int32_t kEdge = 16;
constexpr double kRadius = 2.0;

struct Scene
{
    Scene() : stock(refinetest::MakeStock(kSize, kSpacing)), layout(refinetest::MakeLayout(*stock, kEdge))
    {
        // Comes before the moves, which refer to the tool by its index in this list.
        list.AppendTool(refinetest::BallTool(kRadius));
        // Through sub-volume (1, 1, 1) and, apart from it, near the y = 0 face.
        refinetest::AppendZigzag(list, 2.0f, 18.0f, 6.0f, 16.0f, 1.5f, 12.0f);
        refinetest::AppendZigzag(list, 2.0f, 18.0f, 1.0f, 3.0f, 1.0f, 17.0f);
    }
    std::vector<std::uint64_t> MovesOf(std::int32_t x, std::int32_t y, std::int32_t z) const
    {
        // The map is built anew on every call from the boxes swept by the ball, so it reflects the
        // list as it is at that moment. The radius must be that of the appended tool, or moves at
        // the border would be missed.
        const qnvSubVolumeMoveMap map(layout, refinetest::SweptBallBoxes(list, float(kRadius)), 0.0f);
        return map.GetMoves(x, y, z);
    }

    // Has to be declared before the layout: members are initialised in the order of declaration,
    // and the constructor makes the layout from the stock.
    std::unique_ptr<qnvExtFieldWorkpiece> stock;
    SubVolumeLayout layout;
    qnvSimulationList list;
};

// Sub-volume i of an axis refined by f: nails at s / f from E refined nails
// below the sub-volume's first nail, the world box the sub-volume's nails and
// half a refined spacing on each side.
Scaling ExpectedScaling(const SubVolumeAxis& axis, std::int32_t i, std::int32_t f)
{
    const Scaling& s = axis.scaling;
    // The last sub-volume may be short. With 41 nails and an edge of 16, sub-volume 2 has min(41,
    // 48) - 32 = 9 nails.
    const std::int32_t nails = std::min(s.count, (i + 1) * axis.edge) - i * axis.edge;
    // kEdge nails of margin come before the core and two nails follow it. A full sub-volume at
    // factor 2 has 16 + 32 + 2 = 50.
    const std::int32_t n = kEdge + nails * f + 2;
    // Shifts the start back by the margin, so that refined nail kEdge falls exactly on the
    // sub-volume's first engine nail. For sub-volume 1 at spacing 0.5 and factor 2 the origin is
    // s.origin + 8 - 4, and 16 refined nails of 0.25 lead back to s.origin + 8.
    const float origin = s.origin + float(i * axis.edge) * s.spacing - float(kEdge) * s.spacing / float(f);
    return Scaling(n, s.spacing / float(f), float(n - 1) * s.spacing / float(f), origin);
}

// The material of a nail inside [lo, hi] (heights relative to its base).
std::vector<std::pair<float, float>> Clipped(const qnvSurfaceElementList* nail, float lo, float hi)
{
    // A missing nail is treated as one without material, so the result is an empty list in both
    // cases.
    oracle::NailIntervalOracle model =
        nail != nullptr ? oracle::NailIntervalOracle(*nail) : oracle::NailIntervalOracle();
    // Clipping is done by subtracting everything below lo and above hi. The bounds of 3e38 are
    // just under the largest float. A caller that passes them as lo and hi gets the whole nail
    // back.
    model.Subtract(-3e38f, lo);
    model.Subtract(hi, 3e38f);
    return model.Intervals();
}

bool SameIntervals(const std::vector<std::pair<float, float>>& a,
                   const std::vector<std::pair<float, float>>& b, float tolerance)
{
    // A different number of intervals is a mismatch however thin the extra one is. The check also
    // keeps the loop below from reading past the end of b.
    if (a.size() != b.size())
        return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (std::fabs(a[k].first - b[k].first) > tolerance ||
            std::fabs(a[k].second - b[k].second) > tolerance)
            return false;
    return true;
}

std::string Describe(const std::vector<std::pair<float, float>>& v)
{
    std::ostringstream out;
    for (const auto& i : v)
        out << "[" << i.first << ", " << i.second << "] ";
    return out.str();
}

std::unique_ptr<qnvExtFieldWorkpiece> Refine(Scene& scene, const std::int32_t index[3], std::int32_t factor,
                                             const std::vector<std::uint64_t>& moves, rs::Region& region)
{
    // The end index is exclusive, so this box holds exactly one sub-volume.
    const std::int32_t end[3] = {index[0] + 1, index[1] + 1, index[2] + 1};
    region = rs::ComputeRegion(*scene.stock, scene.layout, index, end, factor);
    std::unique_ptr<qnvExtFieldWorkpiece> refined = rs::CreateRefinedStock(*scene.stock, region);
    refined->SetTemporary(true);
    // The order matters: the new stock is first filled and trimmed by the engine stock's material
    // as it is now, and the moves are then cut into the result. The engine stock must therefore be
    // in its final state before Refine is called.
    rs::InitializeRefinedStock(*refined, *scene.stock, scene.layout, index[0], index[1], index[2]);
    rs::RecutMoves(moves, *refined, scene.list, refinetest::MakeRecutSettings(*scene.stock));
    return refined;
}
} // namespace

TEST(RefinedSubVolume, HoldsTheNailsOfAStockSetUpAtTheFinerDensity)
{
    for (const std::int32_t factor : {2, 4})
    {
        SCOPED_TRACE("factor " + std::to_string(factor));
        Scene scene;
        // The engine stock gets all moves, because its remaining material decides what the refined
        // stock keeps. The refined and the finer stock get just the moves of the sub-volume.
        refinetest::CutPlainly(*scene.stock, scene.list, refinetest::AllMoves(scene.list), 0.01f);
        const std::int32_t index[3] = {1, 1, 1};
        const std::vector<std::uint64_t> moves = scene.MovesOf(1, 1, 1);
        ASSERT_FALSE(moves.empty());
        ASSERT_LT(moves.size(), scene.list.GetMoveCount()) << "some moves miss the sub-volume";
        rs::Region region;
        const std::unique_ptr<qnvExtFieldWorkpiece> refined = Refine(scene, index, factor, moves, region);

        // The finer stock, laid out from first principles and cut plainly.
        Scaling s[3];
        // The scalings come from ExpectedScaling and not from the region, so an error in
        // ComputeRegion shows up as differing nails instead of being shared by both stocks.
        for (int a = 0; a < 3; ++a)
            s[a] = ExpectedScaling(scene.layout.Get(a), index[a], factor);
        qnvExtFieldWorkpiece fine;
        fine.SetTemporary(true);
        fine.SetDirectionMode(true);
        qnvWorkpiece::Box world = region.worldBox;
        // The precision shrinks with the nail spacing, the same rule that CreateRefinedStock
        // follows.
        fine.InitializeWorldFromScaling(s[0], s[1], s[2], world, scene.stock->GetPrecision() / float(factor));
        fine.AddVolume(*scene.stock->GetInitialGeometry(), scene.stock->GetTolerance());
        refinetest::CutPlainly(fine, scene.list, moves, 0.01f);

        // The core has kEdge * factor nails only because sub-volume (1, 1, 1) is complete. A short
        // one at the upper border would have fewer.
        const std::int32_t core = kEdge * factor;
        int compared = 0, cut = 0, faults = 0;
        std::string first;
        for (int d = 0; d < 3; ++d)
        {
            const qnvListSurface& got = refined->GetSurface(d);
            const qnvListSurface& want = fine.GetSurface(d);
            // Heights are relative to the base, so equal grids and an exactly equal base offset
            // are needed before nails can be compared by index and height.
            ASSERT_EQ(want.GetCountU(), got.GetCountU());
            ASSERT_EQ(want.GetCountV(), got.GetCountV());
            ASSERT_EQ(want.GetBaseOffset(), got.GetBaseOffset());
            // The heights of the first and last core point. At factor 2 with a spacing of 0.25
            // this is 16 * 0.25 = 4 to 47 * 0.25 = 11.75. Material in the margin is left out of
            // the comparison.
            const float lo = float(kEdge) * s[d].spacing, hi = float(kEdge + core - 1) * s[d].spacing;
            for (std::int32_t j = kEdge; j < kEdge + core; ++j)
                for (std::int32_t i = kEdge; i < kEdge + core; ++i)
                {
                    const auto a = Clipped(got.GetNail(i, j), lo, hi);
                    const auto b = Clipped(want.GetNail(i, j), lo, hi);
                    ++compared;
                    // A nail counts as uncut if a single interval covers the whole range up to the
                    // tolerance. An empty nail has no interval and so counts as cut.
                    if (b.size() != 1 || b[0].first > lo + 1e-3f || b[0].second < hi - 1e-3f)
                        ++cut;
                    // The counter goes up only on a mismatch, because && stops before it
                    // otherwise. The text is built for the first fault alone, which keeps the
                    // message readable when many nails differ.
                    if (!SameIntervals(a, b, 1e-3f) && faults++ == 0)
                    {
                        std::ostringstream text;
                        text << "direction " << d << " nail (" << i << ", " << j << "): refined "
                             << Describe(a) << "finer stock " << Describe(b);
                        first = text.str();
                    }
                }
        }
        EXPECT_EQ(0, faults) << first;
        // Guards against a comparison of two untouched blocks. At factor 2 there are 3 * 32 * 32 =
        // 3072 nails, so more than 307 of them must be cut.
        EXPECT_GT(cut, compared / 10) << "the moves cut the core";
    }
}

TEST(RefinedSubVolume, IsClippedAtTheStocksUpperBorder)
{
    Scene scene;
    const std::int32_t last[3] = {scene.layout.Get(0).count - 1, scene.layout.Get(1).count - 1,
                                  scene.layout.Get(2).count - 1};
    // Reaches beyond the grid in x only. In y and z the end is exactly the grid's count, so both
    // the clipped and the unclipped case are covered.
    const std::int32_t end[3] = {last[0] + 5, last[1] + 1, last[2] + 1};
    for (const std::int32_t factor : {2, 4})
    {
        SCOPED_TRACE("factor " + std::to_string(factor));
        const rs::Region r = rs::ComputeRegion(*scene.stock, scene.layout, last, end, factor);
        for (int a = 0; a < 3; ++a)
        {
            const SubVolumeAxis& axis = scene.layout.Get(a);
            ASSERT_LT(axis.scaling.count, (last[a] + 1) * axis.edge) << "the last sub-volume is short";
            EXPECT_EQ(axis.count, r.end[a]) << "an index box beyond the grid is clipped";
            const Scaling want = ExpectedScaling(axis, last[a], factor);
            EXPECT_EQ(want.count, r.scalings[a].count);
            EXPECT_EQ((axis.scaling.count - last[a] * axis.edge) * factor, r.coreCount[a]);
            EXPECT_FLOAT_EQ(want.origin, r.scalings[a].origin);
            EXPECT_FLOAT_EQ(want.spacing, r.scalings[a].spacing);
        }
        // The upper faces are compared exactly, as the box is cut off at the stock's own border
        // there. At the lower side it starts inside the stock.
        EXPECT_EQ(scene.stock->GetWorldBoxMax().x, r.worldBox.max.x);
        EXPECT_EQ(scene.stock->GetWorldBoxMax().y, r.worldBox.max.y);
        EXPECT_EQ(scene.stock->GetWorldBoxMax().z, r.worldBox.max.z);
        EXPECT_LT(scene.stock->GetWorldBoxMin().x, r.worldBox.min.x);
        const std::unique_ptr<qnvExtFieldWorkpiece> refined = rs::CreateRefinedStock(*scene.stock, r);
        EXPECT_EQ(scene.stock.get(), refined->GetRefinementSource());
        EXPECT_EQ(scene.stock->GetWorldBoxMax().z, refined->GetWorldBoxMax().z);
        EXPECT_FLOAT_EQ(scene.stock->GetPrecision() / float(factor), refined->GetPrecision());
    }
}

TEST(RefinedSubVolume, WithoutMaterialAroundHoldsOnlyEmptyNails)
{
    Scene scene;
    // Empties the nails but leaves the initial geometry alone. The refined stock must become empty
    // by looking at the engine stock's material and not at the shape it started from.
    for (int d = 0; d < 3; ++d)
        scene.stock->GetSurface(d).ResetAllToEmpty();
    const std::int32_t index[3] = {1, 1, 1}, end[3] = {2, 2, 2};
    const rs::Region region = rs::ComputeRegion(*scene.stock, scene.layout, index, end, 2);
    const std::unique_ptr<qnvExtFieldWorkpiece> refined = rs::CreateRefinedStock(*scene.stock, region);
    refined->SetTemporary(true);
    rs::InitializeRefinedStock(*refined, *scene.stock, scene.layout, 1, 1, 1);
    for (int d = 0; d < 3; ++d)
    {
        const qnvListSurface& s = refined->GetSurface(d);
        EXPECT_TRUE(s.AllCellsShared(0, s.GetCountU() - 1, 0, s.GetCountV() - 1)) << "direction " << d;
        for (std::int32_t j = 0; j < s.GetCountV(); ++j)
            for (std::int32_t i = 0; i < s.GetCountU(); ++i)
                ASSERT_TRUE(s.GetNail(i, j)->empty()) << "direction " << d << " nail " << i << ", " << j;
    }
}

TEST(RefinedSubVolume, KeepsMaterialOnlyNearTheEngineStocksMaterial)
{
    // The engine stock keeps a slab z < 10 only; the refined stock of the
    // sub-volume above it starts from the whole cube and must lose the rest.
    Scene scene;
    scene.stock->GetSurface(2).ClipAllNails(-1.0f, 10.0f);
    // X and Y nails above the slab go.
    for (int d = 0; d < 2; ++d)
    {
        // The clipping has to be repeated in the other two directions, or the three surfaces would
        // describe different bodies. Z is the V axis of surface 0 and the U axis of surface 1,
        // hence the choice between j and i.
        qnvListSurface& s = scene.stock->GetSurface(d);
        const Scaling& z = d == 0 ? s.GetScalingV() : s.GetScalingU();
        for (std::int32_t j = 0; j < s.GetCountV(); ++j)
            for (std::int32_t i = 0; i < s.GetCountU(); ++i)
                if (z.GetCoordinate(d == 0 ? j : i) > 10.0f)
                    s.ResetNail(i, j);
    }
    const std::int32_t index[3] = {1, 1, 1}, end[3] = {2, 2, 2};
    const rs::Region region = rs::ComputeRegion(*scene.stock, scene.layout, index, end, 2);
    const std::unique_ptr<qnvExtFieldWorkpiece> refined = rs::CreateRefinedStock(*scene.stock, region);
    refined->SetTemporary(true);
    rs::InitializeRefinedStock(*refined, *scene.stock, scene.layout, 1, 1, 1);
    const qnvListSurface& z = refined->GetSurface(2);
    // Nail heights are relative to this offset, while the slab's top at 10 is a world height, so
    // the offset is added in both comparisons.
    const float base = z.GetBaseOffset();
    const float spacing = scene.layout.Get(2).scaling.spacing;
    int kept = 0;
    for (std::int32_t j = kEdge; j < kEdge + 2 * kEdge; ++j)
        for (std::int32_t i = kEdge; i < kEdge + 2 * kEdge; ++i)
        {
            const qnvSurfaceElementList* nail = z.GetNail(i, j);
            // Stops the test on an empty nail, since back() below must not be called on one.
            ASSERT_FALSE(nail->empty());
            ++kept;
            // Material ends within the cell the slab's top reaches, the
            // next one and its neighbour: three cells of one engine nail.
            EXPECT_LE(nail->back().height + base, 10.0f + 3 * spacing + 1e-3f);
            // The trimming may leave too much but must not cut into the slab itself, so the top
            // has to reach at least 10.
            EXPECT_GT(nail->back().height + base, 10.0f - 1e-3f);
        }
    EXPECT_GT(kept, 0);
}

TEST(RefinedSubVolume, ReplaysTheSnapshotsEventsOnToolsOfItsOwn)
{
    Scene scene;
    // From move 8 on the flute no longer removes material; the event writes
    // the behaviour into the replaying list's tool.
    const std::uint64_t firstPass = 8;
    // A copy, so switching off the flute here does not touch the tool in the list. The change
    // reaches the replay only through the two entries made below, both at move 8.
    ArdevalUtil::qnvToolBehavior off = scene.list.tools.GetToolEntry(0).behavior;
    off.Flute.RemovesMaterial = false;
    scene.list.additionalToolData.SetToolBehavior(firstPass, scene.list.tools.GetToolEntry(0).uniqueId, off);
    scene.list.events.AddEvent(EventPointer(new SetToolBehaviorEvent(off)), firstPass);
    const std::int32_t index[3] = {1, 1, 1};
    rs::Region region;
    const std::unique_ptr<qnvExtFieldWorkpiece> refined =
        Refine(scene, index, 2, scene.MovesOf(1, 1, 1), region);
    // The event writes into a tool while it is replayed. If that were the scene's own tool, this
    // flag would now be false and a later replay of the same list would start with the wrong
    // behaviour.
    EXPECT_TRUE(scene.list.tools.GetToolEntry(0).behavior.Flute.RemovesMaterial)
        << "the snapshot is only read";

    // Only the moves before the event cut.
    Scene plain;
    // A second scene without the event but with the same moves, filtered to those below 8. Cutting
    // these alone must give the same stock as replaying all of them with the flute switched off
    // from move 8 on.
    std::vector<std::uint64_t> before;
    for (std::uint64_t m : plain.MovesOf(1, 1, 1))
        if (m < firstPass)
            before.push_back(m);
    rs::Region again;
    const std::unique_ptr<qnvExtFieldWorkpiece> expected = Refine(plain, index, 2, before, again);
    const qnvListSurface& a = refined->GetSurface(2);
    const qnvListSurface& b = expected->GetSurface(2);
    // Both stocks come from the same refinement path, so all nails including the margin are
    // compared over their full length, and with a tighter tolerance than against the finer stock.
    for (std::int32_t j = 0; j < a.GetCountV(); ++j)
        for (std::int32_t i = 0; i < a.GetCountU(); ++i)
            ASSERT_TRUE(SameIntervals(Clipped(a.GetNail(i, j), -3e38f, 3e38f),
                                      Clipped(b.GetNail(i, j), -3e38f, 3e38f), 1e-5f))
                << i << ", " << j;
}

TEST(RefinedSubVolume, RefusesAnEdgeThatIsNoPowerOfTwo)
{
    Scene scene;
    // The layout itself accepts an edge of 12. The refusal is expected from ComputeRegion.
    const SubVolumeLayout layout = refinetest::MakeLayout(*scene.stock, 12);
    const std::int32_t index[3] = {0, 0, 0}, end[3] = {1, 1, 1};
    // Written as try and catch because the message text is checked too. FAIL leaves the test if no
    // exception arrives.
    try
    {
        rs::ComputeRegion(*scene.stock, layout, index, end, 2);
        FAIL() << "no error";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(L"Velmor: Invalid sub-volume size! Please set sub-volume size to 2^x.", e.GetMessage());
    }
}

TEST(RefinedSubVolume, PacksTheDeviationOfEveryCorePoint)
{
    Scene scene;
    refinetest::CutPlainly(*scene.stock, scene.list, refinetest::AllMoves(scene.list), 0.01f);
    const std::int32_t index[3] = {1, 1, 1};
    rs::Region region;
    const std::unique_ptr<qnvExtFieldWorkpiece> refined =
        Refine(scene, index, 2, scene.MovesOf(1, 1, 1), region);
    // Counted in blocks of kEdge refined nails with an exclusive end. At factor 2 the core covers
    // nails 16 to 47, which are blocks 1 and 2.
    const std::int32_t lo[3] = {1, 1, 1}, hi[3] = {3, 3, 3};
    int calls = 0;
    // Distance above the plane z = 11, target 5.
    const rs::DeviationSource plane = [&](const float p[3], const float*, std::int32_t, std::int32_t& target)
    {
        ++calls;
        target = 5;
        return p[2] - 11.0f;
    };
    ASSERT_TRUE(rs::ComputeRefinedDeviation(*refined, region, lo, hi, plane, {}));
    const qnvListSurface& z = refined->GetSurface(2);
    const float spacing = region.scalings[2].spacing;
    int written = 0, elements = 0;
    for (std::int32_t j = 0; j < z.GetCountV(); ++j)
        for (std::int32_t i = 0; i < z.GetCountU(); ++i)
            for (const qnvSurfaceElement& e : *z.GetNail(i, j))
            {
                // The block along the nail, found from the height: 6.0 / 0.25 = 24 lies in block
                // 1, while 12.0 / 0.25 = 48 lies in block 3 and is outside.
                const std::int32_t cell = static_cast<std::int32_t>(std::floor(e.height / spacing)) / kEdge;
                // Across the nail the written range is wider than the core by one nail below and
                // two above, so 15 to 49 at factor 2.
                const bool inCore = i >= kEdge - 1 && i < 3 * kEdge + 2 && j >= kEdge - 1 &&
                                    j < 3 * kEdge + 2 && cell >= 1 && cell < 3;
                ++elements;
                if (!inCore)
                {
                    EXPECT_EQ(-1, e.vertexData.deviation) << "outside the core nothing is written";
                    continue;
                }
                ++written;
                // Made unsigned so that the shift below brings in zeros. The low 7 bits hold the
                // target number and the upper 25 bits the packed distance.
                const std::uint32_t word = static_cast<std::uint32_t>(e.vertexData.deviation);
                EXPECT_EQ(5u, word & 127u);
                // The expected distance is the world height of the point minus the plane's 11, so
                // it is negative below the plane.
                const float want = e.height + z.GetBaseOffset() - 11.0f;
                // The allowance grows with the distance, since packing loses digits and
                // neighbouring points may share an answer. For a distance of 2 at spacing 0.25 it
                // is 0.2 + 0.0275 + 0.001.
                EXPECT_NEAR(want, UnpackCompactFloat(static_cast<std::int32_t>(word >> 7)),
                            0.1f * std::fabs(want) + 0.11f * spacing + 1e-3f);
            }
    EXPECT_GT(written, 0);
    // Far from the target, the points of a few nails share one answer.
    calls = 0;
    ASSERT_TRUE(rs::ComputeRefinedDeviation(
        *refined, region, lo, hi,
        [&](const float p[3], const float*, std::int32_t, std::int32_t&) { return ++calls, p[2] + 100.0f; }, {}));
    // On average more than 20 written points must be served by one call of the source.
    EXPECT_LT(calls, written / 20);

    // The two markers and the overflow.
    for (const std::uint32_t bits : {0xFFFFFFFFu, 0x7FFFFFFFu})
    {
        // Both bit patterns are NaNs and can't be written as ordinary float values, so the bits
        // are copied in. They must pass through unpacked: read as a signed integer they are -1 and
        // the largest 32-bit value, which is what the nail has to hold.
        float marker;
        std::memcpy(&marker, &bits, sizeof marker);
        ASSERT_TRUE(rs::ComputeRefinedDeviation(
            *refined, region, lo, hi, [&](const float*, const float*, std::int32_t, std::int32_t&) { return marker; }, {}));
        const qnvSurfaceElementList& nail = *z.GetNail(2 * kEdge, 2 * kEdge);
        ASSERT_FALSE(nail.empty());
        EXPECT_EQ(bits == 0xFFFFFFFFu ? -1 : std::numeric_limits<std::int32_t>::max(),
                  nail.back().vertexData.deviation);
    }
    try
    {
        rs::ComputeRefinedDeviation(*refined, region, lo, hi,
                                    [](const float*, const float*, std::int32_t, std::int32_t&) { return -9000.0f; }, {});
        FAIL() << "no error";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(L"gouge excess overflow", e.GetMessage());
    }
    // The last argument is asked whether to stop. As it says yes at once, the function reports
    // false instead of throwing or finishing.
    EXPECT_FALSE(rs::ComputeRefinedDeviation(*refined, region, lo, hi, plane, [] { return true; }));
}

TEST(RefinedSubVolume, PreparesMarkedMovesFirstWithinRunsOfOneKind)
{
    // A, a shallow pass that the deeper passes B1 and B2 (wider, so that
    // none of A's walls stays) cut away entirely; C repeats B2 after the
    // stock was cut and so leaves no stamp.
    Scene scene;
    qnvSimulationList list;
    list.AppendTool(refinetest::BallTool(kRadius));
    const auto append = [&](const Point& a, const Point& b)
    {
        qnvAdditionalMoveParameters p;
        p.toolIdx = 0;
        // Taken before the move is appended, so it equals the move's own index: 0 for A, 1 and 2
        // for B1 and B2, 3 for C.
        p.sequenceNumber = static_cast<std::int32_t>(list.GetMoveCount());
        list.AppendMove(qnvGeneralLinearToolTrace(roadtest::At(a), roadtest::At(b)), p);
    };
    // A covers y from 8 to 12 with the radius of 2. B1 and B2 together cover 7.5 to 12.5 and lie 2
    // deeper, so no point left on the stock still bears A's stamp.
    append(Point(4, 10, 14), Point(16, 10, 14));
    append(Point(2, 9.5f, 12), Point(18, 9.5f, 12));
    append(Point(18, 10.5f, 12), Point(2, 10.5f, 12));
    // Must run before C is appended, with just the first three moves, so that C is in the list
    // without having touched the stock.
    refinetest::CutPlainly(*scene.stock, list, {0, 1, 2}, 0.01f);
    append(Point(18, 10.5f, 12), Point(2, 10.5f, 12));
    const std::vector<std::uint64_t> moves = {0, 1, 2, 3};
    // The marked moves 1, 2 and 3 keep their order among themselves, and the unmarked move 0 falls
    // behind them.
    EXPECT_EQ((std::vector<std::uint64_t>{1, 2, 3, 0}),
              rs::PrepareMoves(*scene.stock, scene.layout, 1, 1, 1, list, moves, 1e-3f))
        << "B1 and B2 by their stamps, C by repeating B2's end";
    // Away from the stamps nothing is marked and the order stays.
    EXPECT_EQ(moves, rs::PrepareMoves(*scene.stock, scene.layout, 0, 2, 0, list, moves, 1e-3f));
    // A run of another kind keeps its place.
    list.moveList.GetMoveUnsafe(0).SetFlags(1u << 8);
    // Move 0 now differs in its flags and forms a run of its own, so it can't be passed by the
    // marked moves of the next run.
    EXPECT_EQ((std::vector<std::uint64_t>{0, 1, 2, 3}),
              rs::PrepareMoves(*scene.stock, scene.layout, 1, 1, 1, list, moves, 1e-3f));
    // Moves 0 and 1 now share their flags and form one run, in which the marked move 1 goes first.
    // Moves 2 and 3 form the second run and stay behind it.
    list.moveList.GetMoveUnsafe(1).SetFlags(1u << 8);
    EXPECT_EQ((std::vector<std::uint64_t>{1, 0, 2, 3}),
              rs::PrepareMoves(*scene.stock, scene.layout, 1, 1, 1, list, moves, 1e-3f));
}
} // namespace stock_refine_sub_volume_test
